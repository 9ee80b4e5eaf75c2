/*
 * Turns small bitmaps, written as hex text, into anti-aliased glyphs and packs them into font
 * sheets for the archive. Each cell is cut to its inked columns, scaled by sampling and stored as
 * coverage bytes; the list of glyphs is indexed by character code, so the order in which it is
 * filled is part of its meaning. The menu sheets use this list directly at two fixed scales. The
 * mission fonts take the same list, swap in two symbols, and produce a small and a large sheet for
 * every supported screen width.
 */
#include "tools/lib/demo_ks2_fonts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace demo {

namespace {

// Rows of the 5 x 9 cell of codes 33..126, top row first, bit 4 the left
// column.
constexpr const char* kCells[] = {
    "04 04 04 04 04 00 04 00 00",  // !
    "0A 0A 00 00 00 00 00 00 00",  // "
    "0A 0A 1F 0A 1F 0A 0A 00 00",  // #
    "04 0F 14 0E 05 1E 04 00 00",  // $
    "18 19 02 04 08 13 03 00 00",  // %
    "0C 12 14 08 15 12 0D 00 00",  // &
    "04 04 00 00 00 00 00 00 00",  // '
    "02 04 08 08 08 04 02 00 00",  // (
    "08 04 02 02 02 04 08 00 00",  // )
    "00 04 15 0E 15 04 00 00 00",  // *
    "00 04 04 1F 04 04 00 00 00",  // +
    "00 00 00 00 00 04 04 08 00",  // ,
    "00 00 00 1F 00 00 00 00 00",  // -
    "00 00 00 00 00 00 04 00 00",  // .
    "00 01 02 04 08 10 00 00 00",  // /
    "0E 11 13 15 19 11 0E 00 00",  // 0
    "04 0C 04 04 04 04 0E 00 00",  // 1
    "0E 11 01 02 04 08 1F 00 00",  // 2
    "1F 02 04 02 01 11 0E 00 00",  // 3
    "02 06 0A 12 1F 02 02 00 00",  // 4
    "1F 10 1E 01 01 11 0E 00 00",  // 5
    "06 08 10 1E 11 11 0E 00 00",  // 6
    "1F 01 02 04 08 08 08 00 00",  // 7
    "0E 11 11 0E 11 11 0E 00 00",  // 8
    "0E 11 11 0F 01 02 0C 00 00",  // 9
    "00 00 04 00 00 04 00 00 00",  // :
    "00 00 04 00 00 04 04 08 00",  // ;
    "02 04 08 10 08 04 02 00 00",  // <
    "00 00 1F 00 1F 00 00 00 00",  // =
    "08 04 02 01 02 04 08 00 00",  // >
    "0E 11 01 02 04 00 04 00 00",  // ?
    "0E 11 01 0D 15 15 0E 00 00",  // @
    "0E 11 11 11 1F 11 11 00 00",  // A
    "1E 11 11 1E 11 11 1E 00 00",  // B
    "0E 11 10 10 10 11 0E 00 00",  // C
    "1C 12 11 11 11 12 1C 00 00",  // D
    "1F 10 10 1E 10 10 1F 00 00",  // E
    "1F 10 10 1E 10 10 10 00 00",  // F
    "0E 11 10 17 11 11 0F 00 00",  // G
    "11 11 11 1F 11 11 11 00 00",  // H
    "0E 04 04 04 04 04 0E 00 00",  // I
    "07 02 02 02 02 12 0C 00 00",  // J
    "11 12 14 18 14 12 11 00 00",  // K
    "10 10 10 10 10 10 1F 00 00",  // L
    "11 1B 15 15 11 11 11 00 00",  // M
    "11 11 19 15 13 11 11 00 00",  // N
    "0E 11 11 11 11 11 0E 00 00",  // O
    "1E 11 11 1E 10 10 10 00 00",  // P
    "0E 11 11 11 15 12 0D 00 00",  // Q
    "1E 11 11 1E 14 12 11 00 00",  // R
    "0F 10 10 0E 01 01 1E 00 00",  // S
    "1F 04 04 04 04 04 04 00 00",  // T
    "11 11 11 11 11 11 0E 00 00",  // U
    "11 11 11 11 11 0A 04 00 00",  // V
    "11 11 11 15 15 15 0A 00 00",  // W
    "11 11 0A 04 0A 11 11 00 00",  // X
    "11 11 11 0A 04 04 04 00 00",  // Y
    "1F 01 02 04 08 10 1F 00 00",  // Z
    "0E 08 08 08 08 08 0E 00 00",  // [
    "00 10 08 04 02 01 00 00 00",  // backslash
    "0E 02 02 02 02 02 0E 00 00",  // ]
    "04 0A 11 00 00 00 00 00 00",  // ^
    "00 00 00 00 00 00 00 1F 00",  // _
    "08 04 00 00 00 00 00 00 00",  // `
    "00 00 0E 01 0F 11 0F 00 00",  // a
    "10 10 16 19 11 11 1E 00 00",  // b
    "00 00 0E 10 10 11 0E 00 00",  // c
    "01 01 0D 13 11 11 0F 00 00",  // d
    "00 00 0E 11 1F 10 0E 00 00",  // e
    "06 09 08 1C 08 08 08 00 00",  // f
    "00 00 0F 11 11 0F 01 11 0E",  // g
    "10 10 16 19 11 11 11 00 00",  // h
    "04 00 0C 04 04 04 0E 00 00",  // i
    "02 00 06 02 02 02 02 12 0C",  // j
    "10 10 12 14 18 14 12 00 00",  // k
    "0C 04 04 04 04 04 0E 00 00",  // l
    "00 00 1A 15 15 11 11 00 00",  // m
    "00 00 16 19 11 11 11 00 00",  // n
    "00 00 0E 11 11 11 0E 00 00",  // o
    "00 00 1E 11 11 1E 10 10 10",  // p
    "00 00 0F 11 11 0F 01 01 01",  // q
    "00 00 16 19 10 10 10 00 00",  // r
    "00 00 0F 10 0E 01 1E 00 00",  // s
    "08 08 1C 08 08 09 06 00 00",  // t
    "00 00 11 11 11 13 0D 00 00",  // u
    "00 00 11 11 11 0A 04 00 00",  // v
    "00 00 11 11 15 15 0A 00 00",  // w
    "00 00 11 0A 04 0A 11 00 00",  // x
    "00 00 11 11 11 0F 01 11 0E",  // y
    "00 00 1F 02 04 08 1F 00 00",  // z
    "02 04 04 08 04 04 02 00 00",  // {
    "04 04 04 04 04 04 04 00 00",  // |
    "08 04 04 02 04 04 08 00 00",  // }
    "00 00 08 15 02 00 00 00 00",  // ~
};
// Both sizes are tied to the hex text: a row has five bits, and a cell has nine rows of two
// digits.
constexpr int kCellW = 5, kCellH = 9;
// Gives 8 x 8 = 64 samples for each sheet pixel.
constexpr int kSamples = 8;  // per sheet pixel and direction

// A row takes three characters, two digits and a space, so row y starts at 3 * y. In "0E", binary
// 01110, x = 0 shifts by 4 and gives 0, x = 1 shifts by 3 and gives 1. x must be 0 to 4 and y 0 to
// 8; beyond that the shift or the read leaves the cell.
bool CellBit(const char* rows, int x, int y) {
  unsigned value = 0;
  std::sscanf(rows + 3 * y, "%2x", &value);
  return (value >> (kCellW - 1 - x)) & 1u;
}

// The glyph of one cell: its inked columns resampled at `scale` with the
// share of each sheet pixel the cell's squares cover.
SheetGlyph FromCell(const char* rows, double scale) {
  // Starts with an empty range, so the first inked bit sets both ends. A cell needs at least one
  // inked bit: for a blank one the range would stay at 5 to -1 and the width would come out
  // negative. That is why the space is not made here.
  int first = kCellW, last = -1;
  for (int y = 0; y < kCellH; ++y)
    for (int x = 0; x < kCellW; ++x)
      if (CellBit(rows, x, y)) first = std::min(first, x), last = std::max(last, x);
  SheetGlyph g;
  // Rounded up so that a part of a pixel is kept: the three columns of "I" at scale 1.5 need 4.5
  // pixels and get 5. The height depends on the scale alone, so all glyphs made here share their
  // rows.
  g.width = static_cast<int>(std::ceil((last - first + 1) * scale));
  g.height = static_cast<int>(std::ceil(kCellH * scale));
  g.coverage.resize(static_cast<size_t>(g.width) * g.height);
  for (int py = 0; py < g.height; ++py)
    for (int px = 0; px < g.width; ++px) {
      int hits = 0;
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx) {
          // Takes the middle of each sample and goes back from sheet to cell units. For "I" at
          // 1.5, pixel 4 has samples from 4.06 to 4.94, which divided by 1.5 give 2.7 to 3.3: the
          // left half falls on the last inked column, the right half beyond it.
          const int cx = first + static_cast<int>((px + (sx + 0.5) / kSamples) / scale);
          const int cy = static_cast<int>((py + (sy + 0.5) / kSamples) / scale);
          // The limits are needed because width and height were rounded up, so samples of the last
          // pixel can lie outside the cell.
          if (cx <= last && cy < kCellH && CellBit(rows, cx, cy)) ++hits;
        }
      // Maps 0 to 64 hits to 0 to 255; the added half of 64 rounds to nearest. 32 hits give 8192 /
      // 64 = 128, and 64 hits give 255.
      g.coverage[static_cast<size_t>(py) * g.width + px] =
          static_cast<uint8_t>((hits * 255 + kSamples * kSamples / 2) / (kSamples * kSamples));
    }
  return g;
}

}  // namespace

