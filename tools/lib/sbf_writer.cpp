/*
 * Lays out a music stream file in two steps. BuildSbf first cuts the audio of its segments into
 * padded chunks in one data buffer, noting each start and length, since the header and table that
 * go before the data need these numbers. SbfTone generates audio in the form a segment takes.
 */
#include "tools/lib/sbf_writer.h"

#include <algorithm>
#include <cmath>

#include "platform/core/bytes.h"

namespace demo {

std::vector<uint8_t> BuildSbf(const std::vector<SbfSegment>& segments) {
  constexpr uint32_t kHeader = 24, kRecord = 32, kChunkHeader = 8;
  plat::ByteWriter data;
  std::vector<uint32_t> offsets, lengths;
  const uint32_t dataStart = kHeader + kRecord * static_cast<uint32_t>(segments.size());
  for (const SbfSegment& s : segments) {
    // A chunk size with no room behind its 8-byte header, or from 65536 up, gets offset and length
    // 0 and no data.
    if (s.chunkSize >= 65536 || s.chunkSize <= static_cast<int32_t>(kChunkHeader)) {
      offsets.push_back(0);
      lengths.push_back(0);
      continue;
    }
    offsets.push_back(dataStart + static_cast<uint32_t>(data.size()));
    const size_t perChunk = (static_cast<size_t>(s.chunkSize) - kChunkHeader) & ~size_t{1};
    size_t at = 0;
    uint32_t length = 0;
    // Runs once even for empty audio, which gives a length of 8. For 5000 audio bytes and
    // 4096-byte chunks it stores 4088 and 912: length 5016, though 8192 bytes are written.
    do {
      const size_t n = std::min(perChunk, s.audio.size() - at);
      data.u32(static_cast<uint32_t>(n));
      data.u8(s.leftShift);
      data.u8(s.rightShift);
      data.u16(0);
      data.Bytes(s.audio.data() + at, n);
      data.Zeros(static_cast<size_t>(s.chunkSize) - kChunkHeader - n);
      length += static_cast<uint32_t>(kChunkHeader + n);
      at += n;
    } while (at < s.audio.size());
    lengths.push_back(length);
  }
  plat::ByteWriter w;
  w.FixedString("KS2 MUSIC", 16);
  w.u32(kHeader);
  w.u32(static_cast<uint32_t>(segments.size()));
  for (size_t i = 0; i < segments.size(); ++i) {
    w.Zeros(16);
    w.u32(offsets[i]);
    w.u32(lengths[i]);
    w.u32(static_cast<uint32_t>(segments[i].chunkSize));
    w.u32(0);
  }
  w.Bytes(data.bytes());
  return w.Take();
}

std::vector<uint8_t> SbfTone(double hz, int ms, bool chirp, int amplitude) {
  const int n = 22050 * ms / 1000;
  std::vector<uint8_t> out;
  double phaseL = 0, phaseR = 0;
  for (int i = 0; i < n; ++i) {
    const double f = chirp ? hz * (1.0 + double(i) / n) : hz;
    // Summing the phase keeps the wave unbroken while a chirp climbs towards twice `hz`.
    phaseL += 2 * M_PI * f / 22050;
    phaseR += 2 * M_PI * f * 1.5 / 22050;
    const double env = std::min({1.0, i / 400.0, (n - i) / 400.0});
    // An amplitude over 127 would wrap round in the byte.
    out.push_back(static_cast<uint8_t>(128 + std::lround(amplitude * env * std::sin(phaseL))));
    out.push_back(static_cast<uint8_t>(128 + std::lround(amplitude * env * 0.6 * std::sin(phaseR))));
  }
  return out;
}

}  // namespace demo
