// Writer of WAVE files with PCM samples (8-bit unsigned or 16-bit signed),
// the form the sound tests hand to sox and the demo sounds are made in, and
// of MS-ADPCM WAVE files from an encoder of our own.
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

// MS-ADPCM: a 50-byte format chunk with the standard coefficients, a "fact"
// chunk with the frame count and a "data" chunk of blocks of `blockAlign`
// bytes, each with the predictor that follows its samples best. The last
// block is padded with silence to the full size. `channels` is 1 or 2 and
// `blockAlign` at least 7 x channels + 1.
std::vector<uint8_t> WaveFileMsAdpcm(int channels, int rate, int blockAlign, std::span<const int16_t> samples);

}  // namespace demo
