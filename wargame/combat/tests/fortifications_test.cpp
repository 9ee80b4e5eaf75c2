// Field works on the roster fixture's open 12 x 12 map: the three shapes,
// the placement test, what the enemy sees, copies, and works recorded with
// the operation coming back as old works.
#include "wargame/battle_data/fortifications.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/line_of_sight.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/tests/roster_fixture.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/battle_start.h"
#include "wargame/combat/tests/battle_fakes.h"

namespace hf4::test {
namespace fortifications_checks {

enum : int16_t { kDug = 10, kPit = 11, kOldDug = 12, kOldPit = 13, kRock = 14 };
constexpr int kTile = 5 * 12 + 5;

// The sub-cells of the map holding `element`, as global sub-cell offsets
// from the point (tile kTile, sub-cell `sub`).
std::set<std::pair<int, int>> Holding(int16_t element, int sub) {
  std::set<std::pair<int, int>> at;
  for (int t = 0; t < Map.tileCount; ++t)
    for (int s = 0; s < 16; ++s)
      if (MapTiles[static_cast<size_t>(t)].subCellElement[static_cast<size_t>(s)] == element)
        at.emplace(GlobalSubX(t, s) - GlobalSubX(kTile, sub), GlobalSubY(t, s) - GlobalSubY(kTile, sub));
  return at;
}

class FortificationsTest : public RosterTest {
 protected:
  void SetUp() override {
    RosterTest::SetUp();
    CreateGameSettingsRecord();
    GetGameSettingsRecord()->playerSide = 0;
    Palette();
    op = CreateOperation();
    op->battle.map = 0;
  }
  // Open ground that can be dug, and the four works elements.
  static void Palette() {
    ElementTypes[kOpen].worksFlags = kWorksDiggable;
    ElementTypes[kDug].worksFlags = kWorksFoxhole;
    ElementTypes[kPit].worksFlags = kWorksGunPit;
    ElementTypes[kOldDug].worksFlags = kWorksOldFoxhole;
    ElementTypes[kOldPit].worksFlags2 = kWorks2OldGunPit;
    FoxholeElement = kDug;
    GunPitElement = kPit;
    OldFoxholeElement = kOldDug;
    OldGunPitElement = kOldPit;
  }
  void TearDown() override {
    FreeCurrentOperation();
    FreeGameSettingsRecord();
    RosterTest::TearDown();
  }
  FakeBattle fake;
  Operation* op = nullptr;
};

TEST_F(FortificationsTest, EachShapeCoversItsSubCells) {
  struct Case {
    const char* name;
    int facing;
    bool gun;
    std::set<std::pair<int, int>> cells;  // (east, south) of the point
  };
  const Case cases[] = {
      {"foxhole facing north", 0, false, {{-2, 0}, {-1, 0}, {0, 0}, {1, 0}, {2, 0}, {3, 0}}},
      {"foxhole facing east", 2, false, {{0, -2}, {0, -1}, {0, 0}, {0, 1}, {0, 2}, {0, 3}}},
      {"diagonal facing north-east", 1, false, {{0, 0}, {0, -1}, {0, -2}, {-1, -2}, {1, 0}, {2, 0}, {2, 1}}},
      {"gun pit", 5, true, {}},
  };
  for (const Case& c : cases) {
    InstallOpenMap(12, 12);
    Palette();
    FortificationList list(0);
    ASSERT_TRUE(list.CanDigIn(kTile, 5, c.facing, c.gun)) << c.name;
    std::unique_ptr<Fortification> works;
    if (c.gun)
      works = std::make_unique<GunPit>(kTile, 5, c.facing, 0);
    else if (c.facing % 2 == 0)
      works = std::make_unique<Foxhole>(kTile, 5, c.facing, 0);
    else
      works = std::make_unique<DiagonalFoxhole>(kTile, 5, c.facing, 0);
    std::set<std::pair<int, int>> expected = c.cells;
    if (c.gun)
      for (int y = -1; y <= 2; ++y)
        for (int x = -1; x <= 2; ++x) expected.emplace(x, y);
    EXPECT_EQ(Holding(c.gun ? kPit : kDug, 5), expected) << c.name;
    EXPECT_EQ(static_cast<int>(works->savedElements.size()), static_cast<int>(expected.size())) << c.name;
    for (int16_t saved : works->savedElements) EXPECT_EQ(saved, kOpen) << c.name;
    EXPECT_EQ(works->CellIndexOf(kTile, 5) >= 0, true) << c.name;
  }
}

TEST_F(FortificationsTest, ThePlacementTestNeedsDiggableGroundOnTheMap) {
  FortificationList list(0);
  const int eastEdge = 5 * 12 + 11;
  // Facing north, four sub-cells east of the point must lie on the map.
  // (Sub-cells run four a row: sub-cell 7 is the last column of its tile.)
  EXPECT_TRUE(list.CanDigIn(eastEdge - 1, 7, 0, false));  // the works end one short of the edge
  EXPECT_FALSE(list.CanDigIn(eastEdge, 4, 0, false));     // the works reach the edge: the step after leaves
  // One rock sub-cell inside the works refuses them whole.
  MapTiles[static_cast<size_t>(kTile)].subCellElement[6] = kRock;
  EXPECT_FALSE(list.CanDigIn(kTile, 5, 0, false));
  EXPECT_FALSE(list.CanDigIn(kTile, 5, 4, true));
  EXPECT_TRUE(list.CanDigIn(kTile, 5, 2, false)) << "the line east of the point does not cross it";
  EXPECT_FALSE(list.CanDigIn(kTile, 16, 0, false)) << "a point outside the tile";
}

TEST_F(FortificationsTest, TheEnemySeesTheFormerGroundUntilItsSightReachesTheWorks) {
  // Side 1 digs in out of the player's knowledge.
  ForceBlock forces[2] = {EmptyForce(0), EmptyForce(1)};
  AddSoldier(forces[0], 0, kRifleman, 0);
  AddTeam(forces[0], 0, kSquad, {0});
  AddSoldier(forces[1], 0, kRifleman, 0);
  AddTeam(forces[1], 0, kSquad, {0});
  for (int side = 0; side < 2; ++side) ASSERT_EQ(Build(side, forces[side]), 1);
  T(1, 0).position = MapPoint{kTile, 5};
  T(1, 0).facing = 0;
  T(0, 0).position = MapPoint{kTile + 4 * 12, 5};
  auto list = std::make_unique<FortificationList>(1);
  ASSERT_TRUE(list->Build());
  ASSERT_EQ(list->count, 1);
  EXPECT_EQ(list->fullyKnown, 0);
  op->fortifications[1].reset(std::move(list));
  FortificationList& works = *op->fortifications[1].get();
  EXPECT_EQ(MapTiles[static_cast<size_t>(kTile)].subCellElement[5], kDug) << "the works are real ground";
  EXPECT_EQ(VisibleElementAt(kTile, 5), kOpen);
  // A team whose line is blocked does not spot them.
  T(0, 0).position = MapPoint{-1, 5};
  works.CheckSpotted();
  EXPECT_EQ(VisibleElementAt(kTile, 5), kOpen);
  T(0, 0).position = MapPoint{kTile + 4 * 12, 5};
  works.CheckSpotted();
  EXPECT_EQ(works.fullyKnown, 1);
  EXPECT_EQ(VisibleElementAt(kTile, 5), kDug);
}

TEST_F(FortificationsTest, ACopyKeepsEachWorksClassAndItsSavedElements) {
  FortificationList list(1);
  list.items.resize(2);
  list.items[0] = std::make_unique<DiagonalFoxhole>(kTile, 5, 3, 1);
  list.items[1] = std::make_unique<GunPit>(kTile + 3, 5, 0, 1);
  list.count = 2;
  FortificationList copy(0);
  copy.CopyFrom(list);
  ASSERT_EQ(copy.count, 2);
  EXPECT_EQ(copy.side, 1);
  const auto* diagonal = dynamic_cast<const DiagonalFoxhole*>(copy.items[0].get());
  ASSERT_NE(diagonal, nullptr);
  EXPECT_NE(diagonal, list.items[0].get());
  EXPECT_EQ(diagonal->savedElements.size(), 7u);
  EXPECT_EQ(diagonal->facing, 3);
  EXPECT_NE(dynamic_cast<const GunPit*>(copy.items[1].get()), nullptr);
}

TEST_F(FortificationsTest, ReportedWorksComeBackAsOldWorksAndBadMarksAreSkipped) {
  {
    FortificationList list(1);
    list.items.resize(2);
    list.items[0] = std::make_unique<Foxhole>(kTile, 5, 0, 1);
    list.items[1] = std::make_unique<GunPit>(kTile + 4 * 12, 5, 0, 1);
    list.count = 2;
    ASSERT_TRUE(list.ReportToOperation());
  }
  // Marks of an earlier battle whose point lies off this map.
  AddMapMark(kTile, 200, 7, 0, 0, 0, 255, 1, 0, op);
  AddMapMark(30000, 5, 7, 0, 0, 0, 255, 1, 0, op);
  // The next battle on the same map starts from the ground as it was.
  InstallOpenMap(12, 12);
  Palette();
  const std::vector<MapTile> before = MapTiles;
  ASSERT_EQ(RebuildOldFortifications(op), 1);
  EXPECT_EQ(Holding(kOldDug, 5).size(), 6u);
  EXPECT_EQ(Holding(kOldPit, 5).size(), 16u);
  EXPECT_TRUE(Holding(kDug, 5).empty());
  // Nothing else of the map changed: the bad marks were skipped.
  for (size_t t = 0; t < MapTiles.size(); ++t) {
    EXPECT_EQ(MapTiles[t].featureValue, before[t].featureValue) << t;
    EXPECT_EQ(MapTiles[t].topHeight, before[t].topHeight) << t;
  }
}

}  // namespace fortifications_checks
}  // namespace hf4::test
