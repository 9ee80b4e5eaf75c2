// The front-end screen classes the screen manager makes, one object of each
// for the run, and the mouse-up handlers it calls in modes 7 and 17.
#pragma once

#include "wargame/shell/screens.h"

namespace hf4 {

struct ScreenInputEvent;

// A new object of the class.
HFScreen* CreateFrontEndScreen(ScreenClass screenClass);
void BMMainScreenMouseUp(const ScreenInputEvent& event);
void StrategicScreenMouseUp(const ScreenInputEvent& event);
// The operation map of the area whose text window the strategic screen
// shows, or -1 when none is shown.
int StrategicScreenTextWindowMap();

}  // namespace hf4
