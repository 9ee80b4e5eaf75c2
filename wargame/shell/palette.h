// The wargame's 256-colour palette, the index-to-pixel table and the blend
// tables that tint pixels toward a colour.
//
// Every drawing routine names colours by palette index: 0 is white, 255 is
// black. The pixel table packs each entry for the display format of the run.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace hf4 {

struct PaletteEntry {
  uint8_t red = 0, green = 0, blue = 0;
};

// Takes the 768 bytes of the program's palette resource, patches the
// interface colours and builds the pixel table for the current display
// format. False when the resource is not 768 bytes.
bool BuildPaletteFrom(std::span<const uint8_t> clut);
const PaletteEntry& GetPaletteEntry(uint8_t index);

uint16_t PaletteToPixel(int index);
// GDI colour value red | green << 8 | blue << 16.
uint32_t PaletteToRGB(int index);
// Black gives 255, white 0, any other colour the first entry equal to it;
// a colour not in the palette gives black's index.
int RGBToPalette(uint32_t colour);

// Packs a colour for the display format of the run.
uint16_t PackDisplayPixel(int red, int green, int blue);

// A table of every display pixel blended toward a target colour by `factor`
// (0 keeps the pixel, 1 gives the target).
class ShadeTable {
 public:
  ShadeTable(int16_t red, int16_t green, int16_t blue, float factor);
  uint16_t operator[](uint16_t pixel) const { return table[pixel & mask_]; }

  std::vector<uint16_t> table;  // 32768 entries on 5-5-5, 65536 on 5-6-5
  int16_t red, green, blue;
  float factor;

 private:
  uint16_t mask_;
};

}  // namespace hf4
