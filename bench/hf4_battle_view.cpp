// The battle view's per-frame work on a 5-6-5 display: the draw list taking
// 5000 items of a realistic depth mix (0-3, 9, 150, 200, 360) in drawing
// order (budget 1 ms); MergeRects over 200 typical dirty rectangles (budget
// 0.2 ms) and 1500 worst-case ones (budget 5 ms); DrawStoreImage of 60
// images of 64 x 64 with mixed blend codes (budget 1 ms); 150 rotated hull
// and turret polygons of about 48 x 64 and 20 translucent ones into a
// 1024 x 630 view (budget 2 ms). Each case counts
// the heap allocations of its loop, which must stay 0 a frame.
//
// On the battle screen of the demo battle at 1024 x 768 (the whole program
// on the headless back end): the log panel redrawn after one new message
// with its 20 row slots filled (budget 0.2 ms; the post itself untimed);
// the hover pick over 2 x 150 soldiers and 40 vehicles with the cursor on
// the one searched last (budget 0.05 ms); the steady repaint, which copies
// the view and the band below it to the screen (budget: within 2x of
// BM_BlitOpaque/1024/768 of bench/hf4_blits.cpp, the same bytes); and the
// present of the whole screen that each copy onto it makes, measured alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/hf4_demo_battle.h"
#include "bench/support/allocation_count.h"
#include "platform/backends/headless/headless.h"
#include "platform/video/backend.h"
#include "tools/lib/demo_hf4_install.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/Tools/resource_file.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_view/battle_panels.h"
#include "wargame/battle_view/battle_screen.h"
#include "wargame/battle_view/message_log.h"
#include "wargame/battle_view/soldier_sprites.h"
#include "wargame/battle_view/unit_picking.h"
#include "wargame/battle_view/vehicle_display.h"
#include "wargame/campaign/battle_prep.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/shell/display_device.h"
#include "wargame/shell/display_glue.h"
#include "wargame/shell/main_loop.h"
#include "wargame/shell/popup_box.h"
#include "wargame/shell/screens.h"
#include "wargame/shell/settings.h"
#include "wargame/shell/window.h"
#include "tools/lib/hf4_terrain_store_writer.h"
#include "wargame/battle_view/blend_codes.h"
#include "wargame/battle_view/dirty_rects.h"
#include "wargame/battle_view/rle_sprites.h"
#include "wargame/battle_view/draw_list.h"
#include "wargame/battle_view/terrain_store.h"
#include "wargame/battle_view/vehicle_textures.h"
#include "wargame/battle_view/view_pools.h"
#include "wargame/battle_view/view_surfaces.h"
#include "wargame/shell/pixel_formats.h"

namespace {

using plat::Rect;

// Allocations per iteration of the loop just run; any is an error.
void ReportAllocations(benchmark::State& state, long before) {
  const long allocations = long(bench::AllocationCount()) - before;
  state.counters["allocs_per_frame"] =
      benchmark::Counter(double(allocations) / double(std::max<int64_t>(state.iterations(), 1)));
  if (allocations != 0) state.SkipWithError("the frame's work allocated");
}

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
  ReportAllocations(state, before);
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
  ReportAllocations(state, before);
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
  ReportAllocations(state, before);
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
  ReportAllocations(state, before);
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
  ReportAllocations(state, before);
}
BENCHMARK(BM_DrawVehiclePolygons170)->Unit(benchmark::kMicrosecond);

// The demo battle on the battle screen at 1024 x 768, entered once for the
// program as the player enters it (the whole program, headless, on its
// virtual clock); the benchmarks below share it and run after the others.
struct DemoBattleScreen {
  hf4::ResourceFile resources;
  std::string error;
  bool ready = false;

  DemoBattleScreen() {
    const std::string root = bench::Hf4DataSet("hf4_battle_screen");
    if (root.empty() || !demo::WriteHf4Installation(root) || !demo::SealHf4Media(root)) {
      error = "the demo data set cannot be written";
      return;
    }
    plat::UseBackend(plat::BackendKind::Headless);
    plat::headless::Reset();
    hf4::LoadResourceLibraryFrom(HFKS_BINARY_DIR "/wargame/resources/HFResourceDLL");
    if (!resources.Load(HFKS_BINARY_DIR "/wargame/resources/HF4.rsrc")) {
      error = "no program resources";
      return;
    }
    hf4::SetProgramResourcesForTest([this](uint32_t type, uint32_t id) { return resources.Find(type, id); });
    std::filesystem::current_path(root + "/Program");
    plat::headless::UseScript(*plat::headless::ParseScript("600000 paint\n"));
    if (hf4::InitGame() != 1) {
      error = "start-up";
      return;
    }
    // The demo's map is smaller than the screen: the size is kept all the
    // same (the view is black beyond the map).
    hf4::SetDisplaySettingNumber(hf4::kSetScreenX, 1024);
    hf4::SetDisplaySettingNumber(hf4::kSetScreenY, 768);
    hf4::SetBattleFitForTest([](int, int) { return true; });
    hf4::GameSettingsRecord& record = *hf4::GetGameSettingsRecord();
    record.gameMode = 1;
    record.playerSide = 0;
    record.networkGame = 0;
    record.gamePath = root + "/Program/Data/Battles/Meeting.op";
    hf4::GameSettingsBlock block;
    block.playerSide = 0;
    if (hf4::NewOperationFromDefinition(hf4::CreateOperation(), record.gamePath, 1, block) != 1) {
      error = "the demo battle's operation";
      return;
    }
    hf4::GoToMode(hf4::kModeBattleLoading);
    for (int pass = 0; pass < 5 && hf4::GetCurrentMode() != hf4::kModeBattle; ++pass) hf4::RunMainLoopPass();
    if (hf4::GetCurrentMode() != hf4::kModeBattle || hf4::GetDisplayRect().width() != 1024) {
      error = "the demo battle at 1024 x 768";
      return;
    }
    hf4::ClosePopupBox();
    hf4::RepaintBattleScreen();  // the first repaint draws everything
    ready = true;
  }
};

