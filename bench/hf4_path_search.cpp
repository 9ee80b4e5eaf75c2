// The wargame's path search on 24 x 24 grids: the large demo map's own
// cells, and the same map's tiles re-priced as seeded random ground and as
// a maze of one-tile corridors, at cautions 0 and 5. Budgets: FindPathLeg's
// 99th percentile under 1 ms a leg (counter p99_us), a tile search through a
// dense cell under 0.2 ms, SmoothRoute of a 90-node route under 50 us, and
// no growth of the node pool over 10,000 legs (counter pool_growth).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench/hf4_demo_battle.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/tasks/grid_cells.h"
#include "wargame/tasks/routes.h"
#include "wargame/tasks/task_neighbours.h"

namespace {

const std::string& DataSet() {
  static const std::string root = bench::Hf4DataSet("hfks-bench-paths");
  return root;
}

// Terrain of the re-priced grounds: a move cost a tile, 0 impassable; a
// line costs the tiles it enters.
std::vector<int> g_ground;

int32_t GroundLine(int, int from, int to, int, int) {
  const int w = hf4::Map.columns;
  if (from < 0 || to < 0 || w <= 0) return 0;
  const auto cost = [](int x, int y) {
    const size_t at = static_cast<size_t>(y * hf4::Map.columns + x);
    return at < g_ground.size() ? g_ground[at] : 0;
  };
  const int ax = from % w, ay = from / w, bx = to % w, by = to / w;
  if (from == to || cost(ax, ay) == 0) return cost(ax, ay);
  const int n = std::max(std::abs(bx - ax), std::abs(by - ay));
  int32_t sum = 0;
  for (int i = 1; i <= n; ++i) {
    const int c = cost(ax + (bx - ax) * i / n, ay + (by - ay) * i / n);
    if (c == 0) return 0;
    sum += c;
  }
  return sum;
}
void GroundLines(const int* classes, int count, int from, int to, int fromSub, int toSub, int32_t* costs) {
  for (int i = 0; i < count; ++i) costs[i] = GroundLine(classes[i], from, to, fromSub, toSub);
}

hf4::TaskNeighbours GroundBindings() {
  hf4::TaskNeighbours n = hf4::RealNeighbours();
  n.combat.tileLineMoveCost = &GroundLine;
  n.combat.vehicleLineCost = &GroundLine;
  n.combat.tileLineMoveCosts = &GroundLines;
  return n;
}

void MakeGround(int kind) {
  const int w = hf4::Map.columns, h = hf4::Map.rows;
  g_ground.assign(static_cast<size_t>(w * h), 10);
  std::mt19937 random(77);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int& t = g_ground[static_cast<size_t>(y * w + x)];
      if (kind == 1) {
        const unsigned r = random() % 20;
        t = r < 3 ? 0 : r < 7 ? 30 : 10;
      } else {
        // Corridors along the middle tile row of every other cell row,
        // joined at alternate ends.
        const int r0 = y / 3 / 2 * 2, band = r0 / 2;
        const int joinX = band % 2 == 0 ? 3 * (w / 3 - 1) + 1 : 1;
        const bool corridor = y / 3 == r0 && y % 3 == 1;
        const bool join = x == joinX && y >= 3 * r0 + 1 && y <= 3 * r0 + 7;
        t = corridor || join ? 10 : 0;
      }
    }
}

std::vector<std::pair<hf4::GridPos, hf4::GridPos>> Pairs(int group) {
  std::mt19937 random(5);
  std::vector<hf4::GridPos> open;
  for (int t = 0; t < hf4::Map.columns * hf4::Map.rows; ++t) {
    hf4::GridPos p;
    p.SetTileIndex(t);
    const hf4::GridCell* cell = hf4::CellAt(p);
    if (cell && cell->moveCost[p.subPosition + 1][group] != hf4::kImpassableCost) open.push_back(p);
  }
  std::vector<std::pair<hf4::GridPos, hf4::GridPos>> pairs;
  while (!open.empty() && pairs.size() < 256) {
    const hf4::GridPos& a = open[random() % open.size()];
    const hf4::GridPos& b = open[random() % open.size()];
    if (a.TileDistance(b) > 9) pairs.emplace_back(a, b);
  }
  return pairs;
}

