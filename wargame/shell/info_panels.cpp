/*
 * Draws the battle's text panels from resource strings and words the roles, tasks and team
 * controls shown in them. LayoutUnitInfoPanel has to set the two rectangles before either popup
 * draws, since both take their positions from these globals. Each popup makes the display port
 * current, opens its DC, prints its lines and closes the DC again. FillNumbers puts numbers into
 * the texts, while TeamControlLineColumns and TaskDescription build strings without drawing. The
 * last team control count is kept between calls, so that a fall in number clears the team panel
 * instead of redrawing it.
 */
#include "wargame/shell/info_panels.h"

#include "wargame/Tools/TBX_Resource.h"
#include "wargame/Tools/qdPenBrush.h"
#include "wargame/Tools/qdText.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/unit_ratings.h"
#include "wargame/shell/colour_index.h"
#include "wargame/shell/gadget_port.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/text_primitives.h"
#include "wargame/tasks/team_control.h"
#include "wargame/tasks/team_tasks.h"

namespace hf4 {

namespace {

// The popups do not recompute these, so a changed battle view needs a new LayoutUnitInfoPanel
// call.
plat::Rect g_left, g_right;
int g_lastControlCount = 0;

std::string Text(uint32_t id) { return GetResString(id); }
std::string Fill(uint32_t id, std::initializer_list<int64_t> values) { return FillNumbers(GetResString(id), values); }

// White on black, font 1 at size 9, plain, opaque.
void UsePanelText() {
  qd_SetFont(1, 9, 0);
  SetTextColorIndex(255);
  SetBackColorIndex(0);
  qd_TextMode(0);
}

// A label and its value on a new line at x.
void PanelLine(int x, int& y, const std::string& label, const std::string& value) {
  // y moves before drawing and is the caller's own variable, so it names the line last drawn: from
  // top + 12 the next line lands at top + 22. The value has no position of its own and continues
  // where the label left the pen.
  y += kInfoPanelLineHeight;
  qd_MoveTo(x, y);
  DrawTextAtPen(label.c_str());
  DrawTextAtPen(value.c_str());
}

// A missing position prints as -1 for each of the three values.
std::string CellText(uint32_t id, const GridPos* position) {
  return position != nullptr ? Fill(id, {position->column, position->row, position->subPosition}) : Fill(id, {-1, -1, -1});
}

void DrawControlLine(const TeamControl* control, int x, int y) {
  const std::vector<std::string> columns = TeamControlLineColumns(control);
  // One offset for each column, in the order TeamControlLineColumns pushes them. The loop stops at
  // the shorter of the two lists, so a seventh column would need an offset here to be drawn, and a
  // null control, having no columns, draws nothing.
  const int at[] = {0, 75, 120, 170, 235, 320};
  for (size_t i = 0; i < columns.size() && i < std::size(at); ++i)
    DrawTextPlain(columns[i].c_str(), x + at[i], y, 255);
}

void ClearTeamPanel(DrawPort* port) {
  plat::Rect r = g_left;
  // Widened on a copy, so that text running up to 400 past the left panel's edge is cleared too
  // while g_left keeps its size.
  r.right += 400;
  FillRectIndexOpen(r, 0, nullptr);
  SetTextColorIndex(0);
  qd_FrameRect(r);
  qd_MoveTo(r.left, r.top);
  qd_LineTo(r.right, r.top);
  (void)port;
}

}  // namespace

// Goes through the text once and does not look again at what it has put in. With the values 5 and
// 7, "%d/%d %d%%" gives "5/7 %d%": the third conversion finds no value left and is copied as it
// stands. Surplus values are dropped.
std::string FillNumbers(std::string_view text, std::initializer_list<int64_t> values) {
  std::string out;
  auto next = values.begin();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size()) {
      if (text[i + 1] == '%') {
        out += '%';
        ++i;
        continue;
      }
      if (text[i + 1] == 'd' && next != values.end()) {
        out += std::to_string(*next++);
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

void LayoutUnitInfoPanel() {
  const plat::Rect view = GetBattleViewRect();
  const int top = GetBattleBarTop();
  // The panels meet at view.right / 2: a view from 0 to 640 gives 0 to 320 and 320 to 640.
  g_left = {view.left, top, view.right / 2, view.bottom};
  g_right = {view.right / 2, top, view.right, view.bottom};
}
plat::Rect GetLeftInfoPanel() { return g_left; }
plat::Rect GetRightInfoPanel() { return g_right; }

// Draws first and moves afterwards, the reverse of PanelLine, so y then names the line still to be
// written. With advance 0, y stays and further text continues the same line.
void PrintInfoPanelLine(const char* text, int x, int& y, int advance) {
  DrawTextAtPen(text);
  if (!advance) return;
  y += kInfoPanelLineHeight;
  qd_MoveTo(x, y);
}

void DrawUnitInfoPopup(const UnitInfo* e) {
  // The team is required because the right panel prints it; a missing soldier merely drops the
  // soldier's own lines.
  if (e == nullptr || e->team == nullptr) return;
  DrawPort* display = GetDisplayPort();
  if (display == nullptr) return;
  ScopedCurrentPort current(display);
  // After this succeeds there must be no return before qd_ClosePortDC.
  if (!qd_OpenPortDC()) return;
  // A vehicle-borne team whose vehicle pointer is null falls to the other branch.
  if (IsVehicleBorne(*e->team) && e->teamVehicle != nullptr) {
    qd_ForeColor(33);
    qd_BackColor(30);
    qd_SetFont(1, 9, 0);
    qd_TextMode(0);
    int x = g_left.left + 5, y = g_left.top + 12;
    qd_MoveTo(x, y);
    WriteVehicleInspectorLines(e->teamVehicle, x, y);
  } else {
    UsePanelText();
    int x = g_left.left + 5, y = g_left.top + 12;
    qd_MoveTo(x, y);
    if (e->soldier != nullptr) WriteSoldierInspectorLines(e->soldier, x, y);
    PanelLine(x, y, Text(30969), Fill(30970, {e->number}));
    PanelLine(x, y, Text(30971), Fill(30972, {e->state}));
    PanelLine(x, y, Text(30973), Fill(30974, {e->x, e->y}));
    // The run lines are drawn even without a run, with a fixed text as their value, so the lines
    // below keep their places.
    PanelLine(x, y, Text(30975),
              e->hasRun ? Fill(30976, {e->runNumber}) + Fill(30977, {e->runFrames[0], e->runFrames[1]}) : Text(30978));
    // The casts drop the fraction, because Fill takes whole numbers: 2.9 prints as 2.
    PanelLine(x, y, Text(30979),
              e->hasRun ? Fill(30980, {static_cast<int64_t>(e->runValues[0]), static_cast<int64_t>(e->runValues[1]),
                                       static_cast<int64_t>(e->runValues[2])})
                        : Text(30981));
    PanelLine(x, y, Text(30982),
              e->hasRun ? Fill(30983, {e->runSteps[0], e->runSteps[1], e->runSteps[2], e->runSteps[3]}) : Text(30985));
    PanelLine(x, y, Text(30986), Fill(30987, {e->extra}));
    qd_TextMode(1);
  }
  // Set again because the vehicle branch leaves its own colours behind and the other branch ends
  // in text mode 1.
  UsePanelText();
  int x = g_right.left + 8, y = g_right.top + 12;
  qd_MoveTo(x, y);
  WriteTeamInspectorLines(e->team, x, y);
  PanelLine(x, y, Text(30989), Fill(30990, {e->frameCount, e->frameStepShare}));
  PanelLine(x, y, Text(30991), Fill(30992, {e->freeViewObjects, e->freeRuns, e->freeNodes}));
  qd_TextMode(1);
  qd_ClosePortDC();
}

// Roles 8 to 10, 11 to 13 and 14 to 16 share one label per group. -1 has a text of its own, and
// other values outside the list, such as 20, get the default text.
std::string RoleLabel(int role) {
  switch (role) {
    case 0: return Text(32108);
    case 1: return Text(32103);
    case 2: return Text(32104);
    case 3: return Text(32107);
    case 4: return Text(32110);
    case 5: return " Flame Thrower";
    case 6: return Text(32105);
    case 7: return Text(32106);
    case 8: case 9: case 10: return Text(32112);
    case 11: case 12: case 13: return Text(32109);
    case 14: case 15: case 16: return Text(32111);
    case 17: return " Commander";
    case 18: return " Command Halftrack";
    case 19: return " Command Tank";
    case -1: return Text(32113);
    default: return Text(32114);
  }
}

std::string TaskDescription(const TeamTask* task) {
  if (task == nullptr) return Text(32075);
  // Tested before kind and target are used, so a task that is not live is not described by
  // whatever its fields still hold.
  if ((task->flags & kTaskLive) == 0) return Text(32076);
  const GridPos* target = task->target.get();
  switch (task->kind) {
    case kTaskMoveStep: {
      // Values outside 0 to 2 become 3, which keeps the text ids within 32083 to 32086 and 32087
      // to 32090. A moveMode of 1 with an arrivalKind of 5 picks 32084 and 32090.
      const int mode = task->moveMode >= 0 && task->moveMode <= 2 ? task->moveMode : 3;
      const int second = task->arrivalKind >= 0 && task->arrivalKind <= 2 ? task->arrivalKind : 3;
      return CellText(32082, target) + Text(static_cast<uint32_t>(32083 + mode)) +
             Text(static_cast<uint32_t>(32087 + second));
    }
    case kTaskMoveOrder: return CellText(32078, target);
    case kTaskWait: return Text(32093);
    case kTaskAttackTeam: return Text(32091) + TeamControl_GetName(task->targetTeam);
    case kTaskAttackPosition:
      // Filled in two passes: CellText uses up the first three "%d" for the cell and leaves any
      // further one standing, which the outer call fills with createdTurn.
      return FillNumbers(CellText(32096, target), {task->createdTurn}) + Text(task->smoke ? 32097 : 32098);
    case kTaskComputerPlan: return Text(32079) + Text((task->flags & 2) ? 32080 : 32081) + CellText(32117, target);
    case 7: return Text(32094);
    case 8: return Text(32095);
    case kTaskDefend: return Text(32077);
    case kTaskHide: return Text(32101);
    case kTaskFireOrder: return CellText(32099, target);
    case kTaskLastKind:
      return target != nullptr ? Fill(32092, {target->column, target->row}) : Fill(32092, {-1, -1});
    default: return Text(32102);
  }
}

std::vector<std::string> TeamControlLineColumns(const TeamControl* c) {
  if (c == nullptr) return {};
  std::vector<std::string> columns;
  columns.push_back(TeamControl_GetName(c));
  // 255 becomes -1 because RoleLabel has a text for that value; passed on unchanged it would get
  // the default one.
  columns.push_back(RoleLabel(c->teamClass == 255 ? -1 : c->teamClass));
  // The mask keeps the low three bits, so a controlMode of 13 prints as 5.
  columns.push_back((c->state & kControlActive) ? Fill(32115, {c->controlMode & 7}) : Text(32116));
  columns.push_back(
      Fill(32117, {TeamControl_GetCellColumn(c), TeamControl_GetCellRow(c), TeamControl_GetSubPosition(c)}));
  columns.push_back(Fill(32118, {TeamControl_GetCohesion(c), TeamControl_GetStrength(c), TeamControl_GetMaxStrength(c)}));
  const TeamTask* task = TeamControl_GetTask(c);
  std::string tasks = Text(32119) + TaskDescription(task) + Text(32120) + TaskDescription(TeamControl_GetMoveTask(c)) +
                      Text(32126);
  if (task != nullptr && task->targetTeam != nullptr) {
    tasks += Text(32121) + TeamControl_GetName(task->targetTeam) +
             Fill(32122, {TeamControl_GetCellColumn(task->targetTeam), TeamControl_GetCellRow(task->targetTeam)});
    // Nested in the target test, so a computer plan without a target team does not print these
    // values.
    if (task->kind == kTaskComputerPlan)
      tasks += Fill(32123, {task->createdTurn, task->targetDirection, task->stance, task->moveMode});
  }
  columns.push_back(tasks);
  return columns;
}

// The stored count is replaced on each call, so a drop is reported once: counts of 5, 3 and 3 give
// false, true and false.
bool NoteTeamControlCount(int count) {
  const bool dropped = count < g_lastControlCount;
  g_lastControlCount = count;
  return dropped;
}

void DrawTeamInfoPopup(const TeamControl* own, const OpponentSummary& summary) {
  DrawPort* display = GetDisplayPort();
  if (display == nullptr) return;
  const bool dropped = NoteTeamControlCount(CountTeamControls());
  ScopedCurrentPort current(display);
  if (!qd_OpenPortDC()) return;
  // The list returns with the next call, unless the count has dropped again by then.
  if (dropped) {
    ClearTeamPanel(display);
    qd_ClosePortDC();
    return;
  }
  FillRectIndexOpen(g_left, display->foreIndex, nullptr);
  qd_SetFont(1, 9, 0);
  const int left = g_left.left, base = g_left.top + kInfoPanelLineHeight;
  const uint32_t planText = summary.planState == 0 ? 32069 : summary.planState == 1 ? 32070 : 32071;
  DrawTextPlain(Fill(32067, {summary.posture}).c_str(), left + 55, base, 255);
  DrawTextPlain(Fill(32068, {summary.groups}).c_str(), left + 130, base, 255);
  DrawTextPlain((Text(32072) + Text(planText)).c_str(), left + 265, base, 255);
  DrawTextPlain(
      Fill(32073, {summary.sums[0][0], summary.sums[0][1], summary.sums[1][0], summary.sums[1][1]}).c_str(),
      left + 340, base, 255);
  DrawTextPlain(Fill(32074, {summary.plannerClock}).c_str(), left + 490, base, 255);
  const int x = left + 5;
  int y = g_left.top + 12;
  // y moves on for a null control too, so a missing own team leaves a blank line and the lists
  // below do not shift.
  auto line = [&](const TeamControl* control) {
    if (control != nullptr) DrawControlLine(control, x, y);
    y += kInfoPanelLineHeight;
  };
  line(own);
  y += 2 * kInfoPanelLineHeight;
  const int side = own != nullptr ? TeamControl_GetSide(own) : 0;
  // Walks the whole chain once per side, the own side first, or side 0 when own is null. 1 - side
  // relies on sides being 0 and 1. The own control is not filtered out, so it appears again among
  // its side.
  for (int s : {side, 1 - side}) {
    for (const TeamControl* c = FirstTeamControl(); c != nullptr; c = c->nextAll)
      if (TeamControl_GetSide(c) == s) line(c);
    if (s == side) y += kInfoPanelLineHeight;
  }
  qd_ClosePortDC();
}

}  // namespace hf4
