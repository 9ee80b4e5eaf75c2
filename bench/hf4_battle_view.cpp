// The battle view's per-frame work on a 5-6-5 display: the draw list taking
// 5000 items of a realistic depth mix (0-3, 9, 150, 200, 360) in drawing
// order (budget 1 ms); MergeRects over 200 typical dirty rectangles (budget
// 0.2 ms) and 1500 worst-case ones (budget 5 ms); DrawStoreImage of 60
// images of 64 x 64 with mixed blend codes (budget 1 ms); 150 rotated hull
// and turret polygons of about 48 x 64 and 20 translucent ones into a
// 1024 x 630 view (budget 2 ms). Each case counts
// the heap allocations of its loop, which must stay 0 a frame.
// Commanding, in the running program on a battle of the 74 x 74 map: one
// frame of a fire pick (line of sight to the cursor, the route line, the
// distance texts; budget 1 ms) and one frame of a 300 x 200 band dragged
// over the player's teams (budget 0.2 ms). The demo battle's forces are one
// team a side. The map panels and team bars in the same battle: the
// mini-map recomposed and blended over the view at level 15 (budget
// 0.3 ms), the team bars' pass with nothing changed (budget 0.02 ms), the
// map view panel's full redraw (budget 5 ms, drawn on demand). The map
// layer in the same battle with 6000 map commands (trees and ground marks
// over the whole map): 300 moving things covered by the commands over them
// (budget 3 ms), and every command painted into the map surface (budget
// 30 ms). The effects of the same battle: 60 running instances of 64 x 64 with mixed blend codes
// stepped and drawn onto the view (budget 2 ms, no allocation a frame). The
// whole frame of the same battle (the view updated, composed and presented)
// with 2 x 150 soldiers and 40 vehicles in view over 3000 map commands
// (budget 8 ms, no allocation a frame).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/hf4_crowd.h"
#include "bench/hf4_demo_battle.h"
#include "bench/support/allocation_count.h"
#include "platform/backends/headless/headless.h"
#include "platform/video/backend.h"
#include "tools/lib/demo_hf4_install.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/Tools/resource_file.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_view/battle_screen_parts.h"
#include "wargame/battle_view/interface_state.h"
#include "wargame/battle_view/map_panels.h"
#include "wargame/battle_view/map_pixels.h"
#include "wargame/battle_view/map_sprites.h"
#include "wargame/battle_view/sprite_store.h"
#include "wargame/battle_view/view_parts.h"
#include "wargame/battle_view/order_menus.h"
#include "wargame/battle_view/order_queue.h"
#include "wargame/battle_view/selection_sets.h"
#include "wargame/battle_view/team_bars.h"
#include "wargame/battle_view/view_centring.h"
#include "wargame/campaign/battle_prep.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/campaign/op_definition.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/shell/display_device.h"
#include "wargame/shell/display_glue.h"
#include "wargame/shell/main_loop.h"
#include "wargame/shell/popup_box.h"
#include "wargame/shell/screens.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/settings.h"
#include "tools/lib/hf4_terrain_store_writer.h"
#include "wargame/battle_view/blend_codes.h"
#include "wargame/battle_view/dirty_rects.h"
#include "wargame/battle_view/effects.h"
#include "wargame/battle_view/view_parts.h"
#include "wargame/battle_view/rle_sprites.h"
#include "wargame/battle_view/draw_list.h"
#include "wargame/battle_view/terrain_store.h"
#include "wargame/battle_view/vehicle_textures.h"
#include "wargame/battle_view/view_pools.h"
#include "wargame/battle_view/view_surfaces.h"
#include "wargame/shell/pixel_formats.h"

