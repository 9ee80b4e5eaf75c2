/*
 * Carries messages between the client and the server in numbered packets, repeating the important
 * ones until the peer acknowledges them. A queued message waits in its link's send list; a flush
 * fills a packet from that list, sends it and then finishes the link, in that order, because the
 * stamps use the packet number before it goes up. In the other direction a fetched packet is
 * checked, its acknowledgement releases queued records, and its new messages go to a handler. A
 * host or single-player client exchanges packets with its server through two memory boxes, other
 * machines through the transport. The packet buffers are shared static state.
 */
#include "shooter/net/framing.h"

#include <cstdio>
#include <cstring>

#include "platform/core/bytes.h"
#include "shooter/net/server.h"
#include "shooter/net/transport.h"
#include "shooter/system/diag.h"
#include "shooter/world/game.h"

namespace ks2 {

namespace {

// A missing neighbour means the record is at an end, so the list's head or tail is moved instead.
// The record must be in this very list, or the count and ends of the wrong list change.
void Unlink(MessageList& list, QueuedMessage* m) {
  (m->prev ? m->prev->next : list.head) = m->next;
  (m->next ? m->next->prev : list.tail) = m->prev;
  m->prev = m->next = nullptr;
  --list.count;
}

// Adding at the tail keeps the send list in queueing order, which is the order FillPacket writes
// it.
void Append(MessageList& list, QueuedMessage* m) {
  m->prev = list.tail;
  m->next = nullptr;
  (list.tail ? list.tail->next : list.head) = m;
  list.tail = m;
  ++list.count;
}

// Rewrites the record's links, so a loop over the send list has to read the next record before
// calling this.
void Release(ReliableSendQueue& queue, QueuedMessage* m) {
  Unlink(queue.sendList, m);
  m->inUse = 0;
  Append(queue.freeList, m);
}

// Writes the low byte first whatever the machine's own order: 0x01020304 becomes 04 03 02 01.
void PutU32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

// Drops whatever was queued. The lists point at records inside the queue itself, so a queue must
// not be copied as plain bytes.
void ResetSendQueue(ReliableSendQueue& queue) {
  std::memset(&queue, 0, sizeof queue);
  for (QueuedMessage& m : queue.records) Append(queue.freeList, &m);
  queue.nextSequence = 1;
}

// Copies the payload, so the caller may reuse its buffer at once. Returns the length, or 0 when
// the id or length is out of range or no record is free; a message of length 0 is queued and also
// returns 0. The length is compared with the message table only later, in AddMessageToPacket.
int QueueMessage(ReliableSendQueue& queue, const MessageTable& table, int id, const void* payload, int length) {
  if (id <= 0 || id > 255 || length < 0 || length > kMessagePayloadMax) return 0;
  QueuedMessage* m = queue.freeList.head;
  if (!m) return 0;
  Unlink(queue.freeList, m);
  Append(queue.sendList, m);
  const MessageRow& row = table[id];
  m->inUse = 1;
  m->sendStamp = 0;
  m->length = static_cast<int16_t>(length);
  m->id = static_cast<uint8_t>(id);
  m->sequence = static_cast<int16_t>(queue.nextSequence);
  // Wraps to 1, not 0: a fresh link's list of recent sequences is filled with zeros, so a message
  // numbered 0 would be taken for a repeat.
  if (++queue.nextSequence > kSequenceMax) queue.nextSequence = 1;
  // This is the limit of tries, not a promise: a reliable message is given up after its last one
  // even without an acknowledgement.
  m->sendsLeft = static_cast<int16_t>((row.flags & kMessageReliable)      ? kReliableSends
                                      : (row.flags & kMessageReliableFew) ? kReliableFewSends
                                                                          : 1);
  // Counted in flushes: with a delay of 3 the message sits out three calls of FillPacket and rides
  // in the fourth.
  m->delay = networkDelay;
  if (payload && length)
    std::memcpy(m->payload, payload, length);
  else
    std::memset(m->payload, 0, length);
  return length;
}

// A recentCount of 0 turns the check for repeated messages off.
void ResetPeerLink(PeerLink& link, int recentCount) {
  std::memset(&link, 0, sizeof link);
  ResetSendQueue(link.queue);
  // Numbers start at 1 because 0 has a meaning of its own: no stamp on a record, and no packet
  // accepted yet on a link.
  link.packetNumber = 1;
  link.recentCount = recentCount < 0 ? 0 : recentCount > kClientRecentSequences ? kClientRecentSequences : recentCount;
}

// Returns the bytes added, or 0 with the packet untouched. A reliable message with a 4-byte
// payload adds 7: one for the id, two for the sequence, four of payload.
int AddMessageToPacket(PacketBuffer& packet, const MessageTable& table, const char* who, int id, int sequence,
                       const void* payload, int length) {
  if (id < 0 || id > 255) return 0;
  const MessageRow& row = table[id];
  bool sizeFits = length >= 0 && length <= kMessagePayloadMax;
  if (sizeFits && IsVariable(row)) {
    // The length field leads the payload; the receiver steps by it.
    int16_t field = 0;
    if (length < 2 || !payload)
      sizeFits = false;
    else
      field = static_cast<int16_t>(static_cast<const uint8_t*>(payload)[0] | static_cast<const uint8_t*>(payload)[1] << 8);
    // The field counts its own two bytes, so a payload starting 05 00 must be 5 bytes long in all.
    if (field != length) sizeFits = false;
  } else if (sizeFits && length != row.size) {
    sizeFits = false;
  }
  if (!sizeFits) {
    char text[96];
    std::snprintf(text, sizeof text, "%s: incorrect size, id = %i", who, id);
    log_Error(text);
    return 0;
  }
  // Id and sequence need at most 3 bytes, so the 16 leaves some slack.
  if (packet.length + length + 16 > kPacketBufferSize) return 0;
  const int start = packet.length;
  uint8_t* at = packet.bytes + packet.length;
  *at++ = static_cast<uint8_t>(id);
  if (IsReliable(row)) {
    *at++ = static_cast<uint8_t>(sequence);
    *at++ = static_cast<uint8_t>(sequence >> 8);
  }
  // A fixed payload given without bytes goes out as zeros, keeping the framing.
  if (payload)
    std::memcpy(at, payload, static_cast<size_t>(length));
  else
    std::memset(at, 0, static_cast<size_t>(length));
  at += length;
  packet.length = static_cast<int>(at - packet.bytes);
  return packet.length - start;
}

// Discards whatever the buffer held and writes the header: this packet's number, then the newest
// number accepted from the peer.
void FillPacket(PeerLink& link, PacketBuffer& packet, const MessageTable& table, const char* who) {
  PutU32(packet.bytes, link.packetNumber);
  PutU32(packet.bytes + 4, link.newestAccepted);
  packet.length = kPacketHeaderSize;
  ReliableSendQueue& queue = link.queue;
  for (QueuedMessage *m = queue.sendList.head, *next; m; m = next) {
    next = m->next;
    if (m->delay > 0) {
      --m->delay;
      continue;
    }
    // Every due message rides in every packet until it is released. An
    // acknowledgement names only the newest packet the peer accepted, so a
    // record may be released by it only when every packet from its stamp on
    // carried it; one left out (the packet was full) loses its stamp and is
    // stamped again by the next packet that carries it.
    const bool carried = AddMessageToPacket(packet, table, who, m->id, m->sequence, m->payload, m->length) > 0;
    // A try is used up even if the message did not fit, so no due record stays queued for ever.
    --m->sendsLeft;
    if (m->sendsLeft <= 0)
      Release(queue, m);
    else if (!carried)
      m->sendStamp = 0;
    else if (m->sendStamp == 0)
      m->sendStamp = link.packetNumber;
  }
}

// After a failed send the number stays, so the stamps just given still match the next packet,
// which carries the same number.
void FinishFlush(PeerLink& link, int sent) {
  if (sent > 0) ++link.packetNumber;
  link.ackDue = 0;
}

// Messages ahead of a bad one have already reached the handler when Truncated is returned.
PacketVerdict ReceivePacket(PeerLink& link, const MessageTable& table, std::span<const uint8_t> packet,
                            MessageHandler handler, void* context) {
  plat::ByteReader r(packet);
  if (packet.size() < kPacketHeaderSize) return PacketVerdict::Short;
  const uint32_t number = r.u32();
  const uint32_t ack = r.u32();
  // After packet 7, a late 6 is dropped whole, its acknowledgement included.
  if (link.newestAccepted != 0 && number <= link.newestAccepted) return PacketVerdict::Old;
  link.newestAccepted = number;

  ReliableSendQueue& queue = link.queue;
  for (QueuedMessage *m = queue.sendList.head, *next; m; m = next) {
    next = m->next;
    // An acknowledgement of 7 releases a record stamped 5 and keeps one stamped 8 or not stamped.
    if (m->sendStamp != 0 && m->sendStamp <= ack) Release(queue, m);
  }

  while (!r.AtEnd()) {
    const int id = r.u8();
    const MessageRow& row = table[id];
    int sequence = -1;
    if (IsReliable(row)) {
      if (r.remaining() < 2) return PacketVerdict::Truncated;
      sequence = r.i16();
    }
    size_t length = static_cast<size_t>(row.size < 0 ? 0 : row.size);
    if (IsVariable(row)) {
      if (r.remaining() < 2) return PacketVerdict::Truncated;
      // Only peeks: the two bytes stay in the payload the handler gets. The value is signed, so
      // 0x8000 and above turn negative and fail the next test.
      const int field = static_cast<int16_t>(r.data()[r.pos()] | r.data()[r.pos() + 1] << 8);
      if (field < 2) return PacketVerdict::Truncated;
      length = static_cast<size_t>(field);
    }
    // Without a known length the next message cannot be found, so the rest of the packet is given
    // up.
    if (row.size < 0 || length > r.remaining()) return PacketVerdict::Truncated;
    const std::span<const uint8_t> payload = r.Span(length);
    if (IsReliable(row)) {
      // Set for repeats too, since a repeat can mean that the last acknowledgement was lost.
      link.ackDue = 1;
      bool seen = false;
      for (int i = 0; i < link.recentCount && !seen; ++i) seen = link.recentSequences[i] == sequence;
      if (seen) continue;
      if (link.recentCount > 0) {
        // Newest first: with room for three, 9 8 7 becomes 10 9 8 when 10 arrives.
        std::memmove(link.recentSequences + 1, link.recentSequences,
                     sizeof(int16_t) * static_cast<size_t>(link.recentCount - 1));
        link.recentSequences[0] = static_cast<int16_t>(sequence);
      }
    }
    if (handler) handler(context, ReceivedMessage{id, sequence, payload});
  }
  return PacketVerdict::Accepted;
}

// --- The program's client and server.

namespace {

struct Framing {
  PeerLink client;
  PacketBuffer clientPacket;
  PacketBuffer serverPacket;
  PacketBuffer toServer;  // loopback: the host's client to its server
  PacketBuffer toClient;  // loopback: the server to the host's client
  PacketBuffer clientReceived;
  PacketBuffer serverReceived;
};

// Made on first use and never freed, so references from com_Link and the packet getters stay
// valid.
Framing& State() {
  static Framing* framing = [] {
    auto* f = new Framing{};
    ResetPeerLink(f->client, kClientRecentSequences);
    return f;
  }();
  return *framing;
}

bool LocalClient() { return !game_Setup.networkGame || game_Setup.isHost; }

// The box holds one packet; sending again before it is fetched overwrites it.
int SendLoopback(PacketBuffer& from, PacketBuffer& to) {
  std::memcpy(to.bytes, from.bytes, static_cast<size_t>(from.length));
  to.length = from.length;
  return from.length;
}

// Copies the packet out and empties the box first, so a reply sent while it is handled cannot
// overwrite it.
bool TakeLoopback(PacketBuffer& box, PacketBuffer& copy, uint32_t sender, FetchedPacket& out) {
  if (box.length <= 0) return false;
  std::memcpy(copy.bytes, box.bytes, static_cast<size_t>(box.length));
  copy.length = box.length;
  box.length = 0;
  out = {copy.bytes, static_cast<size_t>(copy.length), sender};
  return true;
}

// Size and sender describe the last message fetched, so they are read after the fetch.
bool TakeTransport(FetchedPacket& out) {
  const uint8_t* data = transport_GetMessage();
  if (!data) return false;
  out = {data, transport_State().lastMessageSize, transport_State().lastSender};
  return true;
}

}  // namespace

uint32_t server_HostClientId = 0;
int16_t networkDelay = 0;
int packetInterval = 1;

// Takes the type numbers of com_OpenTransport: IPX gives 6, the serial link 8, and TCP/IP, modem
// and lobby 13. Anything else, such as -1 for no connection, gives 1.
int PacketIntervalFor(int connectionType) {
  switch (connectionType) {
    case 0: return 6;
    case 3: return 8;
    case 1:
    case 2:
    case 4: return 13;
    default: return 1;
  }
}

PeerLink& com_Link() { return State().client; }
PacketBuffer& com_Packet() { return State().clientPacket; }
PacketBuffer& server_Packet() { return State().serverPacket; }

int QueueClientMessage(int id, const void* payload, int length) {
  return QueueMessage(com_Link().queue, com_MessageTable, id, payload, length);
}

int server_QueueMessage(PlayerSlot* slot, int id, const void* payload, int length) {
  if (!slot) return 0;
  return QueueMessage(slot->link.queue, com_MessageTable, id, payload, length);
}

// Writes straight into the packet, past the queue, so nothing repeats it. FillPacket and
// com_SendClientPacket both reset the length, which drops what was added before them.
int com_ClientAddToMessageQueue(int id, int sequence, const void* payload, int length) {
  return AddMessageToPacket(com_Packet(), com_MessageTable, "com_ClientAddToMessageQueue", id, sequence, payload,
                            length);
}

int com_ServerAddToMessageQueue(int id, int sequence, const void* payload, int length) {
  return AddMessageToPacket(server_Packet(), com_MessageTable, "com_ServerAddToMessageQueue", id, sequence, payload,
                            length);
}

// A packet with only a header goes out just when `always` is set, as for an acknowledgement. The
// buffer is emptied even if the send fails; queued records are what allow another try.
int com_SendClientPacket(int always) {
  PacketBuffer& p = com_Packet();
  int sent = 0;
  if (always || p.length > kPacketHeaderSize) {
    if (LocalClient())
      sent = SendLoopback(p, State().toServer);
    else
      sent = transport_SendToServer(p.bytes, static_cast<size_t>(p.length)) == 0 ? p.length : 0;
  }
  p.length = 0;
  return sent;
}

int server_SendPacket(uint32_t networkId, int always) {
  PacketBuffer& p = server_Packet();
  int sent = 0;
  if (always || p.length > kPacketHeaderSize) {
    if (!game_Setup.networkGame || networkId == server_HostClientId)
      sent = SendLoopback(p, State().toClient);
    else
      sent = transport_SendToClient(p.bytes, static_cast<size_t>(p.length), networkId) == 0 ? p.length : 0;
  }
  p.length = 0;
  return sent;
}

// On the host the client never reads the transport, which leaves those messages to the server.
bool com_FetchClientPacket(FetchedPacket& out) {
  if (LocalClient()) return TakeLoopback(State().toClient, State().clientReceived, 0, out);
  return TakeTransport(out);
}

bool server_FetchPacket(FetchedPacket& out) {
  if (TakeLoopback(State().toServer, State().serverReceived, server_HostClientId, out)) return true;
  return game_Setup.networkGame && TakeTransport(out);
}

int com_FlushClientQueue() {
  PeerLink& link = com_Link();
  FillPacket(link, com_Packet(), com_MessageTable, "com_ClientAddToMessageQueue");
  const int sent = com_SendClientPacket(link.ackDue);
  FinishFlush(link, sent);
  return sent;
}

// All slots share one packet buffer, so each must be filled and sent before the next is started.
int server_FlushSlot(PlayerSlot& slot) {
  FillPacket(slot.link, server_Packet(), com_MessageTable, "com_ServerAddToMessageQueue");
  const int sent = server_SendPacket(slot.networkId, slot.link.ackDue);
  FinishFlush(slot.link, sent);
  return sent;
}

// Empties the loopback boxes so no packet of the last game is read in the next. The players' links
// are in their slots and are not reset here.
void com_ResetFraming() {
  Framing& f = State();
  ResetPeerLink(f.client, kClientRecentSequences);
  f.clientPacket.length = f.serverPacket.length = 0;
  f.toServer.length = f.toClient.length = 0;
}

}  // namespace ks2
