// PCX bytes through both readers: the 2D side's BMImage (8 and 32 bits) and
// the mission side's Image.
#include <cstdint>
#include <span>

#include "shooter/render/image.h"
#include "shooter/system/bmimage.h"
#include "shooter/system/mem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool pools = ks2::mem_Init() == 0;
  if (!pools) return 0;
  std::span<const uint8_t> bytes(data, size);
  ks2::BMImage bm{};
  ks2::bmimage_FromPcx(&bm, bytes, "fuzz.pcx", false);
  ks2::bmimage_FromPcx(&bm, bytes, "fuzz.pcx", true);
  ks2::VBLIT_FREEIMAGE(&bm);
  ks2::Image img{};
  ks2::image_DecodePcx(&img, bytes, "fuzz.pcx");
  ks2::image_Free(&img);
  return 0;
}