namespace {

using plat::Rect;

void BM_DrawListInsertion5000(benchmark::State& state) {
  hf4::InitDrawList();
  hf4::GetViewGeometry().visible = Rect::XYWH(0, 0, 2000, 2000);
  static constexpr int kDepths[] = {0, 1, 2, 3, 9, 150, 200, 360, 3, 9};
  const long before = long(bench::AllocationCount());
  for (auto _ : state) {
    hf4::EmptyDrawList();
    for (int i = 0; i < hf4::kDrawListCapacity; ++i)
      hf4::AddMarkerItem(24, 255, kDepths[i % 10], (i * 7) % 1900, (i * 13) % 1900);
    benchmark::DoNotOptimize(hf4::DrawListHead());
  }
  bench::ReportAllocations(state, before);
  hf4::FreeDrawList();
}
BENCHMARK(BM_DrawListInsertion5000)->Unit(benchmark::kMicrosecond);

// Typical: sprites, labels and lines of a frame, mostly apart, some
// overlapping; worst: the whole list, heavily overlapping.
std::vector<Rect> DirtySet(int count, bool worst) {
  std::mt19937 random(worst ? 9 : 3);
  std::vector<Rect> rects;
  for (int i = 0; i < count; ++i) {
    const int w = worst ? 40 + int(random() % 200) : 8 + int(random() % 40);
    const int h = worst ? 40 + int(random() % 200) : 8 + int(random() % 40);
    const int x = int(random() % (worst ? 400 : 1200)), y = int(random() % (worst ? 300 : 900));
    rects.push_back({x & ~1, y, (x + w + 1) & ~1, y + h});
  }
  return rects;
}

void BM_MergeRects(benchmark::State& state) {
  const std::vector<Rect> input = DirtySet(int(state.range(0)), state.range(1) != 0);
  std::vector<Rect> output(64 * hf4::kDirtyRectCapacity);
  hf4::MergeRects(input, output);  // the merge's work space is made on first use
  const long before = long(bench::AllocationCount());
  for (auto _ : state) benchmark::DoNotOptimize(hf4::MergeRects(input, output));
  bench::ReportAllocations(state, before);
}
BENCHMARK(BM_MergeRects)->Args({200, 0})->Args({1500, 1})->Unit(benchmark::kMicrosecond);

void BM_DrawStoreImage60(benchmark::State& state) {
  // A 64 x 64 mark as the store's images are made: an opaque centre, a
  // blended ring, a shaded rim (codes varying pixel by pixel), transparent
  // corners.
  demo::StoreImage image{32, 32, 64, 64, {}};
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const int d = (x - 32) * (x - 32) + (y - 32) * (y - 32);
      const uint8_t code = d < 100 ? 0 : d < 500 ? uint8_t(1 + (x + y) % 31) : d < 1024 ? uint8_t(33 + (x * 3 + y) % 223) : 32;
      image.words.push_back(demo::StoreWord(uint8_t(x * 4), uint8_t(y * 4), uint8_t(x + y), code));
    }
  const std::vector<uint8_t> bytes = demo::TerrainStoreBytes(std::vector<demo::StoreImage>{image});
  const auto found = hf4::TerrainImageOf(bytes, 0);
  std::vector<uint16_t> view(800 * 600, 0x7BEF);
  const long before = long(bench::AllocationCount());
  for (auto _ : state) {
    for (int n = 0; n < 60; ++n)
      hf4::DrawStoreImagePixels(view.data(), 800, 0, 0, 800, 600, 40 + (n * 97) % 720, 40 + (n * 53) % 520, *found,
                                false);
    benchmark::DoNotOptimize(view.data());
  }
  bench::ReportAllocations(state, before);
}
BENCHMARK(BM_DrawStoreImage60)->Unit(benchmark::kMicrosecond);