// The index in the result is the character code: 32 bridges, the space, then the 94 cells from
// code 33 on, 127 glyphs in all. A cell put in or left out would shift every character after it.
std::vector<SheetGlyph> Ks2FontGlyphs(double scale) {
  std::vector<SheetGlyph> glyphs;
  for (int code = 0; code < 32; ++code) glyphs.push_back({1, 1, 0, {0}});
  // Three cell columns wide, rounded: 5 pixels at scale 1.5 and 8 at 2.5.
  const int space = static_cast<int>(std::lround(3 * scale));
  glyphs.push_back({space, 1, 0, std::vector<uint8_t>(static_cast<size_t>(space), 0)});
  for (const char* rows : kCells) glyphs.push_back(FromCell(rows, scale));
  return glyphs;
}

std::vector<PffFile> Ks2FontSheets() {
  return {{kKs2SmallFont, FontSheetPcx(Ks2FontGlyphs(1.5), 256), false},
          {kKs2LargeFont, FontSheetPcx(Ks2FontGlyphs(2.5), 384), false}};
}

namespace {

constexpr const char* kMagazineCell = "04 0E 0E 0E 0E 0E 0E 00 00";
constexpr const char* kMarkerCell = "00 1F 1F 0E 0E 04 00 00 00";

}  // namespace

