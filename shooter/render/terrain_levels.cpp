// What the load turns the maps into: smoothed 16-bit heights, colours
// darkened under water with their luminance byte, dense class ordinals with
// their detail tiles and mips, and the level chains whose heights never
// under-estimate the ground.
#include <algorithm>
#include <cstring>

#include "shooter/render/terrain.h"
#include "shooter/render/view.h"
#include "shooter/system/mem.h"

namespace ks2 {

namespace {

// Turns decoded maps into the data the terrain is drawn and queried from, working mostly on the
// shared terrain_State. Class values become dense ordinals, detail tiles are premultiplied and
// reduced to one texel per class, and those texels are blended into the ground before it is halved
// level by level. The order is numbering, tile packing by the loader, premultiplying, detail mips,
// then levels. These steps rewrite their input in place, so each runs once per load.
uint8_t Saturate(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// The premultiply of a byte by a weight, both widened to 12 bits.
int32_t Weigh(int32_t c, int32_t a) { return (((c * 257) >> 4) * ((a * 257) >> 4)) >> 16; }

void* Level(size_t bytes, const char* tag) { return mem_GetMemEx(bytes, 16, 0, tag); }

}  // namespace

void terrain_SmoothHeights(const uint8_t* s, uint16_t* d) {
  // The side is a power of two, so masking wraps neighbours round: x = -1 becomes 1023, and the
  // terrain joins at its edges.
  constexpr int kMask = kTerrainSide - 1;
  for (int y = 0; y < kTerrainSide; ++y) {
    const uint8_t* up = s + static_cast<size_t>((y - 1) & kMask) * kTerrainSide;
    const uint8_t* row = s + static_cast<size_t>(y) * kTerrainSide;
    const uint8_t* down = s + static_cast<size_t>((y + 1) & kMask) * kTerrainSide;
    for (int x = 0; x < kTerrainSide; ++x) {
      const int l = (x - 1) & kMask, r = (x + 1) & kMask;
      const int64_t diagonal = up[l] + up[r] + down[l] + down[r];
      const int64_t edge = up[x] + down[x] + row[l] + row[r];
      // Corners weigh 512, edges 768 and the centre 2304, 7424 together. Multiplying by 2259 and
      // shifting by 16 scales a flat area by about 255.9, so 100 gives 25590 and 255 gives 65255,
      // which fits 16 bits. The product can pass the signed 32-bit range, hence the 64-bit sums.
      d[static_cast<size_t>(y) * kTerrainSide + x] =
          static_cast<uint16_t>(((512 * diagonal + 768 * (edge + 3 * row[x])) * 2259) >> 16);
    }
  }
}

void terrain_DarkenUnderwater(uint32_t* colours, const uint16_t* heights, int32_t waterHeight, int32_t count) {
  if (waterHeight == 0) return;
  // Converts 16.16 units to the stored height scale, where one unit is 512.
  const int32_t w = waterHeight >> 7;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t h = heights[i];
    if (h >= w) continue;
    const int32_t d = ((w - h) * 6) >> 8;
    // Light falls with depth and stops at 25 of 256. With water at 5120 and ground at 4096, d is
    // 24 and f is 231, so a channel of 200 becomes 180.
    const uint32_t f = d > 230 ? 25 : static_cast<uint32_t>(255 - d);
    const uint32_t c = colours[i];
    colours[i] = ((((c >> 16) & 0xFF) * f >> 8) << 16) | ((((c >> 8) & 0xFF) * f >> 8) << 8) | ((c & 0xFF) * f >> 8);
  }
}

uint32_t terrain_WithLuminance(uint32_t c) {
  const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  // Green counts twice, and the old top byte is discarded: 0x00204060 becomes 0x40204060.
  return (((r + 2 * g + b) >> 2) << 24) | (c & 0xFFFFFF);
}

int terrain_NumberClasses() {
  TerrainState& s = terrain_State;
  std::fill(std::begin(s.histogram), std::end(s.histogram), 0);
  for (int i = 0; i < kTerrainCells; ++i) ++s.histogram[s.charMap[i]];
  int n = 0;
  // Occurring values are numbered in ascending order without gaps. Unused values get 0 too, so the
  // histogram must be consulted to tell them from the first class.
  for (int v = 0; v < 256; ++v) s.ordinal[v] = s.histogram[v] ? static_cast<uint8_t>(n++) : 0;
  s.classCount = n;
  for (int i = 0; i < kTerrainCells; ++i) s.charMap[i] = s.ordinal[s.charMap[i]];
  for (int k = 0; k < kDetailLevels; ++k) {
    const size_t texels = static_cast<size_t>(n) << (2 * k);
    s.detailColour[k] = static_cast<uint32_t*>(Level(texels * 4, "Detail CMap"));
    s.detailAlpha[k] = static_cast<uint8_t*>(Level(texels, "Detail AMap"));
    s.detailElev[k] = static_cast<uint8_t*>(Level(texels, "Detail DMap"));
    if (!s.detailColour[k] || !s.detailAlpha[k] || !s.detailElev[k]) return 0;
  }
  const size_t texels6 = static_cast<size_t>(n) * kDetailSide * kDetailSide;
  // Only the full-size level needs clearing, for classes that receive no tile; the smaller ones
  // are completely written by terrain_BuildDetailMips.
  std::memset(s.detailColour[6], 0, texels6 * 4);
  std::memset(s.detailAlpha[6], 0, texels6);
  std::memset(s.detailElev[6], 0, texels6);
  return 1;
}

void terrain_PremultiplyDetail() {
  TerrainState& s = terrain_State;
  const size_t texels = static_cast<size_t>(s.classCount) * kDetailSide * kDetailSide;
  for (size_t i = 0; i < texels; ++i) {
    // The alpha must be saved first, because the luminance takes over its byte on the next step.
    // That luminance is then weighted like the three colours: 128 at alpha 128 gives 64, and 255
    // at 255 stays 255.
    const int32_t a = static_cast<int32_t>(s.detailColour[6][i] >> 24);
    s.detailAlpha[6][i] = static_cast<uint8_t>(a);
    const uint32_t c = terrain_WithLuminance(s.detailColour[6][i]);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
      out |= uint32_t{Saturate(Weigh(static_cast<int32_t>((c >> shift) & 0xFF), a))} << shift;
    s.detailColour[6][i] = out;
  }
}

void terrain_BuildDetailMips() {
  TerrainState& s = terrain_State;
  // Goes from large to small, each level read from the one above. Tiles are stacked vertically
  // with even sides, so a 2 x 2 block never mixes two classes.
  for (int k = kDetailLevels - 2; k >= 0; --k) {
    const int width = 1 << k, sourceWidth = width * 2;
    const int rows = s.classCount * width;
    const uint32_t* cs = s.detailColour[k + 1];
    const uint8_t* as = s.detailAlpha[k + 1];
    const uint8_t* es = s.detailElev[k + 1];
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < width; ++x) {
        const size_t i0 = static_cast<size_t>(2 * y) * sourceWidth + 2 * x, i1 = i0 + 1;
        const size_t i2 = i0 + sourceWidth, i3 = i2 + 1;
        const size_t out = static_cast<size_t>(y) * width + x;
        uint32_t colour = 0;
        for (int shift = 0; shift < 32; shift += 8) {
          auto byte = [&](size_t i) { return (cs[i] >> shift) & 0xFF; };
          colour |= ((byte(i0) + byte(i1) + byte(i2) + byte(i3)) >> 2) << shift;
        }
        s.detailColour[k][out] = colour;
        s.detailAlpha[k][out] = static_cast<uint8_t>((as[i0] + as[i1] + as[i2] + as[i3] + 2) >> 2);
        // Relief takes the maximum, not the mean, so reducing a tile never lowers its highest
        // point.
        s.detailElev[k][out] = std::max({es[i0], es[i1], es[i2], es[i3]});
      }
    }
  }
  // Level 0 alone now holds the ground's share instead of the tile's, ready to be the weight in
  // terrain_BuildLevels.
  for (int o = 0; o < s.classCount; ++o) s.detailAlpha[0][o] = static_cast<uint8_t>(255 - s.detailAlpha[0][o]);
}

