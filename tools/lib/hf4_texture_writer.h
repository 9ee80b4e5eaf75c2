// Writer of the wargame's vehicle textures (".tex"): form A ("txtf", one
// image with its pivot) and form B (a point grid of 17 variants, their byte
// offsets and one block of 5-5-5 pixels).
#pragma once

#include <cstdint>
#include <vector>

namespace demo {

struct TextureImageSpec {
  int width = 0, height = 0;
  int pivotX = 0, pivotY = 0;
  int pointX = 0, pointY = 0;     // form B's second point (a turret's pivot on a hull)
  std::vector<uint16_t> pixels;   // 5-5-5, row-major
};

std::vector<uint8_t> EncodeTextureFormA(const TextureImageSpec& image);
// One variant per image (at most 17), their pixels one after another; the
// grid's columns past the last image repeat it.
std::vector<uint8_t> EncodeTextureFormB(const std::vector<TextureImageSpec>& variants);

}  // namespace demo
