// A terrain sprite store on any bytes: every record the file can hold is
// checked and, when it fits, blended into a small buffer at a position taken
// from the input, clipped, in both pixel forms. Refusals are fine; a read
// outside the bytes or a write outside the buffer is not.
#include <cstdint>
#include <span>
#include <vector>

#include "wargame/battle_view/terrain_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  constexpr int kW = 64, kH = 48;
  std::vector<uint16_t> pixels(kW * kH, 0x4210);
  const int capacity = size > 12 ? static_cast<int>((size - 12) / 20) : 0;
  for (int n = 0; n < capacity && n < 256; ++n) {
    const auto image = hf4::TerrainImageOf(file, n);
    if (!image) continue;
    const int x = static_cast<int>(data[n % size]) - 64, y = static_cast<int>(data[(n * 7) % size]) - 64;
    hf4::DrawStoreImagePixels(pixels.data(), kW, 2, 3, kW - 1, kH - 2, x, y, *image, (n & 1) != 0);
  }
  return 0;
}
