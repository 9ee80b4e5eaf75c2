// Least bodies of the battle screen's other parts that the frame, panels and
// picking call, each until its own part is built.
#include "wargame/battle_view/frame_neighbours.h"

#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_view/display_rules.h"
#include "wargame/tasks/team_control.h"

namespace hf4 {

namespace {
bool g_lastPressRight = false;
}  // namespace

void SetLastPressWasRight(bool right) { g_lastPressRight = right; }
bool LastPressWasRight() { return g_lastPressRight; }
// Stand-in: no map panels yet; nothing lies under the cursor outside the view.
ViewObject* MapPanelObjectAt(int, int) { return nullptr; }
bool TeamHasMoveTask(const Team* team) {
  return team != nullptr && team->control != nullptr && TeamControl_GetMoveTask(team->control) != nullptr;
}

}  // namespace hf4
