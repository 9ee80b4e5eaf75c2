// Team strength, firepower, surrender and retreat: what a team is still
// worth, how hard it can hit, and the three ways out of the fight (a crew
// bailing out, a surrender, leaving the map).
#include "wargame/battle_data/team_strength.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/line_of_sight.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_data/vehicle_rules.h"
#include "wargame/battle_data/weapon_rules.h"
#include "wargame/combat/action_completion.h"
#include "wargame/combat/battle_services.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/combat/change_hooks.h"
#include "wargame/combat/combat_log.h"
#include "wargame/combat/roster_hooks.h"
#include "wargame/combat/soldier_actions.h"
#include "wargame/combat/soldier_cover.h"
#include "wargame/combat/spotting.h"
#include "wargame/combat/team_routes.h"
#include "wargame/combat/trait_checks.h"
#include "wargame/shell/services_net.h"

namespace hf4 {

namespace {

// Indexed by a post's role, 0..5. TeamStrengthValue adds the same weight to the total and, for an
// empty or unfit post, to the losses, so a missing man of role 4 costs 6 where one of role 0 costs
// 2.
constexpr int kRoleWeight[6] = {2, 4, 3, 3, 6, 4};
constexpr uint32_t kTeamLossBits = 0x00F00000u;

const TeamType* TypeOfTeam(const Team& team) { return TeamTypeOf(team.side & 1, team.forceData.teamType); }

// The command loss sits in stressFlags from bit 24 up, and the rules below treat a value of 2 or
// more as serious. AbandonVehicle writes the same field directly.
int CommandLoss(const Team& team) { return static_cast<int>((team.stressFlags & kCommandLossMask) >> 24); }

// Returns whoever holds the slot, fit or not, so callers test IsFitSoldier themselves. The slot is
// not range-checked here and must be a valid index into member.
Soldier* SlotSoldier(const Team& team, int slot) {
  return SideSoldier(team.side & 1, team.forceData.member[static_cast<size_t>(slot)]);
}

bool SlotHoldsFitMan(const Team& team, int slot) {
  const Soldier* s = SlotSoldier(team, slot);
  return s && IsFitSoldier(*s);
}

// Calls f for every fit man of the team (the roster walk, prisoners left out).
template <typename F>
void ForFitMen(const Team& team, F&& f) {
  // The cursor must start at 0 for each walk. NextTeamSoldier returns prisoners too, which is why
  // the fitness test is repeated here.
  uint8_t cursor = 0;
  while (Soldier* s = NextTeamSoldier(team, cursor))
    if (IsFitSoldier(*s)) f(*s);
}

// A non-null result may still be a free slot, since teamCount covers slots whose teamType is
// negative. Callers that need a live team test TeamInAction as well.
Team* SideTeam(int side, int index) {
  if (side < 0 || side > 1 || index < 0) return nullptr;
  auto& teams = Sides[static_cast<size_t>(side)].teams;
  const int count = std::min<int>(Sides[static_cast<size_t>(side)].teamCount, static_cast<int>(teams.size()));
  return index < count ? &teams[static_cast<size_t>(index)] : nullptr;
}

int TeamCount(int side) {
  return std::min<int>(Sides[static_cast<size_t>(side)].teamCount,
                       static_cast<int>(Sides[static_cast<size_t>(side)].teams.size()));
}

// Null covers both a missing vehicle and a type outside the table, so callers can pass
// TeamVehicle's result straight in and test once.
const VehicleType* VehicleTypeOf(const Vehicle* v) {
  if (!v || v->forceData.type < 0 || v->forceData.type >= static_cast<int>(VehicleTypes.size())) return nullptr;
  return &VehicleTypes[static_cast<size_t>(v->forceData.type)];
}

const WeaponType* WeaponTypeOf(const WeaponInstance* w) {
  if (!w || w->weaponType < 0 || w->weaponType >= static_cast<int>(WeaponTypes.size())) return nullptr;
  return &WeaponTypes[static_cast<size_t>(w->weaponType)];
}

// The rounds of kind k the man can fire from weapon slot `slot` (a
// vehicle-mounted weapon: the vehicle's rounds for its mount position).
int RoundsFor(const Soldier& s, int slot, const WeaponInstance& w, int kind) {
  // Rounds for a mounted weapon belong to the vehicle and not to the man, so the slot plays no
  // part in this branch. An index past the side's vehicles counts as no rounds.
  if (w.vehicle >= 0 && w.mount < 2 && w.position < 3) {
    const auto& vehicles = Sides[static_cast<size_t>(s.side & 1)].vehicles;
    if (w.vehicle < static_cast<int>(vehicles.size()))
      return vehicles[static_cast<size_t>(w.vehicle)].mounts[w.mount].mountAmmo[w.position][kind];
    return 0;
  }
  // Slot 4 has no ammunition count of its own and gives 0 here. SoldierWeaponValue therefore
  // accepts that slot without asking for rounds.
  return slot < 4 ? s.ammo[slot][kind] : 0;
}

// The whole buffer is zeroed and at most 25 characters are copied, so the name always ends in a
// zero. A null text gives an empty name.
void CopyName(std::array<char, 26>& to, const char* text) {
  to.fill(0);
  std::strncpy(to.data(), text ? text : "", to.size() - 1);
}

}  // namespace

const SpottingRow* TeamSpottingRow(int side, int teamIndex) {
  if (side < 0 || side > 1 || teamIndex < 0 || teamIndex >= static_cast<int>(SpottingMatrix[side].size()))
    return nullptr;
  return &SpottingMatrix[static_cast<size_t>(side)][static_cast<size_t>(teamIndex)];
}

// ---- Worth and strength.

int16_t TeamStrengthValue(const Team* teamPtr, int reduced) {
  // The result is the type's value, cut for low ammunition and then scaled by the share of weighed
  // posts still held. With posts of roles 0 and 4, no vehicle and value 100, losing the role 4 man
  // gives (8 - 6) * 100 / 8 = 25.
  if (!teamPtr) return 0;
  const Team& team = *teamPtr;
  const TeamType* type = TypeOfTeam(team);
  if (!TeamInAction(team) || !type || team.kind == 3 || team.ammoLevel == 0) return 0;
  int64_t value = team.forceData.value;
  // Ammunition of 1..50 leaves a quarter of the value, 51..101 leaves half, and 102 or more leaves
  // it whole. Zero has already returned above.
  if (team.ammoLevel <= 50)
    value /= 4;
  else if (team.ammoLevel < 102)
    value /= 2;
  // This cut comes on top of the ammunition cut: a value of 160 at ammo level 40 drops to 40 and
  // then to 10.
  if (reduced) {
    const Vehicle* v = TeamVehicle(team);
    if (IsGunTeam(team) || (IsVehicleCrew(team) && v && (v->damage & kDamageImmobilised)) || CommandLoss(team) >= 2)
      value /= 4;
  }
  int total = 0, lost = 0;
  const int full = std::clamp<int>(type->fullMen, 0, 10);
  for (int i = 0; i < full; ++i) {
    const int role = type->post[static_cast<size_t>(i)];
    if (role < 0 || role > 5) continue;
    total += kRoleWeight[role];
    if (SlotHoldsFitMan(team, i)) continue;
    // An unfilled role 2 post costs its full weight of 3 only while the team has no gunner. With a
    // gunner set the loss is just 1.
    if (role == 2)
      lost += team.gunner < 0 ? 3 : 1;
    else
      lost += kRoleWeight[role];
  }
  // A type of 255 means the team has no vehicle. Otherwise the vehicle adds 20 to the total: a
  // missing one loses all 20, while a present one loses at most 15, 5 for being immobilised and 10
  // for its main weapon.
  if (type->vehicleType != 255) {
    total += 20;
    const Vehicle* v = TeamVehicle(team);
    const VehicleType* vt = VehicleTypeOf(v);
    if (!v) {
      lost += 20;
    } else {
      if (v->damage & kDamageImmobilised) lost += 5;
      // The weapon judged is the first one of the second mount where the type has two or more
      // mounts, otherwise of the first. An unknown type also falls back to the first.
      const int mount = vt && vt->mountCount >= 2 ? 1 : 0;
      const WeaponInstance* w = PoolWeapon(v->mounts[static_cast<size_t>(mount)].mountWeapon[0]);
      if (w && w->weaponType >= 0) {
        if (w->flags & kWeaponOutOfAction)
          lost += 10;
        else if (w->flags & kWeaponBroken)
          lost += 8;
      }
    }
  }
  // A type without weighed posts has nothing to scale by.
  if (total <= 0) return 0;
  // Multiplying before dividing keeps the fraction, and the clamp must come before the cast so
  // that a large value cannot wrap in 16 bits.
  return static_cast<int16_t>(std::clamp<int64_t>((total - lost) * value / total, -32768, 32767));
}

// The strength is put on a scale where 512 is a full team before it is banded: 5 men of 10 give
// 256. A type with no men returns 0, which also keeps the division valid.
int TeamStrengthRating(const Team* team) {
  if (!team) return 0;
  const TeamType* type = TypeOfTeam(*team);
  if (!type || type->fullMen == 0) return 0;
  return ValueToAttributeBand(team->menCount * 512 / type->fullMen);
}

// Averages cover over the facing, its two neighbours and every direction the team has been fired
// on from. Facing 0 sets bits 0, 1 and 7, so at least three directions are always counted.
int TeamCoverRating(const Team* team) {
  if (!team) return 0;
  const int f = team->facing & 7;
  const uint8_t mask = static_cast<uint8_t>(team->firedOnDirections | (1u << f) | (1u << ((f + 1) & 7)) |
                                            (1u << ((f + 7) & 7)));
  int sum = 0, count = 0;
  for (int d = 0; d < 8; ++d) {
    if (!(mask & (1u << d))) continue;
    sum += CombineCoverProtection(team->protection[static_cast<size_t>(d)], team->cover[static_cast<size_t>(d)]);
    ++count;
  }
  return count >= 2 ? sum / count : sum;
}

// For a vehicle-borne team any damage bit at all counts as immobile, as does a type with zero
// acceleration. A team on foot is immobile only when it is out of action, and a null team counts
// as immobile.
bool TeamIsImmobile(const Team* team) {
  if (!team) return true;
  if (IsVehicleBorne(*team)) {
    const Vehicle* v = TeamVehicle(*team);
    const VehicleType* vt = VehicleTypeOf(v);
    return !v || v->damage != 0 || (vt && vt->acceleration == 0);
  }
  return !TeamInAction(*team);
}

bool TeamHasAmmo(const Team* team) {
  if (!team) return false;
  // A client answers from the flag held in the team and does not count rounds. Elsewhere the walk
  // stops at the first fit man who has ammunition.
  if (net_IsClient()) return team->hasAmmo != 0;
  bool found = false;
  uint8_t cursor = 0;
  while (Soldier* s = NextTeamSoldier(*team, cursor)) {
    if (!IsFitSoldier(*s)) continue;
    if (SoldierHasAmmo(s, -1)) {
      found = true;
      break;
    }
  }
  return found;
}

bool TeamCanFireSmoke(const Team* team, int tile) {
  if (!team) return false;
  uint8_t cursor = 0;
  while (Soldier* s = NextTeamSoldier(*team, cursor))
    if (IsFitSoldier(*s) && SoldierCanFireSmoke(s, -1, tile)) return true;
  return false;
}

// ---- Firepower.

int SoldierWeaponValue(const Soldier* soldier, int distance, const Team* targetTeam, int targetKind, int& plunging,
                       int slotFilter, int kindFilter) {
  // Each weapon value goes to exactly one of two results: the return value for direct fire or
  // plunging for fire from above. Both are maxima over the man's weapons, not sums, and plunging
  // is reset even when the soldier is null.
  plunging = 0;
  if (!soldier) return 0;
  const Soldier& s = *soldier;
  int16_t slope = 0;
  // Without a target team the slope stays 0, so only the weapon's fire mode can then make a shot
  // plunging. The call is made for the slope it fills in; its return value is not used.
  if (targetTeam) {
    const int eye = PointHeight(s.tile, s.subCell) + s.stance * 2;
    HeightAdvantageModifier(eye, targetTeam->position.tile, targetTeam->stance, targetTeam->position.subCell,
                            distance, slope);
  }
  int best = 0;
  for (int slot = 0; slot < 5; ++slot) {
    if (slotFilter != -1 && slot != slotFilter) continue;
    const WeaponInstance* w = PoolWeapon(s.weapon[static_cast<size_t>(slot)]);
    const WeaponType* wt = WeaponTypeOf(w);
    if (!wt || (w->flags & kWeaponOutOfAction)) continue;
    // Kind 3 is left out on purpose of the loop, so a kindFilter of 3 matches nothing and both
    // results stay 0.
    for (int kind : {0, 1, 2, 4}) {
      if (kindFilter != -1 && kind != kindFilter) continue;
      // A round already loaded counts even when the reserve for that kind is empty.
      if (!(RoundsFor(s, slot, *w, kind) > 0 || w->loadedKind == kind || slot == 4)) continue;
      const int value = WeaponValueAgainst(w->weaponType, kind, targetKind, distance);
      // A slope above 4 turns even a direct weapon's shot into a plunging one, which
      // TeamFirepowerAgainst then sets against the top armour.
      if (wt->fireMode[static_cast<size_t>(kind)] == 1 || slope > 4)
        plunging = std::max(plunging, value);
      else
        best = std::max(best, value);
    }
  }
  return best;
}

int TeamFirepowerAgainst(const Team* team, const Soldier* soldier, const Team* targetTeam, int distance,
                         int againstArmour, int slotFilter, int fromTargetDirection, int& combined, int kindFilter) {
  if (!team) {
    combined = 0;
    return 0;
  }
  const int kind = VehicleTargetKind(team, targetTeam);
  int armour = 0, topArmour = 0;
  // Armour stays 0 unless the target is rated kind 1 and the caller asked for armour, so the sums
  // below then compare against nothing.
  if (kind == 1 && againstArmour && targetTeam) {
    const Vehicle* tv = TeamVehicle(*targetTeam);
    if (tv) {
      // The direction runs from the target to the firer, because the armour that matters is on the
      // side facing the shot. Without that flag 255 is passed in place of a direction.
      const int direction = fromTargetDirection ? DirectionBetween(targetTeam->position.tile, targetTeam->position.subCell,
                                                                   team->position.tile, team->position.subCell)
                                                : 255;
      armour = VehicleArmour(tv, direction, 1);
      topArmour = VehicleArmour(tv, 8, 1);
    }
  }
  int direct = 0, plunging = 0;
  if (soldier) {
    direct = SoldierWeaponValue(soldier, distance, targetTeam, kind, plunging, slotFilter, kindFilter);
  } else {
    // The team counts for as much as its best man, not the sum of its men. Each man needs his own
    // p because SoldierWeaponValue resets it to 0 at the start.
    ForFitMen(*team, [&](Soldier& s) {
      int p = 0;
      direct = std::max(direct, SoldierWeaponValue(&s, distance, targetTeam, kind, p, slotFilter, kindFilter));
      plunging = std::max(plunging, p);
    });
  }
  // This is filled in whether or not armour was asked for, so a caller may ignore the return value
  // and use only combined, as TeamFireEffect does.
  combined = std::max(StrengthRatioChance(plunging, topArmour), StrengthRatioChance(direct, armour));
  if (!againstArmour) return std::max(direct, plunging);
  // What is left is the surplus over the armour: direct 70 becomes 90, which against armour 80
  // leaves 10. Against armour 100 nothing is left, but under order code 14 the result is still 1
  // because 100 is below 140.
  int d = direct * 9 / 7 - armour;
  if (d <= 0) d = (team->givenOrder.code == 14 && armour < direct * 2) ? 1 : 0;
  const int p = std::max(0, plunging * 9 / 7 - topArmour);
  return std::max(d, p);
}

// The result picks the value table and the armour rules for the callers: 2 without a target, 0 for
// a target on foot, and 1 or 0 for a vehicle-borne one. It depends on the firer too, so the same
// target can be kind 1 for one team and 0 for another.
int VehicleTargetKind(const Team* team, const Team* targetTeam) {
  if (!targetTeam) return 2;
  if (!IsVehicleBorne(*targetTeam)) return 0;
  const Vehicle* tv = TeamVehicle(*targetTeam);
  const VehicleType* tt = VehicleTypeOf(tv);
  if (tt) {
    // The mount count is held to 1..2 so that the index is 0 or 1, also for a type that lists no
    // mounts.
    const int last = std::clamp<int>(tt->mountCount, 1, 2) - 1;
    if (tt->armourBonus == 1 && tt->armour[last][5][1] != 0) return 1;
  }
  // A target not settled by its type still becomes kind 1 when the firer's own vehicle can
  // penetrate it at the present distance.
  if (team && IsVehicleBorne(*team) && tv) {
    const Vehicle* own = TeamVehicle(*team);
    const int distance = MapDistance(team->position.tile, team->position.subCell, targetTeam->position.tile,
                                     targetTeam->position.subCell, 1);
    if (own && VehicleBestPenetration(own, distance) > VehicleArmour(tv, 255, 1)) return 1;
  }
  return team && team->kind == 5 ? 1 : 0;
}

int TeamFireEffect(const Team* team, int tile, const Team* targetTeam, int targetTile) {
  if (!team) return 0;
  const int kind = VehicleTargetKind(team, targetTeam);
  const int distance = MapDistance(tile, 5, targetTile, 5, 1);
  int64_t result = 0;
  // Against men on foot the fit men's firepower is summed, then reduced by the target's cover on
  // the side facing the firing tile.
  if (kind == 0) {
    int64_t sum = 0;
    ForFitMen(*team, [&](Soldier& s) { sum += SoldierFirepowerAtRange(&s, distance, 0); });
    int combined = 0;
    const int f = TeamFirepowerAgainst(team, nullptr, targetTeam, distance, 0, -1, 0, combined, -1);
    const int d = DirectionBetween(targetTile, 5, tile, 5);
    const int c = targetTeam && d >= 0 && d < 10 ? targetTeam->cover[static_cast<size_t>(d)] : 0;
    const int p = targetTeam && d >= 0 && d < 10 ? targetTeam->protection[static_cast<size_t>(d)] : 0;
    // Weak fire meets the full cover, fire up to 10 above the protection meets half of it, and
    // stronger fire ignores it. With sum 100 and cover 256 the three cases give 100, 150 and 200.
    if (f < p)
      sum = sum * (512 - c) * 2 / 512;
    else if (p >= f - 10)
      sum = sum * (512 - c / 2) * 2 / 512;
    else
      sum *= 2;
    result = sum;
  } else if (kind == 1) {
    // Only combined is wanted here. The direction flag is set, so the armour is that of the side
    // facing the firing team's present position, not the given tile.
    int combined = 0;
    TeamFirepowerAgainst(team, nullptr, targetTeam, distance, 1, -1, 1, combined, -1);
    result = COM_Scale128ToAttribute(combined);
  } else {
    // Kind 2 arises only when there is no target team, so neither cover nor armour is considered.
    ForFitMen(*team, [&](Soldier& s) { result += SoldierFirepowerAtRange(&s, distance, 2); });
  }
  return static_cast<int>(std::clamp<int64_t>(result, 0, 512));
}

// Unlike TeamFirepowerAgainst this adds up the men, so the level falls as men are lost. The sum is
// capped before it is narrowed to 32 bits.
int TeamFirepowerLevel(const Team* team, int distance, int targetKind) {
  if (!team) return 0;
  int64_t sum = 0;
  ForFitMen(*team, [&](Soldier& s) { sum += SoldierFirepowerAtRange(&s, distance, targetKind); });
  return COM_ValueToBand10(static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX)));
}

