// The whole program on the headless back end: started in a demo
// installation, scripted, and ended as a player would end it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/core/single_instance.h"
#include "platform/core/paths.h"
#include "platform/core/process.h"
#include "platform/core/settings_store.h"
#include "platform/core/tests/real_window.h"
#include "platform/core/tests/run_command.h"
#include "platform/video/png.h"
#include "tools/lib/demo_hf4.h"
#include "wargame/shell/errors.h"
#include "wargame/shell/settings.h"
#include "wargame/shell/tests/shell_fixture.h"

namespace hf4 {
namespace {

using testing::BuiltResource;

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetConfigFolderForTests(temp_ / "config");
    ASSERT_TRUE(demo::WriteHf4DataSet(temp_ / "demo"));
    home_ = temp_ / "demo/Program";
    for (const char* name : {"HFResourceDLL", "HF4.rsrc"})
      ASSERT_TRUE(plat::CopyFile(BuiltResource(name), home_ + "/" + name, true));
    ASSERT_TRUE(plat::CopyFile(std::string(HFKS_BINARY_DIR) + "/wargame/HF4", home_ + "/HF4", true));
    std::filesystem::permissions(home_ + "/HF4", std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
  }
  void TearDown() override { plat::SetConfigFolderForTests(""); }

  // Runs HF4 with the script; its exit code, the trace in trace_ and what it
  // wrote to standard output and error in output_.
  // `environment` holds env's arguments that choose the back end.
  int Run(const std::string& script, const std::vector<std::string>& environment = {"HFKS_BACKEND=headless"}) {
    std::ofstream(temp_ / "script") << script;
    std::vector<std::string> args = {"-c", "exec env \"$@\" 2>&1", "sh"};
    args.insert(args.end(), environment.begin(), environment.end());
    args.insert(args.end(), {"HFKS_SCRIPT=" + (temp_ / "script"), "HF4_TRACE=" + (temp_ / "trace"),
                             "HFKS_CONFIG_DIR=" + (temp_ / "config"), "HFKS_RUNTIME_DIR=" + temp_.path(),
                             home_ + "/HF4"});
    std::filesystem::remove(temp_ / "trace");
    plat::ChildProcess child;
    EXPECT_TRUE(child.Start("sh", args, temp_ / "output")) << child.errorText();
    const int code = child.Wait().value_or(-1);
    trace_ = ReadText(temp_ / "trace");
    output_ = ReadText(temp_ / "output");
    return code;
  }
  static std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  // Whether `steps` appear in the trace in this order.
  bool InOrder(const std::vector<std::string>& steps) const {
    size_t at = 0;
    for (const std::string& step : steps) {
      at = trace_.find(step + "\n", at);
      if (at == std::string::npos) {
        ADD_FAILURE() << "missing or out of order: " << step << "\n" << trace_;
        return false;
      }
    }
    return true;
  }

