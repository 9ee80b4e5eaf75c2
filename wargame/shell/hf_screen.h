// The base class of every front-end screen. The screen manager makes one
// object per screen class on first use and keeps it until shutdown; a visit
// runs Open, then Key, Mouse and Tick as events come, then Close.
#pragma once

#include "wargame/Tools/qdPenBrush.h"
#include "wargame/shell/gadgets.h"

namespace hf4 {

struct DrawPort;
struct ScreenInputEvent;

class HFScreen {
 public:
  // A gadget list of `slotCount` empty slots drawing on the screen port as
  // it is now.
  explicit HFScreen(int slotCount);
  // Deletes the list with every gadget on it.
  virtual ~HFScreen();
  HFScreen(const HFScreen&) = delete;
  HFScreen& operator=(const HFScreen&) = delete;

  virtual void Open() = 0;
  virtual void Close() = 0;
  virtual void Redraw() = 0;
  // A gadget of the screen was activated with the recorded mouse button.
  virtual void Command(int gadgetIndex, int button);
  virtual void Key(ScreenInputEvent* event) = 0;
  virtual void Mouse(ScreenInputEvent* event) = 0;
  virtual void Tick() = 0;
  // Points the list and every gadget on it at `port` (the screen port of a
  // visit may be a new one).
  virtual void SetDrawTarget(DrawPort* port);

  GadgetList* gadgets = nullptr;

 protected:
  // A new gadget list of `slotCount` slots on the screen port in place of
  // the old one, and a builder filling it whose kinds 8-13 call `callback`.
  GadgetBuilder RebuildGadgets(int slotCount, GadgetCallback callback);
};

// Adds every row of the layout to the builder's list, each in the slot of
// its id, which also becomes the gadget's index.
void AddLayoutGadgets(GadgetBuilder& builder, const ScreenLayoutTable& table);
// The cursor offset that turns window positions into screen-port ones.
void SetCursorOffsetToScreenPort();
// A mouse event given to the screen's gadgets on the screen port: the
// activated gadget's index or -1, and the button in *button (1 left, 2 right).
int DispatchScreenMouse(HFScreen* screen, const ScreenInputEvent& event, int* button);
// A front-end screen's leaving: its background picture released (the
// handle left null), its gadget list deleted, the cursor offset cleared and
// the chat indicator gone.
void CloseScreenWithBackground(HFScreen* screen, Handle& background);
// A screen of one picture and its gadgets: the picture over the whole
// screen port, then the gadgets.
void DrawPictureAndGadgets(HFScreen* screen, Handle background);
// A press given to the screen's gadgets; a gadget that reports its index at
// once runs its command; the frame is shown.
void MouseToScreenCommand(HFScreen* screen, ScreenInputEvent* event);
// A front-end screen's tick: hover help unless the player waits for the
// opponent or chats, the chat indicator, and the frame shown.
void TickScreenHover(HFScreen* screen);

// A button callback's work: when the press ended over the pressed gadget,
// the screen's command of that gadget runs.
void RunPressedGadgetCommand(HFScreen* screen, bool released);
// The Quit buttons: dims the screen and asks; yes raises the quit request,
// no repaints.
void ConfirmQuitFromScreen();

}  // namespace hf4
