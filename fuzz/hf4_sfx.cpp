// Sound banks (".sfx") on any bytes: the entry table is read and checked as
// the game opens a bank; every entry it accepts lies inside the bytes (its
// last byte is read), and the first few playable ones go through the mixer's
// converter as a channel's buffer would be filled.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/audio/sound_mixer.h"
#include "wargame/shell/sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  std::vector<hf4::SoundBankEntry> entries;
  std::string why;
  if (!hf4::ParseSoundBank(file, &entries, &why))
    return 0;
  int converted = 0;
  for (const hf4::SoundBankEntry &e : entries) {
    const std::span<const uint8_t> sound = file.subspan(e.offset, e.length);
    if (!sound.empty()) {
      volatile uint8_t last = sound.back();
      (void)last;
    }
    if (converted < 4 && plat::IsMixableFormat(e.format) &&
        sound.size() <= 1 << 16) {
      ++converted;
      (void)plat::ConvertToStereo16(e.format, sound, plat::kMixRate);
    }
  }
  return 0;
}
