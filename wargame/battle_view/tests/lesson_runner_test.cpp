// The boot camp's lesson runner over the test view: its states as the
// player clicks through a script, its checks of orders, fire-support points,
// selections, scrolls and keys, the ready turn of a team's task, and the
// cues (arrows, demonstration orders, control of a location), with scripts
// that name sides, teams, tiles and arrow slots the battle lacks.
#include <gtest/gtest.h>

#include <string>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_view/frame_neighbours.h"
#include "wargame/battle_view/lesson_runner.h"
#include "wargame/battle_view/map_pixels.h"
#include "wargame/battle_view/order_queue.h"
#include "wargame/battle_view/tests/view_fixture.h"
#include "wargame/battle_view/view_parts.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/campaign/lesson_script.h"
#include "wargame/shell/main_loop.h"
#include "wargame/shell/popup_box.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/tests/shell_fixture.h"
#include "wargame/tasks/task_layer.h"
#include "wargame/tasks/team_control.h"
#include "wargame/tasks/team_tasks.h"

namespace hf4::testing {
namespace lesson_runner_checks {

constexpr int kRunnerTeams = 3;

class LessonRunnerTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    if (HasFatalFailure()) return;
    // The runner's log line is a library text.
    LoadResourceLibraryFrom(BuiltResource("HFResourceDLL"));
    CreateGameSettingsRecord();
    GetGameSettingsRecord()->gameMode = 4;
    GetGameSettingsRecord()->battleStarted = 1;
    Map.tileCount = static_cast<int16_t>(Map.columns * Map.rows);
    Map.megatileCount = static_cast<int16_t>(Map.tileCount / 9);
    Megatiles.assign(static_cast<size_t>(Map.megatileCount), Megatile{});
    for (int side = 0; side < 2; ++side) {
      BattleSide& s = Sides[static_cast<size_t>(side)];
      s.teams.assign(kRunnerTeams, Team{});
      s.teamCount = kRunnerTeams;
      for (int i = 0; i < kRunnerTeams; ++i) {
        Team& t = s.teams[static_cast<size_t>(i)];
        t.index = static_cast<int16_t>(i);
        t.side = static_cast<int8_t>(side);
        t.leader = 0;
        t.gunner = -1;
        t.position = MapPoint{static_cast<int16_t>(5 * Map.columns + 4 + 3 * i + 12 * side), 5};
        GridPos at;
        at.InitTile(t.position.tile % Map.columns, t.position.tile / Map.columns, 5);
        t.control = CreateTeamControl("Team", side, &at, &t, 1, 1, 0);
      }
    }
    BattleEndRequest = false;
    savedTurn_ = Planner.turn;
    BootCampSetup();
  }
  void TearDown() override {
    BootCampTeardown();
    ClosePopupBox();
    ClearOrderQueues();
    DestroyAllTeamControls();
    for (BattleSide& s : Sides) s = BattleSide{};
    Megatiles.clear();
    BattleEndRequest = false;
    Planner.turn = savedTurn_;
    FreeGameSettingsRecord();
    FreeStringCache();
    ViewTest::TearDown();
  }

  // The script in place of the chosen mission's file, and the runner begun.
  static void Begin(const std::string& script) {
    CurrentLessonScript().Begin(script);
    BeginBootCamp();
  }
  static const LessonRunner& R() { return GetLessonRunner(); }
  static int State() { return R().state; }
  // A click inside the shown popup.
  static bool ClickPopup() {
    const plat::Rect place = R().sectionPopupShown ? GetPopupBox().place : R().stepPopupRect;
    return BootCampClick(place.left + 5, place.top + 5);
  }
  static Team* TeamAt(int side, int index) { return &Sides[static_cast<size_t>(side)].teams[static_cast<size_t>(index)]; }
  static PlayerOrder* MoveOrder(int side, int index, int x, int y) {
    PlayerOrder* o = SetOrderTargetPoint(SetOrderTeam(NewOrderRecord(), TeamAt(side, index)), x, y);
    o->kind = kOrderMoveFast;
    SetOrderMoveMode(SetOrderTaskKind(o, kOrderTaskMove), 0);
    return o;
  }
  // The checked order, deleted again; whether it passed.
  static bool Passes(PlayerOrder* order) {
    const bool passes = BootCampCheckOrder(order);
    DeleteOrderRecord(order);
    return passes;
  }

