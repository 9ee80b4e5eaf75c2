// The settings file: lines as a user or an older program wrote them, the
// written file read back, sealed passwords, and the hand-over into the game
// set-up and the game server's settings record.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "platform/core/paths.h"
#include "platform/core/settings_store.h"
#include "shooter/menus/menures.h"
#include "shooter/menus/profile.h"
#include "shooter/menus/settings.h"
#include "shooter/net/server.h"
#include "shooter/system/tests/sound_user_fixture.h"
#include "shooter/system/texttool.h"
#include "shooter/world/game.h"
#include "tools/lib/text_writers.h"

namespace ks2 {
namespace {

// Exercises the path of the settings: text in ks2.cfg is loaded into the global settings_Values,
// saved back with its passwords sealed under ks2.key, and copied by settings_ToGame into
// game_Setup, game_Options and server_Options. settings_FromGame carries values the other way.
// These records are globals that outlive a test, so the fixture puts the config folder under the
// test's own directory and clears the game-side globals afterwards. The tests call settings_Load
// before they touch settings_Values, so each starts from a known state.
class SettingsTest : public testing::SoundUserTest {
 protected:
  void SetUp() override {
    // The base fixture goes first because the next line builds on tmp_.
    SoundUserTest::SetUp();
    plat::SetConfigFolderForTests(tmp_ / "config");
    profile_Forget();
  }
  void TearDown() override {
    plat::SetConfigFolderForTests("");
    settings_CampaignTable = nullptr;
    // The hand-over test points this global at a table it loaded. Clearing it keeps later tests
    // from taking titles out of that table.
    mnu_BriefingTable = nullptr;
    game_Setup = GameSetup{};
    game_Options = GameOptions{};
    SoundUserTest::TearDown();
  }
  // Returns void because ASSERT_TRUE needs that. A failed write ends this helper but not the
  // calling test, which goes on with whatever file is there.
  static void WriteCfg(const std::string& text) {
    ASSERT_TRUE(plat::WriteFileAtomic("ks2.cfg", std::vector<uint8_t>(text.begin(), text.end())));
  }
  // A missing file and an empty one both give an empty string, so callers can't tell them apart.
  static std::string ReadCfg() {
    const auto bytes = plat::ReadWholeFile("ks2.cfg");
    return bytes ? std::string(bytes->begin(), bytes->end()) : "";
  }
};

// Each row is the one setting in its file, and the expected number is either the parsed value or
// the default left after a rejected one. For example, maxplayers 12 is taken while 40 and -2 both
// leave 16.
TEST_F(SettingsTest, LinesAreReadAsWrittenAndValuesThatIndexATableKeepTheirDefaults) {
  const Settings& s = settings_Values;
  const struct {
    const char* line;
    // The 64-bit result holds both int32 limits that the overflowing rows clamp to. Text rows
    // compare inside the lambda and return 1 for a match.
    std::function<int64_t()> value;
    int64_t want;
  } cases[] = {
      {"maxplayers = 40", [&] { return s.maxplayers; }, 16},
      {"maxplayers = -2", [&] { return s.maxplayers; }, 16},
      {"maxplayers = 12", [&] { return s.maxplayers; }, 12},
      {"video_type=0", [&] { return s.video_type; }, 1},
      {"MAP_awac = 0", [&] { return s.map_AWAC; }, 0},
      {"// video_type = 0", [&] { return s.video_type; }, 1},
      {"video_type = 5", [&] { return s.video_type; }, 1},
      {"video_type\t=\t0", [&] { return s.video_type; }, 0},
      {"game_res = 0", [&] { return s.game_res; }, 4},
      {"game_res = 7", [&] { return s.game_res; }, 7},
      {"mp_gametype = 9", [&] { return s.mp_gametype; }, 0},
      {"mp_gametype = 8", [&] { return s.mp_gametype; }, 8},
      {"team_req = -1", [&] { return s.team_req; }, 1},
      {"replay = 3", [&] { return s.replay; }, 0},
      {"gpsicon = 3", [&] { return s.gpsicon; }, 1},
      {"sp_wind = -4", [&] { return s.sp_wind; }, 0},
      {"mp_service = 9", [&] { return s.mp_service; }, 9},
      {"mp_numteams = 3", [&] { return s.mp_numteams; }, 3},
      {"time_limit = +45min", [&] { return s.time_limit; }, 45},
      {"koth_limit = x5", [&] { return s.koth_limit; }, 0},
      {"timeout = 99999999999", [&] { return s.timeout; }, INT32_MAX},
      {"attributes = -99999999999", [&] { return s.attributes; }, INT32_MIN},
      {"dual_cpu = 0", [&] { return s.dual_cpu; }, 0},
      {"unknown_key = 3", [&] { return s.video_type; }, 1},
      {"video_type =", [&] { return s.video_type; }, 1},
      {"game_name = \"Red Dawn, at 5\"", [&] { return std::string(s.game_name) == "Red Dawn, at 5"; }, 1},
      {"country = \"ABCDE\"", [&] { return std::string(s.country) == "ABC"; }, 1},
      {"game_password = \"plain old\"", [&] { return std::string(s.game_password) == "plain old"; }, 1},
      {"game_password = \"$prot1$bm90IHNlYWxlZA==\"", [&] { return s.game_password[0]; }, 0},
      {"internet_address = \"\"", [&] { return s.internet_address[0]; }, 0},
      {"lobby_server = \"lobby.example:28900\"", [&] { return std::string(s.lobby_server) == "lobby.example:28900"; },
       1},
      {"von_enabled = 0", [&] { return s.von_enabled; }, 0},
  };
  // A load also has to put back keys its file lacks: the tab-separated row sets video_type to 0,
  // and the later unknown_key row expects 1 again.
  for (const auto& c : cases) {
    WriteCfg(std::string("// DISPLAY\r\n") + c.line + "\r\n");
    settings_Load();
    EXPECT_EQ(c.value(), c.want) << c.line;
  }
  // Without a file: the defaults, the internet address among them.
  ASSERT_TRUE(plat::DeleteFile("ks2.cfg"));
  settings_Load();
  EXPECT_STREQ(s.internet_address, "0.0.0.0");
  EXPECT_EQ(s.von_enabled, 1);
  EXPECT_EQ(s.detail_level, 5);
  EXPECT_EQ(s.view_values[1], 1);
}

TEST_F(SettingsTest, SavingAndLoadingReproducesEveryValueButDualCpuAndNoPasswordIsWrittenInTheClear) {
  // Every key of the written file gets a value of its own: within the
  // tables' ranges for the keys that index one.
  settings_Load();
  // The text of the defaults serves as the list of keys, so a key added to the writer is covered
  // here without a second list.
  const std::string defaults = settings_Text();
  // The writer leaves dual_cpu out, so the loop below can't find it. It is added by hand with 0,
  // which differs from its default of 1.
  std::string input = "dual_cpu = 0\r\n";
  std::vector<std::string> secrets;
  int n = 0;
  for (size_t at = 0, end; (end = defaults.find("\r\n", at)) != std::string::npos; at = end + 2) {
    const std::string line = defaults.substr(at, end - at);
    const size_t equals = line.find(" = ");
    if (line.empty() || line[0] == '/' || equals == std::string::npos) continue;
    // Names are padded with spaces to line up the equals signs, so the key ends at the first space
    // and not at the " = " found above.
    const std::string key = line.substr(0, line.find(' '));
    ++n;
    if (line.find('"') != std::string::npos) {
      // country keeps three characters, so a longer text would be cut and fail the later
      // comparison. The space in the other texts checks that quoted values survive whole.
      std::string text = key == "country" ? "NZL" : "t" + std::to_string(n) + " x";
      // The running number makes every password distinct, for example pw7Secret for the seventh
      // key, so a search of the written file can tell which one leaked.
      if (key.find("password") != std::string::npos) secrets.push_back(text = "pw" + std::to_string(n) + "Secret");
      input += key + " = \"" + text + "\"\r\n";
    } else {
      // These keys fall back to their defaults when out of range, so 100 + n would test nothing.
      // The value 2 differs from the default of each of them.
      const bool ranged = key == "video_type" || key == "game_res" || key == "mp_gametype" || key == "team_req" ||
                          key == "replay" || key == "gpsicon" || key == "sp_wind";
      input += key + " = " + std::to_string(ranged ? 2 : key == "maxplayers" ? 9 : 100 + n) + "\r\n";
    }
  }
  EXPECT_EQ(n, 54);  // the table's 52 lines, von_enabled and lobby_server
  EXPECT_EQ(secrets.size(), 7u);
  WriteCfg(input);
  settings_Load();
  // A copy, not a reference, because the second load overwrites settings_Values.
  const Settings before = settings_Values;
  EXPECT_EQ(before.dual_cpu, 0);
  EXPECT_EQ(before.game_res, 2);
  EXPECT_STREQ(before.violet_password, secrets.back().c_str());
  ASSERT_EQ(settings_Save(), 1);

  const std::string written = ReadCfg();
  // The 22 characters are 10 for the heading, 2 for the line end and 10 for video_type.
  EXPECT_EQ(written.substr(0, 22), "// DISPLAY\r\nvideo_type");
  EXPECT_NE(written.find("\r\nmap_AWAC         = "), std::string::npos);
  EXPECT_NE(written.find("\r\nlobby_server     = \"t"), std::string::npos);
  EXPECT_EQ(written.find("dual_cpu"), std::string::npos);
  for (const std::string& secret : secrets) EXPECT_EQ(written.find(secret), std::string::npos) << secret;
  EXPECT_NE(written.find("squad_password   = \"$prot1$"), std::string::npos);
  struct stat key {};
  ASSERT_EQ(::stat((tmp_ / "config/ks2.key").c_str(), &key), 0);
  // The mask drops the file type bits from st_mode. What remains must be read and write for the
  // owner and nothing for group or others.
  EXPECT_EQ(key.st_mode & 0777, 0600u);

  settings_Load();
  Settings after = settings_Values;
  EXPECT_EQ(after.dual_cpu, 1);
  // The reload brought dual_cpu back to 1 because the file doesn't carry it. Levelling it leaves
  // the comparison to the values that are stored.
  after.dual_cpu = before.dual_cpu;
  // Compares raw bytes, so whatever lies behind the end of a string counts too: loading must leave
  // the buffers identical, not just equal as text.
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

TEST_F(SettingsTest, APasswordSealedUnderAnotherKeyReadsEmpty) {
  settings_Load();
  std::strcpy(settings_Values.login_password, "hunter2");
  std::strcpy(settings_Values.game_name, "Open game");
  ASSERT_EQ(settings_Save(), 1);
  // Reading back with the right key first shows that the empty results further down come from the
  // changed key.
  settings_Load();
  EXPECT_STREQ(settings_Values.login_password, "hunter2");
  // Another user's key (or a lost one): the value cannot be opened.
  const std::vector<uint8_t> other(32, 0x5A);
  ASSERT_TRUE(plat::WriteFileAtomic(tmp_ / "config/ks2.key", other));
  settings_Load();
  EXPECT_STREQ(settings_Values.login_password, "");
  // An unreadable password costs that field alone; plain values in the same file still load.
  EXPECT_STREQ(settings_Values.game_name, "Open game");
  ASSERT_TRUE(plat::DeleteFile(tmp_ / "config/ks2.key"));
  settings_Load();
  EXPECT_STREQ(settings_Values.login_password, "");
  // Loading with the key gone must not create a new one.
  EXPECT_FALSE(plat::Exists(tmp_ / "config/ks2.key"));
}

TEST_F(SettingsTest, TheGameAndTheServerTakeTheSettingsAndTheCurrentProfile) {
  settings_Load();
  Settings& s = settings_Values;
  s.maxplayers = 16;
  s.dedicated = 1;
  s.max_kills = 33;
  s.replay = 2;
  s.sp_wind = 2;
  std::strcpy(s.squad_password, "squadsecret1234");
  std::strcpy(s.blue_password, "bluepassword");
  std::strcpy(s.violet_password, "v");
  std::strcpy(s.game_name, "A game name of thirty-one chars");
  std::strcpy(s.country, "NZL");
  profile_Load();
  PlayerProfile& p = *profile_Current();
  std::strcpy(p.name, "Ada");
  p.face = 12;
  p.campaign = 2;
  // Index 2 matches the campaign chosen above, so 0x55 reaches the game only if the current
  // campaign picks the entry.
  p.campaignBits[2] = 0x55;
  p.scopeSensitivity = 10;
  p.ambientLevel = 77;
  p.scopeZoom = 3;
  std::strcpy(p.chatMacros[9], "Move out");
  for (int i = 0; i < 5; ++i) p.loadout[i] = 40 + i;
  std::vector<demo::StringSection> brief(1);
  brief[0].name = "TITLE";
  // The key is the mission file name without .BMS, and the title is the text up to the first line
  // break.
  brief[0].keys = {{"D01M01", "Night Drop\r\nsecond line"}};
  ASSERT_TRUE(plat::WriteFileAtomic("ks2brief.bin", demo::BuildStringTable(brief)));
  mnu_BriefingTable = texttool_Load("ks2brief.bin");
  ASSERT_NE(mnu_BriefingTable, nullptr);

  // With maxplayers at 16 and dedicated set, game type 2 gives 17, one more than the setting,
  // while type 0 gives 8. A mission without a table entry, or named without its extension, shows
  // its file name as the title.
  const struct {
    int32_t gameType;
    const char* mission;
    int32_t limit;
    const char* title;
  } cases[] = {{0, "D01M01.BMS", 8, "Night Drop"}, {2, "D09M09.BMS", 17, "D09M09.BMS"}, {0, "D01M01", 8, "D01M01"}};
  for (const auto& c : cases) {
    game_Setup = GameSetup{};
    game_Setup.gameType = c.gameType;
    std::strcpy(game_Setup.missionFile, c.mission);
    settings_ToGame();
    EXPECT_EQ(game_Setup.playerLimit, c.limit) << c.gameType;
    EXPECT_STREQ(game_Options.missionTitle, c.title) << c.mission;
  }
  // The host's time limit reaches the mission's clock; "INFINITE" is none.
  const int32_t keptLimit = s.time_limit;
  // 99 is the last limit passed on as minutes. 100 reaches the mission as 0, yet the server record
  // keeps the 100.
  for (const auto& [limit, minutes] : {std::pair{30, 30}, {0, 0}, {99, 99}, {100, 0}}) {
    s.time_limit = limit;
    settings_ToGame();
    EXPECT_EQ(game_Setup.timeLimit, minutes) << limit;
    EXPECT_EQ(server_Options.timeLimit, limit);
  }
  s.time_limit = keptLimit;
  // Hands over once more so the checks below see the restored limit. The set-up still holds game
  // type 0 from the last case above.
  settings_ToGame();
  EXPECT_STREQ(game_Setup.playerName, "Ada");
  EXPECT_EQ(game_Setup.appearance, 2);
  EXPECT_EQ(game_Setup.altModel, 1);
  EXPECT_EQ(game_Setup.campaignBits, 0x55);
  EXPECT_EQ(game_Setup.loadout[4], 44);
  EXPECT_EQ(game_Options.scopeSensitivity, 138);
  EXPECT_EQ(game_Options.ambientLevel, 77);
  EXPECT_EQ(game_Options.defaultZoom, 3);
  EXPECT_STREQ(game_Options.chatMacros[9], "Move out");

  // The game server's own record: read back through it.
  const ServerOptions& o = server_Options;
  // The record keeps the full 16 even though playerLimit is 8 for this game type.
  EXPECT_EQ(o.maxPlayers, 16);
  EXPECT_EQ(o.dedicated, 1);
  EXPECT_EQ(o.maxKills, 33);
  EXPECT_EQ(o.replay, 2);
  EXPECT_EQ(o.spWind, 2);
  EXPECT_EQ(game_Setup.weatherChoice, 2);
  EXPECT_EQ(game_Setup.hostWeatherChoice, 2);
  EXPECT_STREQ(o.squadPassword, "squadsecret1234");
  EXPECT_STREQ(o.gameName, "A game name of thirty-one chars");
  EXPECT_STREQ(o.lobbyName, o.gameName);
  EXPECT_STREQ(o.country, "NZL");
  EXPECT_STREQ(o.teamPasswords[4], "v");
  // A team password keeps the 11 characters a joining player's record
  // carries, so a long one still matches what the player typed.
  for (const char* password : {s.squad_password, s.blue_password}) {
    // Zero filling ends the text after the 11 copied bytes: squadsecret1234 becomes squadsecret,
    // and bluepassword becomes bluepasswor.
    uint8_t record[kJoinInfoSize] = {};
    std::memcpy(record, password, 11);
    JoinInfo join{};
    ASSERT_TRUE(ParseJoinInfo(record, join));
    // Comparing pointers is enough here, as both loop values point into s; it selects slot 0 for
    // the squad and slot 1 for blue.
    EXPECT_STREQ(o.teamPasswords[password == s.squad_password ? 0 : 1], join.squadPassword) << password;
  }

  // After the mission the game's values come back.
  game_Options.gameRes = 6;
  server_Options.timeLimit = 12;
  settings_KeepDisplay(0, 3);
  settings_FromGame();
  EXPECT_EQ(s.video_type, 0);
  EXPECT_EQ(s.game_res, 3);
  EXPECT_EQ(s.time_limit, 12);
}

// Whenever a default, a key or the layout of the written text changes, the seed file has to be
// renewed with it, since the comparison is byte for byte, line ends included.
TEST_F(SettingsTest, TheFuzzSeedIsTheWrittenDefaults) {
  settings_Load();
  const auto seed = plat::ReadWholeFile(HFKS_SOURCE_DIR "/fuzz/corpus/ks2_cfg/defaults.cfg");
  ASSERT_TRUE(seed);
  EXPECT_EQ(std::string(seed->begin(), seed->end()), settings_Text());
}

}  // namespace
}  // namespace ks2
