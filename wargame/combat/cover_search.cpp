/*
 * Finds the best point near a centre for a man or a vehicle to stand, and tells how far from its
 * goal a team may spread. CoverSearch walks the sub-cells around the centre, drops those beyond
 * the team's radius and gives the rest to PointScorer, which sums cover over eight directions and
 * passes two totals to CoverPointValue for the terrain, distance and sight factors. The highest
 * score wins and its point replaces the caller's. PointScorer and PositionRadius hold facts read
 * once, so neither should be kept across a yield. BattleSetupPass switches several factors off.
 */
#include "wargame/combat/cover_search.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/line_of_sight.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/team_strength.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_data/vehicle_rules.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/battle_services.h"
#include "wargame/combat/battle_start.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/combat/change_hooks.h"
#include "wargame/combat/soldier_cover.h"
#include "wargame/combat/team_routes.h"
#include "wargame/combat/terrain_queries.h"
#include "wargame/combat/value_scales.h"

namespace hf4 {

namespace {

const ElementType kNoElement{};

// An element index outside the table gives the shared default element, so the returned reference
// is valid for any point.
const ElementType& PointElement(int tile, int subCell) {
  const int e = ElementAt(tile, subCell);
  return e >= 0 && e < static_cast<int>(ElementTypes.size()) ? ElementTypes[static_cast<size_t>(e)] : kNoElement;
}

int32_t ClampToInt32(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}
// C++ leaves the conversion of a double beyond the int32_t range undefined, so the clamp must come
// before the cast.
int32_t ClampToInt32(double v) {
  return static_cast<int32_t>(std::clamp<double>(v, std::numeric_limits<int32_t>::min(),
                                                 std::numeric_limits<int32_t>::max()));
}

// Only the low byte of the sub-cells is compared, so an int8_t of -1 equals the 255 that stands
// for no sub-cell.
bool SamePoint(int tileA, int subA, int tileB, int subB) { return tileA == tileB && (subA & 0xFF) == (subB & 0xFF); }

Team* TeamOf(int side, int index) {
  if ((side != 0 && side != 1) || index < 0) return nullptr;
  auto& teams = Sides[static_cast<size_t>(side)].teams;
  return index < static_cast<int>(teams.size()) ? &teams[static_cast<size_t>(index)] : nullptr;
}

const VehicleType* TypeOfVehicle(const Vehicle* v) {
  if (!v || v->forceData.type < 0 || v->forceData.type >= static_cast<int>(VehicleTypes.size())) return nullptr;
  return &VehicleTypes[static_cast<size_t>(v->forceData.type)];
}

int SizeClass(const Vehicle* v) {
  const VehicleType* type = TypeOfVehicle(v);
  return type ? type->sizeClass : 0;
}

int TeamCategory(const Team& team) {
  const TeamType* type = TeamTypeOf(team.side & 1, team.forceData.teamType);
  return type ? type->category : 1;
}

// Gives two answers: whether the side is the player's and, through network, whether the game is
// networked. Without a settings record, side 0 counts as the player's and network is false.
bool PlayerSideIs(int side, bool& network) {
  const GameSettingsRecord* game = GetGameSettingsRecord();
  network = game && game->networkGame;
  return side == (game ? game->playerSide : 0);
}

// An enemy vehicle that can still fight stands within 10 of the point.
bool EnemyVehicleNear(int side, int tile, int subCell) {
  const int other = (side & 1) ^ 1;
  const BattleSide& enemy = Sides[static_cast<size_t>(other)];
  const int count = std::min<int>(enemy.vehicleCount, static_cast<int>(enemy.vehicles.size()));
  for (int i = 0; i < count; ++i) {
    const Vehicle& v = enemy.vehicles[static_cast<size_t>(i)];
    // Damage of 4 or more, or state 4, rules a vehicle out, and so does a crew that has left the
    // map. A vehicle whose team index finds no team still counts.
    if (v.forceData.type < 0 || v.damage >= 4 || v.state == 4) continue;
    const Team* crew = TeamOf(other, v.team);
    if (crew && crew->forceData.leftMap) continue;
    if (MapDistance(v.position.tile, v.position.subCell, tile, subCell, 0) <= 10) return true;
  }
  return false;
}

// The ground a riding vehicle would stand on: the move cost of its
// sub-cell and a quarter of each around it, reaching further along its
// hull line for the larger vehicles; 0 when its footprint leaves the map.
int64_t FootprintGround(const Vehicle& v, int hull, int tile, int subCell) {
  const VehicleType* type = TypeOfVehicle(&v);
  const int movement = type ? std::clamp<int>(type->moveMode, 0, 4) : 0;
  const int size = type ? type->sizeClass : 0;
  int64_t base = PointElement(tile, subCell).moveCost[static_cast<size_t>(movement)];
  const int back = ReverseDirection(hull);
  for (int i = 0; i < 8; ++i) {
    int16_t t = static_cast<int16_t>(tile);
    int8_t s = static_cast<int8_t>(subCell);
    int steps = 1;
    // True for directions within one step of the hull's front or rear. With hull 2 these are 1, 2,
    // 3 and 5, 6, 7; there size class 2 reaches two cells and larger classes three, while
    // directions 0 and 4 stay at one.
    const bool alongHull = ((i - hull + 9) & 7) <= 2 || ((i - back + 9) & 7) <= 2;
    if (alongHull) steps += (size > 1 ? 1 : 0) + (size > 2 ? 1 : 0);
    bool onMap = true;
    for (int n = 0; n < steps && onMap; ++n) onMap = StepCell(i, t, s, 1) == 1;
    if (!onMap) return 0;
    // Only the last cell reached is added, not the ones stepped over, and each quarter is rounded
    // down by itself.
    base += PointElement(t, s).moveCost[static_cast<size_t>(movement)] / 4;
  }
  return base;
}

}  // namespace

// Turns the cover total a and the protection total b into one value by multiplying them, so a
// point needs both to do well. The factors then apply in a fixed order: threat, distance moved,
// terrain, staying put, sight. Rounding and clamping happen between them, so reordering changes
// results.
int32_t CoverPointValue(int32_t a, int32_t b, int curDistance, int curTile, int curSub, int tile, int subCell,
                        int seekSight, int seekHidden, int hasSight, int homeFlag, int facing, int side,
                        int setupWeapon) {
  // Products of the database-derived sums are taken wide and held to the
  // 32-bit range.
  int64_t v = ClampToInt32(int64_t{a} * b / 512);
  // A positive a keeps the value at 1 or more even when the product rounds to 0, while an a of 0
  // leaves it at 0.
  if (v < std::min(a, 1)) v = std::min(a, 1);
  const bool setUp = BattleSetupPass != 0;
  if (!setUp) {
    const int m = MegatileOfTile(tile);
    const int64_t threat = m >= 0 ? Megatiles[static_cast<size_t>(m)].threat[static_cast<size_t>(side & 1)] : 0;
    // Takes off a share that grows with the threat on the megatile and with the distance to move.
    // With threat 16, distance 8 and v 100 that is 8 * 2 * 100 >> 7 = 12, leaving 88. Distances
    // below 4 cost nothing, as the shift makes them 0.
    v = ClampToInt32(v - (((threat >> 1) * (curDistance >> 2) * v) >> 7));
    if (curDistance > 0) v = MoraleAdd(static_cast<int32_t>(v), ClampToInt32(-10 * int64_t{setupWeapon}));
  }
  const int u = SubCellTerrainCode(tile, subCell);
  // With the home flag set, only code 256 counts, and it doubles the value. Without it, codes 256
  // and 512 halve the value and other non-zero codes are read as a mask of directions.
  if (homeFlag) {
    if (u == 256) v *= 2;
  } else if (u == 256 || u == 512) {
    v >>= 1;
  } else if (u != 0) {
    // A building's exits toward the team's facing make the point better.
    const int f = facing & 7;
    // The two directions beside the facing. An exit there earns 1.5 when the facing is even but
    // 1.25 when it is odd; an exit straight along the facing earns 1.5 either way, and other exits
    // 1.1.
    const int cw = (f + 1) & 7, acw = (f + 7) & 7;
    double x;
    if (u & (1 << f))
      x = v * 1.5;
    else if ((u & (1 << cw)) || (u & (1 << acw)))
      x = f % 2 == 0 ? v * 1.5 : v * 1.25;
    else
      x = v * 1.1;
    // Each height unit adds a fifth. With v 100, an exit along the facing and 5 height units, x is
    // 150 and the result 150 * 2 = 300.
    const double height = PointElement(tile, subCell).heightUnits * 0.2 + 1;
    v = ClampToInt32(height * std::trunc(x));
  }
  // Favours the point already held, so that a slightly better one nearby does not cause a move.
  // During setup there is no held point to favour.
  if (!setUp && SamePoint(tile, subCell, curTile, curSub)) v = ClampToInt32(v * 1.5);
  // Wanted sight, or wanted concealment, doubles the value once. With both flags set one of the
  // branches holds for any point, so the ranking is unaffected.
  if (seekSight && hasSight)
    v *= 2;
  else if (seekHidden && !hasSight)
    v *= 2;
  return ClampToInt32(v);
}

namespace {

// What scoring a point takes from the man (or the vehicle) and his team:
// the same for every point of one search, read once.
struct PointScorer {
  const Soldier* soldier = nullptr;
  const Vehicle* vehicle = nullptr;
  const Team* team = nullptr;
  int setupWeapon = 0;
  int hull = 0;
  bool ridesInside = false;
  mutable int roleTwoWeapon = -1;  // not asked yet

