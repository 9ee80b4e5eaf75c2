// Force teams between battles: new soldiers and their names, refills, slot
// order and crew roles, moving and removing men and teams, team values and
// the equipment summary of the roster screens.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <string>

#include "wargame/battle_data/force_block.h"
#include "wargame/battle_data/game_files.h"
#include "wargame/battle_data/battle_rosters.h"
#include "wargame/battle_data/force_teams.h"
#include "wargame/campaign/campaign_data.h"
#include "wargame/battle_data/shell_links.h"
#include "wargame/battle_data/unit_ratings.h"
#include "wargame/battle_data/vehicles.h"
#include "wargame/battle_data/weapon_rules.h"
#include "wargame/battle_data/shell_links.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/combat/combat_log.h"
#include "wargame/combat/value_scales.h"
#include "wargame/shell/folders.h"
#include "wargame/shell/utilities.h"

namespace hf4 {

namespace {

// One byte per name number with one bit per nation, so the same number can be in use for one
// nation and free for another.
std::array<uint8_t, 1000> usedNames{};
constexpr int kMsgEmptyName = 28705;  // filled with the name list's path

// The position here is the nation number and also its bit in usedNames. Reordering changes which
// name file a nation reads, and a ninth entry would not fit the byte.
constexpr std::array<const char*, 8> kNationCodes = {"US", "RU", "BR", "FR", "PO", "GE", "IT", "JA"};

bool LeadsByPost(int32_t post) { return post == 1 || post == 3 || post == 4 || post == 5; }

const TeamType* TypeOfRecord(const ForceTeamRecord& r, int side) { return TeamTypeOf(side, r.teamType); }

bool ValidTeam(int team) { return team >= 0 && team < kForceTeamEntries; }

// Bounds the index by the table size, not by soldierCount, and gives null for the empty link -1. A
// free entry still yields a pointer, so callers that care must test soldierType.
SoldierData* Member(ForceBlock& force, int m) {
  if (m < 0 || m >= kForceSoldierEntries) return nullptr;
  return &force.soldiers[m].data;
}

bool CarriesSlot0(int soldierType) {
  return soldierType >= 0 && soldierType < static_cast<int>(SoldierTypes.size()) &&
         SoldierTypes[soldierType].weaponType[0] != 255;
}

// Levels 2 and 3 come up twice in seven draws, levels 1, 4 and 5 once.
int RandomLevel() {
  static constexpr int kLevels[7] = {1, 2, 2, 3, 3, 4, 5};
  return kLevels[RandomNumber() % 7];
}

}  // namespace

// Marks gather across calls to PickSoldierName until this clears them for all nations together.
void ResetUsedSoldierNames() { usedNames.fill(0); }

// Reads the first line as a decimal count and leaves the file at the first name, which is where
// ReadNameListEntry starts counting. Text without digits gives 0.
long ReadNameListCount(GameFile& file) {
  char line[256];
  ReadTextLineRaw(line, sizeof line, file);
  return std::strtol(line, nullptr, 10);
}

// k counts from 1 after the count line: k = 3 reads three lines and keeps the third. The entry
// ends at the first tab or line end and is then cut to kSoldierNameLength.
std::string ReadNameListEntry(GameFile& file, long k) {
  char line[256];
  line[0] = '\0';
  for (long i = 0; i < k; ++i)
    if (ReadTextLineRaw(line, sizeof line, file) == 0) break;
  const size_t length = std::strcspn(line, "\t\r\n");
  return std::string(line, std::min<size_t>(length, kSoldierNameLength));
}

void PickSoldierName(int nation, SoldierData* soldierData) {
  if (!soldierData) return;
  SoldierData& data = *soldierData;
  data.name.fill('\0');
  // The placeholder goes in first, so the early returns for a bad nation, an unopened file or an
  // empty list still leave a usable name. The fill before it supplies the terminator.
  std::memcpy(data.name.data(), "Unknown", 7);
  if (nation < 0 || nation >= static_cast<int>(kNationCodes.size())) return;
  const std::string path = std::string(GetDataPath(0)) + kNationCodes[nation] + "Names.txt";
  GameFilePtr file = OpenGameFile(path, "r");
  if (!file) return;
  const long n = ReadNameListCount(*file);
  if (n <= 0) {
    CloseGameFile(file);
    return;
  }
  long k = RandomNumber() % n + 1;
  if (k < 1000) {
    // A taken name is redrawn only once, so duplicates can occur, but the draw still finishes when
    // the whole list is used. Numbers from 1000 up are not tracked.
    if (usedNames[k] & (1u << nation)) k = RandomNumber() % n + 1;
    if (k < 1000) usedNames[k] |= static_cast<uint8_t>(1u << nation);
  }
  const std::string name = ReadNameListEntry(*file, k);
  if (name.empty()) {
    CloseGameFile(file);
    COM_ReportError(FormatResPath(kMsgEmptyName, path));
  }
  std::memcpy(data.name.data(), name.data(), name.size());
  data.name[name.size()] = '\0';
  CloseGameFile(file);
}

// Settles levels, rank and post bonus first, then the attributes, with leadership last because it
// is derived from the finished experience and base morale. Fields such as awards and wounds are
// not touched, so CreateForceSoldier runs InitSoldierData beforehand.
void InitNewSoldier(SoldierData* data, int nation, int post, int soldierType, int rankCode,
                    int level1, int level2, int randomize) {
  if (!data) return;
  SoldierData& d = *data;
  // Level 0 is a valid request and is kept; passing -1 asks for a random level.
  if (level1 < 0 || level1 > 5) level1 = RandomLevel();
  if (level2 < 0 || level2 > 5) level2 = RandomLevel();
  int rank;
  // With randomize, code 3 gives rank 3 to 5 and code 7 gives 7 or 8; without it the code itself
  // is the rank. Codes above 4 are capped at 9.
  if (rankCode <= 0)
    rank = randomize ? RandomNumber() % 2 : 0;
  else if (rankCode <= 4)
    rank = rankCode + (randomize ? RandomNumber() % 3 : 0);
  else
    rank = std::min(9, rankCode + (randomize ? RandomNumber() % 2 : 0));
  // g is the bonus of the post, added to experience and base morale and doubled for leadership.
  // Outside the four posts listed it grows with rank, so rank 2 gives 20.
  int32_t g;
  switch (post) {
    case 1: case 5: d.crewRole = 2; g = 80; break;
    case 3: d.crewRole = 1; g = 45; break;
    case 4: d.crewRole = 3; g = 120; break;
    default: d.crewRole = 0; g = rank * 10; break;
  }
  d.rank = static_cast<int8_t>(rank);
  d.post = post;
  d.health = 1;
  d.careerPoints = 0;
  d.soldierType = static_cast<int8_t>(soldierType);
  d.physical = MoraleAdd(RandomNumber() % 100 + 200, 20 * (level1 + level2));
  d.attrI = MoraleAdd(RandomNumber() % 100 + 150, g + 25 * level1 + 20 * level2);
  auto rated = [&](int level) {
    const int32_t base = RatingToAttribute(level);
    // The spread is -50 to 49 and is left out for level 0, which gets exactly its base attribute.
    return randomize && level > 0 ? MoraleAdd(base, RandomNumber() % 100 - 50) : base;
  };
  d.experience = rated(level1);
  d.baseMorale = rated(level2);
  if (post == 2) d.experience = MoraleAdd(d.experience, CarriesSlot0(soldierType) ? 50 : -20);
  d.experience = MoraleAdd(d.experience, g);
  d.baseMorale = MoraleAdd(d.baseMorale, g);
  // With experience 250, base morale 200 and g 80, this adds 160 to 150.
  d.leadership = MoraleAdd((d.experience + d.baseMorale) / 3, 2 * g);
  PickSoldierName(nation, &d);
}

// Takes the lowest free entry and returns its index, or -1 when the table is full. The soldier
// belongs to no team yet: the caller must store the index in a member slot and set forceSlot, as
// RefillForceTeam does.
int CreateForceSoldier(ForceBlock* forceBlock, int soldierType, int post, int nation, int level1,
                       int level2, int randomize) {
  if (!forceBlock) return -1;
  ForceBlock& force = *forceBlock;
  for (int i = 0; i < kForceSoldierEntries; ++i) {
    SoldierData& d = force.soldiers[i].data;
    if (d.soldierType != -1) continue;
    InitSoldierData(&d);
    // Post 4 gets rank code 7 only in entry 0 of the block and 4 elsewhere. Posts not tested here
    // keep code 0.
    int rankCode = 0;
    if (post == 1 || post == 5) rankCode = 3;
    else if (post == 3) rankCode = 2;
    else if (post == 4) rankCode = i == 0 ? 7 : 4;
    InitNewSoldier(&d, nation, post, soldierType, rankCode, level1, level2, randomize);
    // soldierCount is one past the highest entry used, not a headcount. With a count of 12,
    // filling a gap at entry 4 leaves 12, while filling entry 12 makes it 13.
    if (force.soldierCount < i + 1) force.soldierCount = static_cast<int16_t>(i + 1);
    return i;
  }
  return -1;
}

// Frees the entry without moving the others, since teams refer to soldiers by index. Team links to
// the freed entry are not cleared here. An entry that is already free counts as success.
int RemoveForceSoldier(int entry, ForceBlock* forceBlock) {
  if (!forceBlock) return 0;
  ForceBlock& force = *forceBlock;
  if (entry < 0 || entry >= kForceSoldierEntries) return 0;
  if (force.soldiers[entry].data.soldierType == -1) return 1;
  InitSoldierData(&force.soldiers[entry].data);
  int highest = -1;
  for (int i = 0; i < kForceSoldierEntries; ++i)
    if (force.soldiers[i].data.soldierType != -1) highest = i;
  // The count can only shrink: if entry 11 of 12 goes and the highest left is 7, it becomes 8.
  // Removing a man from the middle leaves it alone.
  force.soldierCount = static_cast<int16_t>(std::min<int>(force.soldierCount, highest + 1));
  return 1;
}

// Moves a man to the first other team with an empty slot that asks for his soldier type and post.
// When no slot fits it returns 0 and has changed nothing. Means and crew roles of both teams stay
// as they were until AssignForceTeamRoles runs for them.
int TransferForceSoldier(int team, int slot, ForceBlock* forceBlock) {
  if (!forceBlock) return 0;
  ForceBlock& force = *forceBlock;
  if (!ValidTeam(team) || slot < 0 || slot > 9) return 0;
  // The mask keeps the index at 0 or 1 for any stored side value.
  const int side = force.teams[team].side & 1;
  const int m = force.teams[team].record.member[slot];
  SoldierData* s = Member(force, m);
  if (!s) return 0;
  for (int other = 0; other < kForceTeamEntries; ++other) {
    if (other == team) continue;
    ForceTeamRecord& r = force.teams[other].record;
    const TeamType* type = TypeOfRecord(r, side);
    if (!type) continue;
    for (int j = 0; j < 10; ++j) {
      if (r.member[j] != -1 || type->soldierType[j] == 255) continue;
      // The type table holds unsigned bytes while the soldier's type is signed, so both must be
      // int8_t to compare. The undefined value 255 would then equal -1, which is why it is skipped
      // above.
      if (static_cast<int8_t>(type->soldierType[j]) != s->soldierType || type->post[j] != s->post)
        continue;
      r.member[j] = static_cast<int16_t>(m);
      s->forceSlot = static_cast<uint8_t>(j);
      force.teams[team].record.member[slot] = -1;
      return 1;
    }
  }
  return 0;
}

// The position is the soldier's slot in the team, not his post. Position 0 keeps a role already in
// 1..3 and otherwise gets 1; positions above 6 leave the role unchanged.
void SetCrewRoleFromPost(SoldierData* data, int position, int flag) {
  if (!data) return;
  SoldierData& d = *data;
  switch (position) {
    case 0: if (d.crewRole < 1 || d.crewRole > 3) d.crewRole = 1; break;
    case 1: d.crewRole = flag ? 8 : 10; break;
    case 2: d.crewRole = 4; break;
    case 3: d.crewRole = 6; break;
    case 4: d.crewRole = flag ? 9 : 11; break;
    case 5: d.crewRole = 5; break;
    case 6: d.crewRole = 7; break;
    default: break;
  }
}

// Sets crew roles and recomputes the team's three means. The role comes from the post the team
// type gives to the man's forceSlot, not from his own post field, so the slots must be up to date
// first; SortForceTeamSlots therefore calls this last.
void AssignForceTeamRoles(int team, ForceBlock* forceBlock) {
  if (!forceBlock || !ValidTeam(team)) return;
  ForceBlock& force = *forceBlock;
  ForceTeamRecord& r = force.teams[team].record;
  const TeamType* type = TypeOfRecord(r, force.teams[team].side & 1);
  if (!type) return;
  const bool withVehicle = r.vehicle >= 0;
  const int flag = type->kind < 22 && type->kind != 1 && type->kind != 2 ? 1 : 0;
  int others = 0, members = 0;
  int64_t morale = 0, baseMorale = 0, experience = 0;
  for (int16_t m : r.member) {
    SoldierData* d = Member(force, m);
    if (!d) continue;
    ++members;
    // Each penalty level costs 20 morale, but never more than half. Base 200 at level 3 counts as
    // 140; at level 8 it counts as 100, not 40.
    morale += std::max<int64_t>(int64_t{d->baseMorale} - 20 * d->penaltyLevel, d->baseMorale / 2);
    baseMorale += d->baseMorale;
    experience += d->experience;
    // The man still counts in the means, but the type has only ten posts to look up.
    if (d->forceSlot >= 10) continue;
    const int32_t p = type->post[d->forceSlot];
    if (p == 1 || p == 5) {
      d->crewRole = 2;
    } else if (p == 3) {
      d->crewRole = 1;
    } else if (p == 4) {
      d->crewRole = 3;
    } else if (p == 2 && withVehicle) {
      SetCrewRoleFromPost(d, d->forceSlot, flag);
    } else if (p == 2) {
      // Without a vehicle, men with a slot 0 weapon get role 4. The rest get 6, then 8, then 9 for
      // all that follow, in member order.
      if (CarriesSlot0(d->soldierType)) {
        d->crewRole = 4;
      } else {
        d->crewRole = others == 0 ? 6 : others == 1 ? 8 : 9;
        ++others;
      }
    }
  }
  // Avoids dividing by zero; an empty team keeps its previous means.
  if (members == 0) return;
  r.meanMorale = static_cast<int32_t>(morale / members);
  r.meanBaseMorale = static_cast<int32_t>(baseMorale / members);
  r.meanExperience = static_cast<int32_t>(experience / members);
}

// Orders the members by falling rank with pairwise swaps, then gives each man the soldier type of
// his final slot and refreshes roles and means. The steps depend on that order, because both later
// ones read the final slots.
void SortForceTeamSlots(int side, ForceBlock* forceBlock, int team) {
  if (!forceBlock || !ValidTeam(team)) return;
  ForceBlock& force = *forceBlock;
  ForceTeamRecord& r = force.teams[team].record;
  const TeamType* type = TypeOfRecord(r, side);
  if (!type) return;
  // An empty slot ranks -1, so men of rank 0 and up move ahead of the gaps.
  auto rankOf = [&](int slot) -> int {
    const SoldierData* d = Member(force, r.member[slot]);
    return d ? d->rank : -1;
  };
  for (int i = 0; i < 9; ++i)
    for (int k = i + 1; k < 10; ++k) {
      const int rk = rankOf(k), ri = rankOf(i);
      const bool leaderFirst = rk == ri && LeadsByPost(type->post[k]) && !LeadsByPost(type->post[i]);
      if (rk > ri || leaderFirst) {
        std::swap(r.member[i], r.member[k]);
        // forceSlot must follow each swap, since AssignForceTeamRoles looks up the post through
        // it.
        if (SoldierData* d = Member(force, r.member[i])) d->forceSlot = static_cast<uint8_t>(i);
        if (SoldierData* d = Member(force, r.member[k])) d->forceSlot = static_cast<uint8_t>(k);
      }
    }
  for (int j = 0; j < 10; ++j)
    if (SoldierData* d = Member(force, r.member[j])) d->soldierType = static_cast<int8_t>(type->soldierType[j]);
  AssignForceTeamRoles(team, &force);
}

// Works out which places of the team type are unmanned, creates a soldier for each and sorts the
// team. Returns 1 only when somebody was added, yet the sort runs either way and so refreshes
// order, roles and means.
int RefillForceTeam(int team, ForceBlock* forceBlock, int level1, int level2, int randomize) {
  if (!forceBlock || !ValidTeam(team)) return 0;
  ForceBlock& force = *forceBlock;
  const int side = force.teams[team].side & 1;
  ForceTeamRecord& r = force.teams[team].record;
  const TeamType* type = TypeOfRecord(r, side);
  if (!type) return 0;
  std::array<bool, 10> wanted{};
  for (int j = 0; j < 10; ++j) wanted[j] = type->soldierType[j] != 255;
  for (int16_t m : r.member) {
    const SoldierData* d = Member(force, m);
    if (!d) continue;
    // Men are matched by type and post, not by slot, and each cancels one place. If the type wants
    // three alike and two are present, one stays wanted.
    for (int j = 0; j < 10; ++j)
      if (wanted[j] && static_cast<int8_t>(type->soldierType[j]) == d->soldierType &&
          type->post[j] == d->post) {
        wanted[j] = false;
        break;
      }
  }
  bool added = false;
  for (int w = 0; w < 10; ++w) {
    if (!wanted[w]) continue;
    int slot = -1;
    // The new man takes the first empty slot within fullMen, which need not be slot w; the sort
    // below settles the order.
    for (int j = 0; j < std::min<int>(type->fullMen, 10); ++j)
      if (r.member[j] == -1) {
        slot = j;
        break;
      }
    if (slot < 0) continue;
    const int entry = CreateForceSoldier(&force, type->soldierType[w], type->post[w], type->nation,
                                         level1, level2, randomize);
    // The block has no free soldier entry left. Men added so far stay and are still sorted.
    if (entry < 0) break;
    r.member[slot] = static_cast<int16_t>(entry);
    force.soldiers[entry].data.forceSlot = static_cast<uint8_t>(slot);
    added = true;
  }
  SortForceTeamSlots(side, &force, team);
  return added ? 1 : 0;
}

// Slots counts the places the team type defines, members the links that are set. With an unknown
// type slots is 0, but members are still counted.
void CountForceTeamSlots(const ForceTeamEntry* entry, int& members, int& slots) {
  members = slots = 0;
  if (!entry) return;
  const ForceTeamRecord& r = entry->record;
  const TeamType* type = TypeOfRecord(r, entry->side & 1);
  for (int j = 0; j < 10; ++j) {
    if (type && type->soldierType[j] != 255) ++slots;
    if (r.member[j] != -1) ++members;
  }
}

// Releases the vehicle, finds each man a place elsewhere or deletes him, and only then frees the
// team entry. An entry that is already free counts as success.
int RemoveForceTeam(int team, ForceBlock* forceBlock) {
  if (!forceBlock || !ValidTeam(team)) return 0;
  ForceBlock& force = *forceBlock;
  ForceTeamRecord& r = force.teams[team].record;
  if (r.teamType == -1) return 1;
  if (r.vehicle >= 0 && RemoveForceVehicle(r.vehicle, &force)) r.vehicle = -1;
  int result = 1;
  for (int j = 0; j < 10; ++j) {
    const int m = r.member[j];
    if (m == -1) continue;
    // The transfer is tried first so that a man who fits a vacancy in another team stays in the
    // block; he is deleted only when none takes him.
    if (!TransferForceSoldier(team, j, &force) && !RemoveForceSoldier(m, &force)) result = 0;
  }
  if (result == 0) return 0;
  r.teamType = -1;
  r.member.fill(-1);
  int highest = -1;
  for (int i = 0; i < kForceTeamEntries; ++i)
    if (force.teams[i].record.teamType != -1) highest = i;
  // As with soldiers, the count drops to one past the highest used entry and is never raised here.
  force.teamCount = static_cast<int16_t>(std::min<int>(force.teamCount, highest + 1));
  return 1;
}

int SoldierValue(int side, int teamType, int soldierType, int post, int32_t experience,
                 int32_t baseMorale, int penaltyLevel) {
  if (soldierType == 255 || soldierType < 0 || soldierType >= static_cast<int>(SoldierTypes.size()))
    return 0;
  int v = SoldierTypes[soldierType].baseValue;
  if (const TeamType* type = TeamTypeOf(side, teamType)) {
    const TeamType& tt = *type;
    // The category decides first; kind matters only for categories not listed. There a value of 30
    // becomes 50 for kind 4 and 37 for kind 6.
    switch (tt.category) {
      case 11: case 12: case 13: case 19: v += 50; break;
      case 14: case 15: case 16: v += 30; break;
      case 8: v += 20; break;
      case 9: v += 45; break;
      case 10: case 18: case 20: v += 40; break;
      default:
        if (tt.kind == 4) v = 5 * v / 3;
        else if (tt.kind == 6) v = 5 * v / 4;
        break;
    }
  }
  switch (post) {
    case 1: v += 10; break;
    case 2: v += 3; break;
    case 3: v += 5; break;
    case 4: v += 30; break;
    case 5: v += 20; break;
    default: break;
  }
  // Attributes from a stored block can hold any value: 64-bit sums.
  const int64_t m = std::max<int64_t>(int64_t{baseMorale} - 20 * penaltyLevel, baseMorale / 2);
  // The rating uses the mean of experience and penalised morale: 300 and 200 give 250. The clamp
  // comes before the cast so that extreme stored values cannot wrap.
  const int r = AttributeRating(static_cast<int32_t>(std::clamp<int64_t>((experience + m) / 2, INT32_MIN, INT32_MAX)));
  // Rating 5 leaves the value unchanged; a value of 40 at rating 2 becomes 40 * 12 / 15 = 32.
  return v * (r + 10) / 15;
}

// Scales the summed values down to a team value. Sums of 300 and 200 give 50, kind 0 makes that
// 80, and the last step gives 64 if neither flag applies.
int CombineTeamValue(int side, int teamType, int soldierSum, int vehicleSum) {
  const TeamType* type = TeamTypeOf(side, teamType);
  if (!type) return 0;
  const TeamType& tt = *type;
  double v = (soldierSum + vehicleSum) * 0.1;
  switch (tt.kind) {
    case 0: v = v * 1.5 + 5; break;
    case 1: v = v * 1.25 + 8; break;
    case 2: v = v * 1.1 + 10; break;
    default: {
      const int32_t post = tt.post[0];
      // The gain is a tenth but at most 10 points: 50 becomes 55 and 200 becomes 210. Posts 3 and
      // 4 leave the value as it is.
      if (post == 1 || post == 5) v = std::min(v + 10, v * 1.1);
      else if (post != 3 && post != 4) v = v * 0.9;
      break;
    }
  }
  if (tt.regularFlag == 0) v *= 0.85;
  if (tt.valueBonus == 1) v *= 1.1;
  return static_cast<int>(v * 0.8 + 0.5);
}

int AmmoValue(int weaponType, int kind, int count) {
  if (weaponType < 0 || weaponType >= static_cast<int>(WeaponTypes.size()) || kind < 0 ||
      kind >= kAmmoKinds)
    return 0;
  const WeaponType& w = WeaponTypes[weaponType];
  // A burst of 0 or 1 rounds would halve to 0, so the divisor is held at 1 or more.
  const double shots = static_cast<double>(w.roundsPerLoad) * count / (5.0 * WeaponCycleTime(weaponType)) /
                       std::max(1, w.roundsPerBurst / 2);
  // The square root favours small loads: a shots value of 0.25 already earns half the ammunition
  // value, and from 1 upwards it earns all of it.
  const double x = shots > 0 ? std::min(1.0, std::sqrt(shots)) : 0.0;
  return static_cast<int>(w.ammoValue[kind] * x);
}

// Rates a mounted weapon by its best ammunition kind, not the sum of kinds, then applies
// reductions for movement, open mounts and secondary position. No useful ammunition gives 0;
// otherwise the result is at least 10.
int VehicleWeaponValue(int vehicleType, int mount, int position) {
  if (vehicleType < 0 || vehicleType >= static_cast<int>(VehicleTypes.size()) || mount < 0 ||
      mount > 1 || position < 0 || position > 2)
    return 0;
  const VehicleType& vt = VehicleTypes[vehicleType];
  const int weapon = vt.weaponType[mount][position];
  if (weapon >= static_cast<int>(WeaponTypes.size())) return 0;
  double f = 0;
  for (int k = 0; k < kAmmoKinds; ++k)
    f = std::max<double>(f, AmmoValue(weapon, k, vt.ammo[mount][position][k]));
  if (f <= 0) return 0;
  const bool main = mount == vt.mainMount && position == vt.mainPosition;
  if (WeaponTypes[weapon].fireMode[1] != 1) {
    if (vt.moveMode != 0 && main) f *= 0.8;
    // An open mount costs less when the main mount is open as well. A secondary weapon worth 100
    // with the main mount closed drops to 60 here and to 54 below.
    if (vt.openMount[mount][position] == 1)
      f *= vt.openMount[vt.mainMount % 2][vt.mainPosition % 3] ? 0.8 : 0.6;
  }
  if (!main) f *= 0.9;
  return std::max(10, static_cast<int>(f + 0.5));
}

// Adds up the men and the vehicle and passes both sums to CombineTeamValue. It also edits the
// block, clearing member links that lead to a free entry or sit in a slot the type does not
// define.
int16_t TeamValue(int side, ForceBlock* forceBlock, int team, bool* weakened) {
  if (!forceBlock || !ValidTeam(team)) return 0;
  ForceBlock& force = *forceBlock;
  ForceTeamRecord& r = force.teams[team].record;
  const TeamType* type = TypeOfRecord(r, side);
  if (!type) return 0;
  bool weak = false;
  int soldierSum = 0;
  for (int j = 0; j < 10; ++j) {
    const bool defined = type->soldierType[j] != 255;
    SoldierData* d = Member(force, r.member[j]);
    if (r.member[j] == -1) {
      if (defined) weak = true;
      continue;
    }
    if (!d || d->soldierType == -1 || !defined) {
      r.member[j] = -1;
      continue;
    }
    // The man is valued by the type and post of his slot, not by his own fields.
    soldierSum += SoldierValue(side, r.teamType, type->soldierType[j], type->post[j], d->experience,
                               d->baseMorale, d->penaltyLevel);
  }
  int vehicleSum = 0;
  if (r.vehicle >= 0 && r.vehicle < kForceVehicleEntries) {
    const ForceVehicleRecord& v = force.vehicles[r.vehicle].record;
    const int vt = static_cast<uint8_t>(v.type);
    if (vt < static_cast<int>(VehicleTypes.size())) {
      vehicleSum = VehicleTypes[vt].value;
      // Only weapons the vehicle type really has are deducted; 255 marks an empty position.
      for (int m = 0; m < 2; ++m)
        for (int p = 0; p < 3; ++p)
          if (v.weaponLost[m][p] && VehicleTypes[vt].weaponType[m][p] != 255) {
            vehicleSum -= VehicleWeaponValue(vt, m, p);
            weak = true;
          }
      // The deduction comes from what is left after lost weapons, and being immobilised replaces
      // being stopped instead of adding to it. A remaining 150 becomes 135 or, when only stopped,
      // 143.
      if (v.immobilised) {
        vehicleSum -= std::max(1, vehicleSum / 10);
        weak = true;
      } else if (v.stopped) {
        vehicleSum -= std::max(1, vehicleSum / 20);
        weak = true;
      }
    }
  }
  // Written only on this path; the early returns leave the caller's flag as it was.
  if (weakened) *weakened = weak;
  return static_cast<int16_t>(CombineTeamValue(side, r.teamType, soldierSum, vehicleSum));
}

// Lists up to six different weapon types with their numbers and totals the ammunition allowances,
// scaled by supply. The summary is cleared before the team number is checked, so a bad number
// gives an empty summary.
void ForceTeamEquipmentSummary(int team, ForceBlock* forceBlock, EquipmentSummary* summary,
                               int supplyLevel) {
  if (!forceBlock || !summary) return;
  const ForceBlock& force = *forceBlock;
  EquipmentSummary& s = *summary;
  s.weaponType.fill(255);
  s.count.fill(0);
  s.ammoTotal.fill(0);
  if (!ValidTeam(team)) return;
  const ForceTeamRecord& r = force.teams[team].record;
  auto classOf = [](int w) {
    return w < static_cast<int>(WeaponTypes.size()) ? WeaponTypes[w].weaponClass : -1;
  };
  // Tries a row with the same weapon, then a free row. When all six are taken, a weapon outside
  // class 11 replaces the first class 11 row and starts at count 1; any other newcomer is dropped.
  auto add = [&](int w) {
    if (w == 255 || w < 0) return;
    for (int i = 0; i < 6; ++i)
      if (s.weaponType[i] == w) {
        ++s.count[i];
        return;
      }
    for (int i = 0; i < 6; ++i)
      if (s.weaponType[i] == 255) {
        s.weaponType[i] = static_cast<uint8_t>(w);
        s.count[i] = 1;
        return;
      }
    if (classOf(w) == 11) return;
    for (int i = 0; i < 6; ++i)
      if (classOf(s.weaponType[i]) == 11) {
        s.weaponType[i] = static_cast<uint8_t>(w);
        s.count[i] = 1;
        return;
      }
  };
  // The vehicle goes first, so its weapons claim rows before those of the men.
  if (r.vehicle >= 0 && r.vehicle < kForceVehicleEntries) {
    const ForceVehicleRecord& v = force.vehicles[r.vehicle].record;
    const int vt = static_cast<uint8_t>(v.type);
    if (vt < static_cast<int>(VehicleTypes.size()))
      for (int m = 0; m < 2; ++m)
        for (int p = 0; p < 3; ++p)
          if (!v.weaponLost[m][p]) add(VehicleTypes[vt].weaponType[m][p]);
  }
  std::array<int32_t, 4> totals{};
  for (int16_t m : r.member) {
    if (m < 0 || m >= kForceSoldierEntries) continue;
    const int st = force.soldiers[m].data.soldierType;
    if (st < 0 || st >= static_cast<int>(SoldierTypes.size())) continue;
    const SoldierType& type = SoldierTypes[st];
    for (int row = 0; row < 3; ++row) {
      const int w = type.weaponType[row];
      add(w);
      // The fourth total collects the allowances of carried weapons with flag 0x10. The first
      // three come from row 3 of the soldier type, columns 1 to 3.
      if (w < static_cast<int>(WeaponTypes.size()) && (WeaponTypes[w].flags & 0x10))
        totals[3] += type.ammoAllowance[row][1];
    }
    for (int k = 1; k <= 3; ++k) totals[k - 1] += type.ammoAllowance[3][k];
  }
  // The factor is out of 128, so 96 would turn a total of 40 into 30. Clamping keeps the supply
  // level within the indexes 0 to 3.
  const int factor = ResupplyAmmoTable[size_t(std::clamp(supplyLevel, 0, 3))];
  for (int i = 0; i < 4; ++i) s.ammoTotal[i] = static_cast<int16_t>(totals[i] * factor / 128);
}

}  // namespace hf4
