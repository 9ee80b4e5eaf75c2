#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/core/bytes.h"
#include "platform/net/datagram_port.h"
#include "shooter/net/framing.h"
#include "shooter/net/server.h"
#include "shooter/net/messages.h"
#include "shooter/world/game.h"

// The file's own namespace: its helpers share names with its neighbours'
// in the unity build.
namespace framing_checks {
namespace {

using namespace ks2;

using Bytes = std::vector<uint8_t>;

struct Seen {
  int id;
  int sequence;
  Bytes payload;
};

void Record(void* context, const ReceivedMessage& m) {
  static_cast<std::vector<Seen>*>(context)->push_back({m.id, m.sequence, Bytes(m.payload.begin(), m.payload.end())});
}

// One side of a conversation: its link and packet buffer, and every packet it sent.
struct Side {
  explicit Side(int recent) { ResetPeerLink(link, recent); }
  std::unique_ptr<PeerLink> owned = std::make_unique<PeerLink>();
  PeerLink& link = *owned;
  std::unique_ptr<PacketBuffer> packet = std::make_unique<PacketBuffer>();
  std::vector<Bytes> sent;

  // A flush; answers the packet sent, empty when nothing went out.
  Bytes Flush() {
    FillPacket(link, *packet, com_MessageTable, "test");
    Bytes out;
    if (link.ackDue || packet->length > kPacketHeaderSize) out.assign(packet->bytes, packet->bytes + packet->length);
    FinishFlush(link, int(out.size()));
    if (!out.empty()) sent.push_back(out);
    return out;
  }
  int Queue(int id, const Bytes& payload) { return QueueMessage(link.queue, com_MessageTable, id, payload.data(), int(payload.size())); }
  PacketVerdict Receive(const Bytes& packet, std::vector<Seen>* seen = nullptr) {
    std::vector<Seen> ignored;
    return ReceivePacket(link, com_MessageTable, packet, Record, seen ? seen : &ignored);
  }
  int InUse() const { return link.queue.sendList.count; }
};

// Messages of one id in a packet, read by a receiver that filters nothing.
int Count(const Bytes& packet, int id) {
  Side reader(0);
  std::vector<Seen> seen;
  reader.Receive(packet, &seen);
  int n = 0;
  for (const Seen& s : seen) n += s.id == id;
  return n;
}

Bytes Header(uint32_t number, uint32_t ack) {
  plat::ByteWriter w;
  w.u32(number);
  w.u32(ack);
  return w.Take();
}

const Bytes kFour = {1, 2, 3, 4};  // a payload of id 17 (reliable, 4 bytes)
const Bytes kTwo = {9, 9};          // of id 16 (reliable, 2 bytes) and of 36 (unreliable, 2 bytes)

class Framing : public ::testing::Test {
 protected:
  void SetUp() override { networkDelay = 0; }
  void TearDown() override { networkDelay = 0; }
};

TEST_F(Framing, SequencesRunFromOneToThirtyTwoThousandAndNeverZero) {
  EXPECT_EQ(Side(256).link.queue.nextSequence, 1);
  const struct {
    int32_t from;
    std::vector<int> given;
  } cases[] = {
      {1, {1, 2, 3}},
      {31999, {31999, 32000, 1}},
      {32000, {32000, 1, 2}},
  };
  for (const auto& c : cases) {
    Side s(256);
    s.link.queue.nextSequence = c.from;
    std::vector<int> given;
    for (size_t i = 0; i < c.given.size(); ++i) s.Queue(17, kFour);
    for (const QueuedMessage* m = s.link.queue.sendList.head; m; m = m->next) given.push_back(m->sequence);
    EXPECT_EQ(given, c.given) << "from " << c.from;
  }
}

TEST_F(Framing, ADelayedMessageFirstGoesOutInFlushDelayPlusOne) {
  for (int delay : {0, 1, 5, 100}) {
    networkDelay = int16_t(delay);
    Side s(256);
    s.Queue(17, kFour);
    for (int flush = 1; flush <= delay; ++flush) EXPECT_TRUE(s.Flush().empty()) << delay;
    EXPECT_EQ(Count(s.Flush(), 17), 1) << delay;
  }
}

TEST_F(Framing, AReliableMessageNeverAcknowledgedGoesOutInEachOf1001Flushes) {
  Side s(256);
  s.Queue(17, kFour);
  int sent = 0;
  for (int flush = 1; flush <= 1000; ++flush) sent += Count(s.Flush(), 17);
  EXPECT_EQ(s.InUse(), 1);
  sent += Count(s.Flush(), 17);
  EXPECT_EQ(sent, 1001);
  EXPECT_EQ(s.InUse(), 0);
  EXPECT_EQ(s.link.queue.freeList.count, kQueuedMessages);
}

TEST_F(Framing, AnUnreliableMessageGoesOutOnceUnstamped) {
  Side s(256);
  s.Queue(36, kTwo);
  EXPECT_EQ(Count(s.Flush(), 36), 1);
  EXPECT_EQ(s.InUse(), 0);
  EXPECT_TRUE(s.Flush().empty());
}

// The acknowledgement names the newest packet the peer accepted; every
// packet from a record's stamp on carried it, so any of them will do.
TEST_F(Framing, AnAcknowledgementReleasesEveryStampAtOrBelowIt) {
  Side client(256), server(64);
  client.Queue(17, kFour);
  const Bytes lost = client.Flush();  // packet 1 carries it and is lost
  client.Queue(16, kTwo);
  const Bytes second = client.Flush();  // packet 2 carries both
  EXPECT_EQ(Count(second, 17), 1);
  EXPECT_EQ(Count(second, 16), 1);
  EXPECT_EQ(client.InUse(), 2);
  std::vector<Seen> seen;
  ASSERT_EQ(server.Receive(second, &seen), PacketVerdict::Accepted);
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(server.link.ackDue, 1);
  const Bytes answer = server.Flush();  // the bare acknowledgement of packet 2
  EXPECT_EQ(answer, Header(1, 2));
  EXPECT_EQ(client.Receive(answer), PacketVerdict::Accepted);
  EXPECT_EQ(client.InUse(), 0);
}

// A message first carried by packet 2 is not released by the ack of packet 1.
TEST_F(Framing, AnAcknowledgementBeforeTheStampReleasesNothing) {
  Side client(256);
  client.Queue(36, kTwo);
  client.Flush();  // packet 1
  client.Queue(17, kFour);
  client.Flush();  // packet 2
  EXPECT_EQ(client.link.queue.sendList.head->sendStamp, 2u);
  EXPECT_EQ(client.Receive(Header(9, 1)), PacketVerdict::Accepted);
  EXPECT_EQ(client.InUse(), 1);
  EXPECT_EQ(client.Receive(Header(10, 2)), PacketVerdict::Accepted);
  EXPECT_EQ(client.InUse(), 0);
}

TEST_F(Framing, AnOlderPacketIsDroppedWholeWithItsAcknowledgement) {
  Side client(256);
  client.Queue(17, kFour);
  client.Flush();
  Bytes newer = Header(5, 0), older = Header(4, 1);
  for (uint8_t b : {uint8_t(36), uint8_t(1), uint8_t(2)}) older.push_back(b);
  std::vector<Seen> seen;
  EXPECT_EQ(client.Receive(newer, &seen), PacketVerdict::Accepted);
  EXPECT_EQ(client.Receive(older, &seen), PacketVerdict::Old);
  EXPECT_EQ(client.Receive(Header(5, 1), &seen), PacketVerdict::Old);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(client.InUse(), 1);
  EXPECT_EQ(client.link.newestAccepted, 5u);
}

TEST_F(Framing, ADuplicateSequenceIsSkippedButOwesAnAcknowledgement) {
  for (int recent : {256, 64}) {
    Side sender(256), receiver(recent);
    sender.Queue(17, kFour);
    const Bytes first = sender.Flush();
    sender.Flush();
    const Bytes again = sender.Flush();  // the same message in packet 3
    ASSERT_EQ(Count(again, 17), 1);
    std::vector<Seen> seen;
    receiver.Receive(first, &seen);
    receiver.Flush();
    EXPECT_EQ(receiver.link.ackDue, 0);
    receiver.Receive(again, &seen);
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(receiver.link.ackDue, 1);
    // Once the sequence has fallen out of the history it is new again.
    for (int i = 0; i < recent; ++i) {
      Bytes other = Header(uint32_t(10 + i), 0);
      for (uint8_t b : {uint8_t(16), uint8_t(100 + i), uint8_t(1), uint8_t(0), uint8_t(0)}) other.push_back(b);
      receiver.Receive(other);
    }
    Bytes late = again;
    late[3] = 0x7f;  // a newer packet number
    receiver.Receive(late, &seen);
    EXPECT_EQ(seen.size(), 2u) << recent;
  }
}

TEST_F(Framing, AnIdleFlushSendsNothingAndKeepsThePacketNumber) {
  Side s(256);
  EXPECT_TRUE(s.Flush().empty());
  EXPECT_EQ(s.link.packetNumber, 1u);
  s.link.ackDue = 1;
  EXPECT_EQ(s.Flush(), Header(1, 0));
  EXPECT_EQ(s.link.packetNumber, 2u);
  EXPECT_EQ(s.link.ackDue, 0);
}

TEST_F(Framing, AFullQueueLosesTheMessage) {
  Side s(256);
  for (int i = 0; i < kQueuedMessages; ++i) ASSERT_EQ(s.Queue(17, kFour), 4);
  EXPECT_EQ(s.Queue(17, kFour), 0);
  EXPECT_EQ(s.Queue(0, {}), 0);  // id 0 never queues
  Bytes big(kMessagePayloadMax + 1);
  Side t(256);
  EXPECT_EQ(t.Queue(3, big), 0);
  EXPECT_EQ(t.InUse(), 0);
}

// A message left out of a full packet goes out later and is released only
// by the acknowledgement of a packet that carried it.
TEST_F(Framing, AFullPacketDefersTheRestAndItsAckReleasesOnlyWhatItCarried) {
  Side client(256), server(64);
  const Bytes header(520, 7);  // id 3: the mission header
  for (int i = 0; i < 20; ++i) ASSERT_EQ(client.Queue(3, header), 520);
  const Bytes first = client.Flush();
  const int carried = Count(first, 3);
  EXPECT_EQ(carried, 15);  // 15 x 523 bytes and the header, within 16 of 8192
  EXPECT_LE(first.size(), size_t(kPacketBufferSize - 16));
  std::vector<Seen> seen;
  server.Receive(first, &seen);
  client.Receive(server.Flush());
  EXPECT_EQ(client.InUse(), 20 - carried);
  const Bytes second = client.Flush();
  EXPECT_EQ(Count(second, 3), 20 - carried);
  server.Receive(second, &seen);
  client.Receive(server.Flush());
  EXPECT_EQ(client.InUse(), 0);
  EXPECT_EQ(seen.size(), 20u);
}

// A message goes into a packet only while its payload and 16 bytes more fit
// in what is left (the margin holds its id and sequence); closer to the end
// it waits for the next packet.
TEST_F(Framing, AMessageKeepsSixteenBytesFreeAtThePacketsEnd) {
  const struct {
    int id, sequence;
    Bytes payload;
    int freeBefore;  // bytes free in the packet
    int appended;
  } cases[] = {
      {36, 0, kTwo, 15, 0},  {36, 0, kTwo, 3, 0},   {17, 9, kFour, 15, 0}, {17, 9, kFour, 7, 0}, {17, 9, kFour, 5, 0},
      {17, 9, kFour, 3, 0},  {36, 0, kTwo, 17, 0},  {36, 0, kTwo, 18, 3},  {17, 9, kFour, 20, 7},
  };
  for (const auto& c : cases) {
    auto packet = std::make_unique<PacketBuffer>();
    packet->length = kPacketBufferSize - c.freeBefore;
    EXPECT_EQ(AddMessageToPacket(*packet, com_MessageTable, "test", c.id, c.sequence, c.payload.data(),
                                 int(c.payload.size())),
              c.appended)
        << "id " << c.id << " with " << c.freeBefore << " bytes free";
    EXPECT_EQ(packet->length, kPacketBufferSize - c.freeBefore + c.appended);
  }
}

TEST_F(Framing, AMessageOfTheWrongSizeIsLeftOutAndTheRestOfThePacketKept) {
  auto packet = std::make_unique<PacketBuffer>();
  packet->length = kPacketHeaderSize;
  std::memcpy(packet->bytes, Header(1, 0).data(), 8);
  EXPECT_EQ(AddMessageToPacket(*packet, com_MessageTable, "test", 17, 5, kTwo.data(), 2), 0);
  const Bytes chatNoLength = {9, 0, 1, 'h', 'i', 0};  // its length field says 9, not 6
  EXPECT_EQ(AddMessageToPacket(*packet, com_MessageTable, "test", 18, 6, chatNoLength.data(), 6), 0);
  EXPECT_EQ(AddMessageToPacket(*packet, com_MessageTable, "test", 16, 7, kTwo.data(), 2), 5);
  EXPECT_EQ(AddMessageToPacket(*packet, com_MessageTable, "test", 36, 0, kTwo.data(), 2), 3);
  Side reader(256);
  std::vector<Seen> seen;
  EXPECT_EQ(reader.Receive(Bytes(packet->bytes, packet->bytes + packet->length), &seen), PacketVerdict::Accepted);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].id, 16);
  EXPECT_EQ(seen[0].sequence, 7);
  EXPECT_EQ(seen[1].id, 36);
  EXPECT_EQ(seen[1].sequence, -1);
  EXPECT_EQ(seen[1].payload, kTwo);
}

