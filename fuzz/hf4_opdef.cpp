// The wargame's operation definition file on any bytes: parsing, checking,
// writing again and the values derived from it; and the same bytes as a
// settings block with its range check. Refusals are fine, reads outside the
// input, endless loops and a written file that reads back otherwise are not.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "wargame/campaign/battle_groups.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/campaign/op_definition.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  hf4::GameSettingsBlock block;
  hf4::ControlGrid grid{};
  if (hf4::DecodeSettingsBlock(bytes, block, grid)) hf4::SettingsBlockValuesValid(block, grid);

  if (hf4::BattleGroupDefs.empty()) {
    hf4::BattleGroupDefs.resize(42);
    for (size_t k = 0; k < 42; ++k) {
      hf4::BattleGroupDefs[k].side = static_cast<int8_t>(k <= 20 ? 1 : 0);
      hf4::BattleGroupDefs[k].teamKinds[0] = static_cast<int32_t>(k);
    }
  }
  hf4::OpDefinition definition;
  if (hf4::ParseOpDefinition(bytes, definition) != 1) return 0;
  hf4::ValidateOpDefinition(definition);
  hf4::ForceBalanceCode(definition);
  hf4::FirstDefinitionMap(definition);
  hf4::OpDefinition again;
  if (hf4::ParseOpDefinition(hf4::EncodeOpDefinition(definition), again) != 1) std::abort();
  // Written back as the current version; a map that is not in the operation
  // is left out of the file with whatever start owner it had.
  definition.version = hf4::kOpFileVersion;
  for (int map = 0; map < hf4::kOperationMaps; ++map)
    if (definition.mapState[size_t(map)] == -1) definition.mapStartOwner[size_t(map)] = -1;
  if (!(again == definition)) std::abort();
  return 0;
}
