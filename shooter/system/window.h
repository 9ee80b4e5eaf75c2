// The shooter's main window over the platform layer, seen the way the
// window procedure expects it: a queue of window messages (the platform's
// events turned into message numbers, plus the messages the program posts),
// the window procedure, and the few window services other modules use.
#pragma once

#include <cstdint>

namespace plat {
class Window;
}

namespace ks2 {

struct WindowMessage {
  uint32_t message = 0;
  uint64_t wParam = 0;
  int64_t lParam = 0;
};

int sys_RegisterWindowClass();
// 1, or 0 when the window cannot be created.
int sys_CreateMainWindow(int showState);
// Sends WM_DESTROY to the window procedure and closes the window.
void sys_DestroyWindow();
plat::Window* sys_MainWindow();

int64_t sys_WindowProc(uint32_t message, uint64_t wParam, int64_t lParam);
int64_t sys_DefWindowProc(uint32_t message, uint64_t wParam, int64_t lParam);
// Any thread; a wait of the window thread (sys_WaitMessage) ends for it.
void sys_PostMessage(uint32_t message, uint64_t wParam, int64_t lParam);
// The code of the first quit posted in a run is the exit code: a fatal
// error's code is not lost to the quit the window's end posts after it.
void sys_PostQuitMessage(int exitCode);
// Waits until a window event arrives, a message is posted or `timeoutMs`
// pass, taking nothing: for a loop with nothing to do before its next step.
void sys_WaitMessage(uint32_t timeoutMs);
// Takes the next message without waiting; false when none.
bool sys_PeekMessage(WindowMessage& out);
// Waits for the next message; false once WM_QUIT is taken (its wParam is
// the exit code).
bool sys_GetMessage(WindowMessage& out);
void sys_DispatchMessage(const WindowMessage& msg);
// Processes every pending message; non-zero at once on WM_QUIT (the rest of
// the queue stays), else 0 once the queue is empty.
int sys_PumpMessages();
// Lets the open network sessions answer their peers (joins, keep-alives,
// acknowledgements) and queue what arrived, taking no message: a loading
// step longer than the peers' time-outs calls it between its stages, so a
// machine joining or joined meanwhile does not take this one for gone.
void sys_PollSessions();
// Processes the pending mouse messages only; the others stay queued.
void sys_PumpMouseMessages();

void sys_SetCapture();
void sys_ReleaseCapture();
void sys_SetShutdownHook(void (*routine)());
void sys_SetCrashHook(void (*routine)());
void sys_CallCrashHook();
// Crash-dump settings: the report's name (null: "SYSDUMP.TXT"), the stack
// words it lists, whether dumps are written at all.
void sys_SetDumpFileName(const char* name);
void sys_SetDumpStackWords(int32_t words);
void sys_SetDumpEnabled(int32_t flag);

// Cursor services of the window (show count, warp, client size).
void sys_ShowCursor(bool show);
void sys_WarpCursor(int x, int y);
void sys_ClientSize(int* width, int* height);

// Clears the window module's state (no window, empty queue): for tests.
void sys_ResetWindowState();

}  // namespace ks2
