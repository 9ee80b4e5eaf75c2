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

// The screen widths the mission fonts come in.
inline constexpr int kKs2MissionFontWidths[] = {320, 400, 512, 640, 800};

// The mission fonts' glyphs (codes 0..126) at `scale`: the menu glyphs with
// the magazine (code 1) and marker (code 4) glyphs of the HUD.
std::vector<SheetGlyph> Ks2MissionFontGlyphs(double scale);
// The mission font pictures as entries of "ks2.pff": "f_sml%i.pcx" (solid
// ink) and "f_LG%i.pcx" (anti-aliased ink) for every width above, their
// glyphs scaled with the width (1.5 and 2.5 at 640).
std::vector<PffFile> Ks2MissionFonts();

}  // namespace demo
