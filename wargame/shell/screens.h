// The screen manager and mode dispatch, as the shell calls them.
#pragma once

#include <cstdint>

namespace hf4 {

struct ScreenInputEvent;
struct DrawPort;

int GetCurrentMode();
void GoToMode(int mode);
void ResetScreenManager();
void ApplyPendingMode();
void ScreenTick();
void NextIntroMode();
void CreateScreenSurface();
void DestroyScreens();
void PaintCurrentScreen();
void DispatchKey(const ScreenInputEvent& event);
void DispatchMouse(const ScreenInputEvent& event);
void GetScreenOrigin(int32_t* x, int32_t* y);
bool CommandScreenExists();
// The 800x600 off-screen port of the front-end screens; null before it exists.
DrawPort* GetScreenPort();

}  // namespace hf4
