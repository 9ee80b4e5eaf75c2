// Fuzz inputs never reach the user's desktop. A damaged file's message box
// on a real display would wait for a click that never comes, and the run
// would end on its time-out; so every fuzz program runs as on a machine
// without a desktop, whatever its environment says: a message box has
// nowhere to show and is answered at once as closed (its text still reaches
// the terminal).
#pragma once

#include <cstdlib>

namespace fuzzdriver {

inline void LeaveTheDesktopAlone() {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
}

}  // namespace fuzzdriver