void TeamFirepowerByRange(const Team* team, int targetKind, int16_t levels[6]) {
  static constexpr int kDistances[6] = {20, 30, 60, 120, 240, 480};
  for (int i = 0; i < 6; ++i) levels[i] = static_cast<int16_t>(TeamFirepowerLevel(team, kDistances[i], targetKind));
}

// Finds the nearest spotted enemy with which the soldier is in a mutual threat, preferring
// vehicle-borne teams. The starting distance of 30 is also the limit for a first choice and is
// what the caller gets back with a null result.
Team* NearestEngagedEnemyTeam(const Team* team, const Soldier* soldier, int& distance) {
  distance = 30;
  if (!team || !soldier) return nullptr;
  const SpottingRow* row = TeamSpottingRow(team->side & 1, team->index);
  if (!row) return nullptr;
  const int enemySide = (team->side & 1) ^ 1;
  Team* best = nullptr;
  for (int j = 0; j < TeamCount(enemySide) && j < static_cast<int>(row->cells.size()); ++j) {
    const SpottingCell& cell = row->cells[static_cast<size_t>(j)];
    if (!cell.spotted || cell.distance >= 40) continue;
    Team* enemy = SideTeam(enemySide, j);
    if (!enemy || !TeamInAction(*enemy)) continue;
    int combined = 0;
    // Both calls must give something: the soldier must be able to hurt the enemy team, and that
    // team must be able to hurt his.
    if (TeamFirepowerAgainst(team, soldier, enemy, cell.distance, 1, -1, 0, combined, -1) == 0) continue;
    if (TeamFirepowerAgainst(enemy, nullptr, team, cell.distance, 1, -1, 0, combined, -1) == 0) continue;
    if (IsVehicleBorne(*enemy)) {
      const int d = MapDistance(enemy->position.tile, enemy->position.subCell, soldier->tile, soldier->subCell, 0);
      // A vehicle-borne enemy displaces one on foot whatever the distance: after men at 12, a
      // vehicle at 35 is taken and distance grows to 35. From then on only a nearer vehicle can
      // replace it.
      if (d < distance || (best && !IsVehicleBorne(*best))) {
        best = enemy;
        distance = d;
      }
    } else if (!best || !IsVehicleBorne(*best)) {
      // A team on foot is measured by its nearest fit man, not by the team position.
      ForFitMen(*enemy, [&](Soldier& man) {
        const int d = MapDistance(man.tile, man.subCell, soldier->tile, soldier->subCell, 0);
        if (d < distance) {
          best = enemy;
          distance = d;
        }
      });
    }
  }
  return best;
}

