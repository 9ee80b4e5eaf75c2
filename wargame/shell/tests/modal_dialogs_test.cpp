// The shell's modal dialogs. Most tests run them through a scripted runner
// that gives field values and presses a button; a few drive the real dialog
// toolkit on the headless back end.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/core/paths.h"
#include "platform/ui/folder_chooser.h"
#include "tools/lib/demo_hf4_install.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/shell/dialogs.h"
#include "wargame/shell/errors.h"
#include "wargame/shell/folders.h"
#include "wargame/shell/settings.h"
#include "wargame/shell/tests/fake_dialog.h"
#include "wargame/shell/tests/shell_fixture.h"
#include "wargame/shell/trace.h"
#include "wargame/shell/window.h"

namespace hf4 {
namespace {

namespace headless = plat::headless;
using testing::FakeDialog;

// One thing the player does in a dialog: fill fields, set checks, then press
// a button (or close the window).
struct Step {
  std::map<int, std::string> fields;
  // The default, 1, is the button that accepts in the dialogs under test.
  int button = 1;
  // When this is set the button is not pressed at all, though the fields and checks are still
  // filled in first.
  bool close = false;
  std::map<int, bool> checks;
};

// One dialog as it was shown: its state after init, and after the steps.
struct Shown {
  FakeDialog opened, closed;
  AppWindow *owner = nullptr;
};

// Replaces the dialog runner and the sound hook, so that no window is needed. A test puts its
// steps in steps_, calls the dialog function, and then reads shown_ for what each dialog looked
// like and sounds_ for what was played.
class ModalDialogs : public testing::ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    ResetDialogsForTest();
    // Plays one dialog from start to end the way the toolkit would: init, then steps until a
    // handler or the runner ends it. The returned result is what the calling dialog function sees.
    SetDialogRunnerForTest([this](const plat::DialogLayout &layout,
                                  AppWindow *owner, plat::DialogHandlers h) {
      FakeDialog d(layout);
      if (h.init)
        h.init(d);
      // Both copies are taken after init; the second is replaced once the dialog has ended.
      Shown shown{d, d, owner};
      while (!d.ended) {
        // A dialog still open after the last step is ended with 0, so a test with too few steps
        // fails its checks and does not loop for ever.
        if (steps_.empty()) {
          d.End(0);
          break;
        }
        const Step step = steps_.front();
        // The step is taken off before any handler runs, so a second dialog, opened now or later,
        // goes on with the next step.
        steps_.erase(steps_.begin());
        for (const auto &[id, text] : step.fields)
          d.SetText(id, text);
        for (const auto &[id, on] : step.checks)
          d.SetChecked(id, on);
        if (step.close) {
          if (h.close)
            h.close(d);
          else
            d.End(0);
          // A close handler may leave the dialog open, and then the next step is played on it.
          continue;
        }
        // A command handler that returns false leaves the button to the default, which ends the
        // dialog with the button's number as its result.
        const bool handled = h.command && h.command(d, step.button);
        if (!handled)
          d.End(step.button);
      }
      shown.closed = d;
      shown_.push_back(shown);
      return d.result;
    });
    SetDialogSoundHookForTest([this](int kind, int value) {
      sounds_.push_back({kind, value});
    });
  }
  void TearDown() override {
    SetDialogRunnerForTest({});
    SetDialogSoundHookForTest({});
    // The error state is global, and one test sets it by hand. Left set, it would keep later
    // reports from being shown.
    SetErrorState(false);
    ShellTest::TearDown();
  }
  // The recorded boxes may include earlier ones, so tests take the count first and compare the
  // difference.
  static size_t BoxCount() { return headless::Recorded().messageBoxes.size(); }

  std::vector<Step> steps_;
  std::vector<Shown> shown_;
  std::vector<std::pair<int, int>> sounds_;
};