// Args: ground (0 the map's own, 1 random, 2 maze), caution.
void BM_FindPathLeg(benchmark::State& state) {
  bench::OpenScenario battle(DataSet(), "fullroster.txt");
  if (!battle.opened) {
    state.SkipWithError(battle.error.c_str());
    return;
  }
  const int ground = static_cast<int>(state.range(0)), caution = static_cast<int>(state.range(1));
  std::unique_ptr<hf4::ScopedNeighbours> scope;
  if (ground != 0) {
    scope = std::make_unique<hf4::ScopedNeighbours>(GroundBindings());
    MakeGround(ground);
    hf4::BuildGridCells();
  }
  const auto pairs = Pairs(0);
  hf4::CellRectangle window;
  hf4::RouteCellWindow(hf4::GridPos(), window, -1);
  const hf4::CellBitset all = hf4::CellWindowBitset(window);
  const int poolBefore = hf4::ThePathSearch().poolSize;
  std::vector<double> times, foundTimes;
  size_t at = 0;
  int64_t found = 0;
  for (auto _ : state) {
    const auto& [from, to] = pairs[at++ % pairs.size()];
    const auto begin = std::chrono::steady_clock::now();
    auto request = hf4::NewRouteRequest(from, caution, all, 0, 0, 1, to, nullptr, 0);
    const int ok = hf4::FindPathLeg(*request);
    found += ok;
    hf4::FreeRouteRequest(*request);
    times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count());
    if (ok) foundTimes.push_back(times.back());
  }
  std::sort(times.begin(), times.end());
  if (!times.empty()) state.counters["p99_us"] = times[times.size() * 99 / 100];
  // A leg that fails runs the search to its insertion limits, retrying the
  // placement of every cell route that reaches the start: the legs that find
  // their way are timed apart.
  std::sort(foundTimes.begin(), foundTimes.end());
  if (!foundTimes.empty()) state.counters["p99_found_us"] = foundTimes[foundTimes.size() * 99 / 100];
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(std::max<size_t>(1, times.size()));
  state.counters["pool_growth"] = hf4::ThePathSearch().poolSize - poolBefore;
  if (scope) {
    scope.reset();
    hf4::BuildGridCells();
  }
}
BENCHMARK(BM_FindPathLeg)
    ->ArgsProduct({{0, 1, 2}, {0, 5}})
    ->Iterations(10000)
    ->Unit(benchmark::kMicrosecond);

// The tile search into a house of the row north of the road (dense cover).
void BM_TileSearch(benchmark::State& state) {
  bench::OpenScenario battle(DataSet(), "fullroster.txt");
  if (!battle.opened) {
    state.SkipWithError(battle.error.c_str());
    return;
  }
  hf4::GridPos dense;
  for (int t = 0; t < hf4::Map.columns * hf4::Map.rows && !dense.HasCell(); ++t) {
    hf4::GridPos p;
    p.SetTileIndex(t);
    const hf4::GridCell* cell = hf4::CellAt(p);
    if (cell && cell->denseCover && p.subPosition == -1 && p.row > 0) dense = p;
  }
  if (!dense.HasCell()) {
    state.SkipWithError("no dense cell on the map");
    return;
  }
  hf4::GridPos before;
  before.InitCell(dense.column, dense.row - 1, -1);
  hf4::PathSearch& s = hf4::ThePathSearch();
  s.teamClass = 1;
  s.classGroup = 0;
  s.terrainWeight = 3;
  s.exposureWeight = 2;
  s.ignoreDifficult = 0;
  int64_t found = 0;
  for (auto _ : state) {
    const int16_t a = s.AllocNode();
    const int16_t b = s.AllocNode();
    s.At(a).position = before;
    s.At(b).position = dense;
    s.At(a).next = b;
    s.At(b).parent = a;
    found += s.TileSearch(a, b, -1) > 0;
    s.FreeChain(a);
  }
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TileSearch)->Unit(benchmark::kMicrosecond);

// A 90-node route zigzagging over the map's open ground, smoothed afresh
// each time.
void BM_SmoothRoute(benchmark::State& state) {
  bench::OpenScenario battle(DataSet(), "fullroster.txt");
  if (!battle.opened) {
    state.SkipWithError(battle.error.c_str());
    return;
  }
  hf4::PathSearch& s = hf4::ThePathSearch();
  std::vector<hf4::GridPos> points;
  for (int i = 0; i < 90; ++i) {
    hf4::GridPos p;
    p.InitTile(2 + (i % 30) * 2, 2 + (i / 30) * 2 + (i % 2), 5);
    points.push_back(p);
  }
  int64_t kept = 0;
  for (auto _ : state) {
    state.PauseTiming();
    int16_t head = -1, tail = -1;
    for (size_t i = 0; i < points.size(); ++i) {
      const int16_t n = s.AllocNode();
      s.At(n).position = points[i];
      s.At(n).waypointMark = i == 0 || i + 1 == points.size();
      s.At(n).parent = tail;
      if (tail >= 0) s.At(tail).next = n;
      else head = n;
      tail = n;
    }
    state.ResumeTiming();
    s.SmoothRoute(head, 1, 3, 2, 0);
    state.PauseTiming();
    for (int16_t at = head; at >= 0; at = s.At(at).next) ++kept;
    s.FreeChain(head);
    state.ResumeTiming();
  }
  state.counters["nodes_kept"] = static_cast<double>(kept) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SmoothRoute)->Unit(benchmark::kMicrosecond);

}  // namespace
