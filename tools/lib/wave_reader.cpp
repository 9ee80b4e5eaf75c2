/*
 * Turns the bytes of a RIFF WAVE file into a format record and its sample bytes. ParseWaveFile
 * walks the chunks in file order, hands the format chunk to ReadFormat and returns as soon as it
 * has copied a data chunk, so whatever follows that one is not looked at. A refusal stores its
 * reason through `why`, which is written without a null check, so callers must pass a string.
 */
#include "tools/lib/wave_reader.h"

#include <cstring>

#include "platform/core/bytes.h"

namespace demo {

namespace {

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagExtensible = 0xFFFE;

bool Fail(std::string *why, const char *text) {
  *why = text;
  return false;
}

bool ReadFormat(std::span<const uint8_t> chunk, plat::WaveFormat *f,
                std::string *why) {
  plat::ByteReader r(chunk);
  f->formatTag = r.u16();
  f->channels = r.u16();
  f->samplesPerSec = r.u32();
  f->avgBytesPerSec = r.u32();
  f->blockAlign = r.u16();
  f->bitsPerSample = r.u16();
  if (r.failed())
    return Fail(why, "the format chunk is too short");
  if (f->formatTag == kTagExtensible) {
    // cbSize, valid bits, channel mask, then the sub-format GUID whose first
    // two bytes are the plain tag.
    const uint16_t extra = r.u16();
    r.Skip(6);
    const uint16_t subTag = r.u16();
    // 22 is the extension's length after cbSize: 2 bytes of valid bits, 4 of channel mask, 16 of
    // GUID.
    if (r.failed() || extra < 22)
      return Fail(why, "the extensible format chunk is too short");
    f->formatTag = subTag;
  }
  if (f->formatTag != kTagPcm)
    return Fail(why, "the samples are not PCM");
  if (f->channels == 0 || f->bitsPerSample == 0 || f->bitsPerSample % 8 != 0)
    return Fail(why, "the format names no channels or an odd sample size");
  // 16-bit stereo must give 2 x (16 / 8) = 4. With the zero checks above, a format that passes has
  // a block size of at least 1, which the modulo in ParseWaveFile relies on.
  if (f->blockAlign != f->channels * (f->bitsPerSample / 8))
    return Fail(why, "the block size does not fit the format");
  return true;
}

} // namespace

std::optional<WaveData> ParseWaveFile(std::span<const uint8_t> file,
                                      std::string *why) {
  plat::ByteReader r(file);
  char riff[4], wave[4];
  r.Bytes(riff, 4);
  r.u32(); // RIFF size: the chunks are walked against the file itself
  r.Bytes(wave, 4);
  if (r.failed() || std::memcmp(riff, "RIFF", 4) != 0 ||
      std::memcmp(wave, "WAVE", 4) != 0) {
    Fail(why, "not a RIFF WAVE file");
    return std::nullopt;
  }
  WaveData out;
  bool haveFormat = false;
  while (!r.AtEnd()) {
    char id[4];
    r.Bytes(id, 4);
    const uint32_t size = r.u32();
    const std::span<const uint8_t> chunk = r.Span(size);
    if (r.failed()) {
      Fail(why, "a chunk runs past the end of the file");
      return std::nullopt;
    }
    // The size field leaves out the pad byte: a chunk of 5 bytes takes up 6. An odd last chunk
    // without its pad byte is accepted.
    if (size % 2 && !r.AtEnd())
      r.Skip(1); // chunks keep an even length
    if (std::memcmp(id, "fmt ", 4) == 0) {
      if (!ReadFormat(chunk, &out.format, why))
        return std::nullopt;
      haveFormat = true;
    } else if (std::memcmp(id, "data", 4) == 0) {
      if (!haveFormat) {
        Fail(why, "the data chunk comes before the format chunk");
        return std::nullopt;
      }
      // Cuts a partial frame off the end: 10 bytes with a block size of 4 keep 8.
      out.data.assign(chunk.begin(),
                      chunk.end() - static_cast<std::ptrdiff_t>(
                                        chunk.size() % out.format.blockAlign));
      return out;
    }
  }
  Fail(why, haveFormat ? "no data chunk" : "no format chunk");
  return std::nullopt;
}

} // namespace demo