// Hostile packets: processing stops where a message does not fit, and
// nothing is read outside the packet (the sanitizer run checks that).
TEST_F(Framing, MalformedPacketsStopWhereAMessageDoesNotFit) {
  const Bytes head = Header(1, 0);
  auto with = [&](Bytes tail) {
    Bytes p = head;
    p.insert(p.end(), tail.begin(), tail.end());
    return p;
  };
  struct Case {
    const char* what;
    Bytes packet;
    PacketVerdict verdict;
    size_t handled;
  } cases[] = {
      {"shorter than its header", Bytes(7, 1), PacketVerdict::Short, 0},
      {"header only", head, PacketVerdict::Accepted, 0},
      {"fixed payload cut short", with({36, 1, 2, 17, 1, 0, 1, 2, 3}), PacketVerdict::Truncated, 1},
      {"sequence cut short", with({36, 1, 2, 17, 1}), PacketVerdict::Truncated, 1},
      {"chat length below 2", with({18, 1, 0, 1, 0}), PacketVerdict::Truncated, 0},
      {"chat length negative", with({18, 1, 0, 0xfe, 0xff, 1}), PacketVerdict::Truncated, 0},
      {"chat length past the end", with({18, 1, 0, 9, 0, 1, 'h', 0}), PacketVerdict::Truncated, 0},
      {"chat length field cut", with({18, 1, 0, 9}), PacketVerdict::Truncated, 0},
      {"chat of exactly its length", with({18, 1, 0, 5, 0, 1, 'h', 0, 36, 0, 0}), PacketVerdict::Accepted, 2},
      {"zero bytes are messages of id 0", with({0, 0, 0}), PacketVerdict::Accepted, 3},
  };
  for (const Case& c : cases) {
    Side reader(256);
    std::vector<Seen> seen;
    // An exact-size copy, so reading one byte past it is caught.
    auto exact = std::make_unique<uint8_t[]>(c.packet.size());
    std::memcpy(exact.get(), c.packet.data(), c.packet.size());
    EXPECT_EQ(ReceivePacket(reader.link, com_MessageTable, {exact.get(), c.packet.size()}, Record, &seen), c.verdict)
        << c.what;
    EXPECT_EQ(seen.size(), c.handled) << c.what;
  }
}