TEST_F(ModalDialogs,
       TheNameDialogsTakeTheirLimitsPrefillsAndAcceptOnlyOkWithAName) {
  std::string name = "old";
  // The blanks around the typed name are trimmed, which also takes care of the blank the field
  // starts with.
  steps_ = {{{{1030, " name "}}, 1}};
  EXPECT_TRUE(AskFileName(&name, 200));
  EXPECT_EQ(name, "name");
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].opened.Text(1030), " ") << "prefilled with one blank";
  // The limit is what a path of 255 leaves after the 200 already used: 255 - 200 = 55.
  EXPECT_EQ(shown_[0].opened.limits[1030], 55);
  EXPECT_EQ(shown_[0].opened.title, "Save As");

  // A path longer than 255 leaves no room, never a negative limit.
  steps_ = {{{}, 2}};
  EXPECT_FALSE(AskFileName(&name, 300));
  EXPECT_EQ(shown_.back().opened.limits[1030], 0);
  EXPECT_EQ(name, "name");

  // A refused name keeps the dialog open; the box says why.
  const size_t boxes = BoxCount();
  // The first step is refused for its slash and the second is played on the same dialog, so only
  // one more entry appears in shown_.
  steps_ = {{{{1030, "a/b"}}, 1}, {{{1030, "ok"}}, 1}};
  EXPECT_TRUE(AskFileName(&name, 0));
  EXPECT_EQ(name, "ok");
  EXPECT_EQ(BoxCount(), boxes + 1);
  EXPECT_EQ(shown_.size(), 3u) << "one dialog for both attempts";

  std::string unit = "Alpha";
  steps_ = {{{{1091, "Bravo"}}, 1}};
  EXPECT_TRUE(AskUnitName(&unit));
  EXPECT_EQ(unit, "Bravo");
  EXPECT_EQ(shown_.back().opened.Text(1091), "Alpha");
  EXPECT_EQ(shown_.back().opened.limits[1091], 15);
  steps_ = {{{{1091, "Charlie"}}, 2}};
  EXPECT_FALSE(AskUnitName(&unit));
  // The third value closes the window, so the 1 before it is not pressed and the typed text is
  // thrown away.
  steps_ = {{{{1091, "Charlie"}}, 1, true}};
  EXPECT_FALSE(AskUnitName(&unit)) << "closing the window cancels";
  EXPECT_EQ(unit, "Bravo");

  std::string player = "Me";
  steps_ = {{{{1108, "Somebody"}}, 1}};
  EXPECT_TRUE(AskNetPlayerName(&player, 25));
  EXPECT_EQ(player, "Somebody");
  EXPECT_EQ(shown_.back().opened.limits[1108], 25);
  steps_ = {{{}, 2}};
  EXPECT_FALSE(AskNetPlayerName(&player, 25));
}

TEST_F(ModalDialogs, APlayerNameWithPunctuationIsRefusedAndTheOldOneKept) {
  const std::string refused = "!@#$%^&*()-_=+[]{}\\|;:'\",<>/?`~";
  ASSERT_EQ(refused.size(), 31u);
  for (char c : refused) {
    std::string name = "Old";
    // Each mark is put after two good letters, so it is the mark alone that gets the name refused.
    steps_ = {{{{1031, std::string("Ab") + c}}, 1}};
    EXPECT_EQ(AskPlayerName(&name), 0) << c;
    EXPECT_EQ(name, "Old") << c;
  }
  std::string name = "Old";
  // The full stop and the blank are not among the refused characters, and digits are accepted as
  // well.
  steps_ = {{{{1031, "New.Name 2"}}, 1}};
  EXPECT_EQ(AskPlayerName(&name), 1);
  EXPECT_EQ(name, "New.Name 2");
  EXPECT_EQ(shown_.back().opened.limits[1031], 15);
  EXPECT_EQ(shown_.back().opened.Text(1031), "Old");

  // The saved-game dialog hands on the accepted player name.
  std::string save, second;
  steps_ = {{{{1031, "Game 1"}}, 1}};
  EXPECT_EQ(AskSaveName(&save, &second, "Start", true), 1);
  EXPECT_EQ(save, "Game 1");
  // No player name is typed in this dialog: the second text is the one AskPlayerName accepted just
  // before, kept between the two calls.
  EXPECT_EQ(second, "New.Name 2");
  // The last argument picks the title: true takes string 30227, and false, further down, gives
  // "Save Game".
  EXPECT_EQ(shown_.back().opened.title, GetResString(30227));
  EXPECT_EQ(shown_.back().opened.Text(1031), "Start");
  EXPECT_EQ(shown_.back().opened.limits[1031], 254)
      << "no saved-games folder set up";
  steps_ = {{{}, 2}};
  EXPECT_FALSE(AskSaveNameBool(&save, &second, "Start", false));
  EXPECT_EQ(shown_.back().opened.title, "Save Game");
}

