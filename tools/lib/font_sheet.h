// Writer of the shooter's font sheets: a glyph set turned into an 8-bit PCX
// laid out as the menus' font loader cuts it. Each band of glyphs starts
// with a start mark (index 2) in column 1 of its first row and ends with a
// separator row (index 1 across the sheet); the glyphs stand in the band from
// its fourth row, two empty columns apart. Ink uses indices 8..255, whose
// palette entries are grey levels: their red carries the coverage of the
// pixel, 0..255. A glyph column without ink gets a bridge (index 3, erased
// by the loader) in the glyph's first inked row, so a glyph keeps its whole
// width; a glyph without any ink is a bridge row of its width (a space, or a
// slot the set leaves empty).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace demo {

struct SheetGlyph {
  int width = 0, height = 0;      // width >= 1
  int top = 0;                    // rows below the band's fourth row
  std::vector<uint8_t> coverage;  // width x height, row by row, 0..255
};

// The ink index of a coverage value (0 is background).
uint8_t SheetInk(uint8_t coverage);

// The sheet of `glyphs` (glyph i becomes character code i), `sheetWidth`
// (even) pixels wide. Empty when a glyph does not fit across the sheet.
std::vector<uint8_t> FontSheetPcx(std::span<const SheetGlyph> glyphs, int sheetWidth);

// A mission font picture: 16 bands of 16 codes (band k holds codes 16k ..
// 16k + 15, glyph i of `glyphs` being code i, at most 256), each band as
// tall as the tallest glyph plus `top`, ended by a separator row (index 1 in
// column 0) with one blank row after it. Glyphs stand one background column
// apart from column 2 on; a column without ink gets spacing (index 3, cut
// away by the loader) so the glyph keeps its width. Index 2 in column 1
// marks `baseline` (a row of the band). Ink is 4 when `solid` (plain fonts
// draw every set pixel), else 8..255 by coverage; entry i's blue carries
// the coverage the anti-aliased drawing weighs. Bands after the last glyph's
// are left out. Empty when a band does not fit across `sheetWidth`.
std::vector<uint8_t> MissionFontSheetPcx(std::span<const SheetGlyph> glyphs, int baseline, bool solid,
                                         int sheetWidth);

}  // namespace demo