namespace {

// The weapon of the team's fit men of class `weaponClass` (-1 any) with
// the kind available and the longest last band for it; ties keep the first.
WeaponInstance* BestWeapon(const Team& team, int weaponClass, int kind) {
  WeaponInstance* best = nullptr;
  int bestReach = -1;
  const bool client = net_IsClient();
  ForFitMen(team, [&](Soldier& s) {
    for (int slot = 0; slot < 4; ++slot) {
      WeaponInstance* w = PoolWeapon(s.weapon[static_cast<size_t>(slot)]);
      const WeaponType* wt = WeaponTypeOf(w);
      if (!wt || (weaponClass != -1 && wt->weaponClass != weaponClass)) continue;
      // On a client the rounds in the clip of the weapon in hand also make it available, for any
      // kind asked for.
      const bool available = RoundsFor(s, slot, *w, kind) > 0 || w->loadedKind == kind ||
                             (client && s.weaponSlot == slot && s.clipRounds != 0);
      if (!available) continue;
      const int reach = wt->bandLimit[3][kind];
      if (reach > bestReach) {
        best = w;
        bestReach = reach;
      }
    }
  });
  return best;
}

}  // namespace

// The kind is checked here because BestWeapon uses it directly as an index into the ammunition and
// band tables.
WeaponInstance* FindBestTeamWeapon(const Team* team, int weaponClass, int ammoKind) {
  if (!team || ammoKind < 0 || ammoKind >= kAmmoKinds) return nullptr;
  return BestWeapon(*team, weaponClass, ammoKind);
}

