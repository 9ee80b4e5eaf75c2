// Sound trigger banks: the input is a bank file, loaded through the file
// layer; every sound is fetched and every set played (the output is off, so
// the plays pick members and load sounds without starting any), then the
// bank is freed.
#include <string>

#include "fuzz/ks2_fuzz_input.h"
#include "shooter/system/sndtrig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = ks2fuzz::WriteInput(data, size);
  if (path.empty()) return 0;
  ks2::SndTrigBank bank{};
  if (ks2::sndtrig_LoadBank(path.c_str(), &bank, 9)) {
    for (uint32_t i = 0; i < bank.soundCount && i < 64; ++i) ks2::sndtrig_GetSample(bank.sounds[i].name, &bank);
    ks2::SoundPlayRequest request{};
    request.channel = -1;
    request.distance = 3 << 16;
    for (uint32_t i = 0; i < bank.setCount && i < 64; ++i)
      for (int round = 0; round < 3; ++round) ks2::sndtrig_PlaySet(&bank.sets[i], &request, &bank);
    ks2::sndtrig_FreeBank(&bank);
  }
  ks2fuzz::RemoveInput(path);
  return 0;
}
