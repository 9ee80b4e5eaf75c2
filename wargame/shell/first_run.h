#pragma once

namespace hf4 {

// Stand-in: the wargame's start-up and main loop replace this first window.
// Opens the 800x600 16-bit window, shows a plain frame and returns 0 once
// the window's close button is pressed (1 when no window can be opened).
int RunFirstWindow();

}  // namespace hf4
