// The demo set's operation definitions: a single battle on operation map 0
// with the battle groups of rows 21 (side 0) and 0 (side 1), an operation
// and the campaign on maps 0, 1 and 6 to 9 with more groups of their sides'
// rows, a single battle on map 0 that both sides enter (map state 2), and
// the boot camp's five lessons "boot0.op" .. "boot4.op".
#pragma once

#include <string>
#include <vector>

#include "wargame/campaign/op_definition.h"

namespace demo {

// The campaign's name: the game knows the campaign by its library text 19461.
inline constexpr const char* kCampaignName = "The Hedgerow Campaign";

struct DemoDefinition {
  std::string path;  // under Program/
  hf4::OpDefinition definition;
};
std::vector<DemoDefinition> DemoDefinitions();

// Writes them with the game's own writer under programFolder.
bool WriteHf4Definitions(const std::string& programFolder);

}  // namespace demo
