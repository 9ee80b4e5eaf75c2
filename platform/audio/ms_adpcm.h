// The MS-ADPCM codec the shooter's sound loader hands its compressed WAVE
// files to: block headers with a predictor index, a step and two samples per
// channel, then one 4-bit code per sample, channels interleaved.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace plat {

// The ADPCM format block as a WAVE file's "fmt " chunk holds it, from the
// format tag on: tag, channels, rate, bytes per second, block alignment,
// bits, extra size, samples per block, coefficient count, 7 pairs.
inline constexpr size_t kMsAdpcmFormatSize = 50;
inline constexpr int kMsAdpcmCoefficients = 7;

struct MsAdpcmFormat {
  uint16_t tag = 0;
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint16_t blockAlign = 0;
  uint16_t samplesPerBlock = 0;
  uint16_t coefficientCount = 0;
  int16_t coefficients[kMsAdpcmCoefficients][2] = {};
};

struct MsAdpcmResult {
  bool ok = false;
  std::string error;             // why the data was refused
  uint16_t channels = 0;
  uint32_t rate = 0;
  std::vector<int16_t> samples;  // 16-bit, channels interleaved
};

// Reads and checks the 50-byte format block (channels 1 or 2, a block
// alignment that holds the block headers, samples per block from 2 to what
// a block holds, 7 coefficient pairs).
bool ReadMsAdpcmFormat(std::span<const uint8_t> format, MsAdpcmFormat* out, std::string* error);

// Decodes the data chunk's bytes. Whole blocks give the samples per block;
// a block cut short by the end of the data gives the samples its bytes hold,
// 2 + 2 x (bytes - 7 x channels) / channels per channel (at most the samples
// per block), and none when it does not hold its headers. Fails on a bad
// format block, a predictor index beyond the table, or no samples at all.
MsAdpcmResult DecodeMsAdpcm(std::span<const uint8_t> format, std::span<const uint8_t> data);

// The standard coefficient pairs and the step adaptation table.
extern const int16_t kMsAdpcmStandardCoefficients[kMsAdpcmCoefficients][2];
extern const int16_t kMsAdpcmAdaptation[16];

// One channel of the decoder (encoders run it too, to follow what a decoder
// will make of their codes).
struct MsAdpcmChannel {
  int32_t c1 = 0, c2 = 0;  // the block's coefficient pair
  int32_t step = 0;
  int32_t sample1 = 0, sample2 = 0;  // the latest sample and the one before

  // Sums and products wrap at 32 bits, as the codec's own arithmetic did.
  int32_t Predicted() const {
    const auto sum = static_cast<uint32_t>(int64_t{sample1} * c1 + int64_t{sample2} * c2);
    return static_cast<int32_t>(sum) >> 8;
  }
  // One 4-bit code: the prediction plus the signed code times the step; the
  // step adapts from the code for the next sample.
  int16_t Decode(int code);
};

}  // namespace plat