void BM_DrawSoldierFrames600(benchmark::State& state) {
  // A 32 x 32 figure as the soldier frames are coded: an outline run, a
  // shadow, uniform tint runs and literal runs, skips around them.
  std::vector<uint8_t> table, stream;
  for (int y = 0; y < 32; ++y) {
    const int half = 4 + (y % 16) / 2;
    const uint16_t offset = uint16_t(stream.size());
    table.push_back(uint8_t(offset));
    table.push_back(uint8_t(offset >> 8));
    auto pixels = [&](uint8_t code, int n) {
      stream.push_back(code);
      stream.push_back(uint8_t(n));
      for (int i = 0; i < n; ++i) {
        stream.push_back(uint8_t(0x21 * i));
        stream.push_back(uint8_t(0x3D - i));
      }
    };
    stream.insert(stream.end(), {0, uint8_t(16 - half - 1), 0xF9, 1});
    pixels(0xFF, half - 2);
    pixels(uint8_t(0xC1 + y % 6), 4);
    pixels(0xFF, half - 2);
    stream.insert(stream.end(), {0xF9, 1, 0xF5, uint8_t(14 - half), 0xED});
  }
  std::vector<uint8_t> data = table;
  data.insert(data.end(), stream.begin(), stream.end());
  if (!hf4::CheckRleFrame(data.data(), data.size(), 32, 32)) {
    state.SkipWithError("the figure does not pass the frame check");
    return;
  }
  const hf4::RleFrame frame{32, 32, data.data()};
  hf4::SetDisplay555(false);
  std::vector<uint16_t> view(1024 * 630, 0x7BEF);
  const hf4::RleTarget target{view.data(), 1024 * 2, 1024, 630};
  const long before = long(bench::AllocationCount());
  for (auto _ : state) {
    for (int n = 0; n < 600; ++n) {
      const int x = (n * 97) % 1000, y = (n * 53) % 610;
      if (n % 3 == 0)  // a third reach past an edge
        hf4::DrawRleTinted565(frame, x % 2 ? -12 : 1010, y, target, hf4::kRleNoFill, hf4::GetColourRemapTable(n % 56));
      else if (n % 3 == 1)
        hf4::DrawRleUnclipped(frame, std::min(x, 990), std::min(y, 597), target, 0x07E0);
      else
        hf4::DrawRleTranslucentUnclipped(frame, std::min(x, 990), std::min(y, 597), target, hf4::kRleNoFill);
    }
    benchmark::DoNotOptimize(view.data());
  }
  bench::ReportAllocations(state, before);
}
BENCHMARK(BM_DrawSoldierFrames600)->Unit(benchmark::kMicrosecond);

void BM_DrawVehiclePolygons170(benchmark::State& state) {
  // A 48 x 64 hull picture with a transparent border, as the vehicle
  // textures hold them.
  hf4::SetDisplay555(false);
  hf4::VehicleTextureSlot hull;
  hull.width = 48, hull.height = 64;
  hull.pivotX = 24, hull.pivotY = 32;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 48; ++x)
      hull.pixels.push_back(x < 3 || x > 44 ? 0xFFFF : uint16_t(0x1234 + 17 * x + 301 * y));
  std::vector<hf4::TexturedPolygon> polygons(170);
  for (hf4::TexturedPolygon& p : polygons) {
    p.texture = &hull;
    const int corners[4][2] = {{0, 0}, {47, 0}, {47, 63}, {0, 63}};
    for (int i = 0; i < 4; ++i) {
      p.vertices[size_t(i)].modelX = float(corners[i][0] - 24);
      p.vertices[size_t(i)].modelY = float(corners[i][1] - 32);
    }
  }
  std::vector<uint16_t> view(1024 * 630, 0x7BEF);
  const hf4::RasterTarget target{view.data(), 1024, 1024, 630};
  const long before = long(bench::AllocationCount());
  for (auto _ : state) {
    for (int n = 0; n < 170; ++n) {
      hf4::TexturedPolygon& p = polygons[size_t(n)];
      p.angle = 0.037f * float(n);
      hf4::RasteriseTexturedPolygon(p, float((n * 97) % 1024), float((n * 53) % 630), n >= 150 ? 1 : 0, target, false);
    }
    benchmark::DoNotOptimize(view.data());
  }
  bench::ReportAllocations(state, before);
}
BENCHMARK(BM_DrawVehiclePolygons170)->Unit(benchmark::kMicrosecond);

// ------------------------------------------------------------ commanding

// The program started on the headless back end in the demo data set, in a
// battle of the demo battle's forces on the 74 x 74 map, begun; empty
// `error` when it runs.
struct ValleyBattle {
  std::string error;
  hf4::ResourceFile programResources;
};

