// The task layer's threat and engagement passes on the full-roster demo
// scenario (Valley, a 24 x 24 grid, full rosters and fifteen objective groups
// a side) just after its battle start, with every team seen by the other side
// and every fire alert raised, so that every pair of opposing records is
// weighed with the combat layer's real fire estimate.
//   BuildThreatMap: budget 3 ms.
//   One side-wide AssignEngagementTargets: budget 0.3 ms.
//   One AssessMoveTo: budget 0.5 ms.
//   Heap use flat over repeated calls: counter heap_growth_bytes, the bytes
//   in use after the timed calls less those before them (0 expected).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <string>
#include <vector>

#include "bench/hf4_demo_battle.h"
#include "wargame/combat/combat_records.h"
#include "wargame/tasks/grid_cells.h"
#include "wargame/tasks/task_layer.h"
#include "wargame/tasks/task_neighbours.h"
#include "wargame/tasks/team_control.h"

namespace {

const std::string& DataSet() {
  static const std::string root = bench::Hf4DataSet("hfks-bench-engagement");
  return root;
}

size_t HeapInUse() { return mallinfo2().uordblks; }

// The real fire estimate, counted.
long g_estimates = 0;
hf4::TaskNeighbours CountingNeighbours() {
  hf4::TaskNeighbours n = hf4::RealNeighbours();
  static const auto real = n.combat.fireEstimate;
  n.combat.fireEstimate = [](const hf4::Team* a, int ac, int at, const hf4::Team* b, int bc, int bt) {
    ++g_estimates;
    return real(a, ac, at, b, bc, bt);
  };
  return n;
}

// Every record seen and identified, every team in sight of every enemy team,
// every cell's alerts raised for both sides.
int PrepareContact() {
  for (std::vector<hf4::SpottingRow>& rows : hf4::SpottingMatrix)
    for (hf4::SpottingRow& row : rows)
      for (hf4::SpottingCell& cell : row.cells) cell.inSight = cell.spotted = 1;
  int records = 0;
  for (hf4::TeamControl* r = hf4::FirstTeamControl(); r; r = r->nextAll, ++records)
    if (r->commandsTeam) r->sightFlags |= hf4::kSightSeen | hf4::kSightIdentified;
  for (int row = 0; row < hf4::GridRows; ++row)
    for (int column = 0; column < hf4::GridColumns; ++column) {
      hf4::GridPos cell;
      cell.InitCellOnly(column, row);
      hf4::GridCell_SetAllAlerts(0, cell, 3);
      hf4::GridCell_SetAllAlerts(1, cell, 3);
    }
  return records;
}

// Runs `call` once untimed (so that storage kept between calls exists), then
// times it and reports the heap's growth over the timed calls.
template <typename Call>
void Measure(benchmark::State& state, Call&& call) {
  bench::OpenScenario battle(DataSet(), "fullroster.txt");
  if (!battle.opened) {
    state.SkipWithError(battle.error.c_str());
    return;
  }
  state.counters["records"] = PrepareContact();
  hf4::ScopedNeighbours counting(CountingNeighbours());
  call();
  const size_t before = HeapInUse();
  g_estimates = 0;
  for (auto _ : state) {
    call();
    benchmark::ClobberMemory();
  }
  state.counters["heap_growth_bytes"] = static_cast<double>(HeapInUse()) - static_cast<double>(before);
  state.counters["estimates_per_call"] =
      state.iterations() ? static_cast<double>(g_estimates) / static_cast<double>(state.iterations()) : 0;
}

void BM_BuildThreatMap(benchmark::State& state) {
  Measure(state, [] { benchmark::DoNotOptimize(hf4::BuildThreatMap()); });
}
BENCHMARK(BM_BuildThreatMap)->Unit(benchmark::kMicrosecond);

void BM_AssignEngagementTargets(benchmark::State& state) {
  int assigned = 0;
  Measure(state, [&] {
    hf4::AssignEngagementTargets(nullptr, 1, 0, 0, 0, true);
    assigned = 0;
    for (const hf4::TeamControl* r = hf4::FirstTeamControl(); r; r = r->nextAll) assigned += r->engageTarget != nullptr;
  });
  state.counters["with_target"] = assigned;
}
BENCHMARK(BM_AssignEngagementTargets)->Unit(benchmark::kMicrosecond);

void BM_AssessMoveTo(benchmark::State& state) {
  hf4::TeamControl* mover = nullptr;
  hf4::GridPos cell;
  bool first = true;
  Measure(state, [&] {
    if (first) {
      first = false;
      int32_t e = 0, o = 0, oc = 0, ec = 0;
      hf4::AssessSides(1, e, o, oc, ec);
      for (hf4::TeamControl* r = hf4::FirstTeamControl(); r && !mover; r = r->nextAll)
        if (r->commandsTeam && r->side == 1) mover = r;
      cell.InitCellOnly(hf4::GridColumns / 2, hf4::GridRows / 2);
    }
    int32_t enemyPressure = 0, ownPressure = 0, ownCount = 0, enemyCount = 0;
    benchmark::DoNotOptimize(hf4::AssessMoveTo(mover, cell, enemyPressure, ownPressure, ownCount, enemyCount));
  });
}
BENCHMARK(BM_AssessMoveTo)->Unit(benchmark::kMicrosecond);

}  // namespace
