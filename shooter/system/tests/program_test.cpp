// KS2 as a whole on the headless back end.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "shooter/menus/briefing.h"
#include "shooter/menus/campaign.h"
#include "shooter/menus/changegear.h"
#include "shooter/menus/choosesoldier.h"
#include "shooter/menus/mainmenu.h"
#include "shooter/menus/menusnd.h"
#include "shooter/menus/premenu.h"
#include "shooter/menus/profile.h"
#include "shooter/menus/quickmission.h"
#include "shooter/world/game.h"
#include "shooter/system/math.h"
#include "shooter/system/music.h"
#include "shooter/system/state.h"
#include "shooter/system/tests/golden.h"
#include "shooter/system/tests/shell_fixture.h"
#include "tools/lib/demo_ks2_menus.h"

namespace ks2::testing {
namespace {

// The states the runner entered, by name, in order.
std::vector<std::string> g_states;
std::map<StateRecord*, void (*)()> g_enters;
template <StateRecord* S>
void NoteEntry() {
  g_states.push_back(S->name);
  if (g_enters[S]) g_enters[S]();
}
template <StateRecord* S>
void Watch() {
  if (!g_enters.count(S)) g_enters[S] = S->enter;
  S->enter = NoteEntry<S>;
}

class ProgramTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    g_states.clear();
    Watch<&MainMenuState>();
    Watch<&ChooseSoldierState>();
    Watch<&QuickMissionState>();
    Watch<&CampaignState>();
    Watch<&MissionBriefingState>();
    Watch<&ChangeGearState>();
    Watch<&PreMenuState>();
    Watch<&GameLoopState>();
    Watch<&PostMenuState>();
  }
  void TearDown() override {
    for (auto& [state, enter] : g_enters) state->enter = enter;
    g_enters.clear();
    ShellTest::TearDown();
  }
  // Runs the program under a script of the headless back end; its exit code.
  static int Run(const std::string& steps) {
    auto script = plat::headless::ParseScript(steps);
    EXPECT_TRUE(script);
    if (!script) return -1;
    plat::headless::UseScript(*script);
    return WinMain("KS2.EXE", 1);
  }
  // A key pressed at `at` with its character.
  static std::string Key(int at, int vk, int character = 0) {
    std::string s = std::to_string(at) + " key-down " + std::to_string(vk) + "\n";
    if (character) s += std::to_string(at) + " char " + std::to_string(character) + "\n";
    return s + std::to_string(at + 20) + " key-up " + std::to_string(vk) + "\n";
  }
  static std::string Click(int at, int x, int y) {
    const std::string where = std::to_string(x) + " " + std::to_string(y) + "\n";
    return std::to_string(at) + " mouse-move " + where + std::to_string(at) + " mouse-down left " + where +
           std::to_string(at + 50) + " mouse-up left " + where;
  }
  // The first free slot named "A" on the profile screen, and back to the
  // main menu, from `at` on (over by at + 1000).
  static std::string NameAProfileAndGoBack(int at) {
    return Click(at, 160, 116) + Key(at + 300, 'A', 'a') + Key(at + 400, 13, 13) + Key(at + 900, 27);
  }
  static std::string Read(const char* name) {
    const auto bytes = plat::ReadWholeFile(name);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
  }
};