DemoBattleScreen* BattleScreenOrSkip(benchmark::State& state) {
  static DemoBattleScreen screen;
  if (!screen.ready) {
    state.SkipWithError(screen.error.c_str());
    return nullptr;
  }
  return &screen;
}

void BM_RepaintBattleScreen1024(benchmark::State& state) {
  if (BattleScreenOrSkip(state) == nullptr) return;
  const hf4::RepaintCopies copies = hf4::PlanRepaintCopies();
  const long before = long(bench::AllocationCount());
  for (auto _ : state) hf4::RepaintBattleScreen();
  ReportAllocations(state, before);
  const int64_t pixels = int64_t(copies.view.width()) * copies.view.height() +
                         (copies.whole ? 0 : int64_t(copies.band.width()) * copies.band.height());
  state.SetBytesProcessed(int64_t(state.iterations()) * pixels * 2);
}
BENCHMARK(BM_RepaintBattleScreen1024)->Unit(benchmark::kMicrosecond);

// Each copy onto the screen shows the whole screen in the window (here the
// headless back end's frame copy): the share of the figures above and below
// that is the platform's, not the battle screen's.
void BM_PresentBattleScreen1024(benchmark::State& state) {
  if (BattleScreenOrSkip(state) == nullptr) return;
  for (auto _ : state) hf4::PresentPrimarySurface();
}
BENCHMARK(BM_PresentBattleScreen1024)->Unit(benchmark::kMicrosecond);

// Each iteration posts one message (untimed: it also draws the latest-
// message line) and times the log panel's redraw that follows it in the
// normal layout; with the rows' 20 cache slots filled beforehand, the rows
// that shift up are copied and only the row the newest message leaves for
// is rendered.
void BM_LogPanelAfterOneMessage(benchmark::State& state) {
  if (BattleScreenOrSkip(state) == nullptr) return;
  if (hf4::IsBattleLayoutExpanded()) hf4::LayoutBattleView(true);
  hf4::Team* team = hf4::Sides[0].teams.empty() ? nullptr : &hf4::Sides[0].teams[0];
  for (int i = 0; i < 40; ++i) {
    hf4::PostTeamLogMessage(team, "Moving to the hedge", i % 5);
    hf4::RefreshLogPanel(false, false);
  }
  // The post's own redraw is left to the loop.
  hf4::SetLogPanelRedrawHook([] {});
  const hf4::LogRowCounts start = hf4::GetLogRowCounts();
  int i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    hf4::PostTeamLogMessage(team, "Under fire!", ++i % 5);
    state.ResumeTiming();
    hf4::RefreshLogPanel(false, false);
  }
  hf4::SetLogPanelRedrawHook([] { hf4::RefreshLogPanel(false, false); });
  const hf4::LogRowCounts end = hf4::GetLogRowCounts();
  const double n = double(std::max<int64_t>(state.iterations(), 1));
  state.counters["rendered_rows"] = double(end.rendered - start.rendered) / n;
  state.counters["copied_rows"] = double(end.copied - start.copied) / n;
  if (end.copied == start.copied) state.SkipWithError("the log panel was not redrawn");
}
BENCHMARK(BM_LogPanelAfterOneMessage)->Unit(benchmark::kMicrosecond);

