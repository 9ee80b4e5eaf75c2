// Line of sight and distances on the 74 x 74 demo map, and loading that map
// with every derived tile value.
//   LineOfSight across the diagonal: budget 10 us.
//   Map load with derivation: budget 50 ms.
#include <benchmark/benchmark.h>

#include <string>

#include "tools/lib/hf4_adb_writer.h"
#include "tools/lib/hf4_map_writer.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/line_of_sight.h"
#include "wargame/battle_data/unit_types.h"

namespace {

const std::string& LargeMapText() {
  // Built on the first call and kept for the life of the process, so later benchmarks and repeated
  // runs share one text.
  static const std::string text = demo::BuildMapText(demo::DemoLargeMap());
  return text;
}

void UseDemoElements() {
  hf4::ElementTypes = demo::DemoElementTypes();
  // ParseMapText is handed this count, so both callers set the element types before they parse.
  hf4::Map.elementCount = static_cast<int16_t>(hf4::ElementTypes.size());
}

void InstallLargeMap() {
  UseDemoElements();
  hf4::ParsedMap map;
  int error = 0;
  hf4::ParseMapText(LargeMapText(), hf4::Map.elementCount, map, error);
  hf4::InstallMap(std::move(map));
}

void BM_LineOfSightDiagonal(benchmark::State& state) {
  InstallLargeMap();
  // On 74 x 74 tiles this is 5475, the corner opposite tile 0.
  const int last = hf4::Map.tileCount - 1;
  int32_t obscuration;
  int16_t firstTile, endTile;
  int8_t firstSub, endSub;
  for (auto _ : state) {
    benchmark::DoNotOptimize(hf4::LineOfSight(0, 0, 2, 0, 0, last, 15, 2, 0, 0, obscuration, firstTile,
                                              firstSub, endTile, endSub, nullptr));
  }
}
BENCHMARK(BM_LineOfSightDiagonal);

void BM_MapDistance(benchmark::State& state) {
  InstallLargeMap();
  int tile = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(hf4::MapDistance(tile, 3, 5000 - tile, 12, 1));
    // 37 shares no factor with 5000, so tile takes all 5000 values from 0 to 4999 before it
    // repeats. Its partner, 5000 - tile, runs from 5000 down to 1, and both stay below the map's
    // 5476 tiles.
    tile = (tile + 37) % 5000;
  }
}
BENCHMARK(BM_MapDistance);

void BM_LoadLargeMap(benchmark::State& state) {
  UseDemoElements();
  // Fetched ahead of the loop so that building the text is not timed.
  const std::string& text = LargeMapText();
  for (auto _ : state) {
    // A new ParsedMap for each pass, since InstallMap is given the last one by move.
    hf4::ParsedMap map;
    int error = 0;
    hf4::ParseMapText(text, hf4::Map.elementCount, map, error);
    hf4::InstallMap(std::move(map));
  }
  state.SetLabel("ms budget 50");
}
BENCHMARK(BM_LoadLargeMap)->Unit(benchmark::kMillisecond);

}  // namespace
