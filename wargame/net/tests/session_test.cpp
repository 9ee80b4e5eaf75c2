// The network session: role queries, the version handshake of each role
// against a scripted peer on the in-process loopback, flow control, the
// battle speed, the ready handshake, the shared pause flags and leaving.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/settings_store.h"
#include "platform/core/tests/temp_folder.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/battle_data/fortifications.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/combat/battle_services.h"
#include "wargame/net/client_bound.h"
#include "wargame/net/host_bound.h"
#include "wargame/net/session_state.h"
#include "wargame/net/transport_services.h"
#include "wargame/net/tests/loopback_fixture.h"
#include "wargame/shell/services_net.h"
#include "wargame/shell/settings.h"

namespace hf4 {
namespace session_test_checks {
namespace {

using namespace nettest;

// What the session asked of its neighbours, in order.
std::vector<std::string> g_calls;
// The screen the fake neighbours report. Their "goto" only notes the request and does not change
// this, so a test sets it by hand.
int g_mode = 6;
// Counts the passes of a wait loop, since a waiting session handles window messages once per pass.
int g_pumps = 0;
int g_escapeAsks = 0;
int g_escapeAfterPumps = 1 << 30;  // Escape reads as held once this many pumps ran
bool g_answer = true;
// Runs inside each pump, after g_pumps was raised, so a test can act at a chosen pass of a wait
// that would otherwise not return to it.
std::function<void()> g_onPump;

void Note(const std::string& what) { g_calls.push_back(what); }

// The list is filled by position, so its order has to follow the members of NetNeighbours. The
// lambdas capture nothing and keep their state in the globals above, which Begin resets.
NetNeighbours Fakes() {
  return {[] { return true; },
          [] { Note("start"); },
          [] { Note("stop"); },
          [] { Note("resume"); },
          [] { Note("pausebox"); },
          [] { Note("closepopup"); },
          [] { Note("finish"); },
          [](const char* t) { Note(std::string("status:") + t); },
          [] { Note("hide"); },
          [](int p) { Note("bar:" + std::to_string(p)); },
          [] {
            ++g_pumps;
            if (g_onPump) g_onPump();
          },
          [] {
            // A loop that never pumps never sees the key: the test ends it.
            if (++g_escapeAsks > 100000) return true;
            return g_pumps >= g_escapeAfterPumps;
          },
          [](int s) { Note("sound:" + std::to_string(s)); },
          [](int r) { Note("post:" + std::to_string(r)); },
          [](const char* t, int c) { Note("chat:" + std::string(t) + ":" + std::to_string(c)); },
          [](const char* t) { Note(std::string("warn:") + t); },
          [](const char* t) {
            // Noted before answering, so a test sees that the question was asked whichever answer
            // it gave.
            Note(std::string("ask:") + t);
            return g_answer;
          },
          [] { return g_mode; },
          [](int m) { Note("goto:" + std::to_string(m)); },
          [] { Note("free"); },
          [] { Note("shutdown"); },
          [] {}};
}

std::string Res(int id) { return GetResString(uint32_t(id)); }

// A version message of `type` whose 32-byte field holds `field`.
std::vector<uint8_t> VersionMsg(int type, const std::string& field) {
  // Four bytes of type, then the text field at 4 to 35. Text beyond 32 bytes is cut off; a shorter
  // one leaves the rest of the field as Msg made it.
  auto m = Msg(type, 60);
  std::memcpy(m.data() + 4, field.data(), std::min<size_t>(field.size(), 32));
  return m;
}

// Differs from the real version in its last character alone, so a comparison that stopped early
// would take it for a match.
std::string Mismatched() {
  std::string v = kNetVersionText;
  v.back() = v.back() == '1' ? '2' : '1';
  return v;
}

// Shared by fixtures with different transports, so it is no fixture itself: their SetUp calls
// Begin after the transport's, and their TearDown calls End before it.
class SessionSetUp {
 protected:
  void Begin() {
    // Has to come before OpenSettingsKey, so that the speeds the tests store go to the temporary
    // folder and not to the user's settings.
    plat::SetConfigFolderForTests(temp_.path() + "/config");
    OpenSettingsKey();
    SetSetting(kSetGameSpeed, 0);
    SetNetNeighbours(Fakes());
    g_calls.clear();
    g_mode = 6;
    g_pumps = g_escapeAsks = 0;
    g_escapeAfterPumps = 1 << 30;
    g_answer = true;
    g_onPump = nullptr;
    // Puts the handlers under test into the dispatch tables. A client receives types 36 and 22, a
    // host 11 and 5, for the version and the shared flags.
    ClientBoundTable[36].handler = &chandlers_VersionCheck;
    ClientBoundTable[22].handler = &chandlers_SharedFlags;
    HostBoundTable[11].handler = &shandlers_VersionCheck;
    HostBoundTable[5].handler = &shandlers_SharedFlags;
  }
  void End() {
    // The function may hold the this pointer of a test that is about to be destroyed.
    g_onPump = nullptr;
    SetNetNeighbours(DefaultNetNeighbours());
    CloseSettingsKey();
    plat::SetConfigFolderForTests("");
  }
  plat::testing::TempFolder temp_;
};

class HostSessionTest : public HostTransportTest, public SessionSetUp {
 protected:
  void SetUp() override {
    HostTransportTest::SetUp();
    Begin();
  }
  void TearDown() override {
    End();
    HostTransportTest::TearDown();
  }
  // Goes through PeerReceived, so it covers what arrived since the last such call. Tests call that
  // one beforehand to discard the handshake.
  std::vector<int> PeerTypes() {
    std::vector<int> types;
    for (const auto& m : PeerReceived()) types.push_back(net_MessageType(m));
    return types;
  }
};

class ClientSessionTest : public ClientTransportTest, public SessionSetUp {
 protected:
  // Connects after Begin, so the fake neighbours and the handlers are in place before any message
  // can arrive.
  void SetUp() override {
    ClientTransportTest::SetUp();
    Begin();
    Connect(kConnectionDirectTcp);
    SetNetworkLinkLost(false);
  }
  void TearDown() override {
    End();
    ClientTransportTest::TearDown();
  }
  std::vector<std::vector<uint8_t>> HostReceived() {
    std::vector<std::vector<uint8_t>> got;
    std::vector<uint8_t> buffer(70000);
    dp::Incoming in;
    // A fixed 100 tries: events that are no message use up a try and are skipped. The bytes are
    // copied because the next Receive reuses the buffer.
    for (int k = 0; k < 100; ++k)
      if (peer_->Receive(in, buffer) == dp::Result::Ok && in.kind == dp::EventKind::Message)
        got.emplace_back(buffer.begin(), buffer.begin() + ptrdiff_t(in.size));
    return got;
  }
};

TEST_F(NetFixture, RoleQueriesNeedANetworkGameAndTheHostLinkFollowsItsRecord) {
  struct Case {
    int networkGame, isHost;
    bool host, client;
  };
  // With networkGame 0 neither role holds, whatever isHost says; with 1 exactly one of them does.
  for (const Case c : {Case{0, 1, false, false}, Case{0, 0, false, false}, Case{1, 1, true, false},
                       Case{1, 0, false, true}}) {
    GetGameSettingsRecord()->networkGame = c.networkGame;
    NetSession().isHost = uint8_t(c.isHost);
    EXPECT_EQ(net_IsHost(), c.host) << c.networkGame << c.isHost;
    EXPECT_EQ(net_IsClient(), c.client) << c.networkGame << c.isHost;
  }
  GetGameSettingsRecord()->networkGame = 1;
  NetSession().isHost = 1;
  // For the host the link state comes from its connection record alone, so the test can move it
  // without a real peer.
  net_HostConnection().closed = 0;
  EXPECT_EQ(net_GetLinkState(), kLinkUp);
  net_HostConnection().closed = 1;
  EXPECT_EQ(net_GetLinkState(), kLinkDown);
  NetSession().isHost = 0;  // a client without a session
  EXPECT_EQ(net_GetLinkState(), kLinkDown);
}

TEST_F(NetFixture, ThePeerVersionIsKeptBoundedAndComparedUpToItsTerminator) {
  struct Case {
    std::string field;
    std::string stored;
    bool matches;
  };
  const std::string own = kNetVersionText;
  // Fills the field without a terminator. The stored text is then 31 characters, which leaves the
  // last byte for the zero.
  const std::string full(32, 'x');  // no zero byte at all
  for (const Case& c : {Case{own + std::string(1, '\0') + "filler", own, true},
                        Case{own, own, true},
                        Case{Mismatched(), Mismatched(), false},
                        Case{own.substr(0, own.size() - 1), own.substr(0, own.size() - 1), false},
                        Case{full, full.substr(0, 31), false}}) {
    std::string field = c.field;
    field.resize(32, '\x7f');  // what follows the text in the message
    // Ends a shorter text with a zero and leaves 7F behind it, so bytes copied from beyond the
    // terminator would show up.
    if (c.field.size() < 32 && c.field.find('\0') == std::string::npos) field[c.field.size()] = '\0';
    // Filled with a visible character, so a byte the store leaves alone is found by the zero check
    // below.
    NetSession().peerVersion.fill('?');
    net_StorePeerVersion(field);
    const auto& stored = NetSession().peerVersion;
    EXPECT_EQ(std::string(stored.data()), c.stored);
    for (size_t i = c.stored.size(); i < stored.size(); ++i) EXPECT_EQ(stored[i], 0) << i;
    SetNetNeighbours(Fakes());
    g_calls.clear();
    EXPECT_EQ(net_CheckVersion(), c.matches) << c.field;
    // A mismatch makes exactly one call, the warning; a match makes none.
    EXPECT_EQ(g_calls.size(), c.matches ? 0u : 1u);
    SetNetNeighbours(DefaultNetNeighbours());
  }
}

// For tests that need the settings and fakes but no transport.
class SessionDefaultsTest : public NetFixture, public SessionSetUp {
 protected:
  void SetUp() override {
    NetFixture::SetUp();
    Begin();
  }
  void TearDown() override {
    End();
    NetFixture::TearDown();
  }
};

TEST_F(SessionDefaultsTest, StartUpTakesTheBattleSpeedFromGameSpeedAndBattleTeardownClearsTheBattleFields) {
  for (const auto& [speed, scale] : {std::pair{0, 1.0f}, std::pair{1, 2.0f}, std::pair{2, 4.0f}}) {
    SetSetting(kSetGameSpeed, speed);
    // Set to up first, so the check below shows that InitNetworkDefaults puts it down.
    NetSession().linkState = kLinkUp;
    InitNetworkDefaults();
    EXPECT_EQ(NetSession().timeScale, scale);
    EXPECT_EQ(NetSession().lastTimeScale, scale);
    EXPECT_EQ(NetSession().linkState, kLinkDown);
    EXPECT_EQ(NetSession().hoverSide, 255);
    EXPECT_EQ(NetSession().hoverIndex, -1);
    net_Shutdown();
  }
  NetSessionState& s = NetSession();
  // Gives the battle's fields values that differ from their cleared state, so the sums below find
  // one that was missed.
  s.unitsComplete = s.localReady = s.peerReady = s.unitCountsSent = 1;
  s.clientTransfer = s.hostTransfer = 1;
  s.hoverSide = 1;
  s.hoverIndex = 7;
  net_PeerSlot(0).flags = kPeerRegistered | kPeerStateSent | kPeerDeployed;
  net_PeerSlot(0).battleLoaded = 1;
  EXPECT_EQ(net_ResetForBattle(), -1);
  EXPECT_EQ(s.unitsComplete + s.localReady + s.peerReady + s.unitCountsSent, 0);
  EXPECT_EQ(s.clientTransfer + s.hostTransfer, 0);
  EXPECT_EQ(s.hoverSide, 255);
  EXPECT_EQ(s.hoverIndex, -1);
  // Registration outlasts the battle; the sent and deployed marks belong to it and go.
  EXPECT_EQ(net_PeerSlot(0).flags, kPeerRegistered);
  EXPECT_EQ(net_PeerSlot(0).battleLoaded, 0);
}

// The battle's teardown resets the network part of the battle: the next
// battle's client waits for that battle's records again, both wait for
// each other's begin, and the peer is registered only. Outside a network
// game nothing of the session changes.
TEST_F(SessionDefaultsTest, TheBattlesTeardownMakesTheNextBattleWaitForItsOwnState) {
  NetSessionState& s = NetSession();
  for (const bool network : {true, false}) {
    GetGameSettingsRecord()->networkGame = network ? 1 : 0;
    // Set again for both passes, because the network pass clears them and the second must show
    // them kept.
    s.unitsComplete = s.localReady = s.peerReady = 1;
    net_PeerSlot(0).flags = kPeerRegistered | kPeerStateSent | kPeerDeployed;
    net_ResetBattleState();
    EXPECT_EQ(net_AreUnitsComplete(), !network);
    EXPECT_EQ(s.localReady + s.peerReady, network ? 0 : 2);
    EXPECT_EQ(net_PeerSlot(0).flags, network ? kPeerRegistered : kPeerRegistered | kPeerStateSent | kPeerDeployed);
  }
}

TEST_F(NetFixture, TheBattleKnowsTheHostAndTheClientsSide) {
  const BattleServices services = RealBattleServices();
  struct Case {
    int isHost, playerSide;
    bool host;
    int clientSide;
  };
  // On the host the client's side is the opposite of the player's, so side 0 gives 1. On the
  // client it is the player's own.
  for (const Case c : {Case{1, 0, true, 1}, Case{1, 1, true, 0}, Case{0, 1, false, 1}, Case{0, 0, false, 0}}) {
    NetSession().isHost = uint8_t(c.isHost);
    GetGameSettingsRecord()->playerSide = int8_t(c.playerSide);
    EXPECT_EQ(services.peer.isHost(), c.host) << c.isHost << c.playerSide;
    EXPECT_EQ(services.peer.clientSide(), c.clientSide) << c.isHost << c.playerSide;
  }
  GetGameSettingsRecord()->playerSide = 0;
}

// ---- the handshake, each role ----

TEST_F(HostSessionTest, MatchingVersionsSendTheSetUpRecordAndPlayTheLinkSound) {
  // The peer's answer is queued before the poll, so the host finds it and the whole handshake ends
  // within one NetPoll.
  PeerSend(VersionMsg(11, kNetVersionText));
  EXPECT_TRUE(NetPoll());
  EXPECT_EQ(NetSession().linkState, kLinkUp);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"sound:81"}));
  const auto got = PeerReceived();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(net_MessageType(got[0]), 36);
  EXPECT_STREQ(reinterpret_cast<const char*>(got[0].data() + 4), kNetVersionText);
  // The set-up record, type 17 with 932 bytes, follows the host's own version and goes out only
  // after the versions agreed.
  EXPECT_EQ(net_MessageType(got[1]), 17);
  EXPECT_EQ(got[1].size(), 932u);
}