bool FindTeamWeaponRole(const Team* team, int role, int& range, int) {
  if (!team) return false;
  struct Search {
    int weaponClass, kind;
  };
  // The searches run in order and the first one that finds a weapon decides, so role 4 tries class
  // 9 with kinds 0, 2 and 4 before class 4. When nothing is found range is left as the caller set
  // it.
  std::vector<Search> searches;
  switch (role) {
    case 0: searches = {{1, 0}, {2, 0}, {3, 0}}; break;
    case 1: searches = {{7, 0}}; break;
    case 2: searches = {{8, 1}}; break;
    case 3: searches = {{5, 4}}; break;
    case 4: searches = {{9, 0}, {9, 2}, {9, 4}, {4, 2}}; break;
    case 5: searches = {{9, 1}}; break;
    case 6: searches = {{-1, 3}}; break;
    case 7: searches = {{8, 3}}; break;
    case 8: searches = {{10, 1}}; break;
    default: return false;
  }
  for (const Search& s : searches) {
    const WeaponInstance* w = BestWeapon(*team, s.weaponClass, s.kind);
    const WeaponType* wt = WeaponTypeOf(w);
    if (!wt) continue;
    // Role 4's class-9 SP search passes over a weapon of flag 0x40.
    if (role == 4 && s.weaponClass == 9 && s.kind == 4 && (wt->flags & 0x40)) continue;
    // BestWeapon chooses by the last band, but the range reported for kinds other than 1 and 3 is
    // the band before it.
    const int band = s.kind == 1 || s.kind == 3 ? 3 : 2;
    range = wt->bandLimit[band][s.kind];
    return true;
  }
  return false;
}

