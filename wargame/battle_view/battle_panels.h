// The control panel along the bottom of the battle screen (its buttons and
// their callbacks, the redraw that keeps it current, the newest log line)
// and the frame of the message log panel (row rectangles, scroll arrows,
// clicks on rows). Drawing goes to the back surface and is then copied to
// the screen. Window thread only.
#pragma once

#include <cstdint>

#include "platform/video/pixels.h"

namespace hf4 {

struct Gadget;

// Gadget images of the panels.
enum PanelImage : int {
  kImageControlBackground = 2, kImageAirStrike = 3, kImageBarrage = 4, kImageControlCorner = 5,
  kImageBegin = 8, kImageChat = 9, kImageWithdraw = 10, kImageExpanded = 15, kImageOptions = 16,
  kImageInfoPanel = 19, kImageCeaseFire = 21, kImageMapView = 24, kImageLayout = 37,
  kImageLogDown = 38, kImageLogUp = 39,
};
// Slots of the control panel's buttons.
enum ControlButton : int {
  kButtonOptions, kButtonChat, kButtonLayout, kButtonAirStrike, kButtonBarrage, kButtonMapView, kButtonBattle,
};

void CreateControlPanelGadgets();
void ReleaseControlPanel();
Gadget* ControlPanelButton(int slot);
// The layout button's picture: 15 in the expanded layout, else 37.
void SetLayoutButtonImage(bool expanded);
void RedrawControlPanel(bool copy, bool full);
void ControlPanelMouse(int x, int y);
// Whether a cease-fire was offered (button 6 shows the withdraw picture).
bool CeaseFireOffered();
// Counts of full redraws of the control panel (the lines and backgrounds).
int ControlPanelFullRedraws();
// Whether the last full redraw drew the separating lines.
bool ControlPanelDrewLines();

// Button callbacks (nothing happens unless `pressed`).
void ToggleMapViewPanel(Gadget* gadget, bool pressed);
void OfferCeaseFire(Gadget* gadget, bool pressed);
void WithdrawFromBattle(Gadget* gadget, bool pressed);
void BeginBattleButton(Gadget* gadget, bool pressed);
void ToggleChatLine(Gadget* gadget, bool pressed);
void ToggleExpandedLayout(Gadget* gadget, bool pressed);
void OpenOptionsSheet(Gadget* gadget, bool pressed);
void AirStrikeButton(Gadget* gadget, bool pressed);
void BarrageButton(Gadget* gadget, bool pressed);

// The message log panel: its rows laid out inside the panel's rectangle.
void LayoutLogPanelRows(const plat::Rect& panel);
void CreateLogPanelGadgets();
void RefreshLogPanel(bool force, bool reset);
void LogPanelMouse(int x, int y, uint16_t modifiers);
// The log panel's rows (screen pixels).
int LogPanelRowCount();
plat::Rect LogPanelRow(int row);

}  // namespace hf4