TEST_F(HostSessionTest, AVersionDifferingInItsLastCharacterWarnsHostFirstAndSendsCode14) {
  PeerSend(VersionMsg(11, Mismatched()));
  EXPECT_TRUE(NetPoll());
  ASSERT_EQ(g_calls.size(), 1u);
  const std::string& warning = g_calls[0];
  // The order of the two texts matters: the host's version is named first, on both machines, so
  // players see the same order.
  const size_t own = warning.find(kNetVersionText), peer = warning.find(Mismatched());
  ASSERT_NE(own, std::string::npos) << warning;
  ASSERT_NE(peer, std::string::npos) << warning;
  EXPECT_LT(own, peer);
  const auto got = PeerReceived();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(net_MessageType(got[0]), 36);
  // A type 41 message takes the place of the set-up record. Its code is at byte 4, low byte first.
  EXPECT_EQ(net_MessageType(got[1]), 41);
  EXPECT_EQ(got[1][4] | got[1][5] << 8, 14);
}

TEST_F(HostSessionTest, ALobbyLaunchedHostEndsAfterAMismatchAndWithItsSession) {
  // Set for the whole process, hence the reset at the end of the test.
  SetLobbyLaunchedForTest(true);
  PeerSend(VersionMsg(11, Mismatched()));
  EXPECT_TRUE(NetPoll());
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[1], "shutdown");
  g_calls.clear();
  // Asks for the shutdown a second time: closing the session ends a lobby-launched program on its
  // own account, with or without a mismatch before it.
  net_CloseSession();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"shutdown"}));
  EXPECT_EQ(NetSession().linkState, kLinkDown);
  EXPECT_FALSE(net_IsPlayerCreated());
  SetLobbyLaunchedForTest(false);
}

