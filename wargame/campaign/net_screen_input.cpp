// The network set-up screen's window events, apart from the screen's
// network code (the window's and the network's message types share a name).
#include "wargame/campaign/net_screen.h"
#include "wargame/shell/screens.h"
#include "wargame/shell/window.h"

namespace hf4 {

void NetScreen::Close() {
  NetScreen_ReleaseVisit();
  ClearCursorOffset();
}

void NetScreen::Key(ScreenInputEvent*) {}

void NetScreen::Mouse(ScreenInputEvent* event) {
  int32_t ox = 0, oy = 0;
  GetScreenOrigin(&ox, &oy);
  NetScreen_DispatchMouse(event->x - ox, event->y - oy, (event->flags & ScreenInputEvent::kRightButton) ? 2 : 1);
}

}  // namespace hf4
