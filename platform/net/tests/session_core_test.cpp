/*
 * These tests drive the session core, and one library built on it, mostly over an in-process
 * network whose clock the test moves by hand. A fixture holds that hub, a clock, a host and a
 * joiner; each step advances the clock, tells the hub the time and polls both cores, so traffic
 * and timers move only when a test asks. A test usually joins, creates the players, lets the
 * traffic settle and drains the event queues before it acts, so that what it reads next was caused
 * by that act. Forged traffic is built with the wire encoder and sent from a port, and one test
 * uses real loopback sockets instead of the hub.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/bytes.h"
#include "platform/lanwick/lanwick.h"
#include "platform/net/session_core.h"
#include "platform/net/wire.h"

namespace {

using namespace plat;
using namespace plat::net;

// The last byte is 1 so that a test can make another program's id by changing that byte alone.
const Guid kApp = {'t', 'e', 's', 't', '-', 'a', 'p', 'p', 0, 0, 0, 0, 0, 0, 0, 1};
constexpr uint16_t kHostPort = 5000;

// A host and a joiner on one hub, with a clock the test moves.
struct Pair {
  // Declared before the cores because members are destroyed in reverse order: the cores own ports
  // made from this hub, so it has to outlive them.
  Hub hub;
  uint32_t now = 1000;
  // The clock lambdas hold this, so a Pair must stay where it was built; the core's deleted copy
  // constructor already keeps it from being copied.
  SessionCore host{[this] { return now; }};
  SessionCore client{[this] { return now; }};
  std::vector<std::pair<SessionInfo, SocketAddress>> found;

  explicit Pair(int maxPlayers = 8, std::string_view password = "") {
    host.UsePort(hub.Ports()({kLoopbackIp, kHostPort}, true));
    // The joiner takes any free port, so tests that address it directly ask its port for
    // LocalAddress().
    client.UsePort(hub.Ports()({0, 0}, true));
    client.broadcastIp = kLoopbackIp;  // "the network" is loopback here
    SessionInfo info;
    info.application = kApp;
    info.name = "Ridge Fight";
    info.maxPlayers = maxPlayers;
    // A marker for the discovery test, which expects 42 in the same slot of the found session.
    info.user[2] = 42;
    EXPECT_TRUE(host.Host(info, password));
    client.found = [this](const SessionInfo& s, SocketAddress a) { found.push_back({s, a}); };
  }
  // The clock moves before anyone polls, so the hub and both cores work with the same time. The
  // host polls first, so its answer to something the joiner sent earlier can be read by the joiner
  // within the same step.
  void Step(uint32_t ms = 10) {
    now += ms;
    hub.SetTime(now);
    host.Poll();
    client.Poll();
  }
  // The default is 50 steps of 10 ms, half a second on the test's clock and far below the 10 s
  // silence time-out.
  void Settle(int steps = 50) {
    for (int i = 0; i < steps; ++i) Step();
  }
  // Up to 1000 steps of 10 ms make 10 s, longer than the 8 s join time-out, so a join nobody
  // answers comes back as Failed and not as still Connecting.
  JoinState Join(std::string_view password) {
    client.StartJoin({kLoopbackIp, kHostPort}, kApp, host.session().instance, password);
    for (int i = 0; i < 1000 && client.joinState() == JoinState::Connecting; ++i) Step();
    return client.joinState();
  }
  // Empties the queue, so a later call returns only what has arrived since. Tests also call it
  // just to discard the events of their set-up.
  std::vector<CoreEvent> Events(SessionCore& core) {
    std::vector<CoreEvent> out;
    CoreEvent e;
    while (core.NextEvent(e)) out.push_back(e);
    return out;
  }
};

std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(SessionWire, DatagramsRoundTripAndDamagedOnesAreRefused) {
  Datagram d;
  d.type = WireType::Answer;
  d.app = kApp;
  d.name = "Hill";
  d.current = 3;
  d.max = 9;
  d.user[3] = -7;
  const auto bytes = EncodeDatagram(d);
  Datagram back;
  ASSERT_TRUE(ParseDatagram(bytes, back));
  EXPECT_EQ(back.name, "Hill");
  EXPECT_EQ(back.current, 3);
  EXPECT_EQ(back.user[3], -7);

  // Starts at 0, so the empty datagram is tried as well as each shorter prefix; none of them may
  // parse.
  for (size_t cut = 0; cut < bytes.size(); ++cut)
    EXPECT_FALSE(ParseDatagram({bytes.data(), cut}, back)) << "cut at " << cut;
  auto longer = bytes;
  longer.push_back(0);
  EXPECT_FALSE(ParseDatagram(longer, back));  // bytes left over
  auto wrongMagic = bytes;
  wrongMagic[0] ^= 1;
  EXPECT_FALSE(ParseDatagram(wrongMagic, back));
  auto longName = bytes;
  // The name closes the datagram as one length byte and its characters, so with the four of "Hill"
  // the length sits five bytes from the end.
  longName[bytes.size() - 5] = 128;  // a name length over 127
  EXPECT_FALSE(ParseDatagram(longName, back));
  auto badKind = EncodeDatagram({.type = WireType::Reliable});
  badKind[4 + 8] = 9;  // no such reliable record kind
  EXPECT_FALSE(ParseDatagram(badKind, back));
}

TEST(SessionCore, DiscoveryFindsTheHostOnceWithItsFields) {
  Pair p(6, "pw");
  p.client.Enumerate({0, kHostPort}, kApp);  // "any host": the broadcast setting
  p.Settle(3);
  ASSERT_EQ(p.found.size(), 1u);
  const SessionInfo& s = p.found[0].first;
  EXPECT_EQ(s.name, "Ridge Fight");
  EXPECT_EQ(s.instance, p.host.session().instance);
  EXPECT_TRUE(s.passwordRequired);
  EXPECT_EQ(s.maxPlayers, 6);
  EXPECT_EQ(s.user[2], 42);
  EXPECT_EQ(p.found[0].second, (SocketAddress{kLoopbackIp, kHostPort}));

  // Only 30 ms have passed, less than the repeat interval, but another id makes this a new query.
  // The count staying at one is therefore not the work of a query held back.
  Guid other = kApp;
  other[15] = 2;
  p.client.Enumerate({kLoopbackIp, kHostPort}, other);  // a host of another program says nothing
  p.Settle(3);
  EXPECT_EQ(p.found.size(), 1u);
}

// A search shows the count the join judges by: each joined machine once,
// with or without its player, and the host's own players; a session the
// search shows full refuses the next joiner, and one it shows open admits.
TEST(SessionCore, TheAnswerCountsEachMachineOnceAsTheJoinDoes) {
  Pair p(3);
  p.host.CreatePlayer("Host", {}, true);
  // Declared after p, so these cores and their ports are destroyed before the hub and the clock
  // they use.
  std::vector<std::unique_ptr<SessionCore>> joiners;
  // Runs one fresh search and returns the player count it shows. The old results are cleared first
  // and no answer gives -1, so neither a stale nor a missing answer can pass for a count.
  auto searched = [&] {
    p.found.clear();
    p.Step(p.client.timing.enumerateRepeatMs);  // a new search, not a repeat of the last
    p.client.Enumerate({kLoopbackIp, kHostPort}, kApp);
    p.Settle(2);
    return p.found.empty() ? -1 : p.found.back().first.currentPlayers;
  };
  // Brings one more machine to the host and returns how its join ended. The core stays in joiners
  // after the return, so the machines admitted earlier still hold their places when the next one
  // tries.
  auto join = [&](bool withPlayer) {
    auto& core = joiners.emplace_back(std::make_unique<SessionCore>([&] { return p.now; }));
    core->UsePort(p.hub.Ports()({0, 0}, false));
    core->StartJoin({kLoopbackIp, kHostPort}, kApp, p.host.session().instance, "");
    // Step polls only the fixture's two cores, so the new one has to be polled by hand or its
    // handshake would stand still.
    for (int i = 0; i < 100 && core->joinState() == JoinState::Connecting; ++i) p.Step(), core->Poll();
    if (withPlayer && core->joined()) core->CreatePlayer("Joiner", {}, false);
    for (int i = 0; i < 5; ++i) p.Step(), core->Poll();
    return core->joinState();
  };
  // With three places, the host's player takes the first and the first machine the second. The
  // next machine takes the third without having a player, so the last is refused and the count
  // stays at 3.
  struct Case {
    bool withPlayer;
    JoinState state;
    int counted;
  } cases[] = {
      {true, JoinState::Joined, 2},   // with his player
      {false, JoinState::Joined, 3},  // before his player
      {true, JoinState::Full, 3},
  };
  EXPECT_EQ(searched(), 1);
  for (const Case& c : cases) {
    EXPECT_EQ(join(c.withPlayer), c.state);
    EXPECT_EQ(searched(), c.counted);
  }
}

// A caller that asks again on every turn of a loop until a session
// answers queries the network once each repeat interval, not on every turn;
// another address or program is a new search at once.
TEST(SessionCore, ASearchAskedInALoopQueriesOnlyEachRepeatInterval) {
  Pair p;
  // Stands where a host would be but never answers, so the search goes on and the datagrams
  // waiting here are the queries sent.
  auto listener = p.hub.Ports()({kLoopbackIp, 6000}, false);
  // Counts the waiting datagrams by reading them out, so the next call starts again from zero.
  const auto queries = [&] {
    int n = 0;
    std::vector<uint8_t> buffer(2048);
    size_t size = 0;
    SocketAddress from;
    while (listener->ReceiveFrom(buffer, size, from) == IoResult::Done) ++n;
    return n;
  };
  const uint32_t repeat = p.client.timing.enumerateRepeatMs;
  // With the interval at 250 ms the turns run from 0 to 999 ms. Queries go out at 0, 250, 500 and
  // 750: a query exactly one interval old no longer holds back the next.
  for (uint32_t t = 0; t < 4 * repeat; ++t) {  // a turn every millisecond for four intervals
    p.client.Enumerate({kLoopbackIp, 6000}, kApp);
    p.Step(1);
  }
  EXPECT_EQ(queries(), 4);
  Guid other = kApp;
  other[15] = 2;
  p.client.Enumerate({kLoopbackIp, 6000}, other);
  // This one goes to port 6001, where the listener does not hear it, so it finds one new query and
  // not two.
  p.client.Enumerate({kLoopbackIp, 6001}, other);
  p.Step(1);
  EXPECT_EQ(queries(), 1);
}

TEST(SessionCore, AnswersFromAnyMachineAreBoundedAndChecked) {
  Pair p;
  // The search names the application whose answers are wanted, so it has to come before the
  // answers below.
  p.client.Enumerate({kLoopbackIp, 6000}, kApp);
  auto stranger = p.hub.Ports()({kLoopbackIp, 6000}, false);
  Datagram a;
  a.type = WireType::Answer;
  a.app = kApp;
  // Both counts are above what the client hands on: 900 and 700 each arrive in found as 255.
  a.current = 900;
  a.max = 700;
  // The length is given because a plain literal would end at the zero byte. All five bytes travel,
  // and the client reports only the part before the zero, "Ab".
  a.name = std::string("Ab\0cd", 5);
  const SocketAddress to = p.client.port()->LocalAddress();
  stranger->SendTo(to, EncodeDatagram(a));
  a.app[0] ^= 1;  // another application's answer
  stranger->SendTo(to, EncodeDatagram(a));
  stranger->SendTo(to, std::vector<uint8_t>{0x4b, 0x32, 1, 2, 0});  // malformed
  p.Settle(2);
  ASSERT_EQ(p.found.size(), 1u);
  EXPECT_EQ(p.found[0].first.name, "Ab");
  EXPECT_EQ(p.found[0].first.maxPlayers, 255);
  EXPECT_EQ(p.found[0].first.currentPlayers, 255);
}

TEST(SessionCore, JoinAnswersAndThePasswordNeverOnTheWire) {
  const std::string password = "Secret-Sauce-77";
  {
    Pair p(8, password);
    // Switched on before the first join, so the log holds both handshakes from their first
    // datagram, the refused one and the accepted one.
    p.hub.keepLog = true;
    EXPECT_EQ(p.Join("wrong one"), JoinState::WrongPassword);
    EXPECT_EQ(p.Join(password), JoinState::Joined);
    EXPECT_TRUE(p.client.joined());
    const auto secret = Bytes(password);
    // std::search returns the end of the range when it finds nothing, so equality means this
    // datagram does not contain the password's bytes.
    for (const auto& sent : p.hub.log)
      EXPECT_EQ(std::search(sent.bytes.begin(), sent.bytes.end(), secret.begin(), secret.end()), sent.bytes.end());
    // Keeps the check above from passing on an empty or nearly empty log.
    EXPECT_GT(p.hub.log.size(), 4u);
  }
  {
    Pair p(2);  // the host's own player and one more
    p.host.CreatePlayer("host", {}, true);
    // A second joiner outside the fixture, sharing its hub and clock; Step does not poll it, so
    // the loop below does.
    SessionCore third{[&] { return p.now; }};
    third.UsePort(p.hub.Ports()({0, 0}, false));
    EXPECT_EQ(p.Join(""), JoinState::Joined);
    third.StartJoin({kLoopbackIp, kHostPort}, kApp, p.host.session().instance, "");
    for (int i = 0; i < 20; ++i) {
      p.Step();
      third.Poll();
    }
    EXPECT_EQ(third.joinState(), JoinState::Full);
  }
  {
    Pair p;
    p.hub.faults.lossPercent = 100;  // nobody answers
    EXPECT_EQ(p.Join(""), JoinState::Failed);
  }
}

TEST(SessionCore, PlayersJoinWithTheirDataAndLeave) {
  Pair p;
  const uint32_t server = p.host.CreatePlayer("Host", {}, true);
  ASSERT_EQ(p.Join(""), JoinState::Joined);
  std::vector<uint8_t> record(32);
  // The values run 0, 7, 14 up to 217 without repeating, so bytes that were cut, moved or swapped
  // on the way would show in the comparison.
  for (size_t i = 0; i < record.size(); ++i) record[i] = uint8_t(i * 7);
  // Asks to be the server on purpose; the host has to keep the name and data but ignore that flag.
  const uint32_t me = p.client.CreatePlayer("Visitor", record, true);
  ASSERT_NE(me, 0u);
  EXPECT_EQ(p.client.CreatePlayer("Twice", {}, false), 0u);  // one player per joined machine
  p.Settle(5);
  auto events = p.Events(p.host);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, CoreEvent::PlayerJoined);
  EXPECT_EQ(events[0].from, me);
  EXPECT_EQ(events[0].bytes, record);
  ASSERT_NE(p.host.FindPlayer(me), nullptr);
  EXPECT_EQ(p.host.FindPlayer(me)->name, "Visitor");
  EXPECT_FALSE(p.host.FindPlayer(me)->server);  // a joiner cannot make itself the server
  EXPECT_EQ(p.client.serverPlayer(), server);
  ASSERT_NE(p.client.FindPlayer(server), nullptr);
  EXPECT_EQ(p.client.FindPlayer(server)->name, "Host");
  EXPECT_EQ(p.host.PlayerAddress(me), p.client.port()->LocalAddress());

  p.client.Close();
  // Two steps are 20 ms, far short of the 10 s time-out, so the PlayerLeft below comes from the
  // Leave that Close sends and not from silence.
  p.Settle(2);
  events = p.Events(p.host);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, CoreEvent::PlayerLeft);
  EXPECT_EQ(events[0].from, me);
}

TEST(SessionCore, SilenceEndsTheSessionOnBothSides) {
  Pair p;
  const uint32_t server = p.host.CreatePlayer("Host", {}, true);
  ASSERT_EQ(p.Join(""), JoinState::Joined);
  const uint32_t me = p.client.CreatePlayer("Visitor", {}, false);
  p.Settle(5);
  // Discards the joiner's PlayerJoined, so the idle stretch that follows must leave both queues
  // empty.
  p.Events(p.host);
  // Keep-alives hold an idle session for well past the time-out.
  p.Settle(3 * p.host.timing.timeoutMs / 10);
  EXPECT_TRUE(p.Events(p.host).empty());
  EXPECT_TRUE(p.Events(p.client).empty());

  p.hub.faults.lossPercent = 100;  // the cable is cut
  // 10000 / 10 + 1 is 1001 steps, or 10,010 ms: just past the time-out even for a peer heard at
  // the moment of the cut.
  p.Settle(p.host.timing.timeoutMs / 10 + 1);
  auto hostEvents = p.Events(p.host);
  ASSERT_EQ(hostEvents.size(), 1u);
  EXPECT_EQ(hostEvents[0].kind, CoreEvent::PlayerLeft);
  EXPECT_EQ(hostEvents[0].from, me);
  auto clientEvents = p.Events(p.client);
  ASSERT_EQ(clientEvents.size(), 1u);
  EXPECT_EQ(clientEvents[0].kind, CoreEvent::ServerGone);
  EXPECT_EQ(clientEvents[0].from, server);
  EXPECT_FALSE(p.client.joined());
}

TEST(SessionCore, ReliableRecordsArriveOnceInOrderOverABadNetwork) {
  Pair p;
  const uint32_t server = p.host.CreatePlayer("Host", {}, true);
  ASSERT_EQ(p.Join(""), JoinState::Joined);
  const uint32_t me = p.client.CreatePlayer("Visitor", {}, false);
  // Set only after the join, so the handshake itself runs on a clean network and the test measures
  // the reliable channel alone.
  p.hub.faults = {.lossPercent = 20, .duplicatePercent = 20, .reorderPercent = 30};
  constexpr uint32_t kCount = 1000;
  std::vector<uint32_t> atHost, atClient;
  uint32_t sentUp = 0, sentDown = 0;
  for (int step = 0; step < 20000 && (atHost.size() < kCount || atClient.size() < kCount); ++step) {
    // Adds latency partway, if the run lasts that long, so records then meet delay on top of loss,
    // duplicates and reordering.
    if (step == 5000) p.hub.faults.delayMs = 30;
    ByteWriter w;
    w.u32(sentUp);
    // The counter moves only on Sent. After Busy the same number is tried again on the next step,
    // so a full window leaves no gap in the sequence.
    if (sentUp < kCount && p.client.Send(me, server, w.bytes(), true) == SendResult::Sent) ++sentUp;
    ByteWriter v;
    v.u32(sentDown);
    if (sentDown < kCount && p.host.Send(server, me, v.bytes(), true) == SendResult::Sent) ++sentDown;
    p.Step();
    for (auto& e : p.Events(p.host))
      if (e.kind == CoreEvent::Data) atHost.push_back(ByteReader(e.bytes).u32());
    for (auto& e : p.Events(p.client))
      if (e.kind == CoreEvent::Data) atClient.push_back(ByteReader(e.bytes).u32());
  }
  std::vector<uint32_t> expected(kCount);
  for (uint32_t i = 0; i < kCount; ++i) expected[i] = i;
  // One comparison with 0 to 999 catches a lost, a repeated and a misplaced record alike.
  EXPECT_EQ(atHost, expected);
  EXPECT_EQ(atClient, expected);
}

// A joined machine scripted datagram by datagram: records a sound peer never
// sends change nothing. The host's events are its ordered records and no
// more, and the host's own record, never acknowledged, still comes again.
TEST(SessionCore, RecordsNoSoundPeerSendsChangeNothing) {
  // Sound records that start at number 1 end at number 301, the very number the far-ahead forgery
  // uses. The host must deliver "300" there; had it kept the early forgery, "far" could appear in
  // its place.
  constexpr uint32_t kRecords = 301;  // past a record 300 ahead
  // Builds a reliable record as the joined machine would send it. The sender and the connection
  // are the same number because the host gives a machine one id for both, and the encoding is done
  // before the payload vector goes away.
  auto reliable = [](uint32_t connection, uint32_t seq, ReliableKind kind, std::vector<uint8_t> payload) {
    Datagram d;
    d.type = WireType::Reliable;
    d.connection = d.from = connection;
    d.seq = seq;
    d.kind = kind;
    d.payload = payload;
    return EncodeDatagram(d);
  };
  auto number = [](uint32_t n) {
    ByteWriter w;
    w.u32(n);
    return w.Take();
  };
  struct Case {
    const char* what;
    // Takes the connection id as an argument because that is known only once the join has been
    // made.
    std::function<std::vector<uint8_t>(uint32_t connection)> forged;
    uint32_t firstSound;  // the peer's next record number after it
  } cases[] = {
      // Records 0 (the server player) and 1 went out: 2 acknowledges them all.
      {"an Ack for records never sent",
       [](uint32_t connection) {
         // An Ack carries the next number the receiver expects, so 3 claims a third record that
         // the host has not sent. Taking it at its word would drop the host's waiting record.
         Datagram d;
         d.type = WireType::Ack;
         d.connection = connection;
         d.seq = 3;
         return EncodeDatagram(d);
       },
       1},
      {"a second CreatePlayer",
       [&](uint32_t connection) {
         // The joiner's own player was record 0, so this is next in order. It uses up number 1
         // even though it changes nothing, which is why the sound records after it begin at 2.
         return reliable(connection, 1, ReliableKind::CreatePlayer, {0, 5, 'A', 'g', 'a', 'i', 'n'});
       },
       2},
      {"a record 300 ahead of the window",
       [&](uint32_t connection) { return reliable(connection, 1 + 300, ReliableKind::Data, Bytes("far")); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pair p;
    const uint32_t server = p.host.CreatePlayer("Host", {}, true);
    ASSERT_EQ(p.Join(""), JoinState::Joined);
    const uint32_t me = p.client.CreatePlayer("Visitor", {}, false);
    p.Settle(5);
    ASSERT_EQ(p.Events(p.host).size(), 1u);  // he joined
    // From here on the joined machine's port speaks for it.
    DatagramPort& peer = *p.client.port();
    const SocketAddress host{kLoopbackIp, kHostPort};
    // This becomes the host's record 1. The joiner's core is not polled from here on, so nobody
    // acknowledges it.
    ASSERT_EQ(p.host.Send(server, me, Bytes("kept"), true), SendResult::Sent);
    peer.SendTo(host, c.forged(me));
    for (uint32_t i = 0; i < kRecords; ++i)
      peer.SendTo(host, reliable(me, c.firstSound + i, ReliableKind::Data, number(i)));
    int kept = 0;
    std::vector<uint8_t> buffer(kDatagramMax);
    for (int step = 0; step < 50; ++step) {
      // The step is made by hand because Step would also poll the joiner, which would read this
      // port's datagrams and acknowledge the record.
      p.now += 10;
      p.hub.SetTime(p.now);
      p.host.Poll();
      size_t size = 0;
      SocketAddress from;
      Datagram d;
      while (peer.ReceiveFrom(buffer, size, from) == IoResult::Done)
        if (ParseDatagram({buffer.data(), size}, d) && d.type == WireType::Reliable &&
            std::vector<uint8_t>(d.payload.begin(), d.payload.end()) == Bytes("kept"))
          ++kept;
    }
    // The loop covers 500 ms and an unacknowledged record goes again after 200, so at least one
    // repeat must follow the first sending. A forged Ack that had been believed would leave only
    // one.
    EXPECT_GE(kept, 2);
    std::vector<std::string> events;
    // Turns each event into text: a four-byte message into its number, another message into its
    // characters, another kind into "event" and its value. A failed comparison then names the
    // record that slipped in.
    for (const CoreEvent& e : p.Events(p.host))
      events.push_back(e.kind != CoreEvent::Data ? "event " + std::to_string(e.kind)
                       : e.bytes.size() == 4 ? std::to_string(ByteReader(e.bytes).u32())
                                             : std::string(e.bytes.begin(), e.bytes.end()));
    std::vector<std::string> expected;
    for (uint32_t i = 0; i < kRecords; ++i) expected.push_back(std::to_string(i));
    EXPECT_EQ(events, expected);
  }
}

TEST(SessionCore, BusyPortsAndAFullWindowAnswerBusy) {
  Pair p;
  const uint32_t server = p.host.CreatePlayer("Host", {}, true);
  ASSERT_EQ(p.Join(""), JoinState::Joined);
  const uint32_t me = p.client.CreatePlayer("Visitor", {}, false);
  const auto one = Bytes("x");
  // The hub refuses the next two sends, one for the plain message and one for the reliable one;
  // the third goes through.
  p.hub.faults.busySends = 2;
  EXPECT_EQ(p.client.Send(me, server, one, false), SendResult::Busy);
  EXPECT_EQ(p.client.Send(me, server, one, true), SendResult::Busy);
  EXPECT_EQ(p.client.Send(me, server, one, false), SendResult::Sent);
  p.hub.faults.lossPercent = 100;  // nothing is acknowledged
  int sent = 0;
  while (p.client.Send(me, server, one, true) == SendResult::Sent) ++sent;
  // The reliable send that met the busy port took no place in the window; had it done so, this
  // count would be 254.
  EXPECT_EQ(sent, 255);  // the window, less the player's own record
  EXPECT_EQ(p.host.Send(server, 999, one, false), SendResult::Failed);  // nobody
  EXPECT_EQ(p.client.Send(me, server, std::vector<uint8_t>(kPayloadMax + 1), false), SendResult::Failed);
}

TEST(SessionCore, TheHostCompressesWhenItHelps) {
  Pair p;
  const uint32_t server = p.host.CreatePlayer("Host", {}, true);
  ASSERT_EQ(p.Join(""), JoinState::Joined);
  const uint32_t me = p.client.CreatePlayer("Visitor", {}, false);
  // Lets the joiner's player reach the host and the set-up traffic pass before logging starts, so
  // the first logged datagram is the long message.
  p.Settle(2);
  p.host.compress = true;
  p.hub.keepLog = true;
  std::vector<uint8_t> message(1400);
  // Gives 14 runs of 100 equal bytes, which compress well; the short text below has nothing to
  // gain, and both must arrive unchanged.
  for (size_t i = 0; i < message.size(); ++i) message[i] = uint8_t(i / 100);
  ASSERT_EQ(p.host.Send(server, me, message, false), SendResult::Sent);
  ASSERT_EQ(p.host.Send(server, me, Bytes("tiny"), false), SendResult::Sent);
  p.Step();
  ASSERT_GE(p.hub.log.size(), 2u);
  EXPECT_LT(p.hub.log[0].bytes.size(), 400u);
  auto events = p.Events(p.client);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].bytes, message);
  EXPECT_EQ(events[0].from, server);
  EXPECT_EQ(events[1].bytes, Bytes("tiny"));
}

TEST(SessionCore, DatagramsFromStrangersChangeNothing) {
  Pair p;
  const uint32_t server = p.host.CreatePlayer("Host", {}, true);
  ASSERT_EQ(p.Join(""), JoinState::Joined);
  const uint32_t me = p.client.CreatePlayer("Visitor", {}, false);
  p.Settle(2);
  p.Events(p.host);
  // A stranger who knows the connection id still cannot speak for it.
  auto stranger = p.hub.Ports()({kLoopbackIp, 7000}, false);
  // Each type is sent to both sides with the right connection id, so the sender's address is the
  // only thing that tells the stranger from the peer.
  for (WireType type : {WireType::Data, WireType::Reliable, WireType::Leave, WireType::Ack}) {
    Datagram d;
    d.type = type;
    d.connection = me;
    d.from = server;
    d.payload = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("evil"), 4);
    stranger->SendTo({kLoopbackIp, kHostPort}, EncodeDatagram(d));
    stranger->SendTo(p.client.port()->LocalAddress(), EncodeDatagram(d));
  }
  // A proof for a challenge the host never gave.
  Datagram proof;
  // It names the right session but carries no answer to a challenge, so the host must not admit
  // the sender.
  proof.type = WireType::JoinProof;
  proof.instance = p.host.session().instance;
  stranger->SendTo({kLoopbackIp, kHostPort}, EncodeDatagram(proof));
  p.Settle(2);
  EXPECT_TRUE(p.Events(p.host).empty());
  EXPECT_TRUE(p.Events(p.client).empty());
  EXPECT_TRUE(p.client.joined());
  // The host's player and the visitor: the stranger neither joined nor removed anyone with the
  // forged Leave.
  EXPECT_EQ(p.host.playerCount(), 2);
}

}  // namespace

namespace {

// 100,000 random and mutated datagrams from a stranger, over real loopback
// sockets, at both machines of a session: nothing changes, nothing breaks.
TEST(SessionCoreLoopback, HostileDatagramsChangeNoSession) {
  uint32_t now = 1000;  // the clock stands still: no time-out can end the session
  SessionCore host([&] { return now; }), client([&] { return now; });
  host.UsePort(UdpPorts()({kLoopbackIp, 0}, false));
  client.UsePort(UdpPorts()({kLoopbackIp, 0}, false));
  ASSERT_TRUE(host.port() && client.port());
  SessionInfo info;
  info.application = kApp;
  info.maxPlayers = 4;
  ASSERT_TRUE(host.Host(info, "pw"));
  const uint32_t server = host.CreatePlayer("Host", {}, true);
  const SocketAddress hostAddress = host.port()->LocalAddress();
  client.StartJoin(hostAddress, kApp, host.session().instance, "pw");
  // The clock does not move, so the join cannot time out; the number of turns is what ends this
  // loop if the handshake fails.
  for (int i = 0; i < 100000 && client.joinState() == JoinState::Connecting; ++i) {
    host.Poll();
    client.Poll();
  }
  ASSERT_TRUE(client.joined());
  const uint32_t me = client.CreatePlayer("Visitor", std::vector<uint8_t>(32, 1), false);
  CoreEvent e;
  for (int i = 0; i < 100000 && host.pendingEvents() == 0; ++i) {
    host.Poll();
    client.Poll();
  }
  ASSERT_TRUE(host.NextEvent(e));
  ASSERT_EQ(e.kind, CoreEvent::PlayerJoined);

  // What the session's own traffic looks like, to mutate.
  std::vector<std::vector<uint8_t>> samples;
  for (WireType type : {WireType::Query, WireType::JoinRequest, WireType::JoinProof, WireType::Data,
                        WireType::Reliable, WireType::Ack, WireType::KeepAlive, WireType::Leave}) {
    Datagram d;
    d.type = type;
    d.app = kApp;
    d.instance = host.session().instance;
    d.connection = me;
    d.from = server;
    d.to = me;
    d.payload = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("payload"), 7);
    samples.push_back(EncodeDatagram(d));
  }
  // A socket of its own, so what it sends comes from an address that belongs to neither machine of
  // the session.
  UdpSocket stranger;
  ASSERT_TRUE(stranger.Open({kLoopbackIp, 0}));
  const SocketAddress targets[] = {hostAddress, client.port()->LocalAddress()};
  // A fixed seed makes each run send the same sequence, so a failure can be repeated.
  uint32_t seed = 12345;
  // The low eight bits are dropped because the low bits of a generator like this one repeat after
  // short periods, which would show in the small remainders taken below.
  auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  std::vector<uint8_t> datagram;
  for (int i = 0; i < 100000; ++i) {
    if (i % 2) {
      datagram.assign(next() % 80, 0);
      for (auto& b : datagram) b = uint8_t(next());
    } else {
      datagram = samples[next() % samples.size()];
      // One to four bytes are changed. The mask is 1 to 255 and never 0, so a single flip does
      // change its byte.
      for (int flips = 1 + next() % 4; flips > 0; --flips) datagram[next() % datagram.size()] ^= uint8_t(1 + next() % 255);
      // About one in eight is also cut to a random length, from empty up to its full size.
      if (next() % 8 == 0) datagram.resize(next() % (datagram.size() + 1));
    }
    stranger.SendTo(targets[i % 2], datagram);
    // Polling every 64 datagrams empties the sockets' buffers as the flood goes on, so the cores
    // get to read much of it.
    if (i % 64 == 63) {
      host.Poll();
      client.Poll();
    }
  }
  // 100,000 is 1562 rounds of 64 and 32 more, so these polls read the datagrams sent after the
  // last round.
  host.Poll();
  client.Poll();
  EXPECT_FALSE(host.NextEvent(e)) << "host event " << e.kind;
  EXPECT_FALSE(client.NextEvent(e)) << "client event " << e.kind;
  EXPECT_TRUE(client.joined());
  EXPECT_EQ(host.playerCount(), 2);
  EXPECT_EQ(client.serverPlayer(), server);

  // The session still carries messages both ways.
  const std::vector<uint8_t> hello = {'h', 'i'};
  ASSERT_EQ(client.Send(me, server, hello, true), SendResult::Sent);
  ASSERT_EQ(host.Send(server, me, hello, true), SendResult::Sent);
  bool up = false, down = false;
  for (int i = 0; i < 100000 && !(up && down); ++i) {
    host.Poll();
    client.Poll();
    if (host.NextEvent(e)) up = e.bytes == hello && e.from == me;
    if (client.NextEvent(e)) down = e.bytes == hello && e.from == server;
  }
  EXPECT_TRUE(up);
  EXPECT_TRUE(down);
}

}  // namespace

namespace {

// A network that answers a search with a flood of sessions grows neither the
// library's table nor the program's list past 256.
TEST(SessionLibrarySearch, AFloodOfAnswersIsBounded) {
  Hub hub;
  uint32_t now = 1000;
  plat::lanwick::Lanwick library(hub.Ports(), [&] { return now; });
  library.SetPorts(6100, 0);
  ASSERT_EQ(library.InitTcpIp("127.0.0.1"), 0);
  int found = 0;
  // The callback holds found by reference and runs later, when GetMessage polls, so the counter
  // must live as long as the search.
  ASSERT_EQ(library.EnumSessions({.applicationId = kApp}, [&](const SessionDescriptor&) { ++found; }), 0);
  auto flood = hub.Ports()({kLoopbackIp, 6100}, false);
  Datagram a;
  a.type = WireType::Answer;
  a.app = kApp;
  for (int i = 0; i < 300; ++i) {
    // Two bytes are needed for 300 different ids: 256 becomes 0 and 1, while one byte alone would
    // wrap and repeat the first ids, never passing the limit.
    a.instance[0] = uint8_t(i);
    a.instance[1] = uint8_t(i >> 8);
    flood->SendTo(library.core().port()->LocalAddress(), EncodeDatagram(a));
  }
  std::vector<uint8_t> buffer(64);
  size_t size;
  uint32_t sender;
  library.GetMessage(buffer, size, sender);  // polls
  EXPECT_EQ(found, 256);
  // The same id as the first turn of the loop, so it is already in the full table and is reported
  // again, which makes 257.
  a.instance = {};  // one it knows may answer again
  flood->SendTo(library.core().port()->LocalAddress(), EncodeDatagram(a));
  library.GetMessage(buffer, size, sender);
  EXPECT_EQ(found, 257);
}

}  // namespace

namespace {

// A joined machine that floods the host while the program does not read
// fills a bounded queue; the rest of the plain datagrams are lost, and the
// reliable ones wait at the sender until there is room.
TEST(SessionCoreBounds, UnreadMessagesHoldBoundedMemory) {
  Pair p;
  const uint32_t server = p.host.CreatePlayer("Host", {}, true);
  ASSERT_EQ(p.Join(""), JoinState::Joined);
  const uint32_t me = p.client.CreatePlayer("Visitor", {}, false);
  p.Settle(2);
  const std::vector<uint8_t> big(kPayloadMax, 1);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(p.client.Send(me, server, big, false), SendResult::Sent);
  p.Step();
  // The limit counts bytes: 4 << 20 is 4,194,304. The joiner's PlayerJoined has not been read
  // either and waits in the same queue.
  EXPECT_LE(p.host.pendingEvents(), size_t(4 << 20) / kPayloadMax + 2);
  EXPECT_GT(p.host.pendingEvents(), 100u);
  ASSERT_EQ(p.client.Send(me, server, Bytes("in order"), true), SendResult::Sent);
  // Delivers the record while the host's queue still holds the unread flood; nothing is read until
  // the loop below.
  p.Step();
  CoreEvent e;
  std::string last;
  for (int i = 0; i < 100 && last != "in order"; ++i) {
    while (p.host.NextEvent(e)) last.assign(e.bytes.begin(), e.bytes.end());
    // 300 ms is longer than the 200 ms resend interval, so an unacknowledged record is due again
    // on each turn.
    p.Step(300);  // the record comes again once there is room
  }
  EXPECT_EQ(last, "in order");
}

}  // namespace

namespace {

// An empty datagram passes the in-process network as a socket passes it: it
// arrives, with size 0.
TEST(HubPort, AnEmptyDatagramArrivesEmpty) {
  Hub hub;
  auto a = hub.Ports()({kLoopbackIp, 6200}, false);
  auto b = hub.Ports()({kLoopbackIp, 6201}, false);
  ASSERT_EQ(a->SendTo(b->LocalAddress(), {}), IoResult::Done);
  std::vector<uint8_t> buffer(16);
  // Starts at a value no receive into this 16-byte buffer could give, so the 0 below shows that
  // ReceiveFrom set it.
  size_t size = 99;
  SocketAddress from{};
  EXPECT_EQ(b->ReceiveFrom(buffer, size, from), IoResult::Done);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(from.port, 6200);
}

}  // namespace
