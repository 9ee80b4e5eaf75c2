// Dirty rectangles: what the list keeps, the two merges, the switch back on
// after whole presents.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "wargame/battle_view/dirty_rects.h"
#include "wargame/battle_view/view_surfaces.h"

namespace hf4 {
namespace dirty_rects_checks {

using plat::Rect;

// Checks the dirty-rectangle list against a fixed 640 x 480 view: how one rectangle is stored,
// when the list overflows, when counted frames switch tracking on, and whether the two merges keep
// every input pixel. The list, the tracking state and the view geometry are shared globals, so
// each test starts from a reset list and the former geometry is put back afterwards. The merge
// tests pass their own vectors instead of the shared list.
class DirtyList : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = GetViewGeometry();
    GetViewGeometry().view = {0, 0, 640, 480};
    ResetDirtyRects();
  }
  void TearDown() override {
    ResetDirtyRects();
    GetViewGeometry() = saved_;
  }
  BattleViewGeometry saved_;
};

TEST_F(DirtyList, AddRoundsToEvenColumnsClipsAndDropsWhatLiesOutside) {
  struct Case {
    Rect in;
    bool kept;
    // Compared for kept rectangles only. Left rounds down and right rounds up to even columns, so
    // 3..7 becomes 2..8, while rows stay exact. Right and bottom are exclusive, so a left of 640
    // or a top of 480 is already outside.
    Rect stored;
  } const cases[] = {
      {{3, 10, 7, 20}, true, {2, 10, 8, 20}},
      {{-9, -5, 5, 4}, true, {0, 0, 6, 4}},
      {{630, 470, 700, 500}, true, {630, 470, 640, 480}},
      {{640, 10, 700, 20}, false, {}},
      {{10, 480, 20, 490}, false, {}},
      {{-40, 10, -2, 20}, false, {}},
      {{10, 10, 10, 20}, false, {}},
  };
  for (const Case& c : cases) {
    EmptyDirtyList();
    AddDirtyRect(c.in);
    ASSERT_EQ(DirtyRects().size(), c.kept ? 1u : 0u) << c.in.left << "," << c.in.top;
    if (c.kept) {
      EXPECT_EQ(DirtyRects()[0], c.stored);
    }
  }
}

TEST_F(DirtyList, AFullListMarksTheFrameForAWholePresent) {
  // The right edge is at most 603, inside the 640 columns, so no rectangle is dropped and the list
  // ends exactly full.
  for (int i = 0; i < kDirtyRectCapacity; ++i) AddDirtyRect({i % 600, 0, i % 600 + 4, 4});
  EXPECT_FALSE(DirtyListOverflowed());
  // Repeats the first rectangle: a duplicate still needs a slot of its own, so it overflows the
  // full list.
  AddDirtyRect({0, 0, 4, 4});
  EXPECT_TRUE(DirtyListOverflowed());
  EXPECT_EQ(DirtyRects().size(), static_cast<size_t>(kDirtyRectCapacity));
  EmptyDirtyList();
  EXPECT_FALSE(DirtyListOverflowed());
}

// The count compared is the one before the frame is counted.
TEST_F(DirtyList, WholePresentsSwitchTrackingOnWhenTheCountBeforeReachesEightModulo128) {
  struct Case {
    int startCount;
    int framesLeftOff;
  } const cases[] = {{0, 8}, {130, 6}, {136, 0}, {256, 8}};
  for (const Case& c : cases) {
    SetDirtyTrackingForTest(false, c.startCount);
    int off = 0;
    // From 130, the counts 130 to 135 leave tracking off and 136, which is 8 modulo 128, turns it
    // on: six frames off. The limit of 200 exceeds a whole cycle of 128, so a switch that never
    // comes fails the comparison instead of hanging.
    while (!IsTrackingDirtyRects() && off < 200) {
      CountFullFrame();
      if (!IsTrackingDirtyRects()) ++off;
    }
    EXPECT_EQ(off, c.framesLeftOff) << "from " << c.startCount;
  }
}

