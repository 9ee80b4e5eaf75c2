#include "shooter/world/weapons.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "shooter/system/texttool.h"
#include "shooter/world/itemdef.h"
#include "tools/lib/demo_ks2_items.h"

namespace ks2::weapons_checks {
namespace {

class WeaponTablesTest : public ::testing::Test {
 protected:
  void SetUp() override { weapons_Init(); }
  void TearDown() override {
    texttool_GameTable = nullptr;
    itemdef_SetTable(nullptr, 0);
    weapons_Init();
  }
};

template <class T>
uLong Crc(uLong crc, std::span<const T> rows) {
  return crc32(crc, reinterpret_cast<const Bytef*>(rows.data()), static_cast<uInt>(rows.size_bytes()));
}

// A change of balance is a deliberate act: it raises the version, notes the
// change in docs/ks2-weapons.md and pins the new checksum here.
TEST_F(WeaponTablesTest, TheBalanceDataIsPinnedByVersionAndChecksum) {
  const WeaponData& d = weapon_SourceData();
  uLong crc = crc32(0, nullptr, 0);
  crc = Crc(crc, d.weapons);
  crc = Crc(crc, d.details);
  crc = Crc(crc, d.ammo);
  crc = Crc(crc, d.curve);
  crc = Crc(crc, d.loadouts);
  EXPECT_EQ(kWeaponDataVersion, 2);
  EXPECT_EQ(crc, 0x320c06dfu) << std::hex << crc;
  EXPECT_EQ(d.weapons.size(), size_t(kWeaponCount));
  EXPECT_EQ(d.details.size(), size_t(kWeaponDetailCount));
  EXPECT_EQ(d.ammo.size(), size_t(kAmmoCount));
  EXPECT_EQ(d.curve.size(), size_t(kVelocityPoints));
}

TEST_F(WeaponTablesTest, TheTellingRowsAreExact) {
  struct Row {
    int weapon;
    std::array<int32_t, 23> words;
  } const rows[] = {
      {1, {1, 4005, 4004, 6, 2, 0, 41, -65, -148, 0, 0, 0, 0, 70, 0, 130, 448, 512, 64, 128, 192, 0, 0}},
      {6, {6, 4057, 4056, 1, 9, 7, 72, -44, -75, 0, 0, 0, 0, 6, 4, 9, 640, 320, 192, 384, 512, 640, 128}},
      {48, {48, 4138, 4138, 13, 36, 38, 85, -43, -73, 0, 0, 0, 0, 6, 0, 256, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Row& r : rows) {
    std::array<int32_t, 23> words;
    std::memcpy(words.data(), weapon_Entry(r.weapon), sizeof words);
    EXPECT_EQ(words, r.words) << r.weapon;
  }
}

// Worked values of the start-up conversions, read from the live tables.
TEST_F(WeaponTablesTest, StartUpTurnsSecondsIntoSteps) {
  const AmmoEntry& ball = *ammo_Entry(7);  // 5.56 mm: limits 310..1550, drag 100000.., 62 grains
  EXPECT_EQ(ball.bands[0].speedLimit, 5);  // 310 units a second
  EXPECT_EQ(ball.bands[3].speedLimit, 20);
  EXPECT_EQ(ball.fifthLimit, 25);
  EXPECT_EQ(ball.bands[0].drag, 42949);  // 2^32 / 100000
  EXPECT_EQ(ball.underwaterDrag, 429496);  // 2^32 / 10000
  // 62 grains: 4063232, then 263 (kilograms, 16.16), then 103209.
  EXPECT_EQ(ball.mass, 103209);
  EXPECT_EQ(ammo_Entry(22)->mass, 9999145);  // 6000 grains
  // Words that stay as they are, and zeros that stay zero.
  EXPECT_EQ(ball.muzzleSpeed, 940);
  EXPECT_EQ(ball.flags, 0x20000u);
  EXPECT_EQ(ammo_Entry(0)->bands[0].drag, 0);
  EXPECT_EQ(ammo_Entry(0)->mass, 0);
  // The curve: x = x * 65536 / 62, y = y / 62, slopes between points.
  struct Point {
    int index;
    int32_t x, y, slope;
  } const points[] = {{0, 0, 5, 4}, {1, 32768, 7, 4}, {10, 327680, 47, 18}, {43, 1409024, 144, 0}};
  for (const Point& p : points) {
    const VelocityPoint& v = weapon_VelocityCurve[p.index];
    EXPECT_EQ(v.x, p.x) << p.index;
    EXPECT_EQ(v.y, p.y) << p.index;
    EXPECT_EQ(v.slope, p.slope) << p.index;
  }
  // Start-up starts from the source again: a second call converts nothing twice.
  weapons_Init();
  EXPECT_EQ(ammo_Entry(7)->bands[0].speedLimit, 5);
  EXPECT_EQ(ammo_Entry(7)->mass, 103209);
}

TEST_F(WeaponTablesTest, LookupsAnswerOnlyInsideTheirTables) {
  EXPECT_EQ(weapon_Entry(0), nullptr);  // the empty entry is no weapon
  EXPECT_EQ(weapon_Entry(-1), nullptr);
  EXPECT_EQ(weapon_Entry(57), nullptr);
  EXPECT_EQ(weapon_Entry(56)->number, 56);
  EXPECT_EQ(weapon_Detail(-1), nullptr);
  EXPECT_EQ(weapon_Detail(39), nullptr);
  EXPECT_EQ(weapon_Detail(38)->number, 38);
  EXPECT_EQ(ammo_Entry(39), nullptr);
  EXPECT_EQ(weapon_ClipSize(-1), -1);
  EXPECT_EQ(weapon_ClipSize(39), -1);
  EXPECT_EQ(weapon_ClipSize(0), 0);
  EXPECT_EQ(weapon_ClipSize(7), 30);
}

// A string table in memory: section, key, text.
struct Strings {
  std::vector<TexttoolEntry> entries;
  std::vector<TexttoolSection> sections;
  std::vector<std::string> keys, texts;
  TexttoolTable table{};
  explicit Strings(const std::vector<std::array<std::string, 3>>& rows) {
    keys.reserve(rows.size());
    texts.reserve(2 * rows.size());  // no reallocation: entries point into it
    for (const auto& [section, key, text] : rows) {
      if (sections.empty() || section != sections.back().name) {
        keys.push_back("");
        sections.push_back({nullptr, nullptr, 0, static_cast<uint32_t>(entries.size())});
        texts.push_back(section);
        sections.back().name = texts.back().c_str();
      }
      keys.back() += key;
      keys.back() += '\0';
      ++sections.back().keyCount;
      texts.push_back(text);
      entries.push_back({texts.back().c_str()});
    }
    size_t k = 0;
    for (TexttoolSection& s : sections) s.keys = keys[k++].c_str();
    table = {static_cast<uint32_t>(entries.size()), static_cast<uint32_t>(sections.size()), entries.data(),
             sections.data()};
  }
};

TEST_F(WeaponTablesTest, NamesAndItemIndexesAreAttachedAtStartUp) {
  Strings strings({{"Player Weapons", "STR_PWNAME06", "Assault rifle"},
                   {"Player Weapons", "STR_SPWNAME06", "Rifle"},
                   {"Player Weapons", "STR_PWNAME48", std::string(80, 'C')},
                   {"WeaponNames2", "STRWEAP2_09", "Rifle kit"},
                   {"WeaponNames2L", "STRWEAP2L_09", "Assault rifle with grenade launcher"}});
  texttool_GameTable = &strings.table;
  ItemDef items[4] = {};
  items[1].id = 4056, items[2].id = 4057, items[3].id = 4138;
  itemdef_SetTable(items, 4);
  weapons_Init();
  EXPECT_STREQ(weapon_Names[6].name, "Assault rifle");
  EXPECT_STREQ(weapon_Names[6].shortName, "Rifle");
  EXPECT_EQ(weapon_Names[6].itemIndex[0], 2);  // the first-person item 4057
  EXPECT_EQ(weapon_Names[6].itemIndex[1], 1);
  EXPECT_EQ(std::string(weapon_Names[48].name), std::string(63, 'C'));  // cut to the field
  EXPECT_EQ(weapon_Names[48].itemIndex[0], 3);
  EXPECT_STREQ(weapon_Names[5].name, "");  // no text: empty
  EXPECT_EQ(weapon_Names[5].itemIndex[0], 0);  // no such item
  EXPECT_STREQ(weapon_Details[9].name, "Rifle kit");
  EXPECT_STREQ(weapon_Details[9].longName, "Assault rifle with grenade launcher");
  EXPECT_STREQ(weapon_Details[10].name, "");
}

// Every index lies inside its table and every item exists in the demo data.
TEST_F(WeaponTablesTest, EveryReferenceLeadsSomewhere) {
  const WeaponData& d = weapon_SourceData();
  std::set<int32_t> demoItems;
  for (const std::string& line : demo::Ks2ItemDefLines())
    if (line.rfind("id ", 0) == 0) demoItems.insert(std::stoi(line.substr(3)) - 100000);
  for (const WeaponEntry& w : d.weapons) {
    SCOPED_TRACE(w.number);
    EXPECT_EQ(w.number, &w - d.weapons.data());
    EXPECT_GE(w.detail, 0);
    EXPECT_LT(w.detail, kWeaponDetailCount);
    EXPECT_GE(w.ammoType, 0);
    EXPECT_LT(w.ammoType, kAmmoCount);
    EXPECT_GE(w.group, 0);
    EXPECT_LE(w.group, 13);
    for (int32_t id : {w.itemId, w.worldItemId})
      EXPECT_TRUE(id == 0 || demoItems.count(id)) << id;
  }
  for (const WeaponDetail& r : d.details) {
    SCOPED_TRACE(r.number);
    EXPECT_EQ(r.number, &r - d.details.data());
    EXPECT_TRUE(r.category == 0 || (r.category >= 2 && r.category <= 6));
    for (int32_t weapon : r.weapons) {
      EXPECT_GE(weapon, 0);
      EXPECT_LT(weapon, kWeaponCount);
    }
  }
  for (const AmmoEntry& a : d.ammo) {
    SCOPED_TRACE(a.number);
    EXPECT_EQ(a.number, &a - d.ammo.data());
    EXPECT_GE(a.mass, 0);
    EXPECT_LT(a.mass, 32768);  // grains x 65536 stays inside 32 bits
    EXPECT_GE(a.pellets, 1);
  }
  for (int32_t weapon : d.loadouts) {
    EXPECT_GE(weapon, 0);
    EXPECT_LT(weapon, kWeaponCount);
  }
  for (int i = 0; i < kVelocityPoints; ++i) {
    EXPECT_EQ(d.curve[i].x, 31 * i);
    EXPECT_TRUE(i == 0 || d.curve[i].y > d.curve[i - 1].y) << i;
  }
  EXPECT_EQ(d.curve.front().y, 352);
  EXPECT_EQ(d.curve.back().y, 8969);
}

// The roles the rest of the program gives particular rows.
TEST_F(WeaponTablesTest, TheRowsKeepTheirRoles) {
  const WeaponData& d = weapon_SourceData();
  // Every kind of use has a weapon.
  std::set<int32_t> kinds;
  for (const WeaponEntry& w : d.weapons) kinds.insert(w.group);
  for (int kind = 1; kind <= 13; ++kind) EXPECT_TRUE(kinds.count(kind)) << "kind " << kind;
  struct Kind {
    int weapon, group;
  } const kindRoles[] = {{1, 6}, {37, 7}, {18, 8}, {34, 9}, {3, 10}, {32, 11}, {27, 12}, {48, 13}, {15, 1},
                         {42, 3}, {43, 4}, {44, 5}};
  for (const Kind& k : kindRoles) EXPECT_EQ(d.weapons[k.weapon].group, k.group) << k.weapon;
  EXPECT_TRUE(d.weapons[27].attributes & 0x200);  // the rangefinder is held like binoculars
  EXPECT_TRUE(d.weapons[2].attributes & 0x200);
  // Weapons the server refills carry ammunition with magazines.
  for (int weapon : {33, 34, 49}) EXPECT_GT(d.ammo[d.weapons[weapon].ammoType].magazines, 0) << weapon;
  EXPECT_EQ(d.weapons[33].ammoType, 19);  // the twelve-pellet charge
  EXPECT_EQ(d.weapons[11].ammoType, 33);  // the round water slows
  EXPECT_EQ(d.ammo[31].flags, 0x200000u);  // fragments
  EXPECT_EQ(d.ammo[22].flags & 0x10000000u, 0x10000000u);  // the thrown grenade
  EXPECT_TRUE(d.ammo[4].flags & 0x10000u);                  // impact-fused
  EXPECT_TRUE(d.ammo[27].flags & 0x400000u);                // the rocket flies straight
  // The records the kit is built from.
  struct Record {
    int record, category, first, second;
  } const records[] = {{0, 0, 27, 0}, {2, 0, 1, 0}, {19, 0, 3, 0}, {21, 4, 34, 18}, {35, 0, 2, 0},
                       {31, 5, 42, 0}, {32, 5, 43, 0}, {33, 5, 44, 0}, {36, 4, 48, 0},
                       {26, 6, 32, 0}, {37, 6, 32, 0}, {7, 0, 12, 13}};
  for (const Record& r : records) {
    EXPECT_EQ(d.details[r.record].category, r.category) << r.record;
    EXPECT_EQ(d.details[r.record].weapons[0], r.first) << r.record;
    EXPECT_EQ(d.details[r.record].weapons[1], r.second) << r.record;
  }
  // Record 1 (extra magazines) fits the secondary and the gear choice.
  EXPECT_EQ(d.details[1].category, 4);
  // Every primary class names a firearm first.
  for (const WeaponDetail& r : d.details)
    EXPECT_TRUE(r.category != 3 || d.weapons[r.weapons[0]].group == 1) << r.number;
  // The heavy sniper rifle's sight has all sixteen zoom levels.
  EXPECT_GT(d.details[12].sightOffset[15], d.details[12].sightOffset[14]);
}

}  // namespace
}  // namespace ks2::weapons_checks
