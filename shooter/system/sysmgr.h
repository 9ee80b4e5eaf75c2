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

// Start-up values kept for other parts of the program, set by app_PreInit
// and app_ReadMediaRoot.
inline constexpr int kDemoNameSize = 256;
struct AppSwitches {
  int32_t preferDisk = 0;   // "/D"
  int32_t recordDemo = 0;   // "/R"
  int32_t playDemo = 0;     // "/P name"
  char demoFileName[kDemoNameSize] = {};
  int32_t saveScores = 0;   // "/S"
};
extern AppSwitches app_Switches;
// Physical memory in MB, rounded to the nearest MB.
extern int32_t app_PhysicalMemoryMB;
// Bytes 1, 4, 19, 0: major, minor, build.
inline constexpr uint32_t kPackedVersion = 0x01041300;
extern uint32_t app_PackedVersion;
// The installation medium's root folder (first line of "ks2.cd").
inline constexpr int kMediaRootSize = 260;
extern char app_MediaRoot[kMediaRootSize];
// The key the scrambled definition files ("items.def", "loop.def", the
// animation definitions) are read with; the demo data is scrambled with it.
inline constexpr uint32_t kDefinitionFileKey = 0x4B533244;
extern uint32_t app_DefinitionKey;
// Set as the last step of app_Shutdown; the game loop ends on it.
extern int32_t app_ShutDownFlag;

}  // namespace ks2
