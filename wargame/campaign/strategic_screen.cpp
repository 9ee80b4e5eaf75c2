/*
 * Runs the campaign's map screen, where the player gives orders for a phase and then goes through
 * its reports and battles. The turn manager holds the state of the game; the screen keeps only its
 * view of it. Refresh rebuilds the icons, markers, arrows and area colours from the manager,
 * Redraw paints them and PresentScreen shows the result, so a changed order needs the three in
 * that sequence. Mouse starts drags, Tick moves them and OnMouseUp turns them into orders.
 * Resolving switches from orders to review, and Continue leads through the battles to EndPhase,
 * which starts the next phase or ends the operation.
 */
#include "wargame/campaign/strategic_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "wargame/Tools/TBX_Resource.h"
#include "wargame/Tools/qdPenBrush.h"
#include "wargame/Tools/qdText.h"
#include "wargame/battle_data/force_teams.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_view/team_classes.h"
#include "wargame/campaign/area_graph.h"
#include "wargame/campaign/battle_group_screen.h"
#include "wargame/campaign/campaign_data.h"
#include "wargame/campaign/debrief_screen.h"
#include "wargame/campaign/details_screen.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/campaign/strategic_layout.h"
#include "wargame/campaign/turn_manager.h"
#include "wargame/shell/errors.h"
#include "wargame/shell/front_end_screens.h"
#include "wargame/shell/gadget_port.h"
#include "wargame/shell/help_texts.h"
#include "wargame/shell/image_archive.h"
#include "wargame/shell/main_loop.h"
#include "wargame/shell/offscreen_ports.h"
#include "wargame/shell/popup_box.h"
#include "wargame/shell/screens.h"
#include "wargame/shell/media.h"
#include "wargame/shell/surface_wrapper.h"
#include "wargame/shell/system_glue.h"
#include "wargame/shell/text_primitives.h"
#include "wargame/shell/utilities.h"
#include "wargame/shell/window.h"
#include "wargame/shell/trace.h"

