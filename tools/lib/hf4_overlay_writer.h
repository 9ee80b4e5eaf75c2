// Writer of the wargame's map overlays (".rfm"): chunks of the battle map
// picture, each with a closed picture (as the map picture shows it) and an
// open one (the inside), in form 1 (16-byte records, opaque pictures) or
// form 2 (132-byte records with a row length, white transparent).
#pragma once

#include <cstdint>
#include <vector>

#include "tools/lib/hf4_map_writer.h"

namespace demo {

struct OverlayChunkSpec {
  int left = 0, top = 0, right = 0, bottom = 0;  // map pixels
  std::vector<uint16_t> closed, open;            // 5-5-5, rows of right - left
};

std::vector<uint8_t> BuildOverlayForm1(const std::vector<OverlayChunkSpec>& chunks);
std::vector<uint8_t> BuildOverlayForm2(const std::vector<OverlayChunkSpec>& chunks);

// One chunk a house of the map (at 40 pixels a tile): the closed picture cut
// from the battle map picture, the open one its floor and furniture, the
// walls left white (transparent) when `whiteWalls` is set.
std::vector<OverlayChunkSpec> DemoOverlayChunks(const MapSpec& map, bool whiteWalls);

}  // namespace demo