  testing::TempFolder temp_;
  std::string home_;
  std::string trace_;
  std::string output_;
};

TEST_F(Program, StartsInOrderRunsAndEndsWhenTheCloseIsConfirmed) {
  EXPECT_EQ(Run("100 paint\n300 close\nanswer yes\n"), 0);
  EXPECT_TRUE(InOrder({"StartApplication", "AllocateSystemInfo", "OpenSettingsKey", "LoadSettings",
                       "CheckSystemRequirements", "TuneGdiBatching", "InitInputState", "InitFolderTable",
                       "CreateMainWindow", "InitDirectDraw", "LoadCursors", "CreateStatusBar", "CreateScreenSurface",
                       "OpenImageArchive", "CreateSoundThread", "GoToMode 9", "mode 9", "SeedRandom",
                       "ChooseDefaultFontFace", "InitDirectionTables", "LoadGadgetImages", "CreateChatOverlay",
                       "InitMovies", "ClearVehicleDisplayTables", "LoadCampaignData", "CreateOperationTurnManager",
                       "CreateOrderQueues", "NextIntroMode", "mode 1", "RunMainLoop",
                       "box [Hedgefire] Do you want to quit Hedgefire?", "close confirmed", "shutdown: begin",
                       "shutdown: settings", "shutdown: end"}));
  EXPECT_EQ(trace_.find("options sheet"), std::string::npos);
  EXPECT_FALSE(plat::Exists(home_ + "/testfile.bmp"));
  // The first run wrote the settings.
  plat::SettingsStore store(kSettingsApp, kSettingsKeyPath);
  ASSERT_TRUE(store.Open());
  EXPECT_EQ(store.GetText("ScreenX"), "800");
  EXPECT_EQ(store.GetText("InstalledFrom"), std::filesystem::weakly_canonical(temp_ / "demo/Media").string());
}

TEST_F(Program, WithoutItsPreferredTypefaceItWarnsAndRunsOnWithTheFallback) {
  // Fonts as fontconfig sees them: only the folder of the fallback face.
  auto dejavu = plat::testing::RunCommand("fc-match -f '%{file}' 'DejaVu Sans'");
  ASSERT_TRUE(dejavu);
  std::ofstream(temp_ / "fonts.conf") << "<?xml version=\"1.0\"?>\n<fontconfig><dir>"
                                      << std::filesystem::path(*dejavu).parent_path().string() << "</dir><cachedir>"
                                      << temp_.path() << "</cachedir></fontconfig>\n";
  EXPECT_EQ(Run("100 paint\n300 close\nanswer yes\n",
                {"HFKS_BACKEND=headless", "FONTCONFIG_FILE=" + (temp_ / "fonts.conf")}),
            0);
  EXPECT_TRUE(InOrder({"ChooseDefaultFontFace",
                       "box [Hedgefire] The typeface \"Liberation Sans\" is not installed. Hedgefire uses another "
                       "typeface instead.",
                       "InitDirectionTables", "RunMainLoop", "shutdown: end"}));
}

TEST_F(Program, ARefusedCloseKeepsItRunning) {
  EXPECT_EQ(Run("100 close\nanswer no\n"), 0);
  // The script's end asks once more, and that close is taken.
  EXPECT_TRUE(InOrder({"RunMainLoop", "close refused", "close confirmed", "shutdown: end"}));
}

TEST_F(Program, WhenTheDesktopCannotShowTheQuitQuestionItIsAskedInTheWindowAndYesEnds) {
  // The toolkit's box over the window takes the keys: Enter is its first
  // button, Yes.
  EXPECT_EQ(Run("no-desktop-box\n100 paint\n300 close\n400 key-down 13\n410 key-up 13\n"), 0);
  EXPECT_TRUE(InOrder({"RunMainLoop", "box [Hedgefire] Do you want to quit Hedgefire?", "close confirmed",
                       "shutdown: end"}));
  EXPECT_EQ(trace_.find("close refused"), std::string::npos) << trace_;
}

// The real desktop back end on a virtual display under a window manager:
// the window shows a picture, the window manager closes it, the quit
// question is answered with Enter (its first button, Yes) and the program
// ends with 0. Once with the desktop's own message box, once on a server
// with only its built-in core fonts, where the desktop cannot draw its box
// and the program asks in its own.
TEST_F(Program, ARealWindowClosedThroughTheWindowManagerAsksAndEndsWithExitCode0) {
  HFKS_NEED_REAL_WINDOW_TOOLS();
  for (const char* xvfbOptions : {"", "-fp built-ins"}) {
    SCOPED_TRACE(std::string("server options: ") + xvfbOptions);
    plat::DeleteFile(home_ + "/exit.txt");
    plat::DeleteFile(temp_ / "trace");
    const std::string session =
        std::string("unset HFKS_BACKEND SDL_VIDEODRIVER\n") + "export HFKS_CONFIG_DIR='" + (temp_ / "config") +
        "' HFKS_RUNTIME_DIR='" + temp_.path() + "' HF4_TRACE='" + (temp_ / "trace") + "'\n" +
        R"SH(# The desktop's own libraries keep memory to the end: no leak report.
ASAN_OPTIONS=detect_leaks=0 SDL_AUDIODRIVER=dummy ./HF4 > hf4.out 2>&1 &
pid=$!
window Hedgefire > /dev/null
until_drawn shown.png
sleep 2
close_through_manager
sleep 2
shot asked.png
xdotool key Return
wait_exit $pid exit.txt
)SH";
    // The desktop writes nothing under the home of the user who runs the test.
    const std::string userHome = temp_ / "user-home";
    plat::CreateFolders(userHome);
    const char* home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";
    ::setenv("HOME", userHome.c_str(), 1);
    const auto run = plat::testing::RunOnVirtualDesktop(home_, session, {}, xvfbOptions);
    home ? ::setenv("HOME", savedHome.c_str(), 1) : ::unsetenv("HOME");
    EXPECT_EQ(run.exitCode, 0) << run.log;
    EXPECT_TRUE(std::filesystem::is_empty(userHome)) << "the desktop wrote under the user's home";
    trace_ = ReadText(temp_ / "trace");
    EXPECT_EQ(ReadText(home_ + "/exit.txt"), "0\n") << ReadText(home_ + "/hf4.out");
    EXPECT_TRUE(InOrder({"CreateMainWindow", "box [Hedgefire] Do you want to quit Hedgefire?", "close confirmed",
                         "shutdown: end"}));
    std::string error;
    const auto shown = plat::LoadPng(home_ + "/shown.png", &error);
    ASSERT_TRUE(shown) << error;
    EXPECT_NE(std::count(shown->pixels.begin(), shown->pixels.end(), shown->pixels[0]),
              static_cast<std::ptrdiff_t>(shown->pixels.size()))
        << "the screen shows one colour";
  }
}

