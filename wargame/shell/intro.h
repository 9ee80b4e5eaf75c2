// The intro before the main menu (two logo movies, the title picture held
// for three seconds, the intro movie; modes 1-4) and the movie mode 23,
// which plays one movie anywhere in the game and then goes on to the mode
// its caller chose. The screen manager calls these for those modes.
#pragma once

#include <cstdint>

namespace hf4 {

struct ScreenInputEvent;

// The movie mode 23 plays and the mode entered after it (0: none).
extern int MovieToPlay;
extern int ModeAfterMovie;

inline constexpr int kTitlePicture = 11;
inline constexpr uint32_t kTitleHoldMs = 3000;

void EnterIntroMode(int mode);
void LeaveIntroMode(int mode);
void PaintIntroMode(int mode);
// Modes 1-4: Space steps on, Escape ends the intro, other keys are ignored.
void IntroKey(const ScreenInputEvent& event);
// Modes 1-4, button down: ends the intro.
void IntroMouse(const ScreenInputEvent& event);
// Mode 23: any key or button goes on.
void MovieKey(const ScreenInputEvent& event);
void MovieMouse(const ScreenInputEvent& event);
// The first step of every screen tick: ends the title once its time is up.
void IntroTick();
bool IsTitleTimerArmed();
// Milliseconds until IntroTick ends the title (0: at the next tick).
uint32_t TitleTimerLeftMs();

}  // namespace hf4