namespace hf4 {

namespace {

namespace layout = strategic_layout;

constexpr int kBackgroundPicture = 22;
constexpr plat::Rect kScreenArea{0, 0, 800, 600};
constexpr int kTextFont = 1000;

// Images of the map.
constexpr int kEntryAreaSet = 943, kNameBarSet = 937, kGroupTypeSet = 777;
constexpr int kStrengthSide0 = 693, kStrengthSide1 = 804;
constexpr int kMarkerSets[2][3] = {{691, 690, 692}, {802, 801, 803}};  // by side, then resupply, air, artillery
constexpr int kCalendarSetBase = 782, kTimeOfDaySet = 780, kWeatherSet = 947;
// Images of the panel below the map.
constexpr int kReportsPanelSet = 805, kBattleListSet = 806, kReportMarkSet = 778, kBattleMarkSet = 781;
constexpr int kGroupPictureSet = 940, kTeamRowSet = 945, kSupplySet = 944, kShownSupplySet = 800;
// Indexed by the team's rating class, clamped to 0..4. The set numbers are not in ascending order,
// so the table cannot become a base plus an offset.
constexpr int kRatingMarkSets[5] = {287, 290, 289, 292, 288};
constexpr int kTextFrameSet = 938, kAreaPictureSet = 936;
// The text window's scroll bar; its track picture gives its size (15 x 80).
constexpr int kScrollUpSet = 210, kScrollThumbSet = 209, kScrollDownSet = 208, kScrollTrackSet = 946;

constexpr plat::Rect kReviewPanel{83, 448, 800, 575};
constexpr plat::Rect kAreaPictureBox{87, 448, 231, 560};
constexpr int kTextLeft = 242, kTextTop = 477, kTextLineHeight = 19, kTextLinesShown = 4;
// 522 pixels. 766 is the scroll bar's left edge in kScrollRow, so wrapped lines end before the
// bar.
constexpr int kTextWidth = 766 - 240 - 4;
// Five columns of three rows make fifteen places, filled down each column first: place 7 is column
// 7 / 3 = 2 and row 7 % 3 = 1, at (427, 482). Drawing and clicking both work from these tables.
constexpr int kTeamRowX[5] = {179, 303, 427, 551, 675};
constexpr int kTeamRowY[3] = {454, 482, 510};
constexpr int kTeamRowWidth = 126, kTeamRowHeight = 31;
// Inside a team row: the name's baseline, the rating mark, the soldier marks.
constexpr int kTeamNameStyle = 7, kTeamNameBaseline = 12;
constexpr int kTeamRatingX = 37, kTeamRatingY = 16;
constexpr int kTeamMarksX = 57, kTeamMarksY = 15, kTeamMarkLine = 8;

// Resolve and Continue have the same rectangle, so just one of them may be shown at a time;
// SetPhaseControls sees to that.
constexpr ScreenLayoutEntry kLayoutRows[kStSlotCount] = {
    {kStLeave, 941, kGadgetShapedPressHover, 599, 546, 96, 29},
    {kStResolve, 799, kGadgetShapedPressHover, 703, 546, 96, 29},
    {kStAir, 686, kGadgetShapedPressHover, 4, 434, 56, 34},
    {kStArtillery, 776, kGadgetShapedPressHover, 4, 476, 56, 34},
    {kStResupply, 688, kGadgetShapedPressHover, 4, 512, 56, 34},
    {kStCancelMove, 779, kGadgetShapedPressHover, 181, 543, 88, 29},
    {kStWithdraw, 798, kGadgetShapedPressHover, 272, 543, 88, 29},
    {kStContinue, 939, kGadgetShapedPressHover, 703, 546, 96, 29},
    {kStSave, 942, kGadgetShapedPressHover, 480, 546, 96, 29},
};
const ScreenLayoutTable kLayout{kStSlotCount, kLayoutRows, {0, 0}};
constexpr ScreenLayoutEntry kScrollRow{4, kScrollTrackSet, kGadgetScrollBar, 766, 460, 15, 80};
const ScreenLayoutTable kScrollLayout{1, &kScrollRow, {0, 0}};

// The calendar's day boxes, in week rows.
constexpr plat::Point kDayBoxes[kCalendarDays] = {
    {132, 31}, {5, 43},  {26, 43},  {47, 43},  {68, 43},  {90, 43},  {111, 43}, {132, 43},
    {5, 55},   {26, 55}, {47, 55},  {68, 55},  {90, 55},  {111, 55}, {132, 55}, {5, 66}};
constexpr int kDayBoxWidth = 20, kDayBoxHeight = 11;
// The values are also the image numbers within a day's calendar set, so they must keep their
// order.
enum DayState : int { kDayAvailable = 0, kDayViewed = 1, kDayCurrentAside = 2, kDaySelected = 3, kDayOutside = 4 };

// Set by the constructor and cleared by the destructor. The free functions and gadget callbacks
// reach the screen through it and must expect null.
StrategicScreen* g_instance = nullptr;
PicHandle g_background = nullptr;
// The area pictures hit-tested by their pixels, one per map.
std::vector<std::unique_ptr<Gadget>> g_areaGadgets;

void OnButton(Gadget*, bool released) { RunPressedGadgetCommand(g_instance, released); }

OperationTurnManager* Manager() { return GetOperationTurnManager(); }
OperationArea* Areas() { return Manager() ? Manager()->Areas() : nullptr; }

Gadget* Slot(int slot) { return g_instance ? GetGadget(g_instance->gadgets, slot) : nullptr; }

// Shows and enables a button together, or disables and hides it. A slot with no gadget is passed
// over, so it can be called with no screen open.
void ShowSlot(int slot, bool on) {
  Gadget* g = Slot(slot);
  if (g == nullptr) return;
  if (on) {
    ShowGadget(g);
    EnableGadget(g, true);
  } else {
    EnableGadget(g, false);
    HideGadget(g);
  }
}

// The pointer goes into the operation's own group list. A bad index, such as the -1 of an empty
// area, gives null, which callers use as "no group".
BattleGroup* GroupAt(int group) {
  Operation* op = CurrentOperation();
  if (op == nullptr || group < 0 || group >= op->battleGroups.count()) return nullptr;
  return &op->battleGroups.groups[size_t(group)];
}

bool IsNetworkOperation() {
  const GameSettingsRecord* record = GetGameSettingsRecord();
  return record != nullptr && record->networkGame == 1;
}

// Definitions 0..20 are side 1's, 21..41 side 0's.
int SideOfDefinition(int definition) { return definition <= 20 ? 1 : 0; }

bool Contains(const std::array<int32_t, kCampaignGroups>& list, int value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// The new position is not passed on here: DrawTextWindow reads it from the bar during the redraw.
void OnTextScroll(void* user) {
  if (g_instance == nullptr || user == nullptr) return;
  g_instance->Redraw();
  PresentScreen();
}

// Breaks an area text into lines that fit `width` at blanks and line ends.
std::vector<std::string> WrapAreaText(const char* text, int width) {
  // Words are added while the line still fits. A single word wider than the limit gets a line of
  // its own and is not cut. TextWidth is given no font, so the caller must have set the one used
  // for drawing.
  std::vector<std::string> lines;
  std::string line;
  auto flush = [&] {
    lines.push_back(line);
    line.clear();
  };
  const char* p = text;
  while (*p != '\0') {
    if (*p == '\r' || *p == '\n') {
      // A carriage return with a line feed counts as one line end. Two line ends in a row give a
      // blank line, which keeps paragraphs apart.
      if (*p == '\r' && p[1] == '\n') ++p;
      ++p;
      flush();
      continue;
    }
    const char* end = p;
    while (*end != '\0' && *end != ' ' && *end != '\r' && *end != '\n') ++end;
    std::string word(p, end);
    const std::string tried = line.empty() ? word : line + " " + word;
    if (!line.empty() && TextWidth(tried.c_str()) > width) {
      flush();
      line = word;
    } else {
      line = tried;
    }
    p = end;
    while (*p == ' ') ++p;
  }
  if (!line.empty()) flush();
  return lines;
}

}  // namespace

// Two rating points per mark, up to the fifth: 0 and 1 give 0, 7 gives 3, and 8 or more gives 4. A
// negative rating counts as 0.
int StrengthMarkIndex(int rating) {
  const int halved = std::max(rating, 0) / 2;
  return std::min(halved, 4);
}

// Turn 0 is day 16 and turn 15 is day 31. From turn 16 on it gives false and leaves the text as it
// was, and ShowDateBox then shows nothing.
bool DateBoxText(int turn, int phase, std::string* text) {
  const int day = turn + 16;
  if (day > 31) return false;
  *text = std::string(GetResString(kMsgDateBox)) + std::to_string(day) + "th   " + (phase == 0 ? "8:00 am" : "4:00 pm");
  return true;
}

// Right and bottom edges do not belong to a box. A point in the gaps between boxes gives -1.
int CalendarDayAt(int x, int y) {
  for (int i = 0; i < kCalendarDays; ++i) {
    const plat::Point p = kDayBoxes[i];
    if (x >= p.x && x < p.x + kDayBoxWidth && y >= p.y && y < p.y + kDayBoxHeight) return i;
  }
  return -1;
}

StrategicScreen* GetStrategicScreen() { return g_instance; }

void StrategicScreenMouseUp(const ScreenInputEvent& event) {
  if (g_instance != nullptr) g_instance->OnMouseUp(event);
}

int StrategicScreenTextWindowMap() { return g_instance ? g_instance->TextWindowMap() : -1; }

StrategicScreen::StrategicScreen() : HFScreen(1) { g_instance = this; }

// g_instance is cleared only if it still names this screen, so a screen made before this one is
// destroyed stays reachable.
StrategicScreen::~StrategicScreen() {
  FreeIcons();
  FreeDragSave();
  if (textWindow_ != nullptr) DeleteGadgetList(textWindow_);
  if (arrowList_ != nullptr) DeleteGadgetList(arrowList_);
  if (g_background != nullptr) ReleasePicture(g_background);
  g_background = nullptr;
  g_areaGadgets.clear();
  if (g_instance == this) g_instance = nullptr;
}

// ---------------------------------------------------------------- opening

void StrategicScreen::LoadIcons() {
  // plainIcons_ stays as loaded, while markedIcons_ has the same size and takes the strength
  // marks. Without the plain strip neither of the other two is made, so the drawing code tests
  // each for null.
  FreeIcons();
  plainIcons_ = LoadIconStrip("uniticons2.bmp");
  if (plainIcons_ == nullptr) return;
  markedIcons_ = AllocOffscreenSurface(plainIcons_->portRect);
  if (markedIcons_ == nullptr) {
    DisplayFatalError(GetResString(kMsgNoIconCopy));
    return;
  }
  teamIcons_ = LoadIconStrip("uniticons.bmp");
}

void StrategicScreen::FreeIcons() {
  // Each pointer is set to null after freeing, as this runs from LoadIcons, Close and the
  // destructor.
  for (DrawPort** port : {&plainIcons_, &markedIcons_, &teamIcons_}) {
    FreeOffscreenSurface(*port);
    *port = nullptr;
  }
}

// Builds the gadgets and surfaces first, then settles the day and phase from the mode the player
// came from, then clears the view state and draws. Returning from the map mode keeps the chosen
// area and its text; other ways in start with neither.
void StrategicScreen::Open() {
  SetCurrentScreen(this);
  DrawPort* port = GetScreenPort();
  CreateChatIndicator(11, 580);
  GadgetBuilder builder = RebuildGadgets(kStSlotCount, &OnButton);
  AddLayoutGadgets(builder, kLayout);
  // Open may find lists left by an earlier Open, so each list is deleted before it is made again.
  if (textWindow_ != nullptr) DeleteGadgetList(textWindow_);
  textWindow_ = CreateGadgetList(port, 5);
  if (Gadget* bar = CreateScrollBarGadget(kScrollLayout, nullptr, 0, kScrollUpSet, kScrollThumbSet, kScrollDownSet)) {
    // The bar sits at index 4 of a list of five. The text window code looks it up by that number.
    bar->index = 4;
    bar->port = port;
    AddGadgetToList(bar, textWindow_, 4);
  }
  // The move arrows: one picture per border slot, the last slot twice;
  // each shows while an order crosses its border.
  if (arrowList_ != nullptr) DeleteGadgetList(arrowList_);
  arrowList_ = CreateGadgetList(port, layout::kBorderSlots + 1);
  for (int i = 0; i <= layout::kBorderSlots; ++i) {
    const int k = std::min(i, layout::kBorderSlots - 1);
    auto* arrow = new Gadget(kGadgetPicture, layout::kArrowRects[k], layout::kArrowSetBase + k, nullptr);
    arrow->index = i;
    arrow->shaped = 1;
    arrow->port = port;
    HideGadget(arrow);
    AddGadgetToList(arrow, arrowList_, i);
  }
  g_areaGadgets.clear();
  for (int m = 0; m < layout::kMaps; ++m) {
    // Each map has three image sets, one per holding status, hence the step of 3. Refresh later
    // moves the gadget to the set for the area's status, so clicks are tested against the picture
    // being shown.
    auto area = std::make_unique<Gadget>(kGadgetShapedPressHover, layout::kAreaRects[m], layout::kAreaSetBase + 3 * m,
                                         nullptr);
    area->index = m;
    area->shaped = 1;
    area->port = port;
    g_areaGadgets.push_back(std::move(area));
  }
  LoadHelpText(kHelpStrategic);
  LoadIcons();
  FreeDragSave();
  dragSave_ = AllocOffscreenSurface(kScreenArea);
  if (g_background != nullptr) ReleasePicture(g_background);
  g_background = RequirePicture(kBackgroundPicture);
  SetCursorOffsetToScreenPort();
  SetDrawTarget(port);
  for (int slot : {kStCancelMove, kStWithdraw, kStContinue}) ShowSlot(slot, false);

  OperationTurnManager* manager = Manager();
  const int previous = GetPreviousMode();
  if (previous == kModeGameSetUp) dayView_ = false;
  // From these modes the operation may be another one or have moved on, so the calendar starts
  // again at the manager's turn. From other modes the viewed day is kept.
  if ((previous == kModeNetSetUp || previous == kModeGameSetUp || previous == kModeDebrief) && manager != nullptr) {
    viewedDay_ = latestDay_ = manager->Turn();
    dayView_ = false;
  }
  RecomputeCalendar();
  // Coming back from the map mode in the middle of a review keeps the phase and the page shown.
  // Otherwise the manager decides: battles still pending open the review at the battle list, and
  // anything else opens the orders.
  if (!(previous == kModeMap && phase_ == kStReview)) {
    const bool pending = manager != nullptr && !manager->NoBattlePending() && manager->PendingCount() > 0;
    phase_ = pending ? kStReview : kStOrders;
    battleListShown_ = pending;
  }
  SetPhaseControls();

  icons_.fill(StrategicIcon{});
  markers_.clear();
  highlight_.fill(0);
  arrows_.fill(0);
  drag_ = kDragNone;
  dragSlot_ = -1;
  hoveredArea_ = selectedSlot_ = panelSlot_ = -1;
  if (previous != kModeMap) {
    selectedArea_ = textMap_ = -1;
    textLines_.clear();
    textTop_ = 0;
  } else if (textMap_ >= 0) {
    // The scroll bar was made anew above, so the text is loaded again to set its range.
    OpenTextWindow(textMap_);
  }
  popupShown_ = false;
  Refresh();
  Redraw();
  // Redraw can raise the spotting popup. Callers therefore look at popupShown_ before presenting.
  if (!popupShown_) PresentScreen();
}

void StrategicScreen::Close() {
  FreeIcons();
  FreeDragSave();
  if (textWindow_ != nullptr) DeleteGadgetList(textWindow_);
  // Set to null because the destructor deletes whatever lists are left.
  textWindow_ = nullptr;
  if (arrowList_ != nullptr) DeleteGadgetList(arrowList_);
  arrowList_ = nullptr;
  g_areaGadgets.clear();
  // A support drag hides the cursor and a group drag does not. Leaving in the middle of a support
  // drag must give the cursor back, or the show count stays one too low.
  if (drag_ != kDragNone && drag_ != kDragGroup) ShowCursorCount(true);
  drag_ = kDragNone;
  CloseScreenWithBackground(this, g_background);
}

// The cancel and withdraw buttons are hidden for review but not shown for orders: DrawGroupPanel
// shows them once a group's panel is open.
void StrategicScreen::SetPhaseControls() {
  const bool review = phase_ == kStReview;
  for (int slot : {kStResolve, kStAir, kStArtillery, kStResupply, kStSave}) ShowSlot(slot, !review);
  if (review) {
    ShowSlot(kStCancelMove, false);
    ShowSlot(kStWithdraw, false);
  }
  ShowSlot(kStContinue, review);
  ShowSlot(kStLeave, true);
}

// Gives each calendar day one state, the first matching case winning. With a start of 1 and 5
// turns, days 1 to 5 are in the operation and day 6 is outside. Viewing day 4 while the turn is 2
// marks 4 as viewed and 2 as current but set aside. With no operation every day is outside.
void StrategicScreen::RecomputeCalendar() {
  const Operation* op = CurrentOperation();
  const int start = op ? op->definition.startTurn : 0;
  const int days = op ? op->definition.turnCount : 0;
  const int current = Manager() ? Manager()->Turn() : 0;
  for (int i = 0; i < kCalendarDays; ++i) {
    int state = kDayAvailable;
    if (i < start || i >= start + days) state = kDayOutside;
    else if (dayView_ && i == viewedDay_) state = kDayViewed;
    else if (dayView_ && i == current) state = kDayCurrentAside;
    else if (!dayView_ && i == current) state = kDaySelected;
    dayStates_[size_t(i)] = state;
  }
}

// ---------------------------------------------------------------- icons

int StrategicScreen::GroupOfSlot(int slot) const {
  // A slot is a group's definition number, which is also its cell in the icon strip. It is not the
  // group's index in the operation, so calls to the manager need this step first.
  const Operation* op = CurrentOperation();
  return op && slot >= 0 && slot < kIconSlots ? op->battleGroups.FindByDefinition(slot) : -1;
}

// Puts a group's icon beside the map's anchor, side 0 to the left and side 1 to the right, so two
// opposing groups in one area can both be seen. It adds markers to the list, so the list must be
// cleared before icons are placed again.
void StrategicScreen::PlaceIcon(int group, int map) {
  const BattleGroup* g = GroupAt(group);
  if (g == nullptr || g->definition < 0 || g->definition >= kIconSlots || map < 0 || map >= layout::kMaps) return;
  const int slot = g->definition;
  const plat::Point anchor = layout::kIconAnchors[map];
  const int x = SideOfDefinition(slot) == 0 ? anchor.x - 23 : anchor.x + 3;
  StrategicIcon& icon = icons_[size_t(slot)];
  icon.map = map;
  icon.rect = {x, anchor.y, x + kGroupIconWidth, anchor.y + kGroupIconHeight};
  icon.own = g->side == CampaignLocalSide();
  // Markers are made for the player's own groups only, which keeps the enemy's supports from
  // showing.
  if (!icon.own || Manager() == nullptr) return;
  int stacked = 0;
  const SideSupport& support = Manager()->Support(g->side);
  for (int kind : {kResupply, kAirSupport, kArtillery})
    for (int32_t given : support.slots[size_t(kind)])
      if (given == group) {
        ++stacked;
        // Markers stack upwards in steps of 8 pixels: the first begins 8 above the icon and the
        // second 16, in the order resupply, air, artillery.
        const int top = icon.rect.top - 8 * stacked;
        markers_.push_back({kind, slot, {icon.rect.left, top, icon.rect.right, top + 8}});
      }
}

void StrategicScreen::MarkStrengths() {
  if (plainIcons_ == nullptr || markedIcons_ == nullptr) return;
  // Copying the plain strip over first wipes the marks of the last refresh, which would otherwise
  // show through the new ones.
  BlitSurfaceTracked(plainIcons_, markedIcons_, plainIcons_->portRect, markedIcons_->portRect);
  for (int slot = 0; slot < kIconSlots; ++slot) {
    if (icons_[size_t(slot)].map < 0) continue;
    const BattleGroup* g = GroupAt(GroupOfSlot(slot));
    if (g == nullptr) continue;
    const int index = StrengthMarkIndex(g->FirepowerRating());
    const int cell = kGroupIconWidth * slot;
    if (SideOfDefinition(slot) == 0) DrawGadgetImage(markedIcons_, kStrengthSide0, cell + 6, 1, index, false);
    else DrawGadgetImage(markedIcons_, kStrengthSide1, cell + 20, 1, index, false);
  }
}

// Rebuilds what the map shows from the manager without drawing it. Icons must be placed before
// MarkStrengths, which skips slots that are not on the map.
void StrategicScreen::Refresh() {
  icons_.fill(StrategicIcon{});
  markers_.clear();
  arrows_.fill(0);
  // Status 2 stands for an area held by neither side and is also what maps without an area get.
  areaStatus_.fill(2);
  OperationTurnManager* manager = Manager();
  OperationArea* areas = Areas();
  for (OperationArea* a = areas; a; a = a->next) areaStatus_[a->map] = a->status <= 2 ? a->status : 2;
  for (int m = 0; m < layout::kMaps && m < int(g_areaGadgets.size()); ++m)
    g_areaGadgets[size_t(m)]->imageSet = layout::kAreaSetBase + 3 * m + areaStatus_[size_t(m)];
  if (manager == nullptr) return;
  // The day view shows only the groups that PreviewArrivals gives for that day, listed by map.
  // Groups now on the map, supports and arrows belong to the present and are left out.
  if (dayView_) {
    std::array<int32_t, kCampaignGroups> arrivals;
    manager->PreviewArrivals(viewedDay_, arrivals);
    for (int m = 0; m < layout::kMaps; ++m)
      if (arrivals[size_t(m)] >= 0) PlaceIcon(arrivals[size_t(m)], m);
    MarkStrengths();
    return;
  }
  const int local = CampaignLocalSide();
  for (OperationArea* a = areas; a; a = a->next) {
    if (a->groups[size_t(local)] != -1) PlaceIcon(a->groups[size_t(local)], a->map);
    // The player's own group is taken straight from the area, the enemy's only through
    // VisibleEnemyGroup, so an unseen group gets no icon and cannot be clicked.
    const int enemy = a->VisibleEnemyGroup(local);
    if (enemy != -1) PlaceIcon(enemy, a->map);
    const int slot = a->ArrowSlot(local);
    if (slot >= 0 && slot < layout::kBorderSlots) arrows_[size_t(slot)] = a->ArrowKind(local);
  }
  MarkStrengths();
}

// The first slot whose box holds the point wins. ownOnly serves the dropping of supports, where an
// enemy icon must not be a target.
int StrategicScreen::IconAt(int x, int y, bool ownOnly) const {
  for (int slot = 0; slot < kIconSlots; ++slot) {
    const StrategicIcon& icon = icons_[size_t(slot)];
    if (icon.map < 0 || (ownOnly && !icon.own)) continue;
    const plat::Rect& r = icon.rect;
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return slot;
  }
  return -1;
}

int StrategicScreen::AreaAt(int x, int y) const {
  // Later areas lie over earlier ones where their boxes meet.
  for (int m = int(g_areaGadgets.size()) - 1; m >= 0; --m) {
    // A map that is not part of this operation has a gadget but no area and must not take clicks.
    // The cheap box test comes before the pixel test.
    if (Areas() == nullptr || Areas()->FindAreaOfMap(m) == nullptr) continue;
    const Gadget& g = *g_areaGadgets[size_t(m)];
    const plat::Rect& r = g.rect;
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom && HitTestGadgetPixel(x, y, &g)) return m;
  }
  return -1;
}

// ---------------------------------------------------------------- drawing

void StrategicScreen::DrawAreas(DrawPort* port) {
  for (OperationArea* a = Areas(); a; a = a->next) {
    const int m = a->map;
    const int set = layout::kAreaSetBase + 3 * m + areaStatus_[size_t(m)];
    int state = highlight_[size_t(m)];
    // While a group is dragged, the areas it may go to show state 1 whatever their highlight is.
    if (drag_ == kDragGroup && std::find(destinations_.begin(), destinations_.end(), m) != destinations_.end())
      state = 1;
    DrawGadgetImageKeyed(port, set, layout::kAreaRects[m].left, layout::kAreaRects[m].top, state);
  }
  // A second pass, so that no area picture drawn later covers an entry mark.
  for (OperationArea* a = Areas(); a; a = a->next)
    if (a->entrySide <= 1) {
      const plat::Point anchor = layout::kIconAnchors[a->map];
      DrawGadgetImageKeyed(port, kEntryAreaSet, anchor.x - 12, anchor.y - 24, a->entrySide);
    }
}

void StrategicScreen::DrawIcons(DrawPort* port) {
  for (int slot = 0; slot < kIconSlots; ++slot) {
    const StrategicIcon& icon = icons_[size_t(slot)];
    // The dragged group is left out here because DrawDrag draws it at the cursor.
    if (icon.map < 0 || markedIcons_ == nullptr || (drag_ == kDragGroup && slot == dragSlot_)) continue;
    const plat::Rect cell{kGroupIconWidth * slot, 0, kGroupIconWidth * (slot + 1), kGroupIconHeight};
    BlitSurfaceFlags(port->surface, icon.rect, markedIcons_->surface, cell, kBltKeySrc);
  }
  const int side = CampaignLocalSide();
  for (const SupportMarker& marker : markers_)
    DrawGadgetImageKeyed(port, kMarkerSets[side][marker.kind], marker.rect.left, marker.rect.top, 0);
  if (arrowList_ != nullptr) {
    for (int i = 0; i <= layout::kBorderSlots; ++i) {
      Gadget* arrow = GetGadget(arrowList_, i);
      // The last border slot has two pictures, so the extra picture reads the same arrow value as
      // the one before it.
      const int kind = arrows_[size_t(std::min(i, layout::kBorderSlots - 1))];
      if (arrow == nullptr) continue;
      if (kind > 0 && !dayView_) {
        // Kind 0 means no arrow, so the images start at kind 1: kind 2 shows image 1.
        arrow->image = kind - 1;
        ShowGadget(arrow);
      } else {
        HideGadget(arrow);
      }
    }
    DrawGadgetList(arrowList_);
  }
}

void StrategicScreen::DrawCountsAndCalendar(DrawPort* port) {
  OperationTurnManager* manager = Manager();
  const int local = CampaignLocalSide();
  const bool orders = phase_ == kStOrders;
  static constexpr struct {
    int kind, slot, y;
  } kCounts[] = {{kAirSupport, kStAir, 463}, {kArtillery, kStArtillery, 501}, {kResupply, kStResupply, 535}};
  for (const auto& c : kCounts) {
    const int count = manager ? manager->Support(local).remaining[size_t(c.kind)] : 0;
    // Done in the orders phase only. In review the sources are hidden and disabled, and enabling
    // them here would undo that.
    if (Gadget* source = Slot(c.slot); source != nullptr && orders) EnableGadget(source, count >= 1 && !dayView_);
  }
  {
    ScopedCurrentPort current(port);
    if (qd_OpenPortDC()) {
      qd_SetFont(kTextFont, 14, kStyleBold);
      for (const auto& c : kCounts) {
        const int count = manager ? manager->Support(local).remaining[size_t(c.kind)] : 0;
        DrawNumberShadowed(std::max(count, 0), 64, c.y, 0);
      }
      qd_ClosePortDC();
    }
  }
  for (int i = 0; i < kCalendarDays; ++i)
    DrawGadgetImage(port, kCalendarSetBase + i, kDayBoxes[i].x, kDayBoxes[i].y, dayStates_[size_t(i)], false);
  const int phase = manager ? manager->Phase() : 0;
  // Phase 0 uses image 0 and the later phase image 2. In the day view the weather picture is image
  // 4, since the manager's weather is the present one.
  DrawGadgetImage(port, kTimeOfDaySet, 25, 79, phase == 0 ? 0 : 2, false);
  DrawGadgetImage(port, kWeatherSet, 36, 67, dayView_ || manager == nullptr ? 4 : manager->Weather(-1), false);
}

// Centres the hovered area's name at x = 400: a bar 200 wide starts at 300. The type pictures of
// the player's group and of a visible enemy follow to its right, 20 pixels each.
void StrategicScreen::DrawNameBar(DrawPort* port) {
  if (hoveredArea_ < 0) return;
  int32_t width = 0, height = 0;
  if (!GetGadgetImageSize(kNameBarSet, hoveredArea_, &width, &height)) return;
  const int left = 400 - width / 2;
  DrawGadgetImageKeyed(port, kNameBarSet, left, 4, hoveredArea_);
  OperationArea* area = Areas() ? Areas()->FindAreaOfMap(hoveredArea_) : nullptr;
  if (area == nullptr) return;
  const int local = CampaignLocalSide();
  int x = left + width;
  for (int group : {area->groups[size_t(local)], area->VisibleEnemyGroup(local)}) {
    const BattleGroup* g = GroupAt(group);
    const BattleGroupDef* d = g ? g->Definition() : nullptr;
    if (d == nullptr) continue;
    DrawGadgetImageKeyed(port, kGroupTypeSet, x, 4, std::max(d->groupClass, 0));
    x += 20;
  }
}

// Shows one of two pages. The first marks the groups named in the manager's movement reports, the
// second marks the battles. The Continue button turns from one to the other through
// battleListShown_.
void StrategicScreen::DrawReviewPanel(DrawPort* port) {
  OperationTurnManager* manager = Manager();
  if (manager == nullptr) return;
  if (!battleListShown_) {
    DrawGadgetImage(port, kReportsPanelSet, 84, 457, 0, false);
    const Operation* op = CurrentOperation();
    const struct {
      const GroupReport* report;
      int image;
    } reports[] = {{&manager->BlockedReport(), 0}, {&manager->ScatteredReport(), 1}, {&manager->HeadOnReport(), 2}};
    for (const auto& r : reports)
      for (int32_t group : *r.report) {
        const BattleGroup* g = group >= 0 && op && group < op->battleGroups.count() ? &op->battleGroups.groups[size_t(group)]
                                                                                     : nullptr;
        // Reports may name groups of both sides; only the player's own are marked.
        if (g == nullptr || g->side != CampaignLocalSide() || g->definition < 0 || g->definition >= kIconSlots)
          continue;
        const StrategicIcon& icon = icons_[size_t(g->definition)];
        if (icon.map >= 0) DrawGadgetImageKeyed(port, kReportMarkSet, icon.rect.left - 7, icon.rect.top - 9, r.image);
      }
    return;
  }
  DrawGadgetImage(port, kBattleListSet, 84, 457, 0, false);
  const int current = manager->CurrentBattleMap();
  for (int m = 0; m < layout::kMaps; ++m) {
    int image = -1;
    // The order of the tests matters: the battle now on shows image 0 even if its map is also in
    // one of the lists, and a fought area is not shown as pending.
    if (m == current) image = 0;
    else if (Contains(manager->FoughtAreas(), m)) image = 2;
    else if (Contains(manager->PendingAreas(), m)) image = 1;
    if (image < 0) continue;
    const plat::Point anchor = layout::kIconAnchors[m];
    DrawGadgetImageKeyed(port, kBattleMarkSet, anchor.x - 15, anchor.y - 30, image);
  }
}

// Draws the teams of the group in panelSlot_ and sets the cancel and withdraw buttons to match it.
// Redraw draws the gadgets after this, so the buttons appear in their new state in the same pass.
void StrategicScreen::DrawGroupPanel(DrawPort* port) {
  const int group = GroupOfSlot(panelSlot_);
  BattleGroup* g = GroupAt(group);
  if (g == nullptr) return;
  DrawGadgetImage(port, kGroupPictureSet, 84, 449, panelSlot_, false);
  const bool own = g->side == CampaignLocalSide();
  struct Row {
    int place, team;
  };
  std::vector<Row> rows;
  for (int t = 0; t < int(g->force.teams.size()); ++t) {
    const ForceTeamEntry& entry = g->force.teams[size_t(t)];
    const int place = ForceTeamDefinitionSlot(entry);
    // Empty team entries and places outside the fifteen rows are dropped here, so the table
    // lookups below need no further check. The team's index is kept because ForceTeamValue takes
    // it.
    if (entry.record.teamType != -1 && place >= 0 && place < 15) rows.push_back({place, t});
  }
  // A row: the team's icon, its name on the top line, the rating mark
  // below the name and the marks of its ten member posts in two lines of
  // five beside the rating.
  const int markWidth = SoldierMarkWidth();
  for (const Row& row : rows) {
    const int x = kTeamRowX[row.place / 3], y = kTeamRowY[row.place % 3];
    DrawGadgetImage(port, kTeamRowSet, x, y, 0, false);
    const ForceTeamEntry& entry = g->force.teams[size_t(row.team)];
    const TeamType* type = TeamTypeOf(g->side & 1, entry.record.teamType);
    if (type != nullptr && teamIcons_ != nullptr) {
      // Keeps the cell inside the strip. A strip 10 icons wide allows cells 0 to 9.
      const int cell = std::clamp<int>(type->pictureNumber, 0, teamIcons_->portRect.width() / kGroupIconWidth - 1);
      BlitSurfaceFlags(port->surface, {x + 2, y + 1, x + 2 + kGroupIconWidth, y + 1 + kGroupIconHeight}, teamIcons_->surface,
                       {kGroupIconWidth * cell, 0, kGroupIconWidth * (cell + 1), kGroupIconHeight}, kBltKeySrc);
    }
    DrawGadgetImageKeyed(port, kRatingMarkSets[std::clamp(RatingClass(ForceTeamValue(g->force, row.team)), 0, 4)],
                         x + kTeamRatingX, y + kTeamRatingY, 0);
    for (int post = 0; post < 10; ++post) {
      // A negative set means there is no mark to draw for that post. The ten posts fall in two
      // lines: post 7 is third in the second line.
      const int set = SoldierPostMarkSet(g->force, entry, type, post);
      if (set >= 0)
        DrawGadgetImage(port, set, x + kTeamMarksX + (post % 5) * (markWidth + 2),
                        y + kTeamMarksY + (post / 5) * kTeamMarkLine, 0, false);
    }
  }
  {
    ScopedCurrentPort current(port);
    if (qd_OpenPortDC()) {
      qd_SetTextStyle(kTeamNameStyle);
      for (const Row& row : rows) {
        const ForceTeamEntry& entry = g->force.teams[size_t(row.team)];
        const TeamType* type = TeamTypeOf(g->side & 1, entry.record.teamType);
        char name[96] = "";
        // The player's own teams show their recorded name, the enemy's just the name of their
        // type. The name field may be filled to its end without a terminator, so its length is
        // limited by its size.
        if (own) std::snprintf(name, sizeof name, "%.*s", int(strnlen(entry.record.name.data(), entry.record.name.size())),
                               entry.record.name.data());
        else if (type != nullptr) std::snprintf(name, sizeof name, "%s", type->shortName.c_str());
        if (std::strlen(name) > 76) FitTextToWidth(name, sizeof name, kTeamRowWidth - 40, true);
        DrawTextPlain(name, kTeamRowX[row.place / 3] + kTeamRatingX, kTeamRowY[row.place % 3] + kTeamNameBaseline, 0);
      }
      qd_ClosePortDC();
    }
  }
  // Supply levels are those of the present, so the day view leaves them out.
  if (!dayView_) {
    DrawGadgetImage(port, kSupplySet, 347, 543, std::clamp(g->supplyLevel, 0, 3), false);
    DrawGadgetImage(port, kShownSupplySet, 410, 543, std::clamp(g->shownSupplyLevel, 0, 3), false);
  }
  OperationArea* areas = Areas();
  const bool moving = areas != nullptr && areas->HasMoveOrder(group);
  if (phase_ == kStOrders) {
    ShowSlot(kStCancelMove, true);
    EnableGadget(Slot(kStCancelMove), moving && !dayView_);
    ShowSlot(kStWithdraw, true);
    // The last group of a side cannot be withdrawn: more than one must be on the map.
    const bool canLeave = own && Manager() && Manager()->GroupsOnMap(g->side) > 1 && !dayView_;
    EnableGadget(Slot(kStWithdraw), canLeave);
  }
}

void StrategicScreen::DrawTextWindow(DrawPort* port) {
  if (textMap_ < 0) return;
  DrawGadgetImage(port, kTextFrameSet, 236, 458, 0, false);
  DrawGadgetImage(port, kAreaPictureSet, 87, 448, textMap_, false);
  Gadget* bar = GetGadget(textWindow_, 4);
  // The bar owns the position and textTop_ is a copy taken at each draw. Setting textTop_ alone
  // does not scroll the text.
  if (bar != nullptr && bar->scroll) textTop_ = bar->scroll->position;
  {
    ScopedCurrentPort current(port);
    if (qd_OpenPortDC()) {
      qd_SetFont(kTextFont, 12, 0);
      for (int i = 0; i < kTextLinesShown && textTop_ + i < int(textLines_.size()); ++i)
        DrawTextPlain(textLines_[size_t(textTop_ + i)].c_str(), kTextLeft, kTextTop + kTextLineHeight * i + 14, 0);
      qd_ClosePortDC();
    }
  }
  if (bar != nullptr) {
    ScopedCurrentPort current(port);
    DrawScrollBar(bar);
  }
}

void StrategicScreen::DrawDrag(DrawPort* port) {
  // Cleared first, so that a draw that stops early leaves nothing for RestoreUnderDrag to put
  // back.
  dragDrawn_ = {};
  if (drag_ == kDragNone) return;
  // Centres the image on the cursor and then holds it inside the 800 by 600 screen, so the
  // rectangle put back later never reaches past the saved copy.
  const int x = std::clamp(dragAt_.x - kGroupIconWidth / 2, 0, 800 - kGroupIconWidth);
  const int y = std::clamp(dragAt_.y - kGroupIconHeight / 2, 0, 600 - kGroupIconHeight);
  if (drag_ == kDragGroup) {
    if (markedIcons_ == nullptr || dragSlot_ < 0) return;
    dragDrawn_ = {x, y, x + kGroupIconWidth, y + kGroupIconHeight};
    BlitSurfaceFlags(port->surface, dragDrawn_, markedIcons_->surface,
                     {kGroupIconWidth * dragSlot_, 0, kGroupIconWidth * (dragSlot_ + 1), kGroupIconHeight}, kBltKeySrc);
    return;
  }
  // Indexed by the drag value. The first two places stand for no drag and a group drag, which have
  // returned above, so the drag values must keep their order.
  static constexpr int kKinds[] = {0, 0, kAirSupport, kArtillery, kResupply};
  const int set = kMarkerSets[CampaignLocalSide()][kKinds[drag_]];
  int32_t width = 0, height = 0;
  if (!GetGadgetImageSize(set, 0, &width, &height)) return;
  const int top = y + kGroupIconHeight / 2;
  // The marker hangs from the cursor's height and may run over an edge; the part remembered for
  // restoring is cut to the screen.
  dragDrawn_ = plat::Rect{x, top, x + width, top + height}.Intersect(kScreenArea);
  DrawGadgetImageKeyed(port, set, x, top, 0);
}

// Puts back what the drag image covers, from the copy of the screen taken
// when the screen was last drawn whole.
void StrategicScreen::RestoreUnderDrag() {
  DrawPort* port = GetScreenPort();
  if (dragSave_ != nullptr && port != nullptr && !dragDrawn_.empty())
    BlitSurfaceTracked(dragSave_, port, dragDrawn_, dragDrawn_);
  // An empty rectangle also tells Tick that the image is not on screen and must be drawn even if
  // the cursor has not moved.
  dragDrawn_ = {};
}

void StrategicScreen::FreeDragSave() {
  FreeOffscreenSurface(dragSave_);
  dragSave_ = nullptr;
  dragDrawn_ = {};
}

// Paints the whole screen from back to front: background, areas, icons, panels, then gadgets. The
// copy for dragging is taken before DrawDrag, because a copy holding the image would leave a trail
// when it is used to restore. It does not present; that is left to the caller.
void StrategicScreen::Redraw() {
  DrawPort* port = GetScreenPort();
  if (port == nullptr || gadgets == nullptr) return;
  {
    ScopedCurrentPort current(port);
    if (g_background != nullptr) qd_DrawPicture(g_background, kScreenArea);
  }
  DrawAreas(port);
  DrawIcons(port);
  DrawCountsAndCalendar(port);
  DrawNameBar(port);
  // In review the reports and an opened area text can both show. In the orders phase a group's
  // panel takes the place of the text.
  if (phase_ == kStReview) {
    DrawReviewPanel(port);
    DrawTextWindow(port);
  } else if (panelSlot_ >= 0) {
    DrawGroupPanel(port);
  } else {
    DrawTextWindow(port);
  }
  {
    ScopedCurrentPort current(port);
    DrawGadgetList(gadgets);
  }
  // The screen as it is without the drag image, for the image to move over.
  if (dragSave_ != nullptr) BlitSurfaceTracked(port, dragSave_, kScreenArea, kScreenArea);
  DrawDrag(port);
  if (phase_ == kStOrders && Manager() != nullptr && !popupShown_) {
    // Checked after the drawing is done, so that the popup lies on top. With a popup already up it
    // waits for a later redraw.
    Manager()->TakeSpottingReport();
    if (Manager()->LastError() == kErrSpottedSide0 || Manager()->LastError() == kErrSpottedSide1)
      ShowErrorPopup(350);
  }
}

// ---------------------------------------------------------------- popups and panels

void StrategicScreen::ShowErrorPopup(int width) {
  // Shows the manager's last refusal and clears it, so each is shown once. With no error pending
  // it does nothing, and callers must read popupShown_ to learn which happened.
  OperationTurnManager* manager = Manager();
  if (manager == nullptr || manager->LastError() == -1) return;
  popupCode_ = manager->LastError();
  manager->ClearLastError();
  plat::Rect rect;
  ScopedCurrentPort current(GetScreenPort());
  DrawTextPanel(&rect, GetResString(uint32_t(kMsgCampaignRefusal + popupCode_)), width);
  popupShown_ = true;
}

// The group panel and the text window share the space below the map, so opening one closes the
// other.
void StrategicScreen::ShowGroupPanel(int slot) {
  panelSlot_ = slot;
  textMap_ = -1;
  Redraw();
  PresentScreen();
}

// Loads and wraps the area's text but draws nothing; the callers redraw. If no text can be read
// the window still opens, with its picture and no lines.
void StrategicScreen::OpenTextWindow(int map) {
  panelSlot_ = -1;
  ShowSlot(kStCancelMove, false);
  ShowSlot(kStWithdraw, false);
  textMap_ = map;
  textTop_ = 0;
  textLines_.clear();
  std::array<char, 4096> text{};
  if (ReadMapSideText(text, map, CampaignLocalSide())) {
    // Ensures that the text ends inside the buffer, at 4095 characters at most, before it is
    // walked up to its terminator.
    text.back() = '\0';
    ScopedCurrentPort current(GetScreenPort());
    if (qd_OpenPortDC()) {
      // The same font as in DrawTextWindow. Measuring with another would make lines too long or
      // too short for the window.
      qd_SetFont(kTextFont, 12, 0);
      textLines_ = WrapAreaText(text.data(), kTextWidth);
      qd_ClosePortDC();
    }
  }
  // The range is the number of lines that do not fit: ten lines with four shown scroll from 0 to
  // 6, and four or fewer do not scroll.
  if (Gadget* bar = GetGadget(textWindow_, 4))
    SetupScrollBar(bar, 0, std::max(int(textLines_.size()) - kTextLinesShown, 0), 0, &OnTextScroll, bar,
                   kSoundRelease, 1, kTextLinesShown);
}

void StrategicScreen::ShowDateBox() {
  OperationTurnManager* manager = Manager();
  std::string text;
  if (manager == nullptr || !DateBoxText(manager->Turn(), manager->Phase(), &text)) return;
  const int weather = std::clamp(manager->Weather(-1), 0, 3);
  ShowMessageBox(GetAppWindow(), text, GetResString(uint32_t(kMsgWeatherBase + weather)), kMbOk);
}

// ---------------------------------------------------------------- input

bool StrategicScreen::TextWindowMouse(int x, int y) {
  // Returns true when the click was used up, so that callers stop there. A click on the area's
  // picture switches to the map mode.
  if (textMap_ < 0) return false;
  const plat::Rect& box = kAreaPictureBox;
  if (x >= box.left && x < box.right && y >= box.top && y < box.bottom) {
    GoToMode(kModeMap);
    return true;
  }
  Gadget* bar = GetGadget(textWindow_, 4);
  if (bar != nullptr && x >= bar->rect.left && x < bar->rect.right && y >= bar->rect.top && y < bar->rect.bottom) {
    ScopedCurrentPort current(GetScreenPort());
    ScrollBarMouse(bar, x, y);
    return true;
  }
  return false;
}

void StrategicScreen::Mouse(ScreenInputEvent* event) {
  int32_t ox = 0, oy = 0;
  GetScreenOrigin(&ox, &oy);
  // The hit tests here work in screen coordinates, so the origin is taken off. The untouched event
  // goes along for DispatchScreenMouse.
  const int x = event->x - ox, y = event->y - oy;
  const int button = (event->flags & ScreenInputEvent::kRightButton) ? 2 : 1;
  // An error popup takes the next click.
  if (popupShown_) {
    // This click just closes the popup. Anything under it is not pressed.
    popupShown_ = false;
    Redraw();
    PresentScreen();
    return;
  }
  if (phase_ == kStReview) ReviewMouseDown(x, y, button, *event);
  else OrdersMouseDown(x, y, button, *event);
}

void StrategicScreen::ReviewMouseDown(int x, int y, int button, const ScreenInputEvent& event) {
  // The text window lies over the map's lower part, so it is asked before the areas. Clicks from
  // the panel's top edge at 448 downwards never choose an area.
  if (TextWindowMouse(x, y)) return;
  const int area = AreaAt(x, y);
  if (area >= 0 && y < kReviewPanel.top) {
    OpenTextWindow(area);
    Redraw();
    PresentScreen();
    return;
  }
  int pressedButton = button;
  DispatchScreenMouse(this, event, &pressedButton);
  PresentScreen();
}

// Tries the parts of the screen in a fixed order, and the first one hit takes the click: calendar,
// markers, sources, icons, areas, text window, team rows, then the buttons. Smaller things that
// lie over the areas must stay ahead of them.
void StrategicScreen::OrdersMouseDown(int x, int y, int button, const ScreenInputEvent& event) {
  OperationTurnManager* manager = Manager();
  const int local = CampaignLocalSide();
  // The calendar.
  if (const int day = CalendarDayAt(x, y); day >= 0) {
    const int state = dayStates_[size_t(day)];
    // Days before latestDay_ cannot be viewed. Choosing the current turn leaves the day view. A
    // click on a day that cannot be chosen is still used up by the calendar.
    if (state != kDayOutside && manager != nullptr && day >= latestDay_) {
      if (day == manager->Turn()) {
        dayView_ = false;
      } else {
        dayView_ = true;
      }
      viewedDay_ = day;
      panelSlot_ = -1;
      RecomputeCalendar();
      Refresh();
      Redraw();
      PresentScreen();
    }
    return;
  }
  // Support markers.
  if (!dayView_ && manager != nullptr)
    for (const SupportMarker& marker : markers_) {
      const plat::Rect& r = marker.rect;
      if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) continue;
      // A click on a marker takes that support back from the group.
      const int group = GroupOfSlot(marker.slot);
      if (marker.kind == kResupply) manager->UnassignResupply(group);
      else if (marker.kind == kAirSupport) manager->UnassignAirSupport(group);
      else manager->UnassignArtillery(group);
      // Refresh clears and refills markers_, which this loop is walking, so the function must
      // return afterwards and not go on to the next marker.
      Refresh();
      Redraw();
      PresentScreen();
      return;
    }
  // Support sources.
  static constexpr struct {
    int slot, kind, drag;
  } kSources[] = {{kStAir, kAirSupport, kDragAir}, {kStArtillery, kArtillery, kDragArtillery},
                  {kStResupply, kResupply, kDragResupply}};
  for (const auto& source : kSources) {
    const Gadget* g = Slot(source.slot);
    if (g == nullptr || IsGadgetHidden(g)) continue;
    const plat::Rect& r = g->rect;
    if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) continue;
    // A drag starts only while a support of this kind is left. The cursor is hidden because the
    // marker takes its place, and OnMouseUp or Close shows it again.
    if (!dayView_ && manager != nullptr && manager->Support(local).remaining[size_t(source.kind)] >= 1) {
      drag_ = source.drag;
      dragAt_ = {x, y};
      ShowCursorCount(false);
    }
    return;
  }
  // Icons.
  if (const int slot = IconAt(x, y, false); slot >= 0) {
    selectedSlot_ = slot;
    const StrategicIcon& icon = icons_[size_t(slot)];
    // Waits up to DragDelayMs to tell a click from a drag: letting go earlier opens the group's
    // panel, holding on picks the group up. The screen does nothing else during the wait. The
    // unsigned difference stays right when the clock wraps round.
    const uint32_t start = ClockMs();
    bool held = true;
    while (ClockMs() - start <= DragDelayMs) {
      if (!IsMouseButtonDown()) {
        held = false;
        break;
      }
    }
    if (held && !dayView_ && icon.own && manager != nullptr) {
      drag_ = kDragGroup;
      dragSlot_ = slot;
      dragAt_ = {x, y};
      destinations_.fill(-1);
      std::array<int, kAreaNeighbours> maps;
      maps.fill(-1);
      // Unused places stay -1, which matches no map, so DrawAreas lights up just the areas that
      // were filled in.
      manager->Destinations(GroupOfSlot(slot), maps);
      std::copy(maps.begin(), maps.end(), destinations_.begin());
      Redraw();
      PresentScreen();
      return;
    }
    const GameSettingsRecord* record = GetGameSettingsRecord();
    // A held button on an enemy icon or in the day view ends up here as well, as a plain click. An
    // enemy's panel opens only with the full information aid.
    if (icon.own || (record != nullptr && record->Aid(kAidFullInfo, local) != 0)) ShowGroupPanel(slot);
    return;
  }
  // Areas.
  if (const int area = AreaAt(x, y); area >= 0 && y < kReviewPanel.top) {
    highlight_.fill(0);
    highlight_[size_t(area)] = 3;
    selectedArea_ = area;
    OpenTextWindow(area);
    Redraw();
    PresentScreen();
    return;
  }
  // The text window's area picture and scroll bar.
  if (panelSlot_ < 0 && TextWindowMouse(x, y)) return;
  // The group panel's team rows.
  if (panelSlot_ >= 0) {
    const BattleGroup* g = GroupAt(GroupOfSlot(panelSlot_));
    // Only the player's own teams lead to the details. The group and team are set before the mode
    // changes, so the details screen can find them.
    if (g != nullptr && g->side == local)
      for (int place = 0; place < 15; ++place) {
        const int rx = kTeamRowX[place / 3], ry = kTeamRowY[place % 3];
        if (x < rx || x >= rx + kTeamRowWidth || y < ry || y >= ry + kTeamRowHeight) continue;
        for (int t = 0; t < int(g->force.teams.size()); ++t) {
          const ForceTeamEntry& entry = g->force.teams[size_t(t)];
          if (entry.record.teamType == -1 || ForceTeamDefinitionSlot(entry) != place) continue;
          SetDetailsGroup(GroupOfSlot(panelSlot_));
          SetSelectedForceTeam(t);
          GoToMode(kModeDetails);
          return;
        }
      }
  }
  int pressedButton = button;
  // Nothing on the map took the click, so it goes to the buttons.
  DispatchScreenMouse(this, event, &pressedButton);
  PresentScreen();
}

