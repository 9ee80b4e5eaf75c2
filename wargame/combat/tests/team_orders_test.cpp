// Team order execution: orders in execution turned into current orders, the
// team's own reactions with faked spotting rows, fire positions behind cover
// and the attack feedback.
#include <gtest/gtest.h>

#include <string>

#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/line_of_sight.h"
#include "wargame/battle_data/team_strength.h"
#include "wargame/battle_data/tests/roster_fixture.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/combat_records.h"
#include "wargame/combat/team_orders.h"
#include "wargame/combat/tests/battle_fakes.h"
#include "wargame/combat/trait_checks.h"
#include "wargame/shell/utilities.h"

namespace hf4::test {
namespace {

// Tiles on the 12 x 12 map: the team stands on kHome (column 5, row 5).
constexpr int kHome = 65;

class OrdersTest : public RosterTest {
 protected:
  void SetUp() override {
    RosterTest::SetUp();
    // A line of tall trees down column 8 hides the two sides from each other.
    InstallTestMap(kColumns, kColumns, [](std::vector<MapTile>& tiles) {
      for (int row = 0; row < kColumns; ++row) tiles[static_cast<size_t>(row * kColumns + 8)].subCellElement.fill(kForest);
    });
    FillTerrainTables();
    op = CreateOperation();
    // Messages are shown once the battle has started, to side 0's player.
    GameSettingsRecord& game = (CreateGameSettingsRecord(), *GetGameSettingsRecord());
    game.playerSide = 0;
    game.battleStarted = 1;
    ForceBlock f0 = EmptyForce(0), f1 = EmptyForce(1);
    for (int i = 0; i < 6; ++i) AddSoldier(f0, i, i == 5 ? kGunner : kRifleman, i == 0 ? 1 : 0, i == 0 ? 3 : 0);
    AddTeam(f0, 0, kSquad, {0, 1, 2, 3, 4, 5});
    for (int i = 6; i < 10; ++i) AddSoldier(f0, i, kCrewman, 2);
    AddTeam(f0, 1, kTankCrew, {6, 7, 8, 9}, 0);
    AddVehicle(f0, 0, kTank);
    for (int i = 0; i < 6; ++i) AddSoldier(f1, i, kRifleman, i == 0 ? 1 : 0);
    AddTeam(f1, 0, kSquad, {0, 1, 2, 3, 4, 5});
    ASSERT_EQ(Build(0, f0), 1);
    ASSERT_EQ(Build(1, f1), 1);
    PlaceTeam(T(0, 0), kHome);
    PlaceTeam(T(0, 1), kHome + 2 * kColumns);
    PlaceTeam(T(1, 0), kHome + 5);
    for (int s = 0; s < 2; ++s) {
      SpottingMatrix[s].assign(static_cast<size_t>(Sides[s].teamCount), SpottingRow{});
      for (SpottingRow& row : SpottingMatrix[s]) row.cells.assign(static_cast<size_t>(Sides[1 - s].teamCount), {});
    }
  }
  void TearDown() override {
    SpottingMatrix = {};
    FreeCurrentOperation();
    RosterTest::TearDown();
  }
  void PlaceTeam(Team& team, int tile) {
    team.state = 0;
    team.position = team.destination = MapPoint{static_cast<int16_t>(tile), 5};
    uint8_t cursor = 0, sub = 0;
    while (Soldier* s = NextTeamSoldier(team, cursor)) {
      s->tile = static_cast<int16_t>(tile);
      s->subCell = sub++;
    }
  }
  void Give(Team& team, int code, int tile, int sub, int target = -1) {
    OrderRecord& g = team.givenOrder;
    g = OrderRecord{code, static_cast<int16_t>(tile), static_cast<uint8_t>(sub), static_cast<int16_t>(target),
                    static_cast<int8_t>(target < 0 ? -1 : 1), team.executingOrder.serial + 1, 0};
  }
  // Team 0 of side 0 has spotted the enemy squad at distance d.
  void Spot(int d) {
    SpottingRow& row = SpottingMatrix[0][0];
    row.nearestSpotted = 0;
    row.cells[0].distance = static_cast<int16_t>(d);
    row.cells[0].spotted = 1;
  }
  std::string Log() const {
    std::string all;
    for (const std::string& line : fake.rec.log) all += line + "\n";
    return all;
  }
  static std::string Line(int kind, int text) { return "0:0:" + std::to_string(kind) + ":" + Battle().shell.text(text); }
  int CommandLoss(const Team& team) const { return static_cast<int>((team.stressFlags & kCommandLossMask) >> 24); }

