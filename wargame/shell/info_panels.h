// The battle's inspector panels: the left panel shows one map element (a
// soldier with the element's view values, or a crew's vehicle), the right
// panel its team and the view's pool counts; the team panel lists the
// computer opponent's view of every team control. Drawn on the display
// port in white on black, one line every 10 pixels.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/video/pixels.h"

namespace hf4 {

struct Soldier;
struct Team;
struct Vehicle;
struct TeamControl;
struct TeamTask;

inline constexpr int kInfoPanelLineHeight = 10;

// What the unit panel prints of a map element; its caller fills it from the
// element, its team and the view's counters.
struct UnitInfo {
  const Soldier* soldier = nullptr;
  const Team* team = nullptr;          // the soldier's team, else the vehicle's
  const Vehicle* teamVehicle = nullptr;  // the team's vehicle, if it has one
  int16_t number = 0;
  int16_t state = 0;
  int32_t x = 0, y = 0;
  bool hasRun = false;  // the element has an animation run
  int16_t runNumber = 0;
  int16_t runFrames[2] = {0, 0};
  float runValues[3] = {0, 0, 0};
  int16_t runSteps[4] = {0, 0, 0, 0};
  int16_t extra = 0;
  int32_t frameCount = 0;
  int32_t frameStepShare = 0;
  int32_t freeViewObjects = 0, freeRuns = 0, freeNodes = 0;
};

// The computer opponent's summary values the team panel's header shows.
struct OpponentSummary {
  int16_t posture = 0;
  int32_t groups = 0;
  int32_t planState = 0;  // 0, 1 or other
  int32_t sums[2][2] = {{0, 0}, {0, 0}};
  int16_t plannerClock = 0;
};

// The two panels' rectangles from the battle view.
void LayoutUnitInfoPanel();
plat::Rect GetLeftInfoPanel();
plat::Rect GetRightInfoPanel();
// Draws the text at the pen; with `advance` the pen goes 10 down to (x, y).
void PrintInfoPanelLine(const char* text, int x, int& y, int advance);
void DrawUnitInfoPopup(const UnitInfo* element);
// Notes the number of team controls; true when it dropped since the last
// note (the team panel is then cleared instead of drawn).
bool NoteTeamControlCount(int count);
// The team panel for the team control of the element's team.
void DrawTeamInfoPopup(const TeamControl* own, const OpponentSummary& summary);
// A text with its "%d" conversions replaced by the values in order ("%%"
// gives "%"); anything else stays as it stands, so a text of any form is
// safe to fill.
std::string FillNumbers(std::string_view text, std::initializer_list<int64_t> values);
// The role label of a team control's role byte, the line of one team
// control (what the team panel draws at x 0, 75, 120, 170, 235 and 320)
// and a task's description.
std::string RoleLabel(int role);
std::string TaskDescription(const TeamTask* task);
std::vector<std::string> TeamControlLineColumns(const TeamControl* control);

}  // namespace hf4
