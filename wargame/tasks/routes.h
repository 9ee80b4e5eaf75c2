// Path search on the coarse grid and route placement on tiles: the program's
// one node pool, the route requests of teams and the per-search cell lists.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "wargame/tasks/grid_cells.h"
#include "wargame/tasks/grid_pos.h"

namespace hf4 {

struct TeamControl;

// A cell rectangle of the grid, both ends included.
struct CellRectangle {
  int firstRow = 0;
  int firstColumn = 0;
  int lastRow = -1;
  int lastColumn = -1;
};

struct PathNode {
  uint8_t inUse = 0;
  GridPos position;  // its `next` is never used
  int32_t moveCost = 0;
  int32_t exposureCost = 0;
  int32_t stepCost = 0;
  int32_t costSoFar = 0;
  int32_t estimate = 0;
  int32_t total = 0;
  int16_t steps = 0;
  int16_t distance = 0;
  uint8_t incoming = 255;
  uint8_t towardGoal = 255;
  int16_t listTag = -1;  // 0 open, 1 visited, 2 found route
  int16_t waypointMark = 0;
  int16_t parent = -1;
  int16_t next = -1;
};

struct RouteRequest {
  CellBitset allowedCells;
  uint8_t side = 0;
  uint8_t teamClass = 0;
  uint8_t classGroup = 0;
  uint8_t ignoreDifficult = 0;
  GridPos start;
  GridPos* lastWaypoint = nullptr;  // into `waypoints`
  std::unique_ptr<GridPos> waypoints;
  GridPos* currentTarget = nullptr;  // into `waypoints`; null when finished or failed
  GridPos* legStart = nullptr;
  int16_t routeHead = -1;
  int32_t nodeCount = 1;
  int16_t caution = 0;
  int16_t terrainWeight = 5;
  int16_t exposureWeight = 0;
};

// The entries of one tile search, one per grid cell it reached.
struct CellNodeList {
  GridPos cell;
  int16_t nodes[kCellPositions]{-1, -1, -1, -1, -1, -1, -1, -1, -1};
  int32_t count = 0;
  std::unique_ptr<CellNodeList> next;
  ~CellNodeList();
};

// The program's one path search: the growable node pool and the request being searched.
class PathSearch {
 public:
  static constexpr int kInitialNodes = 2000;
  static constexpr int kGrowth = 500;

  PathSearch();
  int16_t AllocNode();
  int16_t NewCellNode(const GridPos& position, int16_t parent, const GridPos* goal, int waypointMark);
  int16_t NewTileNode(const GridPos& position, int16_t parent, const GridPos* goal, int waypointMark,
                      int incoming);
  void FreeNode(int16_t node);
  void FreeChain(int16_t head);
  // Into the open list (tag 0) before the first node of a greater total, so
  // equal totals leave in arrival order.
  void InsertOrdered(int16_t& head, int16_t node);
  // In front of a list, with its tag (1 for the visited list).
  void PushFront(int16_t& head, int16_t node, int tag);
  // Takes the head off a list; -1 for an empty list.
  int16_t PopFront(int16_t& head);
  void Unlink(int16_t& head, int16_t node);
  // Frees every node behind `node`, which becomes the last.
  void CutAfter(int16_t node);
  // Turns the parent links from `node` back to the search's first node into a
  // route (each next = parent, tag 2), taking those nodes out of `visited`.
  int16_t ReverseToStart(int16_t node, int16_t& visited);
  // Every field of `from` into `to`, which stays in use.
  void CopyNode(int16_t to, int16_t from);
  bool SmoothRoute(int16_t head, int teamClass, int terrainWeight, int exposureWeight, int ignoreDifficult);
  int32_t PlaceInCells(int16_t first, int walledIn);
  int32_t TileSearch(int16_t a, int16_t b, int16_t next);
  int16_t TrimTileRoute(int16_t detour, int16_t b, int16_t next, const uint8_t* exits, int final);
  int32_t SpliceDetour(int16_t detour, int16_t a, int16_t b);
  PathNode* Node(int16_t index);
  PathNode& At(int16_t index) { return nodes[static_cast<size_t>(index)]; }
  // Nodes in use now (a finished search leaves only route nodes).
  int InUseCount() const;

  // Test hook: when set, each leg search writes the cell path it found (from
  // the leg start to the target) here before placing it on tiles.
  std::vector<GridPos>* cellPathProbe = nullptr;