TEST_F(HostSessionTest, EscapeDuringTheWaitDropsAClientThatNeverAnswers) {
  g_escapeAfterPumps = 3;  // the key is seen only as window messages are handled
  // NetPoll returns true although the client was dropped; the failure is read from the link state.
  EXPECT_TRUE(NetPoll());
  EXPECT_EQ(g_pumps, 3);
  EXPECT_FALSE(net_HostLinkUp());
  EXPECT_TRUE(IsNetworkLinkLost());
  EXPECT_EQ(NetSession().linkState, kLinkDown);
  EXPECT_EQ(PeerTypes(), (std::vector<int>{36}));  // no code 14 over a dropped link
}

TEST_F(HostSessionTest, AClientLeavingDuringTheWaitEndsItWithoutEscape) {
  g_onPump = [this] {
    // Closes the peer from inside the wait, on its second pass.
    if (g_pumps == 2) peer_->Close();
  };
  EXPECT_TRUE(NetPoll());
  EXPECT_FALSE(net_HostLinkUp());
  EXPECT_EQ(NetSession().linkState, kLinkDown);
  EXPECT_EQ(g_escapeAsks, g_pumps);
  // Shows that the lost link ended the loop, and not the limit of 100000 questions built into the
  // fake Escape key.
  EXPECT_LT(g_pumps, 1000);
}

