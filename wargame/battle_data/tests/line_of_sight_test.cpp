#include "wargame/battle_data/line_of_sight.h"

#include <gtest/gtest.h>

#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/tests/map_fixture.h"

namespace hf4::test {
namespace {

struct Sight {
  uint8_t seen = 0;
  int32_t obscuration = -1;
  int16_t firstTile = 0, endTile = 0;
  int8_t firstSub = 0, endSub = 0;
  std::array<int16_t, kTileListLength> tiles{};
};

// A man at tile a looking at a man at tile b along a row of a 10 x 1 map.
Sight Look(int tileA, int subA, int tileB, int subB, int stance = 2) {
  Sight s;
  s.seen = LineOfSight(tileA, subA, stance, 0, 0, tileB, subB, stance, 0, 0, s.obscuration, s.firstTile,
                       s.firstSub, s.endTile, s.endSub, s.tiles.data());
  return s;
}

class SightTest : public MapTest {
 protected:
  template <typename Edit>
  void Row(Edit edit) {
    InstallTestMap(10, 1, edit);
  }
};

TEST_F(SightTest, SamePointIsSeenWithoutObscuration) {
  Row([](auto&) {});
  const Sight s = Look(4, 5, 4, 5);
  EXPECT_EQ(s.seen, 1);
  EXPECT_EQ(s.obscuration, 0);
  EXPECT_EQ(s.firstTile, 4);
  EXPECT_EQ(s.endTile, 4);
  EXPECT_EQ(s.tiles[0], -1);
}

TEST_F(SightTest, SmokeLevelThreeGivesThreeHundredTen) {
  Row([](std::vector<MapTile>& tiles) { tiles[5].effectLevel = 3; });
  const Sight s = Look(0, 5, 9, 5);
  EXPECT_EQ(s.seen, 1);
  EXPECT_EQ(s.obscuration, 310);
  EXPECT_EQ(s.firstTile, 5);  // where the obscuration first passed 300
  EXPECT_EQ(s.endTile, 9);
  EXPECT_EQ(TileSmokeLevel(5), 192);
}

TEST_F(SightTest, ObscurationAboveFourHundredFiftyBlocks) {
  Row([](std::vector<MapTile>& tiles) {
    for (int t = 3; t <= 6; ++t) tiles[t].subCellElement.fill(kThicket);
  });
  const Sight s = Look(0, 5, 9, 5);
  EXPECT_EQ(s.seen, 0);
  EXPECT_GT(s.obscuration, 450);
  EXPECT_GE(s.endTile, 3);
  EXPECT_LE(s.endTile, 6);
  EXPECT_LE(s.firstTile, s.endTile);
}

TEST_F(SightTest, VehicleBlocksOnlyLowEyesAndNeverBeforeTheBattle) {
  Row([](auto&) {});
  OccupySubCell(5, 5, 3, 0);
  EXPECT_EQ(Look(0, 5, 9, 5).seen, 0);
  PreBattle = 1;
  EXPECT_EQ(Look(0, 5, 9, 5).seen, 1);
  PreBattle = 0;
  // Eyes more than 4 above the vehicle's point height look over it; the
  // crouching eye is 2 above the ground at either end.
  const struct {
    uint8_t ends;
    uint8_t seen;
  } rows[] = {{10, 1}, {3, 1}, {2, 0}, {1, 0}};  // eyes 12, 5, 4 and 3 against 0 + 4
  for (const auto& r : rows) {
    MapTiles[0].subCellHeight.fill(r.ends);
    MapTiles[9].subCellHeight.fill(r.ends);
    EXPECT_EQ(Look(0, 5, 9, 5).seen, r.seen) << "ground " << int(r.ends);
  }
}

TEST_F(SightTest, MidLineObstacleAndEyeHeightsByStance) {
  Row([](std::vector<MapTile>& tiles) {
    tiles[4].subCellElement.fill(kLow);  // top 3
    tiles[0].subCellElement[5] = kRaised;
    tiles[9].subCellElement[5] = kRaised;
    tiles[0].subCellElement[6] = kFoxhole;
    tiles[9].subCellElement[6] = kFoxhole;
  });
  // Standing on open ground he looks crouched: eye 2 is below the top.
  Sight s = Look(0, 7, 9, 7, 2);
  EXPECT_EQ(s.seen, 0);
  EXPECT_EQ(s.endTile, 4);
  // On a raised element he looks standing: eye 4 clears it.
  EXPECT_EQ(Look(0, 5, 9, 5, 0).seen, 1);
  // In a foxhole he looks prone.
  EXPECT_EQ(Look(0, 6, 9, 6, 2).seen, 0);
}

TEST_F(SightTest, WholeTileTargetEndsOnEnteringIt) {
  Row([](auto&) {});
  const Sight toTile = Look(0, 5, 9, -1);
  EXPECT_EQ(toTile.seen, 1);
  const Sight toPoint = Look(0, 5, 9, 5);
  int lastTile = -1, lastPoint = -1;
  for (int16_t t : toTile.tiles) if (t >= 0) lastTile = t;
  for (int16_t t : toPoint.tiles) if (t >= 0) lastPoint = t;
  EXPECT_EQ(lastTile, 8);
  EXPECT_EQ(lastPoint, 9);
  EXPECT_EQ(toPoint.tiles[0], 0);
  EXPECT_EQ(toPoint.tiles[1], 1);
}

TEST_F(SightTest, RayStepPoint) {
  Row([](auto&) {});
  int16_t tile;
  int8_t sub;
  RayStepPoint(0, 5, 9, 5, 2, tile, sub);
  EXPECT_EQ(tile, 0);
  EXPECT_EQ(sub, 6);
  RayStepPoint(0, 5, 9, 5, 16, tile, sub);
  EXPECT_EQ(tile, 2);
  EXPECT_EQ(sub, 5);
  RayStepPoint(3, 5, 3, 5, 4, tile, sub);
  EXPECT_EQ(tile, 3);
  EXPECT_EQ(sub, 5);
  EXPECT_EQ(InterpolateAlongLine(0, 5, 10, 4, 5, 30, 2, 5), 20);
  EXPECT_EQ(InterpolateAlongLine(0, 5, 30, 4, 5, 10, 1, 5), 25);
}

TEST_F(SightTest, FineRaySteps) {
  Row([](auto&) {});
  int16_t tile;
  int8_t sub;
  int fineX, fineY;
  // Along the row from tile 0 to tile 2 in fine units: 5 per distance unit.
  RayStepPointFine(0, 0, 0, 0, 2, 0, 0, 0, 3.0, tile, sub, fineX, fineY);
  EXPECT_EQ(tile, 0);
  EXPECT_EQ(sub, 1);
  EXPECT_EQ(fineX, 5);
  EXPECT_EQ(fineY, 0);
  RayStepPointFine(0, 0, 0, 0, 2, 0, 0, 0, 8.2, tile, sub, fineX, fineY);  // 41.5 truncates to 41
  EXPECT_EQ(tile, 1);
  EXPECT_EQ(sub, 0);
  EXPECT_EQ(fineX, 1);
  // Down and to the right inside one tile: 2 units along the diagonal.
  RayStepPointFine(0, 0, 0, 0, 0, 15, 0, 0, 2.0, tile, sub, fineX, fineY);
  EXPECT_EQ(sub, 0);
  EXPECT_EQ(fineX, 7);  // 2 x 0.707 x 5 + 0.5 = 7.57
  EXPECT_EQ(fineY, 7);
  // A line of no length answers its start.
  RayStepPointFine(3, 6, 2, 4, 3, 6, 2, 4, 5.0, tile, sub, fineX, fineY);
  EXPECT_EQ(tile, 3);
  EXPECT_EQ(sub, 6);
  EXPECT_EQ(fineX, 2);
  EXPECT_EQ(fineY, 4);
}

// Element types added to the test palette by the tests below.
enum : int {
  kEndBlock = 20,    // low, blocks only near either end of a line
  kThin = 21,        // sight obstruction 99, flat
  kRoof = 22,        // building sub-cell: raised, part of a building
  kRaisedOnly = 23,  // raised, not part of a building
};

TEST_F(SightTest, EndZonesAndGround) {
  auto install = [this](auto edit) {
    Row([&](std::vector<MapTile>& tiles) {
      ElementTypes[kEndBlock].obstacleHeight = 5;
      ElementTypes[kEndBlock].losFlags = kLosBlocksEnds;
      edit(tiles);
    });
  };
  // Beside the viewer (inside the near zone) the element blocks his eyes.
  install([](std::vector<MapTile>& tiles) { tiles[0].subCellElement[6] = kEndBlock; });
  Sight s = Look(0, 5, 9, 5);
  EXPECT_EQ(s.seen, 0);
  EXPECT_EQ(s.endTile, 0);
  EXPECT_EQ(s.endSub, 6);
  // In mid-line it does not.
  install([](std::vector<MapTile>& tiles) { tiles[5].subCellElement[5] = kEndBlock; });
  s = Look(0, 5, 9, 5);
  EXPECT_EQ(s.seen, 1);
  EXPECT_EQ(s.obscuration, 0);
  // Ground rising more than one above the eyes blocks in mid-line...
  install([](std::vector<MapTile>& tiles) { tiles[5].subCellHeight.fill(4); });
  s = Look(0, 5, 9, 5);
  EXPECT_EQ(s.seen, 0);
  EXPECT_EQ(s.endTile, 5);
  install([](std::vector<MapTile>& tiles) { tiles[5].subCellHeight.fill(3); });  // eye 2 + 1 = 3
  EXPECT_EQ(Look(0, 5, 9, 5).seen, 1);
  // ... but not inside the end zones.
  install([](std::vector<MapTile>& tiles) { tiles[0].subCellHeight[6] = 10; });
  EXPECT_EQ(Look(0, 5, 9, 5).seen, 1);
}

TEST_F(SightTest, ObstructionAddsWhileTheSumStaysBelowTwoHundred) {
  // Flat screening at eye level: 100, then 100 + 100 is not below 200.
  Row([](std::vector<MapTile>& tiles) {
    for (int t = 3; t <= 6; ++t) tiles[t].subCellElement.fill(kScreen);
  });
  Sight s = Look(0, 5, 9, 5);
  EXPECT_EQ(s.seen, 1);
  EXPECT_EQ(s.obscuration, 100);
  // 99, then 99 + (413 x 99 >> 9) = 178, then 178 + 99 is 200 or more.
  Row([](std::vector<MapTile>& tiles) {
    ElementTypes[kThin].sightObstruction = {99, 99, 99, 99};
    for (int t = 3; t <= 6; ++t) tiles[t].subCellElement.fill(kThin);
  });
  s = Look(0, 5, 9, 5);
  EXPECT_EQ(s.seen, 1);
  EXPECT_EQ(s.obscuration, 178);
  EXPECT_EQ(s.firstTile, 9);  // never past 300
}

TEST_F(SightTest, RoofLineOfABuilding) {
  // A building across tiles 4 and 5 whose roof (top 12 + 6) the line from a
  // high viewer at tile 0 (eye 26) to a low one at tile 9 (eye 10) meets.
  auto install = [this](uint8_t roofFlags) {
    Row([&](std::vector<MapTile>& tiles) {
      for (int e : {kRoof, kRaisedOnly}) {
        ElementTypes[e].heightUnits = 1;
        ElementTypes[e].obstacleHeight = 6;
      }
      ElementTypes[kRoof].losFlags = roofFlags;
      ElementTypes[kRaisedOnly].losFlags = kLosRaised;
      tiles[4].subCellElement.fill(roofFlags == kLosRaised ? kRaisedOnly : kRoof);
      tiles[5].subCellElement.fill(roofFlags == kLosRaised ? kRaisedOnly : kRoof);
      tiles[0].subCellHeight.fill(24);
      tiles[9].subCellHeight.fill(8);
    });
  };
  install(kLosRaised | kLosBuildingPart);
  // Going down: from above the roof (19 over 18) to its level (18).
  Sight s = Look(0, 5, 9, 5);
  EXPECT_EQ(s.seen, 0);
  EXPECT_EQ(s.endTile, 4);
  EXPECT_EQ(s.endSub, 5);
  // Going up: from its level (18) to above it (19).
  s = Look(9, 5, 0, 5);
  EXPECT_EQ(s.seen, 0);
  EXPECT_EQ(s.endTile, 4);
  EXPECT_EQ(s.endSub, 4);
  // Raised ground that is no building has no roof line.
  install(kLosRaised);
  EXPECT_EQ(Look(0, 5, 9, 5).seen, 1);
  EXPECT_EQ(Look(9, 5, 0, 5).seen, 1);
}

TEST_F(SightTest, PointCoverAndProtection) {
  Row([](std::vector<MapTile>& tiles) {
    tiles[3].subCellElement.fill(kLow);
    tiles[5].subCellElement[4] = kLow;
  });
  int32_t cover = -1, protection = -1;
  EXPECT_EQ(PointCoverAndProtection(3, 5, 1, 8, 0, cover, protection), 0);
  EXPECT_EQ(cover, 80);
  EXPECT_EQ(protection, 7);
  PointCoverAndProtection(3, 5, 1, 9, 0, cover, protection);
  EXPECT_EQ(cover, 0);
  EXPECT_EQ(protection, 0);
  // Own kind-1 element gives its own values in full.
  PointCoverAndProtection(3, 5, 2, 2, 0, cover, protection);
  EXPECT_EQ(cover, 60);
  EXPECT_EQ(protection, 6);
  // On open ground beside an obstacle to the east, the obstacle counts, but
  // a kind-1 neighbour gives nothing unless the own element is kind 3.
  PointCoverAndProtection(5, 5, 1, 6, 0, cover, protection);
  EXPECT_EQ(cover, 0);
  // At the map edge the walk stops at the first failing step.
  EXPECT_EQ(PointCoverAndProtection(0, 4, 1, 6, 0, cover, protection), 0);
  EXPECT_EQ(cover, 0);
  // A vehicle of the given side on a looked-at sub-cell answers 1.
  OccupySubCell(6, 6, 3, 1);
  EXPECT_EQ(PointCoverAndProtection(5, 7, 1, 2, 1, cover, protection), 1);
  EXPECT_EQ(PointCoverAndProtection(5, 7, 1, 2, 0, cover, protection), 0);
}

// Cover and protection at stance 1 of a point whose own and neighbouring
// elements are set up by each case.
TEST_F(SightTest, CoverRulesOfOwnAndNeighbouringElements) {
  enum : int { kQuarter = 30, kTrench = 31, kBank = 32, kMid = 33, kFar = 34, kHigh = 35, kHigher = 36,
               kPit = 37, kPitRim = 38, kHollow = 39, kFirm = 40 };
  auto element = [](int index, int kind, int height, int cover, int protection, uint8_t flags = 0) {
    ElementType& e = ElementTypes[index];
    e.elementKind = kind;
    e.obstacleHeight = static_cast<uint8_t>(height);
    e.coverByStance = {0, cover, 0, 0};
    e.protectionByStance = {0, protection, 0, 0};
    e.losFlags = flags;
  };
  struct Case {
    const char* what;
    std::array<int, 4> elements;  // sub-cells 4..7 of tile 3; the point is sub-cell 4 or 5
    int subCell;
    int groundOfFirst;            // ground height of the first neighbour
    int cover, protection;
  } cases[] = {
      {"kind 4 gives three quarters", {kOpen, kQuarter, kOpen, kOpen}, 5, 0, 37, 3},
      {"along a trench: half the own values", {kOpen, kTrench, kTrench, kOpen}, 5, 0, 40, 4},
      {"a bank not above the own ground", {kOpen, kOpen, kBank, kMid}, 5, 0, 0, 0},
      {"a bank above the own ground", {kOpen, kOpen, kBank, kOpen}, 5, 3, 120, 12},
      {"second three quarters, third half", {kOpen, kOpen, kMid, kFar}, 4, 0, 200, 30},
      {"no third while cover is 250", {kOpen, kOpen, kHigh, kHigher}, 4, 0, 300, 20},
      {"no second while cover is 350", {kOpen, kFirm, kHigh, kFar}, 4, 0, 360, 10},
  };
  for (const Case& c : cases) {
    Row([&](std::vector<MapTile>& tiles) {
      element(kQuarter, 4, 3, 50, 5);
      element(kTrench, 2, 0, 80, 8, kLosFoxhole);
      element(kBank, 5, 4, 120, 12);
      element(kMid, 0, 5, 200, 20);
      element(kFar, 0, 5, 400, 30);
      element(kHigh, 0, 5, 400, 20);
      element(kHigher, 0, 5, 800, 90);
      element(kFirm, 0, 5, 360, 10);
      for (int i = 0; i < 4; ++i) tiles[3].subCellElement[4 + i] = static_cast<int16_t>(c.elements[i]);
      tiles[3].subCellHeight[c.subCell + 1] = static_cast<uint8_t>(c.groundOfFirst);
    });
    int32_t cover = -1, protection = -1;
    PointCoverAndProtection(3, c.subCell, 1, 2, 0, cover, protection);
    EXPECT_EQ(cover, c.cover) << c.what;
    EXPECT_EQ(protection, c.protection) << c.what;
  }
  // Fire across the trench, not along it: the own values in full.
  Row([&](std::vector<MapTile>& tiles) {
    element(kTrench, 2, 0, 80, 8, kLosFoxhole);
    tiles[3].subCellElement[5] = kTrench;
    tiles[3].subCellElement[6] = kTrench;
  });
  int32_t cover = -1, protection = -1;
  PointCoverAndProtection(3, 5, 1, 0, 0, cover, protection);
  EXPECT_EQ(cover, 80);
  EXPECT_EQ(protection, 8);

  // The neighbour values on their own.
  element(kPit, 3, 0, 0, 0);
  element(kPitRim, 3, 2, 100, 40);
  element(kHollow, 0, 1, -20, -2);
  struct Pair {
    int own, neighbour, cover, protection;
  } pairs[] = {
      {kPit, kPitRim, 25, 10},   // kind 3 beside kind 3: a quarter
      {kPit, kLow, 50, 5},       // kind 3 beside kind 1: in full
      {kOpen, kLow, 0, 0},       // otherwise a kind-1 neighbour gives nothing
      {kOpen, kPitRim, 100, 40},
      {kOpen, kHollow, 0, 0},    // never below 0...
      {kPit, kHollow, -20, -2},  // ... except beside a kind-3 element
      {kPit, kTrench, 0, 0},     // a neighbour without height gives nothing
  };
  for (const Pair& p : pairs) {
    NeighbourCoverAndProtection(p.own, p.neighbour, 1, cover, protection);
    EXPECT_EQ(cover, p.cover) << p.own << " beside " << p.neighbour;
    EXPECT_EQ(protection, p.protection) << p.own << " beside " << p.neighbour;
  }
}

TEST_F(SightTest, HeightAdvantageAndCombinedCover) {
  Row([](auto&) {});
  int16_t slope = 0;
  EXPECT_EQ(HeightAdvantageModifier(3, 2, 1, 5, 0, slope), -100);  // eye 1 above 0 + 2
  EXPECT_EQ(slope, 10);
  EXPECT_EQ(HeightAdvantageModifier(2, 2, 1, 5, 10, slope), 0);
  EXPECT_EQ(HeightAdvantageModifier(0, 2, 1, 5, 9, slope), 50);  // -2 x 10 / 10
  EXPECT_EQ(CombineCoverProtection(300, 0), 0);
  EXPECT_EQ(CombineCoverProtection(100, 256), 300);
  EXPECT_FALSE(TileHasScreeningElement(2));
}

}  // namespace
}  // namespace hf4::test