// ---- Leaving the fight.

Team* AbandonVehicle(Vehicle* vehicle) {
  // The vehicle passes to a holding team in a free slot, while the crew keeps its own slot and men
  // and goes on as a team on foot. The holding team is returned. Calling again returns that same
  // team, because vehicle->team then points at it.
  if (!vehicle) return nullptr;
  const int side = vehicle->side & 1;
  Team* crew = SideTeam(side, vehicle->team);
  if (vehicle->damage & kDamageAbandoned) return crew;
  if (!crew) return nullptr;
  auto& teams = Sides[static_cast<size_t>(side)].teams;
  int slot = -1;
  // A free slot is one with a negative teamType, and it may lie beyond teamCount. The count is
  // then raised so that walks over the side reach it. Without a free slot the function returns
  // before anything has changed.
  for (int i = 0; i < static_cast<int>(teams.size()); ++i)
    if (teams[static_cast<size_t>(i)].forceData.teamType < 0) {
      slot = i;
      break;
    }
  if (slot < 0) return nullptr;
  BattleSide& bs = Sides[static_cast<size_t>(side)];
  if (bs.teamCount <= slot) bs.teamCount = static_cast<int16_t>(slot + 1);
  crew = &teams[static_cast<size_t>(vehicle->team)];  // the array did not move, but read it afresh
  Team& held = teams[static_cast<size_t>(slot)];
  // The copy brings along the crew's men, leader, task and control, so these must be cleared
  // straight away or the same men would belong to two teams.
  held = *crew;
  held.index = static_cast<int16_t>(slot);
  held.forceData.member.fill(-1);
  held.formerMember.fill(-1);
  held.leader = held.gunner = -1;
  held.assistants.fill(-1);
  held.menCount = 0;
  held.currentTask = nullptr;
  held.control = nullptr;
  held.parentTeam = crew->index;
  // The damage is read before kDamageAbandoned is added below, so the state depends only on what
  // had happened to the vehicle earlier.
  held.state = vehicle->damage >= 8 ? 5 : 3;
  held.commandValue = 0;
  held.commandLevel = 0;
  held.forceData.vehicle = vehicle->index;
  // Status byte 4: the team stands by its abandoned vehicle.
  held.spottedLevel = 4;

  vehicle->damage |= kDamageAbandoned;
  vehicle->team = static_cast<int16_t>(slot);
  vehicle->crewPost.fill(-1);

  // This must be settled while the crew still has its kind and its vehicle link, because both are
  // changed further down and a gun team is recognised by them.
  const bool gun = IsGunTeam(*crew);
  PostBattleMessage(crew, Battle().shell.text(gun ? 28775 : 28774), 2, 1);
  const TeamType* type = TypeOfTeam(*crew);
  if (!gun) {
    // A crew whose name differs from its type's short name keeps it. A gun team is renamed without
    // this test.
    if (type && type->shortName == crew->forceData.name.data()) {
      const char* name = Battle().shell.text(crew->kind == 1 || crew->kind == 2 ? 28805 : 28760);
      CopyName(crew->forceData.name, name);
      CopyName(crew->displayName, name);
    }
    // The slot number doubles as the direction, so the men of slots 0..7 spread out around the
    // vehicle. A man whose step fails stays on his cell, and slots 8 and 9 are not placed.
    for (int i = 0; i < 8 && i < 10; ++i) {
      Soldier* s = SlotSoldier(*crew, i);
      if (!s || !IsFitSoldier(*s)) continue;
      int16_t tile = vehicle->position.tile;
      int8_t sub = static_cast<int8_t>(vehicle->position.subCell);
      if (StepCell(i, tile, sub, 1) == 1 && IsValidTile(tile)) {
        s->tile = tile;
        s->subCell = static_cast<uint8_t>(sub);
        OccupySubCell(tile, sub, 0, side);
      }
      SetSoldierStance(s, 0);
      SoldierActionChanged(s->index, side, BattleTime, 0);
    }
  } else {
    CopyName(crew->forceData.name, Battle().shell.text(28759));
    CopyName(crew->displayName, Battle().shell.text(28759));
  }
  // This pass covers all ten slots and gun teams as well. Weapons that belong to a vehicle are
  // released from the man and the crew, while those he carries himself stay with him.
  for (int i = 0; i < 10; ++i) {
    Soldier* s = SlotSoldier(*crew, i);
    if (!s || !IsFitSoldier(*s)) continue;
    for (int w = 0; w < 3; ++w) {
      WeaponInstance* wi = PoolWeapon(s->weapon[static_cast<size_t>(w)]);
      if (wi && wi->vehicle >= 0) {
        wi->ownerSoldier = -1;
        wi->ownerTeam = -1;
        s->weapon[static_cast<size_t>(w)] = -1;
      }
    }
    SetSoldierAction(s, 1);
  }
  // Kinds 1 and 2 become 0 and all others become 3, a kind that TeamStrengthValue rates as worth
  // nothing.
  SetTeamKind(crew, crew->kind == 1 || crew->kind == 2 ? 0 : 3);
  SetTeamControlVehicleValue(crew, 140);
  ReportTeamTaskEvent(crew, 12);
  // The old vehicle index has to be saved before the link is cleared on the next line.
  crew->originalVehicle = crew->forceData.vehicle;
  crew->forceData.vehicle = -1;
  crew->abandoned = 1;
  const int tile = FallBackPoint(crew, crew->position.tile, crew->firedOnDirections);
  PlanTeamRoute(crew, tile);
  // The old command loss is masked out first, since OR alone would mix it with the new 7. That
  // value is past the threshold of 2 used throughout these rules.
  crew->stressFlags = (crew->stressFlags & ~kCommandLossMask) | kTeamLossBits | (7u << 24);
  SetTeamOrder(crew, 15, tile, 5, nullptr, 1, 0);
  RegisterTeamWithPeer(&held);
  net_HostSendTeam(crew);
  return &held;
}

