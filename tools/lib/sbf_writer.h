// Writer of the shooter's music stream files (".SBF"): a 24-byte header, the
// segment table (32 bytes a segment), then each segment's chunks, every
// chunk padded to its segment's chunk size. Used by the sbf tool, the demo
// data set and the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace demo {

struct SbfSegment {
  std::vector<uint8_t> audio;  // unsigned 8-bit stereo pairs at 22050 Hz
  int32_t chunkSize = 4096;    // 16..16384; 65536 writes an empty segment
  uint8_t leftShift = 0, rightShift = 0;
};

// The segment's length is its audio plus one chunk header per chunk, so a
// segment whose audio fits one chunk is shorter than its chunk.
std::vector<uint8_t> BuildSbf(const std::vector<SbfSegment>& segments);

// Generated audio: `ms` milliseconds of a tone (left) and its fifth (right),
// rising over the length when `chirp`, fading in and out.
std::vector<uint8_t> SbfTone(double hz, int ms, bool chirp, int amplitude = 90);

}  // namespace demo
