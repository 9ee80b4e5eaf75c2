// Fall-back points, the retreat point, route planning over the path search
// and the last-leg test on a small open map.
#include "wargame/combat/team_routes.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/tests/roster_fixture.h"
#include "wargame/combat/spotting.h"
#include "wargame/combat/standin_fakes.h"
#include "wargame/combat/tests/battle_fakes.h"
#include "wargame/tasks/grid_pos.h"
#include "wargame/tasks/team_control.h"
#include "wargame/tasks/team_tasks.h"

namespace hf4::test {
namespace {

constexpr int Tile(int column, int row) { return row * kColumns + column; }
constexpr int kCentre = Tile(6, 6);

class TeamRoutesTest : public RosterTest {
 protected:
  void SetUp() override {
    RosterTest::SetUp();
    // A squad of five against a lone rifleman.
    ForceBlock forces[2] = {EmptyForce(0), EmptyForce(1)};
    for (int i = 0; i < 5; ++i) AddSoldier(forces[0], i, kRifleman, 0);
    AddTeam(forces[0], 0, kSquad, {0, 1, 2, 3, 4});
    AddSoldier(forces[1], 0, kRifleman, 0);
    AddTeam(forces[1], 0, kSquad, {0});
    for (int side = 0; side < 2; ++side) ASSERT_EQ(Build(side, forces[side]), 1);
    FillTerrainTables();
    SideEdgeDirection = {6, 2};  // side 0 comes from the west
    Team& t = T(0, 0);
    t.position = MapPoint{kCentre, 5};
    t.destination = t.position;
    for (int i = 0; i < 5; ++i) {
      S(0, i).tile = kCentre;
      S(0, i).subCell = static_cast<uint8_t>(i);
      S(0, i).moraleState = 4;
    }
  }
  void TearDown() override {
    Fakes() = StandInFakes{};
    SpottingMatrix = {};
    FreeCurrentOperation();
    RosterTest::TearDown();
  }
  void Protect(int tile, int value) { MapTiles[static_cast<size_t>(tile)].protectionByClass[0] = value; }
  FakeBattle fake;
};

TEST_F(TeamRoutesTest, AFallBackPointStaysWithinThreeRingsTowardTheHomeEdge) {
  Team& t = T(0, 0);
  // Whatever the protection of the ground, the point lies in the three rings
  // and within one step of west.
  for (unsigned seed = 1; seed <= 6; ++seed) {
    std::srand(seed);
    for (size_t i = 0; i < MapTiles.size(); ++i) Protect(static_cast<int>(i), std::rand() % 600);
    const int p = FallBackPoint(&t, kCentre, 0);
    const int dc = p % kColumns - 6, dr = p / kColumns - 6;
    EXPECT_LE(std::abs(dc), 3) << seed;
    EXPECT_LE(std::abs(dr), 3) << seed;
    if (p != kCentre) {
      const int d = DirectionBetween(kCentre, 5, p, 5) & 7;
      EXPECT_TRUE(d == 5 || d == 6 || d == 7) << seed << " direction " << d;
    }
  }
  // No acceptable tile: the start itself.
  EXPECT_EQ(FallBackPoint(&t, kCentre, 0xE0), kCentre);
  for (MapTile& mt : MapTiles) mt.effectLevel = 0x10;
  EXPECT_EQ(FallBackPoint(&t, kCentre, 0), kCentre);
}

TEST_F(TeamRoutesTest, AnExitZoneTileOutweighsBetterProtection) {
  Team& t = T(0, 0);
  Protect(Tile(3, 6), 900);  // three tiles west, well protected
  EXPECT_EQ(FallBackPoint(&t, kCentre, 0), Tile(3, 6));
  // Every man routs and a one-tile zone lies two tiles west: 2000 and its distance four times.
  Operation* op = CreateOperation();
  op->entryZones[0] = EntryZone{4, 4, 6, 6};
  for (int i = 0; i < 5; ++i) S(0, i).moraleState = 1;
  EXPECT_EQ(FallBackPoint(&t, kCentre, 0), Tile(4, 6));
}

TEST_F(TeamRoutesTest, ARoutingTeamCloseToItsThreatTakesAnyTileFartherAway) {
  Team& t = T(0, 0);
  Team& enemy = T(1, 0);
  enemy.position = MapPoint{Tile(7, 6), 5};  // 8 from the start
  // The squad has spotted the rifleman eight away, whose rifle can hurt it.
  for (int band = 0; band < 4; ++band) {
    WeaponTypes[kRifle].bandLimit[band][0] = 1000;
    WeaponTypes[kRifle].penetration[band][0] = 100;
  }
  ASSERT_EQ(AllocateSpotting(), 1);
  SpottingCell& cell = SpottingMatrix[0][0].cells[0];
  cell = SpottingCell{8, 2, 0, 1, 1};
  Protect(kCentre, 500);
  t.executingOrder.code = 13;
  EXPECT_EQ(FallBackPoint(&t, kCentre, 0), kCentre) << "no tile is worth more than the protected start";
  for (int code : {2, 3}) {
    t.executingOrder.code = code;
    const int p = FallBackPoint(&t, kCentre, 0);
    EXPECT_NE(p, kCentre) << code;
    EXPECT_GT(MapDistance(p, 5, enemy.position.tile, 5, 0), 15) << code;
  }
  // Without a threat the routing team keeps the protected start.
  cell.spotted = 0;
  EXPECT_EQ(FallBackPoint(&t, kCentre, 0), kCentre);
}

TEST_F(TeamRoutesTest, TheRetreatPointLiesOneBlockTowardHome) {
  Team& t = T(0, 0);
  t.position = MapPoint{Tile(1, 6), 5};  // the home-edge block
  EXPECT_EQ(RetreatPoint(&t), Tile(1, 6));
  t.position = MapPoint{Tile(7, 6), 5};  // block (2, 2): one block west is centred on (4, 7)
  const int p = RetreatPoint(&t);
  EXPECT_LE(std::abs(p % kColumns - 4), 3);
  EXPECT_LE(std::abs(p / kColumns - 7), 3);
  EXPECT_LE(p % kColumns, 4);
}

TEST_F(TeamRoutesTest, WithoutARouteTheTeamGoesStraightToTheTarget) {
  Team& t = T(0, 0);
  struct Case {
    int side, target, subCell, mode;
  } cases[] = {
      {0, Tile(0, 3), 4, 0}, {1, Tile(0, 3), 4, 3}, {0, Tile(11, 3), 7, 3}, {1, Tile(11, 3), 7, 0},
      {0, Tile(5, 3), 5, 2},
  };
  for (const Case& c : cases) {
    t.side = static_cast<int8_t>(c.side);
    t.position = MapPoint{kCentre, 5};
    PlanTeamRoute(&t, c.target);
    EXPECT_EQ(t.routeLength, 1);
    EXPECT_EQ(t.routeIndex, 0);
    EXPECT_EQ(t.route[0].tile, kCentre);
    EXPECT_EQ(t.route[1].tile, c.target);
    EXPECT_EQ(t.route[1].subCell, c.subCell) << c.target;
    EXPECT_EQ(t.route[2].tile, -1);
    ASSERT_EQ(fake.rec.routeAsked.size(), 3u);
    EXPECT_EQ(fake.rec.routeAsked[0], c.side);
    EXPECT_EQ(fake.rec.routeAsked[2], c.mode) << c.side << " " << c.target;
  }
  t.side = 0;
  // An empty route is the last leg.
  t.routeLength = 0;
  t.routeIndex = 0;
  EXPECT_TRUE(TeamOnFinalLeg(&t));
}

TEST_F(TeamRoutesTest, ALongRouteKeepsItsFirstFortyPoints) {
  Team& t = T(0, 0);
  for (int i = 0; i < 45; ++i) fake.rec.found.push_back(Tile(i % 12, i / 12));
  for (int i = 0; i < 5; ++i) S(0, i).waypoint = 7;
  PlanTeamRoute(&t, Tile(8, 3));
  EXPECT_EQ(t.routeLength, 39);
  EXPECT_EQ(t.route[0].tile, fake.rec.found[0]);
  EXPECT_EQ(t.route[39].tile, fake.rec.found[39]);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(S(0, i).waypoint, 1);
  // A short one fills the rest with no point.
  fake.rec.found = {kCentre, Tile(7, 5), Tile(8, 4)};
  PlanTeamRoute(&t, Tile(8, 4));
  EXPECT_EQ(t.routeLength, 2);
  EXPECT_EQ(t.route[2].tile, Tile(8, 4));
  EXPECT_EQ(t.route[3].tile, -1);
  EXPECT_EQ(t.route[39].tile, -1);
}

TEST_F(TeamRoutesTest, TheLastLegAlsoNeedsTheTaskToAimAtTheDestinationCell) {
  Team& t = T(0, 0);
  t.routeLength = 4;
  t.routeIndex = 2;
  EXPECT_FALSE(TeamOnFinalLeg(&t));
  t.routeIndex = 3;
  EXPECT_TRUE(TeamOnFinalLeg(&t));
  TeamControl control;
  control.task = std::make_unique<TeamTask>();
  control.task->target = std::make_unique<GridPos>();
  control.task->target->SetTileIndex(Tile(1, 1), 5);  // block (0, 0)
  t.control = &control;
  t.destination = MapPoint{kCentre, 5};  // block (2, 2)
  struct Case {
    int kind;
    bool last;
  } cases[] = {{2, false}, {6, false}, {1, true}, {9, true}};
  for (const Case& c : cases) {
    control.task->kind = c.kind;
    EXPECT_EQ(TeamOnFinalLeg(&t), c.last) << c.kind;
  }
  control.task->kind = 2;
  control.task->target->SetTileIndex(Tile(8, 8), 5);  // block (2, 2) too
  EXPECT_TRUE(TeamOnFinalLeg(&t));
  t.control = nullptr;
}

}  // namespace
}  // namespace hf4::test
