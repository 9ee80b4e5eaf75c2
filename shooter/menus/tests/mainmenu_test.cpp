// The main menu: its help box over the demo menu "Main", its custom drawing,
// its first entry, the updater and the child-process runner with real
// children (small shell scripts written by the tests).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shooter/menus/choosesoldier.h"
#include "shooter/menus/mainmenu.h"
#include "shooter/menus/menures.h"
#include "shooter/menus/settings.h"
#include "shooter/system/file.h"
#include "shooter/system/input.h"
#include "shooter/system/state.h"
#include "shooter/system/tests/sound_user_fixture.h"
#include "shooter/system/vblit.h"
#include "shooter/system/winmsg.h"
#include "tools/lib/demo_ks2_fonts.h"
#include "tools/lib/demo_ks2_menus.h"

namespace ks2 {
namespace {

using namespace ks2::testing;

class MainMenuTest : public SoundUserTest {
 protected:
  void SetUp() override {
    SoundUserTest::SetUp();
    file_SetPreferDisk(1);
    mouse_ResetState();
    kbd_Init();
    for (const auto* set : {&menuFiles_, &fontFiles_})
      for (const demo::PffFile& f : *set) ASSERT_TRUE(plat::WriteFileAtomic(f.name, f.data));
    mm_Reset();
    settings_Values = Settings{};
    state_SetNext(nullptr);
  }
  void TearDown() override {
    mnu_ForgetAll();
    file_SetPreferDisk(0);
    state_SetNext(nullptr);
    SoundUserTest::TearDown();
  }
  // The menu system over the demo files, the menu "Main" running.
  void StartMain() {
    ASSERT_EQ(MNU_INITIALIZE(), 1);
    VBLIT_SETTARGETPIXELS(frame_.data());
    MNU_SETMENU(MNU_FINDMENUS("Main"));
    for (int i = 0; i <= kStageFrames; ++i) MNU_UPDATE();
  }
  static void MoveTo(const MenuButton* b) {
    const int x = b->anchor->currentX + b->x + 10, y = b->anchor->currentY + b->y + 10;
    mouse_HandleMessage(0, (int64_t{y} << 16) | x, WM_MOUSEMOVE, 1);
  }
  static void Type(int ticks) {
    for (int i = 0; i < ticks; ++i) MNU_TTYUPDATE(&mm_Screen.help);
  }
  // A shell script in the current folder.
  static void Script(const char* name, const std::string& body) {
    {
      std::ofstream out(name);
      out << "#!/bin/sh\n" << body << "\n";
    }
    ASSERT_EQ(::chmod(name, 0755), 0);
  }
  static std::string Read(const char* name) {
    std::ifstream in(name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::vector<demo::PffFile> menuFiles_ = demo::Ks2MenuFiles();
  std::vector<demo::PffFile> fontFiles_ = demo::Ks2FontSheets();
  std::vector<uint32_t> frame_ = std::vector<uint32_t>(640 * 480, 0);
};

TEST_F(MainMenuTest, AnotherButtonRestartsTheHelpTextTheSameOneDoesNot) {
  StartMain();
  MenuButton* quick = MNU_FINDBUTTONS("but_mm_qmb");
  MenuButton* campaign = MNU_FINDBUTTONS("but_mm_cab");
  const MenuButton* box = MNU_FINDBUTTONS("but_mm_hlrct");
  ASSERT_TRUE(quick && campaign && box);
  const std::string quickHelp = MNU_GETSTRING(mnu_MenuTable, "Menu", "MM_QMHELP");
  const std::string campaignHelp = MNU_GETSTRING(mnu_MenuTable, "Menu", "MM_CAHELP");

  MoveTo(quick);
  EXPECT_EQ(mm_Screen.helpButton, quick);
  EXPECT_EQ(mm_Screen.help.source, quickHelp);
  // The box of "but_mm_hlrct", 5 pixels in; one character a tick.
  EXPECT_EQ(mm_Screen.help.x, box->x + 5);
  EXPECT_EQ(mm_Screen.help.width, box->value4 - box->x - 10);
  Type(6);
  EXPECT_EQ(mm_Screen.help.shownLength, 6);
  // Moving about on the same button, or showing its help again, goes on typing.
  MoveTo(quick);
  mm_ShowHelp(quick, quickHelp.c_str());
  Type(1);
  EXPECT_EQ(mm_Screen.help.shownLength, 7);
  // Onto another button: its text from the first character.
  MoveTo(campaign);
  EXPECT_EQ(mm_Screen.helpButton, campaign);
  EXPECT_EQ(mm_Screen.help.source, campaignHelp);
  EXPECT_EQ(mm_Screen.help.shownLength, 0);
  Type(2);
  EXPECT_EQ(std::string(mm_Screen.help.shown), campaignHelp.substr(0, 2));
  // Off every button: the box empties.
  mouse_HandleMessage(0, (int64_t{460} << 16) | 500, WM_MOUSEMOVE, 1);
  EXPECT_EQ(mm_Screen.helpButton, nullptr);
  EXPECT_EQ(mm_Screen.help.active, 0);
}

TEST_F(MainMenuTest, ButtonsLeaveForTheirScreensAndQuitEndsTheProgram) {
  const struct {
    const char* button;
    const char* next;  // null: the program ends
  } cases[] = {
      {"but_mm_qmb", "QuickMission"}, {"but_mm_cab", "Campaign"}, {"but_mm_skb", "Skyrook"},
      {"but_mm_mpb", "MultiPlayer"},  {"but_mm_csb", "ChooseSoldier"}, {"but_mm_opb", "Options1"},
      {"but_mm_crb", "Credits"},      {"but_mm_quit", nullptr},
  };
  mm_Screen.firstEntry = 0;
  ASSERT_EQ(MNU_INITIALIZE(), 1);
  VBLIT_SETTARGETPIXELS(frame_.data());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    state_SetNext(nullptr);
    MainMenuState.enter();
    MenuButton* b = MNU_FINDBUTTONS(c.button);
    ASSERT_NE(b, nullptr);
    int ticks = 0;
    while (MainMenuState.tick() == 0 && ++ticks < 100)
      if (ticks == kStageFrames + 2) b->handler(b, 4);
    ASSERT_LT(ticks, 100);
    const StateRecord* next = state_GetNext();
    if (c.next) {
      ASSERT_NE(next, nullptr);
      EXPECT_STREQ(next->name, c.next);
    } else {
      EXPECT_EQ(next, nullptr);
    }
  }
}

TEST_F(MainMenuTest, TheFirstEntryGoesToTheProfilesWithOrWithoutTheIntro) {
  // An installed player that notes how it was started.
  Script("binkplay.exe", "echo \"$@\" > played.txt");
  ASSERT_TRUE(plat::WriteFileAtomic("KS2INTRO.BIK", std::vector<uint8_t>{1, 2, 3}));
  for (int noAnim : {1, 0}) {
    SCOPED_TRACE(noAnim);
    mnu_ForgetAll();
    mm_Reset();
    std::remove("played.txt");
    settings_Values.no_anim = noAnim;
    settings_Values.video_type = 1;
    state_SetNext(nullptr);
    MainMenuState.enter();
    EXPECT_EQ(state_GetNext(), &ChooseSoldierState);
    EXPECT_EQ(mm_Screen.firstEntry, 0);
    EXPECT_EQ(Read("played.txt"), noAnim ? "" : "KS2INTRO.BIK /r/D208/U1/C\n");
  }
  // A later entry starts nothing and stays.
  state_SetNext(nullptr);
  MainMenuState.enter();
  EXPECT_EQ(state_GetNext(), nullptr);
}

TEST_F(MainMenuTest, TheUpdaterRunsOnceAtATime) {
  Script("update.exe", "echo updating; echo \"$@\" > asked.txt");
  mm_Screen.updateRunning = 1;
  mm_RunUpdater();
  EXPECT_FALSE(plat::Exists("$$TMPEXE.$$"));
  mm_Screen.updateRunning = 0;
  mm_RunUpdater();
  EXPECT_EQ(mm_Screen.updateRunning, 0);
  EXPECT_EQ(Read("asked.txt"), std::to_string(::getpid()) + " /force /log\n");
  EXPECT_EQ(Read("$$TMPEXE.$$"), "updating\n");
}

TEST_F(MainMenuTest, RunProgramCatchesTheOutputAndTheExitCode) {
  Script("child.sh", "echo \"out $1 $2\"; exit 7");
  uint32_t code = 0;
  EXPECT_EQ(menu_RunProgram("child.sh  one two", 1, &code, "$$TMPEXE.$$"), 0);
  EXPECT_EQ(code, 7u);
  EXPECT_EQ(Read("$$TMPEXE.$$"), "out one two\n");
  // Words are never read by a shell.
  EXPECT_EQ(menu_RunProgram("child.sh ;touch hacked", 1, &code, "$$TMPEXE.$$"), 0);
  EXPECT_EQ(Read("$$TMPEXE.$$"), "out ;touch hacked\n");
  EXPECT_FALSE(plat::Exists("hacked"));
  // No such program; an output file that cannot be made.
  EXPECT_EQ(menu_RunProgram("no-such-program-here", 1, &code, "$$TMPEXE.$$"), -1);
  EXPECT_EQ(menu_RunProgram("child.sh", 1, &code, "no/such/folder/out.txt"), -1);
  // Not waiting: 0 at once, the code left alone.
  code = 99;
  EXPECT_EQ(menu_RunProgram("child.sh", 0, &code, "$$TMPEXE.$$"), 0);
  EXPECT_EQ(code, 99u);
}

TEST_F(MainMenuTest, TheQuitFlagEndsTheWaitForAChild) {
  Script("slow.sh", "sleep 2");
  SysMgr.quit = 1;
  uint32_t code = 99;
  EXPECT_EQ(menu_RunProgram("slow.sh", 1, &code, "$$TMPEXE.$$"), 0);
  EXPECT_EQ(code, 99u);
  SysMgr.quit = 0;
}

TEST_F(MainMenuTest, CustomDrawsFrameTheirRectangles) {
  StartMain();
  MenuButton* b = MNU_FINDBUTTONS("but_mm_hlbd");
  ASSERT_NE(b, nullptr);
  const int32_t x1 = b->anchor->currentX + b->x, y1 = b->anchor->currentY + b->y;
  const int32_t x2 = b->anchor->currentX + b->value4, y2 = b->anchor->currentY + b->value5;
  auto at = [&](int x, int y) { return frame_[y * 640 + x] & 0xFFFFFF; };
  const struct {
    MenuHandler draw;
    uint32_t edge, inside;  // 0xFFFFFF: the half blend of the test's grey
  } cases[] = {
      {mm_Border, 0x5555FF, 0x404040},
      {mm_ShadeRect, 0xCA4409, 0x404040},
      {mm_BlackRect, 0xCA4409, 0x000000},
      {mm_Rect, 0xCA4409, 0x808080},
  };
  for (const auto& c : cases) {
    std::fill(frame_.begin(), frame_.end(), 0xFF808080u);
    c.draw(b, 7);
    EXPECT_EQ(at(x1, y1), c.edge);
    EXPECT_EQ(at(x2, (y1 + y2) / 2), c.edge);
    EXPECT_EQ(at((x1 + x2) / 2, (y1 + y2) / 2), c.inside);
  }
  // A disabled rectangle is dim; a hidden one is not drawn.
  std::fill(frame_.begin(), frame_.end(), 0xFF808080u);
  b->state = kButtonDisabled;
  mm_Rect(b, 7);
  EXPECT_EQ(at(x1, y1), 0x844030u);
  std::fill(frame_.begin(), frame_.end(), 0xFF808080u);
  b->state = kButtonHidden;
  mm_Rect(b, 7);
  EXPECT_EQ(at(x1, y1), 0x808080u);
}

}  // namespace
}  // namespace ks2
