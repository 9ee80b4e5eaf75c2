/*
 * Turns a loaded sound file into a MixSample block: a 16-byte header followed by unsigned 8-bit
 * samples. snd_LoadSample hands the file to snd_ConvertSample, which tries a stored sample first,
 * then MS-ADPCM, and takes what is left as PCM. wav_DecodeAdpcm answers by pointer: its own
 * argument back means another format, a different pointer is a new block, null is a failure. The
 * callers compare pointers to decide which block lives on. wav_DecodeTo16 shares the ADPCM step
 * but keeps 16 bits and leaves its input untouched.
 */
#include "shooter/system/wave.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <span>

#include "platform/audio/ms_adpcm.h"
#include "platform/core/bytes.h"
#include "shooter/system/file.h"
#include "shooter/system/mem.h"

namespace ks2 {
namespace {

constexpr uint16_t kFormatMsAdpcm = 2;
constexpr int kAdpcmChunkLimit = 8;

// The bytes are joined one by one, so p needs no alignment. The top byte is made unsigned first,
// since 0x80 << 24 does not fit an int.
uint32_t LoadU32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }
uint16_t LoadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// A block that has this header passes IsSample, so converting it again goes through
// CheckStoredSample and leaves the sound data alone.
void WriteSampleHeader(uint8_t* block, uint32_t count, uint32_t rate) {
  MixSample header{};
  std::memcpy(header.marker, "SAMP", 4);
  header.count = count;
  header.baseStep = wav_BaseStep(rate);
  header.attenuation = 0;
  header.converted = 1;
  // The two unused bytes are left as they were.
  std::memcpy(block, &header, 14);
}

bool IsSample(const void* block, int32_t size) {
  return size >= 4 && std::memcmp(block, "SAMP", 4) == 0;
}

// A stored sample: its count is cut to the bytes after its header; an
// empty one is refused.
MixSample* CheckStoredSample(void* block, int32_t size) {
  // Also keeps the subtraction below from wrapping. A block of 1016 bytes whose header claims 5000
  // samples ends up with a count of 1000.
  if (size <= static_cast<int32_t>(sizeof(MixSample))) return nullptr;
  auto* sample = static_cast<MixSample*>(block);
  const uint32_t held = static_cast<uint32_t>(size) - sizeof(MixSample);
  if (sample->count > held) sample->count = held;
  return sample->count ? sample : nullptr;
}

// The ADPCM file's data chunk (within its first eight chunks, clamped to the
// file) through the platform's codec. The codec works on its own copy of the
// format block, as the system's codec did.
bool DecodeAdpcm(const void* file, int32_t size, plat::MsAdpcmResult* decoded) {
  const auto* bytes = static_cast<const uint8_t*>(file);
  // The size is tested first because the length at offset 16 may be read only once the block
  // reaches that far. 20 + 50 = 70 bytes also cover the copy of the format block below.
  if (size < kWavAdpcmHeaderSize || LoadU32(bytes + 16) < plat::kMsAdpcmFormatSize) {
    decoded->error = "the format block is shorter than 50 bytes";
    return false;
  }
  const uint8_t* chunk = wav_FindChunk(file, size, "DATA", kAdpcmChunkLimit);
  // The error text stays empty here, and wav_DecodeTo16 then supplies its own reason.
  if (!chunk) return false;
  const size_t dataAt = static_cast<size_t>(chunk - bytes) + 8;
  // The chunk's 8-byte header lies inside the file, so dataAt is at most size and the subtraction
  // cannot wrap.
  const size_t dataSize = std::min<size_t>(LoadU32(chunk + 4), static_cast<size_t>(size) - dataAt);
  void* format = mem_GetMemEx(plat::kMsAdpcmFormatSize, 4, 0, "AUDIO Temp WaveformatEx");
  if (!format) return false;
  std::memcpy(format, bytes + 20, plat::kMsAdpcmFormatSize);
  *decoded =
      plat::DecodeMsAdpcm({static_cast<const uint8_t*>(format), plat::kMsAdpcmFormatSize}, {bytes + dataAt, dataSize});
  mem_FreeMem(format);
  return decoded->ok;
}

}  // namespace

uint32_t wav_BaseStep(uint32_t rate) {
  // The division comes before the shift, which rounds down to sixteenths: 44100 Hz gives 32 << 24
  // = 0x20000000 (2.0), and 8000 Hz gives 5 << 24, which is 0.3125 and not 0.363.
  return static_cast<uint32_t>(uint64_t{16} * rate / 22050 << 24);
}

const uint8_t* wav_FindChunk(const void* file, int32_t size, const char* tag, int limit) {
  if (!file || !tag || size < 12) return nullptr;
  const auto* bytes = static_cast<const uint8_t*>(file);
  if (std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) return nullptr;
  char lower[4];
  for (int i = 0; i < 4; ++i) lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(tag[i])));
  uint64_t at = 12;
  // The position is 64-bit, so a huge chunk size moves it past the end and stops the walk instead
  // of wrapping round. With a 16-byte format chunk at 12 the next header is at 12 + 8 + 16 = 36.
  for (int n = 0; n < limit && at + 8 <= static_cast<uint64_t>(size); ++n) {
    const uint8_t* chunk = bytes + at;
    if (std::memcmp(chunk, tag, 4) == 0 || std::memcmp(chunk, lower, 4) == 0) return chunk;
    at += 8 + uint64_t{LoadU32(chunk + 4)};
  }
  return nullptr;
}

