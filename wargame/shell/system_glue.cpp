/*
 * Keeps the program's one platform window and turns its events into window messages, beside small
 * calls for message boxes, keys, the cursor and the single-instance lock. Both message readers
 * first let ServeInstanceRequests run work from other threads and answer raise requests, then fill
 * g_pending through Translate and hand out its front message. The queue has no lock of its own, so
 * reading and invalidating belong on the window thread. Several calls have an answer of their own
 * for the time when no window is open.
 */
#include "wargame/shell/system_glue.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <memory>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/crash.h"
#include "platform/core/main_queue.h"
#include "platform/core/paths.h"
#include "platform/core/single_instance.h"
#include "platform/ui/message_box.h"
#include "platform/video/window.h"
#include "wargame/shell/display_device.h"
#include "wargame/shell/errors.h"
#include "wargame/shell/window.h"

namespace hf4 {

namespace {

std::unique_ptr<plat::Window> g_window;
std::unique_ptr<plat::InstanceLock> g_instance;  // held for the whole run
uint32_t g_nextInstanceCheck = 0;
std::deque<Message> g_pending;  // the second message of an event that makes two
bool g_screenSaverActive = true;
int g_cursorCountWithoutWindow = 0;

uint16_t Modifiers(uint8_t mods) {
  uint16_t flags = 0;
  if (mods & plat::kModShift) flags |= ScreenInputEvent::kShift;
  if (mods & plat::kModCtrl) flags |= ScreenInputEvent::kCtrl;
  if (mods & plat::kModAlt) flags |= ScreenInputEvent::kAlt;
  return flags;
}

// The window messages a platform event stands for (none for events the
// program does not take).
void Translate(const plat::Event& e, std::deque<Message>* out) {
  Message m;
  m.modifiers = Modifiers(e.mods);
  switch (e.kind) {
    case plat::EventKind::KeyDown:
      m.message = WindowMessage::KeyDown;
      m.wParam = e.vk;
      break;
    case plat::EventKind::KeyUp:
      m.message = WindowMessage::KeyUp;
      m.wParam = e.vk;
      break;
    case plat::EventKind::Char:
      m.message = WindowMessage::Char;
      m.wParam = e.ch;
      break;
    case plat::EventKind::MouseDown:
    case plat::EventKind::MouseUp: {
      const bool down = e.kind == plat::EventKind::MouseDown;
      // A middle button event makes no message, so a caller of Translate must cope with an
      // unchanged queue.
      if (e.button == plat::MouseButton::Middle) return;
      const bool right = e.button == plat::MouseButton::Right;
      m.message = down ? (right ? WindowMessage::RButtonDown : WindowMessage::LButtonDown)
                       : (right ? WindowMessage::RButtonUp : WindowMessage::LButtonUp);
      m.x = e.x;
      m.y = e.y;
      break;
    }
    case plat::EventKind::Activate:
      // Activation makes two messages: this one is queued at once and SetFocus follows at the end,
      // so the program hears that it is active before it gets the focus. Deactivation keeps the
      // same order with 0 and KillFocus.
      out->push_back(Message{WindowMessage::ActivateApp, 1});
      m.message = WindowMessage::SetFocus;
      break;
    case plat::EventKind::Deactivate:
      out->push_back(Message{WindowMessage::ActivateApp, 0});
      m.message = WindowMessage::KillFocus;
      break;
    case plat::EventKind::Paint:
    case plat::EventKind::Restore:
      m.message = WindowMessage::Paint;
      break;
    case plat::EventKind::CloseRequest:
      m.message = WindowMessage::SysCommand;
      m.sysCommand = SysCommand::Close;
      break;
    default:
      return;
  }
  out->push_back(m);
}

plat::MessageButtons Buttons(uint32_t flags) {
  // The low four bits choose the buttons and the next four, masked with 0xF0 in Icon, the picture,
  // so the two can be combined freely in one value.
  switch (flags & 0xF) {
    case kMbYesNo: return plat::MessageButtons::YesNo;
    case kMbOkCancel: return plat::MessageButtons::OkCancel;
    default: return plat::MessageButtons::Ok;
  }
}

plat::MessageIcon Icon(uint32_t flags) {
  switch (flags & 0xF0) {
    case kMbIconHand: return plat::MessageIcon::Error;
    case kMbIconQuestion: return plat::MessageIcon::Question;
    case kMbIconWarning: return plat::MessageIcon::Warning;
    default: return plat::MessageIcon::None;
  }
}

int Answer(plat::MessageResult result) {
  switch (result) {
    case plat::MessageResult::Yes: return kIdYes;
    case plat::MessageResult::No: return kIdNo;
    case plat::MessageResult::Cancel: return kIdCancel;
    default: return kIdOk;
  }
}

void (*g_fatalHandler)(uintptr_t) = nullptr;
void OnFault(const plat::CrashInfo& info) {
  // A breakpoint is passed on to whoever is debugging.
  if (g_fatalHandler && info.kind != plat::FaultKind::Breakpoint)
    g_fatalHandler(static_cast<uintptr_t>(info.instructionAddress));
}

}  // namespace

PerformanceCounter ReadPerformanceCounter() { return {plat::CounterTicks(), plat::CounterFrequency()}; }

void SleepMs(uint32_t ms) { plat::SleepMs(ms); }

int SystemMessageBox(bool owned, std::string_view text, std::string_view caption, uint32_t flags) {
  plat::MessageBoxRequest request;
  request.caption = caption;
  request.text = text;
  request.icon = Icon(flags);
  request.buttons = Buttons(flags);
  // Asking for an owner before the window exists gives a box without one.
  request.owner = owned ? g_window.get() : nullptr;
  return Answer(plat::ShowMessageBox(request));
}

std::string ProgramFolderPath() { return plat::ProgramFolder(); }

std::string JoinProgramFolder(std::string_view name) { return ProgramFolderPath() + "/" + std::string(name); }

bool CreatePlatformWindow(std::string_view title, int width, int height) {
  std::string error;
  g_window = plat::OpenWindow({std::string(title), width, height, true}, &error);
  // What the program drew into the primary surface shows before it reads
  // input again.
  if (g_window) g_window->SetPendingPresent([] { PresentDisplayChanges(); });
  return g_window != nullptr;
}

void DestroyPlatformWindow() {
  // The last drawing is presented while there is still a window to show it. Clearing the queue
  // afterwards keeps messages of the old window from reaching a later one.
  if (g_window) g_window->PresentPending();
  g_window.reset();
  g_pending.clear();
}

bool IsPlatformWindowMinimized() { return g_window && g_window->minimized(); }

void RestorePlatformWindow() {
  if (g_window) g_window->Restore();
}

// A later start of the program asks this one to come forward; the window is
// then restored and raised. Looked at a few times a second.
void ServeInstanceRequests() {
  // Runs ahead of the early return, so handed-over work is done even without a window or an
  // instance lock.
  WindowThreadQueue().RunPending();
  if (!g_instance || !g_window) return;
  const uint32_t now = plat::ClockMs();
  // The signed difference stays right when the 32-bit clock wraps: with the next check at 0x10 and
  // the clock at 0xFFFFFFF0 it is -32, so the check is not yet due.
  if (static_cast<int32_t>(now - g_nextInstanceCheck) < 0) return;
  g_nextInstanceCheck = now + 250;
  if (g_instance->TakeRaiseRequest()) g_window->Restore();
}

bool WaitPlatformMessage(Message* out, uint32_t timeoutMs) {
  ServeInstanceRequests();
  // Waits only when there is neither a queued message nor work from another thread; either one
  // must be served without delay.
  if (g_pending.empty() && g_window && !WindowThreadQueue().HasPending()) {
    if (g_instance) {
      const int32_t untilCheck = static_cast<int32_t>(g_nextInstanceCheck - plat::ClockMs());
      // Shortens the wait to the next raise check: asked for 1000 ms with 120 ms left, it waits
      // 120. An overdue check is raised to 0 first, since a negative number would turn into a huge
      // unsigned one.
      timeoutMs = std::min<uint32_t>(timeoutMs, static_cast<uint32_t>(std::max(untilCheck, 0)));
    }
    plat::Event e;
    if (g_window->WaitEvent(e, timeoutMs)) Translate(e, &g_pending);
    // Work posted during the wait is run here, before the caller gets its answer. The answer can
    // be false ahead of the timeout, as when the event made no message.
    ServeInstanceRequests();
  }
  if (g_pending.empty()) return false;
  *out = g_pending.front();
  g_pending.pop_front();
  return true;
}

bool NextPlatformMessage(Message* out, bool wait) {
  ServeInstanceRequests();
  // Goes round again after an event that makes no message. The window is tested on each pass
  // because work run by ServeInstanceRequests may have closed it.
  while (g_pending.empty()) {
    if (!g_window) return false;
    plat::Event e;
    if (wait) {
      // An inactive program waits here; a later start must still reach it.
      if (!g_window->WaitEvent(e, 100)) {
        ServeInstanceRequests();
        continue;
      }
    } else if (!g_window->PollEvent(e)) {
      return false;
    }
    Translate(e, &g_pending);
  }
  *out = g_pending.front();
  g_pending.pop_front();
  return true;
}

plat::MainQueue& WindowThreadQueue() {
  // Built on first use, so work can be posted before the window is made.
  static plat::MainQueue queue(&plat::WakeWindowThread);
  return queue;
}

// The repaint goes behind messages already queued, but ahead of platform events not yet fetched.
void InvalidatePlatformWindow() { g_pending.push_back(Message{WindowMessage::Paint}); }

plat::Window* GetPlatformWindow() { return g_window.get(); }

void GetPlatformCursor(int32_t* x, int32_t* y) {
  const plat::Point p = g_window ? g_window->CursorPosition() : plat::Point{};
  *x = p.x;
  *y = p.y;
}

plat::LiveInput PollPlatformInput() {
  if (g_window) return g_window->PollLiveInput();
  plat::LiveInput live;
  live.focused = false;
  // Without a window IsKeyHeld can answer for these three keys alone.
  for (const int key : {kVkShift, kVkControl, kVkMenu}) live.keys[static_cast<size_t>(key)] = IsKeyHeld(key);
  return live;
}

bool IsSystemScreenSaverActive() { return g_screenSaverActive; }
void SetSystemScreenSaverActive(bool active) { g_screenSaverActive = active; }

void InstallFatalSignalHandler(void (*handler)(uintptr_t address)) {
  // Set before the crash handler is installed, so a fault straight afterwards already finds it.
  g_fatalHandler = handler;
  plat::InstallCrashHandler(&OnFault);
}

bool ClaimSingleInstance(std::string_view name) {
  g_instance = plat::InstanceLock::Claim(name);
  if (g_instance) return true;
  plat::AskInstanceToRaise(name);
  return false;
}

bool IsKeyHeld(int virtualKey) {
  // Checked before the cast to eight bits, which would turn 256 into key 0.
  if (virtualKey < 0 || virtualKey >= 256) return false;
  if (g_window) return g_window->IsKeyDown(static_cast<uint8_t>(virtualKey));
  // Before the window exists (the settings load at start) only the modifier
  // keys can be asked about, from the keyboard itself.
  switch (virtualKey) {
    case kVkShift: return (plat::HeldModifiers() & plat::kModShift) != 0;
    case kVkControl: return (plat::HeldModifiers() & plat::kModCtrl) != 0;
    case kVkMenu: return (plat::HeldModifiers() & plat::kModAlt) != 0;
    default: return false;
  }
}

int ShowCursorCount(bool show) {
  if (g_window) return g_window->ShowCursor(show);
  // Without a window the count is kept here, starting at 0, so a first hide gives -1.
  return show ? ++g_cursorCountWithoutWindow : --g_cursorCountWithoutWindow;
}

void WarpCursorTo(int x, int y) {
  if (g_window) g_window->WarpCursor({x, y});
}

}  // namespace hf4