  // The soldier takes precedence when both pointers are given. An unknown team leaves team null,
  // and Score then returns 0 for any point.
  PointScorer(const Soldier* s, const Vehicle* v) : soldier(s), vehicle(v) {
    if (soldier) {
      team = TeamOf(soldier->side, soldier->team);
      if (const WeaponInstance* w = PoolWeapon(soldier->weapon[0]))
        if (w->weaponType >= 0 && w->weaponType < static_cast<int>(WeaponTypes.size()))
          setupWeapon = WeaponTypes[static_cast<size_t>(w->weaponType)].setUpTime;
      // Under fire, or with given order 11 or 4, the weapon's set-up time no longer counts against
      // moving.
      if (team && (team->firedOnDirections != 0 || team->givenOrder.code == 11 || team->givenOrder.code == 4))
        setupWeapon = 0;
    } else if (vehicle) {
      team = TeamOf(vehicle->side, vehicle->team);
      hull = AngleToDirection(vehicle->mounts[0].facing);
    }
    if (team) ridesInside = !soldier && vehicle && IsVehicleCrew(*team);
  }

  // Whether the team has a weapon of role 2: asked once, and only when a
  // point in a building's parts needs it.
  bool RoleTwoWeapon() const {
    if (roleTwoWeapon < 0) {
      int range = 0;
      roleTwoWeapon = FindTeamWeaponRole(team, 2, range, 0) ? 1 : 0;
    }
    // Needs a non-null team the first time it is asked; Score has returned already when there is
    // none.
    return roleTwoWeapon == 1;
  }

