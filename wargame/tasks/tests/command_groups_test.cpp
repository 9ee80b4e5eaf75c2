// The side commander's command groups: forming them from the battle group's
// class and the force slots, the first orders and the plan's orders, the
// members' roles, the reserve release and the replan flags.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "wargame/campaign/game_settings.h"
#include "wargame/tasks/commander.h"
#include "wargame/tasks/grid_cells.h"
#include "wargame/tasks/team_control.h"
#include "wargame/tasks/tests/task_fakes.h"

namespace hf4::testing {
namespace command_group_checks {
namespace {

class CommandGroupsTest : public ::testing::Test {
 protected:
  CommandGroupsTest() {
    b.SetMap(30, 30);
    b.AddTeams(15);
    b.gameMode = 2;
  }
  // The battle team of the side's force slot, of the class, able to act.
  TeamControl* Team(int side, int slot, int teamClass) {
    TeamControl* r = RecordOnTile(side, b.TeamOf(side, slot), teamClass, 4 + slot, 4);
    r->ableToAct = 1;
    return r;
  }
  AIGroup& Group(int side, int k) { return c.groups[static_cast<size_t>(kGroupsPerSide * side + k)]; }
  std::array<int, 5> Orders(int side) {
    std::array<int, 5> o{};
    for (int k = 0; k < 5; ++k) o[static_cast<size_t>(k)] = Group(side, k).order;
    return o;
  }
  FakeBattleScope scope;
  FakeBattle& b = scope.battle;
  AICommander& c = TheCommander();
};

TEST_F(CommandGroupsTest, TheSlotAdjustmentsOfTheGroupClass) {
  // Each case: the side's class, the teams in the slots that adjust it, and
  // the group a probe team in another slot joins under the adjusted class.
  struct Case {
    const char* what;
    int side, groupClass, mode;
    std::map<int, int> slotClasses;
    int probeSlot, probeGroup;
  };
  const Case cases[] = {
      {"side 0, class 0, a gun of class 14 in slot 11: class 6", 0, 0, 2, {{11, 14}}, 3, 1},
      {"side 0, class 0, a gun of class 15 in slot 12: class 6", 0, 0, 2, {{12, 15}}, 3, 1},
      {"side 0, class 0, a tank in slot 11: class 0", 0, 0, 2, {{11, 11}}, 3, 2},
      {"side 0, class 0 in boot camp: not adjusted", 0, 0, 4, {{11, 14}}, 3, 2},
      {"side 0, class 9 counts as class 0", 0, 9, 2, {{11, 1}}, 3, 2},
      {"side 0, class 4, a tank of class 12 in slot 12: class 7", 0, 4, 2, {{12, 12}}, 2, 3},
      {"side 0, class 4, a command vehicle of class 19 in slot 12: class 7", 0, 4, 2, {{12, 19}}, 2, 3},
      {"side 0, class 4, a gun in slot 12: class 4", 0, 4, 2, {{12, 14}}, 2, 1},
      {"side 1, class 0, a squad in slot 14: class 5", 1, 0, 2, {{14, 1}, {12, 0}}, 8, 3},
      {"side 1, class 0, a gun in slot 14 and class 0 in slot 12: class 6", 1, 0, 2, {{14, 15}, {12, 0}}, 7, 1},
      {"side 1, class 0, nobody in slot 14, class 0 in slot 12: class 6", 1, 0, 2, {{12, 0}}, 7, 1},
      {"side 1, class 0, class 1 in slot 12: class 0", 1, 0, 2, {{12, 1}}, 7, 0},
      {"side 1, class 4, class 2 in slot 8: class 7", 1, 4, 2, {{8, 2}}, 7, 3},
      {"side 1, class 4, class 3 in slot 8: class 4", 1, 4, 2, {{8, 3}}, 7, 0},
  };
  for (const Case& k : cases) {
    ResetGridAndAI();
    b.SetMap(30, 30);
    b.gameMode = k.mode;
    b.groupDefinitions.clear();
    b.groupDefinitions[k.side] = {k.groupClass, {0, 0, 0, 0}};
    for (const auto& [slot, teamClass] : k.slotClasses) Team(k.side, slot, teamClass);
    TeamControl* probe = Team(k.side, k.probeSlot, 1);
    c.FormGroups();
    EXPECT_EQ(probe->commanderGroup, k.probeGroup) << k.what;
  }
}

TEST_F(CommandGroupsTest, FormingTheGroups) {
  // Side 0 of class 6 (a gun in slot 11): slots 0-3 belong to group 1, 7 to group 0.
  b.groupDefinitions[0] = {0, {0, 0, 0, 0}};
  TeamControl* gun = Team(0, 11, 14);
  // The side's list runs newest first: a second record of slot 0, made
  // before the others, comes last and finds group 1 full.
  TeamControl* fifth = RecordOnTile(0, b.TeamOf(0, 0), 1, 20, 4);
  std::vector<TeamControl*> first(4);
  for (int slot = 3; slot >= 0; --slot) first[static_cast<size_t>(slot)] = Team(0, slot, slot == 2 ? 12 : 1);
  TeamControl* kept = Team(0, 7, 1);
  TeamControl* stray = Team(0, 9, 1);
  stray->forceSlot = 15;  // outside the table: no group
  // Side 1 without a definition counts as class 0: slot 7 goes to group 0.
  TeamControl* other = Team(1, 7, 1);
  c.reservesReleased = {1, 1};
  c.mainGroupCount = {2, 2};
  c.FormGroups();

  for (int s = 0; s < 2; ++s)
    for (int k = 0; k < 5; ++k) {
      EXPECT_EQ(Group(s, k).id, k);
      EXPECT_EQ(Group(s, k).order, -1);
    }
  const AIGroup& g1 = Group(0, 1);
  ASSERT_EQ(g1.memberCount, 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(g1.members[static_cast<size_t>(i)], first[static_cast<size_t>(i)]);
    EXPECT_EQ(first[static_cast<size_t>(i)]->commanderGroup, 1);
  }
  EXPECT_EQ(g1.classPresent, (std::array<uint8_t, 4>{1, 1, 0, 0}));
  EXPECT_EQ(fifth->commanderGroup, 255);
  EXPECT_EQ(gun->commanderGroup, 4);
  EXPECT_EQ(stray->commanderGroup, 255);
  EXPECT_EQ(kept->commanderGroup, 0);
  EXPECT_NE(kept->state & kControlKeptBack, 0u);
  EXPECT_EQ(first[0]->state & kControlKeptBack, 0u);
  EXPECT_EQ(other->commanderGroup, 0);
  EXPECT_NE(other->state & kControlKeptBack, 0u);
  EXPECT_EQ(c.reservesReleased, (std::array<int8_t, 2>{0, 0}));
  EXPECT_EQ(c.mainGroupCount, (std::array<int8_t, 2>{0, 0}));

  // The classes present follow every removal, also of a team that was no member.
  first[2]->ableToAct = 0;
  EXPECT_FALSE(c.groups[1].RemoveMember(other));
  EXPECT_EQ(g1.classPresent, (std::array<uint8_t, 4>{1, 0, 0, 0}));
  first[2]->ableToAct = 1;
  EXPECT_TRUE(c.RemoveFromGroup(first[0]));
  EXPECT_EQ(g1.memberCount, 3);
  EXPECT_EQ(g1.classPresent, (std::array<uint8_t, 4>{1, 1, 0, 0}));
  EXPECT_EQ(first[0]->commanderGroup, 255);
  EXPECT_EQ(c.RoleOfTeam(first[0]), 255);
  EXPECT_EQ(c.RoleOfTeam(first[1]), -1);  // a member without a role yet
}

TEST_F(CommandGroupsTest, ASide0GroupOfClass3FormsNoGroup) {
  b.groupDefinitions[0] = {3, {0, 0, 0, 0}};
  b.randoms.assign(40, 0);
  std::vector<TeamControl*> teams;
  for (int slot = 0; slot < 15; ++slot) teams.push_back(Team(0, slot, 1));
  c.FormGroups();
  for (const TeamControl* t : teams) EXPECT_EQ(t->commanderGroup, 255);
  c.permissions[0].permitted.fill(0);
  c.permissions[0].permitted[8] = 1;
  c.ChooseFirstPlan(0, 1, 1);
  EXPECT_EQ(c.planKind[0], 8);
  EXPECT_EQ(Orders(0), (std::array<int, 5>{7, 4, 4, 0, 3}));
  for (int k = 0; k < 5; ++k) EXPECT_EQ(Group(0, k).memberCount, 0);
}

TEST_F(CommandGroupsTest, TheFirstOrdersByTempoAndRoll) {
  struct Case {
    int v;
    std::array<int, 4> orders;
    std::array<int, 4> held;
    int sevens, main, heldCount;
  };
  const Case cases[] = {
      {-3, {7, 10, 10, 10}, {0, 0, 0, 0}, 1, 3, 0}, {-2, {7, 10, 10, 11}, {0, 0, 0, 1}, 1, 2, 1},
      {2, {7, 10, 10, 11}, {0, 0, 0, 1}, 1, 2, 1},   {3, {7, 10, 11, 10}, {0, 0, 1, 0}, 1, 2, 1},
      {5, {7, 11, 10, 10}, {0, 1, 0, 0}, 1, 2, 1},   {6, {7, 10, 11, 11}, {0, 0, 1, 1}, 1, 1, 2},
      {7, {7, 11, 10, 11}, {0, 1, 0, 1}, 1, 1, 2},   {8, {7, 11, 11, 10}, {0, 1, 1, 0}, 1, 1, 2},
      {9, {10, 11, 11, 11}, {0, 1, 1, 1}, 0, 1, 3},
  };
  for (const Case& k : cases)
    for (int roll : {0, 1}) {
      c.ResetGroups();
      Group(1, 4).objective = std::make_unique<GridPos>();
      // v is the tempo plus the roll mod 4, as a signed byte.
      c.permissions[1].planTempo = static_cast<int8_t>(k.v - roll);
      b.randoms = {4 + roll};
      c.DistributeGroups(1);
      for (int g = 0; g < 4; ++g) {
        EXPECT_EQ(Group(1, g).order, k.orders[static_cast<size_t>(g)]) << k.v << " group " << g;
        EXPECT_EQ(Group(1, g).held, k.held[static_cast<size_t>(g)]) << k.v << " group " << g;
      }
      EXPECT_EQ(Group(1, 4).order, 3);
      EXPECT_EQ(Group(1, 4).objective, nullptr);
      EXPECT_EQ(c.ordersSevenCount[1], k.sevens) << k.v;
      EXPECT_EQ(c.mainGroupCount[1], k.main) << k.v;
      EXPECT_EQ(c.heldGroupCount[1], k.heldCount) << k.v;
    }
  // A tempo of 127 and a roll of 3 wrap to -126: the whole side advances.
  c.ResetGroups();
  c.permissions[1].planTempo = 127;
  b.randoms = {3};
  c.DistributeGroups(1);
  EXPECT_EQ(c.mainGroupCount[1], 3);
}

TEST_F(CommandGroupsTest, ThePlanDealsItsOrders) {
  struct Case {
    int tempo, kind;
    std::array<int, 4> orders;
    std::array<int, 4> held;
    int main, heldCount;
  };
  // Tempo 0: groups 0-3 dealt 7, 10, 10, 11 (two main, group 3 held);
  // tempo 6: 7, 10, 11, 11 (one main, groups 2 and 3 held).
  const Case cases[] = {
      {0, 0, {7, 0, 0, 1}, {0, 0, 0, 1}, 2, 1},   {0, 4, {7, 0, 0, 1}, {0, 0, 0, 1}, 2, 1},
      {0, 6, {7, 0, 0, 1}, {0, 0, 0, 1}, 2, 1},   {0, 5, {7, 1, 1, 1}, {0, 0, 0, 1}, 2, 1},
      {0, 7, {7, 2, 2, 1}, {0, 0, 0, 1}, 2, 1},   {0, 8, {7, 4, 4, 0}, {0, 0, 0, 1}, 2, 1},
      {0, 11, {7, 4, 4, 0}, {0, 0, 0, 1}, 2, 1},  {0, 12, {7, 5, 5, 0}, {0, 0, 0, 1}, 2, 1},
      {0, 13, {7, 5, 8, 0}, {0, 0, 0, 1}, 2, 1},  {0, 14, {7, 5, 5, 0}, {0, 0, 0, 1}, 2, 1},
      {0, 15, {7, 5, 4, 0}, {0, 0, 0, 1}, 2, 1},  {0, 16, {7, 5, 0, 0}, {0, 0, 0, 1}, 2, 1},
      {0, 17, {7, 4, 4, 0}, {0, 0, 0, 1}, 2, 1},  {6, 0, {7, 0, 1, 1}, {0, 0, 1, 1}, 1, 2},
      {6, 13, {7, 5, 0, 8}, {0, 0, 1, 0}, 2, 1},  {6, 14, {7, 5, 0, 5}, {0, 0, 1, 0}, 2, 1},
      {6, 15, {7, 5, 0, 4}, {0, 0, 1, 0}, 2, 1},  {6, 16, {7, 5, 0, 0}, {0, 0, 1, 0}, 2, 1},
      {6, 17, {7, 4, 0, 4}, {0, 0, 1, 0}, 2, 1},  {6, 18, {7, 10, 11, 11}, {0, 0, 1, 1}, 1, 2},
  };
  for (const Case& k : cases) {
    c.ResetGroups();
    c.permissions[0].planTempo = static_cast<int8_t>(k.tempo);
    b.randoms = {0};
    c.DistributeGroups(0);
    c.planKind[0] = static_cast<int8_t>(k.kind);
    c.ApplyPlanToGroups(0);
    const std::string what = "tempo " + std::to_string(k.tempo) + " kind " + std::to_string(k.kind);
    for (int g = 0; g < 4; ++g) {
      EXPECT_EQ(Group(0, g).order, k.orders[static_cast<size_t>(g)]) << what << " group " << g;
      EXPECT_EQ(Group(0, g).held, k.held[static_cast<size_t>(g)]) << what << " group " << g;
    }
    EXPECT_EQ(Group(0, 4).order, 3) << what;
    EXPECT_EQ(c.mainGroupCount[0], k.main) << what;
    EXPECT_EQ(c.heldGroupCount[0], k.heldCount) << what;
  }
  // Kind 13 with one main group and no group left held back: the counts
  // move all the same, and the one main group advances.
  c.ResetGroups();
  c.permissions[0].planTempo = 9;  // 10, 11, 11, 11 with the roll 0
  b.randoms = {0};
  c.DistributeGroups(0);
  for (int g = 1; g < 4; ++g) Group(0, g).order = 7;
  c.planKind[0] = 13;
  c.ApplyPlanToGroups(0);
  EXPECT_EQ(Orders(0), (std::array<int, 5>{5, 7, 7, 7, 3}));
  EXPECT_EQ(c.mainGroupCount[0], 2);
  EXPECT_EQ(c.heldGroupCount[0], 2);
}

TEST_F(CommandGroupsTest, RolesAroundTheLead) {
  struct Case {
    const char* what;
    int order;
    std::vector<int> classes;
    int draw;
    std::vector<int> roles;
  };
  const Case cases[] = {
      {"(a) a plain foot team leads; the command team is role 4", 0, {5, 1, 17}, 0, {2, 0, 4}},
      {"(b) anti-tank foot leads under order 1", 1, {6, 4}, 1, {3, 1}},
      {"(c) any foot team but class 6", 0, {6, 5}, 0, {2, 0}},
      {"(d) anyone without a role", 0, {6, 11}, 0, {0, 2}},
      {"the pair in random order and every further member role 1", 4, {1, 11, 11, 11}, 1, {0, 3, 2, 1}},
      {"a single member", 2, {11}, 0, {1}},
      {"order 3 gives no roles", 3, {1, 1}, 0, {-1, -1}},
      {"order 7 gives no roles", 7, {1, 1}, 0, {-1, -1}},
      {"order 9 gives no roles", 9, {1, 1}, 0, {-1, -1}},
      {"no order gives no roles", -1, {1, 1}, 0, {-1, -1}},
  };
  for (const Case& k : cases) {
    c.ResetGroups();
    AIGroup& g = Group(0, 2);
    g.id = 2;
    for (size_t i = 0; i < k.classes.size(); ++i) g.AddMember(Team(0, static_cast<int>(i), k.classes[i]));
    g.order = static_cast<int8_t>(k.order);
    b.randoms = {k.draw};
    g.AssignRoles();
    for (size_t i = 0; i < k.roles.size(); ++i) {
      EXPECT_EQ(g.roles[i], k.roles[i]) << k.what << " member " << i;
      EXPECT_EQ(c.RoleOfTeam(g.members[i]), k.roles[i]) << k.what << " member " << i;
    }
    DestroyAllTeamControls();
  }
}

TEST_F(CommandGroupsTest, WhenTheReservesAreReleased) {
  c.victoryPoints.currentPoints = {10, 10};
  c.permissions[1].planTempo = 4;  // d = 100 + 300 = 400
  c.posture = c.startPosture = {2, 2};
  struct Case {
    const char* what;
    int32_t points, time, end;
    bool timer;
    int32_t limit;
    int draw;
    bool released;
  };
  // The release time d x L / 1000: 400 x 18000 / 1000 = 7200 without the
  // time-limit option, 400 x 9000 / 1000 = 3600 with a limit of 9000; the
  // roll needs (r mod 100) < 2 x (15 - 4) = 22.
  const Case cases[] = {
      {"no points held", 0, 0, 0, false, 0, 99, true},
      {"the battle's end within 3000", 10, 1000, 4000, false, 0, 99, true},
      {"the battle's end further off", 10, 1000, 4001, false, 0, 99, false},
      {"at the release time", 10, 7200, 0, false, 0, 0, false},
      {"past it, a roll of 21", 10, 7201, 0, false, 0, 121, true},
      {"past it, a roll of 22", 10, 7201, 0, false, 0, 22, false},
      {"the time limit's option sets L", 10, 3601, 0, true, 9000, 0, true},
      {"the limit without its option", 10, 3601, 0, false, 9000, 0, false},
  };
  for (const Case& k : cases) {
    c.victoryPoints.currentPoints[1] = k.points;
    b.battleTime = k.time;
    b.endTime = k.end;
    b.endOptions[kEndTimer] = k.timer;
    b.timerValue = k.limit;
    b.randoms = {k.draw};
    EXPECT_EQ(c.ShouldReleaseReserves(1), k.released) << k.what;
  }
  EXPECT_FALSE(c.ShouldReleaseReserves(2));
  // A changed posture and losses bring the time forward: d = 400 - 100 - 25 x (20 / 5) = 200.
  c.posture[1] = 3;
  c.startTally[1].men = 10;
  c.startTally[1].strengthSum = c.startTally[1].effectiveSum = 100;
  c.currentTally[1].men = 8;
  c.currentTally[1].strengthSum = c.currentTally[1].effectiveSum = 80;
  b.endOptions[kEndTimer] = false;
  b.battleTime = 3601;
  b.randoms = {0};
  EXPECT_TRUE(c.ShouldReleaseReserves(1));
  // From a tempo of 15 on the roll never succeeds.
  c.permissions[1].planTempo = 15;
  b.battleTime = 100000;
  for (int draw = 0; draw < 100; ++draw) {
    b.randoms = {draw};
    EXPECT_FALSE(c.ShouldReleaseReserves(1)) << draw;
  }
}

TEST_F(CommandGroupsTest, TheTickReleasesTheComputerSidesReservesOnce) {
  b.computerControl = {false, true};
  c.aiSide = 1;
  c.otherSide = 0;
  c.posture = c.startPosture = c.lowestPosture = {2, 2};
  c.planKind = {0, 10};
  c.phase = c.previousPhase = 0;
  c.permissions[1].planTempo = 6;  // groups 2 and 3 held
  b.randoms = {0};
  c.DistributeGroups(1);
  c.victoryPoints.currentPoints = {10, 0};  // side 1 holds no points
  c.victoryPoints.total = 10;
  for (SideTally& t : c.currentTally) t.stamp = PlannerTurn();
  c.victoryPoints.stamp = PlannerTurn();
  c.Tick();
  EXPECT_EQ(c.reservesReleased[1], 1);
  EXPECT_EQ(Group(1, 2).order, 12);
  EXPECT_EQ(Group(1, 3).order, 12);
  EXPECT_EQ(c.reservesReleased[0], 0);
  // Held again, a group stays held: the release runs once a battle.
  Group(1, 2).held = 1;
  Group(1, 2).order = 11;
  c.Tick();
  EXPECT_EQ(Group(1, 2).held, 1);
  EXPECT_EQ(Group(1, 2).order, 11);
}

TEST_F(CommandGroupsTest, ReleasingTheReservesAndFlaggingReplans) {
  b.computerControl = {false, true};
  c.aiSide = 1;
  c.permissions[1].planTempo = 6;  // 7, 10, 11, 11
  b.randoms = {0};
  c.DistributeGroups(1);
  for (int k = 0; k < 4; ++k) Group(1, k).objective = std::make_unique<GridPos>();
  c.ReleaseReserves(1);
  EXPECT_EQ(c.reservesReleased[1], 1);
  EXPECT_EQ(Orders(1), (std::array<int, 5>{7, 10, 12, 12, 3}));
  for (int k : {2, 3}) {
    EXPECT_EQ(Group(1, k).held, 0);
    EXPECT_EQ(Group(1, k).replan, 1);
    EXPECT_EQ(Group(1, k).objective, nullptr);
  }
  EXPECT_NE(Group(1, 1).objective, nullptr);
  EXPECT_EQ(c.mainGroupCount[1], 3);
  EXPECT_EQ(c.heldGroupCount[1], 0);
  EXPECT_EQ(c.reservesReleased[0], 0);

  // Replan flags: not for a held group, order 7, or a group without an able member.
  for (int k = 0; k < 5; ++k) {
    Group(1, k).id = static_cast<int8_t>(k);
    Group(1, k).replan = 0;
    Group(1, k).AddMember(Team(1, k, 1));
  }
  Group(1, 2).held = 1;
  Group(1, 3).members[0]->ableToAct = 0;
  c.FlagGroupsForReplan();
  EXPECT_EQ(Group(1, 0).replan, 0);  // order 7
  EXPECT_EQ(Group(1, 1).replan, 1);
  EXPECT_EQ(Group(1, 2).replan, 0);
  EXPECT_EQ(Group(1, 3).replan, 0);
  EXPECT_EQ(Group(1, 4).replan, 0);  // group 4 is never flagged
  EXPECT_EQ(Group(0, 1).replan, 0);
}

}  // namespace
}  // namespace command_group_checks
}  // namespace hf4::testing