  int16_t savedTurn_ = 0;
};

constexpr const char* kRunnerScript =
    "the first line\n"
    "[INTRO]\n* 14 10\n* Welcome\n* to the camp\n"
    "[BEGIN LESSON]\n* Moving fast\n* MOVE_FAST 0 1 20 21\n?\n"
    "! ARROW_TEAM 0 164 0 1\n! ARROW 3 164 5 5\n! POPUP 4 10\n* Move the team fast\n"
    "! CENTER_TEAM 0 1\n! POPUP 0 10\n* to the arrow\n?\n"
    "! POPUP 4 10\n* Well done\n?\n! POPUP 1 10\n* Not there\n"
    "[END LESSON]\n"
    "[BEGIN LESSON]\n* Scrolling\n* SCROLL_MAP 0 0 0 0\n?\n! POPUP 4 10\n* Scroll the map\n?\n?\n"
    "[END LESSON]\n"
    "[OUTTRO]\n* 14 10\n* Done\n";

TEST_P(LessonRunnerTest, ClicksLeadThroughEveryStateToTheEndOfTheBattle) {
  Begin(kRunnerScript);
  EXPECT_EQ(State(), kLessonIntroShown);
  EXPECT_TRUE(R().sectionPopupShown);
  EXPECT_TRUE(IsPopupBoxShown());

  // Any click closes the introduction; list A runs to its first popup.
  EXPECT_TRUE(BootCampClick(0, 0));
  EXPECT_EQ(State(), kLessonRunningA);
  EXPECT_EQ(R().arrowCount, 2);
  EXPECT_EQ(R().arrowSlots, 4);
  EXPECT_EQ(R().posA, 3);
  ASSERT_TRUE(R().stepPopupShown);
  // A click beside the step popup is taken and changes nothing.
  const plat::Rect first = R().stepPopupRect;
  EXPECT_TRUE(BootCampClick(first.right, first.bottom));
  EXPECT_EQ(R().posA, 3);
  // The second popup sits at the view's top-left corner.
  EXPECT_TRUE(ClickPopup());
  EXPECT_EQ(R().stepPopupRect.left, GetViewGeometry().view.left + 1);
  EXPECT_EQ(R().stepPopupRect.top, GetViewGeometry().view.top + 1);
  // Its close starts the wait; clicks then reach the battle.
  EXPECT_TRUE(ClickPopup());
  EXPECT_EQ(State(), kLessonWaiting);
  EXPECT_FALSE(BootCampClick(first.left + 5, first.top + 5));

  // Ctrl+B shows list A's popups again without running its other steps.
  ASSERT_TRUE(StartBootCampLesson());
  EXPECT_EQ(State(), kLessonReplaying);
  EXPECT_EQ(R().arrowCount, 2);
  EXPECT_TRUE(ClickPopup());
  EXPECT_TRUE(ClickPopup());
  EXPECT_EQ(State(), kLessonWaiting);
  EXPECT_EQ(R().arrowCount, 2);

  // The order far from the spot runs the retry; its close waits again.
  EXPECT_FALSE(Passes(MoveOrder(0, 1, 20 * 40 + 16, 21 * 40 + 15)));
  EXPECT_EQ(State(), kLessonRunningRetry);
  EXPECT_FALSE(StartBootCampLesson());
  EXPECT_TRUE(ClickPopup());
  EXPECT_EQ(State(), kLessonWaiting);

  // The order on the spot is the success once its task is done.
  PlayerOrder* done = MoveOrder(0, 1, 20 * 40 + 15, 21 * 40 + 15);
  EXPECT_TRUE(BootCampCheckOrder(done));
  BootCampOrderCompleted(done);
  DeleteOrderRecord(done);
  EXPECT_EQ(State(), kLessonRunningSuccess);
  EXPECT_EQ(R().arrowCount, 0);
  EXPECT_EQ(R().arrowSlots, 0);
  EXPECT_TRUE(R().stepPopupShown);

  // The next lesson: 39 scroll steps move the view, the 40th is the success
  // and is itself held back.
  EXPECT_TRUE(ClickPopup());
  EXPECT_EQ(State(), kLessonRunningA);
  EXPECT_TRUE(ClickPopup());
  EXPECT_EQ(State(), kLessonWaiting);
  for (int step = 1; step < 40; ++step) ASSERT_FALSE(IsLessonScrollLocked()) << step;
  // With an empty success list the closing popup follows at once.
  EXPECT_TRUE(IsLessonScrollLocked());
  EXPECT_EQ(State(), kLessonOutroShown);
  EXPECT_FALSE(BattleEndRequest);
  EXPECT_TRUE(BootCampClick(0, 0));
  EXPECT_TRUE(BattleEndRequest);
}

