/*
 * Builds WAVE files in memory, either from PCM bytes as given or by encoding 16-bit samples as
 * MS-ADPCM. For ADPCM, WaveFileMsAdpcm cuts the frames into blocks and asks BestEncoding for each
 * channel of each block; that tries several predictors and starting steps through EncodeChannel
 * and keeps the closest result. The encoder runs the decoder's own channel state, so its error is
 * measured on what a player will hear. Blocks are encoded independently of one another.
 */
#include "tools/lib/wave_writer.h"

#include <algorithm>
#include <cstdlib>

#include "platform/audio/ms_adpcm.h"
#include "platform/core/bytes.h"

namespace demo {

std::vector<uint8_t> WaveFile(int channels, int rate, int bits, std::span<const uint8_t> data) {
  const auto blockAlign = static_cast<uint16_t>(channels * (bits / 8));
  const size_t pad = data.size() % 2;  // chunks keep an even length
  plat::ByteWriter w;
  w.Bytes("RIFF", 4);
  // Counts what follows this field: 4 for "WAVE", 8 + 16 for the format chunk, 8 for the data
  // header, then data and pad. With 5 data bytes this is 36 + 5 + 1 = 42, while the data chunk's
  // own size stays 5.
  w.u32(static_cast<uint32_t>(36 + data.size() + pad));
  w.Bytes("WAVE", 4);
  w.Bytes("fmt ", 4);
  w.u32(16);
  w.u16(1);
  w.u16(static_cast<uint16_t>(channels));
  w.u32(static_cast<uint32_t>(rate));
  w.u32(static_cast<uint32_t>(rate) * blockAlign);
  w.u16(blockAlign);
  w.u16(static_cast<uint16_t>(bits));
  w.Bytes("data", 4);
  w.u32(static_cast<uint32_t>(data.size()));
  w.Bytes(data);
  w.Zeros(pad);
  return w.Take();
}

std::vector<uint8_t> WaveFile16(int channels, int rate, std::span<const int16_t> samples) {
  plat::ByteWriter data;
  for (int16_t s : samples) data.i16(s);
  return WaveFile(channels, rate, 16, data.bytes());
}

}  // namespace demo

