// Dialogs and standard boxes the shell asks through.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace hf4 {

struct AppWindow;

// Yes/no questions and warnings as message boxes; true on Yes.
bool ConfirmEndBattle();
bool ConfirmEscapeBattle();
bool ConfirmQuit();
void ShowWarning(std::string_view text);
// `kind` non-zero: a saved game of the name exists; otherwise a file.
bool ConfirmOverwrite(int kind);
bool AskYesNo(std::string_view text);
// Asks whether `count` teams flee; the peer sees the question while it is up.
bool ConfirmFlee(int count);
// Tests see ConfirmFlee's shared-state flags here instead of the network layer.
void SetSharedStateFlagsHookForTest(std::function<void(int value, int send)> hook);
// Whether `name` may name a file: trims its blanks in place, and tells the
// player (boxes owned by `owner`) why not otherwise.
bool ValidateFileName(std::string* name, AppWindow* owner);
// 0 try again, 1 browse, 2 quit.
int AskInstallSource();
// The chosen folder; cancelling shuts the program down.
std::string BrowseForFolder();
// 1 quit (the program shuts down), 2 continue, 3 the third button, 0 closed.
int ReportError(std::string_view message, std::string_view sourcePath, int line, int kind);
// The program's four-part version as built ("%d.%d.%d.%d"), into a cleared
// buffer of `size` bytes.
void GetVersionText(char* buffer, size_t size);
const char* GetProgramVersionText();
// The sound device cannot be used: switches "PlaySounds", "PlayMusic" and
// "PlayVideos" off and may tell the player (never with an owner window when
// `ownerless`).
int ShowSoundDeviceAlert(bool ownerless);
void OpenOptionsSheet(int page);
bool WasOptionsSheetRequested();

}  // namespace hf4
