// The lines of an order's target pick as they are drawn on the view surface
// in both pixel formats: a fire pick's line changing colour where the team's
// sight fades and where it ends (each rule of the route colours, one line
// running past the view's edge), and a move pick's path through its
// waypoints, the leg between two waypoints off the view dotted.
#include <gtest/gtest.h>

#include <vector>

#include "wargame/Tools/qdPenBrush.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_view/interface_state.h"
#include "wargame/battle_view/map_pixels.h"
#include "wargame/battle_view/order_queue.h"
#include "wargame/battle_view/tests/view_fixture.h"
#include "wargame/battle_view/view_surfaces.h"
#include "wargame/shell/services_battle.h"

namespace hf4 {
namespace pick_picture_checks {

constexpr int kWidth = 128, kHeight = 96;

void NothingPicked(bool) {}

class PickPicture : public testing::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    if (HasFatalFailure()) return;
    saved_ = GetViewGeometry();
    BattleViewGeometry& geometry = GetViewGeometry();
    geometry.view = {8, 8, 120, 88};
    geometry.visible = {0, 0, 112, 80};
    PaintCorner();
  }
  void TearDown() override {
    GetViewGeometry() = saved_;
    ViewTest::TearDown();
  }
  void PaintCorner() { testing::PaintViewCorner(kWidth, kHeight, is555()); }
  std::vector<uint16_t> Corner() { return testing::ViewCorner(kWidth, kHeight); }
  BattleViewGeometry saved_;
};

TEST_P(PickPicture, AFireLineChangesColourAtTheLineOfSightPoints) {
  struct Line {
    int startX, startY, cursorX, cursorY, firstX, firstY, secondX, secondY;
  } const lines[] = {
      {12, 14, 84, 20, 36, 16, 60, 18},    // sight fades, then ends
      {12, 30, 84, 34, 40, 32, 12, 30},    // the team's own point is where sight ends
      {12, 42, 84, 46, 48, 44, 48, 44},    // it ends where it fades
      {12, 54, 140, 58, 12, 54, 70, 56},   // the team sees nothing; past the right edge
      {104, 12, 96, 84, 100, 40, 98, 64},  // mostly vertical: the rows mark the changes
  };
  for (const Line& l : lines)
    DrawRouteLine(l.cursorX, l.cursorY, l.startX, l.startY, l.firstX, l.firstY, l.secondX, l.secondY, 5);
  testing::ExpectGolden(Corner(), kWidth, kHeight, is555(), "pick_fire_lines");
}

TEST_P(PickPicture, AMovePathIsDrawnThroughItsWaypointsAndDottedOffTheView) {
  Team team;
  team.kind = 0;
  team.position = MapPoint{static_cast<int16_t>(Map.columns), 0};  // tile (0, 1)
  int teamX = 0, teamY = 0;
  MapLocationToPixels(team.position.tile, team.position.subCell, teamX, teamY);
  ASSERT_LT(teamX, 112);
  ASSERT_LT(teamY, 80);
  PlayerOrder* order = NewOrderRecord();
  ASSERT_NE(order, nullptr);
  order->kind = kOrderMove;
  order->teamKind = team.kind;
  // In the view; off it to the right; off it below (a dotted leg between
  // the two); back in the view.
  const FineMapPoint waypoints[] = {{90, 20}, {130, 6}, {60, 110}, {30, 66}};
  for (const FineMapPoint& w : waypoints) order->waypoints[size_t(order->waypointCount++)] = w;
  BeginOrderPick(order, &team, kPickMove, 0, &NothingPicked);
  ASSERT_EQ(GetInterfaceState(), kInterfaceOrderPick);
  EXPECT_TRUE(DrawPickedPath());
  testing::ExpectGolden(Corner(), kWidth, kHeight, is555(), "pick_move_path");
  FinishInterfaceAction();
  DeleteOrderRecord(order);
}

INSTANTIATE_TEST_SUITE_P(Formats, PickPicture, ::testing::Bool(), testing::FormatName);

}  // namespace pick_picture_checks
}  // namespace hf4
