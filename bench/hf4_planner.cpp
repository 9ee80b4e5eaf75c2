// The planner's step (PlannerTick(1), once per battle clock step) over ten
// minutes of the full-roster demo battle (fifteen squads against fourteen and
// a heavy tank on the 74 x 74 demo map) with every Allied team under a
// player's move order across the map, given again whenever one is carried out.
//   Budget: 3 ms p99 per call, the time spent in the battle's yield points
//   left out (the planner's own counter figures, read from the machine's
//   monotonic clock: counters mean_us, p99_us, max_us); heap use flat across
//   planner turns (counter heap_growth_bytes: the heap's growth from the end
//   of the first minute to the end).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/hf4_demo_battle.h"
#include "wargame/harness/battle_harness.h"
#include "wargame/tasks/grid_cells.h"
#include "wargame/tasks/task_layer.h"
#include "wargame/tasks/task_neighbours.h"
#include "wargame/tasks/team_control.h"

namespace {

constexpr int kTenMinutes = 6000;  // clock steps of one tenth of a second

// The full-roster scenario with a time limit past the ten minutes.
std::string Scenario() {
  static const std::string path = [] {
    const std::string root = bench::Hf4DataSet("hfks-bench-planner");
    if (root.empty()) return std::string();
    std::ifstream in(root + "/Scenarios/fullroster.txt");
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    const size_t at = s.find("timer 100\n");
    if (at == std::string::npos) return std::string();
    s.replace(at, 10, "timer 9000\n");
    const std::string out = root + "/Scenarios/plannerbench.txt";
    std::ofstream(out) << s;
    return out;
  }();
  return path;
}

// The harness's counter follows the virtual clock, which stands still inside a
// clock step (so that traces repeat); the benchmark times the planner with
// the machine's monotonic clock instead, in nanoseconds.
uint64_t SteadyNanoseconds() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

hf4::TaskNeighbours WithSteadyCounter(hf4::TaskNeighbours n) {
  n.shell.counterTicks = SteadyNanoseconds;
  return n;
}

size_t HeapInUse() { return mallinfo2().uordblks; }

// Every Allied team without a move order is ordered across the map on its
// row: east of the middle when it stands west of it, else west.
void OrderAlliesAcross() {
  for (hf4::TeamControl* r = hf4::FirstTeamControl(); r; r = r->nextAll) {
    if (!r->commandsTeam || r->side != 0 || !r->position || !r->position->HasCell()) continue;
    if (r->task && r->task->kind == hf4::kTaskMoveOrder) continue;
    const int column = r->position->column < hf4::GridColumns / 2 ? hf4::GridColumns * 3 / 4 : hf4::GridColumns / 4;
    if (hf4::TeamTask* order = hf4::NewMoveOrderTask(r, column, r->position->row, 0, -1, 0, 1, 5))
      hf4::TeamControl_SetPlayerOrder(r, order);
  }
}

void BM_PlannerTick(benchmark::State& state) {
  const std::string scenario = Scenario();
  if (scenario.empty()) {
    state.SkipWithError("the demo data set cannot be written");
    return;
  }
  hf4::harness::HarnessOptions options;
  options.steps = 1 << 30;
  std::string out, err;
  hf4::harness::BattleSession session;
  if (session.Open(scenario, options, out, err) != 0) {
    state.SkipWithError(err.c_str());
    return;
  }
  // Ends before the session does, whose own bindings it stands over.
  std::optional<hf4::ScopedNeighbours> steadyCounter(std::in_place, WithSteadyCounter(hf4::Neighbours()));
  constexpr double perTick = 1e-3;  // microseconds per nanosecond
  std::vector<double> times;
  times.reserve(kTenMinutes);
  size_t heapAfterFirstMinute = 0;
  int16_t lastTurn = hf4::PlannerTurn();
  int turns = 0;
  for (auto _ : state) {
    OrderAlliesAcross();
    if (!session.Step()) {
      state.SkipWithError("the battle ended before its ten minutes");
      break;
    }
    const double us = hf4::Planner.lastTicks * perTick;
    times.push_back(us);
    state.SetIterationTime(us / 1e6);
    if (hf4::PlannerTurn() != lastTurn) {
      lastTurn = hf4::PlannerTurn();
      if (++turns == 6) heapAfterFirstMinute = HeapInUse();
    }
  }
  const size_t heapAtEnd = HeapInUse();
  steadyCounter.reset();
  session.Finish(out, err);
  if (times.empty()) return;
  bench::ReportCallTimes(state, times);
  state.counters["turns"] = turns;
  state.counters["heap_growth_bytes"] =
      static_cast<double>(heapAtEnd) - static_cast<double>(heapAfterFirstMinute);
}
BENCHMARK(BM_PlannerTick)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(kTenMinutes);

}  // namespace
