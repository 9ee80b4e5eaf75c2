// Vehicle display objects: every vehicle and gun on the battle map is one
// view object of kind 4 with a hull polygon, often a turret polygon, a
// shadow sprite, two facing trackers that turn the pieces smoothly and a
// pixel path for driving. This module owns the table that gives each vehicle
// its object, the table of loaded shadow names, the per-frame stepping, the
// reactions to crew actions and the hit and damage reports.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/video/pixels.h"

namespace hf4 {

struct Soldier;
struct Team;
struct Vehicle;
struct VehicleType;
struct ViewObject;
struct SpriteStore;

// One turn of a piece: at most 8 of 128 steps, spread over its duration.
struct FacingTurn {
  uint8_t active = 0;
  int32_t startFacing = 0, endFacing = 0;
  float direction = 1.0f;
  float turned = 0;
  float elapsed = 0;
  float startTime = 0;
  float duration = 0;
  float total = 0;
};

struct FacingTracker {
  int32_t facing = -1;
  int32_t activeCount = 0;
  std::array<FacingTurn, 8> turns{};
  // A ninth concurrent turn is dropped. `share` is the frame's share of a
  // tick, counted as already elapsed.
  void StartTurn(int32_t startTick, int32_t endTick, int from, int to, float share);
  // Adds this frame's part of every active turn to the facing (0..127).
  void Advance(float share);
};

inline constexpr int kVehiclePathPoints = 14;
struct VehiclePath {
  int32_t count = 0;
  // The template's points, and the end point appended after them.
  std::array<std::array<int32_t, 2>, kVehiclePathPoints + 1> points{};
};

// The 128 step templates: a point count and up to 14 offsets each.
struct PathTemplate {
  int count = 0;
  std::array<std::array<int8_t, 2>, kVehiclePathPoints> offsets{};
};
const PathTemplate& VehiclePathTemplate(int direction);
void BuildVehiclePath(int x0, int y0, int x1, int y1, VehiclePath& path);

// Battle view set-up and teardown of the table, and battle start.
void InitVehicleViewTable();
void FreeVehicleDisplayObjects();
void CreateVehicleDisplayObjects();
ViewObject* GetVehicleViewObject(const Vehicle* vehicle);
FacingTracker* VehicleTracker(const Vehicle* vehicle, int piece);
const VehiclePath* VehicleDrivePath(const Vehicle* vehicle);

void ClearVehicleSelectedFlags();
void SetTeamVehicleSelected(const Team* team);
void SetTeamVehicleTranslucent(const Team* team, int flag);
bool IsVehicleTeamMounted(const Vehicle* vehicle);
bool HasSwappedPieces(const Vehicle* vehicle);
void VehicleExhaustPoint(const ViewObject* object, int* x, int* y);
// The piece's items of one vehicle object (shadow, hull, turret).
void AddVehicleObjectItems(ViewObject* object, int drawMode);
void ShowSelectedVehiclesOnMap();

// A hit: effect group 7 (kind below 8) or 5 at the vehicle, for level 8 and
// more. The second value is not read.
void ShowVehicleHitEffect(Vehicle* vehicle, int unread, int hitKind, int hitLevel);
// The damage-status text for new flags (string id), and the log line for
// the vehicle's team.
int VehicleDamageStatusText(const Vehicle* vehicle, int flags);
void ReportVehicleDamageStatus(Vehicle* vehicle, int flags);
// Effects the hit reports spawn go here (tests look at them).
using VehicleEffectSink = void (*)(int group, int x, int y);
void SetVehicleEffectSinkForTest(VehicleEffectSink sink);
// The frame's share of a tick the stepping uses; negative: the view's own.
void SetVehicleFrameShareForTest(float share);

// The shadow name table: the name at index i has its shadow in sprite-store
// slot i + 10, up to slot 64 (vehicle shadows; wreck shadows follow).
inline constexpr int kShadowNames = 164;
inline constexpr int kLastVehicleShadowSlot = 64;
void ResetShadowNames();
void ClearShadowNames();
int ShadowNameCount();
// The shadow set of a vehicle type: its slot when its name is in the table,
// else the first shadow slot.
int VehicleShadowSet(int vehicleType);
// The frame the set's direction table gives for a direction; -1 when the
// set holds no loaded sprite (the thing is then drawn without a shadow).
int ShadowDirectionFrame(int spriteSet, int direction);
void ReleaseBattleSpriteStore();

}  // namespace hf4
