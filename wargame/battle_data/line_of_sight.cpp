/*
 * Works out whether one point on the map can see another, how obscured the view is, and how much
 * cover a point has from each direction. LineOfSight walks the straight line between two points:
 * RayStepPoint finds the next point, InterpolateAlongLine the height of the line there, and
 * LineOfSightPointTest closes the line or adds to the running obscuration. TeamLineOfSight chooses
 * viewers and targets and repeats that walk for the pairs. The cached rays and the previous point
 * are shared by every walk without a lock, so walks must not run at the same time. Cover is worked
 * out apart from this, by CoverPoint from its own element and up to three sub-cells in a
 * direction.
 */
#include "wargame/battle_data/line_of_sight.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/fortifications.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/combat/combat_log.h"
#include "wargame/combat/value_scales.h"

namespace hf4 {

namespace {

// Returned by reference for points off the map and for element numbers outside the table, so
// callers can read flags and heights without a null test.
const ElementType kNoElement{};

const ElementType& ElementAt(int tile, int subCell) {
  if (!IsValidTile(tile)) return kNoElement;
  const int e = MapTiles[tile].subCellElement[PointSubCell(subCell) & 15];
  if (e < 0 || e >= static_cast<int>(ElementTypes.size())) return kNoElement;
  return ElementTypes[e];
}

uint8_t GroundHeight(int tile, int subCell) {
  if (!IsValidTile(tile)) return 0;
  return MapTiles[tile].subCellHeight[PointSubCell(subCell) & 15];
}

// The cached straight line: its end points and unit step.
struct RayCache {
  // While false, the end points below mean nothing and AimRay works the line out afresh.
  bool valid = false;
  int xA = 0, yA = 0, xB = 0, yB = 0;
  double ux = 0, uy = 0;
};
RayCache Ray;
RayCache FineRay;

// The previous point of the sight walk.
struct PreviousPoint {
  // -1 means there is no previous point, which switches off the roof line test.
  int tile = -1;
  int subCell = 0;
  int eye = 0;
};
PreviousPoint Previous;

// Rounds toward minus infinity, where plain division rounds toward zero. FloorDiv(-1, 4) is -1 and
// FloorMod(-1, 4) is 3, so a coordinate left of the map does not fall into column 0.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int FloorMod(int a, int b) { return a - FloorDiv(a, b) * b; }

// Points the cached ray from A to B, with its unit step times `scale`, unless
// it already runs between them; false when A and B coincide.
bool AimRay(RayCache& ray, int xA, int yA, int xB, int yB, double scale) {
  // The scale is not compared, so a cache must always be used with the same one. That is why Ray
  // (0.5) and FineRay (1.0) are kept apart.
  if (ray.valid && ray.xA == xA && ray.yA == yA && ray.xB == xB && ray.yB == yB) return true;
  const double dx = xB - xA, dy = yB - yA;
  const double length = std::sqrt(dx * dx + dy * dy);
  if (length == 0) {
    // Without a length there is no direction to store. The callers answer with point A itself.
    ray.valid = false;
    return false;
  }
  ray = RayCache{true, xA, yA, xB, yB, dx / length * scale, dy / length * scale};
  return true;
}

}  // namespace

void ResetRayCache() {
  Ray = RayCache{};
  FineRay = RayCache{};
}

// A step is half a sub-cell along the line, because the unit step is scaled by 0.5. From x = 2
// straight toward x = 10, step 3 gives 2 + 1.5, rounded to 4: sub-cell column 0 of tile column 1.
void RayStepPoint(int tileA, int subA, int tileB, int subB, int step, int16_t& tile, int8_t& subCell) {
  const int xA = GlobalSubX(tileA, subA), yA = GlobalSubY(tileA, subA);
  const int xB = GlobalSubX(tileB, subB), yB = GlobalSubY(tileB, subB);
  if (!AimRay(Ray, xA, yA, xB, yB, 0.5)) {
    tile = static_cast<int16_t>(tileA);
    subCell = static_cast<int8_t>(PointSubCell(subA));
    return;
  }
  // The cast cuts off the fraction, so the added 0.5 makes it round to the nearest sub-cell.
  const int x = static_cast<int>(xA + step * Ray.ux + 0.5);
  const int y = static_cast<int>(yA + step * Ray.uy + 0.5);
  tile = static_cast<int16_t>(FloorDiv(y, 4) * Map.columns + FloorDiv(x, 4));
  subCell = static_cast<int8_t>(FloorMod(y, 4) * 4 + FloorMod(x, 4));
}

// Works as RayStepPoint does, but on a grid ten times finer: a sub-cell is 10 units wide and a
// tile 40. The fine parts of the end points are offsets in those units, and the result comes back
// split into tile, sub-cell and remainder 0..9.
void RayStepPointFine(int tileA, int subA, int fineXA, int fineYA, int tileB, int subB, int fineXB,
                      int fineYB, double distance, int16_t& tile, int8_t& subCell, int& fineX, int& fineY) {
  const int xA = GlobalSubX(tileA, subA) * 10 + fineXA, yA = GlobalSubY(tileA, subA) * 10 + fineYA;
  const int xB = GlobalSubX(tileB, subB) * 10 + fineXB, yB = GlobalSubY(tileB, subB) * 10 + fineYB;
  if (!AimRay(FineRay, xA, yA, xB, yB, 1.0)) {
    tile = static_cast<int16_t>(tileA);
    subCell = static_cast<int8_t>(PointSubCell(subA));
    fineX = fineXA;
    fineY = fineYA;
    return;
  }
  // A distance of 1 is half a sub-cell, hence 5 fine units: distance 2 moves 10 units, one whole
  // sub-cell.
  const int x = static_cast<int>(xA + distance * FineRay.ux * 5 + 0.5);
  const int y = static_cast<int>(yA + distance * FineRay.uy * 5 + 0.5);
  tile = static_cast<int16_t>(FloorDiv(y, 40) * Map.columns + FloorDiv(x, 40));
  subCell = static_cast<int8_t>(FloorMod(FloorDiv(y, 10), 4) * 4 + FloorMod(FloorDiv(x, 10), 4));
  fineX = FloorMod(x, 10);
  fineY = FloorMod(y, 10);
}

uint8_t InterpolateAlongLine(int tileA, int subA, int valueA, int tileB, int subB, int valueB, int tileP,
                             int subP) {
  // The end tiles keep their own value over their whole width. Only tiles strictly between them
  // are interpolated.
  if (valueA == valueB || tileA == tileB || tileA == tileP) return static_cast<uint8_t>(valueA);
  if (tileB == tileP) return static_cast<uint8_t>(valueB);
  // Counting up from the lower end keeps the product from going negative, so the division rounds
  // down whichever end is higher. With 10 at A, 4 at B, a whole distance of 12 and P 6 away from
  // B, the value is 4 + 6 * 6 / 12 = 7.
  const int low = std::min(valueA, valueB);
  const int whole = MapDistance(tileA, subA, tileB, subB, 0);
  if (whole == 0) return static_cast<uint8_t>(valueA);
  if (valueB >= valueA)
    return static_cast<uint8_t>(low + (valueB - low) * MapDistance(tileA, subA, tileP, subP, 0) / whole);
  return static_cast<uint8_t>(low + (valueA - low) * MapDistance(tileB, subB, tileP, subP, 0) / whole);
}

// Only the low four bits of effectLevel count, so the result runs from 0 to 960 in steps of 64.
int TileSmokeLevel(int tile) {
  if (!IsValidTile(tile)) return 0;
  return (MapTiles[tile].effectLevel & 0x0F) * 64;
}

bool TileHasScreeningElement(int tile) {
  if (!IsValidTile(tile)) return false;
  for (int sc = 0; sc < 16; ++sc)
    if (ElementAt(tile, sc).losFlags & (kLosRaised | kLosScreensVehicles)) return true;
  return false;
}

// Returns 1 while the line stays open at this point and 0 when it is closed. Obscuration is a
// running total that the caller clears before the walk. The roof test reads Previous, so the
// caller must set that before each call.
int LineOfSightPointTest(int tile, int subCell, int eye, int32_t& obscuration, int endZone) {
  const ElementType& e = ElementAt(tile, subCell);
  const int h = PointHeight(tile, subCell);
  const int top = h + e.obstacleHeight;
  // Ground may rise one unit above the line before it blocks: with a height of 10, eye 9 passes
  // and eye 8 does not. Points in an end zone skip this test.
  if (!endZone && eye + 1 < h) return 0;
  const int clearance = DifferenceClass(static_cast<uint8_t>(eye), static_cast<uint8_t>(h));
  // Roof line: a line may not pass from above a building's roof to below it
  // or back between two sub-cells of the same building.
  if (Previous.tile >= 0) {
    const ElementType& p = ElementAt(Previous.tile, Previous.subCell);
    const uint8_t roof = kLosRaised | kLosBuildingPart;
    // Equal heightUnits on two neighbouring building points is all that marks them as the same
    // building.
    if ((e.losFlags & roof) == roof && (p.losFlags & roof) == roof && e.heightUnits == p.heightUnits) {
      const int topPrev = PointHeight(Previous.tile, Previous.subCell) + p.obstacleHeight;
      // With a roof at 8 on both points, a line at 9 and then at 8 has gone down through the roof
      // and is closed. The branch above catches the way up.
      if (top < eye) {
        if (Previous.eye <= topPrev) return 0;
      } else if (Previous.eye > topPrev) {
        return 0;
      }
    }
  }
  // End zones add no obscuration. An element exactly as high as the eye blocks here, while further
  // out it has to be higher than the eye.
  if (endZone) return (eye <= top && (e.losFlags & kLosBlocksEnds)) ? 0 : 1;
  if (eye < top && (e.losFlags & kLosBlocksMid)) return 0;
  const int smoke = IsValidTile(tile) ? (MapTiles[tile].effectLevel & 0x0F) : 0;
  if (obscuration < 300) {
    obscuration = MoraleAdd(obscuration, smoke * 128);
    // Smoke alone stops at 310. That is past the 300 at which LineOfSight records its first point,
    // but below the 450 at which it closes the line.
    if (smoke && obscuration > 300) obscuration = 310;
  }
  const int32_t obstruction = e.sightObstruction[clearance];
  // An element the line passes over counts only while the total stays under 200. An obstruction of
  // 60 is added to 130 but not to 140. One that rises above the eye is added regardless.
  if (eye < top || obstruction + obscuration < 200) obscuration = MoraleAdd(obscuration, obstruction);
  // A vehicle blocks lines up to 4 above the point's height: at height 6, eye 10 is stopped and
  // eye 11 passes. End zones have returned before this, so vehicles standing close around the
  // viewer or the target do not close the line.
  if (!PreBattle && IsValidTile(tile) && ((MapTiles[tile].vehicleMask >> (PointSubCell(subCell) & 15)) & 1) &&
      eye <= h + 4)
    return 0;
  return 1;
}

// A negative sub-cell stands for the whole tile. On return the end point is where the line closed,
// or the target if it did not. The first point is where obscuration first passed 300 or the line
// closed, and otherwise the target too. The tile list may be null, but if given it must hold
// kTileListLength entries.
uint8_t LineOfSight(int tileA, int subA, int stanceA, int sizeA, int inVehicleA, int tileB, int subB,
                    int stanceB, int sizeB, int inVehicleB, int32_t& obscuration, int16_t& firstTile,
                    int8_t& firstSub, int16_t& endTile, int8_t& endSub, int16_t* tileList) {
  const bool wholeA = subA < 0;
  const bool wholeB = subB < 0;
  subA = PointSubCell(subA);
  subB = PointSubCell(subB);
  obscuration = 0;
  firstTile = endTile = static_cast<int16_t>(tileB);
  firstSub = endSub = static_cast<int8_t>(subB);
  int listed = 0;
  if (tileList) std::fill(tileList, tileList + kTileListLength, int16_t{-1});
  if (!IsValidTile(tileA) || !IsValidTile(tileB)) return 0;

  // The order matters: a foxhole puts size 0 at stance 0 even on a raised element, and a raised
  // element gives 2 whatever stance was passed in. Elsewhere stance 2 outside a vehicle counts as
  // 1.
  auto endStance = [](int tile, int sub, int stance, int size, int inVehicle) {
    const ElementType& e = ElementAt(tile, sub);
    if ((e.losFlags & kLosFoxhole) && size == 0) return 0;
    if (e.losFlags & kLosRaised) return 2;
    if (!inVehicle && stance == 2) return 1;
    return stance;
  };
  stanceA = endStance(tileA, subA, stanceA, sizeA, inVehicleA);
  stanceB = endStance(tileB, subB, stanceB, sizeB, inVehicleB);
  // Each stance step adds 2: a base of 5 with stance 2 puts the eye at 9. Vehicles start from the
  // ground height stored for the sub-cell rather than from PointHeight.
  auto eyeHeight = [](int tile, int sub, int stance, int inVehicle) {
    const int base = inVehicle ? GroundHeight(tile, sub) : PointHeight(tile, sub);
    return static_cast<uint8_t>(base + stance * 2);
  };
  const int eyeA = eyeHeight(tileA, subA, stanceA, inVehicleA);
  const int eyeB = eyeHeight(tileB, subB, stanceB, inVehicleB);

  const int distance = MapDistanceExact(tileA, subA, tileB, subB, 0);
  int half = 1;
  const int heading = DirectionBetween(tileA, subA, tileB, subB, half);
  int nearZone, farZone;
  // The zones are in half sub-cells, like the steps, and grow with the size at each end. At size 0
  // an odd heading gives 6, and an even one 4 or 5 depending on half.
  if (heading & 1) {
    nearZone = sizeA * 3 + 6;
    farZone = sizeB * 3 + 6;
  } else if (half == 1) {
    nearZone = sizeA * 2 + 4 + inVehicleA;
    farZone = sizeB * 2 + 4 + inVehicleB;
  } else {
    nearZone = (sizeA * 5 + 10) / 2;
    farZone = (sizeB * 5 + 10) / 2;
  }

  Previous = PreviousPoint{tileA, subA, eyeA};
  int16_t pointTile = static_cast<int16_t>(tileA);
  int8_t pointSub = static_cast<int8_t>(subA);
  int pointEye = eyeA;
  bool open = true;
  bool firstSet = false;
  // Two half steps move one sub-cell. When the distance is below 2 nothing is tested and the line
  // counts as open.
  for (int step = 2; step <= distance && open; step += 2) {
    Previous = PreviousPoint{pointTile, pointSub, pointEye};
    RayStepPoint(tileA, subA, tileB, subB, step, pointTile, pointSub);
    pointEye = InterpolateAlongLine(tileA, subA, eyeA, tileB, subB, eyeB, pointTile, pointSub);
    // For a whole tile at A, points inside it are passed over untested. For a whole tile at B,
    // reaching its edge is enough, and the line stays open.
    if (wholeA && pointTile == tileA) continue;
    if (wholeB && pointTile == tileB) break;
    // Added before the point is tested, so the tile that closes the line is listed too. Several
    // points in a row on one tile make one entry, and a full list takes no more.
    if (tileList && listed < kTileListLength && (listed == 0 || tileList[listed - 1] != pointTile))
      tileList[listed++] = pointTile;
    // At distance 20 with both zones 6, steps 2 to 6 and 14 to 20 are end zone, and only 8, 10 and
    // 12 get the full test.
    const int endZone = (step <= nearZone || step >= distance - farZone) ? 1 : 0;
    open = LineOfSightPointTest(pointTile, pointSub, pointEye, obscuration, endZone) == 1;
    // Obscuration can close the line without any single blocking point. Between 301 and 450 the
    // first point is set but the walk goes on.
    if (obscuration > 450) open = false;
    if (!firstSet && (obscuration > 300 || !open)) {
      firstSet = true;
      firstTile = pointTile;
      firstSub = pointSub;
    }
    if (!open) {
      endTile = pointTile;
      endSub = pointSub;
    }
  }
  return open ? 1 : 0;
}

namespace {

// Teams on foot have size 0, as do teams whose vehicle or vehicle type number lies beyond its
// table.
int TeamSightSize(const Team& team) {
  if (!IsVehicleBorne(team)) return 0;
  const auto& vehicles = Sides[team.side & 1].vehicles;
  const int v = team.forceData.vehicle;
  if (v >= static_cast<int>(vehicles.size())) return 0;
  const int type = static_cast<uint8_t>(vehicles[v].forceData.type);
  if (type >= static_cast<int>(VehicleTypes.size())) return 0;
  return VehicleTypes[type].sizeClass;
}

struct Viewer {
  int tile, sub, stance;
};

}  // namespace

// A target tile of 0 or more takes precedence over the target team's own position, though size and
// vehicle state still come from that team if one is given. The target soldier is used only for a
// team on foot and without a target tile.
uint8_t TeamLineOfSight(const Team* team, const Team* targetTeam, int targetSoldier, int perSoldier,
                        int gunnerOnly, int targetTile, int targetSub, int16_t& firstTile, int8_t& firstSub,
                        int16_t& endTile, int8_t& endSub, int16_t* tileList, int32_t& obscuration) {
  firstTile = endTile = static_cast<int16_t>(targetTile);
  firstSub = endSub = static_cast<int8_t>(targetSub);
  obscuration = 0;
  if (!team) return 0;
  if (!targetTeam && targetTile < 0) return 0;
  const bool viewerInVehicle = IsVehicleBorne(*team);
  const int viewerSize = TeamSightSize(*team);
  const bool targetInVehicle = targetTeam && IsVehicleBorne(*targetTeam);
  const int targetSize = targetTeam ? TeamSightSize(*targetTeam) : 0;

  // Who looks.
  std::vector<Viewer> viewers;
  if (!viewerInVehicle && perSoldier) {
    // The gunner can look alone only in a team of at most four men. With more than two men
    // assistants[0] must be filled, and with four assistants[2] as well. Otherwise every soldier
    // found looks, even when gunnerOnly is set.
    const bool gunnerAlone = gunnerOnly && team->gunner >= 0 &&
                             !(team->menCount > 2 && team->assistants[0] < 0) &&
                             !(team->menCount > 3 && team->assistants[2] < 0) && team->menCount <= 4;
    uint8_t cursor = 0;
    while (const Soldier* s = NextTeamSoldier(*team, cursor)) {
      if (gunnerAlone && s->index != team->gunner) continue;
      viewers.push_back({s->tile, s->subCell, s->stance});
    }
  } else {
    viewers.push_back({team->position.tile, team->position.subCell, team->stance});
  }

  // What is looked at.
  std::vector<Viewer> targets;
  if (!targetTeam || targetTile >= 0) {
    const int tile = targetTile >= 0 ? targetTile : targetTeam->position.tile;
    const int sub = targetTile >= 0 ? targetSub : targetTeam->position.subCell;
    int stance = 0;
    if (IsValidTile(tile)) {
      // A bare map point has no stance, so one is made from the height of what stands there, at
      // most 2. For a whole tile the tile's top height is used.
      const int height = sub < 0 ? MapTiles[tile].topHeight : ElementAt(tile, sub).obstacleHeight;
      stance = std::min(DifferenceClass(static_cast<uint8_t>(height), 0), 2);
      if (ElementAt(tile, sub).losFlags & kLosRaised) stance = 2;
    }
    targets.push_back({tile, sub, stance});
  } else if (targetInVehicle) {
    targets.push_back({targetTeam->position.tile, targetTeam->position.subCell, targetTeam->stance});
  } else if (targetSoldier >= 0) {
    const auto& soldiers = Sides[targetTeam->side & 1].soldiers;
    // A soldier number past the end leaves the target list empty: no line is walked and the result
    // is 0.
    if (targetSoldier < static_cast<int>(soldiers.size())) {
      const Soldier& s = soldiers[targetSoldier];
      targets.push_back({s.tile, s.subCell, s.stance});
    }
  } else if (perSoldier) {
    uint8_t cursor = 0;
    while (const Soldier* s = NextTeamSoldier(*targetTeam, cursor)) targets.push_back({s->tile, s->subCell, s->stance});
  } else {
    targets.push_back({targetTeam->position.tile, targetTeam->position.subCell, targetTeam->stance});
  }

  bool seen = false;
  int bestReach = -1;
  for (const Viewer& v : viewers) {
    for (const Viewer& t : targets) {
      int32_t obs = 0;
      int16_t ft, et;
      int8_t fs, es;
      // Each call refills the tile list, so afterwards it holds the tiles of the last pair walked.
      const uint8_t reached = LineOfSight(v.tile, v.sub, v.stance, viewerSize, viewerInVehicle ? 1 : 0, t.tile,
                                          t.sub, t.stance, targetSize, targetInVehicle ? 1 : 0, obs, ft, fs, et,
                                          es, tileList);
      // Measured from the team's position, not from the soldier looking, so that the reach of
      // different viewers can be compared.
      const int reach = MapDistance(team->position.tile, team->position.subCell, et, es, 0);
      if (reached || reach > bestReach) {
        bestReach = reach;
        firstTile = ft;
        firstSub = fs;
        endTile = et;
        endSub = es;
        obscuration = obs;
      }
      if (reached) {
        seen = true;
        // First and end point agree on a line that reached its target when nothing obscured it
        // earlier on. No other pair can do better, so the search stops. A line that arrived
        // obscured lets it go on.
        if (ft == et && fs == es) return 1;
      }
    }
  }
  return seen ? 1 : 0;
}

namespace {

// NeighbourCoverAndProtection for elements known to be in the table (or
// `own` null when the point's own element is not).
inline void NeighbourCover(const ElementType* own, int neighbourElement, int stance, int32_t& cover,
                           int32_t& protection) {
  cover = protection = 0;
  if (!own || neighbourElement < 0 || neighbourElement >= static_cast<int>(ElementTypes.size())) return;
  const ElementType& n = ElementTypes[neighbourElement];
  if (n.obstacleHeight == 0) return;
  // From an element of kind 3 the neighbour's values are taken as they are, cut to a quarter if it
  // is of kind 3 too. From other kinds, a neighbour of kind 1 gives nothing and negative values
  // become 0.
  if (own->elementKind == 3) {
    cover = n.coverByStance[stance];
    protection = n.protectionByStance[stance];
    if (n.elementKind == 3) {
      cover /= 4;
      protection /= 4;
    }
    return;
  }
  if (n.elementKind == 1) return;
  cover = std::max(0, n.coverByStance[stance]);
  protection = std::max(0, n.protectionByStance[stance]);
}

// A point on the map (tile valid, sub-cell 0..15, stance 0..3) with what
// every direction's cover starts from: its own element.
struct CoverPoint {
  int tile, subCell, stance;
  const MapTile* mapTile;
  const ElementType* own;  // null when the element is not in the table
  const ElementType* ownOrNone;
  int32_t ownCover = 0, ownProtection = 0;

