// Writer of the shooter's ".ksa" animation files, for the ksa tool, the demo
// data set and the tests' fixtures.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace demo {

struct KsaFrame {
  // Heading, pitch and roll of part k (0..14) at bytes 4k, 4k + 1, 4k + 2, in
  // 256ths of a turn.
  std::array<std::array<uint8_t, 3>, 15> pose{};
  int16_t footHeight = 0;
  int16_t dx = 0, dy = 0, dz = 0;  // motion in 1/4096 units
  int8_t event = 0;
  int32_t value = 0;
};

struct KsaSequence {
  std::vector<KsaFrame> frames;
  int32_t next = 0;       // the sequence played when this one ends
  int32_t nextStart = 0;  // its start frame
};

inline constexpr int kKsaHeaderSize = 100;
inline constexpr int kKsaSequenceSize = 28;
inline constexpr int kKsaFrameSize = 88;

// The whole file: the 100-byte header (magic "KSA", version 1, the data size
// at 44, the sequence count at 52), the sequence records, then the frames.
std::vector<uint8_t> WriteKsa(const std::vector<KsaSequence>& sequences);

}  // namespace demo
