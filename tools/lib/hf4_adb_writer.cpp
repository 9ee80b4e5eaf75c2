/*
 * Builds the unit databases of the demo set and writes them to disk. Each type is encoded into a
 * zeroed record of fixed size, the records are joined into a table, and the table is compressed
 * and put behind a header with the number of types. WriteHf4Databases runs this path for the six
 * files. The offsets in the encoders are the file format itself, so they must not follow a
 * reordering of the structures.
 */
#include "tools/lib/hf4_adb_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/core/bytes.h"
#include "platform/core/paths.h"

namespace demo {

namespace {

// One record of fixed size, written field by field at its offsets.
class Record {
 public:
  // Starting from zeros means that bytes no encoder sets, such as padding, are written as zeros
  // and the output is the same on each run.
  explicit Record(size_t size) : bytes_(size, 0) {}
  // The checked access makes an offset beyond the record throw instead of damaging memory.
  void u8(size_t at, uint8_t v) { bytes_.at(at) = v; }
  void i16(size_t at, int16_t v) { Le(at, static_cast<uint16_t>(v), 2); }
  void i32(size_t at, int32_t v) { Le(at, static_cast<uint32_t>(v), 4); }
  // Copies at most field - 1 characters, so the zero already in the last byte ends the text. The
  // field size must be at least 1, or the subtraction wraps round.
  void Text(size_t at, size_t field, std::string_view text) {
    const size_t n = std::min(text.size(), field - 1);
    for (size_t i = 0; i < n; ++i) bytes_.at(at + i) = static_cast<uint8_t>(text[i]);
  }
  // Moves the bytes out, so this has to be the last call on a record.
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  // Writes the lowest byte first whatever the machine's own order: the 16-bit value -2 becomes FE
  // FF.
  void Le(size_t at, uint32_t v, size_t n) {
    for (size_t i = 0; i < n; ++i) bytes_.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
  }
  std::vector<uint8_t> bytes_;
};

// Joins the records without a count or separator. A reader finds record i at i times the record
// size, so encode has to return the same size for each type.
template <typename T, typename Encode>
std::vector<uint8_t> Table(std::span<const T> types, Encode encode) {
  std::vector<uint8_t> table;
  for (const T& t : types) {
    const auto rec = encode(t);
    table.insert(table.end(), rec.begin(), rec.end());
  }
  return table;
}

}  // namespace

std::vector<uint8_t> Pack(std::span<const uint8_t> raw) {
  // compressBound gives the largest size the packed data can need. compress then replaces it with
  // the size really used, and the buffer is shortened to that.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()));
  packed.resize(packedSize);
  return packed;
}

// Lays out the header text, the count, and then each table as its packed size and its packed
// bytes. The count is stored once for all the tables, so each of them must describe the same
// number of types.
std::vector<uint8_t> BuildAdb(std::string_view header, bool wideCount, int count,
                              std::span<const std::vector<uint8_t>> tables) {
  plat::ByteWriter w;
  // Cutting the text to 37 characters leaves room for a closing zero in the 38-byte field.
  w.FixedString(header.substr(0, 37), 38);
  // The narrow count is one signed byte, so a file that uses it should hold at most 127 types.
  if (wideCount) w.i16(static_cast<int16_t>(count));
  else w.i8(static_cast<int8_t>(count));
  for (const auto& table : tables) {
    const auto packed = Pack(table);
    w.u32(static_cast<uint32_t>(packed.size()));
    w.Bytes(packed);
  }
  return w.Take();
}

std::vector<uint8_t> EncodeSoldierType(const hf4::SoldierType& t) {
  Record r(hf4::kSoldierTypeSize);
  for (int i = 0; i < 2; ++i) {
    r.i32(28 + 4 * i, t.bodyProtection[i]);
    r.i32(36 + 4 * i, t.bodyProtectionChance[i]);
  }
  r.i16(44, t.loadCapacity);
  for (int i = 0; i < 4; ++i) r.u8(46 + i, t.weaponType[i]);
  // Four rows of five 16-bit values, 10 bytes a row: ammoAllowance[2][3] goes to 52 + 20 + 6 = 78.
  for (int row = 0; row < 4; ++row)
    for (int k = 0; k < 5; ++k) r.i16(52 + 10 * row + 2 * k, t.ammoAllowance[row][k]);
  r.i16(102, t.baseValue);
  r.i16(104, t.fullAmmo);
  return r.Take();
}

std::vector<uint8_t> EncodeTeamType(const hf4::TeamType& t) {
  Record r(hf4::kTeamTypeSize);
  r.Text(0, 25, t.shortName);
  r.Text(25, 77, t.displayName);
  r.u8(102, t.nation);
  r.i32(104, t.kind);
  r.i16(108, t.threatWeight);
  r.u8(110, t.recruitLevel);
  r.u8(111, t.worksConcealment);
  r.i32(112, t.valueBonus);
  r.i16(116, t.pictureNumber);
  r.u8(120, t.regularFlag);
  r.i32(124, t.sortOrder);
  r.u8(128, t.category);
  // The ten types are single bytes at 129..138. Byte 139 stays zero so that the 32-bit posts start
  // at 140, a multiple of four.
  for (int i = 0; i < 10; ++i) {
    r.u8(129 + i, t.soldierType[i]);
    r.i32(140 + 4 * i, t.post[i]);
  }
  r.i16(180, t.fullMen);
  r.u8(182, t.vehicleType);
  r.u8(254, t.mineClearing);
  r.i16(256, t.fullAmmo);
  return r.Take();
}

std::vector<uint8_t> EncodeElementType(const hf4::ElementType& e) {
  Record r(hf4::kElementTypeSize);
  r.Text(0, 25, e.name);
  r.u8(25, e.obstacleHeight);
  // Three arrays of four values stand one after the other, 16 bytes each, so entry i of each lies
  // 16 bytes after entry i of the one before.
  for (int i = 0; i < 4; ++i) {
    r.i32(28 + 4 * i, e.coverByStance[i]);
    r.i32(44 + 4 * i, e.protectionByStance[i]);
    r.i32(60 + 4 * i, e.sightObstruction[i]);
  }
  r.i32(76, e.overheadProtection);
  r.i32(80, e.elementKind);
  r.i32(84, e.coverInPlace);
  for (int i = 0; i < 3; ++i) r.i32(88 + 4 * i, e.stanceAllowed[i]);
  for (int i = 0; i < 5; ++i) r.i32(100 + 4 * i, e.moveCost[i]);
  r.i32(120, e.tileValueA);
  r.i32(124, e.tileValueB);
  r.u8(128, e.losFlags);
  r.u8(129, e.worksFlags);
  r.u8(130, e.worksFlags2);
  r.i32(132, e.featureValue);
  r.u8(136, e.damageKind);
  r.u8(137, e.soft);
  r.i32(140, e.heightUnits);
  for (int i = 0; i < 3; ++i) r.i16(144 + 2 * i, e.damagedElement[i]);
  r.i32(152, e.viewValue);
  return r.Take();
}

std::vector<uint8_t> EncodeVehicleType(const hf4::VehicleType& v) {
  Record r(hf4::kVehicleTypeSize);
  r.Text(0, 29, v.name);
  r.i32(32, v.vehicleClass);
  r.u8(36, v.nation);
  r.Text(38, 42, v.pictureName);
  r.Text(52, 14, v.turretName);
  r.Text(66, 14, v.wreckName);
  for (int m = 0; m < 2; ++m) {
    // The second mount's fields repeat the first's 160 bytes further on: armour[1][2][1] goes to
    // 120 + 160 + 24 + 4 = 308.
    const size_t base = 160 * m;
    for (int p = 0; p < 3; ++p) {
      r.u8(80 + base + p, v.weaponType[m][p]);
      r.u8(114 + base + p, v.openMount[m][p]);
      r.u8(117 + base + p, v.arc[m][p]);
      for (int k = 0; k < 5; ++k) r.i16(84 + base + 10 * p + 2 * k, v.ammo[m][p][k]);
    }
    for (int a = 0; a < 7; ++a) {
      for (int e = 0; e < 3; ++e) r.i32(120 + base + 12 * a + 4 * e, v.armour[m][a][e]);
      r.i32(204 + base + 4 * a, v.crewProtection[m][a]);
    }
    r.i32(224 + base, v.mountEnclosed[m]);
    r.i32(232 + base, v.turnTime[m]);
    r.i32(236 + base, v.aimingMode[m]);
  }
  r.i32(396, v.turretMode);
  r.u8(408, v.mountCount);
  r.i16(410, v.acceleration);
  r.i16(412, v.topSpeed);
  r.u8(414, static_cast<uint8_t>(v.moveMode));
  r.i16(416, v.alertValue);
  r.i32(420, v.sizeClass);
  r.i32(424, v.toughness);
  r.i32(432, v.armourBonus);
  r.u8(436, v.mainMount);
  r.u8(437, v.mainPosition);
  r.u8(438, v.swappedPieces);
  r.u8(439, v.spacedArmour);
  r.i32(444, v.groundPressure);
  r.i16(448, v.value);
  return r.Take();
}

std::vector<uint8_t> EncodeWeaponType(const hf4::WeaponType& w) {
  Record r(hf4::kWeaponTypeSize);
  r.Text(0, 20, w.name);
  r.u8(20, w.ownIndex);
  r.i16(22, w.iconNumber);
  r.i32(28, w.weaponClass);
  r.i32(32, w.secondClass);
  r.i32(36, w.fireFlags);
  r.i32(40, w.loadTime);
  r.i32(44, w.reloadTime);
  r.i32(48, w.fireTime);
  r.i32(52, w.setUpTime);
  r.i16(56, w.roundsPerLoad);
  r.i16(58, w.roundsPerBurst);
  r.i16(60, w.weight);
  r.i16(62, w.ammoWeight);
  r.i32(64, w.cooling);
  r.i32(68, w.heatPerBurst);
  r.i32(72, w.reliability);
  r.u8(76, w.flags);
  r.i16(116, w.smokeRange);
  r.i32(360, w.fireSound);
  r.i32(364, w.firePicture);
  for (int k = 0; k < 5; ++k) {
    r.i32(80 + 4 * k, w.blastValue[k]);
    r.i16(100 + 2 * k, w.blastRadius[k]);
    r.i16(110 + 2 * k, w.minRange[k]);
    r.i32(120 + 4 * k, w.fireMode[k]);
    r.i32(140 + 4 * k, w.accuracy[k]);
    r.i16(368 + 2 * k, w.ammoValue[k]);
    // These tables are stored by i first and k second, though k is the outer loop here:
    // penetration[2][3] goes to 200 + 40 + 12 = 252.
    for (int i = 0; i < 4; ++i) {
      r.i16(160 + 10 * i + 2 * k, w.bandLimit[i][k]);
      r.i32(200 + 20 * i + 4 * k, w.penetration[i][k]);
      r.i32(280 + 20 * i + 4 * k, w.blastEffect[i][k]);
    }
  }
  return r.Take();
}

namespace {
// Exactly 37 characters, the most BuildAdb keeps; a longer text would lose its end.
constexpr std::string_view kHeader = "Hedgefire unit database, demo set 1.0";
}

std::vector<uint8_t> SoldiersAdb(std::span<const hf4::SoldierType> types) {
  const std::vector<uint8_t> tables[] = {Table(types, EncodeSoldierType)};
  return BuildAdb(kHeader, false, static_cast<int>(types.size()), tables);
}

// Team files carry a second table, with one block of zeros for each type. Its size follows the
// number of types, so both tables agree with the one count in the header.
std::vector<uint8_t> TeamsAdb(std::span<const hf4::TeamType> types) {
  const std::vector<uint8_t> tables[] = {
      Table(types, EncodeTeamType),
      std::vector<uint8_t>(types.size() * hf4::kTeamTypeExtraSize, 0)};
  return BuildAdb(kHeader, true, static_cast<int>(types.size()), tables);
}

std::vector<uint8_t> ElementsAdb(std::span<const hf4::ElementType> types) {
  const std::vector<uint8_t> tables[] = {Table(types, EncodeElementType)};
  return BuildAdb(kHeader, true, static_cast<int>(types.size()), tables);
}

std::vector<uint8_t> VehiclesAdb(std::span<const hf4::VehicleType> types) {
  const std::vector<uint8_t> tables[] = {Table(types, EncodeVehicleType)};
  return BuildAdb(kHeader, false, static_cast<int>(types.size()), tables);
}

std::vector<uint8_t> WeaponsAdb(std::span<const hf4::WeaponType> types) {
  const std::vector<uint8_t> tables[] = {Table(types, EncodeWeaponType)};
  return BuildAdb(kHeader, false, static_cast<int>(types.size()), tables);
}

// Reports a failure on the error stream with the path, so callers need only pass the result on.
bool WriteDemoFile(const std::string& path, std::span<const std::byte> bytes) {
  // The project's one whole-file writer: a file is written whole or not at all.
  const std::span<const uint8_t> raw(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  if (!plat::WriteFileAtomic(path, raw)) {
    std::fprintf(stderr, "demodata: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

namespace {

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  return WriteDemoFile(path, std::as_bytes(std::span(bytes)));
}

}  // namespace

bool WriteHf4Databases(const std::string& baseFolder) {
  std::error_code ec;
  // An error here is not reported by itself: if the folder is missing afterwards, the first write
  // fails and names its path.
  std::filesystem::create_directories(baseFolder, ec);
  const auto elements = DemoElementTypes();
  const auto weapons = DemoWeaponTypes();
  const auto soldiers = DemoSoldierTypes();
  const auto allies = DemoTeamTypes(0);
  const auto axis = DemoTeamTypes(1);
  const auto vehicles = DemoVehicleTypes();
  // The chain stops at the first file that cannot be written. Files written before it stay on
  // disk, so a false result can leave a partial set.
  return WriteFile(baseFolder + "/Elements.adb", ElementsAdb(elements)) &&
         WriteFile(baseFolder + "/Weapons.adb", WeaponsAdb(weapons)) &&
         WriteFile(baseFolder + "/Soldiers.adb", SoldiersAdb(soldiers)) &&
         WriteFile(baseFolder + "/AlsTeams.adb", TeamsAdb(allies)) &&
         WriteFile(baseFolder + "/GETeams.adb", TeamsAdb(axis)) &&
         WriteFile(baseFolder + "/Vehicles.adb", VehiclesAdb(vehicles));
}

}  // namespace demo
