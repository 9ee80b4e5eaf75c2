// Completion of soldier and crew actions: an action whose duration has run
// out takes effect, charges the man's exertion, exposes him and his team by
// its noise, and counts him toward his team's arrival.
#include "wargame/combat/action_completion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/team_strength.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_data/vehicle_rules.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/combat/change_hooks.h"
#include "wargame/combat/combat_log.h"
#include "wargame/combat/cover_search.h"
#include "wargame/combat/fire_resolution.h"
#include "wargame/combat/movement.h"
#include "wargame/combat/roster_hooks.h"
#include "wargame/combat/soldier_cover.h"
#include "wargame/combat/team_routes.h"
#include "wargame/combat/trait_checks.h"
#include "wargame/combat/value_scales.h"

namespace hf4 {

namespace {

// Masking with 1 keeps the side index at 0 or 1, while the team index is range-checked, so a man
// with no team, or a stale index, gives null. Callers have to handle that null.
Team* TeamOf(const Soldier& s) {
  auto& teams = Sides[static_cast<size_t>(s.side & 1)].teams;
  return s.team >= 0 && s.team < static_cast<int>(teams.size()) ? &teams[static_cast<size_t>(s.team)] : nullptr;
}

// Team kind 1, 2 or 13 and above with a vehicle or gun record.
bool CrewServed(const Team* team) { return team && IsVehicleBorne(*team); }

// A null weapon and a type index outside the table both give null, so a non-null result also
// proves that w itself is usable.
const WeaponType* TypeOf(const WeaponInstance* w) {
  if (!w || w->weaponType < 0 || w->weaponType >= static_cast<int>(WeaponTypes.size())) return nullptr;
  return &WeaponTypes[static_cast<size_t>(w->weaponType)];
}

// Codes outside the priority table weigh 0, which lets unknown actions pass through the exertion
// sums below without an extra check.
int ActionWeight(int code) {
  return code >= 0 && code < static_cast<int>(ActionPriorityTable.size()) ? ActionPriorityTable[static_cast<size_t>(code)]
                                                                           : 0;
}

// The arguments always go in the order name, a, b, so each format must use them in that order. A
// format that needs only one number leaves b unused, which printf-style formatting permits. Text
// longer than the buffer is cut off.
void Debug(const char* format, const char* name, int a, int b = 0) {
  char text[160];
  std::snprintf(text, sizeof text, format, name, a, b);
  SetErrorText(text);
}

// Accepts null because callers pass the result of a gunner lookup straight in.
void LoseAim(Soldier* s) {
  if (!s) return;
  s->aimLevel = 0;
  s->aimCounter = 0;
}

// The vehicle rounds a vehicle-mounted weapon draws on for kind k, or null.
int16_t* VehicleRounds(const Soldier& s, const WeaponInstance& w, int kind) {
  auto& vehicles = Sides[static_cast<size_t>(s.side & 1)].vehicles;
  // Mounts 0 and 1 and positions 0 to 2 have ammunition counts; a weapon placed beyond them, or an
  // unknown ammunition kind, draws on nothing.
  if (w.vehicle < 0 || w.vehicle >= static_cast<int>(vehicles.size()) || w.mount > 1 || w.position > 2 || kind < 0 ||
      kind >= kAmmoKinds)
    return nullptr;
  // Points into the vehicle's own record, so the reload that decrements through it changes the
  // vehicle's stock directly.
  return &vehicles[static_cast<size_t>(w.vehicle)].mounts[w.mount].mountAmmo[w.position][kind];
}

}  // namespace

// Picks the first limit that is not below v and returns the band at the same index. For v = 100
// the limits 0, 5 and 51 are too small and 102 fits, giving 162. Zero and negative values give 0,
// and anything above 461 gives 511. The two tables must stay the same length and the limits
// ascending.
int32_t ValueToAttributeBand(int32_t v) {
  static constexpr int32_t kLimits[] = {0, 5, 51, 102, 153, 205, 256, 307, 358, 410, 461};
  static constexpr int32_t kBands[] = {0, 36, 114, 162, 198, 229, 256, 283, 314, 350, 398};
  for (size_t i = 0; i < std::size(kLimits); ++i)
    if (v <= kLimits[i]) return kBands[i];
  return 511;
}

// Makes one repair attempt by a trait check of the man's skill against a difficulty that grows as
// the weapon's reliability falls. A grade of 0 or 1 clears the fault, 6 makes it worse, and grades
// between leave the weapon as it was for another try.
void RepairWeapon(Soldier* soldier, int weaponSlot) {
  if (!soldier || weaponSlot < 0 || weaponSlot > 4) return;
  WeaponInstance* w = PoolWeapon(soldier->weapon[static_cast<size_t>(weaponSlot)]);
  const WeaponType* wt = TypeOf(w);
  if (!wt) return;
  int32_t skill = MoraleAdd(soldier->data.experience, 100);
  const Team* team = TeamOf(*soldier);
  // For a weapon owned by a team, the first assistant contributes a quarter of his experience to
  // the attempt.
  if (w->ownerTeam >= 0 && team) {
    const Soldier* loader = SideSoldier(soldier->side & 1, team->assistants[0]);
    if (loader) skill = MoraleAdd(skill, loader->data.experience / 4);
  }
  // Morale states below 4 add 3 each to the difficulty, so state 1 adds 9 and state 4 or higher
  // adds nothing.
  const int penalty = soldier->moraleState < 4 ? (4 - soldier->moraleState) * 3 : 0;
  // A break is handled before a jam, so a weapon with both flags needs separate attempts. The
  // break has 200 added to its difficulty where the jam has 50, and a grade of 6 puts the weapon
  // out of action.
  if (w->flags & kWeaponBroken) {
    const int grade = COM_CheckTrait(skill, MoraleAdd(512 - wt->reliability, penalty + 200));
    if (grade <= 1)
      w->flags &= ~kWeaponBroken;
    else if (grade == 6)
      w->flags |= kWeaponOutOfAction;
  } else if (w->flags & kWeaponJammed) {
    // A grade of 6 here turns a jam into a break without clearing the jam flag, so both must then
    // be repaired.
    const int grade = COM_CheckTrait(skill, MoraleAdd(512 - wt->reliability, penalty + 50));
    if (grade <= 1)
      w->flags &= ~kWeaponJammed;
    else if (grade == 6)
      w->flags |= kWeaponBroken;
  }
}

// Applies the effect chosen by the action code, then settles aim, exertion and leg state, and
// finally hands over to UpdateTeamArrival. Slot 0 is the leg action and any other value the hand
// action.
void CompleteSoldierAction(Operation* operation, Soldier* soldier, int slot) {
  if (!soldier) return;
  Soldier& s = *soldier;
  ActionSlot& a = slot == 0 ? s.legAction : s.handAction;
  Team* team = TeamOf(s);
  int weaponSlot = s.weaponSlot;
  // An invalid or empty weapon slot falls back to slot 0.
  if (weaponSlot < 0 || weaponSlot > 4 || !PoolWeapon(s.weapon[static_cast<size_t>(weaponSlot)])) weaponSlot = 0;
  WeaponInstance* w = PoolWeapon(s.weapon[static_cast<size_t>(weaponSlot)]);
  const WeaponType* wt = TypeOf(w);
  // From here on a non-null w implies a valid wt, which the cases below rely on when they test w
  // alone.
  if (!wt) w = nullptr;
  const char* name = s.data.name.data();
  const int code = a.code;
  bool keepAim = false;
  switch (code) {
    case 1:
      keepAim = slot == 0;
      break;
    case 3:
      s.facing = a.facing;
      break;
    case 4:
    case 5:
    case 6:
      // Codes 4, 5 and 6 become stances 0, 1 and 2. The stance is stored before the cover update
      // so that the update can see it.
      s.stance = static_cast<int8_t>(code - 4);
      UpdateSoldierCover(&s);
      break;
    case 10:
      if (w) w->flags |= kWeaponSetUp;
      break;
    case 11:
      s.aimLevel = MoraleAdd(s.aimLevel, 50);
      keepAim = true;
      break;
    case 12: {
      if (!w) break;
      int rounds = 1;
      // Type 1 is spent from the man's own ammunition and type 0 spends nothing here; both fire a
      // single round. Other types draw on the weapon's loaded rounds.
      if (w->weaponType == 1) {
        const int row = std::clamp<int>(s.weaponSlot, 0, 3), kind = s.ammoKind < kAmmoKinds ? s.ammoKind : 0;
        if (s.ammo[row][kind] > 0) --s.ammo[row][kind];
      } else if (w->weaponType != 0) {
        w->flags &= ~kWeaponChambered;
        s.facing = a.facing;
        // The count in w->rounds excludes the chambered round, hence the + 1. With 29 left and a
        // burst of 5, five are fired and 25 remain; with 3 left, four are fired and none remain.
        rounds = std::min<int>(wt->roundsPerBurst, w->rounds + 1);
        if ((wt->flags & 16) && w->loadedKind == 1) w->rounds = 0;
        w->heat = MoraleAdd(w->heat, wt->heatPerBurst);
        w->rounds = static_cast<int16_t>(std::max(0, w->rounds + 1 - rounds));
        // The kind just fired is saved first, because an emptied weapon has its loaded kind set to
        // 255.
        w->lastKind = w->loadedKind;
        if (w->rounds == 0) w->loadedKind = 255;
      }
      net_HostSendWeapon(w);
      FireWeapon(&s, slot, rounds);
      break;
    }
    case 14:
      if (!w) break;
      // Chambering moves one round out of the count, so the total of loaded rounds stays the same.
      if (w->rounds > 0) {
        --w->rounds;
        w->flags |= kWeaponChambered;
      } else {
        Debug("%s loaded weapon %d with no rounds", name, w->index);
      }
      break;
    case 15: {
      if (!w) break;
      const int kind = s.ammoKind;
      int16_t* count = nullptr;
      if (w->vehicle < 0) {
        if (weaponSlot < 4 && kind < kAmmoKinds) count = &s.ammo[weaponSlot][kind];
      } else {
        // Mounted weapons reload from the vehicle's stock, others from the man's own row for the
        // slot; slot 4 has no such row.
        count = VehicleRounds(s, *w, kind);
      }
      if (count && *count > 0) {
        w->flags |= kWeaponChambered;
        w->loadedKind = static_cast<uint8_t>(kind);
        // One load goes straight to the chamber, so a load of 30 stores 29. The stock falls by one
        // load, not by 30, and only a carried weapon lightens the man.
        w->rounds = static_cast<int16_t>(std::max(0, wt->roundsPerLoad - 1));
        --*count;
        if (w->vehicle < 0) s.encumbrance = static_cast<int16_t>(s.encumbrance - wt->ammoWeight);
      } else if (w->vehicle < 0) {
        Debug("%s reloaded weapon %d with no ammo of type %d.", name, w->index, kind);
      } else {
        Debug("%s reload vehicluar weapon %d with no ammo of type %d.", name, w->index, kind);
      }
      break;
    }
    case 16:
      if (w) RepairWeapon(&s, s.weaponSlot);
      break;
    case 17: {
      Vehicle* v = team ? TeamVehicle(*team) : nullptr;
      DriveVehicle(operation, &s, v);
      if (team) LoseAim(SideSoldier(s.side & 1, team->gunner));
      LoseAim(&s);
      // Aim has already been cleared for both gunner and driver, so the general reset below is
      // skipped.
      keepAim = true;
      break;
    }
    case 18: {
      Vehicle* v = team ? TeamVehicle(*team) : nullptr;
      int angle = 0;
      RotateTurret(v, &s, angle);
      if (team) {
        uint8_t cursor = 0;
        while (Soldier* m = NextTeamSoldier(*team, cursor)) m->ordersRefreshed = 1;
        LoseAim(SideSoldier(s.side & 1, team->gunner));
      }
      LoseAim(&s);
      keepAim = true;
      break;
    }
    case 19:
    case 20:
    case 21:
      CompleteSoldierStep(operation, &s);
      // Moving undoes the setup of any weapon that takes time to set up, so action 10 has to run
      // again.
      if (w && wt->setUpTime != 0) w->flags &= ~kWeaponSetUp;
      break;
    case 2:
    case 7:
    case 8:
    case 9:
    case 13:
      break;
    default: {
      char text[64];
      std::snprintf(text, sizeof text, "Unknown action %d performed.", code);
      SetErrorText(text);
      break;
    }
  }
  // Crews of vehicles and guns keep their aim through most actions; driving and turret rotation
  // clear it explicitly above.
  if (!keepAim && !CrewServed(team)) LoseAim(&s);

  if (code == 1) {
    s.exertion = 0;
  } else {
    // Keeps the heaviest action seen so far; an equal weight does not replace it.
    if (ActionWeight(code) > ActionWeight(s.topAction)) s.topAction = code;
    int32_t weight = ActionWeight(code);
    if (code == 21 && team && team->firedOnDirections != 0) weight += 8;
    const double x = static_cast<double>(a.duration) * ScaleByAttribute(weight, s.data.physical, 64) * 0.1;
    // Converting a double outside the int32_t range is undefined in C++, so the value is bounded
    // first and a non-finite one counts as 0. A duration of 20 with a scaled weight of 5 charges
    // 10 before encumbrance.
    const double clamped = std::isfinite(x) ? std::clamp(x, -1.0e9, 1.0e9) : 0.0;
    s.exertion = MoraleAdd(s.exertion, ApplyEncumbrance(&s, static_cast<int32_t>(clamped)));
  }
  if (s.legMode == 5) {
    s.bestDistance = 999;
    s.stepCount = 0;
  }
  UpdateTeamArrival(&s, slot);
}

// Works in three stages: it judges the team's arrival by its order, checks the target and parent
// teams, and then adds the action's exposure to man and team. Every order passes through the later
// stages, since the switch only breaks.
void UpdateTeamArrival(Soldier* soldier, int slot) {
  if (!soldier) return;
  Soldier& s = *soldier;
  Team* teamPtr = TeamOf(s);
  if (!teamPtr) return;
  Team& t = *teamPtr;
  const ActionSlot& a = slot == 0 ? s.legAction : s.handAction;
  const int32_t sinceStep = BattleTime - t.lastStepTime;
  switch (t.executingOrder.code) {
    case 4:
    case 11:
      // Setting the count to the full number of men marks the whole team as arrived at once. Here
      // that takes more than 100 time units since the last step and a cleared firstOrder.
      if (sinceStep > 100 && !t.firstOrder) t.arrivalCount = t.menCount;
      break;
    case 7:
      if (s.handAction.code == 12 && s.ammoKind == 3 && !t.firstOrder) t.arrivalCount = t.menCount;
      break;
    case 14:
      if (sinceStep > 300 && s.handAction.code == 12 && !t.firstOrder) t.arrivalCount = t.menCount;
      break;
    default: {
      const int order = t.currentOrder.code;
      // Teams leaving through an exit zone on their final leg are held at no arrivals under orders
      // 10, 13 and 15.
      if (TeamInExitZone(&t, t.destination.tile) && TeamOnFinalLeg(&t) && (order == 13 || order == 15 || order == 10)) {
        t.arrivalCount = 0;
        break;
      }
      const bool lastLeg = t.routeIndex >= t.routeLength - 1;
      if (CrewServed(&t)) {
        t.arrivalCount = 0;
        const Vehicle* v = TeamVehicle(t);
        const bool reached = v && VehicleWaypointReached(v, t.routeIndex + 1);
        if (lastLeg) {
          if (SoldierInPosition(&t, nullptr, t.position.tile, t.position.subCell) || reached) {
            t.arrivalCount = t.menCount;
            // The destination is moved to where the vehicle actually stopped, so the two agree
            // from now on.
            t.destination = t.position;
          }
        } else if (reached) {
          t.arrivalCount = t.menCount;
        }
      } else if (sinceStep > 10) {
        t.arrivalCount = 0;
        uint8_t cursor = 0;
        while (Soldier* m = NextTeamSoldier(t, cursor)) {
          const bool counts = lastLeg ? (SoldierInPosition(&t, m, m->tile, m->subCell) || m->index == t.assistants[0])
                                      : m->waypoint > t.routeIndex + 1;
          // Counting stops at the first man who has not arrived. If the first two are there, the
          // third is not and the fourth is, the count is 2. On the last leg the first assistant
          // counts wherever he is.
          if (!counts) break;
          ++t.arrivalCount;
        }
      }
      break;
    }
  }
  if (t.currentOrder.targetTeam >= 0) {
    const int side = t.currentOrder.targetSide & 1;
    auto& teams = Sides[static_cast<size_t>(side)].teams;
    if (t.currentOrder.targetTeam < static_cast<int>(teams.size())) {
      const Team& target = teams[static_cast<size_t>(t.currentOrder.targetTeam)];
      if (target.state > 1 || target.forceData.teamType < 0) t.stressFlags |= kOrderPassWanted;
    }
  }
  if (t.state == 1 && t.parentTeam >= 0 && !(t.stressFlags & kRouteHomePlanned)) {
    auto& teams = Sides[static_cast<size_t>(t.side & 1)].teams;
    if (t.parentTeam < static_cast<int>(teams.size())) {
      Team& parent = teams[static_cast<size_t>(t.parentTeam)];
      // The distance is taken from this man, not from his team's position, to the parent team.
      if (TeamInAction(parent) && MapDistance(s.tile, s.subCell, parent.position.tile, parent.position.subCell, 1) < 24) {
        RejoinHook(&parent, 1);
        TransferFirstSoldier(&parent, &t);
      }
    }
  }
  const int code = a.code;
  int32_t e = code >= 0 && code < static_cast<int>(ActionValueTable.size()) ? ActionValueTable[static_cast<size_t>(code)] : 0;
  const int32_t c = CoverValue(0xFF, s.cover.data(), nullptr, 0);
  // Cover divides in whole steps of 128: below 128 nothing changes, and a cover of 300 divides by
  // 3, turning 90 into 30.
  e /= c / 128 + 1;
  const int16_t terrain = SubCellTerrainCode(s.tile, s.subCell);
  // Terrain codes other than 0 and 512 quarter the value, but action 12 is only halved.
  if (terrain != 0 && terrain != 512) e = code == 12 ? e / 2 : e / 4;
  if (IsVehicleCrew(t)) e = MoraleAdd(e, e);
  if (t.kind == 4) e /= 2;
  // Tested after the doubling and halving above, so those decide whether experience matters.
  // Values of 128 or more skip it. The subtraction is done in 64 bits to avoid overflow.
  if (e < 128) {
    const int64_t inexperience = 512 - int64_t{s.data.experience};
    e = ScaleByAttribute(e, static_cast<int32_t>(std::clamp<int64_t>(inexperience, INT32_MIN, INT32_MAX)), 64);
  }
  t.exposure = MoraleAdd(t.exposure, e);
  s.exposure = MoraleAdd(s.exposure, e);
  // Reaching the move target switches leg mode 4 to 5. This runs last, so the step counters are
  // reset when the man's next action completes.
  if (s.tile == s.moveTarget.tile && s.subCell == s.moveTarget.subCell && s.legMode == 4) s.legMode = 5;
}

}  // namespace hf4