// Random sets, both merges: every input pixel covered, nothing outside the
// inputs' bounding box.
TEST_F(DirtyList, BothMergesCoverEveryInputPixelInsideTheBoundingBox) {
  constexpr int kSide = 96;
  // The fixed seed repeats the same sets on every run, so a reported round number can be
  // reproduced.
  std::mt19937 random(77);
  std::vector<Rect> output(64 * kDirtyRectCapacity);
  for (int round = 0; round < 300; ++round) {
    std::vector<Rect> input(1 + random() % 40);
    for (Rect& r : input) {
      const int x = static_cast<int>(random() % (kSide - 4)), y = static_cast<int>(random() % (kSide - 4));
      // The right edge is at most x + 1 + (96 - x - 1) = 96, and likewise the bottom, so
      // coordinates stay within the coverage grid.
      r = {x, y, x + 1 + static_cast<int>(random() % (kSide - x)), y + 1 + static_cast<int>(random() % (kSide - y))};
      // Now and then the same rows or columns as another, as the cases of
      // the merge single out.
      if (round % 3 == 0 && &r != &input[0]) r.top = input[0].top;
      if (round % 5 == 0 && &r != &input[0]) r.left = input[0].left;
    }
    Rect hull = input[0];
    for (const Rect& r : input)
      hull = {std::min(hull.left, r.left), std::min(hull.top, r.top), std::max(hull.right, r.right),
              std::max(hull.bottom, r.bottom)};
    for (const bool simple : {false, true}) {
      const int n = simple ? MergeRectsSimple(input, output) : MergeRects(input, output);
      ASSERT_GE(n, 1) << "round " << round;
      // A fresh grid for each merge, so that pixels covered by one cannot hide a gap left by the
      // other.
      std::vector<uint8_t> covered(kSide * kSide);
      for (int i = 0; i < n; ++i) {
        const Rect& r = output[static_cast<size_t>(i)];
        ASSERT_TRUE(r.left >= hull.left && r.top >= hull.top && r.right <= hull.right && r.bottom <= hull.bottom)
            << "round " << round << (simple ? " simple" : "");
        for (int y = r.top; y < r.bottom; ++y)
          for (int x = r.left; x < r.right; ++x) covered[static_cast<size_t>(y * kSide + x)] = 1;
      }
      for (const Rect& r : input)
        for (int y = r.top; y < r.bottom; ++y)
          for (int x = r.left; x < r.right; ++x)
            ASSERT_TRUE(covered[static_cast<size_t>(y * kSide + x)])
                << "round " << round << (simple ? " simple" : "") << " pixel " << x << "," << y;
    }
  }
}

TEST_F(DirtyList, MergesJoinRectanglesOfTheSameRowsAndGiveUpWhenTheOutputIsFull) {
  std::vector<Rect> output(8);
  const std::vector<Rect> sameRows{{0, 10, 20, 30}, {12, 10, 40, 30}};
  ASSERT_EQ(MergeRects(sameRows, output), 1);
  EXPECT_EQ(output[0], (Rect{0, 10, 40, 30}));
  ASSERT_EQ(MergeRectsSimple(sameRows, output), 1);
  EXPECT_EQ(output[0], (Rect{0, 10, 40, 30}));
  // Apart rectangles need as many outputs as inputs.
  std::vector<Rect> apart;
  // Six empty columns separate neighbours, so nothing joins and twelve results cannot fit the
  // eight outputs; both merges then return -1 rather than a partial count.
  for (int i = 0; i < 12; ++i) apart.push_back({i * 10, 0, i * 10 + 4, 4});
  EXPECT_EQ(MergeRects(apart, output), -1);
  EXPECT_EQ(MergeRectsSimple(apart, output), -1);
}

}  // namespace dirty_rects_checks
}  // namespace hf4
