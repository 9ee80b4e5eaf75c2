/*
 * Turns pairs of values into random outcomes and holds integer-only helpers for angles, roots and
 * direction masks. A trait check rolls once for each value, grades each roll and compares the two
 * grades; the weighted contest settles everything with a single draw. In both, 0 to 2 favour the
 * first value, 4 to 6 the second, and 3 is a draw.
 */
#include "wargame/combat/trait_checks.h"

#include <cstdio>

#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/shell_links.h"
#include "wargame/combat/combat_log.h"

namespace hf4 {

const std::array<int32_t, 101> ArcSineTable = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,  15,  16,  17,  18,  19,  20,
    21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35,  36,  37,  38,  40,  41,  42,
    43, 44, 45, 46, 47, 48, 50, 51, 52, 53, 54, 55, 57, 58, 59,  60,  61,  63,  64,  65,  66,
    68, 69, 70, 72, 73, 74, 76, 77, 78, 80, 81, 83, 84, 86, 87,  89,  91,  92,  94,  96,  97,
    99, 101, 103, 105, 107, 109, 111, 114, 116, 119, 122, 125, 128, 132, 137, 142, 157};

int COM_RollTrait() {
  // Two independent draws make middle totals likelier than extremes, and the added 1 puts the sum
  // in 1 to 511.
  const int first = RandomNumber() % 256;
  const int second = RandomNumber() % 256;
  return first + second + 1;
}

int COM_Roll128() { return RandomNumber() % 128; }

// A low roll is good, and the limits are fractions of x: for x = 200 they are 100, 150, 200, 300
// and 400, so a roll of 160 gives 5 and one of 400 gives 2.
int TraitGrade(int32_t x, int roll) {
  if (roll < x / 2) return 7;
  if (roll < (x / 4) * 3) return 6;
  if (roll < x) return 5;
  if (roll < (3 * x) / 2) return 4;
  if (roll < 2 * x) return 3;
  return 2;
}

int CompareTraitGrades(int16_t d, int16_t f) {
  // Integer division shapes the steps: 7 against 4 gives 1, as 21 / 4 = 5 exceeds 4, while 6
  // against 4 gives 2.
  if (d / 2 > f) return 0;
  if ((3 * d) / 4 > f) return 1;
  if (d > f) return 2;
  if (d < f / 2) return 6;
  if (d < (3 * f) / 4) return 5;
  if (d < f) return 4;
  return 3;
}

int COM_CheckTrait(int32_t a, int32_t b) {
  if (a < 0 || a > 512 || b < 0 || b > 512) {
    char text[96];
    std::snprintf(text, sizeof text, "Invalid parameter to COM_CheckTrait, %ld, %ld.", static_cast<long>(a),
                  static_cast<long>(b));
    SetErrorText(text);
    return 3;
  }
  const int16_t d = static_cast<int16_t>(TraitGrade(a, COM_RollTrait()));
  const int16_t f = static_cast<int16_t>(TraitGrade(b, COM_RollTrait()));
  return CompareTraitGrades(d, f);
}

int COM_RandomContest(int32_t a, int32_t b) {
  if (a + b == 0) return 3;
  const int32_t r = RandomNumber() % (a + b);
  if (r < a) {
    if (r < a / 4) return 0;
    if (r < a / 2) return 1;
    if (r < (3 * a) / 4) return 2;
    return 3;
  }
  const int32_t x = a + b - r;
  if (x < b / 4) return 4;
  if (x < b / 2) return 5;
  if (x < (3 * b) / 4) return 6;
  return 3;
}

int TeamMoraleCap(const Team& team) {
  const int32_t v = SideCohesion[team.side & 1] / 2 + team.cohesion;
  if (v > 512) return 0;
  if (v > 384) return 3;
  if (v > 340) return 4;
  if (v > 256) return 5;
  return 6;
}

int StrengthRatioChance(int32_t a, int32_t b) {
  if (a <= 0) return 0;
  const int64_t la = a, lb = b;
  const int64_t sum = la + lb;
  if (sum == 0) return 0;
  // Both formulas meet at 64 when a equals b. The result falls to 0 once a is 7/8 of b and reaches
  // 128 at one and a half times b.
  int64_t q = a < b ? (1024 * la - 896 * lb) / sum : (384 * la - 256 * lb) / sum;
  if (q < 0) q = 0;
  if (q > 128) q = 128;
  return static_cast<int>(q);
}

int SideOfNation(uint8_t nation) { return nation <= 3 ? 0 : 1; }

uint8_t RotateDirectionMask(uint8_t mask, int n) {
  for (int i = 0; i < n; ++i) mask = static_cast<uint8_t>((mask << 1) | (mask >> 7));
  return mask;
}

int32_t ArcSineHundredths(int32_t a, int32_t b) {
  if (b == 0) return 0;
  int32_t i = static_cast<int32_t>((static_cast<int64_t>(a) * 100) / b);
  if (i > 100) i = 100;
  if (i < -100) i = -100;
  return a >= 0 ? ArcSineTable[i < 0 ? -i : i] : -ArcSineTable[i < 0 ? -i : i];
}

uint32_t IntegerSquareRoot(uint32_t a) {
  // Without this exit the last line would turn 1 into 2.
  if (a <= 1) return a;
  // Bitwise root, two bits of the operand per step.
  uint32_t rest = a, root = 0, bit = 1u << 30;
  for (int step = 0; step < 16; ++step) {
    if (rest >= root + bit) {
      rest -= root + bit;
      root = (root >> 1) + bit;
    } else {
      root >>= 1;
    }
    bit >>= 2;
  }
  const uint32_t s = root;
  // The root goes up by one once the remainder reaches s - 1: 10 gives 3, 11 gives 4.
  return a - s * s >= s - 1 ? s + 1 : s;
}

}  // namespace hf4
