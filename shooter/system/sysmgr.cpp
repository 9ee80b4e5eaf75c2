/*
 * Gives the system-manager record and the start-up globals their storage, and clears the record on
 * request. A reset leaves the start-up globals as they are.
 */
#include "shooter/system/sysmgr.h"

namespace ks2 {

SysMgrRecord SysMgr;
AppSwitches app_Switches;
int32_t app_PhysicalMemoryMB = 0;
uint32_t app_PackedVersion = 0;
char app_MediaRoot[kMediaRootSize] = {};
uint32_t app_DefinitionKey = 0;
int32_t app_ShutDownFlag = 0;

// The atomic focused member rules out assigning a fresh record, so fields are cleared singly; a
// new field needs its own line.
void SysMgr_Reset() {
  SysMgr.title = nullptr;
  SysMgr.version = nullptr;
  SysMgr.timerPeriod = 0;
  SysMgr.timerEnabled = 0;
  SysMgr.mainPoolSize = 0;
  SysMgr.tempPoolSize = 0;
  SysMgr.sysPoolSize = 0;
  SysMgr.windowExists = false;
  SysMgr.focused.store(0);
  SysMgr.captureWanted = 0;
  SysMgr.captured = 0;
  for (int32_t& v : SysMgr.windowRect) v = 0;
  SysMgr.blockScreenSaver = 0;
  SysMgr.dumpEnabled = 0;
  SysMgr.dumpFileName = nullptr;
  SysMgr.dumpStackWords = 0;
  SysMgr.quit = 0;
  SysMgr.shutdownHook = nullptr;
  SysMgr.crashHook = nullptr;
}

}  // namespace ks2