void terrain_HalveLevel(const uint32_t* colourSource, uint32_t* colourDestination, const uint16_t* heightSource,
                        uint16_t* heightDestination, int n) {
  const int side = 1 << n, mask = side - 1, half = side / 2;
  const uint8_t* forward = color_DarkRamp();
  const uint8_t* inverse = color_BrightRamp();
  for (int j = 0; j < half; ++j) {
    for (int i = 0; i < half; ++i) {
      uint16_t h[9];
      uint32_t c[9];
      for (int p = 0; p < 9; ++p) {
        // The 3 x 3 window starts at the even source cell and overlaps the next window by one row
        // or column, wrapping at the edges.
        const size_t at = static_cast<size_t>((2 * j + p / 3) & mask) * side + ((2 * i + p % 3) & mask);
        h[p] = heightSource[at];
        c[p] = colourSource[at];
      }
      // The three highest samples to the first places; equal heights keep
      // their row order.
      for (int p = 0; p < 3; ++p)
        for (int q = p + 1; q < 9; ++q)
          if (h[q] > h[p]) {
            std::swap(h[p], h[q]);
            std::swap(c[p], c[q]);
          }
      uint32_t channels[3];
      for (int ch = 0; ch < 3; ++ch) {
        const int shift = 16 - 8 * ch;
        uint32_t sum = 0;
        // Weights are 4 for the highest sample, 3 for the next two and 1 for the other six, 16 in
        // total, hence the shift by 4. Averaging happens on ramp values, which the second table
        // maps back.
        for (int p = 0; p < 9; ++p) sum += forward[(c[p] >> shift) & 0xFF] * (p == 0 ? 4u : p < 3 ? 3u : 1u);
        channels[ch] = inverse[sum >> 4];
      }
      const uint32_t lum = (channels[2] + 2 * channels[1] + channels[0] + 2) >> 2;
      const size_t out = static_cast<size_t>(j) * half + i;
      colourDestination[out] = (lum << 24) | (channels[0] << 16) | (channels[1] << 8) | channels[2];
      heightDestination[out] = h[0];
    }
  }
}

