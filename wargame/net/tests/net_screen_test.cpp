// The network set-up screen's pages over the in-process loopback, the
// record of the agreed game as received, and the lobby: its launch from a
// fake lobby service and the bytes of its messages.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/settings_store.h"
#include "platform/core/tests/temp_folder.h"
#include "platform/dplay/lobby.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/campaign/net_screen.h"
#include "wargame/net/host_bound.h"
#include "wargame/net/lobby.h"
#include "wargame/net/session_state.h"
#include "wargame/net/tests/loopback_fixture.h"
#include "wargame/net/transport_services.h"
#include "wargame/shell/screens.h"
#include "wargame/shell/settings.h"

namespace hf4::nettest {

namespace {

bool Enabled(int group, int slot) { return IsGadgetEnabled(GetGadget(NetScreen::Group(group), slot)); }

class NetScreenPagesTest : public ClientTransportTest {
 protected:
  void SetUp() override {
    // The connection chosen is remembered in settings of the test's own.
    plat::SetConfigFolderForTests(config_ / "config");
    OpenSettingsKey();
    LoadSettings(false);
    ClientTransportTest::SetUp();
    NetScreen_ResetForTest();
    NetScreen::SetPage(0);
  }
  void TearDown() override {
    NetScreen_ResetForTest();
    ClientTransportTest::TearDown();
    CloseSettingsKey();
    plat::SetConfigFolderForTests("");
  }
  plat::testing::TempFolder config_;
};

}  // namespace

TEST_F(NetScreenPagesTest, PageZeroOffersOnlyTheConnectionsTheTransportHas) {
  ASSERT_NE(NetScreen::Group(1), nullptr);
  EXPECT_EQ(NetScreen_State().page, 0);
  EXPECT_TRUE(Enabled(1, kNetTcp));
  EXPECT_TRUE(Enabled(1, kNetDirectTcp));
  for (const int absent : {kNetModem, kNetSerial, kNetMatchPage, kNetMatchLauncher})
    EXPECT_FALSE(Enabled(1, absent)) << absent;
  EXPECT_FALSE(Enabled(0, kNetStart));
  for (int slot = 0; slot < kNetGroupGCount; ++slot) EXPECT_FALSE(Enabled(3, slot)) << slot;
}

TEST_F(NetScreenPagesTest, ASessionFoundIsChosenAndADoubleClickOnItsRowJoinsIt) {
  NetScreen_ConnectionCommand(kNetDirectTcp, 1);
  ASSERT_EQ(NetScreen_State().page, 1);
  EXPECT_EQ(NetSession().connectionType, kConnectionDirectTcp);
  // Nothing searched yet: no session, Join disabled.
  EXPECT_EQ(NetScreen_State().chosenSession, -1);
  EXPECT_FALSE(Enabled(2, kNetJoin));
  // The search as the refresh control makes it, with the host's answers
  // pumped.
  ASSERT_EQ(Enumerate(), 1);
  NetScreen_FillSessionList(false);
  NetScreen_UpdateGadgets();
  ASSERT_EQ(NetScreen_State().sessionCount, 1);
  EXPECT_EQ(NetScreen_State().chosenSession, 0);
  EXPECT_TRUE(Enabled(2, kNetJoin));

  NetScreen_OnSessionRowClick(0);
  EXPECT_EQ(NetScreen_State().page, 1);
  NetScreen_OnSessionRowClick(0);
  ASSERT_EQ(NetScreen_State().page, 2);
  EXPECT_TRUE(net_ClientLinkUp());
  // The client's own record until the host's game arrives: ready stays
  // disabled, rename and leave are offered.
  const NetSessionInfo& info = NetScreen_GetSessionInfo();
  EXPECT_EQ(info.strength[0], -1);
  EXPECT_EQ(info.gameKind, -1);
  EXPECT_EQ(std::string(info.playerName[info.clientSide].data()), GetGameSettingsRecord()->playerName);
  EXPECT_FALSE(Enabled(3, kNetReady));
  EXPECT_FALSE(Enabled(3, kNetSetUp));
  EXPECT_TRUE(Enabled(3, kNetRename));
  NetScreen_OnSessionOptionsReceived();
  EXPECT_TRUE(Enabled(3, kNetReady));
  // Only while the host shows the set-up screens.
  net_SetPeerMode(kModeBattle);
  NetScreen_UpdateGadgets();
  EXPECT_FALSE(Enabled(3, kNetReady));
  // A lobby-launched program never renames.
  net_SetPeerMode(kModeNetSetUp);
  SetLobbyLaunchedForTest(true);
  NetScreen_UpdateGadgets();
  EXPECT_FALSE(Enabled(3, kNetRename));
  SetLobbyLaunchedForTest(false);
}

TEST_F(NetScreenPagesTest, AFailedJoinStaysOnThePageAndSearchesAgain) {
  NetScreen_ConnectionCommand(kNetDirectTcp, 1);
  ASSERT_EQ(Enumerate(), 1);
  NetScreen_FillSessionList(false);
  NetScreen_UpdateGadgets();
  ASSERT_TRUE(Enabled(2, kNetJoin));
  // The host's session goes away before the join.
  hub_->SetIdle({});
  peer_.reset();
  NetScreen_SessionCommand(kNetJoin, 1);
  EXPECT_EQ(NetScreen_State().page, 1);
  EXPECT_EQ(NetScreen_State().sessionCount, 0);
  EXPECT_FALSE(Enabled(2, kNetJoin));
}

// ---- the host's game page after a client lost in the battle ----

std::vector<std::string> g_statusShown;

class HostAgainTest : public HostTransportTest {
 protected:
  void SetUp() override {
    plat::SetConfigFolderForTests(config_ / "config");
    OpenSettingsKey();
    LoadSettings(false);
    HostTransportTest::SetUp();
    NetScreen_ResetForTest();
    net_InstallHostHandlers(HostBoundTable);
    g_statusShown.clear();
    NetNeighbours n = DefaultNetNeighbours();
    n.showStatus = [](const char* text) { g_statusShown.emplace_back(text != nullptr ? text : ""); };
    SetNetNeighbours(n);
  }
  void TearDown() override {
    SetNetNeighbours(DefaultNetNeighbours());
    StopBattleClock();
    GetGameSettingsRecord()->battleStarted = 0;
    NetScreen_ResetForTest();
    HostTransportTest::TearDown();
    CloseSettingsKey();
    plat::SetConfigFolderForTests("");
  }
  void PeerFlags(int value) {
    auto m = Msg(5, 8);
    PutI32(m, 4, value);
    PeerSend(m);
    net_HostService();
  }
  plat::testing::TempFolder config_;
};

// Bert's program dies in the battle both had begun; the host, back on the
// network screen, hosts again and Carl joins. Nothing of the lost battle
// may reach the new game: Carl's window going behind another and coming
// back must neither hold nor run a battle clock on the host's screen (a
// running clock takes the frame from the screen, and its Leave never
// answers), and Leave asks its question.
TEST_F(HostAgainTest, AClientLostInTheBattleLeavesNothingOfItsBattleToTheNextHostedGame) {
  struct Restore {
    ScreenNeighbours saved = GetScreenNeighbours();
    ~Restore() { SetScreenNeighbours(saved); }
  } restore;
  ScreenNeighbours loading = restore.saved;
  loading.loadAndStartBattle = [] {};  // the battle's own loading is left out
  SetScreenNeighbours(loading);
  GoToMode(kModeBattleLoading);
  ApplyPendingMode();
  ASSERT_EQ(GetCurrentMode(), kModeBattleLoading);
  GetGameSettingsRecord()->battleStarted = 1;
  net_PlayerReady();
  net_PeerReady();
  ASSERT_TRUE(IsBattleClockRunning());

  // Bert goes; the frame tick ends the battle from the lost link and the
  // host is back on the network screen's first page.
  peer_->Close();
  net_HostService();
  ASSERT_TRUE(IsNetworkLinkLost());
  EXPECT_EQ(NetSession().localFlags, 255);
  SetNetworkLinkLost(false);
  net_CloseSession();
  net_SetPeerMode(kModeNetSetUp);
  StopBattleClock();
  GoToMode(kModeNetSetUp);
  ApplyPendingMode();
  NetScreen::SetPage(0);

  // Host again; Carl joins.
  NetScreen_ConnectionCommand(kNetDirectTcp, 1);
  ASSERT_EQ(NetScreen_State().page, 1);
  NetScreen_SessionCommand(kNetHost, 1);
  ASSERT_EQ(NetScreen_State().page, 2);
  EXPECT_FALSE(IsNetworkLinkLost());
  EXPECT_EQ(NetSession().localFlags, 0);
  EXPECT_EQ(NetSession().sharedFlags, 0);
  ASSERT_NO_FATAL_FAILURE(JoinPeer("Carl"));
  NetScreen_UpdateGadgets();
  EXPECT_TRUE(Enabled(3, kNetLeave));

  // Carl's window goes behind another and comes back.
  PeerFlags(2);
  for (const std::string& text : g_statusShown) EXPECT_NE(text, GetResString(19529));
  PeerFlags(253);
  EXPECT_FALSE(IsBattleClockRunning());
  EXPECT_EQ(NetSession().sharedFlags, 0);

  const size_t boxes = plat::headless::Recorded().messageBoxes.size();
  NetScreen_GameCommand(kNetLeave, 1);
  const auto& shown = plat::headless::Recorded().messageBoxes;
  ASSERT_EQ(shown.size(), boxes + 1);
  EXPECT_EQ(shown.back().text, GetResString(2119));
}

// A record from the host whose texts fill their fields and whose numbers
// pick nothing the screen has keeps to what can be drawn.
TEST(NetSessionInfoChecks, AHostileRecordIsKeptToWhatTheScreenCanDraw) {
  std::array<uint8_t, kSessionInfoBytes> bytes;
  bytes.fill('A');
  auto put = [&](size_t at, int32_t v) { std::memcpy(bytes.data() + at, &v, 4); };
  put(524, 99);       // strength of side 0
  put(528, -7);       // strength of side 1
  put(620, 1000);     // end on battle morale stays as it is
  put(612, -5);       // time limit: any value draws the "other" image
  put(616, 77);       // force balance
  NetSessionInfo info;
  ASSERT_TRUE(DecodeSessionInfo(bytes, info));
  NetScreen_SanitiseSessionInfo(info);
  EXPECT_EQ(std::strlen(info.gameName.data()), kSessionGameNameBytes - 1);
  EXPECT_EQ(std::strlen(info.playerName[0].data()), kSessionPlayerNameBytes - 1);
  EXPECT_EQ(info.strength[0], 4);
  EXPECT_EQ(info.strength[1], -1);
  EXPECT_EQ(info.forceBalance, 20);
  EXPECT_LE(info.hostSide, 1);
  EXPECT_LE(info.clientSide, 1);
}

// ---- the lobby ----

namespace {

struct FakeLobby final : plat::dplay::LobbyService {
  std::optional<plat::dplay::LobbyConnectionSettings> settings;
  std::vector<std::vector<uint8_t>>* sent = nullptr;
  std::optional<plat::dplay::LobbyConnectionSettings> ReadConnectionSettings() override { return settings; }
  bool WriteConnectionSettings(const plat::dplay::LobbyConnectionSettings&) override { return true; }
  bool Connect(uint32_t) override { return true; }
  bool SendLobbyMessage(std::span<const uint8_t> message) override {
    if (sent) sent->emplace_back(message.begin(), message.end());
    return true;
  }
};

class LobbyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GetResourceInstance()) LoadResourceLibraryFrom(HFKS_BINARY_DIR "/wargame/resources/HFResourceDLL");
    if (!GetGameSettingsRecord()) CreateGameSettingsRecord();
    NetSession() = NetSessionState{};
    NetScreen_ResetForTest();
  }
  void TearDown() override {
    net_UseLobbyServiceForTest(nullptr);
    NetSession() = NetSessionState{};
    NetScreen_ResetForTest();
  }
  void Launch(uint32_t flags, const std::string& name) {
    auto lobby = std::make_unique<FakeLobby>();
    lobby->settings = plat::dplay::LobbyConnectionSettings{flags, name, 0, 0};
    lobby->sent = &sent_;
    net_UseLobbyServiceForTest(std::move(lobby));
    net_CheckLobbyLaunch();
  }
  std::vector<std::vector<uint8_t>> sent_;
};

