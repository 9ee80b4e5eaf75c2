// Waypoint paths (the goal, the arrival-and-advance step every
// path-following class shares, the soldier's own path step, the nearest
// node) and the team orders of the command map.
#include <cstdio>
#include <cstdlib>

#include "shooter/world/behaviour.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/mission.h"
#include "shooter/world/script.h"
#include "shooter/world/soldier.h"
#include "shooter/world/soldier_shared.h"
#include "shooter/world/world.h"

namespace ks2 {

using namespace soldier;

namespace {
// The object's path while it follows one with nodes; null otherwise.
const MissionPath* FollowedPath(const DCB* object) {
  const AiState* ai = object ? object->ai : nullptr;
  // Index 0 counts as no path here, so usable indices run from 1 to kMissionPaths - 1. The range
  // test has to come before the table is indexed.
  if (!ai || ai->pathMode != 1 || ai->pathIndex <= 0 || ai->pathIndex >= kMissionPaths) return nullptr;
  const MissionPath& path = mission_Data.paths[ai->pathIndex];
  return path.nodeCount > 0 && path.nodeCount <= kMissionPathNodes ? &path : nullptr;
}
// A node holds an index into the marker table, not the marker itself. Both the node number and the
// stored index are checked, so a bad value in either gives null.
const DCB* NodeMarker(const MissionPath& path, int32_t node) {
  if (node < 0 || node >= path.nodeCount) return nullptr;
  const int32_t marker = path.nodes[node];
  return marker >= 0 && marker < kTableSize[kMarkers] ? &world_Table(kMarkers)[marker] : nullptr;
}
}  // namespace

// Returns 0 with the outputs untouched when no path is followed or its node has no valid marker.
// The marker's speed field serves as the arrival radius.
int ai_GetPathGoal(const DCB* object, uint32_t* heading, int32_t* distance, int32_t* radius,
                   uint32_t* finalHeading) {
  const MissionPath* path = FollowedPath(object);
  const DCB* marker = path ? NodeMarker(*path, object->ai->pathNode) : nullptr;
  if (!marker) return 0;
  // The distance is a flat estimate, the longer axis plus half the shorter: offsets of 3 and 4
  // units give 4 + 1.5 = 5.5 rather than 5. Height plays no part.
  const int64_t dx = std::llabs(int64_t{marker->x} - object->x), dy = std::llabs(int64_t{marker->y} - object->y);
  *heading = Bearing(*object, marker->x, marker->y);
  *distance = Clamp32(std::max(dx, dy) + std::min(dx, dy) / 2);
  *radius = marker->speed;
  *finalHeading = marker->heading;
  return 1;
}

// After kArrived the outputs describe the next node; after kEnded they still describe the last
// one, which is where ai_FollowPath gets its final heading.
PathStep ai_PathStep(DCB* object, int vehicleLike, uint32_t* heading, int32_t* distance, uint32_t* finalHeading) {
  int32_t radius = 0;
  if (!ai_GetPathGoal(object, heading, distance, &radius, finalHeading)) {
    if (object && object->ai) object->ai->pathMode = 0;
    return PathStep::kNone;
  }
  // A vehicle also arrives once the distance is below twice its speed, so a fast one need not hit
  // a small radius exactly: at speed 3 a distance of 5 is enough.
  const bool reached =
      radius >= *distance || (vehicleLike && int64_t{*distance} < 2 * std::llabs(int64_t{object->speed}));
  if (!reached) return PathStep::kGoing;
  AiState& ai = *object->ai;
  const MissionPath& path = mission_Data.paths[ai.pathIndex];
  // Reported before the increment below, so the group hears of the node just reached and not the
  // next one.
  aware_NodeReached(object->group, ai.pathIndex, ai.pathNode);
  if (++ai.pathNode >= path.nodeCount) ai.pathNode = 0;
  // Node 0 here means the count has just wrapped past the last node. A path without the flag
  // starts over as a loop.
  if (ai.pathNode == 0 && (path.flags & kPathOneNode)) {
    ai.pathMode = 0;
    ai.pathIndex = 0;
    return PathStep::kEnded;
  }
  return ai_GetPathGoal(object, heading, distance, &radius, finalHeading) ? PathStep::kArrived : PathStep::kNone;
}

int32_t path_NearestNode(DCB* object, int32_t pathNumber) {
  if (!object || !object->ai || pathNumber < 0 || pathNumber >= kMissionPaths) return 0;
  const MissionPath& path = mission_Data.paths[pathNumber];
  int32_t best = 0;
  int64_t bestSum = INT64_MAX;
  for (int32_t n = 0; n < path.nodeCount && n < kMissionPathNodes; ++n) {
    const DCB* m = NodeMarker(path, n);
    if (!m) continue;
    // Whole units keep the squared sums far inside 64 bits. Unlike the path goal, this measure
    // includes height; equal sums keep the lower node.
    const int64_t dx = (m->x >> 16) - (object->x >> 16), dy = (m->y >> 16) - (object->y >> 16),
                  dz = (m->z >> 16) - (object->z >> 16);
    const int64_t sum = dx * dx + dy * dy + dz * dz;
    if (sum < bestSum) bestSum = sum, best = n;
  }
  return best;
}

int32_t ai_MoveAction(const DCB* object) { return object->ai && object->ai->alert == 2 ? 16 : 8; }

int32_t ai_StandAction(const DCB* object) {
  const AiState* ai = object->ai;
  if (!ai || ai->alert != 2) return 0;
  // The prone flag wins when both posture flags are set.
  if (ai->flags & kAiProneWhenAlert) return 32;
  return ai->flags & kAiCrouchWhenAlert ? 0 : 64;
}

void ai_FollowPath(DCB* object) {
  AiState* ai = object->ai;
  if (ai && ai->teamOrder != 0) {
    // Soldiers under an order stay where they are.
    object->action = ai_StandAction(object);
    // The path index and node are left alone, so the walk resumes at the same node once the order
    // is cleared.
    return ai_Wait(object, 16);
  }
  uint32_t heading = 0, finalHeading = 0;
  int32_t distance = 0;
  switch (ai_PathStep(object, 0, &heading, &distance, &finalHeading)) {
    case PathStep::kNone:
      return ai_Wait(object, 16);
    case PathStep::kGoing:
      object->action = ai_MoveAction(object);
      object->heading = heading;
      // Up to 8 units away the wait shrinks with the distance, 8 per unit: 8 units give 64,
      // matching the far case, and half a unit gives 4. The floor of 1 prevents a zero wait.
      return ai_Wait(object, distance <= 8 * kUnit ? std::max(distance >> 13, 1) : 64);
    case PathStep::kArrived:
      object->action = ai_MoveAction(object);
      object->heading = heading;
      return ai_Wait(object, 8);
    case PathStep::kEnded:
      object->action = ai_StandAction(object);
      object->heading = finalHeading;
      return ai_Wait(object, 16);
  }
}

void ai_SetTeamOrder(DCB* person, int32_t order) {
  // An order equal to the present one is dropped here too, so its message is not shown again.
  if (!person || !person->ai || !person->itemDef || person->itemDef->type != 3 || (person->flags & kDcbPlayer) ||
      person->team != 1 || order < 0 || order > 3 || person->ai->teamOrder == order)
    return;
  static const char* const lines[4] = {"STRMISC34", "STRMISC35", "STRMISC36", "STRMISC37"};
  static const char* const labels[4] = {"L_NONE", "L_HPHF", "L_HPCM", "L_HP"};
  person->ai->teamOrder = static_cast<uint8_t>(order);
  const auto text = [](const char* section, const char* key) {
    // Falls back to an empty string because snprintf's %s must not be given null.
    const char* s = soldier_Services.gameString ? soldier_Services.gameString(section, key) : nullptr;
    return s ? s : "";
  };
  if (soldier_Services.systemLine) soldier_Services.systemLine(text("Misc", lines[order]), static_cast<int32_t>(0xFF00FF00));
  // The plan label is cut to the record's 31 characters.
  std::snprintf(person->ai->planText, sizeof person->ai->planText, "%s", text("TeamOrders", labels[order]));
}

}  // namespace ks2