std::vector<SheetGlyph> Ks2MissionFontGlyphs(double scale) {
  std::vector<SheetGlyph> glyphs = Ks2FontGlyphs(scale);
  // Replaces the one-pixel bridges in place, so the codes of the printable characters do not move.
  glyphs[1] = FromCell(kMagazineCell, scale);
  glyphs[4] = FromCell(kMarkerCell, scale);
  return glyphs;
}

std::vector<PffFile> Ks2MissionFonts() {
  std::vector<PffFile> files;
  for (const int width : kKs2MissionFontWidths) {
    for (const bool small : {true, false}) {
      // For 320 the small font gets 1.5 * 320 / 640 = 0.75, for 800 the large one gets 3.125.
      const double scale = (small ? 1.5 : 2.5) * width / 640.0;
      const std::vector<SheetGlyph> glyphs = Ks2MissionFontGlyphs(scale);
      // As narrow as the widest band of 16 glyphs allows.
      int sheetWidth = 0;
      // 127 glyphs make eight bands, the last of them with 15, hence the std::min below.
      for (size_t band = 0; band < glyphs.size(); band += 16) {
        // Three pixels for the band itself and one after each glyph. These have to agree with how
        // MissionFontSheetPcx lays out a band, or the widest band would not fit.
        int w = 3;
        for (size_t i = band; i < std::min(glyphs.size(), band + 16); ++i) w += glyphs[i].width + 1;
        // Rounds up to an even width: 35 becomes 36, and 36 stays. PCX stores rows with an even
        // number of bytes.
        sheetWidth = std::max(sheetWidth, (w + 1) & ~1);
      }
      // Seven cell rows lie above the descenders, so this is the last pixel row of a capital,
      // counted from 0: at scale 1.5, 10.5 rounds to 11 and gives 10.
      const int baseline = static_cast<int>(std::lround(7 * scale)) - 1;
      char name[16];
      std::snprintf(name, sizeof name, small ? "f_sml%d.pcx" : "f_LG%d.pcx", width);
      files.push_back({name, MissionFontSheetPcx(glyphs, baseline, small, sheetWidth), false});
    }
  }
  return files;
}

}  // namespace demo
