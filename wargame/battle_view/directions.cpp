/*
 * Converts screen offsets and radians to facings and back, and measures and scales vectors.
 * FacingAngles and DirectionAngle run clockwise from north, but AngleToPoint and FacingFromAngle
 * measure from east with y growing down, so their angles can't be exchanged. Functions that read a
 * table build it on first use through EnsureTables.
 */
#include "wargame/battle_view/directions.h"

#include <cmath>

namespace hf4 {

std::array<float, 128> FacingAngles{};

namespace {

constexpr float kFacingStep = 0.049087387f;  // 2pi / 128
constexpr float kPi = 3.14159265358979f;
constexpr float kHalfPi = kPi / 2;

// The bound is the edge farther from zero; the entry before gives the nearer edge, so the arrays
// must stay ordered outward from zero.
struct Sector {
  float bound;
  int facing;
};
std::array<Sector, 5> PositiveSectors{};
std::array<Sector, 5> NegativeSectors{};
bool TablesReady = false;

void EnsureTables() {
  if (!TablesReady) InitDirectionTables();
}

}  // namespace

void InitDirectionTables() {
  for (int i = 0; i < 128; ++i) FacingAngles[i] = static_cast<float>(i) * kFacingStep;
  PositiveSectors = {{{kPi / 8, 2}, {3 * kPi / 8, 1}, {5 * kPi / 8, 0}, {7 * kPi / 8, 7}, {kPi, 6}}};
  NegativeSectors = {{{-kPi / 8, 2}, {-3 * kPi / 8, 3}, {-5 * kPi / 8, 4}, {-7 * kPi / 8, 5}, {-kPi, 6}}};
  TablesReady = true;
}

// Here b is the clockwise angle from north, rounded up to a facing within its quadrant: (2, -1)
// gives 1.107 radians or 22.55 steps, so 23. A zero offset counts as north.
int FacingFromDelta(int dx, int dy) {
  EnsureTables();
  if (dx == 0) return dy <= 0 ? 0 : 64;
  if (dy == 0) return dx < 0 ? 96 : 32;
  if (dx == dy) return dx < 0 ? 112 : 48;
  if (dy == -dx) return dx < 0 ? 80 : 16;
  float b = kHalfPi - std::atan2(static_cast<float>(-dy), static_cast<float>(dx));
  int c;
  if (dy < 0 && dx > 0) {
    c = 1;
  } else if (dy < 0) {
    c = 97;
    b += 2 * kPi;
  } else if (dx > 0) {
    c = 33;
  } else {
    c = 65;
  }
  // The first facing from c on whose angle is not below b; c + 30 when the
  // angle lies beyond c + 29 (the table ends before the next axis).
  for (int i = c; i <= c + 29; ++i)
    if (b <= FacingAngles[i]) return i;
  return c + 30;
}

// An offset of (10, 10) has the angle pi/4, so x is -pi/4, between -pi/8 and -3pi/8: facing 3. An
// angle beyond pi either way gives 0.
int FacingFromAngle(float angle) {
  EnsureTables();
  const float x = -angle;
  float previous = 0;
  if (x >= 0) {
    for (const Sector& s : PositiveSectors) {
      if (s.bound >= x && x >= previous) return s.facing;
      previous = s.bound;
    }
  } else {
    for (const Sector& s : NegativeSectors) {
      if (s.bound <= x && x <= previous) return s.facing;
      previous = s.bound;
    }
  }
  return 0;
}

float DirectionAngle(int facing8) {
  EnsureTables();
  if (facing8 < 0 || facing8 > 7) return 0;
  return FacingAngles[16 * facing8];
}

float AngleToPoint(int dx, int dy) { return std::atan2(static_cast<float>(dy), static_cast<float>(dx)); }

int FacingFromPoint(int dx, int dy) { return FacingFromAngle(AngleToPoint(dx, dy)); }

// Adding 96 steps, three quarters of a turn, makes facing 0 point up. Offsets truncate towards
// zero: facing 0 at distance 100 gives (x - 1, y - 99).
void PointAtFacing(int x, int y, int facing, int distance, ScreenPoint& out) {
  // The game's own step constant, slightly short of 2pi / 128.
  const double angle = (facing + 96) * 0.0489375;
  out.x = x + static_cast<int>(distance * std::cos(angle));
  out.y = y + static_cast<int>(distance * std::sin(angle));
}

float VectorLength(float a, float b) { return std::sqrt(a * a + b * b); }

// Differences wrap at 16 bits, so the points must lie less than 32768 apart on each axis.
int PointDistance(int x1, int y1, int x2, int y2) {
  const int dx = static_cast<int16_t>(x2 - x1);
  const int dy = static_cast<int16_t>(y2 - y1);
  return static_cast<int>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
}

void ScaleVector(int x, int y, float factor, int16_t& outX, int16_t& outY) {
  if (factor == 0) {
    outX = outY = 0;
    return;
  }
  const float fx = static_cast<int16_t>(x);
  const float fy = static_cast<int16_t>(y);
  const float length = factor * std::sqrt(fx * fx + fy * fy);
  const float angle = std::atan2(fy, fx);
  outX = static_cast<int16_t>(length * std::cos(angle));
  outY = static_cast<int16_t>(length * std::sin(angle));
}

}  // namespace hf4
