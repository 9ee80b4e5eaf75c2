// Dialogs and standard boxes the shell asks through.
#pragma once

#include <string>
#include <string_view>

namespace hf4 {

bool ConfirmQuit();
void ShowWarning(std::string_view text);
// 0 try again, 1 browse, 2 quit.
int AskInstallSource();
// The chosen folder; cancelling shuts the program down.
std::string BrowseForFolder();
// 1 quit (the program shuts down), 2 continue, 3 the third button, 0 closed.
int ReportError(std::string_view message, std::string_view sourcePath, int line, int kind);
const char* GetProgramVersionText();
// The sound device cannot be used: switches "PlaySounds", "PlayMusic" and
// "PlayVideos" off and may tell the player (never with an owner window when
// `ownerless`).
int ShowSoundDeviceAlert(bool ownerless);
void OpenOptionsSheet(int page);
bool WasOptionsSheetRequested();

}  // namespace hf4
