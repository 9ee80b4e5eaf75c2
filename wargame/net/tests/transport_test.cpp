#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/dplay/lobby.h"
#include "wargame/net/lobby.h"
#include "wargame/net/game_start.h"
#include "wargame/net/tests/loopback_fixture.h"

namespace hf4 {
namespace {

using namespace nettest;
namespace dp = plat::dplay;

TEST_F(HostTransportTest, ExchangesMessagesOfBothTablesInOrderAndBundlesABattleStep) {
  EXPECT_EQ(GetGameSettingsRecord()->opponentName, "Bert");
  for (const auto& m : {Msg(1, 140), Order(2, 3), Msg(20, 32), Msg(11, 60)}) PeerSend(m);
  net_HostService();
  EXPECT_EQ(SeenTypes(), (std::vector<int>{1, 2, 20, 11}));
  EXPECT_EQ(g_seen[1].bytes.size(), 124u);
  EXPECT_FALSE(IsNetworkLinkLost());

  // Direct sends, then a battle step's bundle: nothing is bundled before the
  // unit counts were sent; ineligible types overtake waiting ones.
  EXPECT_TRUE(net_HostSend(&net_PeerSlot(0), Msg(17, 932), -1, true));
  net_AllocPeerBundle(net_PeerSlot(0));
  EXPECT_EQ(net_QueueToPeer(nullptr, Msg(7, 20), -1), 20);
  net_FlushPeerBundles();  // unit counts not sent: emptied, nothing sent
  NetSession().unitCountsSent = 1;
  for (int k = 0; k < 3; ++k) net_QueueToPeer(nullptr, Msg(9, 20, uint8_t(k)), -1);
  EXPECT_TRUE(net_HostSend(&net_PeerSlot(0), Msg(27, 4), -1, true));
  net_FlushPeerBundles();
  net_FlushPeerBundles();  // an empty buffer sends nothing
  const auto got = PeerReceived();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].size(), 932u);
  EXPECT_EQ(net_MessageType(got[1]), 27);
  EXPECT_EQ(net_MessageType(got[2]), kBundleType);
  EXPECT_EQ(got[2].size(), 12u + 60);
  g_seen.clear();
  EXPECT_EQ(net_ClientDispatch(got[2]), DispatchResult::Handled);
  EXPECT_EQ(SeenTypes(), (std::vector<int>{9, 9, 9}));
  EXPECT_EQ(g_seen[2].bytes[8], 2);
}

