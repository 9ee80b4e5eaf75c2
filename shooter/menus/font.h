// The mission fonts: a `BitmapFont` is cut out of an 8-bit PCX picture by
// marker pixels and drawn straight into rows of 32-bit pixels, plain or
// anti-aliased through the picture's palette. The Game Loop loads two at
// mission start: "f_sml%i.pcx" (build flag 2) and "f_LG%i.pcx" (flags 3).
//
// Picture layout: up to 16 horizontal bands, band k holding codes 16k ..
// 16k + 15 left to right. A band ends at its first row whose column 0 is 1
// (the separator); the next band starts two rows below it; a picture that
// ends before a separator ends its last band. In a band a column is ink
// when a pixel is 3, 4 or 8..255; each run of ink columns ending before the
// right edge is one glyph, the first 16 runs filling the band's entries.
// Pixels 2 mark the baseline and 3 are spacing: both are cleared after
// cutting (3 still counts as ink). Bands after the sixteenth are ignored.
#pragma once

#include <cstdint>

namespace ks2 {

struct Image;

struct BitmapGlyph {
  int16_t firstColumn;
  int16_t width;
  uint8_t height;   // the band's height
  uint8_t present;  // 1 when found
  int16_t firstRow; // the band's first row
};

inline constexpr uint8_t kFontAntiAliased = 0x01;
inline constexpr uint8_t kFontGlyphsBuilt = 0x02;

// Owned by whoever loads it; zeroed means empty.
struct BitmapFont {
  uint8_t* pixels;        // the picture's pool block (its palette lies in it)
  uint32_t* palette;      // 256 entries 0x00RRGGBB
  BitmapGlyph* glyphs;    // 256 entries, null until built
  int32_t width, height;  // of the picture
  uint8_t flags;
  uint8_t glyphCount;
  int16_t baseline;       // row, within its band, of the last baseline mark
};

void font_Clear(BitmapFont* font);
void font_Free(BitmapFont* font);
// 1, or 0 when the picture cannot be loaded (the font is then empty).
// Build flag 2 cuts the glyphs, build flag 1 draws anti-aliased.
int font_Load(BitmapFont* font, const char* fileName, int32_t buildFlags, int32_t unused);
// The loader's second half: the font takes over a loaded picture's block
// (the picture is left empty) and is built as `buildFlags` say.
void font_FromImage(BitmapFont* font, Image* picture, int32_t buildFlags);
void font_BuildGlyphs(BitmapFont* font);
int32_t font_GetTextWidth(const BitmapFont* font, const char* text);

// Draws `text` with its top-left at (x, y) into `rows` (one pointer per
// screen row); `secondRows`, when given, receives `secondColour` where a
// plain font writes. `clip` is {left, top, right, bottom} or null for
// {-100, -100, 2048, 2048}. `surfaceWidth` x `surfaceHeight` is what `rows`
// covers: nothing outside it is written, whatever the clip.
void font_DrawText(const BitmapFont* font, int32_t x, int32_t y, uint32_t secondColour, const char* text,
                   uint32_t* const* rows, uint32_t* const* secondRows, const int32_t* clip, uint32_t colour,
                   int32_t surfaceWidth, int32_t surfaceHeight);
void font_DrawTextCentred(const BitmapFont* font, int32_t x, int32_t y, uint32_t secondColour, const char* text,
                          uint32_t* const* rows, uint32_t* const* secondRows, const int32_t* clip,
                          uint32_t colour, int32_t surfaceWidth, int32_t surfaceHeight);
void font_DrawTextRight(const BitmapFont* font, int32_t x, int32_t y, uint32_t secondColour, const char* text,
                        uint32_t* const* rows, uint32_t* const* secondRows, const int32_t* clip, uint32_t colour,
                        int32_t surfaceWidth, int32_t surfaceHeight);

// Cuts `text` in place at whitespace into lines no wider than `limit`
// (the lines after a cut indented by two space widths); the line count.
int32_t font_WrapText(const BitmapFont* font, char* text, int32_t limit, int32_t indent);

}  // namespace ks2
