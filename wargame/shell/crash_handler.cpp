#include "wargame/shell/crash_handler.h"

#include <cstdio>
#include <cstring>

#include "wargame/Tools/TBX_Resource.h"
#include "wargame/shell/dialogs.h"
#include "wargame/shell/errors.h"
#include "wargame/shell/system_glue.h"

namespace hf4 {

namespace {

// Copied while the program is healthy; the handler only formats them.
char g_format[256] = "Unexpected error at address 0x%08lX.";
char g_caption[64] = "Hedgefire Error";
char g_version[64] = "";

void OnFatalSignal(uintptr_t address) {
  static char text[512];
  std::snprintf(text, sizeof text, g_format, static_cast<unsigned long>(address));
  const size_t used = std::strlen(text);
  std::snprintf(text + used, sizeof text - used, "\nGame Version: %s", g_version);
  SystemMessageBox(false, text, g_caption, kMbIconHand | kMbSystemModal | kMbSetForeground);
  // Returning lets the fault end the process.
}

}  // namespace

void InstallCrashHandler() {
  std::snprintf(g_version, sizeof g_version, "%s", GetProgramVersionText());
  InstallFatalSignalHandler(&OnFatalSignal);
}

void PrepareCrashBox() {
  // The box formats the fault's address with this text, so only a text whose
  // one conversion takes an unsigned long replaces the built-in one.
  char format[sizeof g_format];
  std::snprintf(format, sizeof format, "%s", GetResString(30753));
  if (IsSingleArgumentFormat(format, "l", "xXu")) std::memcpy(g_format, format, sizeof format);
  std::snprintf(g_caption, sizeof g_caption, "%s", GetResString(30752));
}

std::string CrashBoxText(uintptr_t address) {
  char text[512];
  std::snprintf(text, sizeof text, g_format, static_cast<unsigned long>(address));
  return std::string(text) + "\nGame Version: " + g_version;
}

}  // namespace hf4
