/*
 * Decides who serves a team's weapons, on foot or in a vehicle. For foot teams
 * AssignTeamWeaponCrew ranks the men and moves the crew weapon to the best one, and
 * SpreadCrewWeaponLoad shares out its ammunition weight. For vehicles ReassignVehicleCrew fills
 * the posts and then calls AssignVehicleWeapons, which hands the mounts' weapons to the men in
 * them. Both paths meet in the team's gunner and assistant links, which are cleared and rebuilt
 * each time, and changed teams, men and weapons are passed to the net_HostSend calls.
 */
#include "wargame/combat/crew_roles.h"

#include <array>

#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/force_teams.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/combat/roster_hooks.h"
#include "wargame/combat/soldier_actions.h"
#include "wargame/combat/soldier_cover.h"
#include "wargame/combat/vehicle_gunnery.h"

namespace hf4 {

namespace {

// Men in these posts keep their crewRole whatever weapon duty they are given; the code below tests
// this before it writes the field.
bool LeadsByPost(int32_t post) { return post == 1 || post == 3 || post == 4 || post == 5; }

void RestBothSlots(Soldier& s) {
  SetSoldierAction(&s, 1);
  SetSoldierAction(&s, 0);
}

}  // namespace

// Rebuilds the links from nothing: clear the old roles, find the weapon's holder, rank the
// candidates, swap weapons if the best man is not the holder, then set links and roles. The man
// given as excluded cannot be ranked, but he can still be the holder, and then his weapon passes
// to the best of the others.
void AssignTeamWeaponCrew(Team* teamPtr, int excluded) {
  if (!teamPtr) return;
  Team& team = *teamPtr;
  // A vehicle-borne team's weapons are its vehicle's mounts, handed out
  // with its crew posts; ranking its men would pass the gunner's mounted
  // gun to another post and undo the posts' links.
  if (IsVehicleBorne(team)) return;
  const int side = team.side & 1;
  for (int16_t* link : {&team.gunner, &team.assistants[0], &team.assistants[2], &team.assistants[1]}) {
    if (Soldier* s = SideSoldier(side, *link); s && !LeadsByPost(s->data.post)) s->data.crewRole = 0;
    *link = -1;
  }

  // The holder of the crew weapon, among the men who may serve it (the
  // crew-weapon post, or anybody in a team of two): a leader or a rifleman
  // in an earlier slot would otherwise trade his type and weapons with the
  // best crewman at every rebuild, back and forth.
  // Counted here: while a team is being built its men count is not yet kept.
  int men = 0;
  uint8_t cursor = 0;
  while (NextTeamSoldier(team, cursor)) ++men;
  const bool smallTeam = men <= 2;
  Soldier* holder = nullptr;
  for (int16_t m : team.forceData.member) {
    Soldier* s = SideSoldier(side, m);
    if (s && PoolWeapon(s->weapon[0]) && (s->status == 2 || smallTeam)) {
      holder = s;
      break;
    }
  }
  // Without a holder the team is left with its links at -1.
  if (!holder) return;

  // Candidates ranked by experience (doubled for the crew-weapon post).
  std::array<Soldier*, 10> ranked{};
  // The doubling lets a crew-weapon man with experience 60 count 120 and outrank another with 100.
  auto countOf = [](const Soldier* s) -> int64_t {
    if (!s) return 0;
    return s->status == 2 ? int64_t{2} * s->data.experience : s->data.experience;
  };
  for (int16_t m : team.forceData.member) {
    Soldier* s = SideSoldier(side, m);
    if (!s || s->index == excluded) continue;
    if (!(s->status == 2 || smallTeam)) continue;
    if (s->healthState >= 3 || s->moraleState <= 3 || s->suppressionState == 5) continue;
    if (MapDistance(s->tile, s->subCell, holder->tile, holder->subCell, 0) >= 20) continue;
    const int64_t own = countOf(s);
    for (int e = 0; e < 10; ++e) {
      // The strict comparison keeps the earlier man ahead on a tie. An empty place counts 0, so a
      // man whose count is 0 is never ranked.
      if (countOf(ranked[e]) < own) {
        for (int back = 9; back > e; --back) ranked[back] = ranked[back - 1];
        ranked[e] = s;
        break;
      }
    }
  }

  Soldier* swapped = nullptr;
  if (ranked[0] && ranked[0] != holder) {
    Soldier& b = *ranked[0];
    // Both men drop a slot's weapon before either picks one up, so each slot is empty when the
    // other's weapon arrives.
    for (int slot = 0; slot < 3; ++slot) {
      WeaponInstance* mine = PoolWeapon(holder->weapon[slot]);
      WeaponInstance* theirs = PoolWeapon(b.weapon[slot]);
      if (mine) DropWeapon(holder, mine, slot, 1);
      if (theirs) DropWeapon(&b, theirs, slot, 1);
      if (theirs) PickUpWeapon(holder, theirs, slot);
      if (mine) PickUpWeapon(&b, mine, slot);
    }
    // The soldier type goes with the weapons, so each man's type still fits what he carries.
    std::swap(holder->data.soldierType, b.data.soldierType);
    SetSoldierAction(&b, 1);
    SetSoldierAction(holder, 1);
    swapped = &b;
  }

  team.gunner = ranked[0] ? ranked[0]->index : int16_t{-1};
  team.assistants[0] = ranked[1] ? ranked[1]->index : int16_t{-1};
  bool leaderStandsIn = false;
  if (ranked[2]) {
    team.assistants[2] = ranked[2]->index;
  } else if (team.gunner != -1 && team.leader != -1) {
    team.assistants[2] = team.leader;
    leaderStandsIn = true;
  }
  team.assistants[1] = ranked[3] ? ranked[3]->index : int16_t{-1};
  const std::array<std::pair<int16_t, int32_t>, 4> roles = {{{team.gunner, 4},
                                                              {team.assistants[0], 6},
                                                              {team.assistants[2], 8},
                                                              {team.assistants[1], 9}}};
  for (int r = 0; r < 4; ++r) {
    if (r == 2 && leaderStandsIn) continue;
    Soldier* s = SideSoldier(side, roles[r].first);
    if (s && !LeadsByPost(s->data.post)) s->data.crewRole = roles[r].second;
  }
  net_HostSendTeam(&team);
  net_HostSendSoldier(holder);
  if (swapped) net_HostSendSoldier(swapped);
}

// Moves the weight of the gunner's ammunition onto his helpers. Each man's fatigue is first reset
// to his encumbrance, so repeated calls do not pile up, and the early returns leave that plain
// state.
void SpreadCrewWeaponLoad(Team* teamPtr) {
  if (!teamPtr) return;
  Team& team = *teamPtr;
  uint8_t cursor = 0;
  while (Soldier* s = NextTeamSoldier(team, cursor)) s->fatigue = s->encumbrance;
  Soldier* gunner = SideSoldier(team.side & 1, team.gunner);
  if (!gunner) return;
  const WeaponInstance* w = PoolWeapon(gunner->weapon[0]);
  // A weapon on a vehicle mount weighs on nobody, so its load is not shared.
  if (!w || w->vehicle != -1 || w->weaponType < 0 ||
      w->weaponType >= static_cast<int>(WeaponTypes.size()))
    return;
  int16_t rounds = 0;
  for (int k = 0; k < kAmmoKinds; ++k) rounds = static_cast<int16_t>(rounds + gunner->ammo[0][k]);
  const int16_t load = static_cast<int16_t>(WeaponTypes[w->weaponType].ammoWeight * rounds);
  int helpers = 0;
  cursor = 0;
  while (Soldier* s = NextTeamSoldier(team, cursor))
    if (s != gunner && s->status == 2) ++helpers;
  if (helpers < 1) return;
  // With ammoWeight 2 and 60 rounds the load is 120: the gunner drops by 120 and three helpers
  // gain 40 each. The division rounds down, so a remainder is carried by no one.
  gunner->fatigue = static_cast<int16_t>(gunner->encumbrance - load);
  cursor = 0;
  while (Soldier* s = NextTeamSoldier(team, cursor))
    if (s != gunner && s->status == 2) s->fatigue = static_cast<int16_t>(s->encumbrance + load / helpers);
}

// Fills the seven posts in member order, fit men first and unfit men after them, with -1 in what
// is left. The weapons come last because they are handed out by post.
void ReassignVehicleCrew(Team* teamPtr) {
  if (!teamPtr) return;
  Team& team = *teamPtr;
  Vehicle* v = TeamVehicle(team);
  if (!v) return;
  const int side = team.side & 1;
  int post = 0, fit = 0;
  for (int16_t m : team.forceData.member) {
    Soldier* s = SideSoldier(side, m);
    if (!s) continue;
    if (!IsFitSoldier(*s)) {
      s->data.crewRole = -1;
      continue;
    }
    ++fit;
    if (post >= 7) continue;
    // A man who keeps his post is not disturbed; only a change resets his actions.
    if (v->crewPost[post] != s->index) {
      v->crewPost[post] = s->index;
      RestBothSlots(*s);
    }
    ++post;
  }
  for (int16_t m : team.forceData.member) {
    Soldier* s = SideSoldier(side, m);
    if (!s || IsFitSoldier(*s) || post >= 7) continue;
    v->crewPost[post++] = s->index;
    RestBothSlots(*s);
  }
  while (post < 7) v->crewPost[post++] = -1;

  const int type = static_cast<uint8_t>(v->forceData.type);
  const bool oneMount = type < static_cast<int>(VehicleTypes.size()) && VehicleTypes[type].mountCount == 1;
  // The only fit man in a vehicle with one mount moves from post 0 to post 1, which
  // AssignVehicleWeapons treats as the driver's. Gun teams are left as they are.
  if (fit == 1 && oneMount && !IsGunTeam(team)) {
    v->crewPost[1] = v->crewPost[0];
    v->crewPost[0] = -1;
  }
  AssignVehicleWeapons(&team);
}

// Hands out the mounted weapons in a fixed order of posts, each choice narrowing the next. With
// two mounts, a full fit crew and all weapons working, the gunner gets mount 1 weapon 0, the
// loader mount 1 weapon 1, the assistant mount 0 weapon 0 and the driver mount 0 weapon 1, unless
// that is of class 12; then the commander gets it and the driver mount 0 weapon 2.
void AssignVehicleWeapons(Team* teamPtr) {
  if (!teamPtr) return;
  Team& team = *teamPtr;
  Vehicle* v = TeamVehicle(team);
  if (!v) return;
  const int type = static_cast<uint8_t>(v->forceData.type);
  if (type >= static_cast<int>(VehicleTypes.size())) return;
  const VehicleType& vt = VehicleTypes[type];
  const int side = team.side & 1;
  const int M = vt.mountCount;
  const bool crew = IsVehicleCrew(team);

  // Marks weapons that cannot be handed out: at first those absent or out of action, later also
  // those already taken.
  bool lost[2][3];
  for (int m = 0; m < 2; ++m)
    for (int p = 0; p < 3; ++p) {
      const WeaponInstance* w = PoolWeapon(v->mounts[m].mountWeapon[p]);
      lost[m][p] = vt.weaponType[m][p] == 255 || !w || (w->flags & kWeaponOutOfAction);
    }
  auto weaponClass = [&](int m, int p) {
    const int wt = vt.weaponType[m][p];
    return wt < static_cast<int>(WeaponTypes.size()) ? WeaponTypes[wt].weaponClass : -1;
  };

  std::array<Soldier*, 7> man{};
  std::array<bool, 7> unable{};
  // The old weapon slots are saved before they are cleared, so that the end of the method can tell
  // which men really changed weapons.
  std::array<std::array<int16_t, 3>, 7> before{};
  for (int k = 0; k < 7; ++k) {
    man[k] = SideSoldier(side, v->crewPost[k]);
    unable[k] = !man[k] || !IsFitSoldier(*man[k]);
    if (!man[k]) continue;
    for (int slot = 0; slot < 3; ++slot) before[k][slot] = man[k]->weapon[slot];
    man[k]->weapon[0] = -1;
    if (crew) man[k]->weapon[1] = -1;
  }
  team.gunner = -1;
  team.assistants.fill(-1);

  // Links both ways: the man's slot gets the weapon's pool index, and the weapon names him as
  // owner. With take set, the posts that follow pass it over.
  auto hand = [&](int k, int slot, int m, int p, bool take) {
    Soldier& s = *man[k];
    const int w = v->mounts[m].mountWeapon[p];
    s.weapon[slot] = static_cast<int16_t>(w);
    if (WeaponInstance* instance = PoolWeapon(w)) instance->ownerSoldier = s.index;
    if (take) lost[m][p] = true;
  };

  constexpr int kCommander = 0, kDriver = 1, kGunnerPost = 2, kLoader = 3, kAssistant = 4;
  if (!unable[kGunnerPost]) {
    int took = -1;
    if (M == 2 && !lost[1][0]) {
      hand(kGunnerPost, 0, 1, 0, false);
      took = kGunnerPost;
    } else if (!lost[0][0] && M == 1) {
      hand(kGunnerPost, 0, 0, 0, true);
      took = kGunnerPost;
    } else if (M == 2 && !lost[1][1]) {
      hand(kGunnerPost, 0, 1, 1, true);
      took = kGunnerPost;
    }
    if (took >= 0) team.gunner = man[took]->index;
  } else if (!unable[kCommander]) {
    // The commander stands in only when the gunner's post has no fit man, not when a fit gunner
    // finds no weapon. Unlike that gunner, he may fall back from mount 1 to mount 0.
    bool took = false;
    if (M == 2 && !lost[1][0]) {
      hand(kCommander, 0, 1, 0, false);
      took = true;
    } else if (!lost[0][0]) {
      hand(kCommander, 0, 0, 0, true);
      took = true;
    }
    if (took) {
      team.gunner = man[kCommander]->index;
      // Now that he serves the main weapon, the commander must not be chosen as second man below.
      unable[kCommander] = true;
    }
  }

  const int second = !unable[kLoader] ? kLoader : !unable[kCommander] ? kCommander : -1;
  if (second >= 0) {
    if (M == 2 && !lost[1][1])
      hand(second, 1, 1, 1, true);
    else if (!lost[0][1])
      hand(second, 1, 0, 1, true);
  }
  if (!unable[kAssistant])
    for (int p = 0; p < 3; ++p)
      if (!lost[0][p]) {
        hand(kAssistant, 1, 0, p, true);
        break;
      }
  if (!unable[kDriver]) {
    const TeamType* tt = TeamTypeOf(side, team.forceData.teamType);
    if (!lost[0][0])
      hand(kDriver, 1, 0, 0, false);
    else if (!lost[0][1] && weaponClass(0, 1) != 12)
      hand(kDriver, 1, 0, 1, true);
    else if (M == 2 && !lost[1][1] && tt && tt->fullMen == 2)
      hand(kDriver, 1, 1, 1, false);
  }
  // Leftovers go by who sits in the post, fit or not, and only into a second slot that is still
  // empty.
  if (man[kCommander]) {
    if (M == 2 && !lost[0][1] && weaponClass(0, 1) == 12 && man[kCommander]->weapon[1] == -1)
      hand(kCommander, 1, 0, 1, false);
    if (M == 2 && !lost[1][2] && man[kCommander]->weapon[1] == -1) hand(kCommander, 1, 1, 2, false);
  }
  if (man[kDriver] && !lost[0][2] && man[kDriver]->weapon[1] == -1) hand(kDriver, 1, 0, 2, false);

  const int gunFlag = IsGunTeam(team) ? 1 : 0;
  for (int k = 0; k < 7; ++k) {
    Soldier* s = man[k];
    if (!s) continue;
    // Roles are set after the weapons are settled, and a slot that differs from the saved one sets
    // the man's action to 1.
    if (!LeadsByPost(s->data.post)) SetCrewRoleFromPost(&s->data, k, gunFlag);
    CheckCrewStation(s);
    for (int slot = 0; slot < 3; ++slot) {
      if (const WeaponInstance* w = PoolWeapon(s->weapon[slot])) net_HostSendWeapon(w);
      if (s->weapon[slot] != before[k][slot]) SetSoldierAction(s, 1);
    }
    net_HostSendSoldier(s);
  }
  // Assistants are linked only when there is a gunner to assist, and the commander only while his
  // post is exposed.
  const bool hasGunner = team.gunner != -1;
  team.assistants[0] = hasGunner && man[kLoader] ? man[kLoader]->index : int16_t{-1};
  team.assistants[2] = hasGunner && man[kCommander] && v->crewExposed[kCommander] == 1
                           ? man[kCommander]->index
                           : int16_t{-1};
  team.assistants[1] = hasGunner && man[kDriver] ? man[kDriver]->index : int16_t{-1};
  net_HostSendTeam(&team);
}

}  // namespace hf4