TEST_F(Program, ASecondStartHandsOverToTheFirstAndEnds) {
  // The test holds the program's instance lock as a running first instance
  // would; a start now asks it to come forward and ends at once.
  ::setenv("HFKS_RUNTIME_DIR", temp_.path().c_str(), 1);
  auto first = plat::InstanceLock::Claim("TBX3AppWindow");
  ::unsetenv("HFKS_RUNTIME_DIR");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Run("100 close\nanswer yes\n"), 0);
  EXPECT_TRUE(InOrder({"StartApplication", "second instance"}));
  EXPECT_EQ(trace_.find("RunMainLoop"), std::string::npos);
  EXPECT_TRUE(first->TakeRaiseRequest());
  // Once the first has ended, a start runs normally.
  first.reset();
  EXPECT_EQ(Run("100 close\nanswer yes\n"), 0);
  EXPECT_NE(trace_.find("RunMainLoop"), std::string::npos);
}

TEST_F(Program, AnAcceleratorKeyGivesItsMenuCommand) {
  // Ctrl+S switches the sound effects (command 40046), F7 the fallen (1134).
  EXPECT_EQ(Run("100 key-down 17\n110 key-down 83\n120 key-up 83\n130 key-up 17\n"
                "140 key-down 118\n150 key-up 118\n300 close\n"),
            0);
  plat::SettingsStore store(kSettingsApp, kSettingsKeyPath);
  ASSERT_TRUE(store.Open());
  EXPECT_EQ(store.GetBinary("PlaySounds", 4), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(store.GetBinary("DrawKIA", 4), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(store.GetBinary("PlayMusic", 4), (std::vector<uint8_t>{1, 0, 0, 0}));
}

TEST_F(Program, CtrlHeldAtTheStartResetsTheDisplayAndAsksForTheOptions) {
  // The sheet opens at "General" in a window of its own, its display mode
  // list focused: Down chooses the next mode and Enter stores it.
  EXPECT_EQ(Run("0 key-down 17\n5 key-up 17\n20 key-down 40\n25 key-up 40\n30 key-down 13\n35 key-up 13\n"
                "300 close\nanswer yes\n"),
            0);
  EXPECT_TRUE(InOrder({"LoadSettings", "options sheet 1", "sheet [Hedgefire Options]", "CheckSystemRequirements",
                       "CreateMainWindow", "NextIntroMode", "RunMainLoop"}));
  plat::SettingsStore store(kSettingsApp, kSettingsKeyPath);
  ASSERT_TRUE(store.Open());
  EXPECT_EQ(store.GetText("ScreenX"), "1024");
  EXPECT_EQ(store.GetText("ScreenY"), "768");
}

TEST_F(Program, F10OnTheMainMenuOpensTheSheetAtGamePlayAndEscapeStoresNothing) {
  // Escape skips the intro to the main menu (mode 5); F10 opens the sheet
  // over it, Escape cancels it, the program runs on until the close.
  EXPECT_EQ(Run("100 char 27\n1000 char 27\n3000 char 27\n4000 key-down 121\n4010 key-up 121\n"
                "4500 key-down 27\n4510 key-up 27\n"
                "6000 close\nanswer yes\n"),
            0);
  EXPECT_TRUE(InOrder({"RunMainLoop", "mode 5", "options sheet 0", "sheet [Hedgefire Options]",
                       "box [Hedgefire] Do you want to quit Hedgefire?", "shutdown: end"}));
  plat::SettingsStore store(kSettingsApp, kSettingsKeyPath);
  ASSERT_TRUE(store.Open());
  EXPECT_EQ(store.GetText("ScreenX"), "800");
  EXPECT_EQ(store.GetBinary("GameSpeed", 4), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(store.GetBinary("BarType", 4), (std::vector<uint8_t>{7, 0, 0, 0}));
}

TEST_F(Program, WithoutSoundOutputTheResetsProbeShowsTheAlertOnceBeforeTheWindow) {
  // With Ctrl held at the start the display reset's probe finds no output on
  // the window thread before the main window exists; the sound thread then
  // tries no more, so the alert shows once and the three settings are
  // stored off. (Without the probe the sound thread's own attempt may be
  // dropped by a quick quit's stop, so a scripted run cannot count on it.)
  EXPECT_EQ(Run("no-audio\n0 key-down 17\n5 key-up 17\n6 key-down 13\n20 key-down 27\n300 close\nanswer yes\n"),
            0);
  EXPECT_TRUE(InOrder({"LoadSettings", "sound device alert", "dialog [Sound]", "CreateMainWindow", "CreateSoundThread", "RunMainLoop",
                       "shutdown: end"}));
  EXPECT_EQ(trace_.find("sound device alert"), trace_.rfind("sound device alert")) << trace_;
  plat::SettingsStore store(kSettingsApp, kSettingsKeyPath);
  ASSERT_TRUE(store.Open());
  for (const char* name : {"PlaySounds", "PlayMusic", "PlayVideos"})
    EXPECT_EQ(store.GetBinary(name, 4), (std::vector<uint8_t>{0, 0, 0, 0})) << name;
}

TEST_F(Program, WithoutVideosTheFirstModeIsThree) {
  plat::SettingsStore store(kSettingsApp, kSettingsKeyPath);
  ASSERT_TRUE(store.Open());
  ASSERT_TRUE(store.SetBinary("PlayVideos", std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(Run("100 close\n"), 0);
  EXPECT_TRUE(InOrder({"NextIntroMode", "mode 3", "RunMainLoop"}));
}

TEST_F(Program, AReadOnlyProgramFolderIsRefusedBeforeAnyTestFile) {
  ASSERT_TRUE(plat::SetReadOnly(home_, true));
  EXPECT_EQ(Run("100 close\n"), 0);
  EXPECT_TRUE(InOrder({"StartApplication", "install folder refused",
                       "box [Hedgefire Error] Hedgefire cannot be run from the CD-ROM."}));
  EXPECT_EQ(trace_.find("AllocateSystemInfo"), std::string::npos);
  EXPECT_FALSE(plat::Exists(home_ + "/testfile.bmp"));
}

TEST_F(Program, AMissingResourceLibraryEndsWithItsReason) {
  ASSERT_TRUE(plat::DeleteFile(home_ + "/HFResourceDLL"));
  EXPECT_EQ(Run("100 close\n"), kFailureExitCode);
  EXPECT_TRUE(InOrder({"StartApplication", "box [HF Error] Unable to access HFResourceDLL Reason: 2"}));
  // The box's text reaches the terminal too.
  EXPECT_NE(output_.find("HF Error: Unable to access HFResourceDLL Reason: 2\n"), std::string::npos) << output_;
  EXPECT_EQ(trace_.find("AllocateSystemInfo"), std::string::npos);
}

TEST_F(Program, AMissingDataFolderEndsWithTheFolderError) {
  std::filesystem::remove_all(home_ + "/Maps");
  EXPECT_EQ(Run("100 close\n"), kFailureExitCode);
  EXPECT_TRUE(InOrder({"OpenImageArchive", "box [Hedgefire Error] The data folder \"Maps/\" is missing. Please reinstall Hedgefire.",
                       "shutdown: end"}));
  EXPECT_EQ(trace_.find("RunMainLoop"), std::string::npos);
}

TEST_F(Program, ADamagedDatabaseEndsWithTheFailureCode) {
  std::filesystem::resize_file(home_ + "/Data/Base/Weapons.adb", 7);
  EXPECT_EQ(Run("100 close\n"), kFailureExitCode);
  EXPECT_TRUE(InOrder({"LoadCampaignData", "shutdown: begin", "shutdown: end"}));
  // The path as this system spells it, "/" between every name.
  EXPECT_NE(output_.find("Program/Data/Base/Weapons.adb\" is damaged"), std::string::npos) << output_;
}

TEST_F(Program, WithoutADisplayItEndsAtOnceAndSaysWhatToDo) {
  if (std::filesystem::exists("/dev/dri")) GTEST_SKIP() << "a console display may be there";
  EXPECT_EQ(Run("100 close\n", {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER", "-u",
                                "HFKS_BACKEND"}),
            1);
  EXPECT_NE(output_.find("HF4: no display could be opened"), std::string::npos) << output_;
  EXPECT_NE(output_.find("HFKS_BACKEND=headless"), std::string::npos) << output_;
  // Before anything: no start-up step, so no instance lock either.
  EXPECT_EQ(trace_, "");
}

TEST_F(Program, AnInstallSourceThatIsGoneAsksWhereItIsAndQuitQuits) {
  plat::SettingsStore store(kSettingsApp, kSettingsKeyPath);
  ASSERT_TRUE(store.Open());
  ASSERT_TRUE(store.SetText("InstalledFrom", temp_ / "nowhere"));
  // The warning that it is no CD-ROM drive, then Escape: Quit.
  EXPECT_EQ(Run("1 key-down 27\n"), 0);
  EXPECT_TRUE(InOrder({"box [Hedgefire] The installation source is not on a CD-ROM drive.",
                       "dialog [Installation Source]", "shutdown: end"}));
  EXPECT_EQ(trace_.find("RunMainLoop"), std::string::npos);
}

TEST_F(Program, AnInstallSourceChosenInTheFolderChooserIsRecordedAndStartUpGoesOn) {
  const std::string media = std::filesystem::weakly_canonical(temp_ / "demo/Media").string();
  plat::SettingsStore store(kSettingsApp, kSettingsKeyPath);
  ASSERT_TRUE(store.Open());
  ASSERT_TRUE(store.SetText("InstalledFrom", temp_ / "nowhere"));
  // Tab to Browse..., Space; in the chooser Backspace clears the "/", the
  // path is typed and Enter takes it. Later the window is closed and the
  // quit question answered Yes.
  EXPECT_EQ(Run("1 key-down 9\n2 key-down 32\n3 key-down 8\n4 text " + media + "\n5 key-down 13\n400 close\n"), 0)
      << output_;
  EXPECT_TRUE(InOrder({"dialog [Installation Source]", "dialog [Browse for Folder]", "RunMainLoop", "shutdown: end"}));
  plat::SettingsStore after(kSettingsApp, kSettingsKeyPath);
  ASSERT_TRUE(after.Open());
  EXPECT_EQ(after.GetText("InstalledFrom").value_or(""), media);
}

TEST_F(Program, AMissingGadgetFileEndsWithTheInstallationText) {
  ASSERT_TRUE(plat::DeleteFile(home_ + "/Graphics/ScrnGadg.gdg"));
  EXPECT_EQ(Run("100 close\n"), kFailureExitCode);
  EXPECT_TRUE(InOrder({"LoadGadgetImages",
                       "box [Hedgefire Error] A picture or data file of the installation is missing or damaged. "
                       "Please reinstall Hedgefire."}));
  EXPECT_EQ(trace_.find("RunMainLoop"), std::string::npos);
}

}  // namespace
}  // namespace hf4