TEST_F(HostSessionTest, ALinkUpAgainWithoutOpeningKeepsTheStoredVersionAndDoesNotWait) {
  PeerSend(VersionMsg(11, kNetVersionText));
  EXPECT_TRUE(NetPoll());
  PeerReceived();
  g_calls.clear();
  // Only the session's own state goes down. The connection was not opened again, so the version
  // stored by the first handshake still counts.
  NetSession().linkState = kLinkDown;  // the link came up again
  g_escapeAfterPumps = 0;               // any wait would end in failure
  EXPECT_TRUE(NetPoll());
  EXPECT_EQ(g_pumps, 0);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"sound:81"}));
  // Both messages go out again, although the client's version was not asked for anew.
  EXPECT_EQ(PeerTypes(), (std::vector<int>{36, 17}));
}

TEST_F(ClientSessionTest, MatchingVersionsPlayTheLinkSoundAndSendOnlyTheVersion) {
  NetSession().linkState = kLinkDown;
  HostSend(VersionMsg(36, kNetVersionText));
  EXPECT_TRUE(NetPoll());
  EXPECT_EQ(NetSession().linkState, kLinkUp);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"sound:81"}));
  const auto got = HostReceived();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(net_MessageType(got[0]), 11);
  EXPECT_EQ(got[0].size(), 60u);
  const auto values = net_DataFileValues();
  for (size_t i = 0; i < 6; ++i) {
    int32_t v;
    // Six 32-bit values follow the type and the text field: 4 + 32 = 36, and 36 + 6 * 4 = 60 is
    // the whole message.
    std::memcpy(&v, got[0].data() + 36 + 4 * i, 4);
    EXPECT_EQ(v, values[i]) << i;
  }
}

