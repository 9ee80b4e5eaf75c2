/*
 * Drives a computer team's plan through RunComputerPlan one stage at a time and checks what each
 * stage leaves behind. Most tests build a Battle on open ground, write the stage and the data that
 * earlier stages would have left straight into the team's task, and run a single call. A null
 * result with the task still in place means that the plan goes on at the stage it now holds; a
 * returned task is what the team does next. The grid cells, the battle locations, the global
 * Planner and the commander are shared state outside the Battle, so each case sets them only after
 * building its own Battle.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "wargame/tasks/commander.h"
#include "wargame/tasks/grid_cells.h"
#include "wargame/tasks/routes.h"
#include "wargame/tasks/task_layer.h"
#include "wargame/tasks/team_control.h"
#include "wargame/tasks/team_tasks.h"
#include "wargame/tasks/tests/task_fakes.h"
#include "wargame/tasks/victory_locations.h"

namespace hf4::testing {
namespace computer_plan_checks {
namespace {

// Tested against the control's state word, whereas the next constant is set in its sight flags.
constexpr uint32_t kKeptBack = 1u << 25;
constexpr uint32_t kRoleTwo = 1u << 23;

// A 30 x 30 map (10 x 10 cells) of open ground; side 1 is the computer's.
struct Battle : OpenGroundBattle {
  // Cells are 3 x 3 tiles, so tile (4, 4), where most planning teams stand, is the centre of cell
  // (1, 1): 4 / 3 = 1 with remainder 1.
  Battle() : OpenGroundBattle(30, 30, 16) {}
  // A computer team with a fresh plan of the caution.
  TeamControl* Planner(int teamClass, int x, int y, int caution) {
    // Queued random draws are thrown away here, so a test that fixes its draw has to fill
    // battle.randoms after calling this. The control owns the new plan through its task pointer,
    // and the caution is cut to an unsigned byte.
    TeamControl* t = Record(1, teamClass, x, y);
    t->strength = t->maxStrength = 100;
    t->menCount = 4;
    t->task.reset(NewComputerPlanTask(t));
    t->task->caution = static_cast<uint8_t>(caution);
    battle.randoms.clear();
    return t;
  }
  // A seen enemy battle team.
  TeamControl* Enemy(int teamClass, int x, int y) {
    // Seen but not marked engageable; the strength equals the planner's 100, so neither side
    // starts with the stronger team.
    TeamControl* e = Record(0, teamClass, x, y);
    e->strength = e->maxStrength = 100;
    e->sightFlags |= kSightSeen;
    e->sightFlags &= ~kSightEngageable;
    return e;
  }
  // A known enemy the teams cannot fight: a planner group.
  static TeamControl* Group(int x, int y) { return RecordOnTile(0, nullptr, 1, x, y); }
  // Every firer threatens every target at the value.
  void FireEverywhere(int value) {
    // The rule is called long after this method has returned, so it holds the value by copy. It
    // replaces the rule of the whole battle, and a test that wants a narrower one has to set it
    // afterwards.
    battle.fireRule = [value](const hf4::Team*, int, int, const hf4::Team*, int, int) { return value; };
  }
  // The enemy's cell is alert toward every side and the enemy may be hit
  // from anywhere.
  static void Exposed(const TeamControl* e) {
    // Reach is kept for each of the eight directions, so a test can take a single one away again
    // after this call.
    GridCell_SetAllAlerts(e->side, *e->position, 3);
    for (int d = 0; d < 8; ++d) GridCell_SetReach(*e->position, d, 100);
  }
  // Spotting is keyed by the observer's side and index and then the other's index, so sight in
  // both directions takes two entries. Both controls need a battle team: one made by Group has
  // none and would be a null dereference here.
  void SpotsEachOther(const TeamControl* a, const TeamControl* b) {
    battle.spotting[{a->side, a->team->index, b->team->index}] = true;
    battle.spotting[{b->side, b->team->index, a->team->index}] = true;
  }
  // A seen enemy that the team spots and that anyone can hit.
  TeamControl* Foe(const TeamControl* team, int teamClass, int x, int y) {
    // Puts together what a fight needs: a seen enemy, a fire value of 60, sight both ways, and an
    // alert cell that can be hit from every direction. The fire value applies to all teams of the
    // battle, not just to this pair.
    TeamControl* e = Enemy(teamClass, x, y);
    FireEverywhere(60);
    SpotsEachOther(team, e);
    Exposed(e);
    return e;
  }
};

// BareCell names a cell without a tile in it, which is enough to find an entry of the list.
bool HasCandidate(const TeamTask& plan, int column, int row) {
  return FindCellEntry(plan.candidates.get(), BareCell(column, row)) != nullptr;
}

// The team holds when its draw lies below a threshold made of caution, class and protection. Class
// 0 at caution 0 on protection 52 has 26, so a draw of 25 holds and 26 plans on. Pairs of
// neighbouring draws such as 84 and 85 pin the threshold from both sides, and at 0 or below no
// draw holds.
TEST(ComputerPlanTest, HoldThresholdWhileNoEnemyIsKnown) {
  struct Case {
    int teamClass, caution, protection, draw;
    bool holds;
  } cases[] = {
      {0, 0, 52, 25, true},   {0, 0, 52, 26, false},  {0, 0, 51, 0, false},  // 26 - 33 = -7
      {0, 1, 52, 51, true},   {0, 2, 52, 109, true},  {0, 3, 52, 110, false},
      {7, 0, 0, 25, true},    {7, 0, 0, 26, false},   // 26 - 33 + 33
      {14, 1, 0, 84, true},   {14, 1, 0, 85, false},  // 52 + 33
      {8, 0, 0, 0, false},    {8, 2, 0, 96, true},    {8, 2, 0, 97, false},  // 26 - 26; 110 - 13
      {12, 3, 0, 96, true},   {20, 0, 0, 32, true},   {20, 0, 0, 33, false},  // 26 + 33 - 26
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "class " << c.teamClass << " caution " << c.caution << " draw " << c.draw);
    Battle b;
    TeamControl* t = b.Planner(c.teamClass, 4, 4, c.caution);
    t->mobility = 140;  // fixed guns included: the class rules as they stand
    b.battle.protection[t->position->tileIndex] = c.protection;
    // A group standing for an objective is no enemy the team knows of.
    Battle::Group(25, 25)->sightFlags |= kSightObjectiveGroup;
    // Set after Planner, which empties the queue.
    b.battle.randoms = {c.draw};
    std::unique_ptr<TeamTask> result(RunComputerPlan(t));
    if (c.holds) {
      ASSERT_NE(result, nullptr);
      EXPECT_EQ(result->kind, t->classGroup == 0 ? kTaskHide : kTaskDefend);
      EXPECT_EQ(t->task, nullptr);
      // The code tells how the plan ended: 9 for holding or engaging at once, 10 for giving up
      // with a wait, 7 for an arrival at stage 6, and 0 for the arrival of the special classes.
      EXPECT_EQ(b.Codes(), std::vector<int>{9});
      EXPECT_NE(t->state & kControlPlanned, 0u);
    } else {
      // Going on happens within the same call: stage 0 has already made the route search that
      // stage 1 works with.
      EXPECT_EQ(result, nullptr);
      ASSERT_NE(t->task, nullptr);
      EXPECT_EQ(t->task->stage, 1);
      EXPECT_NE(t->routeSearch, nullptr);
    }
  }
}

TEST(ComputerPlanTest, ImmobileTeamWithoutTargetWaitsAndReportsTen) {
  // Stage 0 for a team that cannot move, and stage 3 for one immobilised
  // while its plan was weighing cells (no division by its zero mobility).
  for (int stage : {0, 3}) {
    SCOPED_TRACE(stage);
    Battle b;
    TeamControl* t = b.Planner(12, 4, 4, 0);
    // Stages 1 and 2 are skipped, so the cells they would have gathered are entered by hand.
    if (stage == 3) {
      NewCellEntry(t->task->candidates, BareCell(3, 3));
      NewCellEntry(t->task->candidates, BareCell(5, 1));
      t->task->stage = 3;
    }
    // Cleared last, so that at stage 3 the team has its candidates when the loss of movement is
    // noticed.
    t->mobility = 0;
    std::unique_ptr<TeamTask> result(RunComputerPlan(t));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->kind, kTaskWait);
    EXPECT_EQ(result->timeLimit, 2);
    EXPECT_EQ(t->task, nullptr);
    EXPECT_EQ(b.Codes(), std::vector<int>{10});
    EXPECT_NE(t->state & kControlPlanned, 0u);
  }
}

// All conditions have to hold together: unseen, off any feature, and early enough. Turn 14 still
// holds and turn 15 plans on; each other failing case breaks just one condition.
TEST(ComputerPlanTest, HiddenTeamsHideOrEngageOnlyUnseenAndOffFeatures) {
  struct Case {
    int teamClass;
    bool seen, feature;
    int turn;
    bool holds;
  } cases[] = {
      {7, false, false, 0, true},  {20, false, false, 14, true}, {7, true, false, 0, false},
      {20, false, true, 0, false}, {7, false, false, 15, false},
      {9, false, false, 0, true},  // a gun with a weapon of role 2 acts like them
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "class " << c.teamClass << " seen " << c.seen << " feature " << c.feature);
    Battle b;
    TeamControl* t = b.Planner(c.teamClass, 4, 4, 0);
    if (c.teamClass == 9) b.battle.weaponRanges[{t->team, 2}] = 10;
    Battle::Group(25, 25);
    if (c.seen) t->sightFlags |= kSightSeen;
    if (c.feature) b.battle.features[t->position->tileIndex] = 3;
    // This is the global planner state, not the method of Battle. The turn and the battle clock
    // are moved together, 100 on the clock for each turn, so that they do not contradict each
    // other.
    Planner.turn = static_cast<int16_t>(c.turn);
    b.battle.battleTime = 100 * c.turn;
    std::unique_ptr<TeamTask> result(RunComputerPlan(t));
    if (c.holds) {
      ASSERT_NE(result, nullptr);
      EXPECT_EQ(b.Codes(), std::vector<int>{9});
    } else {
      EXPECT_EQ(result, nullptr);
      ASSERT_NE(t->task, nullptr);
      EXPECT_EQ(t->task->stage, 1);
    }
  }
}

TEST(ComputerPlanTest, GunsAndVehiclesEngageOnlyWhatTheySeeAndReach) {
  struct Case {
    int teamClass, enemyClass;
    bool spotted, reach, engages;
  } cases[] = {
      {9, 1, true, true, true},    {9, 1, false, true, false}, {9, 1, true, false, false},
      {12, 4, true, true, true},   {12, 1, true, true, false},  // vehicles answer armour threats only
      {14, 15, true, true, true},  {14, 12, true, true, false},  // fixed guns fight fixed guns only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "class " << c.teamClass << " against " << c.enemyClass);
    Battle b;
    SeeEveryCell();
    TeamControl* t = b.Planner(c.teamClass, 4, 4, 0);
    TeamControl* e = b.Enemy(c.enemyClass, 10, 4);
    b.FireEverywhere(60);
    if (c.spotted) b.SpotsEachOther(t, e);
    Battle::Exposed(e);
    // Has to follow Exposed, which fills all eight directions. Only the direction from the enemy
    // toward the team is emptied, which is enough to stop the engagement.
    if (!c.reach) GridCell_SetReach(*e->position, e->position->DirectionTo(*t->position), 0);
    t->mobility = 140;  // fixed guns included: the class rules as they stand
    TheCommander().posture[1] = 2;  // fixed guns would otherwise hold
    std::unique_ptr<TeamTask> result(RunComputerPlan(t));
    if (c.engages) {
      ASSERT_NE(result, nullptr);
      // Either kind of attack counts as engaging; which of the two is chosen is not what is tested
      // here.
      EXPECT_TRUE(result->kind == kTaskAttackTeam || result->kind == kTaskAttackPosition) << result->kind;
      EXPECT_EQ(b.Codes(), std::vector<int>{9});
    } else {
      EXPECT_EQ(result, nullptr) << "spotted " << c.spotted << " reach " << c.reach << " kind " << (result ? result->kind : -1);
      if (t->task) { EXPECT_EQ(t->task->stage, 1); }
    }
  }
}

TEST(ComputerPlanTest, FixedGunsHoldFromPostureThree) {
  // The commander's posture byte: 255 (its reset state) and 3 hold, 2 goes on.
  for (int posture : {-1, 3, 2}) {
    SCOPED_TRACE(posture);
    Battle b;
    TeamControl* t = b.Planner(15, 4, 4, 0);
    t->mobility = 140;  // the class rule as it stands
    Battle::Group(25, 25);
    // Stored as a signed byte, so -1 is the bit pattern 255. Read unsigned it lies above 3 and
    // holds like 3 does.
    TheCommander().posture[1] = static_cast<int8_t>(posture);
    std::unique_ptr<TeamTask> result(RunComputerPlan(t));
    if (posture == 2) {
      EXPECT_EQ(result, nullptr);
    } else {
      ASSERT_NE(result, nullptr);
      EXPECT_EQ(result->kind, kTaskDefend);
    }
  }
}

// The marks go to other teams of the side as a side effect of planning for one team, so the test
// looks at the riflemen's state words and not only at the result.
TEST(ComputerPlanTest, InfantryKeepsBackAQuarterOfItsWeakestRiflemen) {
  struct Case {
    int riflemen;
    int marked;
  } cases[] = {{1, 1}, {4, 2}, {12, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.riflemen);
    Battle b;
    std::vector<TeamControl*> teams;
    for (int i = 0; i < c.riflemen; ++i) {
      TeamControl* f = b.Record(1, 1 + i % 2, 1 + 2 * i, 28);
      f->ableToAct = 1;
      // Since 7 has no factor in common with 1, 4 or 12, every rifleman gets a strength of his
      // own, out of list order. With four teams the strengths are 1000, 1300, 1200 and 1100, so
      // the two to be marked are the first and the last.
      f->strength = static_cast<int16_t>(1000 + 100 * ((i * 7) % c.riflemen));
      teams.push_back(f);
    }
    TeamControl* strong = b.Record(1, 1, 28, 1);  // too strong to be kept back
    strong->ableToAct = 1;
    strong->strength = 3000;
    TeamControl* t = b.Planner(0, 4, 4, 0);
    Battle::Group(25, 25);
    Planner.turn = 10;
    b.battle.battleTime = 1000;
    std::unique_ptr<TeamTask> result(RunComputerPlan(t));
    int marked = 0;
    // The starting values keep the comparison below valid when one group is empty: with a single
    // rifleman, who is marked, the weakest unmarked stays at 32767.
    int16_t weakestUnmarked = 32767, strongestMarked = 0;
    for (TeamControl* f : teams) {
      if (f->state & kKeptBack) {
        ++marked;
        strongestMarked = std::max(strongestMarked, f->strength);
      } else {
        weakestUnmarked = std::min(weakestUnmarked, f->strength);
      }
    }
    EXPECT_EQ(marked, c.marked);
    // A strict comparison is right because no two riflemen have the same strength; it fails if a
    // stronger one was marked before a weaker one.
    EXPECT_LT(strongestMarked, weakestUnmarked);
    EXPECT_EQ(strong->state & kKeptBack, 0u);
    // Teams are kept back and the team stands unprotected: it plans on.
    EXPECT_EQ(result, nullptr);
  }
}

TEST(ComputerPlanTest, InfantryOnAFeatureWeighsTheSidesSeenAndLostTeams) {
  // Four own teams: b = 2. Three enemies seen; the own seen teams decide.
  for (int ownSeen : {1, 2}) {
    SCOPED_TRACE(ownSeen);
    Battle b;
    for (int i = 0; i < 3; ++i) b.Record(1, 0, 10 + 3 * i, 28);
    TeamControl* t = b.Planner(0, 4, 4, 0);
    b.battle.features[t->position->tileIndex] = 2;
    for (int i = 0; i < 3; ++i) b.Enemy(0, 10 + 3 * i, 1);
    int seen = 0;
    // Marks the first one or two records of side 1 in list order, whichever they are, so the
    // planning team may be among them. Only the number seen matters: one holds the team on its
    // feature, two let it plan on.
    for (TeamControl* r = FirstTeamControl(); r; r = r->nextAll)
      if (r->side == 1 && seen < ownSeen) {
        r->sightFlags |= kSightSeen;
        ++seen;
      }
    std::unique_ptr<TeamTask> result(RunComputerPlan(t));
    if (ownSeen == 2) {
      EXPECT_EQ(result, nullptr);
    } else {
      ASSERT_NE(result, nullptr);
      EXPECT_EQ(b.Codes(), std::vector<int>{9});
    }
  }
}

// Stage 1 on a team at cell (1, 1) with no enemy at all: every cell near a
// victory location at (3, 1) stays, unless a rule drops it; the rules are
// tried on cell (4, 1), 3 weighted cells away.
TEST(ComputerPlanTest, CandidateCellsEachDroppingRule) {
  struct Case {
    const char* rule;
    int teamClass;
    // A plain function pointer is enough, as none of the rule setters captures anything; they get
    // the battle and the team as arguments.
    void (*setUp)(Battle&, TeamControl*);
    bool kept;
  } cases[] = {
      {"none", 0, [](Battle&, TeamControl*) {}, true},
      {"difficult", 0, [](Battle&, TeamControl*) { CellAt(4, 1)->difficultAny = 1; }, false},
      {"blocked", 0, [](Battle&, TeamControl*) { CellAt(4, 1)->moveCostMean[0] = 1000; }, false},
      {"crowded", 0,
       [](Battle& b, TeamControl*) {
         // Tile (13, 4) lies in cell (4, 1), as 13 / 3 = 4 and 4 / 3 = 1, so the load lands on the
         // cell under test.
         TeamControl* f = b.Record(1, 0, 13, 4);
         f->cellLoad = 9;
       },
       false},
      {"far from locations", 0, [](Battle&, TeamControl*) { FreeBattleLocations(); AddBattleLocation(1, 9, 9, 10); }, false},
      {"fixed gun at distance 3", 14, [](Battle&, TeamControl*) {}, false},
      {"role-2 weapon at distance 3", 0, [](Battle&, TeamControl* t) { t->sightFlags |= kRoleTwo; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    Battle b;
    AddBattleLocation(1, 3, 1, 10);
    TeamControl* t = b.Planner(c.teamClass, 4, 4, 0);
    t->cellLoad = 1;
    // Runs before the stage 1 call, so the rule's data is on the map when the cells are gathered.
    c.setUp(b, t);
    t->task->stage = 1;
    // Stage 0 normally makes this request. A test that starts at stage 1 has to make it itself,
    // and only after the team has its position and mobility.
    BuildPlanRouteRequest(t);
    RunComputerPlan(t);
    ASSERT_NE(t->task, nullptr);
    EXPECT_EQ(t->task->stage, 2);
    EXPECT_EQ(HasCandidate(*t->task, 4, 1), c.kept);
    EXPECT_TRUE(HasCandidate(*t->task, 1, 1));  // the own cell stays
    // With no enemy known the plan is marked as a plain advance on the locations; the scoring
    // tests below place a known group to avoid that.
    EXPECT_NE(t->task->flags & kTaskAdvanceOnLocations, 0u);
  }
}

// Protection is read at the centre tile of a cell. For cell (3, 1) that is tile (10, 4), index 4 x
// 30 + 10 = 130. At 52 the cell is dropped and at 53 it is kept.
TEST(ComputerPlanTest, CandidatesUnderThreatNeedProtection) {
  for (int protection : {52, 53}) {
    SCOPED_TRACE(protection);
    Battle b;
    SeeEveryCell();
    TeamControl* t = b.Planner(0, 4, 4, 0);
    b.Enemy(1, 25, 25);
    b.FireEverywhere(60);
    b.battle.protection[(3 * 1 + 1) * 30 + 3 * 3 + 1] = protection;  // the centre of cell (3, 1)
    t->task->stage = 1;
    BuildPlanRouteRequest(t);
    RunComputerPlan(t);
    ASSERT_NE(t->task, nullptr);
    EXPECT_EQ(HasCandidate(*t->task, 3, 1), protection >= 53);
    // No protection was set for this cell, so it falls out in both cases.
    EXPECT_FALSE(HasCandidate(*t->task, 4, 1));
  }
}

// Sixteen computer teams share the 300 candidates: each keeps 18 cells,
// counted among the cells it may use.
TEST(ComputerPlanTest, TheKeptShareCountsOnlyUsableCells) {
  Battle b;
  SeeEveryCell();
  for (int i = 0; i < 15; ++i) b.Record(1, 8, 1 + 2 * i, 28);  // guns: not the team's concern
  TeamControl* t = b.Planner(0, 4, 4, 0);
  b.Enemy(1, 28, 1);
  b.FireEverywhere(60);
  // Only the cells of rows 5 to 8 are protected enough; the nearer ones,
  // a point short of it, rank first.
  for (int row = 0; row < 10; ++row)
    for (int column = 0; column < 10; ++column)
      b.battle.protection[(3 * row + 1) * 30 + 3 * column + 1] = row >= 5 && row <= 8 ? 53 : 52;
  t->task->stage = 1;
  BuildPlanRouteRequest(t);
  RunComputerPlan(t);
  ASSERT_NE(t->task, nullptr);
  // The division rounds 18.75 down to 18. Rows 5 to 8 offer 40 usable cells, so the count shows
  // the share and not a shortage. If the share were taken before the protection check, the nearer
  // cells would use it up and be dropped afterwards.
  EXPECT_EQ(CountCellEntries(t->task->candidates.get()), 300 / 16);
  for (const CellEntry* e = t->task->candidates.get(); e; e = e->next.get())
    EXPECT_TRUE(e->position.SameCell(*t->position) || (e->position.row >= 5 && e->position.row <= 8))
        << e->position.row;
}

TEST(ComputerPlanTest, BaseScoresOfCandidateCells) {
  // The team at cell (1, 1), caution 1; a location of side 0 at (2, 1)
  // (distance 1: near) and one of side 1 at (5, 1) (distance 4: far).
  struct Case {
    const char* what;
    bool late;
    int column, row;
    // base includes the distance term and kept is what stays once it is taken out: 20 - 4 = 16 for
    // the near enemy location, and -2 + 2 = 0 for the far cell.
    int base, kept;
  } cases[] = {
      // 1 + 1 (no threat) + 0 (caution 1), distance term 4.
      {"own cell", false, 1, 1, 6, 2},
      // Enemy location near: 2 x 8, plus 4 for distance.
      {"enemy location near", false, 2, 1, 20, 16},
      // Own location far: 1, plus 2 for distance 3..4.
      {"own location far", false, 5, 1, 3, 1},
      // Late phase, no one else there: near x 6, far own x 4.
      {"late near", true, 2, 1, 52, 48},
      {"late far own", true, 5, 1, 6, 4},
      // Distance 9..12: -2.
      {"far cell", false, 9, 9, -2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Battle b;
    AddBattleLocation(0, 2, 1, 10);
    AddBattleLocation(1, 5, 1, 10);
    TeamControl* t = b.Planner(0, 4, 4, 1);
    Planner.endWindowLate = c.late ? 1 : 0;
    Battle::Group(28, 1);  // a known enemy: no advance on locations only
    t->task->stage = 1;
    BuildPlanRouteRequest(t);
    RunComputerPlan(t);
    // Put back before the first assertion, since a failed ASSERT leaves the test at once and would
    // pass the late phase on to later tests through the global.
    Planner.endWindowLate = 0;
    ASSERT_NE(t->task, nullptr);
    const CellEntry* e = FindCellEntry(t->task->candidates.get(), BareCell(c.column, c.row));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->baseScore, c.base);
    EXPECT_EQ(e->score, c.kept);  // the distance term taken back
  }
}

TEST(ComputerPlanTest, CrowdedAndMarkedCellsLoseScore) {
  Battle b;
  TeamControl* t = b.Planner(0, 4, 4, 1);
  Battle::Group(28, 1);
  TeamControl* f = b.Record(1, 0, 10, 4);  // eight men standing in (3, 1)
  f->menCount = 8;
  b.battle.protection[(3 * 1 + 1) * 30 + 3 * 6 + 1] = 50;  // cell (6, 1): 50 / 10
  SetCellTileFlagMark(2, 2, true);
  t->task->stage = 1;
  BuildPlanRouteRequest(t);
  RunComputerPlan(t);
  ASSERT_NE(t->task, nullptr);
  // A cell that was dropped reads as -999, a score no check expects, so the test fails with a
  // number instead of reading through a null entry.
  const auto base = [&](int c, int r) {
    const CellEntry* e = FindCellEntry(t->task->candidates.get(), BareCell(c, r));
    return e ? e->baseScore : -999;
  };
  // Comes to 20 - 8 - 16 + 4 = 0. Tile (10, 4) of the other team lies in cell (3, 1), as 10 / 3 =
  // 3.
  EXPECT_EQ(base(3, 1), 20 - 2 * 4 - 2 * 8 + 4);  // 4 + 8 men: crowded; distance 2
  EXPECT_EQ(base(6, 1), 5 + 0);      // protection 50 / 10, distance 5: 0
  EXPECT_EQ(base(2, 2), -30 + 4);    // the tile-flag mark, distance 1
}

TEST(ComputerPlanTest, BalanceTableBandsAndCautions) {
  // v = -5, -4, -1, 0, 1, 4, 5 fall in bands 0, 1, 1, 2, 3, 3, 4.
  const int v[] = {-5, -4, -1, 0, 1, 4, 5};
  // The arguments are caution, own value and enemy value. The first list moves the own value and
  // rises with it; the second moves the enemy value and falls. The seven inputs touch both ends of
  // the two wide bands, -4 to -1 and 1 to 4.
  const int ownRowCaution0[] = {3, 4, 4, 5, 15, 15, 20};  // enemy band 0
  const int enemyColumnCaution3[] = {16, 12, 12, 5, -2, -2, -5};  // own band 2
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(v[i]);
    EXPECT_EQ(PlanBalance(0, v[i], -5), ownRowCaution0[i]);
    EXPECT_EQ(PlanBalance(3, 0, v[i]), enemyColumnCaution3[i]);
  }
  EXPECT_EQ(PlanBalance(1, 5, 5), 4);
  EXPECT_EQ(PlanBalance(2, -5, 5), -5);
  // A caution outside 0 to 3 must give 0 and not read beyond the table. 255 is what -1 turns into
  // in the task's unsigned caution byte.
  EXPECT_EQ(PlanBalance(4, 0, 0), 0);
  EXPECT_EQ(PlanBalance(-1, 0, 0), 0);
  EXPECT_EQ(PlanBalance(255, 5, -5), 0);
}

TEST(ComputerPlanTest, RouteTermRows) {
  // Each row is one m with its terms for cautions 0 to 3. Rows with equal terms mark the two ends
  // of a band: at caution 2 both 6 and 8 give -10, 9 and 10 stay there, and 11 drops to -25.
  struct Row {
    int m;
    int terms[4];
  } rows[] = {{-3, {5, 5, 8, 6}},      {0, {5, 5, 8, 6}},        {1, {5, 4, 8, 6}},      {2, {3, 3, 2, 6}},
              {3, {3, 2, 1, 3}},       {4, {0, 0, 0, 1}},        {5, {0, -1, -1, -1}},   {6, {-4, -5, -10, -4}},
              {8, {-4, -5, -10, -4}},  {9, {-6, -5, -10, -8}},   {10, {-6, -5, -10, -8}}, {11, {-6, -15, -25, -8}},
              {12, {-6, -15, -25, -8}}, {13, {-10, -15, -25, -10}}, {16, {-10, -15, -25, -10}},
              {17, {-20, -15, -25, -20}}, {400, {-20, -15, -25, -20}}};
  for (const Row& r : rows)
    for (int caution = 0; caution < 4; ++caution)
      EXPECT_EQ(PlanRouteTerm(r.m, caution), r.terms[caution]) << "m " << r.m << " caution " << caution;
}

// A plan at stage 2 with `n` candidates down the column of the team.
TeamControl* WeighingTeam(Battle& b, int n) {
  // The cells fill rows of ten from row 2 on: i = 24 becomes cell (4, 4). None of them is the
  // team's own cell (1, 1), and no two are the same.
  TeamControl* t = b.Planner(0, 4, 4, 1);
  for (int i = n - 1; i >= 0; --i) {
    CellEntry* e = NewCellEntry(t->task->candidates, BareCell(i % 10, 2 + i / 10));
    e->score = e->baseScore = 0;
    e->supportScore = 99;  // not weighed yet
  }
  t->task->stage = 2;
  return t;
}

TEST(ComputerPlanTest, EngagementsAreWeighedTwelveACall) {
  Battle b;
  TeamControl* t = WeighingTeam(b, 25);
  // No side leads: b = 2, caution 1: + 3; the balance of no change is 5.
  const std::vector<int> stages = {2, 2, 3};
  // The 25 entries are taken as 12, 12 and 1. The stage changes in the call that weighs the last
  // entry, so the third call already ends at stage 3.
  const std::vector<int> weighed = {12, 24, 25};
  for (size_t call = 0; call < 3; ++call) {
    SCOPED_TRACE(call);
    // Clears the mark an earlier call may have left, so that all three calls start alike.
    TeamControl_SetPlannedFlag(t, false);
    EXPECT_EQ(RunComputerPlan(t), nullptr);
    ASSERT_NE(t->task, nullptr);
    EXPECT_EQ(t->task->stage, stages[call]);
    int n = 0;
    // The expected support is 0, while an entry not reached yet still has its 99, so the count
    // shows how far the weighing has come.
    for (const CellEntry* e = t->task->candidates.get(); e; e = e->next.get())
      if (e->supportScore == 0 - 5 + 5) ++n;
    EXPECT_EQ(n, static_cast<int>(weighed[call]));
  }
  // The cursor carries the place in the list from one call to the next; left set after the last
  // entry it would point into a list that later stages change.
  EXPECT_EQ(t->task->candidateCursor, nullptr);
}

TEST(ComputerPlanTest, EntriesAtMinusHundredAreDropped) {
  Battle b;
  TeamControl* t = WeighingTeam(b, 3);
  t->task->candidates->score = -100;  // -100 - 5 + 5
  // One point above the limit, so it stays. The untouched third entry scores 0 and moves to the
  // front.
  t->task->candidates->next->score = -99;
  RunComputerPlan(t);
  ASSERT_NE(t->task, nullptr);
  EXPECT_EQ(CountCellEntries(t->task->candidates.get()), 2);
  EXPECT_EQ(t->task->candidates->score, 0);  // sorted: the best first
}

TEST(ComputerPlanTest, OwnCellScoringBestEndsThePlanWithoutARoute) {
  Battle b;
  SeeEveryCell();
  TeamControl* t = b.Planner(0, 4, 4, 1);
  b.Foe(t, 1, 10, 10);
  // The scores are written directly in place of stage 1. Two entries fit within the twelve of one
  // call, so stage 2 finishes here and, with the own cell ahead by 10 to 5, goes straight to stage
  // 6.
  NewCellEntry(t->task->candidates, BareCell(6, 6))->score = 5;
  NewCellEntry(t->task->candidates, BareCell(1, 1))->score = 10;
  t->task->stage = 2;
  EXPECT_EQ(RunComputerPlan(t), nullptr);
  ASSERT_NE(t->task, nullptr);
  EXPECT_EQ(t->task->stage, 6);
  EXPECT_EQ(t->task->candidates, nullptr);
  ASSERT_NE(t->task->target, nullptr);
  // The target is the team's exact place and not just its cell, so there is nothing to walk.
  EXPECT_EQ(t->task->target->PlaceKey(), t->position->PlaceKey());
  EXPECT_EQ(t->routeSearch, nullptr);
}

TEST(ComputerPlanTest, RoutesWeighTheWalkAndTiesGoToTheCheaperWay) {
  Battle b;
  TeamControl* t = b.Planner(0, 4, 4, 0);
  // Mobility divides the way cost: 60 and 70 become 6 and 7, less 2 gives m = 4 and 5. At caution
  // 0 the route term is 0 for both, which leaves the cost to break the tie.
  t->mobility = 10;
  Battle::Group(28, 28);
  t->task->stage = 3;
  // (1, 3) lies two steps south over dearer ground than (3, 1) two steps
  // east; both ways are 2 cells long by m (7 and 6 less 2 while no team of
  // the side is seen), so they score alike.
  for (GridCell& c : GridCells)
    for (auto& d : c.crossingCost) d[0] = 30;
  // Only the second step south, out of cell (1, 2), is dearer: 30 + 40 = 70 against 30 + 30 = 60
  // for the way east.
  CellAt(1, 2)->crossingCost[4][0] = 40;
  NewCellEntry(t->task->candidates, BareCell(3, 1));
  NewCellEntry(t->task->candidates, BareCell(1, 3));
  EXPECT_EQ(RunComputerPlan(t), nullptr);
  ASSERT_NE(t->task, nullptr);
  EXPECT_EQ(t->task->stage, 4);
  ASSERT_EQ(CountCellEntries(t->task->candidates.get()), 2);
  const CellEntry* first = t->task->candidates.get();
  const CellEntry* second = first->next.get();
  EXPECT_EQ(first->score, second->score);
  EXPECT_EQ(first->moveCost, 60);
  EXPECT_EQ(second->moveCost, 70);
  // The total is the sum of the base, support and move scores, so the move score is what remains
  // of it.
  EXPECT_EQ(first->moveScore, first->total - first->supportScore - first->baseScore);
  EXPECT_EQ(t->task->target->column, 3);
  EXPECT_EQ(t->task->target->row, 1);
  EXPECT_EQ(t->task->planScores[3], first->total);
}

TEST(ComputerPlanTest, WayCostsBeyondTheLimitReadAsUnreachable) {
  Battle b;
  TeamControl* t = b.Planner(0, 4, 4, 0);
  Battle::Group(28, 28);
  t->task->stage = 3;
  for (GridCell& c : GridCells)
    for (auto& d : c.crossingCost) d[0] = 30;
  // The step south out of the team's own cell costs 20000. The entry records 13999 in its place,
  // and the candidate stays on the list.
  CellAt(1, 1)->crossingCost[4][0] = 20000;
  NewCellEntry(t->task->candidates, BareCell(1, 3))->score = 100;
  RunComputerPlan(t);
  ASSERT_NE(t->task, nullptr);
  ASSERT_NE(t->task->candidates, nullptr);
  EXPECT_EQ(t->task->candidates->moveCost, 13999);
}

TEST(ComputerPlanTest, TargetSubPositionFacesTheTeamItWouldMeet) {
  Battle b;
  SeeEveryCell();
  TeamControl* t = b.Planner(0, 4, 4, 1);
  t->sightFlags &= ~kSightEngageable;  // it would fight whoever it can hit
  TeamControl* e = b.Foe(t, 1, 25, 13);  // cell (8, 4), east of (5, 4)
  t->task->target = std::make_unique<GridPos>(BareCell(5, 4));
  int32_t pressures[4];
  // The four results are not used. The call is made for the state it leaves behind, which
  // RetargetPlan needs when stage 2 has not run.
  AssessSides(1, pressures[0], pressures[1], pressures[2], pressures[3]);  // as stage 2 left it
  RetargetPlan(t);
  EXPECT_EQ(t->task->targetTeam, e);
  // Sub-positions are numbered round the cell like the directions, 2 in the east and 6 in the
  // west, with -1 for the centre.
  EXPECT_EQ(t->task->target->subPosition, 2);
  b.battle.fireRule = nullptr;  // no one to meet: the centre
  RetargetPlan(t);
  EXPECT_EQ(t->task->targetTeam, nullptr);
  EXPECT_EQ(t->task->target->subPosition, -1);
}

TEST(ComputerPlanTest, FailedRouteSearchFallsBackToTheNextCandidate) {
  Battle b;
  TeamControl* t = b.Planner(0, 4, 4, 0);
  Battle::Group(28, 28);
  BuildPlanRouteRequest(t);
  // Cell (5, 5) is walled off for everyone; (2, 2) is open.
  GridCell* walled = CellAt(5, 5);
  // The cell is closed both in the grid costs and tile by tile, so neither a coarse nor a fine
  // search can enter it.
  for (auto& position : walled->moveCost) position[0] = kImpassableCost;
  for (int x = 15; x < 18; ++x)
    for (int y = 15; y < 18; ++y) b.battle.difficultTiles.insert(y * 30 + x);
  NewCellEntry(t->task->candidates, BareCell(2, 2));
  NewCellEntry(t->task->candidates, BareCell(5, 5));
  t->task->target = std::make_unique<GridPos>(BareCell(5, 5));
  t->task->stage = 4;
  // The failed search takes (5, 5) off the list and makes (2, 2) the target. The stage stays at 4,
  // so the new target gets its own search in a later call.
  RunComputerPlan(t);
  ASSERT_NE(t->task, nullptr);
  EXPECT_NE(t->state & kControlPlanned, 0u);
  EXPECT_EQ(t->task->target->column, 2);
  EXPECT_EQ(t->task->stage, 4);
  EXPECT_EQ(CountCellEntries(t->task->candidates.get()), 1);
  // With none left the plan ends.
  t->task->candidates.reset();
  // The fallback has moved the target to (2, 2), so the unreachable cell has to be set again.
  t->task->target = std::make_unique<GridPos>(BareCell(5, 5));
  std::unique_ptr<TeamTask> wait(RunComputerPlan(t));
  ASSERT_NE(wait, nullptr);
  EXPECT_EQ(wait->kind, kTaskWait);
  EXPECT_EQ(wait->timeLimit, 2);
  EXPECT_EQ(b.Codes(), std::vector<int>{10});
}

TEST(ComputerPlanTest, FireSubPositionAvoidsTheOneFriendsAlreadyAimAt) {
  Battle b;
  // The enemy stands on sub-position 6 of cell (5, 5), the team lies west of
  // it: d = 6. Two friends already aim at sub-position 6.
  TeamControl* e = b.Enemy(1, 15, 16);
  TeamControl* other = b.Enemy(1, 15, 15);  // sub-position 7: a neighbour of d
  TeamControl* t = b.Planner(0, 4, 16, 0);
  EXPECT_EQ(e->position->subPosition, 6);
  EXPECT_EQ(ChooseFireSubPosition(t, e), 6);
  for (int i = 0; i < 2; ++i) {
    TeamControl* f = b.Record(1, 0, 4, 4 + 3 * i);
    // Friends are counted by the attack they are carrying out, which sits in moveTask and not in
    // the plan's task. With two of them on 6 the choice passes to 7, where the second enemy
    // stands.
    f->moveTask.reset(NewAttackPositionTask(f, *e->position, 0));
  }
  EXPECT_EQ(ChooseFireSubPosition(t, e), other->position->subPosition);
}

TEST(ComputerPlanTest, FireTasksEndOnlyForANewTarget) {
  for (bool sameTarget : {true, false}) {
    SCOPED_TRACE(sameTarget);
    Battle b;
    SeeEveryCell();
    TeamControl* t = b.Planner(0, 4, 4, 0);
    TeamControl* e = b.Enemy(1, 10, 10);
    TeamControl* other = b.Enemy(1, 25, 25);
    // Only e's cell (3, 3) can be hit.
    b.battle.fireRule = [](const hf4::Team*, int, int, const hf4::Team*, int, int targetTile) {
      return targetTile == 10 * 30 + 10 ? 60 : 0;
    };
    b.SpotsEachOther(t, e);
    Battle::Exposed(e);
    // The plan is removed so that the fire task is the only thing the team is doing.
    t->task.reset();
    t->moveTask.reset(NewAttackTeamTask(t, sameTarget ? e : other));
    ASSERT_NE(t->moveTask, nullptr);
    RetargetFireTasks();
    EXPECT_EQ(t->moveTask != nullptr, sameTarget);
  }
}

TEST(ComputerPlanTest, ArrivalTurnsDistantAttacksOfAntiTankTeamsIntoHiding) {
  Battle b;
  SeeEveryCell();
  TeamControl* t = b.Planner(4, 4, 4, 0);
  b.Foe(t, 1, 25, 25);
  // Target equal to position and stage 6 together make the state of a team that has just arrived.
  t->task->target = std::make_unique<GridPos>(*t->position);
  t->task->stage = 6;
  std::unique_ptr<TeamTask> result(RunComputerPlan(t));
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->kind, kTaskHide);
  EXPECT_EQ(result->timeLimit, 1);
  EXPECT_EQ(t->task, nullptr);
  EXPECT_EQ(b.Codes(), std::vector<int>{7});
}

// The neighbour table takes a plain function pointer, which cannot capture the case's cost, so it
// is passed through this global. It has to be set before the plan runs.
int32_t g_lineCost = 10;
int32_t LineCost(int, int, int, int, int) { return g_lineCost; }

// Rolling takes a line cost below 40, some exposure but less than 25, and an enemy on another
// tile. The tank at tile (4, 4) and the enemy at (7, 4) stand in neighbouring cells. Every other
// case breaks one condition and still gets some task, with the same code 7.
TEST(ComputerPlanTest, TanksRollOntoAdjacentInfantryOnlyOnEasyGround) {
  struct Case {
    const char* what;
    int32_t ownTileCost;
    int exposure;
    bool sameTile, rolls;
  } cases[] = {
      {"easy ground", 39, 10, false, true},  {"hard ground", 40, 10, false, false},
      {"no exposure", 39, 0, false, false},  {"too exposed", 39, 25, false, false},
      {"same tile", 39, 10, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Battle b;
    TaskNeighbours costs = Neighbours();
    costs.combat.tileLineMoveCost = &LineCost;
    g_lineCost = c.ownTileCost;
    // Declared after the Battle and so destroyed before it, at the end of each case.
    ScopedNeighbours scope(costs);
    SeeEveryCell();
    TeamControl* t = b.Planner(12, 4, 4, 0);
    TeamControl* e = b.Foe(t, 1, c.sameTile ? 4 : 7, 4);
    GridCell* cell = CellAt(*e->position);
    // Slot 0 belongs to the centre, whose sub-position is -1, so the index is shifted by one. The
    // exposure is set at both the enemy's and the tank's place.
    const int slot = e->position->subPosition + 1;
    for (int g = 0; g < 4; ++g) {
      cell->exposure[slot][g] = c.exposure;
      CellAt(*t->position)->exposure[t->position->subPosition + 1][g] = c.exposure;
    }
    t->task->target = std::make_unique<GridPos>(*t->position);
    t->task->stage = 6;
    std::unique_ptr<TeamTask> result(RunComputerPlan(t));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->kind == kTaskMoveStep, c.rolls) << result->kind;
    EXPECT_EQ(b.Codes(), std::vector<int>{7});
  }
}

TEST(ComputerPlanTest, RouteAndStepsLeadToTheTargetWithinThePlansTime) {
  Battle b;
  TeamControl* t = b.Planner(0, 4, 4, 0);
  Battle::Group(28, 28);
  BuildPlanRouteRequest(t);
  NewCellEntry(t->task->candidates, BareCell(4, 1));
  t->task->target = std::make_unique<GridPos>(BareCell(4, 1));
  t->task->timeLimit = 10;
  t->task->stage = 4;
  EXPECT_EQ(RunComputerPlan(t), nullptr);
  ASSERT_NE(t->task, nullptr);
  ASSERT_EQ(t->task->stage, 5);
  // Stage 5 hands out the steps while the plan itself stays on the team at stage 6, ready for the
  // arrival. This is the one stage here where a task is returned and the plan lives on.
  std::unique_ptr<TeamTask> chain(RunComputerPlan(t));
  ASSERT_NE(chain, nullptr);
  ASSERT_NE(t->task, nullptr);
  EXPECT_EQ(t->task->stage, 6);
  EXPECT_EQ(t->task->candidates, nullptr);
  int steps = 0;
  const TeamTask* last = nullptr;
  // Each step owns the next, so the walk borrows plain pointers and the chain is freed as a whole
  // at the end. A step may not be given more time than the plan's 10.
  for (const TeamTask* s = chain.get(); s; s = s->next.get(), ++steps) {
    EXPECT_EQ(s->kind, kTaskMoveStep);
    EXPECT_LE(s->timeLimit, 10);
    last = s;
  }
  EXPECT_GE(steps, 2);
  EXPECT_EQ(last->target->column, 4);
  EXPECT_EQ(last->target->row, 1);
}

TEST(ComputerPlanTest, StepsAreMadeAgainOnceTheTeamHasLeftItsCell) {
  Battle b;
  TeamControl* t = b.Planner(0, 4, 4, 0);
  BuildPlanRouteRequest(t);
  t->task->target = std::make_unique<GridPos>(BareCell(4, 1));
  t->task->stage = 5;
  *t->position = Battle::Tile(7, 4);  // cell (2, 1)
  // The route was requested from cell (1, 1) and no longer starts where the team stands, so the
  // plan starts over instead of returning steps.
  EXPECT_EQ(RunComputerPlan(t), nullptr);
  ASSERT_NE(t->task, nullptr);
  EXPECT_EQ(t->task->stage, 0);
}

TEST(ComputerPlanTest, SpecialTeamsHideOrDefendOnArrival) {
  struct Case {
    int teamClass, arrivalKind, kind;
  } cases[] = {{17, kTaskHide, kTaskHide}, {17, 0, kTaskDefend}, {19, 0, kTaskDefend}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.teamClass);
    Battle b;
    TeamControl* t = b.Planner(c.teamClass, 4, 4, 0);
    // The kind wished for on arrival is stored in the plan: class 17 hides when it says so and
    // defends when it is 0. In both cases the plan ends and the task gets a limit of 3.
    t->task->arrivalKind = c.arrivalKind;
    t->task->target = std::make_unique<GridPos>(*t->position);
    t->task->stage = 6;
    std::unique_ptr<TeamTask> result(RunComputerPlan(t));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->kind, c.kind);
    EXPECT_EQ(result->timeLimit, 3);
    EXPECT_EQ(t->task, nullptr);
    EXPECT_EQ(b.Codes(), std::vector<int>{0});
  }
}

}  // namespace
}  // namespace computer_plan_checks
}  // namespace hf4::testing
