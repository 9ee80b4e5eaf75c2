// The grid cells' terrain values, alerts and the visibility file reader, on
// the fake battle's map (tile line costs, ratings and features by tile).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/tests/temp_folder.h"
#include "wargame/tasks/grid_cells.h"
#include "wargame/tasks/tests/task_fakes.h"

namespace hf4::testing {
namespace {

// Truncation matters because the tests write files of different lengths to the same path: the
// 1920-byte file must not keep the tail of the 165888-byte one. The stream closes on return, so
// the bytes are on file before the load that follows.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Depends on the current map's width, so call it after SetMap. Sub-position -1 is the centre tile
// and 0 to 7 run clockwise from north: on the 9-wide map TileOf(1, 1, -1) is tile (4, 4), index
// 40.
int TileOf(int column, int row, int subPosition) {
  GridPos p;
  p.InitCell(column, row, subPosition);
  return p.tileIndex;
}

TEST(VisibilityFileTest, LayoutRoundTrip) {
  FakeBattleScope scope;
  plat::testing::TempFolder dir;
  const std::string base = dir / "Valley";
  EXPECT_EQ(VisibilityFileName(base), base + ".los");

  // 74 x 74 tiles: a 24 x 24 grid, 72-byte bitsets, 165888 bytes.
  scope.battle.SetMap(74, 74);
  ASSERT_EQ(CellBitsetBytes(), 72);
  std::vector<uint8_t> file(165888);
  // With i * 7 alone the bytes would repeat every 256, making bitsets 32 apart (2304 bytes) equal.
  // The i / 251 term shifts them, so a bitset read from such a wrong offset shows up.
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 7 + i / 251);
  WriteBytes(base + ".los", file);
  ASSERT_TRUE(LoadVisibilityFile(base));
  // The file has no header: cells follow in grid order, each with its four pairings in turn, 576 x
  // 4 x 72 bytes. The final check on the offset proves that the whole file was consumed.
  size_t at = 0;
  for (const GridCell& cell : GridCells)
    for (const CellBitset& bits : cell.visibility) {
      ASSERT_EQ(bits, CellBitset(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at + 72)));
      at += 72;
    }
  EXPECT_EQ(at, file.size());

  // 20 rows, 31 columns: 6 x 10 cells, 8-byte bitsets; cell (5, 9) is bit 3
  // of byte 7.
  scope.battle.SetMap(31, 20);
  ASSERT_EQ(GridRows, 6);
  ASSERT_EQ(GridColumns, 10);
  // 60 cells need 7.5 bytes, rounded up to 8.
  ASSERT_EQ(CellBitsetBytes(), 8);
  std::vector<uint8_t> small(60 * 4 * 8, 0);
  small[7] = 0x08;  // cell 0, pairing 0
  WriteBytes(base + ".los", small);
  ASSERT_TRUE(LoadVisibilityFile(base));
  GridPos corner, far;
  corner.InitCellOnly(0, 0);
  far.InitCellOnly(9, 5);
  // Bits are numbered row by row: row 5, column 9 is 59 = 7 x 8 + 3. InitCellOnly takes the column
  // first, hence (9, 5) above.
  EXPECT_TRUE(BitsetHas(GridCells[0].visibility[0], 5 * 10 + 9));
  EXPECT_TRUE(CellSeesCell(corner, far, 0));
  EXPECT_TRUE(CellSeesCell(far, corner, 0));  // the mirrored reading
  // The other pairings hold only zero bits, so the mirrored reading must stay within the pairing
  // asked for.
  EXPECT_FALSE(CellSeesCell(far, corner, 1));
}

