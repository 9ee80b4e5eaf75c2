/*
 * Shared plumbing for screens built from a gadget list: filling the list from a layout table,
 * drawing it over a background, and turning mouse events into Command calls. A row's id serves as
 * slot, gadget index and command number alike. Command runs either at once, when the mouse
 * dispatch returns an index, or later, when a button callback goes through
 * RunPressedGadgetCommand. Presses are matched in screen-port coordinates, so the screen origin is
 * subtracted from window positions first.
 */
#include "wargame/shell/hf_screen.h"

#include "wargame/battle_view/interface_state.h"
#include "wargame/shell/dialogs.h"
#include "wargame/shell/gadget_port.h"
#include "wargame/shell/gadgets.h"
#include "wargame/shell/image_archive.h"
#include "wargame/shell/media.h"
#include "wargame/shell/main_loop.h"
#include "wargame/shell/screens.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/window.h"

namespace hf4 {

HFScreen::HFScreen(int slotCount) : gadgets(CreateGadgetList(GetScreenPort(), slotCount)) {}

HFScreen::~HFScreen() { DeleteGadgetList(gadgets); }

void HFScreen::Command(int, int) {}

void HFScreen::SetDrawTarget(DrawPort* port) {
  // CloseScreenWithBackground leaves the list null until RebuildGadgets makes another.
  if (gadgets == nullptr) return;
  gadgets->port = port;
  for (Gadget* gadget : gadgets->slots)
    if (gadget != nullptr) gadget->port = port;
}

GadgetBuilder HFScreen::RebuildGadgets(int slotCount, GadgetCallback callback) {
  // The list owns its gadgets, so pointers kept from before this call dangle afterwards.
  DeleteGadgetList(gadgets);
  gadgets = CreateGadgetList(GetScreenPort(), slotCount);
  GadgetBuilder builder;
  builder.list = gadgets;
  builder.defaultCallback = callback;
  return builder;
}

void AddLayoutGadgets(GadgetBuilder& builder, const ScreenLayoutTable& table) {
  for (int k = 0; k < table.rowCount; ++k) {
    const int id = table.rows[k].id;
    builder.entryIndex = id;
    if (Gadget* gadget = AddGadgetFromLayout(builder, table, id)) gadget->index = id;
  }
}

void SetCursorOffsetToScreenPort() {
  int32_t x = 0, y = 0;
  GetScreenOrigin(&x, &y);
  SetCursorOffset(static_cast<int16_t>(-x), static_cast<int16_t>(-y));
}

int DispatchScreenMouse(HFScreen* screen, const ScreenInputEvent& event, int* button) {
  int32_t x = 0, y = 0;
  GetScreenOrigin(&x, &y);
  *button = (event.flags & ScreenInputEvent::kRightButton) ? 2 : 1;
  ScopedCurrentPort current(GetScreenPort());
  // With the screen origin at (100, 50), a press at window position (130, 70) is looked up at (30,
  // 20).
  return DispatchGadgetMouse(screen->gadgets, event.x - x, event.y - y, *button);
}

void CloseScreenWithBackground(HFScreen* screen, Handle& background) {
  if (background != nullptr) ReleasePicture(background);
  background = nullptr;
  DeleteGadgetList(screen->gadgets);
  // The destructor deletes this pointer too, so a stale value would free the list twice.
  screen->gadgets = nullptr;
  ClearCursorOffset();
  DestroyChatIndicator();
}

void DrawPictureAndGadgets(HFScreen* screen, Handle background) {
  DrawPort* port = GetScreenPort();
  if (port == nullptr) return;
  ScopedCurrentPort current(port);
  if (background != nullptr) qd_DrawPicture(background, {0, 0, 800, 600});
  DrawGadgetList(screen->gadgets);
}

void MouseToScreenCommand(HFScreen* screen, ScreenInputEvent* event) {
  int button = 1;
  const int result = DispatchScreenMouse(screen, *event, &button);
  // Index 0 is a real gadget, so only a negative result means no command.
  if (result >= 0) screen->Command(result, button);
  PresentScreen();
}

void TickScreenHover(HFScreen* screen) {
  if (!IsLocalReady() && !IsChatOverlayOpen()) UpdateHoverHelp(screen->gadgets);
  TickChatIndicator();
  PresentScreen();
}

void RunPressedGadgetCommand(HFScreen* screen, bool released) {
  Gadget* pressed = GetPressedGadget();
  if (released && screen != nullptr && pressed != nullptr) screen->Command(pressed->index, GetGadgetButton(pressed));
}

void ConfirmQuitFromScreen() {
  DimScreen();
  // Yes only sets the flag; staying needs a repaint to remove the dimming.
  if (ConfirmQuit()) QuitRequest = true;
  else InvalidateScreen();
}

}  // namespace hf4
