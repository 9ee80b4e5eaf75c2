// A man's cover and protection toward all ten directions on the full-roster
// demo battle (the 74 x 74 demo map), measured beside the ten point-cover
// queries it is made of.
//   UpdateSoldierCover over 300 men: at most 1.5 times the same men's ten
//   PointCoverAndProtection calls each (the ratio is reported).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/hf4_demo_battle.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/line_of_sight.h"
#include "wargame/combat/soldier_cover.h"

namespace {

constexpr int kMen = 300;

const std::string& DataSet() {
  static const std::string root = bench::Hf4DataSet("hfks-bench-cover");
  return root;
}

// The full-roster battle, prepared; its men taken in turn until there are 300.
struct Battle {
  bench::OpenScenario scenario{DataSet(), "fullroster.txt"};
  std::vector<hf4::Soldier*> men;
  std::string error = scenario.error;
  Battle() {
    if (!scenario.opened) return;
    std::vector<hf4::Soldier*> placed;
    for (auto& side : hf4::Sides)
      for (int i = 0; i < side.soldierCount; ++i)
        if (side.soldiers[static_cast<size_t>(i)].data.soldierType >= 0)
          placed.push_back(&side.soldiers[static_cast<size_t>(i)]);
    for (int i = 0; i < kMen && !placed.empty(); ++i) men.push_back(placed[static_cast<size_t>(i) % placed.size()]);
    if (men.empty()) error = "nobody is on the map";
  }
};

double PointCoverMicros(const std::vector<hf4::Soldier*>& men) {
  const auto start = std::chrono::steady_clock::now();
  for (hf4::Soldier* s : men)
    for (int d = 0; d < 10; ++d) {
      int32_t c = 0, p = 0;
      benchmark::DoNotOptimize(hf4::PointCoverAndProtection(s->tile, s->subCell, s->stance, d, s->side, c, p));
      benchmark::DoNotOptimize(c + p);
    }
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

void BM_UpdateSoldierCover(benchmark::State& state) {
  Battle battle;
  if (!battle.error.empty()) {
    state.SkipWithError(battle.error.c_str());
    return;
  }
  double cover = 0, point = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (hf4::Soldier* s : battle.men) hf4::UpdateSoldierCover(s);
    cover += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    point += PointCoverMicros(battle.men);
    state.ResumeTiming();
  }
  state.counters["point_cover_us"] = point / static_cast<double>(state.iterations());
  state.counters["ratio"] = point > 0 ? cover / point : 0;
}
BENCHMARK(BM_UpdateSoldierCover)->Unit(benchmark::kMicrosecond);

}  // namespace