  // On a map whose rows are all whole (the tile count columns x rows), a
  // step of StepCell's is a step on the global sub-cell grid within its
  // bounds, so the n-th sub-cell toward a direction is found directly.
  bool regular = false;
  int x = 0, y = 0, width = 0, height = 0;

  // The tile must be valid, since its record is taken here unchecked. The pointers into the map
  // and the element table hold only while those are not resized, so the object is meant for
  // immediate use.
  CoverPoint(int t, int sc, int st) : tile(t), subCell(sc), stance(st), mapTile(&MapTiles[t]) {
    const int columns = Map.columns, tiles = Map.tileCount;
    regular = columns > 0 && tiles % columns == 0;
    if (regular) {
      x = t % columns * 4 + sc % 4;
      y = t / columns * 4 + sc / 4;
      width = columns * 4;
      height = tiles / columns * 4;
    }
    const int ownIndex = mapTile->subCellElement[sc];
    own = ownIndex >= 0 && ownIndex < static_cast<int>(ElementTypes.size()) ? &ElementTypes[ownIndex] : nullptr;
    ownOrNone = own ? own : &kNoElement;
    const ElementType& e = *ownOrNone;
    // Kinds 1 and 2 give their full cover in every direction and kind 4 three quarters, so 200
    // becomes 150. Other kinds start from 0.
    if (e.elementKind == 1 || e.elementKind == 2) {
      ownCover = e.coverByStance[st];
      ownProtection = e.protectionByStance[st];
    } else if (e.elementKind == 4) {
      ownCover = (e.coverByStance[st] * 3) >> 2;
      ownProtection = (e.protectionByStance[st] * 3) >> 2;
    }
  }

