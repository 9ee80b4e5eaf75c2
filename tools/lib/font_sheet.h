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

}  // namespace demo