TEST_F(ClientSessionTest, AMismatchWarnsWithTheHostsTextFirstAndDoesNothingFurther) {
  HostSend(VersionMsg(36, Mismatched()));
  EXPECT_TRUE(NetPoll());
  ASSERT_EQ(g_calls.size(), 1u);
  const std::string& warning = g_calls[0];
  // The host's text comes first here too, though on this machine it is the peer's.
  EXPECT_LT(warning.find(Mismatched()), warning.find(kNetVersionText)) << warning;
  EXPECT_EQ(HostReceived().size(), 1u);  // its version only
  EXPECT_FALSE(IsNetworkLinkLost());
}

TEST_F(ClientSessionTest, EscapeDuringTheWaitDropsTheLinkOfAHostThatNeverAnswers) {
  g_escapeAfterPumps = 2;
  EXPECT_TRUE(NetPoll());
  EXPECT_EQ(g_pumps, 2);
  // The wait gives up the link itself, but shows no warning, because no version came that could
  // differ.
  EXPECT_TRUE(IsNetworkLinkLost());
  EXPECT_EQ(g_calls, std::vector<std::string>{});
}

// ---- flow control and the host's pause text ----

TEST_F(HostSessionTest, UnansweredClockSyncsHoldTheClockAndAllFlags255ShowTheWaitingText) {
  PeerSend(VersionMsg(11, kNetVersionText));
  NetPoll();
  GetGameSettingsRecord()->battleStarted = 1;
  // Both ready, battle started and no flags set, so the pending syncs are the one thing left that
  // can hold the clock.
  NetSession().localReady = NetSession().peerReady = 1;
  NetSession().sharedFlags = 0;
  g_calls.clear();
  // Marks the limit: eleven unanswered syncs hold the clock, ten let it run.
  net_PeerSlot(0).pendingSyncs = 11;
  EXPECT_FALSE(NetPoll());
  net_PeerSlot(0).pendingSyncs = 10;  // an echo came
  EXPECT_TRUE(NetPoll());
  EXPECT_EQ(g_calls, std::vector<std::string>{});  // nothing shown for the hold

  // With all flags set NetPoll still returns true; the clock is stopped through the neighbour
  // before the text appears.
  NetSession().sharedFlags = 255;
  EXPECT_TRUE(NetPoll());
  EXPECT_EQ(g_calls, (std::vector<std::string>{"stop", "status:" + Res(19530)}));
  EXPECT_EQ(NetSession().netPauseShown, 255);
  g_calls.clear();
  NetSession().sharedFlags = 0;
  EXPECT_TRUE(NetPoll());
  // The reverse order of showing it: the text goes first, then the clock runs again.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"hide", "resume"}));
  EXPECT_EQ(NetSession().netPauseShown, 0);
}

