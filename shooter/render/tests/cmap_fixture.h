// The command map's test fixture: a temporary folder holding the demo
// pictures, mission fonts and string tables, the toolkit's pictures loaded,
// the fonts of one width in the mission's font slots and a surface of that
// size bound to the mission screen.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/video/pixels.h"
#include "shooter/menus/font.h"
#include "shooter/menus/menures.h"
#include "shooter/net/client.h"
#include "shooter/render/chat.h"
#include "shooter/render/cmap.h"
#include "shooter/render/hud.h"
#include "shooter/render/mapview.h"
#include "shooter/render/overlay.h"
#include "shooter/render/vscreen.h"
#include "shooter/system/input.h"
#include "shooter/system/math.h"
#include "shooter/system/tests/files_fixture.h"
#include "shooter/system/texttool.h"
#include "shooter/world/game.h"
#include "shooter/world/weapons.h"
#include "shooter/world/world.h"
#include "tools/lib/demo_ks2_cmap.h"
#include "tools/lib/demo_ks2_files.h"
#include "tools/lib/demo_ks2_fonts.h"

namespace ks2::testing {

struct CmapSurface {
  int w, h;
  std::vector<uint32_t> colour;
  VirtualScreen screen{};
  CmapSurface(int width, int height) : w(width), h(height), colour(static_cast<size_t>(width) * height, 0x102030) {
    VScreenFrame frame{w, h, 0, colour.data(), nullptr};
    vscreen_Attach(&screen, &frame);
    vscreen_ResetClip(&screen);
  }
  uint32_t At(int x, int y) const { return colour[static_cast<size_t>(y) * w + x]; }
  plat::PixelView View() {
    return {reinterpret_cast<uint8_t*>(colour.data()), w * 4, w, h, plat::PixelFormat::XRGB8888};
  }
};

class CmapFixture : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    math_InitSineTable();
    for (const demo::PffFile& f : demo::Ks2CommandMapFiles()) ASSERT_TRUE(plat::WriteFileAtomic(f.name, f.data));
    for (const demo::PffFile& f : demo::Ks2MissionFonts()) ASSERT_TRUE(plat::WriteFileAtomic(f.name, f.data));
    for (const demo::PffFile& f : demo::Ks2StringTables()) ASSERT_TRUE(plat::WriteFileAtomic(f.name, f.data));
    texttool_GameTable = texttool_Load("ks2game.bin");
    texttool_WeaponTable = texttool_Load("ks2wpn.bin");
    weapons_Init();
    std::memset(&world_Tables, 0, sizeof world_Tables);
    std::memset(world_AiPool, 0, sizeof world_AiPool);
    game_Setup = {};
    player_Local = {};
    com_State = {};
    mouse_State = {};
    ovl_State = {};
    hud_Pictures = {};  // the pages as drawn before a mission loads the HUD's pictures
    game_MapScreen = 0;
    game_StepCount = 0;  // the map's blinking is keyed on it
    mapview_Reset();
    cmap_State = {};
    cmap_Init();
    UseWidth(640);
  }
  void TearDown() override {
    MNU_FREELISTS();  // the missing-text buffer goes with the pools
    chat_ClosePrompt();
    hud_ClearMessageLists();
    ovl_Trace = nullptr;
    ovl_ClearHotspots();
    ovl_ClearScrollBars();
    ovl_State = {};
    cmap_State = {};
    std::memset(&world_Tables, 0, sizeof world_Tables);
    std::memset(world_AiPool, 0, sizeof world_AiPool);
    game_SmallFont = savedSmall_;
    game_LargeFont = savedLarge_;
    font_Free(&small_);
    font_Free(&large_);
    game_Screen = {};
    player_Local = {};
    game_Setup = {};
    com_State = {};
    mouse_State = {};
    game_MapScreen = 0;
    mapview_Reset();
    texttool_GameTable = texttool_WeaponTable = nullptr;
    FilesTest::TearDown();
  }
  // The fonts and a fresh surface of that width (4:3).
  void UseWidth(int width) {
    font_Free(&small_);
    font_Free(&large_);
    char name[24];
    std::snprintf(name, sizeof name, "f_sml%i.pcx", std::min(width, 800));
    ASSERT_EQ(font_Load(&small_, name, 2, 0), 1);
    std::snprintf(name, sizeof name, "f_LG%i.pcx", std::min(width, 800));
    ASSERT_EQ(font_Load(&large_, name, 3, 0), 1);
    game_SmallFont = &small_;
    game_LargeFont = &large_;
    surface_ = std::make_unique<CmapSurface>(width, width * 3 / 4);
    game_Screen = surface_->screen;
  }
  CmapSurface& Surface() { return *surface_; }
  // A person in organic slot `slot`; the item type 3 comes with it.
  DCB* Person(int slot, const char* name, int16_t team, bool player, int32_t x = 500 << 16, int32_t y = 500 << 16) {
    DCB* d = world_Table(kOrganics) + slot;
    *d = {};
    d->itemIndex = 1;
    d->itemDef = &personDef_;
    personDef_.type = 3;
    std::snprintf(d->name, sizeof d->name, "%s", name);
    d->team = team;
    d->flags = player ? kDcbPlayer : 0;
    d->playerSlot = static_cast<uint8_t>(slot);
    d->x = x, d->y = y;
    d->ai = &world_AiPool[slot];
    *d->ai = {};
    d->ai->owner = d;
    d->mapIconKind = dcb_MapIconKind(*d);
    world_Tables.count[kOrganics] = std::max(world_Tables.count[kOrganics], slot + 1);
    return d;
  }
  // An item of id `id` (kind `type`) in table `table`.
  DCB* Thing(WorldTable table, int slot, ItemDef* def, const char* name, int32_t x, int32_t y) {
    DCB* d = world_Table(table) + slot;
    *d = {};
    d->itemIndex = 1;
    d->itemDef = def;
    std::snprintf(d->name, sizeof d->name, "%s", name);
    d->x = x, d->y = y;
    d->mapIconKind = dcb_MapIconKind(*d);
    world_Tables.count[table] = std::max(world_Tables.count[table], slot + 1);
    return d;
  }
  // One frame with the mouse at (x, y) and the buttons given (1 left, 2 right).
  void Frame(int32_t x, int32_t y, int32_t buttons = 0) {
    mouse_State.x = x, mouse_State.y = y, mouse_State.buttons = buttons;
    cmap_Draw();
  }
  // A click at a virtual point: a frame to hover, a frame with the button.
  void ClickAt(int32_t vx, int32_t vy) {
    vscreen_VirtualToSurface(&game_Screen, &vx, &vy);
    Frame(vx, vy);
    cmap_NoteClick(kMouseLeftDown);
    Frame(vx, vy, 1);
    Frame(vx, vy);
  }
  // The hotspot whose label is `label`, null when none.
  static OverlayHotspot* Button(const char* label) {
    for (OverlayHotspot& h : ovl_State.hotspots)
      if (h.inUse && std::strcmp(h.label, label) == 0) return &h;
    return nullptr;
  }
  // A click on a hotspot's centre.
  void Press(const OverlayHotspot* h) {
    ASSERT_NE(h, nullptr);
    const int32_t x = (h->x1 + h->x2) / 2, y = (h->y1 + h->y2) / 2;
    Frame(x, y);
    cmap_NoteClick(kMouseLeftDown);
    Frame(x, y, 1);
    Frame(x, y);
  }
  ItemDef personDef_{};

 private:
  BitmapFont small_{}, large_{};
  BitmapFont* savedSmall_ = game_SmallFont;
  BitmapFont* savedLarge_ = game_LargeFont;
  std::unique_ptr<CmapSurface> surface_;
};

}  // namespace ks2::testing