// Ends a drag. A group gets a move order to the area under the cursor, a support goes to the
// player's own icon under it. Dropped elsewhere, the drag ends without an order.
void StrategicScreen::OnMouseUp(const ScreenInputEvent& event) {
  if (phase_ != kStOrders || drag_ == kDragNone) return;
  int32_t ox = 0, oy = 0;
  GetScreenOrigin(&ox, &oy);
  const int x = event.x - ox, y = event.y - oy;
  OperationTurnManager* manager = Manager();
  hoveredArea_ = AreaAt(x, y);
  const int target = IconAt(x, y, true);
  // The icon and the area under the cursor must belong to the same map. An icon can reach over a
  // border, and a drop on the part lying over another area is not taken.
  const bool onTarget = target >= 0 && hoveredArea_ >= 0 && icons_[size_t(target)].map == hoveredArea_;
  const int kind = drag_;
  const int slot = dragSlot_;
  // Restores first, while dragDrawn_ still tells where the image was. The drag state is copied
  // above and cleared before the redraw, so the image is not painted again.
  RestoreUnderDrag();
  drag_ = kDragNone;
  dragSlot_ = -1;
  int popupWidth = 0;
  if (kind == kDragGroup) {
    highlight_.fill(0);
    if (manager != nullptr && hoveredArea_ >= 0) {
      // After a good order the moved group's panel opens, which offers the button to cancel the
      // move.
      if (manager->OrderMove(GroupOfSlot(slot), hoveredArea_)) panelSlot_ = slot;
      else popupWidth = 550;
    }
  } else {
    ShowCursorCount(true);
    if (manager != nullptr && onTarget) {
      const int group = GroupOfSlot(target);
      const bool given = kind == kDragAir        ? manager->AssignAirSupport(group)
                         : kind == kDragArtillery ? manager->AssignArtillery(group)
                                                  : manager->AssignResupply(group);
      if (!given) popupWidth = 550;
    }
  }
  Refresh();
  Redraw();
  // The popup comes after the redraw, which would paint over it.
  if (popupWidth > 0) ShowErrorPopup(popupWidth);
  if (!popupShown_) PresentScreen();
}

