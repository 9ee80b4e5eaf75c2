/*
 * Drives the main window's procedure, menu handler and message pump against the headless platform,
 * then checks flags, settings, trace text and what the platform recorded. The fixture opens the
 * settings key, loads the settings and sets up input state before each test body. Pump tests hand
 * the platform a script of timed events and read its clock, so a wait shows up as time that has
 * passed. Much of the state under test is program-wide, so several tests put back what they
 * changed.
 */
#include "wargame/shell/window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/core/single_instance.h"
#include "wargame/shell/errors.h"
#include "wargame/shell/hf_screen.h"
#include "wargame/shell/main_loop.h"
#include "wargame/shell/program_icon.h"
#include "wargame/shell/screens.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/settings.h"
#include "wargame/shell/system_glue.h"
#include "wargame/shell/tests/blank_screen.h"
#include "wargame/shell/tests/shell_fixture.h"
#include "wargame/shell/trace.h"
#include "wargame/shell/utilities.h"

namespace hf4 {
namespace {

using testing::BlankScreen;

// The key has to be open before InitInputState and the test bodies run, since the window code
// records some settings only while it is open. Teardown closes it before the base fixture cleans
// up.
class MainWindow : public testing::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    OpenSettingsKey();
    LoadSettings(false);
    InitInputState();
  }
  void TearDown() override {
    CloseSettingsKey();
    ShellTest::TearDown();
  }
};

// The second in which InitInputState read the clock is unknown, so each second from before to
// after, both included, is tried as a seed. The first draw must match one of them, which also
// means nothing may draw between the seeding and this Next.
TEST_F(MainWindow, InputStateSeedsTheProgramsGeneratorWithTheTime) {
  const auto before = static_cast<uint32_t>(std::time(nullptr));
  InitInputState();
  const auto after = static_cast<uint32_t>(std::time(nullptr));
  const int draw = ProgramRandom().Next();
  bool seen = false;
  for (uint32_t t = before; t <= after; ++t) seen |= CRandom(t).Next() == draw;
  EXPECT_TRUE(seen) << draw;
}

// Each command must flip its own setting and leave the others as they were. A setting of -1 marks
// commands that change none, and a result of 0 is what unknown ids such as 12345 give.
TEST_F(MainWindow, MenuCommandsToggleTheirSettingsAndAnswerAsTheTableSays) {
  struct Case {
    uint32_t command;
    int setting;  // -1: none changes
    int result;
  };
  const Case cases[] = {
      {1133, kSetShowTrees, 1}, {1134, kSetDrawKIA, 1},      {40013, kSetInsetMap, 1}, {40014, kSetSoldierMon, 1},
      {40046, kSetPlaySounds, 1}, {40047, kSetPlayMusic, 1}, {40048, kSetPlayVideos, 1}, {1210, -1, 1},
      {40049, -1, 1},           {40053, -1, 1},              {40010, -1, 1},           {40054, -1, 0},
      {12345, -1, 0},
  };
  for (const Case& c : cases) {
    int32_t before[kSettingCount];
    for (int id = 0; id < kSettingCount; ++id) before[id] = GetSetting(id);
    // Cleared for each command, so the check below proves that this command set it. Unknown ids
    // set it too, because the handler does so before it looks at the id.
    InputActivity = false;
    EXPECT_EQ(HandleMenuCommand(c.command), c.result) << c.command;
    EXPECT_TRUE(InputActivity) << c.command;
    for (int id = 0; id < kSettingCount; ++id) {
      if (id == c.setting) {
        EXPECT_EQ(GetSetting(id), before[id] == 0 ? 1 : 0) << c.command;
      } else {
        EXPECT_EQ(GetSetting(id), before[id]) << c.command << " changed " << id;
      }
    }
  }
  // Written at once.
  plat::SettingsStore store(kSettingsApp, kSettingsKeyPath);
  // A second store reads the value while the fixture still holds its own key open, so the toggle
  // cannot be waiting for the key to close. Command 40046 ran once in the table and left
  // PlaySounds at 0, four zero bytes.
  ASSERT_TRUE(store.Open());
  EXPECT_EQ(store.GetBinary("PlaySounds", 4), (std::vector<uint8_t>{0, 0, 0, 0}));
}

