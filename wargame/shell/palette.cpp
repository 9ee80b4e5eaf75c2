/*
 * Keeps two parallel 256-entry tables, the colours and their packed display pixels, which
 * BuildPaletteFrom fills together and the lookups then read. The display format has to be set
 * before it runs, because the pixels are packed once and do not follow a later change. Shade
 * tables do not read the palette, but they too are fixed to the format in force when they are
 * built.
 */
#include "wargame/shell/palette.h"

#include <array>

#include "wargame/shell/pixel_formats.h"

namespace hf4 {

namespace {
std::array<PaletteEntry, 256> gPalette{};
std::array<uint16_t, 256> gPixels{};

// Interface colours patched over the resource at start-up.
struct Patch {
  uint8_t index;
  PaletteEntry colour;
};
constexpr Patch kPatches[] = {
    {61, {49, 49, 0}},      {208, {178, 209, 165}}, {209, {238, 192, 9}},  {210, {104, 122, 37}},
    {211, {152, 222, 79}},  {212, {99, 159, 40}},   {240, {159, 159, 159}}, {241, {128, 128, 128}},
    {242, {100, 100, 100}}, {243, {80, 80, 80}},    {244, {63, 63, 63}},    {245, {45, 45, 45}},
    {246, {144, 27, 10}},   {247, {77, 92, 11}},    {248, {161, 212, 246}}, {249, {250, 100, 0}},
    {250, {159, 48, 32}},
};
}  // namespace

// On 5-6-5 the colour (178, 209, 165) becomes 22, 52 and 20, packed as 0xB694.
uint16_t PackDisplayPixel(int red, int green, int blue) {
  if (IsDisplay555()) return static_cast<uint16_t>((red >> 3) << 10 | (green >> 3) << 5 | (blue >> 3));
  return static_cast<uint16_t>((red >> 3) << 11 | (green >> 2) << 5 | (blue >> 3));
}

bool BuildPaletteFrom(std::span<const uint8_t> clut) {
  if (clut.size() != 768) return false;
  for (int i = 0; i < 256; ++i) gPalette[i] = {clut[i * 3], clut[i * 3 + 1], clut[i * 3 + 2]};
  // The patches go in before the pixels are packed, so that both tables agree on the patched
  // entries.
  for (const auto& p : kPatches) gPalette[p.index] = p.colour;
  for (int i = 0; i < 256; ++i) gPixels[i] = PackDisplayPixel(gPalette[i].red, gPalette[i].green, gPalette[i].blue);
  return true;
}

const PaletteEntry& GetPaletteEntry(uint8_t index) { return gPalette[index]; }

uint16_t PaletteToPixel(int index) {
  // Both ends of the range bypass the table, so they stay white and black whatever the resource
  // holds there.
  if (index == 0) return 0xFFFF;
  if (index == 255) return 0;
  return gPixels[static_cast<uint8_t>(index)];
}

uint32_t PaletteToRGB(int index) {
  const auto& e = gPalette[static_cast<uint8_t>(index)];
  return e.red | (e.green << 8) | (uint32_t(e.blue) << 16);
}

int RGBToPalette(uint32_t colour) {
  colour &= 0xFFFFFF;
  if (colour == 0) return 255;
  if (colour == 0xFFFFFF) return 0;
  for (int i = 0; i < 256; ++i)
    if (PaletteToRGB(i) == colour) return i;
  return 255;
}

ShadeTable::ShadeTable(int16_t r, int16_t g, int16_t b, float f)
    : red(r), green(g), blue(b), factor(f) {
  const bool is555 = IsDisplay555() != 0;
  const int greenShift = 5, redShift = is555 ? 10 : 11;
  const int greenMask = is555 ? 0x1F : 0x3F;
  const uint16_t target = PackDisplayPixel(r, g, b);
  const float kR = float(target >> redShift & 0x1F) * f;
  const float kG = float(target >> greenShift & greenMask) * f;
  const float kB = float(target & 0x1F) * f;
  const float inv = 1.0f - f;
  const size_t count = is555 ? 32768 : 65536;
  // The count is a power of two, so this mask keeps every lookup inside the table; on 5-5-5 it
  // drops the unused top bit.
  mask_ = static_cast<uint16_t>(count - 1);
  table.resize(count);
  for (size_t p = 0; p < count; ++p) {
    // Fractions are cut off: at factor 0.5 a red of 10 toward 31 gives 5 + 15.5, stored as 20.
    const int pr = static_cast<int>(float(p >> redShift & 0x1F) * inv + kR);
    const int pg = static_cast<int>(float(p >> greenShift & greenMask) * inv + kG);
    const int pb = static_cast<int>(float(p & 0x1F) * inv + kB);
    table[p] = static_cast<uint16_t>(pr << redShift | pg << greenShift | pb);
  }
}

}  // namespace hf4
