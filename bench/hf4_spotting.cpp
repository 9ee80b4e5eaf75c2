// The spotting update of every team of side 0 (fifteen teams, each against
// the fifteen of the other side: distance, team line of sight and
// obscuration) on the 74 x 74 demo map of the full-roster scenario, at
// battle time 0 as the battle starts. Side 1 only copies side 0's cells, so
// side 0's pass is the costly one.
//   Budget: 2 ms for the whole side.
#include <benchmark/benchmark.h>

#include "bench/hf4_demo_battle.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/combat/spotting.h"

namespace {

void BM_SpottingSideZero(benchmark::State& state) {
  static const std::string data = bench::Hf4DataSet("hfks-bench-spotting");
  bench::OpenScenario battle(data, "fullroster.txt");
  if (!battle.opened) {
    state.SkipWithError(battle.error.c_str());
    return;
  }
  hf4::BattleTime = 0;
  const int teams = hf4::Sides[0].teamCount;
  int inSight = 0;
  for (auto _ : state) {
    for (int t = 0; t < teams; ++t) hf4::UpdateSpotting(t, 0);
    benchmark::ClobberMemory();
  }
  for (const hf4::SpottingRow& row : hf4::SpottingMatrix[0])
    for (const hf4::SpottingCell& cell : row.cells) inSight += cell.inSight;
  state.counters["teams"] = teams;
  state.counters["in_sight_cells"] = inSight;
}
BENCHMARK(BM_SpottingSideZero)->Unit(benchmark::kMicrosecond);

}  // namespace
