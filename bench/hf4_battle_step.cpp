// One battle clock step of the full-roster demo scenario (fifteen squads a
// side on the 74 x 74 demo map) with every team of both sides ordered to run
// across the map, from the seeded headless battle harness, and the
// battle-start placement of its fifteen teams a side.
//   Battle step: budget 2 ms mean, 2 ms p99 and 5 ms for the slowest step
//   on one core. Only the game's step is timed, the planner's call and the
//   battle tick (the harness's events, trace and bookkeeping are not); the iteration time is the tick's wall time,
//   and the counters give the mean, p99 and maximum of the ticks' wall time
//   and of the thread's processor time (the latter steady on a busy machine).
//   Battle-start placement of 15 teams a side: budget 50 ms.
//   The planner's battle start (zones, scoring, sector tally, the teams'
//   cells and thirty objective groups): budget 50 ms.
//   Clock step (RunClockStep over the same battles, the planner a fake that
//   does nothing): the clock's own work (due test, measurement, the two
//   deferred-end passes, the empty drain and purge) within 0.05 ms beyond
//   the battle tick (counter own_mean_us), the whole step within the 2 ms
//   of the battle step.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/hf4_demo_battle.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_view/battle_clock.h"
#include "wargame/battle_view/battle_lifecycle.h"
#include "wargame/battle_view/battle_screen_parts.h"
#include "wargame/battle_view/order_queue.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/combat/change_hooks.h"
#include "wargame/combat/team_placement.h"
#include "wargame/combat/team_routes.h"
#include "wargame/harness/battle_harness.h"
#include "wargame/tasks/task_layer.h"
#include "wargame/tasks/team_control.h"
#include "wargame/shell/main_loop.h"
#include "wargame/shell/services_battle.h"

