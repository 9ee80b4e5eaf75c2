/*
 * Computes the palette from formulas: a grey ramp, twelve hue ramps and a second, nearly grey
 * ramp. The fixed entries come last because they overwrite parts of that second ramp.
 */
#include "tools/lib/hf4_palette.h"

namespace demo {

std::vector<uint8_t> Hf4Palette() {
  std::vector<uint8_t> p(768, 0);
  auto set = [&](int i, int r, int g, int b) {
    p[i * 3] = static_cast<uint8_t>(r);
    p[i * 3 + 1] = static_cast<uint8_t>(g);
    p[i * 3 + 2] = static_cast<uint8_t>(b);
  };
  for (int i = 0; i < 16; ++i) set(i, 255 - 16 * i, 255 - 16 * i, 255 - 16 * i);
  static const int hues[12][3] = {
      {255, 0, 0},   {255, 128, 0}, {255, 255, 0}, {128, 255, 0}, {0, 255, 0},   {0, 255, 128},
      {0, 255, 255}, {0, 128, 255}, {0, 0, 255},   {128, 0, 255}, {255, 0, 255}, {255, 128, 192},
  };
  for (int h = 0; h < 12; ++h) {
    // Index 8 holds the pure hue. A 0 channel starts at 255 * 8 / 9 = 226 for j = 0, and a 255
    // channel ends at 255 * 9 / 16 = 143 for j = 15.
    for (int j = 0; j < 16; ++j) {
      int c[3];
      for (int k = 0; k < 3; ++k) {
        const int pure = hues[h][k];
        // Lighter toward white before the pure entry, darker toward black after it.
        c[k] = j < 8 ? pure + (255 - pure) * (8 - j) / 9 : pure * (24 - j) / 16;
      }
      set(16 + h * 16 + j, c[0], c[1], c[2]);
    }
  }
  for (int i = 208; i < 255; ++i) set(i, 40 + (i - 208) * 4, 40 + (i - 208) * 4, 36 + (i - 208) * 4);
  set(219, 96, 100, 64);
  set(220, 80, 84, 52);
  set(221, 64, 68, 40);
  set(222, 48, 52, 28);
  set(224, 255, 0, 0);
  set(233, 0, 255, 0);
  set(255, 0, 0, 0);
  return p;
}

}  // namespace demo
