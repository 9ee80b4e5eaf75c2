// The transport on one side of the in-process loopback; the other side is a
// bare session-service object the test drives.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/dplay/session.h"
#include "platform/video/backend.h"
#include "wargame/net/tests/net_fixture.h"
#include "wargame/net/transport.h"
#include "wargame/shell/screens.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/services_net.h"

namespace hf4::nettest {

namespace dp = plat::dplay;

// Runs the transport and its opposite number in one process: the net_ functions reach the hub
// through a test network factory, while peer_ runs on peerNet_, a second endpoint with its own
// address. Derived fixtures decide which side hosts, and each gives the hub an idle step that
// keeps the other side answering.
class TransportTest : public NetFixture {
 protected:
  void SetUp() override {
    plat::UseBackend(plat::BackendKind::Headless);
    NetFixture::SetUp();
    hub_ = std::make_unique<dp::LoopbackHub>();
    net_UseNetworkForTest([this] { return hub_->Endpoint(plat::kLoopbackIp); });
    peerNet_ = hub_->Endpoint(0x7F000002);
    SetNetworkLinkLost(false);
    GoToMode(6);
    ApplyPendingMode();
    // The player and file names set here are what the hosted session's name is built from:
    // JoinPeer expects "Hill 112 (Anna hosting)".
    GetGameSettingsRecord()->playerName = "Anna";
    GetGameSettingsRecord()->fileName = "Hill 112";
    InitNetworkDefaults();
    ASSERT_TRUE(net_EnumProviders());
  }
  void TearDown() override {
    // The idle step goes first because the client fixture's step uses peer_, which is destroyed on
    // the next line. The network factory is withdrawn only after net_Shutdown, and it must not
    // outlive the fixture, whose hub_ it reads.
    hub_->SetIdle({});
    peer_.reset();
    net_Shutdown();
    net_UseNetworkForTest({});
    SetNetworkLinkLost(false);
    NetFixture::TearDown();
  }
  dp::SessionConfig PeerConfig() {
    dp::SessionConfig c;
    c.port = kDefaultSessionPort;
    c.broadcastIp = plat::kLoopbackIp;
    c.keepAliveMs = kDefaultKeepAliveMs;
    c.enumWindowMs = 50;
    return c;
  }

  // Members are destroyed in reverse order, so the session goes before the network it was built
  // on, and that before the hub.
  std::unique_ptr<dp::LoopbackHub> hub_;
  std::unique_ptr<dp::Network> peerNet_;
  std::unique_ptr<dp::Session> peer_;
  uint32_t peerId_ = 0;
};

// ---- the transport hosts ----

class HostTransportTest : public TransportTest {
 protected:
  void SetUp() override {
    TransportTest::SetUp();
    NetSession().isHost = 1;
    NetSession().connectionType = kConnectionDirectTcp;
    ASSERT_TRUE(net_InitializeConnection(kConnectionDirectTcp));
    ASSERT_TRUE(net_CreateSession());
    ASSERT_TRUE(net_CreatePlayer("Anna"));
    // Set only once the session and its player exist, so the idle step has something to service.
    hub_->SetIdle([] { net_HostService(); });
    JoinPeer("Bert");
  }
  void JoinPeer(const std::string& name) {
    peer_ = std::make_unique<dp::Session>(*peerNet_, PeerConfig());
    peer_->InitializeConnection("");
    std::vector<dp::SessionDesc> found;
    dp::Result r = dp::Result::StillConnecting;
    // Both sides share this thread, so each round asks, lets the host answer and moves time on.
    // The loop ends at the first result other than StillConnecting, or after 200 rounds.
    for (int k = 0; k < 200 && r == dp::Result::StillConnecting; ++k) {
      r = peer_->EnumSessions(net_ApplicationGuid(), found);
      net_HostService();
      plat::headless::Advance(10);
    }
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "Hill 112 (Anna hosting)");
    EXPECT_EQ(found[0].flags, 0x3040u);
    ASSERT_EQ(peer_->Join(found[0].instance), dp::Result::Ok);
    ASSERT_EQ(peer_->CreatePlayer(name, 0, peerId_), dp::Result::Ok);
    // One more service step lets the host take in the new player before its link and slot 0 are
    // checked.
    net_HostService();
    ASSERT_TRUE(net_HostLinkUp());
    EXPECT_EQ(net_PeerSlot(0).playerId, int32_t(peerId_));
  }
  // Any result but Failed passes, so a send that is still pending counts as good.
  void PeerSend(const std::vector<uint8_t>& m) {
    ASSERT_NE(peer_->Send(peerId_, dp::kServerPlayerId, m), dp::Result::Failed);
  }
  // What the peer has received, in order (events as negative kinds).
  std::vector<std::vector<uint8_t>> PeerReceived(bool* lost = nullptr) {
    std::vector<std::vector<uint8_t>> got;
    std::vector<uint8_t> buffer(70000);
    dp::Incoming in;
    // Polls a fixed 100 times instead of stopping at the first empty result, so one call returns
    // at most 100 messages.
    for (int k = 0; k < 100; ++k) {
      const dp::Result r = peer_->Receive(in, buffer);
      if (r != dp::Result::Ok) continue;
      // Only messages are returned, each cut to its own size because the buffer is reused. A lost
      // session is reported through `lost` when the caller passed one, and other events are
      // skipped.
      if (in.kind == dp::EventKind::Message) got.emplace_back(buffer.begin(), buffer.begin() + ptrdiff_t(in.size));
      else if (lost && in.kind == dp::EventKind::SessionLost) *lost = true;
    }
    return got;
  }
};