void* wav_DecodeAdpcm(void* file, int32_t size) {
  // 22 bytes just reach the end of the format tag at offset 20.
  if (!file || size < 22) return nullptr;
  if (LoadU16(static_cast<const uint8_t*>(file) + 20) != kFormatMsAdpcm) return file;
  plat::MsAdpcmResult decoded;
  if (!DecodeAdpcm(file, size, &decoded) || decoded.samples.size() > UINT32_MAX - sizeof(MixSample)) return nullptr;

  const size_t count = decoded.samples.size();
  auto* out = static_cast<uint8_t*>(mem_GetMemEx(count + sizeof(MixSample), 4, 0, "AUDIO ADPCM BUFFER"));
  if (!out) return nullptr;
  std::memset(out, 0, sizeof(MixSample));
  for (size_t i = 0; i < count; ++i) out[sizeof(MixSample) + i] = wav_To8Bit(decoded.samples[i]);
  WriteSampleHeader(out, static_cast<uint32_t>(count), decoded.rate);
  return out;
}

bool wav_DecodeTo16(const void* file, int32_t size, std::vector<int16_t>* samples, std::string* reason) {
  samples->clear();
  auto refuse = [&](std::string why) {
    *reason = std::move(why);
    return false;
  };
  if (!file || size < 22) return refuse("the file is too short for a WAVE header");
  const auto* bytes = static_cast<const uint8_t*>(file);
  if (LoadU16(bytes + 20) == kFormatMsAdpcm) {
    plat::MsAdpcmResult decoded;
    if (!DecodeAdpcm(file, size, &decoded))
      return refuse(decoded.error.empty() ? "the file holds no MS-ADPCM data chunk" : decoded.error);
    *samples = std::move(decoded.samples);
    return true;
  }
  if (size < kWavPcmHeaderSize) return refuse("the file is too short for a PCM WAVE header");
  const uint32_t dataSize = std::min<uint32_t>(LoadU32(bytes + 40), static_cast<uint32_t>(size - kWavPcmHeaderSize));
  const uint8_t* in = bytes + kWavPcmHeaderSize;
  if (LoadU16(bytes + 34) == 16) {
    for (uint32_t i = 0; i < dataSize / 2; ++i) samples->push_back(static_cast<int16_t>(LoadU16(in + 2 * i)));
  } else {
    // Unsigned 8-bit silence is 128, so 0 becomes -32768, 128 becomes 0 and 255 becomes 32512.
    for (uint32_t i = 0; i < dataSize; ++i) samples->push_back(static_cast<int16_t>((in[i] - 128) * 256));
  }
  return true;
}

MixSample* snd_ConvertSample(void* block, int32_t size) {
  if (!block || size <= 0) return nullptr;
  if (IsSample(block, size)) return CheckStoredSample(block, size);
  void* decoded = wav_DecodeAdpcm(block, size);
  if (!decoded) return nullptr;
  if (decoded != block) return static_cast<MixSample*>(decoded);

  // PCM in place, in the canonical layout.
  if (size < kWavPcmHeaderSize) return nullptr;
  auto* bytes = static_cast<uint8_t*>(block);
  // These fields must be read before any output is written: the samples go in from offset 16 and
  // overwrite them.
  const uint32_t rate = LoadU32(bytes + 24);
  const uint16_t bits = LoadU16(bytes + 34);
  const uint32_t dataSize = std::min<uint32_t>(LoadU32(bytes + 40), static_cast<uint32_t>(size - kWavPcmHeaderSize));
  const uint8_t* in = bytes + kWavPcmHeaderSize;
  uint8_t* out = bytes + sizeof(MixSample);
  uint32_t count = 0;
  if (bits == 16) {
    count = dataSize / 2;
    int32_t peak = 0;
    // The absolute value is taken in 32 bits, so -32768 gives a peak of 32768.
    for (uint32_t i = 0; i < count; ++i) peak = std::max(peak, std::abs(int32_t{static_cast<int16_t>(LoadU16(in + 2 * i))}));
    // Output byte i is written after input sample i was read: the output
    // (from offset 16, a byte a sample) never overtakes the input (from
    // offset 44, two bytes a sample).
    const int64_t scale = peak ? 0x7eff0000 / peak : 0;
    // The added 0x800000 is half an output step, for rounding. With a peak of 1000, sample 1000
    // becomes 127 + 128 = 255 and -1000 becomes -127 + 128 = 1. Pure silence has scale 0 and comes
    // out as 128.
    for (uint32_t i = 0; i < count; ++i) {
      const int64_t s = static_cast<int16_t>(LoadU16(in + 2 * i));
      out[i] = static_cast<uint8_t>(static_cast<int32_t>((s * scale + 0x800000) >> 24) + 128);
    }
  } else {
    count = dataSize;
    // The source at 44 and the target at 16 overlap, which memcpy does not allow.
    std::memmove(out, in, count);
  }
  WriteSampleHeader(bytes, count, rate);
  return reinterpret_cast<MixSample*>(bytes);
}

MixSample* snd_LoadSample(const char* fileName) {
  if (!fileName) return nullptr;
  void* block = file_LoadFileEx(fileName);
  if (!block) return nullptr;
  MixSample* sample = snd_ConvertSample(block, file_GetLastSize());
  // A null result differs from the block too, so this one test frees it both after a failure and
  // after an ADPCM decode.
  if (static_cast<void*>(sample) != block) mem_FreeMem(block);
  return sample;
}

}  // namespace ks2
