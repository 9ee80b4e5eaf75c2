// The dialogs' entry points as the shell needs them until the dialog
// toolkit is built.
#include <cstdio>
#include <string>

#include "wargame/Tools/TBX_Resource.h"
#include "wargame/shell/dialogs.h"
#include "wargame/shell/errors.h"
#include "wargame/shell/settings.h"
#include "wargame/shell/trace.h"
#include "wargame/shell/window.h"

namespace hf4 {

namespace {
bool g_optionsRequested = false;
}  // namespace

// Stand-in: the install-source question as a yes/no box: Yes tries again, No quits.
int AskInstallSource() {
  return ShowMessageBox(nullptr, GetResString(31013), GetResString(30014), kMbYesNo | kMbIconQuestion) == kIdYes
             ? 0
             : 2;
}
// Stand-in: no folder browser yet; cancelling shuts the program down.
std::string BrowseForFolder() {
  ShutdownProgram();
  return {};
}
// Stand-in: the report as a plain box; the program continues.
int ReportError(std::string_view message, std::string_view sourcePath, int line, int /*kind*/) {
  if (WasFatalErrorShown() || IsErrorStateSet()) return 2;
  char header[512];
  std::snprintf(header, sizeof header, "%.*s(%d)\n%.95s", static_cast<int>(sourcePath.size()), sourcePath.data(),
                line, std::string(message).c_str());
  // The home-folder report comes before the resource library is loaded.
  ShowMessageBox(GetAppWindow(), header, GetStringCache() ? GetResString(30628) : "Hedgefire Error", kMbIconHand);
  return 2;
}
// Stand-in: no alert box yet; the three settings are switched off.
int ShowSoundDeviceAlert(bool) {
  SetSetting(kSetPlaySounds, 0);
  SetSetting(kSetPlayMusic, 0);
  SetSetting(kSetPlayVideos, 0);
  TraceStep("sound device alert");
  return 0;
}
// Stand-in: the options sheet is not built yet; the request is recorded and
// the defaults stand.
void OpenOptionsSheet(int page) {
  g_optionsRequested = true;
  TraceStep("options sheet " + std::to_string(page));
}
bool WasOptionsSheetRequested() { return g_optionsRequested; }

}  // namespace hf4
