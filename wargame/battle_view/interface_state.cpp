// The interface state machine's gadget states: a press on a kind 9-12
// gadget is followed over the frames by the interface tick, which reads the
// devices live, until the button comes up.
#include "wargame/battle_view/interface_state.h"

#include "wargame/battle_view/battle_screen_parts.h"
#include "wargame/shell/gadget_port.h"
#include "wargame/shell/gadgets.h"
#include "wargame/shell/screens.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/utilities.h"
#include "wargame/shell/window.h"

namespace hf4 {

namespace {

struct InterfaceState {
  int state = kInterfaceIdle;
  Gadget* pressed = nullptr;
  plat::Rect pressedRect;
  uint32_t pressTimeMs = 0;
  GadgetCallback callback = nullptr;
  bool tickBusy = false;
};
InterfaceState g;

void BeginPress(int state, Gadget* gadget) {
  if (g.state != kInterfaceIdle || gadget == nullptr) return;
  g.state = state;
  g.pressed = gadget;
  g.pressedRect = gadget->rect;
  g.pressTimeMs = ClockMs();
  g.callback = gadget->callback;
}

// Draws the gadget in its present look on its own port; a front-end screen
// shows the change at once.
void DrawInPlace(Gadget* gadget) {
  if (gadget->port == nullptr) return;
  {
    ScopedCurrentPort current(gadget->port);
    DrawGadget(gadget);
  }
  if (gadget->port == GetScreenPort()) PresentScreen();
}

void SetPressedLook(Gadget* gadget, bool pressed) {
  const bool was = (gadget->flags & kGadgetPressed) != 0;
  if (was == pressed) return;
  if (pressed) gadget->flags |= kGadgetPressed;
  else gadget->flags &= ~kGadgetPressed;
  DrawInPlace(gadget);
}

bool CursorInsidePressedRect() {
  int32_t x = 0, y = 0;
  GetCursorPosition(&x, &y);
  return g.pressedRect.Contains(x, y);
}

// The end of a held gadget's press, as its button came up with the cursor
// inside or outside it.
void ReleaseHeldGadget(bool inside) {
  Gadget* gadget = g.pressed;
  const bool toggle = g.state == kInterfaceToggleHeld;
  gadget->flags &= ~kGadgetPressed;
  if (toggle && inside) gadget->flags ^= kGadgetChecked;
  DrawInPlace(gadget);
  PlayGadgetSound(kSoundRelease);
  const GadgetCallback callback = g.callback;
  g.state = kInterfaceIdle;
  // The callback may start another action, switch the screen or delete the
  // gadget; the pressed gadget is answered while it runs.
  if (callback != nullptr) callback(gadget, inside);
  if (g.state == kInterfaceIdle && g.pressed == gadget) g.pressed = nullptr;
}

// One frame of a held gadget: the look follows the cursor, the repeat
// routine runs after its delay, and the release ends the press.
void TickHeldGadget() {
  Gadget* gadget = g.pressed;
  const bool inside = CursorInsidePressedRect();
  if (IsMouseButtonDown()) {
    SetPressedLook(gadget, inside);
    if (inside && gadget->hold != nullptr && ClockMs() - g.pressTimeMs > kGadgetRepeatDelayMs) gadget->hold(gadget);
    return;
  }
  ReleaseHeldGadget(inside);
}

}  // namespace

void BeginGadgetPress(Gadget* gadget, int, int) { BeginPress(kInterfacePushHeld, gadget); }
void BeginGadgetRepeatPress(Gadget* gadget, int, int) { BeginPress(kInterfaceToggleHeld, gadget); }

void InterfaceTick() {
  if (g.tickBusy) return;
  g.tickBusy = true;
  if ((g.state == kInterfacePushHeld || g.state == kInterfaceToggleHeld) && g.pressed != nullptr) TickHeldGadget();
  g.tickBusy = false;
}

void FinishInterfaceAction() {
  // A held gadget ends as if its button came up now.
  if ((g.state == kInterfacePushHeld || g.state == kInterfaceToggleHeld) && g.pressed != nullptr)
    ReleaseHeldGadget(CursorInsidePressedRect());
  // Stand-in: the battle interface's other actions are only left.
  g.state = kInterfaceIdle;
}

int GetInterfaceState() { return g.state; }
Gadget* GetPressedGadget() { return g.pressed; }

void ForgetPressedGadget(const Gadget* gadget) {
  if (gadget == nullptr || gadget != g.pressed) return;
  if (g.state == kInterfacePushHeld || g.state == kInterfaceToggleHeld) g.state = kInterfaceIdle;
  g.pressed = nullptr;
  g.callback = nullptr;
}

void SetInterfaceState(int state) { g.state = state; }
void ResetInterfaceState() { g.state = kInterfaceIdle; }
void ClearInterfaceState() {
  const bool busy = g.tickBusy;
  g = InterfaceState{};
  g.tickBusy = busy;
}

}  // namespace hf4
