// The campaign's databases and saved sections on any bytes; the first byte
// picks the reader: "BGroups.adb", "FPools.adb", "Index.mpi", a saved
// battle-group list or a saved force-pool list (against the demo tables).
// What loads is used: pools refilled and taken from, groups refitted and
// saved again. Refusals are fine; reads outside a buffer and hangs are not.
#include <cstdint>
#include <span>

#include "platform/core/bytes.h"
#include "tools/lib/hf4_adb_writer.h"
#include "tools/lib/hf4_campaign_db_writer.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/campaign/battle_groups.h"
#include "wargame/campaign/campaign_data.h"
#include "wargame/campaign/force_pools.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (hf4::SoldierTypes.empty()) {
    hf4::WeaponTypes = demo::DemoWeaponTypes();
    hf4::SoldierTypes = demo::DemoSoldierTypes();
    hf4::VehicleTypes = demo::DemoVehicleTypes();
    hf4::TeamTypes[0] = demo::DemoTeamTypes(0);
    hf4::TeamTypes[1] = demo::DemoTeamTypes(1);
  }
  if (size == 0) return 0;
  const std::span<const uint8_t> bytes(data + 1, size - 1);
  // The demo tables for the saved sections.
  hf4::ParseBattleGroupDefs(demo::BattleGroupsAdb(demo::DemoBattleGroupDefs()), hf4::BattleGroupDefs);
  hf4::ParseForcePools(demo::ForcePoolsAdb(2, demo::DemoForcePoolEntries()), hf4::ForcePoolTable);
  switch (data[0] % 5) {
    case 0: {
      std::vector<hf4::BattleGroupDef> table;
      if (hf4::ParseBattleGroupDefs(bytes, table)) hf4::BattleGroupPoolsValid(table);
      break;
    }
    case 1: {
      std::vector<hf4::ForcePoolRow> table;
      if (hf4::ParseForcePools(bytes, table))
        for (const auto& row : table) row.Total(data[0] % 5, data[0] % 16);
      break;
    }
    case 2: hf4::ParseMapIndex(bytes); break;
    case 3: {
      hf4::Operation* op = hf4::CreateOperation();
      op->forcePools.Add(0);
      op->forcePools.Add(1);
      op->forcePools.RefillSide(0, 2, 0);
      op->forcePools.RefillSide(1, 2, 0);
      plat::ByteReader r(bytes);
      if (op->battleGroups.Load(r))
        for (hf4::BattleGroup& g : op->battleGroups.groups) {
          // Refits that would make new soldiers need the name lists; below
          // supply 0 a refit only tidies the block.
          g.fresh = 0;
          g.supplyLevel = -1;
          g.RepairAndResupply();
          g.TeamLeaderName(0);
          g.FirepowerRating();
          plat::ByteWriter w;
          g.Save(w);
          g.ReturnToPool(false, false);
        }
      hf4::FreeCurrentOperation();
      break;
    }
    case 4: {
      hf4::ForcePoolList list;
      plat::ByteReader r(bytes);
      if (list.Load(r, data[0] & 0x80 ? hf4::kOpFileVersion : hf4::kSaveVersion))
        for (hf4::ForcePool& pool : list.pools) {
          pool.TakeTeam(data[0] % 39);
          pool.StrengthPercent();
        }
      break;
    }
  }
  return 0;
}
