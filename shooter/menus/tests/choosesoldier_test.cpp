// The ChooseSoldier screen over the demo menus: the pointer and keys go
// through the input layer on the headless clock; the profiles it edits are
// saved when it is left.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "shooter/menus/choosesoldier.h"
#include "shooter/menus/mainmenu.h"
#include "shooter/menus/menuengine.h"
#include "shooter/menus/menures.h"
#include "shooter/menus/profile.h"
#include "shooter/menus/settings.h"
#include "shooter/system/input.h"
#include "shooter/system/state.h"
#include "shooter/system/sysmgr.h"
#include "shooter/system/tests/sound_user_fixture.h"
#include "shooter/system/vblit.h"
#include "shooter/system/winmsg.h"
#include "tools/lib/demo_ks2_fonts.h"
#include "tools/lib/demo_ks2_menus.h"

namespace ks2 {
namespace {

using namespace ks2::testing;

// Plays a user on the soldier screen without a window. The fixture writes the demo menus and fonts
// to disk, starts the menu engine and gives it a pixel buffer; the tests then feed mouse and key
// messages to the input layer. A click on a button takes effect inside the message itself, while
// typed text and leaving the screen show up only after a tick() of ChooseSoldierState. Each test
// calls Enter() first, as it loads the buttons that Click() and Text() look up by name. Profiles,
// settings and the quit flag are globals, so setup and teardown reset them between tests.
class ChooseSoldierTest : public SoundUserTest {
 protected:
  void SetUp() override {
    SoundUserTest::SetUp();
    // The menus and fonts are written as loose files, not packed in an archive, so lookups have to
    // prefer the disk.
    file_SetPreferDisk(1);
    mouse_ResetState();
    kbd_Init();
    kbd_FlushEvents();
    for (const auto& files : {demo::Ks2MenuFiles(), demo::Ks2FontSheets()})
      for (const demo::PffFile& f : files) ASSERT_TRUE(plat::WriteFileAtomic(f.name, f.data));
    settings_Load();
    profile_Forget();
    ASSERT_EQ(MNU_INITIALIZE(), 1);
    VBLIT_SETTARGETPIXELS(frame_.data());
    // Clears a next state left by an earlier test, so state_GetNext() reports only what this
    // screen chose.
    state_SetNext(nullptr);
  }
  void TearDown() override {
    mnu_ForgetAll();
    file_SetPreferDisk(0);
    SysMgr.quit = 0;
    SoundUserTest::TearDown();
  }
  // Enters the screen and runs it past its entering frames.
  void Enter() {
    ChooseSoldierState.enter();
    // Runs kStageFrames + 1 ticks; a result of 0 means the screen goes on.
    for (int i = 0; i <= kStageFrames; ++i) ASSERT_EQ(ChooseSoldierState.tick(), 0);
    ChooseSoldierState.draw();
  }
  static void Click(const char* name) {
    const MenuButton* b = MNU_FINDBUTTONS(name);
    ASSERT_NE(b, nullptr) << name;
    // A right-aligned text ends at x.
    const int left = b->anchor->currentX + b->x - ((b->flags & kFlagE) && !b->image ? b->width : 0);
    // Aims at the button's centre. With the anchor at 0, a right-aligned text at x 600 and 80 wide
    // starts at 520 and is clicked at 560.
    const int x = left + b->width / 2, y = b->anchor->currentY + b->y + b->height / 2;
    // The move comes first so the pointer is over the button when the press arrives. The position
    // is packed with y in the high 16 bits and x in the low ones.
    for (uint32_t message : {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP})
      mouse_HandleMessage(message == WM_LBUTTONDOWN ? 1 : 0, (int64_t{y} << 16) | x, message, 1);
  }
  static void Type(const std::string& text) {
    for (char c : text) {
      // Key-down messages carry the capital's code and character messages the real letter, so 'd'
      // sends 68 and then 100.
      kbd_OnKeyDown(static_cast<uint64_t>(std::toupper(static_cast<unsigned char>(c))), 1);
      kbd_OnChar(static_cast<uint64_t>(c));
    }
    kbd_OnKeyDown(13, 1);
    kbd_OnChar(13);
  }
  static std::string Text(const char* name) {
    // A missing button and a button without text both give "", so an empty result does not prove
    // the button exists.
    const MenuButton* b = MNU_FINDBUTTONS(name);
    return b && b->text ? b->text : "";
  }
  std::vector<uint32_t> frame_ = std::vector<uint32_t>(640 * 480, 0);
};

TEST_F(ChooseSoldierTest, ANewInstallationShowsFiveFreeSlotsAndAClickedOneIsNamedAtOnce) {
  Enter();
  for (int i = 0; i < kProfiles; ++i) EXPECT_EQ(Text(("but_cs_" + std::to_string(i)).c_str()), "- New Operative -");
  EXPECT_EQ(Text("but_cs_ontxt"), "");
  // The way to the main menu stays shut until the selected slot has a name.
  EXPECT_EQ(MNU_FINDBUTTONS("but_cs_mmtxt")->state, kButtonDisabled);
  EXPECT_EQ(MNU_FINDBUTTONS("but_cs_0")->selected, 1);

  // Slot 2: selected and edited at once; Enter names it.
  Click("but_cs_2");
  EXPECT_EQ(mnu_Engine.edited, MNU_FINDBUTTONS("but_cs_2"));
  EXPECT_EQ(MNU_FINDBUTTONS("but_cs_2")->selected, 1);
  EXPECT_EQ(MNU_FINDBUTTONS("but_cs_0")->selected, 0);
  Type("Ada");
  EXPECT_EQ(ChooseSoldierState.tick(), 0);
  EXPECT_STREQ(profile_List[2].name, "Ada");
  EXPECT_EQ(Text("but_cs_2"), "Ada");
  EXPECT_EQ(Text("but_cs_ontxt"), "Operative: Ada");
  EXPECT_EQ(Text("but_cs_cktxt"), "Campaign kills: 0");
  EXPECT_EQ(Text("but_cs_mwtxt"), "Team games won: 0");
  EXPECT_EQ(MNU_FINDBUTTONS("but_cs_mmtxt")->state, kButtonNormal);
  ChooseSoldierState.draw();

  // Back to the main menu: the profiles are saved and Ada is current.
  Click("but_cs_mmtxt");
  int32_t ended = 0;
  // Allows up to three ticks for the screen to end, and stops at the first non-zero result.
  for (int i = 0; i < 3 && !ended; ++i) ended = ChooseSoldierState.tick();
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(state_GetNext(), &MainMenuState);
  ChooseSoldierState.leave();
  EXPECT_EQ(profile_Current(), &profile_List[2]);
  const auto saved = plat::ReadWholeFile("ks2plyrs.sav");
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->size(), kProfileFileSize);
  // Skips 8 leading bytes, the records of slots 0 and 1, and 4 bytes of slot 2's own record to
  // reach its name.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(saved->data()) + 8 + 2 * kProfileSize + 4), "Ada");
}

TEST_F(ChooseSoldierTest, FacesAndFlagsWrapAndTheirPicturesFollow) {
  Enter();
  // Faces run 0 to 14 and flags 0 to 28, while picture names count from 1: a step right from face
  // 14 gives 0 and shows IMAGEFACE01.
  const struct {
    const char* button;
    int32_t from, to;
    bool face;
    const char* image;
  } cases[] = {
      {"but_cs_fcr", 14, 0, true, "IMAGEFACE01"}, {"but_cs_fcl", 0, 14, true, "IMAGEFACE15"},
      {"but_cs_fcr", 3, 4, true, "IMAGEFACE05"},  {"but_cs_apl", 0, 28, false, "IMAGEFLAG29"},
      {"but_cs_apr", 28, 0, false, "IMAGEFLAG01"}, {"but_cs_apr", 7, 8, false, "IMAGEFLAG09"},
  };
  PlayerProfile& p = profile_List[settings_Values.selected_profile];
  for (const auto& c : cases) {
    (c.face ? p.face : p.flag) = c.from;
    Click(c.button);
    EXPECT_EQ(c.face ? p.face : p.flag, c.to) << c.button << ' ' << c.from;
    const MenuButton* picture = MNU_FINDBUTTONS(c.face ? "but_cs_fcimg" : "but_cs_apimg");
    ASSERT_NE(picture->image, nullptr);
    EXPECT_STREQ(picture->image->name, c.image);
    EXPECT_NE(picture->image->image.image, nullptr) << c.image;
  }
  ChooseSoldierState.draw();
}

TEST_F(ChooseSoldierTest, DeletingEmptiesTheStatisticsAndEditingKeepsOtherSlots) {
  profile_Load();
  std::strcpy(profile_List[0].name, "Bo");
  std::strcpy(profile_List[1].name, "Cy");
  profile_List[1].campaignKills = 7;
  profile_List[1].missionsCompleted = 2;
  profile_List[1].mpDeaths = 3;
  profile_Save();
  // Set before Enter(), so the screen opens on slot 1 instead of the first.
  profile_SetCurrent(1);
  Enter();
  EXPECT_EQ(settings_Values.selected_profile, 1);
  EXPECT_EQ(Text("but_cs_cmtxt"), "Missions completed: 2");
  EXPECT_EQ(Text("but_cs_mdtxt"), "Multiplayer deaths: 3");
  // A named slot is only selected by a click; Edit Name starts from its name.
  Click("but_cs_0");
  EXPECT_EQ(mnu_Engine.edited, nullptr);
  EXPECT_EQ(Text("but_cs_ontxt"), "Operative: Bo");
  Click("but_cs_edit");
  ASSERT_EQ(mnu_Engine.edited, MNU_FINDBUTTONS("but_cs_0"));
  // Backspace turns "Bo" into "B", and the typed x makes "Bx"; an edit that began empty would give
  // "x".
  kbd_OnKeyDown(8, 1);
  kbd_OnChar(8);
  Type("x");
  ChooseSoldierState.tick();
  EXPECT_STREQ(profile_List[0].name, "Bx");
  EXPECT_STREQ(profile_List[1].name, "Cy");

  // Delete works on the selected slot, so Cy is selected again first.
  Click("but_cs_1");
  Click("but_cs_del");
  EXPECT_STREQ(profile_List[1].name, "");
  for (const char* t : {"but_cs_ontxt", "but_cs_cktxt", "but_cs_cmtxt", "but_cs_mktxt", "but_cs_mdtxt", "but_cs_mwtxt"})
    EXPECT_EQ(Text(t), "") << t;
  EXPECT_EQ(Text("but_cs_1"), "- New Operative -");
  EXPECT_EQ(MNU_FINDBUTTONS("but_cs_mmtxt")->state, kButtonDisabled);
  EXPECT_EQ(profile_List[1].campaignKills, 0);
  ChooseSoldierState.draw();
}

TEST_F(ChooseSoldierTest, ExitAndTheQuitFlagEndTheProgram) {
  Enter();
  Click("but_cs_exit");
  EXPECT_EQ(ChooseSoldierState.tick(), 1);
  // A null next state ends the program, where the main menu button sets MainMenuState.
  EXPECT_EQ(state_GetNext(), nullptr);
  ChooseSoldierState.leave();

  Enter();
  SysMgr.quit = 1;
  EXPECT_EQ(ChooseSoldierState.tick(), 1);
  EXPECT_EQ(state_GetNext(), nullptr);
  // leave() has not been called here, so the tick that sees the quit flag must itself empty the
  // menu list.
  EXPECT_EQ(mnu_Lists.menuCount, 0);
}

}  // namespace
}  // namespace ks2