  FakeBattle fake;
  Operation* op = nullptr;
};

TEST_F(OrdersTest, OrdersInExecutionBecomeTheMensOrders) {
  struct Case {
    int code, tile, sub, flag, target;
    int coverAhead;  // class-0 cover of the tile east of the team
    int current, currentTile;
  };
  const Case cases[] = {
      {11, kHome + 1, 7, 0, -1, 0, 11, kHome + 1},   // 12 away, flag 0: defends there
      {11, kHome + 1, 7, 1, -1, 0, 13, kHome + 1},   // 12 away, flag 1: moves there first
      {11, kHome + 2, 5, 0, -1, 0, 13, kHome + 2},   // 16 away
      {11, kHome, 7, 1, -1, 0, 11, kHome},           // 4 away
      {13, kHome, 6, 0, -1, 0, 11, kHome},           // arrived: Move to, Run to and Take Cover at defend
      {15, kHome, 6, 0, -1, 0, 11, kHome},
      {5, kHome, 6, 0, -1, 0, 11, kHome},
      {10, kHome, 6, 0, -1, 0, 4, kHome},            // Sneak to hides
      {2, kHome, 6, 0, -1, 0, 2, kHome},             // Rout to stays
      {13, kHome + 4, 5, 0, -1, 0, 13, kHome + 4},   // still on the way
      {1, kHome, 5, 0, -1, 0, 1, kHome},
      {16, kHome, 7, 0, 0, 0, 14, kHome},            // assault nearer than 6: attack
      {16, kHome + 3, 5, 0, 0, 149, 15, kHome + 3},  // across open ground: run
      {16, kHome + 3, 5, 0, 0, 150, 13, kHome + 3},  // toward cover: move
  };
  op->noReaction[0] = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " to " + std::to_string(c.tile) + "/" + std::to_string(c.sub));
    Team& team = T(0, 0);
    team.currentOrder = OrderRecord{};
    team.destination = team.position;
    team.stressFlags = 3u << 24;
    MapTiles[kHome + 1].coverByClass[0] = c.coverAhead;
    PlaceTeam(T(1, 0), c.tile);
    T(1, 0).position.subCell = static_cast<uint8_t>(c.sub);
    Give(team, c.code, c.tile, c.sub, c.target);
    team.orderFlag = static_cast<uint8_t>(c.flag);
    EXPECT_EQ(ExecuteTeamOrder(op, &team), 1);
    EXPECT_EQ(team.currentOrder.code, c.current);
    EXPECT_EQ(team.currentOrder.tile, c.currentTile);
    EXPECT_EQ(team.currentOrder.targetTeam, c.current == 14 || c.code == 16 ? c.target : -1);
    EXPECT_EQ(team.currentOrder.serial, team.executingOrder.serial);
    EXPECT_EQ(team.givenOrder.serial, team.currentOrder.serial);
    EXPECT_EQ(CommandLoss(team), 0);  // the no-reaction switch clears the level
    EXPECT_EQ(team.automaticOrder, 0);
  }
}

TEST_F(OrdersTest, PrisonersTeamsRunningHomeAndOrdersWithoutActionGetNothing) {
  Team& team = T(0, 0);
  const int before = team.currentOrder.code;
  Give(team, 13, kHome + 4, 5);
  team.state = 2;
  EXPECT_EQ(ExecuteTeamOrder(op, &team), 1);
  team.state = 0;
  team.stressFlags = kRouteHomePlanned;
  EXPECT_EQ(ExecuteTeamOrder(op, &team), 1);
  EXPECT_EQ(team.currentOrder.code, before);
  team.stressFlags = 0;
  Give(team, 9, kHome + 4, 5);
  EXPECT_EQ(ExecuteTeamOrder(op, &team), 0);
  EXPECT_EQ(team.currentOrder.code, before);
}

