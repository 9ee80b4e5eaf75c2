// The wargame's battle data file (".btd") on any bytes: parsing, then the
// parsed locations used as an operation's battle locations for the entry
// zones, the control grid's owners and the settlement of a force-morale
// collapse; refusals are fine, reads outside the records are not.
#include <cstdint>
#include <memory>
#include <span>

#include "wargame/battle_data/battle_files.h"
#include "wargame/battle_data/operation_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hf4::BattleData battle;
  if (!hf4::ParseBattleFile(std::span<const uint8_t>(data, size), battle)) return 0;
  auto op = std::make_unique<hf4::Operation>();
  op->battle.map = battle.map % hf4::kOperationMaps;
  op->battle.summary.columns = static_cast<int16_t>(3 + battle.value % 72 * (battle.value < 0 ? -1 : 1));
  op->battle.summary.rows = static_cast<int16_t>(3 + (battle.value >> 8) % 72 * (battle.value < 0 ? -1 : 1));
  op->battle.locations = battle.locations;
  for (int k = 0; k < hf4::kVictoryLocations; ++k) {
    op->owners[op->battle.map][k] = static_cast<uint8_t>(battle.locations[k].raw[2] % 3);
    op->locationPoints[op->battle.map][k] = battle.locations[k].value;
  }
  hf4::SetSideEntryZones(op.get(), battle.locations[0].raw[3] % 12 - 1, battle.locations[1].raw[3] % 12 - 1);
  hf4::TakeLocationOwnersFromGrid(op.get());
  hf4::MapLocationsOwner(op.get(), op->battle.map);
  op->endCode = 9;
  hf4::SettleForceMoraleRatios(op.get(), battle.locations[2].raw[2], battle.locations[2].raw[3]);
  return 0;
}