namespace hf4::test {
namespace {

class TeamSightTest : public MapTest {
 protected:
  void SetUp() override {
    // Forest across the middle row hides the lower-left corner from the
    // top-right one; the top row is open.
    InstallTestMap(10, 3, [](std::vector<MapTile>& tiles) {
      for (int c = 3; c <= 6; ++c) tiles[10 + c].subCellElement.fill(kForest);
    });
    auto& soldiers = Sides[0].soldiers;
    soldiers.assign(2, Soldier{});
    for (int i = 0; i < 2; ++i) {
      soldiers[i].index = static_cast<int16_t>(i);
      soldiers[i].healthState = 1;
      soldiers[i].stance = 2;
      soldiers[i].subCell = 5;
    }
    soldiers[0].tile = 0;
    soldiers[1].tile = 20;
    team_.kind = 3;
    team_.forceData.member.fill(-1);
    team_.forceData.member[0] = 0;
    team_.forceData.member[1] = 1;
    team_.menCount = 2;
    team_.gunner = 1;
    team_.position = {0, 5};
    team_.stance = 2;
  }
  void TearDown() override {
    Sides[0] = BattleSide{};
    MapTest::TearDown();
  }
  uint8_t Sees(int perSoldier, int gunnerOnly, int targetTile) {
    int16_t ft, et;
    int8_t fs, es;
    int32_t obscuration;
    return TeamLineOfSight(&team_, nullptr, -1, perSoldier, gunnerOnly, targetTile, 5, ft, fs, et, es, nullptr,
                           obscuration);
  }
  Team team_;
};

TEST_F(TeamSightTest, AnyManWhoSeesIsEnough) {
  EXPECT_EQ(Sees(1, 0, 9), 1);
  // Only the crew-weapon holder looks, and he is behind the forest.
  EXPECT_EQ(Sees(1, 1, 9), 0);
  // A third man without a first assistant makes every fit man look again.
  Sides[0].soldiers.push_back(Sides[0].soldiers[0]);
  Sides[0].soldiers[2].index = 2;
  team_.forceData.member[2] = 2;
  team_.menCount = 3;
  EXPECT_EQ(Sees(1, 1, 9), 1);
  // The team as a whole looks from its own point.
  EXPECT_EQ(Sees(0, 0, 9), 1);
  EXPECT_EQ(Sees(1, 0, -1), 0);
  // A man out of action does not look.
  Sides[0].soldiers[0].healthState = 3;
  Sides[0].soldiers[2].healthState = 3;
  EXPECT_EQ(Sees(1, 0, 9), 0);
}

}  // namespace
}  // namespace hf4::test
