// What the later front-end screens share: the common frame draw, a button's
// rectangle on the screen and its font's colour for a state.
#pragma once

#include <cstdint>

namespace ks2 {

struct MenuButton;
struct MenuImage;

// The menu (`MNU_DRAW`), then the frame to the window.
void menu_DrawFrame();

// A button's rectangle: anchor + (x, y) to anchor + (value 4, value 5).
struct MenuBox {
  int32_t x1, y1, x2, y2;
};
MenuBox menu_ButtonBox(const MenuButton* button);
// The font colour of a state: 2 the second, 4 the third, else the first; 0
// without a font or colour.
uint32_t menu_StateColour(const MenuButton* button, int32_t state);
// Whether `text` starts with `prefix` (upper case) in any case.
bool menu_StartsWithNoCase(const char* text, const char* prefix);
// Whether a file name's part from its first '.' is ".BMS", in any case.
bool menu_IsMissionName(const char* name);
// Shows the named menu picture (loaded on first use) on the button; null
// name or an unknown picture: none.
void menu_ShowImage(MenuButton* button, const char* imageName);

}  // namespace ks2
