// What a back end provides to the platform layer's public calls. Internal to
// platform/: the programs use clock.h, window.h, message_box.h and
// audio_device.h.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/audio_device.h"
#include "platform/audio/audio_input.h"
#include "platform/ui/message_box.h"
#include "platform/video/window.h"

namespace plat::detail {

class TimerDriver {
 public:
  virtual ~TimerDriver() = default;  // stops like Stop()
  virtual void Stop() = 0;
};

class WindowDriver {
 public:
  virtual ~WindowDriver() = default;
  // Events come translated: virtual keys, single-byte characters, program
  // pixels. Char events come only while text input is on.
  virtual bool Poll(Event& out) = 0;
  virtual bool Wait(Event& out, uint32_t timeoutMs) = 0;
  // Waits for an event that arrives after the call (left queued for Poll),
  // a wake-up or the timeout; true when an event came.
  virtual bool WaitForEvent(uint32_t timeoutMs) = 0;
  // Shows `frame`; only the pixels inside `changed` (non-empty rectangles
  // inside the frame) differ from the picture presented last, which had the
  // same size and format unless `changed` is the whole frame.
  virtual void Present(const PixelView& frame, std::span<const Rect> changed) = 0;
  virtual bool SetMode(const WindowOptions& options) = 0;
  virtual void SetTitle(std::string_view title) = 0;
  virtual bool SetIcon(const IconImage& icon) = 0;  // pixels checked by Window
  virtual void Minimize() = 0;
  virtual void Restore() = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual void ShowCursor(bool visible) = 0;
  virtual bool DefineCursor(int slot, const CursorImage& image) = 0;
  virtual void SelectCursor(int slot) = 0;  // defined slot or kArrowCursor
  virtual Point CursorPosition() const = 0;
  // Reads the devices without taking any event from the queue.
  virtual LiveInput Live() = 0;
  virtual void WarpCursor(Point p) = 0;
  virtual void EnableTextInput(bool on) = 0;
  virtual std::string ClipboardText() const = 0;
  virtual bool SetClipboardText(std::string_view text) = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual uint32_t Ms() = 0;
  virtual uint64_t Counter() = 0;
  virtual uint64_t CounterFrequency() = 0;
  virtual void Sleep(uint32_t ms) = 0;
  virtual std::unique_ptr<TimerDriver> StartTimer(uint32_t periodMs, std::function<void()> tick) = 0;
  virtual std::unique_ptr<WindowDriver> OpenWindow(const WindowOptions& options, std::string* error) = 0;
  virtual std::vector<DisplayMode> DisplayModes() = 0;
  virtual uint8_t HeldModifiers() = 0;  // kMod* flags
  // Whether a window of the program can be seen and used (video/backend.h).
  virtual bool DisplayUsable(std::string* error) = 0;
  // The answer; nullopt when the desktop could not show its box although a
  // window could be shown (message_box.cpp then asks through the toolkit).
  // Without any screen the box's way out, as if closed.
  virtual std::optional<MessageResult> ShowMessageBox(const MessageBoxRequest& request) = 0;
  // Any thread: ends the window thread's current or next wait early.
  virtual void WakeWindowThread() = 0;
  virtual std::unique_ptr<AudioDevice> OpenAudio(const AudioFormat& format, AudioPull pull,
                                                 std::string* error) = 0;
  // Recording devices; a back end without any keeps these.
  virtual std::vector<std::string> AudioInputNames() { return {}; }
  virtual std::unique_ptr<AudioInput> OpenAudioInput(const AudioFormat&, AudioPush, int, std::string* error) {
    if (error != nullptr) *error = "no recording device";
    return nullptr;
  }
};

Backend& ActiveBackend();

// The kMod* flags of the modifier keys held in a table of virtual keys.
inline uint8_t ModsHeld(const std::array<bool, 256>& keys) {
  return static_cast<uint8_t>((keys[vk::kShift] ? kModShift : 0) | (keys[vk::kControl] ? kModCtrl : 0) |
                              (keys[vk::kMenu] ? kModAlt : 0));
}

std::unique_ptr<Backend> MakeSdlBackend();
std::unique_ptr<Backend> MakeHeadlessBackend();
// Resets the headless back end's clock, script, answers and recording.
void ResetHeadless();

// Windows code page 1252 <-> UTF-8 for texts crossing into the desktop
// (titles, boxes, clipboard, typed text). Unmappable characters become '?'
// (ToAnsi) so a text keeps its length.
std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);

}  // namespace plat::detail
