/*
 * Finds movement routes across the battle grid on two levels. FindPathLeg searches cells backwards
 * from a waypoint to the start of the leg, PlaceInCells gives the cells of the result exact
 * positions, and TileSearch puts in tile detours where a straight step will not do; SmoothRoute
 * can then drop needless nodes. Nodes sit in one shared pool and name each other by index, and
 * grid cells remember the node that reached them, so those entries must be cleared before another
 * leg is searched. A request takes one FindPathLeg call per waypoint, and FreeRouteRequest returns
 * its nodes to the pool.
 */
#include "wargame/tasks/routes.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "wargame/tasks/order_services.h"
#include "wargame/tasks/team_control.h"

namespace hf4 {

namespace {

// The insertion limits bound the work of one search, counted in entries put on the open list, with
// re-opened nodes counted again. kLegSteps bounds the length of a cell path.
constexpr int kLegInsertions = 2000;
constexpr int kLegSteps = 90;
constexpr int kTileInsertions = 100;
constexpr int kNodeLimit = std::numeric_limits<int16_t>::max();
// Marks an unused exit candidate. It must differ from 255, which is sub-position -1 stored in a
// byte.
constexpr uint8_t kNoExit = 254;
// A walk across the grid never needs more steps than this (8-bit coordinates).
constexpr int kWalkLimit = 512;

bool StraightRunClass(int c) { return (c >= 11 && c <= 13) || c == 19; }
// These classes take the straight move of a leg at any distance, provided it is passable and
// crosses no hard cell.
bool DirectMoveClass(int c) { return (c >= 8 && c <= 13) || (c >= 18 && c <= 20); }
// Directions form a ring of eight, so 7 and 0 are neighbours.
bool NeighbourDirection(int a, int b) { return a != kDirectionNone && b != kDirectionNone && ((a + 1) % 8 == b || (a + 7) % 8 == b); }

// Sub-positions run from -1 to 7, so the table slots run from 0 to 8.
int PositionSlot(const GridPos& p) { return p.subPosition + 1; }
bool SameTile(const GridPos& a, const GridPos& b) { return a.tileX == b.tileX && a.tileY == b.tileY; }

GridPos CellCentre(const GridPos& p) {
  GridPos c;
  c.InitCell(p.column, p.row, -1, 5);
  return c;
}

GridPos AtSub(const GridPos& cell, int sub, int subCell = 5) {
  GridPos p;
  p.InitCell(cell.column, cell.row, sub, subCell);
  return p;
}

int ExitSub(uint8_t candidate) { return candidate == 255 ? -1 : candidate; }

// A special cell is placed tile by tile through TileSearch instead of by trying its nine
// sub-positions. Features count only for class groups other than 0; HardCell leaves them out
// altogether.
bool SpecialCell(const GridPos& p, int group, int ignoreDifficult) {
  const GridCell* cell = CellAt(p);
  if (!cell) return false;
  if (cell->denseCover) return true;
  if (!ignoreDifficult && cell->difficultAny) return true;
  return group != 0 && p.CellFeatureMax() != -1;
}

bool HardCell(const GridPos& p, int ignoreDifficult) {
  const GridCell* cell = CellAt(p);
  return cell && (cell->denseCover || (!ignoreDifficult && cell->difficultAny));
}

}  // namespace

// Deletes the list one entry at a time; the default destructor would recurse once per entry.
CellNodeList::~CellNodeList() {
  while (next) next = std::move(next->next);
}

PathSearch::PathSearch() : poolSize(kInitialNodes), nodes(kInitialNodes) {}

// The one search object of the program: its weights, class and node pool are shared by all
// requests, and FindPathLeg sets the former anew on each call.
PathSearch& ThePathSearch() {
  static PathSearch search;
  return search;
}

// Gives null for -1 and for anything outside the pool, which lets the list walks use it as their
// end test.
PathNode* PathSearch::Node(int16_t index) {
  if (index < 0 || index >= poolSize || static_cast<size_t>(index) >= nodes.size()) return nullptr;
  return &nodes[static_cast<size_t>(index)];
}

int PathSearch::InUseCount() const {
  int n = 0;
  for (const PathNode& node : nodes) n += node.inUse ? 1 : 0;
  return n;
}

// Looks for a free node round the ring, starting behind the last one given out. A full pool grows
// by kGrowth, and -1 comes back once that would pass the 16-bit index range.
int16_t PathSearch::AllocNode() {
  const int size = poolSize;
  for (int i = 1; i <= size; ++i) {
    const int at = (cursor + i) % size;
    if (!nodes[static_cast<size_t>(at)].inUse) {
      cursor = static_cast<uint16_t>(at);
      nodes[static_cast<size_t>(at)] = PathNode{};
      nodes[static_cast<size_t>(at)].inUse = 1;
      return static_cast<int16_t>(at);
    }
  }
  // Nodes are named by 16-bit indices: the pool stops short of that range.
  if (size + kGrowth > kNodeLimit) return -1;
  // Growing can move the whole pool in memory, so a PathNode reference must not be held across a
  // call that allocates. Keep indices or copies of positions instead.
  nodes.resize(static_cast<size_t>(size + kGrowth));
  poolSize = static_cast<int16_t>(size + kGrowth);
  cursor = static_cast<uint16_t>(size);
  nodes[static_cast<size_t>(size)].inUse = 1;
  return static_cast<int16_t>(size);
}

void PathSearch::FreeNode(int16_t index) {
  PathNode* node = Node(index);
  if (!node) return;
  node->inUse = 0;
  // The cell entry is cleared only if it names this very node; another node may have taken the
  // cell meanwhile.
  if (GridCell* cell = CellAt(node->position); cell && cell->searchNode == index) cell->searchNode = -1;
}

void PathSearch::FreeChain(int16_t head) {
  // A node already free ends the walk, so a damaged chain cannot loop.
  for (PathNode* node = Node(head); node && node->inUse; node = Node(head)) {
    const int16_t next = node->next;
    FreeNode(head);
    head = next;
  }
}

// Keeps the list in ascending order of total. Equal totals go behind those already there: 20 put
// into 10, 20, 30 lands after the first 20. Tag 0 marks membership of the open list.
void PathSearch::InsertOrdered(int16_t& head, int16_t index) {
  PathNode& node = At(index);
  node.listTag = 0;
  if (head < 0 || At(head).total > node.total) {
    node.next = head;
    head = index;
    return;
  }
  int16_t at = head;
  while (At(at).next >= 0 && At(At(at).next).total <= node.total) at = At(at).next;
  node.next = At(at).next;
  At(at).next = index;
}

// The tag tells which list a node is on: 0 for open, 1 for visited, 2 for a route, -1 for none.
// The searches rely on it to unlink a node from the right list.
void PathSearch::PushFront(int16_t& head, int16_t index, int tag) {
  At(index).listTag = static_cast<int16_t>(tag);
  At(index).next = head;
  head = index;
}

int16_t PathSearch::PopFront(int16_t& head) {
  const int16_t index = head;
  if (index >= 0) {
    head = At(index).next;
    At(index).next = -1;
    At(index).listTag = -1;
  }
  return index;
}

// An index that is not on the list leaves the list unchanged.
void PathSearch::Unlink(int16_t& head, int16_t index) {
  if (head == index) {
    PopFront(head);
    return;
  }
  for (int16_t at = head; at >= 0; at = At(at).next) {
    if (At(at).next == index) {
      At(at).next = At(index).next;
      At(index).next = -1;
      At(index).listTag = -1;
      return;
    }
  }
}

// Makes the node the tail of its chain and frees what followed it.
void PathSearch::CutAfter(int16_t index) {
  PathNode* node = Node(index);
  if (!node) return;
  const int16_t rest = node->next;
  node->next = -1;
  FreeChain(rest);
}

// Tags the parent chain of the reached node, takes those nodes off the visited list and sets next
// to parent. As the search ran from target to start, the result reads from start to target, and
// freeing the two lists afterwards cannot touch it.
int16_t PathSearch::ReverseToStart(int16_t index, int16_t& visited) {
  for (int16_t at = index, n = 0; at >= 0 && n <= poolSize; at = At(at).parent, ++n) At(at).listTag = 2;
  int16_t kept = -1, tail = -1;
  for (int16_t at = visited; at >= 0;) {
    const int16_t next = At(at).next;
    if (At(at).listTag != 2) {
      At(at).next = -1;
      if (tail < 0) kept = at;
      else At(tail).next = at;
      tail = at;
    }
    at = next;
  }
  visited = kept;
  // The parent links stay those of the search (a placement that fails puts
  // the nodes back); a finished leg makes them the route's own.
  for (int16_t at = index, n = 0; at >= 0 && n <= poolSize; at = At(at).parent, ++n) At(at).next = At(at).parent;
  return index;
}

// Overwrites the whole node, links and tag included, so the receiver has to be off its list first.
// Keeping the receiver's index means that parent links of other nodes to it stay valid.
void PathSearch::CopyNode(int16_t to, int16_t from) {
  At(to) = At(from);
  At(to).inUse = 1;
}

// The factor is in sevenths of the plain price. A straight-running class keeping its direction
// starts at straightRun instead of 7; heading for the goal takes off 2, a neighbouring direction
// 1, and dense cover divides by 3. A cell step of such a class straight at the goal gives 6 - 2 =
// 4, and 4 / 3 = 1 under dense cover.
int PathSearch::StepFactor(const PathNode& node, const PathNode& from, int straightRun, const GridCell& cell,
                           int difficultFactor) const {
  int k = StraightRunClass(teamClass) && node.incoming == from.incoming ? straightRun : 7;
  if (node.incoming == node.towardGoal) k -= 2;
  else if (NeighbourDirection(node.incoming, node.towardGoal)) k -= 1;
  if (cell.denseCover) k /= 3;
  return k * difficultFactor;
}

// Expects moveCost to be set already. Exposure is scaled by the same factor k as the movement.
void PathSearch::PriceStep(PathNode& node, const PathNode& from, int k) const {
  node.exposureCost = StepExposureCost(teamClass, from.position, node.position) * exposureWeight * k / 7;
  node.stepCost = node.moveCost + node.exposureCost;
  node.costSoFar = from.costSoFar + node.stepCost;
  node.steps = static_cast<int16_t>(from.steps + 1);
}

// The searches run backwards, so their goal is the start of the leg or the node before. A nonzero
// waypointMark keeps SmoothRoute from removing the node.
int16_t PathSearch::StartNode(const GridPos& position, int16_t parent, const GridPos* goal, int waypointMark) {
  const int16_t index = AllocNode();
  if (index < 0) return -1;
  PathNode& node = At(index);
  node.position = position;
  node.towardGoal = static_cast<uint8_t>(goal ? position.DirectionTo(*goal) : kDirectionNone);
  node.waypointMark = static_cast<int16_t>(waypointMark);
  node.parent = parent;
  return index;
}

int16_t PathSearch::NewCellNode(const GridPos& position, int16_t parent, const GridPos* goal, int waypointMark) {
  const int16_t index = StartNode(position, parent, goal, waypointMark);
  if (index < 0) return -1;
  PathNode& node = At(index);
  const GridCell* cell = CellAt(position);
  if (parent >= 0 && cell) {
    const PathNode& from = At(parent);
    node.incoming = static_cast<uint8_t>(from.position.DirectionTo(position));
    // Difficult ground multiplies the factor by 25 for each count in the cell, which makes the
    // search go round it unless the way round is very dear.
    const int k = StepFactor(node, from, 6, *cell, !ignoreDifficult && cell->difficultAny ? cell->difficultCount * 25 : 1);
    const int32_t crossing = node.incoming < 8 ? cell->crossingCost[node.incoming][classGroup] : kImpassableCost;
    node.moveCost = terrainWeight * crossing * k / 7;
    PriceStep(node, from, k);
  }
  if (goal) {
    node.estimate = Estimate(position, *goal, 0);
    const int dc = std::abs(position.column - goal->column), dr = std::abs(position.row - goal->row);
    // A diagonal step counts 10/7 of a straight one: 4 columns and 2 rows give (28 + 6) / 7 = 4 in
    // whole numbers.
    node.distance = static_cast<int16_t>((7 * std::max(dc, dr) + 3 * std::min(dc, dr)) / 7);
  }
  // The open list is ordered by this sum: 15 for each step taken or still expected, plus the
  // estimated price to the goal and the cost so far.
  node.total = (node.steps + node.distance) * 15 + node.estimate + node.costSoFar;
  return index;
}

int16_t PathSearch::NewTileNode(const GridPos& position, int16_t parent, const GridPos* goal, int waypointMark,
                                int incoming) {
  const int16_t index = StartNode(position, parent, goal, waypointMark);
  if (index < 0) return -1;
  PathNode& node = At(index);
  node.incoming = static_cast<uint8_t>(incoming >= 0 && incoming < 8 ? incoming : kDirectionNone);
  const GridCell* cell = CellAt(position);
  if (parent >= 0 && cell) {
    const PathNode& from = At(parent);
    const bool difficult = !ignoreDifficult && cell->difficult[static_cast<size_t>(PositionSlot(position))];
    const int k = StepFactor(node, from, 5, *cell, difficult ? 25 : 1);
    // A crossing cost of 0 means impassable and is passed on as moveCost 0, by which TileSearch
    // rejects the step. That is why a passable step is held to at least 1: a crossing of 1 at
    // weight 1 and factor 5 would give 5 / 7 = 0.
    const int32_t crossing = CrossingCost(teamClass, from.position, position, 1);
    // A passable step never rounds down to the impassable 0.
    node.moveCost = crossing > 0 ? std::max<int32_t>(1, crossing * terrainWeight * k / 7) : 0;
    PriceStep(node, from, k);
  }
  if (goal) {
    node.estimate = Estimate(position, *goal, 1);
    const int dx = std::abs(position.tileX - goal->tileX), dy = std::abs(position.tileY - goal->tileY);
    const int larger = std::max(dx, dy), smaller = std::min(dx, dy);
    node.distance = static_cast<int16_t>(((larger - smaller) * 7 + smaller * 10) / 7);
  }
  node.total = (node.steps + node.distance) * 15 + node.estimate + node.costSoFar;
  return index;
}

namespace {
// One step of the estimate's straight walk toward the goal: moves `walker`
// and gives the step's price, or -1 where the walk ends (at the goal, at the
// map's edge, off the grid).
int32_t EstimateStep(GridPos& walker, const GridPos& goal, int classGroup, int terrainWeight, int exposureWeight,
                     int tileLevel) {
  if (tileLevel ? SameTile(walker, goal) : walker.SameCell(goal)) return -1;
  // The walker has moved by the time the price is read, so the costs are those of the place
  // entered; at cell level the crossing is looked up against the direction of the walk.
  const int d = tileLevel ? walker.StepTileToward(goal) : walker.StepCellToward(goal);
  const GridCell* cell = CellAt(walker);
  if (d == kDirectionNone || d > 7 || !cell) return -1;
  int32_t c;
  if (tileLevel) {
    const int slot = PositionSlot(walker);
    c = exposureWeight * cell->exposure[slot][classGroup] + terrainWeight * cell->moveCost[slot][classGroup];
  } else {
    c = terrainWeight * cell->crossingCost[Behind(d)][classGroup] +
        exposureWeight * cell->exposureMean[static_cast<size_t>(classGroup)];
  }
  // A flat factor of 5, without the division by 7 that the nodes' own prices get. The estimate
  // thus weighs heavily against the cost so far and pulls the search toward the goal, so the first
  // route found need not be the cheapest.
  return 5 * c;
}
}  // namespace

// Without an open MemoScope, or for a class group outside the tables, this is plain HeuristicCost.
// With one, both ways must give equal sums, so a change to the walk belongs in EstimateStep, which
// they share.
int32_t PathSearch::Estimate(const GridPos& position, const GridPos& goal, int tileLevel) {
  if (memoDepth_ == 0 || classGroup >= kClassGroups)
    return HeuristicCost(position, goal, classGroup, terrainWeight, exposureWeight, tileLevel);
  EstimateMemo& memo = memo_[tileLevel ? 1 : 0];
  const GridPos::Key goalKey = goal.PlaceKey();
  if (memo.epoch != memoEpoch_ || !(memo.goal == goalKey) || memo.group != classGroup ||
      memo.terrainWeight != terrainWeight || memo.exposureWeight != exposureWeight) {
    // A new goal or new weights within one search: entries of the old ones
    // are stale, so the memo starts a fresh epoch of its own.
    ForgetEstimates();
    memo.epoch = memoEpoch_;
    memo.goal = goalKey;
    memo.group = classGroup;
    memo.terrainWeight = terrainWeight;
    memo.exposureWeight = exposureWeight;
  }
  // The walk from a place is the same whichever walk passed through it, so
  // an estimate is the first step's price plus the estimate of where that
  // step lands: walk until a place already priced, then price back.
  const auto entryOf = [&memo, tileLevel](const GridPos& p) -> EstimateEntry* {
    // Tile entries use the tile index, cell entries nine slots per cell: the first cell takes
    // slots 0 to 8 and the next starts at 9. The table grows on demand, so a returned pointer must
    // not be kept past the next call.
    int slot = -1;
    if (tileLevel) slot = p.tileIndex;
    else if (p.HasCell() && p.subPosition >= -1 && p.subPosition <= 7)
      slot = (p.row * GridColumns + p.column) * 9 + p.subPosition + 1;
    if (slot < 0) return nullptr;
    if (memo.entries.size() <= static_cast<size_t>(slot)) memo.entries.resize(static_cast<size_t>(slot) + 1);
    return &memo.entries[static_cast<size_t>(slot)];
  };
  // Every step brings the walk one place nearer the goal, so a walk shorter
  // than the limit is never cut by it, nor is any walk that joins it.
  const int apart = tileLevel ? std::max(std::abs(position.tileX - goal.tileX), std::abs(position.tileY - goal.tileY))
                              : std::max(std::abs(position.column - goal.column), std::abs(position.row - goal.row));
  // A walk this long could be cut by the limit, and its sum would then depend on where it began,
  // so it bypasses the memo.
  if (apart >= kWalkLimit) return HeuristicCost(position, goal, classGroup, terrainWeight, exposureWeight, tileLevel);
  walk_.clear();
  GridPos walker(position);
  int32_t rest = 0;
  for (int i = 0; i < kWalkLimit; ++i) {
    EstimateEntry* entry = entryOf(walker);
    const GridPos::Key key = walker.PlaceKey();
    // Both epoch and place must match; an entry left from an earlier search counts as absent.
    if (entry && entry->epoch == memoEpoch_ && entry->position == key) {
      rest = entry->value;
      break;
    }
    const int32_t step = EstimateStep(walker, goal, classGroup, terrainWeight, exposureWeight, tileLevel);
    walk_.push_back({key, step < 0 ? 0 : step});
    if (step < 0) break;
  }
  // Prices run back from the end of the walk. Steps of 10 and 20 followed by the end store 0 for
  // the last place, 20 for the one before and 30 for the first.
  for (auto it = walk_.rbegin(); it != walk_.rend(); ++it) {
    rest += it->second;
    GridPos at;
    at.column = it->first.column;
    at.row = it->first.row;
    at.subPosition = it->first.subPosition;
    at.tileIndex = it->first.tileIndex;
    if (EstimateEntry* entry = entryOf(at)) {
      entry->position = it->first;
      entry->epoch = memoEpoch_;
      entry->value = rest;
    }
  }
  return rest;
}

int32_t HeuristicCost(const GridPos& from, const GridPos& goal, int classGroup, int terrainWeight, int exposureWeight,
                      int tileLevel) {
  if (classGroup < 0 || classGroup >= kClassGroups) return 0;
  GridPos walker(from);
  int32_t sum = 0;
  for (int i = 0; i < kWalkLimit; ++i) {
    const int32_t step = EstimateStep(walker, goal, classGroup, terrainWeight, exposureWeight, tileLevel);
    if (step < 0) break;
    sum += step;
  }
  return sum;
}

// Tests the cells at both ends as well as those between, because a hard cell at either end also
// calls for a proper search.
bool LineCrossesHardCells(const GridPos& from, const GridPos& to, int ignoreDifficult) {
  GridPos walker;
  walker.InitCellOnly(from.column, from.row);
  if (HardCell(walker, ignoreDifficult)) return true;
  for (int i = 0; i < kWalkLimit && !walker.SameCell(to); ++i) {
    if (walker.StepCellToward(to) == kDirectionNone) break;
    if (HardCell(walker, ignoreDifficult)) return true;
  }
  return false;
}

// Tiles off the map count as blocked, and so does everything for a class group outside the tables.
bool AllNeighbourTilesBlocked(const GridPos& position, int classGroup) {
  if (classGroup < 0 || classGroup >= kClassGroups) return true;
  for (int d = 0; d < 8; ++d) {
    GridPos p;
    p.InitTile(position.tileX + kGridStepColumn[d], position.tileY + kGridStepRow[d]);
    const GridCell* cell = p.HasTile() ? CellAt(p) : nullptr;
    if (cell && cell->moveCost[PositionSlot(p)][classGroup] != kImpassableCost) return false;
  }
  return true;
}

// A negative radius takes the whole grid, and an axis shorter than the window is taken whole.
// Otherwise the window is clipped at the edge: radius 5 around column 2 gives columns 0 to 7.
void RouteCellWindow(const GridPos& centre, CellRectangle& out, int radius) {
  const auto axis = [&](int at, int size, int& first, int& last) {
    if (radius < 0 || size < 2 * radius + 1) {
      first = 0;
      last = size - 1;
      return;
    }
    first = std::clamp(at - radius, 0, size - 1);
    last = std::clamp(at + radius, 0, size - 1);
  };
  axis(centre.column, GridColumns, out.firstColumn, out.lastColumn);
  axis(centre.row, GridRows, out.firstRow, out.lastRow);
}

CellBitset CellWindowBitset(const CellRectangle& rectangle) {
  CellBitset bits = NewCellBitset();
  for (int r = std::max(0, rectangle.firstRow); r <= rectangle.lastRow && r < GridRows; ++r)
    for (int c = std::max(0, rectangle.firstColumn); c <= rectangle.lastColumn && c < GridColumns; ++c) {
      // Cells are numbered row by row, one bit each: cell 19 is bit 3 of byte 2.
      const int k = r * GridColumns + c;
      bits[static_cast<size_t>(k / 8)] = static_cast<uint8_t>(bits[static_cast<size_t>(k / 8)] | (1u << (k % 8)));
    }
  return bits;
}

std::unique_ptr<RouteRequest> NewRouteRequest(const GridPos& start, int caution, CellBitset allowedCells, int side,
                                              int classGroup, int teamClass, const GridPos& target,
                                              std::unique_ptr<GridPos> waypoints, int ignoreDifficult) {
  auto request = std::make_unique<RouteRequest>();
  caution = std::clamp(caution, 0, 5);
  request->allowedCells = std::move(allowedCells);
  request->side = static_cast<uint8_t>(side);
  request->teamClass = static_cast<uint8_t>(teamClass);
  request->classGroup = static_cast<uint8_t>(classGroup);
  // Classes below 8 and class 17 disregard difficult ground once caution is above 2, whatever the
  // caller passed.
  request->ignoreDifficult = ignoreDifficult || ((teamClass < 8 || teamClass == 17) && caution > 2) ? 1 : 0;
  request->start = start;
  // The target is used only when no waypoint list is given; with a list, the last entry of that
  // list is the destination.
  request->waypoints = waypoints ? std::move(waypoints) : std::make_unique<GridPos>(target);
  GridPos* last = request->waypoints.get();
  while (last->next) last = last->next;
  request->lastWaypoint = last;
  request->currentTarget = request->waypoints.get();
  request->caution = static_cast<int16_t>(caution);
  // Caution trades terrain against exposure: 0 gives weights 5 and 0, 2 gives 3 and 2, and 5 gives
  // 1 and 5, as the terrain weight stops at 1.
  request->terrainWeight = static_cast<int16_t>(std::max(1, 5 - caution));
  request->exposureWeight = static_cast<int16_t>(caution);
  return request;
}

// A searched route is kept outright if the straight move is impossible or crosses hard cells, or
// for a cautious class that is no straight runner. Otherwise it must cost less than 1.2 times the
// straight move: against 100, a route of 119 stays and one of 120 gives way. The products are
// 64-bit so that large costs cannot overflow.
bool KeepSearchedRoute(int32_t searched, int32_t straight, bool crossesHard, int caution, int teamClass) {
  if (straight <= 0 || crossesHard) return true;
  if (caution > 1 && !StraightRunClass(teamClass)) return true;
  return static_cast<int64_t>(searched) * 10 < static_cast<int64_t>(straight) * 12;
}

namespace {

// Each node of a finished route names the node before it.
void LinkParents(PathSearch& s, int16_t head) {
  int16_t before = -1;
  for (int16_t at = head, n = 0; s.Node(at) && n <= s.poolSize; at = s.At(at).next, ++n) {
    s.At(at).parent = before;
    before = at;
  }
}

int32_t CountRoute(PathSearch& s, int16_t head) {
  int32_t n = 0;
  for (PathNode* node = s.Node(head); node && node->inUse && n <= s.poolSize; node = s.Node(node->next)) ++n;
  return n;
}

// An empty route gives back its head, -1, which FindPathLeg takes as a failure when a later leg
// needs something to join.
int16_t RouteTail(PathSearch& s, int16_t head) {
  int16_t tail = head;
  for (int guard = 0; s.Node(tail) && s.At(tail).next >= 0 && guard <= s.poolSize; ++guard) tail = s.At(tail).next;
  return tail;
}

void ClearRouteEntries(PathSearch& s, int16_t head) {
  for (int16_t at = head, guard = 0; s.Node(at) && guard <= s.poolSize; at = s.At(at).next, ++guard)
    if (GridCell* cell = CellAt(s.At(at).position); cell && cell->searchNode == at) cell->searchNode = -1;
}

bool BitSet(const CellBitset& bits, const GridPos& p) {
  return BitsetHas(bits, p.row * GridColumns + p.column);
}

}  // namespace

// Searches one leg, from the end of the last one to currentTarget, and appends it to the route.
// Returns 1 when the last waypoint is reached. A return of 0 has two meanings: with currentTarget
// set more legs remain, with currentTarget null the search failed.
int FindPathLeg(RouteRequest& request) {
  PathSearch& s = ThePathSearch();
  const PathSearch::MemoScope memo(s);
  s.teamClass = request.teamClass;
  s.classGroup = request.classGroup;
  s.terrainWeight = request.terrainWeight;
  s.exposureWeight = request.exposureWeight;
  s.ignoreDifficult = request.ignoreDifficult;
  const auto fail = [&request] {
    request.currentTarget = nullptr;
    return 0;
  };
  if (request.allowedCells.empty() || !request.waypoints || !request.currentTarget ||
      request.classGroup >= kClassGroups)
    return fail();
  const bool firstLeg = request.legStart == nullptr;
  const GridPos start = firstLeg ? request.start : *request.legStart;
  const GridPos target = *request.currentTarget;
  GridCell* targetCell = CellAt(target);
  if (!CellAt(start) || !targetCell || !start.HasTile() || !target.HasTile()) return fail();
  const int group = request.classGroup;
  // On later legs the tail of the route is the node of the last waypoint, and the new leg is hung
  // behind it.
  const int16_t previous = firstLeg ? -1 : RouteTail(s, request.routeHead);
  if (!firstLeg && previous < 0) return fail();

  // The search is rooted at the target and has the start as its goal, so the finished parent links
  // already lead forward along the route.
  const int16_t x = s.NewCellNode(target, -1, &start, 1);
  if (x < 0) return fail();
  const int32_t straight = CrossingCost(request.teamClass, start, target, 1);
  const bool hard = LineCrossesHardCells(start, target, request.ignoreDifficult);
  // A cell that already names a node would confuse the lookup of reached cells, so the leg fails
  // before anything is linked.
  if (targetCell->searchNode >= 0) {
    s.FreeNode(x);
    return fail();
  }
  // A target on an impassable tile may still serve if a tile next to it is open; with all eight
  // blocked as well the leg is given up.
  if (targetCell->moveCost[PositionSlot(target)][group] == kImpassableCost && AllNeighbourTilesBlocked(target, group)) {
    s.FreeNode(x);
    targetCell->searchNode = -1;
    return fail();
  }
  targetCell->searchNode = x;
  int16_t open = x, visited = -1;
  s.At(x).listTag = 0;
  // A start shut in on all sides makes PlaceInCells leave out the first step, for which no
  // passable way could be priced. This applies to the first leg only.
  const int walledIn = firstLeg && AllNeighbourTilesBlocked(start, group) ? 1 : 0;

  const auto finish = [&request, &s] {
    LinkParents(s, request.routeHead);
    request.legStart = request.currentTarget;
    request.currentTarget = request.currentTarget->next;
    return request.currentTarget ? 0 : 1;
  };
  // Links the target node behind the route so far; on the first leg behind a
  // new node for the start. The start node, or -1 when none could be had.
  const auto linkStraight = [&]() -> int16_t {
    int16_t from = previous;
    if (firstLeg) {
      from = s.NewCellNode(start, -1, nullptr, 1);
      if (from < 0) return -1;
      s.At(from).listTag = 2;
      request.routeHead = from;
    }
    s.At(from).next = x;
    s.At(x).parent = from;
    s.At(x).next = -1;
    s.At(x).listTag = 2;
    if (targetCell->searchNode == x) targetCell->searchNode = -1;
    return from;
  };
  const auto abandon = [&] {
    s.FreeChain(open);
    s.FreeChain(visited);
    if (targetCell->searchNode == x) targetCell->searchNode = -1;
    return fail();
  };

  const int distance = start.TileDistance(target);
  // The direct move skips the search altogether. Classes outside DirectMoveClass get it within a
  // distance of 2, or of 6 when caution is at most 1.
  if (straight > 0 && !hard &&
      (DirectMoveClass(request.teamClass) || distance <= 2 || (request.caution <= 1 && distance <= 6))) {
    if (linkStraight() < 0) return abandon();
    request.nodeCount = CountRoute(s, request.routeHead);
    return finish();
  }
  // Start and target share a cell, so a search over cells has nothing to find; a tile detour
  // between the two nodes is tried instead.
  if (straight == 0 && start.SameCell(target)) {
    const int16_t from = linkStraight();
    if (from < 0) return abandon();
    if (s.TileSearch(from, x, -1) >= 1) {
      request.nodeCount = CountRoute(s, request.routeHead);
      return finish();
    }
    // The detour failed, so everything linkStraight did is undone: x is again a lone open node
    // holding its cell, and the route ends where it did before.
    if (firstLeg) {
      s.FreeNode(from);
      request.routeHead = -1;
    } else {
      s.At(previous).next = -1;
    }
    s.At(x).parent = -1;
    s.At(x).next = -1;
    s.At(x).listTag = 0;
    targetCell->searchNode = x;
  }

  PlannerYield();
  // Estimates are dropped after the yield, so none worked out before it is used in the search.
  s.ForgetEstimates();
  int inserted = 1;
  while (open >= 0 && inserted < kLegInsertions) {
    const int16_t w = s.PopFront(open);
    s.PushFront(visited, w, 1);
    const GridPos here = s.At(w).position;
    // The direction leading back to the node's parent is skipped; it could only reach a cell
    // already priced lower.
    const uint8_t back = s.At(w).incoming < 8 ? static_cast<uint8_t>(Behind(s.At(w).incoming)) : kDirectionNone;
    const GridCell* hereCell = CellAt(here);
    for (int j = 0; j < 8; ++j) {
      if (j == back) continue;
      GridPos n;
      n.InitCell(here.column + kGridStepColumn[j], here.row + kGridStepRow[j], -1, 5);
      if (!n.HasCell()) continue;
      const bool atStart = n.SameCell(start);
      // Blocked crossings out of the target cell and into the start cell are let through, since
      // placement examines those end steps tile by tile.
      if (!here.SameCell(target) && !atStart && hereCell->crossingBlocked[j][group]) continue;
      // This holds for the start cell too: a start outside the allowed cells is not reached.
      if (!BitSet(request.allowedCells, n)) continue;
      int16_t k = s.NewCellNode(n, w, &start, 0);
      if (k < 0) return abandon();
      if (s.At(k).steps > kLegSteps) {
        s.FreeNode(k);
        continue;
      }
      GridCell* cell = CellAt(n);
      const int16_t e = cell->searchNode;
      if (e < 0) {
        cell->searchNode = k;
      } else {
        // Equal cost keeps the earlier node, which avoids re-opening cells without gain.
        if (s.At(k).costSoFar >= s.At(e).costSoFar) {
          s.FreeNode(k);
          continue;
        }
        // A visited node is re-opened like an open one when a cheaper way to its cell turns up.
        if (s.At(e).listTag == 0) s.Unlink(open, e);
        else s.Unlink(visited, e);
        s.CopyNode(e, k);
        s.FreeNode(k);  // e, which keeps the cell entry, stands for the cheaper way now
        k = e;
      }
      if (!atStart) {
        s.InsertOrdered(open, k);
        ++inserted;
        continue;
      }
      // Reached the leg start: the parent links lead back to the target.
      s.At(k).position = start;
      const int16_t head = s.ReverseToStart(k, visited);
      if (s.cellPathProbe) {
        s.cellPathProbe->clear();
        for (int16_t at = head, n = 0; at >= 0 && n <= s.poolSize; at = s.At(at).next, ++n)
          s.cellPathProbe->push_back(s.At(at).position);
      }
      // Placement can fail although the cells connect, because no passable positions were found
      // inside them. The search then goes on for another way instead of giving up.
      const int32_t cost = s.PlaceInCells(head, walledIn);
      if (cost <= 0) {
        // Back to the visited list, all but the node at the start.
        for (int16_t at = s.At(head).next, n = 0; at >= 0 && n <= s.poolSize; ++n) {
          const int16_t next = s.At(at).next;
          s.PushFront(visited, at, 1);
          at = next;
        }
        // Freeing this node also clears the entry of the start cell, so a later path can reach the
        // start again.
        s.FreeNode(head);
        continue;
      }
      // The route's nodes are off both lists by now and survive this. Their cell entries do too,
      // which is why they are cleared separately.
      s.FreeChain(open);
      s.FreeChain(visited);
      open = visited = -1;
      ClearRouteEntries(s, head);
      if (!KeepSearchedRoute(cost, straight, hard, request.caution, request.teamClass)) {
        // The straight move won: the nodes between the start and x are freed and x is linked
        // directly, so x itself must be spared.
        for (int16_t at = s.At(head).next; at >= 0 && at != x;) {
          const int16_t next = s.At(at).next;
          s.FreeNode(at);
          at = next;
        }
        s.FreeNode(head);
        if (firstLeg) request.routeHead = -1;
        if (linkStraight() < 0) {
          s.FreeNode(x);
          return fail();
        }
      } else if (firstLeg) {
        s.At(head).waypointMark = 1;
        request.routeHead = head;
      } else {
        // The head stands on the same place as the route's last node, so it is dropped and the
        // rest is joined to that node.
        const int16_t rest = s.At(head).next;
        s.FreeNode(head);
        s.At(previous).next = rest;
        s.At(rest).parent = previous;
      }
      request.nodeCount = CountRoute(s, request.routeHead);
      return finish();
    }
  }
  s.FreeChain(open);
  s.FreeChain(visited);
  open = visited = -1;
  // No route was found within the limits. A passable straight move is still taken as a fallback,
  // even if it crosses hard cells; without one the leg fails.
  if (straight <= 0) {
    if (targetCell->searchNode == x) targetCell->searchNode = -1;
    return fail();
  }
  // x was on one of the lists just freed: make it again for the straight move.
  s.At(x).inUse = 1;
  s.At(x).listTag = -1;
  if (linkStraight() < 0) {
    s.FreeNode(x);
    return fail();
  }
  request.nodeCount = CountRoute(s, request.routeHead);
  return finish();
}

// Removes a middle node b when going straight from a to c is strictly cheaper by terrain and
// exposure together. With weights 3 and 2, crossings of 10 and 10 against 15, and exposures of 4
// and 4 against 6, the comparison is 57 < 76 and b goes. A route of fewer than two nodes returns
// false.
bool PathSearch::SmoothRoute(int16_t head, int routeClass, int w1, int w2, int ignore) {
  if (!Node(head) || !Node(At(head).next)) return false;
  // From here moveCost means the crossing to the next node, no longer the price of the search
  // step.
  for (int16_t at = head; At(at).next >= 0; at = At(at).next)
    At(at).moveCost = CrossingCost(routeClass, At(at).position, At(At(at).next).position, 1);
  int16_t a = head;
  while (At(a).next >= 0 && At(At(a).next).next >= 0) {
    const int16_t b = At(a).next, c = At(b).next;
    if (At(b).waypointMark) {
      a = b;
      continue;
    }
    const GridPos& pa = At(a).position;
    const GridPos& pb = At(b).position;
    const GridPos& pc = At(c).position;
    if (!LineCrossesHardCells(pa, pc, ignore)) {
      const int32_t d = CrossingCost(routeClass, pa, pc, 1);
      if (d > 0 && w2 * StepExposureCost(routeClass, pa, pc) + w1 * d <
                       w1 * (At(a).moveCost + At(b).moveCost) +
                           w2 * (StepExposureCost(routeClass, pb, pc) + StepExposureCost(routeClass, pa, pb))) {
        FreeNode(b);
        At(a).next = c;
        At(c).parent = a;
        // The walk stays at a after a removal, so a run of several nodes can shrink to one step;
        // moveCost must therefore hold the merged crossing.
        At(a).moveCost = d;
        continue;
      }
    }
    a = b;
  }
  int16_t step = 0;
  for (int16_t at = head; at >= 0; at = At(at).next) At(at).steps = step++;
  return true;
}

// Plans a single leg over the whole grid and hands the caller a list of positions of its own, or
// null if there is no route. Since the nodes are copied, the request is freed in either case.
std::unique_ptr<GridPos> FindRoute(const GridPos& from, const GridPos& to, int side, int teamClass, int caution) {
  const int group = ClassGroupOfClass(teamClass);
  if (group >= kClassGroups || !from.HasCell() || !to.HasCell()) return nullptr;
  CellRectangle window;
  RouteCellWindow(from, window, -1);
  auto request = NewRouteRequest(from, caution, CellWindowBitset(window), side, group, teamClass, to, nullptr, 0);
  PathSearch& s = ThePathSearch();
  std::unique_ptr<GridPos> route;
  if (FindPathLeg(*request) == 1 &&
      s.SmoothRoute(request->routeHead, teamClass, request->terrainWeight, request->exposureWeight, 0)) {
    GridPos* tail = nullptr;
    int guard = 0;
    for (PathNode* node = s.Node(request->routeHead); node && node->inUse && guard++ < s.poolSize;
         node = s.Node(node->next)) {
      auto copy = std::make_unique<GridPos>(node->position);
      GridPos* raw = copy.get();
      if (tail) tail->next = copy.release();
      else route = std::move(copy);
      tail = raw;
    }
    if (route) {
      // The search puts cell nodes at sub-cell 5, so the exact sub-cells of both ends are restored
      // here, if they are at most 15.
      if (from.subCell <= 15) route->subCell = from.subCell;
      if (to.subCell <= 15) tail->subCell = to.subCell;
    }
  }
  FreeRouteRequest(*request);
  return route;
}

void FreeRouteRequest(RouteRequest& request) {
  ThePathSearch().FreeChain(request.routeHead);
  request.routeHead = -1;
  request.nodeCount = 0;
  // These pointers lead into the waypoint list and are cleared before the list is released.
  request.currentTarget = request.lastWaypoint = request.legStart = nullptr;
  request.waypoints.reset();
  request.start = GridPos();
}

void FreeTeamRouteRequest(TeamControl* record) {
  if (!record || !record->routeSearch) return;
  // The nodes belong to the shared pool, so they are given back before the request itself goes.
  FreeRouteRequest(*record->routeSearch);
  record->routeSearch.reset();
}

// ---- placement on tiles and tile detours

void OrderExitPositions(const GridPos& cell, const GridPos& previous, const GridPos* next, uint8_t (&out)[3],
                        int classGroup) {
  // Ranks up to three sub-positions from which to leave the cell toward the next one. Without a
  // next cell the node's own sub-position is the sole candidate.
  const int exit = next ? cell.DirectionTo(*next) : kDirectionNone;
  if (exit > 7) {
    out[0] = static_cast<uint8_t>(cell.subPosition);
    out[1] = out[2] = kNoExit;
    return;
  }
  const int entry = previous.DirectionTo(cell);
  const int c = exit;
  const auto at = [c](int offset) { return static_cast<uint8_t>((c + offset + 8) % 8); };
  int order = 0;  // 0: c, c-1, c+1; 1: c+1, c, c-1; 2: c-1, c, c+1
  // A turn puts a neighbouring side first. Entering in direction 0 and leaving in 2 gives a
  // difference of 2 and the candidates 3, 2, 1; going straight on in direction 2 gives 2, 1, 3.
  if (entry <= 7) {
    const int diff = (c - entry + 8) % 8;
    if (entry % 2 == 0) order = diff == 2 ? 1 : diff == 6 ? 2 : 0;
    else order = diff == 3 ? 1 : diff == 5 ? 2 : 0;
  }
  if (order == 0) out[0] = at(0), out[1] = at(-1), out[2] = at(1);
  else if (order == 1) out[0] = at(1), out[1] = at(0), out[2] = at(-1);
  else out[0] = at(-1), out[1] = at(0), out[2] = at(1);
  const GridCell* g = CellAt(cell);
  if (!g || classGroup < 0 || classGroup >= kClassGroups) return;
  const auto cost = [&](uint8_t s) { return g->moveCost[s + 1][classGroup]; };
  // Sorts the three by movement cost with swaps of neighbours; equal costs keep the order chosen
  // above.
  if (cost(out[2]) < cost(out[1])) std::swap(out[1], out[2]);
  if (cost(out[1]) < cost(out[0])) {
    std::swap(out[0], out[1]);
    if (cost(out[2]) < cost(out[1])) std::swap(out[1], out[2]);
  }
}

std::unique_ptr<CellNodeList> CellNodeList_New(const GridPos& cell) {
  auto entry = std::make_unique<CellNodeList>();
  entry->cell = CellCentre(cell);
  return entry;
}

int16_t CellNodeList_Find(const CellNodeList* list, const GridPos& position) {
  if (position.subPosition < -1 || position.subPosition > 7) return -1;
  for (; list; list = list->next.get())
    if (list->cell.SameCell(position)) return list->nodes[PositionSlot(position)];
  return -1;
}

// Adds an entry for a cell met for the first time. Replacing a stored node leaves the count as it
// is, since count tells how many slots are filled.
void CellNodeList_Store(std::unique_ptr<CellNodeList>& list, const GridPos& position, int16_t node) {
  if (position.subPosition < -1 || position.subPosition > 7) return;
  std::unique_ptr<CellNodeList>* slot = &list;
  while (*slot && !(*slot)->cell.SameCell(position)) slot = &(*slot)->next;
  if (!*slot) *slot = CellNodeList_New(position);
  int16_t& entry = (*slot)->nodes[PositionSlot(position)];
  if (entry < 0) ++(*slot)->count;
  entry = node;
}

void CellNodeList_Free(std::unique_ptr<CellNodeList>& list) { list.reset(); }

// Walks the cell chain from the start and fixes the position of each middle node in turn, so each
// choice builds on the one before. Returns the summed crossing cost, or 0 if some step cannot be
// made.
int32_t PathSearch::PlaceInCells(int16_t first, int walledIn) {
  if (!Node(first)) return 0;
  int16_t p = first;
  if (walledIn) {
    p = At(first).next;
    if (p < 0 || At(p).next < 0) return kImpassableCost;
  }
  if (At(p).next < 0) return 0;
  const int group = classGroup;
  const int w1 = terrainWeight, w2 = exposureWeight;
  int32_t total = 0;
  for (int16_t b = At(p).next; b >= 0 && At(b).next >= 0; b = At(p).next) {
    const int16_t c = At(b).next;
    // The position in the following cell is not chosen yet, so its centre stands in for it; the
    // last node has its true position already.
    const GridPos target = At(c).next < 0 ? At(c).position : CellCentre(At(c).position);
    const GridPos from = At(p).position;
    const GridCell* cell = CellAt(At(b).position);
    // -2 means that nothing was chosen, as -1 is a valid sub-position.
    int chosen = -2;
    int32_t entry = 0;
    if (cell && !SpecialCell(At(b).position, group, ignoreDifficult)) {
      int64_t best = 1000000;
      for (int sub = -1; sub <= 7; ++sub) {
        if (cell->moveCost[sub + 1][group] == kImpassableCost) continue;
        const GridPos there = AtSub(At(b).position, sub);
        const int32_t v = CrossingCost(teamClass, from, there, 1);
        if (v <= 0) continue;
        const int32_t onward = CrossingCost(teamClass, there, target, 1);
        // Sums the weighted terrain and exposure of the way in and the way on. The products are
        // widened to 64 bits first.
        const int64_t cost = int64_t{v} * w1 + int64_t{StepExposureCost(teamClass, from, there)} * w2 +
                             int64_t{w1} * (onward > 0 ? onward : kImpassableCost) +
                             int64_t{w2} * StepExposureCost(teamClass, there, target);
        // The strict comparison gives ties to the lowest sub-position.
        if (cost < best) best = cost, chosen = sub, entry = v;
      }
    }
    if (chosen == -2) {
      const int32_t d = TileSearch(p, b, c);
      if (d < 1) return 0;
      entry = d;
    } else {
      At(b).position = AtSub(At(b).position, chosen);
    }
    // Adds bare crossing cost, without weights or exposure, so that the total can be compared with
    // the straight crossing in KeepSearchedRoute.
    total += entry;
    p = b;
  }
  const int16_t t = At(p).next;
  const GridPos& pp = At(p).position;
  const GridPos& tp = At(t).position;
  // The last step ends on a fixed position. It stays straight if it is passable and neither cell
  // is dense, difficult or, for class groups other than 0, has a feature; otherwise it needs a
  // tile detour.
  const int32_t e = CrossingCost(teamClass, pp, tp, 1);
  const GridCell* pc = CellAt(pp);
  const GridCell* tc = CellAt(tp);
  const bool dense = (pc && pc->denseCover) || (tc && tc->denseCover);
  const bool difficult = !ignoreDifficult && ((pc && pc->difficultAny) || (tc && tc->difficultAny));
  if (e > 0 && !dense && !difficult && (group == 0 || tp.CellFeatureMax() == -1)) return total + e;
  const int32_t d = TileSearch(p, t, -1);
  return d < 1 ? 0 : total + d;
}

// Searches tiles from b back to a and links the way found between the two nodes. Returns its
// crossing cost, or 0 if there is none. `next` is the node after b, or -1 if b's position is
// final.
int32_t PathSearch::TileSearch(int16_t a, int16_t b, int16_t next) {
  const MemoScope memo(*this);
  uint8_t exits[3];
  const GridPos aPos = At(a).position;
  const GridPos bPos = At(b).position;
  const int final = next < 0 ? 1 : 0;
  if (final) {
    OrderExitPositions(bPos, aPos, nullptr, exits, classGroup);
  } else {
    const GridPos nPos = At(next).position;
    OrderExitPositions(bPos, aPos, &nPos, exits, classGroup);
  }
  // The search begins at the best-ranked exit of b's cell, which may differ from b's present
  // position.
  const int16_t s = NewTileNode(AtSub(bPos, ExitSub(exits[0]), final ? bPos.subCell : 5), -1, &aPos,
                                At(b).waypointMark, kDirectionNone);
  if (s < 0) return 0;
  // Reached tiles are recorded in this local list, because the cells' own searchNode entries may
  // still belong to a cell search in progress.
  std::unique_ptr<CellNodeList> reached = CellNodeList_New(At(s).position);
  CellNodeList_Store(reached, At(s).position, s);
  int16_t open = -1, visited = -1;
  InsertOrdered(open, s);
  int inserted = 1;
  PlannerYield();
  ForgetEstimates();
  while (open >= 0 && inserted < kTileInsertions) {
    const int16_t m = PopFront(open);
    PushFront(visited, m, 1);
    const GridPos here = At(m).position;
    const int back = At(m).incoming < 8 ? Behind(At(m).incoming) : -1;
    for (int i = 0; i < 8; ++i) {
      if (i == back) continue;
      GridPos n;
      n.InitTile(here.tileX + kGridStepColumn[i], here.tileY + kGridStepRow[i], 5);
      const GridCell* cell = n.HasTile() ? CellAt(n) : nullptr;
      if (!cell) continue;
      const bool atA = SameTile(n, aPos);
      if (atA && cell->moveCost[PositionSlot(n)][classGroup] == kImpassableCost) continue;
      int16_t g = NewTileNode(n, m, &aPos, 0, i);
      if (g < 0) {
        // Emptying both lists ends the outer loop as well; the nodes are still known through
        // `reached` and are freed below.
        open = visited = -1;
        break;
      }
      if (At(g).moveCost == 0) {
        FreeNode(g);
        continue;
      }
      if (atA) {
        const int16_t detour = ReverseToStart(g, visited);
        FreeChain(open);
        FreeChain(visited);
        const int32_t sum = SpliceDetour(TrimTileRoute(detour, b, next, exits, final), a, b);
        // The splice met an impassable step after it had hung the detour on a. The detour is
        // removed again and a leads to b as before.
        if (sum == 0 && At(a).next != b) {
          for (int16_t at = At(a).next; at >= 0 && at != b;) {
            const int16_t after = At(at).next;
            FreeNode(at);
            at = after;
          }
          At(a).next = b;
        }
        return sum;
      }
      const int16_t e = CellNodeList_Find(reached.get(), n);
      if (e < 0) {
        CellNodeList_Store(reached, n, g);
        InsertOrdered(open, g);
        ++inserted;
      } else if (At(g).costSoFar < At(e).costSoFar) {
        if (At(e).listTag == 0) Unlink(open, e);
        else Unlink(visited, e);
        CopyNode(e, g);
        FreeNode(g);
        InsertOrdered(open, e);
        ++inserted;
      } else {
        FreeNode(g);
      }
    }
  }
  // Out of nodes or of insertions: nothing reached A; every node made here goes.
  for (CellNodeList* entry = reached.get(); entry; entry = entry->next.get())
    for (int16_t index : entry->nodes)
      if (Node(index) && At(index).inUse) FreeNode(index);
  CellNodeList_Free(reached);
  return 0;
}

// When b has a successor, the detour may stop at any exit candidate inside b's cell. It is cut at
// the first one from which going on to the next node costs no more than walking on to the best
// exit and leaving there.
int16_t PathSearch::TrimTileRoute(int16_t detour, int16_t b, int16_t next, const uint8_t* exits, int final) {
  if (final || next < 0 || !Node(detour)) return detour;
  const GridPos bPos = At(b).position;
  const GridPos cPos = At(next).position;
  const int w1 = terrainWeight, w2 = exposureWeight;
  int16_t previous = -1;
  for (int16_t node = detour; node >= 0 && At(node).next >= 0;) {
    const GridPos& here = At(node).position;
    const bool candidate = here.SameCell(bPos) && (here.subPosition == ExitSub(exits[0]) ||
                                                  (exits[1] != kNoExit && here.subPosition == ExitSub(exits[1])) ||
                                                  (exits[2] != kNoExit && here.subPosition == ExitSub(exits[2])));
    if (candidate) {
      const int32_t m = CrossingCost(teamClass, here, cPos, 1);
      if (m > 0) {
        const GridPos moved = AtSub(bPos, ExitSub(exits[0]));
        const int32_t movedCost = CrossingCost(teamClass, moved, cPos, 1);
        const bool onFirst = here.subPosition == ExitSub(exits[0]);
        // At the first-ranked exit nothing is left to gain by walking on, and if the next node
        // cannot be reached from that exit a passable candidate here wins without comparison.
        if (onFirst || movedCost == 0 ||
            w1 * m + w2 * StepExposureCost(teamClass, here, cPos) <=
                At(node).costSoFar - At(node).stepCost + w2 * StepExposureCost(teamClass, moved, cPos) +
                    w1 * movedCost) {
          CutAfter(node);
          return detour;
        }
      }
    }
    // Two equal incoming directions mean that the way runs straight through this tile, so the node
    // is dropped. The last node is outside the loop and stays.
    if (previous >= 0 && At(node).incoming == At(previous).incoming) {
      At(previous).next = At(node).next;
      FreeNode(node);
      node = At(previous).next;
      continue;
    }
    previous = node;
    node = At(node).next;
  }
  return detour;
}

// The first detour node usually stands on a's own tile and is dropped as a duplicate. If nothing
// remains, the plain crossing from a to b is the answer.
int32_t PathSearch::SpliceDetour(int16_t detour, int16_t a, int16_t b) {
  const GridPos aPos = At(a).position;
  if (Node(detour) && SameTile(At(detour).position, aPos)) {
    const int16_t rest = At(detour).next;
    FreeNode(detour);
    detour = rest;
  }
  if (!Node(detour)) return CrossingCost(teamClass, aPos, At(b).position, 1);
  At(a).next = detour;
  int32_t sum = 0;
  int16_t at = a, before = -1;
  for (; At(at).next >= 0; at = At(at).next) {
    const int32_t cost = CrossingCost(teamClass, At(at).position, At(At(at).next).position, 1);
    // Leaves the detour hanging on a; the caller sees the 0 and takes it off.
    if (cost == 0) return 0;
    sum += cost;
    before = at;
  }
  const int16_t last = at;
  // The detour's last node is replaced by b, so b first takes over its sub-position. This keeps
  // b's index valid for the chain behind it.
  if (At(last).position.SameCell(At(b).position) && At(last).position.subPosition != At(b).position.subPosition)
    At(b).position.SetSubPosition(At(last).position.subPosition);
  At(before).next = b;
  FreeNode(last);
  return sum;
}

}  // namespace hf4
