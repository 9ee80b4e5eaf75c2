/*
 * Runs the main window as a queue of window messages. Platform events pass through Translate into
 * g_queue, while messages posted by any thread wait in g_inbox under a mutex until the window
 * thread moves them over. sys_PeekMessage hands them out one by one, and sys_DispatchMessage gives
 * them to sys_WindowProc, which passes them on to keyboard, mouse, display and sound. Closing runs
 * through the same path: WM_CLOSE destroys the window, WM_DESTROY posts the quit, and WM_QUIT
 * comes out once nothing else is left.
 */
#include "shooter/system/window.h"

#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/core/clock.h"
#include "platform/net/session_core.h"
#include "platform/video/window.h"
#include "shooter/system/display.h"
#include "shooter/system/input.h"
#include "shooter/system/sound.h"
#include "shooter/system/sysmgr.h"
#include "shooter/system/timer.h"
#include "shooter/system/winmsg.h"

namespace ks2 {

namespace {

std::unique_ptr<plat::Window> g_window;
std::deque<WindowMessage> g_queue;  // the window thread's own
// Messages posted from any thread wait here until the window thread's next
// look at its queue moves them over.
std::mutex g_inboxMutex;
std::vector<WindowMessage> g_inbox;
// Cleared when WM_QUIT is handed out, while g_quitCodeSet and g_quitCode stay, so the exit code
// can still be reported afterwards.
bool g_quitPosted = false;  // a WM_QUIT waits to be taken
bool g_quitCodeSet = false;  // a quit was posted in this run; its code stays
int g_quitCode = 0;
// Cleared by WM_CLOSE, so that a loss of activation during or after closing does not minimise a
// full-screen window.
int32_t g_minimiseOnDeactivate = 1;
uint32_t g_ncButtons = 0;  // button mask of the non-client messages

uint64_t MouseKeys(uint8_t buttons, uint8_t mods) {
  uint64_t mk = 0;
  if (buttons & plat::ButtonBit(plat::MouseButton::Left)) mk |= MK_LBUTTON;
  if (buttons & plat::ButtonBit(plat::MouseButton::Right)) mk |= MK_RBUTTON;
  if (buttons & plat::ButtonBit(plat::MouseButton::Middle)) mk |= MK_MBUTTON;
  if (mods & plat::kModShift) mk |= MK_SHIFT;
  if (mods & plat::kModCtrl) mk |= MK_CONTROL;
  return mk;
}

void Push(uint32_t message, uint64_t wParam, int64_t lParam) { g_queue.push_back({message, wParam, lParam}); }

// The platform's events become the window messages the window procedure
// knows.
void Translate(const plat::Event& e) {
  const int64_t point = MakePointParam(e.x, e.y);
  const uint64_t mk = MouseKeys(e.buttons, e.mods);
  const bool alt = (e.mods & plat::kModAlt) != 0;
  switch (e.kind) {
    case plat::EventKind::KeyDown:
      // Key 18 is Alt itself, which counts as a system key even when the event's modifiers do not
      // list it. Of the usual lParam bits just the extended-key flag is filled in.
      Push(alt || e.vk == 18 ? WM_SYSKEYDOWN : WM_KEYDOWN, e.vk, e.extended ? kKeyExtendedBit : 0);
      break;
    case plat::EventKind::KeyUp:
      Push(alt || e.vk == 18 ? WM_SYSKEYUP : WM_KEYUP, e.vk, e.extended ? kKeyExtendedBit : 0);
      break;
    case plat::EventKind::Char:
      Push(WM_CHAR, e.ch, 0);
      break;
    case plat::EventKind::MouseMove:
      Push(WM_MOUSEMOVE, mk, point);
      break;
    case plat::EventKind::MouseDown:
    case plat::EventKind::MouseUp: {
      const bool down = e.kind == plat::EventKind::MouseDown;
      // Left is the default: a button that is neither right nor middle is reported as the left
      // one.
      uint32_t message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
      if (e.button == plat::MouseButton::Right) message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
      if (e.button == plat::MouseButton::Middle) message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
      Push(message, mk, point);
      break;
    }
    case plat::EventKind::MouseWheel:
      // The wheel step goes into bits 16 to 31 as a signed 16-bit value, so -120 is stored as
      // 0xFF88. The cast to 16 bits keeps the sign from spilling into the bits above.
      Push(WM_MOUSEWHEEL, (static_cast<uint64_t>(static_cast<uint16_t>(e.wheel)) << 16) | mk, point);
      break;
    case plat::EventKind::Activate:
      // Activation comes before focus, and Deactivate below reverses the order, so the keyboard
      // state is cleared before a full-screen window is minimised.
      Push(WM_ACTIVATEAPP, 1, 0);
      Push(WM_SETFOCUS, 0, 0);
      break;
    case plat::EventKind::Deactivate:
      Push(WM_KILLFOCUS, 0, 0);
      Push(WM_ACTIVATEAPP, 0, 0);
      break;
    case plat::EventKind::Paint:
    case plat::EventKind::Restore:
      Push(WM_PAINT, 0, 0);
      break;
    case plat::EventKind::CloseRequest:
      Push(WM_CLOSE, 0, 0);
      break;
    // Gives no message, so a successful PollPlatform does not mean that the queue has grown.
    case plat::EventKind::Minimize:
      break;
  }
}

// One platform event at a time: a scripted window keeps answering with a
// close request once its script is used up.
bool PollPlatform() {
  if (!g_window) return false;
  plat::Event e;
  if (!g_window->PollEvent(e)) return false;
  Translate(e);
  return true;
}

// Posted messages keep their order and go behind what is already queued, but ahead of platform
// events not yet polled.
void TakeInbox() {
  std::lock_guard lock(g_inboxMutex);
  for (const WindowMessage& msg : g_inbox) g_queue.push_back(msg);
  g_inbox.clear();
}

// The wheel's Win32 number, 0x20A, lies just past this range, so sys_PumpMouseMessages leaves
// wheel messages in the queue.
bool IsMouseMessage(uint32_t m) { return m >= WM_MOUSEMOVE && m <= WM_MBUTTONDBLCLK; }

}  // namespace

int sys_RegisterWindowClass() { return 1; }

int sys_CreateMainWindow(int) {
  char caption[512];
  std::snprintf(caption, sizeof caption, "%s %s", SysMgr.title ? SysMgr.title : "",
                SysMgr.version ? SysMgr.version : "");
  g_window = plat::OpenWindow({caption, 640, 480, false});
  if (!g_window) return 0;
  SysMgr.windowExists = true;
  SysMgr.windowRect[0] = 0;
  SysMgr.windowRect[1] = 0;
  SysMgr.windowRect[2] = 640;
  SysMgr.windowRect[3] = 480;
  return 1;
}

void sys_DestroyWindow() {
  if (!g_window) return;
  // The procedure runs while the window still exists, so the shutdown hook can still reach it.
  // Once it is gone a second call returns at the top and posts no further quit.
  sys_WindowProc(WM_DESTROY, 0, 0);
  g_window.reset();
}

plat::Window* sys_MainWindow() { return g_window.get(); }

void sys_ResetWindowState() {
  // Drops the window without WM_DESTROY, so neither the shutdown hook nor the timer stop runs
  // here.
  g_window.reset();
  g_queue.clear();
  {
    std::lock_guard lock(g_inboxMutex);
    g_inbox.clear();
  }
  g_quitPosted = false;
  g_quitCodeSet = false;
  g_quitCode = 0;
  g_minimiseOnDeactivate = 1;
  g_ncButtons = 0;
  SysMgr.windowExists = false;
}

void sys_PostMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
  {
    std::lock_guard lock(g_inboxMutex);
    g_inbox.push_back({message, wParam, lParam});
  }
  // The lock is released before the wake-up, so the woken thread does not run straight into a held
  // mutex in TakeInbox.
  plat::WakeWindowThread();
}

