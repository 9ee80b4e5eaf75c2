// KS2 as a whole on the headless back end.
#include <gtest/gtest.h>

#include <cstdlib>

#include "shooter/menus/standins_menus.h"
#include "shooter/system/music.h"
#include "shooter/system/state.h"
#include "shooter/system/tests/golden.h"
#include "shooter/system/tests/shell_fixture.h"

namespace ks2::testing {
namespace {

using ProgramTest = ShellTest;

TEST_F(ProgramTest, RunsTheMainMenuUntilTheWindowIsClosedAndExitsCleanly) {
  auto script = plat::headless::ParseScript("200 key-down 65\n210 key-up 65\n500 close\n");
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
  // The main screen shows its framed panel with a line in each menu font
  // (loaded from "ks2.pff").
  plat::headless::Frame last = rec.lastFrame;
  ExpectGolden(last.view(), "main_menu");
  for (const auto& box : rec.messageBoxes) ADD_FAILURE() << box.caption << ": " << box.text;
  // Closing reached the shutdown through "OutroSplash".
  EXPECT_EQ(SysMgr.quit, 1);
  EXPECT_EQ(app_ShutDownFlag, 1);
  EXPECT_EQ(state_GetNext(), nullptr);
  EXPECT_GE(plat::headless::Now(), 500u);
  EXPECT_EQ(ModeTable.currentDriver, 0);
  EXPECT_EQ(ModeTable.currentSize, 4);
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
