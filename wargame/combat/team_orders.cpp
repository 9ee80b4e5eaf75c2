// Team order execution: the team's own reactions to threat, and the order in
// execution turned into the order its men carry out this moment.
#include "wargame/combat/team_orders.h"

#include <algorithm>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/line_of_sight.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/team_strength.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/battle_services.h"
#include "wargame/combat/change_hooks.h"
#include "wargame/combat/combat_records.h"
#include "wargame/combat/spotting.h"
#include "wargame/combat/team_routes.h"
#include "wargame/combat/trait_checks.h"

namespace hf4 {
namespace {

// The fire-at-hidden switch of the side whose team is in its order pass.
uint8_t FireAtHiddenNow = 0;

// Each mask covers a two-bit level in stressFlags (bits 2-3, 14-15 and 18-19), so a test against
// the mask is true for any level above zero.
constexpr uint32_t kAmbushedBits = 0x3u << 2;
constexpr uint32_t kEncircledBits = 0x3u << 14;
constexpr uint32_t kExposedBits = 0x3u << 18;

// A narrower set than the codes CarryOutRouteOrder accepts. A change from outside this set into it
// restarts the men's waypoints there, and ExecuteTeamOrder uses it to decide whether those
// waypoints may be cleared.
bool IsRouteCode(int code) { return code == 10 || code == 13 || code == 15; }
// SetCurrentOrder leaves the destination alone for these codes, so the tile of a fire order is an
// aim point and not a place to walk to.
bool IsFireCode(int code) { return code == 6 || code == 7 || code == 14; }

// The level is a four-bit number starting at bit 24 of stressFlags. The reactions below write 1 or
// 5, and TakeAutomaticOrder treats anything above 1 as a team that may refuse its route.
int CommandLoss(const Team& team) { return static_cast<int>((team.stressFlags & kCommandLossMask) >> 24); }
void SetCommandLoss(Team& team, int level) {
  team.stressFlags = (team.stressFlags & ~kCommandLossMask) | (static_cast<uint32_t>(level & 15) << 24);
}

// The index must pass both the team count and the real size of the vector. Anything outside gives
// null, so callers can pass an order's target index unchecked.
Team* TeamOfSide(int side, int index) {
  BattleSide& s = Sides[static_cast<size_t>(side & 1)];
  if (index < 0 || index >= s.teamCount || index >= static_cast<int>(s.teams.size())) return nullptr;
  return &s.teams[static_cast<size_t>(index)];
}

// The team an order names, or null.
Team* OrderTarget(const OrderRecord& order) {
  return order.targetTeam >= 0 ? TeamOfSide(order.targetSide, order.targetTeam) : nullptr;
}

bool OutOfAction(const Team& team) { return team.state > 1 || team.forceData.teamType < 0; }

// An invalid tile, or one whose megatile lies outside the table, counts as threat 0, which the
// threshold tests read as quiet.
int MegatileThreatOf(int tile, int side) {
  const int m = IsValidTile(tile) ? MegatileOfTile(tile) : -1;
  return m >= 0 && m < static_cast<int>(Megatiles.size()) ? Megatiles[static_cast<size_t>(m)].threat[static_cast<size_t>(side & 1)]
                                                          : 0;
}

// Distance to the nearest enemy team the team has spotted; 9999 for none.
int NearestSpottedDistance(const Team& team) {
  // nearestSpotted is an index into the row's cells, not a distance. The fallback 9999 lies above
  // every threshold used below, so "no enemy spotted" needs no test of its own.
  const SpottingRow* row = TeamSpottingRow(team.side & 1, team.index);
  if (!row || row->nearestSpotted < 0 || row->nearestSpotted >= static_cast<int>(row->cells.size())) return 9999;
  return row->cells[static_cast<size_t>(row->nearestSpotted)].distance;
}

int Distance(const MapPoint& a, const MapPoint& b, int withHeight) {
  return MapDistance(a.tile, a.subCell, b.tile, b.subCell, withHeight);
}

// The executing order becomes `code` at the point, without a target team.
void SetExecuting(Team& team, int code, MapPoint point) {
  // targetSide is left as it was, and a caller that wants a target must set targetTeam and
  // targetSide after this call, since the target is cleared here. The serial goes up so that the
  // order counts as a new one.
  OrderRecord& e = team.executingOrder;
  e.code = code;
  e.tile = point.tile;
  e.subCell = point.subCell;
  e.targetTeam = -1;
  e.flag = 0;
  ++e.serial;
}

// The executing order becomes `code` where the team stands and it stays there.
void HoldWhereItStands(Team& team, int code) {
  SetExecuting(team, code, team.position);
  team.destination = team.position;
  team.routeLength = 0;
}

void Post(Team& team, int textId, int logKind, int cue) {
  PostBattleMessage(&team, Battle().shell.text(textId), logKind, cue);
}

// The tile one whole-tile step from `tile` in direction d, -1 off the map.
int TileStep(int tile, int d) {
  // Column and row are checked apart so that a step over the side edge does not wrap round. On a
  // map of 10 columns, tile 19 is column 9 of row 1; a step right gives column 10 and returns -1
  // rather than tile 20.
  if (!IsValidTile(tile) || d < 0 || d > 7) return -1;
  const int column = tile % Map.columns + DirectionOffsets[static_cast<size_t>(d)][0];
  const int row = tile / Map.columns + DirectionOffsets[static_cast<size_t>(d)][1];
  if (column < 0 || row < 0 || column >= Map.columns || row >= Map.rows) return -1;
  return row * Map.columns + column;
}

const MapTile* TileAt(int tile) { return IsValidTile(tile) ? &MapTiles[static_cast<size_t>(tile)] : nullptr; }

bool OwnSoldiersOnTile(const Team& team, int tile) {
  const BattleSide& side = Sides[static_cast<size_t>(team.side & 1)];
  for (int i = 0; i < side.soldierCount && i < static_cast<int>(side.soldiers.size()); ++i) {
    const Soldier& s = side.soldiers[static_cast<size_t>(i)];
    if (s.tile == tile && IsFitSoldier(s)) return true;
  }
  return false;
}

// The first feedback text an attack order that cannot be carried out gives.
void AttackFeedback(Team& team, const Team* target, int aimTile, int aimSub) {
  // The tests below form one chain, so at most one text is posted and their order sets which
  // reason wins: no ammunition comes before lack of effect, and that before own men at the aim
  // point, low ammunition and pinned men.
  const int d = MapDistance(team.position.tile, team.position.subCell, aimTile, aimSub, 1);
  int combined = 0;
  int pinned = 0;
  uint8_t cursor = 0;
  while (const Soldier* s = NextTeamSoldier(team, cursor)) pinned += s->suppressionState > 2;
  if (!TeamHasAmmo(&team)) {
    Post(team, 28004, 4, 24);
    ReportTeamTaskEvent(&team, 9);
  } else if ((!target || !IsVehicleCrew(*target)) && TeamFirepowerLevel(&team, d, 0) == 0) {
    Post(team, 28005, 4, 25);
  } else if (target && IsVehicleCrew(*target) && TeamFirepowerLevel(&team, d, VehicleTargetKind(&team, target)) == 0 &&
             TeamFirepowerAgainst(&team, nullptr, target, 12, 1, -1, 0, combined, -1) != 0) {
    // The weapons have no effect on this kind of vehicle at the present distance but would have
    // some at distance 12, so the trouble is range and the text is the same as for other targets
    // out of reach.
    Post(team, 28005, 4, 25);
  } else if (target && TeamFireEffect(&team, team.position.tile, target, target->position.tile) == 0) {
    Post(team, 28006, 4, 27);
  } else if (OwnSoldiersOnTile(team, aimTile)) {
    Post(team, 28008, 4, 28);
  } else if (team.ammoLevel < 128) {
    Post(team, 28011, 4, 23);
  } else if (pinned > team.menCount / 2) {
    // The halving is in whole numbers: with 5 men the limit is 2, so 3 pinned men are needed.
    Post(team, 28010, 2, 43);
  }
}

// The team's vehicle aims its mounts at the centre of the aim point.
void AimVehicle(const Team& team, int aimTile, int aimSub) {
  Vehicle* v = TeamVehicle(team);
  if (!v) return;
  const int angle = FacingBetweenPoints(v->position.tile, v->position.subCell, v->position.fineX, v->position.fineY,
                                        aimTile, aimSub, 5, 5);
  const int type = v->forceData.type;
  const bool oneMount = type >= 0 && type < static_cast<int>(VehicleTypes.size()) &&
                        VehicleTypes[static_cast<size_t>(type)].mountCount == 1;
  // Mount 1 takes the angle in every case. Mount 0 follows it on a vehicle type with a single
  // mount and otherwise gets -1, which leaves it without a commanded direction.
  v->mounts[1].fireDirection = static_cast<int16_t>(angle);
  v->mounts[0].fireDirection = static_cast<int16_t>(oneMount ? angle : -1);
}

// A team that cannot hurt the close enemy P looks for a safer tile away from it.
void BreakOff(Team& team, const Team& p) {
  // Teams in vehicles, in a foxhole or on a sub-cell with a nonzero terrain code stay where they
  // are.
  const int element = ElementAt(team.position.tile, team.position.subCell);
  const bool foxhole = element >= 0 && element < static_cast<int>(ElementTypes.size()) &&
                       (ElementTypes[static_cast<size_t>(element)].losFlags & kLosFoxhole);
  if (IsVehicleBorne(team) || SubCellTerrainCode(team.position.tile, team.position.subCell) != 0 || foxhole) return;
  const int toward = DirectionBetween(team.position.tile, team.position.subCell, p.position.tile, p.position.subCell);
  // One bit per direction: an enemy in direction 3 gives mask 8. If no direction can be found the
  // mask is 0 and no direction is marked.
  const int mask = toward >= 0 && toward < 8 ? 1 << toward : 0;
  const int tile = FallBackPoint(&team, team.position.tile, static_cast<uint8_t>(mask));
  // Without a different tile to go to, or with order 3 already being carried out, nothing is
  // changed, and automaticOrder stays as the caller left it.
  if (tile < 0 || tile == team.position.tile || team.currentOrder.code == 3) return;
  ReportTeamTaskEvent(&team, 5);
  // Level 5 is above 1, so while it lasts the next pass takes the command loss branch of
  // TakeAutomaticOrder, which does not replace an executing order of code 3.
  SetCommandLoss(team, 5);
  const MapPoint safer{static_cast<int16_t>(tile), 5};
  SetExecuting(team, 3, safer);
  team.destination = safer;
  team.routeLength = 0;
  team.automaticOrder = 1;
  const Vehicle* pv = TeamVehicle(p);
  if (IsVehicleCrew(p) && pv && !(pv->damage & kDamageImmobilised)) Post(team, 28762, 0, 44);
}

// Step 9 of the automatic order: threats close by, assaults and ambushes.
// Returns true when the executing order was replaced and the step-10
// settings apply.
bool ReactToThreat(Operation* operation, Team& team, int c0) {
  int combined = 0;
  Team* p = MostThreateningEnemyTeam(&team, nullptr, 1);
  const int d = p ? Distance(team.position, p->position, 1) : 0;
  // All three must hold: the enemy is within 20, the team has been fired on from some direction,
  // and the enemy's firepower against it at this distance is above zero.
  const bool close = p && d < 21 && team.firedOnDirections != 0 &&
                     TeamFirepowerAgainst(p, nullptr, &team, d, 1, -1, 0, combined, -1) > 0;
  if (close) {
    const bool targetsP =
        team.executingOrder.targetTeam == p->index && (team.executingOrder.targetSide & 1) == (p->side & 1);
    // A team with no firepower against the enemy tries to get away. One that has some turns its
    // fire on that enemy, unless it already targets it or HoldsBack says no.
    if (TeamFirepowerAgainst(&team, nullptr, p, d, 1, -1, 0, combined, -1) == 0) {
      BreakOff(team, *p);
    } else if (!HoldsBack(operation, &team) && !targetsP) {
      ReportTeamTaskEvent(&team, 2);
      SetExecuting(team, 14, p->position);
      // The target is filled in after SetExecuting because that call sets it to -1.
      team.executingOrder.targetTeam = p->index;
      team.executingOrder.targetSide = p->side;
      team.routeLength = 0;
      team.automaticOrder = 1;
      SetCommandLoss(team, 1);
    }
  }
  // An assault charges the close enemy that fires on it; farther off it
  // closes in on its target.
  if (close && team.givenOrder.code == 16) {
    // If the block above has already replaced the order, that reaction stands. Otherwise HoldsBack
    // is asked again, which can mean a fresh roll and a different answer.
    if (!team.automaticOrder && !HoldsBack(operation, &team)) {
      ReportTeamTaskEvent(&team, 2);
      // The assault's own target and point, fired on from where the team stands.
      const int32_t serial = team.executingOrder.serial;
      team.executingOrder = team.givenOrder;
      // Copying the given order would also bring its serial, so the executing order's own serial
      // is put back. ExecuteTeamOrder then raises it once for the automatic order.
      team.executingOrder.serial = serial;
      team.executingOrder.code = 14;
      team.automaticOrder = 1;
      SetCommandLoss(team, 1);
      Post(team, 28763, 2, 29);
    }
    return false;
  }
  // Read after the block above, so a team just switched to code 14 or 3 no longer counts as moving
  // here.
  const int executing = team.executingOrder.code;
  if ((executing == 13 || executing == 15) && !IsVehicleBorne(team)) {
    const int way = DirectionBetween(team.position.tile, team.position.subCell, team.executingOrder.tile,
                                     team.executingOrder.subCell);
    // The team halts when fire comes from the direction it is heading in, the cover value that way
    // is above 256, and one of the three stress levels is set. Command loss must be 0, so a team
    // still at level 1 from an earlier reaction does not halt and report again.
    if (way >= 0 && way < 8 && !HoldsBack(operation, &team) && (team.firedOnDirections & (1u << way)) &&
        team.cover[static_cast<size_t>(way)] > 256 &&
        (team.stressFlags & (kAmbushedBits | kEncircledBits | kExposedBits)) && CommandLoss(team) == 0) {
      ReportTeamTaskEvent(&team, 2);
      HoldWhereItStands(team, c0);
      team.automaticOrder = 1;
      SetCommandLoss(team, 1);
      Post(team, 28764, 2, 39);
    }
    return false;
  }
  const Team* given = OrderTarget(team.givenOrder);
  const GameSettingsRecord* settings = GetGameSettingsRecord();
  const bool showAll = settings && settings->showAllMarkers;
  const bool fireAtHidden = operation && operation->fireAtHidden[static_cast<size_t>(team.side & 1)];
  // The target is out of sight and nothing permits fire at hidden teams, so the attack goes on
  // against the point named in the given order, with no target team.
  if (team.givenOrder.code == 14 && given && given->spottedLevel == 0 && !showAll && !fireAtHidden) {
    ReportTeamTaskEvent(&team, 8);
    SetExecuting(team, 14, MapPoint{team.givenOrder.tile, team.givenOrder.subCell});
    team.routeLength = 0;
    return true;
  }
  return false;
}

}  // namespace

// Returns 0 as soon as one remaining waypoint leads away from the side's own edge. A route already
// walked to its end counts as heading home, while no route together with an executing tile other
// than the current one does not.
int RouteHeadsHome(const Team* team) {
  if (!team) return 0;
  if (team->routeLength <= 0 && team->executingOrder.tile != team->currentOrder.tile) return 0;
  if (team->routeIndex >= team->routeLength) return 1;
  if (!IsValidTile(team->position.tile)) return 1;
  const int edge = SideEdgeDirection[static_cast<size_t>(team->side & 1)];
  const int column = team->position.tile % Map.columns;
  // The loop includes index routeLength itself, and the cap keeps it below kRouteWaypoints when
  // the route is full.
  const int last = std::min<int>(team->routeLength, kRouteWaypoints - 1);
  for (int i = std::max<int>(team->routeIndex, 0); i <= last; ++i) {
    const int tile = team->route[static_cast<size_t>(i)].tile;
    if (!IsValidTile(tile)) continue;
    const int wc = tile % Map.columns;
    // Two columns of slack are allowed. For a team in column 20, edge 2 accepts a waypoint in
    // column 18 and refuses 17; edge 6 accepts 22 and refuses 23.
    if (edge == 2 && wc + 2 < column) return 0;
    if (edge == 6 && column < wc - 2) return 0;
  }
  return 1;
}

// Returns 1 when the team should not react on its own. The side's noReaction switch forces that,
// and a threat of 20 or less gives 0 without a roll.
int HoldsBack(Operation* operation, Team* team) {
  if (!team) return 0;
  if (operation && operation->noReaction[static_cast<size_t>(team->side & 1)]) return 1;
  const int t = MegatileThreatOf(team->position.tile, team->side);
  if (t <= 20) return 0;
  // Command, cohesion and experience raise the chance of holding back, and threat lowers it. With
  // commandValue 3, threat 60, cohesion 50 and experience 40 the limit is (90 - 120 + 50 + 40) / 3
  // = 20, so a roll up to 20 holds.
  return COM_RollTrait() <= (team->commandValue * 30 - 2 * t + team->cohesion + team->menExperience) / 3 ? 1 : 0;
}

// Every order the men carry out is written through here. It returns 1 when code, target or point
// changed and 0 when the same order is repeated; in both cases the serial is brought level with
// the executing order.
int SetCurrentOrder(Team* team, int code, int targetTeam, int tile, int subCell) {
  if (!team) return 0;
  OrderRecord& c = team->currentOrder;
  const int16_t target = static_cast<int16_t>(targetTeam < 0 ? -1 : targetTeam);
  if (c.code == code && c.targetTeam == target && c.tile == tile && c.subCell == static_cast<uint8_t>(subCell)) {
    c.serial = team->executingOrder.serial;
    return 0;
  }
  c.code = code;
  c.targetTeam = target;
  // A target is taken to be on the other side, so callers pass just the team index.
  c.targetSide = static_cast<int8_t>(target < 0 ? -1 : (team->side & 1) ^ 1);
  c.tile = static_cast<int16_t>(tile);
  c.subCell = static_cast<uint8_t>(subCell);
  // For a fire order the destination must stay, or the team would walk to its aim point. A caller
  // that wants to shift the team while it fires sets the destination after this call.
  if (!IsFireCode(code)) {
    team->destination = MapPoint{c.tile, c.subCell};
    c.flag = team->executingOrder.flag;
  }
  c.serial = team->executingOrder.serial;
  return 1;
}

// Beyond distance 5 the order is passed on as it is. Within 5 the team has arrived and the code
// becomes a stationary one: 5, 13 and 15 turn into 11, 10 turns into 4, and the rest keep their
// code.
int CarryOutRouteOrder(Team* team, int code) {
  if (!team) return 0;
  const OrderRecord& e = team->executingOrder;
  const int d = MapDistance(e.tile, e.subCell, team->position.tile, team->position.subCell, 0);
  if (d > 5) {
    const int before = team->currentOrder.code;
    const int changed = SetCurrentOrder(team, code, -1, e.tile, e.subCell);
    // The men's progress is reset just when they start moving or the order is new. A change
    // between two route codes keeps each man's waypoint, so he does not start over.
    if (changed && ((IsRouteCode(code) && !IsRouteCode(before)) || team->firstOrder)) {
      // The men aim for the waypoint after the team's own, but not past the route's end: index 2
      // of length 5 gives 3, and index 5 of length 5 stays 5.
      const int16_t next = static_cast<int16_t>(std::min<int>(team->routeIndex + 1, team->routeLength));
      uint8_t cursor = 0;
      while (Soldier* s = NextTeamSoldier(*team, cursor)) {
        s->waypoint = next;
        s->previousPoints[0] = MapPoint{};
      }
      if (Vehicle* v = IsVehicleBorne(*team) ? TeamVehicle(*team) : nullptr) v->previousPosition = MapPoint{};
    }
    return changed;
  }
  int arrived = code;
  if (code == 5 || code == 13 || code == 15) arrived = 11;
  if (code == 10) arrived = 4;
  return SetCurrentOrder(team, arrived, -1, e.tile, e.subCell);
}

// Tries in turn to fire from here, to fire while shifting to a neighbouring tile, and last to give
// the attack up with order 11. The caller's mode picks the fire code: 3 gives 7, -1 gives 6,
// anything else 14.
int ChooseFirePosition(Operation*, Team* team, Team* targetTeam, int tile, int subCell, int mode) {
  if (!team) return 0;
  int16_t firstTile = -1, endTile = -1;
  int8_t firstSub = -1, endSub = -1;
  int32_t obscuration = 0;
  const bool los = TeamLineOfSight(team, targetTeam, -1, 1, 1, tile, subCell, firstTile, firstSub, endTile, endSub,
                                   nullptr, obscuration) != 0;
  const int d = DirectionBetween(team->position.tile, team->position.subCell, tile, 5);
  if (targetTeam && OutOfAction(*targetTeam))
    return SetCurrentOrder(team, 11, -1, team->destination.tile, team->destination.subCell);
  int aimTile = tile, aimSub = subCell;
  int target = -1;
  if (targetTeam) {
    aimTile = targetTeam->position.tile;
    aimSub = targetTeam->position.subCell;
    // A hidden target is still aimed at by its position, but the order names it only if it is
    // spotted or the side may fire at hidden teams.
    if (targetTeam->spottedLevel != 0 || FireAtHiddenNow) target = targetTeam->index;
  }
  const int code = mode == 3 ? 7 : mode == -1 ? 6 : 14;
  const int given = team->givenOrder.code;
  int range = 0;
  const bool hasWeapon = (given == 14 && FindTeamWeaponRole(team, 2, range, 0)) ||
                         (given == 7 && FindTeamWeaponRole(team, 7, range, 0));
  // A line of sight is demanded only for given orders 14 and 7, and a weapon found for role 2 or
  // role 7 respectively makes up for the lack of one.
  if (los || (given != 14 && given != 7) || hasWeapon) {
    const int result = SetCurrentOrder(team, code, target, aimTile, aimSub);
    if (IsVehicleBorne(*team)) AimVehicle(*team, aimTile, aimSub);
    return result;
  }
  const MapTile* own = TileAt(team->position.tile);
  if (!IsVehicleBorne(*team) && own && own->terrainCode != 0 && d >= 0 && d < 8) {
    int best = -1;
    int32_t bestProtection = own->protectionByClass[0];
    for (int dir = 0; dir < 8; ++dir) {
      // Just the direction of the target and its two neighbours are tried, wrapping at 8: for d =
      // 0 these are 0, 1 and 7.
      if (dir != d && dir != (d + 1) % 8 && dir != (d + 7) % 8) continue;
      const int next = TileStep(team->position.tile, dir);
      const MapTile* t = TileAt(next);
      if (!t || t->terrainCode == 0 || t->terrainCode == 256 || t->terrainCode == 512) continue;
      // The low bits of the terrain code stand for directions here, and the one toward the target
      // must be set: d = 3 needs bit value 8.
      if (!(t->terrainCode & (1 << d))) continue;
      // The limit starts at the protection of the team's own tile. Ties go to the later direction,
      // and a value above 200 is accepted even over a higher one, so 210 found after 230 takes its
      // place.
      if (t->protectionByClass[0] >= bestProtection || t->protectionByClass[0] > 200) {
        best = next;
        bestProtection = t->protectionByClass[0];
      }
    }
    if (best >= 0) {
      const int result = SetCurrentOrder(team, code, target, aimTile, aimSub);
      // Must follow SetCurrentOrder, which does not touch the destination for a fire code.
      team->destination = MapPoint{static_cast<int16_t>(best), 5};
      team->currentOrder.flag = 0;
      return result;
    }
  }
  const int result = SetCurrentOrder(team, 11, -1, team->destination.tile, team->destination.subCell);
  RejectAttackTask(team);
  return result;
}

int CarryOutFireOrder(Team* team, int mode) {
  if (!team) return 0;
  Team* target = OrderTarget(team->executingOrder);
  int aimTile = team->executingOrder.tile, aimSub = team->executingOrder.subCell;
  // Mode 3 keeps the order's own point even when a target is named; the other modes follow the
  // target to where it is now.
  if (target && mode != 3) {
    aimTile = target->position.tile;
    aimSub = target->position.subCell;
  }
  if (mode == 3 && !TeamCanFireSmoke(team, aimTile)) {
    ReportTeamTaskEvent(team, 10);
    return 0;
  }
  // A team ordered to fire stops first. This comes before ChooseFirePosition, which may set a new
  // destination on a neighbouring tile; done afterwards it would cancel that shift.
  if (team->destination.tile != team->position.tile || team->destination.subCell != team->position.subCell) {
    team->destination = team->position;
    if (team->givenOrder.code == 14) {
      uint8_t cursor = 0;
      while (Soldier* s = NextTeamSoldier(*team, cursor)) s->moveTarget = MapPoint{s->tile, s->subCell};
    }
  }
  const int result = ChooseFirePosition(nullptr, team, mode == 3 ? nullptr : target, aimTile, aimSub, mode);
  // Feedback is given for a first order from the player's side of things only: not for an
  // automatic reaction, and not when the current order ended up as anything but 14.
  if (team->firstOrder == 1 && !team->automaticOrder && !(team->stressFlags & kOrderPassWanted) &&
      team->contactState != 1 && team->currentOrder.code == 14)
    AttackFeedback(*team, target, aimTile, aimSub);
  return result;
}

int CarryOutAssault(Team* team, Team* targetTeam, int tile) {
  if (!team) return 0;
  MapPoint point{static_cast<int16_t>(tile), 5};
  if (targetTeam) {
    point = targetTeam->position;
    // The place of a team that is out of action remains the goal; it is just no longer named as a
    // target.
    if (OutOfAction(*targetTeam)) targetTeam = nullptr;
  }
  const int target = targetTeam ? targetTeam->index : -1;
  const int d = Distance(team->position, point, 0);
  // Within 5 of a live target the advance turns into fire at it.
  if (d < 6 && targetTeam) return SetCurrentOrder(team, 14, target, point.tile, point.subCell);
  const int dir = DirectionBetween(team->position.tile, team->position.subCell, point.tile, point.subCell);
  const MapTile* next = TileAt(TileStep(team->position.tile, dir));
  // The cover value of the next tile on the way picks the pace: below 150 gives code 15, otherwise
  // 13. Off the map or without a direction the value is 0, which gives 15.
  const int32_t cover = next ? next->coverByClass[0] : 0;
  return SetCurrentOrder(team, cover < 150 ? 15 : 13, target, point.tile, point.subCell);
}

// A ladder of checks from strongest to weakest, where the first that applies ends the pass through
// finish(). The result is automaticOrder: nonzero keeps the executing order set here, and zero
// lets ExecuteTeamOrder put the given order back.
int TakeAutomaticOrder(Operation* operation, Team* teamPtr) {
  if (!teamPtr) return 0;
  Team& team = *teamPtr;
  const int side = team.side & 1;
  team.automaticOrder = 0;
  // The code used when the team is halted: 4 for a team on 4 or 10, otherwise 11, in line with
  // what CarryOutRouteOrder makes of 10 and 13 on arrival.
  const int c0 = team.currentOrder.code == 4 || team.currentOrder.code == 10 ? 4 : 11;
  const int nearest = NearestSpottedDistance(team);
  bool step10 = false;
  // Captures by reference, so it sees step10 as it stands at the call. It also turns contactState
  // 1 into 2, so fresh contact is seen by the checks below in one pass only.
  auto finish = [&] {
    if (step10) {
      team.automaticOrder = 1;
      SetCommandLoss(team, 1);
    }
    if (!team.alerted && team.firedOnDirections) team.alerted = 1;
    if (team.contactState == 1) team.contactState = 2;
    return static_cast<int>(team.automaticOrder);
  };

  if (operation && operation->noReaction[static_cast<size_t>(side)] == 1) {
    SetCommandLoss(team, 0);
    return finish();
  }
  if (CommandLoss(team) > 1) {
    // A team with heavy command loss refuses a route with a waypoint toward a spotted enemy,
    // unless that is the direction of its own edge, and one that does not head home. A route that
    // passes both tests is followed as given.
    bool towardEnemy = false;
    const int last = std::min<int>(team.routeLength, kRouteWaypoints - 1);
    for (int i = std::max<int>(team.routeIndex, 0); i <= last && team.routeLength > 0; ++i) {
      const Waypoint& w = team.route[static_cast<size_t>(i)];
      const int d = DirectionBetween(team.position.tile, team.position.subCell, w.tile, w.subCell);
      if (d >= 0 && d < 8 && (team.spottedEnemyDirs & (1u << d)) && d != SideEdgeDirection[static_cast<size_t>(side)])
        towardEnemy = true;
    }
    if (towardEnemy || !RouteHeadsHome(&team)) {
      if (team.currentOrder.tile == team.givenOrder.tile && team.currentOrder.tile != team.executingOrder.tile)
        ReportTeamTaskEvent(&team, 5);
      if (team.executingOrder.code != 3) {
        SetExecuting(team, c0, team.position);
        team.destination = team.position;
      }
      team.automaticOrder = 1;
    }
    return finish();
  }
  if (!IsVehicleCrew(team) && !team.alerted) {
    // The first alarm needs fire, a megatile threat above 50, an enemy within 40, or new contact
    // within 100. It ends the pass even if the team was not moving and its order stays.
    const bool quiet = team.firedOnDirections == 0 && MegatileThreatOf(team.position.tile, side) < 51;
    const bool reacts = !quiet || (team.contactState == 1 && nearest < 101) || nearest <= 40;
    if (reacts) {
      team.alerted = 1;
      const int current = team.currentOrder.code;
      if ((current == 13 || current == 15) && !IsVehicleBorne(team)) {
        // With the enemy farther than 40 the team goes on to its destination under code 10; nearer
        // than that it stops at once.
        if (nearest > 40) {
          SetExecuting(team, 10, team.destination);
        } else {
          HoldWhereItStands(team, 11);
        }
        team.automaticOrder = 1;
        SetCommandLoss(team, 1);
        if (team.firedOnDirections == 0)
          Post(team, 28764, 2, 7);
        else
          Post(team, 28761, 2, 4);
      }
      return finish();
    }
  }
  const uint8_t contact = team.contactState != 0;
  if (IsVehicleCrew(team) && contact && !team.previousContact) {
    // Marks the contact as handled so the crew halts once for it. ExecuteTeamOrder refreshes the
    // mark after each route order, which rearms the halt when contact is lost.
    team.previousContact = 1;
    if (team.currentOrder.code == 13) {
      HoldWhereItStands(team, 11);
      team.automaticOrder = 1;
      SetCommandLoss(team, 1);
    }
    return finish();
  }
  if (nearest <= 19 && team.givenOrder.code == 10) {
    SetExecuting(team, 11, team.position);
    team.destination = team.position;
    step10 = true;
    return finish();
  }
  // The time test asks for fire received since the team's last step, so older fire does not set
  // this off.
  if (team.givenOrder.code == 4 && team.spottedLevel != 0 && team.firedOnDirections &&
      team.lastFiredOnTime > team.lastStepTime) {
    SetExecuting(team, 11, team.destination);
    team.routeLength = 0;
    team.automaticOrder = 1;
    SetCommandLoss(team, 1);
    return finish();
  }
  if (team.givenOrder.code == 15 && team.menStress > 340 && (team.stressFlags & kOrderPassWanted)) {
    // The text is posted on entering order 1, not again on each pass that the stress lasts.
    if (team.executingOrder.code != 1) Post(team, 28007, 4, 26);
    HoldWhereItStands(team, 1);
    step10 = true;
    return finish();
  }
  step10 = ReactToThreat(operation, team, c0);
  return finish();
}

int ExecuteTeamOrder(Operation* operation, Team* team) {
  if (!team) return 1;
  team->previousOrder = team->currentOrder;
  // Has to be set before any order is carried out: CarryOutFireOrder passes no operation on, so
  // ChooseFirePosition can learn the switch only from here.
  FireAtHiddenNow = operation ? operation->fireAtHidden[static_cast<size_t>(team->side & 1)] : 0;
  UpdateTeamCommand(team);
  if ((team->stressFlags & kRouteHomePlanned) || team->state == 2) return 1;
  if (TakeAutomaticOrder(operation, team)) {
    team->firstOrder = 0;
    ++team->executingOrder.serial;
  } else {
    // The given order is copied anew in every pass without an automatic order, so a reaction lasts
    // only as long as TakeAutomaticOrder keeps reporting one.
    team->executingOrder = team->givenOrder;
    // The given order's extra flag is kept beside it in the team.
    team->executingOrder.flag = team->orderFlag;
  }
  const OrderRecord& e = team->executingOrder;
  int result = 0;
  switch (e.code) {
    case 1:
      result = SetCurrentOrder(team, 1, -1, team->destination.tile, team->destination.subCell);
      break;
    case 2: case 3: case 4: case 5: case 10: case 13: case 15: case 17:
      result = CarryOutRouteOrder(team, e.code);
      team->previousContact = team->contactState != 0;
      team->givenOrder.serial = team->currentOrder.serial;
      // Returns before the waypoint reset below, which would throw away the men's progress along
      // the route.
      return result;
    case 6: result = CarryOutFireOrder(team, -1); break;
    case 7: result = CarryOutFireOrder(team, 3); break;
    case 14: result = CarryOutFireOrder(team, 0); break;
    case 11: {
      const int d = MapDistance(e.tile, e.subCell, team->position.tile, team->position.subCell, 0);
      // Distances under 10 count as in place, and 10 to 13 do too when the flag is 0. At distance
      // 12 flag 0 gives 11 and flag 1 gives 13; from 14 on the team moves back in either case.
      result = SetCurrentOrder(team, d < 10 || (d < 14 && e.flag == 0) ? 11 : 13, -1, e.tile, e.subCell);
      break;
    }
    case 16: {
      Team* target = OrderTarget(e);
      result = CarryOutAssault(team, target, target ? target->position.tile : e.tile);
      break;
    }
    default: break;
  }
  // When a reaction interrupts a given route order the men keep their waypoints, so they can go on
  // from there once the given order returns.
  if (!IsRouteCode(team->givenOrder.code) || team->givenOrder.code == team->executingOrder.code) {
    uint8_t cursor = 0;
    while (Soldier* s = NextTeamSoldier(*team, cursor)) s->waypoint = 0;
  }
  // The given order takes over the latest serial, so copying it in the next pass does not set the
  // executing order's serial back.
  team->givenOrder.serial = team->currentOrder.serial;
  return result;
}

}  // namespace hf4