namespace demo {
namespace {

// One channel's share of a block. `codes` holds one 4-bit code per byte until the block is packed,
// and `error` is the sum of squared differences from the input, used to compare attempts.
struct EncodedChannel {
  uint8_t predictor = 0;
  int16_t step = 16;
  int16_t sample1 = 0, sample2 = 0;  // the header's samples: the latest and the one before
  std::vector<uint8_t> codes;
  int64_t error = 0;
};

// Codes for one channel's frames of a block (the first two go to the
// header) with one predictor and starting step, following the decoder.
EncodedChannel EncodeChannel(std::span<const int16_t> x, int predictor, int32_t step) {
  EncodedChannel out;
  out.predictor = static_cast<uint8_t>(predictor);
  out.step = static_cast<int16_t>(step);
  // The older sample goes to sample2 and the newer to sample1, so `x` must hold at least two
  // samples.
  out.sample2 = x[0];
  out.sample1 = x[1];
  plat::MsAdpcmChannel s;
  s.c1 = plat::kMsAdpcmStandardCoefficients[predictor][0];
  s.c2 = plat::kMsAdpcmStandardCoefficients[predictor][1];
  s.step = step;
  s.sample2 = x[0];
  s.sample1 = x[1];
  for (size_t i = 2; i < x.size(); ++i) {
    const int32_t residual = x[i] - s.Predicted();
    // Rounded to the nearest multiple of the step.
    const int32_t half = s.step / 2;
    // Division truncates towards zero, so half a step is added away from zero: with step 16, a
    // residual of 30 gives 38 / 16 = 2 and -30 gives -38 / 16 = -2.
    int32_t code = (residual >= 0 ? residual + half : residual - half) / s.step;
    code = std::clamp(code, -8, 7);
    // Decoding moves the state on, so the next prediction starts from the decoded samples, as in a
    // player, and not from the input.
    const int16_t decoded = s.Decode(code & 0x0f);
    out.codes.push_back(static_cast<uint8_t>(code & 0x0f));
    const int64_t e = int64_t{x[i]} - decoded;
    out.error += e * e;
  }
  return out;
}

// For each predictor, measures the mean size of its residuals on the true samples, then fully
// encodes with a few starting steps around that mean. The lowest squared error wins, and on a tie
// the earlier attempt stays.
EncodedChannel BestEncoding(std::span<const int16_t> x) {
  EncodedChannel best;
  bool have = false;
  for (int p = 0; p < plat::kMsAdpcmCoefficients; ++p) {
    plat::MsAdpcmChannel probe;
    probe.c1 = plat::kMsAdpcmStandardCoefficients[p][0];
    probe.c2 = plat::kMsAdpcmStandardCoefficients[p][1];
    int64_t sum = 0;
    for (size_t i = 2; i < x.size(); ++i) {
      probe.sample2 = x[i - 2];
      probe.sample1 = x[i - 1];
      sum += std::abs(x[i] - probe.Predicted());
    }
    const int32_t mean = x.size() > 2 ? static_cast<int32_t>(sum / int64_t(x.size() - 2)) : 0;
    // A mean of 200 tries 16, 50, 100 and 200. The clamp keeps to the format's smallest step, 16,
    // and to what the header's signed 16-bit field can hold.
    for (int32_t step : {16, mean / 4, mean / 2, mean}) {
      step = std::clamp(step, 16, 32767);
      EncodedChannel e = EncodeChannel(x, p, step);
      if (!have || e.error < best.error) {
        best = std::move(e);
        have = true;
      }
    }
  }
  return best;
}

}  // namespace

std::vector<uint8_t> WaveFileMsAdpcm(int channels, int rate, int blockAlign, std::span<const int16_t> samples) {
  const auto ch = static_cast<size_t>(channels);
  // Each channel's header takes 7 bytes (predictor 1, step 2, two samples 4) and already carries
  // two frames; each byte after the headers holds two codes. 256 bytes give 2 + 2 x 249 = 500
  // frames in mono and 2 + 2 x 242 / 2 = 244 in stereo.
  const size_t perBlock = 2 + 2 * (static_cast<size_t>(blockAlign) - 7 * ch) / ch;
  const size_t frames = samples.size() / ch;
  const size_t blocks = (frames + perBlock - 1) / perBlock;

  plat::ByteWriter data;
  for (size_t b = 0; b < blocks; ++b) {
    std::vector<EncodedChannel> enc;
    for (size_t c = 0; c < ch; ++c) {
      std::vector<int16_t> x(perBlock, 0);
      for (size_t i = 0; i < perBlock && (b * perBlock + i) < frames; ++i) x[i] = samples[(b * perBlock + i) * ch + c];
      enc.push_back(BestEncoding(x));
    }
    for (size_t c = 0; c < ch; ++c) data.u8(enc[c].predictor);
    for (size_t c = 0; c < ch; ++c) data.i16(enc[c].step);
    for (size_t c = 0; c < ch; ++c) data.i16(enc[c].sample1);
    for (size_t c = 0; c < ch; ++c) data.i16(enc[c].sample2);
    // Codes, channels taking turns, two to a byte, high nibble first.
    std::vector<uint8_t> nibbles;
    for (size_t i = 0; i < perBlock - 2; ++i)
      for (size_t c = 0; c < ch; ++c) nibbles.push_back(enc[c].codes[i]);
    for (size_t i = 0; i + 1 < nibbles.size(); i += 2) data.u8(static_cast<uint8_t>(nibbles[i] << 4 | nibbles[i + 1]));
    // Brings the data to a whole multiple of the block size. With one or two channels the codes
    // already end there: 256 bytes in stereo are 14 of header and 242 of codes.
    data.Zeros(static_cast<size_t>(blockAlign) * (b + 1) - data.bytes().size());
  }

  const size_t pad = data.bytes().size() % 2;
  plat::ByteWriter w;
  w.Bytes("RIFF", 4);
  w.u32(static_cast<uint32_t>(4 + 8 + 50 + 8 + 4 + 8 + data.bytes().size() + pad));
  w.Bytes("WAVE", 4);
  w.Bytes("fmt ", 4);
  w.u32(50);
  w.u16(2);
  w.u16(static_cast<uint16_t>(channels));
  w.u32(static_cast<uint32_t>(rate));
  // Bytes per second, multiplied in 64 bits before dividing: 22050 Hz with 256-byte blocks of 500
  // frames gives 11289.
  w.u32(static_cast<uint32_t>(static_cast<uint64_t>(rate) * blockAlign / perBlock));
  w.u16(static_cast<uint16_t>(blockAlign));
  w.u16(4);
  // The extension after this field: two 16-bit counts and seven pairs of 16-bit coefficients, 4 +
  // 28 = 32 bytes.
  w.u16(32);
  w.u16(static_cast<uint16_t>(perBlock));
  w.u16(plat::kMsAdpcmCoefficients);
  for (const auto& pair : plat::kMsAdpcmStandardCoefficients) {
    w.i16(pair[0]);
    w.i16(pair[1]);
  }
  w.Bytes("fact", 4);
  w.u32(4);
  // The true frame count, without the silence that fills up the last block, so a reader can tell
  // where the sound ends.
  w.u32(static_cast<uint32_t>(frames));
  w.Bytes("data", 4);
  w.u32(static_cast<uint32_t>(data.bytes().size()));
  w.Bytes(data.bytes());
  w.Zeros(pad);
  return w.Take();
}

}  // namespace demo
