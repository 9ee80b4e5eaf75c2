/*
 * Paints the wait picture in memory, with no input image. The palette ramps come first, then each
 * pixel gets one palette index from its row or from its distance to the ring's centre, and last
 * both are packed as a PCX file. The pixel formulas rely on the ramps' index ranges, so change
 * them together.
 */
#include "tools/lib/demo_ks2_view.h"

#include <cstdint>
#include <vector>

#include "tools/lib/image_writers.h"

namespace demo {

PffFile Ks2WaitPicture() {
  // Entries 0..127 a blue-to-amber sky ramp, 128..191 the hills' greens,
  // 255 the ring.
  std::vector<uint8_t> palette(256 * 3, 0);
  for (int i = 0; i < 128; ++i) {
    palette[size_t(i) * 3 + 0] = uint8_t(20 + i * 3 / 2);
    palette[size_t(i) * 3 + 1] = uint8_t(30 + i);
    palette[size_t(i) * 3 + 2] = uint8_t(120 - i / 2);
  }
  for (int i = 0; i < 64; ++i) {
    palette[size_t(128 + i) * 3 + 0] = uint8_t(10 + i / 2);
    palette[size_t(128 + i) * 3 + 1] = uint8_t(30 + i);
    palette[size_t(128 + i) * 3 + 2] = uint8_t(15 + i / 4);
  }
  palette[255 * 3 + 0] = 240, palette[255 * 3 + 1] = 230, palette[255 * 3 + 2] = 200;
  const int w = kKs2WaitWidth, h = kKs2WaitHeight;
  std::vector<uint8_t> pixels(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Hills: a rolling line from the sines of a cheap triangle wave.
      const int wave = (x % 80 < 40 ? x % 80 : 80 - x % 80) / 2;
      const int ridge = 170 - wave;
      const int dx = x - w / 2, dy = y - h / 2 + 20, d2 = dx * dx + dy * dy;
      uint8_t c = y < ridge ? uint8_t(y * 127 / h) : uint8_t(128 + (y - ridge) * 63 / (h - ridge + 1));
      // Comparing squared distances avoids a root. The centre is (160, 100), so the ring ends at
      // row 138 and stays above the highest ridge, row 150.
      if (d2 >= 34 * 34 && d2 <= 38 * 38) c = 255;
      pixels[size_t(y) * w + x] = c;
    }
  return {"ks2_wait.pcx", PcxFile8(w, h, w, pixels, palette), false};
}

}  // namespace demo
