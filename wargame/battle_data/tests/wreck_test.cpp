// Wrecks on the map: where one may stand and what its footprint becomes.
#include <gtest/gtest.h>

#include "wargame/battle_data/tests/roster_fixture.h"

namespace hf4::test {
namespace {

class WreckTest : public RosterTest {
 protected:
  void SetUp() override {
    RosterTest::SetUp();
    ElementTypes.resize(158, ElementTypes[kOpen]);  // room for the fixed elements
    Map.elementCount = 158;
  }
  int16_t Element(int tile, int subCell) { return MapTiles[tile].subCellElement[subCell]; }
};

TEST_F(WreckTest, ArgumentsAreCheckedAgainstTheMapAndTables) {
  const int tiles = Map.tileCount;
  EXPECT_FALSE(PlaceVehicleWreck(-1, 0, kTank, 0, 1, nullptr));
  EXPECT_FALSE(PlaceVehicleWreck(tiles, 0, kTank, 0, 1, nullptr));
  EXPECT_FALSE(PlaceVehicleWreck(5, -1, kTank, 0, 1, nullptr));
  EXPECT_FALSE(PlaceVehicleWreck(5, 16, kTank, 0, 1, nullptr));
  EXPECT_FALSE(PlaceVehicleWreck(5, 0, -1, 0, 1, nullptr));
  EXPECT_FALSE(PlaceVehicleWreck(5, 0, static_cast<int>(VehicleTypes.size()), 0, 1, nullptr));
  EXPECT_FALSE(PlaceVehicleWreck(5, 0, kTank, -1, 1, nullptr));
  EXPECT_FALSE(PlaceVehicleWreck(5, 0, kTank, 8, 1, nullptr));
  for (int t = 0; t < tiles; ++t)
    for (int sc = 0; sc < 16; ++sc) ASSERT_EQ(Element(t, sc), kOpen);
  const int inside = tiles - 2 * Map.columns - 2;  // room for the tank's footprint
  EXPECT_TRUE(PlaceVehicleWreck(inside, 15, kTank, 0, 0, nullptr));
  MapTiles[inside].effectLevel = 0x20;
  EXPECT_FALSE(PlaceVehicleWreck(inside, 15, kTank, 0, 0, nullptr));
}

TEST_F(WreckTest, TheFootprintBecomesWreckGroundButNeverProtectedElements) {
  const int tile = 5 * Map.columns + 5;
  MapTiles[tile].subCellElement[6] = 124;  // a bridge stays a bridge
  EXPECT_TRUE(PlaceVehicleWreck(tile, 5, kScoutCar, 2, 1, nullptr));
  int wreck = 0;
  for (int sc = 0; sc < 16; ++sc) wreck += Element(tile, sc) == kWreckElement;
  // Sub-cell 5 and its eight neighbours 0, 1, 2, 4, 6, 8, 9, 10; 6 kept.
  EXPECT_EQ(wreck, 8);
  EXPECT_EQ(Element(tile, 6), 124);
  EXPECT_EQ(Element(tile, 3), kOpen);
  // A large type reaches one sub-cell further ahead and behind, and to the
  // sides of those neighbours: facing east from sub-cell 5, sub-cells 7
  // (ahead), 3 and 11 (beside it), and 4's further one in the tile to the west.
  const int other = 8 * Map.columns + 8;
  EXPECT_TRUE(PlaceVehicleWreck(other, 5, kTank, 2, 1, nullptr));
  EXPECT_EQ(Element(other, 7), kWreckElement);
  EXPECT_EQ(Element(other, 3), kWreckElement);
  EXPECT_EQ(Element(other, 11), kWreckElement);
  EXPECT_EQ(Element(other - 1, 7), kWreckElement);
  EXPECT_EQ(Element(other, 15), kOpen);
}

}  // namespace
}  // namespace hf4::test