TEST(VisibilityFileTest, ShortLongAndMissingFiles) {
  FakeBattleScope scope;
  plat::testing::TempFolder dir;
  const std::string base = dir / "Hamlet";
  scope.battle.SetMap(12, 12);  // 16 cells, 2-byte bitsets, 128 bytes
  // Short: the bytes the file lacks stay 0.
  WriteBytes(base + ".los", std::vector<uint8_t>(101, 0xFF));
  ASSERT_TRUE(LoadVisibilityFile(base));
  // A cell takes 4 x 2 = 8 bytes, so cell 12 starts at byte 96 and its pairing 1 covers bytes 98
  // and 99, the last whole bitset in the file.
  EXPECT_EQ(GridCells[12].visibility[1], (CellBitset{0xFF, 0xFF}));
  EXPECT_EQ(GridCells[12].visibility[2], (CellBitset{0xFF, 0x00}));  // byte 100 is the last
  EXPECT_EQ(GridCells[12].visibility[3], (CellBitset{0x00, 0x00}));
  EXPECT_EQ(GridCells[15].visibility[3], (CellBitset{0x00, 0x00}));
  // Long: the extra bytes are ignored.
  std::vector<uint8_t> longer(128, 0x11);
  // Only the added bytes become 0xEE; the first 128 keep 0x11, so any spill from the tail would be
  // visible.
  longer.resize(4000, 0xEE);
  WriteBytes(base + ".los", longer);
  ASSERT_TRUE(LoadVisibilityFile(base));
  EXPECT_EQ(GridCells[15].visibility[3], (CellBitset{0x11, 0x11}));
  // Missing: false, the grid stays built without bitsets, and a cell then
  // sees only itself.
  ASSERT_FALSE(LoadVisibilityFile(dir / "Nowhere"));
  ASSERT_EQ(GridCells.size(), 16u);
  // The load before filled these bitsets, so finding them empty shows that a failed load drops old
  // visibility instead of leaving it in place.
  EXPECT_TRUE(GridCells[3].visibility[0].empty());
  EXPECT_EQ(GridCells[3].moveCost[0][0], kImpassableCost);
  GridPos a, b;
  a.InitCellOnly(1, 1);
  b.InitCellOnly(2, 1);
  EXPECT_TRUE(CellSeesCell(a, a, 3));
  EXPECT_FALSE(CellSeesCell(a, b, 0));
}

// A 3 x 3 grid whose every tile line costs 10 x (1 + the larger tile index)
// for class 1 and more for the others; the tiles of cell (1, 1)'s centre has
// ratings and a feature.
class GridFixture : public ::testing::Test {
 protected:
  // The fake's costs, ratings and features must be in place before BuildGridCells, which derives
  // the cell values from them. A test that changes them later has to rebuild.
  void SetUp() override {
    battle().SetMap(9, 9);
    for (int a = 0; a < 81; ++a)
      for (int b = 0; b < 81; ++b) battle().lineCost[{a, b}] = 10 * (1 + std::max(a, b));
    centre_ = TileOf(1, 1, -1);
    battle().cover[centre_] = 20;
    battle().protection[centre_] = 30;
    battle().features[centre_] = 5;
    BuildGridCells();
  }
  FakeBattle& battle() { return scope_.battle; }
  FakeBattleScope scope_;
  int centre_ = -1;
};

TEST_F(GridFixture, EdgeCellsAreClosedTowardTheOutside) {
  for (int g = 0; g < kClassGroups; ++g) {
    const GridCell& corner = *CellAt(0, 0);
    // From the corner cell, north, both northern diagonals, west and south-west leave the grid;
    // east, south-east and south stay on it.
    for (int d : {0, 1, 5, 6, 7}) {
      EXPECT_EQ(corner.crossingBlocked[d][g], 1) << d;
      EXPECT_EQ(corner.crossingPartial[d][g], 1) << d;
      EXPECT_EQ(corner.crossingCost[d][g], kImpassableCost) << d;
    }
    for (int d : {2, 3, 4}) {
      EXPECT_EQ(corner.crossingBlocked[d][g], 0) << d;
      EXPECT_EQ(corner.crossingPartial[d][g], 0) << d;
      EXPECT_LT(corner.crossingCost[d][g], kImpassableCost) << d;
    }
    const GridCell& middle = *CellAt(1, 1);
    for (int d = 0; d < 8; ++d) EXPECT_EQ(middle.crossingBlocked[d][g], 0);
  }
  // The cheapest of the nine crossings toward the east: both lines' tiles of
  // the pair whose larger tile index is smallest.
  EXPECT_EQ(CellAt(0, 0)->crossingCost[2][0], 10 * (1 + TileOf(1, 0, 0)));
}

TEST_F(GridFixture, ExposureDoublesOnFeaturesForGroupsOneAndTwo) {
  const GridCell& cell = *CellAt(1, 1);
  EXPECT_EQ(cell.exposure[0][0], 103);  // (256 - 20 - 30) / 2
  EXPECT_EQ(cell.exposure[0][1], 206);
  EXPECT_EQ(cell.exposure[0][2], 206);
  EXPECT_EQ(cell.exposure[0][3], 103);
  EXPECT_EQ(cell.exposure[1][1], 128);  // no ratings, no feature
  // Entry 0 is the centre tile and entry s + 1 is sub-position s. The mean covers all nine with
  // integer division: 1230 / 9 = 136.
  EXPECT_EQ(cell.exposureMean[1], (206 + 8 * 128) / 9);
  EXPECT_EQ(cell.moveCost[0][0], 10 * (1 + centre_));
  EXPECT_EQ(cell.searchNode, -1);
  EXPECT_EQ(cell.reach[3], 100);
  EXPECT_EQ((cell.stateWord >> 5) & 3u, 3u);
}

