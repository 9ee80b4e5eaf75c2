/*
 * Draws glyph coverage into two kinds of indexed font sheet, both marked up for a loader that
 * finds glyphs by their columns. The menu sheet fills bands by width, so it first plans the bands
 * and then draws them; the mission sheet puts 16 glyphs in each band and needs no plan. Both share
 * the ink scale and the palette, and both return an empty result when a glyph does not fit.
 */
#include "tools/lib/font_sheet.h"

#include <algorithm>
#include <cmath>

#include "tools/lib/image_writers.h"

namespace demo {

namespace {

constexpr uint8_t kSeparator = 1, kStart = 2, kBridge = 3, kFirstInk = 8;
constexpr int kLeftMargin = 3;  // column 0 (separators), the start mark, a gap
constexpr int kGap = 2;

std::vector<uint8_t> SheetPalette() {
  std::vector<uint8_t> rgb(768, 0);
  auto set = [&](int i, uint8_t r, uint8_t g, uint8_t b) {
    rgb[3 * i] = r;
    rgb[3 * i + 1] = g;
    rgb[3 * i + 2] = b;
  };
  set(kSeparator, 40, 40, 160);
  set(kStart, 40, 160, 40);
  set(kBridge, 160, 40, 160);
  for (int i = kFirstInk; i < 256; ++i) {
    // Undoes the scaling of SheetInk: coverage 128 becomes index 132, whose grey level comes back
    // as 128.
    const auto level = static_cast<uint8_t>(std::lround((i - kFirstInk) * 255.0 / (255 - kFirstInk)));
    set(i, level, level, level);
  }
  return rgb;
}

}  // namespace

uint8_t SheetInk(uint8_t coverage) {
  // Only zero coverage gives the background; the faintest pixel, coverage 1, already becomes index
  // 9.
  if (coverage == 0) return 0;
  const long step = std::max(1L, std::lround(coverage * (255.0 - kFirstInk) / 255.0));
  return static_cast<uint8_t>(kFirstInk + step);
}

std::vector<uint8_t> FontSheetPcx(std::span<const SheetGlyph> glyphs, int sheetWidth) {
  // Bands: which glyphs go in each, left to right.
  struct Band {
    size_t first, end;
    int rows;
  };
  std::vector<Band> bands;
  int x = kLeftMargin;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const SheetGlyph& g = glyphs[i];
    if (g.width < 1 || kLeftMargin + g.width > sheetWidth) return {};
    // Starts a new band when the glyph would cross the right edge. On a sheet 64 wide, two glyphs
    // 30 wide do not share a band: the second would start at 35 and end at 65.
    if (bands.empty() || x + g.width > sheetWidth) {
      bands.push_back({i, i, 0});
      x = kLeftMargin;
    }
    bands.back().end = i + 1;
    // Even a glyph of height 0 needs one row, as its bridge is drawn there.
    bands.back().rows = std::max(bands.back().rows, 3 + g.top + std::max(g.height, 1));
    x += g.width + kGap;
  }
  int height = 0;
  for (const Band& b : bands) height += b.rows + 1;
  std::vector<uint8_t> pixels(static_cast<size_t>(sheetWidth) * std::max(height, 1), 0);
  auto at = [&](int px, int py) -> uint8_t& { return pixels[static_cast<size_t>(py) * sheetWidth + px]; };

  int t = 0;
  for (const Band& b : bands) {
    at(1, t) = kStart;
    // Must advance exactly as the planning pass did, or glyphs would run past the edge it checked.
    x = kLeftMargin;
    for (size_t i = b.first; i < b.end; ++i) {
      const SheetGlyph& g = glyphs[i];
      const int top = t + 3 + g.top;
      int firstInkRow = -1;
      for (int r = 0; r < g.height && firstInkRow < 0; ++r)
        for (int c = 0; c < g.width; ++c)
          if (g.coverage[static_cast<size_t>(r) * g.width + c]) {
            firstInkRow = r;
            break;
          }
      for (int c = 0; c < g.width; ++c) {
        bool inked = false;
        for (int r = 0; r < g.height; ++r) {
          const uint8_t ink = SheetInk(g.coverage[static_cast<size_t>(r) * g.width + c]);
          at(x + c, top + r) = ink;
          inked |= ink != 0;
        }
        // A glyph without ink has no first inked row, so its bridge goes in its top row.
        if (!inked) at(x + c, top + std::max(firstInkRow, 0)) = kBridge;
      }
      x += g.width + kGap;
    }
    t += b.rows;
    std::fill_n(&at(0, t), sheetWidth, kSeparator);
    ++t;
  }
  return PcxFile8(sheetWidth, height, sheetWidth, pixels, SheetPalette());
}

std::vector<uint8_t> MissionFontSheetPcx(std::span<const SheetGlyph> glyphs, int baseline, bool solid,
                                         int sheetWidth) {
  constexpr size_t kPerBand = 16;
  constexpr int kFirstColumn = 2, kSpacing = 1;
  if (glyphs.empty() || glyphs.size() > 256) return {};
  int bandRows = 1;
  for (const SheetGlyph& g : glyphs) bandRows = std::max(bandRows, g.top + std::max(g.height, 1));
  bandRows = std::max(bandRows, baseline + 1);
  const size_t bands = (glyphs.size() + kPerBand - 1) / kPerBand;
  // The last band has its separator but no blank row after it, hence the minus 1. 20 glyphs in
  // bands of 12 rows make 2 bands and 2 * 14 - 1 = 27 rows.
  const int height = static_cast<int>(bands) * (bandRows + 2) - 1;
  std::vector<uint8_t> pixels(static_cast<size_t>(sheetWidth) * height, 0);
  auto at = [&](int px, int py) -> uint8_t& { return pixels[static_cast<size_t>(py) * sheetWidth + px]; };
  for (size_t band = 0; band < bands; ++band) {
    const int t = static_cast<int>(band) * (bandRows + 2);
    at(1, t + baseline) = kStart;
    int x = kFirstColumn;
    for (size_t i = band * kPerBand; i < std::min(glyphs.size(), (band + 1) * kPerBand); ++i) {
      const SheetGlyph& g = glyphs[i];
      // The last column stays background: a run touching it is no glyph.
      if (g.width < 1 || x + g.width >= sheetWidth) return {};
      for (int c = 0; c < g.width; ++c) {
        bool inked = false;
        for (int r = 0; r < g.height; ++r) {
          const uint8_t cover = g.coverage[static_cast<size_t>(r) * g.width + c];
          // In a solid font a column whose coverage stays below 128 ends up without ink and is
          // given spacing like an empty one.
          const uint8_t ink = solid ? (cover >= 128 ? 4 : 0) : SheetInk(cover);
          at(x + c, t + g.top + r) = ink;
          inked |= ink != 0;
        }
        // The baseline row lies inside the band whatever the glyph's height, because bandRows is
        // at least baseline + 1.
        if (!inked) at(x + c, t + baseline) = kBridge;
      }
      x += g.width + kSpacing;
    }
    std::fill_n(&at(0, t + bandRows), sheetWidth, kSeparator);
  }
  std::vector<uint8_t> palette = SheetPalette();
  // The shared palette leaves entry 4 black, so the solid ink gets its white here.
  palette[3 * 4] = palette[3 * 4 + 1] = palette[3 * 4 + 2] = 255;
  return PcxFile8(sheetWidth, height, sheetWidth, pixels, palette);
}

}  // namespace demo