namespace {

// The demo data set in a folder of its own, with the resource library the
// build made; empty when it cannot be written.
const std::string& DataSet() {
  static const std::string root = bench::Hf4DataSet("hfks-bench-battle");
  return root;
}

// Every team runs to a few tiles short of the map's middle: the sides meet
// and shoot it out.
void OrderEveryTeamToMeet() { bench::OrderEveryTeamTo(hf4::Map.columns / 2 - 3, hf4::Map.columns / 2 + 3); }

// Twenty whole battles (the scenario's timer ends each after 100 steps), so
// that two builds are compared over the same steps.
constexpr int kBenchSteps = 2000;

// The thread's processor time in microseconds.
double ThreadMicros() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// The mean, p99 and maximum of `times` (sorted in place) as counters NAME_mean_us, ...
void StepCounters(benchmark::State& state, const std::string& prefix, std::vector<double>& times) {
  if (times.empty()) return;
  std::sort(times.begin(), times.end());
  double sum = 0;
  for (double t : times) sum += t;
  state.counters[prefix + "mean_us"] = sum / static_cast<double>(times.size());
  state.counters[prefix + "p99_us"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
  state.counters[prefix + "max_us"] = times.back();
}

void RunBattleSteps(benchmark::State& state, void (*order)(), const char* scenarioFile = "fullroster.txt") {
  if (DataSet().empty()) {
    state.SkipWithError("the demo data set cannot be written");
    return;
  }
  std::vector<double> wall, cpu;
  std::chrono::steady_clock::time_point wallStart;
  double cpuStart = 0, lastWall = 0;
  hf4::harness::HarnessOptions options;
  options.steps = 1 << 30;
  options.aroundTick = [&](int, bool after) {
    if (!after) {
      cpuStart = ThreadMicros();
      wallStart = std::chrono::steady_clock::now();
      return;
    }
    const auto wallStop = std::chrono::steady_clock::now();
    const double cpuStop = ThreadMicros();
    lastWall = std::chrono::duration<double, std::micro>(wallStop - wallStart).count();
    wall.push_back(lastWall);
    cpu.push_back(cpuStop - cpuStart);
  };
  std::string out, err;
  auto session = std::make_unique<hf4::harness::BattleSession>();
  const std::string scenario = DataSet() + "/Scenarios/" + scenarioFile;
  if (session->Open(scenario, options, out, err) != 0) {
    state.SkipWithError(err.c_str());
    return;
  }
  order();
  int battles = 1;
  bool ended = false;
  for (auto _ : state) {
    if (ended) {
      // The battle ended at its time limit: start it again (not timed).
      session->Finish(out, err);
      session = std::make_unique<hf4::harness::BattleSession>();
      session->Open(scenario, options, out, err);
      order();
      ++battles;
    }
    lastWall = 0;
    ended = !session->Step();
    state.SetIterationTime(lastWall / 1e6);
  }
  session->Finish(out, err);
  StepCounters(state, "", wall);
  StepCounters(state, "cpu_", cpu);
  state.counters["battles"] = battles;
}
void BM_BattleStep(benchmark::State& state) { RunBattleSteps(state, &bench::OrderEveryTeamAcross); }
BENCHMARK(BM_BattleStep)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(kBenchSteps);

// The same fifteen squads a side meeting in the middle and firing.
//   Budget: 2 ms mean.
void BM_FirefightStep(benchmark::State& state) { RunBattleSteps(state, &OrderEveryTeamToMeet); }
BENCHMARK(BM_FirefightStep)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(kBenchSteps);

// Fifteen tanks a side driving at each other and firing (the `armour`
// scenario, whose own orders send them).
//   Budget: 2 ms mean.
void BM_ArmourStep(benchmark::State& state) {
  RunBattleSteps(state, [] {}, "armour.txt");
}
BENCHMARK(BM_ArmourStep)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(kBenchSteps);

// RunClockStep on a battle the harness opened: every neighbour of the
// battle's life cycle does nothing but the battle tick (timed apart), the
// empty order drain and purge and the clock, which moves one period a step.
void BM_ClockStep(benchmark::State& state) {
  if (DataSet().empty()) {
    state.SkipWithError("the demo data set cannot be written");
    return;
  }
  hf4::BattleLifecycleServices services = hf4::IdleBattleLifecycleServices();
  uint32_t now = 1000;
  double tickWall = 0;
  services.clockMs = [&] { return now; };
  services.prepareNextBattle = [](hf4::Operation*) { return 1; };
  services.drainOrders = &hf4::DrainOrderQueue;
  services.purgeOrders = &hf4::PurgeOrders;
  services.battleTick = [&](hf4::Operation* operation, int16_t batch) {
    const auto start = std::chrono::steady_clock::now();
    hf4::BattleTick(operation, batch);
    tickWall = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  };
  hf4::ScopedBattleLifecycleServices scope(services);
  hf4::harness::HarnessOptions options;
  std::string out, err;
  const std::string scenario = DataSet() + "/Scenarios/fullroster.txt";
  std::unique_ptr<hf4::harness::BattleSession> session;
  const auto open = [&] {
    if (session) session->Finish(out, err);
    session = std::make_unique<hf4::harness::BattleSession>();
    if (session->Open(scenario, options, out, err) != 0) return false;
    bench::OrderEveryTeamAcross();
    hf4::ResetBattleLifecycle();
    hf4::BattleClockBase = 1;
    hf4::StartBattleSimulation();
    hf4::StartBattleClock();
    return true;
  };
  if (!open()) {
    state.SkipWithError(err.c_str());
    return;
  }
  std::vector<double> wall, own;
  int battles = 1;
  for (auto _ : state) {
    if (hf4::BattleEndRequest) {
      state.PauseTiming();
      open();
      ++battles;
      state.ResumeTiming();
    }
    now = hf4::GetBattleClock()->nextDue;
    tickWall = 0;
    const auto start = std::chrono::steady_clock::now();
    hf4::RunClockStep();
    const double stepWall = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(stepWall / 1e6);
    wall.push_back(stepWall);
    own.push_back(stepWall - tickWall);
  }
  session->Finish(out, err);
  hf4::ResetBattleLifecycle();
  StepCounters(state, "", wall);
  StepCounters(state, "own_", own);
  state.counters["battles"] = battles;
}
BENCHMARK(BM_ClockStep)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(kBenchSteps);

// Every team in action of both sides lifted off the map, then set down
// again at its battle-start cell as the battle start does (mode 0, the
// set-up flag up); only the setting down is timed.
void BM_BattleStartPlacement(benchmark::State& state) {
  if (DataSet().empty()) {
    state.SkipWithError("the demo data set cannot be written");
    return;
  }
  hf4::harness::HarnessOptions options;
  std::string out, err;
  hf4::harness::BattleSession session;
  if (session.Open(DataSet() + "/Scenarios/fullroster.txt", options, out, err) != 0) {
    state.SkipWithError(err.c_str());
    return;
  }
  struct Placed {
    hf4::Team* team;
    int tile;
  };
  std::vector<Placed> teams;
  for (hf4::BattleSide& side : hf4::Sides)
    for (int i = 0; i < side.teamCount; ++i) {
      hf4::Team& team = side.teams[static_cast<size_t>(i)];
      if (hf4::TeamInAction(team)) teams.push_back({&team, team.destination.tile});
    }
  int refused = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (const Placed& p : teams) hf4::VacateTeamCells(p.team);
    hf4::BattleSetupPass = 1;
    state.ResumeTiming();
    for (const Placed& p : teams) refused += hf4::OrderTeamMove(p.team, p.tile, 5, 0) != 1;
    state.PauseTiming();
    hf4::BattleSetupPass = 0;
    state.ResumeTiming();
  }
  state.counters["teams"] = static_cast<double>(teams.size());
  state.counters["refused"] = static_cast<double>(refused);
  session.Finish(out, err);
}
BENCHMARK(BM_BattleStartPlacement)->Unit(benchmark::kMillisecond);

// The planner's battle start on the full roster: the zone build over the
// map's visibility file, the initial scoring, the sector tally, a cell for
// every team and fifteen objective groups a side. Between runs (not timed)
// the teams' records lose their cells and the groups are destroyed.
void BM_StartBattleAI(benchmark::State& state) {
  bench::OpenScenario scenario(DataSet(), "fullroster.txt");
  if (!scenario.opened) {
    state.SkipWithError(scenario.error.c_str());
    return;
  }
  int placed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<hf4::TeamControl*> groups;
    for (hf4::TeamControl* c = hf4::FirstTeamControl(); c; c = c->nextAll) {
      if (c->commandsTeam) c->position.reset();
      else if (c->sightFlags & hf4::kSightObjectiveGroup) groups.push_back(c);
    }
    for (hf4::TeamControl* g : groups) hf4::DestroyTeamControl(g, 0);
    state.ResumeTiming();
    hf4::StartBattleAI();
    state.PauseTiming();
    placed = 0;
    for (const hf4::TeamControl* c = hf4::FirstTeamControl(); c; c = c->nextAll)
      placed += c->commandsTeam && c->position && c->position->HasCell();
    state.ResumeTiming();
  }
  state.counters["teams_placed"] = placed;
  state.counters["records"] = hf4::CountTeamControls();
}
BENCHMARK(BM_StartBattleAI)->Unit(benchmark::kMillisecond);

}  // namespace