void SurrenderTeam(Team* team, int enemyTeamIndex) {
  // A team in state 2, 4 or 5 is left alone, so a repeated call does nothing. Vehicle-borne teams
  // cannot surrender this way.
  if (!team || team->state == 2 || team->state == 4 || team->state == 5 || IsVehicleBorne(*team)) return;
  for (int i = 0; i < 10; ++i) {
    Soldier* s = SlotSoldier(*team, i);
    if (s && IsFitSoldier(*s)) SurrenderSoldier(s, enemyTeamIndex, 0);
  }
  // Former members who are still fit surrender too, with no enemy team named and the last argument
  // set to 1.
  for (int i = 0; i < 10; ++i) {
    Soldier* s = SideSoldier(team->side & 1, team->formerMember[static_cast<size_t>(i)]);
    if (s && IsFitSoldier(*s)) SurrenderSoldier(s, -1, 1);
  }
  team->state = 2;
  UpdateTeamStatus(team);
  ReleaseTeamControlIfOut(team);
  PostBattleMessage(team, Battle().shell.text(28776), 1, 11);
}

int TrySurrender(Team* team, int tile, int distance) {
  if (!team || IsVehicleBorne(*team) || team->state == 2 || team->state == 4 || team->state == 5) return 0;
  const TeamType* type = TypeOfTeam(*team);
  if (type) {
    // On a roll of 0..9, category 1 goes on only with a 9, category 2 with 3 or more and category
    // 6 with 5 or more. Other categories are not held back.
    const int r = Battle().shell.random() % 10;
    if ((type->category == 1 && r < 9) || (type->category == 2 && r < 3) || (type->category == 6 && r < 5)) return 0;
  }
  const int side = team->side & 1;
  const SpottingRow* row = TeamSpottingRow(side, team->index);
  Team* enemy = row ? SideTeam(side ^ 1, row->nearestSpotted) : nullptr;
  // The nearest spotted enemy must have at least a third of the team's men: a team of 10 does not
  // yield to 2 men but may to 3.
  if (!enemy || enemy->menCount < team->menCount / 3 || enemy->state == 2) return 0;
  if (!(distance < 50 || (tile == team->position.tile && distance < 80))) return 0;
  const bool pressed = (team->stressFlags & (0x0000C000u | 0x000C0000u | 0x0000000Cu | 0x00000070u)) != 0 ||
                       team->menMorale < 128;
  // Two conditions must hold, pressure and a broken command or morale. Morale below 102 meets both
  // on its own, since it is also below 128.
  if (!pressed || !(CommandLoss(*team) >= 2 || team->menMorale < 102)) return 0;
  std::vector<Team*> near;
  for (int i = 0; i < TeamCount(side); ++i) {
    Team& other = Sides[static_cast<size_t>(side)].teams[static_cast<size_t>(i)];
    if (&other == team || !TeamInAction(other)) continue;
    const int d = MapDistance(team->position.tile, team->position.subCell, other.position.tile,
                              other.position.subCell, 0);
    if (d >= 21) continue;
    // One steady team within 20 prevents the whole surrender. That is why the neighbours are only
    // collected here and nobody surrenders until all have been checked.
    if (CommandLoss(other) < 2 || other.cohesion > 256) return 0;
    near.push_back(&other);
  }
  SurrenderTeam(team, enemy->index);
  // A vehicle-borne neighbour may be in this list, but SurrenderTeam turns it away and it fights
  // on.
  for (Team* other : near) SurrenderTeam(other, enemy->index);
  return 1;
}

