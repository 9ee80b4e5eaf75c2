// The display rules: which teams and soldiers the player sees, and the
// uniform remap numbers.
#include <gtest/gtest.h>

#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_view/display_rules.h"
#include "wargame/campaign/game_settings.h"

namespace hf4 {
namespace display_rules_checks {
namespace {

// Checks the visibility rules for teams and soldiers and the remap number lookup with tables of
// inputs and expected answers. The visibility rules read the shared sides and the game settings
// record, so each test gets one fresh team per side with side 0 as the player's, and the former
// sides are restored at the end. The remap numbers are asked for by argument alone.
class DisplayRules : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Sides;
    CreateGameSettingsRecord();
    GetGameSettingsRecord()->playerSide = 0;
    for (BattleSide& side : Sides) {
      side = {};
      side.teams.resize(1);
    }
    Sides[1].teams[0].side = 1;
  }
  void TearDown() override {
    FreeGameSettingsRecord();
    Sides = saved_;
  }
  std::array<BattleSide, 2> saved_;
};

// Shown, named and detailed are separate answers. After the start an enemy team is shown from spot
// level 1, named from 3 and detailed from 4; before it, level 4 only shows the team. The see-enemy
// aid gives the same answers as level 3, but only once the battle has started. A gone team is
// hidden while its name, details and soldiers may still pass.
TEST_F(DisplayRules, TeamsAndEnemySoldiersShowBySpotLevelAidsAndStart) {
  const struct {
    const char* name;
    int side, state, spot;
    bool started, seeEnemy, fullInfo;
    bool shown, named, detailed, soldierShown;
  } cases[] = {
      {"own team", 0, 0, 0, false, false, false, true, true, true, true},
      {"gone own team", 0, 4, 0, true, false, false, false, true, true, true},
      {"unseen enemy", 1, 0, 0, true, false, false, false, false, false, false},
      {"enemy spot 1", 1, 0, 1, true, false, false, true, false, false, true},
      {"enemy spot 2", 1, 0, 2, true, false, false, true, false, false, true},
      {"enemy spot 3", 1, 0, 3, true, false, false, true, true, false, true},
      {"enemy spot 4", 1, 0, 4, true, false, false, true, true, true, true},
      {"enemy spot -2", 1, 0, -2, true, false, false, false, true, true, false},
      {"spot 4 before the start", 1, 0, 4, false, false, false, true, false, false, true},
      {"prisoners", 1, 2, 0, true, false, false, true, false, false, false},
      {"gone enemy", 1, 4, 4, true, false, false, false, true, true, true},
      {"see-enemy after the start", 1, 0, 0, true, true, false, true, true, false, true},
      {"see-enemy before the start", 1, 0, 0, false, true, false, false, false, false, false},
      {"full information before the start", 1, 0, 0, false, false, true, false, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameSettingsRecord& settings = *GetGameSettingsRecord();
    // The record outlives each pass of the loop, so all three settings are written every time;
    // otherwise one case's aids would leak into the next.
    settings.battleStarted = c.started ? 1 : 0;
    settings.Aid(kAidSeeEnemy, 0) = c.seeEnemy ? 1 : 0;
    settings.Aid(kAidFullInfo, 0) = c.fullInfo ? 1 : 0;
    Team& team = Sides[static_cast<size_t>(c.side)].teams[0];
    team.side = static_cast<int8_t>(c.side);
    team.state = c.state;
    // The field is unsigned, so -2 is stored as 254. That case expects the team hidden, which a
    // plain unsigned "at least 1" test would get wrong.
    team.spottedLevel = static_cast<uint8_t>(static_cast<int8_t>(c.spot));
    EXPECT_EQ(TeamShown(&team), c.shown);
    EXPECT_EQ(TeamNameShown(&team), c.named);
    EXPECT_EQ(TeamDetailsShown(&team), c.detailed);
    Soldier soldier;
    soldier.side = static_cast<int8_t>(c.side);
    soldier.team = 0;
    EXPECT_EQ(SoldierShown(&soldier, nullptr), c.soldierShown);
  }
}

TEST_F(DisplayRules, GoneCapturedAndFallenSoldiersAreHidden) {
  Soldier soldier;
  soldier.team = 0;
  // The baseline: with its defaults the soldier is shown, so each later refusal comes from the one
  // field changed.
  EXPECT_TRUE(SoldierShown(&soldier, nullptr));
  for (int status : {6, 7, 8}) {
    soldier.status = status;
    EXPECT_FALSE(SoldierShown(&soldier, nullptr)) << status;
  }
  // Back to the status that passed above, so that the health state alone must hide the soldier.
  soldier.status = 0;
  soldier.healthState = 4;
  // Without a fall pose playing (and with "DrawKIA" off) the fallen are not drawn.
  EXPECT_FALSE(SoldierShown(&soldier, nullptr));
}

// The number depends on the pair and on the base flag: uniform 1 with weapon 6 gives 3, or 31 with
// the flag set. Weapon -1 is accepted too, giving 0 for uniform 0.
TEST_F(DisplayRules, RemapNumbersFollowUniformAndWeapon) {
  const struct {
    int uniform, weapon;
    bool base;
    int expected;
  } cases[] = {
      {1, 6, false, 3},  {1, 6, true, 31}, {0, -1, false, 0}, {0, 4, false, 2},  {0, 8, false, 1},
      {2, 5, false, 8},  {4, 13, false, 15}, {5, 4, false, 19}, {6, 1, false, 20}, {7, 13, false, 24},
      {17, 4, false, 23}, {10, 7, false, 12}, {11, 5, false, 13}, {12, 3, false, 26}, {13, 5, true, 55},
      {15, 3, false, 10}, {3, 7, false, 9},  {18, 4, true, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RemapNumberFor(c.uniform, c.weapon, c.base), c.expected) << c.uniform << "/" << c.weapon;
}

}  // namespace
}  // namespace display_rules_checks
}  // namespace hf4
