#include "wargame/shell/hf_screen.h"

#include "wargame/shell/gadgets.h"
#include "wargame/shell/screens.h"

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

}  // namespace hf4
