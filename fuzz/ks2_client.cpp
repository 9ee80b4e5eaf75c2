// A packet from the server into the client session's dispatcher, over the
// world of the demo mission "D01M01.BMS" with the demo item definitions (both
// made by the demo data writers). The input is a role byte (bit 0: the client
// is the host's own, which skips what its server applied) and the packet.
// Every input starts from the same loaded world.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/ks2_fuzz_input.h"
#include "shooter/net/client.h"
#include "shooter/net/message_table.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  World& w = DemoWorld();
  if (!w.ready) __builtin_trap();
  world_Tables = *w.tables;
  std::memcpy(world_AiPool, w.ai.get(), sizeof world_AiPool);
  mission_Data = *w.mission;
  com_MessageTable = w.table;
  com_InitClient();
  com_Services = com_DefaultServices();
  com_Services.localPerson = [] { return world_Table(kOrganics); };
  com_Services.terrainLoaded = [] { return 1; };
  game_Setup = GameSetup{};
  game_Setup.networkGame = 1;
  game_Setup.isHost = data[0] & 1;
  networkDelay = 0;
  com_ParseIncomingMessage(data + 1, size - 1);
  com_FlushClient();
  return 0;
}