void StrategicScreen::Key(ScreenInputEvent*) {}

// Follows the cursor between clicks. It works out the wanted highlights afresh and redraws only
// when they or the hovered area changed, so an idle screen costs little.
void StrategicScreen::Tick() {
  if (IsLocalReady() || IsChatOverlayOpen()) return;
  int32_t x = 0, y = 0;
  GetCursorPosition(&x, &y);
  const int area = AreaAt(x, y);
  bool changed = area != hoveredArea_;
  hoveredArea_ = area;
  if (!popupShown_) {
    std::array<int, 43> wanted{};
    if (selectedArea_ >= 0) wanted[size_t(selectedArea_)] = 3;
    // The area under the cursor shows 3, as the chosen one does, and 1 while a button is held
    // without a drag.
    if (area >= 0) wanted[size_t(area)] = IsMouseButtonDown() && drag_ == kDragNone ? 1 : 3;
    changed = changed || wanted != highlight_;
    highlight_ = wanted;
    const bool moved = drag_ != kDragNone && (x != dragAt_.x || y != dragAt_.y || dragDrawn_.empty());
    // Updated before the redraw, so that DrawDrag puts the image at the new place.
    if (drag_ != kDragNone) dragAt_ = {x, y};
    // A change under the cursor needs the whole screen. So does any move when there is no saved
    // copy to restore from.
    if (changed || (moved && dragSave_ == nullptr)) {
      Redraw();
      if (!popupShown_) PresentScreen();
    } else if (moved) {
      // Only the drag image moves: what lay under it comes back and the
      // image is drawn at the cursor.
      RestoreUnderDrag();
      DrawDrag(GetScreenPort());
      PresentScreen();
    }
  }
  TickScreenHover(this);
  if (textWindow_ != nullptr && textMap_ >= 0) UpdateHoverHelp(textWindow_);
}

