#include <string>
#include <vector>

#include "shooter/system/app.h"
#include "shooter/system/diag.h"
#include "shooter/system/sysmgr.h"
#include "shooter/system/timer.h"
#include "shooter/system/window.h"
#include "shooter/system/winmsg.h"

namespace ks2 {

int app_OpenProgram(const std::string& commandLine, int showState) {
  if (!sys_RegisterWindowClass()) return 0;
  SysMgr_Reset();
  SysMgr.mainPoolSize = 0xF00000;
  SysMgr.tempPoolSize = 0x100000;
  SysMgr.sysPoolSize = 0x100000;
  SysMgr.timerEnabled = 1;
  if (!app_PreInit(commandLine.c_str())) return 0;
  if (!sys_CreateMainWindow(showState)) return 0;
  sys_InitRecord();
  if (SysMgr.timerEnabled) sys_StartTimer();
  return 1;
}

int app_CloseProgram() {
  sys_StopTimer();
  // Close the window (if it is still there) and drain its messages to the
  // quit message, whose code is the exit code.
  if (sys_MainWindow()) sys_PostMessage(WM_CLOSE, 0, 0);
  WindowMessage msg;
  while (sys_GetMessage(msg)) sys_DispatchMessage(msg);
  return static_cast<int>(msg.wParam);
}

int WinMain(const std::string& commandLine, int showState) {
  if (!app_OpenProgram(commandLine, showState)) return 0;
  // The application body runs with the crash filter armed; the timer stops
  // on the way out whatever happens.
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');
  sys_ArmCrashFilter();
  app_Main(line.data());
  sys_DisarmCrashFilter();
  return app_CloseProgram();
}

}  // namespace ks2