// ---- battle speed ----

TEST_F(HostSessionTest, TheBattleSpeedFollowsGameSpeedAndIsSentOnlyOnAChange) {
  PeerSend(VersionMsg(11, kNetVersionText));
  NetPoll();
  PeerReceived();
  g_calls.clear();
  // A known starting scale, so the first row is a change.
  NetSession().timeScale = NetSession().lastTimeScale = 1.0f;
  struct Case {
    int speed;
    float scale;
    bool sent;
  };
  // Settings 0, 1 and 2 mean scales 1, 2 and 4. Repeating 1 sends nothing, and the unknown
  // settings 3 and -1 keep the last scale of 4.0 without a message.
  for (const Case c : {Case{1, 2.0f, true}, Case{1, 2.0f, false}, Case{2, 4.0f, true}, Case{3, 4.0f, false},
                       Case{-1, 4.0f, false}, Case{0, 1.0f, true}}) {
    SetSetting(kSetGameSpeed, c.speed);
    g_calls.clear();
    EXPECT_EQ(net_UpdateBattleSpeed(), c.scale) << c.speed;
    const auto got = PeerReceived();
    if (!c.sent) {
      EXPECT_TRUE(got.empty()) << c.speed;
      EXPECT_TRUE(g_calls.empty()) << c.speed;
      continue;
    }
    ASSERT_EQ(got.size(), 1u) << c.speed;
    EXPECT_EQ(net_MessageType(got[0]), 46);
    // The message carries the setting and not the scale, so speed 2 travels as 2 and not as 4.
    EXPECT_EQ(got[0][4], c.speed);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"chat:" + Res(2090 + c.speed) + ":24"}));
  }
  // The setting is still 0 from the last row, so the 4.0 can only be the received scale.
  NetSession().isHost = 0;  // a client returns the scale it received
  net_SetTimeScale(4.0f);
  EXPECT_EQ(net_UpdateBattleSpeed(), 4.0f);
}

// ---- readiness ----

TEST_F(HostSessionTest, TheClockStartsOnlyWhenBothAreReadyInEitherOrder) {
  PeerSend(VersionMsg(11, kNetVersionText));
  NetPoll();
  PeerReceived();
  net_SetPeerRegistered(nullptr);  // pause flags go to a registered client
  GetGameSettingsRecord()->battleStarted = 1;
  for (const bool localFirst : {true, false}) {
    NetSession().localReady = NetSession().peerReady = 0;
    // Set beforehand, so the check after both are ready shows that the start clears it.
    NetSession().endStateKnown = 1;
    g_calls.clear();
    if (localFirst) {
      // The first to be ready on this machine gets the waiting text, which the peer's readiness
      // then hides before the clock starts.
      net_PlayerReady();
      EXPECT_EQ(g_calls, (std::vector<std::string>{"status:" + Res(19531), "post:1037"}));
      g_calls.clear();
      net_PeerReady();
      EXPECT_EQ(g_calls, (std::vector<std::string>{"hide", "start"}));
    } else {
      // A peer that is ready first changes nothing on screen; the clock then starts as soon as the
      // local player is ready, without the waiting text.
      net_PeerReady();
      EXPECT_TRUE(g_calls.empty());
      net_PlayerReady();
      EXPECT_EQ(g_calls, (std::vector<std::string>{"start", "post:1037"}));
    }
    EXPECT_EQ(NetSession().endStateKnown, 0);
    EXPECT_EQ(NetSession().sharedFlags, 0);
    EXPECT_EQ(PeerTypes(), (std::vector<int>{28, 22})) << localFirst;
  }
}

