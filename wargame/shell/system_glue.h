// The few calls the shell makes into the platform layer's clock, message boxes
// and cursor, kept in one place so the rest of the shell speaks in its own
// terms.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <optional>
#include <vector>

#include "platform/video/window.h"

namespace plat {
class Window;
class MainQueue;
}

namespace hf4 {

struct PerformanceCounter {
  uint64_t counter = 0;
  uint64_t frequency = 1;  // ticks per second
};
PerformanceCounter ReadPerformanceCounter();
void SleepMs(uint32_t ms);

// A platform message box; `flags` and the answer as in errors.h.
int SystemMessageBox(bool owned, std::string_view text, std::string_view caption, uint32_t flags);

// The folder holding the running program, and a file name joined to it.
std::string ProgramFolderPath();
std::string JoinProgramFolder(std::string_view name);

// Whether a key (Windows virtual-key number) is held down now.
bool IsKeyHeld(int virtualKey);

// The platform's window and its events, as the program's window messages.
struct Message;
bool CreatePlatformWindow(std::string_view title, int width, int height);
void DestroyPlatformWindow();
bool IsPlatformWindowMinimized();
void RestorePlatformWindow();
// The next platform event as a window message; false when none is waiting
// (with `wait`, blocks until one arrives).
bool NextPlatformMessage(Message* out, bool wait);
// The next message, waiting up to `timeoutMs` for one (less when a later
// start's request is to be looked at sooner); false when none came. Work
// handed over by other threads ends the wait and runs first.
bool WaitPlatformMessage(Message* out, uint32_t timeoutMs);
// Work other threads hand to the window thread (the sound thread's boxes and
// its fatal path); NextPlatformMessage runs it, also while the program waits
// inactive. A post ends the window thread's wait.
plat::MainQueue& WindowThreadQueue();
void InvalidatePlatformWindow();
// The open platform window (null before it is made and after it is gone).
plat::Window* GetPlatformWindow();
// The cursor position in the window, in program pixels.
void GetPlatformCursor(int32_t* x, int32_t* y);
// One live poll of the devices (see plat::Window::PollLiveInput); without a
// window: the cursor at (0, 0), the modifier keys as held, no focus.
plat::LiveInput PollPlatformInput();
// The system screen saver.
bool IsSystemScreenSaverActive();
void SetSystemScreenSaverActive(bool active);

// Calls `handler` with the faulting address when the program receives a
// fatal signal (a fault, an illegal instruction, an arithmetic trap).
void InstallFatalSignalHandler(void (*handler)(uintptr_t address));

// Claims the program's single instance under `name`. False when another
// instance holds it; that instance has then been asked to restore and raise
// its window.
bool ClaimSingleInstance(std::string_view name);

// Changes the cursor display count by one and returns the new count.
int ShowCursorCount(bool show);
// Moves the pointer to a point of the program's picture (nothing without a
// window).
void WarpCursorTo(int x, int y);

}  // namespace hf4
