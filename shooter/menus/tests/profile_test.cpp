// The player profiles: files of every kind written with Python's struct
// module (tools/lib/tests/ks2profile.py), loaded, saved and read back, and
// the results of a mission recorded into the current profile.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "platform/core/tests/run_command.h"
#include "shooter/menus/campaign.h"
#include "shooter/menus/menures.h"
#include "shooter/menus/profile.h"
#include "shooter/menus/settings.h"
#include "shooter/system/diag.h"
#include "shooter/system/tests/sound_user_fixture.h"
#include "shooter/system/texttool.h"
#include "shooter/world/game.h"
#include "tools/lib/demo_ks2_shell.h"
#include "tools/lib/text_writers.h"

namespace ks2 {
namespace {

// The macro is a string literal joined to the path at compile time. The same script writes the
// case files and dumps a saved one.
const std::string kScript = HFKS_SOURCE_DIR "/tools/lib/tests/ks2profile.py";

class ProfileTest : public testing::SoundUserTest {
 protected:
  // The profiles are globals that outlive a test, so they are forgotten first. The default
  // bindings and the menu text must be in place before any profile_Load, which takes missing keys
  // and the first profile's name from them.
  void SetUp() override {
    SoundUserTest::SetUp();
    profile_Forget();
    profile_SetDefaultBindings(demo::Ks2DefaultBindingFile());
    std::vector<demo::StringSection> menu(1);
    menu[0].name = "Menu";
    // The name the first profile gets when the list is started anew or its own name is empty.
    menu[0].keys = {{"CS_DEFAULTNAME", "Recruit"}};
    ASSERT_TRUE(plat::WriteFileAtomic("ks2.bin", demo::BuildStringTable(menu)));
    mnu_MenuTable = texttool_Load("ks2.bin");
  }
  void TearDown() override {
    mnu_MenuTable = nullptr;
    profile_Forget();
    game_Setup = GameSetup{};
    game_Options = GameOptions{};
    campaign_Flag = 0;
    campaign_MissionIndex = -1;
    SoundUserTest::TearDown();
  }
  // A file that cannot be read gives an empty vector and no failure, so tests check the size
  // before they look at bytes inside.
  static std::vector<uint8_t> Read(const std::string& name) {
    return plat::ReadWholeFile(name).value_or(std::vector<uint8_t>{});
  }
  static void Use(const std::string& name) {
    ASSERT_TRUE(plat::WriteFileAtomic("ks2plyrs.sav", Read("cases/" + name))) << name;
  }
  static KeyBinding DefaultBinding(int i) {
    const demo::Ks2Binding& b = demo::kKs2DefaultBindings[i];
    return {b.key, b.mouse, 0};
  }
  static bool SameBinding(const KeyBinding& a, const KeyBinding& b) {
    return a.key == b.key && a.mouseKind == b.mouseKind && a.kept == b.kept;
  }
  // Compares whole records byte by byte with a freshly reset one, so profile_Reset must give every
  // byte the same value each time.
  static bool IsNew(const PlayerProfile& p) {
    PlayerProfile fresh;
    profile_Reset(fresh);
    return std::memcmp(&p, &fresh, sizeof p) == 0;
  }
  // Only the first profile gets a name; the others must equal a reset record.
  static void ExpectStartedAnew() {
    EXPECT_STREQ(profile_List[0].name, "Recruit");
    for (int i = 1; i < kProfiles; ++i) EXPECT_TRUE(IsNew(profile_List[i])) << i;
  }
  // The file left unread stays in place until the first save moves it to
  // `kept` and writes the profiles; later saves move nothing more.
  static void ExpectKeptOnSave(const std::string& file, const std::string& kept) {
    // Loading alone must not move the file; only the save does.
    EXPECT_FALSE(plat::Exists(kept));
    EXPECT_EQ(Read("ks2plyrs.sav"), Read("cases/" + file));
    profile_Save();
    EXPECT_EQ(Read(kept), Read("cases/" + file));
    const std::vector<uint8_t> saved = Read("ks2plyrs.sav");
    ASSERT_EQ(saved.size(), kProfileFileSize);
    // The profiles follow an eight-byte header in the file, laid out just as in memory.
    EXPECT_EQ(std::memcmp(saved.data() + 8, profile_List, sizeof profile_List), 0);
    // If this second save moved the file again, the kept copy would be replaced by the profiles
    // just written.
    profile_Save();
    EXPECT_EQ(Read(kept), Read("cases/" + file));
  }
};

TEST_F(ProfileTest, FilesLoadAsTheirVersionAndMagicSay) {
  if (!plat::testing::HaveCommand("python3")) GTEST_SKIP() << "python3 not installed";
  ASSERT_TRUE(plat::CreateFolder("cases"));
  ASSERT_TRUE(plat::testing::RunCommand("python3 '" + kScript + "' cases cases"));
  // Each row runs in the test body below: load `before` if there is one, put `file` in its place,
  // load again, then check. The checks read the global list and the files on disk.
  const struct {
    const char* before;  // loaded first, to see what a file leaves alone
    const char* file;    // null: no file
    std::function<void()> check;
  } cases[] = {
      {nullptr, "v12.sav",
       [] {
         EXPECT_STREQ(profile_List[3].name, "Cy");
         EXPECT_EQ(profile_List[4].flag, 24);
         EXPECT_EQ(profile_List[4].kept644, -7);
         EXPECT_EQ(settings_Values.selected_profile, 0);
         // Written back byte for byte.
         profile_Save();
         EXPECT_EQ(Read("ks2plyrs.sav"), Read("cases/v12.sav"));
         const auto python = plat::testing::RunCommand("python3 '" + kScript + "' dump ks2plyrs.sav");
         ASSERT_TRUE(python);
         // Read back by the Python script, so the saved bytes are judged by a second reader and
         // not by the loader under test.
         EXPECT_NE(python->find("p4.kept1500 0c0d0e0f"), std::string::npos);
       }},
      {nullptr, "v10.sav",
       [] {
         for (const PlayerProfile& p : profile_List) {
           // Nothing is loaded before this file, and every profile must come out with these voice
           // values and the default bindings.
           EXPECT_EQ(p.voiceFullDuplex, 1);
           EXPECT_EQ(p.voiceGain, 127);
           for (int i = 0; i < kProfileBindings; ++i)
             EXPECT_TRUE(SameBinding(p.bindings[i], DefaultBinding(i))) << i;
         }
       }},
      {"v12.sav", "badmagic.sav",
       [] {
         // The names from v12.sav were in memory a moment ago and must be gone after the failed
         // load.
         ExpectStartedAnew();
         ExpectKeptOnSave("badmagic.sav", "ks2plyrs.sav.bad");
       }},
      {"v12.sav", "flipped.sav",
       [] {
         ExpectStartedAnew();
         ExpectKeptOnSave("flipped.sav", "ks2plyrs.sav.bad");
       }},
      {"v12.sav", "tiny.sav",
       [] {
         ExpectStartedAnew();
         ExpectKeptOnSave("tiny.sav", "ks2plyrs.sav.bad");
       }},
      {"v12.sav", nullptr,
       [] {
         ExpectStartedAnew();
         profile_Save();
         // With no file there was nothing to keep, so the save must not leave a kept copy.
         EXPECT_FALSE(plat::Exists("ks2plyrs.sav.bad"));
       }},
      {"noname.sav", "short.sav",
       [] {
         EXPECT_STREQ(profile_List[0].name, "Ada");
         EXPECT_STREQ(profile_List[1].name, "Bo");
         EXPECT_EQ(profile_List[1].face, 1);
         // The third record is cut short: it and the rest stay as the
         // previous file left them.
         EXPECT_EQ(profile_List[2].flag, 0);
         EXPECT_STREQ(profile_List[3].name, "");
         EXPECT_EQ(profile_List[4].mpKills, 0);
         ExpectKeptOnSave("short.sav", "ks2plyrs.sav.bad");
       }},
      {nullptr, "noname.sav",
       [] {
         EXPECT_STREQ(profile_List[0].name, "Recruit");
         EXPECT_EQ(settings_Values.selected_profile, 0);
         EXPECT_EQ(profile_Current(), &profile_List[0]);
       }},
      {"v12.sav", "v13.sav",
       [] {
         // Left unread, and kept beside before the first save over it.
         EXPECT_STREQ(profile_List[0].name, "Ada");
         std::strcpy(profile_List[0].name, "Eve");
         ExpectKeptOnSave("v13.sav", "ks2plyrs.sav.v13");
         const std::vector<uint8_t> saved = Read("ks2plyrs.sav");
         ASSERT_EQ(saved.size(), kProfileFileSize);
         // Byte 4 of the header is the version: the save writes 12, not the 13 of the file it
         // replaced.
         EXPECT_EQ(saved[4], 12);
         // Eight bytes of header and four into the first record put the name at byte 12.
         EXPECT_STREQ(reinterpret_cast<const char*>(saved.data()) + 12, "Eve");
       }},
      {nullptr, "bad.sav",
       [] {
         const PlayerProfile& p = profile_List[0];
         EXPECT_STREQ(p.name, "SixteenLetters!");
         EXPECT_EQ(std::strlen(p.chatMacros[0]), 39u);
         EXPECT_EQ(p.face, 0);
         EXPECT_EQ(p.flag, 0);
         // The loadout comes back as this full set, beside a face and flag of 0.
         EXPECT_EQ(std::vector<int32_t>(p.loadout, p.loadout + 5), (std::vector<int32_t>{5, 10, 21, 1, 26}));
         EXPECT_EQ(p.bindings[3].key, DefaultBinding(3).key);
         // Key and mouse kind are treated apart: binding 3 has its default key, yet its mouse kind
         // is 9.
         EXPECT_EQ(p.bindings[3].mouseKind, 9);
         EXPECT_EQ(p.bindings[4].key, DefaultBinding(4).key);
         EXPECT_EQ(settings_Values.selected_profile, 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.before ? c.before : "-") + " then " + (c.file ? c.file : "no file"));
    // Forgotten once for each row and not between its two loads, since the second load is tested
    // on what the first left in memory.
    profile_Forget();
    plat::DeleteFile("ks2plyrs.sav");
    plat::DeleteFile("ks2plyrs.sav.v13");
    plat::DeleteFile("ks2plyrs.sav.bad");
    if (c.before) {
      Use(c.before);
      profile_Load();
    }
    // Needed for the row without a file, where the second load must find nothing.
    plat::DeleteFile("ks2plyrs.sav");
    if (c.file) Use(c.file);
    profile_Load();
    c.check();
  }
}

TEST_F(ProfileTest, ProfilesAreNeverWrittenBeforeTheyWereLoaded) {
  ASSERT_TRUE(plat::WriteFileAtomic("ks2plyrs.sav", std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
  // Without a load before it, the save must do nothing and leave the four bytes alone. After a
  // load, even one that could not read them, it writes a full file.
  profile_Save();
  EXPECT_EQ(Read("ks2plyrs.sav"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
  profile_Load();
  profile_Save();
  EXPECT_EQ(Read("ks2plyrs.sav").size(), kProfileFileSize);
}

TEST_F(ProfileTest, EveryUnreadFileIsKeptUnderAFreeNameAndSaidOnce) {
  log_Enable(1);
  // The contents hold no zero byte, so strlen gives their full length. The second has 13 where the
  // version stands but is only five bytes long, so it is kept as bad and not as v13.
  const struct {
    const char* content;  // null: a folder stands in the file's place
    const char* kept;
  } cases[] = {{"keep", "ks2plyrs.sav.bad"}, {"FPBC\x0d", "ks2plyrs.sav.bad2"}, {nullptr, "ks2plyrs.sav.bad3"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kept);
    // The kept files of earlier rounds are left in place on purpose, so each round has to find the
    // next free name: bad, bad2, then bad3.
    profile_Forget();
    plat::DeleteFile("ks2plyrs.sav");
    if (c.content)
      ASSERT_TRUE(plat::WriteFileAtomic("ks2plyrs.sav", std::vector<uint8_t>(c.content, c.content + std::strlen(c.content))));
    else
      ASSERT_TRUE(plat::CreateFolder("ks2plyrs.sav"));
    profile_Load();
    profile_Save();
    // A second save must neither move a file nor log another line.
    profile_Save();
    if (c.content)
      EXPECT_EQ(Read(c.kept), std::vector<uint8_t>(c.content, c.content + std::strlen(c.content)));
    else
      EXPECT_TRUE(plat::IsFolder(c.kept));
    EXPECT_EQ(Read("ks2plyrs.sav").size(), kProfileFileSize);
  }
  // The earlier kept files are as they were.
  EXPECT_EQ(Read("ks2plyrs.sav.bad"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
  std::ifstream log("errorlog.txt");
  std::vector<std::string> lines;
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  // Switched off before the assertions, so that a failing one cannot leave the log on for later
  // tests.
  log_Enable(0);
  // One line for each of the three rounds, though each saved twice.
  ASSERT_EQ(lines.size(), 3u);
  // The message starts after a 17-character prefix on the log line.
  EXPECT_EQ(lines[1].find("ks2plyrs.sav could not be read; it is kept as ks2plyrs.sav.bad2"), 17u) << lines[1];
}

TEST_F(ProfileTest, AMissionsResultsGoIntoTheCurrentProfile) {
  // Team wins go up for types 2 and 5 when the own team is the winner and not 0. A win outside the
  // network counts as completed, but the mission's own flag also needs the campaign and an index
  // inside the list.
  const struct {
    int32_t network, gameType, ownTeam, winningTeam, campaign, mission;
    int32_t teamWins, completed, done;  // done: the mission's completed flag afterwards
  } cases[] = {
      {1, 0, 1, 1, 0, -1, 0, 0, 0},   // a cooperative win is no team game won
      {1, 2, 2, 2, 0, -1, 1, 0, 0},   {1, 4, 1, 2, 0, -1, 0, 0, 0}, {1, 5, 3, 3, 0, -1, 1, 0, 0},
      {1, 3, 1, 1, 0, -1, 0, 0, 0},   {0, 0, 1, 1, 1, 4, 0, 1, 1},  // a campaign win
      {1, 2, 0, 0, 0, -1, 0, 0, 0},   // left before the result: no team, no winner, no win
      {0, 0, 1, 2, 1, 4, 0, 0, 0},    // lost
      {0, 0, 1, 1, 0, 4, 0, 1, 0},    // won outside the campaign
      {0, 0, 1, 1, 1, 30, 0, 1, 0},   // no such mission in the list
  };
  for (const auto& c : cases) {
    profile_Forget();
    plat::DeleteFile("ks2plyrs.sav");
    // No file is there, so the counters start at zero and the expected numbers are totals.
    profile_Load();
    PlayerProfile& p = *profile_Current();
    // Selects the slot that takes the campaign bits, so 0x1234 must turn up in campaignBits[2].
    p.campaign = 2;
    game_Setup.networkGame = c.network;
    game_Setup.gameType = c.gameType;
    game_Setup.campaignBits = 0x1234;
    game_Options.defaultZoom = 2;
    campaign_Flag = c.campaign;
    campaign_MissionIndex = c.mission;
    MissionStats stats{};
    stats.ownTeam = c.ownTeam;
    stats.winningTeam = c.winningTeam;
    profile_RecordMission(stats);
    SCOPED_TRACE(std::to_string(c.network) + " type " + std::to_string(c.gameType) + " mission " +
                 std::to_string(c.mission));
    EXPECT_EQ(p.mpTeamWins, c.teamWins);
    EXPECT_EQ(p.missionsCompleted, c.completed);
    // Missions -1 and 30 lie outside the array, so they are compared as 0 and never used as an
    // index.
    EXPECT_EQ(c.mission >= 0 && c.mission < kProfileMissions ? p.missionDone[c.mission] : 0, c.done);
    EXPECT_EQ(p.campaignBits[2], 0x1234);
    EXPECT_EQ(p.scopeZoom, 2);
    // The test makes no save of its own; recording the mission has to write the file.
    const std::vector<uint8_t> saved = Read("ks2plyrs.sav");
    ASSERT_EQ(saved.size(), kProfileFileSize);
    EXPECT_EQ(std::memcmp(saved.data() + 8, &profile_List[0], kProfileSize), 0);
  }
}

}  // namespace
}  // namespace ks2
