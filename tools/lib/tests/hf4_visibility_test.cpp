// The demo maps' visibility files and grid cells, computed by the program's
// own code: the small map's file is decoded by Python independently of the
// program and compared with hf4grid losdump; the large map's cells are
// checked for the terrain that makes them differ.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/core/tests/run_command.h"
#include "platform/core/tests/temp_folder.h"
#include "tools/lib/demo_hf4.h"
#include "tools/lib/hf4_map_visibility.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/harness/battle_harness.h"
#include "wargame/tasks/grid_cells.h"
#include "wargame/tasks/task_layer.h"

namespace {

using plat::testing::RunCommand;

std::vector<uint8_t> Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class DemoVisibilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(demo::WriteHf4DataSet(root_));
    home_ = root_ + "/Program";
  }
  plat::testing::TempFolder dir_;
  std::string root_ = dir_ / "hf4";
  std::string home_;
};

TEST_F(DemoVisibilityTest, TheSmallMapsFileIsMadeTheSameOnEveryRun) {
  std::vector<std::string> lines;
  std::string err;
  ASSERT_TRUE(demo::WriteMapVisibility(home_, "Hamlet", [&](const char* l) { lines.emplace_back(l); }, err)) << err;
  ASSERT_EQ(lines.size(), 64u);
  EXPECT_EQ(lines.front(), "Row 0, Column 0 - 0 out of 16");
  EXPECT_EQ(lines.back(), "Row 3, Column 3 - 15 out of 16");
  const std::string los = home_ + "/Maps/Hamlet.los";
  const std::vector<uint8_t> first = Slurp(los);
  ASSERT_EQ(first.size(), 16u * 4u * 2u);
  ASSERT_TRUE(demo::WriteMapVisibility(home_, "Hamlet", {}, err)) << err;
  EXPECT_EQ(Slurp(los), first);
  EXPECT_EQ(Slurp(los + ".old"), first);

  // Decoded independently: every cell sees itself and its neighbours, the
  // bits are mirrored between pairings 2a + b and 2b + a, and not every
  // pair sees each other.
  if (!RunCommand("command -v python3 >/dev/null 2>&1")) GTEST_SKIP() << "python3 not installed";
  const std::string script =
      "import sys\n"
      "b = open(sys.argv[1], 'rb').read(); n = 4; cells = 16; size = 2\n"
      "bit = lambda c, v, d: (b[(c * 4 + v) * size + d // 8] >> (d % 8)) & 1\n"
      "near = all(bit(c, v, d) for c in range(cells) for d in range(cells) for v in range(4)\n"
      "           if max(abs(c % n - d % n), abs(c // n - d // n)) <= 1)\n"
      "mirror = all(bit(c, 2 * a + e, d) == bit(d, 2 * e + a, c) for a in (0, 1) for e in (0, 1)\n"
      "             for c in range(cells) for d in range(cells))\n"
      "some = not all(bit(c, v, d) for c in range(cells) for d in range(cells) for v in range(4))\n"
      "print(near, mirror, some)\n"
      "for c in range(cells):\n"
      "  for v in range(4):\n"
      "    print('cell %d %d pairing %d' % (c // n, c % n, v))\n"
      "    for r in range(n): print(''.join(str(bit(c, v, r * n + k)) for k in range(n)))\n";
  std::ofstream(dir_ / "decode.py") << script;
  const auto decoded = RunCommand("python3 '" + (dir_ / "decode.py") + "' '" + los + "'");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->substr(0, decoded->find('\n')), "True True True");
  const auto dump = RunCommand(std::string(HFKS_BINARY_DIR) + "/tools/hf4grid losdump '" + los + "' 4 4");
  ASSERT_TRUE(dump);
  EXPECT_EQ(*dump, decoded->substr(decoded->find('\n') + 1));
  // A file of another grid's length is refused.
  EXPECT_FALSE(RunCommand(std::string(HFKS_BINARY_DIR) + "/tools/hf4grid losdump '" + los + "' 4 5 2>/dev/null"));
}

// The tool shows one progress line a grid row, and writes only into the
// maps folder: a map name that is a path is refused before anything is read.
TEST_F(DemoVisibilityTest, TheToolShowsARowAtATimeAndWritesOnlyIntoTheMapsFolder) {
  const std::string tool = std::string(HFKS_BINARY_DIR) + "/tools/hf4grid los '" + home_ + "' ";
  const auto out = RunCommand(tool + "Hamlet");
  ASSERT_TRUE(out);
  EXPECT_EQ(*out,
            "Row 0, Column 0 - 0 out of 16\nRow 1, Column 0 - 4 out of 16\nRow 2, Column 0 - 8 out of 16\n"
            "Row 3, Column 0 - 12 out of 16\n");
  // A map beside the Program folder, reachable only by a path.
  for (const char* ext : {".txt", ".btd"})
    std::filesystem::copy_file(home_ + "/Maps/Hamlet" + ext, root_ + "/Outside" + ext);
  for (const char* name : {"../../Outside", "../Outside", "/Outside", ".Outside", ""}) {
    EXPECT_FALSE(RunCommand(tool + "'" + name + "' 2>/dev/null")) << name;
    EXPECT_FALSE(std::filesystem::exists(root_ + "/Outside.los")) << name;
  }
}

TEST_F(DemoVisibilityTest, TheLargeMapHasDifficultAndDenseCells) {
  hf4::harness::LoadDataSetTables(home_);
  ASSERT_EQ(hf4::LoadMapTextFile(home_ + "/Maps/Valley.txt"), 1);
  hf4::LoadVisibilityFile(home_ + "/Maps/Valley");  // no file yet: the cells are built all the same
  ASSERT_EQ(hf4::GridCells.size(), 576u);
  int difficult = 0, dense = 0, partial = 0;
  for (const hf4::GridCell& cell : hf4::GridCells) {
    difficult += cell.difficultAny;
    dense += cell.denseCover;
    partial += cell.crossingPartial[2][0];
  }
  EXPECT_GT(difficult, 0);
  EXPECT_GT(dense, 0);
  EXPECT_GT(partial, 24);  // more than the east edge's
  hf4::ResetGridAndAI();
  hf4::FreeMapArrays();
}

}  // namespace
