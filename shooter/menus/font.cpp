/*
 * Cuts a picture into a table of 256 glyphs and uses that table to measure, draw and wrap text.
 * Loading passes the picture's memory block to the font, then font_BuildGlyphs scans it band by
 * band and records where each glyph lies; no pixels are copied, so the glyphs stay valid only as
 * long as the block. Drawing walks the string with a pen, and DrawGlyph writes the pixels that
 * fall inside the surface. The centred and right-aligned forms only shift x by the measured width,
 * so measuring and drawing must advance alike.
 */
#include "shooter/menus/font.h"

#include <algorithm>
#include <cstring>

#include "shooter/render/image.h"
#include "shooter/system/mem.h"

namespace ks2 {

namespace {

constexpr int kBands = 16, kGlyphsPerBand = 16;
// The negative left edge lets a glyph that starts up to 100 pixels left of the surface through;
// DrawGlyph then trims its hidden columns.
constexpr int32_t kDefaultClip[4] = {-100, -100, 2048, 2048};

// Decides which columns make a glyph, not which pixels are drawn: a 5, 6 or 7 inside a glyph's
// columns is still painted, as DrawGlyph skips only 0.
bool IsInk(uint8_t v) { return v == 3 || v == 4 || v >= 8; }

// A code without a glyph borrows entry 0. If that is missing too, its zeroed width of 0 draws
// nothing and moves the pen by the one-pixel gap.
const BitmapGlyph& GlyphOf(const BitmapFont* font, unsigned char c) {
  return font->glyphs[c].present ? font->glyphs[c] : font->glyphs[0];
}

// One channel moved towards the text colour by a/128.
uint32_t BlendChannel(uint32_t dst, uint32_t src, int a) {
  // From 100 towards 200 with a = 64: 100 * 64 >> 7 = 50, giving 150. The signed difference lets a
  // channel fall as well as rise.
  const int d = static_cast<int>(dst), s = static_cast<int>(src);
  return static_cast<uint32_t>(std::clamp(d + (((s - d) * a) >> 7), 0, 255));
}

uint32_t BlendPixel(uint32_t dst, uint32_t colour, int a) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8)
    out |= BlendChannel((dst >> shift) & 0xFF, (colour >> shift) & 0xFF, a) << shift;
  return out;
}

// The glyph's rows and columns that land inside both the clip and the
// surface, drawn at pen x.
void DrawGlyph(const BitmapFont* font, const BitmapGlyph& g, int32_t penX, int32_t y, uint32_t secondColour,
               uint32_t* const* rows, uint32_t* const* secondRows, const int32_t* clip, uint32_t colour,
               int32_t surfaceWidth, int32_t surfaceHeight) {
  const int32_t top = std::max(clip[1], int32_t{0});
  const int32_t bottom = std::min(clip[3], surfaceHeight);  // exclusive
  // With the pen at -3 the first three columns are skipped, so the writing starts at surface
  // column 0. Columns are held to the surface alone; the clip's left and right edges are
  // font_DrawText's job.
  const int32_t firstCol = std::max(int32_t{0}, -penX);
  const int32_t endCol = std::min<int32_t>(g.width, surfaceWidth - penX);
  const bool antiAliased = font->flags & kFontAntiAliased;
  for (int row = 0; row < g.height; ++row) {
    const int32_t sy = y + row;
    if (sy < top || sy >= bottom) continue;
    const uint8_t* src = font->pixels + static_cast<size_t>(g.firstRow + row) * font->width + g.firstColumn;
    uint32_t* dst = rows[sy];
    uint32_t* second = secondRows ? secondRows[sy] : nullptr;
    if (!dst) continue;
    for (int32_t col = firstCol; col < endCol; ++col) {
      const uint8_t v = src[col];
      if (!v) continue;
      const int32_t sx = penX + col;
      if (antiAliased) {
        // The palette entry's low byte, halved to 0..127, is the strength of the blend. This
        // branch leaves the second surface untouched.
        dst[sx] = BlendPixel(dst[sx], colour, static_cast<int>((font->palette[v] & 0xFF) / 2));
      } else {
        dst[sx] = colour;
        if (second) second[sx] = secondColour;
      }
    }
  }
}

}  // namespace