// The command answers 1 in every mode tried here, so the result cannot tell whether the sheet
// opened. The trace line does: it must be absent after modes 9 and 13 and present after mode 5.
TEST_F(MainWindow, TheOptionsCommandOpensTheSheetOutsideTheWaitAndLoadingModes) {
  const std::string trace = temp_ / "trace";
  SetTraceTarget(trace);
  // Mode 13 is entered without a battle to load.
  ScreenNeighbours neighbours = DefaultScreenNeighbours();
  neighbours.loadAndStartBattle = [] {};
  neighbours.createScreen = [](ScreenClass) -> HFScreen* { return new BlankScreen; };
  SetScreenNeighbours(neighbours);
  for (int mode : {9, 13}) {
    GoToMode(mode);
    ApplyPendingMode();
    EXPECT_EQ(HandleMenuCommand(40045), 1);
  }
  // If nothing was traced the file may not exist; the stream then yields an empty text and the
  // search below still passes.
  std::ifstream in(trace);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all.find("options sheet"), std::string::npos);
  GoToMode(5);
  ApplyPendingMode();
  EXPECT_EQ(HandleMenuCommand(40045), 1);
  std::ifstream again(trace);
  all.assign((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
  EXPECT_NE(all.find("options sheet 0"), std::string::npos);
  // An empty target still counts as set, so later steps in this process go nowhere even when
  // HF4_TRACE is defined.
  SetTraceTarget("");
  SetScreenNeighbours(DefaultScreenNeighbours());
}

TEST_F(MainWindow, OrderShortcutsComeFromTheirTexts) {
  // The length is given because the array is exactly 16 characters, two for each of eight orders,
  // with no terminator.
  EXPECT_EQ(std::string(OrderShortcutKeys(), 16), "MmRrSsFfKkDdHhXx");
}

// The flag that swallows the first activation is program-wide and cleared once, so this test needs
// a process in which no activation message has arrived yet.
TEST_F(MainWindow, ActivationSuspendsAndResumesTheGame) {
  MainWindowProc(Message{WindowMessage::ActivateApp, 0});  // the first one is only consumed
  EXPECT_FALSE(IsAppInactive());
  MainWindowProc(Message{WindowMessage::ActivateApp, 0});
  EXPECT_TRUE(IsAppInactive());
  EXPECT_TRUE(IsGameSuspended());
  EXPECT_TRUE(InputActivity);
  MainWindowProc(Message{WindowMessage::ActivateApp, 1});
  EXPECT_FALSE(IsAppInactive());
  EXPECT_FALSE(IsGameSuspended());
}

TEST_F(MainWindow, InputCountsOnlyWithFocus) {
  InputActivity = false;
  MainWindowProc(Message{WindowMessage::Char, 'a'});
  EXPECT_FALSE(InputActivity);
  MainWindowProc(Message{WindowMessage::SetFocus});
  EXPECT_TRUE(HasFocus());
  MainWindowProc(Message{WindowMessage::Char, 'a'});
  EXPECT_TRUE(InputActivity);
  // Also leaves the program-wide focus flag off for whichever test runs next.
  MainWindowProc(Message{WindowMessage::KillFocus});
  EXPECT_FALSE(HasFocus());
}

TEST_F(MainWindow, TheScreenSaverIsOffWhileAnOwnedBoxIsOpen) {
  ASSERT_EQ(CreateMainWindow(), 1);
  ShowMessageBox(GetAppWindow(), "Hello", "Caption", kMbOk);
  auto boxes = plat::headless::Recorded().messageBoxes;
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].owned);
  EXPECT_EQ(GetSetting(kSetSave), 0);  // back on, and recorded so
  plat::SettingsStore store(kSettingsApp, kSettingsKeyPath);
  ASSERT_TRUE(store.Open());
  EXPECT_EQ(store.GetBinary("Save", 4), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_TRUE(GetOpenBoxCaption().empty());
  // A box while no window exists has no owner.
  DestroyMainWindow();
  ShowMessageBox(GetAppWindow(), "Alone", "Caption", kMbOk);
  EXPECT_FALSE(plat::headless::Recorded().messageBoxes.back().owned);
}

