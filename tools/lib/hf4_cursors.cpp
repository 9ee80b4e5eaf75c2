/*
 * Draws the game's cursors in code and encodes each as the bytes of one resource. Three shape
 * functions fill a 32 by 32 grid with the cell values 0, 1 and 2, and Hf4Cursors pairs each grid
 * with a resource number and a hot spot. CursorBytes puts the header in front of the cells without
 * checking their count, so the grid and the stated size have to agree.
 */
#include "tools/lib/hf4_cursors.h"

#include <cstdlib>

#include "platform/core/bytes.h"

namespace demo {

std::vector<uint8_t> CursorBytes(int width, int height, int hotX, int hotY,
                                 const std::vector<uint8_t>& cells) {
  plat::ByteWriter w;
  w.u16(static_cast<uint16_t>(width));
  w.u16(static_cast<uint16_t>(height));
  w.u16(static_cast<uint16_t>(hotX));
  w.u16(static_cast<uint16_t>(hotY));
  w.Bytes(cells);
  return w.Take();
}

namespace {

constexpr int kSide = 32;

// A white arrow with a black outline, its tip at the top left.
std::vector<uint8_t> Arrow() {
  std::vector<uint8_t> c(kSide * kSide, 0);
  for (int y = 0; y < 20; ++y) {
    // Rows widen by one cell down to 14 cells at rows 13 and 14, then narrow to 9 at row 19, which
    // is all black and closes the outline.
    const int w = y < 14 ? y + 1 : 14 - (y - 14);
    for (int x = 0; x < w && x < kSide; ++x) c[y * kSide + x] = (x == 0 || x == w - 1 || y == 19) ? 1 : 2;
  }
  return c;
}

// Crosshair with a gap in the middle: targeting orders.
std::vector<uint8_t> Cross(int gap) {
  std::vector<uint8_t> c(kSide * kSide, 0);
  for (int i = 1; i < kSide - 1; ++i) {
    // Gap 2 leaves out 14 to 18. Even gap 0 skips 16, so the cell under the hot spot (16, 16)
    // stays transparent.
    if (std::abs(i - 16) <= gap) continue;
    c[16 * kSide + i] = 2;
    c[i * kSide + 16] = 2;
    c[15 * kSide + i] = 1;
    c[i * kSide + 15] = 1;
  }
  return c;
}

// A square frame: waiting and placement.
std::vector<uint8_t> Frame(int inset) {
  std::vector<uint8_t> c(kSide * kSide, 0);
  for (int y = inset; y < kSide - inset; ++y)
    for (int x = inset; x < kSide - inset; ++x)
      if (y == inset || x == inset || y == kSide - inset - 1 || x == kSide - inset - 1)
        c[y * kSide + x] = ((x + y) % 2) ? 1 : 2;
  return c;
}

}  // namespace

std::vector<std::pair<uint32_t, std::vector<uint8_t>>> Hf4Cursors() {
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> out;
  auto add = [&](uint32_t id, const std::vector<uint8_t>& cells, int hx, int hy) {
    out.emplace_back(id, CursorBytes(kSide, kSide, hx, hy, cells));
  };
  add(128, Arrow(), 0, 0);
  add(129, Cross(2), 16, 16);
  add(130, Cross(4), 16, 16);
  add(131, Cross(1), 16, 16);
  add(132, Frame(4), 16, 16);
  add(133, Frame(8), 16, 16);
  add(134, Frame(0), 16, 16);
  add(135, Cross(0), 16, 16);
  add(136, Frame(2), 16, 16);
  add(137, Arrow(), 0, 0);
  add(138, Cross(6), 16, 16);
  add(152, Frame(6), 16, 16);
  add(157, Frame(10), 16, 16);
  add(158, Cross(3), 16, 16);
  add(159, Frame(12), 16, 16);
  return out;
}

}  // namespace demo