void font_Clear(BitmapFont* font) { std::memset(font, 0, sizeof *font); }

// The palette has no free of its own because it lies inside the pixel block.
void font_Free(BitmapFont* font) {
  if (font->pixels) mem_FreeMem(font->pixels);
  if (font->glyphs) mem_FreeMem(font->glyphs);
  font_Clear(font);
}

// Frees what the font holds before loading, so a new BitmapFont must be zeroed first or stray
// pointers would be freed.
int font_Load(BitmapFont* font, const char* fileName, int32_t buildFlags, int32_t /*unused*/) {
  font_Free(font);
  Image picture{};
  if (image_LoadPcx(&picture, fileName) != kImageLoaded) return 0;
  font_FromImage(font, &picture, buildFlags);
  return 1;
}

void font_FromImage(BitmapFont* font, Image* picture, int32_t buildFlags) {
  font_Free(font);
  // The picture's one pool block (pixels, then palette) becomes the font's.
  font->pixels = picture->pixels;
  font->palette = picture->palette;
  font->width = picture->width;
  font->height = picture->height;
  font->flags = 0;
  // Ownership moves here: with the picture emptied, the font alone is left to free the block.
  image_Clear(picture);
  // Without this flag `glyphs` stays null, and the font measures 0 and draws nothing.
  if (buildFlags & 2) font_BuildGlyphs(font);
  if (buildFlags & 1) font->flags |= kFontAntiAliased;
}

// Run it once per picture. Cutting erases the marker pixels, so a second pass would find other
// widths and no baseline, and glyphCount would add up on top of the first count.
void font_BuildGlyphs(BitmapFont* font) {
  font->flags |= kFontGlyphsBuilt;
  if (font->glyphs) mem_FreeMem(font->glyphs);
  font->glyphs = static_cast<BitmapGlyph*>(mem_GetMemEx(256 * sizeof(BitmapGlyph), 16, 0, "font->entry"));
  if (!font->glyphs) return;
  std::memset(font->glyphs, 0, 256 * sizeof(BitmapGlyph));
  const int32_t w = font->width, h = font->height;
  if (!font->pixels || w <= 0 || h <= 0) return;
  auto at = [&](int32_t x, int32_t y) -> uint8_t& { return font->pixels[static_cast<size_t>(y) * w + x]; };

  int32_t start = 0;
  for (int band = 0; band < kBands && start < h; ++band) {
    // With the first separator in row 12, band 0 covers rows 0 to 11 and band 1 starts at row 14.
    int32_t separator = start;
    while (separator < h && at(0, separator) != 1) ++separator;
    const int32_t bandHeight = separator - start;
    int found = 0;
    int32_t runStart = -1;
    for (int32_t x = 0; x < w; ++x) {
      bool ink = false;
      for (int32_t y = start; y < separator; ++y) {
        uint8_t& v = at(x, y);
        if (v == 2) {
          font->baseline = static_cast<int16_t>(y - start);
          v = 0;
        } else if (IsInk(v)) {
          ink = true;
          if (v == 3) v = 0;
        }
      }
      // Ink in columns 5 to 8 opens a run at 5; the blank column 9 closes it with a width of 9 - 5
      // = 4.
      if (ink && runStart < 0) runStart = x;
      if (!ink && runStart >= 0) {
        // A run that reaches the right edge never ends here, so it is no glyph.
        if (found < kGlyphsPerBand) {
          // The second run of band 4 lands in entry 4 * 16 + 1 = 65, the code of 'A'.
          BitmapGlyph& g = font->glyphs[band * kGlyphsPerBand + found];
          g.firstColumn = static_cast<int16_t>(runStart);
          g.width = static_cast<int16_t>(x - runStart);
          g.height = static_cast<uint8_t>(std::min(bandHeight, int32_t{255}));
          g.present = 1;
          g.firstRow = static_cast<int16_t>(start);
          ++found;
        }
        runStart = -1;
      }
    }
    font->glyphCount = static_cast<uint8_t>(font->glyphCount + found);
    start = separator + 2;
  }
}

