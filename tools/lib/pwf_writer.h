// Writer of the shooter's sound trigger banks (".pwf"), used by the pwf tool,
// the demo data set and the tests. Layout: the header (28 bytes), the sound
// table, the trigger table, the set block (20 bytes), the set table, the
// layer records, the member records, then the sound data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace demo {

struct PwfSound {
  std::string name;           // at most 23 characters
  std::vector<uint8_t> data;  // a WAVE file or a "SAMP" sample
};

struct PwfMember {
  uint32_t sound = 0;  // index into the sound table
  int32_t pitch = 0x10000;
  int32_t pitchRange = 0;
  int32_t scale = 255;
  int32_t cap = 255;
};

struct PwfLayer {
  uint32_t flags = 6;  // both layer classes
  int32_t distanceRange = 0;
  uint16_t position = 0;
  uint16_t cycleStart = 0;
  std::vector<PwfMember> members;  // at most 8 are linked
};

struct PwfSet {
  std::string name;  // at most 23 characters
  int32_t basePitch = 0x10000;
  int32_t pitchRange = 0;
  int32_t range = 0;
  uint32_t flags = 0;
  std::vector<PwfLayer> layers;  // at most 8
};

struct PwfBank {
  std::vector<PwfSound> sounds;
  uint32_t triggerCount = 0;
  std::vector<PwfSet> sets;
};

// Where the writer put things (for tests that damage a bank).
struct PwfLayout {
  uint32_t soundTable = 0, triggerTable = 0, setBlock = 0, setTable = 0;
  std::vector<uint32_t> layers;   // in set and layer order
  std::vector<uint32_t> members;  // in set, layer and member order
  std::vector<uint32_t> soundData;
};

// False (with `error`) for a name that does not fit or more than 8 layers.
bool BuildPwf(const PwfBank& bank, std::vector<uint8_t>* out, std::string* error, PwfLayout* layout = nullptr);

}  // namespace demo
