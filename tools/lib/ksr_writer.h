// Writer of the shooter's demo files (".ksr"), used by the ksr tool's tests,
// the demo tests and the fuzz seeds. Layout (little-endian): an 88-byte
// header (handle char[16], appearance, alternate-model flag, mission file
// name char[36], five loadout choices, the profile value, the GPS icon
// setting, each i32), then 20-byte command blocks (id, step, p1, p2, p3)
// to the end of the file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace demo {

struct KsrBlock {
  int32_t id = 0, step = 0, p1 = 0, p2 = 0, p3 = 0;
};

struct KsrFile {
  // Written as they stand into their fields, zero-padded: a name that
  // fills its field has no terminator (for the tests of such files).
  std::string handle;
  int32_t appearance = 0;
  int32_t altModel = 0;
  std::string missionFile;
  std::array<int32_t, 5> loadout{};
  int32_t profileValue = 0;
  int32_t gpsIcon = 1;
  std::vector<KsrBlock> blocks;
};

std::vector<uint8_t> BuildKsr(const KsrFile& file);

}  // namespace demo