ValleyBattle& RunningValleyBattle() {
  static ValleyBattle* battle = [] {
    auto* b = new ValleyBattle;
    plat::UseBackend(plat::BackendKind::Headless);
    plat::headless::Reset();
    // A program of the user's own running meanwhile keeps its instance.
    ::setenv("HFKS_RUNTIME_DIR", std::filesystem::temp_directory_path().c_str(), 1);
    const std::string root = bench::Hf4DataSet("hfks-bench-commanding");
    if (root.empty() || !demo::WriteHf4Installation(root) || !demo::SealHf4Media(root)) {
      b->error = "the demo data set cannot be written";
      return b;
    }
    hf4::LoadResourceLibraryFrom(HFKS_BINARY_DIR "/wargame/resources/HFResourceDLL");
    if (!b->programResources.Load(HFKS_BINARY_DIR "/wargame/resources/HF4.rsrc")) {
      b->error = "HF4.rsrc: " + b->programResources.error();
      return b;
    }
    hf4::SetProgramResourcesForTest([b](uint32_t type, uint32_t id) { return b->programResources.Find(type, id); });
    // The demo battle's groups, both placed on the large map.
    const std::string program = root + "/Program";
    hf4::OpDefinition definition;
    if (hf4::ReadOpDefinition(program + "/Data/Battles/Crossroads.op", definition) != 1) {
      b->error = "the demo battle's definition";
      return b;
    }
    definition.mapCount = 2;
    definition.mapState[0] = -1;
    definition.mapStartOwner[0] = -1;
    definition.mapState[1] = 0;
    definition.mapStartOwner[1] = 0;
    for (auto& side : definition.placements)
      for (hf4::OpPlacement& placement : side) placement.map = 1;
    const std::string battlePath = program + "/Data/Battles/Valley.op";
    if (hf4::WriteOpDefinition(battlePath, definition) != 1) {
      b->error = "the large map's battle cannot be written";
      return b;
    }
    std::filesystem::current_path(program);
    plat::headless::UseScript(*plat::headless::ParseScript("600000 paint\n"));
    if (hf4::InitGame() != 1) {
      b->error = "the program does not start";
      return b;
    }
    hf4::GameSettingsRecord& record = *hf4::GetGameSettingsRecord();
    record.gameMode = 1;
    record.playerSide = 0;
    record.networkGame = 0;
    record.gamePath = battlePath;
    hf4::GameSettingsBlock block;
    block.playerSide = 0;
    if (hf4::NewOperationFromDefinition(hf4::CreateOperation(), battlePath, 1, block) != 1) {
      b->error = "the large map's battle does not open";
      return b;
    }
    hf4::GoToMode(hf4::kModeBattleLoading);
    for (int pass = 0; pass < 5 && hf4::GetCurrentMode() != hf4::kModeBattle; ++pass) hf4::RunMainLoopPass();
    if (hf4::GetCurrentMode() != hf4::kModeBattle || hf4::Map.columns != 74 || hf4::Sides[0].teamCount == 0) {
      b->error = "the large map's battle is not on screen";
      return b;
    }
    if (hf4::IsPopupBoxShown()) hf4::ClosePopupBox();
    record.battleStarted = 1;
    hf4::StartBattleClock();
    for (int pass = 0; pass < 1000 && hf4::BattleTime < 5; ++pass) hf4::RunMainLoopPass();
    return b;
  }();
  return *battle;
}

// The cursor moved to a screen point, as the window reports it.
void MoveCursorTo(int x, int y) {
  const auto script = plat::headless::ParseScript(std::to_string(plat::headless::Now()) + " mouse-move " +
                                                  std::to_string(x) + " " + std::to_string(y) + "\n" +
                                                  std::to_string(plat::headless::Now() + 600000) + " paint\n");
  plat::headless::UseScript(*script);
  hf4::RunMainLoopPass();
}

// The corner of the view (20 pixels in) farthest from a screen point.
void FarthestViewCorner(int x, int y, int* cx, int* cy) {
  const plat::Rect& view = hf4::GetViewGeometry().view;
  *cx = x - view.left > view.right - x ? view.left + 20 : view.right - 20;
  *cy = y - view.top > view.bottom - y ? view.top + 20 : view.bottom - 20;
}

void IgnorePick(bool) {}

