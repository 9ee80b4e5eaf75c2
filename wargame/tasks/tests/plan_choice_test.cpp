// The side commander's plan choice: the permissions rolled from the battle
// group, the scoring of the 18 kinds, the choice among the best and the
// situation terms read from the sector tally.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "wargame/tasks/commander.h"
#include "wargame/tasks/tests/task_fakes.h"
#include "wargame/tasks/zones.h"

namespace hf4::testing {
namespace plan_choice_checks {
namespace {

// Sets up the 30 x 30 map with fifteen teams a side for the side commander. The commander and the
// tally are not owned here: they are objects shared by all callers, so values set in them last
// until something resets them.
class PlanChoiceTest : public ::testing::Test {
 protected:
  PlanChoiceTest() {
    b.SetMap(30, 30);
    b.AddTeams(15);
  }
  // Only the kinds listed are permitted to side 0.
  void Permit(std::initializer_list<int> kinds) {
    // All kinds are cleared first, so each call replaces the earlier permissions and does not add
    // to them. The kinds serve as indexes and must lie in 0 to 17.
    c.permissions[0].permitted.fill(0);
    for (int k : kinds) c.permissions[0].permitted[static_cast<size_t>(k)] = 1;
  }
  // Must stay above b, which refers to the battle inside it: members are initialised in the order
  // of their declaration.
  FakeBattleScope scope;
  FakeBattle& b = scope.battle;
  AICommander& c = TheCommander();
  SectorTally& t = TheSectorTally();
};

TEST_F(PlanChoiceTest, CategoriesOfThePlanKinds) {
  // Kinds 1 to 7 and 9 to 17 each run through categories 1 to 3, while 0 and 8 form category 0.
  // Numbers outside 0 to 17 give 255.
  const int expected[kPlanKinds] = {0, 1, 1, 2, 2, 2, 3, 3, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3};
  for (int k = 0; k < kPlanKinds; ++k) EXPECT_EQ(PlanKindCategory(k), expected[k]) << k;
  EXPECT_EQ(PlanKindCategory(-1), 255);
  EXPECT_EQ(PlanKindCategory(18), 255);
}

TEST_F(PlanChoiceTest, PermissionsFromTheBattleGroupsCommanderBytes) {
  // A category-0 kind is permitted for every draw at boldness -6, and lost
  // on a draw of 9 at -7.
  for (int boldness : {-6, -7})
    for (int draw = 0; draw < 10; ++draw) {
      // The bytes are unsigned, so a boldness of -6 is stored as 250 and has to be read back as
      // negative.
      b.groupDefinitions[0] = {0, {1, 2, 3, static_cast<uint8_t>(boldness)}};
      // One draw for each kind. Only the last digit matters, so 39 counts as a draw of 9.
      b.randoms.assign(kPlanKinds, 30 + draw);
      PlanPermissions p;
      p.Roll(0);
      // The chance for category 0 is 16 plus the boldness: 16 - 6 = 10 beats every draw from 0 to
      // 9, but 16 - 7 = 9 fails against a 9.
      const bool permitted = boldness == -6 || draw < 9;
      EXPECT_EQ(p.permitted[0], permitted) << boldness << " " << draw;
      EXPECT_EQ(p.permitted[8], permitted) << boldness << " " << draw;
      EXPECT_EQ(p.planBoldness, boldness);
    }
  // Bytes above 127 count negative, and the chance wraps as a signed byte:
  // 16, 12 and 8 + 120 come out negative, while 4 + 120 stays 124.
  b.groupDefinitions[0] = {0, {200, 130, 255, 120}};
  b.randoms.assign(kPlanKinds, 5);
  PlanPermissions p;
  p.Roll(0);
  // Read as signed bytes: 200 - 256 = -56, 130 - 256 = -126 and 255 - 256 = -1.
  EXPECT_EQ(p.doctrineByte, -56);
  EXPECT_EQ(p.planTempo, -126);
  EXPECT_EQ(p.postureBias, -1);
  // Only category 3 keeps a positive chance, 124; already 8 + 120 = 128 turns into -128, which no
  // draw can satisfy.
  for (int k = 0; k < kPlanKinds; ++k) EXPECT_EQ(p.permitted[static_cast<size_t>(k)], PlanKindCategory(k) == 3) << k;
  EXPECT_TRUE(b.randoms.empty());
  // A side without a definition keeps its reset bytes and every kind, and draws nothing.
  b.randoms.assign(5, 9);
  c.permissions[1].Roll(1);
  EXPECT_EQ(c.permissions[1].planTempo, 0);
  EXPECT_EQ(c.permissions[1].permitted, (std::array<uint8_t, kPlanKinds>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(b.randoms.size(), 5u);
}

TEST_F(PlanChoiceTest, ChoosingTheBestScore) {
  int8_t scores[kPlanKinds];
  // With every kind at -1 there is no winner, and the choice falls back to kind 0.
  std::fill(std::begin(scores), std::end(scores), int8_t{-1});
  EXPECT_EQ(ChoosePlanKind(scores), 0);
  scores[12] = 4;
  scores[3] = 2;
  EXPECT_EQ(ChoosePlanKind(scores), 12);
  // The lowest value of a signed byte must lose to the 4, which it would not if it were compared
  // as 128.
  scores[5] = -128;
  EXPECT_EQ(ChoosePlanKind(scores), 12);

  // Two kinds tied at the top are each chosen about half the time: a
  // chi-square test over seeded draws (3.84 is its 5 % bound).
  scores[3] = 4;
  // The fixed seed gives the same draws on each run with the same library, so the bound below
  // cannot fail by chance from one run to the next.
  std::mt19937 generator(108);
  std::uniform_int_distribution<int> draw(0, 32766);
  int count[2] = {0, 0};
  constexpr int kRuns = 4000;
  for (int i = 0; i < kRuns; ++i) {
    // Each choice gets exactly one queued draw, which settles the tie.
    b.randoms = {draw(generator)};
    const int kind = ChoosePlanKind(scores);
    ASSERT_TRUE(kind == 3 || kind == 12);
    ++count[kind == 3 ? 0 : 1];
  }
  const double expected = kRuns / 2.0;
  // With 2000 expected for each kind, a split of 2061 to 1939 gives 2 * 61 * 61 / 2000 = 3.72 and
  // passes; one more to either side gives 3.84 and a little over, and fails.
  const double chi = (count[0] - expected) * (count[0] - expected) / expected +
                     (count[1] - expected) * (count[1] - expected) / expected;
  EXPECT_LT(chi, 3.84) << count[0] << " " << count[1];
  // The draw names the tied kind in kind order.
  b.randoms = {1};
  EXPECT_EQ(ChoosePlanKind(scores), 12);
}

TEST_F(PlanChoiceTest, ThePostureDecidesWhichKindsScore) {
  struct Case {
    int posture;
    std::vector<int> permitted;
    // A test on the chosen kind and not a fixed number, because in one row any of several
    // defensive kinds may win.
    std::function<bool(int)> expect;
    const char* what;
  };
  // Excluded kinds score -1 like those not permitted, so a row whose permitted kinds are all
  // excluded ends at kind 0 by the fallback.
  const Case cases[] = {
      {1, {8}, [](int k) { return k == 8; }, "kind 8 alone"},
      {1, {0, 8, 9}, [](int k) { return k == 9; }, "kind 9 scores above 0"},
      {2, {0, 1, 2, 3}, [](int k) { return k == 0; }, "the defensive kinds are excluded: all -1"},
      {3, {0, 8, 12}, [](int k) { return k == 0; }, "the offensive kinds are excluded"},
      {4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, [](int k) { return k >= 1 && k <= 7; }, "a defensive kind wins"},
      {0, {}, [](int k) { return k == 0; }, "nothing permitted"},
  };
  for (const Case& k : cases) {
    // The commander is shared by all rows, so its groups and permissions are put back before each
    // one.
    c.ResetGroups();
    Permit({});
    for (int kind : k.permitted) c.permissions[0].permitted[static_cast<size_t>(kind)] = 1;
    b.randoms.assign(40, 3);
    // No row accepts -1, so a call that chose nothing would fail.
    c.planKind[0] = -1;
    c.ChooseFirstPlan(0, 1, k.posture);
    EXPECT_TRUE(k.expect(c.planKind[0])) << k.what << ": " << int(c.planKind[0]);
  }
  // A posture outside 0..4 gives kind 0 and draws nothing; a side outside 0..1 chooses nothing.
  b.randoms.assign(3, 3);
  c.planKind[0] = 9;
  c.ChooseFirstPlan(0, 1, 5);
  EXPECT_EQ(c.planKind[0], 0);
  c.ReviewPlan(0, 1, -1);
  EXPECT_EQ(c.planKind[0], 0);
  c.ChooseFirstPlan(2, 1, 1);
  EXPECT_EQ(b.randoms.size(), 3u);
}

TEST_F(PlanChoiceTest, TheFirstPlanDealsTheGroupsTheirOrders) {
  // Every random draw 0: kinds 9 (1 + the empty tally's 0) and 10 (2 + 1
  // for its uncovered centre) score; 10 wins, and its main groups advance.
  Permit({0, 8, 9, 10});
  b.randoms.assign(40, 0);
  c.ChooseFirstPlan(0, 1, 0);
  // No tie arises here: kind 10 has 2 + 1 = 3 against 1 for kind 9.
  EXPECT_EQ(c.planKind[0], 10);
  EXPECT_EQ(c.groups[0].order, 7);
  EXPECT_EQ(c.groups[1].order, 4);
  EXPECT_EQ(c.groups[2].order, 4);
  EXPECT_EQ(c.groups[3].order, 0);
  EXPECT_EQ(c.groups[4].order, 3);
}

TEST_F(PlanChoiceTest, AReviewFavoursTheCurrentKind) {
  // In posture 0 the review weighs kinds 9 and 10 alike (3 + 0, 2 + 1): the
  // current kind's 5 more decides.
  Permit({9, 10});
  // Each kind takes its turn as the current one, so neither can win merely by its place in the
  // order: the current one has 3 + 5 = 8 against 3.
  for (int current : {9, 10}) {
    c.ResetGroups();
    c.planKind[0] = static_cast<int8_t>(current);
    // Three different cases for the change that follows: an ordinary group, a held one, and one
    // with order 7.
    c.groups[1].order = 4;
    c.groups[2].order = 11;
    c.groups[2].held = 1;
    c.groups[3].order = 7;
    b.randoms.assign(20, 0);
    c.ReviewPlan(0, 1, 0);
    EXPECT_EQ(c.planKind[0], current);
    EXPECT_EQ(c.groups[1].order, 4) << "the same kind again changes no group";
  }
  // A changed kind takes every group but the held ones and those with
  // orders 3 and 7 back to order 10, objective and route dropped.
  Permit({10});
  // The current kind is no longer permitted, so its bonus cannot save it and kind 10 has to take
  // over.
  c.planKind[0] = 9;
  // Given an objective, a route and a replan mark, so that the checks below show them being
  // removed and not merely absent.
  c.groups[1].objective = std::make_unique<GridPos>();
  c.groups[1].route = std::make_unique<GridPos>();
  c.groups[1].replan = 1;
  c.groups[4].order = 3;
  b.randoms.assign(20, 0);
  c.ReviewPlan(0, 1, 0);
  EXPECT_EQ(c.planKind[0], 10);
  EXPECT_EQ(c.groups[1].order, 10);
  EXPECT_EQ(c.groups[1].objective, nullptr);
  EXPECT_EQ(c.groups[1].route, nullptr);
  EXPECT_EQ(c.groups[1].replan, 0);
  // Group 0 was given no order by this test, and it is taken back to 10 as well.
  EXPECT_EQ(c.groups[0].order, 10);
  EXPECT_EQ(c.groups[2].order, 11);
  EXPECT_EQ(c.groups[3].order, 7);
  EXPECT_EQ(c.groups[4].order, 3);
}

// The tally's entries in the commander's terms (side 0 own, side 1 enemy,
// l lateral band, d depth band); exposure and move cost are the four-group
// means.
struct TallyEdit {
  SectorTally& t;
  // x picks the side, 0 for own and 1 for enemy. Entry 4 holds the mean over the four groups, so
  // the separate entries 0 to 3 keep whatever the tally held. Values are overwritten, not added.
  void Sector(int l, int d, int x, int cells, int exposure, int points, int cost = 0) {
    t.cells[l][d][x] = cells;
    t.exposure[l][d][x][4] = exposure;
    t.locationPoints[l][d][x] = points;
    t.moveCost[l][d][x][4] = cost;
  }
  // Ground that is not held is kept by lateral band alone, with no depth band and no side.
  void Unheld(int l, int cells, int exposure, int points, int cost = 0) {
    t.unheldCells[l] = cells;
    t.unheldExposure[l][4] = exposure;
    t.unheldLocationPoints[l] = points;
    t.unheldMoveCost[l][4] = cost;
  }
};

TEST_F(PlanChoiceTest, SituationTermsOnSmallTallies) {
  struct Case {
    const char* what;
    int kind;
    // Fills the tally only when called, so the whole table can be built before the tally is
    // cleared for each row.
    std::function<void(TallyEdit&)> tally;
    int expected;
  };
  // What a row does not set stays cleared, so its score comes from the entries shown. Neighbouring
  // rows bracket a limit: for kind 2, own sectors of 3 cells give 3, but 2 cells in the first band
  // give 0. Sums in the expected column keep the terms apart: kind 10 stops at 3 + 2 = 5 with 3
  // unheld centre cells, and with 2 of them goes on to 10.
  const Case cases[] = {
      {"kind 2: two open sectors with points give 3 once", 2,
       [](TallyEdit& e) { e.Sector(0, 0, 0, 3, 10, 5); e.Sector(1, 0, 0, 3, 10, 5); }, 3},
      {"kind 2: the band ends at a sector of 2 cells", 2,
       [](TallyEdit& e) { e.Sector(0, 0, 0, 2, 10, 5); e.Sector(1, 0, 0, 3, 10, 5); }, 0},
      {"kind 3 counts the open sectors with points", 3,
       [](TallyEdit& e) { e.Sector(0, 0, 0, 3, 40, 5); e.Sector(1, 0, 0, 3, 60, 5); e.Sector(0, 1, 0, 3, 10, 9); }, 2},
      {"kind 5 stops at 4", 5,
       [](TallyEdit& e) { e.Sector(0, 0, 0, 3, 10, 0); e.Sector(1, 0, 0, 3, 10, 200); e.Sector(2, 0, 0, 3, 10, 200); }, 4},
      {"kind 5 reaches 5", 5,
       [](TallyEdit& e) { e.Sector(0, 0, 0, 3, 10, 50); e.Sector(1, 0, 0, 3, 10, 200); }, 5},
      {"kind 5 reaches 6, counting the deeper bands' points", 5,
       [](TallyEdit& e) { e.Sector(0, 0, 0, 3, 10, 0); e.Sector(0, 2, 0, 0, 0, 150); e.Sector(1, 0, 0, 3, 10, 200); }, 6},
      {"kind 4 gives 0 when band 0 holds 2 own cells", 4,
       [](TallyEdit& e) { e.Sector(0, 0, 0, 2, 10, 500); e.Sector(1, 0, 0, 9, 10, 500); }, 0},
      {"kind 4 gives 3 for an open band with more than 100 points", 4,
       [](TallyEdit& e) { e.Sector(0, 0, 0, 3, 10, 50); e.Sector(1, 0, 0, 3, 10, 500); }, 3},
      {"kind 7 gives 0 when band 0 holds 2 own cells", 7,
       [](TallyEdit& e) { e.Sector(0, 0, 0, 2, 10, 500); e.Sector(1, 0, 0, 9, 10, 500); }, 0},
      {"kind 7 adds 1 a band under a covered whole band", 7,
       [](TallyEdit& e) { e.Sector(0, 0, 0, 3, 10, 100); e.Sector(1, 0, 0, 3, 10, 100); }, 2},
      {"kind 9: no enemy points in the first depth band give -1", 9,
       [](TallyEdit& e) { e.Sector(0, 0, 1, 3, 80, 0, 80); }, -1},
      {"kind 9: -1, then the unheld part", 9,
       [](TallyEdit& e) { e.Sector(0, 0, 1, 3, 80, 0, 80); e.Unheld(0, 5, 0, 10); }, -1 + 2 + 1 + 0},
      {"kind 9 with enemy points", 9,
       [](TallyEdit& e) { e.Sector(0, 0, 1, 3, 160, 10, 160); }, 2},
      {"kind 10 with 3 unheld centre cells reads only the enemy", 10,
       [](TallyEdit& e) { e.Sector(1, 0, 1, 3, 80, 10, 80); e.Unheld(1, 3, 0, 10, 90); }, 3 + 2},
      {"kind 10 with 2 unheld centre cells adds them", 10,
       [](TallyEdit& e) { e.Sector(1, 0, 1, 3, 80, 10, 80); e.Unheld(1, 2, 0, 10, 90); e.Unheld(0, 3, 60, 0); },
       3 + 2 + 2 + 1 + 1 + 1},
      {"kind 11 without enemy centre points", 11,
       [](TallyEdit& e) { e.Sector(1, 0, 1, 3, 80, 0); e.Unheld(0, 3, 10, 5, 60); e.Sector(0, 0, 1, 3, 60, 0, 10); },
       -2 + 1 + 2 + 1 + 1 + 1},
      {"kind 12 takes the better flank", 12,
       [](TallyEdit& e) { e.Unheld(0, 3, 10, 0); e.Unheld(2, 3, 60, 0, 60); }, 4},
      {"kind 16 likewise, with open support ground", 16,
       [](TallyEdit& e) { e.Unheld(0, 3, 10, 0); e.Sector(2, 0, 0, 3, 10, 0); e.Unheld(2, 3, 60, 500); }, 4 + 1 + 1},
      {"kind 13 wants covered support ground", 13,
       [](TallyEdit& e) { e.Unheld(0, 3, 10, 0); e.Sector(2, 0, 0, 3, 10, 0); e.Unheld(2, 3, 60, 500); }, 4 + 1},
      {"kind 15 falls back to the centre for support", 15,
       [](TallyEdit& e) { e.Unheld(0, 3, 10, 0); e.Sector(1, 0, 0, 3, 10, 0); e.Unheld(1, 3, 10, 0); }, 4 + 1 + 1},
      {"kind 14 adds both flanks", 14,
       [](TallyEdit& e) { e.Unheld(0, 3, 10, 0, 60); e.Unheld(2, 3, 60, 0, 10); }, 3 + (1 - 1 - 1)},
      {"kind 17 on a lightly held centre", 17,
       [](TallyEdit& e) { e.Sector(1, 0, 1, 3, 30, 150, 90); e.Unheld(1, 1, 10, 0, 90); }, 1 + 2 + 1 + 1 + 1},
      {"kind 1 on open ground ahead", 1,
       [](TallyEdit& e) {
         // One own cell in each of the six sectors of the first two depth bands, all at exposure
         // 90 and without points.
         for (int l = 0; l < 3; ++l) { e.Sector(l, 0, 0, 1, 90, 0); e.Sector(l, 1, 0, 1, 90, 0); }
         e.Unheld(0, 4, 10, 0);
       }, -3},
      {"kind 6: open front, covered middle, covered rear with few points", 6,
       [](TallyEdit& e) {
         // The same two bands as for kind 1, and a third at exposure 10 with 20 points in each
         // lateral band, 60 in all.
         for (int l = 0; l < 3; ++l) { e.Sector(l, 0, 0, 1, 90, 0); e.Sector(l, 1, 0, 1, 90, 0); e.Sector(l, 2, 0, 1, 10, 20); }
         e.Unheld(0, 4, 10, 0);
       }, 1},
  };
  for (const Case& k : cases) {
    // The tally is shared, so entries from the row before would otherwise count in this one.
    t.Clear();
    TallyEdit edit{t};
    k.tally(edit);
    EXPECT_EQ(c.PlanSituationScore(0, 1, k.kind), k.expected) << k.what;
  }
  t.Clear();
  // The numbers -1 and 18 lie just outside the kinds and must be turned away before they are used;
  // they give 0, as do kinds 0 and 8.
  for (int kind : {0, 8, -1, 18}) EXPECT_EQ(c.PlanSituationScore(0, 1, kind), 0) << kind;
}

}  // namespace
}  // namespace plan_choice_checks
}  // namespace hf4::testing