// A call that still finds fit men only sends those men off and leaves the team's state alone. The
// team is marked as gone, state 4, by a call that finds none left.
void TeamLeavesMap(Team* team) {
  if (!team) return;
  bool sent = false;
  for (int i = 0; i < 10; ++i) {
    Soldier* s = SlotSoldier(*team, i);
    if (s && IsFitSoldier(*s)) {
      SoldierLeavesBattle(s);
      sent = true;
    }
  }
  if (sent) return;
  if (team->state != 1) PostBattleMessage(team, Battle().shell.text(19404), 4, 35);
  team->state = 4;
  ReportTeamTaskEvent(team, 11);
  team->control = nullptr;
}

void ComputeSideCohesion(int side) {
  if (side < 0 || side > 1) return;
  int64_t sum = 0, total = 0;
  for (int i = 0; i < TeamCount(side); ++i) {
    const Team& t = Sides[static_cast<size_t>(side)].teams[static_cast<size_t>(i)];
    if (t.forceData.teamType < 0) continue;  // a free slot
    if (t.state == 1 || t.kind == 4 || t.kind == 12) continue;
    const int weight = IsVehicleCrew(t) ? 2 : 1;
    total += weight;
    // A team out of action still adds its weight to the total, so it pulls the average down. A
    // crew with cohesion 300 beside one lost team on foot gives 600 / 3 = 200.
    if (TeamInAction(t)) sum += static_cast<int64_t>(t.cohesion) * weight;
  }
  // No team weighs in: nothing to divide by.
  const int64_t value = total > 0 ? sum / total : 0;
  // A result of 0 is stored as 1, so a valid side's cohesion is never 0 after this call.
  SideCohesion[static_cast<size_t>(side)] = value == 0 ? 1 : static_cast<int32_t>(value);
}

// Looks from the team's destination along the eight directions, up to four megatiles out, for the
// first one whose control flag for this side is 0. The mask holds every direction with such a
// megatile, and front is the nearest of them or the other side's edge when there is none.
uint8_t FindFrontDirections(const Team* team, int& front) {
  const int side = team ? team->side & 1 : 0;
  const int otherEdge = SideEdgeDirection[static_cast<size_t>(side ^ 1)];
  front = otherEdge;
  if (!team || Map.columns < 3 || Map.rows < 3 || !IsValidTile(team->destination.tile)) return 0;
  const int megaColumns = Map.columns / 3, megaRows = Map.rows / 3;
  // A megatile is 3 by 3 tiles, so a destination in tile column 7 lies in megatile column 2.
  const int column = team->destination.tile % Map.columns / 3, row = team->destination.tile / Map.columns / 3;
  uint8_t mask = 0;
  int best = 4;
  for (int i = 0; i < 8; ++i) {
    int c = column, r = row;
    for (int k = 0; k < 4; ++k) {
      c += DirectionOffsets[static_cast<size_t>(i)][0];
      r += DirectionOffsets[static_cast<size_t>(i)][1];
      if (c < 0 || r < 0 || c >= megaColumns || r >= megaRows) break;
      const size_t m = static_cast<size_t>(r * megaColumns + c);
      if (m >= Megatiles.size() || Megatiles[m].controlFlag[static_cast<size_t>(side)] != 0) continue;
      mask = static_cast<uint8_t>(mask | (1u << i));
      // The first find always counts, as k is at most 3 and best starts at 4. On equal k a front
      // already at the other side's edge stays; otherwise side 0 takes the later direction, while
      // side 1 changes only to that edge.
      if (k <= best && (front != otherEdge || k < best) && (side == 0 || k < best || i == otherEdge)) {
        front = i;
        best = k;
      }
      break;
    }
  }
  return mask;
}

bool TeamInExitZone(const Team* team, int tile) {
  if (!team || !TypeOfTeam(*team) || !IsValidTile(tile)) return false;
  bool any = false;
  for (int i = 0; i < 10; ++i) {
    const Soldier* s = SlotSoldier(*team, i);
    if (!s) continue;
    any = true;
    // A single man with health below 3 who has neither moraleState 1 nor status 6 keeps the team
    // from leaving. A team with no men at all is refused below.
    if (s->healthState < 3 && s->moraleState != 1 && s->status != 6) return false;
  }
  if (!any) return false;
  const Operation* op = CurrentOperation();
  if (!op) return false;
  int side = team->side & 1;
  const Soldier* first = SlotSoldier(*team, 0);
  // When the man in the first slot has status 6, the zone and edge of the opposite side apply.
  if (first && first->status == 6) side ^= 1;
  const EntryZone& z = op->entryZones[static_cast<size_t>(side)];
  const int column = tile % Map.columns, row = tile / Map.columns;
  if (column < z.xFrom || column > z.xTo || row < z.yFrom || row > z.yTo) return false;
  const int edge = SideEdgeDirection[static_cast<size_t>(side)];
  // For an odd edge direction the tile must also lie on the border of the map. For the others
  // being inside the zone is enough.
  if (edge == 1 || edge == 3 || edge == 5 || edge == 7)
    return column == 0 || column == Map.columns - 1 || row == 0 || row == Map.rows - 1;
  return true;
}

