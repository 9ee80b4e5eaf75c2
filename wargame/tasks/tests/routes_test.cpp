// The path search, its node pool and lists, route placement on tiles and the
// tile detours, on small terrain grids: every tile has a move cost (0 for
// impassable ground) and a line between two tiles costs the sum of the tiles
// it enters, 10/7 more on a diagonal step.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "wargame/tasks/routes.h"
#include "wargame/tasks/task_layer.h"
#include "wargame/tasks/team_control.h"
#include "wargame/tasks/tests/task_fakes.h"

namespace hf4::testing {
namespace routes_checks {

std::vector<int> g_terrain;  // per tile, 0 impassable
int g_width = 0;

int32_t TerrainLine(int, int from, int to, int, int) {
  if (from < 0 || to < 0 || g_width <= 0) return 0;
  const int ax = from % g_width, ay = from / g_width, bx = to % g_width, by = to / g_width;
  const auto cost = [](int x, int y) {
    const size_t at = static_cast<size_t>(y * g_width + x);
    return at < g_terrain.size() ? g_terrain[at] : 0;
  };
  // Nothing leaves impassable ground.
  if (from == to || cost(ax, ay) == 0) return cost(ax, ay);
  const int n = std::max(std::abs(bx - ax), std::abs(by - ay));
  int32_t sum = 0;
  int px = ax, py = ay;
  for (int i = 1; i <= n; ++i) {
    const int x = ax + ((bx - ax) * i * 2 + (bx > ax ? n : -n)) / (2 * n);
    const int y = ay + ((by - ay) * i * 2 + (by > ay ? n : -n)) / (2 * n);
    const int c = cost(x, y);
    if (c == 0) return 0;
    sum += (x != px && y != py) ? c * 10 / 7 : c;
    px = x, py = y;
  }
  return sum;
}
void TerrainLines(const int* classes, int count, int from, int to, int fromSub, int toSub, int32_t* costs) {
  for (int i = 0; i < count; ++i) costs[i] = TerrainLine(classes[i], from, to, fromSub, toSub);
}

// '.' open ground (10), '#' impassable, 'd' dense cover, 'm' difficult,
// ',' rough ground (30), 'w' dense cover on easy ground (1); one character
// a tile.
struct World {
  FakeBattle battle;
  ScopedNeighbours scope;

