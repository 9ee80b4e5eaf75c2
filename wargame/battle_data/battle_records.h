// The battle records of both sides: soldiers, teams, vehicles and weapon
// instances, their persistent forms in the force block, and the battle-wide
// tables the battle data model and the combat code share. In memory these
// are natural C++ records; the force block's byte layout is read and
// written field by field by its own code.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace hf4 {

struct TeamControl;  // the planner's record of a team
struct TeamTask;     // a team task of the planner

// The persistent part of a soldier (144 bytes in the force block).
struct SoldierData {
  std::array<char, 26> name{};  // NUL-terminated
  int8_t soldierType = -1;      // -1 empty entry
  uint8_t forceSlot = 255;
  int8_t rank = -1;
  int32_t leadership = 0;
  int32_t physical = 0;
  int32_t attrI = 0;
  int32_t experience = 0;
  int32_t baseMorale = 0;
  int32_t post = 0;
  int16_t careerPoints = 0;
  std::array<uint8_t, 2> spare58{};
  std::array<int32_t, 5> awards{};
  int32_t woundCount = 0;
  int32_t health = 0;
  std::array<int16_t, 7> careerTallies{};
  int16_t penaltyLevel = 0;
  std::array<uint8_t, 4> spare104{};
  int32_t crewRole = 0;
  std::array<uint8_t, 32> spare112{};
};
inline constexpr int kSoldierDataSize = 144;

// One action slot of a soldier (0 legs, 1 hands).
struct ActionSlot {
  int32_t code = 0;
  int32_t progress = 0;
  int32_t duration = 0;
  int16_t targetTile = -1;
  uint8_t targetSubCell = 255;
  uint8_t facing = 0;
  int16_t changeCounter = 0;
};

// A map point as the records keep it.
struct MapPoint {
  int16_t tile = -1;
  uint8_t subCell = 255;
};

struct Soldier {
  int16_t index = 0;
  int8_t side = 0;
  int32_t status = 0;
  int16_t team = -1;
  uint8_t teamSlot = 0;
  SoldierData data;
  std::array<int16_t, 7> tallies{};
  int16_t ammo[4][5]{};
  std::array<int16_t, 5> weapon{-1, -1, -1, -1, -1};
  int32_t ammoLevel = 0;
  std::array<int32_t, 2> bodyProtection{};
  std::array<int32_t, 2> bodyProtectionChance{};
  int32_t healthState = 0;
  int8_t suppressionState = 0;
  int8_t moraleState = 0;
  uint8_t stateCounters = 0;
  int32_t stress = 0;
  int32_t exertion = 0;
  std::array<int32_t, 10> cover{};
  std::array<int32_t, 10> protection{};
  int8_t stance = 0;
  int16_t tile = 0;
  uint8_t subCell = 0;
  uint8_t facing = 0;
  int16_t nextStepTile = -1;
  uint8_t nextStepSubCell = 255;
  uint8_t nextStepDirection = 0;
  uint8_t watchMask = 0;
  uint8_t flags = 0;
  int32_t suppressionValue = 0;
  int32_t morale = 0;
  int32_t battleBaseMorale = 0;
  int32_t shock = 0;
  int32_t pressureStrain = 0;
  int32_t stressStrain = 0;
  ActionSlot legAction;
  ActionSlot handAction;
  int16_t waypoint = 0;
  MapPoint moveTarget;
  int32_t pathValue = 0;
  std::array<MapPoint, 2> previousPoints{};
  int16_t stepCount = 0;
  int16_t bestDistance = 0;
  int8_t weaponSlot = -1;
  uint8_t ammoKind = 255;
  int32_t fireMode = 0;
  int16_t targetSoldier = -1;
  int8_t targetVehicle = -1;
  int16_t targetTeam = -1;
  int8_t targetSide = 0;
  MapPoint targetPoint;
  int16_t aimTile = -1;
  int16_t aimCounter = 0;
  int32_t hitPenalty = 0;
  int16_t targetRange = 0;
  uint8_t fireDirection = 0;
  // The fire direction's half-step state, the target's cover and protection
  // toward the firer, and the tiles the last line of fire crossed (-1 after
  // the last): the sweep of a machine gun walks them.
  int32_t fireHalfStep = 0;
  int32_t targetCover = 0;
  int32_t targetProtection = 0;
  std::array<int16_t, 127> tilesCrossed{};
  int32_t aimLevel = 0;
  uint8_t blindFire = 0;
  std::array<int32_t, 4> lastShot{};
  int16_t lastTargetTeam = -1;
  int16_t lastTargetTile = 0;
  int32_t legMode = 0;
  int32_t fireInfo = 0;
  int32_t topAction = 0;
  uint8_t statusByte = 0;
  int32_t exposure = 0;
  int16_t nearEnemyDistance = 0;
  int16_t loadCapacity = 0;
  int16_t encumbrance = 0;
  int16_t fatigue = 0;
  uint8_t tookCoverSlot = 0;
  uint8_t rushFlag = 0;
  int16_t rushTargetSoldier = -1;
  int8_t rushTargetVehicle = -1;
  uint8_t ordersRefreshed = 0;
  // Values the host works out for its client and sends with the soldier; a
  // client shows these instead of working them out itself.
  uint8_t clipRounds = 0;
  int16_t statusCode = 0;   // 0..59
  int16_t ammoLeft = 0;
  int16_t markerColour = 0;
  int32_t displayState = 0;
};

