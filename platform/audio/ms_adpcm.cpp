/*
 * Turns block-compressed ADPCM bytes into interleaved 16-bit samples. The format block is read and
 * checked first, and the decode loop leans on those checks for its divisions and block indexing.
 * Each block starts afresh: its headers load one predictor state per channel, then the 4-bit codes
 * run through those states in turn, every code changing the step and history that the next one
 * uses.
 */
#include "platform/audio/ms_adpcm.h"

#include <algorithm>

#include "platform/core/bytes.h"

namespace plat {

const int16_t kMsAdpcmStandardCoefficients[kMsAdpcmCoefficients][2] = {
    {256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};
const int16_t kMsAdpcmAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                        768, 614, 512, 409, 307, 230, 230, 230};

namespace {

constexpr uint16_t kFormatTagMsAdpcm = 2;

// Samples per channel held by a block of `bytes` bytes.
uint32_t SamplesHeld(uint32_t bytes, uint32_t channels) {
  // Without this test the unsigned subtraction below would wrap for a block shorter than its
  // headers. A 256-byte stereo block holds 2 + 2 * 242 / 2 = 244 samples per channel.
  if (bytes < 7 * channels) return 0;
  return 2 + 2 * (bytes - 7 * channels) / channels;
}

}  // namespace

int16_t MsAdpcmChannel::Decode(int code) {
  code &= 0x0f;
  // The nibble is a signed number from -8 to 7, so 0x0f means -1.
  const int32_t signedCode = code >= 8 ? code - 16 : code;
  const int32_t value = std::clamp<int64_t>(int64_t{Predicted()} + int64_t{signedCode} * step, -32768, 32767);
  // The table is indexed by the raw code, not the signed one, and the step used for this sample is
  // the one before adaptation. Code 7 at step 16 gives 614 * 16 >> 8 = 38; code 0 would give 14,
  // which the floor raises to 16.
  const auto scaled = static_cast<uint32_t>(int64_t{kMsAdpcmAdaptation[code]} * step);
  step = std::max<int32_t>(static_cast<int32_t>(scaled) >> 8, 16);
  sample2 = sample1;
  sample1 = value;
  return static_cast<int16_t>(value);
}

bool ReadMsAdpcmFormat(std::span<const uint8_t> format, MsAdpcmFormat* out, std::string* error) {
  ByteReader r(format);
  MsAdpcmFormat f;
  f.tag = r.u16();
  f.channels = r.u16();
  f.rate = r.u32();
  r.u32();  // bytes per second
  f.blockAlign = r.u16();
  r.u16();  // bits per sample
  r.u16();  // extra size
  f.samplesPerBlock = r.u16();
  f.coefficientCount = r.u16();
  for (auto& pair : f.coefficients) {
    pair[0] = r.i16();
    pair[1] = r.i16();
  }
  auto refuse = [&](const char* why) {
    if (error) *error = why;
    return false;
  };
  // The fields above were read before any length check, so none of them may be used until this
  // passes.
  if (format.size() < kMsAdpcmFormatSize || r.failed()) return refuse("the format block is shorter than 50 bytes");
  if (f.tag != kFormatTagMsAdpcm) return refuse("the format is not MS-ADPCM");
  if (f.channels != 1 && f.channels != 2) return refuse("the channel count is not 1 or 2");
  if (f.blockAlign < 7u * f.channels) return refuse("the block alignment cannot hold the block headers");
  // This upper bound keeps the code index of a whole block inside that block.
  if (f.samplesPerBlock < 2 || f.samplesPerBlock > SamplesHeld(f.blockAlign, f.channels))
    return refuse("the samples per block do not fit the block");
  if (f.coefficientCount != kMsAdpcmCoefficients) return refuse("the coefficient count is not 7");
  *out = f;
  return true;
}

MsAdpcmResult DecodeMsAdpcm(std::span<const uint8_t> format, std::span<const uint8_t> data) {
  MsAdpcmResult result;
  MsAdpcmFormat f;
  if (!ReadMsAdpcmFormat(format, &f, &result.error)) return result;
  const uint32_t channels = f.channels;
  result.channels = f.channels;
  result.rate = f.rate;

  // Rounded up so that a short last block is counted too. This only sizes the reservation, whose
  // cap keeps a huge input from claiming memory up front; the vector can still grow past it.
  const size_t blocks = (data.size() + f.blockAlign - 1) / f.blockAlign;
  result.samples.reserve(std::min<size_t>(blocks * f.samplesPerBlock * channels, size_t{1} << 26));
  MsAdpcmChannel state[2];
  for (size_t at = 0; at < data.size(); at += f.blockAlign) {
    const auto block = data.subspan(at, std::min<size_t>(f.blockAlign, data.size() - at));
    const uint32_t perChannel =
        std::min<uint32_t>(SamplesHeld(static_cast<uint32_t>(block.size()), channels), f.samplesPerBlock);
    if (perChannel == 0) break;  // a cut block without its headers
    ByteReader r(block);
    for (uint32_t ch = 0; ch < channels; ++ch) {
      const uint8_t predictor = r.u8();
      if (predictor >= kMsAdpcmCoefficients) {
        result.error = "a block's predictor index is beyond the coefficient table";
        result.samples.clear();
        return result;
      }
      // The pair comes from the file's own table, not from the standard one.
      state[ch].c1 = f.coefficients[predictor][0];
      state[ch].c2 = f.coefficients[predictor][1];
    }
    // The header stores each field for both channels before the next field, hence separate loops.
    for (uint32_t ch = 0; ch < channels; ++ch) state[ch].step = r.i16();
    for (uint32_t ch = 0; ch < channels; ++ch) state[ch].sample1 = r.i16();
    for (uint32_t ch = 0; ch < channels; ++ch) state[ch].sample2 = r.i16();
    // The older header sample comes first.
    for (uint32_t ch = 0; ch < channels; ++ch) result.samples.push_back(static_cast<int16_t>(state[ch].sample2));
    for (uint32_t ch = 0; ch < channels; ++ch) result.samples.push_back(static_cast<int16_t>(state[ch].sample1));
    // The codes: high nibble first, channels taking turns.
    const uint32_t codes = (perChannel - 2) * channels;
    uint32_t ch = 0;
    for (uint32_t i = 0; i < codes; ++i) {
      const uint8_t byte = block[7 * channels + i / 2];
      const int code = (i % 2 == 0) ? byte >> 4 : byte & 0x0f;
      result.samples.push_back(state[ch].Decode(code));
      ch = (ch + 1) % channels;
    }
  }
  if (result.samples.empty()) {
    result.error = "the data holds no samples";
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace plat
