// The wargame's image archive "HFImages.pix" and the demo pictures in it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace demo {

// One picture: 5-5-5 pixels, rows top-down.
struct Hf4Picture {
  uint32_t width = 0, height = 0;
  std::vector<uint16_t> pixels;
  std::string name;  // kept in the entry's unused name field
};

// The archive bytes: header (two unused words, count), 48-byte entries
// (name, width, height, unused, offset), then each picture's rows.
std::vector<uint8_t> ImageArchiveBytes(std::span<const Hf4Picture> pictures);
bool WriteImageArchive(const std::string& path, std::span<const Hf4Picture> pictures);

// A picture of `width` x `height` with a pattern that differs per `seed`.
Hf4Picture PatternPicture(uint32_t width, uint32_t height, uint32_t seed);
// The demo set's pictures: 0, 3, 4, 12, 20, 21 and 22 screen backgrounds and 10
// the main menu background (800x600), 11 the title (640x480), the battle
// screen's marker pictures 6-9 (defend and hide hit masks and markers with
// shadow-key pixels), 13 (location markers), 15 and 17 (team markers and
// their highlight), 16 and 18 (target and waypoint markers), the rest small
// placeholders.
std::vector<Hf4Picture> Hf4DemoPictures();

// "uniticons.bmp" (43 cells) and "uniticons2.bmp" (42): icon cells of 33 x
// 29 pixels side by side, one per battle-group definition row, 24 bits.
std::vector<uint8_t> UnitIconsBmp(int cells);

// Writes root/Program/Graphics/HFImages.pix, uniticons.bmp and
// uniticons2.bmp; false with a
// message on failure.
bool WriteHf4Images(const std::string& root);

}  // namespace demo
