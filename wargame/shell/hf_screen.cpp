#include "wargame/shell/hf_screen.h"

#include "wargame/battle_view/interface_state.h"
#include "wargame/shell/dialogs.h"
#include "wargame/shell/gadgets.h"
#include "wargame/shell/main_loop.h"
#include "wargame/shell/screens.h"
#include "wargame/shell/services_battle.h"

namespace hf4 {

HFScreen::HFScreen(int slotCount) : gadgets(CreateGadgetList(GetScreenPort(), slotCount)) {}

HFScreen::~HFScreen() { DeleteGadgetList(gadgets); }

void HFScreen::Command(int, int) {}

void HFScreen::SetDrawTarget(DrawPort* port) {
  if (gadgets == nullptr) return;
  gadgets->port = port;
  for (Gadget* gadget : gadgets->slots)
    if (gadget != nullptr) gadget->port = port;
}

GadgetBuilder HFScreen::RebuildGadgets(int slotCount, GadgetCallback callback) {
  DeleteGadgetList(gadgets);
  gadgets = CreateGadgetList(GetScreenPort(), slotCount);
  GadgetBuilder builder;
  builder.list = gadgets;
  builder.defaultCallback = callback;
  return builder;
}

void RunPressedGadgetCommand(HFScreen* screen, bool released) {
  Gadget* pressed = GetPressedGadget();
  if (released && screen != nullptr && pressed != nullptr) screen->Command(pressed->index, GetGadgetButton(pressed));
}

void ConfirmQuitFromScreen() {
  DimScreen();
  if (ConfirmQuit()) QuitRequest = true;
  else InvalidateScreen();
}

}  // namespace hf4
