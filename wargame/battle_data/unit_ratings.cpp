/*
 * Turns the raw state of soldiers and teams into the small numbers a display or rule can use. Two
 * functions convert between a rating from 0 to 5 and the finer attribute scale. The status
 * functions are ordered chains of tests in which the first match wins, so moving a test changes
 * which code is given when several conditions hold. The team code comes from its state and then
 * from its current and given orders. For small or vehicle-borne teams it may finally give way to
 * the gunner's own soldier code. Nothing here changes the battle.
 */
#include "wargame/battle_data/unit_ratings.h"

#include <array>

#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/team_strength.h"
#include "wargame/combat/roster_hooks.h"

namespace hf4 {

int32_t RatingToAttribute(int rating) {
  static constexpr std::array<int32_t, 6> kValues = {140, 198, 243, 283, 331, 398};
  return rating >= 0 && rating <= 5 ? kValues[rating] : 511;
}

// The limits lie between the values of RatingToAttribute, so a rating survives the round trip: 2
// becomes 243, which is at least 215 and below 257, and gives 2 again. The last limit is
// inclusive, so 350 is still rated 4.
int AttributeRating(int32_t v) {
  if (v < 163) return 0;
  if (v < 215) return 1;
  if (v < 257) return 2;
  if (v < 299) return 3;
  if (v <= 350) return 4;
  return 5;
}

int COM_SoldierStatusCode(const Soldier* soldier, const Team* shownTeam) {
  if (!soldier) return 0;
  const Soldier& s = *soldier;
  if (s.healthState == 4) return 1;
  if (s.healthState == 3 || s.suppressionState == 5) return 0;
  if (s.status == 7) return s.moraleState < 3 ? 39 : 38;
  const int hand = s.handAction.code;
  if (hand == 13) return 3;
  if (s.moraleState == 1) return 2;
  const auto& teams = Sides[s.side & 1].teams;
  const Team* team = s.team >= 0 && s.team < static_cast<int>(teams.size()) ? &teams[s.team] : nullptr;
  // A man of the team passed as shownTeam skips this code and is described by the later tests
  // instead.
  if (team && team->state == 1 && team != shownTeam) return 57;
  if (s.moraleState == 2) return 13;
  if (s.legAction.code != 1) {
    if (s.moraleState == 3) return 16;
    if (s.rushFlag == 1) return 34;
    const int order = team ? team->currentOrder.code : 0;
    if ((order == 13 || order == 15) && (hand == 11 || hand == 12 || hand == 14)) return 34;
    // The team cannot be null here, because a man without one has order 0.
    if (order == 15) return team->firedOnDirections != 0 ? 33 : 32;
    if (order == 13) return 18;
    if (order == 10) return s.stance == 0 ? 12 : 18;
    return 31;
  }
  if (s.ammoKind == 3 && (hand == 11 || hand == 12)) return 35;
  if (hand == 17) return 36;
  if (hand == 18) return 37;
  if (hand == 16 && s.weaponSlot >= 0 && s.weaponSlot < 5) {
    const WeaponInstance* w = PoolWeapon(s.weapon[s.weaponSlot]);
    if (w && !(w->flags & kWeaponBroken)) return 21;
  }
  const int info = s.fireInfo;
  switch (info) {
    case 1: return 4;
    case 2: return (hand == 15 || s.handAction.duration > 8) ? 55 : 4;
    case 3: return 56;
    case 4: return 5;
    case 5: return 7;
    case 6: return 6;
    case 20: return 40;
    case 26: return SoldierAmmoLeft(&s) == 0 ? 27 : 24;
    default: break;
  }
  // These runs map to the number one higher, for example 21 to 22. The gaps at 20 and 26 were
  // answered in the switch, and whatever is left gets 15.
  if (info >= 7 && info <= 13) return info + 1;
  if (info >= 15 && info <= 19) return info + 1;
  if (info >= 21 && info <= 25) return info + 1;
  if (info >= 27 && info <= 29) return info + 1;
  return 15;
}

int COM_TeamStatusCode(const Team* team) {
  if (!team) return 0;
  const Team& t = *team;
  switch (t.state) {
    case 2: return 53;
    case 4: return TeamInExitZone(&t, t.destination.tile) && t.automaticOrder == 0 ? 38 : 39;
    case 5: return IsVehicleBorne(t) ? 59 : 54;
    case 3: return 58;
    default: break;
  }
  const int b = t.currentOrder.code, c = t.givenOrder.code;
  const bool first = t.firstOrder == 1, automatic = t.automaticOrder != 0;
  int code;
  if (b == 1) {
    code = 8;
  } else if (b == 2 || b == 3 || b == 5) {
    code = 16;
  } else if (b == 16) {
    code = 34;
  } else if (c == 4 && b == 11) {
    code = 45;
  } else if (c == 4 || c == 12 || b == 4 || b == 12) {
    // The first-order codes need the given order itself to be 4 or 12; a team that merely has 4 or
    // 12 as its current order gets 41.
    code = first && (c == 4 || c == 12) ? (automatic ? 16 : 15) : 41;
  } else if (c == 11 || b == 11) {
    code = first && c == 11 ? (automatic ? 44 : 43) : 42;
  } else {
    const bool fresh = first && !automatic;
    switch (c) {
      case 7: code = fresh ? 35 : 47; break;
      case 10: code = fresh ? 51 : 52; break;
      case 13: code = fresh ? 18 : 48; break;
      case 14: code = fresh ? 5 : 46; break;
      case 15: code = fresh ? 49 : 50; break;
      default: code = !first ? 42 : (automatic ? 44 : 43); break;
    }
  }
  // Only these four general codes give way to the gunner's, and only while he is fit enough to
  // count. A gunner code outside the list below leaves the team's code standing.
  if ((IsVehicleBorne(t) || t.menCount <= 4) &&
      (code == 5 || code == 42 || code == 43 || code == 46)) {
    const Soldier* g = SideSoldier(t.side & 1, t.gunner);
    if (g && g->data.soldierType != -1 && g->healthState <= 2 && g->status != 6 && g->status != 7 &&
        g->status != 8) {
      const int d = COM_SoldierStatusCode(g, &t);
      switch (d) {
        case 4: case 9: case 10: case 13: case 14: case 17: case 19: case 31: case 37: case 40:
        case 55:
          return d;
        default:
          if (d >= 21 && d <= 29) return d;
      }
    }
  }
  return code;
}

}  // namespace hf4
