// Reader of WAVE files with PCM samples, the counterpart of wave_writer.h:
// what `sfx pack` takes in (sox's and our own files alike).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/audio/sound_mixer.h"

namespace demo {

struct WaveData {
  plat::WaveFormat format;   // as the "fmt " chunk gives it (tag 1, PCM)
  std::vector<uint8_t> data; // the "data" chunk, whole frames only
};

// Parses a RIFF "WAVE" file: chunks are walked by their sizes (each checked
// against the file), the "fmt " chunk must come before "data" and name PCM
// (tag 1, or the extensible tag with the PCM sub-format). Null and `why`
// for anything else.
std::optional<WaveData> ParseWaveFile(std::span<const uint8_t> file,
                                      std::string *why);

} // namespace demo