int32_t I32(const std::vector<uint8_t>& bytes, size_t at) {
  int32_t v = 0;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

}  // namespace

TEST_F(LobbyTest, SettingsThatNeitherCreateNorJoinLeaveANormalStart) {
  Launch(0, "Lobbyist");
  EXPECT_FALSE(net_IsLobbyLaunched());
  EXPECT_NE(NetScreen_State().page, 3);
}

TEST_F(LobbyTest, AnEmptyLobbyNameBecomesTheUnnamedPlayerAndTheHostOpensOnTheLobbyPage) {
  Launch(2, "");
  EXPECT_TRUE(net_IsLobbyLaunched());
  EXPECT_EQ(GetGameSettingsRecord()->playerName, GetResString(31227));
  EXPECT_TRUE(NetSession().isHost);
  EXPECT_EQ(NetScreen_State().page, 3);
}

TEST_F(LobbyTest, TheMessagesCarryTheGameStateAndTheResultByteForByte) {
  const std::vector<uint8_t> started = LobbyGameStateMessage(1);
  const std::vector<uint8_t> expected = {5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                         0x2E, 0x9B, 0xA7, 0x0B, 0x1A, 0xB0, 0xFC, 0x48, 0xBC, 0xD1, 0x0A, 0xD8,
                                         0xB2, 0x19, 0xA2, 0xB4, 4, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(started, expected);
  std::array<uint8_t, kLobbyResultDataBytes> data{};
  data[5] = 7;
  const std::vector<uint8_t> result = LobbyResultMessage(data);
  ASSERT_EQ(result.size(), kLobbyResultMessageBytes);
  EXPECT_EQ(I32(result, 40), 112);
  EXPECT_EQ(result[24], 0x9D);
  EXPECT_EQ(result[44 + 5], 7);
}

TEST_F(LobbyTest, AReportGivesCodesFromTheScoresOrThreeAndFourWithoutAResult) {
  Launch(2, "Host");
  GameSettingsRecord& s = *GetGameSettingsRecord();
  s.opponentName = "Guest";
  struct Case {
    int mode, score0, score1, code0, code1;
  } const cases[] = {{1, 0, 0, 3, 3}, {2, 0, 0, 4, 4}, {3, 0, 0, 4, 4}, {4, 0, 0, 3, 3},
                     {1, 5, 2, 0, 1}, {1, 2, 5, 1, 0}, {2, 3, 3, 2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode * 100 + c.score0 * 10 + c.score1);
    s.gameMode = c.mode;
    sent_.clear();
    CreateLobbyResult();
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].size(), kLobbyGameStateMessageBytes);
    EXPECT_EQ(I32(sent_[0], 44), 1);
    NetSession().lobbyResult->score[0] = c.score0;
    NetSession().lobbyResult->score[1] = c.score1;
    NetSession().lobbyResult->resultKnown = c.score0 + c.score1 > 0;
    ReportAndFreeLobbyResult();
    EXPECT_EQ(NetSession().lobbyResult, nullptr);
    ASSERT_EQ(sent_.size(), 3u);
    const std::vector<uint8_t>& r = sent_[1];
    ASSERT_EQ(r.size(), kLobbyResultMessageBytes);
    EXPECT_STREQ(reinterpret_cast<const char*>(r.data() + 44), "Host");
    EXPECT_STREQ(reinterpret_cast<const char*>(r.data() + 44 + 48), "Guest");
    EXPECT_EQ(I32(r, 44 + 28), c.score0);
    EXPECT_EQ(I32(r, 44 + 32), c.code0);
    EXPECT_EQ(I32(r, 44 + 48 + 32), c.code1);
    EXPECT_EQ(r[44 + 37], 9);
    EXPECT_EQ(I32(r, 44 + 96), c.mode);
    EXPECT_EQ(I32(sent_[2], 44), 2);
  }
  // A second game reports and replaces the first record.
  sent_.clear();
  CreateLobbyResult();
  CreateLobbyResult();
  EXPECT_EQ(sent_.size(), 4u);  // started, result, over, started
  ReportAndFreeLobbyResult();
}

}  // namespace hf4::nettest