// The 80-byte persistent team record of the force block (a team's forceData).
struct ForceTeamRecord {
  std::array<char, 26> name{};
  int16_t teamType = -1;  // -1 free
  std::array<int16_t, 10> member{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  int8_t vehicle = -1;
  int32_t meanMorale = 0;
  int32_t meanExperience = 0;
  int16_t value = 0;
  int32_t meanBaseMorale = 0;
  uint8_t leftMap = 0;
  std::array<uint8_t, 11> spare69{};
};
inline constexpr int kForceTeamRecordSize = 80;

// One team order: given, in execution or current.
struct OrderRecord {
  int32_t code = 0;
  int16_t tile = -1;
  uint8_t subCell = 255;
  int16_t targetTeam = -1;
  int8_t targetSide = 0;
  int32_t serial = 0;
  uint8_t flag = 0;
};

struct Waypoint {
  int16_t tile = -1;
  uint8_t subCell = 255;
  uint8_t flag = 0;
};
inline constexpr int kRouteWaypoints = 40;

// Bits of Team::stressFlags the battle tick reads.
inline constexpr uint32_t kOrderPassWanted = 1u << 23;
inline constexpr uint32_t kCommandLossMask = 0xFu << 24;
// The route to the side's exit zone has been planned; such a team does not
// rejoin its parent.
inline constexpr uint32_t kRouteHomePlanned = 0x80u;

struct Team {
  int16_t index = 0;
  int8_t side = 0;
  ForceTeamRecord forceData;
  int32_t kind = 0;
  std::array<char, 26> displayName{};
  int32_t state = 0;
  int16_t menCount = 0;
  int16_t leader = -1;
  int16_t gunner = -1;
  std::array<int16_t, 3> assistants{-1, -1, -1};
  int32_t watchLevel = 0;
  uint8_t facing = 0;
  uint8_t wantedFacing = 255;
  MapPoint position;
  MapPoint destination;
  std::array<int32_t, 10> cover{};
  std::array<int32_t, 10> protection{};
  uint8_t alerted = 0;
  uint8_t threatened = 0;
  int32_t contactState = 0;
  // The contact flag (contactState not 0) as the order pass last saw it.
  uint8_t previousContact = 0;
  uint8_t firedOnDirections = 0;
  int32_t lastFiredOnTime = 0;
  int32_t threatValue = 0;
  uint8_t spottedEnemyDirs = 0;
  uint8_t inSightEnemyDirs = 0;
  int32_t menExperience = 0;
  int32_t menMorale = 0;
  int32_t menStress = 0;
  uint8_t stance = 0;
  int32_t cohesion = 0;
  uint32_t stressFlags = 0;
  uint32_t flags = 0;
  int32_t penaltyValue = 0;
  uint8_t automaticOrder = 0;
  TeamTask* currentTask = nullptr;
  uint8_t firstOrder = 0;
  OrderRecord givenOrder;
  int16_t routeLength = 0;
  int16_t routeIndex = 0;
  std::array<Waypoint, kRouteWaypoints> route{};
  OrderRecord executingOrder;
  OrderRecord currentOrder;
  OrderRecord previousOrder;
  int32_t lastStepTime = 0;
  int16_t arrivalCount = 0;
  TeamControl* control = nullptr;
  uint8_t spottedLevel = 0;
  int32_t exposure = 0;
  int16_t parentTeam = -1;
  int8_t originalVehicle = -1;
  std::array<int16_t, 10> formerMember{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  int16_t coverSlotsTaken = 0;
  int16_t firepower[2][6]{};
  uint8_t minefieldWarning = 0;
  // The sub-position (or direction) the team's task aims at, 254 none.
  uint8_t taskTarget = 254;
  // Set once the team's order pass has reacted to the fire it came under.
  uint8_t reactedToFire = 0;
  // Set while the team's command-loss level makes it act on its morale.
  uint8_t moraleOrder = 0;
  // Command and order state the team rules keep.
  uint8_t commandLevel = 0;      // 0..8, from the leader's rank
  int32_t commandValue = 0;      // the best command level reaching the team
  uint8_t commanderRank = 255;   // rank of the leader giving it, 255 none
  int32_t bestCommandValue = 0;  // the highest command value so far
  int32_t ammoLevel = 0;         // 0..512
  int16_t followedTeam = -1;
  uint8_t facingState = 0;
  int32_t lastFacingOrderTime = 0;
  int16_t orderStepCounter = 0;
  uint8_t orderForced = 0;
  uint8_t orderFlag = 0;
  // Values the host works out for its client and sends with the team; a
  // client shows these (and its TeamHasAmmo answers hasAmmo) instead of
  // working them out itself.
  int32_t shownTaskKind = 0;
  uint8_t shownAutomatic = 0;
  int32_t shownMoveMode = 0;
  int16_t statusCode = 0;   // 0..59
  uint8_t hasAmmo = 0;
  uint8_t abandoned = 0;    // the crew left its vehicle
  int16_t markerColour = 0;
  uint8_t canFireSmoke = 0;
};

// The 80-byte persistent vehicle record of the force block.
struct ForceVehicleRecord {
  std::array<char, 30> name{};
  int8_t type = -1;  // -1 free
  uint8_t weaponLost[2][3]{};
  uint8_t immobilised = 0;
  uint8_t stopped = 0;
  std::array<uint8_t, 41> spare39{};
};
inline constexpr int kForceVehicleRecordSize = 80;

struct Mount {
  std::array<int16_t, 3> mountWeapon{};
  int16_t mountAmmo[3][5]{};
  int16_t facing = -1;
  int16_t wantedFacing = -1;
  int16_t fireDirection = -1;
};

// A point with fine offsets 0..9 inside the sub-cell.
struct FinePoint {
  int16_t tile = -1;
  uint8_t subCell = 255;
  uint8_t fineX = 5;
  uint8_t fineY = 5;
};

struct Vehicle {
  int8_t index = 0;
  int8_t side = 0;
  ForceVehicleRecord forceData;
  int16_t team = -1;
  std::array<Mount, 2> mounts{};
  std::array<int16_t, 7> crewPost{};
  std::array<uint8_t, 7> crewExposed{};
  int32_t state = 0;
  uint8_t damage = 0;
  std::array<int32_t, 10> cover{};
  std::array<int32_t, 10> protection{};
  int32_t driveState = 0;
  int16_t speed = 0;
  FinePoint position;
  FinePoint nextPoint;
  int16_t driveAngle = -1;
  int32_t stepTime = 0;
  int32_t plannedOrderSerial = 0;
  int32_t blockedCount = 0;
  uint8_t blockedByVehicle = 0;
  MapPoint driveTarget;
  int32_t coverSearchResult = 0;
  MapPoint previousPosition;
  uint8_t groundProfile[3][3]{};
  int32_t replanCount = 0;
  int16_t threatAngle = -1;
  int32_t threatRating = 0;
  uint8_t smokeLaid = 0;
  uint8_t threatTargetsTeam = 0;
  uint8_t watchMask = 0;
  uint8_t watchMask2 = 0;
};

// Vehicle damage bits; above 7 the vehicle is knocked out.
inline constexpr uint8_t kDamageMinor = 0x01;
inline constexpr uint8_t kDamageImmobilised = 0x02;
inline constexpr uint8_t kDamageAbandoned = 0x04;
inline constexpr uint8_t kDamageDestroyed = 0x08;

struct WeaponInstance {
  int16_t index = 0;
  int8_t weaponType = -1;  // -1 free
  int16_t ownerSoldier = -1;
  int16_t droppedTile = -1;
  int16_t ownerTeam = -1;
  uint8_t stashSlot = 255;
  int8_t vehicle = -1;
  uint8_t mount = 255;
  uint8_t position = 255;
  uint32_t flags = 0;
  uint8_t loadedKind = 255;
  uint8_t lastKind = 255;
  int16_t rounds = 0;
  int32_t heat = 0;
};

// Weapon instance flags.
inline constexpr uint32_t kWeaponJammed = 0x01;
inline constexpr uint32_t kWeaponBroken = 0x02;
inline constexpr uint32_t kWeaponOutOfAction = 0x04;
inline constexpr uint32_t kWeaponChambered = 0x08;
inline constexpr uint32_t kWeaponSetUp = 0x10;

// The persistent force of one side (the force block of a battle group).
struct ForceSoldierEntry {
  int16_t index = 0;
  int8_t side = 0;
  SoldierData data;
};
struct ForceVehicleEntry {
  int8_t index = 0;
  int8_t side = 0;
  ForceVehicleRecord record;
};
struct ForceTeamEntry {
  int16_t index = 0;
  int8_t side = 0;
  ForceTeamRecord record;
  // The four bytes after the record: the operation layer's new-team flag
  // and three unused bytes, kept as they are.
  std::array<uint8_t, 4> trailer{};
};
struct ForceBlock {
  std::array<ForceSoldierEntry, 150> soldiers{};
  int16_t soldierCount = 0;
  std::array<ForceVehicleEntry, 15> vehicles{};
  int8_t vehicleCount = 0;
  std::array<ForceTeamEntry, 15> teams{};
  int16_t teamCount = 0;
};
inline constexpr int kForceBlockSize = 24790;

// Per side: the battle arrays and their counts.
struct BattleSide {
  std::vector<Soldier> soldiers;
  int16_t soldierCount = 0;
  std::vector<Team> teams;
  int16_t teamCount = 0;
  std::vector<Vehicle> vehicles;
  uint8_t vehicleCount = 0;
};
extern std::array<BattleSide, 2> Sides;

// The weapon pool of both sides; entries 0..2 are the shared instances.
extern std::vector<WeaponInstance> WeaponPool;
extern int16_t WeaponPoolCount;

// The dropped-ammunition stash.
struct AmmoStash {
  std::array<std::array<int16_t, 5>, 20> counts{};
  std::array<uint8_t, 20> inUse{};
};
extern AmmoStash DroppedAmmo;

// Side cohesion (the force morale), one per side.
extern std::array<int32_t, 2> SideCohesion;

// The side score record: 13 counters of one side's results.
struct SideScore {
  std::array<int16_t, 13> counters{};
  int32_t locationScore = 0;
  int32_t resultLevel = 0;  // -4..4
  int32_t pointsAtStart = 0;
  int32_t pointsAtTally = 0;
};

}  // namespace hf4
