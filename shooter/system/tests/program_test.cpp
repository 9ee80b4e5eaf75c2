// KS2 as a whole on the headless back end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shooter/menus/menusnd.h"
#include "shooter/system/math.h"
#include "shooter/system/music.h"
#include "shooter/system/state.h"
#include "shooter/system/tests/golden.h"
#include "shooter/system/tests/shell_fixture.h"
#include "tools/lib/demo_ks2_menus.h"

namespace ks2::testing {
namespace {

using ProgramTest = ShellTest;

TEST_F(ProgramTest, RunsTheMainMenuUntilTheWindowIsClosedAndExitsCleanly) {
  // Onto "Campaign" after the entering frames, then a close once the welcome
  // line has typed itself out.
  auto script = plat::headless::ParseScript("200 key-down 65\n210 key-up 65\n1000 mouse-move 140 160\n3000 close\n");
  ASSERT_TRUE(script);
  plat::headless::UseScript(*script);

  EXPECT_EQ(WinMain("KS2.EXE", 1), 0);

  const auto rec = plat::headless::Recorded();
  EXPECT_EQ(rec.windowsOpened, 1);
  EXPECT_FALSE(rec.windowOpen);
  ASSERT_FALSE(rec.titles.empty());
  EXPECT_EQ(rec.titles.front(), "Kestrane 2,  V1.04.19");
  EXPECT_EQ(rec.window.width, 640);
  EXPECT_EQ(rec.window.height, 480);
  // "MainMenu" drew a frame a pass while it ran.
  EXPECT_GT(rec.framesPresented, 10u);
  EXPECT_EQ(rec.lastFrame.width, 640);
  EXPECT_EQ(rec.lastFrame.height, 480);
  // The menu "Main": the title, the six buttons with "Campaign" lit and
  // "Update" greyed, hot keys underlined, Quit at the lower right, the whole
  // welcome line in its box and the crosshair on the pointer.
  plat::headless::Frame last = rec.lastFrame;
  ExpectGolden(last.view(), "main_menu");
  for (const auto& box : rec.messageBoxes) ADD_FAILURE() << box.caption << ": " << box.text;
  // Closing reached the shutdown through "OutroSplash".
  EXPECT_EQ(SysMgr.quit, 1);
  EXPECT_EQ(app_ShutDownFlag, 1);
  EXPECT_EQ(state_GetNext(), nullptr);
  EXPECT_GE(plat::headless::Now(), 3000u);
  EXPECT_EQ(ModeTable.currentDriver, 0);
  EXPECT_EQ(ModeTable.currentSize, 4);
}

TEST_F(ProgramTest, QuitEndsTheProgramByItselfOnceTheMenuHasLeft) {
  const struct {
    const char* how;
    const char* steps;
  } cases[] = {
      {"click", "1000 mouse-move 590 455\n1000 mouse-down left 590 455\n1050 mouse-up left 590 455\n"},
      {"Esc", "1000 key-down 27\n1050 key-up 27\n"},
      {"Q", "1000 key-down 81\n1000 char 113\n1050 key-up 81\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    plat::headless::Reset();
    ResetShell();
    auto script = plat::headless::ParseScript(std::string(c.steps) + "5000 close\n");
    ASSERT_TRUE(script);
    plat::headless::UseScript(*script);
    EXPECT_EQ(WinMain("KS2.EXE", 1), 0);
    // Twelve leaving frames after the press and the shutdown's pauses, all
    // before the close.
    EXPECT_LT(plat::headless::Now(), 5000u);
    EXPECT_TRUE(plat::headless::Recorded().messageBoxes.empty());
  }
  // A click on "Campaign" does nothing yet: the close ends the run.
  plat::headless::Reset();
  ResetShell();
  auto script = plat::headless::ParseScript(
      "1000 mouse-move 140 160\n1000 mouse-down left 140 160\n1050 mouse-up left 140 160\n2000 close\n");
  ASSERT_TRUE(script);
  plat::headless::UseScript(*script);
  EXPECT_EQ(WinMain("KS2.EXE", 1), 0);
  EXPECT_GE(plat::headless::Now(), 2000u);
  EXPECT_EQ(SysMgr.quit, 1);
}

TEST_F(ProgramTest, TheRollOverSoundIsHeardFromTheMove) {
  // Two runs that differ by one move: onto "Campaign" or onto nothing.
  std::vector<int16_t> audio[2];
  for (int run = 0; run < 2; ++run) {
    plat::headless::Reset();
    ResetShell();
    math_SRand(1);
    plat::headless::SetAudioClock(true);
    auto script = plat::headless::ParseScript(std::string("1000 mouse-move ") +
                                              (run == 0 ? "140 160" : "140 420") + "\n2000 close\n");
    ASSERT_TRUE(script);
    plat::headless::UseScript(*script);
    EXPECT_EQ(WinMain("KS2.EXE", 1), 0);
    audio[run] = plat::headless::TakeAudio();
  }
  const size_t move = 2 * 22050 * 1000 / 1000;
  ASSERT_GT(audio[0].size(), move + 2 * 22050 / 2);
  ASSERT_GT(audio[1].size(), move + 2 * 22050 / 2);
  EXPECT_TRUE(std::equal(audio[0].begin(), audio[0].begin() + move, audio[1].begin()));
  EXPECT_FALSE(std::equal(audio[0].begin() + move, audio[0].begin() + move + 22050, audio[1].begin() + move));
}

TEST_F(ProgramTest, AMissingMenuOrCursorEndsTheRunWithItsError) {
  const struct {
    const char* from;
    const char* to;
    const char* error;
  } cases[] = {
      {"MENU = Main,", "MENU = Other,", "Unable to find menu Main in ks2.mnu"},
      {"IMAGE = ImageCurTarg,", "IMAGE = ImageOther,", "Unable to locate mouse image!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    plat::headless::Reset();
    ResetShell();
    // A loose "ks2.mnu" read in place of the archive's ("/d").
    std::string text = demo::Ks2MenuResourceText();
    text.replace(text.find(c.from), std::strlen(c.from), c.to);
    ASSERT_TRUE(plat::WriteFileAtomic("ks2.mnu", std::vector<uint8_t>(text.begin(), text.end())));
    auto script = plat::headless::ParseScript("5000 close\n");
    ASSERT_TRUE(script);
    plat::headless::UseScript(*script);
    WinMain("KS2.EXE /d", 1);
    const auto boxes = plat::headless::Recorded().messageBoxes;
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.front().text, c.error);
    EXPECT_LT(plat::headless::Now(), 5000u);
  }
}

TEST_F(ProgramTest, MainMenuPlaysTheDemoScoreAndClosesItOnTheWayOut) {
  plat::headless::SetAudioClock(true);
  auto script = plat::headless::ParseScript("4000 close\n");
  ASSERT_TRUE(script);
  plat::headless::UseScript(*script);

  EXPECT_EQ(WinMain("KS2.EXE", 1), 0);

  // About four seconds of sound, most of it the score (the stream starts
  // after the first passes and the segments fade in and out).
  const auto audio = plat::headless::TakeAudio();
  ASSERT_GT(audio.size(), 2u * 22050 * 3);
  size_t heard = 0;
  for (int16_t s : audio) heard += std::abs(s) > 256;
  EXPECT_GT(heard, audio.size() / 2);
  for (const auto& box : plat::headless::Recorded().messageBoxes) ADD_FAILURE() << box.caption << ": " << box.text;
  // Leaving the main menu closed the stream.
  EXPECT_EQ(music_Stream().running, 0);
  EXPECT_EQ(menumusic_IsPlaying(), 0);
}

TEST_F(ProgramTest, HelpSwitchEndsBeforeAnyWindow) {
  EXPECT_EQ(WinMain("KS2.EXE /l /?", 1), 0);
  const auto rec = plat::headless::Recorded();
  EXPECT_EQ(rec.windowsOpened, 0);
  ASSERT_EQ(rec.messageBoxes.size(), 1u);
  EXPECT_EQ(rec.messageBoxes[0].caption, "Command Line Parameters");
  EXPECT_EQ(rec.messageBoxes[0].text.substr(0, 15), "/d             ");
}

}  // namespace
}  // namespace ks2::testing
