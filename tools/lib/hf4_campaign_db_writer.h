// Writers of the campaign's databases: the map index "Index.mpi", the
// battle-group definitions "BGroups.adb" and the force pools "FPools.adb",
// each byte by byte from its layout, and the demo set's rows of them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "wargame/campaign/battle_groups.h"

namespace demo {

// The 387 bytes of "Index.mpi": a name of at most 8 characters per map.
std::vector<uint8_t> BuildMapIndex(const std::vector<std::string>& names);

// The 168 bytes of one definition and the whole database.
std::vector<uint8_t> EncodeBattleGroupDef(const hf4::BattleGroupDef& definition);
std::vector<uint8_t> BattleGroupsAdb(const std::vector<hf4::BattleGroupDef>& definitions);

// One entry of "FPools.adb" (424 bytes).
struct ForcePoolEntrySpec {
  int32_t pool = 0;
  std::string name;
  uint8_t side = 0;
  int32_t turn = 0, strength = 0;
  std::vector<std::array<int32_t, 2>> cells;  // team type, count; at most 45
};
std::vector<uint8_t> EncodeForcePoolEntry(const ForcePoolEntrySpec& entry);
std::vector<uint8_t> ForcePoolsAdb(int poolCount, const std::vector<ForcePoolEntrySpec>& entries);

// The demo rows: 42 definitions (0-20 side 1, 21-41 side 0) and one pool
// per side for every strength and turn, over the demo team types; row 20
// is the single battle's computer side, which draws on a third pool of its
// own (side 1).
constexpr int kPlanMixRow = 20;
constexpr int kPlanMixPool = 2;
std::vector<hf4::BattleGroupDef> DemoBattleGroupDefs();
std::vector<ForcePoolEntrySpec> DemoForcePoolEntries();

// Writes "Maps/Index.mpi", "Data/Base/BGroups.adb" and "Data/Base/FPools.adb"
// under programFolder.
bool WriteHf4CampaignDatabases(const std::string& programFolder);

}  // namespace demo