TEST_F(ProgramTest, AProfileAQuickMissionAndBackThenQuitAndTheNextStartKnowsTheProfile) {
  ASSERT_FALSE(plat::Exists("ks2.cfg"));
  ASSERT_FALSE(plat::Exists("ks2plyrs.sav"));
  // ChooseSoldier: five free slots; a click on the first starts its name:
  // "Ada", Enter, back with Escape. The main menu: Quick Mission; its first
  // row, the loose "D02M01.BMS", is chosen: Enter for its briefing, a click
  // on Change Gear, one step of the primary weapon, Enter to start; in the
  // mission Escape and the yes letter; back to the main menu with Escape on
  // the list, and Quit with Escape there.
  const std::string steps = Click(1000, 160, 116) + Key(1300, 'A', 'A') + Key(1380, 'D', 'd') +
                            Key(1460, 'A', 'a') + Key(1600, 13, 13) + Key(2200, 27) + Click(3000, 290, 100) +
                            Key(4000, 13, 13) + Click(5000, 365, 418) + Click(6000, 212, 97) + Key(6500, 13, 13) +
                            Key(10500, 27, 27) + Key(10580, 'Y', 'y') + Key(13000, 27) + Key(14500, 27) +
                            "30000 close\n";
  EXPECT_EQ(Run(steps), 0);
  const auto rec = plat::headless::Recorded();
  for (const auto& box : rec.messageBoxes) ADD_FAILURE() << box.caption << ": " << box.text;
  EXPECT_EQ(g_states, (std::vector<std::string>{"MainMenu", "ChooseSoldier", "MainMenu", "QuickMission",
                                                "MissionBriefing", "ChangeGear", "Pre Menu", "Game Loop", "Post Menu",
                                                "QuickMission", "MainMenu"}));
  // The Game Loop got the loose mission and the loadout with the primary
  // weapon stepped once (10 to 11).
  EXPECT_STREQ(game_Setup.missionFile, "D02M01.BMS");
  EXPECT_EQ(game_Setup.missionFromDisk, 1);
  EXPECT_EQ(game_Setup.loadout[1], 11);
  // Quit ended the run before the close.
  EXPECT_LT(plat::headless::Now(), 30000u);
  EXPECT_EQ(state_GetNext(), nullptr);
  EXPECT_EQ(app_ShutDownFlag, 1);

  // The settings file has every key; no password in the clear.
  const std::string cfg = Read("ks2.cfg");
  for (const char* key : {"video_type", "game_res", "no_anim", "window_size", "music_volume", "gamma", "turbo",
                          "crosshairs", "showgun", "picinpic", "mp_gameport", "mp_vonport", "mp_usealtskport",
                          "login_password", "game_password", "squad_password", "game_name", "phone_number",
                          "internet_address", "mp_service", "mp_gametype", "maxplayers", "dedicated", "com_port",
                          "baud_rate", "max_team_lives", "max_kills", "team_req", "attributes", "startdelay",
                          "destroybuild", "deathmes", "replay", "time_limit", "koth_limit", "timeout", "mp_numteams",
                          "gpsicon", "sp_wind", "showtags", "contest", "map_infrared", "map_iff", "map_AWAC",
                          "preempt_pff", "whichbrowser", "country", "red_password", "blue_password",
                          "yellow_password", "violet_password", "mp_verbose", "von_enabled", "lobby_server"})
    EXPECT_NE(cfg.find(std::string("\n") + key + " "), std::string::npos) << key;
  // The profiles: "Ada" in slot 0.
  const auto profiles = plat::ReadWholeFile("ks2plyrs.sav");
  ASSERT_TRUE(profiles);
  ASSERT_EQ(profiles->size(), 8u + 5 * 1768);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(profiles->data()) + 8 + 4), "Ada");

  // The next start shows "Ada" selected on the profile screen.
  plat::headless::Reset();
  ResetShell();
  g_states.clear();
  EXPECT_EQ(Run("1500 close\n"), 0);
  EXPECT_EQ(g_states, (std::vector<std::string>{"MainMenu", "ChooseSoldier"}));
  plat::headless::Frame last = plat::headless::Recorded().lastFrame;
  ExpectGolden(last.view(), "choose_soldier_ada");
}

// A profile, then the campaign: the first region's first mission, its
// briefing, the start; the demo mission's script wins it, Enter leaves the
// result, and the Post Menu brings the player back to the campaign, where
// the mission shows as won and the next region's missions are open.
TEST_F(ProgramTest, AWonCampaignMissionComesBackToTheCampaignWithTheNextRegionOpen) {
  campaign_Reset();
  const std::string steps = NameAProfileAndGoBack(1000) + Click(3000, 290, 139) + Click(4500, 88, 136) +
                            Key(5000, 13, 13) + Key(6500, 13, 13) + Key(14000, 13, 13) + "20000 close\n";
  EXPECT_EQ(Run(steps), 0);
  for (const auto& box : plat::headless::Recorded().messageBoxes) ADD_FAILURE() << box.caption << ": " << box.text;
  ASSERT_GE(g_states.size(), 9u);
  EXPECT_EQ(std::vector<std::string>(g_states.begin(), g_states.begin() + 9),
            (std::vector<std::string>{"MainMenu", "ChooseSoldier", "MainMenu", "Campaign", "MissionBriefing",
                                      "Pre Menu", "Game Loop", "Post Menu", "Campaign"}));
  EXPECT_STREQ(game_Setup.missionFile, "D03M01.BMS");
  const PlayerProfile* p = profile_Current();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->missionDone[0], 1);
  EXPECT_NE(p->campaignBits[1] & (1 << 9), 0);
  EXPECT_EQ(campaign_Missions[2].open, 1);
  EXPECT_EQ(campaign_Regions[1].open, 1);
  EXPECT_EQ(campaign_MissionIndex, -1);
  // The campaign as the player sees it then: the won mark on the first
  // mission, the next region's button blinking beside the first.
  ExpectGolden(plat::headless::Recorded().lastFrame.view(), "campaign_after_a_win");
}