  int32_t Score(int curTile, int curSub, int tile, int subCell, uint8_t threatMask, uint8_t fullMask,
                int curDistance, int seekSight, int seekHidden, int hasSight, int penalty, int stance,
                int homeFlag) const;
};

// Returns 0 for a point that cannot be used, and CoverSearch, which starts from a best of 0, then
// never picks it. The rest is a sum over eight directions, weighted by where the threat is,
// followed by CoverPointValue and the penalty.
int32_t PointScorer::Score(int curTile, int curSub, int tile, int subCell, uint8_t threatMask, uint8_t fullMask,
                           int curDistance, int seekSight, int seekHidden, int hasSight, int penalty, int stance,
                           int homeFlag) const {
  if (!IsValidTile(tile) || subCell < 0 || subCell > 15) return 0;
  int64_t pctA = 100, pctB = 100;
  const ElementType& element = PointElement(tile, subCell);
  if (soldier) {
    if (SubCellOccupancy(tile, subCell, curTile, curSub, 0) != 0) return 0;
    if (element.stanceAllowed[static_cast<size_t>(std::clamp(stance, 0, 2))] == 0) return 0;
  } else if (vehicle) {
    uint8_t blocked = 0;
    int16_t costA = 0, costB = 0;
    // The vehicle must fit both along its present hull line and along the team's facing. Each test
    // also yields a percentage that scales both totals later: 80 and 50 turn a total of 1000 into
    // 800 and then 400.
    if (!VehicleCanStandAt(vehicle, tile, subCell, hull, blocked, costA)) return 0;
    if (!VehicleCanStandAt(vehicle, tile, subCell, team ? team->facing : hull, blocked, costB)) return 0;
    pctA = costA;
    pctB = costB;
  }
  if (!team) return 0;

  int64_t base = 0;
  if (ridesInside) base = FootprintGround(*vehicle, hull, tile, subCell);
  const bool buildingPenalty = homeFlag == 0 && (element.losFlags & kLosBuildingPart) && RoleTwoWeapon();
  const int terrainCode = SubCellTerrainCode(tile, subCell);
  // Outside terrain-coded ground the penalty halves the values, inside it divides them by 8, and a
  // team not under fire loses a further factor of 4. A cover of 160 inside thus becomes 20, then
  // 5.
  const int buildingShift = terrainCode == 0 ? 1 : 3;
  std::array<int32_t, 8> covers{}, protections{};
  if (soldier) {
    SoldierPointCoverFan(soldier, tile, subCell, stance, covers, protections);
  } else {
    for (size_t d = 0; d < 8; ++d)
      VehicleCoverAndProtection(vehicle, tile, subCell, static_cast<int>(d), covers[d], protections[d]);
  }
  int64_t coverSum = 0, protectionSum = 0;
  for (int d = 0; d < 8; ++d) {
    int64_t c = covers[static_cast<size_t>(d)], p = protections[static_cast<size_t>(d)];
    if (!soldier) {
      if (ridesInside) {
        // A footprint of 0 means ground that cannot be used, and the test also keeps the divisions
        // below from dividing by zero.
        if (base == 0) {
          c = p = 0;
        } else {
          // Costly ground lowers the worth, with a floor of 1 so that usable ground never sinks to
          // 0. With base 30, a cover of 50 gives 150 / 30 = 5 and a protection of 10 gives 30 / 30
          // = 1.
          c = std::max<int64_t>(1, (c + 100) / base);
          p = std::max<int64_t>(1, (p + 20) / base);
        }
      } else if (c != 0) {
        c += 50;
      }
    }
    if (buildingPenalty) {
      // A team weapon of role 2 does badly inside a building's parts.
      c >>= buildingShift;
      p >>= buildingShift;
      if (team->firedOnDirections == 0) {
        c >>= 2;
        p >>= 2;
      }
    }
    // A threatened direction counts double even when it lies outside fullMask. Directions in
    // fullMask alone keep their value, and those in neither mask fall to a quarter.
    if (threatMask & (1u << d)) {
      c *= 2;
      p *= 2;
    } else if (!(fullMask & (1u << d))) {
      c /= 4;
      p /= 4;
    }
    coverSum += c;
    protectionSum += p;
  }
  // Overhead protection has no direction, so it is added after the loop: once to the cover total
  // and three times to the protection total.
  const int64_t overhead = element.overheadProtection;
  const int64_t a = (overhead + coverSum) * pctA / 100 * pctB / 100;
  const int64_t b = (protectionSum + 3 * overhead) * pctA / 100 * pctB / 100;
  int64_t v = CoverPointValue(ClampToInt32(a), ClampToInt32(b), curDistance, curTile, curSub, tile, subCell,
                              seekSight, seekHidden, hasSight, homeFlag, team->facing, team->side, setupWeapon);
  // A penalty greater than the value leaves 1 instead of a negative number, so a costly point can
  // still win when nothing better turns up.
  v = v < penalty ? 1 : v - penalty;
  // A second bonus for staying, on top of the one in CoverPointValue: the team is not under fire,
  // has current order 14 and sees its target from here.
  if (SamePoint(tile, subCell, curTile, curSub) && team->firedOnDirections == 0 && team->currentOrder.code == 14 &&
      hasSight == 1)
    v *= 2;
  return ClampToInt32(v);
}

}  // namespace

// Scores a single point. It yields and rebuilds the scorer on each call, so a loop over many
// points should share one PointScorer, as CoverSearch does.
int32_t CoverPointScore(const Soldier* soldier, const Vehicle* vehicle, int curTile, int curSub, int tile,
                        int subCell, uint8_t threatMask, uint8_t fullMask, int curDistance, int seekSight,
                        int seekHidden, int hasSight, int penalty, int stance, int homeFlag) {
  SimulationYieldPoint();
  return PointScorer(soldier, vehicle)
      .Score(curTile, curSub, tile, subCell, threatMask, fullMask, curDistance, seekSight, seekHidden, hasSight,
             penalty, stance, homeFlag);
}

namespace {

// InPositionRadius for one team and centre, with all that does not depend
// on the point reckoned once.
class PositionRadius {
 public:
  // Settles the base radius by kind and size of team. The tests run in order, so a hold on a foot
  // team that is not on its last leg gives 3 before the team's size is looked at.
  PositionRadius(const Team* team, int centreTile, int centreSub, int holdFlag)
      : team_(team), centreTile_(centreTile), centreSub_(centreSub) {
    if (!team) {
      fixed_ = 0;
      return;
    }
    const Team& t = *team;
    const bool foot = !IsVehicleBorne(t);
    if (!foot) {
      r_ = BattleSetupPass || TeamOnFinalLeg(team) ? 5 : 9;
    } else if (t.menCount == 1) {
      r_ = 3;
    } else if ((t.currentOrder.flag == 1 || holdFlag == 1) && !TeamOnFinalLeg(team)) {
      r_ = 3;
    } else if ((t.menCount < 4 && t.gunner >= 0) || t.menCount < 3) {
      r_ = 5;
    } else {
      r_ = 9;
    }
    spread_ = foot && TeamOnFinalLeg(team);
    bool network = false;
    // Teams of the side that is not the player's get 6 more room, but not in a network game.
    if (!PlayerSideIs(t.side, network) && !network) extra_ = 6;
    // A fixed radius overrides the base, the extra and the retries alike. A destination in the
    // exit zone demands the exact point, and a lone man gets 3.
    if (t.destination.tile == centreTile && TeamInExitZone(team, t.destination.tile))
      fixed_ = 0;
    else if (t.menCount == 1)
      fixed_ = 3;
  }