void sys_PostQuitMessage(int exitCode) {
  // Set on each call, even when the code is already fixed: a later quit brings another WM_QUIT
  // with the first code.
  g_quitPosted = true;
  if (g_quitCodeSet) return;
  g_quitCodeSet = true;
  g_quitCode = exitCode;
}

void sys_WaitMessage(uint32_t timeoutMs) {
  if (g_window)
    g_window->WaitForEvent(timeoutMs);
  else
    plat::SleepMs(timeoutMs);
}

// The platform is polled just when the queue is empty, one event at a time, so what is already
// queued goes first.
bool sys_PeekMessage(WindowMessage& out) {
  TakeInbox();
  // An event may give no message; take events until one does or none is left.
  while (g_queue.empty() && PollPlatform()) {
  }
  if (!g_queue.empty()) {
    out = g_queue.front();
    g_queue.pop_front();
    return true;
  }
  // The quit message comes once everything before it was taken.
  if (g_quitPosted) {
    g_quitPosted = false;
    out = {WM_QUIT, static_cast<uint64_t>(g_quitCode), 0};
    return true;
  }
  return false;
}

bool sys_GetMessage(WindowMessage& out) {
  for (;;) {
    if (sys_PeekMessage(out)) return out.message != WM_QUIT;
    // WaitEvent takes the event off the platform, so it must be translated here or it would be
    // lost. The wait ends after at most 100 ms, and the loop then looks at the inbox and the quit
    // flag again. The branch without a window lets app_CloseProgram finish with the right code
    // even when sys_PumpMessages has already taken the WM_QUIT.
    if (g_window) {
      plat::Event e;
      if (g_window->WaitEvent(e, 100)) Translate(e);
    } else {
      // Without a window nothing but the posted quit can arrive.
      out = {WM_QUIT, static_cast<uint64_t>(g_quitCode), 0};
      return false;
    }
  }
}