  // The cover and protection toward a direction 0..7 from the element and
  // the three sub-cells that way; 1 when a vehicle of the other side than
  // `side`'s stands on one of them.
  uint8_t Toward(int direction, int side, int32_t& cover, int32_t& protection) const {
    cover = ownCover;
    protection = ownProtection;
    uint8_t vehicleSeen = 0;
    int nt = tile, ns = subCell;
    const int columns = Map.columns, tiles = Map.tileCount;
    const int dx = DirectionOffsets[static_cast<size_t>(direction)][0];
    const int dy = DirectionOffsets[static_cast<size_t>(direction)][1];
    for (int n = 1; n <= 3; ++n) {
      if (regular) {
        const int nx = x + n * dx, ny = y + n * dy;
        // Past the map edge the search ends, and the cover found so far stands.
        if (nx < 0 || nx >= width || ny < 0 || ny >= height) break;
        nt = ny / 4 * columns + nx / 4;
        ns = ny % 4 * 4 + nx % 4;
      } else if (nt < 0 || nt >= tiles || !StepToward(direction, columns, tiles, nt, ns, true)) {
        // As StepCell: from a tile on the map only.
        break;
      }
      const MapTile& nTile = MapTiles[nt];
      const bool sideBit = (nTile.sideMask >> ns) & 1;
      // For side 1 a set side bit counts, for other sides a clear one.
      if (((nTile.vehicleMask >> ns) & 1) && sideBit == (side == 1)) vehicleSeen = 1;
      const int neighbourIndex = nTile.subCellElement[ns];
      int32_t nc, np;
      NeighbourCover(own, neighbourIndex, stance, nc, np);
      if (n == 1) {
        cover = std::max(cover, nc);
        protection = std::max(protection, np);
        const ElementType& ne = nt < tiles && neighbourIndex >= 0 &&
                                        neighbourIndex < static_cast<int>(ElementTypes.size())
                                    ? ElementTypes[neighbourIndex]
                                    : kNoElement;
        const bool trench = (ownOrNone->losFlags & kLosFoxhole) && (ne.losFlags & kLosFoxhole);
        // Along a trench, or toward a kind 5 element that is not higher, the neighbour shields
        // nothing. Half of the point's own cover is left, and the sub-cells beyond are not looked
        // at, not even for vehicles.
        if (trench || (ne.elementKind == 5 && nTile.subCellHeight[ns] <= mapTile->subCellHeight[subCell])) {
          cover = ownCover / 2;
          protection = ownProtection / 2;
          break;
        }
      } else if (n == 2) {
        // Goes on instead of stopping, so that the third sub-cell is still checked for a vehicle.
        if (cover >= 350) continue;
        if (nc > 0) {
          // Cover fades with distance, to three quarters here and half at the third sub-cell,
          // while protection counts in full. With own cover 100, nothing on the first sub-cell,
          // 240 on the second and 300 on the third, the result is 180: the third offers only 150.
          cover = std::max(cover, nc * 3 / 4);
          protection = std::max(protection, np);
        }
      } else {
        if (cover >= 250) continue;
        if (nc > 0) {
          cover = std::max(cover, nc / 2);
          protection = std::max(protection, np);
        }
      }
    }
    return vehicleSeen;
  }
};

}  // namespace

void NeighbourCoverAndProtection(int ownElement, int neighbourElement, int stance, int32_t& cover,
                                 int32_t& protection) {
  cover = protection = 0;
  const int count = static_cast<int>(ElementTypes.size());
  // The stance indexes four-entry tables, so it is checked here. The neighbour's number is checked
  // in NeighbourCover.
  if (ownElement < 0 || ownElement >= count || stance < 0 || stance > 3) return;
  NeighbourCover(&ElementTypes[ownElement], neighbourElement, stance, cover, protection);
}

uint8_t PointCoverAndProtection(int tile, int subCell, int stance, int direction, int side, int32_t& cover,
                                int32_t& protection) {
  cover = protection = 0;
  if (!IsValidTile(tile) || stance < 0 || stance > 3) return 0;
  subCell = PointSubCell(subCell) & 15;
  // In place, only the point's own element counts, through separate fields. No neighbour is looked
  // at and no vehicle is reported.
  if (direction == kDirSame) {
    const ElementType& own = ElementAt(tile, subCell);
    cover = own.coverInPlace * 40;
    protection = own.overheadProtection;
    return 0;
  }
  if (direction < 0 || direction > 7) return 0;
  return CoverPoint(tile, subCell, stance).Toward(direction, side, cover, protection);
}

void PointCoverFan(int tile, int subCell, int stance, int side, PointCoverValues& values) {
  values = PointCoverValues{};
  if (!IsValidTile(tile) || stance < 0 || stance > 3) return;
  // Built once for all eight directions, so the tile and its own cover are looked up a single
  // time.
  const CoverPoint point(tile, PointSubCell(subCell) & 15, stance);
  for (int d = 0; d < 8; ++d) {
    const auto i = static_cast<size_t>(d);
    values.near[i] = point.Toward(d, side, values.cover[i], values.protection[i]);
  }
}

// Ten times the height difference over the distance plus one, which also keeps the divisor above
// 0. Eye 12 against target 6 at distance 19 gives 60 / 20 = 3, hence -75. Looking down lowers the
// modifier and looking up raises it.
int HeightAdvantageModifier(int eyeHeight, int tile, int stance, int subCell, int distance, int16_t& slope) {
  const int target = static_cast<uint8_t>(PointHeight(tile, subCell) + stance * 2);
  // A negative distance counts as 0.
  slope = static_cast<int16_t>((eyeHeight - target) * 10 / (std::max(distance, 0) + 1));
  if (slope >= 4) return -100;
  if (slope == 3) return -75;
  if (slope == 2) return -50;
  // Division rounds toward zero, so small differences either way end up here as level ground.
  if (slope >= -1) return 0;
  if (slope == -2) return 50;
  if (slope == -3) return 75;
  return 100;
}

// The scale of b enters twice, so halving it quarters the result: a = 10 gives 120 at scale 128
// and 30 at scale 64. Each division drops its fraction, so reordering the terms would change
// results.
int32_t CombineCoverProtection(int32_t a, int32_t b) {
  const int32_t s = COM_AttributeToScale128(b);
  return (a * s * 12 / 128) * s / 128;
}

// Gives the element to show for a point, or -1 off the map. Only foxholes and gun pits can be
// hidden, and only by a fortification list that is not fully known. The first such list to name a
// different element decides, and without a current operation the real element is returned.
int VisibleElementAt(int tile, int subCell) {
  if (!IsValidTile(tile)) return -1;
  const int sub = PointSubCell(subCell) & 15;
  // The enemy's works show as the ground they were dug in until they are spotted.
  const int16_t element = MapTiles[tile].subCellElement[sub];
  const bool works = element >= 0 && element < static_cast<int>(ElementTypes.size()) &&
                     (ElementTypes[element].worksFlags & (kWorksFoxhole | kWorksGunPit));
  if (works)
    if (const Operation* op = CurrentOperation())
      for (const auto& list : op->fortifications)
        if (const FortificationList* own = list.get(); own && !own->fullyKnown)
          if (const int seen = own->VisibleElementAt(tile, sub); seen != element) return seen;
  return element;
}

}  // namespace hf4
