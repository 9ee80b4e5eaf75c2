/*
 * Builds the battle screen's control strip and the buttons of its message log panel, answers
 * clicks on both and repaints them. Drawing goes to the battle view port first, and the finished
 * rectangle is then copied to the screen port. One PanelState, shared by both panels, remembers
 * what was last shown or offered, so a redraw can tell what changed. Clicks leave here as queued
 * orders, an interface state, a clock start or a network message. The panels must already exist,
 * CreateControlPanelGadgets has to run before the strip has buttons, and LayoutLogPanelRows before
 * a click can hit a log row.
 */
#include "wargame/battle_view/battle_panels.h"

#include <algorithm>
#include <array>
#include <vector>

#include "wargame/Tools/TBX_Resource.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_view/battle_screen.h"
#include "wargame/battle_view/unit_info.h"
#include "wargame/battle_view/battle_screen_parts.h"
#include "wargame/battle_view/display_rules.h"
#include "wargame/battle_view/frame_neighbours.h"
#include "wargame/battle_view/message_log.h"
#include "wargame/battle_view/order_queue.h"
#include "wargame/battle_view/unit_picking.h"
#include "wargame/battle_view/view_centring.h"
#include "wargame/battle_view/view_parts.h"
#include "wargame/battle_view/view_surfaces.h"
#include "wargame/campaign/aftermath.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/net/game_hooks.h"
#include "wargame/net/message_senders.h"
#include "wargame/net/session_state.h"
#include "wargame/shell/colour_index.h"
#include "wargame/shell/dialogs.h"
#include "wargame/shell/gadgets.h"
#include "wargame/shell/map_pictures.h"
#include "wargame/shell/media.h"
#include "wargame/shell/offscreen_ports.h"
#include "wargame/shell/options_sheet.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/services_net.h"
#include "wargame/shell/settings.h"
#include "wargame/shell/sound_thread.h"
#include "wargame/shell/status_bar.h"
#include "wargame/shell/trace.h"
#include "wargame/shell/window.h"

