/*
 * Converts force blocks to and from a fixed byte layout and checks what was read. Each writer has
 * a reader that visits the same fields in the same order and widths, so a change to one must be
 * matched in the other. The block functions walk the whole soldier, vehicle and team arrays
 * whatever the counts say, which keeps the stored size constant. Reading ends with the link check;
 * type and attribute checks need the loaded databases, so ForceBlockValid makes them separately.
 */
#include "wargame/battle_data/force_block.h"

#include "wargame/battle_data/unit_types.h"

namespace hf4 {

namespace {

void WriteName(plat::ByteWriter& w, const char* name, size_t size) {
  w.Bytes(name, size);
}

template <size_t N>
void ReadName(plat::ByteReader& r, std::array<char, N>& name) {
  r.Bytes(name.data(), N);
  name[N - 1] = '\0';  // a stored name always ends inside its field
}

// The attributes live on the 0..511 scale that every rule reading them
// assumes.
bool SoldierAttributesValid(const SoldierData& d) {
  for (int32_t v : {d.leadership, d.physical, d.attrI, d.experience, d.baseMorale})
    if (v < 0 || v > 511) return false;
  return true;
}

}  // namespace

void WriteSoldierData(plat::ByteWriter& w, const SoldierData& d) {
  WriteName(w, d.name.data(), d.name.size());
  w.i8(d.soldierType);
  w.u8(d.forceSlot);
  w.i8(d.rank);
  // These zeros stand where ReadSoldierData skips three bytes; dropping either one shifts all
  // later fields.
  w.Zeros(3);
  w.i32(d.leadership);
  w.i32(d.physical);
  w.i32(d.attrI);
  w.i32(d.experience);
  w.i32(d.baseMorale);
  w.i32(d.post);
  w.i16(d.careerPoints);
  // Spare bytes are carried through as they are, so reading a record and writing it again
  // preserves them.
  w.Bytes(d.spare58.data(), d.spare58.size());
  for (int32_t a : d.awards) w.i32(a);
  w.i32(d.woundCount);
  w.i32(d.health);
  for (int16_t c : d.careerTallies) w.i16(c);
  w.i16(d.penaltyLevel);
  w.Bytes(d.spare104.data(), d.spare104.size());
  w.i32(d.crewRole);
  w.Bytes(d.spare112.data(), d.spare112.size());
}

void ReadSoldierData(plat::ByteReader& r, SoldierData& d) {
  ReadName(r, d.name);
  d.soldierType = r.i8();
  d.forceSlot = r.u8();
  d.rank = r.i8();
  r.Skip(3);
  d.leadership = r.i32();
  d.physical = r.i32();
  d.attrI = r.i32();
  d.experience = r.i32();
  d.baseMorale = r.i32();
  d.post = r.i32();
  d.careerPoints = r.i16();
  r.Bytes(d.spare58.data(), d.spare58.size());
  for (int32_t& a : d.awards) a = r.i32();
  d.woundCount = r.i32();
  d.health = r.i32();
  for (int16_t& c : d.careerTallies) c = r.i16();
  d.penaltyLevel = r.i16();
  r.Bytes(d.spare104.data(), d.spare104.size());
  d.crewRole = r.i32();
  r.Bytes(d.spare112.data(), d.spare112.size());
}

void WriteForceTeamRecord(plat::ByteWriter& w, const ForceTeamRecord& t) {
  WriteName(w, t.name.data(), t.name.size());
  w.i16(t.teamType);
  for (int16_t m : t.member) w.i16(m);
  w.i8(t.vehicle);
  w.Zeros(3);
  w.i32(t.meanMorale);
  w.i32(t.meanExperience);
  w.i16(t.value);
  w.Zeros(2);
  w.i32(t.meanBaseMorale);
  w.u8(t.leftMap);
  w.Bytes(t.spare69.data(), t.spare69.size());
}

void ReadForceTeamRecord(plat::ByteReader& r, ForceTeamRecord& t) {
  ReadName(r, t.name);
  t.teamType = r.i16();
  for (int16_t& m : t.member) m = r.i16();
  t.vehicle = r.i8();
  r.Skip(3);
  t.meanMorale = r.i32();
  t.meanExperience = r.i32();
  t.value = r.i16();
  r.Skip(2);
  t.meanBaseMorale = r.i32();
  t.leftMap = r.u8();
  r.Bytes(t.spare69.data(), t.spare69.size());
}

void WriteForceVehicleRecord(plat::ByteWriter& w, const ForceVehicleRecord& v) {
  WriteName(w, v.name.data(), v.name.size());
  w.i8(v.type);
  for (const auto& mount : v.weaponLost)
    for (uint8_t lost : mount) w.u8(lost);
  w.u8(v.immobilised);
  w.u8(v.stopped);
  w.Bytes(v.spare39.data(), v.spare39.size());
}

void ReadForceVehicleRecord(plat::ByteReader& r, ForceVehicleRecord& v) {
  ReadName(r, v.name);
  v.type = r.i8();
  for (auto& mount : v.weaponLost)
    for (uint8_t& lost : mount) lost = r.u8();
  v.immobilised = r.u8();
  v.stopped = r.u8();
  r.Bytes(v.spare39.data(), v.spare39.size());
}

void WriteForceBlock(plat::ByteWriter& w, const ForceBlock& b) {
  for (const ForceSoldierEntry& e : b.soldiers) {
    w.i16(e.index);
    w.i8(e.side);
    w.u8(0);
    WriteSoldierData(w, e.data);
  }
  // The count follows its array, so the reader cannot use it to decide how many entries to take.
  w.i16(b.soldierCount);
  w.Zeros(2);
  for (const ForceVehicleEntry& e : b.vehicles) {
    w.i8(e.index);
    w.i8(e.side);
    w.Zeros(2);
    WriteForceVehicleRecord(w, e.record);
  }
  w.i8(b.vehicleCount);
  w.Zeros(3);
  for (const ForceTeamEntry& e : b.teams) {
    w.i16(e.index);
    w.i8(e.side);
    w.u8(0);
    WriteForceTeamRecord(w, e.record);
    w.Bytes(e.trailer.data(), e.trailer.size());
  }
  w.i16(b.teamCount);
  w.Zeros(2);
}

bool ReadForceBlock(plat::ByteReader& r, ForceBlock& b) {
  for (ForceSoldierEntry& e : b.soldiers) {
    e.index = r.i16();
    e.side = r.i8();
    r.Skip(1);
    ReadSoldierData(r, e.data);
  }
  b.soldierCount = r.i16();
  r.Skip(2);
  for (ForceVehicleEntry& e : b.vehicles) {
    e.index = r.i8();
    e.side = r.i8();
    r.Skip(2);
    ReadForceVehicleRecord(r, e.record);
  }
  b.vehicleCount = r.i8();
  r.Skip(3);
  for (ForceTeamEntry& e : b.teams) {
    e.index = r.i16();
    e.side = r.i8();
    r.Skip(1);
    ReadForceTeamRecord(r, e.record);
    r.Bytes(e.trailer.data(), e.trailer.size());
  }
  b.teamCount = r.i16();
  r.Skip(2);
  // The loops run over fixed array sizes, so a short read needs testing only once, here. By then b
  // has been overwritten, even when the result is false.
  return r.ok() && ForceBlockLinksValid(b);
}

bool ForceBlockLinksValid(const ForceBlock& b) {
  // The counts are signed when stored, so negatives are refused too. A count equal to the table
  // size is valid.
  if (b.soldierCount < 0 || b.soldierCount > kForceSoldierEntries) return false;
  if (b.vehicleCount < 0 || b.vehicleCount > kForceVehicleEntries) return false;
  if (b.teamCount < 0 || b.teamCount > kForceTeamEntries) return false;
  for (const ForceTeamEntry& e : b.teams) {
    const ForceTeamRecord& t = e.record;
    // A free team entry is skipped, so leftover links in it do no harm. The loop covers the whole
    // table, not just teamCount entries.
    if (t.teamType == -1) continue;
    if (t.teamType < 0) return false;
    // With a soldierCount of 40, links -1 and 39 pass while 40 fails.
    for (int16_t m : t.member)
      if (m != -1 && (m < 0 || m >= b.soldierCount)) return false;
    if (t.vehicle != -1 && (t.vehicle < 0 || t.vehicle >= b.vehicleCount)) return false;
  }
  return true;
}

bool ForceBlockValid(const ForceBlock& b, int side) {
  // The link check must come first: the loops below index the tables up to the counts it has
  // bounded.
  if (side < 0 || side > 1 || !ForceBlockLinksValid(b)) return false;
  // The campaign reads every entry in use, counted or not.
  for (const ForceSoldierEntry& e : b.soldiers)
    if (e.data.soldierType != -1 && !SoldierAttributesValid(e.data)) return false;
  const int soldierTypes = static_cast<int>(SoldierTypes.size());
  for (int i = 0; i < b.soldierCount; ++i) {
    const int type = b.soldiers[i].data.soldierType;
    if (type != -1 && (type < 0 || type >= soldierTypes)) return false;
  }
  const int vehicleTypes = static_cast<int>(VehicleTypes.size());
  for (int i = 0; i < b.vehicleCount; ++i) {
    // The type is stored as a signed byte but used as 0..255. A stored -1 becomes 255, meaning no
    // type, and -56 becomes 200.
    const int type = static_cast<uint8_t>(b.vehicles[i].record.type);
    if (type != 255 && type >= vehicleTypes) return false;
  }
  const int teamTypes = static_cast<int>(TeamTypes[side].size());
  // Type -1 passes as a free entry; lower negatives were already refused by ForceBlockLinksValid.
  for (const ForceTeamEntry& e : b.teams)
    if (e.record.teamType >= teamTypes) return false;
  return true;
}

}  // namespace hf4
