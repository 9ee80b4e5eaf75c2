// Dialogs and standard boxes the shell asks through.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/dialog.h"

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

// Every dialog runs through here: without owner (in a window of its own)
// when the owner is minimised or there is none, with the screen saver
// suspended while it is open. The dialog's result; -1 when the template is
// missing or damaged or cannot be shown (callers take it as cancelled).
int RunModalDialog(uint32_t templateId, AppWindow* owner, plat::DialogHandlers handlers);
int RunModalDialog(const plat::DialogLayout& layout, AppWindow* owner, plat::DialogHandlers handlers);
// The toolkit centres every dialog over its window itself.
void CenterDialog(plat::Dialog& dialog);
// An owned dialog registers as the open dialog window (the window procedure
// brings it forward); an ownerless one sits above everything already.
void SetDialogForeground(plat::Dialog& dialog);
// Tests run dialogs through their own runner (empty: the toolkit).
using DialogRunner =
    std::function<int(const plat::DialogLayout& layout, AppWindow* owner, plat::DialogHandlers handlers)>;
void SetDialogRunnerForTest(DialogRunner runner);
// Forgets the run's dialog state (the clipboard's first copy, the player name).
void ResetDialogsForTest();
// Tests see the dialogs' sound requests here (kind 0: effect, 1: message).
void SetDialogSoundHookForTest(std::function<void(int kind, int value)> hook);

// Text-entry dialogs. A typed character refused at a field's limit plays
// sound 76; closing the window cancels.
// File name (template 105): limit 255 minus `pathLength`; true for OK with
// an acceptable name, which replaces *name.
bool AskFileName(std::string* name, size_t pathLength);
// Unit name (10038), at most 15 characters.
bool AskUnitName(std::string* name);
// Scenario name and description (10026), saved in the saved-battles folder:
// an existing file of the name is replaced only when the player agrees.
bool AskScenarioSaveName(std::string* name, std::string* description);
// Network player name (10041), at most `maxLength` characters; true on OK.
bool AskNetPlayerName(std::string* name, int maxLength);
// Saved-game name (251): 1 OK (*name set, *second gets the player name of
// AskPlayerName), 0 cancelled, -1 failed.
int AskSaveName(std::string* name, std::string* second, std::string_view initial, bool retitle);
bool AskSaveNameBool(std::string* name, std::string* second, std::string_view initial, bool retitle);
// Player name (294), at most 15 characters typed, 25 kept: 1 OK, 0 cancelled
// or refused (a punctuation character other than the full stop; *name keeps
// its old text), -1 failed.
int AskPlayerName(std::string* name);

// A layout of the resource library; none when it is missing or damaged.
std::optional<plat::DialogLayout> LoadDialogLayout(uint32_t templateId);
// A sheet of tabbed pages, framed as RunModalDialog frames a dialog: 1 for
// OK, 0 cancelled, -1 when it cannot be shown.
int RunModalSheet(std::string_view caption, std::vector<plat::PropertyPage> pages, int startPage, AppWindow* owner);
// Tests run sheets through their own runner (empty: the toolkit).
using SheetRunner = std::function<int(std::string_view caption, std::vector<plat::PropertyPage>& pages, int startPage,
                                      AppWindow* owner)>;
void SetSheetRunnerForTest(SheetRunner runner);
// Whether `format` converts exactly `conversions` in order ('s' for "%s",
// 'd' for "%d", nothing else but "%%"): only then may it take arguments.
bool ConversionsAre(const char* format, std::string_view conversions);

}  // namespace hf4
