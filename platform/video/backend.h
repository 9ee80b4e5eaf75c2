// Which back end the platform layer runs on.
//
// SDL is the real one (window, sound card, wall clock). Headless has no
// display and no sound card: a virtual clock, a scripted event list, recorded
// presentation and message boxes (platform/backends/headless/headless.h).
// The choice is made on first use from the environment (HFKS_BACKEND=headless
// picks headless, anything else SDL) unless a test chose first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

enum class BackendKind : uint8_t { Sdl, Headless };

BackendKind ActiveBackendKind();

// Switches to a back end before any window, timer or audio device of the old
// one is alive. Choosing headless also resets its state (clock at 0, no
// script, nothing recorded).
void UseBackend(BackendKind kind);

// Whether the program's window can be seen and used: always on the headless
// back end; on SDL only with a desktop display. SDL's off-screen and dummy
// video drivers show nothing and deliver no input, so they count only when
// SDL_VIDEODRIVER names them. On false `error` says why.
bool DisplayUsable(std::string* error);
// For a program's start: true when the display is usable; otherwise says so
// on standard error, naming `program` and the headless back end for runs
// without a desktop, and answers false (the program then ends at once).
bool RequireDisplay(std::string_view program);

}  // namespace plat
