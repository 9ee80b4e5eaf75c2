// Writer of the wargame's vehicle textures (".tex"): form A ("txtf", one
// image with its pivot) and form B (a point grid of 17 variants, their byte
// offsets and one block of 5-5-5 pixels).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wargame/battle_data/unit_types.h"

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

// The demo vehicles' pictures, drawn from their kind, nation and picture
// name, every texel 5-bit exact: a hull (or the whole gun, carrier or
// aircraft), a turret for the tanks, 17 ground-tilt variants of each, and
// a wreck. `tilt` 0 is level; 1..16 shade the picture by its slope.
TextureImageSpec DemoHullPicture(const hf4::VehicleType& type, int tilt);
TextureImageSpec DemoTurretPicture(const hf4::VehicleType& type, int tilt);
TextureImageSpec DemoWreckPicture(const hf4::VehicleType& type);
// "Guns.azp", "Tanks.azp" (with "MissingTexPic.tex") and "Wrecks.azp" of
// the demo vehicle types, into the graphics folder.
bool WriteHf4VehicleTextures(const std::string& graphicsFolder);

}  // namespace demo