TEST_P(LessonRunnerTest, OrdersPointsAndEventsAgainstTheLesson) {
  // The expected team's orders; others pass whatever they do.
  Begin("x\n[BEGIN LESSON]\n* t\n* MOVE 0 1 20 21\n?\n! POPUP 4 10\n* go\n?\n?\n! CENTER 1 1\n"
        "[END LESSON]\n[BEGIN LESSON]\n* t\n* MOVE 0 1 20 21\n?\n! POPUP 4 10\n* go\n?\n?\n[END LESSON]\n"
        "[BEGIN LESSON]\n* t\n* BARRAGE 10 12 0 0\n?\n! POPUP 4 10\n* aim\n?\n! POPUP 4 10\n* hit\n?\n"
        "! POPUP 4 10\n* missed\n[END LESSON]\n"
        "[BEGIN LESSON]\n* t\n* SELECT_TEAM 1 2\n?\n! POPUP 4 10\n* pick\n?\n! POPUP 4 10\n* yes\n?\n[END LESSON]\n"
        "[BEGIN LESSON]\n* t\n* SPACE_BAR\n?\n! POPUP 4 10\n* press\n?\n?\n[END LESSON]\n");
  ASSERT_EQ(State(), kLessonRunningA);
  // Orders pass untouched until the wait, and nothing done before it counts:
  // the wait below is still this lesson's.
  EXPECT_TRUE(Passes(MoveOrder(0, 1, 0, 0)));
  PlayerOrder early;
  SetOrderTeam(&early, TeamAt(0, 1));
  BootCampOrderCompleted(&early);
  FinishBootCampLesson();
  EXPECT_TRUE(ClickPopup());
  ASSERT_EQ(State(), kLessonWaiting);
  EXPECT_TRUE(Passes(MoveOrder(0, 2, 0, 0)));
  EXPECT_TRUE(Passes(MoveOrder(1, 1, 0, 0)));
  // A retry list without a popup goes back to the wait at once.
  EXPECT_FALSE(Passes(MoveOrder(0, 1, 20 * 40 + 31, 21 * 40)));
  EXPECT_EQ(State(), kLessonWaiting);
  EXPECT_FALSE(Passes(MoveOrder(0, 1, 20 * 40 - 10, 21 * 40 + 21)));
  EXPECT_TRUE(Passes(MoveOrder(0, 1, 20 * 40 - 10, 21 * 40 + 20)));
  EXPECT_TRUE(R().actionSeen);
  // A second order of the team in the same wait is dropped, others too.
  EXPECT_FALSE(Passes(MoveOrder(0, 1, 20 * 40, 21 * 40)));
  EXPECT_FALSE(Passes(MoveOrder(0, 2, 0, 0)));
  PlayerOrder cease;
  cease.kind = kOrderCeaseFire;
  EXPECT_TRUE(BootCampCheckOrder(&cease));
  BootCampOrderCompleted(&cease);  // no team of the lesson's
  EXPECT_EQ(State(), kLessonWaiting);
  PlayerOrder done;
  SetOrderTeam(&done, TeamAt(0, 1));
  BootCampOrderCompleted(&done);
  // An empty success list: the next lesson, which has no retry steps, so
  // every order passes.
  ASSERT_EQ(State(), kLessonRunningA);
  EXPECT_TRUE(ClickPopup());
  ASSERT_EQ(State(), kLessonWaiting);
  EXPECT_TRUE(Passes(MoveOrder(0, 1, 0, 0)));
  EXPECT_TRUE(Passes(MoveOrder(0, 1, 0, 0)));
  EXPECT_FALSE(R().actionSeen);
  BootCampOrderCompleted(&done);

  // Fire support: 30 pixels from the point are on it, 31 are the retry.
  ASSERT_EQ(State(), kLessonRunningA);
  EXPECT_TRUE(ClickPopup());
  ASSERT_EQ(State(), kLessonWaiting);
  EXPECT_FALSE(BootCampCheckTargetPoint(10 * 40 + 16, 12 * 40 - 15));
  EXPECT_EQ(State(), kLessonRunningRetry);
  EXPECT_TRUE(ClickPopup());
  EXPECT_TRUE(BootCampCheckTargetPoint(10 * 40 + 15, 12 * 40 - 15));
  EXPECT_EQ(State(), kLessonWaiting);
  FinishBootCampLesson();
  EXPECT_EQ(State(), kLessonRunningSuccess);
  EXPECT_TRUE(ClickPopup());

  // The selection of the named team, not another's.
  ASSERT_EQ(State(), kLessonRunningA);
  EXPECT_TRUE(ClickPopup());
  EXPECT_FALSE(BootCampCheckEvent(kLessonEventSelect, TeamAt(0, 2)));
  EXPECT_FALSE(BootCampCheckEvent(kLessonEventSpaceBar, nullptr));
  EXPECT_TRUE(BootCampCheckEvent(kLessonEventSelect, TeamAt(1, 2)));
  EXPECT_TRUE(ClickPopup());

  // The space bar; every key is the lesson's while it runs.
  ASSERT_EQ(State(), kLessonRunningA);
  EXPECT_TRUE(BootCampKey('a'));
  EXPECT_EQ(State(), kLessonRunningA);
  EXPECT_TRUE(ClickPopup());
  EXPECT_TRUE(BootCampKey('a'));
  EXPECT_EQ(State(), kLessonWaiting);
  EXPECT_TRUE(BootCampKey(' '));
  // No closing popup: the battle ends.
  EXPECT_TRUE(BattleEndRequest);
}