TEST_F(GridFixture, RefreshAfterAWreckAndOnUnchangedTiles) {
  const GridCell& cell = *CellAt(1, 1);
  const int32_t cost = 10 * (1 + centre_);
  // The refresh works on top of the built values: groups 1 and 2 go from 410 to 1410, while groups
  // 0 and 3 stay at 410.
  RefreshCellTerrainValues(centre_, 1);
  EXPECT_EQ(cell.moveCost[0][0], cost);
  EXPECT_EQ(cell.moveCost[0][1], cost + 1000);
  EXPECT_EQ(cell.moveCost[0][2], cost + 1000);
  EXPECT_EQ(cell.moveCost[0][3], cost);
  // The value is not doubled here: 206 + 103 + 512.
  EXPECT_EQ(cell.exposure[0][1], 206 + 103 + 512);
  EXPECT_EQ(cell.exposure[0][0], 103);
  EXPECT_EQ(cell.exposureMean[1], (206 + 103 + 512 + 8 * 128) / 9);

  // An impassable tile that did not change keeps its 2000.
  const int east = TileOf(1, 1, 2);
  // This removes every line starting on the tile, including the one to itself, which is what makes
  // its own cost impassable. Sub-position 2 is entry 3.
  for (int a = 0; a < 81; ++a) battle().lineCost.erase({east, a});
  BuildGridCells();
  ASSERT_EQ(cell.moveCost[3][0], kImpassableCost);
  RefreshCellTerrainValues(east, 0);
  EXPECT_EQ(cell.moveCost[3][0], kImpassableCost);
  EXPECT_EQ(cell.moveCost[0][1], cost);  // the rebuild dropped the wreck
}

TEST_F(GridFixture, AreaExposureCountsOffGridCellsAt128) {
  GridPos corner;
  corner.InitCellOnly(0, 0);
  int inside = 0;
  // Each cell's four group means are averaged and truncated before the cells are summed. The
  // centre cell gives (125 + 136 + 136 + 125) / 4 = 130 and the other three 128, so the result is
  // 1154 / 9 = 128.
  for (auto [c, r] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
    int32_t sum = 0;
    for (int32_t m : CellAt(c, r)->exposureMean) sum += m;
    inside += sum / 4;
  }
  EXPECT_EQ(AreaExposure(corner), (5 * 128 + inside) / 9);
  // An invalid position has its own answer, 129; counting nine off-grid cells would give 128.
  EXPECT_EQ(AreaExposure(GridPos()), 129);
}

TEST_F(GridFixture, CrossingCostsAndClass255) {
  TaskNeighbours n = battle().Bindings();
  n.combat.tileLineMoveCost = [](int teamClass, int, int, int, int) { return int32_t{100 + teamClass}; };
  n.combat.vehicleLineCost = [](int teamClass, int, int, int, int) { return int32_t{500 + teamClass}; };
  ScopedNeighbours scope(n);
  GridPos a, b;
  a.InitCell(1, 1, -1);
  b.InitCell(2, 1, 6);
  // Class 255 is costed as class 1.
  EXPECT_EQ(CrossingCost(255, a, b, 0), 101);
  EXPECT_EQ(CrossingCost(10, a, b, 1), 510);  // the vehicle rule for class 10
  EXPECT_EQ(CrossingCost(5, a, b, 1), 105);
  // An invalid start, a direction above 7 or a step off the grid yields 0, not kImpassableCost.
  EXPECT_EQ(CrossingCost(1, GridPos(), b, 0), 0);
  EXPECT_EQ(OwnTileMoveCost(1, a, 9), 0);
  GridPos edge;
  edge.InitCell(0, 0, 7);
  EXPECT_EQ(OwnTileMoveCost(1, edge, 0), 0);  // off the grid
  EXPECT_EQ(OwnTileMoveCost(1, edge, 4), 101);
}

