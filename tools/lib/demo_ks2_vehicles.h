// The vehicles of the main menu's mission: an armoured car and a jeep
// driving a loop near the squad's spawn points, a patrol boat on the lake
// of the "demo" terrain, a train with its wagon on a north-south line, and
// a helicopter leashed to its landing place; each group's cruising speed
// is set by a start event.
#pragma once

#include <cstdint>
#include <utility>

#include "tools/lib/bms_writer.h"

namespace demo {

// Adds the vehicles, their waypoint paths and groups (the first numbers
// the mission leaves free), and one start event with the groups' cruising
// speeds (script action 11), to the mission.
void AddKs2DemoVehicles(BmsMission* mission);

// A point of the "demo" terrain's lake (whole units, as a mission places
// objects) with open water at least `margin` units all round, the nearest
// such point to (x, y); (x, y) itself when the terrain has none.
std::pair<int32_t, int32_t> Ks2DemoLakePoint(int32_t x, int32_t y, int32_t margin);

}  // namespace demo