TEST_F(Framing, TheServersRowDecidesHowTheClientReadsThatId) {
  MessageTable table = com_MessageTable;
  MsgTableBlock block;
  block.block = 2;
  for (int i = 0; i < 32; ++i) block.rows[i] = {uint8_t(64 + i), table[64 + i].flags, table[64 + i].size};
  block.rows[75 - 64].size = 3;  // the weapon check grows by two bytes
  const Bytes bytes = EncodeMessage(block);
  ASSERT_EQ(ApplyMessageTableBlock(table, 2, std::span(bytes).subspan(4)), 0);
  Bytes packet = Header(1, 0);
  for (uint8_t b : {uint8_t(75), uint8_t(4), uint8_t(36), uint8_t(0), uint8_t(36), uint8_t(5), uint8_t(0)}) packet.push_back(b);
  Side reader(256);
  std::vector<Seen> seen;
  ASSERT_EQ(ReceivePacket(reader.link, table, packet, Record, &seen), PacketVerdict::Accepted);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].payload, (Bytes{4, 36, 0}));
  EXPECT_EQ(seen[1].id, 36);
}

TEST_F(Framing, PacketIntervalByConnectionType) {
  const std::map<int, int> expected = {{-1, 1}, {0, 6}, {1, 13}, {2, 13}, {3, 8}, {4, 13}, {5, 1}, {99, 1}};
  for (auto [type, interval] : expected) EXPECT_EQ(PacketIntervalFor(type), interval) << type;
}

