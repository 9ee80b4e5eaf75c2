// The standard boxes of the shell and the file-name check: every question
// and warning goes through ShowMessageBox with its texts from the library.
#include "wargame/shell/dialogs.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "wargame/Tools/TBX_Resource.h"
#include "wargame/shell/errors.h"
#include "wargame/shell/services_net.h"
#include "wargame/shell/window.h"

namespace hf4 {

namespace {

std::function<void(int, int)> g_sharedFlagsHook;

void SetSharedStateFlags(int value, int send) {
  if (g_sharedFlagsHook) {
    g_sharedFlagsHook(value, send);
  } else {
    net_SetSharedStateFlags(value, send);
  }
}

// The owner of a box: none while the main window is minimised.
AppWindow *BoxOwner() {
  return IsAppWindowMinimized() ? nullptr : GetAppWindow();
}

bool AskYesNoBox(uint32_t text, uint32_t caption, uint32_t flags = 0) {
  return ShowMessageBox(BoxOwner(), GetResString(text), GetResString(caption),
                        kMbYesNo | flags) == kIdYes;
}

// Library text `id` with one printf argument of `conversion` ("c", "d"),
// or the text with the argument after it when the text is no such format.
template <typename T>
std::string FormatResText(uint32_t id, const char *conversion,
                          const char *fallback, T value) {
  const char *format = GetResString(id);
  char text[512];
  if (IsSingleArgumentFormat(format, "", conversion)) {
    std::snprintf(text, sizeof text, format, value);
  } else {
    char argument[32];
    std::snprintf(argument, sizeof argument, fallback, value);
    std::snprintf(text, sizeof text, "%s %s", format, argument);
  }
  return text;
}

// The bytes a file name may not hold beside the characters of text 30592.
bool IsForbiddenByte(unsigned char c) {
  switch (c) {
  case 0x80:
  case 0x81:
  case 0x8D:
  case 0x8E:
  case 0x8F:
  case 0x90:
  case 0x9D:
  case 0x9E:
    return true;
  default:
    return false;
  }
}

} // namespace

bool ConfirmEndBattle() { return AskYesNoBox(30000, 30001); }
bool ConfirmEscapeBattle() { return AskYesNoBox(30004, 30005); }

bool ConfirmQuit() {
  AppWindow *owner = BoxOwner();
  const uint32_t flags = kMbYesNo | (owner ? 0 : kMbSetForeground);
  return ShowMessageBox(owner, GetResString(30389), GetResString(30014),
                        flags) == kIdYes;
}

void ShowWarning(std::string_view text) {
  ShowMessageBox(BoxOwner(), text, GetResString(30014), kMbIconWarning);
}

bool ConfirmOverwrite(int kind) {
  return AskYesNoBox(kind ? 30009 : 30010, 30008, kMbIconWarning);
}

bool AskYesNo(std::string_view text) {
  return ShowMessageBox(BoxOwner(), text, GetResString(30014), kMbYesNo) ==
         kIdYes;
}

bool ConfirmFlee(int count) {
  // The peer sees that a question is up until it is answered.
  SetSharedStateFlags(8, 0);
  const bool yes =
      ShowMessageBox(BoxOwner(), FormatResText(30919, "d", "%d", count),
                     GetResString(30014), kMbYesNo) == kIdYes;
  SetSharedStateFlags(247, yes ? 1 : 0);
  return yes;
}

void SetSharedStateFlagsHookForTest(
    std::function<void(int value, int send)> hook) {
  g_sharedFlagsHook = std::move(hook);
}

bool ValidateFileName(std::string *name, AppWindow *owner) {
  if (name->find_first_not_of(" .") == std::string::npos) {
    ShowMessageBox(owner, GetResString(30595), GetResString(30628),
                   kMbIconWarning);
    return false;
  }
  const size_t first = name->find_first_not_of(' ');
  const size_t last = name->find_last_not_of(' ');
  *name = name->substr(first, last - first + 1);
  const std::string forbidden = GetResString(30592);
  for (const char c : *name) {
    if (forbidden.find(c) != std::string::npos ||
        IsForbiddenByte(static_cast<unsigned char>(c))) {
      ShowMessageBox(owner, FormatResText(30593, "c", "%c", c),
                     GetResString(30594), kMbIconWarning);
      return false;
    }
  }
  for (const uint32_t reserved : {30597u, 30598u, 30599u}) {
    if (StrCompareNoCase(name->c_str(), GetResString(reserved)) == 0) {
      ShowMessageBox(owner, GetResString(30600), GetResString(30628),
                     kMbIconWarning);
      return false;
    }
  }
  return true;
}

void GetVersionText(char *buffer, size_t size) {
  if (size == 0)
    return;
  std::memset(buffer, 0, size);
  std::snprintf(buffer, size, "%d.%d.%d.%d", HF4_VERSION_MAJOR,
                HF4_VERSION_MINOR, HF4_VERSION_PATCH, HF4_VERSION_TWEAK);
}

const char *GetProgramVersionText() {
  static char text[256];
  GetVersionText(text, sizeof text);
  return text;
}

} // namespace hf4
