// The pressure on a team, morale-free sides, soldiers' suppression inside a
// vehicle and weapon wear in winter, on the roster fixture's open map.
#include "wargame/combat/team_status.h"

#include <gtest/gtest.h>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/tests/roster_fixture.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/combat/morale.h"
#include "wargame/combat/spotting.h"
#include "wargame/combat/tests/battle_fakes.h"
#include "wargame/shell/utilities.h"

namespace hf4::test {
namespace team_status_checks {

uint32_t Bits(uint32_t flags, int shift, int width) { return (flags >> shift) & ((1u << width) - 1u); }

class TeamStatusTest : public RosterTest {
 protected:
  void SetUp() override {
    RosterTest::SetUp();
    CreateGameSettingsRecord();
    GetGameSettingsRecord()->playerSide = 0;
    GetGameSettingsRecord()->battleStarted = 1;
    op = CreateOperation();
    // One rifleman against two full squads, all close by.
    ForceBlock forces[2] = {EmptyForce(0), EmptyForce(1)};
    AddSoldier(forces[0], 0, kRifleman, 0);
    AddTeam(forces[0], 0, kSquad, {0});
    for (int i = 0; i < 12; ++i) AddSoldier(forces[1], i, kRifleman, 0);
    AddTeam(forces[1], 0, kSquad, {0, 1, 2, 3, 4, 5});
    AddTeam(forces[1], 1, kSquad, {6, 7, 8, 9, 10, 11});
    for (int side = 0; side < 2; ++side) ASSERT_EQ(Build(side, forces[side]), 1);
    FillTerrainTables();
    SideEdgeDirection = {6, 2};
    for (int side = 0; side < 2; ++side) {
      for (Team& t : Sides[side].teams) {
        t.position = MapPoint{static_cast<int16_t>(TileAt(side == 0 ? 4 : 6, 5)), 5};
        t.menExperience = 200;
      }
      for (Soldier& s : Sides[side].soldiers) {
        s.moraleState = 4;
        s.suppressionState = 1;
      }
    }
    ASSERT_EQ(AllocateSpotting(), 1);
    ArmourStatus = {0, 0};
  }
  void TearDown() override {
    SpottingMatrix = {};
    FreeCurrentOperation();
    FreeGameSettingsRecord();
    RosterTest::TearDown();
  }
  FakeBattle fake;
  Operation* op = nullptr;
};

TEST_F(TeamStatusTest, AnOutnumberedTeamStartsItsPressureByCommandAndByHowWellItIsSeen) {
  struct Case {
    int command, seen, pressure;
  };
  // 300 for command 0 (0 for command 3), then the outnumbered counter's 100
  // added proportionally; a team nobody sees carries a fifth.
  const Case cases[] = {{0, 4, 341}, {3, 4, 100}, {0, 0, 68}};
  for (const Case& c : cases) {
    Team& t = T(0, 0);
    t.stressFlags = 0;
    t.commandValue = c.command;
    t.spottedLevel = static_cast<uint8_t>(c.seen);
    TeamSituationPressure(&t);
    EXPECT_EQ(t.penaltyValue, c.pressure) << c.command << " " << c.seen;
    EXPECT_EQ(Bits(t.stressFlags, 4, 3), 6u) << "badly outnumbered, counted down once";
  }
}

TEST_F(TeamStatusTest, AnAmbushCounterWeighsThreePassesAndFireFromOppositeSidesEncircles) {
  Team& t = T(0, 0);
  t.commandValue = 3;
  t.spottedLevel = 4;
  t.stressFlags = 3u << 2;
  std::vector<int32_t> pressures;
  for (int pass = 0; pass < 4; ++pass) {
    TeamSituationPressure(&t);
    pressures.push_back(t.penaltyValue);
  }
  EXPECT_GT(pressures[2], pressures[3] + 100) << "the ambush weighs on the third pass, not the fourth";
  EXPECT_EQ(Bits(t.stressFlags, 2, 2), 0u);
  struct Fire {
    uint8_t directions;
    uint32_t encircled;
  };
  for (const Fire& f : {Fire{0x01 | 0x08, 2}, Fire{0x01 | 0x02, 0}, Fire{0x04 | 0x40, 2}}) {
    t.stressFlags = 0;
    t.firedOnDirections = f.directions;
    TeamSituationPressure(&t);
    EXPECT_EQ(Bits(t.stressFlags, 14, 2), f.encircled) << int{f.directions};
  }
}

TEST_F(TeamStatusTest, AMoraleFreeSideNeverLosesCommandAndItsMenStayGoodAndNormal) {
  op->moraleFree = {1, 0};
  Team& t = T(0, 0);
  t.stressFlags = 7u << 24;
  Soldier& s = S(0, 0);
  s.moraleState = 2;
  s.suppressionState = 3;
  TeamStatusUpdate(op, &t);
  EXPECT_EQ(Bits(t.stressFlags, 24, 4), 0u);
  SoldierStatusUpdate(op, &s);
  EXPECT_EQ(s.moraleState, 4);
  EXPECT_EQ(s.suppressionState, 1);
  // The first man of the other side too, whatever his side's flag.
  Soldier& first = S(1, 0);
  first.moraleState = 1;
  SoldierStatusUpdate(op, &first);
  EXPECT_EQ(first.moraleState, 4);
}

TEST_F(TeamStatusTest, AColdWeaponIsTestedAtHeatHundredInWinterBeforeTimeHundred) {
  // A fair weapon in the hands of a fair man: the cold load of 100 fails it
  // far more often than the load of a cold weapon later on.
  Soldier& s = S(1, 1);
  s.data.experience = 150;
  WeaponInstance* w = &WeaponPool[static_cast<size_t>(s.weapon[0])];
  WeaponTypes[static_cast<size_t>(w->weaponType)].reliability = 400;
  const auto failures = [&](int condition, int32_t time) {
    op->condition = static_cast<uint8_t>(condition);
    op->battleCondition = 3;
    TeamTypes[1][kSquad].regularFlag = 0;
    BattleTime = time;
    int failed = 0;
    for (int seed = 1; seed <= 200; ++seed) {
      SetRandomState(seed);
      w->flags = kWeaponChambered;
      w->ownerSoldier = s.index;
      w->heat = 0;
      WeaponWearUpdate(&s);
      failed += (w->flags & (kWeaponJammed | kWeaponBroken)) != 0;
    }
    return failed;
  };
  const int early = failures(3, 50), late = failures(3, 100);
  EXPECT_GT(early, 2 * late + 5) << "before time 100 the cold weapon is tested at heat 100";
  EXPECT_EQ(failures(0, 50), 0) << "out of winter a cold weapon is not tested";
  BattleTime = 0;
}

TEST_F(TeamStatusTest, ACrewmanClosedUpFeelsNoBlockThreat) {
  // The man rides in a tank: with his hatch closed no threat reaches him.
  Team& t = T(1, 0);
  t.kind = 22;
  Sides[1].vehicles.assign(1, Vehicle{});
  Sides[1].vehicleCount = 1;
  t.forceData.vehicle = 0;
  Vehicle& v = Sides[1].vehicles[0];
  Soldier& s = S(1, 2);
  v.crewPost[0] = s.index;
  s.morale = 0;
  t.cohesion = 0;
  Megatiles[static_cast<size_t>(MegatileOfTile(s.tile))].threat[1] = 500;
  const auto worst = [&](uint8_t exposed) {
    v.crewExposed[0] = exposed;
    int worstState = 1;
    for (int seed = 1; seed <= 20; ++seed) {
      SetRandomState(seed);
      s.suppressionState = 1;
      s.stateCounters = 0;
      SoldierSuppressionUpdate(&s, 0);
      worstState = std::max<int>(worstState, s.suppressionState);
    }
    return worstState;
  };
  EXPECT_EQ(worst(0), 1);
  EXPECT_GT(worst(1), 1) << "with his hatch open the threat pins him";
  Sides[1].vehicleCount = 0;
}

TEST_F(TeamStatusTest, AHopelessTeamUnderFireBreaksForItsRetreatPoint) {
  // No cohesion, no command, no morale against the heaviest pressure: the
  // check is lost outright on almost every draw.
  Team& t = T(0, 0);
  int broke = 0;
  for (int seed = 1; seed <= 20; ++seed) {
    SetRandomState(seed);
    fake.rec.log.clear();
    t.stressFlags = 0;
    t.cohesion = 0;
    t.commandValue = 0;
    t.forceData.meanMorale = 0;
    t.penaltyValue = 511;
    t.spottedLevel = 4;
    t.firedOnDirections = 0x04;
    t.currentOrder.code = 0;
    t.executingOrder = OrderRecord{};
    TeamMoraleCheck(op->moraleFree.data(), &t);
    const uint32_t level = Bits(t.stressFlags, 24, 4);
    if (level != 15) continue;
    ++broke;
    EXPECT_EQ(t.executingOrder.code, 3) << seed;
    EXPECT_EQ(t.executingOrder.serial, 1) << seed;
    EXPECT_EQ(t.moraleOrder, 1) << seed;
    ASSERT_EQ(fake.rec.log.size(), 1u) << seed;
    EXPECT_NE(fake.rec.log[0].find("We are breaking"), std::string::npos) << fake.rec.log[0];
  }
  EXPECT_GT(broke, 10);
  // A morale-free side never loses command.
  op->moraleFree[0] = 1;
  t.stressFlags = 15u << 24;
  TeamMoraleCheck(op->moraleFree.data(), &t);
  EXPECT_EQ(Bits(t.stressFlags, 24, 4), 0u);
}

TEST_F(TeamStatusTest, WithoutEnemiesInSightATeamIsAsWellKnownAsItsBestKnownMan) {
  Team& t = T(1, 0);
  t.spottedLevel = 4;
  for (int m = 0; m < 6; ++m) S(1, m).statusByte = static_cast<uint8_t>(m == 3 ? 3 : 1);
  SetRandomState(7);
  TeamAlertUpdate(&t);
  uint8_t highest = 0;
  for (int m = 0; m < 6; ++m) highest = std::max(highest, S(1, m).statusByte);
  EXPECT_EQ(t.spottedLevel, highest);
  EXPECT_GE(highest, 2);
  T(1, 1).state = 5;
  TeamAlertUpdate(&T(1, 1));
  EXPECT_EQ(T(1, 1).spottedLevel, 4) << "a team out of action is fully known";
}

TEST_F(TeamStatusTest, PinnedMessagesComeAtMostOnceInAHundredUnits) {
  // A squad under fire whose other men are down: a man pinned by the
  // block's threat tells it, but not twice within 100 units of battle time.
  Team& t = T(1, 0);
  GetGameSettingsRecord()->playerSide = 1;
  t.firedOnDirections = 0x01;
  Megatiles[static_cast<size_t>(MegatileOfTile(S(1, 0).tile))].threat[1] = 511;
  ResetMoraleMessageTimes();
  // Pins man m at `time` (trying draws until the check pins him); whether the team told it.
  const auto pin = [&](int m, int32_t time) {
    BattleTime = time;
    for (int seed = 1; seed <= 500; ++seed) {
      // One man cowers and four are pinned: w is the team's six men exactly.
      for (int k = 0; k < 6; ++k) S(1, k).suppressionState = k == m ? 1 : k == (m + 1) % 6 ? 4 : 3;
      S(1, m).stateCounters = 0;
      S(1, m).morale = 0;
      t.stressFlags &= 0x0FFFFFFFu;  // the team's suppression level back to 0
      const size_t before = fake.rec.log.size();
      SetRandomState(seed);
      SoldierSuppressionUpdate(&S(1, m), 0);
      if (S(1, m).suppressionState == 3) return fake.rec.log.size() > before;
    }
    ADD_FAILURE() << "no draw pinned man " << m;
    return false;
  };
  EXPECT_TRUE(pin(1, 200));
  EXPECT_FALSE(pin(2, 250)) << "within 100 units of the last";
  EXPECT_TRUE(pin(3, 301));
  for (const std::string& line : fake.rec.log) EXPECT_NE(line.find("pinned down"), std::string::npos) << line;
  BattleTime = 0;
}

}  // namespace team_status_checks
}  // namespace hf4::test