TEST_P(LessonRunnerTest, TheTeamsTaskCountsAsDoneAfterItsReadyTurn) {
  struct Case {
    const char* action;
    int ready;  // turns after the task's start; -1 never
  };
  const Case cases[] = {{"SMOKE", 3}, {"FIRE", 1}, {"FR_MV_MARKER", 1}, {"DEFEND", 0}, {"HIDE", 0}, {"MOVE_FAST", -1}};
  std::string script = "x\n";
  for (const Case& c : cases)
    script += std::string("[BEGIN LESSON]\n* t\n* ") + c.action + " 0 2 3 3\n?\n?\n?\n! POPUP 4 10\n* again\n[END LESSON]\n";
  Begin(script);
  TeamControl* control = TeamAt(0, 2)->control;
  TeamControl* other = TeamAt(0, 1)->control;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    ASSERT_EQ(State(), kLessonWaiting);
    Planner.turn = 10;
    control->task.reset(NewWaitTask(control, 50));
    ASSERT_NE(control->task, nullptr);
    const int start = control->task->createdTurn;
    EXPECT_TRUE(Passes(MoveOrder(0, 2, 3 * 40, 3 * 40)));
    EXPECT_FALSE(BootCampCheckTeamAction(other));
    EXPECT_FALSE(BootCampCheckTeamAction(control));  // takes the start
    EXPECT_FALSE(R().actionSeen);
    if (c.ready < 0) {
      Planner.turn = static_cast<int16_t>(start + 10);
      EXPECT_FALSE(BootCampCheckTeamAction(control));
      PlayerOrder done;
      SetOrderTeam(&done, TeamAt(0, 2));
      BootCampOrderCompleted(&done);
      continue;
    }
    Planner.turn = static_cast<int16_t>(start + c.ready);
    EXPECT_FALSE(BootCampCheckTeamAction(control));
    Planner.turn = static_cast<int16_t>(start + c.ready + 1);
    EXPECT_TRUE(BootCampCheckTeamAction(control));
    EXPECT_EQ(control->task->timeLimit, 0);
    EXPECT_FALSE(BootCampCheckTeamAction(control)) << "the ready turn is spent once used";
    PlayerOrder done;
    SetOrderTeam(&done, TeamAt(0, 2));
    BootCampOrderCompleted(&done);
  }
  EXPECT_TRUE(BattleEndRequest);
}

