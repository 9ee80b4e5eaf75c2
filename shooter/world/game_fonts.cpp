// The mission's two fonts, loaded for the screen width at mission start
// and whenever the display mode changes.
#include <algorithm>
#include <cstdio>

#include "shooter/menus/font.h"
#include "shooter/system/diag.h"
#include "shooter/world/game.h"

namespace ks2 {

namespace {

BitmapFont g_small{}, g_large{};

BitmapFont* Load(BitmapFont* font, const char* pattern, int width, int flags) {
  char name[32];
  std::snprintf(name, sizeof name, pattern, width);
  if (font_Load(font, name, flags, 0)) return font;
  stub_DoNothing("Unable to load %s", name);
  return nullptr;
}

}  // namespace

void game_LoadFonts(int width) {
  game_FreeFonts();
  const int w = std::min(width, 800);
  game_SmallFont = Load(&g_small, "f_sml%i.pcx", w, 2);
  game_LargeFont = Load(&g_large, "f_LG%i.pcx", w, 3);
}

void game_FreeFonts() {
  font_Free(&g_small);
  font_Free(&g_large);
  game_SmallFont = nullptr;
  game_LargeFont = nullptr;
}

}  // namespace ks2
