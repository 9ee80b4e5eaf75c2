#include "tools/lib/hf4_texture_writer.h"

#include <algorithm>

namespace demo {

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutPixels(std::vector<uint8_t>& out, const std::vector<uint16_t>& pixels) {
  for (uint16_t p : pixels) out.push_back(static_cast<uint8_t>(p)), out.push_back(static_cast<uint8_t>(p >> 8));
}

}  // namespace

std::vector<uint8_t> EncodeTextureFormA(const TextureImageSpec& image) {
  std::vector<uint8_t> out;
  Put32(out, 0x66747874);
  Put32(out, 0x20000);
  Put32(out, static_cast<uint32_t>(image.width));
  Put32(out, static_cast<uint32_t>(image.height));
  Put32(out, static_cast<uint32_t>(image.pivotX));
  Put32(out, static_cast<uint32_t>(image.pivotY));
  PutPixels(out, image.pixels);
  return out;
}

std::vector<uint8_t> EncodeTextureFormB(const std::vector<TextureImageSpec>& variants) {
  constexpr size_t kVariants = 17;
  std::vector<uint8_t> pixels;
  std::vector<uint32_t> offsets;
  for (const TextureImageSpec& v : variants) {
    offsets.push_back(static_cast<uint32_t>(pixels.size()));
    PutPixels(pixels, v.pixels);
  }
  auto at = [&](size_t j) -> const TextureImageSpec& { return variants[std::min(j, variants.size() - 1)]; };
  std::vector<uint8_t> out;
  Put32(out, 0);
  Put32(out, static_cast<uint32_t>(pixels.size()));
  for (int row = 0; row < 3; ++row) {
    for (size_t j = 0; j < kVariants; ++j) {
      const TextureImageSpec& v = at(j);
      const int x = row == 0 ? v.pivotX : row == 1 ? v.pointX : v.width;
      const int y = row == 0 ? v.pivotY : row == 1 ? v.pointY : v.height;
      Put32(out, static_cast<uint32_t>(x));
      Put32(out, static_cast<uint32_t>(y));
    }
  }
  for (size_t j = 0; j < kVariants; ++j) Put32(out, offsets[std::min(j, offsets.size() - 1)]);
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

}  // namespace demo
