// Shared by the shooter's network fuzz targets: the world of the demo mission
// "D01M01.BMS" with the demo item definitions (both made by the demo data
// writers), loaded once and put back before every input, so that each packet
// meets the same world.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/ks2_fuzz_input.h"
#include "shooter/net/message_table.h"
#include "shooter/system/sysmgr.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/mission.h"
#include "shooter/world/world.h"
#include "tools/lib/bms_writer.h"
#include "tools/lib/demo_ks2_items.h"
#include "tools/lib/demo_ks2_missions.h"

namespace ks2fuzz {

class DemoWorld {
 public:
  // Loads the demo world on first use; false when it cannot be loaded.
  static bool Restore() {
    Snapshot& s = Get();
    if (!s.ready) return false;
    ks2::world_Tables = *s.tables;
    std::memcpy(ks2::world_AiPool, s.ai.get(), sizeof ks2::world_AiPool);
    ks2::mission_Data = *s.mission;
    ks2::com_MessageTable = s.table;
    return true;
  }

 private:
  struct Snapshot {
    std::unique_ptr<ks2::WorldTables> tables = std::make_unique<ks2::WorldTables>();
    std::unique_ptr<ks2::AiState[]> ai = std::make_unique<ks2::AiState[]>(ks2::kAiPoolSize);
    std::unique_ptr<ks2::MissionData> mission = std::make_unique<ks2::MissionData>();
    ks2::MessageTable table;
    bool ready = false;
  };

  static bool LoadFile(const std::vector<uint8_t>& bytes, int (*load)(const char*)) {
    const std::string path = WriteInput(bytes.data(), bytes.size());
    if (path.empty()) return false;
    const bool ok = load(path.c_str()) != 0;
    RemoveInput(path);
    return ok;
  }

  static Snapshot& Get() {
    static Snapshot s = [] {
      Snapshot s;
      const ::demo::PffFile items = ::demo::Ks2ItemDefs();
      if (!LoadFile(items.data, [](const char* p) { return ks2::itemdef_Load(p, ks2::kDefinitionFileKey); })) return s;
      std::memset(ks2::world_Tables.count, 0, sizeof ks2::world_Tables.count);
      if (!LoadFile(::demo::BuildBms(::demo::Ks2CampaignMission()),
                    [](const char* p) { return ks2::mission_Load(p, nullptr, 1); }))
        return s;
      *s.tables = ks2::world_Tables;
      std::memcpy(s.ai.get(), ks2::world_AiPool, sizeof ks2::world_AiPool);
      *s.mission = ks2::mission_Data;
      s.table = ks2::com_MessageTable;
      s.ready = true;
      return s;
    }();
    return s;
  }
};

}  // namespace ks2fuzz