TEST_F(ModalDialogs, TheErrorReportShowsHeaderAndMessageAndAnswersAsChosen) {
  const std::string longMessage(120, 'm');
  // Button 10003 copies the report and leaves the dialog open, so it can be pressed twice before
  // 10002 ends it with the answer 2.
  steps_ = {{{}, 10003}, {{}, 10003}, {{}, 10002}};
  // Only the part of the source path after the last separator is shown, for a backslash here and
  // for other paths alike.
  EXPECT_EQ(ReportError(longMessage, "Tools\\qdPenBrush.cpp", 30284, 1), 2);
  ASSERT_EQ(shown_.size(), 1u);
  const FakeDialog &d = shown_[0].closed;
  char version[256];
  GetVersionText(version, sizeof version);
  EXPECT_EQ(d.Text(10005),
            std::string("Error in qdPenBrush.cpp at line 30284 VER: ") +
                version);
  // The message of 120 letters is cut to 95, and the copied text holds the cut message, not the
  // whole one.
  EXPECT_EQ(d.Text(10007), std::string(95, 'm'));
  EXPECT_TRUE(d.enabled.at(10001));
  EXPECT_TRUE(d.enabled.at(10002));
  // Each entry pairs the copied text with whether the clipboard was emptied first.
  ASSERT_EQ(d.copies.size(), 2u);
  EXPECT_TRUE(d.copies[0].second)
      << "the run's first copy empties the clipboard";
  EXPECT_FALSE(d.copies[1].second);
  EXPECT_EQ(d.copies[0].first, "Hedgefire error report\r\n" +
                                   std::string(95, 'm') + "\r\n" +
                                   d.Text(10005));
  EXPECT_FALSE(IsErrorStateSet());
  // Two sounds for the whole report: the two presses of the copy button added none.
  EXPECT_EQ(sounds_, (std::vector<std::pair<int, int>>{{1, 1027}, {1, 1025}}));

  // Later reports of the run copy without emptying; 0 and 3 also resume.
  steps_ = {{{}, 10003}, {{}, 10008}};
  EXPECT_EQ(ReportError("again", "a/b.c", 1, 0), 3);
  EXPECT_FALSE(shown_.back().closed.copies.at(0).second);
  // Closing the window answers 0, which differs from the 2 and 3 of the buttons, and the error
  // state is clear afterwards.
  steps_ = {{{}, 1, true}};
  EXPECT_EQ(ReportError("closed", "x", 2, 0), 0);
  EXPECT_FALSE(IsErrorStateSet());
  EXPECT_EQ(sounds_.back(), (std::pair<int, int>{1, 1025}));

  // While an error is up a second one is not shown.
  SetErrorState(true);
  // The answer is 2, the same as for button 10002, although no dialog opened: shown_ still has its
  // three entries.
  EXPECT_EQ(ReportError("second", "x", 3, 0), 2);
  EXPECT_EQ(shown_.size(), 3u);
}

TEST_F(ModalDialogs, QuittingTheErrorReportMarksTheFatalBoxAndShutsDown) {
  SetTraceTarget("-");
  steps_ = {{{}, 10001}};
  // The block runs in a child process, so the exit does not end the test program. The expression
  // is matched against the child's error output, where the shutdown trace must come before the
  // line printed by the exit handler.
  EXPECT_EXIT(
      {
        std::atexit([] {
          std::fprintf(stderr, "fatal shown %d\n",
                       WasFatalErrorShown() ? 1 : 0);
        });
        ReportError("bad", "x.cpp", 1, 1);
      },
      ::testing::ExitedWithCode(0), "shutdown: end(.|\n)*fatal shown 1");
  // The trace target was also set in the parent process, so it is put back here.
  SetTraceTarget("");
}

