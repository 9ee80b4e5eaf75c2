// Computing a map's visibility file (".los") offline, as the hf4grid tool and
// the demo data set do: a battle is loaded only for the computation (the data
// set's databases, the map, its battle data and one force block per side that
// holds the test teams), the regeneration switch is on for the run, and the
// battle is discarded afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace hf4::harness {

struct MapVisibilityJob {
  std::string home;  // the data set's Program folder
  std::string map;   // the map's base name in HOME/Maps
  std::array<std::vector<uint8_t>, 2> forces;  // stored force blocks of sides 0 and 1
  std::function<void(const char* line)> progress;  // one line per cell; may be empty
};

// Writes HOME/Maps/MAP.los; false with the reason in `err` when it was not
// written (the file on disk is then as it was).
bool GenerateMapVisibility(const MapVisibilityJob& job, std::string& err);

}  // namespace hf4::harness
