/*
 * Small helpers over a button's anchor, font and picture, plus the frame step that draws the menu
 * before presenting it.
 */
#include "shooter/menus/menuframe.h"

#include <cctype>
#include <cstring>

#include "shooter/menus/menuengine.h"
#include "shooter/system/app.h"

namespace ks2 {

void menu_DrawFrame() {
  MNU_DRAW();
  app_PresentFrame();
}

MenuBox menu_ButtonBox(const MenuButton* b) {
  const int32_t ax = b->anchor ? b->anchor->currentX : 0, ay = b->anchor ? b->anchor->currentY : 0;
  return {ax + b->x, ay + b->y, ax + b->value4, ay + b->value5};
}

uint32_t menu_StateColour(const MenuButton* b, int32_t state) {
  if (!b || !b->font) return 0;
  const MenuARGB* c = state == kButtonHot ? b->font->colour2 : state == kButtonDisabled ? b->font->colour3
                                                                                       : b->font->colour1;
  return c ? c->colour : 0;
}

bool menu_StartsWithNoCase(const char* text, const char* prefix) {
  // Only `text` is raised to upper case, so a lower-case prefix never matches; a shorter text
  // stops at its own terminator.
  for (; *prefix; ++text, ++prefix)
    if (std::toupper(static_cast<unsigned char>(*text)) != *prefix) return false;
  return true;
}

bool menu_IsMissionName(const char* name) {
  const char* dot = std::strchr(name, '.');
  // The fifth character is read only after four have matched: "a.bms" passes, "a.bms2" and
  // "a.b.bms" fail.
  return dot && menu_StartsWithNoCase(dot, ".BMS") && dot[4] == '\0';
}

void menu_ShowImage(MenuButton* b, const char* imageName) {
  if (!b) return;
  MenuImage* image = imageName ? MNU_FINDIMAGES(imageName) : nullptr;
  if (image && !image->image.image) mnu_LoadImage(image);
  b->image = image;
}

}  // namespace ks2
