// Experience awards, the battle data file, map marks, entry zones and the
// settlement of a force-morale collapse.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "wargame/battle_data/tests/roster_fixture.h"
#include "wargame/combat/value_scales.h"
#include "wargame/shell/trace.h"

namespace hf4::test {
namespace {

class AwardTest : public RosterTest {
 protected:
  // Side `side`: a squad of two riflemen; returns the second.
  Soldier& Man(int side = 0) {
    ForceBlock f = EmptyForce(side);
    AddSoldier(f, 0, kRifleman, 4, 5);
    AddSoldier(f, 1, kRifleman, 0, 2, 150, 200);
    f.soldiers[1].data.attrI = 100;  // rating 0
    AddTeam(f, 0, kSquad, {0, 1});
    EXPECT_EQ(Build(side, f), 1);
    S(side, 1).status = 4;
    return S(side, 1);
  }
};

TEST_F(AwardTest, AwardsNeedTenPointsAndClimbByThreshold) {
  struct Row {
    const char* what;
    int score, t0, t1, t3, status;
    std::array<int32_t, 5> awards;
    int expectedLevel;  // -1 none
  };
  const Row rows[] = {
      {"nine points", 0, 0, 0, 9, 4, {}, -1},
      {"thirteen points", 3, 1, 0, 0, 4, {}, 4},
      {"thirty-six points", 6, 3, 0, 0, 4, {}, 1},
      {"earlier awards raise the bar", 6, 3, 0, 0, 4, {0, 0, 0, 0, 3}, 3},
      {"half score off the leader post", 3, 1, 0, 0, 0, {}, 4},
  };
  for (const Row& r : rows) {
    Soldier& s = Man();
    s.tallies[0] = static_cast<int16_t>(r.t0);
    s.tallies[1] = static_cast<int16_t>(r.t1);
    s.tallies[3] = static_cast<int16_t>(r.t3);
    s.status = r.status;
    s.data.awards = r.awards;
    AwardSoldierExperience(&s, r.score);
    std::array<int32_t, 5> expected = r.awards;
    if (r.expectedLevel >= 0) ++expected[r.expectedLevel];
    EXPECT_EQ(s.data.awards, expected) << r.what;
    EXPECT_EQ(SideSoldierTable[0][1].data.awards, expected) << r.what;
    EXPECT_EQ(SideSoldierTable[0][1].lost, 0) << r.what;
    FreeBattleData();
    InstallOpenMap(12, 12);
  }
  // Nine points of this battle earn nothing, however long the career.
  Soldier& veteran = Man();
  veteran.tallies[3] = 9;
  veteran.data.careerPoints = 1000;
  veteran.data.careerTallies[0] = 100;
  AwardSoldierExperience(&veteran, 0);
  EXPECT_EQ(veteran.data.awards, (std::array<int32_t, 5>{}));
}

TEST_F(AwardTest, ExperienceRisesToTheNextRatingAfterAction) {
  // Intelligence rating 0 and no points: experience changes only by the
  // rise after action, below 162 to 163 and below 214 to 215.
  const struct {
    int before, after;
    bool action;
  } rows[] = {{150, 163, true}, {161, 163, true}, {162, 215, true}, {213, 215, true},
              {214, 214, true}, {215, 215, true}, {150, 150, false}, {213, 213, false}};
  for (const auto& r : rows) {
    Soldier& s = Man();
    if (r.action) S(0, 0).tallies[2] = 1;  // the team saw action
    s.data.experience = r.before;
    AwardSoldierExperience(&s, 0);
    EXPECT_EQ(s.data.experience, r.after) << r.before << (r.action ? " after action" : "");
    EXPECT_EQ(s.data.careerTallies[2], 0);
    EXPECT_EQ(S(0, 0).data.careerTallies[2], 0);  // only the awarded man
    FreeBattleData();
    InstallOpenMap(12, 12);
  }
}

TEST_F(AwardTest, CareerAndWoundsAreKept) {
  Soldier& s = Man();
  s.healthState = 2;
  s.tallies = {1, 2, 0, 3, 7, 1, 0};
  AwardSoldierExperience(&s, 2);
  EXPECT_EQ(s.data.health, 2);
  EXPECT_EQ(s.data.woundCount, 1);
  EXPECT_EQ(s.data.careerTallies[0], 1);
  EXPECT_EQ(s.data.careerTallies[3], 3);
  EXPECT_EQ(s.data.careerTallies[4], 0);  // never added
  EXPECT_EQ(s.data.careerPoints, 2);
  // Side 1 counts a wound only when it put the man out of action.
  Soldier& enemy = Man(1);
  enemy.healthState = 2;
  AwardSoldierExperience(&enemy, 0);
  EXPECT_EQ(enemy.data.health, 2);
  EXPECT_EQ(enemy.data.woundCount, 0);
}

TEST_F(AwardTest, PrisonersAndMenOffTheMapGetNothing) {
  Soldier& s = Man();
  s.status = 6;
  s.tallies[0] = 5;
  const int32_t before = s.data.baseMorale;
  AwardSoldierExperience(&s, 3);
  EXPECT_EQ(SideSoldierTable[0][1].lost, 1);
  EXPECT_EQ(s.data.awards, (std::array<int32_t, 5>{}));
  EXPECT_EQ(s.data.baseMorale, MoraleAdd(MoraleAdd(before, 5 * (0 + 2 * 1)), 0));
  Soldier& off = Man();
  T(0, 0).forceData.leftMap = 1;
  off.tallies[0] = 5;
  const SoldierData kept = off.data;
  AwardSoldierExperience(&off, 3);
  EXPECT_EQ(off.data.experience, kept.experience);
  EXPECT_EQ(off.data.careerPoints, 0);
  EXPECT_EQ(SideSoldierTable[0][1].lost, 0);
}

// The bytes of a battle data file, written as its layout says.
std::vector<uint8_t> BattleFileBytes(const char* name, bool fillTexts) {
  plat::ByteWriter w;
  w.i32(1234);
  w.u8(7);
  for (int k = 0; k < 10; ++k) {
    w.u8(static_cast<uint8_t>(k));
    w.u8(static_cast<uint8_t>(k + 1));
    w.Zeros(2);
    w.i32(k == 0 ? 200 : k == 1 ? 50 : 0);
    w.FixedString("Hill", 20);
    w.Zeros(4);
  }
  w.FixedString(name, 9);
  for (int side = 0; side < 2; ++side) {
    if (fillTexts)
      for (int i = 0; i < 4096; ++i) w.u8(static_cast<uint8_t>('A' + side));
    else
      w.FixedString(side == 0 ? "Hold the bridge." : "Take the bridge.", 4096);
  }
  return w.Take();
}

TEST(BattleFileTest, FieldsLieWhereTheLayoutPutsThem) {
  const std::vector<uint8_t> bytes = BattleFileBytes("Bridge", false);
  ASSERT_EQ(bytes.size(), kBattleFileSize);
  BattleData data;
  ASSERT_TRUE(ParseBattleFile(bytes, data));
  EXPECT_EQ(data.value, 1234);
  EXPECT_EQ(data.map, 7);
  EXPECT_EQ(data.locations[0].value, 200);
  EXPECT_EQ(data.locations[1].column, 1);
  EXPECT_EQ(data.locations[1].row, 2);
  EXPECT_EQ(data.mapName, "Bridge");
  EXPECT_EQ(data.briefing[0], "Hold the bridge.");
  EXPECT_EQ(data.briefing[1], "Take the bridge.");
  std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 1);
  EXPECT_FALSE(ParseBattleFile(cut, data));
}

TEST(BattleFileTest, NamesAndTextsWithoutATerminatorEndAtTheirField) {
  std::vector<uint8_t> bytes = BattleFileBytes("ABCDEFGHI", true);
  std::memcpy(&bytes[325], "ABCDEFGHI", 9);
  BattleData data;
  ASSERT_TRUE(ParseBattleFile(bytes, data));
  EXPECT_EQ(data.mapName, "ABCDEFGHI");
  EXPECT_EQ(data.briefing[0], std::string(4096, 'A'));
  EXPECT_EQ(data.briefing[1], std::string(4096, 'B'));
}

TEST_F(RosterTest, ReadBattleDataTakesOwnersAndGridFromTheOperation) {
  // Without the data folders set up the maps path is empty: the battle data
  // file and the map summary are read from the working folder.
  const InTempFolder work;
  {
    const std::vector<uint8_t> bytes = BattleFileBytes("Bridge", false);
    std::ofstream("Bridge.btd", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::ofstream("Bridge.txt", std::ios::binary) << "10\r\nThe Bridge\r\n30\r\n27\r\n5\r\n6\r\n";
  }
  std::memcpy(OperationMapNames[5].data(), "Bridge", 7);
  auto op = std::make_unique<Operation>();
  op->hasOwners[5] = 1;
  op->owners[5][0] = 1;
  op->grids[5][30] = 2;
  BattleData data;
  EXPECT_TRUE(ReadBattleData(op.get(), &data, 5));
  EXPECT_EQ(data.owners[0], 1);
  EXPECT_EQ(data.controlGrid[30], 2);
  EXPECT_EQ(data.briefing[0], "Hold the bridge.");
  EXPECT_EQ(data.summary.name, "The Bridge");
  EXPECT_EQ(data.summary.columns, 30);
  EXPECT_EQ(data.summary.rows, 27);
  BattleData alone;
  EXPECT_TRUE(ReadBattleData(nullptr, &alone, 5));
  EXPECT_EQ(alone.owners[0], 0);  // the player's side

  // A file one byte short of its record, a map name that leads out of the
  // maps folder (to a file that is there) and a map index outside the list
  // all take the fatal path.
  {
    const std::vector<uint8_t> bytes = BattleFileBytes("Short", false);
    std::ofstream("Short.btd", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size() - 1));
    std::ofstream("Short.txt", std::ios::binary) << "10\r\nShort\r\n30\r\n27\r\n5\r\n6\r\n";
    std::filesystem::create_directory("d");
    std::filesystem::copy_file("Bridge.btd", "d/Bridge.btd");
    std::filesystem::copy_file("Bridge.txt", "d/Bridge.txt");
  }
  std::memcpy(OperationMapNames[6].data(), "Short", 6);
  std::memcpy(OperationMapNames[7].data(), "d/Bridge", 9);
  const struct {
    int map;
    const char* report;
  } refused[] = {
      {6, "The file \"Short\\.btd\" is damaged"},
      {7, "The file \"d/Bridge\\.btd\" is damaged"},
      {kOperationMaps, "The file \"\\?\\.btd\" is damaged"},
      {-1, "The file \"\\?\\.btd\" is damaged"},
  };
  for (const auto& r : refused) {
    EXPECT_EXIT(
        {
          LoadResourceLibraryFrom(std::string(HFKS_BINARY_DIR) + "/wargame/resources/HFResourceDLL");
          SetTraceTarget("-");
          BattleData data;
          ReadBattleData(op.get(), &data, r.map);
        },
        [](int) { return true; }, r.report)
        << r.map;
  }
  for (int m : {5, 6, 7}) OperationMapNames[m].fill('\0');
}

TEST(MapMarkTest, TheTwoThousandAndFirstMarkDropsTheOldest) {
  auto op = std::make_unique<Operation>();
  op->battle.map = 2;
  for (int i = 0; i < 2001; ++i) AddMapMark(i, i % 16, 9, 1, 0, 1, i & 0xFF, 3, -i, op.get());
  const MapMarkList& list = op->marks[2];
  ASSERT_EQ(list.count, 2000);
  EXPECT_EQ(list.records[0].tile, 1);
  EXPECT_EQ(list.records[1999].tile, 2000);
  EXPECT_EQ(list.records[1999].kindAndFlags, (9 & 7) | 0x08 | 0x20);
  EXPECT_EQ(list.records[1999].valueC, -2000);
  EXPECT_EQ(op->marks[1].count, -1);  // other maps untouched
}

TEST(EntryZoneTest, EdgesAndCorners) {
  auto op = std::make_unique<Operation>();
  op->battle.summary.columns = 9;  // three blocks wide
  op->battle.summary.rows = 30;
  op->battle.locations[0].column = 0;
  op->battle.locations[0].row = 0;
  op->battle.locations[0].value = 50;
  SetSideEntryZones(op.get(), 0, -1);
  EXPECT_EQ(SideEdgeDirection[0], 7);
  const EntryZone& z = op->entryZones[0];
  EXPECT_EQ(z.xFrom, 0);
  EXPECT_EQ(z.xTo, 4);
  EXPECT_EQ(z.yFrom, 0);
  EXPECT_EQ(z.yTo, 4);
  // Side 1 has no location of value 50: the middle of the east edge.
  EXPECT_EQ(SideEdgeDirection[1], 2);
  EXPECT_EQ(op->entryZones[1].xFrom, 8);
  EXPECT_EQ(op->entryZones[1].yFrom, 3 * 5 - 3);
  EXPECT_EQ(op->entryZones[1].yTo, 3 * 5 + 5);
  // Side 0 without a location: the middle of the west edge.
  op->battle.locations[0].value = 0;
  SetSideEntryZones(op.get(), -1, -1);
  EXPECT_EQ(SideEdgeDirection[0], 6);
  // A map of a single block row puts the west middle in the corner.
  op->battle.summary.rows = 3;
  SetSideEntryZones(op.get(), -1, -1);
  EXPECT_EQ(SideEdgeDirection[0], 7);
  EXPECT_EQ(op->entryZones[0].yTo, 2);  // clamped to the map
}

class CollapseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    op = std::make_unique<Operation>();
    op->battle.map = 1;
    op->endCode = 9;
    op->battle.summary.columns = 30;
    op->battle.summary.rows = 30;
    InstallOpenMap(30, 30);  // distances are measured on the map
  }
  void TearDown() override {
    FreeMapArrays();
    ElementTypes.clear();
  }
  void Location(int k, int column, int row, int value, int owner) {
    op->battle.locations[k].column = static_cast<uint8_t>(column);
    op->battle.locations[k].row = static_cast<uint8_t>(row);
    op->battle.locations[k].value = value;
    op->owners[1][k] = static_cast<uint8_t>(owner);
  }
  std::unique_ptr<Operation> op;
};

