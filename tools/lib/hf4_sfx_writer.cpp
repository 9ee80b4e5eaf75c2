/*
 * Synthesises short sine tones and packs them into sound bank files, so the demo has audio without
 * recorded samples. Each tone is built as raw PCM in a given wave format, gathered into a list,
 * laid out as one bank in memory and written to disk. A sound's position in its list is its number
 * in the bank, so the order of the pushes matters.
 */
#include "tools/lib/hf4_sfx_writer.h"

#include <cmath>
#include <cstdio>

#include "platform/core/bytes.h"
#include "platform/core/paths.h"

namespace demo {

// Offsets count from the start of the file: with two entries the first data begins at 16 + 2 * 28
// = 72, and if it is 1102 bytes long the second begins at 1174.
std::vector<uint8_t> SoundBankFile(const std::vector<SfxEntry>& entries) {
  plat::ByteWriter w;
  w.u32(static_cast<uint32_t>(entries.size()));
  w.Zeros(12);
  uint32_t offset = static_cast<uint32_t>(16 + entries.size() * 28);
  for (const SfxEntry& e : entries) {
    w.u32(static_cast<uint32_t>(e.data.size()));
    w.u32(offset);
    w.u16(e.format.formatTag);
    w.u16(e.format.channels);
    w.u32(e.format.samplesPerSec);
    w.u32(e.format.avgBytesPerSec);
    w.u16(e.format.blockAlign);
    w.u16(e.format.bitsPerSample);
    w.u16(0);
    w.Zeros(2);
    offset += static_cast<uint32_t>(e.data.size());
  }
  // Must keep the order of the loop above, which has already fixed every offset.
  for (const SfxEntry& e : entries) w.Bytes(e.data);
  return w.Take();
}

plat::WaveFormat PcmFormat(int channels, int rate, int bits) {
  plat::WaveFormat f;
  f.channels = static_cast<uint16_t>(channels);
  f.samplesPerSec = static_cast<uint32_t>(rate);
  f.bitsPerSample = static_cast<uint16_t>(bits);
  f.blockAlign = static_cast<uint16_t>(channels * bits / 8);
  f.avgBytesPerSec = f.samplesPerSec * f.blockAlign;
  return f;
}

SfxEntry ToneEntry(const plat::WaveFormat& format, double hz, double sweep, double seconds) {
  SfxEntry e{format, {}};
  const size_t frames = static_cast<size_t>(format.samplesPerSec * seconds);
  double phase = 0;
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / static_cast<double>(frames);
    // Summing the phase frame by frame keeps the wave continuous while its frequency changes.
    phase += 2 * M_PI * (hz + sweep * t) / format.samplesPerSec;
    const double v = 0.5 * std::sin(phase);
    for (int c = 0; c < format.channels; ++c) {
      if (format.bitsPerSample == 8) {
        // 8-bit PCM is unsigned with silence at 128, so the half-scale wave spans roughly 65 to
        // 192.
        e.data.push_back(static_cast<uint8_t>(std::lround(128 + v * 127)));
      } else {
        // 16-bit samples are signed and stored low byte first.
        const auto s = static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767)));
        e.data.push_back(static_cast<uint8_t>(s & 0xFF));
        e.data.push_back(static_cast<uint8_t>(s >> 8));
      }
    }
  }
  return e;
}

namespace {

// Needs n >= 0, as a negative remainder would index before the table.
plat::WaveFormat Rotating(int n) {
  static const plat::WaveFormat kFormats[] = {PcmFormat(1, 11025, 8), PcmFormat(2, 22050, 16),
                                              PcmFormat(1, 22050, 16), PcmFormat(2, 11025, 8)};
  return kFormats[n % 4];
}

bool WriteBank(const std::string& path, const std::vector<SfxEntry>& entries) {
  if (plat::WriteFileAtomic(path, SoundBankFile(entries))) return true;
  std::fprintf(stderr, "demodata: cannot write %s: %s\n", path.c_str(), plat::LastErrorText().c_str());
  return false;
}

std::vector<SfxEntry> Voices(double base) {
  std::vector<SfxEntry> voices;
  for (int n = 0; n <= 110; ++n) voices.push_back(ToneEntry(Rotating(n), base + 7 * n, 60, 0.12));
  return voices;
}

}  // namespace

// Stops at the first bank that fails; those already written stay.
bool WriteHf4SoundBanks(const std::string& folder) {
  std::vector<SfxEntry> effects;
  // Chirps of their own pitch each; the ambient sounds 84-98 sweep down.
  for (int n = 0; n <= 98; ++n)
    effects.push_back(ToneEntry(Rotating(n), 300 + 20 * n, n >= 84 ? -150 : 200, n >= 84 ? 0.4 : 0.1));
  std::vector<SfxEntry> music{ToneEntry(PcmFormat(2, 22050, 16), 220, 0, 3.0)};
  return WriteBank(folder + "/Sound.sfx", effects) && WriteBank(folder + "/ERusVox.sfx", Voices(400)) &&
         WriteBank(folder + "/EGerVox.sfx", Voices(500)) && WriteBank(folder + "/GGerVox.sfx", Voices(600)) &&
         WriteBank(folder + "/Music.sfx", music);
}

}  // namespace demo
