// On the battle screen of the demo battle at 1024 x 768 (the whole program
// on the headless back end): the log panel redrawn after one new message
// with its 20 row slots filled (budget 0.2 ms; the post itself untimed);
// the hover pick over 2 x 150 soldiers and 40 vehicles with the cursor on
// the one searched last (budget 0.05 ms); the steady repaint, which copies
// the view and the band below it to the screen (budget: within 2x of
// BM_BlitOpaque/1024/768 of bench/hf4_blits.cpp, the same bytes); the
// repaint with the present of what it changed that ends a pass of the frame
// loop; and the present of the whole screen, measured alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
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
#include "wargame/battle_view/view_pools.h"
#include "wargame/battle_view/view_surfaces.h"
#include "wargame/shell/pixel_formats.h"

namespace {

using plat::Rect;

// The demo battle on the battle screen at 1024 x 768, entered once for the
// program as the player enters it (the whole program, headless, on its
// virtual clock); the benchmarks below share it.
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
  bench::ReportAllocations(state, before);
  const int64_t pixels = int64_t(copies.view.width()) * copies.view.height() +
                         (copies.whole ? 0 : int64_t(copies.band.width()) * copies.band.height());
  state.SetBytesProcessed(int64_t(state.iterations()) * pixels * 2);
}
BENCHMARK(BM_RepaintBattleScreen1024)->Unit(benchmark::kMicrosecond);

// The repaint and then the present that ends a pass of the frame loop: only
// the rectangles drawn into the screen since the last present go to the
// window (here the headless back end's frame copy).
void BM_RepaintAndPresentBattleScreen1024(benchmark::State& state) {
  if (BattleScreenOrSkip(state) == nullptr) return;
  hf4::PresentDisplayChanges();
  for (auto _ : state) {
    hf4::RepaintBattleScreen();
    hf4::PresentDisplayChanges();
  }
}
BENCHMARK(BM_RepaintAndPresentBattleScreen1024)->Unit(benchmark::kMicrosecond);

// The whole screen shown in the window (here the headless back end's frame
// copy), as after a change of mode: what a present of everything costs.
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

void BM_HoverPickCrowd(benchmark::State& state) {
  if (BattleScreenOrSkip(state) == nullptr) return;
  if (!bench::FillWithCrowd(hf4::Map.columns, hf4::Map.rows)) {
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
  bench::ReportAllocations(state, before);
  hf4::ClearCursorOffset();
}
BENCHMARK(BM_HoverPickCrowd)->Unit(benchmark::kMicrosecond);

}  // namespace
