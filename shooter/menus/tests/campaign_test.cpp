// The Campaign screen over the demo menus and the demo campaigns' missions:
// which regions and missions a profile opens, the chosen region per
// campaign, the blinking region and the way on to the briefing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shooter/menus/briefing.h"
#include "shooter/menus/campaign.h"
#include "shooter/menus/mainmenu.h"
#include "shooter/menus/menuengine.h"
#include "shooter/menus/menures.h"
#include "shooter/menus/profile.h"
#include "shooter/menus/tests/demo_menu_archive.h"
#include "shooter/system/file.h"
#include "shooter/system/state.h"
#include "shooter/system/sysmgr.h"
#include "shooter/system/tests/sound_user_fixture.h"
#include "shooter/system/vblit.h"
#include "tools/lib/demo_ks2_missions.h"

namespace ks2 {
namespace campaign_checks {

using namespace ks2::testing;

class CampaignTest : public SoundUserTest {
 protected:
  void SetUp() override {
    SoundUserTest::SetUp();
    ResetFrontEnd();
    campaign_Reset();
    briefing_AudioGuard = 0;
    state_SetNext(nullptr);
  }
  void TearDown() override {
    mnu_ForgetAll();
    file_CloseArchives();
    SysMgr.quit = 0;
    campaign_Reset();
    SoundUserTest::TearDown();
  }
  void Open() {
    OpenDemoMenus(demo::Ks2CampaignMissions());
    if (::testing::Test::HasFatalFailure()) return;
    VBLIT_SETTARGETPIXELS(frame_.data());
  }
  static PlayerProfile& Profile() { return *profile_Current(); }
  static void Enter() {
    CampaignState.enter();
    for (int i = 0; i <= kStageFrames; ++i) CampaignState.tick();
  }
  static void Click(const char* name) {
    MenuButton* b = MNU_FINDBUTTONS(name);
    ASSERT_NE(b, nullptr) << name;
    b->handler(b, 4);
  }
  static bool Shown(const char* name) {
    const MenuButton* b = MNU_FINDBUTTONS(name);
    return b && b->state != kButtonHidden;
  }
  // The shown buttons among these.
  static std::vector<std::string> ShownOf(const std::vector<std::string>& names) {
    std::vector<std::string> shown;
    for (const std::string& n : names)
      if (Shown(n.c_str())) shown.push_back(n);
    return shown;
  }
  static std::string Text(const char* name) {
    const MenuButton* b = MNU_FINDBUTTONS(name);
    return b && b->text ? b->text : "";
  }
  std::vector<uint32_t> frame_ = std::vector<uint32_t>(640 * 480, 0);
};

const std::vector<std::string> kRegionButtons = {"but_ca_anbtn", "but_ca_ugbtn", "but_ca_gabtn", "but_ca_chbtn",
                                                 "but_ca_kabtn"};
const std::vector<std::string> kFirstMissions = {"but_ca_0301", "but_ca_0302", "but_ca_0303", "but_ca_0304"};

TEST_F(CampaignTest, ANewProfileOpensTheFirstRegionsMissionsOnlyAndTheBriefingWaitsForAChoice) {
  Open();
  Profile().campaign = 7;  // not a campaign: the first
  Enter();
  EXPECT_EQ(Profile().campaign, 1);
  EXPECT_EQ(campaign_Flag, 1);
  EXPECT_EQ(campaign_Screen.selectedRegion[1], 0);
  EXPECT_EQ(ShownOf(kRegionButtons), std::vector<std::string>{"but_ca_anbtn"});
  EXPECT_EQ(MNU_FINDBUTTONS("but_ca_anbtn")->selected, 1);
  EXPECT_EQ(ShownOf(kFirstMissions), (std::vector<std::string>{"but_ca_0301", "but_ca_0302"}));
  EXPECT_EQ(MNU_FINDBUTTONS("but_ca_rgimg")->image, MNU_FINDIMAGES("ImageAntarctica"));
  EXPECT_EQ(MNU_FINDBUTTONS("but_ca_0301")->image, MNU_FINDIMAGES("ImageBtn36"));
  EXPECT_EQ(Text("but_ca_c1btn"), "Northern Ice");
  EXPECT_EQ(Text("but_ca_c2btn"), "Desert Wind");
  EXPECT_EQ(MNU_FINDBUTTONS("but_ca_c1btn")->selected, 1);
  EXPECT_NE(Text("but_ca_brtxt").find("From the ice shelf"), std::string::npos);
  // Without a mission the way on is disabled and does nothing.
  EXPECT_EQ(MNU_FINDBUTTONS("but_ca_mbtxt")->state, kButtonDisabled);
  Click("but_ca_mbtxt");
  CampaignState.tick();
  EXPECT_EQ(state_GetNext(), nullptr);
  CampaignState.draw();

  // A mission: its brief, the way on enabled, and the press acts at the
  // next tick, without the leaving frames.
  briefing_AudioGuard = 1;
  Click("but_ca_0302");
  EXPECT_EQ(campaign_MissionIndex, 1);
  EXPECT_EQ(briefing_AudioGuard, 0);
  EXPECT_EQ(MNU_FINDBUTTONS("but_ca_0302")->selected, 1);
  EXPECT_EQ(Text("but_ca_brtxt"), "Cross the ice in the storm and clear the depot.");
  EXPECT_EQ(MNU_FINDBUTTONS("but_ca_mbtxt")->state, kButtonNormal);
  CampaignState.draw();
  Click("but_ca_mbtxt");
  EXPECT_TRUE(CampaignState.tick());
  EXPECT_EQ(state_GetNext(), &MissionBriefingState);
  EXPECT_EQ(mnu_Engine.stage, kStageRunning);
  EXPECT_STREQ(briefing_Selection.fileName, "D03M02.BMS");
  EXPECT_EQ(briefing_Selection.fromDisk, 0);
  EXPECT_EQ(briefing_Selection.returnScreen, &CampaignState);
}

// A mission opens when it was won, when its mask is 0, or when its mask
// shares a bit with the profile's bits of its campaign.
TEST_F(CampaignTest, MasksAgainstTheProfilesCampaignBits) {
  Open();
  constexpr int kRegion1Mission = 2;                   // "D03M03", mask bit 9
  constexpr int kCampaign2Region4Mission = 19;         // "D05M06", mask bit 12
  const struct {
    const char* what;
    int32_t bits1, bits2;
    bool won;
    bool open3, open6;
  } cases[] = {
      {"no bits", 0, 0, false, false, false},
      {"the region's bit", 1 << 9, 0, false, true, false},
      {"another bit only", 1 << 10, 1 << 9, false, false, false},
      {"the bit among others", (1 << 9) | (1 << 3), 1 << 12, false, true, true},
      {"won earlier", 0, 0, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Profile() = PlayerProfile{};
    Profile().campaign = 1;
    Profile().campaignBits[1] = c.bits1;
    Profile().campaignBits[2] = c.bits2;
    Profile().missionDone[kRegion1Mission] = c.won;
    campaign_BuildLists();
    EXPECT_EQ(campaign_Missions[0].open, 1);  // mask 0
    EXPECT_EQ(campaign_Missions[kRegion1Mission].open, c.open3);
    EXPECT_EQ(campaign_Regions[1].open, c.open3);
    EXPECT_EQ(campaign_Missions[kCampaign2Region4Mission].open, c.open6);
    EXPECT_EQ(campaign_Regions[1].wonCount, c.won ? 1 : 0);
    EXPECT_EQ(MNU_FINDBUTTONS("but_ca_0303")->image, MNU_FINDIMAGES(c.won ? "ImageBtn37" : "ImageBtn36"));
  }
}

// The first region won: on entry the next region with missions left blinks
// (its mark flips every 31 ticks) until it is chosen; the won mission that
// was chosen is let go; the won region shows its won picture.
TEST_F(CampaignTest, AWonRegionMakesTheNextBlinkUntilItIsChosen) {
  Open();
  Enter();  // region 0 chosen
  Click("but_ca_0301");
  Profile().missionDone[0] = Profile().missionDone[1] = 1;
  Profile().campaignBits[1] = 1 << 9;
  Enter();
  EXPECT_EQ(campaign_MissionIndex, -1);
  EXPECT_EQ(campaign_Screen.selectedRegion[1], 0);
  EXPECT_EQ(campaign_Screen.blinkRegion[1], 1);
  EXPECT_EQ(MNU_FINDBUTTONS("but_ca_anbtn")->image, MNU_FINDIMAGES("ImageBtnAntarcticaB"));
  EXPECT_EQ(MNU_FINDBUTTONS("but_ca_0301")->image, MNU_FINDIMAGES("ImageBtn37"));
  EXPECT_EQ(ShownOf(kRegionButtons), (std::vector<std::string>{"but_ca_anbtn", "but_ca_ugbtn"}));
  MenuButton* next = MNU_FINDBUTTONS("but_ca_ugbtn");
  std::vector<int> flips;
  int last = next->selected;
  for (int tick = 1; tick <= 100; ++tick) {
    CampaignState.tick();
    if (next->selected != last) flips.push_back(tick);
    last = next->selected;
  }
  ASSERT_GE(flips.size(), 2u);
  EXPECT_EQ(flips[1] - flips[0], 31);
  Click("but_ca_ugbtn");
  EXPECT_EQ(campaign_Screen.blinkRegion[1], -1);
  EXPECT_EQ(campaign_Screen.selectedRegion[1], 1);
  EXPECT_EQ(ShownOf({"but_ca_0301", "but_ca_0303", "but_ca_0308", "but_ca_0309"}),
            (std::vector<std::string>{"but_ca_0303", "but_ca_0308"}));
  EXPECT_EQ(MNU_FINDBUTTONS("but_ca_rgimg")->image, MNU_FINDIMAGES("ImageUganda"));
  for (int tick = 0; tick < 70; ++tick) CampaignState.tick();
  EXPECT_EQ(next->selected, 1);
}

TEST_F(CampaignTest, EachCampaignKeepsItsRegionAndTheActionsLeadOn) {
  Open();
  Profile().campaignBits[1] = 1 << 9;
  Enter();
  Click("but_ca_ugbtn");
  Click("but_ca_0304");
  Click("but_ca_c2btn");
  EXPECT_EQ(Profile().campaign, 2);
  EXPECT_EQ(campaign_MissionIndex, -1);
  EXPECT_EQ(campaign_Screen.selectedRegion[2], 3);
  EXPECT_EQ(ShownOf(kRegionButtons), std::vector<std::string>{"but_ca_chbtn"});
  EXPECT_EQ(MNU_FINDBUTTONS("but_ca_c2btn")->selected, 1);
  EXPECT_NE(Text("but_ca_brtxt").find("Across the desert"), std::string::npos);
  Click("but_ca_c1btn");
  EXPECT_EQ(campaign_Screen.selectedRegion[1], 1);
  EXPECT_EQ(MNU_FINDBUTTONS("but_ca_rgimg")->image, MNU_FINDIMAGES("ImageUganda"));
  // A button whose value names no campaign, region or mission does nothing.
  MenuButton* region = MNU_FINDBUTTONS("but_ca_anbtn");
  region->value5 = 9;
  region->handler(region, 4);
  EXPECT_EQ(campaign_Screen.selectedRegion[1], 1);
  CampaignState.draw();
  Click("but_ca_back");
  CampaignState.tick();
  EXPECT_EQ(state_GetNext(), &MainMenuState);
  state_SetNext(nullptr);
  Click("but_ca_exit");
  EXPECT_TRUE(CampaignState.tick());
  EXPECT_EQ(state_GetNext(), nullptr);
}

// The mouse reaches every shown tab, region and mission where it is drawn:
// a hidden button still takes the clicks over its place, so the demo menus
// must keep the campaigns' and regions' buttons apart, and the tabs, named
// only when the screen opens, need a size of their own.
TEST_F(CampaignTest, EveryShownChoiceTakesAClickAtItsCentre) {
  Open();
  Profile().campaignBits[1] = Profile().campaignBits[2] = -1;  // every region open
  Enter();
  std::vector<std::string> choices = kRegionButtons;
  choices.push_back("but_ca_c1btn");
  choices.push_back("but_ca_c2btn");
  // A mission's button is named after its code: D03M01 -> but_ca_0301.
  for (const demo::Ks2CampaignMissionText& t : demo::Ks2CampaignMissionTexts())
    choices.push_back(std::string("but_ca_") + t.code[1] + t.code[2] + t.code[4] + t.code[5]);
  int checked = 0;
  for (const char* campaign : {"but_ca_c1btn", "but_ca_c2btn"}) {
    Click(campaign);
    for (const std::string& region : ShownOf(kRegionButtons)) {
      Click(region.c_str());
      for (const std::string& name : ShownOf(choices)) {
        const MenuButton* b = MNU_FINDBUTTONS(name.c_str());
        const int32_t x = (b->anchor ? b->anchor->currentX : 0) + b->x + b->width / 2;
        const int32_t y = (b->anchor ? b->anchor->currentY : 0) + b->y + b->height / 2;
        const MenuButton* hit = MNU_HITTEST(mnu_Engine.current, x, y);
        EXPECT_EQ(hit, b) << region << ": " << name << " at " << x << "," << y << " hits "
                          << (hit ? hit->name : "nothing");
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 40);
}

}  // namespace campaign_checks
}  // namespace ks2