  static TaskNeighbours Bind(const FakeBattle& b) {
    TaskNeighbours n = b.Bindings();
    n.combat.tileLineMoveCost = &TerrainLine;
    n.combat.vehicleLineCost = &TerrainLine;
    n.combat.tileLineMoveCosts = &TerrainLines;
    return n;
  }
  explicit World(const std::vector<std::string>& tiles) : scope(Bind(battle)) {
    ResetGridAndAI();
    ThePathSearch() = PathSearch();
    g_width = static_cast<int>(tiles[0].size());
    g_terrain.assign(static_cast<size_t>(g_width) * tiles.size(), 10);
    for (size_t y = 0; y < tiles.size(); ++y)
      for (size_t x = 0; x < tiles[y].size(); ++x) {
        const int t = static_cast<int>(y) * g_width + static_cast<int>(x);
        const char c = tiles[y][x];
        g_terrain[static_cast<size_t>(t)] = c == '#' ? 0 : c == ',' ? 30 : c == 'w' ? 1 : 10;
        if (c == 'd' || c == 'w') battle.denseTiles.insert(t);
        if (c == 'm') battle.difficultTiles.insert(t);
      }
    battle.SetMap(g_width, static_cast<int>(tiles.size()));
  }
  ~World() { ResetGridAndAI(); }
};

std::vector<std::string> Open(int w, int h) { return std::vector<std::string>(static_cast<size_t>(h), std::string(static_cast<size_t>(w), '.')); }

GridPos Tile(int x, int y) {
  GridPos p;
  p.InitTile(x, y, 5);
  return p;
}

int ChainLength(const GridPos* p) {
  int n = 0;
  for (; p; p = p->next) ++n;
  return n;
}

CellBitset AllCells() {
  CellRectangle r;
  RouteCellWindow(GridPos(), r, -1);
  return CellWindowBitset(r);
}

// The cheapest cell path's cost from `from` to `to` over the cells' crossing
// costs (a step from a cell toward j costs its crossingCost[j]; blocked
// crossings are left out), as an independent check of the search.
int64_t CellOptimum(const GridPos& from, const GridPos& to, int group) {
  const int n = GridColumns * GridRows;
  std::vector<int64_t> best(static_cast<size_t>(n), INT64_MAX);
  using Item = std::pair<int64_t, int>;
  std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
  const int start = from.row * GridColumns + from.column;
  best[static_cast<size_t>(start)] = 0;
  queue.push({0, start});
  while (!queue.empty()) {
    const auto [d, k] = queue.top();
    queue.pop();
    if (d > best[static_cast<size_t>(k)]) continue;
    const int c = k % GridColumns, r = k / GridColumns;
    const GridCell* cell = CellAt(c, r);
    for (int j = 0; j < 8; ++j) {
      const int nc = c + kGridStepColumn[j], nr = r + kGridStepRow[j];
      if (!CellAt(nc, nr) || cell->crossingBlocked[j][group]) continue;
      const int m = nr * GridColumns + nc;
      const int64_t nd = d + cell->crossingCost[j][group];
      if (nd < best[static_cast<size_t>(m)]) {
        best[static_cast<size_t>(m)] = nd;
        queue.push({nd, m});
      }
    }
  }
  return best[static_cast<size_t>(to.row * GridColumns + to.column)];
}

int64_t PricePath(const std::vector<GridPos>& path, int group) {
  int64_t sum = 0;
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    const int j = [&] {
      for (int d = 0; d < 8; ++d)
        if (path[i].column + kGridStepColumn[d] == path[i + 1].column && path[i].row + kGridStepRow[d] == path[i + 1].row)
          return d;
      return -1;
    }();
    if (j < 0) return -1;
    sum += CellAt(path[i])->crossingCost[j][group];
  }
  return sum;
}

TEST(RouteRequestTest, WeightsAndDifficultGround) {
  World world(Open(12, 12));
  struct Case {
    int caution, teamClass, w1, w2, ignore;
  } cases[] = {{0, 1, 5, 0, 0}, {5, 1, 1, 5, 1}, {3, 2, 2, 3, 1}, {3, 10, 2, 3, 0},
               {2, 2, 3, 2, 0}, {3, 17, 2, 3, 1}, {4, 8, 1, 4, 0}};
  for (const Case& c : cases) {
    auto request = NewRouteRequest(Tile(1, 1), c.caution, AllCells(), 0, ClassGroupOfClass(c.teamClass), c.teamClass,
                                   Tile(9, 9), nullptr, 0);
    EXPECT_EQ(request->terrainWeight, c.w1) << c.caution << "/" << c.teamClass;
    EXPECT_EQ(request->exposureWeight, c.w2) << c.caution << "/" << c.teamClass;
    EXPECT_EQ(request->ignoreDifficult, c.ignore) << c.caution << "/" << c.teamClass;
    EXPECT_EQ(request->currentTarget, request->lastWaypoint);
    FreeRouteRequest(*request);
  }
}

TEST(RouteRequestTest, SearchedRouteAgainstStraightMove) {
  struct Case {
    int32_t searched, straight;
    bool hard;
    int caution, teamClass;
    bool keep;
  } cases[] = {
      {11, 10, false, 1, 1, true},   {12, 10, false, 1, 1, false}, {30, 10, false, 3, 1, true},
      {30, 10, false, 3, 12, false}, {30, 10, true, 1, 1, true},   {30, 0, false, 0, 1, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KeepSearchedRoute(c.searched, c.straight, c.hard, c.caution, c.teamClass), c.keep)
        << c.searched << " vs " << c.straight << " caution " << c.caution << " class " << c.teamClass;
}

TEST(PathLegTest, LegRules) {
  // Column 12-14 of rows 0..20 is a wall with a gap at rows 18-20; the mined
  // block is a difficult cell.
  std::vector<std::string> tiles = Open(30, 24);
  for (int y = 0; y < 18; ++y) tiles[static_cast<size_t>(y)].replace(12, 3, "###");
  for (int y = 3; y < 6; ++y) tiles[static_cast<size_t>(y)].replace(3, 3, "mmm");
  // An impassable target tile among impassable tiles.
  for (int y = 21; y < 24; ++y) tiles[static_cast<size_t>(y)].replace(0, 3, "###");
  struct Case {
    const char* what;
    int fromX, fromY, toX, toY;
    int teamClass, caution;
    int nodes;  // 0: no route, -1: any route
    bool searched;
  } cases[] = {
      {"infantry two tiles away", 1, 1, 3, 1, 1, 3, 2, false},
      {"vehicle far on an open line", 1, 10, 10, 10, 10, 3, 2, false},
      {"infantry far on an open line", 1, 10, 10, 10, 1, 3, -1, true},
      {"infantry across the wall", 7, 4, 20, 4, 1, 2, -1, true},
      {"walled-in target", 16, 16, 1, 22, 1, 2, 0, false},
      {"line across mined ground", 1, 4, 8, 4, 10, 0, -1, true},
  };
  for (const Case& c : cases) {
    World world(tiles);
    const GridPos from = Tile(c.fromX, c.fromY), to = Tile(c.toX, c.toY);
    auto route = FindRoute(from, to, 0, c.teamClass, c.caution);
    EXPECT_EQ(world.battle.yields > 0, c.searched) << c.what;
    if (c.nodes == 0) {
      EXPECT_EQ(route, nullptr) << c.what;
    } else if (c.nodes > 0) {
      EXPECT_EQ(ChainLength(route.get()), c.nodes) << c.what;
    } else {
      ASSERT_NE(route, nullptr) << c.what;
    }
    if (route && std::string(c.what) == "infantry across the wall") {
      bool gap = false;
      for (const GridPos* p = route.get(); p; p = p->next) gap |= p->tileY >= 15 && p->tileX >= 9 && p->tileX <= 17;
      EXPECT_TRUE(gap) << "the route goes round the wall's end";
    }
    if (route) {
      EXPECT_TRUE(route->tileX == from.tileX && route->tileY == from.tileY) << c.what;
      const GridPos* last = route.get();
      while (last->next) last = last->next;
      EXPECT_TRUE(last->tileX == to.tileX && last->tileY == to.tileY) << c.what;
    }
    EXPECT_EQ(ThePathSearch().InUseCount(), 0) << c.what;
    for (const GridCell& cell : GridCells) ASSERT_EQ(cell.searchNode, -1) << c.what;
  }
}

TEST(PathLegTest, TargetCellHoldingANodeFailsTheLeg) {
  World world(Open(30, 30));
  CellAt(Tile(25, 25))->searchNode = 7;
  auto request = NewRouteRequest(Tile(1, 1), 2, AllCells(), 0, 0, 1, Tile(25, 25), nullptr, 0);
  EXPECT_EQ(FindPathLeg(*request), 0);
  EXPECT_EQ(request->currentTarget, nullptr);
  EXPECT_EQ(request->routeHead, -1);
  FreeRouteRequest(*request);
  EXPECT_EQ(ThePathSearch().InUseCount(), 0);
}

TEST(PathLegTest, ExhaustedSearchFallsBackToTheStraightMove) {
  // 60 x 60 cells; the start's cell is not allowed, so the search never
  // reaches it and stops after 2000 insertions.
  World world(Open(180, 180));
  const GridPos from = Tile(1, 1), to = Tile(170, 170);
  CellBitset allowed = AllCells();
  allowed[0] = static_cast<uint8_t>(allowed[0] & ~1u);
  auto request = NewRouteRequest(from, 2, allowed, 0, 0, 1, to, nullptr, 0);
  EXPECT_EQ(FindPathLeg(*request), 1);
  EXPECT_EQ(world.battle.yields, 1);
  EXPECT_EQ(request->nodeCount, 2);
  ASSERT_NE(ThePathSearch().Node(request->routeHead), nullptr);
  EXPECT_EQ(ThePathSearch().InUseCount(), 2);
  FreeRouteRequest(*request);
  EXPECT_EQ(ThePathSearch().InUseCount(), 0);
}

TEST(PathLegTest, PathsLongerThanNinetyStepsAreDropped) {
  // An L-shaped corridor one cell wide: across, then down.
  struct Case {
    int across, down;
    bool found;
  } cases[] = {{40, 40, true}, {50, 45, false}};
  for (const Case& c : cases) {
    std::vector<std::string> tiles(static_cast<size_t>(3 * (c.down + 1)), std::string(static_cast<size_t>(3 * (c.across + 1)), '#'));
    for (int y = 0; y < 3; ++y) tiles[static_cast<size_t>(y)].replace(0, static_cast<size_t>(3 * (c.across + 1)), std::string(static_cast<size_t>(3 * (c.across + 1)), '.'));
    for (int y = 0; y < 3 * (c.down + 1); ++y) tiles[static_cast<size_t>(y)].replace(static_cast<size_t>(3 * c.across), 3, "...");
    World world(tiles);
    auto route = FindRoute(Tile(1, 1), Tile(3 * c.across + 1, 3 * c.down + 1), 0, 1, 2);
    EXPECT_EQ(route != nullptr, c.found) << c.across << "+" << c.down;
    EXPECT_EQ(ThePathSearch().InUseCount(), 0);
  }
}

TEST(PathNodeTest, OpenListKeepsArrivalOrderOnEqualTotals) {
  World world(Open(9, 9));
  PathSearch& s = ThePathSearch();
  int16_t open = -1;
  const int totals[] = {50, 30, 50, 30, 10, 50};
  std::vector<int16_t> made;
  for (int t : totals) {
    const int16_t n = s.AllocNode();
    s.At(n).total = t;
    s.InsertOrdered(open, n);
    made.push_back(n);
  }
  std::vector<int16_t> order;
  while (open >= 0) order.push_back(s.PopFront(open));
  EXPECT_EQ(order, (std::vector<int16_t>{made[4], made[1], made[3], made[0], made[2], made[5]}));
  for (int16_t n : made) s.FreeNode(n);
  EXPECT_EQ(s.InUseCount(), 0);
}

TEST(PathNodeTest, PoolReusesFreedNodesAndGrowsWithoutMovingIndices) {
  World world(Open(9, 9));
  PathSearch& s = ThePathSearch();
  std::vector<int16_t> taken;
  for (int i = 0; i < PathSearch::kInitialNodes; ++i) {
    taken.push_back(s.AllocNode());
    s.At(taken.back()).total = i;
  }
  EXPECT_EQ(s.poolSize, PathSearch::kInitialNodes);
  s.FreeNode(taken[700]);
  EXPECT_EQ(s.AllocNode(), taken[700]);
  const int16_t grown = s.AllocNode();
  EXPECT_EQ(grown, PathSearch::kInitialNodes);
  EXPECT_EQ(s.poolSize, PathSearch::kInitialNodes + PathSearch::kGrowth);
  for (int i = 0; i < PathSearch::kInitialNodes; i += 97) EXPECT_EQ(s.At(taken[static_cast<size_t>(i)]).total, i == 700 ? 0 : i);
  // 16-bit names: the pool stops growing before 32768 nodes.
  int count = s.InUseCount();
  while (s.AllocNode() >= 0) ++count;
  EXPECT_EQ(count, 32500);
  EXPECT_EQ(s.poolSize, 32500);
  ThePathSearch() = PathSearch();
}

TEST(PathNodeTest, FreedRequestsLeaveNoNodeInUse) {
  std::vector<std::string> tiles = Open(30, 30);
  for (int y = 0; y < 24; ++y) tiles[static_cast<size_t>(y)].replace(15, 3, "###");
  World world(tiles);
  world.battle.AddTeams(1);
  TeamControl* record = RecordOnTile(0, world.battle.TeamOf(0, 0), 1, 2, 2);
  ASSERT_NE(record, nullptr);
  auto waypoints = std::make_unique<GridPos>(Tile(10, 26));
  waypoints->next = new GridPos(Tile(27, 3));
  record->routeSearch = NewRouteRequest(Tile(2, 2), 2, AllCells(), 0, 0, 1, GridPos(), std::move(waypoints), 0);
  EXPECT_EQ(FindPathLeg(*record->routeSearch), 0);
  EXPECT_EQ(FindPathLeg(*record->routeSearch), 1);
  EXPECT_EQ(record->routeSearch->currentTarget, nullptr);
  PathSearch& s = ThePathSearch();
  int marks = 0, nodes = 0;
  for (int16_t at = record->routeSearch->routeHead; at >= 0; at = s.At(at).next) {
    marks += s.At(at).waypointMark;
    ++nodes;
  }
  EXPECT_EQ(nodes, record->routeSearch->nodeCount);
  EXPECT_EQ(marks, 3) << "the start and both waypoints";
  EXPECT_EQ(s.InUseCount(), nodes);
  auto single = FindRoute(Tile(2, 2), Tile(27, 27), 0, 1, 4);
  EXPECT_NE(single, nullptr);
  EXPECT_EQ(s.InUseCount(), nodes);
  FreeTeamRouteRequest(record);
  EXPECT_EQ(record->routeSearch, nullptr);
  EXPECT_EQ(s.InUseCount(), 0);
}

// Seeded random ground and mazes: the found cell path against the cheapest.
struct GroundCase {
  const char* what;
  unsigned seed;
  bool maze;
};

std::vector<std::string> RandomGround(unsigned seed, int cells) {
  std::mt19937 random(seed);
  std::vector<std::string> tiles = Open(3 * cells, 3 * cells);
  for (auto& row : tiles)
    for (char& c : row) {
      const unsigned r = random() % 20;
      c = r < 3 ? '#' : r < 7 ? ',' : '.';
    }
  return tiles;
}

// One-tile-wide corridors through the middle of the cells: a serpentine with
// a single cell path, no corner to cut.
std::vector<std::string> Maze(int cells) {
  std::vector<std::string> tiles(static_cast<size_t>(3 * cells), std::string(static_cast<size_t>(3 * cells), '#'));
  for (int r = 0; r < cells; r += 2) {
    tiles[static_cast<size_t>(3 * r + 1)] = std::string(static_cast<size_t>(3 * cells), '.');
    if (r + 1 < cells) {
      const size_t x = (r / 2) % 2 == 0 ? static_cast<size_t>(3 * (cells - 1) + 1) : 1;
      for (int y = 3 * r + 2; y < 3 * r + 7 && y < 3 * cells; ++y) tiles[static_cast<size_t>(y)][x] = '.';
    }
  }
  return tiles;
}

TEST(PathLegTest, CellPathsAgainstTheCheapest) {
  const GroundCase cases[] = {{"random 1", 11, false}, {"random 2", 29, false}, {"random 3", 4242, false}, {"maze", 0, true}};
  for (const GroundCase& c : cases) {
    const int cells = c.maze ? 9 : 12;
    World world(c.maze ? Maze(cells) : RandomGround(c.seed, cells));
    std::mt19937 random(c.seed + 1);
    for (int trial = 0; trial < 6; ++trial) {
      GridPos from, to;
      if (c.maze) {
        from = Tile(1, 1);
        to = Tile(3 * cells - 2, 3 * (cells - 1) + 1 - (trial % 2) * 6);
      } else {
        do {
          from = Tile(static_cast<int>(random() % (3u * cells)), static_cast<int>(random() % (3u * cells)));
          to = Tile(static_cast<int>(random() % (3u * cells)), static_cast<int>(random() % (3u * cells)));
        } while (g_terrain[static_cast<size_t>(from.tileIndex)] == 0 || g_terrain[static_cast<size_t>(to.tileIndex)] == 0 ||
                 from.CellDistance(to) < 4);
      }
      std::vector<GridPos> path;
      ThePathSearch().cellPathProbe = &path;
      auto request = NewRouteRequest(from, 3, AllCells(), 0, 0, 1, to, nullptr, 0);
      const int done = FindPathLeg(*request);
      ThePathSearch().cellPathProbe = nullptr;
      if (!path.empty()) {
        ASSERT_TRUE(path.front().SameCell(from)) << c.what;
        ASSERT_TRUE(path.back().SameCell(to)) << c.what;
        for (size_t i = 0; i + 1 < path.size(); ++i) {
          ASSERT_EQ(path[i].CellDistance(path[i + 1]), 1) << c.what << " step " << i;
          if (i + 1 < path.size() - 1) {
            EXPECT_TRUE(BitsetHas(request->allowedCells, path[i].row * GridColumns + path[i].column));
          }
        }
        const int64_t priced = PricePath(path, 0), optimum = CellOptimum(from, to, 0);
        EXPECT_GE(priced, optimum) << c.what;
        if (c.maze) {
          EXPECT_EQ(priced, optimum) << c.what;
        }
      }
      if (done == 1) {
        PathSearch& s = ThePathSearch();
        ASSERT_TRUE(s.SmoothRoute(request->routeHead, 1, request->terrainWeight, request->exposureWeight, 0));
        int step = 0, marks = 0;
        for (int16_t at = request->routeHead; at >= 0; at = s.At(at).next) {
          EXPECT_EQ(s.At(at).steps, step++) << c.what;
          marks += s.At(at).waypointMark;
          if (s.At(at).next >= 0) {
            EXPECT_GT(CrossingCost(1, s.At(at).position, s.At(s.At(at).next).position, 1), 0) << c.what;
          }
        }
        EXPECT_EQ(marks, 2) << c.what;
      }
      if (c.maze) {
        EXPECT_EQ(done, 1) << c.what;
      }
      FreeRouteRequest(*request);
      EXPECT_EQ(ThePathSearch().InUseCount(), 0);
    }
  }
}

// Placement on tiles and tile detours.

int16_t RouteOf(const std::vector<GridPos>& positions) {
  PathSearch& s = ThePathSearch();
  int16_t head = -1, tail = -1;
  for (const GridPos& p : positions) {
    const int16_t n = s.AllocNode();
    s.At(n).position = p;
    s.At(n).listTag = 2;
    s.At(n).parent = tail;
    if (tail >= 0) s.At(tail).next = n;
    else head = n;
    tail = n;
  }
  return head;
}

void SetWeights(int teamClass, int w1, int w2) {
  PathSearch& s = ThePathSearch();
  s.teamClass = static_cast<uint8_t>(teamClass);
  s.classGroup = static_cast<uint8_t>(ClassGroupOfClass(teamClass));
  s.terrainWeight = static_cast<int16_t>(w1);
  s.exposureWeight = static_cast<int16_t>(w2);
  s.ignoreDifficult = 0;
}

// Inside a search the estimates come from a memo of the walks already made;
// every node must still carry the estimate a fresh walk gives, whatever the
// order the places are priced in, across goal and weight changes, and after
// the search forgets (as it does when it yields to the battle).
TEST(PathNodeTest, RememberedEstimatesEqualFreshWalks) {
  World world(RandomGround(77, 10));
  PathSearch& s = ThePathSearch();
  std::mt19937 random(3);
  const auto place = [&random](int tileLevel) {
    GridPos p;
    if (tileLevel) p.InitTile(static_cast<int>(random() % 30), static_cast<int>(random() % 30), static_cast<int>(random() % 16));
    else p.InitCell(static_cast<int>(random() % 10), static_cast<int>(random() % 10), static_cast<int>(random() % 9) - 1);
    return p;
  };
  // Each round changes one thing against the round before: the goal, a
  // weight, the class, or the ground.
  struct Round {
    int tileLevel, teamClass, w1, w2, goal;
    bool groundChanges;
  } rounds[] = {{0, 1, 1, 0, 0, false}, {0, 1, 1, 0, 1, false}, {0, 1, 3, 0, 1, false}, {0, 12, 3, 0, 1, false},
                {0, 12, 3, 0, 1, true},  {1, 1, 1, 0, 0, false}, {1, 1, 1, 0, 1, false}, {1, 1, 1, 2, 1, false},
                {1, 12, 1, 2, 1, false}, {1, 12, 1, 2, 1, true}};
  const GridPos goals[2][2] = {{place(0), place(0)}, {place(1), place(1)}};
  const PathSearch::MemoScope memo(s);
  for (int round = 0; round < static_cast<int>(std::size(rounds)); ++round) {
    const Round& r = rounds[round];
    SetWeights(r.teamClass, r.w1, r.w2);
    const int tileLevel = r.tileLevel;
    const GridPos& goal = goals[tileLevel][r.goal];
    if (r.groundChanges) {
      // The ground changes while the search waits, and it forgets.
      for (int row = 0; row < GridRows; ++row)
        for (int column = 0; column < GridColumns; ++column) {
          CellAt(column, row)->crossingCost[(row + column) % 8][s.classGroup] += 7;
          CellAt(column, row)->exposureMean[s.classGroup] += 3;
          CellAt(column, row)->moveCost[(row * column) % 9][s.classGroup] += 5;
        }
      s.ForgetEstimates();
    }
    for (int i = 0; i < 300; ++i) {
      const GridPos p = place(tileLevel);
      const int16_t n = tileLevel ? s.NewTileNode(p, -1, &goal, 0, -1) : s.NewCellNode(p, -1, &goal, 0);
      ASSERT_GE(n, 0);
      EXPECT_EQ(s.At(n).estimate,
                HeuristicCost(p, goal, s.classGroup, s.terrainWeight, s.exposureWeight, tileLevel))
          << "round " << round << " place " << i;
      s.FreeNode(n);
    }
  }
}

TEST(PlacementTest, TwoNodeRoutes) {
  std::vector<std::string> tiles = Open(12, 12);
  // The tile (1, 1) walled in by impassable ground.
  for (int y = 0; y < 3; ++y) tiles[static_cast<size_t>(y)].replace(0, 3, y == 1 ? "#.#" : "###");
  World world(tiles);
  SetWeights(1, 3, 2);
  PathSearch& s = ThePathSearch();
  const int16_t open = RouteOf({Tile(4, 7), Tile(9, 7)});
  EXPECT_EQ(s.PlaceInCells(open, 0), CrossingCost(1, Tile(4, 7), Tile(9, 7), 1));
  EXPECT_EQ(s.At(open).position.tileX, 4);
  EXPECT_EQ(world.battle.yields, 0) << "no tile search";
  const int16_t walled = RouteOf({Tile(1, 1), Tile(9, 9)});
  EXPECT_TRUE(AllNeighbourTilesBlocked(Tile(1, 1), 0));
  EXPECT_EQ(s.PlaceInCells(walled, 1), kImpassableCost);
  s.FreeChain(open);
  s.FreeChain(walled);
  EXPECT_EQ(s.InUseCount(), 0);
}

TEST(PlacementTest, ExitCandidates) {
  uint8_t out[3];
  GridPos west, centre, north;
  {
  World world(Open(12, 12));
  west.InitCell(0, 1, -1);
  centre.InitCell(1, 1, -1);
  north.InitCell(1, 0, -1);
  OrderExitPositions(centre, west, &north, out, 0);
  EXPECT_EQ(std::vector<int>(out, out + 3), (std::vector<int>{7, 0, 1}));
  OrderExitPositions(centre, west, nullptr, out, 0);
  EXPECT_EQ(std::vector<int>(out, out + 3), (std::vector<int>{255, 254, 254}));
  }
  // Costs reorder them: sub-position 7 (tile 3, 3) and 0 (tile 4, 3) rough.
  std::vector<std::string> tiles = Open(12, 12);
  tiles[3][3] = ',';
  tiles[3][4] = ',';
  World rough(tiles);
  west.InitCell(0, 1, -1);
  centre.InitCell(1, 1, -1);
  north.InitCell(1, 0, -1);
  OrderExitPositions(centre, west, &north, out, 0);
  EXPECT_EQ(std::vector<int>(out, out + 3), (std::vector<int>{1, 7, 0}));
}

TEST(PlacementTest, CellNodeLists) {
  World world(Open(12, 12));
  std::unique_ptr<CellNodeList> list = CellNodeList_New(Tile(4, 4));
  EXPECT_EQ(CellNodeList_Find(list.get(), Tile(4, 4)), -1);
  CellNodeList_Store(list, Tile(4, 4), 12);
  CellNodeList_Store(list, Tile(3, 3), 13);
  CellNodeList_Store(list, Tile(7, 4), 14);
  EXPECT_EQ(CellNodeList_Find(list.get(), Tile(4, 4)), 12);
  EXPECT_EQ(CellNodeList_Find(list.get(), Tile(3, 3)), 13);
  EXPECT_EQ(CellNodeList_Find(list.get(), Tile(7, 4)), 14);
  EXPECT_EQ(CellNodeList_Find(list.get(), Tile(8, 4)), -1);
  EXPECT_EQ(CellNodeList_Find(list.get(), Tile(10, 10)), -1);
  EXPECT_EQ(list->count, 2);
  ASSERT_NE(list->next, nullptr);
  EXPECT_EQ(list->next->count, 1);
  CellNodeList_Free(list);
  EXPECT_EQ(list, nullptr);
}

TEST(PlacementTest, TileSearches) {
  // A dense wood in cell (1, 1); a wall that only a long way round passes.
  struct Case {
    const char* what;
    std::vector<std::string> tiles;
    int ax, ay, bx, by;
    bool found;
  };
  std::vector<std::string> wood = Open(9, 9);
  for (int y = 3; y < 6; ++y) wood[static_cast<size_t>(y)].replace(3, 3, "ddd");
  // Steps on easy ground inside dense cover are priced below one unit
  // before rounding; they stay passable.
  std::vector<std::string> easyWood = Open(9, 9);
  for (int y = 3; y < 6; ++y) easyWood[static_cast<size_t>(y)].replace(3, 3, "www");
  std::vector<std::string> far = Open(30, 30);
  for (int y = 0; y < 28; ++y) far[static_cast<size_t>(y)][15] = '#';
  const Case cases[] = {
      {"into a dense cell", wood, 1, 4, 4, 4, true},
      {"into a dense cell of easy ground", easyWood, 1, 4, 4, 4, true},
      {"round a long wall", far, 13, 2, 17, 2, false},
  };
  for (const Case& c : cases) {
    World world(c.tiles);
    SetWeights(1, 3, 2);
    PathSearch& s = ThePathSearch();
    const int16_t head = RouteOf({Tile(c.ax, c.ay), Tile(c.bx, c.by)});
    const int32_t cost = s.TileSearch(head, s.At(head).next, -1);
    EXPECT_EQ(cost > 0, c.found) << c.what;
    EXPECT_EQ(world.battle.yields, 1) << c.what;
    int length = 0;
    for (int16_t at = head; at >= 0; at = s.At(at).next) {
      ++length;
      if (c.found && s.At(at).next >= 0) {
        EXPECT_GT(CrossingCost(1, s.At(at).position, s.At(s.At(at).next).position, 1), 0);
      }
    }
    EXPECT_EQ(length > 2, c.found) << c.what;
    s.FreeChain(head);
    EXPECT_EQ(s.InUseCount(), 0) << c.what;
  }
  // The placement fails with its tile search.
  World world(far);
  SetWeights(1, 3, 2);
  PathSearch& s = ThePathSearch();
  const int16_t head = RouteOf({Tile(13, 2), Tile(17, 2)});
  EXPECT_EQ(s.PlaceInCells(head, 0), 0);
  s.FreeChain(head);
}

TEST(PlacementTest, SpliceOverImpassableGroundRelinksDirectly) {
  std::vector<std::string> tiles = Open(12, 12);
  tiles[4][5] = '#';
  World world(tiles);
  SetWeights(1, 3, 2);
  PathSearch& s = ThePathSearch();
  const int16_t head = RouteOf({Tile(3, 4), Tile(8, 4)});
  const int16_t b = s.At(head).next;
  const int16_t detour = RouteOf({Tile(3, 4), Tile(4, 4), Tile(6, 4), Tile(7, 4)});
  EXPECT_EQ(s.SpliceDetour(detour, head, b), 0);
  EXPECT_EQ(s.At(b).position.tileX, 8) << "B stays where it was";
  s.FreeChain(head);
  s.FreeNode(b);
  EXPECT_EQ(s.InUseCount(), 0);
  // A passable detour is spliced in; B takes the last node's place.
  const int16_t a2 = RouteOf({Tile(3, 7), Tile(8, 7)});
  const int16_t b2 = s.At(a2).next;
  const int16_t good = RouteOf({Tile(3, 7), Tile(4, 8), Tile(6, 8), Tile(7, 7)});
  const int32_t sum = s.SpliceDetour(good, a2, b2);
  EXPECT_EQ(sum, CrossingCost(1, Tile(3, 7), Tile(4, 8), 1) + CrossingCost(1, Tile(4, 8), Tile(6, 8), 1) +
                     CrossingCost(1, Tile(6, 8), Tile(7, 7), 1));
  EXPECT_EQ(s.At(b2).position.tileX, 7);
  EXPECT_EQ(s.At(b2).position.tileY, 7);
  int length = 0;
  for (int16_t at = a2; at >= 0; at = s.At(at).next) ++length;
  EXPECT_EQ(length, 4);
  s.FreeChain(a2);
  EXPECT_EQ(s.InUseCount(), 0);
}

}  // namespace routes_checks
}  // namespace hf4::testing
