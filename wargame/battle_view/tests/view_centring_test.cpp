// Centring the view on a location and on a team.
#include <gtest/gtest.h>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_view/battle_screen_parts.h"
#include "wargame/battle_view/view_centring.h"
#include "wargame/battle_view/view_surfaces.h"

namespace hf4 {
namespace view_centring_checks {
namespace {

// Checks that centring on a tile and sub-cell gives a visible rectangle that starts on a whole
// tile, keeps its size and stays on the map. SetUp sets the shared geometry and Map to 50 by 40
// tiles of 40 pixels, the test moves the view and reads the geometry back, and TearDown restores
// both globals for later tests.
class ViewCentring : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = GetViewGeometry();
    savedMap_ = Map;
    Map.columns = 50;
    Map.rows = 40;
    BattleViewGeometry& g = GetViewGeometry();
    g.mapWidth = 2000;
    g.mapHeight = 1600;
    g.visible = {400, 400, 400 + 640, 400 + 480};
    g.view = {0, 0, 640, 480};
  }
  void TearDown() override {
    GetViewGeometry() = saved_;
    Map = savedMap_;
  }
  BattleViewGeometry saved_;
  MapHeader savedMap_;
};

TEST_F(ViewCentring, TheViewSnapsToWholeTilesAndStaysOnTheMap) {
  const struct {
    const char* name;
    int column, row, subCell;
    int left, top;
  } cases[] = {
      // Sub-cell centres at x = 1005 and 1015 both snap to 680; 995 to 640.
      {"x 1005", 25, 20, 0, 680, 560},
      {"x 1015", 25, 20, 1, 680, 560},
      {"x 995", 24, 20, 3, 640, 560},
      {"top-left corner", 0, 0, 0, 0, 0},
      {"bottom-right corner", 49, 39, 15, 2000 - 640, 1600 - 480},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Half the view comes off the centre first: 1005 - 320 = 685 goes down to 680, and 995 - 320 =
    // 675 to 640. The far corner's 1675 is held at 1360.
    CenterViewOnLocation(c.column, c.row, c.subCell);
    const BattleViewGeometry& g = GetViewGeometry();
    EXPECT_EQ(g.visible.left, c.left);
    EXPECT_EQ(g.visible.top, c.top);
    EXPECT_EQ(g.visible.width(), 640);
    EXPECT_EQ(g.visible.height(), 480);
  }
}

}  // namespace
}  // namespace view_centring_checks
}  // namespace hf4
