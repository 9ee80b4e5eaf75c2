// Pieces shared by the SDL back end's files.
#pragma once

#include <SDL2/SDL.h>

#include <memory>
#include <string>

#include "platform/backends/backend.h"

namespace plat::detail {

// Holds one SDL subsystem initialised for as long as it lives. The last one
// to go shuts SDL down, so nothing of SDL outlives its users.
class SdlSubsystem {
 public:
  explicit SdlSubsystem(Uint32 flags);
  ~SdlSubsystem();
  SdlSubsystem(const SdlSubsystem&) = delete;
  SdlSubsystem& operator=(const SdlSubsystem&) = delete;
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }

 private:
  Uint32 flags_;
  bool ok_ = false;
  std::string error_;
};

// The program's window while one is open (message boxes sit over it).
SDL_Window*& CurrentSdlWindow();
// The thread that opened it, which alone may ask the desktop for its focus.
SDL_threadID& CurrentSdlWindowThread();
// One of the program's boxes closed and gave `window` the focus back: the
// loss of the focus the box caused does not reach the program.
void HoldFocusLossAfterBox(SDL_Window* window);

// SDL's modifier state as kMod* flags.
uint8_t Mods(Uint16 mod);

std::unique_ptr<WindowDriver> MakeSdlWindow(const WindowOptions& options, std::string* error);

// Any thread: puts one wake-up into SDL's queue (none while one is still
// there unread, none before a window opened), ending the window thread's wait.
void PushWakeEvent();

}  // namespace plat::detail
