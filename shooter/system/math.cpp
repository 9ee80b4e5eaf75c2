// Sine table, square root, length estimate, arctangent and the generator.
#include "shooter/system/math.h"

#include <cmath>
#include <utility>

namespace ks2 {

std::array<int32_t, kSineTableSize> SineTable{};

namespace {
uint32_t g_seed = 0;
uint32_t g_seed2 = 0;
uint32_t g_randState = 1;

// The step between table entries, added entry by entry in extended
// precision (slightly above 2*pi/2048, so entry 512 truncates to 4194303).
constexpr long double kSineStep = 0.00306796162109375L;
// The program's 2^32 / (2*pi); a hair below the true value, so results
// truncate one below the exact binary angle.
constexpr long double kRadiansToAngle = 683565275.3497802L;

uint32_t Magnitude(int32_t v) {
  return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
}

int32_t Interpolate(int32_t a, int32_t b, uint32_t fraction) {
  int64_t delta = (static_cast<int64_t>(b) - a) * static_cast<int64_t>(fraction);
  return static_cast<int32_t>(a + (delta >> 21));
}
}  // namespace

void math_InitSineTable() {
  long double angle = 0.0L;
  for (int i = 0; i < kSineTableSize; ++i) {
    SineTable[i] = static_cast<int32_t>(std::trunc(std::sin(angle) * 4194304.0L));
    angle += kSineStep;
  }
}

void math_SinCos(uint32_t angle, int32_t* sine, int32_t* cosine) {
  uint32_t i = angle >> 21;
  uint32_t f = angle & 0x1FFFFF;
  *sine = Interpolate(SineTable[i], SineTable[i + 1], f);
  *cosine = Interpolate(SineTable[i + 512], SineTable[i + 513], f);
}

void math_SinCosFast(uint32_t angle, int32_t* sine, int32_t* cosine) {
  uint32_t i = angle >> 21;
  *sine = SineTable[i];
  *cosine = SineTable[i + 512];
}

uint32_t math_Atan2(int32_t x, int32_t y) {
  uint32_t ax = Magnitude(x), ay = Magnitude(y);
  // Close to an axis the exact axis angle is returned.
  if ((ay >> 10) > ax) return y >= 0 ? 0x40000000u : 0xC0000000u;
  if ((ax >> 10) > ay) return x >= 0 ? 0u : 0x80000000u;
  if (x == 0 && y == 0) return 0;
  long double ratio_angle;
  if (x == 0) {
    ratio_angle = y > 0 ? std::acos(0.0L) : -std::acos(0.0L);
  } else {
    long double fx = static_cast<long double>(x) / 65536.0L;
    long double fy = static_cast<long double>(y) / 65536.0L;
    ratio_angle = std::atan(fy / fx);
  }
  auto turns = static_cast<int64_t>(std::trunc(ratio_angle * kRadiansToAngle));
  uint32_t result = static_cast<uint32_t>(turns);
  if (x < 0) result -= 0x80000000u;
  return result;
}

int32_t math_Sqrt(int32_t value) {
  if (value <= 1) return value;
  uint32_t v = static_cast<uint32_t>(value);
  uint64_t remainder = 0;
  uint32_t root = 0;
  for (int round = 15; round >= 0; --round) {
    remainder = (remainder << 2) | ((v >> (round * 2)) & 3u);
    root <<= 1;
    uint64_t trial = 2ull * root + 1;
    if (remainder >= trial) {
      remainder -= trial;
      root += 1;
    }
  }
  // The program rounds up from r - 1 on, not from r.
  if (v - root * root >= root - 1) return static_cast<int32_t>(root + 1);
  return static_cast<int32_t>(root);
}

int32_t math_Distance3(int32_t a, int32_t b, int32_t c) {
  if (a < b) std::swap(a, b);
  if (a < c) std::swap(a, c);
  if (b < c) std::swap(b, c);
  int64_t length = static_cast<int64_t>(a) + ((static_cast<int64_t>(b) * 11) >> 5) + (c >> 2);
  return static_cast<int32_t>(length);
}

void math_SetSeed(uint32_t seed) { g_seed = seed; }
void math_SetSeed2(uint32_t seed) { g_seed2 = seed; }

int32_t math_Random() {
  g_seed = math_NextState(g_seed);
  return static_cast<int32_t>(g_seed & 0xFFFF);
}

void math_SRand(uint32_t seed) { g_randState = seed; }

int32_t math_Rand() {
  g_randState = g_randState * 214013u + 2531011u;
  return static_cast<int32_t>((g_randState >> 16) & 0x7FFF);
}

}  // namespace ks2