namespace hf4 {

using plat::Rect;

namespace {

constexpr int kTextPreparingMapPanels = 19421;
constexpr int kSoundWithdraw = 100;
constexpr int kSoundPick = 73;
constexpr int kControlButtons = 7;

// The enabled flags and infoTeam hold what the last redraw applied, not the current state of the
// game. infoTeam is only compared in this file, never followed. logRows are in screen coordinates,
// so they go stale when the log panel moves until LayoutLogPanelRows runs again.
struct PanelState {
  bool ceaseFireOffered = false;
  bool airEnabled = false, barrageEnabled = false;
  const Team* infoTeam = nullptr;
  int fullRedraws = 0;
  bool drewLines = false;
  std::vector<Rect> logRows;
  bool logRedraw = false;
};
PanelState g;

GameSettingsRecord* Game() { return GetGameSettingsRecord(); }
// The mask keeps the side at 0 or 1, since it indexes the operation's per-side arrays; without a
// settings record it is side 0.
int PlayerSideOfGame() { return Game() != nullptr ? Game()->playerSide & 1 : 0; }
bool NetworkGame() { return Game() != nullptr && Game()->networkGame != 0; }
bool BattleBegun() { return Game() != nullptr && Game()->battleStarted != 0; }
bool BootCamp() { return Game() != nullptr && Game()->gameMode == 4; }

BattlePanel* Control() { return FindBattlePanel(kPanelControl); }

void CopyPanelToScreen(const BattlePanel* panel) {
  DrawPort* back = GetBattleViewPort();
  DrawPort* screen = BattleScreenPort();
  // When both ports are the same surface the drawing is already on the screen, so there is nothing
  // to copy.
  if (panel == nullptr || back == nullptr || screen == nullptr || back == screen) return;
  BlitSurfaceTracked(back, screen, panel->rect, panel->rect);
}

// One button of the control panel at its offset from the panel's corner.
Gadget* AddButton(GadgetList* list, int slot, int image, int x, int y, int kind, GadgetCallback callback, bool enabled,
                  bool checked) {
  // The control panel must exist here, as its corner is used unchecked; CreateControlPanelGadgets
  // tests for it before the first call.
  const BattlePanel* panel = Control();
  int32_t w = 0, h = 0;
  GetGadgetImageSize(image, 0, &w, &h);
  const int left = panel->rect.left + x, top = panel->rect.top + y;
  auto* gadget = new Gadget(kind, Rect{left, top, left + w, top + h}, image, nullptr);
  SetGadgetCallback(gadget, callback);
  if (checked) SetGadgetChecked(gadget, 1);
  if (!enabled) gadget->flags |= kGadgetDisabled;
  gadget->shaped = 1;
  gadget->index = slot;
  // A negative answer means the list did not take the gadget, so it is still ours to delete.
  // Callers that use the result must expect null.
  if (AddGadgetToList(gadget, list, slot) < 0) {
    DeleteGadget(gadget);
    return nullptr;
  }
  return gadget;
}

// Fills the one slot that changes with the battle: Begin until the battle has begun, then
// Cease-fire, then Withdraw once a cease-fire has been offered. An offer flag set before the
// battle has begun has no effect on the choice. Boot camp gets the cease-fire button disabled.
void BuildBattleButton(GadgetList* list) {
  if (Gadget* old = GetGadget(list, kButtonBattle)) {
    // The slot is emptied before the delete so that the list never holds a pointer to a freed
    // gadget, and so that the slot is free for the new button.
    list->slots[size_t(kButtonBattle)] = nullptr;
    DeleteGadget(old);
  }
  if (!BattleBegun()) AddButton(list, kButtonBattle, kImageBegin, 558, 4, kGadgetShapedPress, &BeginBattleButton, true, false);
  else if (!g.ceaseFireOffered)
    AddButton(list, kButtonBattle, kImageCeaseFire, 558, 4, kGadgetRepeatToggle, &OfferCeaseFire, !BootCamp(), true);
  else AddButton(list, kButtonBattle, kImageWithdraw, 558, 4, kGadgetShapedPress, &WithdrawFromBattle, true, false);
}

bool CursorInside(const Rect& rect) {
  int32_t x = 0, y = 0;
  GetCursorPosition(&x, &y);
  return rect.Contains(x, y);
}

}  // namespace

// --------------------------------------------------------------- control

void CreateControlPanelGadgets() {
  BattlePanel* panel = Control();
  if (panel == nullptr) return;
  // A rebuild replaces the whole list, so pointers from ControlPanelButton must not be kept across
  // this call. ceaseFireOffered is left alone, which lets a rebuild during the battle bring back
  // the Withdraw button.
  if (panel->gadgets != nullptr) DeleteGadgetList(panel->gadgets);
  panel->gadgets = CreateGadgetList(GetBattleViewPort(), kControlButtons);
  GadgetList* list = panel->gadgets;
  AddButton(list, kButtonOptions, kImageOptions, 1, 23, kGadgetShapedPress, &OpenOptionsSheet, true, false);
  AddButton(list, kButtonChat, kImageChat, 1, 4, kGadgetShapedPress, &ToggleChatLine, NetworkGame(), false);
  AddButton(list, kButtonLayout, GetSetting(kSetExpanded) != 0 ? kImageExpanded : kImageLayout, 781, 3,
            kGadgetShapedPress, &ToggleExpandedLayout, true, false);
  AddButton(list, kButtonAirStrike, kImageAirStrike, 56, 4, kGadgetShapedPress, &AirStrikeButton, false, false);
  AddButton(list, kButtonBarrage, kImageBarrage, 96, 4, kGadgetShapedPress, &BarrageButton, false, false);
  // The button's checked state is the reverse of the panel's: checked while the map view is
  // closed. ToggleMapViewPanel keeps to the same rule.
  AddButton(list, kButtonMapView, kImageMapView, 152, 5, kGadgetRepeatToggle, &ToggleMapViewPanel, !BootCamp(),
            !IsMapViewPanelShown());
  BuildBattleButton(list);
  // These match the two support buttons, which were just added disabled. If a strike is ready, the
  // next redraw with the map view closed sees the difference, enables the button and repaints in
  // full.
  g.airEnabled = false;
  g.barrageEnabled = false;
  g.infoTeam = nullptr;
  ResetUnitInfo();
}

// Forgets the state of both panels, the log rows included, but frees no gadgets.
void ReleaseControlPanel() { g = PanelState{}; }

Gadget* ControlPanelButton(int slot) {
  const BattlePanel* panel = Control();
  return panel != nullptr ? GetGadget(panel->gadgets, slot) : nullptr;
}

void SetLayoutButtonImage(bool expanded) {
  if (Gadget* button = ControlPanelButton(kButtonLayout)) {
    button->imageSet = expanded ? kImageExpanded : kImageLayout;
  }
}

bool CeaseFireOffered() { return g.ceaseFireOffered; }
int ControlPanelFullRedraws() { return g.fullRedraws; }
bool ControlPanelDrewLines() { return g.drewLines; }

// Brings the strip up to date in the back surface and, with copy set, on the screen. full repaints
// everything; otherwise only a changed unit info area is drawn. A pass without copy still records
// the new team and values, so a later partial pass will not copy that change: the caller must
// bring the back surface to the screen itself.
void RedrawControlPanel(bool copy, bool full) {
  BattlePanel* panel = Control();
  if (panel == nullptr || panel->shown == 0 || IsModalPanelUp()) return;
  const bool mapView = IsMapViewPanelShown();
  Gadget* air = ControlPanelButton(kButtonAirStrike);
  Gadget* barrage = ControlPanelButton(kButtonBarrage);
  for (Gadget* button : {air, barrage}) {
    if (button == nullptr) continue;
    // Changing the hidden flag does not cause a repaint, so whoever opens or closes the map view
    // has to ask for a full redraw, as ToggleMapViewPanel does.
    if (mapView) button->flags |= kGadgetHidden;
    else button->flags &= ~uint32_t(kGadgetHidden);
  }
  // A hovered team wins over the selected one, but only if its details may be shown; otherwise the
  // selected team's information stays up. With the map view open, hovering is ignored.
  const Team* hovered = mapView ? nullptr : GetHoveredTeam();
  const Team* info = hovered != nullptr && TeamDetailsShown(hovered) ? hovered : nullptr;
  if (info == nullptr) info = GetSelectedBattleTeam();
  // The snapshot is taken every pass, so a change of team leaves it current.
  const bool valuesChanged = UnitInfoChanged(info);
  const bool infoChanged = info != g.infoTeam || valuesChanged;
  g.infoTeam = info;
  const Operation* operation = CurrentOperation();
  const int side = PlayerSideOfGame();
  const bool airWanted = operation != nullptr && operation->airStrikeReady[size_t(side)] != 0;
  const bool barrageWanted = operation != nullptr && operation->artilleryReady[size_t(side)] != 0;
  // While the map view is open a change in readiness is not recorded, so it is still seen as a
  // difference on the first redraw after closing. For example, readiness going from 0 to 1 makes
  // airWanted true against a stored false, which enables the button and turns a partial redraw
  // into a full one.
  if (!mapView && (airWanted != g.airEnabled || barrageWanted != g.barrageEnabled)) {
    g.airEnabled = airWanted;
    g.barrageEnabled = barrageWanted;
    if (air != nullptr) EnableGadget(air, airWanted);
    if (barrage != nullptr) EnableGadget(barrage, barrageWanted);
    full = true;
  }
  DrawPort* back = GetBattleViewPort();
  const Rect& r = panel->rect;
  if (full) {
    ++g.fullRedraws;
    g.drewLines = r.width() > 800;
  }
  if (full && back != nullptr) {
    // Pieces at 0 and 400, then at 800 and 1200 on wider panels.
    for (int x = 0; x < std::max(r.width(), 800); x += 400) {
      // The last piece is cut to the panel's right edge: a width of 1024 gives pieces of 400, 400
      // and 224.
      const Rect piece{0, 0, std::min(400, r.width() - x), r.height()};
      DrawGadgetImagePart(back, kImageControlBackground, piece, r.left + x, r.top);
    }
    DrawGadgetImage(back, kImageControlCorner, r.left, r.top, 0, false);
    DrawGadgetList(panel->gadgets);
    if (g.drewLines) {
      DrawLine(r.left, r.top, r.right - 1, r.top, 245, back);
      DrawLine(r.left, r.top + 1, r.right - 1, r.top + 1, 240, back);
    }
    DrawLatestLogLine(true);
  }
  // This has to follow the background, which paints over the info area on a full redraw.
  if (infoChanged || full) DrawUnitInfoPanel(info, r.left + 198, r.top + 4);
  if (!copy) return;
  if (full) {
    CopyPanelToScreen(panel);
  } else if (infoChanged) {
    int32_t w = 0, h = 0;
    GetGadgetImageSize(kImageInfoPanel, 0, &w, &h);
    // The copied area begins 18 pixels left of where the info is drawn (180 against 198) and takes
    // its size from the info panel image.
    const Rect info19{r.left + 180, r.top + 4, r.left + 180 + w, r.top + 4 + h};
    if (DrawPort* screen = BattleScreenPort(); screen != nullptr && back != nullptr && screen != back)
      BlitSurfaceTracked(back, screen, info19, info19);
  }
}

void ControlPanelMouse(int x, int y) {
  BattlePanel* panel = Control();
  if (panel == nullptr) return;
  DispatchGadgetMouse(panel->gadgets, x, y, 0);
  // The area of the latest log line, ending at 781 where the layout button starts. It is tested
  // whatever the gadget dispatch answered.
  const Rect latest{panel->rect.left + 626, panel->rect.top + 2, panel->rect.left + 781, panel->rect.top + 26};
  if (latest.Contains(x, y)) SelectLogEntryTeam(NewestLogEntry());
}

void ToggleMapViewPanel(Gadget*, bool pressed) {
  if (!pressed) return;
  const bool open = !IsMapViewPanelShown();
  // The shown state must change before the redraw below, which reads it to hide or show the air
  // strike and barrage buttons.
  SetMapViewPanelShown(open);
  LayoutBattleView(false);
  if (Gadget* button = ControlPanelButton(kButtonMapView)) SetGadgetChecked(button, open ? 0 : 1);
  RedrawControlPanel(true, true);
}

void OfferCeaseFire(Gadget*, bool pressed) {
  if (!pressed) return;
  QueueCeaseFireOrder();
  TraceStep("battle: cease-fire offered");
  // Set before the rebuild, because BuildBattleButton reads it to put Withdraw in place of
  // Cease-fire.
  g.ceaseFireOffered = true;
  if (const BattlePanel* panel = Control()) {
    BuildBattleButton(panel->gadgets);
    DrawGadgetList(panel->gadgets);
  }
  CopyPanelToScreen(Control());
}

void WithdrawFromBattle(Gadget*, bool pressed) {
  if (!pressed) return;
  PlaySoundEffect(kSoundWithdraw, 0);
  if (NetworkGame() && net_IsClient()) {
    // A network client only sends a request here; the count, the question and the flee order below
    // belong to the host and to local games.
    net_ClientRequestFleeInfo();
  } else {
    Operation* operation = CurrentOperation();
    const int count = operation != nullptr ? CountOrWithdrawSide(operation, PlayerSideOfGame(), 0) : 0;
    if (ConfirmFlee(count)) {
      // If the battle has not begun, confirming also gets it going before the flee order is
      // queued: a network host sends its control code and reports ready, any other game starts the
      // clock. Declining skips both, and the panel is still redrawn.
      if (!BattleBegun()) {
        if (NetworkGame() && net_IsHost()) {
          net_HostSendControlCode(12);
          net_PlayerReady();
        } else {
          StartBattleClock();
        }
      }
      QueueFleeOrder();
    }
  }
  if (const BattlePanel* panel = Control()) DrawGadgetList(panel->gadgets);
  CopyPanelToScreen(Control());
}

void BeginBattleButton(Gadget*, bool pressed) {
  if (!pressed) return;
  // The offer flag and the started mark are set before the panel is rebuilt, since the choice of
  // battle button depends on them.
  g.ceaseFireOffered = false;
  SetBattleStarted(1);
  CreateControlPanelGadgets();
  RedrawControlPanel(true, true);
  if (StatusBar* bar = GetStatusBar()) {
    bar->SetText(GetResString(kTextPreparingMapPanels));
    bar->SetVisible(true);
    // The map panels are refreshed with or without a status bar; the bar is only up for the length
    // of this call.
    RefreshMapPanels();
    bar->SetVisible(false);
  } else {
    RefreshMapPanels();
  }
  if (NetworkGame()) {
    // A network game only reports this player ready and does not start the clock here; a local
    // game starts it at once.
    net_PlayerReady();
  } else {
    if (SoundThread* thread = GetSoundThread()) thread->Post(kSoundBattleBanksMsg);
    StartBattleClock();
  }
}

void ToggleChatLine(Gadget*, bool pressed) {
  if (pressed) SetChatInputActive(!GetChatInputActive());
  // The copy is made on release as well as on press, so the screen gets the button's area from the
  // back surface either way. The handlers below do the same.
  CopyPanelToScreen(Control());
}

void ToggleExpandedLayout(Gadget*, bool pressed) {
  if (pressed) LayoutBattleView(true);
  CopyPanelToScreen(Control());
}

void OpenOptionsSheet(Gadget*, bool pressed) {
  if (pressed) {
    ShowOptionsSheet(0);
    if (const BattlePanel* panel = Control()) DrawGadgetList(panel->gadgets);
  }
  CopyPanelToScreen(Control());
}

void AirStrikeButton(Gadget* gadget, bool pressed) {
  // The cursor is read again at this moment and must still be over the button, so a press that has
  // moved off it does not change the interface state. The map view test matches the button being
  // hidden then.
  if (pressed && gadget != nullptr && CursorInside(gadget->rect) && !IsMapViewPanelShown()) SetInterfaceState(16);
  CopyPanelToScreen(Control());
}

void BarrageButton(Gadget* gadget, bool pressed) {
  if (pressed && gadget != nullptr && CursorInside(gadget->rect) && !IsMapViewPanelShown()) SetInterfaceState(17);
  CopyPanelToScreen(Control());
}

// -------------------------------------------------------------------- log

void LayoutLogPanelRows(const Rect& panel) {
  int32_t w = 0, h = 0;
  GetGadgetImageSize(kLogRowImage, 0, &w, &h);
  g.logRows.clear();
  MessageLogGeometry geometry;
  if (w > 0 && h > 0) {
    // Nine row rectangles are made whatever the panel's height; the visible count is worked out
    // separately and drops a partial row. With rows 14 high, a panel of height 100 shows (100 -
    // 17) / 14 = 5.
    for (int i = 0; i < 9; ++i) g.logRows.push_back({panel.left + 4, panel.top + 17 + i * h, panel.left + 4 + w, panel.top + 17 + (i + 1) * h});
    SetLogVisibleRows((panel.height() - 17) / h);
  } else {
    // Without a row image there is no height to divide by, so no rows are visible, and the empty
    // geometry sent below replaces the earlier one.
    SetLogVisibleRows(0);
  }
  geometry.rows = g.logRows;
  const Rect screen = BattleScreenRect();
  // The latest line lies in the bottom 42 pixels of the battle screen, not in the log panel, so
  // its place is taken from the screen rectangle.
  const Rect control{screen.left, screen.bottom - 42, screen.right, screen.bottom};
  if (w > 0 && h > 0) geometry.latestLine = {control.left + 625, control.top + 2, control.left + 625 + w, control.top + 2 + h};
  SetMessageLogGeometry(geometry);
}

void CreateLogPanelGadgets() {
  BattlePanel* panel = FindBattlePanel(kPanelLog);
  // Unlike the control panel, the log panel must already have its gadget list; this only adds the
  // two scroll buttons to it.
  if (panel == nullptr || panel->gadgets == nullptr) return;
  const auto add = [&](int slot, int image, int x, int y, GadgetCallback callback) {
    int32_t w = 0, h = 0;
    GetGadgetImageSize(image, 0, &w, &h);
    const int left = panel->rect.left + x, top = panel->rect.top + y;
    auto* gadget = new Gadget(kGadgetShapedPress, Rect{left, top, left + w, top + h}, image, nullptr);
    SetGadgetCallback(gadget, callback);
    gadget->shaped = 1;
    gadget->index = slot;
    if (AddGadgetToList(gadget, panel->gadgets, slot) < 0) DeleteGadget(gadget);
  };
  add(0, kImageLogUp, 163, 18, [](Gadget* gadget, bool pressed) { ScrollLogUp(pressed, uint16_t(gadget != nullptr ? gadget->button : 0)); });
  add(1, kImageLogDown, 163, 78, [](Gadget* gadget, bool pressed) { ScrollLogDown(pressed, uint16_t(gadget != nullptr ? gadget->button : 0)); });
  // Lets the message log ask for a repaint; with both arguments false, RefreshLogPanel draws only
  // if a redraw has been marked.
  SetLogPanelRedrawHook([] { RefreshLogPanel(false, false); });
}

void RefreshLogPanel(bool force, bool reset) {
  const BattlePanel* panel = FindBattlePanel(kPanelLog);
  // Leaving before TakeLogPanelRedraw keeps a pending mark untouched while the panel is hidden or
  // covered by a modal one, so the repaint is still due afterwards.
  if (panel == nullptr || panel->shown == 0 || IsModalPanelUp()) return;
  if (force || reset) {
    ResetLogRowCache();
    MarkLogPanelRedraw();
  }
  if (!TakeLogPanelRedraw()) return;
  PlanLogRows();
  DrawLogRows(false);
  if (DrawPort* back = GetBattleViewPort(); back != nullptr) DrawGadgetList(panel->gadgets);
  CopyPanelToScreen(panel);
}

void LogPanelMouse(int x, int y, uint16_t modifiers) {
  BattlePanel* panel = FindBattlePanel(kPanelLog);
  if (panel == nullptr) return;
  // An answer of 0 or more means a scroll button took the click, so it must not pick a row as
  // well.
  if (DispatchGadgetMouse(panel->gadgets, x, y, modifiers) >= 0) return;
  for (size_t row = 0; row < g.logRows.size(); ++row) {
    if (!g.logRows[row].Contains(x, y)) continue;
    PlaySoundEffect(kSoundPick, 0);
    SelectLogEntryTeam(LogEntryForRow(static_cast<int>(row)));
    return;
  }
}

int LogPanelRowCount() { return static_cast<int>(g.logRows.size()); }
// A row out of range gives an empty rectangle rather than reading past the list.
Rect LogPanelRow(int row) { return row >= 0 && row < LogPanelRowCount() ? g.logRows[size_t(row)] : Rect{}; }

}  // namespace hf4
