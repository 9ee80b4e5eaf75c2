// The colour correction of a terrain's look (gamma, saturation and a filter
// per channel) and the shade ramps registered at start-up.
#include <algorithm>
#include <array>
#include <cmath>

#include "shooter/render/terrain.h"
#include "shooter/render/view.h"

namespace ks2 {

// Gamma and the three gains only matter through the tables, so changing one needs
// color_BuildTables again; saturation is read afresh for each colour and needs no rebuild.
ColourCorrection color_Correction{};

namespace {

// The brightening curve: zero at both ends, 64 at its peak near a quarter.
constexpr std::array<int8_t, 256> BuildCurve() {
  // Each pair is a value and the last index that takes it: {51, 20} after {50, 18} gives 51 to
  // indices 19 and 20. The last indices must rise and end at 255.
  constexpr int kSteps[][2] = {
      {0, 0},     {15, 1},    {21, 2},    {25, 3},    {28, 4},    {31, 5},    {33, 6},    {35, 7},    {37, 8},
      {39, 9},    {40, 10},   {42, 11},   {43, 12},   {45, 13},   {46, 14},   {47, 15},   {48, 16},   {49, 17},
      {50, 18},   {51, 20},   {52, 21},   {53, 22},   {54, 24},   {55, 26},   {56, 28},   {57, 30},   {58, 32},
      {59, 35},   {60, 38},   {61, 42},   {62, 47},   {63, 56},   {64, 71},   {63, 82},   {62, 89},   {61, 95},
      {60, 100},  {59, 105},  {58, 109},  {57, 113},  {56, 117},  {55, 121},  {54, 125},  {53, 128},  {52, 131},
      {51, 135},  {50, 138},  {49, 141},  {48, 144},  {47, 147},  {46, 150},  {45, 153},  {44, 155},  {43, 158},
      {42, 161},  {41, 163},  {40, 166},  {39, 169},  {38, 171},  {37, 174},  {36, 176},  {35, 179},  {34, 181},
      {33, 184},  {32, 186},  {31, 189},  {30, 191},  {29, 193},  {28, 196},  {27, 198},  {26, 200},  {25, 203},
      {24, 205},  {23, 207},  {22, 209},  {21, 212},  {20, 214},  {19, 216},  {18, 218},  {17, 220},  {16, 222},
      {15, 225},  {14, 227},  {13, 229},  {12, 231},  {11, 233},  {10, 235},  {9, 237},   {8, 239},   {7, 241},
      {6, 243},   {5, 245},   {4, 247},   {3, 249},   {2, 251},   {1, 253},   {0, 255}};
  std::array<int8_t, 256> curve{};
  int i = 0;
  // The index carries over from step to step, so each fill starts just past the one before and no
  // entry is written twice.
  for (const auto& step : kSteps)
    for (; i <= step[1]; ++i) curve[i] = static_cast<int8_t>(step[0]);
  return curve;
}
constexpr std::array<int8_t, 256> kCurve = BuildCurve();

// Borrowed pointers: the registered ramps are not copied, so their 256 bytes must outlive their
// use here.
const uint8_t* g_dark = nullptr;
const uint8_t* g_bright = nullptr;

// Works on 0..1 and rounds to nearest. The ends stay 0 and 255; an exponent above 1 darkens the
// middle (1.25 takes 128 to 108) and one below 1 lightens it (0.8 takes it to 147).
std::array<uint8_t, 256> Ramp(double exponent) {
  std::array<uint8_t, 256> ramp{};
  for (int i = 0; i < 256; ++i)
    ramp[i] = static_cast<uint8_t>(std::floor(255.0 * std::pow(i / 255.0, exponent) + 0.5));
  return ramp;
}

uint8_t Channel(int32_t x, int32_t grey, int32_t saturation) {
  // A saturation of 128 leaves x alone and 0 gives plain grey: x 200, grey 100, saturation 64
  // gives 150. The clamp keeps the result a valid table index.
  return static_cast<uint8_t>(std::clamp(grey + ((saturation * (x - grey)) >> 7), 0, 255));
}

}  // namespace

void color_SetCorrection(int32_t gamma, int32_t saturation, int32_t red, int32_t green, int32_t blue) {
  ColourCorrection& c = color_Correction;
  c.gamma = gamma;
  c.saturation = saturation;
  c.red = red;
  c.green = green;
  c.blue = blue;
  color_BuildTables(gamma, red, green, blue);
}

void color_BuildTables(int32_t gamma, int32_t red, int32_t green, int32_t blue) {
  const int32_t gains[3] = {red, green, blue};
  for (int i = 0; i < 256; ++i) {
    int32_t e;
    // 128 is neutral. At gamma 255, entry 64 rises by 63 to 127; at gamma 0 it falls by 63 to 1,
    // and entries that would go below zero stop there.
    if (gamma >= 128) {
      e = i + ((kCurve[i] * 2 * (gamma - 128)) >> 8);
    } else {
      e = std::max(i - ((std::min(2 * (128 - gamma), 255) * kCurve[i]) >> 8), 0);
    }
    for (int ch = 0; ch < 3; ++ch)
      color_Correction.tables[ch][i] = static_cast<uint8_t>(std::min(255, ((gains[ch] * e) >> 8) * 2));
  }
}

void color_CorrectRgb(uint8_t* red, uint8_t* green, uint8_t* blue) {
  const ColourCorrection& c = color_Correction;
  // Green counts twice. Grey is taken before the channels are overwritten, so all three are pulled
  // towards the same level.
  const int32_t grey = (*red + 2 * *green + *blue) >> 2;
  *red = c.tables[0][Channel(*red, grey, c.saturation)];
  *green = c.tables[1][Channel(*green, grey, c.saturation)];
  *blue = c.tables[2][Channel(*blue, grey, c.saturation)];
}

void terrain_CorrectColor(uint32_t* colour) {
  uint8_t r = static_cast<uint8_t>(*colour >> 16), g = static_cast<uint8_t>(*colour >> 8),
          b = static_cast<uint8_t>(*colour);
  color_CorrectRgb(&r, &g, &b);
  *colour = (*colour & 0xFF000000u) | (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
}

void color_CorrectPalette(uint32_t* colours, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    uint8_t r = static_cast<uint8_t>(colours[i] >> 16), g = static_cast<uint8_t>(colours[i] >> 8),
            b = static_cast<uint8_t>(colours[i]);
    color_CorrectRgb(&r, &g, &b);
    // Unlike terrain_CorrectColor, which keeps the top byte, this replaces it with the grey level
    // of the corrected colour.
    colours[i] = (uint32_t{static_cast<uint32_t>((r + 2 * g + b) >> 2)} << 24) | (uint32_t{r} << 16) |
                 (uint32_t{g} << 8) | b;
  }
}

void color_SetShadeRamps(const uint8_t* darkRamp, const uint8_t* brightRamp) {
  // Passing null brings the built-in ramp back for that side.
  g_dark = darkRamp;
  g_bright = brightRamp;
}

const uint8_t* color_DarkRamp() {
  static const std::array<uint8_t, 256> ramp = Ramp(1.25);
  return g_dark ? g_dark : ramp.data();
}

const uint8_t* color_BrightRamp() {
  static const std::array<uint8_t, 256> ramp = Ramp(0.8);
  return g_bright ? g_bright : ramp.data();
}

}  // namespace ks2
