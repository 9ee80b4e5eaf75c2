/*
 * Drives the scripted lessons as a state machine kept in the single record g_runner. A lesson
 * holds three step lists: A leads in, B follows success and C follows a wrong attempt. RunList
 * carries out steps until a popup is up, then hands control back to the battle; the click that
 * closes the popup reaches AfterPopupClosed, which picks the next list, lesson or wait from the
 * state. In kLessonWaiting the hooks for events, orders and teams judge the player and go to
 * Success or Retry, which lead back into that cycle. BootCampSetup has to run before
 * BeginBootCamp.
 */
#include "wargame/battle_view/lesson_runner.h"

#include <algorithm>
#include <cstdlib>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_view/battle_lifecycle.h"
#include "wargame/battle_view/battle_screen_parts.h"
#include "wargame/battle_view/draw_list.h"
#include "wargame/battle_view/frame_neighbours.h"
#include "wargame/battle_view/map_pixels.h"
#include "wargame/battle_view/order_menus.h"
#include "wargame/battle_view/order_queue.h"
#include "wargame/battle_view/sprite_store.h"
#include "wargame/battle_view/view_centring.h"
#include "wargame/battle_view/view_parts.h"
#include "wargame/battle_view/view_pools.h"
#include "wargame/battle_view/view_surfaces.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/campaign/lesson_script.h"
#include "wargame/combat/offmap_fire.h"
#include "wargame/combat/roster_hooks.h"
#include "wargame/shell/gadgets.h"
#include "wargame/shell/popup_box.h"
#include "wargame/shell/services_battle.h"
#include "wargame/tasks/task_layer.h"
#include "wargame/tasks/team_control.h"
#include "wargame/tasks/team_tasks.h"

