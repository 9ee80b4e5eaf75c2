// Menu texts drawn with the `VFont` of a `MenuFont`: word-wrapped boxes
// from a first visible line on (scrolling), their line counts, and single
// lines with the hot-key letter underlined (the button engine's labels).
#pragma once

#include <cstdint>

namespace ks2 {

struct VFont;
struct MenuARGB;

// A font of the menu resource file: its sheet's file name, its name in the
// menus, the loaded font and the three text colours (null for an unknown
// colour name).
struct MenuFont {
  char fileName[32];
  char name[32];
  VFont* vfont;
  MenuARGB* colour1;  // normal text
  MenuARGB* colour2;  // highlighted
  MenuARGB* colour3;  // disabled
};

// Texts are read up to their 3999th character.
inline constexpr int kMenuTextMax = 3999;

// The completed lines of `text` word-wrapped to `width`.
int32_t mnutext_CountLines(int32_t width, int32_t unused, const char* text, const VFont* font);
// Draws `text` word-wrapped into the box from line `firstLine` on; the
// number of completed lines passed.
int32_t mnutext_DrawBox(int32_t x, int32_t y, int32_t width, int32_t height, const char* text,
                        const MenuFont* font, uint32_t colour, int32_t firstLine);

// The text at (x, y) with "_" under character `hotKey`; 1 when drawn, 0 for
// a null or empty text or no font.
int32_t mnutext_DrawHotkeyLeft(int32_t x, int32_t y, const char* text, const VFont* font, int32_t hotKey,
                               uint32_t colour, uint32_t underline);
int32_t mnutext_DrawHotkeyCentred(int32_t x, int32_t y, const char* text, const VFont* font, int32_t hotKey,
                                  uint32_t colour, uint32_t underline);
// The underline takes the text colour.
int32_t mnutext_DrawHotkeyRight(int32_t x, int32_t y, const char* text, const VFont* font, int32_t hotKey,
                                uint32_t colour, uint32_t unused);

}  // namespace ks2
