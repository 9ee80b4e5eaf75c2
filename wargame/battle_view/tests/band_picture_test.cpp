// The band dragged over the map as it is drawn on the view surface in both
// pixel formats: the inside darkened through the shade table, the frame in
// black only where it lies inside the view, once the view has scrolled away
// from where the band began.
#include <gtest/gtest.h>

#include <vector>

#include "wargame/Tools/qdPenBrush.h"
#include "wargame/battle_view/battle_screen_parts.h"
#include "wargame/battle_view/selection_sets.h"
#include "wargame/battle_view/tests/view_fixture.h"
#include "wargame/battle_view/view_surfaces.h"

namespace hf4 {
namespace band_picture_checks {

constexpr int kSide = 64;

class BandPicture : public testing::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    if (HasFatalFailure()) return;
    saved_ = GetViewGeometry();
    CreateTeamSelectionSets();
  }
  void TearDown() override {
    FreeTeamSelectionSets();
    GetViewGeometry() = saved_;
    ViewTest::TearDown();
  }
  void PaintCorner() { testing::PaintViewCorner(kSide, kSide, is555()); }
  std::vector<uint16_t> Corner() { return testing::ViewCorner(kSide, kSide); }
  BattleViewGeometry saved_;
};

TEST_P(BandPicture, ShadingAndFrameAreClippedAtTheViewsEdges) {
  PaintCorner();
  BattleViewGeometry& geometry = GetViewGeometry();
  geometry.view = {8, 8, 56, 56};
  geometry.visible = {0, 0, 48, 48};
  BandSelection band(20, 30);
  // The view scrolls while the band is dragged: its start leaves the view
  // past the left and top edges, whose frame lines are not drawn.
  geometry.visible = {30, 30, 78, 78};
  band.DrawTo(50, 40);
  EXPECT_FALSE(band.Degenerate());
  EXPECT_EQ(band.Band(), (plat::Rect{12, 22, 72, 62}));
  testing::ExpectGolden(Corner(), kSide, kSide, is555(), "band_clipped");
}

TEST_P(BandPicture, ABandWithoutHeightIsALine) {
  PaintCorner();
  const std::vector<uint16_t> before = Corner();
  BattleViewGeometry& geometry = GetViewGeometry();
  geometry.view = {8, 8, 56, 56};
  geometry.visible = {0, 0, 48, 48};
  BandSelection band(12, 20);
  band.DrawTo(40, 20);
  EXPECT_TRUE(band.Degenerate());
  const std::vector<uint16_t> after = Corner();
  int changed = 0;
  for (size_t i = 0; i < after.size(); ++i) changed += after[i] != before[i] ? 1 : 0;
  // One row of pixels from x 12 to 40, nothing shaded.
  EXPECT_GE(changed, 20);
  EXPECT_LE(changed, 29);
  for (int x = 0; x < kSide; ++x) {
    if (x >= 12 && x <= 40) continue;
    EXPECT_EQ(after[size_t(20 * kSide + x)], before[size_t(20 * kSide + x)]) << x;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, BandPicture, ::testing::Bool(), testing::FormatName);

}  // namespace band_picture_checks
}  // namespace hf4
