// The wargame's battle data file (".btd") on any bytes: parsing and the
// range check, then a file that passes filled into an operation's battle as
// the battle preparation does and used for the entry zones, the control
// grid's owners and the settlement of a force-morale collapse; refusals
// are fine, reads outside the records are not.
#include <cstdint>
#include <memory>
#include <span>

#include "wargame/battle_data/battle_files.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/campaign/campaign_data.h"
#include "wargame/combat/roster_hooks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hf4::BattleData battle;
  if (!hf4::ParseBattleFile(std::span<const uint8_t>(data, size), battle)) return 0;
  if (!hf4::BattleFileValuesValid(battle)) return 0;
  auto op = std::make_unique<hf4::Operation>();
  hf4::FillBattleBlock(*op, battle);
  op->battle.summary.columns = static_cast<int16_t>(3 + battle.value % 72 * (battle.value < 0 ? -1 : 1));
  op->battle.summary.rows = static_cast<int16_t>(3 + (battle.value >> 8) % 72 * (battle.value < 0 ? -1 : 1));
  for (int k = 0; k < hf4::kVictoryLocations; ++k) {
    op->owners[op->battle.map][k] = static_cast<uint8_t>(battle.locations[k].raw[2] % 3);
    op->locationPoints[op->battle.map][k] = battle.locations[k].value;
  }
  for (int m = 0; m < 80; ++m) hf4::IsVictoryLocationMegatile(m, op.get());
  hf4::SetSideEntryZones(op.get(), battle.locations[0].raw[3] % 12 - 1, battle.locations[1].raw[3] % 12 - 1);
  hf4::TakeLocationOwnersFromGrid(op.get());
  hf4::MapLocationsOwner(op.get(), op->battle.map);
  op->endCode = 9;
  hf4::SettleForceMoraleRatios(op.get(), battle.locations[2].raw[2], battle.locations[2].raw[3]);
  return 0;
}