TEST_F(CollapseTest, MarginsFollowTheDifferenceOfTheRatios) {
  const struct {
    int r0, r1, loser, margin;
  } rows[] = {{60, 20, 1, 2}, {50, 50, 0, 1}, {90, 30, 1, 3}, {10, 36, 0, 2}, {40, 65, 0, 1}};
  for (const auto& r : rows) {
    op->endCode = 9;
    for (int k = 0; k < 10; ++k) Location(k, k, 0, 50, r.loser);  // plenty to give up
    SettleForceMoraleRatios(op.get(), r.r0, r.r1);
    EXPECT_EQ(op->forceMoraleMargin[r.loser], r.margin) << r.r0 << " " << r.r1;
    EXPECT_EQ(op->forceMoraleMargin[r.loser ^ 1], 0);
  }
  op->endCode = 7;
  SettleForceMoraleRatios(op.get(), 60, 20);
  EXPECT_EQ(op->forceMoraleMargin[1], 0);
}

TEST_F(CollapseTest, HoldingNoMoreThanTheMarginLosesEverything) {
  Location(0, 1, 1, 100, 1);
  Location(1, 5, 5, 200, 1);
  Location(2, 8, 8, 50, 0);
  SettleForceMoraleRatios(op.get(), 60, 20);  // side 1, margin 2
  EXPECT_EQ(op->endCode, 13);
  EXPECT_EQ(op->owners[1][0], 1);
  EXPECT_EQ(op->owners[1][1], 1);
}

