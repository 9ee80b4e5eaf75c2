/*
 * Runs a host session and a client session against each other on one thread, over an in-memory hub
 * or over real loopback sockets, and tries the frame and datagram decoders on hand-made bytes.
 * Pair builds both ends and holds the helpers that enumerate, join and wait. The headless clock is
 * advanced by hand, so time-outs can be checked to the millisecond. The client network's idle hook
 * pumps the host, which lets a client call that waits for an answer get one on the same thread.
 * Most tests call Join first, since it also takes the host's PlayerCreated event off the queue.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/core/socket.h"
#include "platform/dplay/session.h"
#include "platform/dplay/wire.h"
#include "platform/video/backend.h"

namespace {

using namespace plat::dplay;

const Guid kApp{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const Guid kOtherApp{9, 9, 9};

// Host and client sessions over one network kind.
struct Pair {
  // Declared before the sessions, which are built on them: members are destroyed in reverse order,
  // so each network outlives its session.
  std::unique_ptr<Network> hostNet, clientNet;
  std::unique_ptr<Session> host, client;
  // What the host was created with. Pair sets no instance itself; tests that write their own Hello
  // read it from here after Create has run.
  SessionDesc desc;
  uint32_t hostPlayer = 0, clientPlayer = 0;

  // The host must be complete first, because the client is configured with the host's port.
  Pair(std::unique_ptr<Network> h, std::unique_ptr<Network> c, uint32_t broadcast = plat::kLoopbackIp,
       uint32_t keepAliveMs = 1000)
      : hostNet(std::move(h)), clientNet(std::move(c)) {
    SessionConfig config;
    config.keepAliveMs = keepAliveMs;
    // Enumerate moves the headless clock 1 ms a round, so a 100 ms window fits well inside its
    // 2000 rounds.
    config.enumWindowMs = 100;
    config.broadcastIp = broadcast;
    host = std::make_unique<Session>(*hostNet, config);
    EXPECT_EQ(host->InitializeConnection(""), Result::Ok);
    desc.flags = kSessionClientServer | kSessionKeepAlive;
    desc.application = kApp;
    desc.name = "Hill 112 (Anna session)";
    desc.user1 = 3;
    desc.user2 = 1;
    EXPECT_EQ(host->Create(desc), Result::Ok);
    EXPECT_EQ(host->CreatePlayer("Anna", kPlayerServer, hostPlayer), Result::Ok);
    // The same config serves the client, with the port the host listens on. It is read after
    // Create and before the client is built.
    config.port = host->listeningPort();
    client = std::make_unique<Session>(*clientNet, config);
    EXPECT_EQ(client->InitializeConnection("127.0.0.1"), Result::Ok);
  }

  // Repeats EnumSessions while it says StillConnecting. Each round lets the host answer, moves
  // time on by 1 ms and gives the client network a turn. If 2000 rounds are not enough, the check
  // on the result fails and whatever was found so far is returned.
  std::vector<SessionDesc> Enumerate(Session& s, const Guid& app = kApp) {
    std::vector<SessionDesc> found;
    Result r = Result::StillConnecting;
    for (int k = 0; k < 2000 && r == Result::StillConnecting; ++k) {
      r = s.EnumSessions(app, found);
      host->Pump();
      // Without this step the enumeration window would never run out on a clock that is moved by
      // hand.
      if (plat::ActiveBackendKind() == plat::BackendKind::Headless) plat::headless::Advance(1);
      clientNet->Idle();
    }
    EXPECT_EQ(r, Result::Ok);
    return found;
  }

  // Brings the client in as "Bert". A failed ASSERT leaves only this function, not the test that
  // called it.
  void Join() {
    const auto found = Enumerate(*client);
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(client->Join(found[0].instance), Result::Ok);
    ASSERT_EQ(client->CreatePlayer("Bert", 0, clientPlayer), Result::Ok);
    Incoming in;
    std::vector<uint8_t> buffer(16);
    // Takes the event for the new player off the host, so that the next Receive there sees what
    // the test itself causes.
    ASSERT_TRUE(Wait(*host, in, buffer, Result::Ok));
    EXPECT_EQ(in.kind, EventKind::PlayerCreated);
    EXPECT_EQ(in.playerId, clientPlayer);
    EXPECT_EQ(in.playerName, "Bert");
  }

  // Receives until something other than NoMessage comes.
  bool Wait(Session& s, Incoming& in, std::vector<uint8_t>& buffer, Result want) {
    for (int k = 0; k < 20000; ++k) {
      // The waiting side is driven by its own Receive; the opposite side is pumped below so that
      // its queued output can leave. For a session that is neither member of the pair, the host is
      // the one pumped.
      const Result r = s.Receive(in, buffer);
      // The first result that is not NoMessage decides. An unexpected one gives false at once
      // instead of being skipped, and so does running out of rounds.
      if (r != Result::NoMessage) return r == want;
      (&s == host.get() ? client : host)->Pump();
      clientNet->Idle();
    }
    return false;
  }
};

// The parameter chooses the network: true for sockets, false for the in-memory hub.
class SessionTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    plat::UseBackend(plat::BackendKind::Headless);
    if (GetParam()) {
      // The hook can run while Pair is still being constructed, when pair_ is null, hence the
      // check. It captures the fixture and not the pair for the same reason.
      auto pumpHost = [this] {
        if (pair_) pair_->host->Pump();
      };
      // The small 2048-byte setting makes long messages go out in several parts. Only the client's
      // network gets the hook, because the host is the side that has to answer.
      pair_ = std::make_unique<Pair>(plat::dplay::MakeSocketNetwork(2048),
                                     plat::dplay::MakeSocketNetwork(2048, pumpHost));
    } else {
      // A frame with a 4-byte body takes 4 + 9 + 4 = 17 bytes, so on its own it arrives as 7, 7
      // and 3, with the first cut inside the header.
      hub_.SetChunk(7);
      pair_ = std::make_unique<Pair>(hub_.Endpoint(plat::kLoopbackIp), hub_.Endpoint(plat::kLoopbackIp));
      hub_.SetIdle([this] {
        if (pair_) pair_->host->Pump();
      });
    }
  }
  // The hook reaches the host through pair_, and pair_ is destroyed before hub_. Clearing the hook
  // first keeps an idle call during that destruction from entering a half-destroyed Pair.
  void TearDown() override { hub_.SetIdle({}); }
  LoopbackHub hub_;
  std::unique_ptr<Pair> pair_;
};

// Sends the whole list both ways before anything is received, so several frames are queued and cut
// at once, then checks that each message comes out whole and in its place.
TEST_P(SessionTest, JoinsAndKeepsBoundariesAndOrderThroughPartialTransfers) {
  Pair& p = *pair_;
  p.Join();
  std::string name;
  ASSERT_EQ(p.client->GetPlayerName(kServerPlayerId, name), Result::Ok);
  EXPECT_EQ(name, "Anna");
  // The player created with kPlayerServer gets a fixed id, which lets the client address it
  // without being told.
  EXPECT_EQ(p.hostPlayer, kServerPlayerId);

  // Messages of many sizes both ways; tiny socket buffers or 7-byte chunks
  // cut them anywhere.
  std::vector<std::vector<uint8_t>> sent;
  // 9999 and 40000 are far above the socket buffers. 0 gives a frame of length 9, header and no
  // body, which must still arrive as a message of its own.
  for (size_t n : {1, 4, 100, 9999, 3, 40000, 0, 932}) {
    std::vector<uint8_t> m(n);
    // The pattern depends on the size, so swapped messages show up: size 4 gives 4, 11, 18, 25,
    // while size 9999 starts with 15, the remainder of 9999 by 256.
    for (size_t i = 0; i < n; ++i) m[i] = uint8_t(i * 7 + n);
    sent.push_back(m);
    const Result r = p.host->Send(kServerPlayerId, p.clientPlayer, m);
    // Pending means the message is accepted but not fully written yet; the rest leaves during
    // later pumps.
    EXPECT_TRUE(r == Result::Ok || r == Result::Pending) << ResultText(r);
    ASSERT_NE(p.client->Send(p.clientPlayer, kServerPlayerId, m), Result::Failed);
  }
  for (Session* s : {p.client.get(), p.host.get()}) {
    // As large as the largest message in the list, so BufferTooSmall cannot come up here. The
    // buffer is not resized, which is why the size is compared through `in`.
    std::vector<uint8_t> buffer(40000);
    for (const auto& m : sent) {
      Incoming in;
      ASSERT_TRUE(p.Wait(*s, in, buffer, Result::Ok));
      ASSERT_EQ(in.kind, EventKind::Message);
      ASSERT_EQ(in.size, m.size());
      EXPECT_TRUE(std::equal(m.begin(), m.end(), buffer.begin()));
    }
  }
  // A message longer than the buffer stays queued.
  ASSERT_NE(p.host->Send(kServerPlayerId, p.clientPlayer, std::vector<uint8_t>(50, 1)), Result::Failed);
  std::vector<uint8_t> small(10);
  Incoming in;
  // The size is reported even though nothing was handed over, so a program can make a larger
  // buffer and call Receive again, as the next lines do.
  ASSERT_TRUE(p.Wait(*p.client, in, small, Result::BufferTooSmall));
  EXPECT_EQ(in.size, 50u);
  std::vector<uint8_t> big(64);
  EXPECT_EQ(p.client->Receive(in, big), Result::Ok);
  EXPECT_EQ(in.size, 50u);
}

// Shows which sessions a client is told about, and that a full session is refused at Join and not
// hidden from the list.
TEST_P(SessionTest, EnumerationFiltersApplicationAndJoinDisabledAndRefusesAThirdClient) {
  Pair& p = *pair_;
  EXPECT_TRUE(p.Enumerate(*p.client, kOtherApp).empty());
  auto found = p.Enumerate(*p.client);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "Hill 112 (Anna session)");
  EXPECT_EQ(found[0].user1, 3);
  EXPECT_EQ(found[0].user2, 1);
  // The one player is Anna, the host's own. Pair sets no maxPlayers, so the 2 below is what the
  // session supplies without being asked.
  EXPECT_EQ(found[0].currentPlayers, 1u);
  EXPECT_EQ(found[0].maxPlayers, 2u);
  EXPECT_EQ(found[0].flags, kSessionClientServer | kSessionKeepAlive);

  // A changed copy, so that p.desc can be put back afterwards. A session closed to joiners is left
  // out of the answers altogether.
  SessionDesc closed = p.desc;
  closed.flags |= kSessionJoinDisabled;
  ASSERT_EQ(p.host->SetSessionDesc(closed), Result::Ok);
  EXPECT_TRUE(p.Enumerate(*p.client).empty());
  ASSERT_EQ(p.host->SetSessionDesc(p.desc), Result::Ok);

  p.Join();
  // A third machine finds the session full.
  SessionConfig config;
  config.port = p.host->listeningPort();
  config.enumWindowMs = 100;
  config.broadcastIp = plat::kLoopbackIp;
  // It shares the client's network, so the idle hook still pumps the host while this session waits
  // in Join.
  Session third(*p.clientNet, config);
  third.InitializeConnection("");
  found = p.Enumerate(third);
  // Unlike one with joining disabled, a full session is still listed, now with 2 of 2 players.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].currentPlayers, 2u);
  EXPECT_EQ(third.Join(found[0].instance), Result::Refused);
  // The first client is still served.
  ASSERT_NE(p.host->Send(kServerPlayerId, p.clientPlayer, std::vector<uint8_t>{5}), Result::Failed);
  std::vector<uint8_t> buffer(8);
  Incoming in;
  ASSERT_TRUE(p.Wait(*p.client, in, buffer, Result::Ok));
  EXPECT_EQ(buffer[0], 5);
}

// Follows one host through two clients: the first leaves by itself, the second loses the host.
TEST_P(SessionTest, ClosingOrGoingSilentIsSeenByTheOtherSideAndTheHostTakesANewClient) {
  Pair& p = *pair_;
  p.Join();
  std::vector<uint8_t> buffer(64);
  Incoming in;
  // An orderly close is noticed without moving the clock, so the keep-alive time plays no part
  // here.
  p.client->Close();
  ASSERT_TRUE(p.Wait(*p.host, in, buffer, Result::Ok));
  EXPECT_EQ(in.kind, EventKind::PlayerDestroyed);
  EXPECT_EQ(in.playerId, p.clientPlayer);

  // The host keeps its session: a new client joins.
  Session again(*p.clientNet, SessionConfig{p.host->listeningPort(), plat::kLoopbackIp, 1000, 100});
  again.InitializeConnection("");
  const auto found = p.Enumerate(again);
  ASSERT_EQ(found.size(), 1u);
  ASSERT_EQ(again.Join(found[0].instance), Result::Ok);
  uint32_t id = 0;
  ASSERT_EQ(again.CreatePlayer("Carl", 0, id), Result::Ok);
  ASSERT_TRUE(p.Wait(*p.host, in, buffer, Result::Ok));
  EXPECT_EQ(in.kind, EventKind::PlayerCreated);
  EXPECT_EQ(in.playerName, "Carl");
  EXPECT_EQ(again.Send(id, kServerPlayerId, std::vector<uint8_t>{1}), Result::Ok);

  // The host closes: the client's session is lost.
  p.host->Close();
  // Receive is called in the condition, so the loop ends on the first real result and leaves it in
  // `in`. That last held Carl's PlayerCreated, so SessionLost below has to come from here.
  for (int k = 0; k < 1000 && again.Receive(in, buffer) == Result::NoMessage; ++k) p.clientNet->Idle();
  EXPECT_EQ(in.kind, EventKind::SessionLost);
  // A session that has lost its peer answers PeerGone, which differs from the Failed given when
  // there never was a session.
  EXPECT_EQ(again.Send(id, kServerPlayerId, std::vector<uint8_t>{1}), Result::PeerGone);
}

// Uses the 1000 ms keep-alive that Pair sets by default, and checks both sides of that limit.
TEST_P(SessionTest, ASilentPeerIsLostAfterTheKeepAliveTimeExactly) {
  Pair& p = *pair_;
  p.Join();
  std::vector<uint8_t> buffer(64);
  Incoming in;
  // Heartbeats keep a quiet link up well past the time-out.
  for (int k = 0; k < 30; ++k) {
    plat::headless::Advance(100);
    EXPECT_EQ(p.client->Receive(in, buffer), Result::NoMessage);
    EXPECT_EQ(p.host->Receive(in, buffer), Result::NoMessage);
  }
  // The client stops pumping: the host counts it gone at 1000 ms of silence.
  for (int k = 0; k < 200; ++k) p.host->Pump();  // take what is in flight
  plat::headless::Advance(999);
  EXPECT_EQ(p.host->Receive(in, buffer), Result::NoMessage);
  plat::headless::Advance(1);
  ASSERT_EQ(p.host->Receive(in, buffer), Result::Ok);
  EXPECT_EQ(in.kind, EventKind::PlayerDestroyed);
}

// Runs each TEST_P above once per network, with the name of the network as the suffix.
INSTANTIATE_TEST_SUITE_P(LoopbackAndSockets, SessionTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Sockets" : "Loopback"; });

TEST(SessionLoopback, InjectedDropsLossesAndDelaysReachTheProgramAsEvents) {
  plat::UseBackend(plat::BackendKind::Headless);
  LoopbackHub hub;
  std::unique_ptr<Pair> p;
  hub.SetIdle([&] {
    if (p) p->host->Pump();
  });
  p = std::make_unique<Pair>(hub.Endpoint(plat::kLoopbackIp), hub.Endpoint(0x0A000002));
  p->Join();
  std::vector<uint8_t> buffer(64);
  Incoming in;
  // Delayed delivery: nothing arrives while held, everything in order after.
  hub.HoldDelivery(true);
  for (uint8_t k = 0; k < 3; ++k) p->host->Send(kServerPlayerId, p->clientPlayer, std::vector<uint8_t>{k});
  EXPECT_EQ(p->client->Receive(in, buffer), Result::NoMessage);
  hub.HoldDelivery(false);
  for (uint8_t k = 0; k < 3; ++k) {
    // A single Receive is enough, without Wait: once the hold is lifted, the held bytes can be
    // read at once.
    ASSERT_EQ(p->client->Receive(in, buffer), Result::Ok);
    EXPECT_EQ(buffer[0], k);
  }
  EXPECT_EQ(p->client->LocalAddresses(), std::vector<std::string>{"10.0.0.2"});
  // A dropped link: both sides learn at once.
  hub.DropLinks();
  // Neither side needs the clock to move. The client loses its session, while the host loses only
  // a player and keeps the session open.
  ASSERT_EQ(p->client->Receive(in, buffer), Result::Ok);
  EXPECT_EQ(in.kind, EventKind::SessionLost);
  ASSERT_EQ(p->host->Receive(in, buffer), Result::Ok);
  EXPECT_EQ(in.kind, EventKind::PlayerDestroyed);
  EXPECT_EQ(p->client->Receive(in, buffer), Result::NoMessage);  // reported once
}

// Whether the host has closed `stream` (what it sent before is read away).
bool ClosedByHost(Stream& stream) {
  uint8_t buffer[256];
  for (int k = 0; k < 100; ++k) {
    size_t got = 0;
    const auto r = stream.Receive(buffer, got);
    // Done with no bytes is an orderly end of the stream, and Failed covers a connection cut off.
    // WouldBlock means that it is still open with nothing left to read.
    if (r == plat::IoResult::Failed || (r == plat::IoResult::Done && got == 0)) return true;
    if (r == plat::IoResult::WouldBlock) return false;
  }
  return false;
}

// A connection takes up the client's place before it has said Hello, so the host must limit how
// long that may last, whether the peer is silent or merely slow.
TEST(SessionLoopback, AConnectionWithoutAWholeHelloIsClosedAfterTheHelloWaitAndAJoinedClientStays) {
  plat::UseBackend(plat::BackendKind::Headless);
  LoopbackHub hub;
  std::unique_ptr<Pair> p;
  hub.SetIdle([&] {
    if (p) p->host->Pump();
  });
  // The keep-alive of a real game, far beyond the wait for a Hello.
  p = std::make_unique<Pair>(hub.Endpoint(plat::kLoopbackIp), hub.Endpoint(plat::kLoopbackIp), plat::kLoopbackIp,
                             20000);
  const auto found = p->Enumerate(*p->client);
  ASSERT_EQ(found.size(), 1u);
  // The frame is 4 + 1 + 16 + 16 + 2 = 39 bytes. The slow peer below must never complete it, which
  // holds while kHelloWaitMs is at most 39000, as the loop then sends 38 bytes or fewer.
  const auto hello = EncodeHello(kApp, p->desc.instance);
  // Silent, and a Hello one byte each second: both stay under the keep-alive.
  for (const bool dawdling : {false, true}) {
    auto early = p->clientNet->Connect({plat::kLoopbackIp, p->host->listeningPort()});
    ASSERT_NE(early, nullptr);
    // Lets the host accept the connection now, so that its wait starts at the present time and not
    // at the first pump a second later.
    p->host->Pump();
    uint32_t waited = 0;
    // Stops short of the limit. With a wait of 5000 it would run four rounds to 4000; the Advance
    // after it adds 999, and the last millisecond comes separately.
    for (size_t next = 0; waited + 1000 < kHelloWaitMs; ++next, waited += 1000) {
      plat::headless::Advance(1000);
      size_t sent = 0;
      if (dawdling) {
        ASSERT_EQ(early->Send({&hello[next], 1}, sent), plat::IoResult::Done);
      }
      p->host->Pump();
    }
    plat::headless::Advance(kHelloWaitMs - 1 - waited);
    p->host->Pump();
    // One millisecond before the limit the connection must still be open, even for the peer that
    // sent nothing.
    EXPECT_FALSE(ClosedByHost(*early)) << dawdling;
    // Meanwhile the host has no room for a joiner.
    EXPECT_EQ(p->client->Join(found[0].instance), Result::Refused) << dawdling;
    plat::headless::Advance(1);
    p->host->Pump();
    EXPECT_TRUE(ClosedByHost(*early)) << dawdling;
    Incoming in;
    std::vector<uint8_t> buffer(16);
    EXPECT_EQ(p->host->Receive(in, buffer), Result::NoMessage);  // nobody had joined
  }
  // The place is free again; the joined client is kept well past the wait.
  ASSERT_EQ(p->client->Join(found[0].instance), Result::Ok);
  ASSERT_EQ(p->client->CreatePlayer("Bert", 0, p->clientPlayer), Result::Ok);
  Incoming in;
  std::vector<uint8_t> buffer(16);
  ASSERT_TRUE(p->Wait(*p->host, in, buffer, Result::Ok));
  EXPECT_EQ(in.kind, EventKind::PlayerCreated);
  // 30 steps of 500 ms are 15 s, less than the 20 s keep-alive, so a Hello wait still running for
  // the joined client is what this would catch.
  for (int k = 0; k < 30; ++k) {
    plat::headless::Advance(500);
    EXPECT_EQ(p->client->Receive(in, buffer), Result::NoMessage);
    EXPECT_EQ(p->host->Receive(in, buffer), Result::NoMessage);
  }
}

TEST(SessionService, AnswersForMisuse) {
  plat::UseBackend(plat::BackendKind::Headless);
  LoopbackHub hub;
  auto net = hub.Endpoint(plat::kLoopbackIp);
  Session s(*net, {});
  std::vector<SessionDesc> found;
  EXPECT_EQ(s.EnumSessions(kApp, found), Result::Failed);  // not initialised
  EXPECT_EQ(s.InitializeConnection("x"), Result::Ok);
  EXPECT_EQ(s.InitializeConnection("x"), Result::AlreadyInitialized);
  // Any instance that no enumeration has reported gives NotFound; kApp merely serves as such a
  // value.
  EXPECT_EQ(s.Join(kApp), Result::NotFound);
  uint32_t id;
  // Without a session, creating a player and sending both answer Failed.
  EXPECT_EQ(s.CreatePlayer("a", 0, id), Result::Failed);
  EXPECT_EQ(s.Send(1, 2, std::vector<uint8_t>{1}), Result::Failed);
}

// A hostile machine over real sockets: each broken stream ends only its own
// connection; the host keeps serving and a proper client joins after.
TEST(SessionSockets, HostileConnectionsAreClosedAndTheHostStaysUp) {
  // Each case below uses a raw TcpStream in place of a Session, so that it can send bytes a
  // Session would not.
  plat::UseBackend(plat::BackendKind::Headless);
  std::unique_ptr<Pair> p;
  auto clientNet = MakeSocketNetwork(0, [&] {
    if (p) p->host->Pump();
  });
  p = std::make_unique<Pair>(MakeSocketNetwork(), std::move(clientNet));
  auto helloFor = [&] { return EncodeHello(kApp, p->desc.instance); };
  // Takes the first part by value and returns it extended, so the callers' vectors stay as they
  // were.
  auto cat = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Attack {
    std::vector<uint8_t> first;
    // What follows the host's Welcome, made with the id it gave (empty: nothing).
    std::function<std::vector<uint8_t>(uint32_t)> afterWelcome;
  };
  auto dataFrom = [](uint32_t from, uint32_t to) {
    std::vector<uint8_t> out;
    AppendData(out, from, to, std::vector<uint8_t>{7});
    return out;
  };
  // The first length reads 0x01020304, or 16909060, well above the limit of 65536. The player
  // frame announces 2 bytes, its kind and one more, where a player needs at least 9 after the
  // kind. The early Data frame is well formed, with length 9, kind 6, from 9 and to 1, so only its
  // order is wrong.
  const std::vector<Attack> attacks{
      {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {}},                                   // garbage length
      {{0x7F, 0xFF, 0xFF, 0xFF, 6}, {}},                                   // oversized length
      {{0, 0, 0, 0}, {}},                                                  // zero length
      {cat(helloFor(), {0, 0, 0, 2, 4, 0}), {}},                           // malformed player frame
      {cat(helloFor(), {0, 0, 0, 1, 99}), {}},                             // unknown kind
      {cat(helloFor(), EncodePlayer({1, kPlayerServer, "Fake"})), {}},     // claims the server player
      {EncodeHello(kOtherApp, p->desc.instance), {}},                      // another application
      {cat(helloFor(), {0, 0, 0, 9, 6, 0, 0, 0, 9, 0, 0, 0, 1}), {}},      // data before its player
      // A player under an id other than the one given.
      {helloFor(), [](uint32_t id) { return EncodePlayer({id + 1, 0, "Bert"}); }},
      // Data in the name of the host's own player.
      {helloFor(),
       [&](uint32_t id) { return cat(EncodePlayer({id, 0, "Bert"}), dataFrom(kServerPlayerId, kServerPlayerId)); }},
  };
  for (const auto& attack : attacks) {
    plat::TcpStream s;
    ASSERT_TRUE(s.Connect({plat::kLoopbackIp, p->host->listeningPort()}));
    size_t sent = 0;
    // The connect does not block, so the host is pumped until it has finished.
    for (int k = 0; k < 1000 && s.FinishConnect() == plat::IoResult::WouldBlock; ++k) p->host->Pump();
    ASSERT_EQ(s.Send(attack.first, sent), plat::IoResult::Done);
    std::vector<uint8_t> buffer(256);
    if (attack.afterWelcome) {
      // The id is known only from the Welcome, so the host's answer is put together and decoded
      // before the second part can be made.
      FrameAssembler in;
      std::vector<uint8_t> payload;
      std::optional<uint32_t> id;
      for (int k = 0; k < 20000 && !id; ++k) {
        p->host->Pump();
        size_t got = 0;
        // Done with no bytes is the end of the stream and adds nothing to the assembler.
        if (s.Receive(buffer, got) == plat::IoResult::Done && got > 0) in.Append({buffer.data(), got});
        if (in.Pop(payload) == FrameAssembler::Next::Frame) {
          const auto welcome = DecodeFrame(payload);
          ASSERT_TRUE(welcome && welcome->kind == FrameKind::Welcome);
          id = welcome->id;
        }
        if (!id) p->clientNet->Idle();
      }
      ASSERT_TRUE(id);
      ASSERT_EQ(s.Send(attack.afterWelcome(*id), sent), plat::IoResult::Done);
    }
    // The host closes the connection.
    bool closed = false;
    // Anything the host sends before closing is read and dropped; just the end of the stream
    // counts.
    for (int k = 0; k < 20000 && !closed; ++k) {
      p->host->Pump();
      size_t got = 0;
      const auto r = s.Receive(buffer, got);
      closed = r == plat::IoResult::Failed || (r == plat::IoResult::Done && got == 0);
      if (!closed) p->clientNet->Idle();
    }
    EXPECT_TRUE(closed) << attack.first.size();
    // No message reached the program (a player announced in good form comes
    // and goes).
    Incoming in;
    while (p->host->Receive(in, buffer) == Result::Ok) EXPECT_NE(in.kind, EventKind::Message);
  }
  // Works only if the place was given back after every case and the loop above emptied the host's
  // events, because Join expects Bert's PlayerCreated to come first.
  p->Join();
  EXPECT_TRUE(p->host->isOpen());
}

// Frames and datagrams as the other machine may send them.
TEST(SessionWire, DecodingRefusesMalformedFramesAndDatagrams) {
  // DecodeFrame takes the payload alone, so the 4-byte length in front is cut off.
  auto payload = [](std::vector<uint8_t> frame) { return std::vector<uint8_t>(frame.begin() + 4, frame.end()); };
  const auto hello = payload(EncodeHello(kApp, kOtherApp));
  auto f = DecodeFrame(hello);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->application, kApp);
  EXPECT_EQ(f->instance, kOtherApp);
  std::vector<PlayerInfo> players{{1, kPlayerServer, "Anna"}};
  // The payload is a temporary here, which is fine because the names are copied into the frame;
  // `body` alone points into the payload.
  f = DecodeFrame(payload(EncodeWelcome(2, players)));
  ASSERT_TRUE(f);
  ASSERT_EQ(f->players.size(), 1u);
  EXPECT_EQ(f->players[0].name, "Anna");

  // Each entry starts with its kind byte. In the first name case a kind 4 frame gives id 2, flags
  // 0 and a name length of 5 with one byte left. The Data entry has `from` complete but only 3 of
  // the 4 bytes of `to`.
  std::vector<std::vector<uint8_t>> bad{
      {},                                                // empty
      {0},                                               // unknown kind
      {9},                                               // unknown kind
      {7, 0},                                            // heartbeat with a tail
      std::vector<uint8_t>(hello.begin(), hello.end() - 1),  // short hello
      {3, 0},                                            // refuse reason 0
      {4, 0, 0, 0, 2, 0, 0, 0, 0, 5, 'a'},               // name longer than the frame
      {4, 0, 0, 0, 2, 0, 0, 0, 0, 2, 'a', 0},            // name with a zero byte
      {2, 0, 0, 0, 2, 200},                              // more players than allowed
      {6, 0, 0, 0, 2, 0, 0, 0},                          // data header cut short
  };
  for (const auto& b : bad) EXPECT_FALSE(DecodeFrame(b)) << b.size();

  FrameAssembler a;
  std::vector<uint8_t> out;
  a.Append(std::vector<uint8_t>{0, 1, 0, 1});  // 65537 bytes announced
  EXPECT_EQ(a.Pop(out), FrameAssembler::Next::Bad);
  FrameAssembler z;
  z.Append(std::vector<uint8_t>{0, 0, 0, 0});
  EXPECT_EQ(z.Pop(out), FrameAssembler::Next::Bad);

  SessionAdvert advert;
  advert.application = kApp;
  // The port must not be 0, since DecodeDatagram refuses such an advert.
  advert.port = 9;
  advert.name = "x";
  auto d = EncodeAdvert(advert);
  EXPECT_TRUE(DecodeDatagram(d));
  d.push_back(0);
  EXPECT_FALSE(DecodeDatagram(d));
  d.pop_back();
  // Changes the first byte of the magic from 0x48 to 0x49; the extra byte is removed first, so the
  // magic is the one thing wrong.
  d[0] ^= 1;
  EXPECT_FALSE(DecodeDatagram(d));
}

}  // namespace
