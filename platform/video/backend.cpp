/*
 * Holds the process's one back end and forwards display, window, input and audio requests to it.
 * The object is built on first use from the environment, or earlier by UseBackend, in both cases
 * under one mutex. Window and audio requests are checked here first, so bad arguments are refused
 * before a back end is even created.
 */
#include "platform/video/backend.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/backends/backend.h"

namespace plat {
namespace {

// kind describes the live object only once backend is non-null; the two change together under
// mutex.
struct Active {
  std::mutex mutex;
  std::unique_ptr<detail::Backend> backend;
  BackendKind kind = BackendKind::Sdl;
};

// A function-local static is built on the first call, thread-safely, so start-up code in other
// files can rely on it.
Active& State() {
  static Active active;
  return active;
}

// The match is exact and case-sensitive: "Headless" still yields SDL.
BackendKind KindFromEnvironment() {
  const char* chosen = std::getenv("HFKS_BACKEND");
  return chosen != nullptr && std::strcmp(chosen, "headless") == 0 ? BackendKind::Headless
                                                                   : BackendKind::Sdl;
}

std::unique_ptr<detail::Backend> Make(BackendKind kind) {
  return kind == BackendKind::Headless ? detail::MakeHeadlessBackend() : detail::MakeSdlBackend();
}

}  // namespace

BackendKind ActiveBackendKind() {
  // Forces the choice, so kind is settled before it is read. This must come before the lock below,
  // because ActiveBackend() takes the same non-recursive mutex.
  detail::ActiveBackend();
  std::lock_guard lock(State().mutex);
  return State().kind;
}

void UseBackend(BackendKind kind) {
  Active& s = State();
  std::lock_guard lock(s.mutex);
  // Asking for the kind already running keeps the existing object.
  if (s.backend == nullptr || s.kind != kind) {
    s.backend = Make(kind);
    s.kind = kind;
  }
  // Runs even when the back end was kept, so each switch to headless starts afresh. The mutex is
  // still held, so the reset must not go through ActiveBackend().
  if (kind == BackendKind::Headless) detail::ResetHeadless();
}

namespace detail {

Backend& ActiveBackend() {
  Active& s = State();
  std::lock_guard lock(s.mutex);
  if (s.backend == nullptr) {
    s.kind = KindFromEnvironment();
    s.backend = Make(s.kind);
  }
  // The reference outlives the lock: callers use the back end unlocked, and a switch to another
  // kind ends its life.
  return *s.backend;
}

}  // namespace detail

bool DisplayUsable(std::string* error) {
  std::string why;
  const bool usable = detail::ActiveBackend().DisplayUsable(&why);
  // On success the caller's string is left untouched.
  if (!usable && error != nullptr) *error = why;
  return usable;
}

bool RequireDisplay(std::string_view program) {
  std::string why;
  if (DisplayUsable(&why)) return true;
  // The precision argument bounds the name, since a string_view need not end in NUL.
  std::fprintf(stderr,
               "%.*s: %s.\nStart it on a desktop, or set HFKS_BACKEND=headless (with HFKS_SCRIPT) "
               "for a run without one.\n",
               static_cast<int>(program.size()), program.data(), why.c_str());
  return false;
}

std::unique_ptr<Window> OpenWindow(const WindowOptions& options, std::string* error) {
  if (options.width <= 0 || options.height <= 0) {
    if (error != nullptr) *error = "window size must be positive";
    return nullptr;
  }
  auto driver = detail::ActiveBackend().OpenWindow(options, error);
  if (driver == nullptr) return nullptr;
  return std::make_unique<Window>(std::move(driver), options);
}

std::vector<DisplayMode> DisplayModes() { return detail::ActiveBackend().DisplayModes(); }

uint8_t HeldModifiers() { return detail::ActiveBackend().HeldModifiers(); }

void WakeWindowThread() { detail::ActiveBackend().WakeWindowThread(); }

std::unique_ptr<AudioDevice> OpenAudioDevice(const AudioFormat& format, AudioPull pull,
                                             std::string* error) {
  // Both rate limits are inclusive, and an empty pull callback is refused here, before it is moved
  // into the back end.
  if (format.rate < 1000 || format.rate > 192000 || (format.channels != 1 && format.channels != 2) ||
      !pull) {
    if (error != nullptr) *error = "unsupported audio format";
    return nullptr;
  }
  return detail::ActiveBackend().OpenAudio(format, std::move(pull), error);
}

}  // namespace plat
