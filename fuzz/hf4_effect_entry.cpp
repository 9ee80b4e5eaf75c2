// An effect animation entry on any bytes: the first 12 bytes give its
// definition (frame count, then one width and height for every frame), the
// rest is the entry. An accepted entry has every frame blended into a small
// buffer at a position taken from the input, clipped, in both pixel forms.
// Refusals are fine; a read outside the entry or a write outside the buffer
// is not.
#include <cstdint>
#include <span>
#include <vector>

#include "wargame/battle_view/effects.h"
#include "wargame/battle_view/terrain_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 12) return 0;
  hf4::EffectDefinition def;
  def.frameCount = data[0] % (hf4::kEffectMaxFrames + 1);
  const int width = data[4] | (data[5] & 7) << 8, height = data[8] | (data[9] & 7) << 8;
  for (auto& s : def.sizes) s = {width, height};
  const std::span<const uint8_t> entry(data + 12, size - 12);
  const auto frames = hf4::DecodeEffectEntry(entry, def);
  if (!frames) return 0;
  constexpr int kW = 64, kH = 48;
  std::vector<uint16_t> pixels(kW * kH, 0x4210);
  for (int f = 0; f < def.frameCount; ++f) {
    hf4::TerrainImage image;
    image.width = width;
    image.height = height;
    image.words = frames->data.data() + frames->offsets[static_cast<size_t>(f)];
    const int x = static_cast<int>(data[1]) - 64, y = static_cast<int>(data[2]) - 64;
    hf4::DrawStoreImagePixels(pixels.data(), kW, 2, 3, kW - 1, kH - 2, x, y, image, (f & 1) != 0);
  }
  return 0;
}
