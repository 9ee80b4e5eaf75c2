// Soldier movement decisions: what a man's legs do next under his team's
// current order. He walks the team's route with cover stops, seeks a covered
// spot, keeps the first assistant beside the gunner, runs for home when
// routed, and rushes a close enemy.
#include "wargame/combat/movement_decisions.h"

#include <algorithm>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/line_of_sight.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/team_strength.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/combat/change_hooks.h"
#include "wargame/combat/cover_search.h"
#include "wargame/combat/crew_roles.h"
#include "wargame/combat/soldier_actions.h"
#include "wargame/combat/soldier_cover.h"
#include "wargame/combat/spotting.h"
#include "wargame/combat/team_routes.h"
#include "wargame/combat/terrain_queries.h"
#include "wargame/combat/trait_checks.h"

namespace hf4 {

namespace {

// Turns a team's current order into one leg action per man. DecideLegAction picks a speed and
// cover preferences, then FollowTeamRoute chooses between walking to the next waypoint, staying
// with the gunner and searching for cover, while routed men take a path of their own. These paths
// share the soldier's moveTarget, waypoint, legMode and rushFlag, and the destination is set
// before StepSoldier is called. CheckNearEnemy is a separate entry point whose nearEnemyDistance
// later decides whether SeekCover makes the man run.
constexpr int kSneak = 19, kMove = 20, kRun = 21;

// The side is reduced to 0 or 1, and an index outside the list gives null, so -1 can stand for no
// team. Callers must test the result.
Team* TeamAt(int side, int index) {
  auto& teams = Sides[static_cast<size_t>(side & 1)].teams;
  return index >= 0 && index < static_cast<int>(teams.size()) ? &teams[static_cast<size_t>(index)] : nullptr;
}
Team* TeamOf(const Soldier& s) { return TeamAt(s.side, s.team); }

// Reads a number packed into the flag word from bit 24 up. Values above 1 alter speed, cover and
// surrender choices below.
int CommandLoss(const Team& team) { return static_cast<int>((team.stressFlags & kCommandLossMask) >> 24); }

// One bit stands for each direction 0 to 7. A direction outside that range, such as 8, is never in
// the mask.
bool InMask(uint8_t mask, int d) { return d >= 0 && d < 8 && (mask & (1u << d)); }

// Every change of a man's destination tile is flagged for the movement step.
void SetDestination(Soldier& s, int tile, int subCell) {
  // The comparison must come before moveTarget is overwritten. A change of sub-cell within the
  // same tile keeps the old bestDistance.
  if (s.moveTarget.tile != tile) s.bestDistance = 999;
  s.moveTarget = MapPoint{static_cast<int16_t>(tile), static_cast<uint8_t>(subCell)};
}

// The team's nearest spotted enemy team and its spotting cell, when the row names one.
Team* NearestSpotted(const Team& team, const SpottingCell** cellOut) {
  // The cell's position in the row is also the enemy team's index. cellOut may be filled even when
  // the returned team is null, so test the team before reading the cell.
  const SpottingRow* row = TeamSpottingRow(team.side & 1, team.index);
  if (!row || row->nearestSpotted < 0 || row->nearestSpotted >= static_cast<int>(row->cells.size())) return nullptr;
  if (cellOut) *cellOut = &row->cells[static_cast<size_t>(row->nearestSpotted)];
  return TeamAt((team.side & 1) ^ 1, row->nearestSpotted);
}

bool IsFirstAssistant(const Team& team, const Soldier& s) { return team.assistants[0] >= 0 && team.assistants[0] == s.index; }

// The first assistant of a crew weapon stays with its gunner while his morale holds.
Soldier* GunnerToFollow(const Team& team, const Soldier& s) {
  if (!IsFirstAssistant(team, s) || s.moraleState <= 3 || team.gunner < 0) return nullptr;
  return SideSoldier(team.side & 1, team.gunner);
}

// A new order leaves the men without a destination (tile -1), which must not
// count as reached: they would step toward no point at all.
bool RouteDoneFor(const Team& team, const Soldier& s) {
  // With an empty or one-point route the waypoint test passes at once for waypoint 0, leaving only
  // the position check to decide.
  return s.waypoint >= team.routeLength - 1 && IsValidTile(s.moveTarget.tile) &&
         SoldierInPosition(&team, &s, s.moveTarget.tile, s.moveTarget.subCell);
}

const WeaponType* WeaponTypeOf(const WeaponInstance* w) {
  return w && w->weaponType >= 0 && w->weaponType < static_cast<int>(WeaponTypes.size())
             ? &WeaponTypes[static_cast<size_t>(w->weaponType)]
             : nullptr;
}
const WeaponInstance* CurrentWeapon(const Soldier& s) {
  return s.weaponSlot >= 0 && s.weaponSlot <= 4 ? PoolWeapon(s.weapon[static_cast<size_t>(s.weaponSlot)]) : nullptr;
}

bool RaisedPosition(int tile, int subCell) {
  const int e = ElementAt(tile, subCell);
  return e >= 0 && e < static_cast<int>(ElementTypes.size()) && (ElementTypes[static_cast<size_t>(e)].losFlags & 0x08);
}

// The man's mark and the team's count change together here. A second call does nothing, so the
// count cannot be lowered twice for one man.
void GiveUpCoverSlot(Team& team, Soldier& s) {
  if (!s.tookCoverSlot) return;
  s.tookCoverSlot = 0;
  if (team.coverSlotsTaken > 0) --team.coverSlotsTaken;
}

// The waypoint is advanced first because that sets the destination for the step. Leg mode 2 marks
// a man walking the route.
int WalkOn(Team& team, Soldier& s, int speed) {
  AdvanceSoldierWaypoint(&team, &s);
  s.legMode = 2;
  return StepSoldier(&s, speed);
}

// The centre tile of the side's exit zone, kept on the map; -1 without a battle record.
int ExitZoneCentre(int side) {
  const Operation* op = CurrentOperation();
  if (!op || Map.columns <= 0 || Map.rows <= 0) return -1;
  const EntryZone& z = op->entryZones[static_cast<size_t>(side & 1)];
  // The midpoint uses whole-number division: xFrom 10 and xTo 21 give 10 + 5 = 15. With 40 columns
  // and row 3, the tile is 3 * 40 + 15 = 135.
  const int column = std::clamp(z.xFrom + (z.xTo - z.xFrom) / 2, 0, Map.columns - 1);
  const int row = std::clamp(z.yFrom + (z.yTo - z.yFrom) / 2, 0, Map.rows - 1);
  return row * Map.columns + column;
}

}  // namespace

// Checks run in order: busy hands may end the decision early, a team out of command may get a
// rejoin order, and only then does the current order choose the movement. Returns 0 when the man
// or his team cannot be found.
int DecideLegAction(Soldier* soldier) {
  if (!soldier) return 0;
  Soldier& s = *soldier;
  Team* teamPtr = TeamOf(s);
  if (!teamPtr) return 0;
  Team& team = *teamPtr;

  // Aiming, or working a weapon that cannot be used on the move: the legs only settle the stance.
  const int hands = s.handAction.code;
  const WeaponType* wt = WeaponTypeOf(CurrentWeapon(s));
  if (hands == 11 || ((hands == 12 || hands == 14) && wt && !(wt->flags & 0x01)))
    return SetSoldierStance(&s, ChooseStance(&team, &s, 1, s.tile, s.subCell));
  const bool reloading = hands == 15;

  // Out of command: the team heads back to the team it split from.
  if (team.state == 1 && team.parentTeam >= 0 && !(team.stressFlags & kRouteHomePlanned)) {
    Team* parent = TeamAt(team.side, team.parentTeam);
    // A new route is planned only if the parent has moved away from the stored destination, no
    // route exists, or the man's step count has passed 2. Otherwise the present route is kept.
    if (parent && TeamInAction(*parent) &&
        (parent->position.tile != team.destination.tile || parent->position.subCell != team.destination.subCell ||
         team.routeLength == 0 || s.stepCount > 2)) {
      PlanTeamRoute(&team, parent->position.tile);
      // The rejoin order follows the parent's manner of moving: below, code 10 sneaks and prefers
      // hidden cover, while 15 runs.
      const int code = parent->givenOrder.code == 10 || parent->givenOrder.code == 4 ? 10 : 15;
      SetTeamOrder(&team, code, parent->position.tile, parent->position.subCell, nullptr, 0, 0);
      RejoinHook(parent, 1);
    }
  }

  // Read after the rejoin step, so that an order set there is not missed in this call.
  const int order = team.currentOrder.code;
  Team* orderTarget = TeamAt((team.side & 1) ^ 1, team.currentOrder.targetTeam);
  const int orderTile = team.currentOrder.tile;
  int r = 0;
  switch (order) {
    case 1:
      // His own position becomes the destination, so this order does not send him along the route
      // by itself. A result of 0 is replaced by action 0 and reported as 1.
      SetDestination(s, s.tile, s.subCell);
      s.legMode = 1;
      r = FollowTeamRoute(&s, kMove, 0, 1, orderTarget, orderTile);
      if (r == 0) {
        SetSoldierAction(&s, 0);
        r = 1;
      }
      break;
    case 2:
    case 17:
      RoutSoldier(&s);
      r = 1;
      break;
    case 3: case 4: case 5: case 6: case 7: case 10: case 11: case 13: case 14: case 15: case 16: {
      const int loss = CommandLoss(team);
      int seekSight = 0, seekHidden = 0;
      if (order == 3 || order == 10 || (order == 4 && loss > 1)) {
        seekHidden = 1;
      } else if (order == 6 || order == 7 || order == 14 || order == 16) {
        seekSight = 1;
      }
      // The tests are ranked. Order 15 runs even when fired on, and order 4 sneaks whatever the
      // command loss. Order 5 with a loss of 2 runs, but sneaks once the team has been fired on,
      // unless an earlier test applies.
      int speed;
      if (order == 15)
        speed = kRun;
      else if (order == 4 || order == 10 || order == 11 || (team.kind == 4 && team.spottedLevel == 0))
        speed = kSneak;
      else if (team.firedOnDirections != 0)
        speed = kSneak;
      else
        speed = loss > 1 ? kRun : kMove;
      // Saved before the call because FollowTeamRoute may change legMode, and the delay below
      // applies only to a change from 5 to 2.
      const int before = s.legMode;
      r = FollowTeamRoute(&s, speed, seekSight, seekHidden, orderTarget, orderTile);
      // Men leave cover one after the other, the leader last.
      if (before == 5 && order != 15 && s.legMode == 2 && COM_RollTrait() < s.data.experience) {
        s.legAction.duration += 4 * s.team;
        // The leader's extra wait grows with the team: 5 men add 20 to the duration.
        if (team.leader == s.index) s.legAction.duration += 4 * team.menCount;
      }
      break;
    }
    default:
      // With no threat team and tile -1, SeekCover may still find a threat of its own from
      // spotting or the man's fire target.
      r = FollowTeamRoute(&s, kRun, 0, 0, nullptr, -1);
      break;
  }
  const int legs = s.legAction.code;
  // This comes after the switch so that reloading overrides a movement just started. Leg actions
  // 1, 4, 5 and 6 are left alone, and r keeps the value from the switch.
  if (reloading && legs != 1 && legs != 4 && legs != 5 && legs != 6) SetSoldierAction(&s, 1);
  return r;
}

// Works from legMode: 4 is a man at or heading for cover, 5 is a man about to leave it, and
// otherwise he walks on until the route is done. Cover slots and the gunner's assistant are
// handled first because they can settle the step early.
int FollowTeamRoute(Soldier* soldier, int moveAction, int coverArg1, int coverArg2, Team* threatTeam,
                    int orderTile) {
  if (!soldier) return 0;
  Soldier& s = *soldier;
  Team* teamPtr = TeamOf(s);
  if (!teamPtr) return 0;
  Team& team = *teamPtr;
  const int speed = moveAction;
  auto seek = [&] { return SeekCover(&s, speed, coverArg1, coverArg2, threatTeam, orderTile); };

  const int toDestination = MapDistance(team.destination.tile, team.destination.subCell, s.tile, s.subCell, 0);
  const int dirDestination = DirectionBetween(s.tile, s.subCell, team.destination.tile, team.destination.subCell);
  const int dirTeam = DirectionBetween(s.tile, s.subCell, team.position.tile, team.position.subCell);
  const int fromTeam = MapDistance(team.position.tile, team.position.subCell, s.tile, s.subCell, 0);

  // The assistant joins his gunner here once the team has reached the end of its route. If
  // FollowGunner returns 0, the normal choices below still apply.
  if (team.routeIndex == team.routeLength)
    if (Soldier* gunner = GunnerToFollow(team, s))
      if (const int r = FollowGunner(&team, gunner, &s)) return r;

  // Cover slots: under a move, up to half the team stops in cover on the way.
  const int order = team.currentOrder.code;
  // Whole-number division sets the limit: 5 men allow 2 slots, and a lone man gets none.
  if (team.coverSlotsTaken < team.menCount / 2) {
    if (s.tookCoverSlot && (order == 13 || order == 15)) {
      // 199 has bits 0, 1, 2, 6 and 7 set, a fan of five directions turned towards the
      // destination. The test is true when the team lies more than 8 away within that fan, so it
      // has moved on ahead of him.
      const bool offToTheSide = InMask(RotateDirectionMask(199, dirDestination & 7), dirTeam) && fromTeam > 8;
      if (offToTheSide || toDestination < 13 || SoldierInPosition(&team, &s, s.tile, s.subCell))
        GiveUpCoverSlot(team, s);
      else if (s.legMode == 4 && IsValidTile(s.moveTarget.tile))
        return StepSoldier(&s, speed);
    } else if (!s.tookCoverSlot && s.legMode == 2 && s.status != 2 && COM_RollTrait() <= s.data.experience) {
      // Reversing the direction to the team gives his own direction from it. 131 sets bits 0, 1
      // and 7, so only a man ahead of the team, within one direction of the destination's, may
      // stop. For destination direction 2 the fan is 1, 2 and 3.
      const int away = dirTeam < 8 ? ReverseDirection(dirTeam) : dirTeam;
      if (InMask(RotateDirectionMask(131, dirDestination & 7), away) && fromTeam > 4 && order == 13) {
        SetDestination(s, s.tile, s.subCell);
        s.tookCoverSlot = 1;
        // This count must stay paired with tookCoverSlot, since GiveUpCoverSlot lowers it only for
        // a man who carries the mark.
        ++team.coverSlotsTaken;
        s.legMode = 4;
        return seek();
      }
    }
  } else {
    // At the limit, a man who holds a slot gives it back when his turn comes, which lowers the
    // count for those after him.
    GiveUpCoverSlot(team, s);
  }

  if (s.legMode == 4) {
    const SpottingCell* cell = nullptr;
    // The cell is read only after NearestSpotted returns a team, which guarantees that the pointer
    // was filled.
    const bool enemyNear = NearestSpotted(team, &cell) && cell->distance <= 29;
    if (SubCellOccupancy(s.moveTarget.tile, s.moveTarget.subCell, s.tile, s.subCell, 0) == 0 && s.rushFlag != 1 &&
        !enemyNear) {
      if (!RouteDoneFor(team, s)) return WalkOn(team, s, speed);
      // At the end of the route he first tries a plain step, and only a result of 0 starts a new
      // cover search.
      const int r = StepSoldier(&s, speed);
      return r != 0 ? r : seek();
    }
    return seek();
  }
  if (s.legMode == 5) {
    if (s.rushFlag == 1) return seek();
    if (RouteDoneFor(team, s)) return StepSoldier(&s, speed);
    return WalkOn(team, s, speed);
  }
  if (RouteDoneFor(team, s) || s.rushFlag == 1) {
    // The last waypoint gives way to the team's real destination, so the cover search is centred
    // there.
    SetDestination(s, team.destination.tile, team.destination.subCell);
    return seek();
  }
  return WalkOn(team, s, speed);
}

// Moves the man's waypoint on by at most one per call and sets his destination to match. The
// clamps keep the index inside the route array even if the stored values are out of range.
void AdvanceSoldierWaypoint(Team* team, Soldier* soldier) {
  if (!team || !soldier) return;
  Soldier& s = *soldier;
  const int n = std::clamp<int>(team->routeLength, 0, kRouteWaypoints - 1);
  int w = std::clamp<int>(s.waypoint, 0, kRouteWaypoints - 1);
  auto point = [&](int i) -> const Waypoint& { return team->route[static_cast<size_t>(i)]; };
  if (w != 0 || n > 0) {
    const int b = MapDistance(point(w).tile, point(w).subCell, s.tile, s.subCell, 0);
    // The first point counts as reached from 10 away, later ones from 5. At distance 7, waypoint 0
    // advances to 1, but waypoint 3 does not advance by this test.
    if (b <= (w == 0 ? 10 : 5) && w < n) {
      ++w;
    } else if (w + 1 < n && point(w).flag == 0) {
      const Waypoint& next = point(w + 1);
      // An unflagged point may be skipped when the next one is nearer and the cover test is
      // positive. Requiring w + 1 < n means this shortcut never jumps to the last point.
      if (MapDistance(next.tile, next.subCell, s.tile, s.subCell, 0) < b &&
          TileCoverFrom(1, s.tile, next.tile, s.subCell, next.subCell) > 0)
        ++w;
    }
  }
  if (w != 0 && w <= n) {
    SetDestination(s, point(w).tile, point(w).subCell);
  } else {
    // Without a usable waypoint he heads straight for the team's destination, and the stored index
    // is brought level with the team: routeIndex 2 with n at 6 stores 3.
    SetDestination(s, team->destination.tile, team->destination.subCell);
    w = std::min(team->routeIndex + 1, n);
  }
  s.waypoint = static_cast<int16_t>(w);
}

// Picks a threat, lets following the gunner or rushing take precedence, then searches for cover
// near the current destination and steps towards the result.
int SeekCover(Soldier* soldier, int moveAction, int coverArg1, int coverArg2, Team* threatTeam, int fallbackTile) {
  if (!soldier) return 0;
  Soldier& s = *soldier;
  Team* teamPtr = TeamOf(s);
  if (!teamPtr) return 0;
  Team& team = *teamPtr;

  Team* fireTarget = TeamAt(s.targetSide, s.targetTeam);
  Team* nearest = NearestSpotted(team, nullptr);
  // The caller's team comes first, then the nearest spotted team, then the team he is firing at.
  // The first one that passes its state test is used.
  Team* threat = nullptr;
  if (threatTeam && TeamInAction(*threatTeam))
    threat = threatTeam;
  else if (nearest && nearest->state < 2)
    threat = nearest;
  else if (fireTarget && TeamInAction(*fireTarget))
    threat = fireTarget;
  // Fixed before the fallback below, so a fire target that failed the test can still supply a
  // threat direction while the tile stays the caller's.
  int threatTile = threat ? threat->position.tile : fallbackTile;
  if (!threat) {
    threat = fireTarget;
    // With neither a usable threat nor a separate tile to judge from, the sight and hiding
    // preferences are dropped.
    if (fallbackTile == -1 || fallbackTile == s.tile) coverArg1 = coverArg2 = 0;
  }

  if (Soldier* gunner = GunnerToFollow(team, s)) return FollowGunner(&team, gunner, &s);
  if (s.rushFlag) return StepSoldier(&s, kRun);

  s.flags = ThreatDirections(&team, threat, 0);
  s.rushFlag = 0;
  // Without a destination he looks for cover where he stands.
  if (!IsValidTile(s.moveTarget.tile)) SetDestination(s, s.tile, s.subCell);
  // The search receives these variables and may change them. They start at his own position and
  // are used only if it returns a positive value.
  int16_t tile = s.tile;
  int8_t subCell = static_cast<int8_t>(s.subCell);
  const int weight = team.gunner == s.index ? 0 : s.data.experience;
  s.pathValue = CoverSearch(&team, &s, nullptr, tile, subCell, s.moveTarget.tile, s.moveTarget.subCell, coverArg1,
                            coverArg2, weight, threat, threatTile, 0, 0);
  // A search that finds nothing leaves the earlier destination in force.
  if (s.pathValue > 0) SetDestination(s, tile, static_cast<uint8_t>(subCell));
  // Mode 4 is set only while he still has ground to cover and is at the last waypoint or beyond.
  // Earlier on the route his mode is kept, so he can walk on.
  if ((s.tile != s.moveTarget.tile || s.subCell != s.moveTarget.subCell) && s.waypoint >= team.routeLength - 1)
    s.legMode = 4;
  // An enemy at 9 or nearer makes him run whatever speed was asked for.
  return StepSoldier(&s, s.nearEnemyDistance > 9 ? moveAction : kRun);
}

// While the gunner is moving, the assistant takes over his destination. Otherwise he looks for a
// covered place close to the gunner's position.
int FollowGunner(Team* team, Soldier* gunner, Soldier* soldier) {
  if (!team || !gunner || !soldier) return 0;
  Soldier& s = *soldier;
  const Soldier& g = *gunner;
  int speed = kMove;
  if (g.legAction.code == kRun || team->currentOrder.code == 15)
    speed = kRun;
  else if (g.legAction.code == kSneak)
    speed = kSneak;

  if ((g.legMode == 2 && IsValidTile(g.moveTarget.tile)) || g.status == 7) {
    // The gunner can reach this branch through status 7 without a valid destination, in which case
    // his present position is used.
    const bool going = IsValidTile(g.moveTarget.tile);
    SetDestination(s, going ? g.moveTarget.tile : g.tile, going ? g.moveTarget.subCell : g.subCell);
    s.legMode = 2;
    return StepSoldier(&s, speed);
  }
  s.flags = ThreatDirections(team, TeamAt(g.targetSide, g.targetTeam), 0);
  int16_t tile = s.tile;
  int8_t subCell = static_cast<int8_t>(s.subCell);
  const int d = MapDistance(s.tile, s.subCell, g.tile, g.subCell, 1);
  // An assistant already in mode 4 or 5 and within 3 of the gunner skips the search and keeps his
  // earlier pathValue, so he does not shift about on each decision.
  if (d > 3 || (s.legMode != 4 && s.legMode != 5)) {
    s.pathValue = CoverSearch(team, &s, nullptr, tile, subCell, g.tile, g.subCell, 0, 0, 0, nullptr, -1, 0, 1);
    s.legMode = 4;
  }
  // A value of 0, new or kept from before, triggers a second search with the last argument
  // cleared. Its return value is not stored, only the position it leaves.
  if (s.pathValue == 0)
    CoverSearch(team, &s, nullptr, tile, subCell, g.tile, g.subCell, 0, 0, 0, nullptr, -1, 0, 0);
  SetDestination(s, tile, static_cast<uint8_t>(subCell));
  return StepSoldier(&s, speed);
}

// Separates the man from his team, gives him a route to the exit zone, lightens his load, and lets
// him surrender to a close enemy before he runs on.
int RoutSoldier(Soldier* soldier) {
  if (!soldier) return 0;
  Soldier& s = *soldier;
  Team* team = TeamOf(s);
  if (!team) return 0;
  if (team->menCount > 1 && team->currentOrder.code != 2) {
    if (Team* own = SplitSoldierFromTeam(team, &s)) {
      team = own;
      // Cleared so that the new team plans its own way home from here.
      team->stressFlags &= ~kRouteHomePlanned;
    }
  }
  if (team->control && team->currentTask) ReportTeamTaskEvent(team, 5);
  if (!(team->stressFlags & kRouteHomePlanned)) {
    const int home = ExitZoneCentre(s.side);
    // Without a battle record nothing is planned and the flag stays clear, so the next call tries
    // again.
    if (home >= 0) {
      PlanTeamRoute(team, home);
      team->stressFlags |= kRouteHomePlanned;
    }
  }
  const int n = std::clamp<int>(team->routeLength, 0, kRouteWaypoints - 1);
  if (s.waypoint >= 0 && s.waypoint <= n) SetDestination(s, team->route[static_cast<size_t>(s.waypoint)].tile, 5);
  s.moveTarget.subCell = 5;

  // A man running for his life throws away what he cannot carry; a crew
  // weapon goes back to the team he split from.
  if (s.legMode == 2) {
    Team* parent = TeamAt(team->side, team->parentTeam);
    // The load is tested again before each slot, so dropping stops as soon as he can manage it.
    // With physical 50, an encumbrance of 20 gives 60 and he drops something; at 16 it gives 48
    // and he stops.
    for (int slot = 0; slot < 4 && s.data.physical < 3 * s.encumbrance; ++slot) {
      WeaponInstance* w = PoolWeapon(s.weapon[static_cast<size_t>(slot)]);
      if (!w) continue;
      if (slot == 0 && parent) {
        AssignTeamWeaponCrew(parent, s.index);
      } else {
        DropWeapon(&s, w, slot, 0);
        if (s.status != 6) SetSoldierAction(&s, 1);
      }
    }
  }

  if (s.status != 6) {
    const SpottingRow* row = TeamSpottingRow(team->side & 1, team->index);
    const bool enemyClose = row && row->nearestEnemy >= 0 && row->nearestEnemy < static_cast<int>(row->cells.size()) &&
                            row->cells[static_cast<size_t>(row->nearestEnemy)].distance < 20;
    if ((team->currentOrder.code == 2 || CommandLoss(*team) > 1) && enemyClose) {
      const int enemySide = (s.side & 1) ^ 1;
      auto& enemies = Sides[static_cast<size_t>(enemySide)].teams;
      // The first suitable team in list order takes him, not necessarily the nearest. It must be
      // in action, have a command loss of at most 1 and be closer than 15.
      for (Team& e : enemies) {
        if (!TeamInAction(e) || CommandLoss(e) > 1 ||
            MapDistance(e.position.tile, e.position.subCell, s.tile, s.subCell, 0) >= 15)
          continue;
        SurrenderSoldier(&s, e.index, 0);
        break;
      }
      if (s.status == 6) return 1;
    }
  }

  // Looked up again because the calls above may have changed which team he belongs to.
  team = TeamOf(s);
  if (!team) return 0;
  const int length = std::clamp<int>(team->routeLength, 0, kRouteWaypoints - 1);
  // The next waypoint is taken at a distance below 6, before the step, so he does not halt at each
  // point.
  if (MapDistance(s.moveTarget.tile, s.moveTarget.subCell, s.tile, s.subCell, 0) < 6 && s.waypoint >= 0 &&
      s.waypoint < length) {
    ++s.waypoint;
    SetDestination(s, team->route[static_cast<size_t>(s.waypoint)].tile, s.moveTarget.subCell);
  }
  s.legMode = 2;
  s.suppressionState = 1;
  return StepSoldier(&s, kRun);
}

// Returns 1 after setting a rush destination and target, otherwise 0 with both targets cleared.
// The measured distance survives a 0 result, so SeekCover can still make him run.
int CheckNearEnemy(Soldier* soldier) {
  if (!soldier) return 0;
  Soldier& s = *soldier;
  s.nearEnemyDistance = 200;
  auto none = [&s] {
    s.rushTargetSoldier = -1;
    s.rushTargetVehicle = -1;
    return 0;
  };
  Team* teamPtr = TeamOf(s);
  if (!teamPtr || s.data.soldierType < 0 || s.healthState > 2 || s.status == 6 || s.status == 7 || s.status == 8)
    return none();
  Team& team = *teamPtr;
  const SpottingCell* cell = nullptr;
  Team* enemy = NearestSpotted(team, &cell);
  if (!enemy || cell->distance >= 30) return none();
  // Measured from the team's destination to the enemy, not from the man himself.
  const int d = MapDistance(team.destination.tile, team.destination.subCell, enemy->position.tile,
                            enemy->position.subCell, 0);

  const Soldier* enemySoldier = nullptr;
  MapPoint rush;
  const Vehicle* hull = IsVehicleCrew(*enemy) ? TeamVehicle(*enemy) : nullptr;
  auto rushPoint = [&](int step) {
    int8_t sub = 5;
    RayStepPoint(s.tile, s.subCell, enemy->position.tile, enemy->position.subCell, step, rush.tile, sub);
    rush.subCell = static_cast<uint8_t>(sub);
  };
  // Needs a suitable round, a distance of 7 to 15 and either firm morale or a passed roll. A hull
  // whose first mount faces along the spotting direction is left alone.
  if (hull && (s.ammo[3][1] > 0 || s.ammo[3][4] > 0) && team.kind != 5 && team.kind != 10 && d > 6 && d < 16 &&
      (s.moraleState >= 5 || COM_RollTrait() < s.morale) &&
      AngleToDirection(hull->mounts[0].facing) != cell->direction) {
    // The anti-tank rush: at a hull that does not face him.
    s.nearEnemyDistance = 8;
    rushPoint(d / 2);
  } else if (hull) {
    // Too close for his weapons but not for a closer shot at the vehicle he was sent against.
    int combined = 0;
    // Looks for a vehicle he could hurt from 8 closer, but not from d. At d of 20 the nearer test
    // uses 12, and at 10 it uses the minimum of 8.
    if (TeamFirepowerAgainst(&team, &s, enemy, std::max(d - 8, 8), 1, -1, 0, combined, -1) > 0 &&
        TeamFirepowerAgainst(&team, &s, enemy, d, 1, -1, 0, combined, -1) == 0 &&
        team.givenOrder.targetTeam == enemy->index) {
      s.nearEnemyDistance = 8;
      rushPoint(8);
    }
  } else {
    uint8_t cursor = 0;
    while (const Soldier* e = NextTeamSoldier(*enemy, cursor)) {
      const int de = MapDistance(s.tile, s.subCell, e->tile, e->subCell, 0);
      // Keeps the nearest man. On equal distances the first one found stays.
      if (de < s.nearEnemyDistance) {
        s.nearEnemyDistance = static_cast<int16_t>(de);
        enemySoldier = e;
        rush = MapPoint{e->tile, e->subCell};
      }
    }
  }
  if (s.nearEnemyDistance >= 9) return none();

  // Only the vehicle branches can arrive here without an enemy soldier, and both have filled in
  // the rush point by then.
  if (!enemySoldier) {
    SetDestination(s, rush.tile, rush.subCell);
    s.rushTargetSoldier = -1;
    s.rushTargetVehicle = hull ? hull->index : -1;
    return 1;
  }
  if (s.moraleState > 3) {
    const WeaponInstance* w = CurrentWeapon(s);
    const WeaponType* wt = WeaponTypeOf(w);
    // No weapon, a type with flag 0x02 or no rounds left all count as unable to shoot.
    const bool cannotShoot = !w || (wt && (wt->flags & 0x02)) || w->rounds <= 0;
    // A man in a raised position does not come down to a lower enemy. Below 6 he rushes
    // regardless; at 6 to 8 only if moving and unable to shoot, so at 7 with a loaded, usable
    // weapon he stays.
    if ((!RaisedPosition(s.tile, s.subCell) || RaisedPosition(enemySoldier->tile, enemySoldier->subCell)) &&
        (s.nearEnemyDistance < 6 || ((s.legMode == 2 || s.legMode == 4) && cannotShoot))) {
      SetDestination(s, enemySoldier->tile, enemySoldier->subCell);
      s.rushTargetSoldier = enemySoldier->index;
      s.rushTargetVehicle = -1;
      return 1;
    }
    return none();
  }
  // With morale state 3 or lower he gives himself up, provided the enemy team is in action and
  // under command. The result is 0 either way, as no rush follows.
  if (TeamInAction(*enemy) && CommandLoss(*enemy) <= 1) {
    SurrenderSoldier(&s, enemy->index, 0);
    UpdateTeamStatus(&team);
  }
  return none();
}

}  // namespace hf4
