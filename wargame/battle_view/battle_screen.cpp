/*
 * Runs the battle screen: it builds a small table of panels from the screen rectangle, places the
 * view over the map, repaints through the back surface, and routes keys, clicks and scrolling to
 * panels, menus and orders. The functions share one state object, g, and reach the clock, cursor,
 * settings and interface state largely through a replaceable table of services. SetViewRectangles
 * has to come before CreateBattlePanels, because each panel is measured from the screen rectangle,
 * and LayoutBattleView does its work only once the view panel exists. Input passes a series of
 * gates (status bar, popup, chat, lesson, action in progress) before it reaches a team, and
 * drawing goes to the back surface before RepaintBattleScreen copies it out.
 */
#include "wargame/battle_view/battle_screen.h"

#include <algorithm>
#include <array>
#include <utility>

#include "wargame/Tools/TBX_Resource.h"
#include "wargame/Tools/qdPenBrush.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_view/battle_lifecycle.h"
#include "wargame/battle_view/battle_panels.h"
#include "wargame/battle_view/battle_screen_parts.h"
#include "wargame/battle_view/draw_list.h"
#include "wargame/battle_view/effects.h"
#include "wargame/battle_view/frame_neighbours.h"
#include "wargame/battle_view/interface_state.h"
#include "wargame/battle_view/lesson_runner.h"
#include "wargame/battle_view/map_panels.h"
#include "wargame/battle_view/message_log.h"
#include "wargame/battle_view/order_queue.h"
#include "wargame/battle_view/roster_panel.h"
#include "wargame/battle_view/selection_sets.h"
#include "wargame/battle_view/unit_picking.h"
#include "wargame/battle_view/soldier_sprites.h"
#include "wargame/battle_view/vehicle_display.h"
#include "wargame/battle_view/view_centring.h"
#include "wargame/battle_view/view_parts.h"
#include "wargame/battle_view/view_surfaces.h"
#include "wargame/battle_data/team_strength.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_data/unit_ratings.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/combat/fire_common.h"
#include "wargame/net/session_state.h"
#include "wargame/shell/colour_index.h"
#include "wargame/shell/dialogs.h"
#include "wargame/shell/display_device.h"
#include "wargame/shell/display_neighbours.h"
#include "wargame/shell/gadgets.h"
#include "wargame/shell/media.h"
#include "wargame/shell/offscreen_ports.h"
#include "wargame/shell/popup_box.h"
#include "wargame/shell/screens.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/settings.h"
#include "wargame/shell/sound_thread.h"
#include "wargame/shell/utilities.h"
#include "wargame/shell/window.h"

