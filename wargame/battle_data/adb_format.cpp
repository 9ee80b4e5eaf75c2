/*
 * Unpacks a container of zlib blocks into plain byte tables and turns single records into typed
 * structures by fixed byte offsets. ParseAdb runs first: it inflates one block for each entry of
 * the record size list, in list order, so that list has to match the blocks of the file. The
 * caller then cuts a table into records and hands each one to the decoder for its type. The
 * decoders share no state and report no failure, so the length and kind of a record must be right
 * before the call.
 */
#include "wargame/battle_data/adb_format.h"

#include <zlib.h>

#include "platform/core/bytes.h"

namespace hf4 {

// The result is built up in place: after false, out may already hold the count and the tables that
// came before the bad block, so use it only after true.
bool ParseAdb(std::span<const uint8_t> bytes, AdbCountWidth width,
              std::span<const int> recordSizes, AdbTables& out) {
  out = AdbTables{};
  plat::ByteReader in(bytes);
  in.Skip(kAdbHeaderSize);
  // Both widths are read signed. A byte count of 0x80 comes out as -128 and is refused below, so a
  // byte-wide file holds at most 127 records.
  const int count = width == AdbCountWidth::Byte ? in.i8() : in.i16();
  if (in.failed() || count < 0) return false;
  out.count = count;
  for (const int recordSize : recordSizes) {
    const uint32_t packed = in.u32();
    if (in.failed() || packed > in.remaining()) return false;
    const auto block = in.Span(packed);
    // Three records of 440 bytes give a room of 1320 bytes. The table starts zero-filled so that a
    // short block leaves defined bytes behind it.
    const size_t room = static_cast<size_t>(count) * static_cast<size_t>(recordSize);
    std::vector<uint8_t> table(room, 0);
    // zlib wants somewhere to write even when there is no room at all.
    uint8_t spare = 0;
    // Goes in as the room and comes back as the unpacked length. A stream that needs more than the
    // room makes uncompress fail, while a shorter one still gives Z_OK.
    uLongf unpacked = static_cast<uLongf>(room);
    const int rc = uncompress(room ? table.data() : &spare, &unpacked,
                              block.data(), static_cast<uLong>(block.size()));
    if (rc != Z_OK) return false;
    out.tables.push_back(std::move(table));
  }
  return true;
}

namespace {

// A reader positioned at a field offset inside one record.
struct Rec {
  // A borrowed view: the record's bytes must outlive this object.
  std::span<const uint8_t> bytes;
  plat::ByteReader At(size_t offset) const {
    // A new reader for every access keeps the reads independent, so a decoder may take its fields
    // in any order.
    plat::ByteReader r(bytes);
    r.Seek(offset);
    return r;
  }
  uint8_t u8(size_t o) const { return At(o).u8(); }
  int8_t i8(size_t o) const { return At(o).i8(); }
  int16_t i16(size_t o) const { return At(o).i16(); }
  int32_t i32(size_t o) const { return At(o).i32(); }
  std::string Text(size_t o, size_t n) const { return At(o).FixedString(n); }
};

}  // namespace

SoldierType DecodeSoldierType(std::span<const uint8_t> record) {
  const Rec r{record};
  SoldierType t;
  for (int i = 0; i < 2; ++i) {
    // The two arrays lie one after the other: protection at 28 and 32, chance at 36 and 40.
    t.bodyProtection[i] = r.i32(28 + 4 * i);
    t.bodyProtectionChance[i] = r.i32(36 + 4 * i);
  }
  t.loadCapacity = r.i16(44);
  for (int i = 0; i < kAllowanceRows; ++i) t.weaponType[i] = r.u8(46 + i);
  // A row is 10 bytes long and a kind 2 bytes, so row 1, kind 2 is read at 52 + 10 + 4 = 66.
  for (int row = 0; row < kAllowanceRows; ++row)
    for (int k = 0; k < kAmmoKinds; ++k) t.ammoAllowance[row][k] = r.i16(52 + 10 * row + 2 * k);
  t.baseValue = r.i16(102);
  t.fullAmmo = r.i16(104);
  return t;
}

TeamType DecodeTeamType(std::span<const uint8_t> record) {
  const Rec r{record};
  TeamType t;
  t.shortName = r.Text(0, 25);
  t.displayName = r.Text(25, 77);
  t.nation = r.u8(102);
  t.kind = r.i32(104);
  t.threatWeight = r.i16(108);
  t.recruitLevel = r.u8(110);
  t.worksConcealment = r.u8(111);
  t.valueBonus = r.i32(112);
  t.pictureNumber = r.i16(116);
  t.regularFlag = r.u8(120);
  t.sortOrder = r.i32(124);
  t.category = r.u8(128);
  // Ten bytes from 129 to 138, then ten 32-bit values from 140 to 179; byte 139 between them is
  // not read.
  for (int i = 0; i < 10; ++i) {
    t.soldierType[i] = r.u8(129 + i);
    t.post[i] = r.i32(140 + 4 * i);
  }
  t.fullMen = r.i16(180);
  t.vehicleType = r.u8(182);
  t.mineClearing = r.u8(254);
  t.fullAmmo = r.i16(256);
  return t;
}

ElementType DecodeElementType(std::span<const uint8_t> record) {
  const Rec r{record};
  ElementType e;
  e.name = r.Text(0, 25);
  e.obstacleHeight = r.u8(25);
  // One loop fills three arrays, but in the record each array is contiguous: 28 to 43, 44 to 59
  // and 60 to 75.
  for (int i = 0; i < 4; ++i) {
    e.coverByStance[i] = r.i32(28 + 4 * i);
    e.protectionByStance[i] = r.i32(44 + 4 * i);
    e.sightObstruction[i] = r.i32(60 + 4 * i);
  }
  e.overheadProtection = r.i32(76);
  e.elementKind = r.i32(80);
  e.coverInPlace = r.i32(84);
  for (int i = 0; i < 3; ++i) e.stanceAllowed[i] = r.i32(88 + 4 * i);
  for (int i = 0; i < 5; ++i) e.moveCost[i] = r.i32(100 + 4 * i);
  e.tileValueA = r.i32(120);
  e.tileValueB = r.i32(124);
  e.losFlags = r.u8(128);
  e.worksFlags = r.u8(129);
  e.worksFlags2 = r.u8(130);
  e.featureValue = r.i32(132);
  e.damageKind = r.u8(136);
  e.soft = r.u8(137);
  e.heightUnits = r.i32(140);
  for (int i = 0; i < 3; ++i) e.damagedElement[i] = r.i16(144 + 2 * i);
  e.viewValue = r.i32(152);
  return e;
}

VehicleType DecodeVehicleType(std::span<const uint8_t> record) {
  const Rec r{record};
  VehicleType v;
  v.name = r.Text(0, 29);
  v.vehicleClass = r.i32(32);
  v.nation = r.u8(36);
  v.pictureName = r.Text(38, 42);
  v.turretName = r.Text(52, 14);
  v.wreckName = r.Text(66, 14);
  for (int m = 0; m < 2; ++m) {
    // The second mount repeats the layout of the first 160 bytes further on. For m = 1, p = 1, k =
    // 3 the ammunition is at 84 + 160 + 10 + 6 = 260.
    const size_t base = 160 * m;
    for (int p = 0; p < 3; ++p) {
      v.weaponType[m][p] = r.u8(80 + base + p);
      v.openMount[m][p] = r.u8(114 + base + p);
      v.arc[m][p] = r.u8(117 + base + p);
      for (int k = 0; k < kAmmoKinds; ++k) v.ammo[m][p][k] = r.i16(84 + base + 10 * p + 2 * k);
    }
    for (int a = 0; a < 7; ++a) {
      // Seven rows of three 32-bit values take 84 bytes, from 120 to 203, which is why the crew
      // protection starts at 204.
      for (int e = 0; e < 3; ++e) v.armour[m][a][e] = r.i32(120 + base + 12 * a + 4 * e);
      v.crewProtection[m][a] = r.i32(204 + base + 4 * a);
    }
    v.mountEnclosed[m] = r.i32(224 + base);
    v.turnTime[m] = r.i32(232 + base);
    v.aimingMode[m] = r.i32(236 + base);
  }
  v.turretMode = r.i32(396);
  v.mountCount = r.u8(408);
  v.acceleration = r.i16(410);
  v.topSpeed = r.i16(412);
  v.moveMode = r.i8(414);
  v.alertValue = r.i16(416);
  v.sizeClass = r.i32(420);
  v.toughness = r.i32(424);
  v.armourBonus = r.i32(432);
  v.mainMount = r.u8(436);
  v.mainPosition = r.u8(437);
  v.swappedPieces = r.u8(438);
  v.spacedArmour = r.u8(439);
  v.groundPressure = r.i32(444);
  v.value = r.i16(448);
  return v;
}

WeaponType DecodeWeaponType(std::span<const uint8_t> record) {
  const Rec r{record};
  WeaponType w;
  w.name = r.Text(0, 20);
  w.ownIndex = r.u8(20);
  w.iconNumber = r.i16(22);
  w.weaponClass = r.i32(28);
  w.secondClass = r.i32(32);
  w.fireFlags = r.i32(36);
  w.loadTime = r.i32(40);
  w.reloadTime = r.i32(44);
  w.fireTime = r.i32(48);
  w.setUpTime = r.i32(52);
  w.roundsPerLoad = r.i16(56);
  w.roundsPerBurst = r.i16(58);
  w.weight = r.i16(60);
  w.ammoWeight = r.i16(62);
  w.cooling = r.i32(64);
  w.heatPerBurst = r.i32(68);
  w.reliability = r.i32(72);
  w.flags = r.u8(76);
  w.smokeRange = r.i16(116);
  w.fireSound = r.i32(360);
  w.firePicture = r.i32(364);
  for (int k = 0; k < kAmmoKinds; ++k) {
    w.blastValue[k] = r.i32(80 + 4 * k);
    w.blastRadius[k] = r.i16(100 + 2 * k);
    w.minRange[k] = r.i16(110 + 2 * k);
    w.fireMode[k] = r.i32(120 + 4 * k);
    w.accuracy[k] = r.i32(140 + 4 * k);
    w.ammoValue[k] = r.i16(368 + 2 * k);
    for (int i = 0; i < 4; ++i) {
      // Here the row is the outer index and the ammunition kind the inner one: i = 3, k = 4 is
      // read at 160 + 30 + 8 = 198, the last value before the penetration table at 200.
      w.bandLimit[i][k] = r.i16(160 + 10 * i + 2 * k);
      w.penetration[i][k] = r.i32(200 + 20 * i + 4 * k);
      w.blastEffect[i][k] = r.i32(280 + 20 * i + 4 * k);
    }
  }
  return w;
}

}  // namespace hf4
