// Sound files: the input is a loaded sound file (WAVE of any form or a
// stored sample) converted to the mixer's form in a block of exactly its
// size, and decoded to 16 bits as the pwf tool does.
#include <string>
#include <vector>

#include "fuzz/ks2_fuzz_input.h"
#include "shooter/system/wave.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  static const bool pools = ks2::mem_Init() == 0;
  if (!pools) return 0;
  std::vector<int16_t> samples;
  std::string reason;
  ks2::wav_DecodeTo16(data, static_cast<int32_t>(size), &samples, &reason);
  std::vector<uint8_t> block(data, data + size);
  ks2::MixSample* sample = ks2::snd_ConvertSample(block.data(), static_cast<int32_t>(size));
  if (sample && static_cast<void*>(sample) != block.data()) ks2::mem_FreeMem(sample);
  return 0;
}
