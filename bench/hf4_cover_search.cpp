// The cover search and the crossing value on the full-roster demo battle
// (the 74 x 74 demo map), each measured beside the work it is made of.
//   CoverSearch for a soldier seeking sight of a threat: at most 1.5 times
//   the same 144 points' SoldierPointCover calls (eight directions) and
//   line-of-sight walks made directly (the ratio is reported).
//   TileCoverFrom along a 10-tile line: at most 3 times that line's
//   RayStepPoint probes made directly.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench/hf4_demo_battle.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/line_of_sight.h"
#include "wargame/combat/cover_search.h"
#include "wargame/combat/soldier_cover.h"
#include "wargame/combat/terrain_queries.h"

namespace {

const std::string& DataSet() {
  static const std::string root = bench::Hf4DataSet("hfks-bench-cover-search");
  return root;
}

// The first man of side 0 on the map, his team, and the first man of side 1 as the threat.
struct Scene {
  bench::OpenScenario scenario{DataSet(), "fullroster.txt"};
  hf4::Soldier* man = nullptr;
  hf4::Team* team = nullptr;
  int threatTile = -1;
  std::string error = scenario.error;
  Scene() {
    if (!scenario.opened) return;
    // The terrain tables the search walks (the tile and its ring of eight,
    // and each sub-cell's neighbours), as the program's start-up fills them.
    hf4::FillTerrainTables();
    for (int side = 0; side < 2; ++side)
      for (hf4::Soldier& s : hf4::Sides[static_cast<size_t>(side)].soldiers) {
        if (s.data.soldierType < 0 || !hf4::IsValidTile(s.tile) || s.team < 0) continue;
        if (side == 0 && !man) man = &s;
        if (side == 1 && threatTile < 0) threatTile = s.tile;
      }
    if (!man || threatTile < 0) {
      error = "nobody is on the map";
      return;
    }
    team = &hf4::Sides[0].teams[static_cast<size_t>(man->team)];
  }
};

// The 144 points around the man's tile, each with its eight directional
// cover lookups and a sight walk to the threat.
double PointWorkMicros(const Scene& scene) {
  const auto start = std::chrono::steady_clock::now();
  const int centre = scene.man->tile;
  for (int dr = -1; dr <= 1; ++dr)
    for (int dc = -1; dc <= 1; ++dc) {
      const int t = centre + dr * hf4::Map.columns + dc;
      if (!hf4::IsValidTile(t)) continue;
      for (int k = 0; k < 16; ++k) {
        for (int d = 0; d < 8; ++d) {
          int32_t c = 0, p = 0;
          hf4::SoldierPointCover(scene.man, 1, t, k, 1, d, 1, c, p);
          benchmark::DoNotOptimize(c + p);
        }
        int32_t obscuration = 0;
        int16_t firstTile = -1, endTile = -1;
        int8_t firstSub = -1, endSub = -1;
        benchmark::DoNotOptimize(hf4::LineOfSight(t, -1, 1, 0, 0, scene.threatTile, -1, 2, 0, 0, obscuration,
                                                  firstTile, firstSub, endTile, endSub, nullptr));
      }
    }
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

void BM_CoverSearch(benchmark::State& state) {
  Scene scene;
  if (!scene.error.empty()) {
    state.SkipWithError(scene.error.c_str());
    return;
  }
  double search = 0, points = 0;
  int32_t best = 0;
  for (auto _ : state) {
    int16_t tile = scene.man->tile;
    int8_t sub = static_cast<int8_t>(scene.man->subCell);
    const auto start = std::chrono::steady_clock::now();
    best = hf4::CoverSearch(scene.team, scene.man, nullptr, tile, sub, scene.man->tile, scene.man->subCell, 1, 0,
                            256, nullptr, scene.threatTile, 0, 0);
    benchmark::DoNotOptimize(best);
    search += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    points += PointWorkMicros(scene);
    state.ResumeTiming();
  }
  state.counters["best"] = best;
  state.counters["points_us"] = points / static_cast<double>(state.iterations());
  state.counters["ratio"] = points > 0 ? search / points : 0;
}
BENCHMARK(BM_CoverSearch)->Unit(benchmark::kMicrosecond);

void BM_TileCoverFrom(benchmark::State& state) {
  Scene scene;
  if (!scene.error.empty()) {
    state.SkipWithError(scene.error.c_str());
    return;
  }
  // Ten tiles east of the man, or west when the map ends first.
  const int from = scene.man->tile;
  const int column = from % hf4::Map.columns;
  const int to = column + 10 < hf4::Map.columns ? from + 10 : from - 10;
  const int length = hf4::MapDistanceExact(from, 5, to, 5, 0);
  double walk = 0, probes = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(hf4::TileCoverFrom(1, from, to, 5, 5));
    walk += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    start = std::chrono::steady_clock::now();
    for (int step = 8; step <= length; step += 4) {
      int16_t t = -1;
      int8_t s = -1;
      hf4::RayStepPoint(from, 5, to, 5, step, t, s);
      benchmark::DoNotOptimize(t + s);
    }
    probes += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    state.ResumeTiming();
  }
  state.counters["probes_ns"] = probes / static_cast<double>(state.iterations());
  state.counters["ratio"] = probes > 0 ? walk / probes : 0;
}
BENCHMARK(BM_TileCoverFrom)->Unit(benchmark::kNanosecond);

}  // namespace
