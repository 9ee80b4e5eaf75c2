// The battle view's terrain sprite store "TerrainA.stm": a 12-byte header
// ("STM1", the image count, 4 zero bytes), 20-byte image records (hotspot
// x, y, width, height, pixel offset; int32 little-endian), then each image's
// 32-bit pixel words row by row (red bits 0-4, green 7-12, blue 16-20, blend
// code 24-31).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace demo {

struct StoreImage {
  int32_t hotspotX = 0, hotspotY = 0, width = 0, height = 0;
  std::vector<uint32_t> words;
};

// A pixel word from 8-bit red, green, blue and a blend code.
uint32_t StoreWord(uint8_t r, uint8_t g, uint8_t b, uint8_t code);
std::vector<uint8_t> TerrainStoreBytes(std::span<const StoreImage> images);

// The demo store, images 0-73: facing icons 0-7 and 25-32, team markers
// 16-20 and 41-45 (plain, then palette colours 24, 40, 56, 88), the
// replacement images 21-24 and 46-73 (ground marks, craters, fortification
// markers); the others small icons. Together their pixels use every blend
// code.
std::vector<StoreImage> Hf4DemoTerrainImages();
// Writes folder/TerrainA.stm; false with a message on failure.
bool WriteHf4TerrainStore(const std::string& folder);

}  // namespace demo