TEST_F(OrdersTest, AnUnchangedCurrentOrderOnlyTakesTheSerial) {
  Team& team = T(0, 0);
  team.executingOrder.serial = 7;
  EXPECT_EQ(SetCurrentOrder(&team, 13, -1, kHome + 3, 5), 1);
  EXPECT_EQ(team.destination.tile, kHome + 3);
  team.destination = team.position;
  team.executingOrder.serial = 9;
  EXPECT_EQ(SetCurrentOrder(&team, 13, -1, kHome + 3, 5), 0);
  EXPECT_EQ(team.currentOrder.serial, 9);
  EXPECT_EQ(team.destination.tile, kHome);
  // A fire order leaves the destination alone.
  EXPECT_EQ(SetCurrentOrder(&team, 14, 0, kHome + 5, 5), 1);
  EXPECT_EQ(team.destination.tile, kHome);
  EXPECT_EQ(team.currentOrder.targetSide, 1);
}

TEST_F(OrdersTest, AnAttackOutOfSightLooksOneTileAheadOrDefendsAndTheAutomaticOneIsSetAnyway) {
  Team& team = T(0, 0);
  Team& enemy = T(1, 0);
  enemy.spottedLevel = 3;
  int16_t ft = -1, et = -1;
  int8_t fs = -1, es = -1;
  int32_t obscuration = 0;
  ASSERT_EQ(TeamLineOfSight(&team, &enemy, -1, 1, 1, enemy.position.tile, enemy.position.subCell, ft, fs, et, es,
                            nullptr, obscuration),
            0);
  op->noReaction[0] = 1;
  team.alerted = 1;
  Give(team, 14, enemy.position.tile, 5, 0);
  EXPECT_EQ(ExecuteTeamOrder(op, &team), 1);
  EXPECT_EQ(team.currentOrder.code, 11);  // no sight, no weapon for it, no better tile
  EXPECT_EQ(team.destination.tile, kHome);

  // A building with an exit toward the enemy one tile east.
  MapTiles[kHome].terrainCode = 1;
  MapTiles[kHome + 1].terrainCode = 1 << 2;
  MapTiles[kHome + 1].protectionByClass[0] = 250;
  Give(team, 14, enemy.position.tile, 5, 0);
  EXPECT_EQ(ExecuteTeamOrder(op, &team), 1);
  EXPECT_EQ(team.currentOrder.code, 14);
  EXPECT_EQ(team.currentOrder.targetTeam, 0);
  EXPECT_EQ(team.destination.tile, kHome + 1);
  EXPECT_EQ(team.destination.subCell, 5);
  EXPECT_EQ(team.currentOrder.flag, 0);

  // An attack the team takes of its own (its given order is neither Attack
  // nor Smoke at) is set without sight.
  MapTiles[kHome].terrainCode = 0;
  team.currentOrder = OrderRecord{};
  team.givenOrder.code = 16;
  EXPECT_EQ(ChooseFirePosition(op, &team, &enemy, enemy.position.tile, 5, 0), 1);
  EXPECT_EQ(team.currentOrder.code, 14);
  EXPECT_EQ(team.currentOrder.targetTeam, 0);
  // A hidden target is fired on as an area.
  enemy.spottedLevel = 0;
  team.currentOrder = OrderRecord{};
  EXPECT_EQ(ChooseFirePosition(op, &team, &enemy, enemy.position.tile, 5, 0), 1);
  EXPECT_EQ(team.currentOrder.targetTeam, -1);
  EXPECT_EQ(team.currentOrder.tile, enemy.position.tile);
}

TEST_F(OrdersTest, AnAttackWithoutAmmunitionSaysSo) {
  Team& team = T(0, 0);
  Team& enemy = T(1, 0);
  PlaceTeam(enemy, kHome + 2);
  enemy.spottedLevel = 3;
  uint8_t cursor = 0;
  while (Soldier* s = NextTeamSoldier(team, cursor)) {
    for (auto& slot : s->ammo)
      for (int16_t& n : slot) n = 0;
    for (int16_t w : s->weapon)
      if (WeaponInstance* weapon = PoolWeapon(w)) {
        weapon->rounds = 0;
        weapon->flags &= ~kWeaponChambered;
      }
  }
  ASSERT_FALSE(TeamHasAmmo(&team));
  op->noReaction[0] = 1;
  team.firstOrder = 1;
  Give(team, 14, enemy.position.tile, 5, 0);
  ExecuteTeamOrder(op, &team);
  ASSERT_EQ(team.currentOrder.code, 14);
  EXPECT_NE(Log().find(Line(4, 28004)), std::string::npos) << Log();
}