void terrain_BuildLevels() {
  TerrainState& s = terrain_State;
  uint16_t* height = s.height[0];
  uint32_t* colour = s.colour[0];
  for (int i = 0; i < kTerrainCells; ++i)
    height[i] = static_cast<uint16_t>(height[i] + 2 * s.detailElev[0][s.charMap[i]]);
  // Level 0 keeps the plain colours for the near terrain, which draws the
  // detail tiles itself; the smaller levels hold the tiles' mean colours.
  uint32_t* kept = static_cast<uint32_t*>(mem_GetMemEx(size_t{kTerrainCells} * 4, 16, 0, "VColor copy"));
  // If the copy cannot be allocated the load still goes on, and level 0 then keeps the blended
  // colours.
  if (kept) std::memcpy(kept, colour, size_t{kTerrainCells} * 4);
  for (int i = 0; i < kTerrainCells; ++i) {
    const int o = s.charMap[i];
    const int32_t a = s.detailAlpha[0][o];
    const uint32_t detail = s.detailColour[0][o];
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      const int32_t c = static_cast<int32_t>((colour[i] >> shift) & 0xFF);
      // Ground times its share, plus the premultiplied tile: 200 at weight 127 gives 99, and a
      // tile value of 64 makes 163.
      out |= uint32_t{Saturate(Weigh(c, a) + static_cast<int32_t>((detail >> shift) & 0xFF))} << shift;
    }
    colour[i] = out;
  }
  for (int j = 0; j + 1 < kTerrainLevels; ++j)
    terrain_HalveLevel(s.colour[j], s.colour[j + 1], s.height[j], s.height[j + 1], 10 - j);
  if (kept) {
    std::memcpy(colour, kept, size_t{kTerrainCells} * 4);
    mem_FreeMem(kept);
  }
}

void terrain_HalveByteMap(const uint8_t* source, uint8_t* destination, int size) {
  const int half = size / 2;
  for (int y = 0; y < half; ++y)
    for (int x = 0; x < half; ++x) {
      const size_t at = static_cast<size_t>(2 * y) * size + 2 * x;
      int v = (source[at] + source[at + 1] + source[at + size] + source[at + size + 1] + 2) >> 2;
      // Each halving darkens nonzero results by one step: four texels of 10 give 9, while zero
      // stays zero.
      if (v) --v;
      destination[static_cast<size_t>(y) * half + x] = static_cast<uint8_t>(v);
    }
}

}  // namespace ks2
