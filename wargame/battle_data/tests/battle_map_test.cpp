#include "wargame/battle_data/battle_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "platform/core/paths.h"
#include "platform/core/tests/temp_folder.h"
#include "tools/lib/hf4_adb_writer.h"
#include "tools/lib/hf4_map_writer.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/tests/map_fixture.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/combat/value_scales.h"
#include "wargame/shell/errors.h"
#include "wargame/shell/trace.h"

namespace hf4::test {
namespace {

demo::MapSpec OpenSpec(int columns, int rows) {
  demo::MapSpec spec{"Test", columns, rows, 7, 3, {}};
  spec.tiles.assign(static_cast<size_t>(columns * rows), demo::MapTileSpec{});
  return spec;
}

// Replaces the first occurrence of `from` after the "&" line.
std::string EditTiles(std::string text, const std::string& from, const std::string& to) {
  const size_t start = text.find("&\n");
  const size_t at = text.find(from, start);
  EXPECT_NE(at, std::string::npos);
  return text.replace(at, from.size(), to);
}

int ParseError(const std::string& text, int elementCount = kPaletteSize) {
  ParsedMap map;
  int error = -1;
  ParseMapText(text, elementCount, map, error);
  return error;
}

TEST(MapTextTest, LoaderAcceptsAndRefuses) {
  const std::string good = demo::BuildMapText(OpenSpec(5, 4));
  const std::string line2 = "\n2 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
  struct Case {
    const char* what;
    std::string text;
    int error;
  } cases[] = {
      {"a 74 x 74 map", demo::BuildMapText(OpenSpec(74, 74)), 0},
      {"a 4 x 4 map", demo::BuildMapText(OpenSpec(4, 4)), 0},
      {"75 columns", demo::BuildMapText(OpenSpec(75, 2)), kMsgMapValue},
      {"76 x 74 tiles", demo::BuildMapText(OpenSpec(76, 74)), kMsgMapValue},
      {"no columns", demo::BuildMapText(OpenSpec(0, 4)), kMsgMapValue},
      {"no rows", demo::BuildMapText(OpenSpec(4, 0)), kMsgMapValue},
      {"version 9", "9" + good.substr(2), kMsgMapVersion},
      {"a skipped tile index", EditTiles(good, line2, "\n3" + line2.substr(2)), kMsgMapValue},
      {"an element equal to the element count", EditTiles(good, "\n4 0 ", "\n4 100 "), kMsgMapValue},
      {"a negative element", EditTiles(good, "\n4 0 ", "\n4 -1 "), kMsgMapValue},
      {"a height of 255", EditTiles(good, " 0\n5 ", " 255\n5 "), kMsgMapValue},
      {"a height of 254", EditTiles(good, " 0\n5 ", " 254\n5 "), 0},
      {"too few tile lines", EditTiles(good, "\n19 ", "\n#19 "), kMsgMapLineCount},
      {"an extra tile line", EditTiles(good, "\n#", "\n20" + line2.substr(2) + "#"), kMsgMapValue},
      {"a cut tile line", EditTiles(good, " 0 0\n19 ", "\n19 "), kMsgMapValue},
      {"no tile section", good.substr(0, good.find("&")), kMsgMapLineCount},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseError(c.text), c.error) << c.what;
}

TEST(MapTextTest, TileLinesMaySpanLinesAndEndAtTheFileEnd) {
  std::string text = demo::BuildMapText(OpenSpec(2, 1));
  text = EditTiles(text, "\n0 0 0 0 0 ", "\n0 0 0\n0 0 ");
  text = text.substr(0, text.find("#"));
  ParsedMap map;
  int error = -1;
  ASSERT_TRUE(ParseMapText(text, kPaletteSize, map, error)) << error;
  EXPECT_EQ(map.tiles.size(), 2u);
}

class BattleMapTest : public MapTest {};

TEST_F(BattleMapTest, FourByFourMapStaysInsideItsArrays) {
  InstallOpenMap(4, 4);
  EXPECT_EQ(Map.megatileCount, 1);
  for (int t = 0; t < Map.tileCount; ++t) {
    const int m = MegatileOfTile(t);
    ASSERT_GE(m, 0);
    ASSERT_LT(m, static_cast<int>(Megatiles.size()));
    AddMegatileThreat(t, 100, 1, 2, 0, 0);
  }
  EXPECT_GT(Megatiles[MegatileOfTile(15)].threat[1], 0);
}

TEST_F(BattleMapTest, AllImpassableTile) {
  InstallTestMap(3, 3, [](std::vector<MapTile>& tiles) { tiles[4].subCellElement.fill(kBlock); });
  const MapTile& t = MapTiles[4];
  for (int mode = 0; mode < 5; ++mode) {
    EXPECT_EQ(t.moveCostAverage[mode], 0);
    EXPECT_EQ(t.moveBlockedDirs[mode], 0xFF);
  }
  EXPECT_EQ(t.fireBlockedDirs, 0xFF);
  for (int16_t e : t.subCellElement) EXPECT_EQ(e, kBlock);
  EXPECT_EQ(MapTiles[0].moveCostAverage[0], 10 * 4 + 1);
  EXPECT_EQ(MapTiles[0].moveBlockedDirs[0], 0);
  EXPECT_EQ(MapTiles[0].fireBlockedDirs, 0);
}

TEST_F(BattleMapTest, MoveBlockingByItsRules) {
  InstallTestMap(3, 3, [](std::vector<MapTile>& tiles) {
    for (int sc : {0, 4, 8, 12}) tiles[4].subCellElement[sc] = kBlock;  // west column closed
    // With sub-cell 2 closed, north is open only when the west neighbour's
    // east column is.
    tiles[0].subCellElement[3] = kBlock;
    tiles[1].subCellElement[2] = kBlock;
    tiles[2].subCellElement[2] = kBlock;
    tiles[3].subCellElement[2] = kBlock;
  });
  EXPECT_EQ(MapTiles[4].moveBlockedDirs[0], 0xE0);
  EXPECT_EQ(MapTiles[4].moveCostAverage[0], 12 * 10 * 4 / 12 + 1);
  EXPECT_EQ(MapTiles[1].moveBlockedDirs[0] & 1, 1);  // tile 0's sub-cell 3 is closed
  EXPECT_EQ(MapTiles[2].moveBlockedDirs[0] & 1, 0);  // tile 1's east column is open
  EXPECT_EQ(MapTiles[3].moveBlockedDirs[0] & 1, 1);  // no west neighbour
}

TEST_F(BattleMapTest, FireBlockingFillsAClosedTileWithItsMostFrequentBlocker) {
  InstallTestMap(3, 3, [](std::vector<MapTile>& tiles) {
    tiles[4].subCellElement.fill(kBlock);
    for (int sc : {1, 2, 3, 7, 11}) tiles[4].subCellElement[sc] = kWall;
    tiles[4].subCellElement[0] = kOpen;  // one open corner
    tiles[1].subCellElement.fill(kBlock);
    for (int sc : {4, 5, 6, 7}) tiles[1].subCellElement[sc] = kOpen;  // an open row
  });
  EXPECT_EQ(MapTiles[4].fireBlockedDirs, 0xFF);
  EXPECT_EQ(MapTiles[4].subCellElement[0], kBlock);
  EXPECT_EQ(MapTiles[4].subCellElement[1], kWall);
  EXPECT_NE(MapTiles[1].fireBlockedDirs, 0xFF);
  EXPECT_EQ(MapTiles[1].subCellElement[5], kOpen);
  EXPECT_EQ(MapTiles[4].blockingAverage, (15 * 50 + 1) * 4 / 16);  // before the fill
}

TEST_F(BattleMapTest, BuildingExitCodes) {
  InstallTestMap(3, 3, [](std::vector<MapTile>& tiles) {
    tiles[0].subCellElement.fill(kWall);  // solid corner block
    tiles[8].subCellElement[6] = kDoor;   // a door alone
    tiles[2].subCellElement.fill(kWall);  // solid, its east and south sides...
    tiles[5].subCellElement.fill(kWall);  // ... lead into more solid ground
    tiles[1].subCellElement[11] = kDoor;  // west of tile 2: a door then open ground
  });
  EXPECT_EQ(MapTiles[0].terrainCode, (1 << 2) | (1 << 3) | (1 << 4));
  EXPECT_EQ(MapTiles[0].tileBuildingHeight, 1);
  EXPECT_EQ(MapTiles[8].terrainCode, 512);
  EXPECT_EQ(MapTiles[4].terrainCode, 0);
  EXPECT_EQ(MapTiles[4].tileBuildingHeight, -1);
  // Tile 2: west through the door into the open (exit), south-west into
  // tile 4 (exit), south into solid tile 5 (none), the rest off the map.
  EXPECT_EQ(MapTiles[2].terrainCode, (1 << 5) | (1 << 6));
  InstallTestMap(3, 3, [](std::vector<MapTile>& tiles) {
    for (auto& t : tiles) t.subCellElement.fill(kWall);
  });
  EXPECT_EQ(MapTiles[4].terrainCode, 256);
}

TEST_F(BattleMapTest, ClassWordsAndSummaries) {
  constexpr int kBog = 24;  // element values 8 and 9
  InstallTestMap(3, 3, [](std::vector<MapTile>& tiles) {
    ElementTypes[kBog].tileValueA = 9;
    ElementTypes[kBog].tileValueB = 8;
    tiles[4].subCellElement.fill(kScreen);
    tiles[0].subCellElement.fill(kBog);
    tiles[1].subCellElement.fill(kBog);
    tiles[1].subCellElement[0] = kOpen;
    tiles[1].subCellElement[1] = kOpen;
  });
  EXPECT_EQ(MapTiles[4].coverByClass[0], 100);  // MoraleAdd(1, 1600 / 16)
  EXPECT_EQ(MapTiles[4].protectionByClass[0], 1);
  EXPECT_EQ(MapTiles[4].coverByClass[2], 0);
  EXPECT_EQ(MapTiles[4].protectionByClass[2], 0);
  // The sums over the sixteen sub-cells stop at 128.
  EXPECT_EQ(MapTiles[0].valueSumA, 128);  // 16 x 9
  EXPECT_EQ(MapTiles[0].valueSumB, 128);  // 16 x 8
  EXPECT_EQ(MapTiles[1].valueSumA, 126);  // 14 x 9
  EXPECT_EQ(MapTiles[1].valueSumB, 112);
}

TEST_F(BattleMapTest, LoadsAMapFileAndItsSummary) {
  plat::testing::TempFolder dir;
  const std::string path = dir / "Small.txt";
  {
    std::string text = demo::BuildMapText(OpenSpec(6, 3));
    // Written with carriage returns, as the game's own maps are.
    std::string crlf;
    for (char c : text) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    std::ofstream(path, std::ios::binary) << crlf;
  }
  ElementTypes = TestPalette();
  Map.elementCount = kPaletteSize;
  ASSERT_EQ(LoadMapTextFile(path), 1);
  EXPECT_EQ(Map.columns, 6);
  EXPECT_EQ(Map.rows, 3);
  EXPECT_EQ(Map.tileCount, 18);
  EXPECT_EQ(Map.megatileCount, 2);
  MapSummary summary;
  ASSERT_EQ(ReadMapSummary(path, summary), 1);
  EXPECT_EQ(summary.name, "Test");
  EXPECT_EQ(summary.columns, 6);
  EXPECT_EQ(summary.rows, 3);
  EXPECT_EQ(summary.value5, 7);
  EXPECT_EQ(summary.value6, 3);
  std::ofstream(path, std::ios::binary) << "11\nOld\n3\n3\n";
  EXPECT_EQ(ReadMapSummary(path, summary), -1);
  // A damaged map ends the program through the fatal data-error path.
  EXPECT_EXIT(LoadMapTextFile(path), [](int) { return true; }, "");
}

TEST(MapTextTest, SummaryKeepsFortyNineCharactersOfTheName) {
  plat::testing::TempFolder dir;
  const std::string path = dir / "Long.txt";
  const std::string name = std::string(45, 'N') + "-end-of-a-very-long-name";
  std::ofstream(path, std::ios::binary) << "10\r\n" << name << "\r\n12\r\n9\r\n-4\r\n260\r\n&\r\n";
  MapSummary summary;
  ASSERT_EQ(ReadMapSummary(path, summary), 1);
  EXPECT_EQ(summary.name, name.substr(0, 49));
  // The rest of the long line is not taken for the numbers after it.
  EXPECT_EQ(summary.columns, 12);
  EXPECT_EQ(summary.rows, 9);
  EXPECT_EQ(summary.value5, -4);
  EXPECT_EQ(summary.value6, 4);  // kept as a byte
}

TEST(ControlTest, MarkControlSquare) {
  std::array<uint8_t, 625> grid{};
  grid.fill(9);
  MarkControlSquare(grid.data(), 10, 10, 24, 24, 1);
  EXPECT_EQ(grid[7 * 25 + 7], 1);
  EXPECT_EQ(grid[13 * 25 + 13], 1);
  EXPECT_EQ(grid[6 * 25 + 10], 9);
  // On the edge of a narrow map the radius shrinks to its block count.
  grid.fill(9);
  MarkControlSquare(grid.data(), 0, 5, 12, 24, 2);
  EXPECT_EQ(grid[5 * 25 + 5], 2);
  EXPECT_EQ(grid[6 * 25 + 5], 9);
}

}  // namespace
}  // namespace hf4::test