TEST_P(LessonRunnerTest, CuesPlaceArrowsGiveOrdersAndSkipWhatTheBattleLacks) {
  // Bad sides, teams, tiles and slots: each such step is skipped and the
  // good ones run.
  Begin("x\n[BEGIN LESSON]\n* t\n?\n"
        "! ARROW 0 164 2 2\n! ARROW 9 164 3 3\n! ARROW 10 164 1 1\n"
        "! ARROW_TEAM 1 164 0 2\n! ARROW_TEAM 1 164 0 3\n! ARROW_TEAM 2 164 2 0\n"
        "! REMOVE_ARROW 0\n! REMOVE_ARROW 42\n"
        "! ARROW 5 164 1 1\n! ARROW 5 164 1 1\n! ARROW 5 164 1 1\n! ARROW 5 164 1 1\n! ARROW 5 164 1 1\n"
        "! ARROW 5 164 1 1\n! ARROW 5 164 1 1\n! ARROW 5 164 1 1\n! ARROW 5 164 1 1\n"
        "! CENTER_TEAM 3 0\n! CENTER_TEAM 0 99\n"
        "! TEAM_MFAST 0 0 10 11\n! TEAM_SMOKE 0 1 12 13\n! TEAM_HIDE 0 2 4 2\n! TEAM_FIRE 1 0 6 7\n"
        "! TEAM_FIRE 0 5 1 1\n! TEAM_HIDE 2 0 1 1\n! TEAM_MFAST 0 0 999 2\n"
        "! CHANGE_VL_CONTROL 1 7 4\n! CHANGE_VL_CONTROL 5 7 4\n! CHANGE_VL_CONTROL 0 7 999\n"
        "! POPUP 4 10\n* look\n?\n?\n[END LESSON]\n");
  ASSERT_EQ(State(), kLessonRunningA);
  // Slots 1 and 9 are left (0 was removed), then slot 5 takes arrows until
  // the list of ten is full; the arrows sit where placed.
  EXPECT_EQ(R().arrowCount, kLessonArrows);
  EXPECT_EQ(R().arrowSlots, 10);
  EXPECT_EQ(R().arrowTable[0], nullptr);
  ASSERT_NE(R().arrowTable[9], nullptr);
  EXPECT_EQ(R().arrowTable[9]->x, 120);
  EXPECT_EQ(R().arrowTable[9]->kind, kLessonArrowKind);
  EXPECT_EQ(R().arrowTable[9]->depth, kLessonArrowDepth);
  ASSERT_NE(R().arrowTable[1], nullptr);
  int x = 0, y = 0;
  MapLocationToPixels(TeamAt(0, 2)->position.tile, TeamAt(0, 2)->position.subCell, x, y);
  EXPECT_EQ(R().arrowTable[1]->x, x);
  EXPECT_EQ(R().arrowTable[1]->y, y);

  // The demonstration orders, in the queue as the menus would build them.
  struct Want {
    int side, team, kind, task, marker;
  };
  const Want wants[] = {{0, 0, kOrderMoveFast, kOrderTaskMove, 54},
                        {0, 1, kOrderSmoke, kOrderTaskSmoke, 60},
                        {0, 2, kOrderHide, kOrderTaskHide, 59},
                        {1, 0, kOrderFire, kOrderTaskFire, 58}};
  const PlayerOrder* order = FirstPendingOrder();
  for (const Want& w : wants) {
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(order->side, w.side);
    EXPECT_EQ(order->teamIndex, w.team);
    EXPECT_EQ(order->kind, w.kind);
    EXPECT_EQ(order->taskKind, w.task);
    EXPECT_EQ(order->markerCode, w.marker);
    order = order->next;
  }
  EXPECT_EQ(order, nullptr);
  const PlayerOrder* fast = FirstPendingOrder();
  EXPECT_EQ(fast->moveMode, 0);
  EXPECT_EQ(fast->orderCode, 3);
  EXPECT_EQ(fast->targetX, 400);
  EXPECT_EQ(fast->targetY, 440);
  const PlayerOrder* hide = fast->next->next;
  EXPECT_EQ(hide->facing, 4);
  EXPECT_EQ(hide->holdTime, 4);

  // The location's megatile is side 1's alone.
  const auto& marks = Megatiles[static_cast<size_t>(MegatileOfTile(4 * Map.columns + 7))].controlFlag;
  EXPECT_EQ(marks[1], 1);
  EXPECT_EQ(marks[0], 0);

  // The last lesson done, the battle ends; the arrows go with it.
  EXPECT_TRUE(ClickPopup());
  EXPECT_TRUE(BattleEndRequest);
  BootCampTeardown();
  EXPECT_EQ(R().arrowCount, 0);
}