void BM_FireOrderPickFrame(benchmark::State& state) {
  ValleyBattle& battle = RunningValleyBattle();
  if (!battle.error.empty()) {
    state.SkipWithError(battle.error.c_str());
    return;
  }
  hf4::Team* team = &hf4::Sides[0].teams[0];
  hf4::CenterViewOnTeam(team);
  hf4::RunMainLoopPass();
  int tx = 0, ty = 0, x = 0, y = 0;
  hf4::MapLocationToPixels(team->position.tile, team->position.subCell, tx, ty);
  FarthestViewCorner(hf4::MapToViewX(tx), hf4::MapToViewY(ty), &x, &y);
  MoveCursorTo(x, y);
  hf4::PlayerOrder* order = hf4::BuildRowOrder(team, hf4::kOrderFire);
  hf4::BeginOrderPick(order, team, hf4::kPickFireSight, 0, &IgnorePick);
  if (hf4::GetInterfaceState() != hf4::kInterfaceOrderPick) {
    state.SkipWithError("the pick does not start");
    return;
  }
  int mapX = 0, mapY = 0;
  hf4::ViewToMapPoint(x, y, &mapX, &mapY);
  int tile = 0, subCell = 0;
  hf4::MapPointToTile(mapX, mapY, &tile, &subCell);
  for (auto _ : state) {
    benchmark::DoNotOptimize(hf4::TrackOrderPick());
    hf4::EmptyDirtyList();
  }
  state.counters["distance"] = hf4::MapDistance(team->position.tile, team->position.subCell, tile, subCell, 0);
  hf4::FinishInterfaceAction();
  hf4::DeleteOrderRecord(order);
  state.SetLabel("ms budget 1");
}
BENCHMARK(BM_FireOrderPickFrame)->Unit(benchmark::kMicrosecond);

void BM_BandSelectionFrame(benchmark::State& state) {
  ValleyBattle& battle = RunningValleyBattle();
  if (!battle.error.empty()) {
    state.SkipWithError(battle.error.c_str());
    return;
  }
  // A band of 300 x 200 pixels dragged over the player's teams, the view
  // centred on them.
  hf4::CenterViewOnTeam(&hf4::Sides[0].teams[size_t(hf4::Sides[0].teamCount / 2)]);
  hf4::RunMainLoopPass();
  const plat::Rect& view = hf4::GetViewGeometry().view;
  const int x = (view.left + view.right) / 2, y = (view.top + view.bottom) / 2;
  hf4::BandSelection band(x - 150, y - 100);
  for (auto _ : state) {
    band.DrawTo(x + 150, y + 100);
    hf4::EmptyDirtyList();
  }
  state.counters["teams"] = band.Collected().count;
  state.counters["own_teams"] = hf4::Sides[0].teamCount;
  state.counters["enemy_teams"] = hf4::Sides[1].teamCount;
  state.SetLabel("ms budget 0.2");
}
BENCHMARK(BM_BandSelectionFrame)->Unit(benchmark::kMicrosecond);

// ------------------------------------------------------------ map panels

void BM_MiniMapBlendFrame(benchmark::State& state) {
  ValleyBattle& battle = RunningValleyBattle();
  hf4::MiniMapPanel* mini = hf4::GetMiniMapPanel();
  if (!battle.error.empty() || mini == nullptr) {
    state.SkipWithError(battle.error.empty() ? "no mini-map" : battle.error.c_str());
    return;
  }
  const bool shown = mini->shown;
  mini->shown = true;
  for (auto _ : state) {
    mini->Redraw(true, true);
    hf4::EmptyDirtyList();
  }
  mini->shown = shown;
  state.counters["width"] = mini->screenRect.width();
  state.counters["height"] = mini->screenRect.height();
  state.SetLabel("ms budget 0.3");
}
BENCHMARK(BM_MiniMapBlendFrame)->Unit(benchmark::kMicrosecond);

void BM_TeamBarsUnchanged(benchmark::State& state) {
  ValleyBattle& battle = RunningValleyBattle();
  if (!battle.error.empty()) {
    state.SkipWithError(battle.error.c_str());
    return;
  }
  hf4::DrawTeamBars(0, 0);
  hf4::DrawTeamBars(0, 0);
  int drawn = 0;
  for (auto _ : state) {
    hf4::DrawTeamBars(0, 0);
    drawn += hf4::TeamBarsDrawnLastPass();
  }
  state.counters["drawn"] = drawn;
  state.SetLabel("ms budget 0.02");
}
BENCHMARK(BM_TeamBarsUnchanged)->Unit(benchmark::kMicrosecond);