namespace hf4::test {
namespace {

class ControlSettlementTest : public MapTest {
 protected:
  void SetUp() override { InstallOpenMap(9, 9); }
  static bool NoLocation(int, void*) { return false; }
  std::array<uint8_t, 625> grid_{};
};

TEST_F(ControlSettlementTest, LoadsTheNamedMapWithItsControl) {
  plat::testing::TempFolder dir;
  ASSERT_TRUE(demo::WriteHf4Maps(dir.path()));
  const std::string before = plat::CurrentFolder();
  ASSERT_TRUE(plat::SetCurrentFolder(dir.path()));  // the maps folder before the folders are set up
  grid_.fill(1);
  ElementTypes = demo::DemoElementTypes();
  Map.elementCount = demo::element::kCount;
  std::string path;
  const int result = LoadBattleMapWithControl("Hamlet", grid_.data(), path);
  plat::SetCurrentFolder(before);
  ASSERT_EQ(result, 1);
  EXPECT_EQ(path, "Hamlet.txt");
  EXPECT_EQ(Map.columns, 12);
  for (int m = 0; m < 16; ++m) EXPECT_EQ(Megatiles[m].controlFlag, (std::array<uint8_t, 2>{0, 1}));
}

TEST_F(ControlSettlementTest, TheOperationsMapLoadsWithTheBattlesGrid) {
  plat::testing::TempFolder dir;
  ASSERT_TRUE(demo::WriteHf4Maps(dir.path()));
  ElementTypes = demo::DemoElementTypes();
  Map.elementCount = demo::element::kCount;
  auto op = std::make_unique<Operation>();
  op->battle.map = 4;
  std::memcpy(OperationMapNames[4].data(), "Hamlet", 7);
  op->battle.controlGrid.fill(0);
  op->battle.controlGrid[1 * 25 + 0] = 1;
  op->battle.controlGrid[2 * 25 + 0] = 2;
  op->grids[4].fill(1);  // the map's own grid is not the battle's
  const std::string before = plat::CurrentFolder();
  ASSERT_TRUE(plat::SetCurrentFolder(dir.path()));  // the maps folder before the folders are set up
  std::string path;
  LoadBattleMapControl(op.get(), path);
  plat::SetCurrentFolder(before);
  EXPECT_EQ(path, "Hamlet.txt");
  ASSERT_EQ(Map.columns, 12);
  EXPECT_EQ(Megatiles[0].controlFlag, (std::array<uint8_t, 2>{1, 0}));
  EXPECT_EQ(Megatiles[1].controlFlag, (std::array<uint8_t, 2>{0, 1}));
  EXPECT_EQ(Megatiles[2].controlFlag, (std::array<uint8_t, 2>{1, 1}));
  EXPECT_EQ(Megatiles[4].controlFlag, (std::array<uint8_t, 2>{1, 0}));
  // A name from the map list that would leave the maps folder, or a map
  // index outside the list, is a damaged operation: the fatal data path.
  auto load = [&] {
    LoadResourceLibraryFrom(std::string(HFKS_BINARY_DIR) + "/wargame/resources/HFResourceDLL");
    SetTraceTarget("-");
    LoadBattleMapControl(op.get(), path);
  };
  std::memcpy(OperationMapNames[4].data(), "../Demo\0", 9);
  EXPECT_EXIT(load(), ::testing::ExitedWithCode(kFailureExitCode), "A value in \"\\.\\./Demo\\.txt\" is out of range");
  OperationMapNames[4].fill('\0');
  op->battle.map = kOperationMaps;
  EXPECT_EXIT(load(), ::testing::ExitedWithCode(kFailureExitCode), "A value in \"\\.txt\" is out of range");
}

TEST_F(ControlSettlementTest, SettlingWritesTheGridBackToTheCurrentMap) {
  auto op = std::make_unique<Operation>();
  op->battle.map = 2;
  op->battle.summary.columns = 9;
  op->battle.summary.rows = 9;
  op->endCode = 1;
  op->grids[3].fill(7);
  // Side 1 holds every block around the centre, side 0 the centre itself:
  // without a victory location there side 0 loses it.
  auto surround = [] {
    for (auto& m : Megatiles) m.controlFlag = {0, 1};
    Megatiles[4].controlFlag = {1, 0};
  };
  surround();
  SettleMapControl(op.get());
  EXPECT_EQ(op->grids[2][1 * 25 + 1], 1);
  EXPECT_EQ(op->battle.controlGrid[1 * 25 + 1], 1);
  EXPECT_EQ(op->grids[2][3 * 25 + 0], 2);  // beyond the map
  EXPECT_EQ(op->grids[3][0], 7);           // other maps untouched
  // A victory location on the centre block keeps it with its holder, also
  // when the location's row byte has its top bit set.
  for (const uint8_t row : {uint8_t{1}, uint8_t{0x81}}) {
    surround();
    op->battle.locations[3].column = 1;
    op->battle.locations[3].row = row;
    op->battle.locations[3].value = 100;
    SettleMapControl(op.get());
    EXPECT_EQ(op->grids[2][1 * 25 + 1], 0) << int(row);
  }
  // A location without value is no location.
  surround();
  op->battle.locations[3].value = 0;
  SettleMapControl(op.get());
  EXPECT_EQ(op->grids[2][1 * 25 + 1], 1);
  // After a battle ended with code 2 side 1 holds every block.
  surround();
  op->endCode = 2;
  op->battle.locations[3].value = 100;
  SettleMapControl(op.get());
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) EXPECT_EQ(op->grids[2][c * 25 + r], 1);
  // Without an operation, or with a map index outside the list, nothing
  // is settled.
  SettleMapControl(nullptr);
  surround();
  op->battle.map = -1;
  SettleMapControl(op.get());
  EXPECT_EQ(Megatiles[4].controlFlag, (std::array<uint8_t, 2>{1, 0}));
}

TEST_F(ControlSettlementTest, BattleGridSetsEveryBlock) {
  grid_.fill(2);
  grid_[0 * 25 + 0] = 0;
  grid_[1 * 25 + 0] = 1;
  SetControlFromBattleGrid(grid_.data());
  EXPECT_EQ(Megatiles[0].controlFlag, (std::array<uint8_t, 2>{1, 0}));
  EXPECT_EQ(Megatiles[1].controlFlag, (std::array<uint8_t, 2>{0, 1}));
  EXPECT_EQ(Megatiles[3].controlFlag, (std::array<uint8_t, 2>{1, 1}));
}

TEST_F(ControlSettlementTest, EndCodesHandTheWholeMapToOneSide) {
  Megatiles[4].controlFlag = {1, 0};
  SettleControlGrid(2, NoLocation, nullptr, grid_.data());
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) EXPECT_EQ(grid_[c * 25 + r], 1);
  EXPECT_EQ(grid_[3 * 25 + 0], 2);  // beyond the map
  SettleControlGrid(13, NoLocation, nullptr, grid_.data());
  for (int m = 0; m < 9; ++m) EXPECT_EQ(Megatiles[m].controlFlag, (std::array<uint8_t, 2>{1, 0}));
}

