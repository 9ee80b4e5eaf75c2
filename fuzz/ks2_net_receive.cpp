// A packet into the shooter's receive path. The input is a direction byte
// (bit 0: the packet goes to the server, else to the client) and the packet.
// Every message the framing hands over is decoded with its codec and
// encoded again, and the server's table blocks (message 1) change the table
// the rest of the packet is read by, as at a client during the join.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "shooter/net/framing.h"
#include "shooter/net/messages.h"

namespace {

using namespace ks2;

struct Receiver {
  MessageTable table;
  uint8_t direction;
};

void Handle(void* context, const ReceivedMessage& m) {
  auto& r = *static_cast<Receiver*>(context);
  if (m.payload.size() > kMessagePayloadMax + 2u && !IsVariable(r.table[m.id])) std::abort();
  const MessageCatalogueEntry* e = FindMessage(m.id, r.direction);
  if (!e) return;
  std::string fields;
  std::vector<uint8_t> again;
  const bool printed = e->print(m.payload, fields);
  if (printed != e->reencode(m.payload, again) || printed != e->decodes(m.payload)) std::abort();
  if (printed && !e->variable && again.size() != static_cast<size_t>(e->size)) std::abort();
  if (m.id == 1 && r.direction == kToClient && printed) {
    MsgTableBlock block;
    DecodeMessage(m.payload, block);
    ApplyMessageTableBlock(r.table, block.block, m.payload.subspan(4));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const auto link = std::make_unique<PeerLink>();
  Receiver receiver{com_MessageTable, static_cast<uint8_t>((data[0] & 1) ? kToServer : kToClient)};
  ResetPeerLink(*link, receiver.direction == kToServer ? kSlotRecentSequences : kClientRecentSequences);
  // The queue holds one message of each kind, so acknowledgements have work.
  const uint8_t four[4] = {1, 2, 3, 4};
  QueueMessage(link->queue, receiver.table, 17, four, 4);
  QueueMessage(link->queue, receiver.table, 36, four, 2);
  auto packet = std::make_unique<PacketBuffer>();
  FillPacket(*link, *packet, receiver.table, "fuzz");
  FinishFlush(*link, packet->length);
  ReceivePacket(*link, receiver.table, std::span(data + 1, size - 1), Handle, &receiver);
  // The same bytes again are an old packet, dropped whole.
  if (size - 1 >= kPacketHeaderSize && link->newestAccepted != 0 &&
      ReceivePacket(*link, receiver.table, std::span(data + 1, size - 1), Handle, &receiver) != PacketVerdict::Old)
    std::abort();
  return 0;
}