void BM_MapViewPanelRedraw(benchmark::State& state) {
  ValleyBattle& battle = RunningValleyBattle();
  hf4::MapViewPanel* panel = hf4::GetMapViewPanel();
  if (!battle.error.empty() || panel == nullptr) {
    state.SkipWithError(battle.error.empty() ? "no map view panel" : battle.error.c_str());
    return;
  }
  panel->shown = true;
  for (auto _ : state) {
    panel->Redraw(true);
    hf4::EmptyDirtyList();
  }
  panel->shown = false;
  state.counters["teams"] = hf4::Sides[0].teamCount + hf4::Sides[1].teamCount;
  state.SetLabel("ms budget 5");
}
BENCHMARK(BM_MapViewPanelRedraw)->Unit(benchmark::kMicrosecond);

// ------------------------------------------------------------ map layer

// The battle's map layer filled to `count` commands (6000 by default): its
// own trees, then trees and ground marks spread over the whole map.
bool FillMapLayer(int count = hf4::kMapDrawCommandCapacity) {
  hf4::SetSetting(hf4::kSetShowTrees, 1);
  const int width = hf4::Map.columns * 40, height = hf4::Map.rows * 40;
  for (int n = 0; hf4::MapDrawCommandCount() < count; ++n) {
    const bool tree = n % 3 == 0;
    hf4::AddMapDrawCommand(hf4::kTerrainSpriteSlot, tree ? 78 : 4 + n % 5, tree ? hf4::kTreeLayer : -4,
                           20 + (n * 97) % (width - 40), 20 + (n * 53) % (height - 40));
  }
  hf4::RedrawChangedMapSprites(false);
  // As the frame does when the view moves: the commands out of view are
  // passed over.
  const plat::Rect visible = hf4::GetViewGeometry().visible;
  hf4::MarkMapSpritesInView(visible.left, visible.top, visible.right, visible.bottom);
  return hf4::MapDrawCommandCount() == count;
}

void BM_CoverMovingObjects300(benchmark::State& state) {
  ValleyBattle& battle = RunningValleyBattle();
  if (!battle.error.empty() || !FillMapLayer()) {
    state.SkipWithError(battle.error.empty() ? "the map layer does not fill" : battle.error.c_str());
    return;
  }
  // Soldiers scattered over the visible part of the map.
  const plat::Rect visible = hf4::GetViewGeometry().visible;
  std::vector<hf4::ViewObject> things(300);
  for (size_t i = 0; i < things.size(); ++i) {
    hf4::ViewObject& t = things[i];
    t.kind = 1;
    t.spriteSet = hf4::kTerrainSpriteSlot;
    t.sprite[0] = 1;
    t.depth = 1;
    t.x = visible.left + int(i * 37) % std::max(visible.width(), 1);
    t.y = visible.top + int(i * 23) % std::max(visible.height(), 1);
  }
  int covered = 0;
  const long before = long(bench::AllocationCount());
  for (auto _ : state) {
    hf4::EmptyDrawList();
    for (hf4::ViewObject& t : things) hf4::CoverMovingObject(&t);
    covered = hf4::DrawListCount();
    hf4::RedrawChangedMapSprites(false);  // only resets the covering states
  }
  bench::ReportAllocations(state, before);
  hf4::EmptyDrawList();
  state.counters["covering"] = covered;
  state.SetLabel("ms budget 3");
}
BENCHMARK(BM_CoverMovingObjects300)->Unit(benchmark::kMicrosecond);

