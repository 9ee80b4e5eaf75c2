// Computing the visibility file with fake test teams: a line of sight that
// answers by the teams' cells and counts its calls, and team moves that
// record where they sent whom.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/core/paths.h"
#include "platform/core/tests/temp_folder.h"
#include "wargame/tasks/tests/task_fakes.h"
#include "wargame/tasks/visibility_table.h"

namespace hf4::testing {
namespace {

std::vector<uint8_t> Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void Spit(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Side 0: a light and a heavy viewer; side 1: the targets, each behind a
// team of another kind so the walk has to look past it.
class GeneratorFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int side = 0; side < 2; ++side) {
      auto& teams = battle().teams[static_cast<size_t>(side)];
      teams.resize(4);
      teams[0].kind = 3;
      teams[1].kind = 34;
      teams[2].kind = 33;
      teams[3].kind = -1;
    }
    battle().sight = [](const Team* viewer, const Team* target, int16_t& a, int16_t& b) -> uint8_t {
      ++Calls()[{viewer, target}];
      a = b = 0;
      return SightAnswer() ? SightAnswer()(viewer, target) : 1;
    };
  }
  void TearDown() override {
    Calls().clear();
    SightAnswer() = nullptr;
  }
  static std::map<std::pair<const Team*, const Team*>, int>& Calls() {
    static std::map<std::pair<const Team*, const Team*>, int> calls;
    return calls;
  }
  static std::function<bool(const Team*, const Team*)>& SightAnswer() {
    static std::function<bool(const Team*, const Team*)> answer;
    return answer;
  }
  FakeBattle& battle() { return scope_.battle; }
  Team* team(int side, int i) { return &battle().teams[static_cast<size_t>(side)][static_cast<size_t>(i)]; }
  // The cells a test team was moved into, in order.
  std::vector<std::pair<int, int>> MovedCells(const Team* who) {
    std::vector<std::pair<int, int>> cells;
    for (const auto& [t, tile, sub, mode] : battle().teamMoves)
      if (t == who) {
        GridPos p;
        p.SetTileIndex(tile);
        cells.emplace_back(p.column, p.row);
      }
    return cells;
  }
  bool Bit(int column, int row, int pairing, int otherColumn, int otherRow) {
    return BitsetHas(CellAt(column, row)->visibility[static_cast<size_t>(pairing)], otherRow * GridColumns + otherColumn);
  }
  FakeBattleScope scope_;
  plat::testing::TempFolder dir_;
};

TEST_F(GeneratorFixture, TestTeamsAreTheFirstOfEachWeight) {
  VisibilityTestTeams t;
  ASSERT_TRUE(FindVisibilityTestTeams(t));
  EXPECT_EQ(t.lightViewer, team(0, 0));
  EXPECT_EQ(t.heavyViewer, team(0, 1));
  EXPECT_EQ(t.lightTarget, team(1, 0));
  EXPECT_EQ(t.heavyTarget, team(1, 1));
  // A heavy team behind the free slot does not count; nor does a roster
  // that ends without one.
  battle().teams[1][1].kind = -1;
  EXPECT_FALSE(FindVisibilityTestTeams(t));
  battle().teams[1].resize(1);
  EXPECT_FALSE(FindVisibilityTestTeams(t));
}

TEST_F(GeneratorFixture, TheCentreOfThreeByThreeSeesEveryCell) {
  battle().SetMap(9, 9);
  SightAnswer() = [](const Team*, const Team*) { return false; };
  ASSERT_TRUE(GenerateVisibilityFile(dir_ / "Three.los"));
  const std::vector<uint8_t> file = Slurp(dir_ / "Three.los");
  ASSERT_EQ(file.size(), 9u * 4u * 2u);
  for (int v = 0; v < 4; ++v) {
    const size_t at = (4 * 4 + static_cast<size_t>(v)) * 2;
    EXPECT_EQ(file[at], 0xFF) << v;
    EXPECT_EQ(file[at + 1], 0x01) << v;
  }
  // The corners see their neighbours but not the far corner.
  EXPECT_TRUE(Bit(0, 0, 0, 1, 1));
  EXPECT_FALSE(Bit(0, 0, 0, 2, 2));
  EXPECT_EQ(battle().progress.size(), 36u);
  EXPECT_EQ(battle().progress[35], "Row 2, Column 2 - 8 out of 9");
}

