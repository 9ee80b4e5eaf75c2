/*
 * Starts the program and holds the paths it runs from. StartApplication claims the single instance
 * if asked, finds the program folder and makes it current, optionally checks that the folder can
 * be used, and then loads the resource library and prepares the crash box. It returns 1 when ready
 * and 0 when the folder cannot be found or entered; a second instance or a refused folder ends the
 * process with code 0. The paths are kept until EndApplication.
 */
#include "wargame/Tools/wApplication.h"

#include <cstdlib>
#include <memory>

#include "platform/core/file.h"
#include "platform/core/paths.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/shell/crash_handler.h"
#include "wargame/shell/dialogs.h"
#include "wargame/shell/errors.h"
#include "wargame/shell/system_glue.h"
#include "wargame/shell/trace.h"
#include "wargame/shell/window.h"

namespace hf4 {

namespace {

std::unique_ptr<std::string> g_modulePath;
std::unique_ptr<std::string> g_homeFolder;
std::unique_ptr<std::string> g_driveRoot;
const char* g_installMessage = nullptr;

// GetHomeFolder returns a reference, so the empty answer needs an object that outlives the call.
const std::string kNone;

constexpr const char* kCdRomMessage =
    "Hedgefire cannot be run from the CD-ROM.\nRun Setup to install Hedgefire on your hard drive.";
constexpr const char* kReadOnlyMessage =
    "The application directory is read-only.\nPlease change the attributes before running Hedgefire.";
constexpr const char* kDiskSpaceMessage =
    "Insufficient Disk Space to run the program.\nDelete files or reinstall Hedgefire on another drive.";

void FreePaths() {
  g_modulePath.reset();
  g_homeFolder.reset();
  g_driveRoot.reset();
}

// Writes and deletes the test file; false when it cannot be written. The
// file never remains, whatever failed.
bool CanWriteTestFile() {
  plat::File file;
  // The name is relative, so the home folder must already be the current one, as StartApplication
  // arranges.
  if (!file.Open("testfile.bmp", plat::File::Mode::Create)) return false;
  static constexpr char kText[] = "test message";
  const bool written = file.Write(kText, 12) == 12;
  file.Close();
  plat::DeleteFile("testfile.bmp");
  return written;
}

}  // namespace

int StartApplication(unsigned flags) {
  FreePaths();
  TraceStep("StartApplication");
  if (flags & kAppSingleInstance) {
    // Another instance takes the hand-over (it restores and raises its window)
    // and this one ends.
    if (!ClaimSingleInstance(GetMainWindowClassName())) {
      TraceStep("second instance");
      std::exit(0);
    }
  }
  g_modulePath = std::make_unique<std::string>(ProgramFolderPath());
  // Calling GetHomeFolder also fills g_homeFolder and g_driveRoot, which the steps below depend
  // on.
  if (g_modulePath->empty() || GetHomeFolder().empty()) {
    FreePaths();
    return 0;
  }
  if (!plat::SetCurrentFolder(*g_homeFolder)) {
    ReportError("Application could not change to home directory.", "Tools\\wApplication", 88, 1);
    FreePaths();
    return 0;
  }
  if ((flags & kAppCheckInstallFolder) && CheckInstallFolder() == 1) {
    TraceStep("install folder refused");
    ShowMessageBox(nullptr, g_installMessage ? g_installMessage : "", "Hedgefire Error", kMbIconHand);
    FreePaths();
    std::exit(0);
  }
  LoadResourceLibrary();
  // Comes after the load because the crash box takes its text from the library.
  PrepareCrashBox();
  return 1;
}

// Derived once from the module path and then kept. The reference is valid until FreePaths runs.
const std::string& GetHomeFolder() {
  if (g_homeFolder) return *g_homeFolder;
  if (!g_modulePath || g_modulePath->empty()) return kNone;
  // No drive letters here: the home folder is its own drive root.
  g_homeFolder = std::make_unique<std::string>(*g_modulePath);
  g_driveRoot = std::make_unique<std::string>(*g_modulePath);
  return *g_homeFolder;
}

int CheckInstallFolder() {
  g_installMessage = nullptr;
  // Refuses without a message when no paths are set; the caller then shows an empty text.
  if (!g_driveRoot || !g_homeFolder) return 1;
  if (plat::GetDriveType(*g_driveRoot) != plat::DriveType::Fixed) {
    g_installMessage = kCdRomMessage;
    return 1;
  }
  const plat::FileAttributes attributes = plat::GetAttributes(*g_homeFolder);
  if (!attributes.exists || attributes.readOnly) {
    g_installMessage = kReadOnlyMessage;
    return 1;
  }
  if (!CanWriteTestFile()) {
    g_installMessage = kDiskSpaceMessage;
    return 1;
  }
  return 0;
}

const char* GetInstallMessage() { return g_installMessage; }

void EndApplication() { FreePaths(); }

}  // namespace hf4
