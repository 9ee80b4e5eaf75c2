// The vehicles of the main menu's mission: an armoured car and a jeep
// driving a loop near the squad's spawn points, a patrol boat on the lake
// of the "demo" terrain, a train with its wagon on a north-south line, and
// a helicopter leashed to its landing place; each group's cruising speed
// is set by a start event.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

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
// Whether the "demo" terrain's ground at (x, y) (whole units) lies under
// its water level; false when the terrain cannot be read.
bool Ks2DemoUnderWater(int32_t x, int32_t y);
// A looping waypoint path through new markers at the points (whole units):
// its number, the first one the mission leaves free.
int Ks2DemoAddLoop(BmsMission* mission, const std::vector<std::pair<int32_t, int32_t>>& points);
// The first group number after `after` that nothing in the mission uses.
int8_t Ks2DemoFreeGroup(const BmsMission& mission, int after);

}  // namespace demo
