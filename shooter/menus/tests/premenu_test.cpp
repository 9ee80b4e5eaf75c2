// The Pre Menu and the Post Menu: the key bindings into the command table,
// the join record, the host's start and its errors, the wait for the join
// verdict with its Escape and its time limit, and the Post Menu's routing,
// with the network and the menus' start behind recording fakes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "shooter/menus/campaign.h"
#include "shooter/menus/joinmultiplayer.h"
#include "shooter/menus/mainmenu.h"
#include "shooter/menus/premenu.h"
#include "shooter/menus/profile.h"
#include "shooter/menus/settings.h"
#include "shooter/menus/quickmission.h"
#include "shooter/menus/skyrook.h"
#include "shooter/net/framing.h"
#include "shooter/net/server.h"
#include "shooter/render/commands.h"
#include "shooter/system/input.h"
#include "shooter/system/state.h"
#include "shooter/system/tests/sound_user_fixture.h"
#include "shooter/system/texttool.h"
#include "shooter/world/game.h"
#include "tools/lib/demo_ks2_files.h"

namespace ks2 {
namespace {

using namespace ks2::testing;

constexpr int kEscapeKey = 27;

// The fakes below capture nothing, so what they answer and what they record has to live in a
// global. A test sets the answers before it calls into the menus and reads the calls and errors
// afterwards. The defaults let a host start go through without an error.
struct Seen {
  std::vector<std::string> calls;
  std::vector<std::string> errors;
  int openAnswer = 1, hostAnswer = 0, createAnswer = 0, joinAnswer = 0;
  int32_t verdict = 0;
  // The fake clock stands still unless a test adds to it, so the time limit is tried without
  // waiting.
  uint32_t now = 1000;
  // Starts at -1, so that a host call that was never made differs from one made with zero players.
  int hostMaxPlayers = -1;
  std::string hostPassword;
  std::vector<uint8_t> joinInfo;
} g_seen;

// The lambdas fill the members of PreMenuServices by position, so they must stay in the order of
// its declaration. Several only return a fixed 0 or a null and leave no trace in g_seen.
const PreMenuServices kFakes{
    [](int type, const char*, const SerialSettings*, const char*, int) {
      g_seen.calls.push_back("open " + std::to_string(type));
      return g_seen.openAnswer;
    },
    [](int type, const char*, const SerialSettings*, const char*, int, int) {
      g_seen.calls.push_back("com open " + std::to_string(type));
      return 1;
    },
    [](const char*, int, int maxPlayers, const char* password, int32_t, int32_t, int32_t, int32_t) {
      g_seen.calls.push_back("host");
      g_seen.hostMaxPlayers = maxPlayers;
      g_seen.hostPassword = password;
      return g_seen.hostAnswer;
    },
    [](const char* name, int isServer, const uint8_t* data, size_t length) {
      g_seen.calls.push_back(std::string("create ") + name + " " + std::to_string(isServer));
      // Copied here, because the test looks at the record only after pre_StartHost has returned.
      g_seen.joinInfo.assign(data, data + length);
      return g_seen.createAnswer;
    },
    [] {
      g_seen.calls.push_back("close session");
      return 0;
    },
    [] { return 0; },
    [](SessionNode*, const char*) { return g_seen.joinAnswer; },
    [] { return 0; },
    [](int32_t value) { g_seen.calls.push_back("join request " + std::to_string(value)); },
    [] { return g_seen.verdict; },
    [] { return g_seen.now; },
    [] { return 0; },
    [](const char* text) { g_seen.errors.push_back(text); },
    [] {
      g_seen.calls.push_back("menus");
      return 1;
    },
    []() -> uint32_t* { return nullptr; },
    [] { g_seen.calls.push_back("next map"); },
};

class PreMenuTest : public SoundUserTest {
 protected:
  void SetUp() override {
    SoundUserTest::SetUp();
    file_SetPreferDisk(1);
    for (const demo::PffFile& f : demo::Ks2StringTables()) ASSERT_TRUE(plat::WriteFileAtomic(f.name, f.data));
    // The load has to follow the writing of the string tables, as it reads one of the files just
    // written.
    texttool_ErrorTable = texttool_Load("ks2error.bin");
    ASSERT_NE(texttool_ErrorTable, nullptr);
    kbd_Init();
    // Drops key events left from an earlier test, as a stray Escape would end a wait for the
    // verdict.
    kbd_FlushEvents();
    g_seen = Seen{};
    pre_Services = kFakes;
    settings_Values = Settings{};
    settings_Values.maxplayers = 16;
    game_Setup = GameSetup{};
    pre_State = PreMenuData{};
    state_SetNext(nullptr);
    // The bindings test rewrites this global table, so its bytes are saved here and put back in
    // TearDown.
    std::memcpy(savedCommands_.data(), CommandTable, sizeof CommandTable);
  }
  void TearDown() override {
    std::memcpy(CommandTable, savedCommands_.data(), sizeof CommandTable);
    pre_Services = pre_DefaultServices();
    texttool_ErrorTable = nullptr;
    state_SetNext(nullptr);
    file_SetPreferDisk(0);
    SoundUserTest::TearDown();
  }
  // A missing section, key or text gives an empty string, not a failure, so a caller must also
  // check that the message it compares with is not empty.
  static std::string Text(const char* section, const char* key) {
    const TexttoolEntry* e = texttool_FindString(texttool_ErrorTable, section, key);
    return e && e->text ? e->text : "";
  }
  // A network join waiting for the verdict on connection type `type`.
  static void WaitingForVerdict(int type) {
    game_Setup.networkGame = 1;
    game_Setup.localPlayer = 1;
    game_Setup.connectionType = type;
    pre_State.step = kPreWaitVerdict;
    // Taken from the fake clock, so g_seen must be reset before this is called, not after.
    pre_State.waitStart = g_seen.now;
  }
  std::array<uint8_t, sizeof CommandTable> savedCommands_;
};

TEST_F(PreMenuTest, BindingsSetTheCommandRowsKeysAndMouseMasks) {
  CommandTable_Arrange();
  PlayerProfile p{};
  // Gives -1 for an unknown name, which the ASSERT_GE below stops before it is used as an index.
  auto index = [](const char* name) {
    for (int i = 0; i < kProfileBindings; ++i)
      if (std::strcmp(kProfileBindingNames[i], name) == 0) return i;
    return -1;
  };
  // Each row holds the key and mouse kind put into the profile and the mouse mask expected in the
  // command row: kinds 1, 2 and 3 become masks 1, 2 and 16, while 0 and 4 give no mask.
  const struct {
    const char* command;
    int32_t key, mouse;
    int16_t mask;
  } cases[] = {
      {"slide_left", 65, 1, 1}, {"slide_right", 68, 2, 2}, {"move_forward", 87, 3, 16},
      {"move_back", 83, 4, 0},  {"Prone", 0, 0, 0},       {"attack_1", 0, 1, 1},
  };
  for (const auto& c : cases) {
    ASSERT_GE(index(c.command), 0) << c.command;
    p.bindings[index(c.command)] = {c.key, c.mouse, 0};
  }
  // Both rows get a key beforehand, to show that a binding with key 0 clears the old key and does
  // not leave it standing.
  CommandTable[CommandTable_Find("Prone")].key = 90;
  CommandTable[CommandTable_Find("attack_2")].key = 33;
  pre_ApplyKeyBindings(p);
  for (const auto& c : cases) {
    const CommandRow& row = CommandTable[CommandTable_Find(c.command)];
    EXPECT_EQ(row.key, c.key) << c.command;
    EXPECT_EQ(row.mouseMask, c.mask) << c.command;
  }
  // attack_2 follows binding 8; the binding without a row is passed over.
  const CommandRow& attack2 = CommandTable[CommandTable_Find("attack_2")];
  // The profile gives attack_1 key 0 and mouse kind 1, so attack_2 loses its 33 and takes mask 1.
  EXPECT_EQ(attack2.key, 0);
  EXPECT_EQ(attack2.mouseMask, 1);
  EXPECT_STREQ(kProfileBindingNames[8], "attack_1");
  EXPECT_EQ(CommandTable_Find(kProfileBindingNames[44]), -1);
}

TEST_F(PreMenuTest, TheJoinRecordAndThePositionInterval) {
  // Fifteen letters are more than the twelve bytes of text in the record hold: A to K stay,
  // followed by a zero.
  std::snprintf(settings_Values.squad_password, sizeof settings_Values.squad_password, "%s", "ABCDEFGHIJKLMNO");
  settings_Values.team_req = 3;
  game_Setup.appearance = 5;
  game_Setup.altModel = 1;
  const int32_t loadout[5] = {5, 10, 21, 1, 26};
  std::memcpy(game_Setup.loadout, loadout, sizeof loadout);
  uint8_t info[32];
  // Filled with a value not expected anywhere in the result, so that a byte the builder leaves
  // unwritten shows up. The unused tail must be written as zeros.
  std::memset(info, 0xEE, sizeof info);
  pre_BuildJoinInfo(info, 0x1234);
  // The top bit is set in byte 12, 0x80 + 5 = 0x85. The team request 3 is byte 18, and 0x1234 lies
  // low byte first in bytes 20 and 21.
  const uint8_t expected[32] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 0,    0x85, 10, 21, 1,
                                5,   26,  3,   0,   0x34, 0x12, 0, 0,   0,   0,   0,   0,    0,    0,  0,  0};
  EXPECT_EQ(std::vector<uint8_t>(info, info + 32), std::vector<uint8_t>(expected, expected + 32));
  // No squad password: the text is all zeros.
  settings_Values.squad_password[0] = '\0';
  pre_BuildJoinInfo(info, 0);
  // The buffer still holds the letters of the first call, so the builder has to clear all twelve
  // bytes and not just the first.
  EXPECT_EQ(std::vector<uint8_t>(info, info + 12), std::vector<uint8_t>(12, 0));

