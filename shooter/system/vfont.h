// The menus' bitmap fonts: font sheets (8-bit PCX pictures whose glyphs
// stand in bands marked by reserved indices) cut into glyph rectangles once,
// then drawn glyph by glyph into the 2D draw target, every glyph pixel
// blending the text colour with the weight of its palette entry's red.
//
// Sheet pixels while cutting: 1 in column 0 ends a band (separator row);
// 2 marks the band's start column; 3 and 8..255 are ink, 3 being erased
// after cutting (spaces, bridges over empty columns); 0 and 4..7 are
// background.
#pragma once

#include <cstdint>
#include <span>

namespace ks2 {

struct VFontGlyph {
  int32_t left, right, top, bottom;  // sheet pixels, inclusive
  int32_t yOffset;                   // top - band top - 3
  int32_t width, height;
};

inline constexpr int kVFontSlots = 512;

struct VFont {
  VFontGlyph glyphs[kVFontSlots];  // by character code (drawing uses 0..255)
  int32_t glyphCount;
  uint8_t* pixels;  // width x height, delimiters cleared
  int32_t width, height;
  uint32_t palette[256];  // 0x00RRGGBB
};

// A new font from a sheet found through the file layer; null (with its
// message) when the file is missing, damaged or no memory is left.
VFont* VFONT_LOADFONT(const char* fileName);
void VFONT_FREEFONT(VFont* font);
// Left edge at x; each glyph's rows start at y + its vertical offset. Every
// character advances by its glyph width + 2, the last one too.
void VFONT_BLITTEXT(const VFont* font, const char* text, int32_t x, int32_t y, uint32_t colour);
inline constexpr int32_t kVFontAlignRight = 2;
inline constexpr int32_t kVFontAlignCentre = 4;
// 2: ends at x; 4: centred on x; else starts at x.
void VFONT_BLITTEXTALIGN(const VFont* font, const char* text, int32_t x, int32_t y, uint32_t colour, int32_t align);
// box = {left, right, top, bottom}; centred vertically.
void VFONT_BLITTEXTALIGNBOX(const VFont* font, const char* text, const int32_t* box, uint32_t colour, int32_t align);
// width = sum of (glyph width + 2), height = the tallest glyph.
void VFONT_GETMETRIX(const VFont* font, const char* text, int32_t* width, int32_t* height);
int32_t VFONT_GETWIDTH(const VFont* font, const char* text);
// Each glyph displaced by the library generator seeded with `seed`: up to
// dx across and dy down or up.
void VFONT_BLITTEXTJITTER(const VFont* font, const char* text, int32_t x, int32_t y, uint32_t colour,
                          uint32_t seed, int32_t dx, int32_t dy);

// The loader's work on a whole sheet held in memory; `fileName` tags the
// pixel block. Null when the sheet is refused.
VFont* vfont_FromSheet(std::span<const uint8_t> file, const char* fileName);

}  // namespace ks2
