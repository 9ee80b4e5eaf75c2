/*
 * Draws a numbered set of small pictures in code and packs them into one binary store.
 * Hf4DemoTerrainImages picks a drawing helper for each image number, and the helpers set pixel
 * words on a transparent block. TerrainStoreBytes lays out header, records and pixels, and
 * WriteHf4TerrainStore saves the result. An image's number is its place in the vector, so the
 * order of the pushes matters.
 */
#include "tools/lib/hf4_terrain_store_writer.h"

#include <cmath>
#include <cstdio>

#include "platform/core/bytes.h"
#include "platform/core/paths.h"
#include "tools/lib/hf4_palette.h"

namespace demo {

namespace {

constexpr uint8_t kOpaque = 0, kTransparent = 32;

// Every pixel starts transparent, so a drawer sets just the pixels it covers.
StoreImage Blank(int w, int h, int hotX, int hotY) {
  StoreImage image{hotX, hotY, w, h, {}};
  image.words.assign(static_cast<size_t>(w) * static_cast<size_t>(h), StoreWord(0, 0, 0, kTransparent));
  return image;
}

// The palette is fetched on the first call and kept, three bytes per colour. The index is not
// checked, so it must lie inside the palette.
uint32_t PaletteWord(int index, uint8_t code) {
  static const std::vector<uint8_t> palette = Hf4Palette();
  const size_t i = static_cast<size_t>(index) * 3;
  return StoreWord(palette[i], palette[i + 1], palette[i + 2], code);
}

// An arrow of 16 x 16 pointing in one of 8 directions (0 north, clockwise),
// opaque, with a blended rim and a shaded shadow below-right.
StoreImage FacingIcon(int direction, bool second) {
  StoreImage image = Blank(16, 16, 8, 8);
  // y grows downwards, hence the minus: direction 0 gives (0, -1), up, and direction 2 gives (1,
  // 0), right.
  const double angle = direction * 3.14159265358979 / 4.0;
  const double dx = std::sin(angle), dy = -std::cos(angle);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const double px = x - 7.5, py = y - 7.5;
      const double along = px * dx + py * dy, across = std::abs(px * dy - py * dx);
      uint32_t& w = image.words[static_cast<size_t>(y * 16 + x)];
      // The half-width shrinks towards the tip: 4.4 at along = -5, 0.4 at along = 5. The rim's
      // shape encloses the arrow's, so the arrow must be tested first or the rim would cover it.
      if (along > -6 && along < 6 && across < (6 - along) / 2.5)
        w = second ? StoreWord(240, 200, 40, kOpaque) : StoreWord(230, 230, 230, kOpaque);
      else if (along > -7 && along < 7 && across < (7.5 - along) / 2.2)
        w = StoreWord(60, 60, 60, static_cast<uint8_t>(8 + direction));
      else if (px + py > 10)
        w = StoreWord(0, 0, 0, static_cast<uint8_t>(40 + direction * 2 + (second ? 1 : 0)));
    }
  return image;
}

// A team marker bar of 31 x 7: a dark frame and a fill in the marker colour
// (or grey), its lower row a blended shadow.
StoreImage TeamMarker(int colour, int side) {
  StoreImage image = Blank(31, 7, 0, 0);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 31; ++x) {
      // Row 6 is tested before the frame, so the shadow runs the full width and the frame closes
      // at row 5.
      uint32_t& w = image.words[static_cast<size_t>(y * 31 + x)];
      if (y == 6)
        w = StoreWord(0, 0, 0, 12);
      else if (y == 0 || y == 5 || x == 0 || x == 30)
        w = side == 0 ? StoreWord(20, 20, 20, kOpaque) : StoreWord(90, 20, 20, kOpaque);
      else
        w = colour < 0 ? StoreWord(160, 160, 160, kOpaque) : PaletteWord(colour, kOpaque);
    }
  return image;
}

