// The battle-group definitions, battle groups and their refits.
#include "wargame/campaign/battle_groups.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "wargame/battle_data/adb_format.h"
#include "wargame/battle_data/battle_rosters.h"
#include "wargame/battle_data/force_block.h"
#include "wargame/battle_data/force_teams.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_data/vehicle_rules.h"
#include "wargame/battle_data/vehicles.h"
#include "wargame/campaign/campaign_data.h"
#include "wargame/campaign/force_pools.h"
#include "wargame/combat/combat_log.h"
#include "wargame/combat/soldier_cover.h"
#include "wargame/combat/value_scales.h"
#include "wargame/shell/utilities.h"

namespace hf4 {

// Fills battle groups with teams and keeps them fit between battles. Each definition row names the
// team kinds a group wants in its fifteen slots; a group draws teams of those kinds from its force
// pool into its own force block. A new group is empty and fresh, requisition fills it, a refit
// repairs, removes and redraws teams, and a return to the pool makes it empty and fresh again.
// Groups refer to definitions and pools by index, so the definition table and the current
// operation must be in place before teams are drawn. The list owns the groups and remembers which
// one fights for each side.
std::vector<BattleGroupDef> BattleGroupDefs;

namespace {

// Indexed by team kind, so a new kind needs its entry at the matching position. Kinds 0, 1 and 2
// in three slots add up to 2 + 7 + 14 = 23 points.
constexpr int kTeamKindPoints[kTeamKinds] = {2, 7, 14, 1, 1, 5, 1, 1, 2,  2,  3,  3,  1,  5,  6,  7,  6,  7,  8, 7,
                                             8, 9, 5,  6, 7, 8, 10, 11, 12, 13, 11, 12, 13, 12, 13, 14, 15, 5, 5};

// The draws of requisition, refit and return go through this pointer. A scripted sequence
// therefore depends on how many draws each step makes and in what order.
int (*g_random)() = &RandomNumber;

int Draw() { return g_random(); }

// The reads follow the record byte for byte: 4 + 52 + 4 + 1 + 3 + 4 + 60 + 32 + 4 + 4 = 168, the
// size of one row. A changed width would shift every field behind it.
BattleGroupDef DecodeDefinition(std::span<const uint8_t> record) {
  plat::ByteReader r(record);
  BattleGroupDef d;
  d.id = r.i32();
  d.name = r.FixedString(52);
  d.groupClass = r.i32();
  d.side = r.i8();
  // Three filler bytes after the one-byte side bring the next field to offset 64.
  r.Skip(3);
  d.movePriority = r.i32();
  for (int32_t& kind : d.teamKinds) kind = r.i32();
  // The 32 bytes are cut out first and read by a reader of their own: 26 characters, then the four
  // commander values. The last two bytes go unread, yet the outer reader already stands at the
  // image field.
  const auto text = r.Span(32);
  plat::ByteReader t(text);
  d.text = t.FixedString(26);
  for (uint8_t& v : d.commanderValues) v = t.u8();
  d.image = r.i32();
  d.forcePool = r.i32();
  return d;
}

// An empty row passes whatever its other fields hold. In a used row the side and team kinds later
// serve as array indices, which is why they are bounded here; a kind of -1 is an unused slot.
bool DefinitionValid(const BattleGroupDef& d) {
  if (d.id == -1) return true;
  if (d.side < 0 || d.side > 1 || d.groupClass < 0 || d.groupClass > 5) return false;
  for (int32_t kind : d.teamKinds)
    if (kind != -1 && (kind < 0 || kind >= kTeamKinds)) return false;
  return true;
}

bool HasTeam(const ForceBlock& force) {
  for (const ForceTeamEntry& e : force.teams)
    if (e.record.teamType != -1) return true;
  return false;
}

bool SoldierInUse(const ForceSoldierEntry& e) { return e.data.soldierType != -1; }

// Turns an empty or out-of-range member number into null, so callers test the pointer instead of
// the number. The result points into the given block and lives only as long as it does.
const SoldierData* MemberData(const ForceBlock& force, int16_t member) {
  if (member < 0 || member >= kForceSoldierEntries) return nullptr;
  return &force.soldiers[size_t(member)].data;
}

// Team-type keys of the team sort; a team without a type sorts as value
// 124 = 4, value 108 = 0 and kind -1.
struct SortKeys {
  int32_t order = 4;
  int32_t value = 0;
  int32_t kind = -1;
};

// The position counts as well as the team, so keys must be computed afresh after a team has moved.
SortKeys KeysOf(const ForceTeamEntry& e, int position) {
  SortKeys k;
  if (const TeamType* type = TeamTypeOf(e.side & 1, e.record.teamType)) {
    k.order = type->sortOrder;
    k.value = type->threatWeight;
    k.kind = type->kind;
  }
  // Whoever stands in slot 0 is weighed as 3000, so a lighter team of the same sort order cannot
  // displace it. A team with a lower sort order still can, because order is compared first.
  if (position == 0) k.value = 3000;
  return k;
}

// True when the team at `later` belongs after the team at `earlier`.
bool SortsAfter(const SortKeys& later, const SortKeys& earlier) {
  // Order runs upwards, then value and kind run downwards. Equal keys give false, so the sort
  // below lets two equal teams change places and is not stable.
  if (later.order != earlier.order) return later.order > earlier.order;
  if (later.value != earlier.value) return later.value < earlier.value;
  return later.kind < earlier.kind;
}

// Two groups are compared through these bytes, so equality covers exactly what Save writes. A
// field left out of Save would be left out of the comparison too.
std::vector<uint8_t> SavedBytes(const BattleGroup& g) {
  plat::ByteWriter w;
  g.Save(w);
  return w.Take();
}

}  // namespace

// Empty slots and kinds outside the table add nothing.
int BattleGroupDef::Points(const BattleGroupDef& definition) {
  int points = 0;
  for (int32_t kind : definition.teamKinds)
    if (kind >= 0 && kind < kTeamKinds) points += kTeamKindPoints[kind];
  return points;
}

// TakeSlot asks this to decide whether a slot needs the higher supply level. The empty kind -1
// gives false.
bool IsVehicleTeamKind(int kind) { return kind == 1 || kind == 2 || kind >= 13; }

// The table is emptied first and filled only after every row has passed, so a failed read leaves
// it empty rather than half loaded.
bool ParseBattleGroupDefs(std::span<const uint8_t> bytes, std::vector<BattleGroupDef>& table) {
  table.clear();
  plat::ByteReader r(bytes);
  r.Skip(kAdbHeaderSize);
  const int32_t n = r.i32();
  const int32_t packed = r.i32();
  std::vector<uint8_t> records;
  size_t whole = 0;
  // On success, whole holds how many complete rows came out of the stream, possibly fewer than n.
  // The row vector is sized from n only after this call has accepted the counts.
  if (!UnpackCampaignTable(r, n, packed, kBattleGroupDefSize, records, whole)) return false;
  // Rows the stream did not reach keep their empty preset.
  std::vector<BattleGroupDef> rows(static_cast<size_t>(n));
  for (size_t k = 0; k < whole; ++k) {
    rows[k] = DecodeDefinition(std::span<const uint8_t>(records).subspan(k * kBattleGroupDefSize, kBattleGroupDefSize));
    // One bad row rejects the whole table, since groups address rows by position and a dropped row
    // would move the others.
    if (!DefinitionValid(rows[k])) return false;
  }
  table = std::move(rows);
  return true;
}

// Kept apart from parsing because it needs the force-pool table to be loaded as well. The negative
// test comes before the conversion to size_t, which would turn -1 into a huge index.
bool BattleGroupPoolsValid(const std::vector<BattleGroupDef>& table) {
  for (const BattleGroupDef& d : table)
    if (d.id != -1 && (d.forcePool < 0 || size_t(d.forcePool) >= ForcePoolTable.size())) return false;
  return true;
}

bool LoadBattleGroupDefs() {
  return LoadCampaignDatabase("BGroups.adb",
                              [](std::span<const uint8_t> bytes) { return ParseBattleGroupDefs(bytes, BattleGroupDefs); });
}

// Pointers obtained from Definition() end here. Groups keep just a row index and get null from
// then on.
void FreeBattleGroupDefs() { BattleGroupDefs.clear(); }

// The slot lies in four bytes at offset 7 of the record's spare area and is read through a byte
// reader because that offset need not be aligned for an int. Being part of the record, it travels
// with any copy of the record.
int ForceTeamDefinitionSlot(const ForceTeamEntry& entry) {
  plat::ByteReader r(entry.record.spare69.data() + 7, 4);
  return r.i32();
}

// Must write the same four bytes in the same byte order that ForceTeamDefinitionSlot reads.
void SetForceTeamDefinitionSlot(ForceTeamEntry& entry, int slot) {
  plat::ByteWriter w;
  w.i32(slot);
  const auto bytes = w.Take();
  std::memcpy(entry.record.spare69.data() + 7, bytes.data(), 4);
}

// Each entry is first replaced as a whole, which restores its number and side, and then its record
// gets the reset values. Both a new group and a group returned to its pool start from this state;
// a null block is ignored.
void InitForceBlock(int side, ForceBlock* forceBlock) {
  if (!forceBlock) return;
  ForceBlock& force = *forceBlock;
  const auto s = static_cast<int8_t>(side);
  for (int i = 0; i < kForceSoldierEntries; ++i) {
    force.soldiers[size_t(i)] = ForceSoldierEntry{static_cast<int16_t>(i), s, {}};
    InitSoldierData(&force.soldiers[size_t(i)].data);
  }
  force.soldierCount = 0;
  for (int i = 0; i < kForceVehicleEntries; ++i) {
    force.vehicles[size_t(i)] = ForceVehicleEntry{static_cast<int8_t>(i), s, {}};
    ClearForceVehicleRecord(&force.vehicles[size_t(i)].record);
  }
  force.vehicleCount = 0;
  for (int i = 0; i < kForceTeamEntries; ++i) {
    force.teams[size_t(i)] = ForceTeamEntry{static_cast<int16_t>(i), s, {}, {}};
    ResetNamedEntry(&force.teams[size_t(i)].record);
  }
  force.teamCount = 0;
}

// Returns -1 for a null block, an unknown type or a block without a free slot, before anything is
// changed. The unnamed fourth argument is ignored. Type and value are stored before the refill,
// and the roles are assigned last, when members and vehicle are in place.
int AddForceTeam(int teamType, int side, ForceBlock* forceBlock, int, int definitionSlot) {
  if (!forceBlock) return -1;
  const TeamType* type = TeamTypeOf(side, teamType);
  if (!type) return -1;
  ForceBlock& force = *forceBlock;
  int slot = -1;
  // The loop condition ends the search at the first free slot, so gaps left by removed teams are
  // used again.
  for (int i = 0; i < kForceTeamEntries && slot < 0; ++i)
    if (force.teams[size_t(i)].record.teamType == -1) slot = i;
  if (slot < 0) return -1;
  ForceTeamEntry& e = force.teams[size_t(slot)];
  SetNewForceTeam(e, true);
  e.record.teamType = static_cast<int16_t>(teamType);
  e.record.value = type->threatWeight;
  e.record.leftMap = 0;
  SetForceTeamDefinitionSlot(e, definitionSlot);
  // The count is one past the highest slot filled, not the number of teams. With a count of 6,
  // filling slot 3 leaves 6 and filling slot 6 makes it 7.
  force.teamCount = static_cast<int16_t>(std::max<int>(force.teamCount, slot + 1));
  RefillForceTeam(slot, &force, type->worksConcealment, type->recruitLevel, 1);
  e.record.vehicle = -1;
  if (type->vehicleType != 255) {
    const int v = AddForceVehicle(type->vehicleType, &force);
    // A result of 255 means that no vehicle was given. The team stays in the block with vehicle
    // -1, and a later refit removes it, because its type calls for one.
    e.record.vehicle = static_cast<int8_t>(v == 255 ? -1 : v);
  }
  // Clearing first leaves zeros behind a name shorter than the one the slot held before.
  e.record.name.fill(0);
  std::memcpy(e.record.name.data(), type->shortName.data(), std::min<size_t>(type->shortName.size(), 24));
  AssignForceTeamRoles(slot, &force);
  return slot;
}

// Compares every pair of slots and exchanges those out of order, reading the keys again each time
// because slot 0 carries its special weight. Empty entries take part like teams, with the preset
// keys.
void SortForceTeams(ForceBlock* forceBlock) {
  if (!forceBlock) return;
  ForceBlock& force = *forceBlock;
  for (int i = 0; i < kForceTeamEntries; ++i)
    for (int j = i + 1; j < kForceTeamEntries; ++j) {
      ForceTeamEntry& a = force.teams[size_t(i)];
      ForceTeamEntry& b = force.teams[size_t(j)];
      if (SortsAfter(KeysOf(b, j), KeysOf(a, i))) continue;
      // The records and new-team flags change places; each slot keeps its
      // index, side and definition slot.
      const int slotA = ForceTeamDefinitionSlot(a), slotB = ForceTeamDefinitionSlot(b);
      std::swap(a.record, b.record);
      std::swap(a.trailer[0], b.trailer[0]);
      SetForceTeamDefinitionSlot(a, slotA);
      SetForceTeamDefinitionSlot(b, slotB);
    }
  // The full size doubles as "no empty slot found yet", so the count ends as the first empty slot,
  // or stays at the full size. The loop runs on after finding it because it also renumbers the
  // entries.
  int count = kForceTeamEntries;
  for (int i = 0; i < kForceTeamEntries; ++i) {
    force.teams[size_t(i)].index = static_cast<int16_t>(i);
    if (count == kForceTeamEntries && force.teams[size_t(i)].record.teamType == -1) count = i;
  }
  force.teamCount = static_cast<int16_t>(count);
}

// Averages experience and morale over the soldier slots of the team's type, not over the men
// present, so losses lower the value. Three men with experience 80 in a type with four slots give
// 240 / 4 = 60. A team without a known type is worth 0.
int ForceTeamValue(const ForceBlock& force, int team) {
  if (team < 0 || team >= kForceTeamEntries) return 0;
  const ForceTeamEntry& e = force.teams[size_t(team)];
  const TeamType* type = TeamTypeOf(e.side & 1, e.record.teamType);
  if (!type) return 0;
  int count = 0;
  int64_t experience = 0, morale = 0;
  for (int s = 0; s < 10; ++s) {
    if (type->soldierType[size_t(s)] == 0xFF) continue;
    ++count;
    const SoldierData* d = MemberData(force, e.record.member[size_t(s)]);
    if (!d) continue;
    experience += d->experience;
    // Each penalty level takes 20 off the base morale, but never below half of it. With base 100,
    // level 1 gives 80, and level 4 would give 20 and is held at 50.
    morale += std::max<int64_t>(int64_t(d->baseMorale) - 20 * int64_t(d->penaltyLevel), d->baseMorale / 2);
  }
  if (count > 0) {
    experience /= count;
    morale /= count;
  }
  return MoraleAdd(static_cast<int32_t>(morale), static_cast<int32_t>(experience));
}

// Members on foot and vehicle crews follow separate paths: the first by soldier type, the second
// by crew role and the vehicle's mounts. An index out of range, an empty member or an unknown type
// gives 255.
int ForceMemberWeapon(int side, const ForceBlock& force, int team, int member) {
  if (team < 0 || team >= kForceTeamEntries || member < 0 || member > 9) return 255;
  const ForceTeamRecord& r = force.teams[size_t(team)].record;
  const SoldierData* d = MemberData(force, r.member[size_t(member)]);
  if (!d) return 255;
  if (r.vehicle < 0 || r.vehicle >= kForceVehicleEntries) {
    if (d->soldierType < 0 || size_t(d->soldierType) >= SoldierTypes.size()) return 255;
    // The first weapon entry that is not 255 wins, so the order in the soldier type decides.
    for (int k = 0; k < 3; ++k) {
      const uint8_t w = SoldierTypes[size_t(d->soldierType)].weaponType[size_t(k)];
      if (w != 255) return w;
    }
    return 255;
  }
  const int vehicleType = force.vehicles[size_t(r.vehicle)].record.type;
  if (vehicleType < 0 || size_t(vehicleType) >= VehicleTypes.size()) return 255;
  const VehicleType& vt = VehicleTypes[size_t(vehicleType)];
  const TeamType* type = TeamTypeOf(side, r.teamType);
  // Without a known team type the crew size counts as 0, which the role cases below treat as a
  // small crew.
  const int crewValue = type ? type->fullMen : 0;
  const int mounts = vt.mountCount;
  // Small crews double up on weapons. With two mounts and a full crew of 3, roles 1 to 3 handle
  // [1][1] and role 10 handles [0][0]. With a full crew of 5 those roles get 255, leaving [1][1]
  // to role 6 and [0][0] to role 11.
  switch (d->crewRole) {
    case 1: case 2: case 3:
      if (mounts == 1) return vt.weaponType[0][1];
      return crewValue <= 3 ? vt.weaponType[1][1] : 255;
    case 4: return mounts == 1 ? vt.weaponType[0][0] : vt.weaponType[1][0];
    case 6: return mounts == 2 ? vt.weaponType[1][1] : 255;
    case 10: return mounts == 2 && crewValue < 5 ? vt.weaponType[0][0] : 255;
    case 11: return mounts == 2 ? vt.weaponType[0][0] : 255;
    default: return 255;
  }
}

BattleGroup::BattleGroup(int number_, int definition_, int pool_, int arrivalTurn_, int holding_)
    : number(number_), definition(definition_), pool(pool_), arrivalTurn(arrivalTurn_),
      holding(static_cast<int8_t>(holding_)) {
  // The side is settled first because the force block is stamped with it and the supply level is
  // looked up by it. An unknown definition leaves side 0.
  if (const BattleGroupDef* d = Definition()) side = d->side == 1 ? 1 : 0;
  InitForceBlock(side, &force);
  const Operation* op = CurrentOperation();
  supplyLevel = shownSupplyLevel = op ? op->definition.resupplyLevel[size_t(side)] : 0;
  fresh = 1;
}

bool BattleGroup::operator==(const BattleGroup& other) const { return SavedBytes(*this) == SavedBytes(other); }

// The pointer leads into the definition table, so it must not be kept across a reload.
const BattleGroupDef* BattleGroup::Definition() const {
  if (definition < 0 || size_t(definition) >= BattleGroupDefs.size()) return nullptr;
  return &BattleGroupDefs[size_t(definition)];
}

// The number is a position in the current operation's pool list, not a row of the force-pool
// table. Without a current operation, or with a number out of range, the result is null.
ForcePool* BattleGroup::Pool() const {
  Operation* op = CurrentOperation();
  if (!op || pool < 0 || pool >= op->forcePools.count()) return nullptr;
  return &op->forcePools.pools[size_t(pool)];
}

void BattleGroup::SetSupplyLevels(int level, int shownLevel) {
  supplyLevel = level;
  shownSupplyLevel = shownLevel;
}

// Vehicle kinds are certain from supply level 2 and come three times in four at level 1; other
// kinds are certain from level 1 and come three times in four at level 0. A random number is drawn
// only at those borderline levels. Callers skip slots of kind -1 beforehand.
bool BattleGroup::TakeSlot(int slot) {
  const BattleGroupDef* d = Definition();
  if (!d || slot < 0 || slot >= kBattleGroupSlots) return false;
  const int kind = d->teamKinds[size_t(slot)];
  bool take = false;
  if (IsVehicleTeamKind(kind))
    take = supplyLevel >= 2 || (supplyLevel == 1 && Draw() % 4 > 0);
  else
    take = supplyLevel >= 1 || (supplyLevel == 0 && Draw() % 4 > 0);
  if (!take) return false;
  ForcePool* p = Pool();
  if (!p) return false;
  const int teamType = p->TakeTeam(kind);
  return teamType >= 0 && AddForceTeam(teamType, side, &force, 0, slot) >= 0;
}

// Single slots may stay empty; only a block without any team is a failure, and the group then
// remains fresh. Teams already present are not checked, so a second call would draw for the same
// slots again.
bool BattleGroup::RequisitionTeams() {
  const BattleGroupDef* d = Definition();
  if (d)
    for (int s = 0; s < kBattleGroupSlots; ++s)
      if (d->teamKinds[size_t(s)] != -1) TakeSlot(s);
  if (!HasTeam(force)) return false;
  fresh = 0;
  return true;
}

// The steps build on each other: losses, vehicle repair, teams lacking a vehicle, vehicles lacking
// a team, sorting, then new teams for open slots. The last step can therefore replace what the
// earlier ones removed. False means a removal or refill failed or no team is left.
bool BattleGroup::RepairAndResupply() {
  // A fresh group has no teams to mend; RequisitionTeams must fill it first.
  if (fresh) return true;
  // Losses.
  if (supplyLevel >= 1 || (supplyLevel == 0 && Draw() % 4 > 0)) {
    for (int t = 0; t < kForceTeamEntries; ++t) {
      ForceTeamEntry& e = force.teams[size_t(t)];
      const TeamType* type = TeamTypeOf(side, e.record.teamType);
      if (!type) continue;
      int members = 0, slots = 0;
      CountForceTeamSlots(&e, members, slots);
      if (slots == 0) continue;  // a type without soldier slots has no losses to count
      // Losses in whole percent decide between disbanding and refilling. Of 10 slots, 3 men left
      // is 70 and the team goes; 4 men left is 60, not above the limit, and it is refilled.
      if ((slots - members) * 100 / slots > 60) {
        if (!RemoveForceTeam(t, &force)) return false;
      } else if (members < slots) {
        if (!RefillForceTeam(t, &force, type->worksConcealment, type->recruitLevel, 1)) return false;
      }
    }
  }
  // Vehicle repair.
  if (supplyLevel >= 2 || (supplyLevel == 1 && Draw() % 4 > 0)) {
    struct Damaged {
      int vehicle;
      int priority;
    };
    std::vector<Damaged> damaged;
    for (const ForceTeamEntry& e : force.teams)
      if (e.record.teamType != -1 && VehicleNeedsRepair(e.record.vehicle))
        damaged.push_back({e.record.vehicle, Draw() % 6});
    // With 5 damaged vehicles 15 / 5 = 3 are repaired, and with 1 damaged 7 / 5 = 1, so a single
    // damaged vehicle is always among the repaired.
    int repairs = (2 * static_cast<int>(damaged.size()) + 5) / 5;  // int(0.4 n + 1)
    while (repairs-- > 0 && !damaged.empty()) {
      auto best = damaged.begin();
      // The strict comparison keeps the earlier entry when two priorities are equal.
      for (auto it = damaged.begin(); it != damaged.end(); ++it)
        if (it->priority > best->priority) best = it;
      ForceVehicleRecord& v = force.vehicles[size_t(best->vehicle)].record;
      // Clears the same three things that VehicleNeedsRepair looks at; a new kind of damage has to
      // be added in both places.
      for (auto& mount : v.weaponLost) std::fill(std::begin(mount), std::end(mount), uint8_t{0});
      v.immobilised = 0;
      v.stopped = 0;
      damaged.erase(best);
    }
    std::sort(damaged.begin(), damaged.end(), [](const Damaged& a, const Damaged& b) { return a.vehicle < b.vehicle; });
    // A damaged vehicle that got no repair costs its team: of 5 damaged and 3 repaired, 2 teams
    // are removed. At a supply level that skips this block, damaged vehicles stay as they are.
    for (const Damaged& v : damaged)
      for (int t = 0; t < kForceTeamEntries; ++t) {
        const ForceTeamRecord& r = force.teams[size_t(t)].record;
        if (r.teamType == -1 || r.vehicle != v.vehicle) continue;
        if (!RemoveForceTeam(t, &force)) return false;
        break;
      }
  }
  // Teams whose vehicle is gone.
  for (int t = 0; t < kForceTeamEntries; ++t) {
    const ForceTeamRecord& r = force.teams[size_t(t)].record;
    const TeamType* type = TeamTypeOf(side, r.teamType);
    // Holds at every supply level: a team whose type needs a vehicle is not kept without one.
    if (type && type->vehicleType != 255 && r.vehicle == -1 && !RemoveForceTeam(t, &force)) return false;
  }
  // Vehicles no team holds.
  for (int v = 0; v < kForceVehicleEntries; ++v) {
    if (force.vehicles[size_t(v)].record.type == -1) continue;
    bool held = false;
    for (const ForceTeamEntry& e : force.teams) held = held || (e.record.teamType != -1 && e.record.vehicle == v);
    if (!held) RemoveForceVehicle(v, &force);
  }
  // Teams added below go into the first free slot and are not sorted again here.
  SortForceTeams(&force);
  // Slots no team fills.
  if (const BattleGroupDef* d = Definition())
    for (int s = 0; s < kBattleGroupSlots; ++s) {
      if (d->teamKinds[size_t(s)] == -1) continue;
      bool filled = false;
      for (const ForceTeamEntry& e : force.teams)
        filled = filled || (e.record.teamType != -1 && ForceTeamDefinitionSlot(e) == s);
      // The result is ignored, so a slot that gets nothing now can be tried again at the next
      // refit.
      if (!filled) TakeSlot(s);
    }
  return HasTeam(force);
}

bool BattleGroup::ReturnToPool(bool all, bool kept) {
  // The share is the percentage chance that each team goes back: 100 for all, 75 for a supplied
  // group, otherwise 0 if kept and 50 if not. At 75, draws of 0 to 74 return the team; the others
  // are lost to the pool.
  const int share = all ? 100 : supplyLevel > 0 ? 75 : kept ? 0 : 50;
  ForcePool* p = Pool();
  for (const ForceTeamEntry& e : force.teams) {
    if (e.record.teamType == -1) continue;
    // A missing pool is a failure only once a draw actually sends a team back.
    if (Draw() % 100 < share && (!p || !p->GiveBackTeam(e.record.teamType))) return false;
  }
  const Operation* op = CurrentOperation();
  // The operation's turn counts from 0, so the start turn is added to reach the scale of arrival
  // turns. Start turn 5 and turn 3 give 9, the turn after the current one.
  arrivalTurn = (op ? op->settings.turn + op->definition.startTurn : 0) + 1;
  InitForceBlock(side, &force);
  fresh = 1;
  return true;
}

// Halves each man's penalty level and then takes off one more, down to 0: 5 becomes 1, and 3
// becomes 0. The group also counts as holding, which makes it the defender in its next operation
// battle.
void BattleGroup::Rest() {
  for (ForceSoldierEntry& e : force.soldiers) {
    if (!SoldierInUse(e)) continue;
    e.data.penaltyLevel = static_cast<int16_t>(e.data.penaltyLevel / 2);
    if (e.data.penaltyLevel > 0) --e.data.penaltyLevel;
  }
  holding = 1;
}

// Adds up soldiers and vehicles at six distances against two target kinds. The 64-bit sum is
// divided by 180 and capped before it is narrowed and turned into a band; a sum of 36000 goes in
// as 200.
int BattleGroup::FirepowerRating() const {
  static constexpr int kDistances[] = {20, 30, 60, 120, 240, 480};
  int64_t sum = 0;
  for (int distance : kDistances)
    for (int targetKind = 0; targetKind < 2; ++targetKind) {
      for (const ForceSoldierEntry& e : force.soldiers)
        if (SoldierInUse(e)) sum += SoldierTypeFirepower(&e.data, distance, targetKind);
      for (const ForceVehicleEntry& e : force.vehicles)
        if (e.record.type != -1) sum += ForceVehicleFirepower(&e.record, distance, targetKind);
    }
  return COM_ValueToBand10(static_cast<int32_t>(std::min<int64_t>(sum / 180, INT32_MAX)));
}

// Slot -1 gives false, so a team's vehicle number can be passed without a check.
bool BattleGroup::VehicleNeedsRepair(int slot) const {
  if (slot < 0 || slot >= kForceVehicleEntries) return false;
  const ForceVehicleRecord& v = force.vehicles[size_t(slot)].record;
  if (v.type == -1) return false;
  for (const auto& mount : v.weaponLost)
    for (uint8_t lost : mount)
      if (lost) return true;
  return v.immobilised || v.stopped;
}

// The first team found for the slot settles the answer. Among its members with post 1, 3, 4 or 5
// the highest rank wins, and the earlier member on equal rank. The name points into the force
// block and must not outlive it.
const char* BattleGroup::TeamLeaderName(int definitionSlot) const {
  for (const ForceTeamEntry& e : force.teams) {
    if (e.record.teamType == -1 || ForceTeamDefinitionSlot(e) != definitionSlot) continue;
    const SoldierData* best = nullptr;
    for (int16_t m : e.record.member) {
      const SoldierData* d = MemberData(force, m);
      if (!d || !(d->post == 1 || d->post == 3 || d->post == 4 || d->post == 5)) continue;
      if (!best || d->rank > best->rank) best = d;
    }
    return best ? best->name.data() : nullptr;
  }
  return nullptr;
}

// Goes through every entry, empty ones included, so scenario slot numbers match those of the
// block.
void BattleGroup::PublishSoldiers() const {
  for (int s = 0; s < kForceSoldierEntries; ++s) StoreScenarioSoldier(side, s, &force.soldiers[size_t(s)].data, 0);
}

// The order of writes is the saved format, which Load repeats exactly. Outside the force block the
// fields take 27 bytes; a new field also changes kBattleGroupSavedSize.
void BattleGroup::Save(plat::ByteWriter& w) const {
  w.i8(side);
  w.i32(number);
  WriteForceBlock(w, force);
  w.i32(definition);
  w.i32(pool);
  w.i32(supplyLevel);
  w.i32(shownSupplyLevel);
  w.i32(arrivalTurn);
  w.i8(holding);
  w.i8(fresh);
}

// Reads into a temporary group and assigns it at the end, so a failed load leaves this one as it
// was. The side is checked before the block is validated against it.
bool BattleGroup::Load(plat::ByteReader& r) {
  BattleGroup g;
  g.side = r.i8();
  g.number = r.i32();
  if (r.failed() || g.side < 0 || g.side > 1 || !ReadForceBlock(r, g.force) || !ForceBlockValid(g.force, g.side))
    return false;
  g.definition = r.i32();
  g.pool = r.i32();
  g.supplyLevel = r.i32();
  g.shownSupplyLevel = r.i32();
  g.arrivalTurn = r.i32();
  g.holding = r.i8();
  g.fresh = r.i8();
  // The definitions must be loaded before a saved game, since the group's row has to exist and
  // agree on the side. Negative supply levels are accepted; the pool's upper bound is left to
  // Pool().
  if (r.failed() || !g.Definition() || g.Definition()->side != g.side || g.pool < 0 || g.supplyLevel > 3 ||
      g.shownSupplyLevel > 3 || g.holding < 0 || g.holding > 1 || g.fresh < 0 || g.fresh > 1)
    return false;
  *this = g;
  return true;
}

// A group's number is its position in the list. Adding may move the groups in memory, so pointers
// to them do not survive this call.
int BattleGroupList::Add(int definition, int pool, int arrivalTurn, int holding) {
  groups.emplace_back(count(), definition, pool, arrivalTurn, holding);
  return count() - 1;
}

// Stops at the first group that ends up without a team; groups filled before it keep theirs.
bool BattleGroupList::RequisitionAll() {
  for (BattleGroup& g : groups)
    if (!g.RequisitionTeams()) return false;
  return true;
}

// The index is stored even when it names no group, so -1 clears the choice. Only a valid index
// publishes soldiers.
void BattleGroupList::SetCurrent(int side, int index) {
  if (side < 0 || side > 1) return;
  current[size_t(side)] = index;
  if (index >= 0 && index < count()) groups[size_t(index)].PublishSoldiers();
}

int BattleGroupList::FirstOfSide(int side) const {
  for (size_t k = 0; k < groups.size(); ++k)
    if (groups[k].side == side) return static_cast<int>(k);
  return -1;
}

int BattleGroupList::FindByDefinition(int definition) const {
  for (size_t k = 0; k < groups.size(); ++k)
    if (groups[k].definition == definition) return static_cast<int>(k);
  return -1;
}

void BattleGroupList::Save(plat::ByteWriter& w) const {
  w.i32(count());
  for (const BattleGroup& g : groups) g.Save(w);
}

bool BattleGroupList::Load(plat::ByteReader& r) {
  groups.clear();
  current = {-1, -1};
  const int32_t n = r.i32();
  if (r.failed()) return false;
  if (n < 1) return true;
  // Compares the count with the bytes left before anything is allocated, so a damaged count cannot
  // ask for a huge vector. Two groups need 2 x 24819 = 49638 bytes.
  if (size_t(n) > r.remaining() / kBattleGroupSavedSize) return false;
  std::vector<BattleGroup> loaded(static_cast<size_t>(n));
  for (BattleGroup& g : loaded)
    if (!g.Load(r)) return false;
  groups = std::move(loaded);
  return true;
}

void SetBattleGroupRandomForTest(int (*random)()) { g_random = random ? random : &RandomNumber; }

}  // namespace hf4
