// Writers of the shooter's terrain sets: the definition (".trn"), the
// character table (".cal") and every map it names, generated from a seed
// (rolling hills with a lake or a dry plateau), plus a baseline JFIF writer
// over libjpeg-turbo's encoder for the colour map.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/lib/pff_writer.h"

namespace demo {

struct Ks2TerrainSpec {
  std::string name = "demo";  // at most 5 characters: the map names add up to 10 more
  uint32_t seed = 1;
  int water = 0;  // the definition's water_height (map steps; 0 no water)
  int fog = 0;    // fog_level (0 no fog)
  bool dry = false;  // a dry plateau with several ground classes instead of green hills
};

// The terrain set's files, every name fitting the archive (15 characters).
std::vector<PffFile> Ks2TerrainSet(const Ks2TerrainSpec& spec);

// A 32-bit uncompressed TGA of 0xAARRGGBB pixels given top row first.
std::vector<uint8_t> Tga32File(int width, int height, std::span<const uint32_t> pixels);

// A baseline JFIF of 0x00RRGGBB pixels (top row first), 4:2:0, at `quality`.
std::vector<uint8_t> JpegFile(int width, int height, std::span<const uint32_t> pixels, int quality = 90);

// The demo data set's terrains: "demo" (hills round a lake, with fog) and
// "dry" (a plateau of several ground classes), built once per process.
const std::vector<PffFile>& Ks2DemoTerrains();

}  // namespace demo
