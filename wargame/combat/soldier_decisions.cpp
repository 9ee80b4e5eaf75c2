// Soldier decisions: whenever one of a soldier's two action slots finishes,
// the next action of that slot, by priority: out of action, prisoner, riding
// a vehicle, low morale, fire, sharing ammunition, then the team's order.
// Every decision ends with the stress check that can make a strained man
// break off and rest.
#include "wargame/combat/soldier_decisions.h"

#include <algorithm>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/combat/battle_services.h"
#include "wargame/combat/change_hooks.h"
#include "wargame/combat/movement_decisions.h"
#include "wargame/combat/soldier_actions.h"
#include "wargame/combat/spotting.h"
#include "wargame/combat/target_choice.h"
#include "wargame/combat/team_orders.h"
#include "wargame/combat/team_routes.h"
#include "wargame/combat/vehicle_gunnery.h"

namespace hf4 {

namespace {

// Action codes of the slots.
constexpr int kAmmoAction = 9;
constexpr int kAim = 11;
constexpr int kFire = 12;
constexpr int kSurrender = 13;
// Step speeds: sneak, move, run.
constexpr int kSneak = 19;
constexpr int kMove = 20;
constexpr int kRun = 21;
// Order codes.
constexpr int kRoutTo = 2;
constexpr int kBreak = 3;
constexpr int kMarchedOff = 17;
// Morale states.
constexpr int kRouted = 1;
constexpr int kPanicky = 2;
constexpr int kBroken = 3;
constexpr int kFanatic = 6;
constexpr int kBerserk = 7;
// Suppression states.
constexpr int kCowered = 4;
constexpr int kStunned = 5;
// Team flag bits a berserker sets.
constexpr uint32_t kBerserkBits = 0x7;

Team* SideTeam(int side, int index) {
  auto& teams = Sides[static_cast<size_t>(side & 1)].teams;
  return index >= 0 && index < static_cast<int>(teams.size()) ? &teams[static_cast<size_t>(index)] : nullptr;
}

Team* TeamOf(const Soldier& s) { return SideTeam(s.side, s.team); }

// Waypoint 0 is the start and the route length the index of its last point.
int LastWaypoint(const Team& team) { return std::clamp<int>(team.routeLength, 0, kRouteWaypoints - 1); }

ActionSlot& SlotOf(Soldier& s, int slot) { return slot == 0 ? s.legAction : s.handAction; }

// Reads the same field that SurrenderSoldier raises to at least 4.
int CommandLoss(const Team& team) { return static_cast<int>((team.stressFlags & kCommandLossMask) >> 24); }

bool TileBurning(int tile) { return IsValidTile(tile) && (MapTiles[static_cast<size_t>(tile)].effectLevel & 0x10); }

// Real sub-cells run from 0 to 15. A larger value in a team position or waypoint is replaced by 5,
// so that distances are measured to an actual sub-cell.
int SubCellOr5(uint8_t subCell) { return subCell < 16 ? subCell : 5; }

int TeamDistance(const Team& a, const Team& b) {
  return MapDistance(a.position.tile, SubCellOr5(a.position.subCell), b.position.tile, SubCellOr5(b.position.subCell), 0);
}

int DistanceToTeam(const Soldier& s, const Team& t) {
  return MapDistance(s.tile, s.subCell, t.position.tile, SubCellOr5(t.position.subCell), 0);
}

// Whether `side` holds the megatile of `tile`.
bool SideHoldsTile(int side, int tile) {
  const int m = MegatileOfTile(tile);
  return m >= 0 && m < static_cast<int>(Megatiles.size()) && Megatiles[static_cast<size_t>(m)].controlFlag[static_cast<size_t>(side & 1)] != 0;
}

// The centre tile of a side's exit zone, -1 without an operation.
int ExitZoneCentre(int side) {
  const Operation* op = CurrentOperation();
  if (!op) return -1;
  const EntryZone& z = op->entryZones[static_cast<size_t>(side & 1)];
  // Halves are rounded down. Rows 10 to 15 and columns 0 to 9 on a map 40 wide give row 12, column
  // 4, so tile 12 * 40 + 4 = 484.
  return (z.yFrom + (z.yTo - z.yFrom) / 2) * Map.columns + z.xFrom + (z.xTo - z.xFrom) / 2;
}

// A new destination; a new tile tells the movement decisions to start over.
void SetDestination(Soldier& s, int tile, int subCell) {
  // A new sub-cell on the same tile keeps the best distance reached so far.
  if (s.moveTarget.tile != tile) s.bestDistance = 999;
  s.moveTarget = MapPoint{static_cast<int16_t>(tile), static_cast<uint8_t>(subCell)};
}

const WeaponType* CurrentWeaponType(const Soldier& s) {
  if (s.weaponSlot < 0 || s.weaponSlot > 4) return nullptr;
  const WeaponInstance* w = PoolWeapon(s.weapon[static_cast<size_t>(s.weaponSlot)]);
  if (!w || w->weaponType < 0 || w->weaponType >= static_cast<int>(WeaponTypes.size())) return nullptr;
  return &WeaponTypes[static_cast<size_t>(w->weaponType)];
}

bool SubCellAllowsProne(int tile, int subCell) {
  const int e = ElementAt(tile, subCell);
  return e >= 0 && e < static_cast<int>(ElementTypes.size()) && ElementTypes[static_cast<size_t>(e)].stanceAllowed[0] != 0;
}

// The enemy team a berserker goes for: the one his team's order names
// while it is in action, else (for most orders) the most threatening one.
Team* BerserkTarget(const Team& team) {
  const OrderRecord& order = team.currentOrder;
  const Team* named = order.targetTeam >= 0 ? SideTeam(order.targetSide, order.targetTeam) : nullptr;
  if (named && (named->side & 1) != (team.side & 1) && named->state == 0) return const_cast<Team*>(named);
  // Orders 14 and 7 without a named team, and order 16 in any case, give no target, which makes
  // ReactBerserk calm the man.
  const bool untargeted = (order.code == 14 || order.code == 7) && order.targetTeam < 0;
  if (untargeted || order.code == 16) return nullptr;
  return MostThreateningEnemyTeam(&team, nullptr, 0);
}

// Panicky: into cover, else away at a run.
int ReactPanicky(Soldier& s, int slot, Team* threat) {
  if (slot == 0) {
    // In leg modes 4 and 5 the search for cover is skipped and he runs on. If neither cover nor a
    // step is found the slot rests, but the result is still 1, so no lower priority gets a turn.
    if (s.legMode != 4 && s.legMode != 5) {
      if (const int r = SeekCover(&s, kSneak, 0, 1, threat, -1)) return r;
    }
    if (const int r = StepSoldier(&s, kRun)) return r;
  }
  SetSoldierAction(&s, slot);
  return 1;
}

// Berserk: at the enemy, whatever it costs; without one he calms to fanatic.
int ReactBerserk(Soldier& s, int slot, Team& team) {
  Team* target = BerserkTarget(team);
  if (!target) {
    // Returning 0 after calming him lets the ordinary decisions go on in the same pass, now with
    // fanatic morale.
    s.moraleState = kFanatic;
    team.flags &= ~kBerserkBits;
    return 0;
  }
  int r = 0;
  if (slot == 1) {
    // The target is a whole team. The soldier and vehicle are set to -1 so that an earlier pick
    // does not linger when ChooseFireAction runs.
    s.targetTeam = target->index;
    s.targetSide = static_cast<int8_t>(target->side & 1);
    s.targetSoldier = -1;
    s.targetVehicle = -1;
    r = ChooseFireAction(&s);
  } else if (target->position.tile != s.tile) {
    SetDestination(s, target->position.tile, target->position.subCell);
    s.legMode = 2;
    r = StepSoldier(&s, kRun);
  }
  if (r) return r;
  SetSoldierAction(&s, slot);
  return 1;
}

// The legs of a broken or cowering man: into cover, faster when the threat
// is close or armoured.
int ReactBrokenLegs(Soldier& s, Team& team, Team* threat) {
  const bool broken = s.moraleState == kBroken;
  // A threat 20 or more away lets him sneak; at 19 or less he runs.
  auto speedFor = [&](const Team& t) { return DistanceToTeam(s, t) > 19 ? kSneak : kRun; };
  // In modes 4 and 5 he keeps going to the destination he has. In other modes it is first reset to
  // the team's destination, then a new search for cover starts.
  if (s.legMode == 4 || s.legMode == 5) {
    int speed = kSneak;
    if (broken && threat) speed = IsVehicleCrew(*threat) ? kRun : speedFor(*threat);
    return StepSoldier(&s, speed);
  }
  SetDestination(s, team.destination.tile, team.destination.subCell);
  // A man who only cowers, or sees no threat, looks for cover at a sneak and without a threat to
  // hide from.
  if (!broken || !threat) return SeekCover(&s, kSneak, 0, 0, nullptr, -1);
  return SeekCover(&s, IsVehicleCrew(*threat) ? kRun : speedFor(*threat), 0, 1, threat, -1);
}

// Prisoners: whether an enemy team takes charge of them or a friendly one
// frees them, by who holds the ground they are on.
void CheckEscort(Soldier& s, const Team& team) {
  const int own = s.side & 1, captor = own ^ 1;
  const int order = team.currentOrder.code;
  const int tile = team.position.tile;
  // Returns the first team in table order that fits, not the nearest: in action, of a known type,
  // with little enough command loss and closer than the range.
  auto look = [&](int side, int maxLoss, int range, bool routeHomeCounts) -> const Team* {
    const BattleSide& b = Sides[static_cast<size_t>(side)];
    for (int i = 0; i < b.teamCount && i < static_cast<int>(b.teams.size()); ++i) {
      const Team& t = b.teams[static_cast<size_t>(i)];
      if (t.state != 0 || !TeamTypeOf(side, t.forceData.teamType) || CommandLoss(t) > maxLoss) continue;
      if (routeHomeCounts && (t.stressFlags & kRouteHomePlanned)) continue;
      if (TeamDistance(t, team) < range) return &t;
    }
    return nullptr;
  };
  // Off ground held by the captor, a friendly team closer than 20 with command loss of at most 1,
  // and not itself bound for home, frees the prisoners.
  if (order == kMarchedOff && !SideHoldsTile(captor, tile)) {
    if (look(own, 1, 20, true)) s.lastTargetTeam = -1;
  } else if (order == kRoutTo && !SideHoldsTile(own, tile)) {
    if (const Team* t = look(captor, 0, 40, false)) s.lastTargetTeam = t->index;
  }
}

// Moves rounds of a matching weapon from a body, up to the allowance of
// the taker's row; the number moved.
int TopUpFrom(Soldier& s, Soldier& o, int row) {
  const int type = s.data.soldierType;
  if (type < 0 || type >= static_cast<int>(SoldierTypes.size())) return 0;
  int moved = 0;
  for (int k = 0; k < kAmmoKinds; ++k) {
    const int allowance = SoldierTypes[static_cast<size_t>(type)].ammoAllowance[row][k];
    // Never goes negative, so a man above his allowance gives nothing back. With an allowance of
    // 60, 50 held and 30 on the body, 10 rounds move and 20 stay.
    const int n = std::max(0, std::min<int>(o.ammo[row][k], allowance - s.ammo[row][k]));
    s.ammo[row][k] = static_cast<int16_t>(s.ammo[row][k] + n);
    o.ammo[row][k] = static_cast<int16_t>(o.ammo[row][k] - n);
    moved += n;
  }
  return moved;
}

// Takes a body's weapon of a row with its rounds; whether anything moved.
bool TakeWeaponFrom(Soldier& s, Soldier& o, int row) {
  bool moved = false;
  for (int k = 0; k < kAmmoKinds; ++k) {
    if (o.ammo[row][k] != 0) moved = true;
    s.ammo[row][k] = o.ammo[row][k];
    o.ammo[row][k] = 0;
  }
  // A weapon without rounds is left where it is.
  if (!moved) return false;
  s.weapon[static_cast<size_t>(row)] = o.weapon[static_cast<size_t>(row)];
  o.weapon[static_cast<size_t>(row)] = -1;
  // The weapon record names its holder and has to follow the change of hands.
  if (WeaponInstance* w = PoolWeapon(s.weapon[static_cast<size_t>(row)])) w->ownerSoldier = s.index;
  return true;
}

bool Usable(const WeaponInstance& w) { return !(w.flags & (kWeaponBroken | kWeaponOutOfAction)); }

// The hands' choice by priority; false leaves them to rest.
bool DecideHands(Soldier& s, Team* team) {
  if (s.healthState >= 3 || (team && team->state > 4)) return false;
  if (TickPrisoner(&s, 1)) return true;
  if (team && TeamVehicle(*team)) {
    // The result is kept so that CheckCrewStation runs whether or not the crew action found
    // something to do.
    const bool r = VehicleCrewAction(&s);
    CheckCrewStation(&s);
    if (r) return true;
  }
  if (ReactToMorale(&s, 1)) return true;
  const int r = ChooseFireAction(&s);
  // Aiming or firing turns the whole man toward the direction his hands work in.
  if (s.handAction.code == kAim || s.handAction.code == kFire) s.facing = s.handAction.facing;
  return r != 0 || ShareAmmunition(&s) != 0;
}

}  // namespace

void DecideSoldierAction(Soldier* soldier, int slot) {
  if (!soldier) return;
  Soldier& s = *soldier;
  Team* team = TeamOf(s);
  if (slot == 0) {
    // The crew's legs are not decided here at all, and the stress check is skipped for them too.
    if (team && IsVehicleCrew(*team)) return;
    bool decided = true;
    if (s.healthState >= 3) {
      // A man who is out of action is first laid down; only on a later decision, when he lies,
      // does the slot simply rest.
      if (s.stance != 0)
        SetSoldierStance(&s, 0);
      else
        SetSoldierAction(&s, 0);
    } else if (team && team->state > 4) {
      SetSoldierAction(&s, 0);
    } else {
      decided = TickPrisoner(&s, 0) != 0 || ReactToMorale(&s, 0) != 0;
    }
    // Men borne by a vehicle still pass through the prisoner and morale rules above, but take no
    // steps of their own and skip the stress check.
    if (team && IsVehicleBorne(*team)) return;
    if (!decided) {
      const WeaponType* wt = CurrentWeaponType(s);
      // While the hands fire a weapon whose flag 0x01 is clear, the legs stay still, whatever the
      // order says.
      if (s.handAction.code == kFire && wt && !(wt->flags & 0x01))
        SetSoldierAction(&s, 0);
      else if (!DecideLegAction(&s))
        SetSoldierAction(&s, 0);
    }
    CheckActionInterrupt(&s, 0);
    return;
  }
  if (!DecideHands(s, team)) SetSoldierAction(&s, 1);
  CheckActionInterrupt(&s, 1);
}

void ResetDecisionCounter() {
  // Nothing to zero: the decisions keep all their state in the records.
}

// Weighs the man's stress against the action just chosen and may replace it with rest, so it must
// run after the slot has been decided.
void CheckActionInterrupt(Soldier* soldier, int slot) {
  if (!soldier) return;
  Soldier& s = *soldier;
  // A man already resting in leg mode 1 has a factor of 8 instead of 5, which makes it harder for
  // him to get going again.
  const int k = s.legMode == 1 ? 8 : 5;
  const int r = Battle().shell.random() % 50;
  const int code = SlotOf(s, slot).code;
  const int priority =
      code >= 0 && code < static_cast<int>(ActionPriorityTable.size()) ? ActionPriorityTable[static_cast<size_t>(code)] : 0;
  // He carries on while the reserve is large enough. With stress 400 the reserve is 112; at
  // priority 20 and factor 5 he needs 100 plus a draw of 0 to 49, so a draw of 13 or more makes
  // him stop.
  if (512 - s.stress >= r + k * priority) return;
  // Routed, panicky and berserk men do not stop to rest, however strained they are.
  if (s.moraleState <= kPanicky || s.moraleState == kBerserk) return;
  if (slot == 0) {
    if (s.legMode != 1 && s.stance == 2) SetSoldierStance(&s, 1);
    s.legMode = 1;
  }
  SetSoldierAction(&s, slot);
}

// A result other than 0 means the slot has its action and lower priorities must not touch it. The
// order of the tests matters: order and fire first change his morale, then being stunned overrides
// every morale state.
int ReactToMorale(Soldier* soldier, int slot) {
  if (!soldier) return 0;
  Soldier& s = *soldier;
  Team* team = TeamOf(s);
  if (!team || IsVehicleCrew(*team)) return 0;
  Team* threat = MostThreateningEnemyTeam(team, &s, 1);
  const int order = team->currentOrder.code;
  const bool burning = TileBurning(s.tile);
  // A break order or a burning tile pulls better morale, fanatic and berserk included, down to
  // broken. Worse states are left alone. Mode 3 makes the legs look for new cover, unless mode 4
  // is already set.
  if ((order == kBreak || burning) && s.moraleState > kBroken) {
    s.moraleState = kBroken;
    if (s.legMode != 4) s.legMode = 3;
  }
  if (order == kRoutTo) s.moraleState = kRouted;
  if (s.suppressionState == kStunned) {
    if (burning) {
      // A stunned man cannot get out of the fire, so he is wounded. The same happens to one who is
      // not prone on ground that does not allow lying down.
      WoundSoldier(team, &s, 4, nullptr);
    } else if (s.stance != 0 && slot == 0) {
      if (SubCellAllowsProne(s.tile, s.subCell))
        SetSoldierStance(&s, 0);
      else
        WoundSoldier(team, &s, 4, nullptr);
    } else {
      SetSoldierAction(&s, slot);
    }
    return 1;
  }
  switch (s.moraleState) {
    case kPanicky:
      // When the team's route already leads home, a panicky man follows it like the others instead
      // of breaking away.
      return RouteHeadsHome(team) ? 0 : ReactPanicky(s, slot, threat);
    case kRouted:
      if (slot == 0) {
        RoutSoldier(&s);
      } else {
        SetSoldierAction(&s, 1);
      }
      return 1;
    case kBerserk:
      return ReactBerserk(s, slot, *team);
    default:
      break;
  }
  const bool broken = s.moraleState == kBroken;
  if (!broken && s.suppressionState != kCowered) return 0;
  if (slot == 1) {
    // Cowering alone leaves the hands free to fire; only broken morale stops them. The value 15
    // then earns him 150 extra cover in ManCoverTerms.
    if (!broken) return 0;
    SetSoldierAction(&s, 1);
    s.fireInfo = 15;
    return 1;
  }
  if (RouteHeadsHome(team)) return 0;
  return ReactBrokenLegs(s, *team, threat);
}

// Returns 1 for any man with status 6, so neither morale nor the team's order can act on a
// prisoner. The legs lead him to the captor's exit zone, or home once he is freed.
int TickPrisoner(Soldier* soldier, int slot) {
  if (!soldier || soldier->status != 6) return 0;
  Soldier& s = *soldier;
  Team* team = TeamOf(s);
  if (slot == 1) {
    SetSoldierAction(&s, 1);
    if (team && team->currentOrder.code == kMarchedOff) s.handAction.code = kSurrender;
    return 1;
  }
  if (!team) {
    SetSoldierAction(&s, 0);
    return 1;
  }
  const int own = s.side & 1, captor = own ^ 1;
  CheckEscort(s, *team);
  const bool marched = team->currentOrder.code == kMarchedOff;
  const int last = LastWaypoint(*team);
  // He follows the present route only if he is being marched off or has been freed, a route exists
  // and stepCount is at most 2. Otherwise a new route to the captor's exit zone is planned.
  if ((marched || s.lastTargetTeam < 0) && team->routeLength > 0 && s.stepCount <= 2) {
    // Marched off but without a captor means he has just been freed: the route turns to his own
    // side's zone and the order becomes a rout.
    if (marched && s.lastTargetTeam < 0) {
      PlanTeamRoute(team, ExitZoneCentre(own));
      team->currentOrder.code = kRoutTo;
    } else {
      if (s.waypoint < last) {
        const Waypoint& w = team->route[static_cast<size_t>(std::max<int>(s.waypoint, 0))];
        // A waypoint counts as reached within a distance of 4, so he need not stand exactly on it.
        if (MapDistance(s.tile, s.subCell, w.tile, SubCellOr5(w.subCell), 0) < 5) ++s.waypoint;
      }
      if (s.waypoint > team->routeLength) s.waypoint = team->routeLength;
    }
  } else {
    PlanTeamRoute(team, ExitZoneCentre(captor));
    team->currentOrder.code = kMarchedOff;
    s.bestDistance = 999;
  }
  // The last waypoint is read again because the route may have been planned anew above, which
  // makes the earlier value stale.
  const Waypoint& w = team->route[static_cast<size_t>(std::clamp<int>(s.waypoint, 0, LastWaypoint(*team)))];
  if (IsValidTile(w.tile)) SetDestination(s, w.tile, w.subCell);
  s.legMode = 2;
  // These states are forced on every leg decision, so a prisoner cannot recover his morale or lie
  // down on the way.
  s.moraleState = kBroken;
  s.suppressionState = kCowered;
  s.stance = 2;
  if (team->currentOrder.code == kMarchedOff) {
    StepSoldier(&s, kMove);
    team->state = 2;
  } else {
    StepSoldier(&s, kRun);
  }
  return 1;
}

// Takes rounds or a weapon from fallen men nearby. On success it occupies the hands itself and
// returns 1.
int ShareAmmunition(Soldier* soldier) {
  if (!soldier) return 0;
  Soldier& s = *soldier;
  const Team* team = TeamOf(s);
  if (team && IsVehicleBorne(*team)) return 0;
  int total[4] = {};
  for (int i = 0; i < 4; ++i) {
    const WeaponInstance* w = PoolWeapon(s.weapon[static_cast<size_t>(i)]);
    if (!w) continue;
    // 0 means no weapon in the row, 1 a weapon without usable rounds, and more than 1 a supplied
    // one: 30 rounds give 31.
    total[i] = 1;
    if (Usable(*w))
      for (int k = 0; k < kAmmoKinds; ++k) total[i] += s.ammo[i][k];
  }
  // He searches when his level is below 170 or when one of the first three rows holds a weapon
  // without rounds; the fourth row does not start a search.
  if (s.ammoLevel >= 170 && total[0] != 1 && total[1] != 1 && total[2] != 1) return 0;
  const int own = s.side & 1;
  bool taken = false;
  for (int side = 0; side < 2; ++side) {
    const bool enemy = side != own;
    // Enemy bodies are searched only while none of his first three rows has rounds.
    if (enemy && (total[0] >= 2 || total[1] >= 2 || total[2] >= 2)) continue;
    BattleSide& b = Sides[static_cast<size_t>(side)];
    for (int i = 0; i < b.soldierCount && i < static_cast<int>(b.soldiers.size()); ++i) {
      Soldier& o = b.soldiers[static_cast<size_t>(i)];
      // Only men in health state 3 or 4 with a status of 0 to 5, some ammunition left and a
      // distance of less than 9 are searched, so prisoners and those who have left are passed
      // over.
      if (o.healthState < 3 || o.healthState > 4 || o.status < 0 || o.status > 5 || o.team < 0 || o.ammoLevel <= 0 ||
          !IsValidTile(o.tile) || MapDistance(s.tile, s.subCell, o.tile, o.subCell, 1) >= 9)
        continue;
      bool fromHim = false;
      // From an enemy only row 1 may be taken; from his own side all four rows are open.
      for (int j = enemy ? 1 : 0; j < (enemy ? 2 : 4); ++j) {
        const WeaponInstance* theirs = PoolWeapon(o.weapon[static_cast<size_t>(j)]);
        if (!theirs) continue;
        const WeaponInstance* mine = PoolWeapon(s.weapon[static_cast<size_t>(j)]);
        if (total[j] > 0 && mine && mine->weaponType == theirs->weaponType) {
          // The row now counts as supplied, so its weapon will not be swapped and enemy bodies are
          // no longer searched.
          total[j] = 2;
          // Only rounds that moved count as taken: a full man beside a body
          // would otherwise keep "taking" nothing instead of acting.
          if (TopUpFrom(s, o, j) > 0) fromHim = true;
        } else if (!taken && !fromHim && Usable(*theirs) && total[j] < 2) {
          // Taking over the weapon in row 0 is limited to men of post 2 who are not assistant 0 or
          // 2 of the team, and both men's encumbrance must be below 100.
          const bool mayTakePrimary = s.data.post == 2 && (!team || (team->assistants[0] != s.index &&
                                                                     team->assistants[2] != s.index));
          const bool allowed =
              j > 0 || (mayTakePrimary && s.encumbrance < 100 && o.encumbrance < 100);
          if (allowed && TakeWeaponFrom(s, o, j)) fromHim = true;
        }
      }
      if (fromHim) taken = true;
      if (taken) UpdateTeamCohesion(SideTeam(o.side, o.team));
    }
  }
  if (!taken) return 0;
  ActionSlot& hands = s.handAction;
  // The slot is filled by hand here, so the change counter must be raised along with the new code
  // and the progress set back to 0.
  ++hands.changeCounter;
  hands.code = kAmmoAction;
  hands.duration = 100;
  hands.progress = 0;
  s.fireInfo = 29;
  return 1;
}

}  // namespace hf4