TEST_F(MainWindow, TheWindowShowsTheProgramsIconFromItsClass) {
  // Registration comes first because it picks the icon, and creating the window passes an icon on
  // only when one has been picked.
  ASSERT_EQ(RegisterMainWindowClass(), 1);
  ASSERT_EQ(CreateMainWindow(), 1);
  const auto rec = plat::headless::Recorded();
  ASSERT_EQ(rec.iconWidth, 32);
  ASSERT_EQ(rec.iconHeight, 32);
  ASSERT_EQ(rec.icon.size(), 32u * 32u);
  // Pixels lie row by row with alpha in the top eight bits: (16, 1) is index 1 * 32 + 16 = 48.
  const auto at = [&](int x, int y) { return rec.icon[size_t(y * 32 + x)]; };
  EXPECT_EQ(at(0, 0) >> 24, 0u);     // round: the corners are clear
  EXPECT_EQ(at(16, 1) >> 24, 255u);  // the rim
  EXPECT_NE(at(16, 16), at(3, 16));  // the star stands out of the badge
  EXPECT_EQ(ProgramIcon(kProgramIconId + 1), nullptr);
  DestroyMainWindow();
}

TEST_F(MainWindow, AnInactiveProgramWaitsInItsPump) {
  // The activation at 5 s ends the wait; the late paint keeps the back end
  // from asking to close once its script is used up.
  plat::headless::UseScript(*plat::headless::ParseScript("5000 activate\n900000 paint\n"));
  ASSERT_EQ(CreateMainWindow(), 1);
  PumpMessages();
  EXPECT_LT(plat::headless::Now(), 5000u);  // active: nothing waiting, no wait
  // Sent twice because the first may be swallowed as the program's first activation. If it was
  // not, the second finds the program already inactive and changes nothing.
  MainWindowProc(Message{WindowMessage::ActivateApp, 0});
  MainWindowProc(Message{WindowMessage::ActivateApp, 0});
  ASSERT_TRUE(IsAppInactive());
  PumpMessages();
  EXPECT_GE(plat::headless::Now(), 5000u);
  EXPECT_FALSE(IsAppInactive());
  DestroyMainWindow();
}

TEST_F(MainWindow, ALaterStartRaisesTheWindowWhileTheProgramWaitsInactive) {
  ::setenv("HFKS_RUNTIME_DIR", temp_.path().c_str(), 1);
  ASSERT_TRUE(ClaimSingleInstance("hf4-window-test"));
  plat::headless::UseScript(*plat::headless::ParseScript("0 minimize\n0 deactivate\n60000 paint\n"));
  ASSERT_EQ(CreateMainWindow(), 1);
  Message m;
  // Takes the scripted events straight from the platform and drops them, so the window is
  // minimized while the window code's own inactive flag stays untouched. The wait further down is
  // therefore asked for explicitly.
  while (NextPlatformMessage(&m, false)) {
  }
  ASSERT_TRUE(IsPlatformWindowMinimized());
  // A later start asks while this program sits in the inactive wait.
  ASSERT_TRUE(plat::AskInstanceToRaise("hf4-window-test"));
  ::unsetenv("HFKS_RUNTIME_DIR");
  ASSERT_TRUE(NextPlatformMessage(&m, true));
  EXPECT_FALSE(IsPlatformWindowMinimized());
  EXPECT_LT(plat::headless::Now(), 60000u);  // restored long before the next scripted event
  DestroyMainWindow();
}

}  // namespace
}  // namespace hf4