TEST_F(ModalDialogs,
       BeforeTheLibraryIsLoadedTheReportUsesItsOwnLayoutAndTexts) {
  // Dropping the strings puts the report in the state it meets at the very start of the program,
  // when it cannot take its texts from the library.
  FreeStringCache();
  steps_ = {{{}, 10002}};
  EXPECT_EQ(ReportError("Application could not change to home directory.",
                        "Tools\\wApplication", 88, 1),
            2);
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].opened.title, "Hedgefire Error Report");
  EXPECT_EQ(shown_[0].owner, nullptr);
  EXPECT_EQ(shown_[0].closed.Text(10005).rfind(
                "Error in wApplication at line 88 VER: ", 0),
            0u);
  EXPECT_EQ(shown_[0].closed.Text(10007),
            "Application could not change to home directory.");
  // The tear-down and the tests after this one need the library again.
  LoadResourceLibraryFrom(testing::BuiltResource("HFResourceDLL"));
}

TEST_F(ModalDialogs, TheSoundAlertSwitchesSoundOffAndStoresItsCheckBox) {
  OpenSettingsKey();
  LoadSettings(false);
  struct Case {
    int32_t stored;
    bool shown;
    bool checkedAtStart;
    bool checkedAtOk;
    int32_t after;
  };
  // A stored 0 suppresses the alert, 1 shows it with the box clear, and 2 shows it with the box
  // checked. On OK a checked box stores 0 and a clear one stores 1, so 2 with the box cleared
  // becomes 1.
  const Case cases[] = {
      {0, false, false, false, 0}, // "do not show again" was chosen before
      {1, true, false, false, 1},  {1, true, false, true, 0},
      {2, true, true, true, 0},    {2, true, true, false, 1},
  };
  for (const Case &c : cases) {
    // All three start at 1, so the zeros below prove that the call switched them off, even in the
    // row where no alert is shown.
    SetSetting(kSetPlaySounds, 1);
    SetSetting(kSetPlayMusic, 1);
    SetSetting(kSetPlayVideos, 1);
    SetSetting(kSetShowDSAlert, c.stored);
    const size_t before = shown_.size();
    steps_ = {{{}, 1, false, {{1038, c.checkedAtOk}}}};
    ShowSoundDeviceAlert(false);
    EXPECT_EQ(GetSetting(kSetPlaySounds), 0);
    EXPECT_EQ(GetSetting(kSetPlayMusic), 0);
    EXPECT_EQ(GetSetting(kSetPlayVideos), 0);
    ASSERT_EQ(shown_.size(), before + (c.shown ? 1 : 0)) << c.stored;
    if (c.shown) {
      EXPECT_EQ(shown_.back().opened.Checked(1038), c.checkedAtStart)
          << c.stored;
    }
    EXPECT_EQ(GetSetting(kSetShowDSAlert), c.after)
        << c.stored << " " << c.checkedAtOk;
    // When the alert is not shown its step is never played, so it is thrown away here.
    steps_.clear();
  }
  CloseSettingsKey();
}

TEST_F(ModalDialogs, TheInstallSourceQuestionMapsItsButtons) {
  struct Case {
    Step step;
    int result;
  };
  // Button 1 gives 0 and button 3 gives 1, while button 2 and closing the window both give 2.
  const Case cases[] = {
      {{{}, 1}, 0}, {{{}, 3}, 1}, {{{}, 2}, 2}, {{{}, 1, true}, 2}};
  for (const Case &c : cases) {
    steps_ = {c.step};
    EXPECT_EQ(AskInstallSource(), c.result);
  }
  EXPECT_EQ(shown_.back().opened.title, "Installation Source");
}

