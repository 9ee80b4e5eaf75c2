// The boot camp's lesson runner: in a boot camp battle it shows the
// introduction, runs each lesson's introduction steps (arrows, view
// centring, demonstration orders, popups), waits for the player's action,
// checks each order, click, key, selection and map scroll against what the
// lesson expects, runs the success or retry steps and ends the battle after
// the last lesson. Its hooks sit in the battle's set-up, frame tick, mouse,
// key and menu handlers, the order queue, the task layer and the battle
// tick; outside boot camp each does nothing. The set-up, tick and teardown
// hooks and the order checks are declared with the battle screen's parts
// (battle_screen_parts.h), the target-point check and the menu filter with
// the frame's neighbours (frame_neighbours.h), the arrows with the view's
// parts (view_parts.h) and the menu command with the shell's battle
// services (services_battle.h).
#pragma once

#include <array>
#include <cstdint>

#include "platform/video/pixels.h"
#include "wargame/battle_view/lesson_records.h"

namespace hf4 {

struct Team;
struct TeamControl;
struct ViewObject;

enum LessonRunnerState : int {
  kLessonInactive = 0,
  kLessonIntroShown = 1,
  kLessonOutroShown = 2,
  kLessonRunningA = 3,
  kLessonRunningSuccess = 4,
  kLessonRunningRetry = 5,
  kLessonWaiting = 6,
  kLessonReplaying = 7,
};

// What the player must do (the lesson's action codes).
enum LessonAction : int {
  kActionNone = 0, kActionMoveFast = 1, kActionMove = 2, kActionSneak = 3, kActionFire = 4,
  kActionMarkerMove = 5, kActionSmoke = 6, kActionDefend = 7, kActionHide = 8, kActionSelectTeam = 9,
  kActionScrollMap = 10, kActionSpaceBar = 11, kActionBarrage = 12, kActionAirStrike = 13,
};

// The events BootCampCheckEvent weighs.
inline constexpr int kLessonEventSelect = 0;
inline constexpr int kLessonEventScroll = 1;
inline constexpr int kLessonEventSpaceBar = 5;

inline constexpr int kLessonArrows = 10;
// The arrow's animation in the terrain sprite file.
inline constexpr int kLessonArrowAnimation = 164;
inline constexpr int kLessonArrowKind = 3;
inline constexpr int kLessonArrowDepth = 9;

struct LessonRunner {
  bool active = false;
  bool started = false;
  int state = kLessonInactive;
  Lesson lesson;
  int32_t posA = 0, posB = 0, posC = 0;
  LessonPopupText popup;
  bool sectionPopupShown = false;
  bool stepPopupShown = false;
  plat::Rect stepPopupRect;
  const LessonStep* firstPopupStep = nullptr;
  std::array<plat::Rect, 4> corners{};  // top-left anchors of the step popups
  std::array<ViewObject*, kLessonArrows> arrows{};
  int arrowCount = 0;
  // Slot -> arrow; slots run 0-9 and `arrowSlots` is the highest used + 1.
  std::array<ViewObject*, kLessonArrows> arrowTable{};
  int arrowSlots = 0;
  bool orderAccepted = false;
  bool actionSeen = false;
  int16_t readyTurn = -1;
  int scrollCount = 0;
};
const LessonRunner& GetLessonRunner();

// The view's click (true when the runner takes it), a key (true when
// taken), an event of the player (true when it is the lesson's success).
bool BootCampClick(int x, int y);
bool BootCampKey(uint32_t key);
bool BootCampCheckEvent(int kind, const Team* team);
// The planner's review of a team: true when the team's current task counts
// as carried out (its time limit is then 0).
bool BootCampCheckTeamAction(TeamControl* team);
// The fire support the lesson made available has landed.
void FinishBootCampLesson();
bool LessonExpectsMarkerMove();
// A boot camp battle's runner is set up.
bool LessonRunnerActive();
// One step of a lesson, whatever list it comes from.
void ExecuteLessonStep(const LessonStep& step);

}  // namespace hf4