TEST_F(HostTransportTest, DropsItsClientForMessagesNoClientMaySend) {
  struct Case {
    const char* what;
    std::vector<uint8_t> message;
  };
  const std::vector<Case> cases{{"type 0", Msg(0, 8)},
                                {"type 21", Msg(21, 8)},
                                {"empty", {}},
                                {"longer than any host-bound message", Msg(19, 865)},
                                {"longer than the receive buffer", Msg(19, 60001)},
                                {"a waypoint count over 20", Order(2, 21)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_seen.clear();
    PeerSend(Msg(3, 8));
    PeerSend(c.message);
    PeerSend(Msg(3, 8));  // never read: the client is gone
    net_HostService();
    EXPECT_EQ(SeenTypes(), (std::vector<int>{3}));
    EXPECT_TRUE(IsNetworkLinkLost());
    EXPECT_FALSE(net_HostLinkUp());
    bool lost = false;
    PeerReceived(&lost);
    EXPECT_TRUE(lost);  // the service ended that connection
    // The host's session stays: the next client joins.
    SetNetworkLinkLost(false);
    JoinPeer("Carl");
  }
}

TEST_F(HostTransportTest, AfterAPeerLossOnTheNetworkScreenTheHostTakesANewClient) {
  peer_->Close();
  net_HostService();
  EXPECT_FALSE(net_HostLinkUp());
  EXPECT_FALSE(IsNetworkLinkLost());  // mode 6: the session stays for a new client
  EXPECT_EQ(NetSession().peerMode, 6);
  JoinPeer("Dora");
  EXPECT_EQ(GetGameSettingsRecord()->opponentName, "Dora");
  auto other = std::make_unique<dp::Session>(*peerNet_, PeerConfig());
  other->InitializeConnection("");
  auto search = [&] {
    std::vector<dp::SessionDesc> found{{}, {}};
    dp::Result r = dp::Result::StillConnecting;
    for (int k = 0; k < 200 && r == dp::Result::StillConnecting; ++k) {
      r = other->EnumSessions(net_ApplicationGuid(), found);
      net_HostService();
      plat::headless::Advance(10);
    }
    return found.size();
  };
  // A deactivated program keeps its session open to searches; a lobby's
  // game hides then.
  net_ReportLobbyActivity(false);
  EXPECT_EQ(search(), 1u);
  SetLobbyLaunchedForTest(true);
  net_ReportLobbyActivity(false);
  const size_t hidden = search();
  SetLobbyLaunchedForTest(false);
  EXPECT_EQ(hidden, 0u);
}

TEST_F(HostTransportTest, AKeepAliveTimeOutOutsideTheScreensEndsTheGame) {
  GoToMode(16);  // a mode of no screen of its own: neither the network screen nor the command screen
  ApplyPendingMode();
  plat::headless::Advance(kDefaultKeepAliveMs);  // the peer is never pumped
  net_HostService();
  EXPECT_TRUE(IsNetworkLinkLost());
  EXPECT_EQ(GetGameSettingsRecord()->networkGame, 0);
  EXPECT_FALSE(net_IsPlayerCreated());
}

TEST_F(HostTransportTest, AHostBehindAnotherWindowKeepsItsLinkAliveAndHandsOutNothing) {
  PeerSend(Msg(1, 140));
  // Three keep-alive times pass with the host only keeping its link: the
  // client hears from it, and it hears from the client.
  bool peerLost = false;
  for (int k = 0; k < 30; ++k) {
    plat::headless::Advance(kDefaultKeepAliveMs / 10);
    net_KeepLinkAlive();
    peer_->Pump();
    PeerReceived(&peerLost);
  }
  EXPECT_FALSE(peerLost);
  EXPECT_TRUE(SeenTypes().empty());
  // Active again: the link is up and what came meanwhile is handed out.
  net_HostService();
  EXPECT_FALSE(IsNetworkLinkLost());
  EXPECT_EQ(SeenTypes(), std::vector<int>{1});
}

// ---- the transport joins ----


TEST_F(ClientTransportTest, ListsOnlySessionsOfItsConnectionTypeAndJoinsTheFirst) {
  NetSession().connectionType = kConnectionTcp;
  ASSERT_TRUE(net_InitializeConnection(kConnectionTcp));
  EXPECT_EQ(Enumerate(), 0);  // the session carries the protocol flag
  EXPECT_FALSE(net_JoinSession(0));
  EXPECT_EQ(net_GetSessionName(0), nullptr);
  EXPECT_EQ(net_GetSessionGameKind(0), -1);
  EXPECT_EQ(net_GetSessionHostSide(0), 255);
  NetSession().connectionType = kConnectionDirectTcp;
  ASSERT_EQ(Enumerate(), 1);
  EXPECT_STREQ(net_GetSessionName(0), "Ridge (Erik hosting)");
  EXPECT_EQ(net_GetSessionGameKind(0), 4);
  EXPECT_EQ(net_GetSessionHostSide(0), 1);
  desc_.flags = 0x1040;
  peer_->SetSessionDesc(desc_);
  EXPECT_EQ(Enumerate(), 0);
  NetSession().connectionType = kConnectionTcp;
  EXPECT_EQ(Enumerate(), 1);
  // A second initialisation rebuilds the service object and works.
  EXPECT_TRUE(net_InitializeConnection(kConnectionTcp));
  Connect(kConnectionTcp);
  EXPECT_EQ(GetGameSettingsRecord()->opponentName, "Erik");
}

// A lobby that says it connected whatever happened.
struct ConnectingLobby final : dp::LobbyService {
  std::optional<dp::LobbyConnectionSettings> ReadConnectionSettings() override { return std::nullopt; }
  bool WriteConnectionSettings(const dp::LobbyConnectionSettings&) override { return true; }
  bool Connect(uint32_t) override { return true; }
  bool SendLobbyMessage(std::span<const uint8_t>) override { return true; }
};

TEST_F(ClientTransportTest, JoiningTheFirstSessionAnswersFalseWhenTheJoinFails) {
  NetSession().connectionType = kConnectionDirectTcp;
  ASSERT_TRUE(net_InitializeConnection(kConnectionDirectTcp));
  ASSERT_EQ(Enumerate(), 1);
  // Another player takes the only seat after the search: the host refuses.
  const auto otherNet = hub_->Endpoint(0x7F000003);
  auto other = std::make_unique<dp::Session>(*otherNet, PeerConfig());
  other->InitializeConnection("");
  std::vector<dp::SessionDesc> found;
  dp::Result r = dp::Result::StillConnecting;
  for (int k = 0; k < 200 && r == dp::Result::StillConnecting; ++k) {
    r = other->EnumSessions(net_ApplicationGuid(), found);
    peer_->Pump();
    plat::headless::Advance(10);
  }
  ASSERT_EQ(found.size(), 1u);
  ASSERT_EQ(other->Join(found[0].instance), dp::Result::Ok);
  EXPECT_FALSE(net_ConnectFromLobbyOrJoinFirst());
  EXPECT_FALSE(net_IsSessionJoined());

  // A lobby that reports a connection without a session behind it.
  net_UseLobbyServiceForTest(std::make_unique<ConnectingLobby>());
  SetLobbyLaunchedForTest(true);
  const bool joined = net_ConnectFromLobbyOrJoinFirst();
  net_UseLobbyServiceForTest(nullptr);
  EXPECT_FALSE(joined);
}

TEST_F(ClientTransportTest, AReceivePassEndsAtATypeOutsideTheTableAndTheLinkStays) {
  Connect(kConnectionDirectTcp);
  // Two players created in a row: both events are taken before the message.
  uint32_t extra = 0;
  peer_->CreatePlayer("Extra", 0, extra);
  peer_->CreatePlayer("More", 0, extra);
  HostSend(Msg(22, 8));
  HostSend(Msg(55, 8));
  HostSend(Msg(23, 4));
  HostSend(Msg(0, 8));
  HostSend(Msg(-7, 8));
  HostSend(Msg(24, 4));
  for (int k = 0; k < 20; ++k) peer_->Pump();
  EXPECT_FALSE(net_ClientReceive());
  EXPECT_EQ(SeenTypes(), (std::vector<int>{22}));
  EXPECT_FALSE(net_ClientReceive());
  EXPECT_EQ(SeenTypes(), (std::vector<int>{22, 23}));  // and type 0 ended the pass
  EXPECT_FALSE(net_ClientReceive());                    // type -7
  EXPECT_TRUE(net_ClientReceive());
  EXPECT_EQ(SeenTypes(), (std::vector<int>{22, 23, 24}));
  EXPECT_FALSE(IsNetworkLinkLost());
  EXPECT_TRUE(net_ClientLinkUp());
  // Sends go with the table length; a length of 0 or less is refused.
  EXPECT_TRUE(net_ClientSend(Msg(11, 60), -1, true));
  EXPECT_FALSE(net_ClientSend(Msg(0, 8), -1, true));
  EXPECT_FALSE(net_ClientSend(Msg(3, 8), 9, true));
  std::vector<uint8_t> buffer(100);
  dp::Incoming in;
  for (int k = 0; k < 20 && peer_->Receive(in, buffer) != dp::Result::Ok; ++k) {}
  EXPECT_EQ(in.size, 60u);
}

TEST_F(ClientTransportTest, AMessageLargerThanAnyBundleDropsTheLinkAndAHostLossEndsTheGame) {
  Connect(kConnectionDirectTcp);
  HostSend(Msg(45, kClientReceiveBufferSize + 1));
  for (int k = 0; k < 20; ++k) peer_->Pump();
  EXPECT_FALSE(net_ClientReceive());
  EXPECT_TRUE(IsNetworkLinkLost());
  SetNetworkLinkLost(false);
  // The largest bundle a host can build fits.
  auto bundle = Msg(45, kClientReceiveBufferSize);
  PutI32(bundle, 4, kClientReceiveBufferSize - 12);
  HostSend(bundle);
  for (int k = 0; k < 20; ++k) peer_->Pump();
  net_ClientReceive();
  EXPECT_FALSE(IsNetworkLinkLost());
  peer_->Close();
  net_ClientReceive();
  EXPECT_TRUE(IsNetworkLinkLost());
  EXPECT_EQ(GetGameSettingsRecord()->networkGame, 0);
  EXPECT_FALSE(net_ClientSend(Msg(3, 8), -1, true));
}

// A host that goes silent while the client loads its battle is reported
// once. The load goes on to its end (the battle then ends from the lost
// link), and meanwhile the window gives the focus to the box and takes it
// back after each step: the reasons it sends the host then must not make
// the lost link count as new again.
TEST_F(ClientTransportTest, AHostLostWhileTheBattleLoadsIsReportedOnce) {
  Connect(kConnectionDirectTcp);
  // The battle's own loading is left out: the client stays in mode 13.
  struct Restore {
    ScreenNeighbours saved = GetScreenNeighbours();
    ~Restore() { SetScreenNeighbours(saved); }
  } restore;
  ScreenNeighbours loading = restore.saved;
  loading.loadAndStartBattle = [] {};
  SetScreenNeighbours(loading);
  GoToMode(kBattleLoadingMode);
  ApplyPendingMode();
  ASSERT_EQ(GetCurrentMode(), kBattleLoadingMode);
  const size_t boxes = plat::headless::Recorded().messageBoxes.size();

  hub_->SetIdle({});  // the host is never pumped again
  plat::headless::Advance(kDefaultKeepAliveMs + 100);
  net_ClientReceive();
  for (int step = 0; step < 11; ++step) {
    SuspendGame();
    ResumeGame();
    net_ClientReceive();
  }
  net_BattleStarting();
  EXPECT_TRUE(IsNetworkLinkLost());

  const auto& shown = plat::headless::Recorded().messageBoxes;
  const auto lost = std::count_if(shown.begin() + ptrdiff_t(boxes), shown.end(),
                                  [](const auto& box) { return box.text == GetResString(19527); });
  EXPECT_EQ(lost, 1);
  EXPECT_EQ(shown.size() - boxes, 1u);
}

}  // namespace
}  // namespace hf4