namespace hf4 {

using plat::Rect;

namespace {

// The ScrollSpeed setting ("Scroll").
constexpr int kScrollSpeedSetting = 6;
constexpr const char* kMoraleCriticalText = "Force morale is almost critical!";
constexpr const char* kMoraleLowText = "Our force morale is getting low.";
constexpr int kVoiceMoraleCritical = 35, kVoiceMoraleLow = 36;
// Longest pause in milliseconds between two edge scrolls that still counts as one continuous push;
// after a longer one the speed-up starts again at step 0.
constexpr uint32_t kScrollRepeatMs = 1000;
// Highest column of kScrollSpeeds each kind of scrolling may reach. In row 1 the edge climbs to 64
// pixels, while keys stop at 24, before the frame-rate factor.
constexpr int kMaxEdgeStep = 9, kMaxKeyStep = 4;
// Counted inclusively from the border pixel, so the zone is five pixels deep (distances 0 to 4).
constexpr int kEdgeZone = 4;

// State of the one battle screen. The team and soldier pointers are borrowed, so they are cleared
// whenever the panels are created or freed.
struct ScreenState {
  // Slots below panelCount are in use, in the order they were added; lookups go by kind, not by
  // position.
  std::array<BattlePanel, kBattlePanelSlots> panels{};
  int panelCount = 0;
  bool created = false;
  Rect screen{0, 0, 800, 600};
  Rect band;  // from the view's bottom to the screen's bottom
  Team* selected = nullptr;
  Soldier* clicked = nullptr;
  // False until the first morale check of a begun battle, which records the warnings without
  // announcing them.
  bool moraleChecked = false;
  // Clearing this makes the next RepaintBattleScreen redraw the view and control panel instead of
  // just copying them.
  bool repainted = false;
  // Scrolling.
  int step = 0;
  // Shared by edge and key scrolling, so a change of direction in either one restarts the
  // acceleration.
  int lastCode = 0;
  uint32_t lastTime = 0;
  // Result of the last edge scroll; ShouldEdgeScroll reads it to end the frame's repeat loop.
  bool edgeMoved = false;
  // Copy of the layout setting, brought up to date by LayoutBattleView. Writing the setting alone
  // does not change the layout in use.
  bool expanded = false;
  // The battle view's screen rectangle: the display's until the layout
  // places the view (the view surface is made at this size, so the screen's).
  Rect viewRect;
  bool viewRectSet = false;
};
ScreenState g;

// A function-local static is built on first use, so callers need no set-up step. The reference
// lets ScopedBattleScreenServices swap the whole table.
BattleScreenServices& Services() {
  static BattleScreenServices services = DefaultBattleScreenServices();
  return services;
}

GameSettingsRecord* Game() { return GetGameSettingsRecord(); }
// The mask keeps the result at 0 or 1, so it can index Sides directly; without a settings record
// it is side 0.
int PlayerSideOfGame() { return Game() != nullptr ? Game()->playerSide & 1 : 0; }
bool BattleBegun() { return Game() != nullptr && Game()->battleStarted != 0; }

Rect Inset(const Rect& r, int by) { return {r.left + by, r.top + by, r.right - by, r.bottom - by}; }
Rect Local(const Rect& r) { return {0, 0, r.width(), r.height()}; }

// Takes the next free slot and derives the panel's rectangles from rect and clip. It returns null
// when the table is full; otherwise the pointer refers to a slot that FreeBattlePanels resets, so
// it must not be kept beyond that.
BattlePanel* AddBattlePanel(int kind, const Rect& rect, bool backing, int frameStyle, const Rect* clip, bool titleLeft) {
  if (g.panelCount >= kBattlePanelSlots) return nullptr;
  BattlePanel& p = g.panels[size_t(g.panelCount++)];
  p.kind = kind;
  p.rect = rect;
  p.clipRect = clip != nullptr ? *clip : rect;
  // Frame style 1 takes 2 pixels from each side, style 2 takes 4, and other styles take none.
  const int inset = frameStyle == 1 ? 2 : frameStyle == 2 ? 4 : 0;
  p.contentRect = Inset(rect, inset);
  if (kind == kPanelControl && titleLeft) p.titleRect = {rect.left, rect.top, rect.left + 788, rect.bottom};
  // The local rectangles start at 0,0 and keep only the size; adding the panel's or clip's corner
  // gives screen coordinates again.
  p.localRect = Local(rect);
  p.localClip = Local(p.clipRect);
  p.innerClip = Inset(p.localClip, inset);
  // A backed panel gives up a 14-pixel strip on its right. On an 800x600 screen the log panel
  // spans x 621 to 800, so the strip is 786 to 800 and the backing surface is 165x96.
  if (backing) {
    p.closeBoxRect = {p.contentRect.right - 14, p.contentRect.top, p.contentRect.right, p.contentRect.bottom};
    p.contentRect.right -= 14;
    // Measured after the content was narrowed, so without a clip the surface leaves out the strip
    // just split off.
    const Rect size = Local(clip != nullptr ? *clip : p.contentRect);
    p.backing = AllocOffscreenSurface(size);
    if (p.backing != nullptr) FillRectIndex(size, kPanelBackingColour, p.backing);
  }
  // Needs the back surface to exist already; without it the panel simply has no gadget list, which
  // FreeBattlePanels allows for.
  if (DrawPort* back = GetBattleViewPort()) p.gadgets = CreateGadgetList(back, 16);
  p.shown = 1;
  p.created = 1;
  return &p;
}

// Stacks the panels upward from the bottom edge. At 800x600 the view fills y 0 to 462, the team
// bars and the log share 462 to 558, and the control panel takes 558 to 600.
void BuildBattlePanels() {
  const Rect s = g.screen;
  // The panels' ground; the view's own area keeps the view surface's black,
  // which stays beyond a map smaller than the view.
  if (DrawPort* back = GetBattleViewPort()) FillRectIndex({s.left, s.bottom - 138, s.right, s.bottom}, kBackSurfaceColour, back);
  // The clip reaches 96 pixels below the view's content, down to the control panel. That is the
  // area the expanded layout gives to the view.
  const Rect viewClip{s.left, s.top, s.right, s.bottom - 42};
  if (BattlePanel* view = AddBattlePanel(kPanelView, {s.left, s.top, s.right, s.bottom - 138}, false, 0, &viewClip, false)) {
    BattleViewGeometry& geometry = GetViewGeometry();
    g.viewRect = view->contentRect;
    g.viewRectSet = true;
    geometry.view = view->contentRect;
    // The visible part is in map pixels and starts at the map's top left corner, with the same
    // size as the view on screen.
    geometry.visible = {0, 0, view->contentRect.width(), view->contentRect.height()};
  }
  AddBattlePanel(kPanelRoster, {s.left, s.top, s.right, s.bottom - 138}, false, 0, nullptr, false);
  AddBattlePanel(kPanelTeamBars, {s.left, s.bottom - 138, s.left + 620, s.bottom - 42}, false, 0, nullptr, false);
  const Rect logRect{s.left + 621, s.bottom - 138, 800, s.bottom - 42};
  LayoutLogPanelRows(logRect);
  // The log's gadgets are made only if its panel got a slot.
  if (AddBattlePanel(kPanelLog, logRect, true, 0, nullptr, false) != nullptr) CreateLogPanelGadgets();
  const Rect control{s.left, s.bottom - 42, s.right, s.bottom};
  AddBattlePanel(kPanelControl, control, false, 0, &control, true);
  g.band = {s.left, s.bottom - 138, s.right, s.bottom};
}

void SetPanelShown(int kind, bool shown) {
  if (BattlePanel* p = FindBattlePanel(kind)) p->shown = shown ? 1 : 0;
}

// Uses the same rectangle on both sides, so back-surface and screen coordinates must agree.
// Nothing is copied when a port is missing, when both are the same port or when the rectangle is
// empty.
void CopyToScreen(const Rect& rect) {
  DrawPort* back = GetBattleViewPort();
  DrawPort* screen = BattleScreenPort();
  if (back == nullptr || screen == nullptr || back == screen || rect.empty()) return;
  BlitSurfaceTracked(back, screen, rect, rect);
}

// Pixels per scroll: the row is the speed setting (0 to 2), the column the acceleration step (0 to
// 9).
const int kScrollSpeeds[3][10] = {
    {8, 8, 16, 16, 16, 24, 24, 24, 32, 32},
    {8, 8, 16, 16, 24, 32, 40, 48, 56, 64},
    {16, 24, 32, 40, 48, 56, 64, 72, 80, 88},
};

// Direction of a scroll code: -1, 0, 1 per axis; false for no direction.
bool ScrollDirection(int code, int* dx, int* dy) {
  // Each direction has two codes, which match the Windows virtual keys of the navigation block and
  // the numeric pad; 33 and 105 both mean up and right. For other codes dx and dy are left
  // untouched.
  switch (code) {
    case 33: case 105: *dx = 1; *dy = -1; return true;
    case 34: case 99: *dx = 1; *dy = 1; return true;
    case 35: case 97: *dx = -1; *dy = 1; return true;
    case 36: case 103: *dx = -1; *dy = -1; return true;
    case 37: case 100: *dx = -1; *dy = 0; return true;
    case 38: case 104: *dx = 0; *dy = -1; return true;
    case 39: case 102: *dx = 1; *dy = 0; return true;
    case 40: case 98: *dx = 0; *dy = 1; return true;
    default: return false;
  }
}

// Whether the order being picked (interface states 11 and 12) or a
// fire-support target (16, 17) is being chosen.
bool PickingTarget() {
  const int state = Services().interfaceState();
  return state == 11 || state == 12 || state == 16 || state == 17;
}

}  // namespace

// Fills the table with calls that look up their value each time they are used, so a change of
// setting or game record is seen at once.
BattleScreenServices DefaultBattleScreenServices() {
  BattleScreenServices s;
  s.statusBarShown = [] { return IsStatusBarVisible(); };
  s.popupShown = [] { return IsPopupBoxShown(); };
  // Without a settings record the battle counts as a local one.
  s.networkGame = [] { return Game() != nullptr && Game()->networkGame != 0; };
  s.sharedFlags = [] { return NetSession().sharedFlags; };
  s.confirmEscape = [] { return ConfirmEscapeBattle(); };
  s.requestBattleEnd = [] { RequestBattleEnd(); };
  s.cursor = [](int* x, int* y) {
    int32_t cx = 0, cy = 0;
    GetCursorPosition(&cx, &cy);
    *x = cx;
    *y = cy;
  };
  s.now = [] { return static_cast<uint32_t>(ClockMs()); };
  s.frameRate = [] { return BattleFrameRate(); };
  s.secondPass = [] { return IsEdgeScrollPass(); };
  s.mapViewShown = [] { return IsMapViewPanelShown(); };
  s.interfaceState = [] { return GetInterfaceState(); };
  s.cancelInterface = [] { FinishInterfaceAction(); };
  s.interfaceKey = [](uint32_t key) { HandleInterfaceKey(key); };
  s.voice = [](int sound, int side) { PlayVoice(sound, side); };
  s.battleMode = [] { return GetCurrentMode() == kModeBattle; };
  s.expanded = [] { return GetSetting(kSetExpanded); };
  s.setExpanded = [](int on) { SetSetting(kSetExpanded, on); };
  s.scrollSpeed = [] { return GetSetting(kScrollSpeedSetting); };
  return s;
}

BattleScreenServices& BattleScreen() { return Services(); }
// Installs the given table and keeps the previous one for the destructor to put back; nested
// scopes therefore have to end in reverse order.
ScopedBattleScreenServices::ScopedBattleScreenServices(BattleScreenServices services)
    : saved_(std::exchange(Services(), std::move(services))) {}
ScopedBattleScreenServices::~ScopedBattleScreenServices() { Services() = std::move(saved_); }

// ------------------------------------------------------------------ panels

void SetViewRectangles(const Rect& display) {
  // Panels that already exist keep their places, since this only changes what the next
  // CreateBattlePanels measures from. The view covers the whole display until a layout narrows it.
  g.screen = display;
  g.viewRect = display;
  g.viewRectSet = true;
}
Rect BattleScreenRect() { return g.screen; }

void CreateBattlePanels() {
  // Must come before the slots are overwritten below, or the old gadget lists and backing surfaces
  // would be lost without being released.
  FreeBattlePanels();
  g.selected = nullptr;
  g.clicked = nullptr;
  g.moraleChecked = false;
  g.repainted = false;
  g.step = 0;
  g.lastCode = 0;
  g.lastTime = 0;
  g.edgeMoved = false;
  g.panels = {};
  g.panelCount = 0;
  g.created = true;
  BuildBattlePanels();
}

void FreeBattlePanels() {
  // Also runs when no panels exist, as on the first CreateBattlePanels; the loop then has nothing
  // to do.
  ClearOrderQueues();
  g.selected = nullptr;
  g.clicked = nullptr;
  ReleaseControlPanel();
  for (int i = 0; i < g.panelCount; ++i) {
    BattlePanel& p = g.panels[size_t(i)];
    if (p.gadgets != nullptr) DeleteGadgetList(p.gadgets);
    FreeOffscreenSurface(p.backing);
    // Resetting the slot drops the freed pointers, so a second call cannot release them again.
    p = BattlePanel{};
  }
  g.panelCount = 0;
  BattleViewGeometry& geometry = GetViewGeometry();
  // Moves the visible part back to the map's corner but keeps its size.
  geometry.visible = {0, 0, geometry.visible.width(), geometry.visible.height()};
  // The laid-out view goes with the panels. The next battle's back surface
  // is made at the view rectangle's size before its panels exist, and a map
  // too small for a display change leaves the screen rectangle as it is: a
  // view kept from this battle's layout (the expanded one ends above the
  // control panel) would cut the panels off that surface.
  g.viewRect = g.screen;
  // From here RepaintBattleScreen and CheckForceMorale return at once until panels are created
  // again.
  g.created = false;
}

// Returns null for a kind that was not added, which happens before creation, after freeing or when
// the table was full.
BattlePanel* FindBattlePanel(int kind) {
  for (int i = 0; i < g.panelCount; ++i)
    if (g.panels[size_t(i)].kind == kind) return &g.panels[size_t(i)];
  return nullptr;
}

bool IsBattleLayoutExpanded() { return g.expanded; }

// Applies the normal or the expanded layout, flipping the stored setting first if toggle is set.
// The steps build on each other: view rectangle, visible map part, correction at the map's far
// edges, then listener, fills, panels and repaint.
void LayoutBattleView(bool toggle) {
  g.selected = nullptr;
  const bool mapView = Services().mapViewShown();
  if (toggle) {
    // The layout cannot be toggled while the map view panel is up.
    if (mapView) return;
    Services().setExpanded(Services().expanded() != 0 ? 0 : 1);
  }
  BattlePanel* view = FindBattlePanel(kPanelView);
  if (view == nullptr) return;
  g.expanded = Services().expanded() != 0;
  BattleViewGeometry& geometry = GetViewGeometry();
  if (!g.expanded) {
    // The normal layout keeps the visible part's corner and takes the panel's size. It may now run
    // past the map's far edge, which the correction further down takes care of.
    geometry.view = view->contentRect;
    geometry.visible = {geometry.visible.left, geometry.visible.top, geometry.visible.left + view->contentRect.width(),
                        geometry.visible.top + view->contentRect.height()};
  } else {
    // innerClip is relative to the clip's own corner, so the corner is added back to get screen
    // pixels.
    geometry.view = {view->clipRect.left + view->innerClip.left, view->clipRect.top + view->innerClip.top,
                     view->clipRect.left + view->innerClip.right, view->clipRect.top + view->innerClip.bottom};
    // The visible part is never larger than a map of known size; a size of zero or less means the
    // view's own is used. With an 800x558 view and a map of 640x1200, it becomes 640x558 and its
    // top may lie between 0 and 642.
    const int w = std::min(geometry.view.width(), std::max(geometry.mapWidth, 0) > 0 ? geometry.mapWidth : geometry.view.width());
    const int h = std::min(geometry.view.height(), std::max(geometry.mapHeight, 0) > 0 ? geometry.mapHeight : geometry.view.height());
    int left = geometry.visible.left, top = geometry.visible.top;
    if (geometry.mapWidth > 0) left = std::clamp(left, 0, std::max(geometry.mapWidth - w, 0));
    if (geometry.mapHeight > 0) top = std::clamp(top, 0, std::max(geometry.mapHeight - h, 0));
    geometry.visible = {left, top, left + w, top + h};
  }
  g.viewRect = geometry.view;
  // Slides the visible part back inside without resizing it: on a map 1000 wide, 300 to 1100
  // becomes 200 to 1000. On a map narrower than the view, left stops at 0 and right stays past the
  // map.
  if (geometry.mapWidth > 0 && geometry.visible.right > geometry.mapWidth) {
    const int w = geometry.visible.width();
    geometry.visible.left = std::max(geometry.mapWidth - w, 0);
    geometry.visible.right = geometry.visible.left + w;
  }
  if (geometry.mapHeight > 0 && geometry.visible.bottom > geometry.mapHeight) {
    const int h = geometry.visible.height();
    geometry.visible.top = std::max(geometry.mapHeight - h, 0);
    geometry.visible.bottom = geometry.visible.top + h;
  }
  // Done after the corrections, so the listener gets the final visible rectangle.
  if (SoundListener* listener = GetSoundListener()) listener->SetView(&geometry.visible);
  // The strip between the view's content and its clip is panel ground in
  // the normal layout and view ground (black beyond the map) when expanded.
  if (DrawPort* back = GetBattleViewPort())
    FillRectIndex({view->clipRect.left, view->contentRect.bottom, view->clipRect.right, view->clipRect.bottom},
                  g.expanded ? 255 : kBackSurfaceColour, back);
  SetLayoutButtonImage(g.expanded);
  // The expanded view covers the area of these two panels. Hiding them also stops
  // HandleBattleMouse from sending them clicks.
  SetPanelShown(kPanelTeamBars, !g.expanded);
  SetPanelShown(kPanelLog, !g.expanded);
  LayoutMessageLines(false);
  if (mapView && g.expanded) {
    const Rect inner{view->clipRect.left + view->innerClip.left, view->clipRect.top + view->innerClip.top,
                     view->clipRect.left + view->innerClip.right, view->clipRect.top + view->innerClip.bottom};
    if (DrawPort* back = GetBattleViewPort()) FillRectIndex(inner, kBackSurfaceColour, back);
  }
  if (GetCurrentMode() == kModeBattle) {
    // Old pixels no longer fit the new layout, so a full redraw is forced.
    g.repainted = false;
    RepaintBattleScreen();
  }
}

// Decides which rectangles go to the screen. Screens under 768 rows are copied whole; taller ones
// get the view and the band below it, so at 1024x768 in the normal layout that is y 0 to 630 and
// 630 to 768.
RepaintCopies PlanRepaintCopies() {
  RepaintCopies copies;
  if (g.screen.height() < 768) {
    copies.whole = true;
    copies.view = g.screen;
    return copies;
  }
  const BattlePanel* view = FindBattlePanel(kPanelView);
  copies.view = GetViewGeometry().view;
  if (g.expanded && Services().mapViewShown() && view != nullptr)
    copies.view = {view->clipRect.left + view->innerClip.left, view->clipRect.top + view->innerClip.top,
                   view->clipRect.left + view->innerClip.right, view->clipRect.top + view->innerClip.bottom};
  copies.band = {g.screen.left, copies.view.bottom, g.screen.right, g.screen.bottom};
  return copies;
}

void RepaintBattleScreen() {
  if (!g.created) return;
  // The full redraw happens once after creation or a layout change; later calls refresh the team
  // bars and copy. The control panel is told not to copy itself, because the copies below do it.
  if (!g.repainted) {
    RedrawMiniMapPanel();
    UpdateAndDrawBattleView(true, true);
    RedrawControlPanel(false, true);
    RedrawMiniMapPanel();
  }
  if (const BattlePanel* bars = FindBattlePanel(kPanelTeamBars); bars != nullptr && bars->shown)
    DrawTeamBars(0, g.repainted ? 0 : 1);
  // Set after the team bars are drawn, since their last argument still depends on whether this was
  // the first pass.
  g.repainted = true;
  const RepaintCopies copies = PlanRepaintCopies();
  CopyToScreen(copies.view);
  if (!copies.whole) CopyToScreen(copies.band);
  // Comes last, once the pixels are on the screen.
  ClearViewDirtyFlags();
}

// Before a rectangle has been set, the whole display stands in for the view.
Rect GetBattleViewRect() { return g.viewRectSet ? g.viewRect : GetDisplayRect(); }

// Without a control panel the bar's top is the screen's bottom, which means a bar of no height.
int GetBattleBarTop() {
  const BattlePanel* control = FindBattlePanel(kPanelControl);
  return control != nullptr ? control->rect.top : g.screen.bottom;
}

// -------------------------------------------------------------- selection

void SelectTeam(Team* team) {
  // A refused team leaves the present selection as it was.
  if (team == nullptr || team->side != PlayerSideOfGame()) return;
  // The old marks go before the new team is stored, so two teams are not marked at once.
  ClearSoldierSelectedFlags();
  ClearVehicleSelectedFlags();
  EraseTeamHighlight();
  g.selected = team;
  // Teams of kind 1, 2 or from 22 up are marked by their vehicle if they have one; a negative
  // vehicle index falls back to marking the soldiers.
  if ((team->kind == 1 || team->kind == 2 || team->kind >= 22) && team->forceData.vehicle >= 0)
    SetTeamVehicleSelected(team);
  else
    SetTeamSoldiersSelected(team);
  // The panels are redrawn after g.selected is set, so that they can show the new team.
  DrawTeamBars(0, 0);
  RedrawControlPanel(true, false);
  if (GetSetting(kSetSoldierMon) != 0) {
    LayoutTeamRoster();
    RedrawSelectedTeamPanel();
  }
}

void DeselectTeam() {
  ClearSoldierSelectedFlags();
  ClearVehicleSelectedFlags();
  g.selected = nullptr;
  EraseTeamHighlight();
}

Team* GetSelectedBattleTeam() { return g.selected; }

void SelectLogEntryTeam(const MessageLogEntry* entry) {
  if (entry == nullptr || entry->team == nullptr || entry->team->kind == -1) return;
  Team* team = entry->team;
  // A team of the other side is not selected, as SelectTeam refuses it too, but the view still
  // centres on it.
  if (team->side == PlayerSideOfGame()) ClickTeam(team, 0);
  SelectTeam(team);
  CenterViewOnTeam(team);
  DrawTeamBars(0, 0);
}
void* GetSelectedTeam() { return g.selected; }
Soldier* GetClickedSoldier() { return g.clicked; }
void SetClickedSoldier(Soldier* soldier) { g.clicked = soldier; }

void ClearClickedSoldierIfDown() {
  // A soldier whose healthState has passed 2 no longer counts as clicked; values up to 2 keep him.
  if (g.clicked != nullptr && g.clicked->healthState > 2) g.clicked = nullptr;
}

void SetBattleStarted(int started) {
  // Stores exactly 0 or 1, whatever non-zero value comes in.
  if (GameSettingsRecord* record = Game()) record->battleStarted = started != 0 ? 1 : 0;
  ClearViewDirtyFlags();
}

// The bands are: below 114, 114 to 197, 198 to 282, and 283 upward. So 197 gives 24, 198 gives 56
// and 283 gives 88.
int CoverColour(int value) {
  if (value < 114) return 255;
  if (value <= 197) return 24;
  if (value < 283) return 56;
  return 88;
}

void FirepowerColour(int level, int* colour) {
  if (colour == nullptr) return;
  // Levels outside 0 to 10, negative ones included, get colour 6.
  if (level >= 0 && level <= 1) *colour = 255;
  else if (level >= 2 && level <= 3) *colour = 24;
  else if (level >= 4 && level <= 6) *colour = 56;
  else if (level >= 7 && level <= 10) *colour = 88;
  else *colour = 6;
}

// Adds up to count values but never reads past the row: for 3, 4, 5 a count of 2 gives 7, a count
// of 9 gives 12, and a negative count gives 0.
int SumRowValues(std::span<const int32_t> row, int count) {
  const size_t n = std::min(row.size(), static_cast<size_t>(std::max(count, 0)));
  int sum = 0;
  for (size_t i = 0; i < n; ++i) sum += row[i];
  return sum;
}

// The rating passes through a signed byte, so a result of 255 comes out as -1.
int16_t RatingBand(int32_t value) { return static_cast<int8_t>(AttributeRating(value)); }

// ----------------------------------------------------------------- morale

void CheckForceMorale() {
  if (!g.created) return;
  // The cursor shape is reset only when no action is in progress, so a picking cursor survives.
  // This and the redraws also happen before the battle has begun.
  if (Services().interfaceState() == kInterfaceIdle) SetCursorShape(0);
  DrawTeamBars(0, 0);
  RedrawControlPanel(true, false);
  GameSettingsRecord* game = Game();
  Operation* operation = CurrentOperation();
  if (game == nullptr || operation == nullptr || game->battleStarted == 0) return;
  const int side = PlayerSideOfGame();
  // A tenth of the reference, rounded down by integer division: 57 gives 5.
  const int reference = game->moraleReference * 10 / 100;
  const int morale = SideCohesion[size_t(side)];
  // These refer to flags in the settings record, so they outlast this screen, and each warning is
  // given once until something else clears them.
  uint8_t& low = game->moraleWarning[0];
  uint8_t& critical = game->moraleWarning[1];
  // On the first check the flags are set without voice or message, so a battle entered with low
  // morale does not open with a warning.
  const bool silent = !g.moraleChecked;
  g.moraleChecked = true;
  // The message is sent in the name of the side's first team, or with no sender if the side has
  // none.
  Team* sender = Sides[size_t(side)].teams.empty() ? nullptr : &Sides[size_t(side)].teams[0];
  // The critical limit is tested first and sets both flags, so a later rise into the low band
  // stays quiet. With a reference of 5 and limits of 20 and 30, morale 24 is critical, 25 to 34 is
  // low and 35 is neither.
  if (morale < reference + ForceMoraleLimit(*operation, side, 1)) {
    if (critical == 0 && !silent) {
      Services().voice(kVoiceMoraleCritical, side);
      PostTeamLogMessage(sender, kMoraleCriticalText, 2);
    }
    critical = 1;
    low = 1;
  } else if (morale < reference + ForceMoraleLimit(*operation, side, 0)) {
    if (low == 0 && !silent) {
      Services().voice(kVoiceMoraleLow, side);
      PostTeamLogMessage(sender, kMoraleLowText, 2);
    }
    low = 1;
  }
}

// -------------------------------------------------------------- scrolling

int ScrollDistance(int speed, int step, int frameRate, bool secondPass) {
  // The stored setting may hold anything: only the table's three rows exist.
  speed = std::clamp(speed, 0, 2);
  // Keeps the index within the table's ten columns.
  step = std::clamp(step, 0, 9);
  int distance = kScrollSpeeds[speed][step];
  // Slow frames move further to make up for their number. Speed 1 at step 4 is 24 pixels: 168 at a
  // frame rate of 4, 144 at 8, 120 at 20, and plain 24 on the second pass.
  if (!secondPass) distance *= frameRate < 5 ? 7 : frameRate < 9 ? 6 : 5;
  return distance;
}

int ScrollStep() { return g.step; }

// Turns the cursor's place into one of the codes ScrollDirection knows, or 0 away from the edges,
// so edge and key scrolling share one path.
int ScrollKeyAtCursor() {
  int x = 0, y = 0;
  Services().cursor(&x, &y);
  const Rect s = g.screen;
  int horizontal = 0;
  // A negative distance means the cursor is beyond that edge, and this does not scroll.
  const auto near = [](int distance) { return distance >= 0 && distance <= kEdgeZone; };
  if (near(x - s.left)) horizontal = 100;
  else if (near(s.right - 1 - x)) horizontal = 102;
  // The top is tested before the bottom, and either one combines with left or right into a
  // diagonal: left (100) at the top becomes 103.
  if (near(y - s.top)) return horizontal == 100 ? 103 : horizontal == 102 ? 105 : 104;
  // While a target is picked, the view's lower edge scrolls instead of the screen's. In the normal
  // layout at 800x600 that is y 457 to 461.
  const int bottom = PickingTarget() ? GetViewGeometry().view.bottom : s.bottom;
  if (near(bottom - 1 - y)) return horizontal == 100 ? 97 : horizontal == 102 ? 99 : 98;
  return horizontal;
}

void RepeatScrollKey() {
  if (Services().popupShown() || Services().mapViewShown()) return;
  const int code = ScrollKeyAtCursor();
  const uint32_t now = Services().now();
  // The step grows while the same edge is held without a long pause. The unsigned subtraction
  // stays right when the clock wraps past its maximum.
  if (code != 0 && code == g.lastCode && now - g.lastTime <= kScrollRepeatMs) g.step = std::min(g.step + 1, kMaxEdgeStep);
  else g.step = 0;
  // Stored even when it is 0, so leaving the edge for one call ends the acceleration.
  g.lastCode = code;
  g.lastTime = now;
  // Has to follow the update of g.step, from which ScrollViewByKey takes its distance.
  g.edgeMoved = ScrollViewByKey(code);
}

void HandleBattleScrollKey(uint32_t key) {
  if (!Services().battleMode() || Services().statusBarShown() || Services().mapViewShown()) return;
  // Unlike the edge, keys have no time limit: the same code goes on accelerating until another
  // code is stored, which an edge check may also do.
  if (static_cast<int>(key) == g.lastCode) g.step = std::min(g.step + 1, kMaxKeyStep);
  else g.step = 1;
  g.lastCode = static_cast<int>(key);
  g.lastTime = Services().now();
  ScrollViewByKey(static_cast<int>(key));
}

bool ScrollViewByKey(int code) {
  int dx = 0, dy = 0;
  if (!ScrollDirection(code, &dx, &dy)) return false;
  const BattleViewGeometry& geometry = GetViewGeometry();
  // Each axis is blocked on its own, so a diagonal push slides along the map's border; code 105 at
  // the top of the map moves right only.
  if (dx < 0 && geometry.visible.left <= 0) dx = 0;
  if (dx > 0 && geometry.visible.right >= geometry.mapWidth) dx = 0;
  if (dy < 0 && geometry.visible.top <= 0) dy = 0;
  if (dy > 0 && geometry.visible.bottom >= geometry.mapHeight) dy = 0;
  // Returning false here lets RepeatScrollKey clear edgeMoved, which ends the frame's scroll loop.
  if (dx == 0 && dy == 0) return false;
  const int distance = ScrollDistance(Services().scrollSpeed(), g.step, Services().frameRate(), Services().secondPass());
  return ScrollView(dx * distance, dy * distance);
}

bool ShouldEdgeScroll() {
  // The frame's repeat loop goes on only while the view still moves: held at
  // the map's edge, the cursor would otherwise hold the frame forever.
  if (Services().popupShown() || Services().mapViewShown() || !g.edgeMoved) return false;
  // Asks again where the cursor is, so the loop also ends when it leaves the edge.
  return ScrollKeyAtCursor() != 0;
}

// ------------------------------------------------------------------- keys

int HotkeyOrderForCharacter(uint32_t character) {
  // The string holds two characters per order, at positions 2n and 2n+1 for order n, and has to
  // cover the orders up to kHotkeyHide. The first match wins; character 0 is rejected, so a
  // terminator cannot match.
  const char* keys = OrderShortcutKeys();
  if (keys == nullptr || character == 0) return -1;
  for (int order = 0; order <= kHotkeyHide; ++order)
    if (uint8_t(keys[order * 2]) == character || uint8_t(keys[order * 2 + 1]) == character) return order;
  return -1;
}

// Movement is refused for a vehicle that cannot move, and fire and smoke without the means for
// them. An order already being picked is refused as well, as are numbers not listed here.
bool HotkeyRefused(int order, const HotkeyContext& c) {
  switch (order) {
    case kHotkeyMove: case kHotkeyMoveFast: case kHotkeySneak: return c.vehicleCannotMove || c.pickedOrder == order;
    case kHotkeyFire: return !c.hasAmmo || c.pickedOrder == kHotkeyFire;
    case kHotkeySmoke: return !c.canFireSmoke || c.pickedOrder == kHotkeySmoke;
    case kHotkeyDefend: case kHotkeyHide: return c.facingChoosing == order;
    default: return true;
  }
}

namespace {
// A vehicle team whose vehicle cannot move: immobilised (kinds 1, 2 and
// above 21) or of a type without movement (kinds 1, 2 and above 12).
bool VehicleCannotMove(const Team& team) {
  // A team without a vehicle, or with a side or index out of range, counts as able to move.
  if (team.forceData.vehicle < 0 || team.side < 0 || team.side > 1) return false;
  const std::vector<Vehicle>& vehicles = Sides[size_t(team.side)].vehicles;
  if (size_t(team.forceData.vehicle) >= vehicles.size()) return false;
  const Vehicle& vehicle = vehicles[size_t(team.forceData.vehicle)];
  const bool closed = team.kind == 1 || team.kind == 2;
  if ((closed || team.kind > 21) && (vehicle.damage & kDamageImmobilised) != 0) return true;
  const VehicleType* type = fire::VehicleTypeOf(&vehicle);
  // An unknown vehicle type does not block movement.
  return (closed || team.kind > 12) && type != nullptr && type->acceleration == 0;
}

// Gathers what HotkeyRefused needs. An order counts as being picked only in interface states 11,
// 12 and 13, and its facing is being chosen only in state 13.
HotkeyContext OrderHotkeyContext(Team* team, int order) {
  HotkeyContext c;
  c.vehicleCannotMove = VehicleCannotMove(*team);
  c.hasAmmo = TeamHasAmmo(team);
  c.canFireSmoke = TeamCanFireSmoke(team, -1);
  const int state = Services().interfaceState();
  const PlayerOrder* picked = PickedOrderForMarkers();
  if (picked != nullptr && (state == 11 || state == 12 || state == 13)) {
    // This kind is later compared with hotkey numbers, so the order kinds from move to hide have
    // to keep the same numbering as the hotkeys.
    c.pickedOrder = picked->kind >= kOrderMove && picked->kind <= kOrderHide ? picked->kind : -1;
    if (state == 13 && picked->kind == order) c.facingChoosing = order;
  }
  return c;
}
}  // namespace

void HandleOrderHotkey(Team* team, uint32_t character) {
  if (team == nullptr || Services().statusBarShown()) return;
  const int order = HotkeyOrderForCharacter(character);
  if (order < 0) return;
  HotkeyContext context = OrderHotkeyContext(team, order);
  // Checked before the current action is finished, so a refused key leaves that action running.
  if (HotkeyRefused(order, context)) return;
  if (order == kHotkeySmoke) PlaySoundEffect(73, 0);
  FinishInterfaceAction();
  StartHotkeyOrder(team, order, Services().mapViewShown());
}

void HandleBattleKey(const ScreenInputEvent& event) {
  // The digit keys store (with Ctrl) and recall the numbered groups.
  const bool digit = event.code >= '0' && event.code <= '9';
  BattleScreenServices& s = Services();
  // Digits go to the groups first, unless chat, a popup or the status bar is active. A digit the
  // groups do not use carries on below.
  if (digit && !GetChatInputActive() && !s.popupShown() && !s.statusBarShown()) {
    TeamSelectionSets* sets = GetTeamSelectionSets();
    if (sets != nullptr && sets->HandleDigitKey(event.code, event.flags)) {
      DrawTeamBars(0, 0);
      return;
    }
  }
  // The lesson takes every other key; a key's press and its character are
  // one key, so only the character counts.
  if (BootCampKey(event.kind == ScreenInputEvent::kCharacter ? event.code : 0)) return;
  // A digit's key press stops here, so that only its character event goes on and the key does not
  // act twice.
  if (digit && event.kind == ScreenInputEvent::kKeyDown) return;
  HandleBattleKeyCode(event.code);
}

void HandleBattleKeyCode(uint32_t key) {
  BattleScreenServices& s = Services();
  // Escape alone gets past the status bar, so that a network battle can still be left; for other
  // uses it is stopped by the second status bar test.
  const bool escape = key == 27;
  if (s.statusBarShown() && !escape) return;
  if (s.popupShown()) return;
  // Open chat takes all keys that get this far, so typed letters do not give orders.
  if (GetChatInputActive()) {
    HandleChatCharacter(key);
    return;
  }
  if (s.networkGame()) {
    if (key == '~' || key == '\r') {
      SetChatInputActive(true);
      return;
    }
    if (escape) {
      const uint8_t flags = s.sharedFlags();
      // With other values Escape is not an end request and falls through to cancel the action in
      // progress.
      if (flags == 2 || flags == 4 || flags == 8 || flags == 255) {
        if (s.confirmEscape()) s.requestBattleEnd();
        // The key is used up even if the player declines.
        return;
      }
    }
  }
  if (s.statusBarShown()) return;
  // During an action only Escape and Backspace are passed on; the rest are dropped, so order keys
  // do not start a second one.
  if (s.interfaceState() != kInterfaceIdle) {
    if (escape || key == '\b') s.interfaceKey(key);
    return;
  }
  if (g.selected != nullptr && g.selected->side == PlayerSideOfGame()) HandleOrderHotkey(g.selected, key);
}

// ----------------------------------------------------------------- clicks

void HandleBattleMouse(const ScreenInputEvent& event) {
  BattleScreenServices& s = Services();
  if (s.statusBarShown()) return;
  // A blocking popup uses up the click, wherever it lands.
  if (IsBlockingPopupShown()) {
    ClosePopupOnClick(event);
    return;
  }
  const Rect& view = GetViewGeometry().view;
  const bool inView = view.Contains(event.x, event.y);
  // A click outside the view abandons the pending action, then still goes to the panel beneath it.
  if (s.interfaceState() != kInterfaceIdle && !inView) s.cancelInterface();
  if (!inView) {
    for (int i = 0; i < g.panelCount; ++i) {
      const BattlePanel& p = g.panels[size_t(i)];
      // Hidden panels are skipped, and so is the view, whose clicks are handled after this branch.
      if (p.kind == kPanelView || p.shown == 0 || !p.rect.Contains(event.x, event.y)) continue;
      switch (p.kind) {
        case kPanelControl: ControlPanelMouse(event.x, event.y); return;
        case kPanelTeamBars: TeamBarClick(event.x, event.y, event.flags); return;
        case kPanelLog: LogPanelMouse(event.x, event.y, event.flags); return;
        default: break;
      }
    }
    return;
  }
  HandleViewClick(event.x, event.y, event.flags);
}

void HandleViewClick(int x, int y, uint16_t modifiers) {
  // Read once, so the roster click and the press that may follow carry the same time.
  const uint32_t now = Services().now();
  // The handlers run from the most specific to the most general, and the first that accepts the
  // click ends the search. Bare ground comes last because it clears the selection.
  if (BootCampClick(x, y)) return;
  if (BattleClickConsumed(x, y, modifiers)) return;
  // The map view panel takes all clicks that reach this point, so nothing behind it can be picked.
  if (IsMapViewPanelShown()) {
    MapViewPanelClick(x, y, modifiers);
    return;
  }
  if (MiniMapClick(x, y, modifiers)) return;
  if (RosterRightClick(x, y, modifiers, now)) return;
  PlayerOrder* order = nullptr;
  // In boot camp order markers are moved only in the lesson that teaches it.
  if ((!LessonRunnerActive() || LessonExpectsMarkerMove()) && PickOrderMarkerAt(x, y, &order) && order != nullptr) {
    ClickOrderMarker(order);
    return;
  }
  ViewObject* object = nullptr;
  if (PickUnitAtScreenPoint(x, y, &object) && object != nullptr) {
    Team* team = ViewObjectTeam(object);
    // ClickTeam is called for teams of both sides, but selection and orders follow only for the
    // player's own.
    if (team != nullptr && ClickTeam(team, modifiers) && team->side == PlayerSideOfGame()) {
      g.clicked = ViewObjectSoldier(object);
      HandleTeamClick(team, object, x, y, modifiers, now);
    }
    return;
  }
  // Nothing was hit: the selection is dropped and a press begins on bare ground, without object or
  // team.
  g.clicked = nullptr;
  DeselectTeam();
  DrawTeamBars(0, 0);
  ClearCurrentSelection();
  BeginMapPress(x, y, modifiers, now, nullptr, nullptr);
}

void HandleTeamClick(Team* team, ViewObject* object, int x, int y, uint16_t modifiers, uint32_t time) {
  // Selecting comes first, so the menu, order line or press that follows works on a team already
  // marked.
  SelectTeam(team);
  const bool right = (modifiers & ScreenInputEvent::kRightButton) != 0;
  if (!right) {
    // Alt with the left button picks a line of sight only until the battle begins; afterwards it
    // is an ordinary press.
    if (!BattleBegun() && (modifiers & ScreenInputEvent::kAlt) != 0) BeginLineOfSightPick(team);
    else BeginMapPress(x, y, modifiers, time, object, team);
  }
  // If the lesson takes the selection, no order line or menu appears, though a left press has
  // already begun.
  if (BootCampCheckEvent(kLessonEventSelect, team)) return;
  SetLastPressWasRight(right);
  if (!right) ShowOrderLine(team);
  else OpenOrderMenuForTeam(team, object, x, y);
}

}  // namespace hf4

namespace hf4 {

// The shell's entry points of mode 10.
void BattleInterfaceMouse(const ScreenInputEvent& event) { HandleBattleMouse(event); }
void BattleInterfaceKey(const ScreenInputEvent& event) { HandleBattleKey(event); }
// Shutdown: the panels go with the pre-placed wreck list, the player's
// groups and the effects.
void ReleaseBattlePanels() {
  // Frees the panels first; this also drops the selected team and clicked soldier before the other
  // stores go.
  FreeBattlePanels();
  EffectStore::Get().Release();
  ReleaseMapPanels();
  FreeRosterList();
  FreePreplacedWrecks();
  if (TeamSelectionSets* sets = GetTeamSelectionSets()) sets->Release();
  FreeTeamSelectionSets();
}
// The player begins the battle (1) as the begin button does.
void BeginBattle(int begin) {
  // Passes true because the button callback does nothing unless pressed, and no gadget because no
  // button was clicked.
  if (begin != 0) BeginBattleButton(nullptr, true);
  else SetBattleStarted(0);
}

}  // namespace hf4
