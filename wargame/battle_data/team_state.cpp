// Team state and formation: where a team stands, its fit men, means,
// command, cohesion and ammunition, wounds and splits, orders and facing.
#include "wargame/battle_data/team_state.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>

#include "wargame/Tools/TBX_Resource.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/shell_links.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/combat/combat_log.h"
#include "wargame/combat/crew_roles.h"
#include "wargame/battle_data/team_strength.h"
#include "wargame/combat/change_hooks.h"
#include "wargame/combat/roster_hooks.h"
#include "wargame/combat/soldier_actions.h"
#include "wargame/combat/soldier_cover.h"
#include "wargame/combat/spotting.h"
#include "wargame/combat/value_scales.h"

namespace hf4 {

namespace {

bool IsSide(int side) { return side == 0 || side == 1; }

const TeamType* TypeOf(const Team& team) { return TeamTypeOf(team.side & 1, team.forceData.teamType); }

bool CanLead(int32_t status) { return status == 1 || status == 3 || status == 4 || status == 5; }

// The smaller of the count and the real list size, so loops up to it stay inside the vector.
int SideTeamCount(int side) {
  return std::min<int>(Sides[side].teamCount, static_cast<int>(Sides[side].teams.size()));
}

// Copies at most 25 characters into the 26-byte field; the fill before it leaves the terminator.
void SetTeamName(std::array<char, 26>& field, std::string_view name, size_t limit) {
  field.fill('\0');
  std::memcpy(field.data(), name.data(), std::min({name.size(), limit, field.size() - 1}));
}

// Set while UpdateTeamStatus refreshes the command of the side's other teams. Those refreshes can
// call UpdateTeamStatus again, and without this flag each would start a sweep of its own.
bool updatingSideCommand = false;

}  // namespace

// Gives null for a bad side or index, so callers can pass a member slot of -1 straight in. The
// pointer aims into the side's vector and does not outlast a rebuild of that list.
Soldier* SideSoldier(int side, int index) {
  if (!IsSide(side)) return nullptr;
  auto& soldiers = Sides[side].soldiers;
  if (index < 0 || index >= static_cast<int>(soldiers.size())) return nullptr;
  return &soldiers[index];
}

WeaponInstance* PoolWeapon(int index) {
  if (index < 0 || index >= static_cast<int>(WeaponPool.size())) return nullptr;
  return &WeaponPool[index];
}

Vehicle* TeamVehicle(const Team& team) {
  const int v = team.forceData.vehicle;
  auto& vehicles = Sides[team.side & 1].vehicles;
  if (v < 0 || v >= static_cast<int>(vehicles.size())) return nullptr;
  return &vehicles[v];
}

// A borne team is either a crew (kinds 1, 2 and 22 up) or a gun team (13 to 21), so the two tests
// below split this one without overlap. All three turn false once the vehicle index is negative.
bool IsVehicleBorne(const Team& team) {
  return (team.kind == 1 || team.kind == 2 || team.kind >= 13) && team.forceData.vehicle >= 0;
}

bool IsVehicleCrew(const Team& team) {
  return (team.kind == 1 || team.kind == 2 || team.kind >= 22) && team.forceData.vehicle >= 0;
}

bool IsGunTeam(const Team& team) {
  return team.kind >= 13 && team.kind <= 21 && team.forceData.vehicle >= 0;
}

bool IsFitSoldier(const Soldier& s) {
  return s.data.soldierType != -1 && s.healthState < 3 && s.status != 6 && s.status != 7 &&
         s.status != 8;
}

// Start with a cursor of 0 and call until null. The cursor already stands past the man returned.
// Status 6 is still returned here, though IsFitSoldier refuses it.
Soldier* NextTeamSoldier(const Team& team, uint8_t& cursor) {
  while (cursor < 10) {
    Soldier* s = SideSoldier(team.side & 1, team.forceData.member[cursor++]);
    if (!s || s->healthState >= 3 || s->status == 7 || s->status == 8) continue;
    return s;
  }
  cursor = 10;
  return nullptr;
}

// Clears the whole entry and leaves team type -1, which marks it as free for SplitSoldierFromTeam.
// The position has just been zeroed, so the four orders point at tile 0.
void ResetTeam(int index, int side) {
  if (!IsSide(side)) return;
  auto& teams = Sides[side].teams;
  if (index < 0 || index >= static_cast<int>(teams.size())) return;
  Team& t = teams[index];
  std::memset(static_cast<void*>(&t), 0, sizeof t);
  t.index = static_cast<int16_t>(index);
  t.side = static_cast<int8_t>(side);
  SetTeamName(t.forceData.name, "Unknown", 25);
  t.displayName = t.forceData.name;
  t.forceData.teamType = -1;
  t.kind = -1;
  t.state = -1;
  t.leader = t.gunner = -1;
  t.assistants.fill(-1);
  t.followedTeam = -1;
  t.forceData.member.fill(-1);
  t.formerMember.fill(-1);
  t.parentTeam = -1;
  t.originalVehicle = -1;
  t.forceData.vehicle = -1;
  t.wantedFacing = 255;
  t.commanderRank = 255;
  for (OrderRecord* order : {&t.givenOrder, &t.executingOrder, &t.currentOrder, &t.previousOrder}) {
    *order = OrderRecord{};
    order->code = 11;
    order->tile = t.position.tile;
    order->subCell = t.position.subCell;
    order->targetTeam = -1;
  }
}

void ResetNamedEntry(ForceTeamRecord* record) {
  if (!record) return;
  ForceTeamRecord& r = *record;
  SetTeamName(r.name, "Unknown", 25);
  r.teamType = -1;
  r.member.fill(-1);
  r.vehicle = -1;
  r.meanMorale = r.meanExperience = r.meanBaseMorale = 0;
  r.value = 0;
  r.leftMap = 0;
}

// Kinds 0 to 2 get levels 5 to 8 and other kinds 1 to 4, so a leader of the first group outweighs
// any of the second in UpdateTeamCommand. Rank 4 gives level 6 in the first and 3 in the second.
// No leader gives 0.
uint8_t CommandLevelFromRank(int teamKind, const Soldier* leader) {
  if (!leader) return 0;
  const int rank = leader->data.rank;
  if (teamKind >= 0 && teamKind <= 2) {
    if (rank < 4) return 5;
    if (rank < 6) return 6;
    if (rank < 8) return 7;
    return 8;
  }
  if (rank < 3) return 1;
  if (rank == 3) return 2;
  if (rank == 4) return 3;
  return 4;
}

// A team stands where its vehicle stands, or else at the place of one of its men, so the point is
// one a man really occupies and not a bare average. With nobody on a valid tile the old position
// stays.
void UpdateTeamPosition(Team* teamPtr) {
  if (!teamPtr) return;
  Team& team = *teamPtr;
  MapPoint point = team.position;
  if (IsVehicleBorne(team)) {
    if (const Vehicle* v = TeamVehicle(team)) point = MapPoint{v->position.tile, v->position.subCell};
  } else {
    // Rosters are built before the battle's map is read: no map, no point.
    if (Map.columns <= 0) return;
    struct Counted {
      Soldier* man;
      int x, y;
    };
    std::array<Counted, 10> counted{};
    int n = 0, weight = 0;
    long sumX = 0, sumY = 0;
    bool status4 = false;
    uint8_t cursor = 0;
    while (Soldier* s = NextTeamSoldier(team, cursor)) {
      if (s->moraleState < 4 || !IsValidTile(s->tile)) continue;
      // Leader and gunner pull the centre twice as hard. With the leader at x 10 and two men at 14
      // and 20 in one row, the centre is 54 / 4 = 13, and the man at 14 gives the position.
      const int w = (s->index == team.leader || s->index == team.gunner) ? 2 : 1;
      const int x = GlobalSubX(s->tile, s->subCell), y = GlobalSubY(s->tile, s->subCell);
      counted[n++] = {s, x, y};
      sumX += static_cast<long>(w) * x;
      sumY += static_cast<long>(w) * y;
      weight += w;
      if (s->status == 4) status4 = true;
    }
    // When no man has a morale state of 4 or more, the first one on a valid tile stands for the
    // team. This also keeps the weight from being zero in the division below.
    if (n == 0) {
      cursor = 0;
      Soldier* first = NextTeamSoldier(team, cursor);
      while (first && !IsValidTile(first->tile)) first = NextTeamSoldier(team, cursor);
      if (!first) return;
      const int x = GlobalSubX(first->tile, first->subCell), y = GlobalSubY(first->tile, first->subCell);
      counted[n++] = {first, x, y};
      sumX = x;
      sumY = y;
      weight = 1;
      status4 = first->status == 4;
    }
    const long cx = sumX / weight, cy = sumY / weight;
    const Counted* best = &counted[0];
    // With a status 4 man among those counted, the first counted man is used instead of the
    // nearest to the centre.
    if (!status4) {
      long bestDistance = -1;
      for (int i = 0; i < n; ++i) {
        const long d = std::labs(counted[i].x - cx) + std::labs(counted[i].y - cy);
        if (bestDistance < 0 || d < bestDistance) {
          bestDistance = d;
          best = &counted[i];
        }
      }
    }
    if (Map.columns <= 0 || best->x < 0 || best->y < 0) return;
    // Tiles are four sub-cells wide and high. On a map of 100 columns, point (14, 9) is tile 2 *
    // 100 + 3 = 203 and sub-cell 1 * 4 + 2 = 6.
    point.tile = static_cast<int16_t>((best->y / 4) * Map.columns + best->x / 4);
    point.subCell = static_cast<uint8_t>((best->y % 4) * 4 + best->x % 4);
  }
  const bool changed = point.tile != team.position.tile || point.subCell != team.position.subCell;
  team.position = point;
  if (changed && (team.state == 0 || team.state == 1) && team.forceData.teamType != -1 && team.control) {
    SyncTeamControl(&team);
    TeamMoved(&team);
  }
}

// Recomputes stance, cover, means, state and command from the men. It and UpdateTeamCommand call
// each other; the exchange ends because UpdateTeamCommand returns as soon as the command value
// stays the same.
void UpdateTeamStatus(Team* teamPtr) {
  if (!teamPtr) return;
  Team& team = *teamPtr;
  if (team.kind < 0) {
    SetErrorText(FormatResText(28769, std::to_string(team.index)));
    return;
  }
  const int side = team.side & 1;
  const bool borne = IsVehicleBorne(team);
  Vehicle* vehicle = TeamVehicle(team);
  std::array<int64_t, 10> cover{}, protection{};
  int64_t experience = 0, morale = 0, stress = 0;
  int counted = 0, gone = 0, stance = 0;
  for (int16_t m : team.forceData.member) {
    const Soldier* s = SideSoldier(side, m);
    if (!s || s->data.soldierType == -1 || s->healthState >= 3 || s->status == 8) continue;
    for (int d = 0; d < 10; ++d) {
      cover[d] += s->cover[d];
      protection[d] += s->protection[d];
    }
    experience += s->data.experience;
    morale += s->morale;
    stress += s->stress;
    ++counted;
    // Men with status 7 still count in the means and the cover, but are taken off the team's
    // number of men at the end.
    if (s->status == 7) ++gone;
    stance = std::max<int>(stance, s->stance);
  }
  team.stance = static_cast<uint8_t>(stance);
  if (borne) team.stance = IsGunTeam(team) ? 1 : 2;

  for (int d = 0; d < 10; ++d) {
    if (borne && vehicle) {
      team.cover[d] = vehicle->cover[d];
      team.protection[d] = vehicle->protection[d];
    } else {
      team.cover[d] = counted ? static_cast<int32_t>(cover[d] / counted) : 0;
      team.protection[d] = counted ? static_cast<int32_t>(protection[d] / counted) : 0;
    }
  }
  constexpr uint32_t kExposedBits = 0x000C0000u;
  // MarkTeamUnderFire sets these bits when cover is below 100. They are cleared here once no
  // direction the team was fired on from has such thin cover; a mask of 5, for example, checks
  // directions 0 and 2. The test needs the real cover, so it comes before the 300 added below.
  if (team.stressFlags & kExposedBits) {
    bool exposed = false;
    for (int d = 0; d < 8; ++d)
      if ((team.firedOnDirections & (1u << d)) && team.cover[d] < 100) exposed = true;
    if (!exposed) team.stressFlags &= ~kExposedBits;
  }
  if (team.state > 1 || team.forceData.teamType == -1)
    for (int32_t& c : team.cover) c = MoraleAdd(c, 300);

  // State 5 follows when nobody is left to count or the team's vehicle has damage above 7. The
  // stored means and direction masks are cleared with it, as no later branch would refresh them.
  if (counted == 0 || (borne && vehicle && vehicle->damage > 7)) {
    team.state = 5;
    team.spottedLevel = 2;
    team.menExperience = team.menMorale = team.menStress = 0;
    team.firedOnDirections = 0;
    team.spottedEnemyDirs = 0;
  } else if (gone == counted) {
    TeamLeavesMap(&team);
  } else {
    team.menExperience = static_cast<int32_t>(experience / counted);
    team.menMorale = static_cast<int32_t>(morale / counted);
    team.menStress = static_cast<int32_t>(stress / counted);
    // The team's own level is the starting value in UpdateTeamCommand, so it has to be set first.
    team.commandLevel = CommandLevelFromRank(team.kind, SideSoldier(side, team.leader));
    UpdateTeamCommand(&team);
    // Before the battle, a change in this team can alter whom its leader reaches, so the side's
    // other state 0 teams are refreshed as well.
    if (PreBattle && !updatingSideCommand) {
      updatingSideCommand = true;
      for (int i = 0; i < SideTeamCount(side); ++i) {
        Team& other = Sides[side].teams[i];
        if (&other != &team && other.state == 0 && other.forceData.teamType != -1)
          UpdateTeamCommand(&other);
      }
      updatingSideCommand = false;
    }
  }
  team.menCount = static_cast<int16_t>(counted - gone);
}

// The command value is the highest level that reaches the team: its own, or that of a leader whose
// radius covers it. With own level 2, a level 6 leader in range gives 6, and a level 5 leader
// found later changes nothing.
void UpdateTeamCommand(Team* teamPtr) {
  if (!teamPtr) return;
  Team& team = *teamPtr;
  const int side = team.side & 1;
  team.commanderRank = 255;
  int32_t value = 0;
  if (team.state <= 1 && team.forceData.teamType != -1) {
    // A team in state 1, such as one split off, has no level of its own and depends on other
    // leaders. Kind 3 is the reverse: it skips the search and keeps its own.
    value = team.state == 1 ? 0 : team.commandLevel;
    const bool crew = IsVehicleCrew(team);
    if (team.kind != 3) {
      for (int i = 0; i < SideTeamCount(side); ++i) {
        const Team& giver = Sides[side].teams[i];
        if (giver.state != 0 || giver.forceData.teamType == -1) continue;
        const Soldier* leader = SideSoldier(side, giver.leader);
        if (!leader) continue;
        const bool canGive = crew ? (leader->status == 4 || leader->status == 5)
                                  : (leader->status == 1 || leader->status == 4);
        // The upper limit of 8 protects the radius table lookup below.
        if (!canGive || giver.commandLevel <= value || giver.commandLevel > 8) continue;
        const int distance = MapDistance(giver.position.tile, giver.position.subCell,
                                         team.position.tile, team.position.subCell, 0);
        if (distance <= CommandRadiusByRating[giver.commandLevel]) {
          value = giver.commandLevel;
          team.commanderRank = static_cast<uint8_t>(leader->data.rank);
        }
      }
    }
    if (const Operation* op = CurrentOperation();
        op && WinterHalvesCommand(*op, team) && value > 1)
      value /= 2;
  }
  if (value == team.commandValue || team.kind < 0) return;
  // Stored before the UpdateTeamStatus call at the end. That call comes back here, finds the same
  // value and stops; storing it later would let the two call each other without end.
  team.commandValue = value;
  const bool best = value > team.bestCommandValue;
  uint8_t cursor = 0;
  while (Soldier* s = NextTeamSoldier(team, cursor)) {
    // Morale is rebuilt from the battle's base plus 30 per command step, not adjusted from its
    // present value, so gains and losses since the last change of command are dropped. Going from
    // 2 to 4 gives base plus 120, not another 120 on top.
    s->morale = MoraleAdd(s->battleBaseMorale, value * 30);
    if (best) s->stateCounters = 0;
  }
  if (best) {
    team.stressFlags &= ~0x0F000000u;
    team.bestCommandValue = value;
  }
  UpdateTeamStatus(&team);
}

// Gives a level from 0 to 512, where 512 is the full stock of the team's type. On the way it also
// refreshes ammoLevel of each man of a team on foot, so the call is more than a query.
int TeamAmmoLevel(const Team* teamPtr) {
  if (!teamPtr) return 0;
  const Team& team = *teamPtr;
  const TeamType* type = TypeOf(team);
  // Counts bursts, not rounds. Three spare loads of 8 with 5 rounds in the weapon make 29, or 9
  // bursts of 3. Loaded rounds count just for the kind that is loaded, and a burst size of 0 gives
  // none.
  auto shots = [](const WeaponInstance& w, int stock, int kind) -> int64_t {
    const WeaponType& wt = WeaponTypes[w.weaponType];
    const int64_t loaded = kind == w.loadedKind ? w.rounds : 0;
    return wt.roundsPerBurst == 0
               ? 0
               : (static_cast<int64_t>(stock) * wt.roundsPerLoad + loaded) / wt.roundsPerBurst;
  };
  auto working = [](int index) -> const WeaponInstance* {
    const WeaponInstance* pooled = PoolWeapon(index);
    if (!pooled) return nullptr;
    const WeaponInstance& w = *pooled;
    if (w.weaponType < 0 || w.weaponType >= static_cast<int>(WeaponTypes.size())) return nullptr;
    if (w.flags & (kWeaponBroken | kWeaponOutOfAction)) return nullptr;
    return &w;
  };
  static constexpr int kCountedKinds[] = {0, 1, 2, 4};
  int64_t points = 0;
  if (IsVehicleBorne(team)) {
    const Vehicle* v = TeamVehicle(team);
    const int type = v ? static_cast<uint8_t>(v->forceData.type) : 255;
    if (v && type < static_cast<int>(VehicleTypes.size())) {
      const VehicleType& vt = VehicleTypes[type];
      for (int m = 0; m < std::min<int>(vt.mountCount, 2); ++m)
        for (int p = 0; p < 3; ++p) {
          const WeaponInstance* w = working(v->mounts[m].mountWeapon[p]);
          if (!w) continue;
          int64_t sum = 0;
          for (int k : kCountedKinds) sum += shots(*w, v->mounts[m].mountAmmo[p][k], k);
          // The main weapon weighs fifty times as much, so a vehicle's level mostly follows its
          // main ammunition.
          if (m == vt.mainMount && p == vt.mainPosition) sum *= 50;
          points += sum;
        }
    }
  } else {
    int men = 0;
    uint8_t cursor = 0;
    while (Soldier* s = NextTeamSoldier(team, cursor)) {
      ++men;
      int64_t own = 0;
      for (int slot = 0; slot < 4; ++slot) {
        const WeaponInstance* w = working(s->weapon[slot]);
        if (!w) continue;
        // Each kind's count is scaled on its own, so a third is taken (and
        // truncated) per kind, not of the slot's total.
        int64_t sum = 0;
        for (int k : kCountedKinds) {
          // Slot 3 has no bursts: each item counts as 3.
          int64_t count = slot == 3 ? int64_t{s->ammo[3][k]} * 3 : shots(*w, s->ammo[slot][k], k);
          if (slot == 0) count *= 20;
          if (slot == 2) count /= 3;
          sum += count;
        }
        if (WeaponTypes[w->weaponType].weaponClass == 8) sum *= 2;
        own += sum;
      }
      const int t = s->data.soldierType;
      const int full = t >= 0 && t < static_cast<int>(SoldierTypes.size()) ? SoldierTypes[t].fullAmmo : 0;
      s->ammoLevel = full > 0 ? static_cast<int32_t>(std::min<int64_t>(512, own * 512 / full)) : 0;
      points += own;
    }
    // Missing men are credited with the average of those present, so losses alone do not lower the
    // level. Five men of ten with 1000 points count as 2000.
    if (type && men > 0) points += (type->fullMen - men) * points / men;
  }
  if (points < 0 || points > 15000) points = 15000;
  const int full = type ? type->fullAmmo : 0;
  return full > 0 ? static_cast<int32_t>(std::min<int64_t>(512, points * 512 / full)) : 0;
}

// Boils morale, experience, stress, command and ammunition down to one value from 0 to 511. It
// reads commandValue, so UpdateTeamStatus should run before it, as the callers in this file do.
void UpdateTeamCohesion(Team* teamPtr) {
  if (!teamPtr) return;
  Team& team = *teamPtr;
  const int side = team.side & 1;
  // 64-bit sums: a stored soldier's attributes can hold any value.
  int64_t morale = 0, experience = 0, stress = 0, states = 0, count = 0;
  for (int j = 0; j < 10; ++j) {
    if (const Soldier* s = SideSoldier(side, team.forceData.member[j])) {
      if (IsFitSoldier(*s)) {
        morale += s->morale;
        experience += s->data.experience;
        stress += s->stress;
        states += s->moraleState - 4;
      }
      // Sums take in fit men, but the divisor also counts the fallen and those split off, so
      // losses pull the means down. Four fit men at morale 300 and one fallen give 1200 / 5 = 240.
      if (s->status != 7) ++count;
    }
    if (team.formerMember[j] != -1) ++count;
  }
  auto mean = [count](int64_t sum) {
    return count == 0 ? int32_t{0} : static_cast<int32_t>(std::clamp<int64_t>(sum / count, INT32_MIN, INT32_MAX));
  };
  const int32_t meanMorale = mean(morale), meanExperience = mean(experience), meanStress = mean(stress);

  const int32_t before = team.ammoLevel;
  team.ammoLevel = TeamAmmoLevel(&team);
  // The message goes out on the way down past 128, not on each update below it, which is why the
  // old level is kept.
  if (before > 128 && team.ammoLevel < 128 && team.givenOrder.code == 14)
    PostBattleMessage(&team, GetResString(28011), 4, 23);

  int64_t cohesion = MoraleAdd(meanMorale, meanExperience);
  // Moves the team half way to its side's cohesion: 400 against a side value of 200 becomes 300.
  cohesion += (int64_t{SideCohesion[side]} - cohesion) / 2;
  cohesion = MoraleAdd(static_cast<int32_t>(cohesion), -(team.penaltyValue / 2));
  cohesion += states * 20 - meanStress / 5;
  cohesion += int64_t{team.commandValue} * 30;
  const Soldier* leader = SideSoldier(side, team.leader);
  if (leader && IsFitSoldier(*leader)) cohesion += leader->data.leadership / 5;
  // Below half stock the loss grows with the shortage: level 200 costs 56, and an empty team loses
  // 256.
  if (team.ammoLevel < 256) cohesion += (team.ammoLevel * 2 - 512) / 2;
  team.cohesion = static_cast<int32_t>(std::clamp<int64_t>(cohesion, 0, 511));
}

void ReplaceTeamLeader(Team* teamPtr, int32_t fallenLeadership, int32_t fallenHealth) {
  if (!teamPtr) return;
  Team& team = *teamPtr;
  const int side = team.side & 1;
  // The worse the leader's fate, the larger the share of his leadership taken from the men's
  // morale. A leadership of 320 costs each man 10 at health 2, 20 at health 3 and 40 otherwise.
  const int divisor = fallenHealth == 2 ? 32 : fallenHealth == 3 ? 16 : 8;
  Soldier* best = nullptr;
  for (int16_t m : team.forceData.member) {
    Soldier* s = SideSoldier(side, m);
    if (!s) continue;
    s->morale = MoraleAdd(s->morale, -(fallenLeadership / divisor));
    // Equal ranks keep the man in the earlier slot. If nobody qualifies, the leader stays as the
    // caller left it, so WoundSoldier clears it first.
    if (IsFitSoldier(*s) && CanLead(s->status) && (!best || s->data.rank > best->data.rank)) best = s;
  }
  if (best) team.leader = best->index;
}

// Puts the man in the slot his teamSlot names, whatever that slot held, and then refreshes
// everything that depends on the team's men: weapon crew, position, status and, last, cohesion.
void AddSoldierToTeam(Team* teamPtr, Soldier* soldier) {
  if (!teamPtr || !soldier) return;
  Team& team = *teamPtr;
  Soldier& s = *soldier;
  const int slot = s.teamSlot < 10 ? s.teamSlot : 0;
  team.forceData.member[slot] = s.index;
  s.team = team.index;
  const Soldier* leader = SideSoldier(team.side & 1, team.leader);
  // A newcomer takes over from a present leader when his rank is strictly higher.
  if (CanLead(s.status) && (!leader || s.data.rank > leader->data.rank)) team.leader = s.index;
  // He joins the route two points ahead of the team but not past its end: index 3 of a 10-point
  // route gives 5, index 9 gives 10.
  s.waypoint = team.routeLength > 0
                   ? static_cast<int16_t>(std::min<int>(team.routeLength, team.routeIndex + 2))
                   : int16_t{0};
  AssignTeamWeaponCrew(&team, -1);
  UpdateTeamPosition(&team);
  UpdateTeamStatus(&team);
  UpdateTeamCohesion(&team);
}

// Moves the first man found. His teamSlot is unchanged, so back in his old team he takes his
// former place and the formerMember note there is cleared. A giving team with no men left is
// reset, which frees its entry.
void TransferFirstSoldier(Team* toPtr, Team* fromPtr) {
  if (!toPtr || !fromPtr) return;
  Team& toTeam = *toPtr;
  Team& fromTeam = *fromPtr;
  for (int j = 0; j < 10; ++j) {
    Soldier* s = SideSoldier(fromTeam.side & 1, fromTeam.forceData.member[j]);
    if (!s) continue;
    // Taken out before AddSoldierToTeam runs, so that he is not listed in two teams while their
    // values are recomputed.
    fromTeam.forceData.member[j] = -1;
    --fromTeam.menCount;
    AddSoldierToTeam(&toTeam, s);
    const int slot = s->teamSlot < 10 ? s->teamSlot : 0;
    if (toTeam.formerMember[slot] == s->index) toTeam.formerMember[slot] = -1;
    break;
  }
  const bool empty = std::all_of(fromTeam.forceData.member.begin(), fromTeam.forceData.member.end(),
                                 [&](int16_t m) { return SideSoldier(fromTeam.side & 1, m) == nullptr; });
  if (empty) ResetTeam(fromTeam.index, fromTeam.side);
}

// Call it after the man's health state has been raised to 3 or more: the count of men left relies
// on NextTeamSoldier passing over him.
void RemoveFallenSoldier(Team* teamPtr, Soldier* soldier) {
  if (!teamPtr || !soldier) return;
  Team& team = *teamPtr;
  Soldier& fallen = *soldier;
  const int side = team.side & 1;
  auto& teams = Sides[side].teams;
  uint8_t cursor = 0;
  int men = 0;
  while (NextTeamSoldier(team, cursor)) ++men;

  if (men == 0) {  // he was the team's only man
    // A split-off team hands its fallen man back to the team he came from. A team without a parent
    // instead draws one man from each team that was split off from it.
    if (team.parentTeam >= 0 && team.parentTeam < static_cast<int>(teams.size())) {
      TransferFirstSoldier(&teams[team.parentTeam], &team);
    } else {
      for (int i = 0; i < SideTeamCount(side); ++i)
        if (teams[i].parentTeam == team.index && &teams[i] != &team)
          TransferFirstSoldier(&team, &teams[i]);
    }
  } else {
    if (!IsVehicleBorne(team)) AssignTeamWeaponCrew(&team, -1);
    for (int16_t m : team.forceData.member) {
      Soldier* s = SideSoldier(side, m);
      // The shock is shared among the men left: leadership 140 with four men adds 60 to each. The
      // fewer remain, the harder the loss hits.
      if (s) s->shock = MoraleAdd(s->shock, (fallen.data.leadership + 100) / men);
    }
    if (!IsVehicleBorne(team)) {
      for (int16_t m : team.forceData.member) {
        Soldier* s = SideSoldier(side, m);
        if (!s || s == &fallen || !IsFitSoldier(*s)) continue;
        // Weapons are passed on slot by slot, in the order of the member list. A man with the same
        // type of weapon takes one unit of each kind, so two units among three men reach the first
        // two. A man with an empty slot takes the weapon and all ammunition still left for it.
        for (int slot = 0; slot < 4; ++slot) {
          const int fw = fallen.weapon[slot];
          if (fw < 0 || fw >= static_cast<int>(WeaponPool.size())) continue;
          const int own = s->weapon[slot];
          if (own >= 0 && own < static_cast<int>(WeaponPool.size())) {
            if (WeaponPool[own].weaponType != WeaponPool[fw].weaponType) continue;
            for (int k = 0; k < kAmmoKinds; ++k)
              if (fallen.ammo[slot][k] > 0) {
                --fallen.ammo[slot][k];
                ++s->ammo[slot][k];
              }
          } else if (own < 0) {
            s->weapon[slot] = static_cast<int16_t>(fw);
            // Slot and pool owner change together, so the weapon has one holder and the next man
            // in the loop cannot take it again.
            fallen.weapon[slot] = -1;
            WeaponPool[fw].ownerSoldier = s->index;
            for (int k = 0; k < kAmmoKinds; ++k) {
              s->ammo[slot][k] = static_cast<int16_t>(s->ammo[slot][k] + fallen.ammo[slot][k]);
              fallen.ammo[slot][k] = 0;
            }
          }
        }
      }
    }
  }
  if (!IsVehicleCrew(team)) VacateSubCell(fallen.tile, fallen.subCell, 0);
  if (IsVehicleBorne(team)) {
    // One fit man at any crew post keeps the vehicle going, and the posts are then filled anew.
    // Without one, the vehicle is marked destroyed and the team goes to state 5.
    bool crewed = false;
    if (Vehicle* v = TeamVehicle(team))
      for (int16_t post : v->crewPost)
        if (const Soldier* s = SideSoldier(side, post); s && IsFitSoldier(*s)) crewed = true;
    if (crewed) {
      ReassignVehicleCrew(&team);
    } else {
      if (Vehicle* v = TeamVehicle(team)) v->damage |= kDamageDestroyed;
      team.state = 5;
    }
  }
  // The cursor was used up by the count at the top, so it is set back before asking again whether
  // anyone is left.
  cursor = 0;
  if (!NextTeamSoldier(team, cursor)) {
    for (auto& row : team.firepower)
      for (int16_t& f : row) f = 0;
    team.commandValue = 0;
    ReleaseTeamControlIfOut(&team);
    PlayCombatSoundCue(38, &team);
  }
}

// Health can just get worse here, and from 3 on it is final. True is returned when this wound puts
// a fit man out; a lighter wound, or a man already unfit for duty, gives false even though his
// health changes.
bool WoundSoldier(Team* teamPtr, Soldier* soldier, int newHealth, Soldier* reporter) {
  (void)reporter;
  if (!teamPtr || !soldier) return false;
  Team& team = *teamPtr;
  Soldier& s = *soldier;
  if (s.healthState >= 3 || newHealth <= s.healthState) return false;
  // Read before the health changes, since afterwards the test would fail for each man put out.
  const bool wasFit = IsFitSoldier(s);
  if (newHealth == 4) {
    s.suppressionState = 1;
    s.moraleState = 4;
  } else if (newHealth == 3) {
    s.suppressionState = 4;
    s.moraleState = 2;
  }
  // He is out before his successor is chosen, or the choice, which takes the
  // best ranked fit man, would fall on him again.
  s.healthState = newHealth;
  if (newHealth >= 3 && team.leader == s.index && s.data.rank >= 2) {
    // Cleared so that the team has no leader, instead of the fallen one, if ReplaceTeamLeader
    // finds nobody fit.
    team.leader = -1;
    ReplaceTeamLeader(&team, s.data.leadership, newHealth);
    const int rank = s.data.rank;
    // The cue follows the fallen leader's rank: 15 from rank 8, 14 for 6 and 7, 13 for 3 to 5, and
    // 12 for rank 2.
    const int cue = rank >= 8 ? 15 : rank >= 6 ? 14 : rank >= 3 ? 13 : 12;
    const std::string text = FormatResText(newHealth == 4 ? 28770 : 28771, s.data.name.data());
    PostBattleMessage(&team, text.c_str(), 0, cue);
    ReportTeamTaskEvent(&team, 2);
  }
  // Health 2 costs 80 and health 3 costs 120; health 4 leaves nothing.
  s.data.physical = newHealth == 4 ? 0 : MoraleAdd(s.data.physical, -(newHealth * 40));
  bool putOut = false;
  if (newHealth >= 3 && wasFit) {
    s.stance = 0;
    team.stressFlags |= 0x00F00000u;
    RemoveFallenSoldier(&team, &s);
    const int megatile = MegatileOfTile(s.tile);
    if (megatile >= 0 && megatile < static_cast<int>(Megatiles.size()))
      ++Megatiles[megatile].count[s.side & 1];
    // The loss of a higher rank marks the area as more dangerous: rank 4 adds (4 + 10) * 5 = 70.
    AddMegatileThreat(s.tile, static_cast<int16_t>((s.data.rank + 10) * 5), 1, 8, 1, s.side & 1);
    s.weaponSlot = -1;
    putOut = true;
  }
  if (newHealth >= 3) {
    if (!IsVehicleCrew(team)) SoldierFell(&s, newHealth, BattleTime + 3, 0);
    if (wasFit) SyncTeamControl(&team);
  }
  return putOut;
}

// Makes a one-man team of the soldier with a copy of the old team's orders and route, so he
// carries on with the same task. Returns null when no team entry is free.
Team* SplitSoldierFromTeam(Team* teamPtr, Soldier* soldier) {
  if (!teamPtr || !soldier) return nullptr;
  Team& team = *teamPtr;
  Soldier& s = *soldier;
  const int side = team.side & 1;
  if (s.index == team.gunner || s.index == team.assistants[0] || s.index == team.assistants[2]) {
    if (s.index == team.gunner) team.gunner = -1;
    if (s.index == team.assistants[0]) team.assistants[0] = -1;
    if (s.index == team.assistants[2]) team.assistants[2] = -1;
    AssignTeamWeaponCrew(&team, s.index);
  }
  if (s.index == team.assistants[1]) team.assistants[1] = -1;
  if (s.index == team.leader) team.leader = -1;
  const int slot = s.teamSlot < 10 ? s.teamSlot : 0;
  team.forceData.member[slot] = -1;
  // His old team remembers him under the same slot, which lets TransferFirstSoldier or
  // ReuniteTeamMembers put him back. Until then UpdateTeamCohesion still counts him in the
  // divisor.
  team.formerMember[slot] = s.index;

  auto& teams = Sides[side].teams;
  Team* fresh = nullptr;
  for (Team& candidate : teams)
    if (candidate.forceData.teamType == -1) {
      fresh = &candidate;
      break;
    }
  if (!fresh) return nullptr;
  ResetTeam(fresh->index, side);
  Team& t = *fresh;
  t.forceData.member[slot] = s.index;
  t.forceData.teamType = team.forceData.teamType;
  t.kind = team.kind;
  t.state = s.status == 6 ? 2 : 1;
  t.spottedLevel = s.statusByte;
  SetTeamName(t.forceData.name, FormatResText(28772, team.forceData.name.data()), 24);
  t.displayName = t.forceData.name;
  t.stressFlags = team.stressFlags;
  t.flags = team.flags;
  t.penaltyValue = team.penaltyValue;
  t.givenOrder = team.givenOrder;
  t.executingOrder = team.executingOrder;
  t.currentOrder = team.currentOrder;
  t.destination = team.destination;
  t.routeLength = team.routeLength;
  t.route = team.route;
  t.menCount = 1;
  t.parentTeam = team.index;
  s.team = t.index;
  // Raised before the updates below, because the command and side sweeps look no further than this
  // count.
  if (Sides[side].teamCount <= t.index) Sides[side].teamCount = static_cast<int16_t>(t.index + 1);

  UpdateTeamPosition(&t);
  UpdateTeamStatus(&t);
  UpdateTeamCohesion(&t);
  static constexpr int kReferenceDistances[6] = {20, 30, 60, 120, 240, 480};
  // Both kinds of firepower are reckoned at six distances, summed over the team's men and stored
  // as bands. The new team needs its own table, as ResetTeam left it zero.
  for (int kind = 0; kind < 2; ++kind)
    for (int i = 0; i < 6; ++i) {
      int32_t sum = 0;
      uint8_t cursor = 0;
      while (Soldier* man = NextTeamSoldier(t, cursor))
        sum += SoldierFirepowerAtRange(man, kReferenceDistances[i], kind);
      t.firepower[kind][i] = static_cast<int16_t>(COM_ValueToBand10(sum));
    }
  RegisterTeamWithPeer(&t);
  // The old team is refreshed last: it has lost a man, and its centre, means and command may
  // differ now.
  UpdateTeamPosition(&team);
  UpdateTeamStatus(&team);
  UpdateTeamCohesion(&team);
  return &t;
}

// Notes on both teams what this fire means, as stress flags chosen by the firer's kind, the
// distance and the target's cover on the side the fire comes from.
void MarkTeamUnderFire(Team* firerPtr, Team* targetPtr, int direction) {
  if (!firerPtr || !targetPtr) return;
  Team& firer = *firerPtr;
  Team& target = *targetPtr;
  if (IsVehicleCrew(firer)) target.stressFlags |= 0x00003800u;
  if (IsGunTeam(firer)) target.stressFlags |= 0x00000003u;
  // Directions outside 0 to 9 use entry 9, so the cover lookup stays within its ten values.
  const int d = direction >= 0 && direction < 10 ? direction : 9;
  // Surprise needs all three: a target not yet alerted, cover below 256 and a distance under 80.
  // It marks the firer as well as the target.
  if (!target.alerted && target.cover[d] < 256 && ExactTeamDistance(&firer, &target) < 80) {
    target.stressFlags |= 0x0000000Cu;
    firer.stressFlags |= 0x00030000u;
  }
  if (target.cover[d] < 100) target.stressFlags |= 0x000C0000u;
  ReportImpactToPlanner(&target, &firer, firer.position.tile);
}

void ChooseTeamFacing(Team* teamPtr) {
  if (!teamPtr) return;
  Team& team = *teamPtr;
  const int side = team.side & 1;
  // One bit for each of the eight directions, joined from enemies seen, fire received and fire
  // noted for this side in the team's megatile.
  uint8_t threat = team.spottedEnemyDirs | team.firedOnDirections;
  const int megatile = MegatileOfTile(team.position.tile);
  if (megatile >= 0 && megatile < static_cast<int>(Megatiles.size()))
    threat |= Megatiles[megatile].fireDirections[side];
  const bool there = team.position.tile == team.destination.tile &&
                     team.position.subCell == team.destination.subCell;
  int facing = team.facing;
  // A team under way with order 14 faces its destination and ignores threats; in every other case
  // threats come first.
  if (there || team.currentOrder.code != 14) {
    if (threat) {
      if (team.wantedFacing < 8 && (threat & (1u << team.wantedFacing))) {
        facing = team.wantedFacing;
      } else {
        // The search starts at the other side's map edge and steps upward to the first threatened
        // direction. Starting at 6 with threats from 1 and 4, it tries 6, 7 and 0 and stops at 1.
        int d = SideEdgeDirection[side ^ 1] % 8;
        for (int i = 0; i < 8 && !(threat & (1u << d)); ++i) d = (d + 1) % 8;
        facing = d;
      }
    } else if (team.wantedFacing == 255) {
      int front = team.facing;
      // The present facing goes in as the starting value.
      FindFrontDirections(&team, front);
      facing = front;
    } else {
      facing = team.wantedFacing;
    }
  } else {
    facing = DirectionBetween(team.position.tile, team.position.subCell, team.destination.tile,
                              team.destination.subCell);
  }
  if (facing >= 0 && facing < 8) team.facing = static_cast<uint8_t>(facing);
  team.facingState = 2;
}

// Writes the new order, resets the men's movement, settles the facing and then announces the
// change. Nothing happens without a target team or tile, and a team of kind 3 accepts forced
// orders alone.
void SetTeamOrder(Team* teamPtr, int order, int tile, int subCell, Team* target, int forced,
                  int flag) {
  if (!teamPtr) return;
  Team& team = *teamPtr;
  if (tile == -1 && !target) return;
  if (team.kind == 3 && !forced) return;
  if (order == 0)
    order = (team.currentOrder.code == 4 || team.currentOrder.code == 10) ? 4 : 11;
  team.routeIndex = 0;
  uint8_t cursor = 0;
  while (Soldier* s = NextTeamSoldier(team, cursor)) {
    s->flags |= 1;
    // Old move targets belong to the previous order and would lead the men to the wrong place.
    s->moveTarget = MapPoint{-1, 255};
  }
  if (target) {
    if ((target->side & 1) == (team.side & 1)) {
      // A target on the team's own side turns into order 11 on the spot. The inner call passes no
      // target, so it cannot come back to this branch.
      SetTeamOrder(&team, 11, team.position.tile, team.position.subCell, nullptr, forced, flag);
      return;
    }
    team.destination = target->position;
    team.givenOrder.targetTeam = target->index;
    team.givenOrder.targetSide = target->side;
  } else {
    team.destination = MapPoint{static_cast<int16_t>(tile), static_cast<uint8_t>(subCell)};
    team.givenOrder.targetTeam = -1;
  }
  team.givenOrder.code = order;
  team.givenOrder.tile = team.destination.tile;
  team.givenOrder.subCell = team.destination.subCell;
  team.orderForced = static_cast<uint8_t>(forced ? 1 : 0);
  team.orderFlag = static_cast<uint8_t>(flag);

  const Vehicle* vehicle = TeamVehicle(team);
  // A crew whose vehicle has drive state 1 keeps its facing; choosing a new one would act against
  // the movement under way.
  const bool reversing = IsVehicleCrew(team) && vehicle && vehicle->driveState == 1;
  if (!reversing) {
    // The task's facing, when it asks for one, is taken into the team.
    const bool tookTaskFacing = team.state == 0 && TakeTaskFacing(&team) == 1;
    if (tookTaskFacing) {
    } else if (team.wantedFacing != 255 && team.state == 0)
      team.facing = team.wantedFacing;
    else if (!(forced && PreBattle))
      ChooseTeamFacing(&team);
  }
  if (forced || SideFacingOption(team.side & 1)) {
    team.wantedFacing = team.facing;
    team.lastFacingOrderTime = BattleTime;
  }
  if (team.commandValue > 0) team.automaticOrder = 0;
  // Higher than the serials of both the executing and the current order, so the new order can be
  // told from them even when code and place are the same.
  team.givenOrder.serial = std::max(team.executingOrder.serial, team.currentOrder.serial) + 1;
  team.orderStepCounter = 0;
  // Called once the order, facing and serial are complete, so the hook sees the finished order.
  TeamOrderChanged(&team);

  if (IsVehicleCrew(team) && vehicle) {
    Vehicle& v = *TeamVehicle(team);
    v.threatTargetsTeam = 0;
    const int type = static_cast<uint8_t>(v.forceData.type);
    bool restGunner = order == 10 || order == 13 || order == 15;
    if ((order == 7 || order == 14) && type < static_cast<int>(VehicleTypes.size())) {
      const VehicleType& vt = VehicleTypes[type];
      const bool turretFree = vt.mountCount > 1 && vt.turretMode == 2;
      const bool facingTeam = AngleToDirection(v.mounts[0].facing) == team.facing;
      // For orders 7 and 14 the hands stay busy if a second mount exists with turret mode 2, or if
      // the first mount already points the way the team faces.
      restGunner = !(turretFree || facingTeam);
    }
    Soldier* driver = SideSoldier(team.side & 1, v.crewPost[1]);
    if (restGunner && driver && IsFitSoldier(*driver)) {
      const int hands = driver->handAction.code;
      // Hand actions 12, 17 and 18 are left to run on. Any other is replaced by action 1 with its
      // progress set to its full duration, so no time remains on it.
      if (hands != 12 && hands != 17 && hands != 18) {
        SetSoldierAction(driver, 1);
        driver->handAction.progress = driver->handAction.duration;
      }
    }
  }
}

}  // namespace hf4