TEST_F(ClientSessionTest, AReadyClientReportsCode2AndDigsInTheDefender) {
  Operation* op = CreateOperation();
  // The client plays the defender, so readiness has to create fortifications for side 1, which the
  // checks below read.
  op->defender = 1;
  HostSend(VersionMsg(36, kNetVersionText));
  NetPoll();
  HostReceived();
  net_PlayerReady();
  ASSERT_NE(op->fortifications[1].get(), nullptr);
  EXPECT_EQ(op->fortifications[1].get()->side, 1);
  const auto got = HostReceived();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(net_MessageType(got[0]), 3);
  EXPECT_EQ(got[0][4] << 8 | got[0][5], 2);  // big-endian
  EXPECT_EQ(net_MessageType(got[1]), 5);
  // The operation belongs to the whole process and would otherwise reach the next test.
  FreeCurrentOperation();
}

// ---- the shared pause flags ----

TEST_F(HostSessionTest, PeerFlagsHoldTheClockUntilEveryReasonIsCleared) {
  PeerSend(VersionMsg(11, kNetVersionText));
  NetPoll();
  GetGameSettingsRecord()->battleStarted = 1;
  NetSession().localReady = NetSession().peerReady = 1;
  NetSession().localFlags = NetSession().sharedFlags = 0;
  struct Step {
    int value;
    uint8_t shared, local;
    std::vector<std::string> calls;
  };
  const std::string inactive = "status:" + Res(19529), options = "status:" + Res(2016);
  // A value with a single bit sets a reason, and 255 minus that bit clears it: 253 takes 2 out of
  // 6 and leaves 4. Bit 1 is kept in the local byte too. Any other value, such as 77, changes
  // nothing.
  const std::vector<Step> steps = {
      {2, 2, 0, {"stop", "finish", inactive}},
      {4, 6, 0, {"stop", "finish", options}},
      {253, 4, 0, {}},  // one reason left: the text stays
      {251, 0, 0, {"hide", "resume"}},
      {1, 1, 1, {"pausebox"}},
      {1, 1, 1, {}},  // bit 1 already set here: no second box
      {8, 9, 1, {"stop", "finish", inactive}},
      {247, 1, 1, {"hide"}},
      {254, 0, 0, {"resume", "closepopup"}},
      {77, 0, 0, {}},
  };
  // The flags carry over from one step to the next, so the steps depend on their order: 247 hides
  // the text while bit 1 still holds the clock, and only the 254 after it resumes.
  for (const Step& s : steps) {
    g_calls.clear();
    net_ApplyPeerFlags(s.value);
    EXPECT_EQ(NetSession().sharedFlags, s.shared) << s.value;
    EXPECT_EQ(NetSession().localFlags, s.local) << s.value;
    EXPECT_EQ(g_calls, s.calls) << s.value;
  }
  // Before both are ready, or before the battle has started, nothing counts.
  for (const bool started : {false, true}) {
    GetGameSettingsRecord()->battleStarted = started;
    // Each pass leaves one condition unmet: first the battle has not started, then the peer is not
    // ready.
    NetSession().peerReady = started ? 0 : 1;
    net_ApplyPeerFlags(4);
    EXPECT_EQ(NetSession().sharedFlags, 0);
  }
}