TEST_F(ProgramTest, ClosingTheWindowOnTheMainMenuEndsTheRunCleanly) {
  EXPECT_EQ(Run(NameAProfileAndGoBack(300) + "4000 close\n"), 0);
  const auto rec = plat::headless::Recorded();
  EXPECT_EQ(rec.windowsOpened, 1);
  EXPECT_FALSE(rec.windowOpen);
  ASSERT_FALSE(rec.titles.empty());
  EXPECT_EQ(rec.titles.front(), "Kestrane 2,  V1.04.19");
  EXPECT_EQ(rec.window.width, 640);
  EXPECT_EQ(rec.window.height, 480);
  for (const auto& box : rec.messageBoxes) ADD_FAILURE() << box.caption << ": " << box.text;
  EXPECT_EQ(g_states, (std::vector<std::string>{"MainMenu", "ChooseSoldier", "MainMenu"}));
  EXPECT_EQ(SysMgr.quit, 1);
  EXPECT_EQ(app_ShutDownFlag, 1);
  EXPECT_EQ(state_GetNext(), nullptr);
  EXPECT_GE(plat::headless::Now(), 4000u);
}

TEST_F(ProgramTest, TheIntroPlaysWithTheWindowHiddenInWindowedMode) {
  // An installed player that notes its command line, a video, a windowed
  // display in the settings.
  {
    std::ofstream player("binkplay.exe");
    player << "#!/bin/sh\necho \"$@\" > played.txt\n";
  }
  ASSERT_EQ(::chmod("binkplay.exe", 0755), 0);
  ASSERT_TRUE(plat::WriteFileAtomic("KS2INTRO.BIK", std::vector<uint8_t>{0}));
  const std::string cfg = "video_type = 0\r\n";
  ASSERT_TRUE(plat::WriteFileAtomic("ks2.cfg", std::vector<uint8_t>(cfg.begin(), cfg.end())));
  EXPECT_EQ(Run("1000 close\n"), 0);
  EXPECT_EQ(Read("played.txt"), "KS2INTRO.BIK /I2/C\n");
  EXPECT_EQ(plat::headless::Recorded().visibility, (std::vector<bool>{false, true}));
}

TEST_F(ProgramTest, TheRollOverSoundIsHeardFromTheMove) {
  // Two runs that differ by one move: onto "Campaign" or onto nothing.
  std::vector<int16_t> audio[2];
  for (int run = 0; run < 2; ++run) {
    plat::headless::Reset();
    ResetShell();
    math_SRand(1);
    plat::headless::SetAudioClock(true);
    // A profile and back, then onto "Campaign" or onto nothing.
    auto script = plat::headless::ParseScript(NameAProfileAndGoBack(300) + "2500 mouse-move " +
                                              (run == 0 ? "290 139" : "500 300") + "\n3500 close\n");
    ASSERT_TRUE(script);
    plat::headless::UseScript(*script);
    EXPECT_EQ(WinMain("KS2.EXE", 1), 0);
    audio[run] = plat::headless::TakeAudio();
  }
  const size_t move = 2 * 22050 * 2500 / 1000;
  ASSERT_GT(audio[0].size(), move + 2 * 22050 / 2);
  ASSERT_GT(audio[1].size(), move + 2 * 22050 / 2);
  EXPECT_TRUE(std::equal(audio[0].begin(), audio[0].begin() + move, audio[1].begin()));
  EXPECT_FALSE(std::equal(audio[0].begin() + move, audio[0].begin() + move + 22050, audio[1].begin() + move));
}

