/*
 * Draws the command map's pictures pixel by pixel from small shape functions and packs them as
 * 8-bit PCX files. Ks2CommandMapFiles passes a function of the pixel's position to Frames for
 * four-frame pictures, to Icon for those with a rim, or to Cursor for single ones. All files carry
 * the same palette, but what a byte means differs: an index into it for frames and textures, a
 * coverage from 0 to 255 for cursors.
 */
#include "tools/lib/demo_ks2_cmap.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include "tools/lib/image_writers.h"

namespace demo {

namespace {

// Palette: 0 transparent, 1-4 the four frames' ink (orange shades),
// 5 dark rim, 6 light rim, 16-79 a brown ramp for the textures.
std::vector<uint8_t> Palette() {
  // 256 colours of three bytes; indexes that aren't set stay black.
  std::vector<uint8_t> p(768, 0);
  auto set = [&](int i, int r, int g, int b) { p[3 * i] = uint8_t(r), p[3 * i + 1] = uint8_t(g), p[3 * i + 2] = uint8_t(b); };
  set(1, 0xC0, 0x60, 0x00);
  set(2, 0xFF, 0x90, 0x20);
  set(3, 0xFF, 0xD0, 0x60);
  set(4, 0xFF, 0xFF, 0xA0);
  set(5, 0x20, 0x10, 0x00);
  set(6, 0x90, 0x60, 0x30);
  // Runs from (24, 16, 8) at index 16 to (87, 47, 23) at index 79.
  for (int i = 0; i < 64; ++i) set(16 + i, 24 + i, 16 + i / 2, 8 + i / 4);
  return p;
}

using Pixel = std::function<int(int x, int y, int frame)>;

// Four frames of w x h, each pixel the index `at` gives.
PffFile Frames(const char* name, int w, int h, const Pixel& at) {
  // The frames lie below one another in a picture 4 * h tall. In a 16 x 16 icon, pixel (3, 5) of
  // frame 2 is in row 37, at offset 595.
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
  for (int f = 0; f < 4; ++f)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) pixels[(static_cast<size_t>(f) * h + y) * w + x] = uint8_t(at(x, y, f));
  return {name, PcxFile8(w, h * 4, w, pixels, Palette()), false};
}

// A single picture of coverage bytes.
PffFile Cursor(const char* name, int w, int h, const std::function<int(int, int)>& at) {
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pixels[static_cast<size_t>(y) * w + x] = uint8_t(at(x, y));
  return {name, PcxFile8(w, h, w, pixels, Palette()), false};
}

// Goes through Cursor for its single-picture layout, though the bytes here are palette indexes. As
// grain stays below spread, base + spread may be at most 64 to remain in the brown ramp: 12 and 10
// give indexes 28 to 37.
PffFile Texture(const char* name, int base, int spread) {
  return Cursor(name, 128, 128, [&](int x, int y) {
    const int grain = (x * 7 + y * 13 + (x * y) % 11) % spread;
    return 16 + base + grain;
  });
}

// An icon: its shape in the frame's ink inside a rim.
PffFile Icon(const char* name, const std::function<bool(int x, int y)>& shape) {
  return Frames(name, 16, 16, [&](int x, int y, int f) {
    // The rim is tested first, so a shape that reaches the outermost pixels is covered there.
    if (x == 0 || y == 0 || x == 15 || y == 15) return 6;
    // Index 1 + f changes the shape's ink with each frame, while the rim keeps its colour.
    return shape(x, y) ? 1 + f : 0;
  });
}

}  // namespace

