#include "wargame/combat/terrain_queries.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/line_of_sight.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/team_strength.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/combat/combat_log.h"
#include "wargame/combat/soldier_cover.h"

namespace hf4 {

namespace {

constexpr int kOnFoot = -1;

// How a team category crosses ground: movement mode 0..4, or on foot.
int CrossingMode(int category) {
  switch (category) {
    case 8: return 1;
    case 9: return 2;
    case 10: case 18: case 20: return 3;
    case 11: case 12: case 13: case 19: return 4;
    case 14: case 15: case 16: return 0;
    default: return kOnFoot;
  }
}

bool IsArmouredCategory(int category) {
  return category == 9 || category == 11 || category == 12 || category == 13 || category == 19;
}

// Rating class of a category: 0 men, 1 guns, 2 vehicles.
int RatingClass(int category) {
  if (category < 8 || category == 17) return 0;
  if (category >= 14 && category <= 16) return 1;
  return 2;
}

// A sub-cell the callers may give as -1 (or 255 in a byte) is the tile's centre.
int CrossingSubCell(int subCell) { return subCell >= 0 && subCell <= 15 ? subCell : 5; }

int FloorDivide(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int FloorModulo(int a, int b) { return a - FloorDivide(a, b) * b; }

int32_t ClampToInt32(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

uint8_t BlockedDirs(const MapTile& t, int mode) { return mode >= 0 && mode <= 4 ? t.moveBlockedDirs[mode] : t.fireBlockedDirs; }

// The cost of crossing a tile in a mode (on foot: its blocking average, a
// fifth more for categories 6 and 7).
int64_t TileCost(const MapTile& t, int mode, int category) {
  if (mode >= 0 && mode <= 4) return int64_t{t.moveCostAverage[mode]} + 20 * int64_t{t.valueSumB} + t.valueSumA;
  if (category == 6 || category == 7)
    return static_cast<int16_t>(static_cast<int32_t>(std::clamp(1.2 * t.blockingAverage, -2.0e9, 2.0e9)));
  return t.blockingAverage;
}

// A tile's share of a crossing whose counter stands at n.
int64_t Share(const MapTile& t, int64_t cost, int n) {
  if (n < 1) return 0;
  const int64_t scaled = cost * 8;
  // The narrow division where it gives the same quotient: it is the most
  // frequent sum of the grid build.
  const int64_t share = scaled >= 0 && scaled <= std::numeric_limits<int32_t>::max()
                            ? static_cast<int64_t>(static_cast<uint32_t>(scaled) / static_cast<uint32_t>(n))
                            : scaled / n;
  return t.markerFlag == 1 ? share * 8 : share;
}

bool OpenToward(int direction, int tile, int subCell, int mode) {
  // Most sides are open: that answer needs no more than the tile's bits.
  if (direction >= 0 && direction <= 7 && tile >= 0 && tile < Map.tileCount &&
      !(BlockedDirs(MapTiles[static_cast<size_t>(tile)], mode >= 0 && mode <= 4 ? mode : kOnFoot) & (1u << direction)))
    return true;
  return TileSideOpen(direction, -1, tile, subCell, mode);
}

// The straight line between two map points probed one tile at a time: each
// call finds the first point on the next tile, growing the step and the
// tile's counter by 4 while the probe stays on the current one.
struct LineWalk {
  int tileA, subA, tileB, subB;
  int distance = 0;
  int step = 0;
  int n = 0;
  int16_t firstTile = -1;  // the first point off the start tile
  int8_t firstSub = 5;

  // Finds the first point off the start tile and the two directions toward
  // it (centre to centre, and from the start's sub-cell), resolving 16
  // headings with the half-step state the walk carries.
  void Start(int& half, int& e1, int& e2) {
    distance = MapDistanceExact(tileA, subA, tileB, subB, 0);
    step = n = std::min(distance, 8);
    NextTile(tileA, firstTile, firstSub);
    half = 1;
    e1 = DirectionBetween(tileA, 5, firstTile, 5, half);
    e2 = DirectionBetween(tileA, subA, firstTile, firstSub, half);
  }

  void NextTile(int from, int16_t& tile, int8_t& subCell) {
    for (;;) {
      RayStepPoint(tileA, subA, tileB, subB, std::min(step, distance), tile, subCell);
      if (tile != from) return;
      if (step >= distance) {  // the line ends here: take its end point
        tile = static_cast<int16_t>(tileB);
        subCell = static_cast<int8_t>(subB);
        return;
      }
      step += 4;
      n += 4;
    }
  }
  // The counter of a tile entered after the step grew.
  void ResetCounter() { n = step > distance ? distance - step + 8 : 8; }

  // The tile the walk is on, the sub-cell it came in at and the two sides
  // it came in by.
  int current = -1, currentSub = 5;
  int entry1 = 0, entry2 = 0;
  void Enter(int tile, int subCell, int e1, int e2) {
    current = tile;
    currentSub = subCell;
    entry1 = ReverseDirection(e1);
    entry2 = ReverseDirection(e2);
  }
  // Moves on to the next tile; false when the current one is closed toward
  // a way out or a way in.
  bool Cross(int& half, int mode) {
    int16_t t = 0;
    int8_t s = 0;
    NextTile(current, t, s);
    const int e1 = DirectionBetween(current, 5, t, 5, half);
    const int e2 = DirectionBetween(current, currentSub, t, s, half);
    if (!OpenToward(e1, current, -1, mode) || !OpenToward(entry1, current, -1, mode) ||
        !OpenToward(e2, current, -1, mode) || !OpenToward(entry2, current, -1, mode))
      return false;
    Enter(t, s, e1, e2);
    return true;
  }
  // The goal must be open toward both sides it is entered by.
  bool EnteredFrom(int tile, int subCell, int mode) const {
    return OpenToward(entry1, tile, subCell, mode) && OpenToward(entry2, tile, subCell, mode);
  }
};

// The same-tile crossing: the tile's own cost, 0 when it is closed all round.
int32_t SameTileCost(const MapTile& t, int mode) {
  if (mode >= 0) return t.moveBlockedDirs[mode] == 0xFF ? 0 : t.moveCostAverage[mode];
  return t.fireBlockedDirs == 0xFF ? 0 : t.blockingAverage;
}

}  // namespace

bool TileSideOpen(int direction, int halfStep, int tile, int subCell, int mode) {
  if (!IsValidTile(tile)) return false;
  if (direction < 0 || direction > 7) return true;  // no side is crossed
  const int d = direction;
  const int e2 = halfStep == 2 ? (d + 1) & 7 : halfStep == 0 ? (d + 7) & 7 : d;
  const uint8_t blocked = BlockedDirs(MapTiles[tile], mode >= 0 && mode <= 4 ? mode : kOnFoot);
  if (!(blocked & (1u << d)) && !(blocked & (1u << e2))) return true;
  if (subCell >= 0 && subCell <= 15 && (SubCellOnTileSide(d, subCell) || SubCellOnTileSide(e2, subCell)))
    return true;
  if (mode >= 0 && mode <= 4) return false;
  if ((d & 1) && DiagonalCornerOpen(d, tile, -1)) return true;
  if (e2 & 1) return DiagonalCornerOpen(e2, tile, -1);
  return false;
}

bool DiagonalCornerOpen(int direction, int tile, int subCell) {
  if (subCell != -1 || !IsValidTile(tile)) return false;
  if (direction < 0 || direction > 7 || !(direction & 1)) return false;
  // The two sub-cells beside the corner must both let a man lie there.
  static constexpr int kCorner[8][2] = {{0, 0}, {2, 7}, {0, 0}, {11, 14}, {0, 0}, {13, 8}, {0, 0}, {4, 1}};
  const MapTile& t = MapTiles[tile];
  for (int sc : kCorner[direction]) {
    const int e = t.subCellElement[sc];
    if (e < 0 || e >= static_cast<int>(ElementTypes.size()) || ElementTypes[e].stanceAllowed[0] == 0) return false;
  }
  const int a = (direction + 7) & 7;
  const int b = (direction + 1) & 7;
  if (!OpenToward(a, tile, 5, kOnFoot) || !OpenToward(b, tile, 5, kOnFoot)) return false;
  int16_t na = static_cast<int16_t>(tile);
  int8_t unused = 0;
  if (StepCell(a, na, unused, 0) == 1 &&
      (!OpenToward(ReverseDirection(a), na, 5, kOnFoot) || !OpenToward(b, na, 5, kOnFoot)))
    return false;
  int16_t nb = static_cast<int16_t>(tile);
  if (StepCell(b, nb, unused, 0) != 1) return false;
  return OpenToward(ReverseDirection(b), nb, 5, kOnFoot) && OpenToward(a, nb, 5, kOnFoot);
}

namespace {

// The sub-cells on each side of a tile (SubCellOnTileSide), as bits.
constexpr uint16_t kSideSubCells[8] = {0x000F, 0x0008, 0x8888, 0x8000, 0xF000, 0x1000, 0x1111, 0x0001};

uint8_t SideBit(int d) { return d >= 0 && d <= 7 ? static_cast<uint8_t>(1u << d) : 0; }

// The tiles of one straight crossing and the sides it passes them by, as
// LineWalk finds them: the same for every way of crossing, so worked out
// once and then judged per movement mode. Tiles are kept as column and row
// steps from the start tile.
struct LineShape {
  struct Crossed {
    int16_t column, row;  // from the start tile
    int n;
    int e1, e2, entry1, entry2;  // the ways out and in of the crossed tile
    uint8_t sides;               // those of them that are tile sides, as bits
  };
  int sA = 5, sB = 5;
  int half = 1, e1 = 0, e2 = 0;  // the ways off the start tile
  int lastEntry1 = 0, lastEntry2 = 0, lastN = 0;
  uint8_t startSides = 0, lastSides = 0;  // the sides above that are tile sides, as bits
  int footBackSide = -1;
  // A probe fell within rounding of a sub-cell edge: the shape holds only
  // where it was traced, not wherever else the line starts alike.
  bool nearEdge = false;
  std::vector<Crossed> crossed;

  // The walk from (xA, yA) to dx, dy further, in global sub-cell
  // coordinates of a start tile at columnA, rowA. With `anywhere` the start
  // is given within its tile (columnA = rowA = 0) and the probes are rounded
  // on their own, which is where the line lies on the map once no probe is
  // near an edge.
  void Trace(int xA, int yA, int dx, int dy, int columnA, int rowA, bool anywhere) {
    crossed.clear();
    nearEdge = false;
    const int xB = xA + dx, yB = yA + dy;
    sA = PointSub(xA, yA);
    sB = PointSub(xB, yB);
    // MapDistanceExact without height and the cached ray of RayStepPoint.
    const double dx2 = dx * 2, dy2 = dy * 2, h = 0;
    const int distance = static_cast<int16_t>(std::sqrt(dx2 * dx2 + dy2 * dy2 + h * h) + 0.5);
    const double fdx = dx, fdy = dy;
    const double length = std::sqrt(fdx * fdx + fdy * fdy);
    const double ux = fdx / length * 0.5, uy = fdy / length * 0.5;
    struct Point {
      int column, row, sub, x, y;  // column, row: from the start tile
    };
    const auto at = [&](int x, int y) {
      return Point{FloorDivide(x, 4) - columnA, FloorDivide(y, 4) - rowA, PointSub(x, y), x, y};
    };
    const auto probe = [&](double a, double u, int s) {
      if (!anywhere) return static_cast<int>(a + s * u + 0.5);
      const double f = s * u + 0.5;
      const double whole = std::floor(f);
      // Steps of a half or nothing are exact; any other product may round.
      const bool exact = u == 0 || u == 0.5 || u == -0.5;
      if (!exact && (f - whole < 1e-9 || whole + 1 - f < 1e-9)) nearEdge = true;
      return static_cast<int>(a) + static_cast<int>(whole);
    };
    int step = std::min(distance, 8), n = step;
    const Point end = at(xB, yB);
    // The first point of the line off the tile `on`, as LineWalk::NextTile finds it.
    const auto next = [&](const Point& on) {
      for (;;) {
        const int s = std::min(step, distance);
        const Point p = at(probe(xA, ux, s), probe(yA, uy, s));
        if (p.column != on.column || p.row != on.row) return p;
        if (step >= distance) return end;
        step += 4;
        n += 4;
      }
    };
    const Point start = at(xA, yA);
    const Point first = next(start);
    half = 1;
    e1 = DirectionOfDelta(4 * (first.column - start.column), 4 * (first.row - start.row), half);
    e2 = DirectionOfDelta(first.x - start.x, first.y - start.y, half);
    const int startHalf = half;
    startSides = static_cast<uint8_t>(SideBit(e1) | SideBit(e2));
    // Leaving from a sub-cell on the back or a back corner of the tile, a
    // man must also be able to get off that side.
    footBackSide = -1;
    const int back = ReverseDirection(e1);
    for (int side : {back, (back + 1) & 7, (back + 7) & 7})
      if (kSideSubCells[side] & (1u << sA)) {
        footBackSide = side;
        break;
      }
    step += 8;
    Point current = first;
    int entry1 = ReverseDirection(e1), entry2 = ReverseDirection(e2);
    while (current.column != end.column || current.row != end.row) {
      Crossed c{static_cast<int16_t>(current.column), static_cast<int16_t>(current.row), 0, 0, 0, entry1, entry2, 0};
      const Point t = next(current);
      c.e1 = DirectionOfDelta(4 * (t.column - current.column), 4 * (t.row - current.row), half);
      c.e2 = DirectionOfDelta(t.x - current.x, t.y - current.y, half);
      c.n = n;
      c.sides = static_cast<uint8_t>(SideBit(c.e1) | SideBit(c.e2) | SideBit(c.entry1) | SideBit(c.entry2));
      crossed.push_back(c);
      current = t;
      entry1 = ReverseDirection(c.e1);
      entry2 = ReverseDirection(c.e2);
      step += 8;
      n = step > distance ? distance - step + 8 : 8;
    }
    lastEntry1 = entry1;
    lastEntry2 = entry2;
    lastSides = static_cast<uint8_t>(SideBit(entry1) | SideBit(entry2));
    lastN = n;
    half = startHalf;
  }

  // The cost of the crossing from fromTile to toTile for one team category;
  // 0 when a side on the way is closed to it.
  int32_t Cost(int category, int fromTile, int toTile) const {
    const int mode = CrossingMode(category);
    const int blockedMode = mode >= 0 && mode <= 4 ? mode : kOnFoot;
    const MapTile& a = MapTiles[static_cast<size_t>(fromTile)];
    // Only a side blocked on the map needs the closer look.
    if ((BlockedDirs(a, blockedMode) & startSides) &&
        (!OpenToward(e1, fromTile, sA, mode) || !OpenToward(e2, fromTile, sA, mode)))
      return 0;
    if (mode == kOnFoot && footBackSide >= 0 && !TileSideOpen(footBackSide, half, fromTile, 5, kOnFoot)) return 0;
    int64_t total = TileCost(a, mode, category) * 8 / 4;
    if (a.markerFlag == 1) total *= 8;
    for (const Crossed& c : crossed) {
      const int tile = fromTile + c.row * Map.columns + c.column;
      const MapTile& t = MapTiles[static_cast<size_t>(tile)];
      if ((BlockedDirs(t, blockedMode) & c.sides) &&
          (!OpenToward(c.e1, tile, -1, mode) || !OpenToward(c.entry1, tile, -1, mode) ||
           !OpenToward(c.e2, tile, -1, mode) || !OpenToward(c.entry2, tile, -1, mode)))
        return 0;
      total += Share(t, TileCost(t, mode, category), c.n);
    }
    const MapTile& b = MapTiles[static_cast<size_t>(toTile)];
    if ((BlockedDirs(b, blockedMode) & lastSides) &&
        (!OpenToward(lastEntry1, toTile, sB, mode) || !OpenToward(lastEntry2, toTile, sB, mode)))
      return 0;
    if (lastN >= 1) total += Share(b, TileCost(b, mode, category), lastN);
    return ClampToInt32(total);
  }

 private:
  static int PointSub(int x, int y) { return FloorModulo(y, 4) * 4 + FloorModulo(x, 4); }
};

// The shapes of the short lines, each traced once where it first starts
// and found again for every line that starts at the same place within its
// tile and runs the same way (the grid build alone asks for tens of
// thousands of them, of a few dozen shapes).
class LineShapes {
 public:
  static constexpr int kReach = 24;  // sub-cells either way

  const LineShape* Find(int xA, int yA, int dx, int dy) {
    if (dx < -kReach || dx > kReach || dy < -kReach || dy > kReach) return nullptr;
    const size_t key = ((static_cast<size_t>(FloorModulo(yA, 4)) * 4 + static_cast<size_t>(FloorModulo(xA, 4))) *
                            (2 * kReach + 1) +
                        static_cast<size_t>(dy + kReach)) *
                           (2 * kReach + 1) +
                       static_cast<size_t>(dx + kReach);
    if (index_.empty()) index_.assign(16 * (2 * kReach + 1) * (2 * kReach + 1), -1);
    int32_t& at = index_[key];
    if (at < 0) {
      LineShape shape;
      shape.Trace(FloorModulo(xA, 4), FloorModulo(yA, 4), dx, dy, 0, 0, true);
      at = static_cast<int32_t>(shapes_.size());
      shapes_.push_back(std::move(shape));
    }
    const LineShape& shape = shapes_[static_cast<size_t>(at)];
    return shape.nearEdge ? nullptr : &shape;
  }

 private:
  std::vector<int32_t> index_;
  std::vector<LineShape> shapes_;
};

}  // namespace

int32_t TileCoverFrom(int category, int fromTile, int toTile, int fromSubCell, int toSubCell) {
  int32_t cost = 0;
  TileCoversFrom(&category, 1, fromTile, toTile, fromSubCell, toSubCell, &cost);
  return cost;
}

void TileCoversFrom(const int* categories, int count, int fromTile, int toTile, int fromSubCell, int toSubCell,
                    int32_t* costs) {
  if (fromTile < 0 || fromTile >= Map.tileCount || toTile < 0 || toTile >= Map.tileCount) {
    for (int i = 0; i < count; ++i) costs[i] = 0;
    return;
  }
  if (fromTile == toTile) {
    for (int i = 0; i < count; ++i) costs[i] = SameTileCost(MapTiles[fromTile], CrossingMode(categories[i]));
    return;
  }
  const int sA = CrossingSubCell(fromSubCell), sB = CrossingSubCell(toSubCell);
  const int xA = GlobalSubX(fromTile, sA), yA = GlobalSubY(fromTile, sA);
  const int dx = GlobalSubX(toTile, sB) - xA, dy = GlobalSubY(toTile, sB) - yA;
  thread_local LineShapes shapes;
  const LineShape* shape = shapes.Find(xA, yA, dx, dy);
  if (!shape) {
    // A long line, or one whose probes come too near an edge to be moved:
    // traced where it lies. Kept between calls so that its room is found once.
    thread_local LineShape here;
    here.Trace(xA, yA, dx, dy, fromTile % Map.columns, fromTile / Map.columns, false);
    shape = &here;
  }
  for (int i = 0; i < count; ++i) costs[i] = shape->Cost(categories[i], fromTile, toTile);
}

int32_t VehicleTileCost(int tile, int mode, int length, int fromTile, int fromSubCell, int toTile, int toSubCell) {
  (void)fromTile;
  (void)fromSubCell;
  if (length < 1 || !IsValidTile(tile)) return 0;
  const MapTile& t = MapTiles[tile];
  constexpr uint16_t kCentre = 0x660;  // sub-cells 5, 6, 9 and 10
  int64_t cost = TileCost(t, mode, 1);
  if (t.vehicleMask & kCentre) {
    // A tile whose centre holds a vehicle is only crossed near the goal,
    // where that vehicle is the one arriving: its footprint at the goal
    // accounts for every centre bit.
    bool clears = false;
    if (IsValidTile(toTile) && MapDistance(tile, 5, toTile, 5, 0) <= 16) {
      const int goalSub = CrossingSubCell(toSubCell);
      uint16_t mask = t.vehicleMask;
      if (toTile == tile) mask ^= static_cast<uint16_t>(1u << goalSub);
      for (int d = 0; d < 8; ++d) {
        int16_t st = static_cast<int16_t>(toTile);
        int8_t ss = static_cast<int8_t>(goalSub);
        if (StepCell(d, st, ss, 1) == 1 && st == tile) mask ^= static_cast<uint16_t>(1u << ss);
      }
      clears = (mask & kCentre) == 0;
    }
    if (!clears) cost = 0;
  }
  int64_t share = cost * 8 / length;
  if (t.markerFlag != 0) share *= 8;
  return ClampToInt32(share);
}

int32_t VehicleCrossingCost(int category, int fromTile, int toTile, int fromSubCell, int toSubCell) {
  if (!IsValidTile(fromTile) || !IsValidTile(toTile)) return 0;
  const int sA = CrossingSubCell(fromSubCell);
  const int sB = CrossingSubCell(toSubCell);
  const int mode = CrossingMode(category);
  if (fromTile == toTile) return SameTileCost(MapTiles[fromTile], mode);

  LineWalk walk{fromTile, sA, toTile, sB};
  int half = 1, e1 = 0, e2 = 0;
  walk.Start(half, e1, e2);

  int64_t total = VehicleTileCost(fromTile, mode, 4, fromTile, sA, toTile, sB);
  walk.step += 8;
  walk.Enter(walk.firstTile, walk.firstSub, e1, e2);
  while (walk.current != toTile) {
    const int crossed = walk.current;
    if (!walk.Cross(half, mode)) return 0;
    const int32_t share = VehicleTileCost(crossed, mode, walk.n, fromTile, sA, toTile, sB);
    if (share == 0) return 0;
    total += share;
    // The next tile is probed again from the point that found it.
    walk.ResetCounter();
  }
  if (!walk.EnteredFrom(toTile, sB, mode)) return 0;
  const int32_t last = VehicleTileCost(toTile, mode, walk.n, fromTile, sA, toTile, sB);
  if (last == 0) return 0;
  return ClampToInt32(total + last);
}

namespace {

// A tile's cover or protection word for a rating class. The vehicles'
// cover word is never filled (every tile holds 0 there), so it is read as
// 0 rather than divided by the tile's value sum, which may be -1.
int32_t RatingWord(const MapTile& t, int ratingClass, bool cover) {
  if (cover) return ratingClass == 2 ? 0 : t.coverByClass[ratingClass];
  return t.protectionByClass[ratingClass];
}

int TileRating(int category, int tile, int direction, bool cover) {
  if (!IsValidTile(tile)) return 0;
  const int k = RatingClass(category);
  const MapTile& t = MapTiles[tile];
  int32_t v = RatingWord(t, k, cover);
  if (direction >= 0 && direction <= 7) {
    int16_t n = static_cast<int16_t>(tile);
    int8_t unused = 0;
    const int32_t u = StepCell(direction, n, unused, 0) == 1 ? RatingWord(MapTiles[n], k, cover) : v;
    if (u >= v) v = u;
  }
  if (t.markerFlag == 1) v /= 4;
  return COM_AttributeToScale128(v);
}

// A team's ratings against ground by range, kept while the battle is held
// still (HoldFireEstimates), with what each of its men can fire, gathered
// once. The buffers keep their size between holds.
struct KeptGroundRatings {
  struct Man {
    const Soldier* soldier;
    size_t firstArm, armCount;
  };
  int holds = 0;
  const Team* team = nullptr;
  std::vector<int32_t> byRange;  // [2 * range + armoured], -1 not yet rated
  std::vector<Man> men;
  std::vector<SoldierArm> arms;

  // Where the rating is kept, or null when nothing is kept.
  int32_t* Slot(const Team* firer, int range, int armoured) {
    // Ranges run to a few hundred on the largest maps; a stray one is not kept.
    constexpr int kLongestKept = 4095;
    if (holds == 0 || range < 0 || range > kLongestKept) return nullptr;
    const size_t at = static_cast<size_t>(2 * range + armoured);
    if (firer != team) Gather(firer);
    if (at >= byRange.size()) byRange.resize(at + 1, -1);
    return &byRange[at];
  }

  // The kept team's men at the range, as SoldierFirepowerAtRange rates each.
  int64_t Firepower(int range, int armoured) const {
    int64_t sum = 0;
    for (const Man& m : men)
      sum += SoldierArmsFirepower(*m.soldier, &arms[m.firstArm], static_cast<int>(m.armCount), range, armoured);
    return sum;
  }

 private:
  void Gather(const Team* firer) {
    team = firer;
    std::fill(byRange.begin(), byRange.end(), -1);
    men.clear();
    arms.clear();
    uint8_t cursor = 0;
    while (const Soldier* man = NextTeamSoldier(*firer, cursor)) {
      SoldierArm own[kSoldierArms];
      const int count = SoldierReadyArms(man, own);
      if (count == 0) continue;
      men.push_back({man, arms.size(), static_cast<size_t>(count)});
      arms.insert(arms.end(), own, own + count);
    }
  }
};
KeptGroundRatings g_keptRatings;

}  // namespace

int TileCoverRating(int category, int tile, int direction) { return TileRating(category, tile, direction, true); }

int TileProtectionRating(int category, int tile, int direction) {
  return TileRating(category, tile, direction, false);
}

int32_t TileFeatureValue(int tile) {
  if (!IsValidTile(tile)) return -1;
  const MapTile& t = MapTiles[tile];
  return t.terrainCode != 0 ? t.tileBuildingHeight : -1;
}

bool TileIsBuilding(int tile) {
  if (!IsValidTile(tile)) return false;
  int count = 0;
  for (int16_t e : MapTiles[tile].subCellElement)
    if (e >= 0 && e < static_cast<int>(ElementTypes.size()) && (ElementTypes[e].losFlags & kLosBuilding)) ++count;
  return count >= 8;
}

int FireEffectRating(const Team* firerTeam, int firerCategory, int firerTile, const Team* targetTeam,
                     int targetCategory, int targetTile) {
  if (!firerTeam) {
    // Without a firing team the rating is the danger of the ground alone:
    // the target tile's protection toward the firer and the distance.
    int p = TileProtectionRating(targetCategory, targetTile, DirectionBetween(targetTile, 5, firerTile, 5));
    if (IsArmouredCategory(firerCategory)) p /= 2;
    p = std::min(p + MapDistance(firerTile, 5, targetTile, 5, 0) / 5, 128);
    return COM_AttributeToScale128(128 - p);
  }
  if (targetTeam) return COM_AttributeToScale128(TeamFireEffect(firerTeam, firerTile, targetTeam, targetTile));
  const int range = MapDistance(firerTile, 5, targetTile, 5, 1);
  const int armoured = IsArmouredCategory(targetCategory) ? 1 : 0;
  if (int32_t* kept = g_keptRatings.Slot(firerTeam, range, armoured)) {
    if (*kept < 0) *kept = COM_AttributeToScale128(ClampToInt32(g_keptRatings.Firepower(range, armoured)));
    return *kept;
  }
  int64_t sum = 0;
  uint8_t cursor = 0;
  while (const Soldier* man = NextTeamSoldier(*firerTeam, cursor)) sum += SoldierFirepowerAtRange(man, range, armoured);
  return COM_AttributeToScale128(ClampToInt32(sum));
}

void HoldFireEstimates(bool hold) {
  if (hold) {
    ++g_keptRatings.holds;
  } else if (g_keptRatings.holds > 0 && --g_keptRatings.holds == 0) {
    g_keptRatings.team = nullptr;
  }
}

}  // namespace hf4
