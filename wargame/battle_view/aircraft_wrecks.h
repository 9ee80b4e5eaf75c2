// The pictures that belong to no vehicle on the map: each side's aircraft,
// which flies a straight run over the map when an air strike is called and
// releases the strike on the way, and the wrecks of vehicles lost in the
// operation's earlier battles, placed before the battle starts.
#pragma once

#include <cstdint>

namespace hf4 {

struct Vehicle;
struct TexturedPolygon;

// The exhaust smoke of a driving vehicle (an effect group of the effect data).
inline constexpr int kExhaustEffectGroup = 9;
// Wreck shadows take the sprite-store slots after the vehicle shadows.
inline constexpr int kFirstWreckShadowSlot = 65;

struct AircraftPicture {
  int32_t vehicleType = -1;
  int32_t shadowSet = 0;
  int32_t firstShadowFrame = -1;  // -1: the set holds no sprite
  int32_t x = 0, y = 0;
  TexturedPolygon* hull = nullptr;
  float angle = 0;
};

struct AircraftSlot {
  int32_t startTick = 0;
  int32_t runCounter = 0;
  float x = 0, y = 0;
  float stepX = 0, stepY = 0;
  float facing = 0;
  int32_t ix = 0, iy = 0;
  int32_t targetX = 0, targetY = 0;
  int32_t active = 0;
  int32_t visible = 0;
  int32_t sound = 102;
  AircraftPicture picture;
};

void SetUpAircraft(Vehicle* vehicle, int side);
void StartAircraftRun(int targetX, int targetY, int side, int facing);
void StepAircraft(int side);
void DrawAircraft(int side);
void FreeAircraft();
const AircraftSlot& GetAircraftSlot(int side);
bool AircraftSoundPending();

struct PreplacedWreck {
  int32_t x = 0, y = 0;
  int32_t vehicleType = 0;
  int32_t shadowSlot = -1;   // -1: no shadow
  int32_t shadowFrame = -1;  // -1: no shadow
  float angle = 0;
  TexturedPolygon* polygon = nullptr;
  PreplacedWreck* next = nullptr;
};

struct PreplacedWreckList {
  PreplacedWreck* first = nullptr;
  int32_t cleared = 0;
  int32_t nextShadowSlot = kFirstWreckShadowSlot;
};

void InitPreplacedWrecks(PreplacedWreckList* list);
void AddPreplacedWreck(PreplacedWreckList* list, int vehicleType, int tile, int subCell, int direction);
void FreePreplacedWrecks(PreplacedWreckList* list);
// The battle's own list (GetPreplacedWreckList) made and freed.
void InitPreplacedWrecks();
void FreePreplacedWrecks();
PreplacedWreckList* GetPreplacedWreckList();

}  // namespace hf4