// Adds a demo installation and its folder table to the scripted dialogs, since the scenario dialog
// has to look for existing files.
class ScenarioNames : public ModalDialogs {
protected:
  void SetUp() override {
    ModalDialogs::SetUp();
    ASSERT_TRUE(demo::WriteHf4Installation(temp_ / "demo"));
    ASSERT_TRUE(demo::SealHf4Media(temp_ / "demo"));
    ASSERT_TRUE(plat::SetCurrentFolder(temp_ / "demo/Program"));
    OpenSettingsKey();
    LoadSettings(false);
    InitFolderTable();
    SetUpDataFolders();
    battles_ = temp_ / "demo/Program/Games/Battles";
    std::filesystem::create_directories(battles_);
  }
  void TearDown() override {
    FreeFolders();
    CloseSettingsKey();
    // The current folder lies inside the temporary installation, so the process moves to the build
    // folder before the base fixtures clean up.
    plat::SetCurrentFolder(HFKS_BINARY_DIR);
    ModalDialogs::TearDown();
  }
  std::string battles_;
};

TEST_F(ScenarioNames, AnExistingFileIsReplacedOnlyWhenThePlayerAgrees) {
  testing::WriteFile(battles_ + "/Taken", {1});
  std::string name = "Start", description = "Desc";
  // Taken: No returns to the dialog with the typed texts; Yes accepts.
  steps_ = {{{{1007, "Taken"}, {1004, "Typed"}}, 1}, {{}, 1}};
  // The answers are used in order: No belongs to the first press of OK and Yes to the second.
  headless::QueueAnswer(plat::MessageResult::No);
  headless::QueueAnswer(plat::MessageResult::Yes);
  const size_t boxes = BoxCount();
  EXPECT_TRUE(AskScenarioSaveName(&name, &description));
  EXPECT_EQ(BoxCount(), boxes + 2) << "one question per attempt";
  EXPECT_EQ(headless::Recorded().messageBoxes.back().text, GetResString(30010));
  // A No opens a second dialog, filled with the typed texts, unlike a refused file name, which
  // keeps its dialog open. The second step types nothing and accepts those texts.
  ASSERT_EQ(shown_.size(), 2u);
  EXPECT_EQ(shown_[0].opened.Text(1007), "Start");
  EXPECT_EQ(shown_[0].opened.limits[1007], 19);
  EXPECT_EQ(shown_[0].opened.limits[1004], 49);
  EXPECT_EQ(shown_[1].opened.Text(1007), "Taken");
  EXPECT_EQ(shown_[1].opened.Text(1004), "Typed");
  EXPECT_EQ(name, "Taken");
  EXPECT_EQ(description, "Typed");

  // A free name needs no question; cancel and an empty name give false.
  steps_ = {{{{1007, "Free"}}, 1}};
  EXPECT_TRUE(AskScenarioSaveName(&name, &description));
  EXPECT_EQ(BoxCount(), boxes + 2);
  EXPECT_EQ(name, "Free");
  steps_ = {{{{1007, "Other"}}, 2}};
  EXPECT_FALSE(AskScenarioSaveName(&name, &description));
  // The empty name is refused although OK was pressed, and the caller's name stays as the last
  // accepted one.
  steps_ = {{{{1007, ""}}, 1}};
  EXPECT_FALSE(AskScenarioSaveName(&name, &description));
  EXPECT_EQ(name, "Free");
}

// The real toolkit on the headless back end.
class ToolkitDialogs : public testing::ShellTest {
protected:
  // No runner is installed, so the dialog functions reach the real toolkit and the input comes
  // from a headless script.
  void SetUp() override {
    ShellTest::SetUp();
    ResetDialogsForTest();
    SetDialogSoundHookForTest([this](int kind, int value) {
      sounds_.push_back({kind, value});
    });
    // The screen saver's setting is written around every dialog.
    OpenSettingsKey();
    LoadSettings(false);
  }
  void TearDown() override {
    CloseSettingsKey();
    SetDialogSoundHookForTest({});
    ShellTest::TearDown();
  }
  // Installs the input that the next dialog will read. A script that does not parse fails the test
  // with the parser's message; that ASSERT only leaves this helper, not the calling test.
  static void Script(const std::string &text) {
    std::string error;
    const auto script = headless::ParseScript(text, &error);
    ASSERT_TRUE(script) << error;
    headless::UseScript(*script);
  }
  std::vector<std::pair<int, int>> sounds_;
};

