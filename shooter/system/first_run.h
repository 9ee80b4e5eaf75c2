#pragma once

namespace ks2 {

// Stand-in: the shooter's start-up and state runner replace this first window.
// Opens the 640x480 32-bit window, shows a plain frame and returns 0 once
// the window's close button is pressed (1 when no window can be opened).
int RunFirstWindow();

}  // namespace ks2
