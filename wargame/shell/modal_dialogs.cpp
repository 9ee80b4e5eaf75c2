// The modal dialogs of the shell: the framing every dialog shares, the
// text-entry dialogs, the start-up dialogs and the error report. Layouts
// come from the resource library; the dialog toolkit of the platform layer
// draws and runs them.
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/ui/folder_chooser.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/Tools/qdPenBrush.h"
#include "wargame/shell/dialogs.h"
#include "wargame/shell/errors.h"
#include "wargame/shell/folders.h"
#include "wargame/shell/media.h"
#include "wargame/shell/settings.h"
#include "wargame/shell/system_glue.h"
#include "wargame/shell/trace.h"
#include "wargame/shell/window.h"

namespace hf4 {

namespace {

enum : int { kSoundResume = 1025, kSoundPause = 1027, kLimitSound = 76 };

DialogRunner g_runner;
SheetRunner g_sheetRunner;
// Set when a dialog has to run without an owner window, and cleared when that dialog ends.
// Meanwhile SetDialogForeground leaves the open-dialog flag alone, and a dialog started from
// inside it has no owner either.
bool g_ownerless = false;
// Makes the first report copied pass true to CopyToClipboard and later ones false, across all
// error reports of the run.
bool g_clipboardEmptied = false;
std::string g_playerName; // what AskPlayerName last accepted
std::function<void(int kind, int value)> g_soundHook;

// The sound requests of the dialogs (kind 0 an effect, 1 a message).
void Effect(int sound) {
  if (g_soundHook)
    g_soundHook(0, sound);
  else
    PlaySoundEffect(sound, 0);
}
void SoundMessage(int message) {
  if (g_soundHook)
    g_soundHook(1, message);
  else
    PostSoundMessage(message);
}

// Events the dialog leaves alone reach the window procedure as they would
// under the system's modal loop.
void PassToWindowProcedure(const plat::Event &e) {
  switch (e.kind) {
  case plat::EventKind::Activate:
    // One platform event stands for several window messages, so each is sent on in turn, with
    // activation before focus.
    MainWindowProc(Message{WindowMessage::ActivateApp, 1});
    MainWindowProc(Message{WindowMessage::Activate, 1});
    MainWindowProc(Message{WindowMessage::SetFocus});
    break;
  case plat::EventKind::Deactivate:
    MainWindowProc(Message{WindowMessage::ActivateApp, 0});
    MainWindowProc(Message{WindowMessage::KillFocus});
    break;
  case plat::EventKind::Paint:
  case plat::EventKind::Restore:
    if (GetAppWindow())
      MainWindowProc(Message{WindowMessage::Paint});
    break;
  default:
    break;
  }
}

int RunWithToolkit(const plat::DialogLayout &layout, AppWindow *owner,
                   plat::DialogHandlers handlers) {
  plat::DialogOptions options;
  // The AppWindow only decides whether there is an owner; the toolkit is given the platform
  // window.
  options.owner = owner != nullptr ? GetPlatformWindow() : nullptr;
  // A dialog that brings its own passOn keeps it.
  if (!handlers.passOn)
    handlers.passOn = PassToWindowProcedure;
  return plat::RunDialog(layout, options, std::move(handlers));
}

// What every text-entry dialog does: sound 76 at a field's limit, and a
// close of the window cancels.
plat::DialogHandlers
TextEntry(std::function<void(plat::Dialog &)> init,
          std::function<bool(plat::Dialog &, int)> command) {
  plat::DialogHandlers h;
  // The shared steps run before the dialog's own init, so the latter can still override them.
  h.init = [init = std::move(init)](plat::Dialog &d) {
    CenterDialog(d);
    SetDialogForeground(d);
    if (init)
      init(d);
  };
  h.command = std::move(command);
  h.limitReached = [](plat::Dialog &, int) { Effect(kLimitSound); };
  // The text dialogs take only a result of 1 as acceptance, so 0 leaves the caller's strings
  // unchanged.
  h.close = [](plat::Dialog &d) { d.End(0); };
  return h;
}

int RunTextEntry(uint32_t templateId, plat::DialogHandlers handlers) {
  // Input method editing is on only while the dialog runs; a missing layout returns -1 and still
  // reaches DisableIme.
  EnableIme();
  const int result =
      RunModalDialog(templateId, GetAppWindow(), std::move(handlers));
  DisableIme();
  return result;
}

// Long paths can use up the whole allowance: 254 - 260 would be -6 and becomes 0.
int Limit(long value) { return static_cast<int>(std::max(0L, value)); }

// OK takes the field's text once ValidateFileName accepts it (trimmed) into
// *accepted; a refused name keeps the dialog open.
std::function<bool(plat::Dialog &, int)>
AcceptValidName(int field, std::string *accepted) {
  // `accepted` is written through a pointer while the dialog runs, so the string has to outlive
  // it; the callers pass a local and wait for the result.
  return [field, accepted](plat::Dialog &d, int id) {
    if (id != 1)
      return false;
    std::string typed = d.Text(field);
    // True without End means the command was handled and the dialog stays open for another try.
    if (!ValidateFileName(&typed, GetAppWindow()))
      return true;
    *accepted = typed;
    d.End(1);
    return true;
  };
}

// The error report's layout and texts while the library is not loaded.
plat::DialogLayout BuiltInReportLayout() {
  // The control ids are the ones the handlers in ReportError use, so one set of handlers serves
  // both this layout and the library's.
  plat::DialogLayout l;
  l.title = "Hedgefire Error Report";
  l.width = 360;
  l.height = 170;
  l.controls = {
      {plat::DialogControlKind::Text, 10005, 10, 10, 340, 32, "", 0},
      {plat::DialogControlKind::Text, 10007, 10, 46, 340, 64, "", 0},
      {plat::DialogControlKind::DefaultButton, 10001, 10, 140, 80, 22, "Quit",
       0},
      {plat::DialogControlKind::Button, 10002, 100, 140, 80, 22, "Continue", 0},
      {plat::DialogControlKind::Button, 10008, 190, 140, 80, 22, "Ignore", 0},
      {plat::DialogControlKind::Button, 10003, 280, 140, 70, 22, "Copy", 0},
  };
  return l;
}
constexpr const char *kBuiltInHeader = "Error in %s%s at line %d";
constexpr const char *kBuiltInReport = "Hedgefire error report\r\n%s\r\n%s";

} // namespace

void SetDialogRunnerForTest(DialogRunner runner) {
  g_runner = std::move(runner);
}

// Checks that a format has exactly the given conversions in that order, each a bare letter after
// the percent sign. "Error in %s%s at line %d" matches "ssd"; "%5d" does not match "d", since the
// 5 is compared. A doubled percent sign is skipped, and a single one at the end fails on the
// terminating zero.
bool ConversionsAre(const char *format, std::string_view conversions) {
  size_t next = 0;
  for (const char *p = format; *p; ++p) {
    if (*p != '%')
      continue;
    ++p;
    if (*p == '%')
      continue;
    if (next >= conversions.size() || *p != conversions[next])
      return false;
    ++next;
  }
  // Too few conversions are refused as well as too many.
  return next == conversions.size();
}

void SetSheetRunnerForTest(SheetRunner runner) {
  g_sheetRunner = std::move(runner);
}

std::optional<plat::DialogLayout> LoadDialogLayout(uint32_t templateId) {
  const ResourceFile *library = GetResourceInstance();
  const auto bytes =
      library ? library->Find(kResDialog, templateId) : std::nullopt;
  // An absent library, an unknown id and undecodable bytes all end as an empty optional.
  return bytes ? DecodeDialogLayout(*bytes) : std::nullopt;
}

int RunModalSheet(std::string_view caption,
                  std::vector<plat::PropertyPage> pages, int startPage,
                  AppWindow *owner) {
  // A minimised owner is dropped and the sheet runs on its own; g_ownerless lets code running
  // inside the sheet know.
  if (g_ownerless || (owner != nullptr && IsWindowMinimized(owner))) {
    g_ownerless = true;
    owner = nullptr;
  }
  SuspendScreenSaver();
  TraceStep("sheet [" + std::string(caption) + "]");
  int result = -1;
  if (g_sheetRunner) {
    result = g_sheetRunner(caption, pages, startPage, owner);
  } else {
    plat::DialogOptions options;
    options.owner = owner != nullptr ? GetPlatformWindow() : nullptr;
    result = plat::RunPropertySheet(caption, std::move(pages), startPage,
                                    options, PassToWindowProcedure);
  }
  // Whatever the sheet's handlers did to the open-dialog flag, it is cleared once the sheet has
  // closed.
  SetOpenDialogOpen(false);
  RestoreScreenSaver();
  g_ownerless = false;
  return result;
}

int RunModalDialog(const plat::DialogLayout &layout, AppWindow *owner,
                   plat::DialogHandlers handlers) {
  if (g_ownerless || (owner != nullptr && IsWindowMinimized(owner))) {
    g_ownerless = true;
    owner = nullptr;
  }
  SuspendScreenSaver();
  TraceStep("dialog [" + layout.title + "]");
  // A test runner gets the same layout, owner and handlers and replaces only the toolkit call; the
  // steps before and after run either way.
  const int result = g_runner
                         ? g_runner(layout, owner, std::move(handlers))
                         : RunWithToolkit(layout, owner, std::move(handlers));
  RestoreScreenSaver();
  g_ownerless = false;
  SetOpenDialogOpen(false);
  return result;
}

int RunModalDialog(uint32_t templateId, AppWindow *owner,
                   plat::DialogHandlers handlers) {
  const auto layout = LoadDialogLayout(templateId);
  if (!layout) {
    TraceStep("dialog " + std::to_string(templateId) + ": no usable layout");
    // No button gives -1, so callers can tell a dialog that never opened from a closed one.
    return -1;
  }
  return RunModalDialog(*layout, owner, std::move(handlers));
}

void CenterDialog(plat::Dialog &) {}

void SetDialogForeground(plat::Dialog &) {
  // RunModalDialog and RunModalSheet clear the flag again when they finish.
  if (!g_ownerless)
    SetOpenDialogOpen(true);
}

bool AskFileName(std::string *name, size_t pathLength) {
  std::string accepted;
  const int result = RunTextEntry(
      105, TextEntry(
               [&](plat::Dialog &d) {
                 // Path and name share 255 characters: a path of 200 leaves 55 for the name, one
                 // of 300 is capped at 255 and leaves 0.
                 d.SetLimit(
                     1030, Limit(255 - static_cast<long>(
                                           std::min<size_t>(pathLength, 255))));
                 d.SetText(1030, " ");
               },
               AcceptValidName(1030, &accepted)));
  // *name is written only on success, so a cancelled dialog leaves the caller's text as it was.
  if (result != 1 || accepted.empty())
    return false;
  *name = accepted;
  return true;
}

bool AskUnitName(std::string *name) {
  std::string accepted;
  const int result =
      RunTextEntry(10038, TextEntry(
                              [&](plat::Dialog &d) {
                                d.SetLimit(1091, 15);
                                d.SetText(1091, name->substr(0, 15));
                              },
                              AcceptValidName(1091, &accepted)));
  if (result != 1 || accepted.empty())
    return false;
  *name = accepted;
  return true;
}

bool AskScenarioSaveName(std::string *name, std::string *description) {
  // Working copies: each pass of the loop reopens the dialog with what was last typed, and the
  // caller's strings change only at the end.
  std::string typedName = name->substr(0, 259),
              typedDescription = description->substr(0, 49);
  for (;;) {
    const int result =
        RunTextEntry(10026, TextEntry(
                                [&](plat::Dialog &d) {
                                  d.SetLimit(1007, 19);
                                  d.SetLimit(1004, 49);
                                  d.SetText(1007, typedName);
                                  d.SetText(1004, typedDescription);
                                },
                                [&](plat::Dialog &d, int id) {
                                  if (id != 1)
                                    return false;
                                  typedName = d.Text(1007);
                                  typedDescription = d.Text(1004);
                                  d.End(1);
                                  return true;
                                }));
    if (result != 1 || typedName.empty())
      return false;
    // The name becomes a file in the saved-battles folder: it may not leave it.
    if (!ValidateFileName(&typedName, GetAppWindow()))
      continue;
    const FolderId *folder = GetProgramFolder(ProgramFolder::SavedBattles);
    DataFilePtr file;
    if (folder == nullptr ||
        DataFile_Create(*folder, typedName, DataFile::kRead, &file) != 0)
      FatalErrorExit(GetResString(6));
    bool exists = false;
    DataFile_Exists(file.get(), &exists);
    DataFile_Free(file);
    // An existing file needs the player's consent; a refusal goes round the loop to ask for
    // another name.
    if (!exists || ConfirmOverwrite(0))
      break;
  }
  *name = typedName;
  *description = typedDescription;
  return true;
}

bool AskNetPlayerName(std::string *name, int maxLength) {
  // A negative length would turn into a huge size_t in the substr calls, so it is raised to 0.
  const int limit = std::max(0, maxLength);
  std::string typed;
  const int result = RunTextEntry(
      10041, TextEntry(
                 [&](plat::Dialog &d) {
                   d.SetLimit(1108, limit);
                   d.SetText(1108, name->substr(0, static_cast<size_t>(limit)));
                 },
                 [&](plat::Dialog &d, int id) {
                   if (id != 1)
                     return false;
                   typed = d.Text(1108);
                   d.End(1);
                   return true;
                 }));
  // An empty name is accepted here, unlike in the dialogs for file names.
  if (result != 1)
    return false;
  *name = typed.substr(0, static_cast<size_t>(limit));
  return true;
}

int AskSaveName(std::string *name, std::string *second,
                std::string_view initial, bool retitle) {
  const FolderId *folder = GetProgramFolder(ProgramFolder::SavedGames);
  const long pathLength =
      folder ? static_cast<long>(GetFolderPath(folder->index).size()) : 0;
  std::string accepted;
  const int result =
      RunTextEntry(251, TextEntry(
                            [&](plat::Dialog &d) {
                              if (retitle)
                                d.SetTitle(GetResString(30227));
                              // The folder path counts towards the limit: a path of 60 characters
                              // leaves 194 for the name.
                              d.SetLimit(1031, Limit(254 - pathLength));
                              d.SetText(1031, initial.substr(0, 259));
                            },
                            AcceptValidName(1031, &accepted)));
  // The second string is the name AskPlayerName last accepted, so it is empty if that dialog has
  // not been completed before.
  if (result == 1) {
    *name = accepted;
    *second = g_playerName;
  }
  return result;
}

bool AskSaveNameBool(std::string *name, std::string *second,
                     std::string_view initial, bool retitle) {
  return AskSaveName(name, second, initial, retitle) == 1;
}

int AskPlayerName(std::string *name) {
  static constexpr std::string_view kRefused =
      "!@#$%^&*()-_=+[]{}\\|;:'\",<>/?`~";
  std::string typed;
  plat::DialogHandlers h = TextEntry(
      [&](plat::Dialog &d) {
        // Set directly, so the flag is raised even when the dialog is ownerless and
        // SetDialogForeground has left it alone.
        SetOpenDialogOpen(true);
        d.SetLimit(1031, 15);
        d.SetText(1031, name->substr(0, 25));
      },
      [&](plat::Dialog &d, int id) {
        if (id != 1)
          return false;
        typed = d.Text(1031).substr(0, 25);
        // A refused character does not keep the dialog open: "Max-1" contains a hyphen and ends
        // with 0, just like a cancel. An empty name contains none and ends with 1.
        d.End(typed.find_first_of(kRefused) == std::string::npos ? 1 : 0);
        return true;
      });
  const int result = RunTextEntry(294, std::move(h));
  if (result == 1) {
    *name = typed;
    g_playerName = typed;
  }
  return result;
}

int AskInstallSource() {
  plat::DialogHandlers h;
  h.init = [](plat::Dialog &d) {
    CenterDialog(d);
    SetDialogForeground(d);
  };
  // The button ids are mapped to results: 1 gives 0, 3 gives 1 and 2 gives 2. Other ids are taken
  // and ignored.
  h.command = [](plat::Dialog &d, int id) {
    if (id == 1)
      d.End(0);
    else if (id == 3)
      d.End(1);
    else if (id == 2)
      d.End(2);
    return true;
  };
  // Closing the window is the quit button: 0 would mean "try again".
  h.close = [](plat::Dialog &d) { d.End(2); };
  const int result = RunModalDialog(106, GetAppWindow(), std::move(h));
  // Anything unexpected, such as -1 for a missing layout, counts as quit.
  return result == 0 || result == 1 ? result : 2;
}

std::string BrowseForFolder() {
  std::string chosen;
  const int result =
      RunModalDialog(plat::FolderChooserLayout(GetResString(30622)),
                     GetAppWindow(), plat::FolderChooserHandlers("/", &chosen));
  // Leaving without a folder shuts the program down; the empty string tells the caller not to go
  // on.
  if (result != 1 || chosen.empty()) {
    ShutdownProgram();
    return {};
  }
  return chosen;
}

int ShowSoundDeviceAlert(bool ownerless) {
  // The three settings are switched off before the alert is considered, so this happens even when
  // the player has silenced it.
  ChangeSettingsTogether([] {
    SetSetting(kSetPlaySounds, 0);
    SetSetting(kSetPlayMusic, 0);
    SetSetting(kSetPlayVideos, 0);
  });
  TraceStep("sound device alert");
  const int32_t show = GetSetting(kSetShowDSAlert);
  if (show == 0)
    return 0;
  plat::DialogHandlers h;
  h.init = [show](plat::Dialog &d) {
    CenterDialog(d);
    SetDialogForeground(d);
    // The stored value 0 has already returned above; 1 shows the box unticked, any other value
    // ticked.
    d.SetChecked(1038, show != 1);
  };
  h.command = [](plat::Dialog &d, int id) {
    if (id != 1)
      return id == 1038;
    // A ticked box stores 0, so the next call stops at the early return.
    SetSetting(kSetShowDSAlert, d.Checked(1038) ? 0 : 1);
    d.End(1);
    return true;
  };
  // Raised before the call because RunModalDialog and SetDialogForeground both read it.
  if (ownerless)
    g_ownerless = true;
  return RunModalDialog(274, ownerless ? nullptr : GetAppWindow(),
                        std::move(h));
}

int ReportError(std::string_view message, std::string_view sourcePath, int line,
                int kind) {
  // An error raised while a report is open, or after Quit, gets 2 at once, the same answer as
  // Continue, so reports do not nest.
  if (WasFatalErrorShown() || IsErrorStateSet())
    return 2;
  SetErrorState(true);
  ReleaseAllPortAccess();
  SoundMessage(kSoundPause);
  TraceStep("error report kind " + std::to_string(kind));

  // Before the library is loaded the report still shows, with its own copy
  // of the layout and texts.
  const bool library =
      GetStringCache() != nullptr && GetResourceInstance() != nullptr;
  const char *headerFormat = library ? GetResString(30625) : kBuiltInHeader;
  const char *reportFormat = library ? GetResString(30626) : kBuiltInReport;
  // These formats go to snprintf with fixed arguments; a library text with other conversions would
  // make it read the wrong ones, so the built-in text takes over.
  if (!ConversionsAre(headerFormat, "ssd"))
    headerFormat = kBuiltInHeader;
  if (!ConversionsAre(reportFormat, "ss"))
    reportFormat = kBuiltInReport;

  const size_t slash = sourcePath.find_last_of("\\/");
  const std::string file(slash == std::string_view::npos
                             ? sourcePath
                             : sourcePath.substr(slash + 1));
  const size_t dot = file.find_last_of('.');
  // The extension keeps its dot, so a file without one simply adds nothing.
  const std::string stem =
      dot == std::string::npos ? file : file.substr(0, dot);
  const std::string extension =
      dot == std::string::npos ? std::string() : file.substr(dot);
  char header[600];
  std::snprintf(header, sizeof header, headerFormat, stem.c_str(),
                extension.c_str(), line);
  char version[256];
  GetVersionText(version, sizeof version);
  const std::string headerText = std::string(header) + " VER: " + version;
  const std::string messageText(message.substr(0, 95));

  plat::DialogHandlers h;
  // The handlers capture locals by reference, which holds because the dialog ends before this
  // function returns.
  h.init = [&](plat::Dialog &d) {
    SetDialogForeground(d);
    d.Enable(10001, true);
    d.Enable(10002, true);
    d.SetText(10005, headerText);
    d.SetText(10007, messageText);
    CenterDialog(d);
  };
  h.command = [&](plat::Dialog &d, int id) {
    switch (id) {
    case 10001:
      d.End(1);
      return true;
    case 10002:
      d.End(2);
      return true;
    case 10008:
      d.End(3);
      return true;
    case 10003: {
      char report[1400];
      std::snprintf(report, sizeof report, reportFormat, messageText.c_str(),
                    headerText.c_str());
      // Copying does not end the dialog, so the player can copy the report and then choose how to
      // go on.
      d.CopyToClipboard(report, !g_clipboardEmptied);
      g_clipboardEmptied = true;
      return true;
    }
    default:
      return true;
    }
  };
  h.close = [](plat::Dialog &d) { d.End(0); };
  const int result =
      library
          ? RunModalDialog(10000, GetAppWindow(), std::move(h))
          : RunModalDialog(BuiltInReportLayout(), GetAppWindow(), std::move(h));
  // Quit marks the error as shown before shutting down, so errors raised during shutdown open no
  // further report. The error state stays set and the sound is not resumed on this path.
  if (result == 1) {
    MarkFatalErrorShown();
    ShutdownProgram();
    return result;
  }
  // Every other result, including 0 from closing the window and -1 from a missing layout, resumes
  // the sound and lets later errors be reported again.
  SoundMessage(kSoundResume);
  SetErrorState(false);
  SetOpenDialogOpen(false);
  return result;
}

void SetDialogSoundHookForTest(std::function<void(int kind, int value)> hook) {
  g_soundHook = std::move(hook);
}

// Resets only the state dialogs leave behind; installed runners and the sound hook stay until a
// test replaces them.
void ResetDialogsForTest() {
  g_ownerless = false;
  g_clipboardEmptied = false;
  g_playerName.clear();
}

} // namespace hf4
