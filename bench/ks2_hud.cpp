// The HUD and the map view: `hud_Draw` at 1024 x 768 with the demo layout,
// bars, small font and the radar over a made terrain (budget 1 ms), and
// `mapview_Draw` filling a whole 1024 x 768 map page with grid, contour
// lines and 300 icons (budget 3 ms); `cmap_Draw` of the command map's Map
// tab at 1024 x 768 over the demo terrain: panels, map view, hotspots,
// description and cursor (budget 5 ms).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/ks2_demo_terrain.h"
#include "platform/core/file.h"
#include "platform/core/paths.h"
#include "shooter/menus/font.h"
#include "shooter/render/cmap.h"
#include "shooter/render/chat.h"
#include "shooter/render/hud.h"
#include "shooter/render/image.h"
#include "shooter/render/mapview.h"
#include "shooter/render/overlay.h"
#include "shooter/render/terrain.h"
#include "shooter/render/vscreen.h"
#include "shooter/system/def.h"
#include "shooter/system/input.h"
#include "shooter/system/math.h"
#include "shooter/system/mem.h"
#include "shooter/world/game.h"
#include "shooter/world/world.h"
#include "tools/lib/demo_ks2_cmap.h"
#include "tools/lib/demo_ks2_fonts.h"
#include "tools/lib/demo_ks2_hud.h"

