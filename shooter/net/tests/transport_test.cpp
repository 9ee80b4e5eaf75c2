/*
 * Checks the transport facade, a set of transport_ calls over one global state, against two kinds
 * of session library: kind 1 and, for LAN play, kind 0. One group of tests runs it over scripted
 * fakes, so that each library answer can be paired with the facade's result. The next runs the
 * real libraries over an in-process hub whose clock moves only when a test steps it. The last two
 * leave the facade out and use real sockets. Facade tests install libraries, select a kind,
 * initialise and open a connection, in that order, and the fixture closes the transport before it
 * takes the libraries away.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/bytes.h"
#include "platform/core/socket.h"
#include "platform/ks2dplay/ks2dplay.h"
#include "platform/lanwick/lanwick.h"
#include "platform/net/session_core.h"
#include "shooter/net/transport.h"
#include "shooter/system/mem.h"
#include "shooter/system/window.h"

// The file's own namespace: its helpers share names with its neighbours'
// in the unity build.
namespace transport_checks {
namespace {

using namespace ks2;
using plat::ks2dplay::Ks2DPlay;
using plat::lanwick::Lanwick;

// In an inbox `sender` is the player the bytes come from. In FakeLan::sent the same field holds
// the player they were sent to.
struct Message {
  uint32_t sender;
  std::vector<uint8_t> bytes;
};

// Eight bytes: the type, a zero u16, then the player id. The tests queue such records under sender
// 0, while ordinary messages carry their player's id.
std::vector<uint8_t> SystemRecord(uint16_t type, uint32_t player) {
  plat::ByteWriter w;
  w.u16(type);
  w.u16(0);
  w.u32(player);
  return w.bytes();
}

// Fills the whole id with one byte value, so different n give different sessions: Guid(2) is made
// of 2s throughout.
SessionGuid Guid(uint8_t n) {
  SessionGuid g{};
  g.fill(n);
  return g;
}

// Busy answers are followed by `sendAnswer`. Every send posts a window
// message and checks that the previous one was pumped away.
struct SendScript {
  // How many more calls answer busy. With 5, calls one to five are busy and the sixth gets the
  // real answer.
  int busyLeft = 0;
  int calls = 0;
  // Once set it stays set, so one missed pump among many retries still shows at the end. Tests
  // clear it by assigning a fresh script.
  bool unpumped = false;
  // A template because the two libraries answer in different types, int and uint32_t, while the
  // counting is the same.
  template <class Answer>
  Answer Next(Answer busy, Answer answer) {
    ++calls;
    WindowMessage m;
    // The first call is exempt, since no earlier send has posted anything yet. From the second
    // call on, a message still waiting means the retry loop did not pump between two tries.
    if (calls > 1 && sys_PeekMessage(m)) unpumped = true;
    sys_PostMessage(0x400, 0, 0);
    if (busyLeft > 0) {
      --busyLeft;
      return busy;
    }
    return answer;
  }
};

// Stands in for the kind 1 library. `calls` counts every method except the two sends, which count
// in `sends.calls`, so a test that wants proof of no contact has to look at both.
class FakeSessions final : public SessionLibrary {
 public:
  int calls = 0;
  int joinAnswer = 0;
  // Lets one test script a sequence such as connecting, connecting, ok. Once it is used up,
  // `joinAnswer` is given for each further join.
  std::vector<int> joinAnswers;  // taken first, in order
  SessionDescriptor lastJoin, lastHost;
  std::vector<SessionDescriptor> enumerated;
  std::deque<Message> inbox;
  PlayerDescriptor joiningPlayer;
  PlayerDescriptor created;
  int sendAnswer = 0;
  SendScript sends;

  // The comma operator counts the call first and then yields the 0 that is returned; the other
  // one-line methods work the same way.
  int Init() override { return ++calls, 0; }
  int Close() override { return ++calls, 0; }
  int InitTcpIp(std::string_view) override { return ++calls, 0; }
  int CloseTcpIp() override { return ++calls, 0; }
  // Reports the whole list before it returns, duplicates included, so a single facade call sees
  // all of it without any stepping.
  int EnumSessions(const SessionDescriptor&, std::function<void(const SessionDescriptor&)> found) override {
    ++calls;
    for (const auto& d : enumerated) found(d);
    return 0;
  }
  int StopEnumSessions() override { return ++calls, 0; }
  int JoinSession(const SessionDescriptor& d) override {
    ++calls;
    lastJoin = d;
    if (!joinAnswers.empty()) {
      const int a = joinAnswers.front();
      joinAnswers.erase(joinAnswers.begin());
      return a;
    }
    return joinAnswer;
  }
  int HostSession(const SessionDescriptor& d) override { return ++calls, lastHost = d, 0; }
  int CloseSession() override { return ++calls, 0; }
  int CancelJoin() override { return ++calls, 0; }
  int CreatePlayer(uint32_t& id, const PlayerDescriptor& p, bool) override {
    ++calls;
    created = p;
    // A fixed id, different from the 5 that GetServerId gives, so a test can tell which of the two
    // calls last set the facade's server id.
    id = 77;
    return 0;
  }
  int DestroyPlayer(uint32_t) override { return ++calls, 0; }
  int GetMessage(std::span<uint8_t> buffer, size_t& size, uint32_t& sender) override {
    ++calls;
    // 1 means the queue is empty. The facade turns that into a null message.
    if (inbox.empty()) return 1;
    Message m = inbox.front();
    inbox.pop_front();
    std::memcpy(buffer.data(), m.bytes.data(), m.bytes.size());
    size = m.bytes.size();
    sender = m.sender;
    return 0;
  }
  int SendToServer(std::span<const uint8_t>) override { return sends.Next(int(kLanwickBusy), sendAnswer); }
  int SendToClient(std::span<const uint8_t>, uint32_t) override { return sends.Next(int(kLanwickBusy), sendAnswer); }
  int GetPlayerName(uint32_t, PlayerDescriptor& out) override { return ++calls, out = joiningPlayer, 0; }
  int GetServerId(uint32_t& id) override { return ++calls, id = 5, 0; }
  int SetPorts(int, int) override { return ++calls, 0; }
  int SetDynamicPortUsage(int) override { return ++calls, 0; }
  int GetRecvPort(int& port) override { return ++calls, port = 3568, 0; }
  int EnableServerCompression(int) override { return ++calls, 0; }
  int GetPlayerIPAddress(uint32_t id, uint32_t& address) override {
    ++calls;
    address = 0x7F000001;
    return id == 1 ? 0 : id == 2 ? kLanwickNoAddress : 3;
  }
  int SendPacket(uint32_t, int, std::span<const uint8_t>) override { return ++calls, 0; }
};

// Stands in for the kind 0 library. `calls` leaves out the message, send and player data methods;
// sends are counted in `sends.calls`.
class FakeLan final : public LanSessionLibrary {
 public:
  int calls = 0;
  uint32_t openAnswer = kDpOk;
  uint32_t createAnswer = kDpOk;
  uint32_t sendAnswer = kDpOk;
  SendScript sends;
  std::deque<Message> inbox;
  std::vector<Message> sent;
  std::vector<SessionDescriptor> enumerated;

  uint32_t Create() override { return ++calls, kDpOk; }
  void Release() override { ++calls; }
  // Only an IPX connection can start here, which makes the facade's modem and serial openings fail
  // without any hardware being involved.
  uint32_t InitializeConnection(LanConnection kind, std::string_view, const SerialSettings&) override {
    ++calls;
    return kind == LanConnection::Ipx ? kDpOk : kDpErrUnavailable;
  }
  uint32_t Recreate() override { return ++calls, kDpOk; }
  uint32_t EnumSessions(const SessionGuid&, std::function<void(const SessionDescriptor&)> found) override {
    ++calls;
    for (const auto& d : enumerated) found(d);
    return kDpOk;
  }
  uint32_t StopEnumSessions() override { return ++calls, kDpOk; }
  uint32_t Open(const SessionDescriptor&, bool) override { return ++calls, openAnswer; }
  uint32_t CloseSession() override { return ++calls, kDpOk; }
  // The id is written even when `createAnswer` is a refusal, so the facade has to go by the answer
  // and not by the id.
  uint32_t CreatePlayer(uint32_t& id, std::string_view, std::span<const uint8_t>, bool) override {
    ++calls;
    id = 9;
    return createAnswer;
  }
  uint32_t DestroyPlayer(uint32_t) override { return ++calls, kDpOk; }
  uint32_t GetMessageCount(uint32_t, uint32_t& count) override {
    count = uint32_t(inbox.size());
    return kDpOk;
  }
  uint32_t Receive(uint32_t& from, uint32_t, std::span<uint8_t> buffer, size_t& size) override {
    if (inbox.empty()) return kDpErrGeneric;
    Message m = inbox.front();
    inbox.pop_front();
    std::memcpy(buffer.data(), m.bytes.data(), m.bytes.size());
    size = m.bytes.size();
    from = m.sender;
    return kDpOk;
  }
  uint32_t Send(uint32_t, uint32_t to, bool, std::span<const uint8_t> data) override {
    const uint32_t answer = sends.Next(uint32_t(kDpErrBusy), sendAnswer);
    // Only accepted sends are kept. A send that was busy five times and then went through leaves
    // one entry, not six.
    if (answer == kDpOk) sent.push_back({to, {data.begin(), data.end()}});
    return answer;
  }
  // The same three bytes for whatever player is asked about. The player-added callback is expected
  // to deliver exactly these.
  uint32_t GetPlayerData(uint32_t, std::vector<uint8_t>& data) override { return data = {4, 5, 6}, kDpOk; }
  uint32_t GetPlayerName(uint32_t, std::string& name) override { return name = "Ann", kDpOk; }
  uint32_t SetPlayerName(uint32_t, std::string_view) override { return kDpOk; }
};

// What the callbacks reported, in order of arrival. It is global because the callbacks are lambdas
// without captures and cannot reach the fixture.
struct Seen {
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> added;
  std::vector<uint32_t> removed, gone;
  std::vector<int> lost;
} g_seen;

class TransportTest : public ::testing::Test {
 protected:
  // The memory pools are set up before the transport gets its libraries, and TearDown goes the
  // other way round. The transport state outlives a single test, so the two counts are set to zero
  // here by hand.
  void SetUp() override {
    mem_ReleaseAll();
    ASSERT_EQ(mem_Init(), 0);
    ASSERT_EQ(mem_InitSysPool(), 0);
    sys_ResetWindowState();
    transport_UseLibraries(&sessions, &lan);
    // The counts are the running program's: what earlier suites joined stays.
    transport_State().playerCount = transport_State().joinsSeen = 0;
    // Without this, a test would also see the callbacks of the tests before it.
    g_seen = {};
    // Copies the bytes, so the checks can compare them after the callback has returned.
    transport_SetPlayerAddedCallback([](uint32_t id, const uint8_t* d, size_t n) {
      g_seen.added.push_back({id, std::vector<uint8_t>(d, d + n)});
    });
    transport_SetPlayerRemovedCallback([](uint32_t id) { g_seen.removed.push_back(id); });
    transport_SetServerGoneCallback([](uint32_t id) { g_seen.gone.push_back(id); });
    transport_SetSessionLostCallback([](int r) { g_seen.lost.push_back(r); });
  }
  // The order matters: closing calls into the installed libraries, so it comes before they are
  // replaced by null, and the memory goes last.
  void TearDown() override {
    transport_Close();
    transport_UseLibraries(nullptr, nullptr);
    sys_ResetWindowState();
    mem_ReleaseAll();
  }
  // Opens the transport on the kind 1 library. A failed ASSERT leaves only this helper, not the
  // test that called it, so the test goes on and its own checks fail too.
  void OpenSessions() {
    transport_Select(1);
    ASSERT_EQ(transport_Init(), 0);
    ASSERT_EQ(transport_OpenTcpIp("127.0.0.1"), 0);
  }
  // Opens the transport on the LAN library, over IPX, the one connection FakeLan accepts.
  void OpenLan() {
    transport_Select(0);
    ASSERT_EQ(transport_Init(), 0);
    ASSERT_EQ(transport_OpenIpx(), 0);
  }
  // Walks the list from its head, so the result shows both the numbers and the order of the nodes.
  // A gap or a swap after a removal would show up here.
  std::vector<int> Numbers() {
    std::vector<int> n;
    for (SessionNode* s = transport_State().head; s; s = s->next) n.push_back(s->number);
    return n;
  }

  FakeSessions sessions;
  FakeLan lan;
};

// Six reports go in on each pass: three plain sessions, a repeat of the second, one with absurd
// counts and one of another program. Four nodes must come out, and a second pass over the same
// reports must not add more.
TEST_F(TransportTest, SessionListKeepsOneEntryPerSessionAndNumbersInOrder) {
  OpenSessions();
  SessionDescriptor d;
  d.applicationId = kKs2ApplicationId;
  d.flags = 8;
  d.maxPlayers = 16;
  d.currentPlayers = 3;
  d.user[2] = 42;
  for (uint8_t i = 1; i <= 3; ++i) {
    d.instanceId = Guid(i);
    d.name = "game " + std::to_string(i);
    sessions.enumerated.push_back(d);
  }
  sessions.enumerated.push_back(sessions.enumerated[1]);  // reported twice
  d.instanceId = Guid(8);
  d.maxPlayers = 1 << 30;  // counts as a hostile answer sends them
  d.currentPlayers = -5;
  sessions.enumerated.push_back(d);
  d.instanceId = Guid(9);
  d.applicationId = Guid(0xEE);  // another program's session
  sessions.enumerated.push_back(d);

  ASSERT_EQ(transport_EnumSessions(), 0);
  ASSERT_EQ(transport_EnumSessions(), 0);  // the same answers again
  const NetTransportState& s = transport_State();
  EXPECT_EQ(s.sessionCount, 4);
  EXPECT_EQ(Numbers(), (std::vector<int>{0, 1, 2, 3}));
  SessionNode* hostile = transport_FindSessionById(Guid(8));
  ASSERT_NE(hostile, nullptr);
  // Both counts are forced into range: 1 << 30 comes down to the maximum and -5 comes up to 0.
  EXPECT_EQ(hostile->maxPlayers, kMaxSessionPlayers);
  EXPECT_EQ(hostile->currentPlayers, 0);
  transport_Current()->RemoveSession(hostile);
  EXPECT_TRUE(s.listChanged);
  SessionNode* second = transport_FindSessionById(Guid(2));
  ASSERT_NE(second, nullptr);
  EXPECT_STREQ(second->name, "game 2");
  EXPECT_EQ(second->passwordRequired, 1);
  EXPECT_EQ(second->maxPlayers, 16);
  EXPECT_EQ(second->currentPlayers, 3);
  EXPECT_EQ(second->user[2], 42);
  EXPECT_EQ(transport_FindSessionById(Guid(9)), nullptr);

  // Cleared by hand, as the removal above already set it; otherwise the next check would prove
  // nothing about the second removal.
  transport_State().listChanged = 0;
  transport_Current()->RemoveSession(transport_FindSessionByNumber(0));
  EXPECT_TRUE(s.listChanged);
  // Three nodes numbered 0, 1 and 2 were left. With number 0 gone the other two move down, so
  // "game 2" goes from 1 to 0.
  EXPECT_EQ(Numbers(), (std::vector<int>{0, 1}));
  EXPECT_STREQ(transport_FindSessionByNumber(0)->name, "game 2");
  // The new node goes to the end and takes the next free number, 2. Its name of 300 characters is
  // longer than a node holds and is cut to kSessionNameMax.
  SessionNode* added = transport_AddSession(std::string(300, 'x').c_str(), Guid(7), kKs2ApplicationId, 0, 1, 2,
                                            0, 0, 0, 0);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->number, 2);
  EXPECT_EQ(std::strlen(added->name), kSessionNameMax);  // bounded
  // Both ends of the list must be reset along with the count, as a tail left behind would point at
  // a node that is no longer listed.
  transport_ClearSessionList();
  EXPECT_EQ(s.sessionCount, 0);
  EXPECT_EQ(s.head, nullptr);
  EXPECT_EQ(s.tail, nullptr);
}

// The facade's join results are 0 for joined, 1 for still connecting, -2 for a wrong password, -3
// for a full session and -1 for other failures. The plain 3 in the table stands for such an other
// failure.
TEST_F(TransportTest, JoinAnswersMapToTheJoinResults) {
  OpenSessions();
  SessionNode* node = transport_AddSession("g", Guid(1), kKs2ApplicationId, 1, 0, 8, 0, 0, 0, 0);
  const struct {
    int answer, result;
  } cases[] = {{kLanwickOk, 0}, {kLanwickConnecting, 1}, {kLanwickWrongPassword, -2}, {kLanwickFull, -3}, {3, -1}};
  for (const auto& c : cases) {
    sessions.joinAnswer = c.answer;
    EXPECT_EQ(transport_JoinSession(node, "secret"), c.result) << c.answer;
  }
  EXPECT_EQ(sessions.lastJoin.password, "secret");
  EXPECT_EQ(sessions.lastJoin.instanceId, Guid(1));
  // A null node is accepted as input and fails with -1.
  EXPECT_EQ(transport_JoinSession(nullptr, ""), -1);

  // The caller repeats while the answer is "still connecting".
  sessions.joinAnswers = {kLanwickConnecting, kLanwickConnecting, kLanwickOk};
  // `tries` counts only the "still connecting" answers. Two of them followed by ok give result 0
  // and tries 2. The limit of 10 ends the loop if the answer never changes.
  int result, tries = 0;
  while ((result = transport_JoinSession(node, "secret")) == 1 && tries < 10) ++tries;
  EXPECT_EQ(result, 0);
  EXPECT_EQ(tries, 2);
  EXPECT_EQ(transport_State().hosting, 0);
}

// The return value is coarse and joinError holds the finer reason. Three answers in the table
// share result -1 and differ only in joinError: -12, -14 and -21. "Still connecting" is not an
// error, so it goes with 0.
TEST_F(TransportTest, LanJoinFailuresCarryTheirJoinErrors) {
  OpenLan();
  SessionNode* node = transport_AddSession("g", Guid(1), kKs2ApplicationId, 0, 0, 8, 0, 0, 0, 0);
  const struct {
    uint32_t answer;
    int result, error;
  } cases[] = {{kDpOk, 0, 0},
               {kDpErrConnecting, 1, 0},
               {kDpErrNoNewPlayers, -3, -16},
               {kDpErrInvalidPassword, -2, -13},
               {kDpErrInvalidParams, -1, -12},
               {0x88770820, -1, -14},
               {0x12345678, -1, -21}};
  for (const auto& c : cases) {
    lan.openAnswer = c.answer;
    EXPECT_EQ(transport_JoinSession(node, ""), c.result) << std::hex << c.answer;
    EXPECT_EQ(transport_State().joinError, c.error) << std::hex << c.answer;
  }
  EXPECT_EQ(transport_JoinSession(nullptr, ""), -1);
  // The missing node has a joinError of its own, -2, which is not to be confused with the join
  // result -2 for a wrong password.
  EXPECT_EQ(transport_State().joinError, -2);
}

// Sends have three outcomes, the same for both libraries: 0 when accepted, 2 when still busy after
// the last try, and 1 for another error.
TEST_F(TransportTest, BusySendsRetryWithThePumpThenGiveUp) {
  for (int kind : {1, 0}) {
    SCOPED_TRACE(kind);
    kind == 1 ? OpenSessions() : OpenLan();
    SendScript& script = kind == 1 ? sessions.sends : lan.sends;
    const uint8_t data[3] = {1, 2, 3};

    script = {};
    // Far more busy answers than the facade makes tries, so the only way out is its own limit. The
    // call count must then equal kBusyRetries exactly.
    script.busyLeft = 1 << 20;
    EXPECT_EQ(transport_SendToServer(data, 3), 2);
    EXPECT_EQ(script.calls, kBusyRetries);
    EXPECT_FALSE(script.unpumped);

    script = {};
    script.busyLeft = 5;
    EXPECT_EQ(transport_SendToClientGuaranteed(data, 3, 4), 0);
    // Five busy answers and the accepted one make six calls.
    EXPECT_EQ(script.calls, 6);
    EXPECT_FALSE(script.unpumped);

    // An error other than busy must not be retried, hence the single call expected below.
    script = {};
    if (kind == 1) sessions.sendAnswer = 3;
    else lan.sendAnswer = kDpErrGeneric;
    EXPECT_EQ(transport_SendToClient(data, 3, 4), 1);
    EXPECT_EQ(script.calls, 1);
    sessions.sendAnswer = 0;
    lan.sendAnswer = kDpOk;
    transport_Close();
  }
}

// One transport_GetMessage call works through the five records from sender 0, turning them into
// callbacks or dropping them, and returns the sixth message, which is from a player.
TEST_F(TransportTest, SessionLibrarySystemMessagesBecomeCallbacks) {
  OpenSessions();
  sessions.joiningPlayer.name = "Bo";
  sessions.joiningPlayer.data.assign(32, 0xAB);
  sessions.inbox = {{0, SystemRecord(kLanwickPlayerJoined, 12)},
                    {0, SystemRecord(kLanwickPlayerLeft, 12)},  // not hosting: no callback
                    {0, SystemRecord(kLanwickNotice, 12)},
                    {0, {1, 2}},  // too short to be a record
                    {0, SystemRecord(kLanwickServerGone, 1)},
                    {12, {9, 8, 7}}};
  const uint8_t* m = transport_GetMessage();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(m, m + transport_State().lastMessageSize), (std::vector<uint8_t>{9, 8, 7}));
  EXPECT_EQ(transport_State().lastSender, 12u);
  ASSERT_EQ(g_seen.added.size(), 1u);
  EXPECT_EQ(g_seen.added[0].first, 12u);
  // The joined record carries only an id. The data handed to the callback is what the library's
  // GetPlayerName returned for that player.
  EXPECT_EQ(g_seen.added[0].second, sessions.joiningPlayer.data);
  EXPECT_TRUE(g_seen.removed.empty());
  EXPECT_EQ(g_seen.gone, std::vector<uint32_t>{1});
  EXPECT_EQ(transport_GetMessage(), nullptr);

  // Hosting from here on, so the same kind of "player left" record that gave no callback above
  // must now give one.
  ASSERT_EQ(transport_HostSession("mine", 0, 8, "", 0, 0, 0, 0), 0);
  sessions.inbox = {{0, SystemRecord(kLanwickPlayerLeft, 12)}};
  EXPECT_EQ(transport_GetMessage(), nullptr);
  EXPECT_EQ(g_seen.removed, std::vector<uint32_t>{12});
  EXPECT_EQ(transport_State().playerCount, 0);
  // A player leaving does not lower this count: after one join and the leave, playerCount is back
  // at 0 while joinsSeen stays 1.
  EXPECT_EQ(transport_State().joinsSeen, 1);
}

// While hosting, a new player brings a callback and also a notice sent to that player. While not
// hosting, the id in a destroy record decides whether the server is gone.
TEST_F(TransportTest, LanSystemMessagesAndTheServerIdNotice) {
  OpenLan();
  ASSERT_EQ(transport_HostSession("mine", 0, 8, "", 0, 0, 0, 0), 0);
  ASSERT_EQ(transport_CreatePlayer("host", 1, nullptr, 0), 0);
  // The player was created as the server player, so the id the library gave it, 9 in the fake,
  // becomes the server id.
  EXPECT_EQ(transport_State().serverId, 9u);
  lan.inbox = {{0, SystemRecord(kDpSysCreatePlayer, 30)},
               {0, SystemRecord(kDpSysDestroyPlayer, 30)},
               {0, SystemRecord(kDpSysSessionLost, 0)}};
  EXPECT_EQ(transport_GetMessage(), nullptr);
  ASSERT_EQ(g_seen.added.size(), 1u);
  EXPECT_EQ(g_seen.added[0].second, (std::vector<uint8_t>{4, 5, 6}));
  EXPECT_EQ(g_seen.removed, std::vector<uint32_t>{30});
  EXPECT_EQ(g_seen.lost, std::vector<int>{0});
  ASSERT_EQ(lan.sent.size(), 1u);  // the notice naming the server player
  EXPECT_EQ(lan.sent[0].sender, 30u);
  // Two little-endian 32-bit values: the notice type 0x4001 as 01 40 00 00, then server id 9 as 09
  // 00 00 00.
  EXPECT_EQ(lan.sent[0].bytes, (std::vector<uint8_t>{0x01, 0x40, 0, 0, 9, 0, 0, 0}));

  // A joiner learns the server id from that notice; other messages pass by.
  lan.inbox = {{9, {1, 2, 3}}, {9, lan.sent[0].bytes}};
  EXPECT_EQ(transport_GetServerId(0), 0);
  EXPECT_EQ(transport_State().serverId, 9u);
  EXPECT_EQ(transport_GetServerId(0), -2);  // nothing more comes
  // Not hosting: the server player's end is the server gone.
  transport_State().hosting = 0;
  // Set by hand so that it matches the id in the record queued next.
  transport_State().serverId = 9;
  lan.inbox = {{0, SystemRecord(kDpSysDestroyPlayer, 9)}};
  EXPECT_EQ(transport_GetMessage(), nullptr);
  EXPECT_EQ(g_seen.gone, std::vector<uint32_t>{9});
}

// Both refusals come back as 1, with no finer code as for joins. The last call shows that a
// refusal is not final: the same open transport can create the player afterwards.
TEST_F(TransportTest, LanCreatePlayerFailsOnAnyRefusal) {
  OpenLan();
  const uint8_t record[32] = {};
  for (uint32_t answer : {kDpErrAccessDenied, kDpErrGeneric}) {
    lan.createAnswer = answer;
    EXPECT_EQ(transport_CreatePlayer("p", 0, record, 32), 1) << std::hex << answer;
  }
  lan.createAnswer = kDpOk;
  EXPECT_EQ(transport_CreatePlayer("p", 0, record, 32), 0);
}

TEST_F(TransportTest, SelectionClosesTheOpenTableAndAClosedTransportTouchesNoLibrary) {
  OpenLan();
  transport_AddSession("g", Guid(1), kKs2ApplicationId, 0, 0, 8, 0, 0, 0, 0);
  // Taken after opening, so that later comparisons show only the calls caused by the selection.
  const int lanCalls = lan.calls;
  transport_Select(0);  // already current
  EXPECT_EQ(lan.calls, lanCalls);
  EXPECT_TRUE(transport_State().open);
  transport_Select(1);
  EXPECT_FALSE(transport_State().open);
  EXPECT_GT(lan.calls, lanCalls);  // released
  // The list is dropped with the connection, so a node pointer from before a change of kind must
  // not be used after it.
  EXPECT_EQ(transport_State().sessionCount, 0);

  // Each kind is selected here but not initialised. Sends then answer 0 as if done, while the
  // other calls report failure or null, and closing is harmless.
  const uint8_t data[1] = {0};
  for (int kind : {1, 0}) {
    transport_Select(kind);
    EXPECT_EQ(transport_SendToServer(data, 1), 0);
    EXPECT_EQ(transport_SendToClient(data, 1, 2), 0);
    EXPECT_EQ(transport_EnumSessions(), -1);
    EXPECT_EQ(transport_JoinSession(nullptr, ""), -1);
    EXPECT_EQ(transport_OpenTcpIp("127.0.0.1"), 1);
    EXPECT_EQ(transport_OpenIpx(), 1);
    EXPECT_EQ(transport_GetMessage(), nullptr);
    EXPECT_EQ(transport_GetPlayerName(1), nullptr);
    transport_Close();
  }
  // This library was never opened, so even the transport_Close calls in the loop must not have
  // reached it. The LAN fake was opened earlier, so for that one only its sends are checked.
  EXPECT_EQ(sessions.calls, 0);
  EXPECT_EQ(sessions.sends.calls + lan.sends.calls, 0);
}

TEST_F(TransportTest, LanConnectionsThatCannotStartAnswerOne) {
  OpenLan();
  EXPECT_EQ(transport_OpenModem(""), 1);  // no number
  EXPECT_EQ(transport_OpenModem("555"), 1);
  SerialSettings serial{1, 9600, 0, 0, 0};
  EXPECT_EQ(transport_OpenSerial(&serial), 1);
  // OpenLan had an IPX connection up. A failed opening clears the kind, so the old connection does
  // not count as current any more and IPX has to be opened again.
  EXPECT_EQ(transport_State().connectionKind, 0);
  EXPECT_EQ(transport_OpenIpx(), 0);
  EXPECT_EQ(transport_State().connectionKind, 1);
}

TEST_F(TransportTest, SessionLibraryQueriesMapTheirAnswers) {
  OpenSessions();
  // Starts from a value that is not the expected answer, so the check shows that the call wrote
  // it.
  uint32_t address = 1;
  EXPECT_EQ(transport_Current()->GetPlayerIpAddress(1, &address), 0);
  EXPECT_EQ(address, 0x7F000001u);
  // "No address" has its own result, 4, while other library errors, like the 3 given for player 3,
  // become 1.
  EXPECT_EQ(transport_Current()->GetPlayerIpAddress(2, &address), 4);
  EXPECT_EQ(transport_Current()->GetPlayerIpAddress(3, &address), 1);
  int port = 0;
  EXPECT_EQ(transport_GetReceivePort(&port), 0);
  EXPECT_EQ(port, 3568);
  const uint8_t record[32] = {1, 2};
  EXPECT_EQ(transport_CreatePlayer("host", 1, record, 32), 0);
  EXPECT_EQ(sessions.created.data.size(), 32u);
  EXPECT_EQ(transport_State().serverId, 77u);
  // Takes the server id from the library, so the 77 left by creating the player is replaced by 5.
  EXPECT_EQ(transport_WaitServerId(), 0);
  EXPECT_EQ(transport_State().serverId, 5u);
}

// The transport over the real session libraries, their machines joined by
// the in-process hub (or, for raw datagrams, by real loopback sockets).
constexpr int kHostPort = 5100;

// SetUp still installs the fakes from the base fixture. A test here replaces them with its own
// real library before it initialises the transport.
class TransportHubTest : public TransportTest {
 protected:
  // Time passes and every machine reads what reached it.
  void Step(int times = 1) {
    for (int i = 0; i < times; ++i) {
      // The clock moves before the machines are pumped, so they handle what arrived at the new
      // time. Ten units a step make Step(3) thirty units.
      now += 10;
      hub.SetTime(now);
      sys_PumpMessages();
    }
  }
  // The session library hosting at kHostPort.
  void HostWith(Lanwick& host, const char* password, int maxPlayers) {
    host.SetDynamicPortUsage(1);
    host.SetPorts(kHostPort, kHostPort);
    ASSERT_EQ(host.InitTcpIp(""), 0);
    SessionDescriptor d;
    d.applicationId = kKs2ApplicationId;
    d.name = "Hub game";
    d.password = password;
    d.maxPlayers = maxPlayers;
    ASSERT_EQ(host.HostSession(d), 0);
    uint32_t id = 0;
    ASSERT_EQ(host.CreatePlayer(id, {"Host", {}}, true), 0);
  }
  // The facade on `joiner` finds the host and joins it: the join's result.
  int JoinThroughTransport(Lanwick& joiner, const char* password) {
    transport_UseLibraries(&joiner, nullptr);
    transport_Select(1);
    EXPECT_EQ(transport_Init(), 0);
    transport_SetPorts(kHostPort, kHostPort);
    EXPECT_EQ(transport_OpenTcpIp("127.0.0.1"), 0);
    // Asks for sessions. The host's answer takes some steps to arrive, so the list is read only
    // after them.
    EXPECT_EQ(transport_EnumSessions(), 0);
    Step(3);
    SessionNode* node = transport_FindSessionByNumber(0);
    // Not one of the join results, so a host that was never found cannot pass for a refused join.
    if (!node) return 99;
    // Each "still connecting" is followed by a step, since without one no time passes and no reply
    // can arrive. If the limit is reached, the 1 itself is returned.
    int answer;
    int tries = 0;
    while ((answer = transport_JoinSession(node, password)) == 1 && ++tries < 1000) Step();
    return answer;
  }

  // The hub and the clock are declared before the machines built from them: members are
  // constructed in this order and destroyed in reverse, so the machines go first.
  plat::net::Hub hub;
  uint32_t now = 1000;
  std::function<uint32_t()> clock = [this] { return now; };
  // Outlive TearDown, which closes the transport over them.
  Lanwick host{hub.Ports(), clock}, joiner{hub.Ports(), clock};
  Ks2DPlay lanHost{hub.Ports(), clock}, lanJoiner{hub.Ports(), clock};
};

TEST_F(TransportHubTest, JoinAnswersOfTheSessionLibrary) {
  struct Case {
    const char* password;
    int maxPlayers;
    bool hostAnswers;
    int expected;
  } cases[] = {
      {"right", 8, true, 0},   // 9 while connecting, then 0
      {"wrong", 8, true, -2},  // 15
      {"right", 1, true, -3},  // 5: the host's own player fills it
      {"right", 8, false, -1}, // no answer: the join times out
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password + std::to_string(c.maxPlayers));
    // The same two machines serve every case, so each starts by closing what the one before left
    // open.
    host.Close();
    joiner.Close();
    HostWith(host, "right", c.maxPlayers);
    transport_UseLibraries(&joiner, nullptr);
    transport_Select(1);
    ASSERT_EQ(transport_Init(), 0);
    transport_SetPorts(kHostPort, kHostPort);
    ASSERT_EQ(transport_OpenTcpIp("127.0.0.1"), 0);
    ASSERT_EQ(transport_EnumSessions(), 0);
    Step(3);
    SessionNode* node = transport_FindSessionByNumber(0);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->passwordRequired, 1);
    // Packets are lost only from here on, after the session has been found, so that the join is
    // what goes unanswered and not the search.
    if (!c.hostAnswers) hub.faults.lossPercent = 100;
    // Even a join that will be refused first says "still connecting", because the host's answer
    // needs at least a step to get back.
    EXPECT_EQ(transport_JoinSession(node, c.password), 1);  // the caller repeats on 1
    // The limit gives the library up to 1000 steps, 10000 clock units, to reach its own timeout.
    // Were that not enough, the answer would still be 1 and the check would fail.
    int answer, tries = 0;
    while ((answer = transport_JoinSession(node, c.password)) == 1 && ++tries < 1000) Step();
    EXPECT_EQ(answer, c.expected);
    hub.faults.lossPercent = 0;
    transport_Close();
  }
}

TEST_F(TransportHubTest, SessionLibraryEventsReachTheCallbacks) {
  // The facade hosts; a second machine joins with the library itself.
  transport_UseLibraries(&host, nullptr);
  transport_Select(1);
  ASSERT_EQ(transport_Init(), 0);
  transport_SetDynamicPortUsage(1);
  transport_SetPorts(kHostPort, kHostPort);
  ASSERT_EQ(transport_OpenTcpIp(""), 0);
  int port = 0;
  ASSERT_EQ(transport_GetReceivePort(&port), 0);
  EXPECT_EQ(port, kHostPort);
  ASSERT_EQ(transport_HostSession("Hub game", 0, 8, "", 0, 0, 0, 0), 0);
  ASSERT_EQ(transport_CreatePlayer("Host", 1, nullptr, 0), 0);

  joiner.SetPorts(kHostPort, 0);
  ASSERT_EQ(joiner.InitTcpIp("127.0.0.1"), 0);
  SessionDescriptor found;
  ASSERT_EQ(joiner.EnumSessions({.applicationId = kKs2ApplicationId},
                                [&](const SessionDescriptor& d) { found = d; }), 0);
  Step(2);
  // Asks again after the steps, so that an answer that came in meanwhile reaches the callback.
  joiner.EnumSessions({.applicationId = kKs2ApplicationId}, [&](const SessionDescriptor& d) { found = d; });
  EXPECT_EQ(found.name, "Hub game");
  // Here the library is called directly, so "still connecting" is its own code 9 and not the
  // facade's 1.
  int answer, tries = 0;
  while ((answer = joiner.JoinSession(found)) == 9 && ++tries < 100) Step();
  ASSERT_EQ(answer, 0);
  std::vector<uint8_t> record(32, 0x5a);
  uint32_t me = 0;
  ASSERT_EQ(joiner.CreatePlayer(me, {"Visitor", record}, false), 0);
  const std::vector<uint8_t> hello = {1, 2, 3};
  ASSERT_EQ(joiner.SendToServer(hello), 0);
  Step(2);

  // The join and the first message are both waiting. This one call runs the callback for the join
  // and returns the message.
  const uint8_t* message = transport_GetMessage();
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(message, message + transport_State().lastMessageSize), hello);
  EXPECT_EQ(transport_State().lastSender, me);
  ASSERT_EQ(g_seen.added.size(), 1u);  // 4176 came first, through the callback
  EXPECT_EQ(g_seen.added[0], std::make_pair(me, record));
  EXPECT_STREQ(transport_GetPlayerName(me), "Visitor");
  uint32_t address = 0;
  EXPECT_EQ(transport_Current()->GetPlayerIpAddress(me, &address), 0);
  EXPECT_EQ(address, plat::kLoopbackIp);
  EXPECT_EQ(transport_Current()->GetPlayerIpAddress(12345, &address), 4);  // 11: no address

  EXPECT_EQ(transport_SendToClient(hello.data(), hello.size(), me), 0);
  Step();
  std::vector<uint8_t> buffer(64);
  size_t size = 0;
  uint32_t sender = 0;
  ASSERT_EQ(joiner.GetMessage(buffer, size, sender), 0);
  EXPECT_EQ(size, hello.size());
  uint32_t serverId = 0;
  ASSERT_EQ(joiner.GetServerId(serverId), 0);
  // What the facade sends comes from the server player it created, so the joiner sees that id as
  // the sender.
  EXPECT_EQ(sender, serverId);

  joiner.CloseSession();
  Step();
  EXPECT_EQ(transport_GetMessage(), nullptr);
  EXPECT_EQ(g_seen.removed, std::vector<uint32_t>{me});
}

TEST_F(TransportHubTest, AJoinedTransportHearsTheServerGo) {
  HostWith(host, "", 8);
  ASSERT_EQ(JoinThroughTransport(joiner, ""), 0);
  ASSERT_EQ(transport_CreatePlayer("Visitor", 0, nullptr, 0), 0);
  // Read while the host can still be asked, to be compared with the id the callback reports.
  uint32_t serverId = 0;
  host.GetServerId(serverId);
  hub.faults.lossPercent = 100;  // the host's machine is switched off
  // The host closes nothing, so its silence is all the joiner has to go by. Callbacks run inside
  // transport_GetMessage, which is why each step is followed by a call to it. The loop allows 1200
  // steps, 12000 clock units, and ends early once the callback has come.
  for (int i = 0; i < 1200 && g_seen.gone.empty(); ++i) {
    Step();
    transport_GetMessage();
  }
  EXPECT_EQ(g_seen.gone, std::vector<uint32_t>{serverId});
}

TEST_F(TransportHubTest, LanSessionsFoundByBroadcastWithTheServerIdNotice) {
  // These hide the fixture's members of the same names, which are of the other library type.
  Ks2DPlay& host = lanHost;
  Ks2DPlay& joiner = lanJoiner;
  for (Ks2DPlay* lib : {&host, &joiner}) {
    lib->SetLanPort(kHostPort);
    lib->SetBroadcastAddress(plat::kLoopbackIp);
  }
  transport_UseLibraries(nullptr, &host);
  transport_Select(0);
  ASSERT_EQ(transport_Init(), 0);
  ASSERT_EQ(transport_OpenIpx(), 0);
  EXPECT_EQ(transport_OpenModem("555"), 1);  // no modem here
  // The failed modem attempt cleared the connection, so it has to be opened again before hosting.
  ASSERT_EQ(transport_OpenIpx(), 0);
  ASSERT_EQ(transport_HostSession("LAN game", 0, 8, "pw", 1, 2, 3, 4), 0);
  ASSERT_EQ(transport_CreatePlayer("Host", 1, nullptr, 0), 0);
  const uint32_t serverId = transport_State().serverId;

  ASSERT_EQ(joiner.InitializeConnection(plat::ks2dplay::LanConnection::Ipx, {}, {}), kDpOk);
  std::vector<SessionDescriptor> found;
  auto collect = [&](const SessionDescriptor& d) { found.push_back(d); };
  ASSERT_EQ(joiner.EnumSessions(kKs2ApplicationId, collect), kDpOk);
  Step(2);
  // `found` collects over both calls, and one entry in total means that the first call had nothing
  // to report yet.
  ASSERT_EQ(joiner.EnumSessions(kKs2ApplicationId, collect), kDpOk);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].flags & 0x400, 0x400);
  // The four numbers at the end of the HostSession call travel with the session: 1, 2, 3, 4 fill
  // user[0] to user[3].
  EXPECT_EQ(found[0].user[3], 4);
  SessionDescriptor join = found[0];
  join.password = "nope";
  uint32_t answer;
  int tries = 0;
  while ((answer = joiner.Open(join, false)) == kDpErrConnecting && ++tries < 100) Step();
  EXPECT_EQ(answer, kDpErrInvalidPassword);
  // A refused password does not spoil the library for another try. `tries` runs on from the first
  // loop, which stops at 100 at the latest, so the limit of 200 leaves this one at least 100.
  join.password = "pw";
  while ((answer = joiner.Open(join, false)) == kDpErrConnecting && ++tries < 200) Step();
  ASSERT_EQ(answer, kDpOk);
  uint32_t me = 0;
  const std::vector<uint8_t> record(32, 7);
  ASSERT_EQ(joiner.CreatePlayer(me, "Visitor", record, false), kDpOk);
  Step(2);

  EXPECT_EQ(transport_GetMessage(), nullptr);  // only the system message 3 came
  ASSERT_EQ(g_seen.added.size(), 1u);
  EXPECT_EQ(g_seen.added[0], std::make_pair(me, record));
  EXPECT_STREQ(transport_GetPlayerName(me), "Visitor");
  Step(2);
  // The host's notice {0x4001, server id} came on the reliable channel.
  uint32_t count = 0, from = 0;
  ASSERT_EQ(joiner.GetMessageCount(me, count), kDpOk);
  // Exactly one message: the facade sends the notice once for each new player, while handling that
  // player's system message.
  ASSERT_EQ(count, 1u);
  std::vector<uint8_t> buffer(64);
  size_t size = 0;
  ASSERT_EQ(joiner.Receive(from, me, buffer, size), kDpOk);
  plat::ByteReader r(buffer.data(), size);
  EXPECT_EQ(r.u32(), kServerIdNotice);
  EXPECT_EQ(r.u32(), serverId);
  EXPECT_EQ(from, serverId);

  joiner.CloseSession();
  Step();
  EXPECT_EQ(transport_GetMessage(), nullptr);
  EXPECT_EQ(g_seen.removed, std::vector<uint32_t>{me});
}

TEST(TransportRawDatagrams, SendPacketReachesAPlainSocketAsSent) {
  plat::UdpSocket listener;
  // Port 0 lets the system pick a free port, which is read back below as the target for the
  // packet.
  ASSERT_TRUE(listener.Open({plat::kLoopbackIp, 0}));
  Lanwick library;  // real sockets
  // The zero byte in the middle and the 0xff would be lost or changed if the packet were handled
  // as text.
  const std::vector<uint8_t> line = {'l', 'o', 'b', 'b', 'y', 0, 0xff, '\n'};
  ASSERT_EQ(library.SendPacket(plat::kLoopbackIp, listener.LocalAddress().port, line), 0);
  std::vector<uint8_t> buffer(256);
  size_t size = 0;
  plat::SocketAddress from;
  plat::IoResult r = plat::IoResult::WouldBlock;
  // The socket does not wait, so it is polled until the datagram is in. The limit keeps a lost
  // packet from hanging the test.
  for (int i = 0; i < 100000 && r == plat::IoResult::WouldBlock; ++i) r = listener.ReceiveFrom(buffer, size, from);
  ASSERT_EQ(r, plat::IoResult::Done);
  // Cut to the received length, as the comparison covers the size as well as the bytes.
  buffer.resize(size);
  EXPECT_EQ(buffer, line);
  // Port 0 cannot be a destination, so the send is refused with 1.
  EXPECT_EQ(library.SendPacket(plat::kLoopbackIp, 0, line), 1);
}


// A host is reached on the address it opened with, and on every address of
// the machine when it gave none; a joining machine's port takes any address.
TEST(TransportRawDatagrams, AHostBindsTheAddressItOpenedWith) {
  // `bound` is the local address the library should ask for, where 0 means every address of the
  // machine.
  struct Case {
    const char* address;
    bool host;
    uint32_t bound;
  } cases[] = {{"127.0.0.1", true, plat::kLoopbackIp},
               {"", true, 0},
               {"0.0.0.0", true, 0},
               {"127.0.0.1", false, 0}};
  for (const Case& c : cases) {
    // Declared before the library, whose socket maker holds a reference to it, so it is still
    // there when the library is destroyed.
    std::vector<plat::SocketAddress> asked;
    auto udp = plat::net::UdpPorts();
    // Notes each address asked for and then opens the real socket, so the library behaves as usual
    // while the test watches.
    Lanwick library([&](plat::SocketAddress local, bool broadcast) {
      asked.push_back(local);
      return udp(local, broadcast);
    });
    library.SetPorts(0, 0);
    // The only setting in which a host and a joining machine differ here: rows one and four give
    // the same address and must still bind differently.
    library.SetDynamicPortUsage(c.host ? 1 : 0);
    ASSERT_EQ(library.InitTcpIp(c.address), 0);
    // Without this check the loop below would pass even if no socket had been asked for.
    ASSERT_FALSE(asked.empty());
    // 3568 may be taken on this machine: then a free port on the same address.
    for (const plat::SocketAddress& local : asked) EXPECT_EQ(local.ip, c.bound) << c.address << c.host;
  }
}

}  // namespace
}  // namespace transport_checks
