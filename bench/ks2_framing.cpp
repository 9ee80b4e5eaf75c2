// The shooter's packet framing: reading 8 KB packets of mixed messages
// (framing alone, and with every message decoded by its codec), and flushing
// queues of 64 records into packets, one client and the server's 16 slots.
// Budget: more than 100,000 packets a second on one core.
//
// Beside them the game server's frame at a packet interval with its flush:
// 16 players in the game, 100 rounds listed and all 1280 organics and items
// changed (every 497th step). Budget: under 1 ms (a sixteenth of the logic
// step) and at most 20 times the 16-slot flush.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "shooter/net/framing.h"
#include "shooter/net/messages.h"
#include "shooter/net/server.h"
#include "shooter/system/mem.h"
#include "shooter/world/game.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/world.h"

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

// The server frame of a full game at the step that sends everything again.
void BM_ServerFrame(benchmark::State& state) {
  mem_Init();
  mem_InitSysPool();
  static ItemDef defs[3];
  defs[1].id = 5300, defs[1].type = 3, defs[1].attribBits = kAttribAiData;
  defs[2].id = 4010, defs[2].type = 6;
  itemdef_SetTable(defs, 3);
  world_Services = world_DefaultServices();
  game_Setup = GameSetup{};
  game_Setup.isHost = 1, game_Setup.networkGame = 1, game_Setup.localPlayer = 0, game_Setup.gameType = 2;
  game_TimeLeft = -1;
  packetInterval = 1;
  server_Services = server_DefaultServices();
  server_Services.pumpMessages = [] { return 0; };
  server_Init();
  server_DefaultOptions();
  server_SetRunning(1);
  std::memset(&world_Tables, 0, sizeof world_Tables);
  static const uint8_t record[32] = {};
  for (int i = 0; i < 16; ++i) {
    PlayerAddedCB(uint32_t(100 + i), record, sizeof record);
    PlayerSlot& s = server_Slots[server_SlotOfId(uint32_t(100 + i))];
    s.state = kSlotInGame;
    s.person->flags &= ~kDcbOutOfWorld;
    s.person->x = (i * 29) << 16, s.person->y = (i * 13) << 16;
    s.person->team = int16_t(1 + i % 2);
  }
  for (int i = 16; i < 256; ++i) {
    DCB* d = dcb_CreatePlayerOrganic(0, 0);
    d->flags = 0;
    d->x = i << 16;
  }
  for (int i = 0; i < 1024; ++i) {
    DCB* d = world_Table(kItems) + i;
    d->itemIndex = 2, d->itemDef = &defs[2], d->y = i << 16;
  }
  world_Tables.count[kItems] = 1024;
  int64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < kServerSlots; ++i) {
      ReliableSendQueue& q = server_Slots[i].link.queue;
      const int32_t next = q.nextSequence;
      ResetSendQueue(q);
      q.nextSequence = next;
      bytes -= server_Slots[i].bytesSent;
    }
    for (int k = 0; k < kServerRounds; ++k) {
      ServerRound& r = server_State.rounds[k];
      r = ServerRound{};
      r.organic = 16 + k;
      r.x = (k * 7) << 16, r.y = (k * 3) << 16;
      r.heading16 = int16_t(k * 650);
      r.ammo = uint8_t(k % 30);
    }
    server_State.roundCount = kServerRounds;
    game_StepCount = 497;
    state.ResumeTiming();
    server_Frame();
    state.PauseTiming();
    for (int i = 0; i < kServerSlots; ++i) bytes += server_Slots[i].bytesSent;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(bytes);
  server_Services = server_DefaultServices();
  itemdef_SetTable(nullptr, 0);
}
BENCHMARK(BM_ServerFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