namespace {

using namespace ks2;

// Each benchmark builds its scene in the shooter's global state, then times one draw call per
// iteration into the pixels of a Frame. The globals keep pointers into the objects that fill them,
// so worlds, fonts and item definitions are function statics, while a Frame is made anew on each
// call. The HUD and map view runs each have a World of their own, and the last one constructed is
// the one the globals describe. The command map run replaces the object tables and fonts with its
// own before it draws.
constexpr int kWidth = 1024, kHeight = 768;

// A rolling terrain with a colour per cell, and 300 objects around (500, 500).
struct World {
  std::vector<uint16_t> height = std::vector<uint16_t>(1024 * 1024);
  std::vector<uint32_t> colour = std::vector<uint32_t>(1024 * 1024);
  ItemDef building{}, marker{}, person{};
  World() {
    for (int y = 0; y < 1024; ++y)
      for (int x = 0; x < 1024; ++x) {
        const size_t at = static_cast<size_t>(y) * 1024 + x;
        // The mask keeps heights in 0 to 16383. For x = 2, y = 1 the value is 74 ^ 91 = 17.
        height[at] = static_cast<uint16_t>(((x * 37) ^ (y * 91)) & 0x3FFF);
        // The colour pattern repeats every 256 cells: x = 300, y = 2 gives 0x402C0240.
        colour[at] = 0x40000000u | uint32_t(x & 255) << 16 | uint32_t(y & 255) << 8 | 0x40;
      }
    // Only the addresses are stored here, so this World must outlive every draw that reads the
    // terrain.
    terrain_State.height[0] = height.data();
    terrain_State.colour[0] = colour.data();
    building.type = 5;
    marker.type = 4;
    person.type = 3;
    // Clears objects and counts left by an earlier setup, whose entries point to other item
    // definitions.
    std::memset(&world_Tables, 0, sizeof world_Tables);
    for (int i = 0; i < 300; ++i) {
      // Objects are dealt to the three tables in turn, 100 to each. Object 7 goes to kMarkers,
      // slot 2, and raises that count to 3.
      const WorldTable table = i % 3 == 0 ? kDecorations : i % 3 == 1 ? kMarkers : kOrganics;
      DCB* d = world_Table(table) + i / 3;
      d->itemIndex = 1;
      d->itemDef = table == kDecorations ? &building : table == kMarkers ? &marker : &person;
      // Whole cells shifted into 16.16 fixed point. Object 7 lands at (489, 491). Both coordinates
      // depend on i modulo 40, so the 300 objects share 40 positions and their icons overlap.
      d->x = (480 + (i * 7) % 40) << 16;
      d->y = (480 + (i * 13) % 40) << 16;
      d->team = static_cast<int16_t>(1 + i % 2);
      // Worked out from the object itself, so it follows the item and team assignments.
      d->mapIconKind = dcb_MapIconKind(*d);
      world_Tables.count[table] = i / 3 + 1;
    }
    math_InitSineTable();
  }
};

// The screen draws into this object's own vector and has no depth buffer. A copied Frame would
// still draw into the pixels of the first one.
struct Frame {
  std::vector<uint32_t> colour = std::vector<uint32_t>(kWidth * kHeight, 0x203040);
  VirtualScreen screen{};
  Frame() {
    VScreenFrame frame{kWidth, kHeight, 0, colour.data(), nullptr};
    vscreen_Attach(&screen, &frame);
    vscreen_ResetClip(&screen);
  }
};

// The demo's small font, its layout and bars, without the file layer.
struct Hud {
  BitmapFont font{};
  std::vector<uint32_t> top, bottom;
  Hud() {
    mem_Init();
    mem_InitSysPool();
    for (const demo::PffFile& f : demo::Ks2MissionFonts())
      if (f.name == "f_sml800.pcx") {
        Image image{};
        // If decoding fails, the font stays zeroed and the constructor goes on without reporting
        // it.
        if (image_DecodePcx(&image, f.data, f.name.c_str()) == kImageLoaded) font_FromImage(&font, &image, 2);
      }
    game_SmallFont = &font;
    hud_Layout = {};
    hud_Layout.x[1] = kWidth;
    std::istringstream lines(demo::Ks2HudSection(kWidth));
    for (std::string line; std::getline(lines, line);) {
      TokenList tokens;
      def_Tokenize(&tokens, line.c_str());
      // Blank lines yield no tokens and are skipped; the other lines build up hud_Layout, which
      // therefore has to be reset before the loop.
      if (tokens.count) hud_ReadDefLine(&tokens, 0);
    }
    top.assign(kWidth * 64, 0x80404040);
    bottom.assign(kWidth * 115, 0x80404040);
    // The pictures refer to the vectors' storage, so neither vector may be resized after this.
    hud_Pictures.top = {top.data(), kWidth, 64};
    hud_Pictures.bottom = {bottom.data(), kWidth, 115};
    for (int i = 0; i < 3; ++i) {
      hud_AddChatLine("Bob: the bridge is clear, move up", -1);
      hud_AddSystemLine("Ann has joined the blue team", -1);
    }
  }
};

void BM_HudDraw(benchmark::State& state) {
  // Static, because the library may call this function several times while it looks for an
  // iteration count; the setup then runs once and stays out of the timed loop.
  static World world;
  static Hud hud;
  Frame frame;
  game_Screen = frame.screen;
  for (auto _ : state) {
    hud_Draw(&frame.screen);
    benchmark::DoNotOptimize(frame.colour.data());
  }
}

void BM_MapViewDraw(benchmark::State& state) {
  // Constructing this World points terrain_State at its own arrays and refills the tables, so the
  // map does not depend on what the HUD run left.
  static World world;
  Frame frame;
  MapViewRequest request{};
  request.screen = &frame.screen;
  // Cell 500 in 16.16 fixed point, near the middle of the objects, which lie in cells 480 to 519.
  request.centreX = 500 << 16;
  request.centreY = 500 << 16;
  request.zoom = 0x1000;
  request.x1 = 0, request.y1 = 0, request.x2 = kWidth, request.y2 = kHeight;
  request.grid = 1;
  request.show = kMapShowTaken | 0x1F | kMapContours | kMapOutline | kMapShowNames;
  for (auto _ : state) {
    mapview_Draw(request);
    benchmark::DoNotOptimize(frame.colour.data());
  }
  state.counters["icons"] = mapview_State.iconCount;
}

// The command map over the demo terrain: its pictures and the mission fonts
// as loose files of a folder of its own, the local player among 300 objects.
void BM_CommandMapDraw(benchmark::State& state) {
  // Leaves before any font, table or player global is touched, so a failed load changes none of
  // them here.
  if (!bench::OpenKs2DemoTerrains()) return state.SkipWithError("the demo terrain cannot be loaded");
  const std::string dir = std::filesystem::temp_directory_path().string() + "/bench_ks2_cmap";
  std::filesystem::create_directories(dir);
  for (const demo::PffFile& f : demo::Ks2CommandMapFiles()) plat::WriteFileAtomic(dir + "/" + f.name, f.data);
  for (const demo::PffFile& f : demo::Ks2MissionFonts()) plat::WriteFileAtomic(dir + "/" + f.name, f.data);
  const std::string before = plat::CurrentFolder();
  // The fonts are opened by bare file name, so the folder must be current until cmap_Init has run;
  // the old one is restored afterwards.
  plat::SetCurrentFolder(dir);
  static BitmapFont small{}, large{};
  font_Load(&small, "f_sml800.pcx", 2, 0);
  font_Load(&large, "f_LG800.pcx", 3, 0);
  game_SmallFont = &small;
  game_LargeFont = &large;
  cmap_Init();
  plat::SetCurrentFolder(before);
  static ItemDef building{}, person{};
  building.type = 5, person.type = 3;
  std::memset(&world_Tables, 0, sizeof world_Tables);
  for (int i = 0; i < 300; ++i) {
    // Odd numbers become decorations and even ones organics, 150 of each: object 5 is decoration
    // 2.
    const WorldTable table = i % 2 ? kDecorations : kOrganics;
    DCB* d = world_Table(table) + i / 2;
    d->itemIndex = 1;
    d->itemDef = table == kDecorations ? &building : &person;
    d->x = (480 + (i * 7) % 40) << 16;
    d->y = (480 + (i * 13) % 40) << 16;
    d->team = 1;
    std::snprintf(d->name, sizeof d->name, "N%i", i);
    d->mapIconKind = dcb_MapIconKind(*d);
    world_Tables.count[table] = i / 2 + 1;
  }
  static AiState ai{};
  // Organic slot 2 was filled as object 4, named N4, at cell (508, 492). It is picked after the
  // loop because the memset would have wiped its player flag and AI pointer.
  DCB* me = world_Table(kOrganics) + 2;
  me->ai = &ai;
  me->flags |= kDcbPlayer;
  player_Local.person = me;
  player_Local.mapZoom = 0x8000;
  Frame frame;
  // cmap_Draw takes no screen argument, so its target has to be in game_Screen before the loop.
  game_Screen = frame.screen;
  // The reset goes first so that it cannot undo the tab and the selection made after it.
  cmap_Reset();
  cmap_SelectTab(0);
  cmap_Select(me);
  // A fixed cursor position gives every iteration the same input.
  mouse_State.x = 400, mouse_State.y = 400;
  for (auto _ : state) {
    cmap_Draw();
    benchmark::DoNotOptimize(frame.colour.data());
  }
  // Read after the loop, so reporting adds nothing to the measured time.
  state.counters["icons"] = mapview_State.iconCount;
  state.counters["hotspots"] = ovl_State.count;
}

}  // namespace

BENCHMARK(BM_HudDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapViewDraw)->Unit(benchmark::kMicrosecond);
// Last: it loads the demo terrain over the made one.
BENCHMARK(BM_CommandMapDraw)->Unit(benchmark::kMicrosecond);