// A crowd in place of the demo's units: per side 15 rifle teams of 10 men
// and 20 vehicle teams, copied from the demo's own records and spread over
// the map up to four to a tile, apart from the other side's last vehicle,
// which stands alone in the map's far corner; the battle's soldier and
// vehicle views are made anew for them. The demo's units do not come back
// (this runs last).
bool FillWithCrowd() {
  const hf4::Team* rifles = nullptr;
  const hf4::Team* crew = nullptr;
  for (const hf4::BattleSide& s : hf4::Sides)
    for (const hf4::Team& t : s.teams) {
      if (t.forceData.vehicle >= 0 && size_t(t.forceData.vehicle) < s.vehicles.size()) {
        if (crew == nullptr) crew = &t;
      } else if (t.forceData.member[0] >= 0 && rifles == nullptr) {
        rifles = &t;
      }
    }
  if (rifles == nullptr || crew == nullptr) return false;
  const hf4::Soldier man = hf4::Sides[size_t(rifles->side)].soldiers[size_t(rifles->forceData.member[0])];
  const hf4::Vehicle vehicle = hf4::Sides[size_t(crew->side)].vehicles[size_t(crew->forceData.vehicle)];
  const hf4::Team rifleTeam = *rifles, vehicleTeam = *crew;
  const int columns = hf4::Map.columns, rows = hf4::Map.rows;
  if (columns < 6 || rows < 6) return false;
  std::array<hf4::BattleSide, 2> crowd;
  // The tiles outside the corner's 3 x 3, each with four spots.
  std::vector<std::pair<int16_t, uint8_t>> spots;
  for (const int subCell : {0, 5, 10, 15})
    for (int row = 0; row < rows; ++row)
      for (int column = 0; column < columns; ++column)
        if (row < rows - 3 || column < columns - 3)
          spots.push_back({int16_t(row * columns + column), uint8_t(subCell)});
  size_t spot = 0;
  auto next = [&] { return spots[spot++ % spots.size()]; };
  for (int side = 0; side < 2; ++side) {
    hf4::BattleSide& s = crowd[size_t(side)];
    for (int t = 0; t < 15; ++t) {
      hf4::Team team = rifleTeam;
      team.index = int16_t(t);
      team.side = int8_t(side);
      team.state = 0;
      team.spottedLevel = 1;
      for (int m = 0; m < 10; ++m) {
        hf4::Soldier soldier = man;
        soldier.index = int16_t(s.soldiers.size());
        soldier.side = int8_t(side);
        soldier.team = int16_t(t);
        soldier.teamSlot = uint8_t(m);
        soldier.status = 0;
        soldier.healthState = 0;
        const auto [tile, subCell] = next();
        soldier.tile = tile;
        soldier.subCell = subCell;
        team.forceData.member[size_t(m)] = soldier.index;
        s.soldiers.push_back(soldier);
      }
      s.teams.push_back(team);
    }
    for (int v = 0; v < 20; ++v) {
      hf4::Team team = vehicleTeam;
      team.index = int16_t(s.teams.size());
      team.side = int8_t(side);
      team.state = 0;
      team.spottedLevel = 1;
      team.forceData.member.fill(-1);
      team.forceData.vehicle = int16_t(v);
      hf4::Vehicle copy = vehicle;
      copy.index = int8_t(v);
      copy.side = int8_t(side);
      copy.team = team.index;
      copy.crewPost.fill(-1);
      const std::pair<int16_t, uint8_t> corner{int16_t((rows - 2) * columns + columns - 2), uint8_t(5)};
      const auto [tile, subCell] = side == 1 && v == 19 ? corner : next();
      copy.position.tile = tile;
      copy.position.subCell = subCell;
      s.vehicles.push_back(copy);
      s.teams.push_back(team);
    }
    s.soldierCount = int16_t(s.soldiers.size());
    s.teamCount = int16_t(s.teams.size());
    s.vehicleCount = uint8_t(s.vehicles.size());
  }
  hf4::ResetPickState();
  hf4::CreateVehicleDisplayObjects();  // releases the demo's vehicle views
  hf4::Sides = std::move(crowd);
  hf4::CreateSoldierViewTable();
  hf4::CreateSoldierViewObjects();
  hf4::CreateVehicleDisplayObjects();
  hf4::GetViewGeometry().visible = Rect::XYWH(0, 0, hf4::GetViewGeometry().view.width(),
                                               hf4::GetViewGeometry().view.height());
  return true;
}

void BM_HoverPickCrowd(benchmark::State& state) {
  if (BattleScreenOrSkip(state) == nullptr) return;
  if (!FillWithCrowd()) {
    state.SkipWithError("the demo battle has no rifle team or no vehicle team to copy");
    return;
  }
  // The other side's last vehicle: every team is tried before it.
  const hf4::BattleSide& enemy = hf4::Sides[size_t(1 - hf4::GetGameSettingsRecord()->playerSide)];
  const hf4::ViewObject* last = hf4::GetVehicleViewObject(&enemy.vehicles.back());
  if (last == nullptr) {
    state.SkipWithError("no view of the last vehicle");
    return;
  }
  int32_t cx = 0, cy = 0;
  hf4::ClearCursorOffset();
  hf4::GetCursorPosition(&cx, &cy);
  hf4::SetCursorOffset(int16_t(hf4::MapToViewX(last->x) - cx), int16_t(hf4::MapToViewY(last->y) - cy));
  hf4::UpdateHoverPick();
  if (hf4::HoveredObject() != last) {
    state.SkipWithError("the cursor is not on the last vehicle");
    return;
  }
  const long before = long(bench::AllocationCount());
  for (auto _ : state) {
    hf4::ResetPickState();  // no hovered team to try first
    hf4::UpdateHoverPick();
    benchmark::DoNotOptimize(hf4::HoveredObject());
  }
  ReportAllocations(state, before);
  hf4::ClearCursorOffset();
}
BENCHMARK(BM_HoverPickCrowd)->Unit(benchmark::kMicrosecond);

}  // namespace