TEST_F(CollapseTest, TheLocationsNearestTheEnemyAreGivenUpFirst) {
  Location(0, 0, 0, 50, 0);   // side 0's
  Location(1, 8, 8, 100, 1);  // far
  Location(2, 1, 1, 100, 1);  // near
  Location(3, 5, 5, 200, 1);
  Location(4, 9, 9, 50, 1);
  SettleForceMoraleRatios(op.get(), 60, 20);  // side 1 gives up 2
  EXPECT_EQ(op->endCode, 9);
  EXPECT_EQ(op->owners[1][3], 2);  // the 200 goes first, all of its class
  EXPECT_EQ(op->owners[1][2], 2);  // then the nearer 100
  EXPECT_EQ(op->owners[1][1], 1);
  EXPECT_EQ(op->owners[1][4], 1);
  // The blocks around a given-up location pass to the other side.
  const Megatile& m = Megatiles[2 * 10 + 1];  // block (1, 2) beside (1, 1)
  EXPECT_EQ(m.controlFlag[1], 0);
  EXPECT_EQ(m.controlFlag[0], 1);
}

TEST(ControlTest, OwnersOfAMapAndTheGrid) {
  auto op = std::make_unique<Operation>();
  EXPECT_EQ(MapLocationsOwner(op.get(), 4), 255);
  op->locationPoints[4][2] = 50;
  op->owners[4][2] = 1;
  op->locationPoints[4][6] = 100;
  op->owners[4][6] = 1;
  EXPECT_EQ(MapLocationsOwner(op.get(), 4), 1);
  op->owners[4][6] = 0;
  EXPECT_EQ(MapLocationsOwner(op.get(), 4), 2);
  op->battle.map = 4;
  op->battle.locations[6].value = 100;
  op->battle.locations[6].column = 3;
  op->battle.locations[6].row = 2;
  op->grids[4][3 * 25 + 2] = 1;
  TakeLocationOwnersFromGrid(op.get());
  EXPECT_EQ(op->owners[4][6], 1);

  Megatiles.assign(4, Megatile{});
  std::array<uint8_t, 625> grid{};
  grid[0 * 25 + 0] = 0;
  grid[1 * 25 + 0] = 1;
  grid[0 * 25 + 1] = 2;
  ApplyControlGrid(grid.data(), 2, 2);
  EXPECT_EQ(Megatiles[0].controlFlag, (std::array<uint8_t, 2>{1, 0}));
  EXPECT_EQ(Megatiles[1].controlFlag, (std::array<uint8_t, 2>{0, 1}));
  EXPECT_EQ(Megatiles[2].controlFlag, (std::array<uint8_t, 2>{0, 0}));
  Megatiles.clear();
}

}  // namespace
}  // namespace hf4::test