void sys_DispatchMessage(const WindowMessage& msg) { sys_WindowProc(msg.message, msg.wParam, msg.lParam); }

void sys_PollSessions() { plat::net::PollOpenSessions(); }

int sys_PumpMessages() {
  // Session answers and events arrive between the program's own calls.
  sys_PollSessions();
  WindowMessage msg;
  while (sys_PeekMessage(msg)) {
    if (msg.message == WM_QUIT) return 1;
    sys_DispatchMessage(msg);
  }
  return 0;
}

void sys_PumpMouseMessages() {
  TakeInbox();
  // The limit of 256 is needed because a scripted window that has run out answers every poll with
  // a close request, and the loop would not end.
  for (int i = 0; i < 256 && PollPlatform(); ++i) {
  }
  std::deque<WindowMessage> others;
  while (!g_queue.empty()) {
    const WindowMessage msg = g_queue.front();
    g_queue.pop_front();
    if (IsMouseMessage(msg.message)) {
      mouse_HandleMessage(msg.wParam, msg.lParam, msg.message, 1);
    } else {
      others.push_back(msg);
    }
  }
  // The queue is empty by now, so the swap puts the other messages back in their old order and
  // loses none.
  g_queue.swap(others);
}

void sys_SetCapture() {
  SysMgr.captureWanted = 1;
  SysMgr.captured = 1;
}

// Withdraws the wish as well as the state. WM_CAPTURECHANGED clears just the state, and the next
// WM_SETFOCUS then takes the capture back.
void sys_ReleaseCapture() {
  SysMgr.captureWanted = 0;
  SysMgr.captured = 0;
}

void sys_SetShutdownHook(void (*routine)()) { SysMgr.shutdownHook = routine; }
void sys_SetCrashHook(void (*routine)()) { SysMgr.crashHook = routine; }
void sys_CallCrashHook() {
  if (SysMgr.crashHook) SysMgr.crashHook();
}

void sys_SetDumpFileName(const char* name) { SysMgr.dumpFileName = name; }
void sys_SetDumpStackWords(int32_t words) { SysMgr.dumpStackWords = words; }
void sys_SetDumpEnabled(int32_t flag) { SysMgr.dumpEnabled = flag; }

void sys_ShowCursor(bool show) {
  if (g_window) g_window->ShowCursor(show);
}

void sys_WarpCursor(int x, int y) {
  if (g_window) g_window->WarpCursor({x, y});
}

void sys_ClientSize(int* width, int* height) {
  *width = g_window ? g_window->width() : 640;
  *height = g_window ? g_window->height() : 480;
}

int64_t sys_DefWindowProc(uint32_t message, uint64_t wParam, int64_t) {
  if (message == WM_SYSCOMMAND && g_window) {
    // The low four bits of a system command are reserved by Windows and must be masked off before
    // comparing: 0xF023 still means SC_MINIMIZE, 0xF020.
    switch (wParam & 0xFFF0) {
      case SC_MINIMIZE: g_window->Minimize(); break;
      case SC_RESTORE: g_window->Restore(); break;
      default: break;
    }
  }
  if (message == WM_CLOSE) sys_DestroyWindow();
  return 0;
}