TEST_F(ProgramTest, AMissingMenuOrCursorEndsTheRunWithItsErrorAndTheFailureCode) {
  const struct {
    const char* from;  // null: an empty file
    const char* to;
    const char* error;
  } cases[] = {
      {"MENU = Main,", "MENU = Other,", "Unable to find menu Main in ks2.mnu"},
      {"IMAGE = ImageCurTarg,", "IMAGE = ImageOther,", "Unable to locate mouse image!"},
      {nullptr, nullptr, "Unable to locate mouse image!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from ? c.from : "empty");
    plat::headless::Reset();
    ResetShell();
    // A loose "ks2.mnu" read in place of the archive's ("/D").
    std::string text;
    if (c.from) {
      text = demo::Ks2MenuResourceText();
      text.replace(text.find(c.from), std::strlen(c.from), c.to);
    }
    ASSERT_TRUE(plat::WriteFileAtomic("ks2.mnu", std::vector<uint8_t>(text.begin(), text.end())));
    auto script = plat::headless::ParseScript("5000 close\n");
    ASSERT_TRUE(script);
    plat::headless::UseScript(*script);
    // The fatal error's code survives the window's end, which quits with 0.
    EXPECT_EQ(WinMain("KS2.EXE /D", 1), 1);
    const auto boxes = plat::headless::Recorded().messageBoxes;
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.front().text, c.error);
    EXPECT_LT(plat::headless::Now(), 5000u);
  }
}

TEST_F(ProgramTest, AnIdleMenuWaitsForItsStepsInsteadOfSpinning) {
  EXPECT_EQ(Run(NameAProfileAndGoBack(300) + "11000 close\n"), 0);
  // A runner spinning until its next step asks again every virtual
  // millisecond; one that waits asks only at its steps (every 16 ms).
  const uint64_t perSecond = plat::headless::Recorded().idleSteps * 1000 / plat::headless::Now();
  EXPECT_LT(perSecond, 100u);
  EXPECT_GE(plat::headless::Now(), 11000u);
}

TEST_F(ProgramTest, MainMenuPlaysTheDemoScoreAndClosesItOnTheWayOut) {
  plat::headless::SetAudioClock(true);
  auto script = plat::headless::ParseScript("4000 close\n");
  ASSERT_TRUE(script);
  plat::headless::UseScript(*script);

  EXPECT_EQ(WinMain("KS2.EXE", 1), 0);

  // About four seconds of sound, much of it the score (the stream starts
  // after the first passes, the notes fade in and out, and each bar ends
  // in a rest).
  const auto audio = plat::headless::TakeAudio();
  ASSERT_GT(audio.size(), 2u * 22050 * 3);
  size_t heard = 0;
  for (int16_t s : audio) heard += std::abs(s) > 256;
  EXPECT_GT(heard, audio.size() / 3);
  for (const auto& box : plat::headless::Recorded().messageBoxes) ADD_FAILURE() << box.caption << ": " << box.text;
  // The program's end closed the stream.
  EXPECT_EQ(music_Stream().running, 0);

  // A first start goes on to the profile screen, whose score is heard as
  // notes and rests: in 40 ms pieces of the left side, silent ones between
  // sounding ones, and sounding ones at three pitches or more (zero
  // crossings a piece, in steps of 4: 50 Hz).
  EXPECT_EQ(g_states, (std::vector<std::string>{"MainMenu", "ChooseSoldier"}));
  const size_t piece = 22050 * 40 / 1000;
  std::vector<int> crossings;  // -1: silent
  for (size_t at = 0; at + piece <= audio.size() / 2; at += piece) {
    int peak = 0, count = 0;
    for (size_t f = at; f < at + piece; ++f) {
      peak = std::max(peak, std::abs(int{audio[2 * f]}));
      if (f > at && (audio[2 * f - 2] < 0) != (audio[2 * f] < 0)) ++count;
    }
    crossings.push_back(peak < 64 ? -1 : count);
  }
  int rests = 0;
  std::map<int, int> pitches;  // pieces a pitch
  for (size_t i = 1; i < crossings.size(); ++i) {
    if (crossings[i] >= 0) ++pitches[crossings[i] / 4];
    rests += crossings[i] >= 0 && crossings[i - 1] < 0 &&
             std::any_of(crossings.begin(), crossings.begin() + static_cast<ptrdiff_t>(i) - 1,
                         [](int c) { return c >= 0; });
  }
  EXPECT_GE(rests, 2);
  EXPECT_GE(std::count_if(pitches.begin(), pitches.end(), [](const auto& p) { return p.second >= 3; }), 3);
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
