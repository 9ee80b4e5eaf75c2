// Packets between the client and the game server: the 8-byte header, the
// framing of messages by the message table, the queue of outgoing messages
// with its repeats until acknowledged, the flush of one queue into one
// packet, the receipt of one packet with its ordering, acknowledgements and
// duplicate filter, and the host's two one-packet loopback buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "shooter/net/message_table.h"

namespace ks2 {

inline constexpr int kPacketBufferSize = 8192;
inline constexpr int kPacketHeaderSize = 8;
inline constexpr int kQueuedMessages = 64;
inline constexpr int kClientRecentSequences = 256;
inline constexpr int kSlotRecentSequences = 64;
inline constexpr int kSequenceMax = 32000;
// Flushes a message is given at queueing, by its flags.
inline constexpr int kReliableSends = 1001;
inline constexpr int kReliableFewSends = 45;

struct QueuedMessage {
  QueuedMessage* prev;
  QueuedMessage* next;
  uint32_t sendStamp;  // packet number of the first packet that carried it; 0 not yet sent
  int16_t sequence;
  int16_t sendsLeft;
  int16_t length;
  int16_t delay;
  uint8_t id;
  uint8_t inUse;
  uint8_t payload[kMessagePayloadMax];
};

struct MessageList {
  QueuedMessage* head;
  QueuedMessage* tail;
  int count;
};

struct ReliableSendQueue {
  QueuedMessage records[kQueuedMessages];
  MessageList freeList;
  MessageList sendList;
  int32_t nextSequence;
};

// All records free, the next sequence 1.
void ResetSendQueue(ReliableSendQueue& queue);
// Queues one message (the common body of QueueClientMessage and
// server_QueueMessage): 0 when id is 0, the payload is longer than the room
// or no record is free; else the length.
int QueueMessage(ReliableSendQueue& queue, const MessageTable& table, int id, const void* payload, int length);

struct PacketHeader {
  uint32_t packetNumber;
  uint32_t ack;
};

struct PacketBuffer {
  uint8_t bytes[kPacketBufferSize];
  int length;
};

// The framing state one side keeps about one peer: its outgoing queue, its
// packet counter, the newest packet accepted from the peer, whether an
// acknowledgement is owed and the peer's recent reliable sequences (256 on
// the client, 64 in every player slot of the server).
struct PeerLink {
  ReliableSendQueue queue;
  uint32_t packetNumber;
  uint32_t newestAccepted;
  int ackDue;
  int recentCount;
  int16_t recentSequences[kClientRecentSequences];
};

void ResetPeerLink(PeerLink& link, int recentCount);

// Appends one message to a packet buffer. A size that differs from a fixed
// row is logged with `who` ("com_ClientAddToMessageQueue") and the message is
// left out, since the receiver reads by the table and would misread all that
// follows it. Nothing is appended either when it would bring the buffer
// within 16 bytes of full. Answers the bytes appended.
int AddMessageToPacket(PacketBuffer& packet, const MessageTable& table, const char* who, int id, int sequence,
                       const void* payload, int length);

// Steps 1 and 2 of a flush: the header, then every due message of the send
// list (a reliable one in every flush until acknowledged), counting down and
// releasing.
// The caller then sends with always = link.ackDue and calls FinishFlush.
void FillPacket(PeerLink& link, PacketBuffer& packet, const MessageTable& table, const char* who);
// Step 3: a packet that went out (sent > 0) advances the packet number;
// the owed acknowledgement is cleared either way.
void FinishFlush(PeerLink& link, int sent);

// One message of a received packet as its handler gets it: the payload
// (for a variable-length id including its leading length field).
struct ReceivedMessage {
  int id;
  int sequence;  // -1 for an unreliable id
  std::span<const uint8_t> payload;
};
using MessageHandler = void (*)(void* context, const ReceivedMessage& message);

enum class PacketVerdict {
  Accepted,    // every message of it was read
  Old,         // not newer than the newest accepted: dropped whole
  Short,       // shorter than its header
  Truncated,   // processing stopped at a message that does not fit
};

// Receipt of one packet from the peer of `link`: ordering by packet number,
// acknowledgements by packet number, then each message in turn (duplicates
// of recent reliable sequences skipped, every reliable one owing an
// acknowledgement). A message whose id, sequence or payload does not fit the
// bytes left, or whose length field is below 2, ends the packet.
PacketVerdict ReceivePacket(PeerLink& link, const MessageTable& table, std::span<const uint8_t> packet,
                            MessageHandler handler, void* context);

// --- The client's and the server's framing, as the session and server use it.

// A player slot of the game server (shooter/net/server.h).
struct PlayerSlot;

PeerLink& com_Link();
PacketBuffer& com_Packet();
PacketBuffer& server_Packet();
// The host's own client's network id, whose packets go through the loopback.
extern uint32_t server_HostClientId;

// Flushes every message queued takes as its delay (0..100).
extern int16_t networkDelay;
// Logic steps between flushes in a network game.
extern int packetInterval;
// The flush interval for a connection type: 0 (IPX) 6, 3 (serial link) 8,
// 1 (TCP/IP), 2 (modem) and 4 (lobby service) 13, any other 1.
int PacketIntervalFor(int connectionType);

int QueueClientMessage(int id, const void* payload, int length);
int server_QueueMessage(PlayerSlot* slot, int id, const void* payload, int length);
int com_ClientAddToMessageQueue(int id, int sequence, const void* payload, int length);
int com_ServerAddToMessageQueue(int id, int sequence, const void* payload, int length);
int com_SendClientPacket(int always);
int server_SendPacket(uint32_t networkId, int always);

struct FetchedPacket {
  const uint8_t* data;
  size_t size;
  uint32_t sender;
};
// The next packet for the client or the server, or false. The bytes stay
// valid until the next fetch of the same side.
bool com_FetchClientPacket(FetchedPacket& out);
bool server_FetchPacket(FetchedPacket& out);

// The client's flush and the server's flush of one slot into its packet.
int com_FlushClientQueue();
int server_FlushSlot(PlayerSlot& slot);

// Empties the client's link and both loopback buffers (the client reset).
void com_ResetFraming();

}  // namespace ks2
