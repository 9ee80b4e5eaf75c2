// Facing helpers shared by the battle view, the interface and the map
// geometry: 128 facings clockwise from north (up), 8-step facings, points at
// a facing, vector lengths. Screen and map coordinates grow right and down.
#pragma once

#include <array>
#include <cstdint>

namespace hf4 {

// Entry i = i x 2pi/128 radians; filled by InitDirectionTables.
extern std::array<float, 128> FacingAngles;

struct ScreenPoint {
  int x = 0;
  int y = 0;
};

void InitDirectionTables();
int FacingFromDelta(int dx, int dy);
int FacingFromAngle(float angle);
float DirectionAngle(int facing8);
float AngleToPoint(int dx, int dy);
int FacingFromPoint(int dx, int dy);
void PointAtFacing(int x, int y, int facing, int distance, ScreenPoint& out);
float VectorLength(float a, float b);
int PointDistance(int x1, int y1, int x2, int y2);
void ScaleVector(int x, int y, float factor, int16_t& outX, int16_t& outY);

}  // namespace hf4