TEST_F(HostSessionTest, LocalReasonsChangeTheLocalByteAndAreSentToTheClient) {
  PeerSend(VersionMsg(11, kNetVersionText));
  NetPoll();
  PeerReceived();
  net_SetPeerRegistered(nullptr);  // pause flags go to a registered client
  NetSession().localFlags = NetSession().sharedFlags = 0;
  struct Step {
    int value;
    uint8_t local, shared;
  };
  // Bit 1 goes into both bytes, the others into the local one alone: 1 then 4 gives local 5 and
  // shared 1, and 254 leaves local 4 and shared 0. 255 and 0 replace the local byte as a whole.
  for (const Step s : {Step{1, 1, 1}, Step{4, 5, 1}, Step{254, 4, 0}, Step{251, 0, 0}, Step{255, 255, 0},
                       Step{0, 0, 0}}) {
    net_SetSharedStateFlags(s.value, 0);
    EXPECT_EQ(NetSession().localFlags, s.local) << s.value;
    EXPECT_EQ(NetSession().sharedFlags, s.shared) << s.value;
    const auto got = PeerReceived();
    ASSERT_EQ(got.size(), 1u) << s.value;
    EXPECT_EQ(net_MessageType(got[0]), 22);
    // The value passed in is sent, not the byte that results, so the receiver can apply the same
    // set or clear step.
    EXPECT_EQ(got[0][4], uint8_t(s.value));
  }
  g_calls.clear();
  // The same call with 1 as its second argument shows the flee text on a client.
  net_SetSharedStateFlags(247, 1);  // the flee text is a client's
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(ClientSessionTest, AClientThatFleesShowsTheFleeTextAndSendsTheValue) {
  HostSend(VersionMsg(36, kNetVersionText));
  NetPoll();
  HostReceived();
  g_calls.clear();
  // Sets the reason that the next call clears again with 247, which is 255 - 8.
  net_SetSharedStateFlags(8, 0);
  net_SetSharedStateFlags(247, 1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"status:Fleeing... Please Wait..."}));
  const auto got = HostReceived();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(net_MessageType(got[1]), 5);
  EXPECT_EQ(got[1][4], 247);
}

// ---- leaving ----

TEST_F(NetFixture, LeavingAGameScreenIsQuestionedAndFollowsThePeer) {
  SetNetNeighbours(Fakes());
  struct Case {
    int mode, newMode;
    bool asked;
    int name;
  };
  // A question comes when the screen is 11, 14 or 22 and the new one is 5 or 6, each with its own
  // name in the text. Going from 11 to 7, or starting from 6 or 10, is free.
  for (const Case c : {Case{11, 5, true, 19567}, Case{22, 6, true, 19568}, Case{14, 6, true, 19568},
                       Case{11, 7, false, 0}, Case{6, 5, false, 0}, Case{10, 6, false, 0}}) {
    g_mode = c.mode;
    g_calls.clear();
    for (const bool answer : {true, false}) {
      g_answer = answer;
      // Without a question the answer has no say, so even false lets the player leave.
      EXPECT_EQ(net_ConfirmLeaveGame(c.newMode), answer || !c.asked) << c.mode << " " << c.newMode;
    }
    if (c.asked) {
      ASSERT_EQ(g_calls.size(), 2u);
      EXPECT_NE(g_calls[0].find(Res(c.name)), std::string::npos) << g_calls[0];
    } else {
      EXPECT_TRUE(g_calls.empty());
    }
  }
  // The peer went back to the set-up screen from a battle screen.
  g_mode = 11;
  g_calls.clear();
  net_PeerLeftGame(6);
  // From mode 11 the battle data is freed after the warning and before the switch, so the new
  // screen does not start with it.
  ASSERT_EQ(g_calls.size(), 3u);
  EXPECT_EQ(g_calls[0].rfind("warn:", 0), 0u);
  EXPECT_NE(g_calls[0].find(Res(19568)), std::string::npos);
  EXPECT_EQ(g_calls[1], "free");
  EXPECT_EQ(g_calls[2], "goto:6");
  // With "no" as the answer, a true result shows that the question was skipped.
  g_answer = false;
  EXPECT_TRUE(net_ConfirmLeaveGame(6));   // the switch that follows is not questioned
  EXPECT_FALSE(net_ConfirmLeaveGame(6));  // the next one is
  g_mode = 12;
  g_calls.clear();
  net_PeerLeftGame(5);
  EXPECT_EQ(g_calls.size(), 2u);  // no battle data outside mode 11
  EXPECT_NE(g_calls[0].find(Res(19567)), std::string::npos);
  EXPECT_EQ(g_calls[1], "goto:5");
  // This fixture has no End to do it, so the fakes are taken out by hand.
  SetNetNeighbours(DefaultNetNeighbours());
}

}  // namespace
}  // namespace session_test_checks
}  // namespace hf4
