// The world object tables: every thing in a mission's world is one DCB in one
// of six fixed tables that lie back to back, so that one index counted from
// the first organic names any object on the wire. Also the pool of behaviour
// records (AiState), the creation of objects from mission records, placing,
// removing, carrying, and the load-time passes over the tables.
#pragma once

#include <cstdint>
#include <span>

#include "shooter/system/math.h"
#include "shooter/world/world_modules.h"

namespace ks2 {

struct DCB;
struct Model;     // a loaded model of the model cache
struct Animator;  // the animation player of a person
struct TexttoolTable;


// The behaviour record of one object.
struct AiState {
  DCB* owner;  // null marks a free record
  char planText[32];
  uint32_t flags;
  int32_t mode;
  int32_t modeTime, unseenTime, seenTime, searchTime, phraseTime, sightTime;
  DCB* target;
  int32_t targetX, targetY, targetZ;
  int32_t homeX, homeY, homeZ;
  uint32_t homeHeading;
  int32_t weapon;
  int32_t missionOrder;
  int32_t burst;
  int32_t accuracy;
  int32_t aggression;
  int32_t extraPercent;
  int32_t detourAngle;
  int32_t nearRange, holdRange;
  int32_t moveTime, holdTime, pause, giveUpTime, blindFireTime;
  int32_t nearestPlayer;
  int32_t viewCone;
  uint8_t alert;
  uint8_t loadout[5];
  uint8_t teamOrder;
  int32_t nearFlag;
  int32_t pathMode, pathIndex, pathNode;
};

inline constexpr uint32_t kAiTargetDead = 0x40;
inline constexpr uint32_t kAiTargetInSight = 0x80;

// One world object.
struct DCB {
  int32_t itemIndex;  // 0 marks a free slot
  ItemDef* itemDef;
  int32_t serial;
  AiState* ai;
  Model* model;
  Model* huskModel;
  Animator* animator;
  void* ambient;
  int32_t engineRate;
  int32_t x, y, z;
  uint32_t heading, pitch, roll;
  int32_t vx, vy, vz;
  int32_t reserved[3];
  char name[16];
  uint32_t flags;
  int16_t team, group, hitPoints, spawnNumber;
  int32_t recentTimer;
  int32_t action;
  uint32_t partsGone;
  uint8_t playerSlot;
  int32_t alpha;
  uint32_t colour;
  int32_t scale;
  int32_t speed;
  int32_t animation;
  int32_t life;
  int32_t wantedSpeed;
  int32_t wantedHeading;
  int32_t turn;
  DCB* carried;
  int32_t weapon;
  int32_t skin;
  int32_t aux[18];
  DCB* attacker;
  int32_t thinkDelay;
  DCB* standingOn;
  void* nearList;
  int32_t nearCount;
  MoveHandler moveHandler;
  AiHandler aiHandler;
  // Typed links in place of words that other classes use for numbers: a
  // train's first and last wagon, the item type a person holds in its hand
  // (refreshed by the view from its weapon number).
  DCB* trainFirst;
  DCB* trainLast;
  const ItemDef* weaponItem;
  // How the map view draws it (0 not at all), given at creation by
  // `dcb_MapIconKind`.
  int32_t mapIconKind;
};

inline constexpr uint32_t kDcbPlayer = 0x1;
inline constexpr uint32_t kDcbOutOfWorld = 0x2;
inline constexpr uint32_t kDcbDestroyed = 0x4;
inline constexpr uint32_t kDcbSettled = 0x8;  // the destruction has run
inline constexpr uint32_t kDcbLifted = 0x20;
inline constexpr uint32_t kDcbChanged = 0x100;
inline constexpr uint32_t kDcbStack = 0x200;
inline constexpr uint32_t kDcbChangedMore = 0x200000;

enum WorldTable { kOrganics, kItems, kTemps, kDecorations, kMarkers, kWaypoints, kTableCount };
inline constexpr int kTableSize[kTableCount] = {256, 1024, 1024, 1024, 512, 128};
inline constexpr int kTableFirst[kTableCount] = {0, 256, 1280, 2304, 3328, 3840};
inline constexpr int kWorldDcbCount = 3968;
inline constexpr int kAiPoolSize = 1280;

struct WorldTables {
  DCB block[kWorldDcbCount];
  int32_t count[kTableCount];  // highest used slot + 1
  int32_t tempWrite;           // the TempRing's write position
};

extern WorldTables world_Tables;
extern AiState world_AiPool[kAiPoolSize];

inline DCB* world_Table(WorldTable t) { return world_Tables.block + kTableFirst[t]; }
inline std::span<DCB> world_Used(WorldTable t) {
  return {world_Table(t), static_cast<size_t>(world_Tables.count[t])};
}
// The DCB number used on the wire, -1 for anything outside the block.
int32_t dcb_Number(const DCB* dcb);
DCB* dcb_FromNumber(int32_t number);

// One object record of a mission file, in natural types.
struct MissionRecord {
  int32_t itemId;
  int32_t nameNumber;
  int32_t serial;
  uint32_t placement;
  int32_t x, y, z;
  int32_t radius;
  int32_t accuracy, aggression, extraPercent;
  int32_t nearRange, holdRange;
  int16_t heading, pitch, viewCone;
  int16_t moveTime, holdTime, pause, giveUpTime;
  int8_t alert, team, mostPlayers, fewestPlayers;
  int8_t loadout;  // signed: a file byte 200 is -56
  int8_t missionOrder, group, path, node, detour, spawnNumber;
  int32_t blindFireTime;
  int32_t waypointNumber;
};

// What the tables need to know of the game being set up.
struct WorldSetup {
  int networkGame = 0;
  int gameType = 0;
  int playerSlots = 1;
  int teamCount = 2;
  int gameFlags = 0;
  uint32_t missionFlags = 0;  // the mission header's flags
  int colourScheme = 0;
};
extern WorldSetup world_Setup;

inline constexpr uint32_t kMissionAltPlayers = 0x100000;

// The neighbours the tables reach: the terrain, the model cache, animations,
// ambient sound, the server and the local player. Tests put fakes in place.
struct WorldServices {
  int32_t (*groundHeight)(int32_t x, int32_t y);
  // The cached model of that name; *fresh = 1 when it was loaded just now.
  Model* (*modelLoad)(const char* name, int loadClass, int* fresh);
  void (*modelPrepareDraw)(Model* model);
  void (*modelReadyDrawList)();
  // The collision vertices of a model in its own frame (none: empty).
  std::span<const Vec3> (*collisionMesh)(const Model* model);
  // The canopy model over a lifted person (dcb_CanopyModel).
  Model* (*canopyModel)(const DCB* dcb);
  // The product of the two values of the model's animation header; 0 without.
  int32_t (*modelAnimLength)(const Model* model);
  void* (*animLoadFile)(const char* name);
  void* (*animLoadMap)(const char* name);
  Animator* (*animatorNew)(const ItemDef* def);
  void (*animatorClear)(DCB* dcb);
  void (*ambientAttach)(int32_t id, DCB* object, int32_t key, int32_t extra);
  void (*ambientDetach)(DCB* object);
  void (*serverOnFlagTaken)(DCB* person, DCB* object);
  void (*serverRemoveItem)(DCB* item);
  void (*clearPlayerLink)(int slot);
  DCB* (*localPlayerDcb)();
  void (*recordThrown)(DCB* dcb, uint32_t heading, uint32_t pitch);
  DCB* (*thrownLink)();
  void (*clearThrownLink)();
  void (*enableStandardTypes)();
  // Clears the mission header (titled "No Name Loaded"), the waypoint paths
  // and the groups.
  void (*missionReset)();
  // Tells the model cache the mission's colour scheme (none yet: null).
  void (*modelSetScheme)(int32_t scheme);
  void (*scriptReset)();
  std::span<const int32_t> (*loadoutTable)();
  // The node of a waypoint path nearest to the object.
  int32_t (*pathNearestNode)(DCB* object, int32_t path);
};
// The program's services.
const WorldServices& world_DefaultServices();
extern WorldServices world_Services;

// A mission's start: the tables and the AiState pool emptied (the counts
// kept), the think-delay counter restarted, the mission and script reset.
void world_Reset();
AiState* ai_Alloc(DCB* owner);
void dcb_InitFromRecord(DCB* slot, const MissionRecord& record, const TexttoolTable* weaponStrings);
DCB* dcb_Place(const DCB& prepared, int temporary);
void dcb_Remove(DCB* dcb);
DCB* dcb_CreatePlayerOrganic(int appearance, int altModel);
// The map icon kind of an object: buildings and decorations 6, vehicles 2,
// waypoints and markers 3, flag items 8, team bases 1, persons of team 1
// (the player's side in a solo mission) 5, anything else 0.
int32_t dcb_MapIconKind(const DCB& object);
void dcb_EnableItemType(int32_t index);
int32_t dcb_DropCarried(DCB* person);
void dcb_PickUp(DCB* person, DCB* object);
int dcb_ReturnHome(DCB* dcb);
void dcb_RemoveThrownBy(const DCB* owner);
void ai_ForgetTarget(const DCB* dcb);
// Restarts the think-delay counter (the program's start, and each mission's
// through world_Reset).
void dcb_ResetThinkCounter();

void game_EnableMissionItems();
void game_SettleObjects();
void game_StackHeight(DCB* dcb);
void game_MapLoadoutChoices();
void game_AttachAmbientSounds();
void game_RemoveSoloOrganics();

}  // namespace ks2