TEST_F(GeneratorFixture, RingsRunFromTheInsideOutToTheFarthestEdge) {
  battle().SetMap(12, 12);  // 4 x 4 cells
  for (GridCell& cell : GridCells)
    for (CellBitset& bits : cell.visibility) bits = NewCellBitset();
  GridPos corner;
  corner.InitCellOnly(0, 0);
  ComputeCellVisibility(corner, CellAt(0, 0)->visibility[0], 0, 0, team(0, 0), team(1, 0), team(1, 0));
  const std::vector<std::pair<int, int>> order = {{0, 2}, {1, 2}, {2, 2}, {2, 0}, {2, 1},
                                                  {0, 3}, {1, 3}, {2, 3}, {3, 3}, {3, 0}, {3, 1}, {3, 2}};
  EXPECT_EQ(MovedCells(team(1, 0)), order);
  // The viewer stands on the tile of its cell that faces the target (south
  // here), the target on the one that faces back.
  GridPos south, north;
  south.InitCell(0, 0, 4);
  north.InitCell(0, 2, 0);
  ASSERT_GE(battle().teamMoves.size(), 2u);
  EXPECT_EQ(battle().teamMoves[0], std::make_tuple(static_cast<const Team*>(team(0, 0)), int{south.tileIndex}, 5, 0));
  EXPECT_EQ(battle().teamMoves[1], std::make_tuple(static_cast<const Team*>(team(1, 0)), int{north.tileIndex}, 5, 0));
  EXPECT_EQ(battle().vacated.size(), 2u * order.size());

  // On 6 x 4 cells the corner's last ring lies 5 cells away.
  battle().SetMap(18, 12);
  battle().teamMoves.clear();
  for (GridCell& cell : GridCells)
    for (CellBitset& bits : cell.visibility) bits = NewCellBitset();
  ComputeCellVisibility(corner, CellAt(0, 0)->visibility[0], 0, 0, team(0, 0), team(1, 0), team(1, 0));
  EXPECT_EQ(MovedCells(team(1, 0)).back(), (std::pair{5, 3}));
  EXPECT_EQ(battle().progress.back(), "Row 0, Column 0 - 0 out of 24");
}

TEST_F(GeneratorFixture, APairSeenForOnePairingIsNotTestedForItsMirror) {
  battle().SetMap(9, 3);  // three cells in a row
  // Only the light viewer sees the heavy target.
  SightAnswer() = [this](const Team* viewer, const Team* target) {
    return viewer == team(0, 0) && target == team(1, 1);
  };
  ASSERT_TRUE(GenerateVisibilityFile(dir_ / "Row.los"));
  EXPECT_TRUE(Bit(0, 0, 1, 2, 0));  // light viewer in 0, heavy target in 2
  EXPECT_TRUE(Bit(2, 0, 2, 0, 0));  // the mirror: heavy viewer in 2, light target in 0
  EXPECT_TRUE(Bit(0, 0, 3, 2, 0));  // taken from the lighter pairing, untested
  EXPECT_FALSE(Bit(0, 0, 0, 2, 0));
  // From cell 2 the heavy viewer was never tested against cell 0; from cell
  // 0 once (bitset 2), and the heavy pair never.
  EXPECT_EQ((Calls()[{team(0, 1), team(1, 0)}]), 1);
  EXPECT_EQ((Calls()[{team(0, 1), team(1, 1)}]), 0);
  EXPECT_EQ((Calls()[{team(0, 0), team(1, 1)}]), 2);
  EXPECT_EQ((Calls()[{team(0, 0), team(1, 0)}]), 2);
  const VisibilityStats& stats = VisibilityGenerationStats();
  EXPECT_EQ(stats.tested, 5);
  EXPECT_EQ(stats.lighter, 1);
}

TEST_F(GeneratorFixture, ShadowedCells) {
  battle().SetMap(21, 21);  // 7 x 7 cells
  struct Case {
    int vc, vr, tc, tr;
    std::vector<std::pair<int, int>> unseen;
    bool shadowed;
  };
  const Case cases[] = {
      {3, 3, 4, 4, {}, false},                      // neighbours
      {0, 0, 3, 3, {{2, 2}}, true},                 // diagonal: its diagonal neighbour
      {0, 0, 3, 3, {{2, 3}, {3, 2}}, false},
      {3, 0, 3, 4, {{3, 3}}, true},                 // same column
      {0, 3, 4, 3, {{3, 3}}, true},                 // same row
      {6, 3, 2, 3, {{2, 3}}, false},
      {1, 0, 2, 4, {{2, 3}}, false},                // steep: both cells must be unseen
      {1, 0, 2, 4, {{2, 3}, {1, 3}}, true},
      {0, 1, 4, 2, {{3, 2}}, false},                // flat
      {0, 1, 4, 2, {{3, 2}, {3, 1}}, true},
      {3, 3, 6, 6, {}, false},
  };
  for (const Case& c : cases) {
    for (GridCell& cell : GridCells) cell.stateWord &= ~kCellUnseen;
    for (auto [x, y] : c.unseen) CellAt(x, y)->stateWord |= kCellUnseen;
    GridPos v, t;
    v.InitCellOnly(c.vc, c.vr);
    t.InitCellOnly(c.tc, c.tr);
    EXPECT_EQ(IsShadowedCell(v, t), c.shadowed) << c.vc << "," << c.vr << " -> " << c.tc << "," << c.tr;
  }
}