namespace hf4 {

namespace {

constexpr int kLessonSenderText = 30945;
// An order, a fire-support aim: this far (the sum of the axis distances,
// in map pixels) from the lesson's point still counts as on it.
constexpr int kLessonPointSlack = 30;
// The SCROLL_MAP lesson is done on this scroll step.
constexpr int kLessonScrollSteps = 40;
// Lies past the last lesson row of the order menu, so in BootCampFilterOrderMenu it matches no row
// and all of them end up disabled.
constexpr int kNoAllowedRow = 100;
constexpr int kOrderMenuLessonRows = 7;

LessonRunner g_runner;

// The team the script names, when the battle has it.
Team* ScriptTeam(int side, int index) {
  if (side != 0 && side != 1) return nullptr;
  BattleSide& roster = Sides[static_cast<size_t>(side)];
  // The count is capped by the array's size, so a larger teamCount cannot lead past the roster.
  const int count = std::min<int>(roster.teamCount, static_cast<int>(roster.teams.size()));
  if (index < 0 || index >= count) return nullptr;
  return &roster.teams[static_cast<size_t>(index)];
}

// Column and row are tested apart from the index because a column past the right edge can still
// give a valid index: on a map 20 columns wide, column 21 of row 0 is index 21, which is column 1
// of row 1.
bool ScriptTileOnMap(int column, int row) {
  return column >= 0 && row >= 0 && column < Map.columns && row < Map.rows &&
         row * Map.columns + column < Map.tileCount;
}

// A tile is 40 map pixels wide and high. For column 10, row 5 the point is 400, 200: a target at
// 415, 210 is 25 away and counts, one at 420, 215 is 35 away and does not.
bool NearLessonPoint(int x, int y, int column, int row) {
  return std::abs(x - column * 40) + std::abs(y - row * 40) <= kLessonPointSlack;
}

void RedrawView() { UpdateAndDrawBattleView(true, true); }

void RaiseBattleEnd() { RequestBattleEnd(); }

// The animation runs are cleared first, so that none stay attached to an object that has gone back
// to the pool.
void ReleaseArrow(ViewObject* arrow) {
  ClearRuns(arrow, 1);
  ReleaseViewObject(arrow);
}

void RemoveArrows() {
  LessonRunner& r = g_runner;
  for (int i = 0; i < r.arrowCount; ++i) ReleaseArrow(r.arrows[static_cast<size_t>(i)]);
  r.arrows.fill(nullptr);
  r.arrowCount = 0;
  r.arrowTable.fill(nullptr);
  r.arrowSlots = 0;
}

// arg1 is the arrow's slot and arg2 its facing. For cue 1, arg3 and arg4 are a column and row; for
// cue 2 they are a side and team index, and the arrow goes to where that team stands now. It does
// not follow the team afterwards.
void PlaceArrow(const LessonStep& step) {
  LessonRunner& r = g_runner;
  // A slot outside the table or an eleventh arrow is a script fault: the
  // step is skipped.
  if (step.arg1 < 0 || step.arg1 >= kLessonArrows || r.arrowCount >= kLessonArrows) return;
  int x = step.arg3 * 40, y = step.arg4 * 40;
  if (step.cue == 2) {
    const Team* team = ScriptTeam(step.arg3, step.arg4);
    if (team == nullptr || team->position.tile < 0 || team->position.tile >= Map.tileCount) return;
    MapLocationToPixels(team->position.tile, team->position.subCell, x, y);
  }
  ViewObject* arrow = TakeViewObject();
  if (arrow == nullptr) return;
  // An arrow is entered twice: in the dense list, which drawing and releasing walk, and in the
  // slot table, by which a later step names it. Both entries must be dropped together when it is
  // released.
  r.arrows[static_cast<size_t>(r.arrowCount++)] = arrow;
  r.arrowTable[static_cast<size_t>(step.arg1)] = arrow;
  r.arrowSlots = std::max(r.arrowSlots, step.arg1 + 1);
  AnimationRun* run = NewAnimationRun(kTerrainSpriteSlot, kLessonArrowAnimation);
  run->facing = static_cast<uint8_t>(step.arg2);
  AppendRun(arrow, run, 1);
  arrow->kind = kLessonArrowKind;
  arrow->spriteSet = kTerrainSpriteSlot;
  arrow->depth = kLessonArrowDepth;
  arrow->x = x;
  arrow->y = y;
  AdvanceViewObject(arrow);
}

// Removes the arrow a script step names by slot. An empty slot, or an arrow that is no longer in
// the dense list, is left alone, so that nothing is released twice.
void RemoveArrow(int slot) {
  LessonRunner& r = g_runner;
  if (slot < 0 || slot >= r.arrowSlots) return;
  ViewObject* arrow = r.arrowTable[static_cast<size_t>(slot)];
  auto end = r.arrows.begin() + r.arrowCount;
  auto found = std::find(r.arrows.begin(), end, arrow);
  if (arrow == nullptr || found == end) return;
  ReleaseArrow(arrow);
  // Closes the gap so that the first arrowCount entries stay filled: A, B, C without B becomes A,
  // C, null with a count of 2.
  std::move(found + 1, end, found);
  r.arrows[static_cast<size_t>(--r.arrowCount)] = nullptr;
  r.arrowTable[static_cast<size_t>(slot)] = nullptr;
}

void ShowStepPopup(const LessonStep& step) {
  LessonRunner& r = g_runner;
  plat::Rect anchor = r.corners[0];
  if (step.placement >= 0 && step.placement < 4) anchor = r.corners[static_cast<size_t>(step.placement)];
  LessonStep placed = step;
  // A corner outside 0-3 centres the box as corner 4 does.
  if (step.placement < 0 || step.placement > 3) placed.placement = kLessonPlacementCentred;
  plat::Rect rect = anchor;
  // The anchor is a bare point, so the rectangle is passed by address for the popup code to fill
  // in. What comes back is kept, since BootCampClick accepts only clicks inside it.
  ShowLessonStepPopup(placed, &rect);
  r.stepPopupRect = rect;
  r.stepPopupShown = true;
  // Keeps the address of the step, not a copy, so the step must outlive the popup. Later popups
  // leave it as it is until a click or a new lesson clears it.
  if (r.firstPopupStep == nullptr) r.firstPopupStep = &step;
}

// Carries out cues 7 to 10 by building a real order and putting it in the order queue. The tile is
// given in map pixels: column 12, row 7 becomes 480, 280. Task kind, order kind and marker belong
// together and are set before the order is queued.
void QueueDemonstrationOrder(const LessonStep& step) {
  Team* team = ScriptTeam(step.arg1, step.arg2);
  if (team == nullptr || !ScriptTileOnMap(step.arg3, step.arg4)) return;
  PlayerOrder* order = SetOrderTeam(NewOrderRecord(), team);
  if (order == nullptr) return;
  SetOrderTargetPoint(order, step.arg3 * 40, step.arg4 * 40);
  switch (step.cue) {
    case 7:
      SetOrderTaskKind(order, kOrderTaskFire);
      order->kind = kOrderFire;
      SetOrderMarker(order, TeamHasPlaceFireWeapon(team) ? 57 : 58);
      break;
    case 8:
      SetOrderTaskKind(order, kOrderTaskMove);
      order->kind = kOrderMoveFast;
      SetOrderMarker(order, 54);
      SetOrderCode(order, 3);
      SetOrderMoveMode(order, 0);
      break;
    case 9:
      SetOrderTaskKind(order, kOrderTaskSmoke);
      order->kind = kOrderSmoke;
      SetOrderMarker(order, 60);
      break;
    default:
      SetOrderTaskKind(order, kOrderTaskHide);
      order->kind = kOrderHide;
      SetOrderMarker(order, 59);
      order->facing = static_cast<uint8_t>(step.arg3);
      order->holdTime = static_cast<int16_t>(step.arg3);
      break;
  }
  QueueOrder(order);
}

void ChangeLocationControl(const LessonStep& step) {
  if ((step.arg1 != 0 && step.arg1 != 1) || !ScriptTileOnMap(step.arg2, step.arg3)) return;
  const int megatile = MegatileOfTile(step.arg3 * Map.columns + step.arg2);
  if (megatile < 0 || megatile >= static_cast<int>(Megatiles.size())) return;
  auto& marks = Megatiles[static_cast<size_t>(megatile)].controlFlag;
  // One side's mark is set and the other's cleared in the same step, so the location does not
  // count for both sides when the tally below runs.
  marks[static_cast<size_t>(step.arg1)] = 1;
  marks[static_cast<size_t>(1 - step.arg1)] = 0;
  int32_t side0 = 0, side1 = 0;
  TallyVictoryLocations(CurrentOperation(), 1, side0, side1);
}

// Runs a list on from its position: the steps up to its next popup, which
// is shown after the view was drawn. False when the list ended without one.
bool RunList(int base, int32_t count, int32_t& pos) {
  while (pos < count) {
    const LessonStep& step = g_runner.lesson.steps[static_cast<size_t>(base + pos)];
    // The position moves on before the step runs, so the next call resumes behind the popup. With
    // arrow, centring, popup, arrow, popup, the first call stops at position 3 and the second at
    // 5.
    ++pos;
    if (step.cue != 3) {
      ExecuteLessonStep(step);
      continue;
    }
    // Drawn before the popup opens, so that the arrows and view changes of the steps just run are
    // already visible behind it.
    RedrawView();
    ExecuteLessonStep(step);
    return true;
  }
  return false;
}

// The three lists share one step array, each from its own base, and each keeps its own position.
bool RunListA() { return RunList(0, g_runner.lesson.countA, g_runner.posA); }
bool RunListB() { return RunList(kLessonSuccessBase, g_runner.lesson.countB, g_runner.posB); }
bool RunListC() { return RunList(kLessonRetryBase, g_runner.lesson.countC, g_runner.posC); }

bool ReadLesson() {
  LessonRunner& r = g_runner;
  if (!CurrentLessonScript().ReadNextLesson(r.lesson)) return false;
  r.posA = r.posB = r.posC = 0;
  // The pointer may refer to a step of the lesson that was just overwritten.
  r.firstPopupStep = nullptr;
  return true;
}

// The next lesson, else the closing popup, else the end of the battle.
// False when the new lesson's list A ended without a popup.
bool NextLesson() {
  LessonRunner& r = g_runner;
  if (ReadLesson()) {
    // Set before the list runs: if the list ends without a popup, AfterPopupClosed loops again and
    // must find the new lesson's state, not the old one.
    r.state = kLessonRunningA;
    RemoveArrows();
    return RunListA();
  }
  if (CurrentLessonScript().ReadIntroOrOutro(r.popup, true)) {
    RedrawView();
    RemoveArrows();
    r.sectionPopupShown = true;
    r.state = kLessonOutroShown;
    ShowLessonTitlePopup(r.popup);
    return true;
  }
  RaiseBattleEnd();
  return true;
}

void StartWaiting() {
  LessonRunner& r = g_runner;
  r.state = kLessonWaiting;
  ContinueBattleClock();
}

// What closing a popup leads to in each state. A list that ends without a
// popup goes on at once as if its popup had been closed, so the runner
// never waits on a popup that is not shown.
void AfterPopupClosed() {
  LessonRunner& r = g_runner;
  for (;;) {
    // Stays true when a popup is up, the player is to act or the battle is ending. It turns false
    // only when a list ran out without a popup, and then the loop handles the state once more.
    bool waiting = true;
    switch (r.state) {
      case kLessonIntroShown:
        r.sectionPopupShown = false;
        waiting = NextLesson();
        break;
      case kLessonOutroShown:
        r.sectionPopupShown = false;
        RaiseBattleEnd();
        break;
      case kLessonRunningA:
        if (r.posA < r.lesson.countA) {
          waiting = RunListA();
        } else if (r.lesson.action != kActionNone) {
          // List A is finished and the lesson asks for an action, so progress left from the lesson
          // before is wiped before the player's input starts to count.
          r.scrollCount = 0;
          r.orderAccepted = false;
          r.actionSeen = false;
          r.readyTurn = -1;
          StartWaiting();
        } else {
          waiting = NextLesson();
        }
        break;
      case kLessonRunningSuccess:
        waiting = r.posB < r.lesson.countB ? RunListB() : NextLesson();
        break;
      case kLessonRunningRetry:
        if (r.posC < r.lesson.countC) {
          waiting = RunListC();
        } else {
          RedrawView();
          StartWaiting();
          // Rewound so that the next wrong attempt plays list C from its start.
          r.posC = 0;
        }
        break;
      case kLessonReplaying: {
        // Only the popups are shown again: the steps between them are not
        // run a second time.
        const int32_t count = r.lesson.countA;
        while (r.posA < count && r.lesson.steps[static_cast<size_t>(r.posA)].cue != 3) ++r.posA;
        if (r.posA < count) {
          ExecuteLessonStep(r.lesson.steps[static_cast<size_t>(r.posA++)]);
        } else {
          // A replay leaves the scroll count and the order flags alone, so what the player had
          // already done in this lesson still counts.
          RedrawView();
          StartWaiting();
        }
        break;
      }
      default:
        break;
    }
    if (waiting) return;
  }
}

void Success() {
  LessonRunner& r = g_runner;
  // Leaving kLessonWaiting first makes Waiting() false, so hooks called while the success steps
  // run cannot finish the lesson a second time.
  r.state = kLessonRunningSuccess;
  r.readyTurn = -1;
  RemoveArrows();
  RefreshLessonArrows();
  RedrawView();
  if (!RunListB()) AfterPopupClosed();
}

// Plays list C and then returns to waiting for the same action. With an empty list C, RunListC
// shows nothing and AfterPopupClosed goes straight back to waiting.
void Retry() {
  LessonRunner& r = g_runner;
  r.state = kLessonRunningRetry;
  const bool shown = RunListC();
  r.actionSeen = false;
  if (!shown) AfterPopupClosed();
}

// The gate in front of the hooks that judge the player: input counts only between the end of list
// A and the lesson's success, and not while a retry or replay is on.
bool Waiting() { return g_runner.active && g_runner.state == kLessonWaiting; }

bool IsExpectedTeam(int side, int index) {
  return side == g_runner.lesson.actionArg1 && index == g_runner.lesson.actionArg2;
}

}  // namespace

const LessonRunner& GetLessonRunner() { return g_runner; }

void BootCampSetup() {
  LessonRunner& r = g_runner;
  const plat::Rect view = GetViewGeometry().view;
  // Clockwise from the top left, each a rectangle without size. With a view from 0, 0 to 800, 600
  // the third one is the point 396, 456.
  r.corners = {plat::Rect{view.left + 1, view.top + 1, view.left + 1, view.top + 1},
               plat::Rect{view.right - 404, view.top + 1, view.right - 404, view.top + 1},
               plat::Rect{view.right - 404, view.bottom - 144, view.right - 404, view.bottom - 144},
               plat::Rect{view.left + 1, view.bottom - 144, view.left + 1, view.bottom - 144}};
  r.active = true;
  r.started = false;
  r.state = kLessonInactive;
  r.lesson = Lesson{};
  r.posA = r.posB = r.posC = 0;
  r.sectionPopupShown = r.stepPopupShown = false;
  r.firstPopupStep = nullptr;
  // The view's pools are new with each battle: nothing is released.
  r.arrows.fill(nullptr);
  r.arrowCount = 0;
  r.arrowTable.fill(nullptr);
  r.arrowSlots = 0;
  r.orderAccepted = r.actionSeen = false;
  r.readyTurn = -1;
  r.scrollCount = 0;
  OpenLessonFileAndDeploy();
}

void BeginBootCamp() {
  LessonRunner& r = g_runner;
  // Only the first call after BootCampSetup starts the script; later ones return here.
  if (!r.active || r.started) return;
  r.started = true;
  if (CurrentLessonScript().ReadIntroOrOutro(r.popup, false)) {
    RemoveArrows();
    r.state = kLessonIntroShown;
    r.sectionPopupShown = true;
    ShowLessonTitlePopup(r.popup);
  } else {
    // No introduction: the first lesson at once, or the end.
    r.state = kLessonIntroShown;
    AfterPopupClosed();
  }
  PostSystemLogMessage(kLessonSenderText, kLessonSenderText);
}

void BootCampTeardown() {
  LessonRunner& r = g_runner;
  if (!r.active) return;
  r.active = false;
  r.state = kLessonInactive;
  r.sectionPopupShown = r.stepPopupShown = false;
  r.firstPopupStep = nullptr;
  // Hands the arrows back to the view's pool, so the pool must still exist at this point.
  RemoveArrows();
  CloseLessonFile();
}

bool BootCampClick(int x, int y) {
  LessonRunner& r = g_runner;
  if (!r.active) return false;
  // A title popup closes on a click anywhere, a step popup only on a click inside its box. The
  // flag is cleared before AfterPopupClosed, which may put up the next popup and set it again.
  if (r.sectionPopupShown) {
    ClosePopupBox();
    r.sectionPopupShown = false;
  } else if (r.stepPopupShown && r.stepPopupRect.Contains(x, y)) {
    ClosePopupBox();
    r.stepPopupShown = false;
    r.firstPopupStep = nullptr;
  } else {
    // With no popup hit, the click is swallowed unless the player is meant to act; then it goes on
    // to the battle.
    return r.state != kLessonWaiting;
  }
  AfterPopupClosed();
  return true;
}

// Takes all keys while the boot camp is active, including those that do nothing here.
bool BootCampKey(uint32_t key) {
  if (!g_runner.active) return false;
  if (key == ' ') BootCampCheckEvent(kLessonEventSpaceBar, nullptr);
  return true;
}

bool BootCampCheckEvent(int kind, const Team* team) {
  LessonRunner& r = g_runner;
  if (!Waiting()) return false;
  bool success = false;
  switch (kind) {
    case kLessonEventSelect:
      success = r.lesson.action == kActionSelectTeam && team != nullptr && IsExpectedTeam(team->side, team->index);
      break;
    case kLessonEventScroll:
      // Counted before the comparison, so steps 1 to 39 give false and the 40th completes the
      // lesson.
      if (r.lesson.action == kActionScrollMap) success = ++r.scrollCount >= kLessonScrollSteps;
      break;
    case kLessonEventSpaceBar:
      success = r.lesson.action == kActionSpaceBar;
      break;
    default:
      break;
  }
  if (success) Success();
  return success;
}

bool BootCampCheckOrder(PlayerOrder* order) {
  LessonRunner& r = g_runner;
  // True lets the order through, false refuses it. Cease-fire orders pass at any time, and outside
  // the waiting state nothing is checked.
  if (order == nullptr || order->kind == kOrderCeaseFire || !Waiting()) return true;
  // One order per lesson: once it has been accepted, further ones are refused until the next
  // lesson resets the flag.
  if (r.orderAccepted) return false;
  if (r.lesson.countC == 0 || !IsExpectedTeam(order->side, order->teamIndex)) return true;
  // The codes from kActionMoveFast to kActionSmoke need a target near the lesson's point. Defend
  // and hide lie above that range and are accepted wherever they aim.
  if (r.lesson.action >= kActionMoveFast && r.lesson.action <= kActionSmoke &&
      !NearLessonPoint(order->targetX, order->targetY, r.lesson.actionArg3, r.lesson.actionArg4)) {
    Retry();
    return false;
  }
  r.actionSeen = true;
  r.orderAccepted = true;
  return true;
}

bool BootCampCheckTeamAction(TeamControl* team) {
  LessonRunner& r = g_runner;
  if (!Waiting() || team == nullptr || team->side != r.lesson.actionArg1 || team->id != r.lesson.actionArg2)
    return false;
  TeamTask* task = team->task.get();
  // The first call after an accepted order only sets the turn to wait for. For a task created on
  // turn 12, fire gives 13, smoke 15 and hide 12; the test below needs a later turn, so they end
  // from turns 14, 16 and 13 on.
  if (r.actionSeen) {
    r.actionSeen = false;
    const int start = task != nullptr ? task->createdTurn : PlannerTurn();
    switch (r.lesson.action) {
      case kActionFire:
      case kActionMarkerMove: r.readyTurn = static_cast<int16_t>(start + 1); break;
      case kActionSmoke: r.readyTurn = static_cast<int16_t>(start + 3); break;
      case kActionDefend:
      case kActionHide: r.readyTurn = static_cast<int16_t>(start); break;
      // Plain movement gets no turn here, so its lesson ends when the order itself is reported
      // complete.
      default: r.readyTurn = -1; break;
    }
    return false;
  }
  if (r.readyTurn == -1 || PlannerTurn() <= r.readyTurn || task == nullptr) return false;
  // The planner finishes the task as carried out; its order's report leads
  // to BootCampOrderCompleted. The turn is spent so that a later lesson of
  // the same team waits for its own.
  task->timeLimit = 0;
  r.readyTurn = -1;
  return true;
}

// Side and team index decide; the order's kind and target are not compared again here.
void BootCampOrderCompleted(PlayerOrder* order) {
  if (order == nullptr || !Waiting() || !IsExpectedTeam(order->side, order->teamIndex)) return;
  Success();
}

// For a fire-support aim the lesson's first two arguments are a column and row, whereas
// IsExpectedTeam reads the same two fields as side and team index.
bool BootCampCheckTargetPoint(int x, int y) {
  LessonRunner& r = g_runner;
  if (!Waiting()) return true;
  if (NearLessonPoint(x, y, r.lesson.actionArg1, r.lesson.actionArg2)) return true;
  Retry();
  return false;
}

void FinishBootCampLesson() {
  if (Waiting()) Success();
}

void BootCampFilterOrderMenu(Gadget* menu, const Team* team) {
  LessonRunner& r = g_runner;
  if (!r.active || menu == nullptr) return;
  int allowed = kNoAllowedRow;
  if (r.state == kLessonWaiting && !r.orderAccepted && team != nullptr && IsExpectedTeam(team->side, team->index)) {
    switch (r.lesson.action) {
      case kActionMoveFast: allowed = 1; break;
      // Rows do not follow the action codes: kActionMoveFast is code 1 and row 1, but kActionMove
      // is code 2 and row 0.
      case kActionMove: allowed = 0; break;
      case kActionSneak: allowed = 2; break;
      case kActionFire: allowed = 3; break;
      case kActionSmoke: allowed = 4; break;
      case kActionDefend: allowed = 5; break;
      case kActionHide: allowed = 6; break;
      default: break;
    }
  }
  for (int row = 0; row < kOrderMenuLessonRows; ++row) EnableMenuRow(menu, row, row == allowed);
}

void RefreshLessonArrows() {
  const LessonRunner& r = g_runner;
  for (int i = 0; i < r.arrowCount; ++i) QueueViewObject(r.arrows[static_cast<size_t>(i)]);
}

// Asking has an effect: while a scroll lesson waits, each call counts as one scroll step. It
// returns true on the step that completes the lesson.
bool IsLessonScrollLocked() { return BootCampCheckEvent(kLessonEventScroll, nullptr); }

bool LessonRunnerActive() { return g_runner.active; }

bool LessonExpectsMarkerMove() { return g_runner.active && g_runner.lesson.action == kActionMarkerMove; }

// Shows the popups of list A again, and only from the waiting state. AfterPopupClosed finds the
// first popup from position 0 and returns to waiting after the last.
bool StartBootCampLesson() {
  LessonRunner& r = g_runner;
  if (!Waiting()) return false;
  r.state = kLessonReplaying;
  r.posA = 0;
  AfterPopupClosed();
  return true;
}

// Cues without a case are skipped. Cue 3 only puts the popup up; stopping the list there is left
// to the caller.
void ExecuteLessonStep(const LessonStep& step) {
  switch (step.cue) {
    case 1:
    case 2: PlaceArrow(step); break;
    case 3: ShowStepPopup(step); break;
    case 4: CenterViewOnLocation(step.arg1, step.arg2, 5); break;
    case 5:
      if (const Team* team = ScriptTeam(step.arg1, step.arg2)) CenterViewOnTeam(team);
      break;
    case 6: RemoveArrow(step.arg1); break;
    case 7:
    case 8:
    case 9:
    case 10: QueueDemonstrationOrder(step); break;
    case 11: CallInBarrage(0); break;
    case 12: CallInAirStrike(0); break;
    case 13: ChangeLocationControl(step); break;
    default: break;
  }
}

}  // namespace hf4
