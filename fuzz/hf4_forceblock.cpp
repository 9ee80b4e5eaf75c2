// A stored force block on any bytes (a saved battle group or a peer's
// transfer): reading and checking it, and for a block that passes, building
// a side's battle roster from it against the demo databases, storing the
// survivors back and writing the block again; refusals are fine, indices
// outside the rosters and the pool are not.
#include <cstdint>
#include <span>

#include "fuzz/hf4_fuzz_texts.h"
#include "platform/core/bytes.h"
#include "tools/lib/hf4_adb_writer.h"
#include "wargame/battle_data/battle_files.h"
#include "wargame/battle_data/battle_rosters.h"
#include "wargame/battle_data/force_block.h"
#include "wargame/battle_data/force_teams.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_data/vehicles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (hf4::SoldierTypes.empty()) {
    // The battle messages a roster can post (a team that leaves, a crew
    // that takes another gun) as the program would.
    hf4fuzz::LoadTexts("hf4_forceblock", {19404, 28011, 28759, 28760, 28774, 28775, 28776, 28805});
    hf4::WeaponTypes = demo::DemoWeaponTypes();
    hf4::SoldierTypes = demo::DemoSoldierTypes();
    hf4::VehicleTypes = demo::DemoVehicleTypes();
    hf4::TeamTypes[0] = demo::DemoTeamTypes(0);
    hf4::TeamTypes[1] = demo::DemoTeamTypes(1);
  }
  plat::ByteReader reader(data, size);
  hf4::ForceBlock force;
  if (!hf4::ReadForceBlock(reader, force)) return 0;
  // One byte past the block picks the side and the extra vehicle.
  const uint8_t choice = reader.remaining() ? reader.u8() : 0;
  const int side = choice & 1;
  if (!hf4::ForceBlockValid(force, side)) return 0;
  hf4::CreateWeaponPool(3 + 6 * (force.vehicleCount + 1) + 3 * force.soldierCount);
  if (hf4::BuildSideRoster(side, &force, choice & 0x80 ? 39 : 128, choice & 2) == 1) {
    for (int t = 0; t < 15; ++t) {
      hf4::TeamValue(side, &force, t);
      hf4::EquipmentSummary summary;
      hf4::ForceTeamEquipmentSummary(t, &force, &summary, choice % 4);
    }
    hf4::ReuniteTeamMembers(side);
    hf4::StoreSurvivingSoldiers(side, &force);
    hf4::StoreSurvivingVehicles(side, &force, 0, nullptr);
    hf4::StoreSurvivingTeams(side, &force);
  }
  hf4::FreeBattleData();
  plat::ByteWriter writer;
  hf4::WriteForceBlock(writer, force);
  return 0;
}