std::vector<PffFile> Ks2CommandMapFiles() {
  std::vector<PffFile> files;
  files.push_back(Texture("ctile.pcx", 12, 10));
  files.push_back(Texture("ctile2.pcx", 0, 8));
  // The button strip: ends with a rim, the middle a band.
  auto strip = [](bool left, bool right) {
    // Captured by value, because the returned function is used after left and right have gone out
    // of scope.
    return [=](int x, int y, int f) {
      if (y == 0 || y == 15) return 5;
      // The middle piece has no rim at its sides, so copies of it can be set next to each other
      // without a seam.
      if ((left && x == 0) || (right && x == 7)) return 5;
      return y == 1 || y == 14 ? 1 + f : 0;
    };
  };
  files.push_back(Frames("ks2_end1.pcx", 8, 16, strip(true, false)));
  files.push_back(Frames("ks2_midl.pcx", 8, 16, strip(false, false)));
  files.push_back(Frames("ks2_end2.pcx", 8, 16, strip(false, true)));
  // Corners (top-left, top-right, bottom-left, bottom-right) and edges
  // (top, right, bottom, left): 8 x 8, a two-pixel rim on the outer sides.
  files.push_back(Frames("ks2_crnr.pcx", 8, 8, [](int x, int y, int f) {
    // Frames 0 and 1 are the top corners, and even frames the left ones. On 8 pixels, x < 2 and x
    // > 5 are both two wide.
    const bool top = f < 2, left = f % 2 == 0;
    const bool rimX = left ? x < 2 : x > 5, rimY = top ? y < 2 : y > 5;
    return rimX || rimY ? 6 : 0;
  }));
  files.push_back(Frames("ks2_edge.pcx", 8, 8, [](int x, int y, int f) {
    const bool rim = f == 0 ? y < 2 : f == 1 ? x > 5 : f == 2 ? y > 5 : x < 2;
    return rim ? 6 : 0;
  }));
  files.push_back(Frames("ks2_bt09.pcx", 16, 16, [](int x, int y, int f) {
    // A triangle pointing up. Doubling x centres it between columns 7 and 8: row 4 allows 1 and
    // fills those two, row 12 allows 13 and fills columns 1 to 14. The next picture mirrors it to
    // point down.
    return y >= 3 && y <= 12 && std::abs(x * 2 - 15) <= (y - 3) * 3 / 2 ? 1 + f : 0;
  }));
  files.push_back(Frames("ks2_bt10.pcx", 16, 16, [](int x, int y, int f) {
    return y >= 3 && y <= 12 && std::abs(x * 2 - 15) <= (12 - y) * 3 / 2 ? 1 + f : 0;
  }));
  // Cursors: full coverage in the shape, half at its edge.
  files.push_back(Cursor("ks2cursA.pcx", 12, 18, [](int x, int y) {
    // The slanted edge reaches x = 11 at y = 16, the last column of the 12.
    if (x > y * 2 / 3 + 1 || y > 16) return 0;
    return x == 0 || x == y * 2 / 3 + 1 ? 128 : 255;
  }));
  files.push_back(Cursor("ks2crosA.pcx", 25, 23, [](int x, int y) {
    // The arms are three pixels thick and start four from the centre (12, 11), leaving the aim
    // point open; only their middle line has full coverage.
    const bool across = std::abs(y - 11) <= 1 && std::abs(x - 12) > 3;
    const bool down = std::abs(x - 12) <= 1 && std::abs(y - 11) > 3;
    return across || down ? (x == 12 || y == 11 ? 255 : 128) : 0;
  }));
  files.push_back(Cursor("ks2handA.pcx", 21, 21, [](int x, int y) {
    const bool palm = x >= 5 && x <= 15 && y >= 9 && y <= 19;
    // The remainder leaves out columns 7, 10 and 13, which parts four fingers of two pixels each.
    const bool finger = y >= 2 && y < 9 && x >= 5 && x <= 15 && (x - 5) % 3 != 2;
    return palm || finger ? 200 : 0;
  }));
  files.push_back(Cursor("ks2wcurA.pcx", 13, 13, [](int x, int y) {
    // Summed distances make a diamond: a ring two pixels thick that touches the picture's edges,
    // with a dot in the centre.
    const int d = std::abs(x - 6) + std::abs(y - 6);
    return d == 6 || d == 5 ? 255 : d == 0 ? 255 : 0;
  }));
  // The page buttons' icons.
  files.push_back(Icon("ks2_cent.pcx", [](int x, int y) { return std::abs(x - 8) + std::abs(y - 8) <= 2 || x == 8 || y == 8; }));
  files.push_back(Icon("ks2_chek.pcx", [](int x, int y) { return (x >= 3 && x <= 6 && y == x + 5) || (x > 6 && x <= 12 && y == 18 - x); }));
  files.push_back(Icon("ks2_cntr.pcx", [](int x, int y) {
    // Squared distances save a root: 9 and 36 are rings of radius 3 and 6, and the tolerances give
    // them their thickness.
    const int d = (x - 8) * (x - 8) + (y - 8) * (y - 8);
    return std::abs(d - 9) <= 2 || std::abs(d - 36) <= 4;
  }));
  // Two saw teeth, each climbing over eight columns from y = 12 to y = 5.
  files.push_back(Icon("ks2_dpth.pcx", [](int x, int y) { return y >= 12 - (x % 8) && y <= 13; }));
  files.push_back(Icon("ks2_lstn.pcx", [](int x, int y) { return (x >= 3 && x <= 5 && y >= 5 && y <= 10) || (x > 5 && x <= 11 && std::abs(y - 8) <= x - 5); }));
  files.push_back(Icon("ks2_mute.pcx", [](int x, int y) { return x == y || x == 15 - y; }));
  files.push_back(Icon("ks2_talk.pcx", [](int x, int y) { return x >= 6 && x <= 9 && y >= 3 && y <= 10; }));
  files.push_back(Icon("ks2_way.pcx", [](int x, int y) { return (x == 4 && y >= 3) || (x > 4 && x <= 11 && y >= 3 && y <= 7); }));
  // The flag of ks2_way.pcx with every other pixel of its cloth left out.
  files.push_back(Icon("ks2_way2.pcx", [](int x, int y) { return (x == 4 && y >= 3) || (x > 4 && x <= 11 && y >= 3 && y <= 7 && (x + y) % 2 == 0); }));
  return files;
}

}  // namespace demo