TEST_F(GeneratorFixture, AGenerationMovesEachTeamOncePerCellAndFacing) {
  battle().SetMap(12, 12);  // 4 x 4 cells
  SightAnswer() = [](const Team*, const Team*) { return false; };
  ASSERT_TRUE(GenerateVisibilityFile(dir_ / "Once.los"));
  const VisibilityStats& stats = VisibilityGenerationStats();
  const std::set<std::tuple<const Team*, int, int, int>> moves(battle().teamMoves.begin(), battle().teamMoves.end());
  EXPECT_EQ(moves.size(), battle().teamMoves.size());
  EXPECT_EQ(static_cast<int64_t>(moves.size()), stats.placements);
  EXPECT_LT(stats.placements, 2 * stats.tested);
  // Each move is given up at once: no test team is left standing.
  EXPECT_EQ(battle().vacated.size(), battle().teamMoves.size());
  int64_t looks = 0;
  for (const auto& [pair, n] : Calls()) looks += n;
  EXPECT_EQ(looks, stats.tested);

  // Moves that fail are kept as failures: nobody looks, nobody moves twice.
  battle().teamMoves.clear();
  battle().vacated.clear();
  Calls().clear();
  battle().moveResult = 0;
  ASSERT_TRUE(GenerateVisibilityFile(dir_ / "Once.los"));
  EXPECT_TRUE(Calls().empty());
  const std::set<std::tuple<const Team*, int, int, int>> failed(battle().teamMoves.begin(),
                                                                  battle().teamMoves.end());
  EXPECT_EQ(failed.size(), battle().teamMoves.size());
  EXPECT_EQ(battle().vacated.size(), battle().teamMoves.size());
}

TEST_F(GeneratorFixture, ProgressLine) {
  battle().SetMap(74, 74);
  EXPECT_EQ(VisibilityProgressText(2, 5), "Row 2, Column 5 - 54 out of 592");
}

TEST_F(GeneratorFixture, AFailedMoveHidesThePairAndFreesTheViewer) {
  battle().SetMap(12, 3);  // four cells in a row
  for (GridCell& cell : GridCells)
    for (CellBitset& bits : cell.visibility) bits = NewCellBitset();
  battle().moveResult = 0;
  GridPos a, b;
  a.InitCellOnly(0, 0);
  b.InitCellOnly(2, 0);
  EXPECT_FALSE(TestTeamsSeeAcross(a, b, team(0, 0), team(1, 0)));
  EXPECT_TRUE(battle().vacated.empty());  // the viewer never stood
  EXPECT_TRUE(Calls().empty());
}

// The file on disk stays as it was unless the whole new one is written.
TEST_F(GeneratorFixture, RegenerationKeepsTheOldFileOnEveryFailure) {
  battle().SetMap(9, 9);
  const std::string path = dir_ / "Keep.los";
  const std::vector<uint8_t> old(72, 0x5A);
  Spit(path, old);

  // No test teams, also through the regeneration switch.
  battle().teams[1][1].kind = -1;
  EXPECT_FALSE(GenerateVisibilityFile(path));
  EXPECT_EQ(Slurp(path), old);
  regenerateVisibility = 1;
  EXPECT_FALSE(LoadVisibilityFile(dir_ / "Keep"));
  regenerateVisibility = 0;
  EXPECT_EQ(Slurp(path), old);
  battle().teams[1][1].kind = 34;

  // A write that fails.
  {
    TaskNeighbours n = battle().Bindings();
    n.shell.writeFileAtomic = [](const char*, const uint8_t*, size_t) { return false; };
    ScopedNeighbours failing(n);
    EXPECT_FALSE(GenerateVisibilityFile(path));
    EXPECT_EQ(Slurp(path), old);
  }

  // A crash before the new file's rename.
  plat::SimulateCrashBeforeNextRename();
  EXPECT_FALSE(GenerateVisibilityFile(path));
  EXPECT_EQ(Slurp(path), old);

  // Through the regeneration switch: the old file is kept beside the new one.
  regenerateVisibility = 1;
  const bool loaded = LoadVisibilityFile(dir_ / "Keep");
  regenerateVisibility = 0;
  EXPECT_TRUE(loaded);
  EXPECT_EQ(Slurp(path + ".old"), old);
  EXPECT_EQ(Slurp(path).size(), 9u * 4u * 2u);
  EXPECT_NE(Slurp(path), old);
}

}  // namespace
}  // namespace hf4::testing