TEST_P(LessonRunnerTest, ListsWithoutPopupsNeverLeaveTheRunnerWaitingOnNothing) {
  Begin("x\n[INTRO]\n* 14 10\n* Hello\n"
        "[BEGIN LESSON]\n* t\n?\n! CENTER 3 3\n?\n?\n[END LESSON]\n"
        "[BEGIN LESSON]\n* t\n* SPACE_BAR\n?\n! ARROW 0 164 1 1\n?\n! CENTER 2 2\n?\n[END LESSON]\n"
        "[BEGIN LESSON]\n* t\n?\n?\n?\n[END LESSON]\n");
  EXPECT_TRUE(BootCampClick(0, 0));
  // The first lesson has no action and no popup; the second waits for the
  // space bar with its arrow up.
  EXPECT_EQ(State(), kLessonWaiting);
  EXPECT_EQ(R().arrowCount, 1);
  EXPECT_FALSE(BootCampClick(100, 100));
  EXPECT_TRUE(BootCampCheckEvent(kLessonEventSpaceBar, nullptr));
  // The rest has nothing to show: the battle ends.
  EXPECT_TRUE(BattleEndRequest);
  EXPECT_EQ(R().arrowCount, 0);
}

TEST_P(LessonRunnerTest, OutsideBootCampEveryHookStandsAside) {
  BootCampTeardown();
  EXPECT_FALSE(BootCampClick(10, 10));
  EXPECT_FALSE(BootCampKey(' '));
  EXPECT_FALSE(IsLessonScrollLocked());
  EXPECT_FALSE(StartBootCampLesson());
  EXPECT_FALSE(LessonExpectsMarkerMove());
  EXPECT_TRUE(BootCampCheckTargetPoint(0, 0));
  EXPECT_TRUE(Passes(MoveOrder(0, 1, 0, 0)));
  EXPECT_EQ(State(), kLessonInactive);
}

INSTANTIATE_TEST_SUITE_P(Formats, LessonRunnerTest, ::testing::Values(false));

}  // namespace lesson_runner_checks
}  // namespace hf4::testing