TEST_F(OrdersTest, ContactMakesAMovingTeamSneakOnOrDefendWhereItStands) {
  struct Case {
    int current, contactState, nearest;
    uint8_t firedOn;
    int executing, text;
  };
  const Case cases[] = {
      {13, 1, 100, 0, 10, 28764},   // new contact far off: sneak on
      {15, 0, 40, 0, 11, 28764},    // within 40: defend where it stands
      {13, 0, 9999, 1, 10, 28761},  // fired on, nothing spotted: sneak on
      {15, 0, 35, 1, 11, 28761},
      {13, 1, 101, 0, 0, 0},        // too far to react
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.current) + " at " + std::to_string(c.nearest));
    fake.rec.log.clear();
    Team& team = T(0, 0);
    team.alerted = 0;
    team.stressFlags = 0;
    team.routeLength = 5;
    team.destination = MapPoint{kHome + 4, 5};
    team.currentOrder.code = c.current;
    team.executingOrder = OrderRecord{c.current, kHome + 4, 5, -1, -1, 3, 0};
    team.contactState = c.contactState;
    team.firedOnDirections = c.firedOn;
    Spot(c.nearest);
    const int taken = TakeAutomaticOrder(op, &team);
    EXPECT_EQ(taken, c.executing != 0);
    EXPECT_EQ(team.contactState, c.contactState == 1 ? 2 : c.contactState);
    if (!c.executing) {
      EXPECT_EQ(team.alerted, 0);
      EXPECT_EQ(team.executingOrder.code, c.current);
      continue;
    }
    EXPECT_EQ(team.alerted, 1);
    EXPECT_EQ(team.executingOrder.code, c.executing);
    EXPECT_EQ(team.executingOrder.serial, 4);
    EXPECT_EQ(CommandLoss(team), 1);
    if (c.executing == 11) {
      EXPECT_EQ(team.executingOrder.tile, kHome);
      EXPECT_EQ(team.destination.tile, kHome);
      EXPECT_EQ(team.routeLength, 0);
    } else {
      EXPECT_EQ(team.executingOrder.tile, kHome + 4);
    }
    EXPECT_EQ(Log(), Line(2, c.text) + "\n");
  }
}

TEST_F(OrdersTest, ReactionsToCloseEnemiesFireAndExhaustion) {
  Team& team = T(0, 0);
  auto reset = [&](int given) {
    fake.rec.log.clear();
    team.alerted = 1;
    team.stressFlags = 0;
    team.firedOnDirections = 0;
    team.automaticOrder = 0;
    team.destination = MapPoint{kHome + 3, 5};
    Give(team, given, kHome + 3, 5);
    team.executingOrder = team.givenOrder;
    Spot(9999);
  };
  // Sneaking onto an enemy within 19 defends where it stands.
  reset(10);
  Spot(20);
  EXPECT_EQ(TakeAutomaticOrder(op, &team), 0);
  Spot(19);
  EXPECT_EQ(TakeAutomaticOrder(op, &team), 1);
  EXPECT_EQ(team.executingOrder.code, 11);
  EXPECT_EQ(team.executingOrder.tile, kHome);
  EXPECT_EQ(CommandLoss(team), 1);

  // Hiding, fired on after its last order step, it defends at its destination.
  reset(4);
  team.spottedLevel = 2;
  team.firedOnDirections = 0x04;
  team.lastStepTime = 40;
  team.lastFiredOnTime = 40;
  EXPECT_EQ(TakeAutomaticOrder(op, &team), 0);
  team.lastFiredOnTime = 41;
  EXPECT_EQ(TakeAutomaticOrder(op, &team), 1);
  EXPECT_EQ(team.executingOrder.code, 11);
  EXPECT_EQ(team.executingOrder.tile, kHome + 3);
  team.spottedLevel = 0;  // hidden, it stays hidden
  reset(4);
  team.firedOnDirections = 0x04;
  EXPECT_EQ(TakeAutomaticOrder(op, &team), 0);

  // Running with mean stress above 340 rests, saying so once.
  reset(15);
  team.menStress = 340;
  team.stressFlags = kOrderPassWanted;
  EXPECT_EQ(TakeAutomaticOrder(op, &team), 0);
  team.menStress = 341;
  EXPECT_EQ(TakeAutomaticOrder(op, &team), 1);
  EXPECT_EQ(team.executingOrder.code, 1);
  EXPECT_EQ(team.executingOrder.tile, kHome);
  EXPECT_EQ(TakeAutomaticOrder(op, &team), 1);
  EXPECT_EQ(Log(), Line(4, 28007) + "\n");

  // The no-reaction switch takes nothing and clears the level.
  reset(10);
  Spot(5);
  team.stressFlags = 5u << 24;
  op->noReaction[0] = 1;
  EXPECT_EQ(TakeAutomaticOrder(op, &team), 0);
  EXPECT_EQ(CommandLoss(team), 0);
  EXPECT_EQ(team.executingOrder.code, 10);
}

