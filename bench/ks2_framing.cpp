// The shooter's packet framing: reading 8 KB packets of mixed messages
// (framing alone, and with every message decoded by its codec), and flushing
// queues of 64 records into packets, one client and the server's 16 slots.
// Budget: more than 100,000 packets a second on one core.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "shooter/net/framing.h"
#include "shooter/net/messages.h"

namespace {

using namespace ks2;

// A queue of 64 records, mixed as a running game's are: positions of other
// players and items, a few reliable events and a chat line.
void FillQueue(PeerLink& link) {
  const std::vector<uint8_t> player(14, 3), item(16, 4), killed(4, 5), created(43, 6);
  const std::vector<uint8_t> chat = EncodeMessage(MsgChat{1, "Ann: hold the bridge"});
  for (int i = 0; link.queue.freeList.count > 0; ++i) {
    switch (i % 8) {
      case 0: QueueMessage(link.queue, com_MessageTable, 17, killed.data(), 4); break;
      case 1: QueueMessage(link.queue, com_MessageTable, 43, created.data(), 43); break;
      case 2: QueueMessage(link.queue, com_MessageTable, 18, chat.data(), int(chat.size())); break;
      case 3:
      case 4: QueueMessage(link.queue, com_MessageTable, 41, item.data(), 16); break;
      default: QueueMessage(link.queue, com_MessageTable, 15, player.data(), 14); break;
    }
  }
}

// One 8 KB packet: flushes of full queues appended until the packet is full.
std::vector<uint8_t> MixedPacket() {
  auto link = std::make_unique<PeerLink>();
  auto packet = std::make_unique<PacketBuffer>();
  ResetPeerLink(*link, kClientRecentSequences);
  std::vector<uint8_t> out;
  while (out.size() < 8000) {
    FillQueue(*link);
    FillPacket(*link, *packet, com_MessageTable, "bench");
    FinishFlush(*link, packet->length);
    const size_t room = 8000 - out.size();
    if (out.empty()) {
      out.assign(packet->bytes, packet->bytes + packet->length);
    } else {
      // Whole messages only: walk them to stay on a boundary.
      const uint8_t* body = packet->bytes + kPacketHeaderSize;
      size_t at = 0, length = size_t(packet->length - kPacketHeaderSize), keep = 0;
      while (at < length) {
        const MessageRow& row = com_MessageTable[body[at]];
        size_t size = 1 + (IsReliable(row) ? 2 : 0);
        size += IsVariable(row) ? size_t(body[at + size] | body[at + size + 1] << 8) : size_t(row.size);
        if (at + size > room) break;
        at += size;
        keep = at;
      }
      if (keep == 0) break;
      out.insert(out.end(), body, body + keep);
    }
    ResetSendQueue(link->queue);
  }
  return out;
}

void CountMessage(void* context, const ReceivedMessage&) { ++*static_cast<int64_t*>(context); }

void DecodeMessageOf(void* context, const ReceivedMessage& m) {
  if (const MessageCatalogueEntry* e = FindMessage(m.id, kToClient)) {
    ++*static_cast<int64_t*>(context);
    benchmark::DoNotOptimize(e->decodes(m.payload));
  }
}

// Recent: 0 reads every copy whole; 256 is the client's duplicate filter
// (after the first copy every reliable message is a duplicate).
template <MessageHandler Handler, int Recent>
void BM_ParsePacket(benchmark::State& state) {
  const std::vector<uint8_t> packet = MixedPacket();
  auto link = std::make_unique<PeerLink>();
  ResetPeerLink(*link, Recent);
  int64_t messages = 0;
  uint32_t number = 1;
  std::vector<uint8_t> copy = packet;
  for (auto _ : state) {
    copy[0] = uint8_t(number), copy[1] = uint8_t(number >> 8), copy[2] = uint8_t(number >> 16);
    ++number;
    benchmark::DoNotOptimize(ReceivePacket(*link, com_MessageTable, copy, Handler, &messages));
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * int64_t(packet.size()));
  state.counters["messages/packet"] = double(messages) / double(state.iterations());
}
BENCHMARK(BM_ParsePacket<CountMessage, 0>)->Name("BM_ParsePacket/framing");
BENCHMARK(BM_ParsePacket<CountMessage, kClientRecentSequences>)->Name("BM_ParsePacket/framing_client_filter");
BENCHMARK(BM_ParsePacket<DecodeMessageOf, 0>)->Name("BM_ParsePacket/with_codecs");

// A flush of one full 64-record queue into one packet.
void BM_FlushQueue(benchmark::State& state) {
  auto link = std::make_unique<PeerLink>();
  auto packet = std::make_unique<PacketBuffer>();
  ResetPeerLink(*link, kClientRecentSequences);
  for (auto _ : state) {
    state.PauseTiming();
    ResetSendQueue(link->queue);
    FillQueue(*link);
    state.ResumeTiming();
    FillPacket(*link, *packet, com_MessageTable, "bench");
    FinishFlush(*link, packet->length);
    benchmark::DoNotOptimize(packet->length);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FlushQueue);

// The server's flush of 16 slots, each with a full queue whose reliable
// records stay unacknowledged (they go out every time, as at worst).
void BM_FlushSixteenSlots(benchmark::State& state) {
  std::vector<std::unique_ptr<PeerLink>> slots;
  for (int i = 0; i < 16; ++i) {
    slots.push_back(std::make_unique<PeerLink>());
    ResetPeerLink(*slots.back(), kSlotRecentSequences);
  }
  auto packet = std::make_unique<PacketBuffer>();
  int64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (auto& slot : slots) {
      ResetSendQueue(slot->queue);
      FillQueue(*slot);
    }
    state.ResumeTiming();
    for (auto& slot : slots) {
      FillPacket(*slot, *packet, com_MessageTable, "bench");
      FinishFlush(*slot, packet->length);
      bytes += packet->length;
    }
  }
  state.SetItemsProcessed(state.iterations() * 16);  // packets
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_FlushSixteenSlots);

}  // namespace
