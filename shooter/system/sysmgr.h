// SysMgr: the shooter's one system-manager record, and the start-up values
// the rest of the program reads (command-line switches, physical memory,
// media root, definition-file key, shut-down flag).
#pragma once

#include <atomic>
#include <cstdint>

namespace ks2 {

using SysHook = void (*)();

struct SysMgrRecord {
  const char* title = nullptr;
  const char* version = nullptr;
  int32_t timerPeriod = 0;    // ms
  int32_t timerEnabled = 0;
  int32_t mainPoolSize = 0;   // bytes
  int32_t tempPoolSize = 0;
  int32_t sysPoolSize = 0;
  bool windowExists = false;  // the main window; false once it is destroyed
  // Written on the window thread, read by the system timer's callback.
  std::atomic<int32_t> focused{0};
  int32_t captureWanted = 0;
  int32_t captured = 0;
  int32_t windowRect[4] = {};  // left, top, right, bottom after creation
  int32_t blockScreenSaver = 0;
  int32_t dumpEnabled = 0;
  const char* dumpFileName = nullptr;  // null: "SYSDUMP.TXT"
  int32_t dumpStackWords = 0;
  int32_t quit = 0;
  SysHook shutdownHook = nullptr;
  SysHook crashHook = nullptr;
};

// The one instance (zeroed by SysMgr_Reset, which WinMain runs first).
extern SysMgrRecord SysMgr;

// Puts every field back to its zero state.
void SysMgr_Reset();

}  // namespace ks2
