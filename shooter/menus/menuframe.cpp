#include "shooter/menus/menuframe.h"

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

void menu_ShowImage(MenuButton* b, const char* imageName) {
  if (!b) return;
  MenuImage* image = imageName ? MNU_FINDIMAGES(imageName) : nullptr;
  if (image && !image->image.image) mnu_LoadImage(image);
  b->image = image;
}

}  // namespace ks2