  uint16_t cursor = 0;
  int16_t poolSize = 0;
  std::vector<PathNode> nodes;
  uint8_t teamClass = 0;
  uint8_t classGroup = 0;
  int16_t terrainWeight = 0;
  int16_t exposureWeight = 0;
  uint8_t ignoreDifficult = 0;

  // While a search runs, estimates already walked are kept and reused: the
  // same cell or tile is priced again from every neighbour that reaches it.
  // A yield to the battle, which may change the ground, forgets them.
  class MemoScope {
   public:
    explicit MemoScope(PathSearch& search) : search_(search) {
      ++search_.memoDepth_;
      search_.ForgetEstimates();
    }
    ~MemoScope() { --search_.memoDepth_; }
    MemoScope(const MemoScope&) = delete;
    MemoScope& operator=(const MemoScope&) = delete;

   private:
    PathSearch& search_;
  };
  void ForgetEstimates() { ++memoEpoch_; }

 private:
  struct EstimateEntry {
    GridPos::Key position;
    uint32_t epoch = 0;
    int32_t value = 0;
  };
  struct EstimateMemo {
    std::vector<EstimateEntry> entries;
    GridPos::Key goal;
    uint32_t epoch = 0;  // the epoch the goal and weights below belong to
    int group = -1, terrainWeight = -1, exposureWeight = -1;
  };
  // HeuristicCost, through the memo while a search runs.
  int32_t Estimate(const GridPos& position, const GridPos& goal, int tileLevel);
  std::vector<std::pair<GridPos::Key, int32_t>> walk_;  // the estimate's walk: each place and its step's price
  int memoDepth_ = 0;
  uint32_t memoEpoch_ = 1;
  EstimateMemo memo_[2];  // cell level, tile level

  // A node in use with its position, goal direction, waypoint mark and parent.
  int16_t StartNode(const GridPos& position, int16_t parent, const GridPos* goal, int waypointMark);
  // The multiplier k of a step (straight runs of the classes that keep
  // their line, the goal's direction, dense and difficult ground), and the
  // step's exposure and running totals once its move cost is set.
  int StepFactor(const PathNode& node, const PathNode& from, int straightRun, const GridCell& cell,
                 int difficultFactor) const;
  void PriceStep(PathNode& node, const PathNode& from, int k) const;
};
PathSearch& ThePathSearch();

// A new chain from `from` to `to` that the caller owns, or null without a route.
std::unique_ptr<GridPos> FindRoute(const GridPos& from, const GridPos& to, int side, int teamClass, int caution);
std::unique_ptr<RouteRequest> NewRouteRequest(const GridPos& start, int caution, CellBitset allowedCells, int side,
                                              int classGroup, int teamClass, const GridPos& target,
                                              std::unique_ptr<GridPos> waypoints, int ignoreDifficult);
int FindPathLeg(RouteRequest& request);
// Whether a searched leg of cost `searched` stays rather than the straight
// move of cost `straight` (0 impassable) over a line that may cross hard cells.
bool KeepSearchedRoute(int32_t searched, int32_t straight, bool crossesHard, int caution, int teamClass);
void FreeRouteRequest(RouteRequest& request);
void FreeTeamRouteRequest(TeamControl* record);
void RouteCellWindow(const GridPos& centre, CellRectangle& out, int radius);
CellBitset CellWindowBitset(const CellRectangle& rectangle);
int32_t HeuristicCost(const GridPos& from, const GridPos& goal, int classGroup, int terrainWeight,
                      int exposureWeight, int tileLevel);
bool LineCrossesHardCells(const GridPos& from, const GridPos& to, int ignoreDifficult);
bool AllNeighbourTilesBlocked(const GridPos& position, int classGroup);
void OrderExitPositions(const GridPos& cell, const GridPos& previous, const GridPos* next, uint8_t (&out)[3],
                        int classGroup);
std::unique_ptr<CellNodeList> CellNodeList_New(const GridPos& cell);
int16_t CellNodeList_Find(const CellNodeList* list, const GridPos& position);
void CellNodeList_Store(std::unique_ptr<CellNodeList>& list, const GridPos& position, int16_t node);
void CellNodeList_Free(std::unique_ptr<CellNodeList>& list);

}  // namespace hf4