// The host's client and server through the two loopback buffers.
TEST_F(Framing, TheHostTalksToItsOwnServerThroughTheLoopback) {
  const GameSetup saved = game_Setup;
  game_Setup.networkGame = 0;
  game_Setup.isHost = 1;
  com_ResetFraming();
  server_HostClientId = 77;
  auto slot = std::make_unique<PlayerSlot>();
  ResetPeerLink(slot->link, kSlotRecentSequences);
  slot->networkId = 77;

  FetchedPacket got;
  EXPECT_FALSE(server_FetchPacket(got));
  EXPECT_EQ(QueueClientMessage(17, kFour.data(), 4), 4);
  EXPECT_GT(com_FlushClientQueue(), 0);
  ASSERT_TRUE(server_FetchPacket(got));
  EXPECT_EQ(got.sender, 77u);
  EXPECT_FALSE(server_FetchPacket(got));  // taken: the buffer is empty
  EXPECT_EQ(com_FlushClientQueue(), 15);  // again, until the server acknowledges it

  // Two packets before a fetch: the second replaces the first.
  EXPECT_EQ(server_QueueMessage(slot.get(), 36, kTwo.data(), 2), 2);
  EXPECT_GT(server_FlushSlot(*slot), 0);
  EXPECT_EQ(server_QueueMessage(slot.get(), 16, kTwo.data(), 2), 2);
  EXPECT_GT(server_FlushSlot(*slot), 0);
  ASSERT_TRUE(com_FetchClientPacket(got));
  EXPECT_EQ(got.sender, 0u);
  std::vector<Seen> seen;
  ReceivePacket(com_Link(), com_MessageTable, {got.data, got.size}, Record, &seen);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].id, 16);
  EXPECT_FALSE(com_FetchClientPacket(got));
  EXPECT_EQ(server_QueueMessage(nullptr, 16, kTwo.data(), 2), 0);

  com_ResetFraming();
  game_Setup = saved;
}

