// Computer soldiers: the support routines their handlers share (looking for
// targets, telling team-mates, alert boxes, finding a walkable heading, the
// line of fire, aiming), the waypoint paths every path-following class
// shares, the team orders the command map gives, and the two person
// classes: `ai_org1` (the computer soldier) and `ai_plyr` (a player's
// person).
#pragma once

#include <cstdint>

namespace ks2 {

struct DCB;

// `AiState` flag bits the soldiers read.
inline constexpr uint32_t kAiPassive = 0x1;
inline constexpr uint32_t kAiHoldGround = 0x2;
inline constexpr uint32_t kAiDetourLeft = 0x4, kAiDetourRight = 0x8;
inline constexpr uint32_t kAiCrouchWhenAlert = 0x10, kAiProneWhenAlert = 0x20;
inline constexpr uint32_t kAiSilent = 0x100;
inline constexpr uint32_t kAiAnyTeam = 0x200;
inline constexpr uint32_t kAiAvoidsWater = 0x800;
inline constexpr uint32_t kAiDeaf = 0x1000;  // no alert boxes, not told by team-mates

// The shooter's firing mark that target searches see (unsilenced shots).
inline constexpr uint32_t kDcbFiringMark = 0x4000;
// The debug flag that hides the local person from target searches.
inline constexpr uint32_t kDebugHideLocal = 0x800;
// The camouflage outfit in a person's loadout slot 2.
inline constexpr uint8_t kCamouflageOutfit = 32;

// Phrase slots of a person's sound set.
enum SoldierPhrase { kPhraseDeadFriend = 1, kPhraseAlerted = 2, kPhraseSpotted = 3, kPhraseCovering = 4,
                     kPhraseTargetDown = 5 };

// The neighbours the soldiers reach; tests put recording fakes in place.
struct SoldierServices {
  int (*sendSound)(DCB* organic, int slot);  // server_SendObjectSound
  void (*organicKilled)(DCB* organic);
  void (*playerKilled)(DCB* person);
  void (*fireFromMuzzle)(DCB* person);
  DCB* (*localPerson)();
  int32_t (*groundHeight)(int32_t x, int32_t y);
  int32_t (*waterLevel)();  // 0: no water
  void (*systemLine)(const char* text, int32_t colour);
  const char* (*gameString)(const char* section, const char* key);
  int32_t (*zoomLevel)();  // the local player's current zoom level
};
const SoldierServices& soldier_DefaultServices();
extern SoldierServices soldier_Services;

// --- Support routines.

// The best-scored enemy in the person's view cone, or null; *chance is
// the score times the aggression (16.16), *nearest the distance to the
// nearest player's person in the cone (16.16, 1024 units when none).
DCB* ai_FindTarget(DCB* person, int32_t* chance, int32_t* nearest);
// Tells team-mates within 50 units about the target: 1 a mate took it,
// 2 a mate learnt it is dead, 3 a mate's stale sighting was refreshed by
// more than 496 ticks; the last mate told decides, 0 when none was.
int ai_ShareTarget(DCB* person);
// 0 when another person stands within 2 units in every axis, else 1.
int ai_SpotIsFree(const DCB* person);
void ai_CheckAlertBoxes(DCB* person);
void ai_CheckEnemyBoxes(DCB* person);
// A walkable heading near the person's own.
uint32_t ai_AvoidObstacle(DCB* person);
// The first team-mate near the aim line from the person's eye, or null.
DCB* ai_FriendInLineOfFire(const DCB* person, int32_t distance, int32_t clearance);
// The first person of the DCB's team or of team 0 near its aim line within
// `distance` (16.16), none when no one is there; the local player's aim is
// lowered by the sight's zeroing, as the scope shows it.
DCB* dcb_TargetAlongAim(DCB* dcb, int32_t distance, int32_t clearance);
// 1 when something moving crosses the trip charge's cone.
int ai_Tripped(DCB* charge);
void ai_FireAtTarget(DCB* person);

// --- Waypoint paths and team orders.

// The goal of the object's path: heading to its node, the octagon distance
// on the ground, the node's arrival radius and final heading. 0 (nothing
// written) without a path to follow.
int ai_GetPathGoal(const DCB* object, uint32_t* heading, int32_t* distance, int32_t* radius,
                   uint32_t* finalHeading);
// The shared arrival-and-advance step: an arrival is reported for the
// object's group and the path moves on to its next node. `vehicleLike`
// (vehicles, boats, trains, helicopters, animals) also counts a node as
// reached within twice |speed|.
enum class PathStep {
  kNone,     // no path: pathMode cleared
  kGoing,    // on the way to the node (goal filled)
  kArrived,  // reached a node and moved on to the next (goal filled)
  kEnded,    // a stop-at-end path has ended: pathMode and pathIndex cleared,
             // *finalHeading is the last node's
};
PathStep ai_PathStep(DCB* object, int vehicleLike, uint32_t* heading, int32_t* distance, uint32_t* finalHeading);
void ai_FollowPath(DCB* object);
// The node of the path nearest to the object; 0 for a path without nodes.
int32_t path_NearestNode(DCB* object, int32_t path);
// A teammate order (0 none, 1-3) for a computer soldier of team 1.
void ai_SetTeamOrder(DCB* person, int32_t order);
int32_t ai_MoveAction(const DCB* object);
int32_t ai_StandAction(const DCB* object);

}  // namespace ks2