// ---------------------------------------------------------------- commands

void StrategicScreen::EndPhase() {
  // Closes the phase once no battle is left. If EndTurn refuses, the screen stays as it is.
  // BeginTurn runs only while the operation goes on; a finished one goes to the debrief.
  OperationTurnManager* manager = Manager();
  Operation* op = CurrentOperation();
  if (manager == nullptr || !manager->EndTurn(op)) return;
  if (manager->operationOver) {
    GoToMode(kModeDebrief);
    return;
  }
  manager->BeginTurn();
  TraceStep("strategic map: turn " + std::to_string(manager->Turn()) + " phase " + std::to_string(manager->Phase()));
  // The new turn becomes the earliest day that can be viewed, and the screen goes back to orders
  // with no panel open.
  viewedDay_ = latestDay_ = manager->Turn();
  dayView_ = false;
  RecomputeCalendar();
  phase_ = kStOrders;
  battleListShown_ = false;
  panelSlot_ = -1;
  SetPhaseControls();
  Refresh();
  Redraw();
  if (!popupShown_) PresentScreen();
  // Last, so that the message box comes up after the new phase is on the screen.
  ShowDateBox();
}

void StrategicScreen::Command(int index, int) {
  OperationTurnManager* manager = Manager();
  switch (index) {
    case kStLeave:
      // The turn exchange of a network operation runs inside Resolve, so
      // none is in progress while the screen takes clicks.
      GoToMode(IsNetworkOperation() ? kModeNetSetUp : kModeGameSetUp);
      return;
    case kStResolve:
      if (manager == nullptr) return;
      manager->ResolveTurn();
      // The reports take the panel below the map.
      textMap_ = -1;
      // The results concern the present turn, so the day view is left and the calendar worked out
      // again before the refresh.
      dayView_ = false;
      viewedDay_ = manager->Turn();
      RecomputeCalendar();
      phase_ = kStReview;
      battleListShown_ = false;
      panelSlot_ = -1;
      SetPhaseControls();
      Refresh();
      Redraw();
      PresentScreen();
      return;
    case kStCancelMove:
      if (manager == nullptr) return;
      // Uses the icon last pressed. Pressing an icon sets selectedSlot_ before a panel or a drag
      // can begin, so it is the group whose panel shows the button.
      manager->CancelMove(GroupOfSlot(selectedSlot_));
      Refresh();
      Redraw();
      PresentScreen();
      return;
    case kStWithdraw:
      if (manager == nullptr) return;
      if (manager->RemoveGroup(GroupOfSlot(selectedSlot_), 0, CurrentOperation())) {
        // The group is gone from the map, so its panel and the two buttons that act on it go too.
        panelSlot_ = -1;
        ShowSlot(kStCancelMove, false);
        ShowSlot(kStWithdraw, false);
        Refresh();
        Redraw();
        PresentScreen();
      } else {
        Redraw();
        ShowErrorPopup(550);
        if (!popupShown_) PresentScreen();
      }
      return;
    case kStContinue: {
      if (manager == nullptr) return;
      int map = -1, own = -1, enemy = -1;
      // While an area is still contested, the first press turns from the reports to the battle
      // list and the next goes on to the battle groups. With none left the phase ends at once.
      if (manager->NextContestedArea(&map, &own, &enemy)) {
        if (battleListShown_) {
          GoToMode(kModeBattleGroups);
        } else {
          battleListShown_ = true;
          textMap_ = -1;
          Redraw();
          PresentScreen();
        }
        return;
      }
      EndPhase();
      return;
    }
    case kStSave: SaveGameAs(); return;
    default: return;
  }
}

}  // namespace hf4