// A round mark (crater, scorch, track) of the given size: a shaded outer
// ring, a blended inside, an opaque centre; `seed` varies the colours and
// the codes.
StoreImage GroundMark(int size, int seed) {
  StoreImage image = Blank(size, size, size / 2, size / 2);
  const double r = size / 2.0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // Distance from the centre as a fraction of the radius, measured at pixel centres. Corners
      // come out above 1 and stay transparent: at size 12, pixel (0, 0) gives about 1.3.
      const double d = std::hypot(x + 0.5 - r, y + 0.5 - r) / r;
      uint32_t& w = image.words[static_cast<size_t>(y * size + x)];
      // tone lies in 60-149, so tone - 20 cannot go below zero. The remainders below keep the ring
      // codes in 1-31 and 33-255, clear of kOpaque and kTransparent.
      const uint8_t tone = static_cast<uint8_t>(60 + (seed * 23) % 90);
      if (d < 0.3)
        w = StoreWord(tone, static_cast<uint8_t>(tone - 20), 30, kOpaque);
      else if (d < 0.7)
        w = StoreWord(static_cast<uint8_t>(tone / 2), static_cast<uint8_t>(tone / 3), 10,
                      static_cast<uint8_t>(1 + (seed * 7 + x + y) % 31));
      else if (d < 1.0)
        w = StoreWord(0, 0, 0, static_cast<uint8_t>(33 + (seed * 11 + x * 3 + y) % 223));
    }
  return image;
}

// A 16 x 16 block whose pixel n has blend code n: every code once.
StoreImage EveryCode() {
  StoreImage image = Blank(16, 16, 0, 0);
  for (int n = 0; n < 256; ++n)
    image.words[static_cast<size_t>(n)] =
        StoreWord(static_cast<uint8_t>(255 - n), static_cast<uint8_t>(n), static_cast<uint8_t>((n * 5) & 0xFF),
                  static_cast<uint8_t>(n));
  return image;
}

// A small filled disc in a palette colour (the icons at their colour number).
StoreImage Icon(int colour) {
  StoreImage image = Blank(9, 9, 4, 4);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x)
      if ((x - 4) * (x - 4) + (y - 4) * (y - 4) <= 16)
        image.words[static_cast<size_t>(y * 9 + x)] = PaletteWord(colour, kOpaque);
  return image;
}

}  // namespace

// The low bits of each channel are dropped: 230 becomes 28 in red and blue and 57 in the wider
// green field. Bits 5-6, 13-15 and 21-23 stay zero.
uint32_t StoreWord(uint8_t r, uint8_t g, uint8_t b, uint8_t code) {
  return static_cast<uint32_t>(r >> 3) | static_cast<uint32_t>(g >> 2) << 7 | static_cast<uint32_t>(b >> 3) << 16 |
         static_cast<uint32_t>(code) << 24;
}

std::vector<uint8_t> TerrainStoreBytes(std::span<const StoreImage> images) {
  plat::ByteWriter w;
  w.Bytes("STM1", 4);
  w.u32(static_cast<uint32_t>(images.size()));
  w.u32(0);
  // Offsets count bytes from the start of the file. With 74 images the first is 12 + 20 * 74 =
  // 1492, and after a 16 x 16 image (1024 bytes) the next is 2516.
  size_t offset = 12 + 20 * images.size();
  for (const StoreImage& image : images) {
    w.i32(image.hotspotX);
    w.i32(image.hotspotY);
    w.i32(image.width);
    w.i32(image.height);
    w.i32(static_cast<int32_t>(offset));
    offset += image.words.size() * 4;
  }
  for (const StoreImage& image : images)
    for (uint32_t word : image.words) w.u32(word);
  return w.Take();
}

std::vector<StoreImage> Hf4DemoTerrainImages() {
  static constexpr int kMarkerColours[5] = {-1, 24, 40, 56, 88};
  std::vector<StoreImage> images;
  // 73 is tested before the open range from 46, which would otherwise turn it into a ground mark.
  // Mark sizes are 12, 18, 24 or 30: n = 21 gives 18.
  for (int n = 0; n < 74; ++n) {
    if (n < 8)
      images.push_back(FacingIcon(n, false));
    else if (n >= 25 && n < 33)
      images.push_back(FacingIcon(n - 25, true));
    else if (n >= 16 && n < 21)
      images.push_back(TeamMarker(kMarkerColours[n - 16], 0));
    else if (n >= 41 && n < 46)
      images.push_back(TeamMarker(kMarkerColours[n - 41], 1));
    else if (n == 73)
      images.push_back(EveryCode());
    else if ((n >= 21 && n < 25) || n >= 46)
      images.push_back(GroundMark(12 + (n % 4) * 6, n));
    else
      images.push_back(Icon(n * 8 % 256));
  }
  return images;
}

bool WriteHf4TerrainStore(const std::string& folder) {
  const std::string path = folder + "/TerrainA.stm";
  if (!plat::WriteFileAtomic(path, TerrainStoreBytes(Hf4DemoTerrainImages()))) {
    std::fprintf(stderr, "demodata: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace demo
