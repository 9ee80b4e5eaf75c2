// Writer of the wargame's sound banks (".sfx"): an entry count, 12 zero
// bytes, 28-byte entries (length, data offset, wave format, padding), then
// the PCM data of every entry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/sound_mixer.h"

namespace demo {

struct SfxEntry {
  plat::WaveFormat format;
  std::vector<uint8_t> data;
};

std::vector<uint8_t> SoundBankFile(const std::vector<SfxEntry>& entries);
plat::WaveFormat PcmFormat(int channels, int rate, int bits);
// A tone rising from `hz` by `sweep` Hz over `seconds`, at half of full scale.
SfxEntry ToneEntry(const plat::WaveFormat& format, double hz, double sweep, double seconds);

// "Sound.sfx" (effects 0-98), "ERusVox.sfx", "EGerVox.sfx", "GGerVox.sfx"
// (voices 0-110) and "Music.sfx" (track 0, a few seconds) in `folder`:
// distinct tones in 8- and 16-bit, mono and stereo, 11025 and 22050 Hz.
bool WriteHf4SoundBanks(const std::string& folder);

}  // namespace demo
