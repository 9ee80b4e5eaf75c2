#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "platform/core/tests/temp_folder.h"
#include "tools/lib/hf4_adb_writer.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/battle_data/adb_format.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/shell/errors.h"
#include "wargame/shell/trace.h"

namespace hf4 {
namespace {

// The container written here byte by byte with zlib itself, independent of
// the game's reader and of the demo writer.
std::vector<uint8_t> Container(bool wideCount, int count, const std::vector<std::vector<uint8_t>>& raw,
                               const std::string& header = "Any thirty-seven characters of text!!") {
  std::vector<uint8_t> out(header.begin(), header.begin() + 37);
  out.push_back(0);
  out.push_back(static_cast<uint8_t>(count));
  if (wideCount) out.push_back(static_cast<uint8_t>(count >> 8));
  for (const auto& block : raw) {
    uLongf size = compressBound(static_cast<uLong>(block.size()));
    std::vector<uint8_t> packed(size);
    compress(packed.data(), &size, block.data(), static_cast<uLong>(block.size()));
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(size >> (8 * i)));
    out.insert(out.end(), packed.begin(), packed.begin() + size);
  }
  return out;
}

void Put32(std::vector<uint8_t>& rec, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) rec[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

TEST(AdbTest, BlocksMustFitTheirRoom) {
  const int sizes[] = {kWeaponTypeSize};
  AdbTables tables;
  // More bytes than count x record size: refused.
  auto tooLong = Container(false, 2, {std::vector<uint8_t>(2 * kWeaponTypeSize + 1, 7)});
  EXPECT_FALSE(ParseAdb(tooLong, AdbCountWidth::Byte, sizes, tables));
  // Fewer: accepted, the rest of the table stays zero.
  auto shorter = Container(false, 2, {std::vector<uint8_t>(kWeaponTypeSize, 7)});
  ASSERT_TRUE(ParseAdb(shorter, AdbCountWidth::Byte, sizes, tables));
  ASSERT_EQ(tables.tables[0].size(), 2u * kWeaponTypeSize);
  EXPECT_EQ(tables.tables[0][kWeaponTypeSize - 1], 7);
  EXPECT_EQ(tables.tables[0][kWeaponTypeSize], 0);
  EXPECT_EQ(tables.tables[0].back(), 0);
}

TEST(AdbTest, DamagedContainersAreRefused) {
  const int sizes[] = {kSoldierTypeSize};
  AdbTables tables;
  const auto good = Container(false, 1, {std::vector<uint8_t>(kSoldierTypeSize, 1)});
  ASSERT_TRUE(ParseAdb(good, AdbCountWidth::Byte, sizes, tables));
  EXPECT_EQ(tables.count, 1);
  // A negative count.
  auto negative = Container(false, -1, {std::vector<uint8_t>(kSoldierTypeSize, 1)});
  EXPECT_FALSE(ParseAdb(negative, AdbCountWidth::Byte, sizes, tables));
  // A packed length past the end of the file.
  auto cut = good;
  cut.resize(cut.size() - 3);
  EXPECT_FALSE(ParseAdb(cut, AdbCountWidth::Byte, sizes, tables));
  auto huge = good;
  Put32(huge, 39, 0xFFFFFFF0u);
  EXPECT_FALSE(ParseAdb(huge, AdbCountWidth::Byte, sizes, tables));
  // A stream that is not zlib.
  auto garbage = good;
  garbage[43] ^= 0xFF;
  EXPECT_FALSE(ParseAdb(garbage, AdbCountWidth::Byte, sizes, tables));
  // A header alone.
  EXPECT_FALSE(ParseAdb(std::span<const uint8_t>(good.data(), 38), AdbCountWidth::Byte, sizes, tables));
}

TEST(AdbTest, RecordsAreReadFromTheirOffsets) {
  std::vector<uint8_t> rec(kElementTypeSize, 0);
  rec[25] = 9;                     // obstacle height
  Put32(rec, 28 + 8, 123);         // cover, stance 2
  Put32(rec, 80, 4);               // element kind
  Put32(rec, 100 + 16, 0);         // move cost of mode 4: impassable
  Put32(rec, 100, 17);             // move cost of mode 0
  rec[128] = 0x48;                 // line-of-sight flags
  rec[129] = 0x40;
  Put32(rec, 140, 2);              // height units
  rec[146] = 0xFE;                 // second successor: -2
  rec[147] = 0xFF;
  const ElementType e = DecodeElementType(rec);
  EXPECT_EQ(e.obstacleHeight, 9);
  EXPECT_EQ(e.coverByStance[2], 123);
  EXPECT_EQ(e.elementKind, 4);
  EXPECT_EQ(e.moveCost[0], 17);
  EXPECT_EQ(e.moveCost[4], 0);
  EXPECT_EQ(e.losFlags, 0x48);
  EXPECT_EQ(e.worksFlags, 0x40);
  EXPECT_EQ(e.heightUnits, 2);
  EXPECT_EQ(e.damagedElement[1], -2);

  std::vector<uint8_t> team(kTeamTypeSize, 0);
  for (int i = 0; i < 30; ++i) team[i] = 'A';  // the short name runs into the display name
  Put32(team, 104, 13);
  team[129] = 3;
  team[138] = 255;
  team[182] = 4;
  team[254] = 1;
  const TeamType t = DecodeTeamType(team);
  EXPECT_EQ(t.shortName, std::string(25, 'A'));
  EXPECT_EQ(t.displayName, std::string(5, 'A'));
  EXPECT_EQ(t.kind, 13);
  EXPECT_EQ(t.soldierType[0], 3);
  EXPECT_EQ(t.soldierType[9], 255);
  EXPECT_EQ(t.vehicleType, 4);
  EXPECT_EQ(t.mineClearing, 1);

  std::vector<uint8_t> vehicle(kVehicleTypeSize, 0);
  vehicle[80 + 160 + 1] = 6;                   // weapon at mount 1, position 1
  vehicle[84 + 160 + 10 * 2 + 2 * 3] = 12;     // rounds of kind 3 at mount 1, position 2
  Put32(vehicle, 120 + 160 + 12 * 6 + 4 * 2, 77);  // armour, mount 1, aspect 6, elevation 2
  Put32(vehicle, 420, 2);
  const VehicleType v = DecodeVehicleType(vehicle);
  EXPECT_EQ(v.weaponType[1][1], 6);
  EXPECT_EQ(v.ammo[1][2][3], 12);
  EXPECT_EQ(v.armour[1][6][2], 77);
  EXPECT_EQ(v.sizeClass, 2);

  std::vector<uint8_t> weapon(kWeaponTypeSize, 0);
  weapon[160 + 10 * 3 + 2 * 4] = 200;          // far limit of band 3, kind 4
  Put32(weapon, 200 + 20 * 2 + 4 * 1, 55);     // penetration, band 2, kind 1
  Put32(weapon, 120 + 4 * 3, 1);               // kind 3 fired indirectly
  weapon[22] = 0x2C, weapon[23] = 0x01;        // icon 300
  Put32(weapon, 360, 41);                      // the sound
  Put32(weapon, 364, 2);                       // the gun's flash
  const WeaponType w = DecodeWeaponType(weapon);
  EXPECT_EQ(w.iconNumber, 300);
  EXPECT_EQ(w.fireSound, 41);
  EXPECT_EQ(w.firePicture, 2);
  EXPECT_EQ(w.bandLimit[3][4], 200);
  EXPECT_EQ(w.penetration[2][1], 55);
  EXPECT_EQ(w.fireMode[3], 1);
}

TEST(AdbTest, DemoWriterRoundTrips) {
  const auto elements = demo::DemoElementTypes();
  const int sizes[] = {kElementTypeSize};
  AdbTables tables;
  ASSERT_TRUE(ParseAdb(demo::ElementsAdb(elements), AdbCountWidth::Word, sizes, tables));
  ASSERT_EQ(tables.count, static_cast<int>(elements.size()));
  for (size_t i = 0; i < elements.size(); ++i) {
    const ElementType e = DecodeElementType(std::span<const uint8_t>(tables.tables[0]).subspan(i * kElementTypeSize, kElementTypeSize));
    EXPECT_EQ(e.losFlags, elements[i].losFlags);
    EXPECT_EQ(e.moveCost, elements[i].moveCost);
    EXPECT_EQ(e.damagedElement, elements[i].damagedElement);
  }
}

class DatabaseFileTest : public ::testing::Test {
 protected:
  void TearDown() override { FreeUnitDatabases(); }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = dir_ / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  plat::testing::TempFolder dir_;
};

TEST_F(DatabaseFileTest, TeamFilesKeepTheirOwnCounts) {
  std::vector<uint8_t> two(2 * kTeamTypeSize, 0), three(3 * kTeamTypeSize, 0);
  Put32(two, 104, 3);
  Put32(three, 2 * kTeamTypeSize + 104, 1);
  const auto allies = Write("AlsTeams.adb", Container(true, 2, {two, std::vector<uint8_t>(2 * 255, 1)}));
  const auto axis = Write("GETeams.adb", Container(true, 3, {three, std::vector<uint8_t>(3 * 255, 2)}));
  ASSERT_EQ(LoadTeamTypesFrom(allies, 0), 1);
  ASSERT_EQ(LoadTeamTypesFrom(axis, 1), 1);
  EXPECT_EQ(TeamTypes[0].size(), 2u);
  EXPECT_EQ(TeamTypes[1].size(), 3u);
  EXPECT_EQ(TeamTypeExtras[0].size(), 2u);
  EXPECT_EQ(TeamTypeExtras[1][2][254], 2);
  EXPECT_EQ(TeamTypes[0][0].kind, 3);
  EXPECT_EQ(TeamTypes[1][2].kind, 1);
}

TEST_F(DatabaseFileTest, DemoDatabasesLoad) {
  ASSERT_TRUE(demo::WriteHf4Databases(dir_.path()));
  EXPECT_EQ(LoadElementTypes(dir_ / "Elements.adb"), 1);
  EXPECT_EQ(LoadWeaponTypesFrom(dir_ / "Weapons.adb"), 1);
  EXPECT_EQ(LoadSoldierTypesFrom(dir_ / "Soldiers.adb"), 1);
  EXPECT_EQ(LoadVehicleTypesFrom(dir_ / "Vehicles.adb"), 1);
  EXPECT_GE(ElementTypes.size(), 158u);
  EXPECT_EQ(WeaponTypes[6].name, "Tank gun");
  // Every demo weapon has an icon of its own and a sound.
  for (size_t i = 0; i < WeaponTypes.size(); ++i) {
    EXPECT_EQ(WeaponTypes[i].iconNumber, static_cast<int16_t>(i));
    EXPECT_GT(WeaponTypes[i].fireSound, 0);
  }
  EXPECT_EQ(VehicleTypes[0].mountCount, 2);
}

// The loaders that read from the base data folder, with their constant
// tables. Before the data folders are set up that folder is the current one.
TEST_F(DatabaseFileTest, StartUpLoadersFillTheConstantTablesAndReadBothTeamFiles) {
  ASSERT_TRUE(demo::WriteHf4Databases(dir_.path()));
  ActionPriorityTable.fill(-1);
  ActionValueTable.fill(-1);
  RatingLevelValues.fill(7);
  CommandRadiusByRating.fill(-1);
  const std::string before = plat::CurrentFolder();
  ASSERT_TRUE(plat::SetCurrentFolder(dir_.path()));
  const int soldiers = LoadSoldierTypes();
  const int teams = SetUpTeamTables();
  plat::SetCurrentFolder(before);
  ASSERT_EQ(soldiers, 1);
  ASSERT_EQ(teams, 1);
  EXPECT_EQ(ActionPriorityTable, (std::array<int32_t, 22>{0, 0, 0, 0, 0, 0, 2, 1, 1, 2, 0, 1, 1, 0, 1, 2, 2, 2, 2,
                                                          8, 4, 16}));
  EXPECT_EQ(ActionValueTable, (std::array<int32_t, 22>{0, 0, 5, 0, 5, 10, 20, 10, 0, 20, 10, 5, 200, 0, 20, 30,
                                                       40, 100, 20, 10, 30, 100}));
  EXPECT_EQ(RatingLevelValues, (std::array<uint8_t, 6>{0, 1, 131, 199, 239, 255}));
  EXPECT_EQ(CommandRadiusByRating, (std::array<int16_t, 9>{0, 15, 20, 25, 30, 35, 40, 45, 50}));
  EXPECT_FALSE(SoldierTypes.empty());
  // Side 0 reads "AlsTeams.adb", side 1 "GETeams.adb".
  EXPECT_FALSE(TeamTypes[0].empty());
  EXPECT_FALSE(TeamTypes[1].empty());
  EXPECT_EQ(TeamTypeExtras[0].size(), TeamTypes[0].size());
  EXPECT_EQ(TeamTypeExtras[1].size(), TeamTypes[1].size());
}

// A damaged database stops the program with the damaged-file text naming the
// file's full path.
TEST_F(DatabaseFileTest, DamagedDatabaseReportNamesTheFile) {
  const auto tooLong = Write("Weapons.adb", Container(false, 1, {std::vector<uint8_t>(kWeaponTypeSize + 1, 0)}));
  // A file cut inside its block, with a header of other text.
  auto shortened = Container(false, 1, {std::vector<uint8_t>(kVehicleTypeSize, 0)}, std::string(37, 'v'));
  shortened.resize(50);
  const auto cut = Write("Vehicles.adb", shortened);
  auto load = [](auto loader, const std::string& path) {
    LoadResourceLibraryFrom(std::string(HFKS_BINARY_DIR) + "/wargame/resources/HFResourceDLL");
    SetTraceTarget("-");
    loader(path);
  };
  EXPECT_EXIT(load(LoadWeaponTypesFrom, tooLong), ::testing::ExitedWithCode(kFailureExitCode),
              "The file \".*/Weapons\\.adb\" is damaged");
  EXPECT_EXIT(load(LoadVehicleTypesFrom, cut), ::testing::ExitedWithCode(kFailureExitCode),
              "The file \".*/Vehicles\\.adb\" is damaged");
  // The program's own form of the path, backslashes between the names, is
  // shown as this system spells it.
  const std::string programForm = dir_.path() + "\\Weapons.adb";
  EXPECT_EXIT(load(LoadWeaponTypesFrom, programForm), ::testing::ExitedWithCode(kFailureExitCode),
              "The file \"" + dir_.path() + "/Weapons\\.adb\" is damaged");
}

TEST_F(DatabaseFileTest, DamagedDatabasesTakeTheErrorPath) {
  const auto bad = Write("Weapons.adb", Container(false, 1, {std::vector<uint8_t>(kWeaponTypeSize + 1, 0)}));
  EXPECT_EXIT(LoadWeaponTypesFrom(bad), [](int) { return true; }, "");
  // An element table too short for the elements the rules write into the map.
  const auto shortTable =
      Write("Elements.adb", Container(true, 84, {std::vector<uint8_t>(84 * kElementTypeSize, 0)}));
  EXPECT_EXIT(LoadElementTypes(shortTable), [](int) { return true; }, "");
  const auto enough = Write("Elements2.adb", Container(true, 85, {std::vector<uint8_t>(85 * kElementTypeSize, 0)}));
  EXPECT_EQ(LoadElementTypes(enough), 1);
}

TEST_F(DatabaseFileTest, TypeLinksMustStayInsideTheirTables) {
  // The report names the file whose links broke.
  auto refused = [](auto loader, const std::string& path) {
    LoadResourceLibraryFrom(std::string(HFKS_BINARY_DIR) + "/wargame/resources/HFResourceDLL");
    SetTraceTarget("-");
    loader(path);
  };
  // One soldier type carrying weapon `weapon` in slot 0, the rest "none".
  auto soldiers = [&](const char* name, uint8_t weapon) {
    std::vector<uint8_t> rec(kSoldierTypeSize, 0);
    rec[46] = weapon;
    rec[47] = rec[48] = rec[49] = 255;
    return Write(name, Container(false, 1, {rec}));
  };
  const auto twoWeapons = Write("Weapons.adb", Container(false, 2, {std::vector<uint8_t>(2 * kWeaponTypeSize, 0)}));
  ASSERT_EQ(LoadWeaponTypesFrom(twoWeapons), 1);
  EXPECT_EQ(LoadSoldierTypesFrom(soldiers("Soldiers.adb", 1)), 1);
  EXPECT_EQ(LoadSoldierTypesFrom(soldiers("None.adb", 255)), 1);
  EXPECT_EXIT(refused(LoadSoldierTypesFrom, soldiers("Past.adb", 2)), ::testing::ExitedWithCode(kFailureExitCode),
              "The file \".*/Past\\.adb\" is damaged");
  // Whichever table arrives second finds the broken link.
  WeaponTypes.clear();
  ASSERT_EQ(LoadSoldierTypesFrom(soldiers("Early.adb", 7)), 1);
  EXPECT_EXIT(refused(LoadWeaponTypesFrom, twoWeapons), ::testing::ExitedWithCode(kFailureExitCode),
              "The file \".*/Weapons\\.adb\" is damaged");
  // Successor elements: -1 is none, anything else must be an element.
  auto elements = [&](const char* name, int16_t next) {
    std::vector<uint8_t> table(85 * kElementTypeSize, 0);
    table[144] = static_cast<uint8_t>(next);
    table[145] = static_cast<uint8_t>(next >> 8);
    return Write(name, Container(true, 85, {table}));
  };
  EXPECT_EQ(LoadElementTypes(elements("Elements.adb", -1)), 1);
  EXPECT_EQ(LoadElementTypes(elements("Last.adb", 84)), 1);
  EXPECT_EXIT(refused(LoadElementTypes, elements("Beyond.adb", 85)), ::testing::ExitedWithCode(kFailureExitCode),
              "The file \".*/Beyond\\.adb\" is damaged");
}

}  // namespace
}  // namespace hf4