TEST_F(ToolkitDialogs, ACharacterRefusedAtTheLimitPlaysSound76Once) {
  // The text is 15 letters, exactly the limit, and key 13 is Enter, which accepts it.
  Script("1 text ABCDEFGHIJKLMNO\n2 key-down 13\n");
  std::string unit;
  EXPECT_TRUE(AskUnitName(&unit));
  EXPECT_EQ(unit, "ABCDEFGHIJKLMNO");
  EXPECT_TRUE(sounds_.empty()) << "15 letters fit";
  Script("1 text ABCDEFGHIJKLMNOP\n2 key-down 13\n");
  unit.clear();
  EXPECT_TRUE(AskUnitName(&unit));
  EXPECT_EQ(unit, "ABCDEFGHIJKLMNO");
  // The sixteenth letter, P, is left out and gives one sound. The 15 letters before it were silent
  // in both runs.
  EXPECT_EQ(sounds_, (std::vector<std::pair<int, int>>{{0, 76}}));
  // Before the main window exists the dialog had a window of its own.
  EXPECT_EQ(headless::Recorded().dialogWindowsOpened, 2);
}

TEST_F(ToolkitDialogs, ClosingATextEntryDialogsWindowCancelsIt) {
  Script("1 text Name\n2 close\n");
  std::string unit = "Old";
  EXPECT_FALSE(AskUnitName(&unit));
  EXPECT_EQ(unit, "Old");
}

TEST_F(ToolkitDialogs, ADeactivationDuringADialogReachesTheWindowProcedure) {
  ASSERT_TRUE(CreateMainWindow());
  // The focus is given first, so the later check that it is gone shows a change and not a starting
  // value.
  MainWindowProc(Message{WindowMessage::SetFocus});
  // The script deactivates the program while the dialog is up, and key 27, Escape, then cancels
  // it.
  Script("1 deactivate\n2 key-down 27\n");
  std::string unit = "Old";
  EXPECT_FALSE(AskUnitName(&unit));
  EXPECT_FALSE(HasFocus()) << "the window procedure saw the focus go";
  EXPECT_EQ(headless::Recorded().dialogWindowsOpened, 0)
      << "drawn over the main window";
  DestroyMainWindow();
}

TEST_F(ToolkitDialogs, EveryLayoutOfTheLibraryDecodes) {
  // The exact list is compared, so a layout added to the library or taken out of it has to be
  // entered here as well.
  EXPECT_EQ(GetResourceInstance()->Ids(kResDialog),
            (std::vector<uint32_t>{105, 106, 251, 274, 294, 10000, 10026, 10032,
                                   10036, 10037, 10038, 10041}));
  for (uint32_t id : GetResourceInstance()->Ids(kResDialog)) {
    const auto bytes = GetResourceInstance()->Find(kResDialog, id);
    ASSERT_TRUE(bytes) << id;
    const auto layout = DecodeDialogLayout(*bytes);
    ASSERT_TRUE(layout) << id;
    EXPECT_FALSE(layout->controls.empty()) << id;
  }
  const auto bytes = GetResourceInstance()->Find(kResDialog, 10000);
  // The library's bytes are copied, because the three kinds of damage below are made in place.
  std::vector<uint8_t> damaged(bytes->begin(), bytes->end());
  EXPECT_FALSE(DecodeDialogLayout(std::span(damaged).first(damaged.size() - 1)))
      << "cut short";
  damaged.push_back(0);
  EXPECT_FALSE(DecodeDialogLayout(damaged)) << "trailing byte";
  // Back to the original length, so that the next refusal can only come from the width.
  damaged.pop_back();
  // The first two bytes are the width with the low byte first, so 10 and 0 make it 10.
  damaged[0] = 10; // narrower than its controls
  damaged[1] = 0;
  EXPECT_FALSE(DecodeDialogLayout(damaged));
}

} // namespace
} // namespace hf4