void BM_RedrawAllMapSprites6000(benchmark::State& state) {
  ValleyBattle& battle = RunningValleyBattle();
  if (!battle.error.empty() || !FillMapLayer()) {
    state.SkipWithError(battle.error.empty() ? "the map layer does not fill" : battle.error.c_str());
    return;
  }
  const long before = long(bench::AllocationCount());
  for (auto _ : state) {
    hf4::RedrawChangedMapSprites(true);
    hf4::EmptyDirtyList();
  }
  bench::ReportAllocations(state, before);
  state.counters["commands"] = hf4::MapDrawCommandCount();
  state.SetLabel("ms budget 30");
}
BENCHMARK(BM_RedrawAllMapSprites6000)->Unit(benchmark::kMicrosecond);
void BM_StepAndDrawEffects60(benchmark::State& state) {
  ValleyBattle& battle = RunningValleyBattle();
  if (!battle.error.empty()) {
    state.SkipWithError(battle.error.c_str());
    return;
  }
  hf4::EffectStore& store = hf4::EffectStore::Get();
  if (!store.loaded()) {
    state.SkipWithError("no effect data");
    return;
  }
  // The demo's smoke screen: 64 x 64 frames of transparent, shaded and
  // blended pixels, looping while it waits out its (here endless) time.
  const plat::Rect& visible = hf4::GetViewGeometry().visible;
  for (int n = 0; n < 60; ++n)
    store.SpawnEffect(39, visible.left + 40 + (n * 97) % std::max(1, visible.width() - 80),
                      visible.top + 40 + (n * 53) % std::max(1, visible.height() - 80), float(hf4::BattleTime), 1e9f, 0);
  const long before = long(bench::AllocationCount());
  for (auto _ : state) {
    hf4::StepAndDrawEffects(hf4::GetBattleViewPort(), 1.0f);
    hf4::EmptyDirtyList();
  }
  bench::ReportAllocations(state, before);
  state.counters["instances"] = double(store.InstanceCount());
  // Their time is up: the instances end and are freed.
  hf4::StepAndDrawEffects(nullptr, 2e9f);
  state.SetLabel("ms budget 2");
}
BENCHMARK(BM_StepAndDrawEffects60)->Unit(benchmark::kMicrosecond);

// ------------------------------------------------------------ whole frame

// A whole frame of the battle view as the frame loop draws it: the view
// updated (`UpdateBattleView`), composed with the present of its dirty
// rectangles to the screen (`ComposeBattleFrame`), and the pass's changes
// shown in the window. A crowd of 2 x 150 soldiers and 40 vehicles stands in
// the view's part of the 74 x 74 map, over 3000 map commands. It replaces the
// battle's own units, so it runs last.
void BM_WholeBattleFrameCrowd(benchmark::State& state) {
  ValleyBattle& battle = RunningValleyBattle();
  if (!battle.error.empty()) {
    state.SkipWithError(battle.error.c_str());
    return;
  }
  const plat::Rect& view = hf4::GetViewGeometry().view;
  if (!bench::FillWithCrowd(view.width() / 40, view.height() / 40)) {
    state.SkipWithError("the battle has no rifle team or no vehicle team to copy");
    return;
  }
  hf4::ClearMapDrawCommands();
  if (!FillMapLayer(3000)) {
    state.SkipWithError("the map layer does not fill");
    return;
  }
  // Two frames first: the first after the crowd came draws the whole view.
  for (int i = 0; i < 2; ++i) {
    hf4::UpdateBattleView();
    hf4::ComposeBattleFrame();
    hf4::PresentDisplayChanges();
  }
  const int wholeBefore = hf4::FullFrameCount();
  const long before = long(bench::AllocationCount());
  for (auto _ : state) {
    hf4::UpdateBattleView();
    hf4::ComposeBattleFrame();
    hf4::PresentDisplayChanges();
  }
  bench::ReportAllocations(state, before);
  int inView = 0;
  for (const hf4::BattleSide& side : hf4::Sides)
    for (const hf4::Soldier& soldier : side.soldiers) {
      int x = 0, y = 0;
      hf4::MapLocationToPixels(soldier.tile, soldier.subCell, x, y);
      inView += hf4::GetViewGeometry().visible.Contains(x, y) ? 1 : 0;
    }
  state.counters["soldiers_in_view"] = inView;
  state.counters["view_width"] = view.width();
  state.counters["view_height"] = view.height();
  // What the frame draws of them: the soldiers' and vehicles' draw items
  // with the map commands that cover them.
  hf4::EmptyDrawList();
  hf4::AddSoldierDrawItems();
  hf4::AddVehicleDrawItems();
  state.counters["unit_items"] = hf4::DrawListCount();
  hf4::EmptyDrawList();
  state.counters["commands"] = hf4::MapDrawCommandCount();
  // Frames that presented the whole view instead of their dirty rectangles.
  state.counters["whole_view_frames"] = hf4::FullFrameCount() - wholeBefore;
  state.SetLabel("ms budget 8");
}
BENCHMARK(BM_WholeBattleFrameCrowd)->Unit(benchmark::kMicrosecond);

}  // namespace
