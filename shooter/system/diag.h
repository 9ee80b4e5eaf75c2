// Every way the shooter reports trouble: the fatal-error and program-error
// boxes, the numbered early-error lines of "earlyerr.txt", the error log
// "errorlog.txt" ("/L"), the crash report "SYSDUMP.TXT" with the raw dump
// "sysdump.bin", the system information box ("/sys") and the command-line
// help box ("/?"); and the debug entry points that have no visible effect.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {
struct CrashInfo;
}

namespace ks2 {

enum class BoxIcon : uint8_t { None, Info, Error };
// Every box of the program goes through here. Owned: over the main window
// when it exists.
void sys_ShowBox(const char* caption, const char* text, BoxIcon icon, bool owned);
// Sees every box just before it is shown (null: none). Tests whose process
// ends inside start-up use it to tell what was shown.
void sys_SetBoxObserver(void (*observer)(const char* caption, const char* text));

void sys_FatalError(const char* text);
void app_ProgramError(const char* text);
void app_ShowProgramError(const char* text);

inline constexpr int kEarlyErrorLineSize = 1024;
void app_ShowEarlyError(int n);
// Line n (from 0) of a text file into a 1024-byte buffer (at most 1023
// characters, line feed included); the "Unable to open" text when the file
// cannot be opened; an empty text when the file has no such line.
void app_ReadEarlyErrorLine(const char* fileName, int n, char* buffer);

void log_Enable(int flag);
// The error log never grows past this many bytes: the line that would pass
// it becomes a last line (at most kErrorLogLastLine bytes) saying the log
// is full, and later lines are left out (log_Error answers 0).
inline constexpr size_t kErrorLogLimit = 1 << 20;
inline constexpr size_t kErrorLogLastLine = 128;
int log_Error(const char* text);
struct LocalTime {
  int year, month, day, hour, minute, second;
};
// The clock the log stamps its lines with; null restores the system's.
void log_SetClock(LocalTime (*now)());

// Platform id of MachineInfo on this system (1 and 2 are the Windows ones).
inline constexpr int32_t kPlatformLinux = 3;

struct MachineInfo {
  char vendor[13];
  int32_t type, family, model, stepping;
  int32_t mmx, threeDNow, sse;
  int32_t cacheKnown;
  int32_t l1DataKB, l1CodeKB, l2KB;
  int32_t processorCount;
  uint64_t totalPhysical, availablePhysical, totalPageFile, availablePageFile;
  int32_t platformId, majorVersion, minorVersion, buildNumber;
  char servicePack[128];
};
void sysinfo_Query(MachineInfo* info);
void sysinfo_DecodeCacheDescriptors(uint32_t reg, int32_t* l1Data, int32_t* l1Code, int32_t* l2);
std::string app_SystemInfoText(const MachineInfo& info);
void app_ShowSystemInfo();
void app_ShowHelp();

// Crash handling: the filter armed around app_Main and the report writer.
void sys_ArmCrashFilter();
void sys_DisarmCrashFilter();
void sys_CrashFilter(const plat::CrashInfo* info);
void sys_DumpException(const plat::CrashInfo& info, const char* name);
void app_ShowDumpSaved();
// The program's exception code for a fault (the classic codes: 0xC0000005
// for an access violation and so on).
uint32_t sys_ExceptionCode(const plat::CrashInfo& info);
const char* sys_DescribeException(uint32_t code, char* buffer, int size);

// The debug trace and the debug screens that are never shown.
void stub_DoNothing(...);
int prof_Mark(int section);
void console_Print(const char* text, int colour = 0);
void console_Draw();
void dbgscr_Print(const char* text, int attribute = 0);
void dbgscr_PrintAt(int x, int y, const char* text);
void dbgscr_Clear();
void dbgscr_SetWindow(int left, int top, int right, int bottom);
void dbgscr_ClearWindow();

}  // namespace ks2
