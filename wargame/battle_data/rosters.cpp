// Building both sides' soldiers and teams from the force blocks, and storing
// the survivors back after the battle.
#include "wargame/battle_data/battle_rosters.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "wargame/battle_data/force_block.h"
#include "wargame/battle_data/force_teams.h"
#include "wargame/battle_data/unit_ratings.h"
#include "wargame/battle_data/vehicles.h"
#include "wargame/battle_data/record_zeroing.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/combat/combat_log.h"
#include "wargame/combat/crew_roles.h"
#include "wargame/combat/value_scales.h"
#include "wargame/shell/utilities.h"

namespace hf4 {

// Indexed by side and then by the soldier's index in the battle. StoreScenarioSoldier in this file
// fills it, and its range test uses the same 150 as this size, so the two must change together.
std::array<std::array<SideSoldierEntry, 150>, 2> SideSoldierTable;

namespace {

constexpr char kNotEnoughMemory[] = "Not enough memory.";

bool IsSide(int side) { return side == 0 || side == 1; }

// One allowance rolled against the supply factor: the first unit always
// comes, each further one when a draw modulo 128 is at most `supply`.
int16_t RollAllowance(int allowance, int supply) {
  // With allowance 5 and supply 63, the four further units each pass on draws up to 63, so three
  // units come on average. The first unit uses no draw: an allowance of n takes n - 1 numbers from
  // the generator, and changing that shifts the results of later draws.
  int16_t count = 0;
  for (int unit = 0; unit < allowance; ++unit)
    if (unit == 0 || RandomNumber() % 128 <= supply) ++count;
  return count;
}

}  // namespace

int16_t RollSupply(int allowance, int supply) { return RollAllowance(allowance, supply); }

// Turns a record into an empty one. Soldier type -1 is the mark of an unused entry that the
// building and storing routines test.
void InitSoldierData(SoldierData* data) {
  if (!data) return;
  SoldierData& d = *data;
  d.name.fill('\0');
  // Seven bytes are copied without a terminator; the fill above supplies it.
  std::memcpy(d.name.data(), "Unknown", 7);
  d.soldierType = -1;
  d.forceSlot = 255;
  d.rank = -1;
  d.leadership = d.physical = d.attrI = d.experience = d.baseMorale = 0;
  d.awards.fill(0);
  d.woundCount = 0;
  d.health = 0;
  d.careerTallies.fill(0);
  d.penaltyLevel = 0;
  d.spare104.fill(0);
  d.crewRole = 0;
}

// Sets the fields named here and leaves the others as they are, which is why CreateSoldiers first
// assigns zeroed records. An index outside the current soldier list changes nothing.
void ResetSoldier(int index, int side) {
  if (!IsSide(side)) return;
  auto& soldiers = Sides[side].soldiers;
  if (index < 0 || index >= static_cast<int>(soldiers.size())) return;
  Soldier& s = soldiers[index];
  InitSoldierData(&s.data);
  s.index = static_cast<int16_t>(index);
  s.side = static_cast<int8_t>(side);
  s.status = -1;
  s.team = -1;
  // Health 3 and above counts as out of action in IsFitSoldier and NextTeamSoldier, so a reset
  // entry is passed over until CreateSoldiers gives it the stored health.
  s.healthState = 4;
  s.tile = -1;
  s.subCell = 255;
  s.previousPoints[0] = s.previousPoints[1] = MapPoint{-1, 255};
  s.moveTarget = MapPoint{-1, 255};
  s.targetSoldier = -1;
  s.targetVehicle = -1;
  s.targetTeam = -1;
  s.targetSide = static_cast<int8_t>(COM_OtherSide(side));
  s.aimTile = -1;
  s.statusByte = 0;
  s.nearEnemyDistance = 200;
  for (ActionSlot* slot : {&s.legAction, &s.handAction}) {
    slot->code = 1;
    slot->duration = 0;
    slot->targetTile = -1;
    slot->targetSubCell = 255;
    slot->facing = 0;
    slot->changeCounter = 0;
  }
  s.legMode = 5;
  s.fireInfo = 14;
  s.bestDistance = 999;
}

// Replaces the side's whole soldier list, keeping each man at the index he has in the block,
// because team records name their men by that index. Returns 1 when done and -1 for a bad side, a
// null block or failed links. The men get their status and team later, in CreateTeams.
int CreateSoldiers(int side, ForceBlock* forceBlock, int supply) {
  if (!IsSide(side) || !forceBlock || !ForceBlockLinksValid(*forceBlock)) return -1;
  ForceBlock& force = *forceBlock;
  BattleSide& battle = Sides[side];
  const int count = force.soldierCount;
  try {
    battle.soldiers.assign(count, ZeroedRecord<Soldier>());
  } catch (const std::bad_alloc&) {
    COM_ReportError(kNotEnoughMemory);
  }
  battle.soldierCount = static_cast<int16_t>(count);
  for (int i = 0; i < count; ++i) {
    ResetSoldier(i, side);
    Soldier& s = battle.soldiers[i];
    s.data = force.soldiers[i].data;
    s.data.careerTallies[4] = std::max<int16_t>(s.data.careerTallies[4], 0);
    const int typeIndex = s.data.soldierType;
    // A type outside the table empties the entry but does not move the others up, so the stored
    // member indices still fit.
    if (typeIndex < 0 || typeIndex >= static_cast<int>(SoldierTypes.size())) {
      s.data.soldierType = -1;
      continue;
    }
    const SoldierType& type = SoldierTypes[typeIndex];

    // The first ammunition row other than 3 with anything in it becomes the weapon in hand, and
    // the first filled kind of that row the ammunition used. If row 0 rolls empty and row 1 holds
    // six of kind 2, the slot is 1 and the kind 2. With nothing rolled they stay -1 and 255.
    s.weaponSlot = -1;
    s.ammoKind = 255;
    for (int r = 0; r < kAllowanceRows; ++r)
      for (int k = 0; k < kAmmoKinds; ++k) {
        s.ammo[r][k] = RollAllowance(type.ammoAllowance[r][k], supply);
        if (s.ammo[r][k] != 0 && r != 3 && s.weaponSlot == -1) {
          s.weaponSlot = static_cast<int8_t>(r);
          s.ammoKind = static_cast<uint8_t>(k);
        }
      }

    for (int slot = 0; slot < 3; ++slot)
      s.weapon[slot] = type.weaponType[slot] == 255
                           ? int16_t{-1}
                           : static_cast<int16_t>(CreateWeaponInstance(type.weaponType[slot], i,
                                                                       slot, side, -1, -1, -1, -1));
    // Slot 3 names pool entry 1 for each man built here. RemoveFallenSoldier therefore finds equal
    // weapon types in that slot and shares out its ammunition.
    s.weapon[3] = 1;
    s.weapon[4] = 0;

    // The stored health is also the mark AwardSoldierExperience compares with after the battle to
    // see whether he was hurt in it.
    s.healthState = s.data.health;
    s.stress = 0;
    s.tile = 0;
    s.subCell = 0;
    s.nextStepTile = -1;
    s.nextStepSubCell = 255;
    s.suppressionState = 1;
    s.moraleState = 4;
    // Each penalty level costs 20, but half the base morale is kept. Base 300 at level 5 gives
    // 200; at level 10 it gives 150, not 100. UpdateTeamCommand later recomputes morale from
    // battleBaseMorale, so both fields start equal.
    s.morale = s.battleBaseMorale = static_cast<int32_t>(std::max<int64_t>(
        int64_t{s.data.baseMorale} - 20 * s.data.penaltyLevel, s.data.baseMorale / 2));
    s.loadCapacity = type.loadCapacity;
    s.bodyProtection = type.bodyProtection;
    s.bodyProtectionChance = type.bodyProtectionChance;
  }
  return 1;
}

// Needs the side's soldiers and vehicles already built, since it links them by index. Stored data
// that does not fit together is trimmed: bad members are struck off, and a team whose vehicle is
// missing, empty or already taken is reset.
int CreateTeams(int side, ForceBlock* forceBlock) {
  if (!IsSide(side) || !forceBlock || !ForceBlockValid(*forceBlock, side)) return -1;
  ForceBlock& force = *forceBlock;
  BattleSide& battle = Sides[side];
  // Entries that no stored team fills keep team type -1, and SplitSoldierFromTeam takes its new
  // teams from those.
  const int count = battle.vehicleCount + battle.soldierCount;
  try {
    battle.teams.assign(count, ZeroedRecord<Team>());
  } catch (const std::bad_alloc&) {
    COM_ReportError(kNotEnoughMemory);
  }
  battle.teamCount = 0;
  const auto& teamTypes = TeamTypes[side];
  for (int i = 0; i < count; ++i) {
    ResetTeam(i, side);
    if (i >= kForceTeamEntries) continue;
    Team& team = battle.teams[i];
    team.forceData = force.teams[i].record;
    const int typeIndex = team.forceData.teamType;
    if (typeIndex < 0 || typeIndex >= static_cast<int>(teamTypes.size())) {
      team.forceData.teamType = -1;
      continue;
    }
    const TeamType& type = teamTypes[typeIndex];
    team.kind = type.kind;
    team.displayName = team.forceData.name;
    team.state = 0;
    team.forceData.value = TeamValue(side, &force, i);

    for (int j = 0; j < 10; ++j) {
      const int m = team.forceData.member[j];
      if (m < 0 || m >= battle.soldierCount) {
        team.forceData.member[j] = -1;
        continue;
      }
      Soldier& s = battle.soldiers[m];
      if (type.soldierType[j] == 255) {
        s.data.soldierType = -1;
        s.status = -1;
        // The slot's type in the team table decides: 255 means the team has no such place, so the
        // man named there is emptied too. Otherwise the first team to name a man keeps him, and a
        // later slot naming him again is cleared.
        team.forceData.member[j] = -1;
      } else if (s.team == -1) {
        s.team = static_cast<int16_t>(i);
        s.teamSlot = static_cast<uint8_t>(j);
        s.status = s.data.post;
      } else {
        team.forceData.member[j] = -1;
      }
    }

    const int v = team.forceData.vehicle;
    if (v >= 0) {
      Vehicle* vehicle = v < battle.vehicleCount ? &battle.vehicles[v] : nullptr;
      if (vehicle && type.vehicleType == 255) vehicle->forceData.type = -1;
      if (!vehicle || vehicle->forceData.type == -1 || vehicle->team != -1) {
        ResetTeam(i, side);
        continue;
      }
      vehicle->team = static_cast<int16_t>(i);
    }

    // This waits until the vehicle is settled, because adding a man updates the team's position
    // and status, and both depend on whether the team has a vehicle. AddSoldierToTeam writes the
    // same index back into the same slot, so the loop may run over the array it changes.
    for (int16_t m : team.forceData.member)
      if (m >= 0) AddSoldierToTeam(&team, &battle.soldiers[m]);
    team.arrivalCount = 0;
    team.wantedFacing = 255;
    // One past the highest team in use, not the number of teams. It is set before the updates
    // below because UpdateTeamCommand looks for leaders among the entries under this count.
    battle.teamCount = static_cast<int16_t>(i + 1);

    if (IsVehicleBorne(team))
      ReassignVehicleCrew(&team);
    AssignTeamWeaponCrew(&team, -1);
    // Status comes before cohesion: it sets the command value that UpdateTeamCohesion adds in.
    UpdateTeamStatus(&team);
    UpdateTeamCohesion(&team);
  }
  return 1;
}

// The order is fixed, as teams link to soldiers and vehicles by index. A failing step returns -1
// and leaves in place what the earlier steps built.
int BuildSideRoster(int side, ForceBlock* force, int supply, int extraVehicle) {
  // A block from a save or a peer is checked whole before anything is built.
  if (!IsSide(side) || !force || !ForceBlockValid(*force, side)) return -1;
  if (CreateSoldiers(side, force, supply) != 1) return -1;
  if (CreateVehicles(side, force, supply, extraVehicle) != 1) return -1;
  return CreateTeams(side, force);
}

// Writes each man back at his own index and blanks the entries of those lost. The count is one
// past the last man kept: survivors at 0 and 4 give 5, with blank entries between. Must come
// before StoreSurvivingTeams, which corrects the types and posts written here and relies on the
// status change made here.
int StoreSurvivingSoldiers(int side, ForceBlock* forceBlock) {
  if (!IsSide(side) || !forceBlock) return 1;
  ForceBlock& force = *forceBlock;
  BattleSide& battle = Sides[side];
  force.soldierCount = 0;
  const int count = std::min<int>(battle.soldierCount, kForceSoldierEntries);
  for (int i = 0; i < count; ++i) {
    ForceSoldierEntry& entry = force.soldiers[i];
    Soldier& s = battle.soldiers[i];
    entry.index = static_cast<int16_t>(i);
    entry.side = static_cast<int8_t>(side);
    InitSoldierData(&entry.data);
    const bool survivor = s.healthState < 3 && s.status != 6 && s.status != 8;
    const bool releasedPrisoner = s.status == 6 && s.lastTargetTeam == -1;
    if (s.data.soldierType != -1 && (survivor || releasedPrisoner)) {
      entry.data = s.data;
      if (s.status == 6) s.status = 0;  // released: he rejoins his team's entry below
      force.soldierCount = static_cast<int16_t>(i + 1);
    }
  }
  return 1;
}

// Stores teams with no parent whose state is 0, 2 or 4; the rest leave an entry of type -1. Men
// still held in formerMember are not seen, so ReuniteTeamMembers has to bring them back first. The
// block's vehicles must be up to date too, as their types decide which vehicle links survive.
int StoreSurvivingTeams(int side, ForceBlock* forceBlock) {
  if (!IsSide(side) || !forceBlock) return 1;
  ForceBlock& force = *forceBlock;
  BattleSide& battle = Sides[side];
  force.teamCount = 0;
  const int count = std::min<int>(static_cast<int>(battle.teams.size()), kForceTeamEntries);
  for (int i = 0; i < count; ++i) {
    ForceTeamEntry& entry = force.teams[i];
    Team& team = battle.teams[i];
    entry.index = static_cast<int16_t>(i);
    entry.side = static_cast<int8_t>(side);
    entry.record.teamType = -1;
    entry.record.member.fill(-1);
    entry.record.vehicle = -1;
    const TeamType* typeOfTeam = TeamTypeOf(side, team.forceData.teamType);
    if (!typeOfTeam) continue;
    if (team.state == 1 || team.state == 3 || team.state > 4 || team.parentTeam != -1) continue;
    const TeamType& type = *typeOfTeam;

    bool anyMember = false;
    for (int j = 0; j < 10; ++j) {
      const int m = team.forceData.member[j];
      if (m < 0 || m >= battle.soldierCount || m >= kForceSoldierEntries) {
        team.forceData.member[j] = -1;
        continue;
      }
      const Soldier& s = battle.soldiers[m];
      SoldierData& stored = force.soldiers[m].data;
      if (s.data.soldierType == -1 || s.healthState > 2 || s.status == 6 || s.status == 8) {
        team.forceData.member[j] = -1;
        stored.soldierType = -1;
      } else {
        // Type, post and slot come from the team's table, so whatever post he took over during the
        // battle is not carried on.
        stored.soldierType = static_cast<int8_t>(type.soldierType[j]);
        stored.post = type.post[j];
        stored.forceSlot = static_cast<uint8_t>(j);
        anyMember = true;
      }
    }
    if (!anyMember) {
      team.forceData.teamType = -1;
      continue;
    }

    int8_t& vehicle = team.forceData.vehicle;
    // True when the index names no usable vehicle in the force block, whether out of range or of
    // type -1.
    auto forceVehicleFree = [&](int v) {
      return v < 0 || v >= kForceVehicleEntries || force.vehicles[v].record.type == -1;
    };
    if (team.originalVehicle == -1) {
      if (vehicle >= 0 && forceVehicleFree(vehicle)) vehicle = -1;
    } else {
      // A team that changed vehicles gets its original one back, unless the block no longer holds
      // it or its damage is above 7.
      const int v = team.originalVehicle;
      const bool knockedOut = v < battle.vehicleCount && battle.vehicles[v].damage > 7;
      vehicle = forceVehicleFree(v) || knockedOut ? int8_t{-1} : static_cast<int8_t>(v);
    }
    entry.record = team.forceData;
    force.teamCount = static_cast<int16_t>(i + 1);
    AssignForceTeamRoles(i, &force);
  }
  return 1;
}

// Undoes the battle's splits: each man in formerMember returns to the slot SplitSoldierFromTeam
// took him from. State 4 becomes 0 before the parent test, so a split-off team in state 4 ends in
// state 1 and is not stored as a team of its own.
int ReuniteTeamMembers(int side) {
  if (!IsSide(side)) return 1;
  BattleSide& battle = Sides[side];
  for (Team& team : battle.teams) {
    if (team.state == 4) team.state = 0;
    if (team.parentTeam != -1 && team.state == 0) team.state = 1;
    const TeamType* type = TeamTypeOf(side, team.forceData.teamType);
    for (int j = 0; j < 10; ++j) {
      if (team.formerMember[j] != -1) {
        team.forceData.member[j] = team.formerMember[j];
        team.formerMember[j] = -1;
      }
      const int m = team.forceData.member[j];
      if (m < 0 || m >= battle.soldierCount) continue;
      Soldier& s = battle.soldiers[m];
      if (s.status == 7 && type) s.status = type->post[j];
    }
  }
  return 1;
}

void StoreScenarioSoldier(int side, int index, const SoldierData* data, int lost) {
  if (!IsSide(side) || !data || index < 0 || index >= 150) return;
  SideSoldierTable[side][index].data = *data;
  SideSoldierTable[side][index].lost = lost ? 1 : 0;
}

// Turns the battle's tallies and score into awards, attributes and career totals, then files the
// result in SideSoldierTable. It adds to the stored totals, so a second call for the same battle
// would count everything twice.
void AwardSoldierExperience(Soldier* soldier, int score) {
  if (!soldier) return;
  Soldier& s = *soldier;
  const int side = s.side & 1;
  BattleSide& battle = Sides[side];
  SoldierData& d = s.data;
  int lost = 0;

  const Team* team = s.team >= 0 && s.team < static_cast<int>(battle.teams.size())
                         ? &battle.teams[s.team]
                         : nullptr;
  bool sawAction = false;
  if (team) {
    // Action seen by one man counts for the whole team, including men split off from it. Any
    // health state other than 1 counts as well.
    for (int j = 0; j < 10; ++j) {
      int m = team->forceData.member[j];
      if (m == -1) m = team->formerMember[j];
      if (m < 0 || m >= battle.soldierCount) continue;
      const Soldier& man = battle.soldiers[m];
      for (int t = 0; t < 6; ++t)
        if (man.tallies[t] != 0) sawAction = true;
      if (man.healthState != 1) sawAction = true;
    }
    // Men of a team that left the map are filed as they stand, with no awards or changes.
    if (team->forceData.leftMap == 1) {
      StoreScenarioSoldier(side, s.index, &d, 0);
      return;
    }
  }

  if (s.healthState > d.health) {
    d.health = s.healthState;
    if (s.status != 6 && s.status != 8 && (side == 0 || d.health > 2) && d.woundCount < INT32_MAX)
      ++d.woundCount;
  }
  if (s.status != 4) score /= 2;

  const auto& T = s.tallies;
  auto& C = d.careerTallies;
  // Battle score G weighs tally 0 by ten, tally 2 by five, tally 1 by three. One of tally 0, two
  // of tally 1 and a score of 4 make 20. H adds career points and half the career tallies at the
  // same weights, so it must be worked out before this battle's tallies are added below.
  int32_t G = T[3] + score + 3 * T[1] + 5 * (T[2] + 2 * T[0]) + 2 * (T[4] + T[5] - T[6]);
  int32_t H = G + d.careerPoints + (5 * (C[2] + 2 * C[0]) + 2 * (C[4] + C[5] - C[6]) + 3 * C[1] + C[3]) / 2;
  if (s.status == 2) {
    G /= 2;
    H /= 2;
  }
  for (int t : {0, 1, 2, 3, 5, 6}) C[t] = static_cast<int16_t>(C[t] + T[t]);
  d.careerPoints = static_cast<int16_t>(d.careerPoints + score);

  static constexpr std::array<int32_t, 5> kThresholds = {50, 35, 23, 15, 10};
  int64_t S = 0;  // awards from a stored block can hold any count
  for (int l = 0; l < 5; ++l) S += int64_t{kThresholds[l]} * d.awards[l];
  if (s.status == 6 || s.status == 8) {
    G = H = 0;
    lost = 1;
  }
  int32_t& E = d.experience;
  int32_t& L = d.leadership;
  int32_t& BM = d.baseMorale;
  if (G >= 10) {
    // Awards already held raise the bar by half their thresholds. With G 20, H 60 and one earlier
    // award of 35, best is 60 - 17 = 43, which earns the 35 award again; the loop stops at the
    // highest one reached.
    const int64_t best = std::max(G, H) - S / 2;
    for (int l = 0; l < 5; ++l)
      if (best >= kThresholds[l]) {
        d.awards[l] = static_cast<int32_t>(std::min<int64_t>(int64_t{d.awards[l]} + 1, INT32_MAX));
        break;
      }
    E = MoraleAdd(E, 5 * G);
    L = MoraleAdd(L, 10 * G);
    BM = MoraleAdd(BM, 5 * G);
  }

  const int intelligence = AttributeRating(d.attrI);
  if (AttributeRating(E) >= 4) {
    E = MoraleAdd(E, 5 * intelligence);
  } else {
    E = MoraleAdd(E, 20 * intelligence);
    if (sawAction) {
      // A man below rating 4 who saw action is lifted one step per battle: 100 becomes 163, and
      // 180 becomes 215.
      if (E < 162)
        E = 163;
      else if (E < 214)
        E = 215;
    }
  }

  BM = MoraleAdd(BM, 5 * (G + 2 * score));
  if (G >= 0) {
    BM = MoraleAdd(BM, 5 * G);
    E = MoraleAdd(E, G * intelligence);
  } else if (d.rank < 6) {
    // A negative battle score costs base morale below rank 6; from rank 6 up this loss is left
    // out.
    BM = MoraleAdd(BM, 10 * G);
  }
  StoreScenarioSoldier(side, s.index, &d, lost);
}

}  // namespace hf4
