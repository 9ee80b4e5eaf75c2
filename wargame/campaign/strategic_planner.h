// The campaign's computer opponent as the turn manager drives it: made at
// each reset outside network games, told when a phase is resolved and a
// battle fought, and saved with the operation (its sightings).
#pragma once

#include <array>
#include <cstdint>

#include "platform/core/bytes.h"

namespace hf4 {

inline constexpr int kSightingsSize = 43 * 12;

struct Sighting {
  int32_t phase = -1, turn = -1, groupClass = -1;
};

class StrategicPlanner {
 public:
  uint8_t side = 255;  // the side it plays
  std::array<Sighting, 43> sightings{};

  // Its orders and support for the phase.
  void Plan();
  void ObserveEnemies();
  void ForgetClearedAreas();
  // The 516-byte section of a saved operation; a short read leaves no
  // sighting and gives false.
  bool ReadSightings(plat::ByteReader& r);
  void WriteSightings(plat::ByteWriter& w) const;
};

}  // namespace hf4
