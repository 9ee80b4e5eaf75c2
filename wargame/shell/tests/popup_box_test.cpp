/*
 * Drives the shell's one status bar and one popup box through their public calls and reads the
 * results back as pixels, rectangles and stored texts. The bar, the box and the battle clock are
 * state shared by the whole program, so each step builds on what the calls before it left behind.
 * A screen mode is chosen with At where the outcome depends on it. Expected colours go through
 * PaletteToPixel, which lets the same checks hold in both display formats.
 */
#include "wargame/shell/popup_box.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "wargame/battle_view/lesson_records.h"
#include "wargame/shell/colour_index.h"
#include "wargame/shell/status_bar.h"
#include "wargame/shell/tests/screens_fixture.h"

namespace hf4 {
namespace {

using testing::World;

class StatusBarAndPopups : public testing::ScreensTest {
 protected:
  // The bar's image as letters: a-g for colours 240-247 ('a' 240), 'B' for
  // 255, '.' for anything else.
  static std::string Picture(DrawPort* port, int x0, int x1) {
    std::string s;
    for (int y = 0; y < 30; ++y) {
      for (int x = x0; x < x1; ++x) {
        const uint16_t p = testing::PixelAt(port->surface, x, y);
        char c = '.';
        // Indices are compared as display pixels, so the letters do not depend on the format. For
        // example, a pixel equal to entry 243 becomes 'a' + 3, which is 'd'.
        for (int i = 240; i <= 247; ++i)
          if (p == PaletteToPixel(i)) c = static_cast<char>('a' + i - 240);
        if (p == PaletteToPixel(255)) c = 'B';
        s += c;
      }
      s += '\n';
    }
    return s;
  }
};

TEST_P(StatusBarAndPopups, TheBarsFrameAndCentredTextMatchTheGoldenPicture) {
  StatusBar* bar = GetStatusBar();
  ASSERT_NE(bar, nullptr);
  bar->SetText("Wait");
  EXPECT_STREQ(bar->text, "Wait");
  const std::string picture = Picture(bar->image, 0, 400);
  const std::string golden = HFKS_SOURCE_DIR "/wargame/shell/tests/golden/status_bar.txt";
  // With the variable set, the golden file is rewritten first and the comparison below then reads
  // back what was just written. The temporary stream closes at the end of this statement, so the
  // file is complete before it is opened for reading. A golden file that cannot be read gives an
  // empty text and fails the comparison.
  if (std::getenv("HF4_WRITE_GOLDEN") != nullptr) std::ofstream(golden) << picture;
  std::ifstream in(golden);
  std::stringstream want;
  want << in.rdbuf();
  EXPECT_EQ(picture, want.str());
  // Texts are kept to 255 bytes.
  const std::string longText(400, 'x');
  bar->SetText(longText.c_str());
  EXPECT_EQ(std::strlen(bar->text), 255u);
}

TEST_P(StatusBarAndPopups, ShowingSavesTheScreenOnceAndHidingPutsItBack) {
  At(5);
  DrawPort* screen = GetScreenPort();
  StatusBar* bar = GetStatusBar();
  // The fills act as markers: 56 is the screen before the bar appears and 57 the screen after.
  // Finding 56 in the saved image proves the second SetVisible(true) did not save again.
  testing::Paint(screen->surface, {0, 0, 800, 600}, PaletteToPixel(56));
  bar->SetVisible(true);
  testing::Paint(screen->surface, {0, 0, 800, 600}, PaletteToPixel(57));
  bar->SetVisible(true);  // already shown: nothing saved again
  EXPECT_EQ(testing::PixelAt(bar->saved->surface, 5, 5), PaletteToPixel(56));
  // Presenting draws the bar over the screen port, centred.
  PresentScreen();
  // A 400 by 30 bar centred on 800 by 600 starts at x (800 - 400) / 2 = 200 and y (600 - 30) / 2 =
  // 285, so x 199 must still show the screen.
  EXPECT_EQ(testing::PixelAt(screen->surface, 200, 285), PaletteToPixel(241));  // the frame's corner
  EXPECT_EQ(testing::PixelAt(screen->surface, 199, 285), PaletteToPixel(57));
  bar->SetVisible(false);
  EXPECT_FALSE(IsStatusBarVisible());
  EXPECT_EQ(testing::PixelAt(screen->surface, 200, 285), PaletteToPixel(56));
  // In battle only the flag changes.
  At(10);
  // Marker 58 goes straight into the saved image; had showing the bar saved the screen here, it
  // would be overwritten.
  testing::Paint(bar->saved->surface, {0, 0, 400, 30}, PaletteToPixel(58));
  bar->SetVisible(true);
  EXPECT_TRUE(IsStatusBarVisible());
  EXPECT_EQ(testing::PixelAt(bar->saved->surface, 5, 5), PaletteToPixel(58));
  bar->SetVisible(false);
}

TEST_P(StatusBarAndPopups, ThePauseBoxStandsTheClockAndRestoresBothFlags) {
  // The pairs are running and single step. Starting from a stopped clock as well catches a close
  // that simply starts the clock instead of restoring it.
  for (const BattleClockState before : {BattleClockState{true, false}, BattleClockState{true, true},
                                        BattleClockState{false, true}}) {
    RestoreBattleClockState(before);
    ShowPopupBox("Paused", 0, kPopupPause);
    EXPECT_TRUE(IsPauseBoxShown());
    EXPECT_TRUE(IsBlockingPopupShown());
    EXPECT_FALSE(IsBattleClockRunning());
    ClosePopupBox();
    EXPECT_FALSE(IsPopupBoxShown());
    EXPECT_EQ(IsBattleClockRunning(), before.running);
    EXPECT_EQ(IsBattleSingleStep(), before.singleStep);
    EXPECT_STREQ(GetPopupBox().text, "");
    EXPECT_EQ(GetPopupBox().port, nullptr);
  }
  // Type 4 leaves the clock running, and closing leaves it alone.
  RestoreBattleClockState({true, false});
  ShowPopupBox("Note", 0, kPopupClockRunning);
  EXPECT_TRUE(IsBattleClockRunning());
  // The clock is stopped while the box is open, so a close that put back the state from opening
  // time would set it running again.
  RestoreBattleClockState({false, false});
  ClosePopupBox();
  EXPECT_FALSE(IsBattleClockRunning());
}

TEST_P(StatusBarAndPopups, APopupBoxIsCentredInTheBattleViewWithItsText) {
  ShowPopupBox("Deploy your teams.", 0, kPopupDeployment);
  const PopupBox& box = GetPopupBox();
  EXPECT_EQ(box.box, (plat::Rect{0, 0, 400, 140}));
  EXPECT_EQ(box.place, (plat::Rect{200, 230, 600, 370}));
  EXPECT_EQ(GetPopupLineHeight(), 12);
  ASSERT_NE(box.port, nullptr);
  // Text was drawn inside the text frame, nothing outside the box's fill.
  int ink = 0;
  // Counting starts 9 pixels in from the sides and bottom and 29 from the top, so a border drawn
  // further out cannot pass for text.
  for (int y = 29; y < 131; ++y)
    for (int x = 9; x < 391; ++x) ink += testing::PixelAt(box.port->surface, x, y) != PaletteToPixel(255);
  EXPECT_GT(ink, 0);
}

TEST_P(StatusBarAndPopups, OnlyAButtonDownClosesThePopupOnClick) {
  ShowPopupBox("Deploy your teams.", 0, kPopupDeployment);
  // The events that must be ignored come first, while the box is still open to show it.
  ClosePopupOnClick(Char('a'));
  ClosePopupOnClick(Up());
  EXPECT_TRUE(IsPopupBoxShown());
  ClosePopupOnClick(Down());
  EXPECT_FALSE(IsPopupBoxShown());
}

TEST_P(StatusBarAndPopups, LessonPopups) {
  LessonPopupText lesson;
  lesson.textSize = 11;
  lesson.titleSize = 20;
  // Three lines are stored but the count says one, so the count decides how many are used, not the
  // size of the vector.
  lesson.lineCount = 1;
  lesson.lines.resize(3);
  std::strcpy(lesson.lines[0].data(), "Lesson one");
  std::strcpy(lesson.lines[1].data(), "First, ");
  std::strcpy(lesson.lines[2].data(), "then.");
  // A single line: only the title.
  ShowLessonTitlePopup(lesson);
  EXPECT_STREQ(GetPopupBox().title, "Lesson one");
  EXPECT_STREQ(GetPopupBox().text, "");
  EXPECT_EQ(GetPopupBox().type, kPopupLesson);
  EXPECT_FALSE(IsBlockingPopupShown());
  EXPECT_EQ(GetPopupBox().box, (plat::Rect{0, 0, 480, 264}));
  ClosePopupBox();
  lesson.lineCount = 3;
  ShowLessonTitlePopup(lesson);
  EXPECT_STREQ(GetPopupBox().text, "First, then.");
  EXPECT_EQ(GetPopupLineHeight(), 13);
  ClosePopupBox();

  // Lines that fill their bytes and counts past the lines are cut at the
  // buffers (the sanitizer run watches for writes past them).
  lesson.lines.assign(40, {});
  // No line has a terminating zero now, so copying must stop at the end of each array as well as
  // at the end of the vector. The lengths below, 119 and 1199, make 120 and 1200 bytes with the
  // closing zero.
  for (auto& line : lesson.lines) line.fill('w');
  lesson.lineCount = 1000;
  ShowLessonTitlePopup(lesson);
  EXPECT_EQ(std::strlen(GetPopupBox().title), 119u);
  EXPECT_EQ(std::strlen(GetPopupBox().text), 1199u);
  ClosePopupBox();

  LessonStep step;
  step.placement = 1;
  step.textSize = 9;
  step.lineCount = 2;
  step.lines.resize(2);
  std::strcpy(step.lines[0].data(), "Click ");
  std::strcpy(step.lines[1].data(), "here.");
  // Only the left and top are given; the call fills in the rest from the 400 by 140 box: 30 + 400
  // = 430 and 40 + 140 = 180.
  plat::Rect rect{30, 40, 0, 0};
  ShowLessonStepPopup(step, &rect);
  EXPECT_EQ(rect, (plat::Rect{30, 40, 430, 180}));
  EXPECT_STREQ(GetPopupBox().text, "Click here.");
  EXPECT_EQ(GetPopupLineHeight(), 11);
  ClosePopupBox();
  step.placement = kLessonPlacementCentred;
  step.lines.assign(30, {});
  for (auto& line : step.lines) line.fill('s');
  step.lineCount = 30;
  // The rectangle still holds the previous step's place, which centring must ignore and overwrite.
  ShowLessonStepPopup(step, &rect);
  EXPECT_EQ(rect, (plat::Rect{200, 230, 600, 370}));
  EXPECT_EQ(std::strlen(GetPopupBox().text), 1199u);
}

TEST_P(StatusBarAndPopups, ATextPanelIsSizedToItsText) {
  At(5);
  plat::Rect rect;
  DrawTextPanel(&rect, "Short", 300);
  // Fixed font at size 14: 7 pixels a character; three line heights of 16.
  EXPECT_EQ(rect.right - rect.left, 5 * 7 + 6);
  EXPECT_EQ(rect.bottom - rect.top, 3 * 16 + 6);
  // The width is 41 and the halving is integer division, so the left edge is 400 - 20 = 380.
  EXPECT_EQ(rect.left, 400 - (5 * 7 + 6) / 2);
  const std::string wide(100, 'w');  // 700 pixels at most 300 wide
  DrawTextPanel(&rect, wide.c_str(), 300);
  EXPECT_EQ(rect.right - rect.left, 306);
  // 700 / 300 is cut to 2, giving 6 line heights and a panel 16 x 6 + 6 = 102 high.
  EXPECT_EQ(rect.bottom - rect.top, 16 * (700 / 300 + 4) + 6);
  // Without a screen port nothing is drawn.
  At(10);
  // The rectangle enters with the wide panel's values, so the check proves it is cleared, not
  // merely left alone.
  DrawTextPanel(&rect, "Short", 300);
  EXPECT_EQ(rect, plat::Rect{});
}

INSTANTIATE_TEST_SUITE_P(Formats, StatusBarAndPopups, ::testing::Bool(), testing::FormatName);

}  // namespace
}  // namespace hf4