int64_t sys_WindowProc(uint32_t message, uint64_t wParam, int64_t lParam) {
  switch (message) {
    case WM_DESTROY:
      // The timer is stopped before the shutdown hook takes the program's parts down. The quit
      // code 0 below counts just when no earlier quit has set one.
      sys_StopTimer();
      if (SysMgr.shutdownHook) SysMgr.shutdownHook();
      SysMgr.quit = 1;
      sys_PostQuitMessage(0);
      SysMgr.windowExists = false;
      return 0;
    case WM_SETFOCUS:
      SysMgr.focused.store(1);
      if (SysMgr.captureWanted && !SysMgr.captured) sys_SetCapture();
      return 0;
    case WM_KILLFOCUS:
      // The releases of keys held now go to another window, so without this they would still count
      // as pressed when the focus returns.
      kbd_ClearState();
      SysMgr.focused.store(0);
      return 0;
    case WM_PAINT:
      disp_Present();
      return 0;
    case WM_CLOSE:
      g_minimiseOnDeactivate = 0;
      sys_DestroyWindow();
      return 0;
    case WM_ACTIVATEAPP:
      if (wParam) {
        // Goes through WM_SYSCOMMAND to sys_DefWindowProc, which restores the platform window. A
        // windowed program is left as it is in both directions.
        if (!disp_State.windowed) sys_WindowProc(WM_SYSCOMMAND, SC_RESTORE, 0);
      } else if (!disp_State.windowed && g_minimiseOnDeactivate) {
        sys_WindowProc(WM_SYSCOMMAND, SC_MINIMIZE, 0);
      }
      return 0;
    case WM_COMMAND:
      return 0;
    case WM_NCLBUTTONDOWN: case WM_NCLBUTTONUP:
    case WM_NCRBUTTONDOWN: case WM_NCRBUTTONUP:
    case WM_NCMBUTTONDOWN: case WM_NCMBUTTONUP: {
      const bool down = message == WM_NCLBUTTONDOWN || message == WM_NCRBUTTONDOWN || message == WM_NCMBUTTONDOWN;
      // Relies on the order of the Win32 numbers: left, then right, then middle.
      const uint32_t bit = message <= WM_NCLBUTTONUP ? MK_LBUTTON : message <= WM_NCRBUTTONUP ? MK_RBUTTON : MK_MBUTTON;
      // The wParam of a non-client message is a hit-test code and holds no buttons, so the mask is
      // kept here: left down gives 1, right down then 3, left up leaves 2.
      g_ncButtons = down ? (g_ncButtons | bit) : (g_ncButtons & ~bit);
      mouse_HandleMessage(g_ncButtons, lParam, message, 0);
      return sys_DefWindowProc(message, wParam, lParam);
    }
    case WM_KEYDOWN:
      kbd_OnKeyDown(wParam, lParam);
      return 0;
    case WM_KEYUP:
      kbd_OnKeyUp(wParam, lParam);
      return 0;
    case WM_CHAR:
      kbd_OnChar(wParam);
      return 0;
    case WM_SYSKEYDOWN:
      kbd_OnKeyDown(wParam, lParam);
      return sys_DefWindowProc(message, wParam, lParam);
    case WM_SYSKEYUP:
      kbd_OnKeyUp(wParam, lParam);
      return sys_DefWindowProc(message, wParam, lParam);
    case WM_SYSCOMMAND: {
      const uint64_t command = wParam & 0xFFF0;
      // Answering 0 without the default handling swallows the command, so the keyboard cannot open
      // the window menu, nor the screen saver start while it is blocked.
      if (command == SC_KEYMENU || (command == SC_SCREENSAVE && SysMgr.blockScreenSaver)) return 0;
      return sys_DefWindowProc(message, wParam, lParam);
    }
    case WM_MOUSEMOVE: case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: case WM_MBUTTONDOWN: case WM_MBUTTONUP: case WM_MOUSEWHEEL:
      mouse_HandleMessage(wParam, lParam, message, 1);
      return 0;
    case WM_CAPTURECHANGED:
      SysMgr.captured = 0;
      return 0;
    case MM_WOM_DONE:
      snd_OnWaveDone(message, wParam, lParam);
      return 0;
    default:
      return sys_DefWindowProc(message, wParam, lParam);
  }
}

}  // namespace ks2