  int16_t At(int tile, int subCell) const {
    if (fixed_ >= 0) return fixed_;
    const Team& t = *team_;
    int r = r_;
    if (spread_) {
      // On the last leg the men spread across the team's facing.
      const int e = DirectionBetween(centreTile_, centreSub_, tile, subCell);
      const int f = t.facing & 7;
      const int h = r / 2;
      const int f2 = (f + 2) & 7;
      // With base 9 and five men, h is 4. Along the facing q is 4 and the radius 4 / 2 + 5 = 7;
      // across it q is 13 and the radius 11, or 9 when the centre tile has a terrain code; on the
      // diagonals q stays 9 and the radius is 9.
      int q = r;
      if (e == f || e == ReverseDirection(f)) {
        q = h;
      } else if (e == f2 || e == ReverseDirection(f2)) {
        q = r + h;
        if (IsValidTile(centreTile_) && MapTiles[static_cast<size_t>(centreTile_)].terrainCode != 0)
          q = (r + h) * 5 / 8;
      }
      r = q / 2 + t.menCount;
    }
    // Each placement retry widens the radius by 10, so a crowded area opens up step by step.
    return static_cast<int16_t>(r + extra_ + 10 * PlacementRetries);
  }

 private:
  const Team* team_;
  int centreTile_, centreSub_;
  int r_ = 0;
  bool spread_ = false;  // the radius depends on the point's direction from the centre
  int extra_ = 0;
  int16_t fixed_ = -1;  // the radius whatever the point, or -1
};

}  // namespace

int16_t InPositionRadius(const Team* team, int centreTile, int centreSub, int tile, int subCell, int holdFlag) {
  return PositionRadius(team, centreTile, centreSub, holdFlag).At(tile, subCell);
}

bool SoldierInPosition(const Team* team, const Soldier* soldier, int tile, int subCell) {
  // A point off the map (a man without a destination) is no position to be in.
  if (!team || !IsValidTile(tile)) return false;
  const Team& t = *team;
  int d, r;
  const Soldier* holder = t.gunner >= 0 ? SideSoldier(t.side, t.gunner) : nullptr;
  // The drive target only fills the point arguments here: a vehicle-borne team's radius does not
  // depend on direction. The distance measured is still that of the point passed in.
  if (IsVehicleBorne(t)) {
    const Vehicle* v = TeamVehicle(t);
    d = MapDistance(tile, subCell, t.destination.tile, t.destination.subCell, 0);
    // The first assistant is held to within 3 of where the gunner is heading, not to the team's
    // destination, so that the two stay together.
    r = InPositionRadius(team, t.destination.tile, t.destination.subCell, v ? v->driveTarget.tile : -1,
                         v ? v->driveTarget.subCell : 255, 0);
  } else if (soldier && holder && soldier->index == t.assistants[0]) {
    d = MapDistance(tile, subCell, holder->moveTarget.tile, holder->moveTarget.subCell, 0);
    r = 3;
  } else {
    d = MapDistance(tile, subCell, t.destination.tile, t.destination.subCell, 0);
    r = InPositionRadius(team, t.destination.tile, t.destination.subCell, tile, subCell, 0);
  }
  if (d <= r) return true;
  // An attacking man who has just stepped keeps counting as in position.
  return t.givenOrder.code == 14 && t.currentOrder.code == 14 && soldier && soldier->tile == tile &&
         soldier->subCell == (subCell & 0xFF) && BattleTime - t.lastStepTime <= 49;
}

// On entry tile and subCell hold the present point, and on return the best one found. The result
// is its score; a result of 0 means that nothing qualified and that both are unchanged. A soldier
// takes precedence over a vehicle when both are given.
int32_t CoverSearch(Team* team, Soldier* soldier, Vehicle* vehicle, int16_t& tile, int8_t& subCell,
                    int centreTile, int centreSub, int seekSight, int seekHidden, int weight,
                    const Team* threatTeam, int threatTile, int placement, int besideMode) {
  if (!team || (!soldier && !vehicle) || !IsValidTile(centreTile)) return 0;
  // One yield for the whole search, before it reads anything: whatever the
  // message pump does then cannot change the battle under the search, so
  // what holds for every point is read once.
  SimulationYieldPoint();
  const bool setUp = BattleSetupPass != 0;
  // During setup the present point is replaced by one that matches no cell, which removes the
  // bonuses for staying. It is copied before the loop because tile and subCell are overwritten as
  // better points appear.
  const int curTile = setUp ? -1 : tile;
  const int curSub = setUp ? 255 : static_cast<uint8_t>(subCell);
  int32_t best = 0;

  uint8_t threatMask = team->firedOnDirections;
  // Directions of actual fire outrank guesses. Without any, the spotted enemies' directions and
  // the team's own facing stand in; the test on the facing keeps the bit inside the mask.
  if (threatMask == 0) {
    threatMask = team->spottedEnemyDirs;
    if (team->facing < 8) threatMask |= static_cast<uint8_t>(1u << team->facing);
  }
  const Vehicle* threatVehicle = threatTeam && IsVehicleBorne(*threatTeam) ? TeamVehicle(*threatTeam) : nullptr;
  const int threatSize = SizeClass(threatVehicle);
  uint8_t fullMask;
  int ownSize = 0;
  if (soldier) {
    fullMask = soldier->flags;
  } else {
    fullMask = vehicle->watchMask2;
    ownSize = SizeClass(vehicle);
  }
  // With an empty mask every unthreatened direction would be quartered, so the team's front
  // directions are used instead.
  if (fullMask == 0) {
    int front = 0;
    fullMask = FindFrontDirections(team, front);
  }
  const int centreCode = SubCellTerrainCode(centreTile, centreSub);
  // The home flag needs both a centre with code 256 and a first order of 1. It applies to the
  // whole search, whatever the code of the single points.
  const int homeFlag = centreCode == 256 && team->firstOrder == 1 ? 1 : 0;
  const int stance = centreCode != 0 ? 1 : 0;
  const bool vehicleBorne = IsVehicleBorne(*team);
  const bool ridesInside = IsVehicleCrew(*team);
  const int category = TeamCategory(*team);
  const bool buildingGoal = (PointElement(team->destination.tile, team->destination.subCell).losFlags & kLosBuilding) != 0;
  const Vehicle* turning = vehicle ? vehicle : TeamVehicle(*team);
  const PointScorer scorer(soldier, vehicle);
  const PositionRadius positionRadius(team, centreTile, centreSub, 0);
  // Where the man's teammates are making for: a point one of them takes
  // is worth a quarter to him, once for each.
  std::array<MapPoint, 10> teammateTargets{};
  size_t teammates = 0;
  if (soldier && !vehicleBorne) {
    uint8_t cursor = 0;
    while (const Soldier* man = NextTeamSoldier(*team, cursor))
      if (man != soldier && teammates < teammateTargets.size()) teammateTargets[teammates++] = man->moveTarget;
  }

  const int centreColumn = centreTile % Map.columns, centreRow = centreTile / Map.columns;
  // Equal scores keep the earlier point, so the order of rings, offsets and sub-cells decides
  // ties.
  for (int ring = 0; ring <= 1; ++ring) {
    const CellRing& cells = CellRingOffsets[static_cast<size_t>(ring)];
    for (int o = 0; o < cells.count; ++o) {
      const int column = centreColumn + cells.offsets[static_cast<size_t>(o)][0];
      const int row = centreRow + cells.offsets[static_cast<size_t>(o)][1];
      if (column < 0 || column >= Map.columns || row < 0 || row >= Map.rows) continue;
      const int t = row * Map.columns + column;
      const MapTile& mt = MapTiles[static_cast<size_t>(t)];
      if (mt.effectLevel & 0x10) continue;
      if (placement) {
        // Control is kept per megatile, a block of 3 by 3 tiles, hence the division.
        if (!COM_SideControlsMegatile(column / 3, row / 3, team->side & 1)) continue;
        if (ridesInside && (row == 0 || row == Map.rows - 1)) continue;
      }
      int tileSight = -1;  // the sight from the whole tile to the threat tile, once walked
      for (int k = 0; k < 16; ++k) {
        const int curDistance = setUp ? 0 : MapDistance(t, k, curTile, curSub, 1);
        // Building points are passed over unless the team's destination is itself in a building.
        if ((PointElement(t, k).losFlags & kLosBuilding) && !buildingGoal) continue;
        const int dist = MapDistance(t, k, centreTile, centreSub, 1);
        const int radius = besideMode ? 3 : positionRadius.At(t, k);
        if (dist > radius) continue;
        if (setUp && TileCoverFrom(category, t, centreTile, k, centreSub) == 0) continue;

        int hasSight = 0;
        // Lines of sight are walked only when the caller wants sight or concealment. Otherwise
        // hasSight stays 0, which also withholds the scorer's order 14 bonus.
        if (seekSight || seekHidden) {
          int32_t obscuration = 0;
          int16_t firstTile = -1, endTile = -1;
          int8_t firstSub = -1, endSub = -1;
          if (t == threatTile) {
            hasSight = 1;
          } else if (!threatTeam) {
            // The same walk for every sub-cell of the tile.
            if (tileSight < 0)
              tileSight = LineOfSight(t, -1, 1, ownSize, vehicleBorne, threatTile, -1, 2, threatSize, 0,
                                      obscuration, firstTile, firstSub, endTile, endSub, nullptr) != 0;
            hasSight = tileSight;
          } else if (t == threatTeam->position.tile) {
            hasSight = 1;
          } else {
            hasSight = LineOfSight(t, k, 1, ownSize, vehicleBorne, threatTeam->position.tile,
                                   threatTeam->position.subCell, threatTeam->stance, threatSize,
                                   IsVehicleBorne(*threatTeam), obscuration, firstTile, firstSub, endTile, endSub,
                                   nullptr) != 0;
          }
        }

        int extra = 0;
        // Men with status 2 and vehicle-borne men who are not vehicle crew pay for distance alone.
        // A vehicle crew also pays for the turn, and the others pay for crowding.
        if ((soldier && soldier->status == 2) || (vehicleBorne && !ridesInside)) {
          extra = 0;
        } else if (ridesInside) {
          extra = turning ? VehicleTurnCost(turning, t, k) : 0;
        } else {
          // Counts the marked sub-cells next to this one, with one taken off on the present tile.
          // Three neighbours at weight 256 cost 3 * 256 * 20 / 512 = 30.
          int n = std::popcount(static_cast<unsigned>(SubCellNeighbourMasks[static_cast<size_t>(k)] & mt.soldierMask1));
          if (t == curTile && n > 0) --n;
          extra = ClampToInt32(int64_t{n} * weight * 20 / 512);
        }
        const int32_t cost = ClampToInt32(int64_t{dist} + extra);
        int32_t s = scorer.Score(curTile, curSub, t, k, threatMask, fullMask, curDistance, seekSight, seekHidden,
                                 hasSight, cost, stance, homeFlag);
        if (vehicleBorne || !soldier) {
          // An enemy vehicle close by cuts the score to 1, not 0, so the crew still has somewhere
          // to go when no other point is left.
          if (ridesInside && !placement && s > 1 && EnemyVehicleNear(team->side, t, k)) s = 1;
        } else {
          // Two teammates bound for the same point bring 640 to 160 and then to 40.
          for (size_t i = 0; i < teammates; ++i)
            if (teammateTargets[i].tile == t && teammateTargets[i].subCell == k) s /= 4;
        }
        // Adds a random bonus of up to a thirty-second, so 640 gains 0 to 20. A number is drawn
        // for each point with a positive score, not just for the winner, so changing which points
        // are skipped also shifts the later draws.
        if (!setUp && s > 0) s += Battle().shell.random() % (s / 32 + 1);
        if (s > best) {
          best = s;
          tile = static_cast<int16_t>(t);
          subCell = static_cast<int8_t>(k);
        }
      }
    }
  }
  return best;
}

}  // namespace hf4
