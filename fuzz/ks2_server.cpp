// A packet from a client into the game server, over the world of the demo
// mission "D01M01.BMS" with the demo item definitions (both made by the demo
// data writers), then one server frame. The input is a sender byte (its low
// three bits: a player in join state 1, 0, 2, 3 or 4, one in the game, or an
// id the server has no slot for) and the packet. Every input starts from the
// same loaded world with the same six players.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/ks2_fuzz_input.h"
#include "shooter/net/message_table.h"
#include "shooter/net/server.h"
#include "shooter/net/standins_net.h"
#include "shooter/system/sysmgr.h"
#include "shooter/world/game.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/mission.h"
#include "shooter/world/world.h"
#include "tools/lib/bms_writer.h"
#include "tools/lib/demo_ks2_items.h"
#include "tools/lib/demo_ks2_missions.h"

namespace {

using namespace ks2;

struct World {
  std::unique_ptr<WorldTables> tables = std::make_unique<WorldTables>();
  std::unique_ptr<AiState[]> ai = std::make_unique<AiState[]>(kAiPoolSize);
  std::unique_ptr<MissionData> mission = std::make_unique<MissionData>();
  MessageTable table;
  bool ready = false;
};

bool LoadFile(const std::vector<uint8_t>& bytes, int (*load)(const char*)) {
  const std::string path = ks2fuzz::WriteInput(bytes.data(), bytes.size());
  if (path.empty()) return false;
  const bool ok = load(path.c_str()) != 0;
  ks2fuzz::RemoveInput(path);
  return ok;
}

World& DemoWorld() {
  static World w = [] {
    World w;
    const demo::PffFile items = demo::Ks2ItemDefs();
    if (!LoadFile(items.data, [](const char* p) { return itemdef_Load(p, kDefinitionFileKey); })) return w;
    std::memset(world_Tables.count, 0, sizeof world_Tables.count);
    if (!LoadFile(demo::BuildBms(demo::Ks2CampaignMission()),
                  [](const char* p) { return mission_Load(p, nullptr, 1); }))
      return w;
    *w.tables = world_Tables;
    std::memcpy(w.ai.get(), world_AiPool, sizeof world_AiPool);
    *w.mission = mission_Data;
    w.table = com_MessageTable;
    w.ready = true;
    return w;
  }();
  return w;
}

constexpr int16_t kStates[6] = {kSlotJoined, kSlotIdle, kSlotMissionOver, kSlotDescribing, kSlotWorld, kSlotInGame};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  World& w = DemoWorld();
  if (!w.ready) __builtin_trap();
  world_Tables = *w.tables;
  std::memcpy(world_AiPool, w.ai.get(), sizeof world_AiPool);
  mission_Data = *w.mission;
  com_MessageTable = w.table;
  game_Setup = GameSetup{};
  game_Setup.networkGame = 1;
  game_Setup.isHost = 1;
  game_Setup.localPlayer = 0;
  game_Setup.gameType = 2;
  game_StepCount = 0;
  game_MissionOver = 0;
  game_TimeLeft = -1;
  networkDelay = 0;
  packetInterval = 1;
  server_Services = server_DefaultServices();
  server_Services.pumpMessages = [] { return 0; };
  server_Services.systemLine = [](const char*, int32_t) {};
  server_Init();
  server_DefaultOptions();
  server_SetRunning(1);
  static const uint8_t kRecord[32] = {};
  for (int i = 0; i < 6; ++i) {
    PlayerAddedCB(uint32_t(11 + i), kRecord, sizeof kRecord);
    const int slot = server_SlotOfId(uint32_t(11 + i));
    if (slot < 0) __builtin_trap();
    server_Slots[slot].state = kStates[i];
    server_FillAmmunition(slot);
    if (server_Slots[slot].person) server_Slots[slot].person->flags &= ~kDcbOutOfWorld;
  }
  const int sender = data[0] & 7;
  server_ParseIncomingMessage(data + 1, size - 1, sender < 6 ? uint32_t(11 + sender) : 77u);
  ++game_StepCount;
  server_Frame();
  return 0;
}