// The blocks of a 3 x 3 block map that hold a victory location.
bool InLocationList(int block, void* context) {
  const auto& list = *static_cast<const std::vector<int>*>(context);
  return std::find(list.begin(), list.end(), block) != list.end();
}

TEST_F(ControlSettlementTest, AFreeBlockGoesToSide1OnEitherConditionAndToSide0OnBoth) {
  // The centre block is free; its neighbours are held as listed, those
  // in `locations` holding a victory location (which makes them strong).
  const struct {
    const char* what;
    std::vector<int> side0, side1, locations;
    int expected;  // the centre's grid byte
  } rows[] = {
      {"side 1 on strength alone", {5}, {0, 1, 2}, {0, 1, 2}, 1},
      {"side 1 on numbers alone", {}, {0, 1, 2}, {}, 1},
      {"side 1 one block short", {}, {0, 1}, {}, 2},
      {"side 0 on numbers alone", {0, 1, 2}, {}, {}, 2},
      {"side 0 on strength alone", {0, 1, 2, 3}, {5, 6}, {0, 1, 2, 3}, 2},
      {"side 0 on both", {0, 1, 2, 3}, {}, {0, 1, 2, 3}, 0},
  };
  for (const auto& r : rows) {
    for (auto& m : Megatiles) m.controlFlag = {0, 0};
    for (int b : r.side0) Megatiles[b].controlFlag = {1, 0};
    for (int b : r.side1) Megatiles[b].controlFlag = {0, 1};
    std::vector<int> locations = r.locations;
    SettleControlGrid(1, InLocationList, &locations, grid_.data());
    EXPECT_EQ(grid_[1 * 25 + 1], r.expected) << r.what;
  }
}