// Over the hub with loss, duplication and reordering, 10,000 reliable
// messages each way are each handled exactly once.
TEST_F(Framing, TenThousandReliableMessagesEachWayOverALossyNetwork) {
  plat::net::Hub hub(12345);
  hub.faults.lossPercent = 20;
  hub.faults.duplicatePercent = 20;
  hub.faults.reorderPercent = 20;
  const plat::SocketAddress clientAt{plat::kLoopbackIp, 6001}, serverAt{plat::kLoopbackIp, 6002};
  auto clientPort = hub.Ports()(clientAt, false);
  auto serverPort = hub.Ports()(serverAt, false);
  ASSERT_TRUE(clientPort && serverPort);

  constexpr int kMessages = 10000;
  struct End {
    Side side;
    plat::net::DatagramPort* port;
    plat::SocketAddress peer;
    int queued = 0;
    int distinct = 0;
    std::vector<int> handled = std::vector<int>(kMessages, 0);
  };
  End ends[2] = {{Side(kClientRecentSequences), clientPort.get(), serverAt},
                 {Side(kSlotRecentSequences), serverPort.get(), clientAt}};
  auto handler = [](void* context, const ReceivedMessage& m) {
    End& e = *static_cast<End*>(context);
    plat::ByteReader r(m.payload);
    const int32_t n = r.i32();
    if (m.id == 17 && r.ok() && n >= 0 && n < kMessages && e.handled[size_t(n)]++ == 0) ++e.distinct;
  };
  auto done = [&] { return ends[0].distinct == kMessages && ends[1].distinct == kMessages; };
  int flushes = 0;
  for (; flushes < 100000 && !done(); ++flushes) {
    for (End& e : ends) {
      while (e.queued < kMessages) {
        plat::ByteWriter w;
        w.i32(e.queued);
        if (!e.side.Queue(17, w.bytes())) break;
        ++e.queued;
      }
      const Bytes packet = e.side.Flush();
      if (!packet.empty()) e.port->SendTo(e.peer, packet);
    }
    for (End& e : ends) {
      uint8_t buffer[kPacketBufferSize];
      size_t size = 0;
      plat::SocketAddress from;
      while (e.port->ReceiveFrom(buffer, size, from) == plat::IoResult::Done)
        ReceivePacket(e.side.link, com_MessageTable, {buffer, size}, handler, &e);
    }
  }
  for (End& e : ends) {
    EXPECT_EQ(e.queued, kMessages);
    for (int n = 0; n < kMessages; ++n) ASSERT_EQ(e.handled[size_t(n)], 1) << n;
  }
}

}  // namespace
}  // namespace framing_checks