bool TeamExposedToThreat(const Team* team) {
  if (!team) return false;
  auto element = [](int tile, int sub) -> const ElementType* {
    const int e = ElementAt(tile, sub);
    return e >= 0 && e < static_cast<int>(ElementTypes.size()) ? &ElementTypes[static_cast<size_t>(e)] : nullptr;
  };
  auto ground = [](int tile, int sub) {
    return IsValidTile(tile) ? static_cast<int>(MapTiles[static_cast<size_t>(tile)].subCellHeight[static_cast<size_t>(sub & 15)])
                             : 0;
  };
  // The height that blocks a view is the ground, 12 for each height unit of the element, and its
  // obstacle height.
  auto top = [&](int tile, int sub) {
    const ElementType* el = element(tile, sub);
    return ground(tile, sub) + (el ? el->heightUnits * 12 + el->obstacleHeight : 0);
  };
  if (!IsVehicleBorne(*team)) {
    bool exposed = false;
    ForFitMen(*team, [&](Soldier& s) {
      if (exposed) return;
      const ElementType* el = element(s.tile, s.subCell);
      const int base = ground(s.tile, s.subCell) + (el ? el->heightUnits * 12 : 0);
      const int stance = el && (el->losFlags & kLosFoxhole) ? 0 : s.stance;
      const int eye = base + stance * 2;
      const int ownTop = base + (el ? el->obstacleHeight : 0);
      // A man hidden by his own cell is passed over. With stance 0 his eye is level with the base,
      // so even bare ground hides him; with stance 2 the eye is 4 higher and an obstacle of 4 is
      // needed, or one of 3 with cover of at least 100.
      if (ownTop >= eye || (el && (el->losFlags & kLosRaised)) ||
          (eye == ownTop + 1 && el && el->coverByStance[0] >= 100))
        return;
      for (int d = 0; d < 8 && !exposed; ++d) {
        if (!(team->inSightEnemyDirs & (1u << d))) continue;
        int16_t tile = s.tile;
        int8_t sub = static_cast<int8_t>(s.subCell);
        if (StepCell(d, tile, sub, 1) != 1 || !IsValidTile(tile)) continue;
        const int t = top(tile, sub);
        const ElementType* ne = element(tile, sub);
        // One neighbouring cell towards a seen enemy decides. Anything up to eye level leaves him
        // exposed, and a top one higher hides him only with cover of at least 100.
        if (t < eye + 1 || (t == eye + 1 && (!ne || ne->coverByStance[0] < 100))) exposed = true;
      }
    });
    return exposed;
  }
  const Vehicle* v = TeamVehicle(*team);
  const VehicleType* vt = VehicleTypeOf(v);
  int eye = PointHeight(team->position.tile, team->position.subCell) + team->stance * 2;
  if (IsGunTeam(*team) && vt && vt->sizeClass <= 1) eye -= 2;
  for (int d = 0; d < 8; ++d) {
    if (!(team->inSightEnemyDirs & (1u << d))) continue;
    int16_t tile = team->position.tile;
    int8_t sub = static_cast<int8_t>(team->position.subCell);
    bool open = true;
    // A vehicle-borne team is exposed only if all three cells in a direction are open. A step off
    // the map closes that direction.
    for (int k = 0; k < 3 && open; ++k) {
      if (StepCell(d, tile, sub, 1) != 1 || !IsValidTile(tile)) {
        open = false;
        break;
      }
      const int t = top(tile, sub);
      const ElementType* ne = element(tile, sub);
      open = t < eye || (t == eye && (!ne || ne->coverByStance[1] < 200));
    }
    if (open) return true;
  }
  return false;
}

bool TeamHasMenEngaging(const Team* team) {
  if (!team) return false;
  bool engaging = false;
  ForFitMen(*team, [&](Soldier& s) {
    // All three conditions must hold for the same man, so one man's target and another's action do
    // not add up to engaging.
    if (s.targetTeam >= 0 && s.aimCounter <= 6 && (s.handAction.code == 11 || s.handAction.code == 12))
      engaging = true;
  });
  return engaging;
}

void MoveTeamDestinationToFirer(Team* team) {
  if (!team) return;
  const Soldier* best = nullptr;
  int bestDistance = 0;
  ForFitMen(*team, [&](Soldier& s) {
    if (s.fireInfo != 4 && s.fireInfo != 5) return;
    const int d = MapDistance(s.tile, s.subCell, s.targetPoint.tile, s.targetPoint.subCell, 0);
    if (!best || d < bestDistance) {
      best = &s;
      bestDistance = d;
    }
  });
  if (!best) return;
  // The destination moves only for a team already standing on it, so a team on its way keeps its
  // goal. The man chosen is the one closest to his own target point, and the first wins a tie.
  const bool atDestination = team->position.tile == team->destination.tile &&
                             team->position.subCell == team->destination.subCell;
  if (atDestination && (best->tile != team->destination.tile || best->subCell != team->destination.subCell))
    team->destination = MapPoint{best->tile, best->subCell};
}

// ---- Codes for other subsystems.

int TeamPlannerClass(const Team* team) {
  // The order of the tests matters: order code 2 wins over a serious command loss, which in turn
  // wins over a commandValue of 0.
  if (!team) return 3;
  if (team->givenOrder.code == 2) return 4;
  if (CommandLoss(*team) >= 2) return 1;
  if (team->commandValue == 0) return 2;
  if (team->givenOrder.code == 4 || team->givenOrder.code == 11) return 0;
  return 3;
}

int TeamSymbolCode(const Team* team) {
  if (!team) return 0;
  const int kind = team->kind;
  const bool vehicle = team->forceData.vehicle >= 0;
  const TeamType* type = TypeOfTeam(*team);
  if (kind == 11) return 6;
  if (kind >= 0 && kind <= 2) return 5;
  // These kinds must be tested before the general rule for kinds above 21, or those with a vehicle
  // would get 3. Likewise category 7 comes before the gun kinds, so such a team with a vehicle
  // gets 2 and not 4.
  if ((kind >= 22 && kind <= 25) || kind == 37 || kind == 38) return 1;
  if (kind > 21 && vehicle) return 3;
  if (type && type->category == 7 && kind != 7) return 2;
  if (kind >= 13 && kind <= 21 && vehicle) return 4;
  return 0;
}

}  // namespace hf4
