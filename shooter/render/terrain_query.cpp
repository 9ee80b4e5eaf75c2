// Questions the world asks the loaded terrain: ground heights, traces,
// line of sight, slope and fog. They read height level 0, the class map
// and the level-0 detail elevation, and answer 0 without a terrain.
#include <cstdlib>

#include "shooter/render/terrain.h"

namespace ks2 {

namespace {

constexpr int kMask = kTerrainSide - 1;

// Masking wraps cells off either edge, negatives included, so the map repeats and callers may pass
// col - 2 or row + 1 unchecked. It needs a power-of-two side.
size_t Index(int32_t col, int32_t row) { return static_cast<size_t>(row & kMask) * kTerrainSide + (col & kMask); }

int32_t Stored(int32_t col, int32_t row) { return terrain_State.height[0][Index(col, row)]; }

// The sample without the relief its class added at load.
int32_t Ground(int32_t col, int32_t row) {
  const size_t i = Index(col, row);
  const int32_t relief = 2 * terrain_State.detailElev[0][terrain_State.charMap[i]];
  // Taken modulo 65536, as BuildTile does for the near tiles.
  return static_cast<uint16_t>(terrain_State.height[0][i] - relief);
}

template <int32_t (*Sample)(int32_t, int32_t)>
int32_t Interpolate(int32_t x, int32_t y) {
  const int32_t col = (x >> 16) & kMask, row = (y >> 16) & kMask;
  const int32_t col1 = (col + 1) & kMask, row1 = (row + 1) & kMask;
  const int64_t fx = x & 0xffff, fy = y & 0xffff;
  // The doubling here and the 64 at the end make 128, the same scale as the << 7 in Trace: a
  // stored 512 becomes 65536, one unit in 16.16.
  const int64_t h00 = 2 * Sample(col, row), h10 = 2 * Sample(col1, row);
  const int64_t h01 = 2 * Sample(col, row1), h11 = 2 * Sample(col1, row1);
  const int64_t left = h00 + ((fy * (h01 - h00)) >> 16);
  const int64_t right = h10 + ((fy * (h11 - h10)) >> 16);
  return static_cast<int32_t>((left + ((fx * (right - left)) >> 16)) * 64);
}

bool Loaded() { return terrain_State.height[0] && terrain_IsLoaded(); }

// Coarse steps find a candidate and sixteenth steps confirm it. t counts sixteenths of a step, so
// a length of 65536 gives n = 16, and a hit at t = 8 returns -32768; 1 means nothing was hit.
template <int32_t (*Height)(int32_t, int32_t)>
int32_t Trace(const Vec3& start, const Vec3& step, int32_t length) {
  if (!Loaded()) return 0;
  const int32_t n = length >> 12;
  const Vec3 fine{step.x >> 4, step.y >> 4, step.z >> 4};
  Vec3 p = start;
  int32_t t = 0;
  for (;;) {
    while (t <= n) {
      // Tests the cell's raw sample, relief included, even for the trace that ignores relief; only
      // Height below decides a hit.
      if ((Stored(p.x >> 16, p.y >> 16) << 7) >= p.z) {
        p.x -= step.x;
        p.y -= step.y;
        p.z -= step.z;
        t -= 16;
        break;
      }
      p.x += step.x;
      p.y += step.y;
      p.z += step.z;
      t += 16;
    }
    // Nineteen fine steps regain the sixteen just backed off plus three more. That surplus keeps
    // the loop advancing when the coarse test fails again at once.
    for (int i = 0; i <= 18; ++i) {
      p.x += fine.x;
      p.y += fine.y;
      p.z += fine.z;
      t += 1;
      if (t > n) return 1;
      if (Height(p.x, p.y) > p.z) return -(t * 4096);
    }
  }
}

}  // namespace

int32_t terrain_GetHeight(int32_t x, int32_t y) { return Loaded() ? Interpolate<Ground>(x, y) : 0; }
int32_t terrain_GetReliefHeight(int32_t x, int32_t y) { return Loaded() ? Interpolate<Stored>(x, y) : 0; }

int32_t terrain_TraceRay(const Vec3& start, const Vec3& step, int32_t length) {
  return Trace<terrain_GetHeight>(start, step, length);
}
int32_t terrain_TraceRayRelief(const Vec3& start, const Vec3& step, int32_t length) {
  return Trace<terrain_GetReliefHeight>(start, step, length);
}

int terrain_LineOfSight(const Vec3& a, const Vec3& b) {
  if (!Loaded()) return 0;
  const int32_t ddx = (b.x >> 16) - (a.x >> 16), ddy = (b.y >> 16) - (a.y >> 16);
  // Besides passing neighbouring cells, this leaves at least two cells on the major axis, so the
  // division below never meets zero.
  if (std::abs(ddx) <= 1 && std::abs(ddy) <= 1) return 1;
  const bool alongX = std::abs(ddx) > std::abs(ddy);
  // Walk the major axis from the end with the smaller cell on it.
  const bool fromA = alongX ? ddx > 0 : ddy > 0;
  const Vec3& s = fromA ? a : b;
  const Vec3& e = fromA ? b : a;
  const int32_t major0 = (alongX ? s.x : s.y) >> 16, major1 = (alongX ? e.x : e.y) >> 16;
  const int32_t minor0 = (alongX ? s.y : s.x) >> 16, minor1 = (alongX ? e.y : e.x) >> 16;
  const int64_t r = 65536 / (major1 - major0);
  const int64_t minorStep = ((static_cast<int64_t>(minor1 - minor0) << 16) * r) >> 16;
  const int64_t zStep = (static_cast<int64_t>(e.z) - s.z) * r >> 16;
  // Starting half a cell in makes the shift round to the nearest cell. Over 4 major and 2 minor
  // cells, r is 16384 and minorStep 32768.
  int64_t minor = static_cast<int64_t>(minor0) * 65536 + 0x8000;
  int64_t z = s.z;
  for (int32_t m = major0; m <= major1; ++m) {
    const int32_t other = static_cast<int32_t>(minor >> 16);
    const int64_t h = int64_t{alongX ? Stored(m, other) : Stored(other, m)} << 7;
    if (h >= z) return 0;
    minor += minorStep;
    z += zStep;
  }
  return 1;
}

// Central difference over four cells: 128 / 4 gives the 32, so a rise of 512 stored yields 16384,
// a quarter unit per cell.
void terrain_GetSlope(int32_t x, int32_t y, int32_t* slopeX, int32_t* slopeY) {
  if (!Loaded()) {
    *slopeX = *slopeY = 0;
    return;
  }
  const int32_t col = x >> 16, row = y >> 16;
  *slopeX = (Stored(col + 2, row) - Stored(col - 2, row)) * 32;
  *slopeY = (Stored(col, row + 2) - Stored(col, row - 2)) * 32;
}

void terrain_GetFog(int32_t* level, uint32_t* colour) {
  *level = terrain_Def.fogLevel;
  *colour = terrain_Def.fogColor;
}

}  // namespace ks2