// Counts a one-pixel gap after every character, the last included: widths 5 and 6 measure 13.
int32_t font_GetTextWidth(const BitmapFont* font, const char* text) {
  if (!font || !font->glyphs || !text) return 0;
  int32_t width = 0;
  for (const char* p = text; *p; ++p) width += GlyphOf(font, static_cast<unsigned char>(*p)).width + 1;
  return width;
}

void font_DrawText(const BitmapFont* font, int32_t x, int32_t y, uint32_t secondColour, const char* text,
                   uint32_t* const* rows, uint32_t* const* secondRows, const int32_t* clip, uint32_t colour,
                   int32_t surfaceWidth, int32_t surfaceHeight) {
  if (!font || !rows || !font->pixels || !font->glyphs || !text) return;
  if (!clip) clip = kDefaultClip;
  if (y >= clip[3] || x >= clip[2]) return;
  int32_t pen = x;
  for (const char* p = text; *p; ++p) {
    const BitmapGlyph& g = GlyphOf(font, static_cast<unsigned char>(*p));
    // A glyph starting left of the clip is dropped whole, but the pen still moves on so the rest
    // keeps its place.
    if (pen >= clip[0]) {
      // A glyph that would reach the right edge ends the text: at pen 630, width 10 and an edge of
      // 640 it is not drawn.
      if (pen + g.width >= clip[2]) break;
      DrawGlyph(font, g, pen, y, secondColour, rows, secondRows, clip, colour, surfaceWidth, surfaceHeight);
    }
    pen += g.width + 1;
  }
}

void font_DrawTextCentred(const BitmapFont* font, int32_t x, int32_t y, uint32_t secondColour, const char* text,
                          uint32_t* const* rows, uint32_t* const* secondRows, const int32_t* clip,
                          uint32_t colour, int32_t surfaceWidth, int32_t surfaceHeight) {
  font_DrawText(font, x - (font_GetTextWidth(font, text) >> 1), y, secondColour, text, rows, secondRows, clip,
                colour, surfaceWidth, surfaceHeight);
}

void font_DrawTextRight(const BitmapFont* font, int32_t x, int32_t y, uint32_t secondColour, const char* text,
                        uint32_t* const* rows, uint32_t* const* secondRows, const int32_t* clip, uint32_t colour,
                        int32_t surfaceWidth, int32_t surfaceHeight) {
  font_DrawText(font, x - font_GetTextWidth(font, text), y, secondColour, text, rows, secondRows, clip, colour,
                surfaceWidth, surfaceHeight);
}

// Each cut overwrites one whitespace character with a terminator, so the lines lie one behind
// another in the same buffer. For "aaaa bbbb" with letters 5 wide, a space 4 wide, limit 50 and no
// indent, the pen passes 50 at the last b (53); the cut falls on the space and the result is 2.
int32_t font_WrapText(const BitmapFont* font, char* text, int32_t limit, int32_t indent) {
  if (!font || !font->glyphs || !text) return 1;
  const int32_t nextIndent = 2 * font->glyphs[static_cast<unsigned char>(' ')].width;
  int32_t lines = 0;
  // Each pass cuts one line off the front and goes on with the rest.
  for (;;) {
    if (font_GetTextWidth(font, text) < limit + indent) return lines + 1;
    int32_t x = indent;
    char* lastSpace = nullptr;
    char* cut = nullptr;
    for (char* p = text; *p; ++p) {
      const unsigned char c = static_cast<unsigned char>(*p);
      // Noted before the width test, so a space that itself crosses the limit can be the cut. A
      // newline is just another place to cut and forces no break.
      if (c == ' ' || (c >= '\t' && c <= '\r')) lastSpace = p;
      x += font->glyphs[c].width + 1;
      if (x > limit) {
        cut = lastSpace;
        if (!cut) return lines + 1;  // one unbroken word: the rest is one line
        break;
      }
    }
    if (!cut) return lines + 1;
    *cut = '\0';
    ++lines;
    text = cut + 1;
    indent = nextIndent;
  }
}

}  // namespace ks2
