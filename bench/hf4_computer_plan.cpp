// The computer plan's two heavy stages on the full-roster demo battle
// (fifteen squads against fourteen and a heavy tank on Valley), taken once
// the battle has run to its ten-second limit: one stage-2 call, which weighs 12 candidate
// cells each by a side-wide hypothetical assignment, and one stage-3 call,
// which walks the way to 300 candidate cells and chooses the target; and,
// for the planner's budget, one stage-1 call, which scores every cell.
//   Budget: stage 2 under 3 ms a call, stage 3 under 1 ms a call
//   (counters mean_us, p99_us, max_us).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/hf4_demo_battle.h"
#include "wargame/tasks/grid_cells.h"
#include "wargame/tasks/routes.h"
#include "wargame/tasks/task_layer.h"
#include "wargame/tasks/team_control.h"

namespace {

constexpr int kWeighed = 12;
constexpr int kWalked = 300;

// The first Axis battle team that can move and stands on the grid.
hf4::TeamControl* AxisTeam() {
  for (hf4::TeamControl* r = hf4::FirstTeamControl(); r; r = r->nextAll)
    if (r->commandsTeam && r->side == 1 && r->mobility != 0 && r->position && r->position->HasCell()) return r;
  return nullptr;
}

// A fresh plan at the stage with `count` candidate cells of the grid, from
// the team's row on.
void PreparePlan(hf4::TeamControl* team, int stage, int count) {
  hf4::TeamControl_EndOrder(team, 2);
  team->task.reset(hf4::NewComputerPlanTask(team));
  team->task->caution = 1;
  const int cells = hf4::GridColumns * hf4::GridRows;
  const int first = team->position->row * hf4::GridColumns;
  for (int k = std::min(count, cells) - 1; k >= 0; --k) {
    const int c = (first + k) % cells;
    hf4::GridPos p;
    p.InitCell(c % hf4::GridColumns, c / hf4::GridColumns, -1);
    hf4::NewCellEntry(team->task->candidates, p);
  }
  team->task->stage = static_cast<int16_t>(stage);
  hf4::BuildPlanRouteRequest(team);
}

void RunStage(benchmark::State& state, int stage, int count) {
  static const std::string dataSet = bench::Hf4DataSet("hfks-bench-computer-plan");
  bench::OpenScenario battle(dataSet, "fullroster.txt");
  if (!battle.opened) {
    state.SkipWithError(battle.error.c_str());
    return;
  }
  while (battle.session->Step()) {
  }
  hf4::TeamControl* team = AxisTeam();
  if (!team) {
    state.SkipWithError("no Axis team can move");
    return;
  }
  std::vector<double> times;
  for (auto _ : state) {
    state.PauseTiming();
    PreparePlan(team, stage, count);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<hf4::TeamTask> result(hf4::RunComputerPlan(team));
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    times.push_back(us);
    state.SetIterationTime(us / 1e6);
  }
  hf4::TeamControl_EndOrder(team, 2);
  bench::ReportCallTimes(state, times);
}

void BM_ScoreCandidateCells(benchmark::State& state) { RunStage(state, 1, 0); }
void BM_WeighEngagements(benchmark::State& state) { RunStage(state, 2, kWeighed); }
void BM_WeighRoutes(benchmark::State& state) { RunStage(state, 3, kWalked); }
BENCHMARK(BM_ScoreCandidateCells)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(200);
BENCHMARK(BM_WeighEngagements)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(200);
BENCHMARK(BM_WeighRoutes)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(200);

}  // namespace