TEST_F(OrdersTest, AVehicleCrewDefendsOnItsFirstContactUnderMove) {
  Team& crew = T(0, 1);
  ASSERT_TRUE(IsVehicleCrew(crew));
  crew.currentOrder.code = 13;
  crew.executingOrder = OrderRecord{13, kHome + 4, 5, -1, -1, 2, 0};
  crew.routeLength = 4;
  crew.contactState = 1;
  EXPECT_EQ(TakeAutomaticOrder(op, &crew), 1);
  EXPECT_EQ(crew.executingOrder.code, 11);
  EXPECT_EQ(crew.executingOrder.tile, crew.position.tile);
  EXPECT_EQ(crew.routeLength, 0);
  EXPECT_EQ(crew.previousContact, 1);
  EXPECT_EQ(CommandLoss(crew), 1);
  // Contact goes on: nothing new.
  crew.executingOrder.code = 13;
  EXPECT_EQ(TakeAutomaticOrder(op, &crew), 0);
  EXPECT_EQ(crew.executingOrder.code, 13);
}

TEST_F(OrdersTest, ATeamHoldsBackByItsRollUnderThreat) {
  Team& team = T(0, 0);
  team.commandValue = 2;
  team.cohesion = 300;
  team.menExperience = 200;
  Megatiles[static_cast<size_t>(MegatileOfTile(kHome))].threat[0] = 20;
  const int32_t before = RandomState();
  EXPECT_EQ(HoldsBack(op, &team), 0);
  EXPECT_EQ(RandomState(), before);  // no roll at a threat of 20
  Megatiles[static_cast<size_t>(MegatileOfTile(kHome))].threat[0] = 21;
  const int bar = (2 * 30 - 2 * 21 + 300 + 200) / 3;
  int held = 0, free = 0;
  for (int32_t seed = 1; seed < 40; ++seed) {
    SetRandomState(seed);
    const int roll = COM_RollTrait();
    SetRandomState(seed);
    const int answer = HoldsBack(op, &team);
    EXPECT_EQ(answer, roll <= bar ? 1 : 0) << seed;
    (answer ? held : free)++;
  }
  EXPECT_GT(held, 0);
  EXPECT_GT(free, 0);
  op->noReaction[0] = 2;
  EXPECT_EQ(HoldsBack(op, &team), 1);
}

TEST_F(OrdersTest, ARouteHeadsHomeUnlessItTurnsAwayFromTheHomeEdge) {
  Team& team = T(0, 0);  // side 0's home edge is west (direction 6)
  ASSERT_EQ(SideEdgeDirection[0], 6);
  team.routeLength = 3;
  team.routeIndex = 1;
  auto at = [](int column) { return Waypoint{static_cast<int16_t>(5 * kColumns + column), 5, 0}; };
  team.route[0] = at(9);  // passed already
  team.route[1] = at(4);
  team.route[2] = at(7);
  team.route[3] = at(2);
  EXPECT_EQ(RouteHeadsHome(&team), 1);
  team.route[2] = at(8);  // three columns east of the team
  EXPECT_EQ(RouteHeadsHome(&team), 0);
  team.routeIndex = 3;
  EXPECT_EQ(RouteHeadsHome(&team), 1);
  team.routeLength = 0;
  team.routeIndex = 0;
  team.executingOrder.tile = kHome + 3;
  team.currentOrder.tile = kHome;
  EXPECT_EQ(RouteHeadsHome(&team), 0);
}

}  // namespace
}  // namespace hf4::test
