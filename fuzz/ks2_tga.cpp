// TGA bytes through the mission side's reader.
#include <cstdint>
#include <span>

#include "shooter/render/image.h"
#include "shooter/system/mem.h"

// The static initialiser runs mem_Init once per process; if it returns nonzero, this and every
// later input return before decoding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool pools = ks2::mem_Init() == 0;
  if (!pools) return 0;
  ks2::TgaImage img{};
  ks2::image_DecodeTga(&img, std::span<const uint8_t>(data, size), "fuzz.tga");
  ks2::image_FreeTga(&img);
  return 0;
}
