// Which back end the platform layer runs on.
//
// SDL is the real one (window, sound card, wall clock). Headless has no
// display and no sound card: a virtual clock, a scripted event list, recorded
// presentation and message boxes (platform/backends/headless/headless.h).
// The choice is made on first use from the environment (HFKS_BACKEND=headless
// picks headless, anything else SDL) unless a test chose first.
#pragma once

#include <cstdint>

namespace plat {

enum class BackendKind : uint8_t { Sdl, Headless };

BackendKind ActiveBackendKind();

// Switches to a back end before any window, timer or audio device of the old
// one is alive. Choosing headless also resets its state (clock at 0, no
// script, nothing recorded).
void UseBackend(BackendKind kind);

}  // namespace plat
