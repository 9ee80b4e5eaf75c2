// The shooter's two demo font sheets of printable ASCII, drawn from a glyph
// set of our own (a 5 x 9 cell per character, cap height 7, two rows of
// descender), resampled with area coverage so that edges are anti-aliased.
#pragma once

#include <vector>

#include "tools/lib/font_sheet.h"
#include "tools/lib/pff_writer.h"

namespace demo {

inline constexpr const char* kKs2SmallFont = "font_small.pcx";
inline constexpr const char* kKs2LargeFont = "font_large.pcx";

// Glyphs for codes 0..126 at `scale` sheet pixels per cell pixel: codes
// below 32 are one-pixel bridges, the space a bridge row, the others cut to
// their inked columns.
std::vector<SheetGlyph> Ks2FontGlyphs(double scale);

// The two sheets as entries of "ks2.pff" (small: scale 1.5, large: 2.5).
std::vector<PffFile> Ks2FontSheets();

}  // namespace demo