TEST_F(ControlSettlementTest, SurroundedBlocksChangeHands) {
  // Side 1 holds every block around the centre, side 0 the centre itself.
  for (auto& m : Megatiles) m.controlFlag = {0, 1};
  Megatiles[4].controlFlag = {1, 0};
  SettleControlGrid(1, NoLocation, nullptr, grid_.data());
  EXPECT_EQ(grid_[1 * 25 + 1], 1);
  // A contested block with nobody strong around stays free.
  for (auto& m : Megatiles) m.controlFlag = {0, 0};
  Megatiles[4].controlFlag = {1, 1};
  SettleControlGrid(1, NoLocation, nullptr, grid_.data());
  EXPECT_EQ(grid_[1 * 25 + 1], 2);
}

}  // namespace
}  // namespace hf4::test

namespace hf4::test {
namespace {

TEST(TerrainDataTest, TablesAndWorksElements) {
  plat::testing::TempFolder dir;
  ASSERT_TRUE(demo::WriteHf4Databases(dir.path()));
  // Before the data folders are set up the base data path is empty, so the
  // element database is looked for in the current folder.
  const std::string before = plat::CurrentFolder();
  ASSERT_TRUE(plat::SetCurrentFolder(dir.path()));
  const int result = InitTerrainData();
  plat::SetCurrentFolder(before);
  ASSERT_EQ(result, 1);
  EXPECT_EQ(Map.elementCount, demo::element::kCount);
  EXPECT_EQ(FoxholeElement, demo::element::kFoxhole);
  EXPECT_EQ(GunPitElement, demo::element::kGunPit);
  EXPECT_EQ(OldFoxholeElement, demo::element::kOldFoxhole);
  EXPECT_EQ(OldGunPitElement, demo::element::kOldGunPit);
  EXPECT_EQ(MapEffectPool.size(), 500u);
  EXPECT_EQ(MapEffectPool[499].spread, -1);
  EXPECT_EQ(TerrainChanges.size(), 300u);

  const int counts[] = {1, 8, 16, 24};
  for (int d = 0; d < 4; ++d) EXPECT_EQ(CellRingOffsets[d].count, counts[d]);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(CellRingOffsets[1].offsets[i][0], DirectionOffsets[i][0]);
    EXPECT_EQ(CellRingOffsets[1].offsets[i][1], DirectionOffsets[i][1]);
  }
  // Ring 2 starts straight north and ends one step west of it.
  EXPECT_EQ(CellRingOffsets[2].offsets[0], (std::array<int16_t, 2>{0, -2}));
  EXPECT_EQ(CellRingOffsets[2].offsets[2], (std::array<int16_t, 2>{2, -2}));
  EXPECT_EQ(CellRingOffsets[2].offsets[15], (std::array<int16_t, 2>{-1, -2}));
  // Every ring holds each cell at its distance once.
  for (int d = 1; d < 4; ++d) {
    std::set<std::pair<int, int>> cells;
    for (int i = 0; i < CellRingOffsets[d].count; ++i) {
      const auto& o = CellRingOffsets[d].offsets[i];
      EXPECT_EQ(std::max(std::abs(o[0]), std::abs(o[1])), d);
      cells.insert({o[0], o[1]});
    }
    EXPECT_EQ(cells.size(), static_cast<size_t>(CellRingOffsets[d].count));
  }
  EXPECT_EQ(SubCellNeighbourMasks[0], 0x0032);
  EXPECT_EQ(SubCellNeighbourMasks[5], 0x0757);
  EXPECT_EQ(SubCellNeighbourMasks[15], 0x4C00);
  EXPECT_EQ(SideEdgeDirection, (std::array<uint8_t, 2>{6, 2}));
  ElementTypes.clear();
}

}  // namespace
}  // namespace hf4::test

namespace hf4::test {
namespace {

TEST_F(BattleMapTest, TwoMinedSubCellsMakeATileDifficult) {
  InstallTestMap(3, 3, [](std::vector<MapTile>&) {});
  constexpr int kMine = 10;
  ElementTypes[kMine].worksFlags = kWorksMine;
  MapTiles[4].subCellElement[3] = kMine;
  DeriveTileData(4, 1, 0);
  EXPECT_EQ(MapTiles[4].difficult, 0);
  MapTiles[4].subCellElement[12] = kMine;
  DeriveTileData(4, 1, 0);
  EXPECT_EQ(MapTiles[4].difficult, 1);
  EXPECT_EQ(MapTiles[0].difficult, 0);
}

}  // namespace
}  // namespace hf4::test