// The roles are swapped here: peer_ creates the session and its server player first, so that the
// transport under test has something to find and join.
class ClientTransportTest : public TransportTest {
 protected:
  void SetUp() override {
    TransportTest::SetUp();
    NetSession().isHost = 0;
    peer_ = std::make_unique<dp::Session>(*peerNet_, PeerConfig());
    peer_->InitializeConnection("");
    // Together these give 0x3040, the flags JoinPeer expects of a session the transport hosts.
    desc_.flags = 0x1040 | 0x2000;
    desc_.application = net_ApplicationGuid();
    desc_.name = "Ridge (Erik hosting)";
    desc_.user1 = 4;
    desc_.user2 = 1;
    ASSERT_EQ(peer_->Create(desc_), dp::Result::Ok);
    ASSERT_EQ(peer_->CreatePlayer("Erik", dp::kPlayerServer, peerId_), dp::Result::Ok);
    hub_->SetIdle([this] { peer_->Pump(); });
  }
  int Enumerate() {
    // net_EnumSessions returns false while the search goes on, and peer_ must be pumped between
    // tries to answer it. The count is returned even if the 200 rounds run out.
    for (int k = 0; k < 200 && !net_EnumSessions(); ++k) {
      peer_->Pump();
      plat::headless::Advance(10);
    }
    return net_CountSessions();
  }
  void Connect(int type) {
    NetSession().connectionType = type;
    ASSERT_TRUE(net_EnumProviders());
    ASSERT_TRUE(net_InitializeConnection(type));
    bool joined = false;
    // `joined` is assigned inside the condition so that the last result outlives the loop; running
    // out of rounds leaves it false and fails the assertion below.
    for (int k = 0; k < 200 && !(joined = net_ConnectFromLobbyOrJoinFirst()); ++k) {
      peer_->Pump();
      plat::headless::Advance(10);
    }
    ASSERT_TRUE(joined);
    ASSERT_TRUE(net_CreateLocalPlayer());
    EXPECT_TRUE(net_ClientLinkUp());
    std::vector<uint8_t> buffer(16);
    dp::Incoming in;
    // Takes the event for the transport's new player off the queue, so a test's later receives
    // don't start with it.
    for (int k = 0; k < 20 && peer_->Receive(in, buffer) != dp::Result::Ok; ++k) {}
    EXPECT_EQ(in.kind, dp::EventKind::PlayerCreated);
  }
  void HostSend(const std::vector<uint8_t>& m) {
    // The message goes to player 2, the id the joined transport is expected to hold, so Connect
    // has to come first.
    const dp::Result r = peer_->Send(dp::kServerPlayerId, 2, m);
    ASSERT_TRUE(r == dp::Result::Ok || r == dp::Result::Pending) << dp::ResultText(r);
  }
  dp::SessionDesc desc_;
};

}  // namespace hf4::nettest
