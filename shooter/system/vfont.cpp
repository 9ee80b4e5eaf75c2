// Font sheets cut into glyphs, and text drawn through the weighted pixel
// blend of the 2D library.
#include "shooter/system/vfont.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "shooter/system/bmimage.h"
#include "shooter/system/diag.h"
#include "shooter/system/math.h"
#include "shooter/system/mem.h"
#include "shooter/system/vblit.h"

namespace ks2 {

namespace {

void Trace(const char* text, const char* fileName = "") { stub_DoNothing("%s%s", text, fileName); }

bool IsInk(uint8_t v) { return v == 3 || v > 7; }

VFont* NewFont() {
  auto* font = static_cast<VFont*>(mem_GetMemEx(sizeof(VFont), 4, 0, "Font"));
  if (font) std::memset(static_cast<void*>(font), 0, sizeof(VFont));
  return font;
}

// Cuts the bands of the sheet into glyph slots, in reading order.
void CutGlyphs(VFont& font) {
  const int32_t w = font.width, h = font.height;
  auto at = [&](int32_t x, int32_t y) { return font.pixels[static_cast<size_t>(y) * w + x]; };
  auto inkIn = [&](int32_t x, int32_t t, int32_t bandH) {
    for (int32_t y = t; y < t + bandH; ++y)
      if (IsInk(at(x, y))) return true;
    return false;
  };
  for (int32_t t = 0; t < h;) {
    int32_t bandH = 0;
    while (t + bandH < h && at(0, t + bandH) != 1) ++bandH;
    // The last band must be followed by a separator row.
    if (t + bandH >= h) return;
    int32_t start = -1;
    for (int32_t x = 0; x < w && start < 0; ++x)
      for (int32_t y = t; y < t + bandH; ++y)
        if (at(x, y) == 2) {
          start = x;
          break;
        }
    if (start < 0) return;
    for (int32_t x = start; x < w;) {
      if (!inkIn(x, t, bandH)) {
        ++x;
        continue;
      }
      VFontGlyph g{x, x, h, -1, 0, 0, 0};
      for (; x < w && inkIn(x, t, bandH); ++x) {
        g.right = x;
        for (int32_t y = t; y < t + bandH; ++y)
          if (IsInk(at(x, y))) {
            g.top = std::min(g.top, y);
            g.bottom = std::max(g.bottom, y);
          }
      }
      g.yOffset = g.top - t - 3;
      g.width = g.right - g.left + 1;
      g.height = g.bottom - g.top + 1;
      if (font.glyphCount < kVFontSlots) font.glyphs[font.glyphCount++] = g;
    }
    t += bandH + 1;
  }
}

// Fills a zeroed record from the sheet: header and palette block present
// (the palette taken from the last 768 bytes), sides within the loaders'
// limit, pixel data filling the sheet, the glyphs cut inside the sheet.
// False when refused (the caller frees the record with its pixels).
bool FillFont(VFont& font, std::span<const uint8_t> file, const char* fileName) {
  PcxHeader header;
  if (!pcx_ReadHeader(file, &header) || !pcx_HasPalette(file)) {
    Trace("VFONT_LOADFONT: Invalid font sheet ", fileName);
    return false;
  }
  const size_t count = static_cast<size_t>(header.width) * static_cast<size_t>(header.height);
  font.pixels = static_cast<uint8_t*>(mem_GetMemEx(count, 4, 0, bmimage_Tag(fileName)));
  if (!font.pixels) {
    Trace("VFONT_LOADFONT: Unable to alloc memory for BMImage ", fileName);
    return false;
  }
  std::memset(font.pixels, 0, count);
  // As for every 8-bit picture: the run-length data ends where the palette
  // block begins, and a sheet it does not fill is cut short.
  if (pcx_DecodeRle({font.pixels, count}, pcx_PaletteData(file)) != count) {
    Trace("VFONT_LOADFONT: Invalid font sheet ", fileName);
    return false;
  }
  font.width = header.width;
  font.height = header.height;
  const uint8_t* rgb = file.data() + file.size() - kPcxPaletteSize;
  for (int i = 0; i < 256; ++i)
    font.palette[i] = uint32_t{rgb[3 * i]} << 16 | uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
  CutGlyphs(font);
  for (size_t i = 0; i < count; ++i)
    if (font.pixels[i] <= 7) font.pixels[i] = 0;
  return true;
}

// Pen positions are kept wide: a glyph whose position lies this far off
// the target can never show and is skipped.
constexpr int64_t kFarOff = int64_t{1} << 30;

void DrawGlyph(const VFont& font, const VFontGlyph& g, int64_t x, int64_t top, uint32_t colour) {
  if (x < -kFarOff || x > kFarOff || top < -kFarOff || top > kFarOff) return;
  for (int32_t i = 0; i < g.height; ++i) {
    const uint8_t* row = font.pixels + static_cast<size_t>(g.top + i) * font.width + g.left;
    for (int32_t j = 0; j < g.width; ++j)
      if (row[j])
        VBLIT_BLENDPIXEL(static_cast<int32_t>(x + j), static_cast<int32_t>(top + i), colour, font.palette[row[j]]);
  }
}

const VFontGlyph& GlyphOf(const VFont& font, char c) { return font.glyphs[static_cast<uint8_t>(c)]; }

// The text's width and height, the width saturated at the int32 range.
void Measure(const VFont& font, const char* text, int32_t* width, int32_t* height) {
  int64_t w = 0;
  int32_t h = 0;
  for (const char* p = text; *p; ++p) {
    const VFontGlyph& g = GlyphOf(font, *p);
    w = std::min<int64_t>(w + g.width + 2, std::numeric_limits<int32_t>::max());
    h = std::max(h, g.height);
  }
  *width = static_cast<int32_t>(w);
  *height = h;
}

int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

VFont* vfont_FromSheet(std::span<const uint8_t> file, const char* fileName) {
  VFont* font = NewFont();
  if (!font) return nullptr;
  if (!FillFont(*font, file, fileName)) {
    VFONT_FREEFONT(font);
    return nullptr;
  }
  return font;
}

VFont* VFONT_LOADFONT(const char* fileName) {
  VFont* font = NewFont();
  if (!font) return nullptr;
  if (!fileName) {
    Trace("VFONT_LOADFONT: Unable to properly open ");
    VFONT_FREEFONT(font);
    return nullptr;
  }
  void* block = nullptr;
  int32_t size = 0;
  const WholeFileRead read = bmimage_ReadWhole(fileName, "font temp pcx", &block, &size);
  if (read == WholeFileRead::NotOpened) Trace("VFONT_LOADFONT: Unable to properly open ", fileName);
  if (read == WholeFileRead::NoMemory) Trace("VFONT_LOADFONT: Unable to alloc memory for pcx ", fileName);
  const bool filled =
      read == WholeFileRead::Read &&
      FillFont(*font, {static_cast<const uint8_t*>(block), static_cast<size_t>(size)}, fileName);
  if (block) mem_FreeMem(block);
  if (!filled) {
    VFONT_FREEFONT(font);
    return nullptr;
  }
  return font;
}

void VFONT_FREEFONT(VFont* font) {
  if (!font) return;
  if (font->pixels) mem_FreeMem(font->pixels);
  mem_FreeMem(font);
}

void VFONT_BLITTEXT(const VFont* font, const char* text, int32_t x, int32_t y, uint32_t colour) {
  if (!font || !font->pixels || !text) {
    Trace("FONT_BLITTEXT: Font or TEXT is invalid ");
    return;
  }
  int64_t pen = x;
  for (const char* p = text; *p; ++p) {
    const VFontGlyph& g = GlyphOf(*font, *p);
    DrawGlyph(*font, g, pen, int64_t{y} + g.yOffset, colour);
    pen += g.width + 2;
  }
}

void VFONT_BLITTEXTALIGN(const VFont* font, const char* text, int32_t x, int32_t y, uint32_t colour,
                         int32_t align) {
  if (!font) {
    Trace("VFONT_BLITTEXTALIGN: Font is invalid ");
    return;
  }
  const int32_t width = VFONT_GETWIDTH(font, text);
  int64_t left = x;
  if (align == kVFontAlignRight) left -= width;
  else if (align == kVFontAlignCentre) left -= width >> 1;
  VFONT_BLITTEXT(font, text, Clamp32(left), y, colour);
}

void VFONT_BLITTEXTALIGNBOX(const VFont* font, const char* text, const int32_t* box, uint32_t colour,
                            int32_t align) {
  if (!font || !box) {
    Trace("VFONT_BLITTEXTALIGNBOX: Font or Rect is invalid ");
    return;
  }
  int32_t width = 0, height = 0;
  VFONT_GETMETRIX(font, text, &width, &height);
  const int64_t left = box[0], right = box[1], top = box[2], bottom = box[3];
  const int64_t y = top + ((bottom - top - height) >> 1);
  int64_t x = left;
  if (align == kVFontAlignRight) x = right - width;
  else if (align == kVFontAlignCentre) x = left + (right - left - width) / 2;
  VFONT_BLITTEXT(font, text, Clamp32(x), Clamp32(y), colour);
}

void VFONT_GETMETRIX(const VFont* font, const char* text, int32_t* width, int32_t* height) {
  if (!font || !text || !width || !height) {
    Trace("VFONT_GETMETRIX: Font or TEXT or dimension ptrs are invalid ");
    return;
  }
  Measure(*font, text, width, height);
}

int32_t VFONT_GETWIDTH(const VFont* font, const char* text) {
  int32_t width = 0, height = 0;
  VFONT_GETMETRIX(font, text, &width, &height);
  return width;
}

void VFONT_BLITTEXTJITTER(const VFont* font, const char* text, int32_t x, int32_t y, uint32_t colour,
                          uint32_t seed, int32_t dx, int32_t dy) {
  if (!font || !font->pixels || !text) {
    Trace("FONT_BLITTEXT: Font or TEXT is invalid ");
    return;
  }
  math_SRand(seed);
  // rand() % (2 d) - d, the remainder taking the sign of the (positive)
  // number as the library's does.
  auto shake = [](int64_t d) { return math_Rand() % (2 * d) - d; };
  int64_t pen = x;
  for (const char* p = text; *p; ++p) {
    const VFontGlyph& g = GlyphOf(*font, *p);
    const int64_t gx = dx ? pen + shake(dx) : pen;
    const int64_t gy = int64_t{y} + g.yOffset + (dy ? shake(dy) : 0);
    DrawGlyph(*font, g, gx, gy, colour);
    pen += g.width + 2;
  }
}

}  // namespace ks2