  // Pairs of argument and expected interval. 5 and -1, outside the values 0 to 4, both fall back
  // to 1.
  const int32_t intervals[][2] = {{0, 6}, {1, 13}, {2, 13}, {3, 8}, {4, 13}, {5, 1}, {-1, 1}};
  for (const auto& i : intervals) EXPECT_EQ(PacketIntervalFor(i[0]), i[1]) << i[0];
}

TEST_F(PreMenuTest, HostErrorsShowTheirTextsAndGoBackToTheMainMenu) {
  // The services signal failure differently: open fails with 0, host with -1 and create with a
  // value other than 0. The last row lets all three succeed and has no text.
  const struct {
    int open, host, create;
    int error;
    const char* key;
  } cases[] = {
      {0, 0, 0, 1, "STRE_NOINITPRO"},
      {1, -1, 0, 2, "STRE_CANTHOST"},
      {1, 0, 1, 3, "STRE_NOCREATEHOST"},
      {1, 0, 0, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    g_seen = Seen{};
    g_seen.openAnswer = c.open, g_seen.hostAnswer = c.host, g_seen.createAnswer = c.create;
    settings_Values.mp_service = 1;
    // Called directly for its error number first. The tick below goes through the host step again,
    // and only the errors shown by that second run are counted.
    EXPECT_EQ(pre_StartHost(), c.error);
    // Through the state: the message, the clean-up and the main menu.
    g_seen.errors.clear();
    state_SetNext(nullptr);
    game_Setup.networkGame = 1;
    game_Setup.isHost = 1;
    pre_State.step = kPreHost;
    PreMenuState.tick();
    if (c.key) {
      ASSERT_EQ(g_seen.errors.size(), 1u);
      EXPECT_EQ(g_seen.errors[0], Text("Generic Error Strings", c.key));
      // Text gives an empty string for a missing key, so without this line two empty strings would
      // pass as a match.
      EXPECT_FALSE(g_seen.errors[0].empty());
      EXPECT_EQ(state_GetNext(), &MainMenuState);
      EXPECT_EQ(game_Setup.networkGame, 0);
    } else {
      EXPECT_TRUE(g_seen.errors.empty());
      EXPECT_EQ(pre_State.step, kPreStart);
    }
  }
  // Error 3 closed the session it had made.
  g_seen = Seen{};
  g_seen.createAnswer = 1;
  pre_StartHost();
  // Closing has to be the last call, after the failed create.
  EXPECT_EQ(g_seen.calls.back(), "close session");
}

TEST_F(PreMenuTest, ADedicatedHostOfSixteenOpensASessionForSeventeen) {
  settings_Values.mp_service = 1;
  std::snprintf(settings_Values.game_password, sizeof settings_Values.game_password, "%s", "Sesame");
  for (int dedicated : {1, 0}) {
    settings_Values.dedicated = dedicated;
    g_seen = Seen{};
    ASSERT_EQ(pre_StartHost(), 0);
    // SetUp sets maxplayers to 16. A dedicated host asks for 16 + 1 = 17, another host for 16 as
    // it stands.
    EXPECT_EQ(g_seen.hostMaxPlayers, dedicated ? 17 : 16);
    EXPECT_EQ(g_seen.hostPassword, "Sesame");
    EXPECT_EQ(g_seen.joinInfo.size(), 32u);
    if (dedicated) {
      // The fake writes the name, then the server flag. That this is the last call also shows that
      // a good start does not close its session.
      EXPECT_EQ(g_seen.calls.back(), "create Host 1");
    }
  }
  // Modem and serial games have no password.
  settings_Values.mp_service = 2;
  ASSERT_EQ(pre_StartHost(), 0);
  // The settings still hold the password, and so does g_seen from the loop's last round. An empty
  // string here therefore means that the host call was made again, with no password passed on.
  EXPECT_EQ(g_seen.hostPassword, "");
}

TEST_F(PreMenuTest, VerdictsOtherThanOneShowTheirTexts) {
  // Verdicts 4 and 77 have no text of their own and share CVUNKNOWN.
  const struct {
    int32_t verdict;
    const char* key;
  } cases[] = {{2, "CVOLDVERSION"}, {3, "CVTIMEOUT"}, {5, "CVNEWVERSION"}, {6, "CVBADBUILD"}, {7, "CVBADSPASS"},
               {8, "CVBANNED"},     {9, "CVCLOSED"},  {4, "CVUNKNOWN"},    {77, "CVUNKNOWN"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.verdict);
    g_seen = Seen{};
    g_seen.verdict = c.verdict;
    state_SetNext(nullptr);
    // Comes after the reset of g_seen, so that the wait starts at the clock's present time and the
    // verdict, not the time limit, ends it.
    WaitingForVerdict(1);
    PreMenuState.tick();
    ASSERT_EQ(g_seen.errors.size(), 1u);
    EXPECT_EQ(g_seen.errors[0], Text("MP Errors", c.key));
    EXPECT_EQ(state_GetNext(), &MainMenuState);
  }
  // Verdict 1: on to the mission.
  g_seen = Seen{};
  g_seen.verdict = 1;
  state_SetNext(nullptr);
  WaitingForVerdict(1);
  PreMenuState.tick();
  EXPECT_EQ(pre_State.step, kPreStart);
  EXPECT_TRUE(g_seen.errors.empty());
}

TEST_F(PreMenuTest, EscapeOrThirtySilentSecondsEndTheWaitForTheVerdict) {
  // Escape goes back to the join screen of the connection.
  for (int type : {1, 4}) {
    g_seen = Seen{};
    state_SetNext(nullptr);
    WaitingForVerdict(type);
    // With verdict 0, no key and no time gone by, a tick must leave the wait running.
    PreMenuState.tick();
    EXPECT_EQ(state_GetNext(), nullptr);
    // Press and release both come before the next tick, so the state has to act on the queued
    // event and cannot rely on the key still being down.
    kbd_OnKeyDown(kEscapeKey, 1);
    kbd_OnKeyUp(kEscapeKey, 1);
    PreMenuState.tick();
    // Connection type 4 came from the Skyrook screen, type 1 from the ordinary join screen.
    // Leaving by Escape shows no message, unlike the time limit.
    EXPECT_EQ(state_GetNext(), type == 4 ? &SkyrookState : &JoinMultiPlayerState);
    EXPECT_TRUE(g_seen.errors.empty());
    EXPECT_EQ(g_seen.calls.back(), "close session");
  }
  // Thirty seconds with no verdict count as a time-out.
  g_seen = Seen{};
  state_SetNext(nullptr);
  WaitingForVerdict(1);
  // One millisecond before the limit the wait still goes on; one more, when the elapsed time
  // equals kVerdictWaitMs, ends it.
  g_seen.now += kVerdictWaitMs - 1;
  PreMenuState.tick();
  EXPECT_EQ(state_GetNext(), nullptr);
  EXPECT_EQ(pre_State.step, kPreWaitVerdict);
  g_seen.now += 1;
  PreMenuState.tick();
  ASSERT_EQ(g_seen.errors.size(), 1u);
  EXPECT_EQ(g_seen.errors[0], Text("MP Errors", "CVTIMEOUT"));
  EXPECT_EQ(state_GetNext(), &MainMenuState);
  EXPECT_EQ(game_Setup.networkGame, 0);
}

TEST_F(PreMenuTest, ASinglePlayerMissionPassesInOneTick) {
  game_Setup.networkGame = 0;
  game_Setup.isHost = 1;
  game_Setup.localPlayer = 1;
  // A choice left from an earlier game, which the tick must clear to 0.
  game_Setup.afterMission = 2;
  PreMenuState.enter();
  // Entering the state already names the game loop as next, before any tick has run.
  EXPECT_EQ(state_GetNext(), &GameLoopState);
  EXPECT_EQ(PreMenuState.tick(), 1);
  EXPECT_EQ(game_Setup.afterMission, 0);
}

TEST_F(PreMenuTest, PostMenuRoutesByResultKindOfGameAndChoice) {
  // Result 2 ends the program for every kind of game listed. A network host goes back to the Pre
  // Menu for after 1 or 2, moving to the next map first for 2, but not when the result is 1. A
  // client returns to its connection's join screen whatever after says, and a single game is split
  // by the campaign flag.
  const struct {
    int32_t result, network, host, type, after, campaign;
    const char* next;  // null: the program ends
    bool menus, nextMap;
  } cases[] = {
      {2, 1, 1, 1, 1, 0, nullptr, false, false},
      {2, 0, 1, 0, 0, 0, nullptr, false, false},
      {3, 1, 1, 1, 1, 0, "Pre Menu", false, false},
      {3, 1, 1, 1, 2, 0, "Pre Menu", false, true},
      {4, 1, 1, 4, 2, 0, "Pre Menu", false, true},
      {3, 1, 1, 1, 0, 0, "HostMultiPlayer", true, false},
      {1, 1, 1, 1, 2, 0, "HostMultiPlayer", true, false},
      {3, 1, 0, 1, 2, 0, "JoinMultiPlayer", true, false},
      {3, 1, 0, 4, 0, 0, "Skyrook", true, false},
      {1, 0, 1, 0, 0, 0, "QuickMission", true, false},
      {1, 0, 1, 0, 0, 1, "Campaign", true, false},
      {3, 0, 1, 0, 0, 1, "Campaign", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.next ? c.next : "end") + " " + std::to_string(c.result));
    g_seen = Seen{};
    state_SetNext(nullptr);
    game_MissionResult = c.result;
    game_Setup.networkGame = c.network;
    game_Setup.isHost = c.host;
    game_Setup.localPlayer = 1;
    game_Setup.connectionType = c.type;
    game_Setup.afterMission = c.after;
    campaign_Flag = c.campaign;
    // The tick returns 1 even where the program ends; the difference lies in the next state, which
    // is then null.
    EXPECT_EQ(PostMenuState.tick(), 1);
    const StateRecord* next = state_GetNext();
    if (c.next) {
      ASSERT_NE(next, nullptr);
      EXPECT_STREQ(next->name, c.next);
    } else {
      EXPECT_EQ(next, nullptr);
    }
    // The start of the menus counts only as the first call recorded.
    const bool menus = !g_seen.calls.empty() && g_seen.calls.front() == "menus";
    EXPECT_EQ(menus, c.menus);
    EXPECT_EQ(std::count(g_seen.calls.begin(), g_seen.calls.end(), "next map"), c.nextMap ? 1 : 0);
    // The menus' way back leaves no network set-up behind.
    if (c.menus) {
      EXPECT_EQ(game_Setup.networkGame, 0);
    }
  }
  // The last row leaves the flag at 1 and the fixture does not reset it, so later tests would see
  // a campaign.
  campaign_Flag = 0;
}

}  // namespace
}  // namespace ks2
