#include "tools/lib/hf4_lesson_writer.h"

#include <cstddef>
#include <filesystem>
#include <span>

#include "tools/lib/hf4_adb_writer.h"

namespace demo {
namespace {

// Every lesson holds three separators ('?'), the last one even when its
// retry list is empty: the item after the retry list closes the lesson.
// The first boot camp mission: every action the player can be taught, and
// every cue the lessons can give. Side 0 is the player's; its teams 0 and 1
// stand west of the river, side 1's team 0 east of it.
constexpr const char* kBoot0 = R"(Boot camp mission 0: moving, firing and support
# The first line above is never read.
[DEPLOY]
* 0 0 74 0
* 0 1 87 1
* 1 0 46 0
[INTRO]
* 20 12
* Welcome to boot camp
* This training battle teaches you to command your teams.
* Follow the arrows and do what each lesson asks.
[BEGIN LESSON]
* Moving fast
* MOVE_FAST 0 0 4 6
?
! CENTER_TEAM 0 0
! ARROW_TEAM 0 0 0 0
! ARROW 1 0 4 6
! POPUP 4 12
* Moving fast
* Right-click your team under the arrow, choose
* Move Fast and pick the tile under the second
* arrow.
?
! REMOVE_ARROW 0
! REMOVE_ARROW 1
! POPUP 4 12
* Well done: your team runs to the spot.
?
! POPUP 4 12
* That is not the marked tile. Try again.
[END LESSON]
[BEGIN LESSON]
* Moving
* MOVE 0 1 4 8
?
! TEAM_MFAST 0 0 4 7
! ARROW_TEAM 0 0 0 1
! POPUP 1 12
* Moving
* The first team ran on. Order the second team
* to walk to the hedge.
?
! REMOVE_ARROW 0
! POPUP 1 12
* Good.
?
! POPUP 1 12
* Walk to the hedge, not elsewhere.
[END LESSON]
[BEGIN LESSON]
* Sneaking
* SNEAK 0 0 5 6
?
! ARROW 0 0 5 6
! POPUP 2 12
* Sneaking
* Sneak forward to the marked tile: slow, but
* hard to see.
?
! REMOVE_ARROW 0
! POPUP 2 12
* Your men crawl forward.
?
! POPUP 2 12
* Sneak to the marked tile.
[END LESSON]
[BEGIN LESSON]
* Firing
* FIRE 0 0 10 3
?
! CENTER 10 3
! ARROW_TEAM 0 0 1 0
! TEAM_FIRE 0 1 10 3
! POPUP 3 12
* Firing
* Your second team shows how: order the first
* to fire at the enemy.
?
! REMOVE_ARROW 0
! POPUP 3 12
* Fire!
?
! POPUP 3 12
* Fire at the enemy team.
[END LESSON]
[BEGIN LESSON]
* Fire and move
* FR_MV_MARKER 0 1 6 8
?
! ARROW 0 0 6 8
! POPUP 0 12
* Fire and move
* Move the second team to the marker, firing
* as it goes.
?
! REMOVE_ARROW 0
! POPUP 0 12
* Done.
?
! POPUP 0 12
* To the marker, please.
[END LESSON]
[BEGIN LESSON]
* Smoke
* SMOKE 0 0 7 5
?
! TEAM_SMOKE 0 1 7 6
! POPUP 4 12
* Smoke
* Smoke hides a move. Lay smoke on the marked tile.
?
! POPUP 4 12
* The smoke rises.
?
[END LESSON]
[BEGIN LESSON]
* Defending
* DEFEND 0 0
?
! POPUP 4 12
* Defending
* Order the first team to defend where it stands.
?
! POPUP 4 12
* Your team digs in.
?
[END LESSON]
[BEGIN LESSON]
* Hiding
* HIDE 0 1
?
! TEAM_HIDE 0 0 2 6
! POPUP 4 12
* Hiding
* The first team hid itself. Now hide the second.
?
! POPUP 4 12
* Nobody sees them now.
?
[END LESSON]
[BEGIN LESSON]
* Selecting
* SELECT_TEAM 0 1
?
! POPUP 4 12
* Selecting
* Click the second team to select it.
?
! POPUP 4 12
* Selected.
?
! POPUP 4 12
* That is another team.
[END LESSON]
[BEGIN LESSON]
* Scrolling
* SCROLL_MAP
?
! POPUP 4 12
* Scrolling
* Move the mouse to the screen's edge to scroll
* the map.
?
! POPUP 4 12
* You can see the whole battlefield this way.
?
[END LESSON]
[BEGIN LESSON]
* Pausing
* SPACE_BAR
?
! POPUP 4 12
* Pausing
* Press the space bar to pause the battle.
?
! POPUP 4 12
* Paused.
?
[END LESSON]
[BEGIN LESSON]
* Artillery
* BARRAGE 10 4
?
! BARRAGE_ACTIVE
! ARROW 0 0 10 4
! POPUP 4 12
* Artillery
* A barrage is ready. Call it onto the marked tile.
?
! REMOVE_ARROW 0
! POPUP 4 12
* Shells are on their way.
?
! POPUP 4 12
* Call it onto the marked tile.
[END LESSON]
[BEGIN LESSON]
* Air support
* AIR_STRIKE 10 3
?
! AIR_STRIKE_ACTIVE
! CHANGE_VL_CONTROL 0 10 3
! POPUP 4 12
* Air support
* An air strike is ready. Call it onto the enemy.
?
! POPUP 4 12
* Here come the aircraft.
?
! POPUP 4 12
* Call it onto the enemy team.
[END LESSON]
[BEGIN LESSON]
* Summary
?
! POPUP 4 12
* That is all you need to know to begin.
?
?
[END LESSON]
[OUTTRO]
* 20 12
* Training complete
* You have finished the first boot camp mission.
)";

// A short second mission: one lesson, for the battle group's foot team (team
// 0 is its gun crew, which does not walk). The training enemy waits east of
// the river, out of sight of the lesson's ground: where the battle sets it
// down, four tiles from the player's teams, the two sides fight at once, and
// a player who takes his time over the order finds the battle ended on
// force morale.
constexpr const char* kBoot1 = R"(Boot camp mission 1: taking cover
[DEPLOY]
* 0 1 74 0
* 1 0 59 0
* 1 1 71 0
[INTRO]
* 20 12
* Taking cover
* Cover keeps your men alive.
[BEGIN LESSON]
* Moving to cover
* MOVE 0 1 3 9
?
! ARROW 0 0 3 9
! POPUP 4 12
* Move the team into the woods.
?
! REMOVE_ARROW 0
! POPUP 4 12
* Safe in the trees.
?
! POPUP 4 12
* The woods are under the arrow.
[END LESSON]
[OUTTRO]
* 20 12
* Training complete
* Cover first, then fire.
)";

}  // namespace

std::string DemoLessonScript(int n) { return n == 0 ? kBoot0 : kBoot1; }

bool WriteHf4LessonScripts(const std::string& programFolder) {
  const std::string folder = programFolder + "/Data/Bootcamp";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  for (int n = 0; n < 2; ++n) {
    const std::string text = DemoLessonScript(n);
    if (!WriteDemoFile(folder + "/boot" + std::to_string(n) + ".txt", std::as_bytes(std::span(text)))) return false;
  }
  return true;
}

}  // namespace demo