TEST_F(GridFixture, StepExposureWeighsDiagonalSteps) {
  GridPos a, b, c;
  a.InitCell(1, 1, -1);  // 103 for group 0
  b.InitCell(2, 1, -1);  // 128
  c.InitCell(2, 2, -1);
  EXPECT_EQ(StepExposureCost(1, a, a), 103);
  EXPECT_EQ(StepExposureCost(1, a, b), (103 + 128) / 2);
  // The order of the integer operations counts: 231 / 2 = 115, then 1150 / 7 = 164. The factor 10
  // / 7 approximates the longer diagonal.
  EXPECT_EQ(StepExposureCost(1, a, c), (103 + 128) / 2 * 10 / 7);
  GridPos off;
  off.InitCellOnly(5, 5);
  // With no cell at the far end, the start's exposure is returned alone, not averaged.
  EXPECT_EQ(StepExposureCost(1, a, off), 103);
}

TEST_F(GridFixture, DifficultAndDenseFlags) {
  battle().difficultTiles = {TileOf(2, 2, 3), TileOf(2, 2, -1)};
  battle().denseTiles = {TileOf(0, 2, 5)};
  BuildGridCells();
  EXPECT_EQ(CellAt(2, 2)->difficultCount, 2);
  EXPECT_EQ(CellAt(2, 2)->difficultAny, 1);
  // Sub-position 3 lands in entry 4 and the centre in entry 0.
  EXPECT_EQ(CellAt(2, 2)->difficult[4], 1);
  EXPECT_EQ(CellAt(2, 2)->difficult[0], 1);
  EXPECT_EQ(CellAt(1, 2)->difficultAny, 0);
  EXPECT_EQ(CellAt(0, 2)->denseCover, 1);
  EXPECT_EQ(CellAt(1, 2)->denseCover, 0);
}

TEST_F(GridFixture, FireAlerts) {
  GridPos p;
  p.InitCellOnly(1, 1);
  GridCell_SetAlert(1, p, 0, 3);
  for (int d = 0; d < 8; ++d) {
    const bool set = d == 7 || d == 0 || d == 1;
    EXPECT_EQ(GridCell_HasAlert(1, p, d), set) << d;
    EXPECT_FALSE(GridCell_HasAlert(0, p, d)) << d;
  }
  // Each direction takes two bits, side 0 in the low half and side 1 in the high half. Level 3 in
  // directions 0, 1 and 7 fills bits 0 to 3 and 14 to 15, giving 0xC00F.
  EXPECT_EQ(CellAt(p)->fireAlert, 0xC00Fu << 16);
  // Direction 255 lowers all eight directions by one level.
  GridCell_DecayAlert(1, p, 255);
  GridCell_DecayAlert(1, p, 255);
  GridCell_DecayAlert(1, p, 255);
  GridCell_DecayAlert(1, p, 255);  // floors at 0
  EXPECT_EQ(CellAt(p)->fireAlert, 0u);
  // 6 mod 4 is 2, binary 10, and eight of those make 0xAAAA. Lowering direction 2 then turns bits
  // 4 and 5 from 10 to 01, giving 0xAA9A.
  GridCell_SetAllAlerts(0, p, 6);  // level mod 4
  EXPECT_EQ(CellAt(p)->fireAlert, 0xAAAAu);
  GridCell_DecayAlert(0, p, 2);
  EXPECT_EQ(CellAt(p)->fireAlert, 0xAA9Au);
  // Side 1 has no alert left and side 0 has one in every direction, so these results come from the
  // direction code alone, not from stored levels.
  for (int d : {8, 254, 255}) EXPECT_TRUE(GridCell_HasAlert(1, p, d)) << d;
  for (int d = 9; d <= 253; ++d) EXPECT_FALSE(GridCell_HasAlert(0, p, d)) << d;
  // Direction 8 is out of range: the write is ignored and reading it back gives 0.
  GridCell_SetReach(p, 8, 7);
  GridCell_SetReach(p, 2, 7);
  EXPECT_EQ(GridCell_GetReach(p, 2), 7);
  EXPECT_EQ(GridCell_GetReach(p, 8), 0);
}

TEST(CellBitsetTest, IntersectAndUnite) {
  CellBitset a{0x0F, 0xF0}, b{0x3C, 0x3C};
  EXPECT_EQ(IntersectCellBitsets(a, b, true), (CellBitset{0x0C, 0x30}));
  EXPECT_EQ(UniteCellBitsets(a, b, true), (CellBitset{0x3F, 0xFC}));
  EXPECT_EQ(a, (CellBitset{0x0F, 0xF0}));
  // Without the third argument the result is written into the first operand; with true, as above,
  // both operands stay as they were.
  IntersectCellBitsets(a, b);
  EXPECT_EQ(a, (CellBitset{0x0C, 0x30}));
}

}  // namespace
}  // namespace hf4::testing
