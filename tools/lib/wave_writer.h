// Writer of WAVE files with PCM samples (8-bit unsigned or 16-bit signed),
// the form the sound tests hand to sox and the demo sounds are made in.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace demo {

// A RIFF "WAVE" file: a 16-byte "fmt " chunk (format 1, PCM) and a "data"
// chunk holding `data` as it stands (samples little-endian, channels
// interleaved). `bits` is 8 or 16.
std::vector<uint8_t> WaveFile(int channels, int rate, int bits, std::span<const uint8_t> data);

// 16-bit samples, channels interleaved.
std::vector<uint8_t> WaveFile16(int channels, int rate, std::span<const int16_t> samples);

}  // namespace demo
