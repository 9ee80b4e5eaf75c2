/*
 * Makes the demo battle maps from arithmetic alone and writes them as text, pictures and house
 * overlays. Generate lays down the tiles of a map, BuildMapText prints them, and DemoMapPicture
 * paints the same tiles at a given scale for BuildMapPicture to wrap in a header. WriteHf4Maps
 * drives this map by map and stops at the first file that cannot be written. Nothing is random, so
 * each run gives the same tiles.
 */
#include "tools/lib/hf4_map_writer.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <span>

#include "tools/lib/hf4_adb_writer.h"
#include "tools/lib/hf4_overlay_writer.h"

namespace demo {

// The header gives columns and rows while the tile lines follow the tiles vector, so the two must
// agree. A tile line holds 33 numbers: the index, 16 elements, then 16 heights.
std::string BuildMapText(const MapSpec& map) {
  std::string text;
  text += "10\n" + map.name + "\n" + std::to_string(map.columns) + "\n" + std::to_string(map.rows) + "\n" +
          std::to_string(map.value5) + "\n" + std::to_string(map.value6) + "\n";
  text += "Demo battle map: tile index, 16 sub-cell elements, 16 sub-cell heights.\n&\n";
  for (size_t i = 0; i < map.tiles.size(); ++i) {
    text += std::to_string(i);
    for (int e : map.tiles[i].elements) text += " " + std::to_string(e);
    for (int h : map.tiles[i].heights) text += " " + std::to_string(h);
    text += "\n";
  }
  text += "#\n";
  return text;
}

namespace {

using namespace element;

// A small deterministic hash for scattering ground cover.
uint32_t Hash(int x, int y) {
  uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  return h ^ (h >> 15);
}

MapTileSpec Filled(int element, int height) {
  MapTileSpec t;
  t.elements.fill(element);
  t.heights.fill(height);
  return t;
}

// A one-tile house: walls round the edge, a door on the south side.
MapTileSpec House(int height) {
  MapTileSpec t = Filled(kBuildingWall, height);
  // Sub-cells count row by row in a 4 x 4 grid: 5, 6, 9 and 10 are the inner four and 13 is the
  // second of the bottom row. That leaves 11 wall cells, enough for IsHouse in the overlay writer,
  // which asks for at least 8.
  for (int sc : {5, 6, 9, 10}) t.elements[sc] = kBuildingFloor;
  t.elements[13] = kBuildingDoor;
  return t;
}

// The rules in the loop run in order and later ones win: a Filled or House call replaces the whole
// tile, while setting single elements keeps the rest, so moving a rule can erase another's work.
MapSpec Generate(const std::string& name, int columns, int rows) {
  MapSpec map{name, columns, rows, 2, 1, {}};
  map.tiles.reserve(static_cast<size_t>(columns * rows));
  // Whole-number division places the features: 12 x 12 gives river columns 8 and 9 and road row 6,
  // while 74 x 74 gives columns 49 and 50 and row 37.
  const int river = columns * 2 / 3;
  const int road = rows / 2;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      // A diamond-shaped hill: 12 at its top, a quarter in from the west and north, one less for
      // each tile step away and never below 0.
      const int hill = std::max(0, 12 - (std::abs(x - columns / 4) + std::abs(y - rows / 4)));
      MapTileSpec t = Filled(kGrass, hill);
      const uint32_t h = Hash(x, y);
      for (int sc = 0; sc < 16; ++sc) {
        // Neighbouring sub-cells read overlapping three-bit windows of one hash. Bit 8 is shared
        // by the whole tile, so brush appears only on tiles that have it set.
        const uint32_t s = (h >> sc) & 7;
        if (s == 1) t.elements[sc] = kRough;
        else if (s == 2 && (h & 0x100)) t.elements[sc] = kBrush;
      }
      const int dx = x - columns / 4 * 3, dy = y - rows / 4 * 3;
      // At 74 x 74 this is a circle round tile (54, 54) with radius 9, its edge excluded.
      if (dx * dx + dy * dy < (columns / 8) * (columns / 8)) t = Filled(kWoods, hill);
      if ((x == river || x == river + 1) && columns >= 12) t = Filled(kWater, 0);
      // The road comes after the water so that the river columns turn into a bridge on this row,
      // at hill height rather than 0.
      if (y == road) t = Filled((x == river || x == river + 1) ? kBridge : kRoad, hill);
      if (y == road - 1 && x > 2 && x < river - 2 && x % 4 == 1) t = House(hill);
      if (y == road + 2 && x > 1 && x < river - 1 && (x % 3) != 0) {
        for (int sc = 0; sc < 4; ++sc) t.elements[sc] = kHedge;
      }
      // Mined ground on both sides of the river, and a house east of it as
      // the village's are west: each bank holds both kinds of ground.
      const int east = river + (columns - river) / 2;
      if (y == road + 4 && ((x >= 3 && x <= 5) || x == east || x == east + 1)) {
        t.elements[5] = kMine;
        t.elements[10] = kMine;
      }
      if (y == road - 2 && x == east && columns >= 12) t = House(hill);
      if (y == 1 && x == 4) t = Filled(kRock, hill);
      // A stone wall across the west of the map with one gap in its middle.
      if (y == rows / 4 && x >= 1 && x < river - 1 && x != river / 2) {
        for (int sc = 4; sc < 8; ++sc) t.elements[sc] = kStoneWall;
      }
      if (y == 2 && x == columns - 2) {
        t.elements[5] = kFoxhole;
        t.elements[6] = kGunPit;
        t.elements[9] = kStoneWall;
        t.elements[10] = kTankTrap;
      }
      if (y == 3 && x == columns - 2) {
        t.elements[5] = kCamouflage;
        t.elements[6] = kConcreteWorks;
        t.elements[9] = kCrawlway;
      }
      map.tiles.push_back(t);
    }
  }
  return map;
}

uint16_t Rgb(int r, int g, int b) {
  // Each channel is clamped to 5 bits before packing, so a brightened colour cannot spill into its
  // neighbour.
  return static_cast<uint16_t>(std::clamp(r, 0, 31) << 10 | std::clamp(g, 0, 31) << 5 | std::clamp(b, 0, 31));
}

uint16_t ElementColour(int e, int height) {
  int r = 9, g = 17, b = 6;  // grass
  switch (e) {
    case kRough: r = 14, g = 15, b = 8; break;
    case kBrush: r = 6, g = 13, b = 4; break;
    case kWoods: r = 3, g = 10, b = 3; break;
    case kWater: r = 4, g = 8, b = 22; break;
    case kRoad: case kBridge: r = 18, g = 16, b = 12; break;
    case kBuildingWall: r = 20, g = 9, b = 6; break;
    case kBuildingFloor: case kBuildingDoor: r = 16, g = 13, b = 10; break;
    case kHedge: r = 4, g = 12, b = 2; break;
    case kRock: case kStoneWall: r = 17, g = 17, b = 17; break;
    case kGrass: break;
    default: r = 24, g = 8, b = 20; break;  // works and obstacles stand out
  }
  // Height 12 adds 4 to each channel, so grass (9, 17, 6) becomes (13, 21, 10) on the hilltop.
  const int light = height / 3;
  return Rgb(r + light, g + light, b + light);
}

}  // namespace

std::vector<uint8_t> BuildMapPicture(int width, int height, const std::vector<uint16_t>& pixels) {
  std::vector<uint8_t> out(16 + pixels.size() * 2);
  const uint32_t words[4] = {0, static_cast<uint32_t>(pixels.size() * 2), static_cast<uint32_t>(width),
                             static_cast<uint32_t>(height)};
  // The words go out low byte first whatever the host's byte order. Width and height are not
  // checked against the pixel count.
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k) out[size_t(4 * i + k)] = static_cast<uint8_t>(words[i] >> (8 * k));
  for (size_t i = 0; i < pixels.size(); ++i) {
    out[16 + 2 * i] = static_cast<uint8_t>(pixels[i]);
    out[17 + 2 * i] = static_cast<uint8_t>(pixels[i] >> 8);
  }
  return out;
}

std::vector<uint16_t> DemoMapPicture(const MapSpec& map, int pixelsPerTile) {
  const int w = map.columns * pixelsPerTile, h = map.rows * pixelsPerTile;
  std::vector<uint16_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
  // One colour per sub-cell column along a row, reused down the sub-cell.
  std::vector<uint16_t> row(static_cast<size_t>(w));
  for (int y = 0; y < h; ++y) {
    const int tileY = y / pixelsPerTile, subY = (y % pixelsPerTile) * 4 / pixelsPerTile;
    // The row is worked out again only when y enters a new sub-cell, every 10 rows at 40 pixels
    // per tile. At 2 pixels per tile each row is new, and only sub-cells 0 and 2 of each axis are
    // sampled.
    if (y == 0 || (y * 4 / pixelsPerTile) != ((y - 1) * 4 / pixelsPerTile)) {
      for (int x = 0; x < w; ++x) {
        const int tileX = x / pixelsPerTile, subX = (x % pixelsPerTile) * 4 / pixelsPerTile;
        const MapTileSpec& tile = map.tiles[static_cast<size_t>(tileY * map.columns + tileX)];
        const size_t sc = static_cast<size_t>(subY * 4 + subX);
        row[static_cast<size_t>(x)] = ElementColour(tile.elements[sc], tile.heights[sc]);
      }
    }
    std::copy(row.begin(), row.end(), pixels.begin() + static_cast<ptrdiff_t>(y) * w);
  }
  return pixels;
}

MapPictureScales DemoMapPictureScales(const MapSpec& map) {
  if (map.columns <= 12) return {40, 16, 8, 0};
  return {40, 4, 2, 0};
}

MapSpec DemoSmallMap() { return Generate("Hamlet", 12, 12); }
MapSpec DemoLargeMap() { return Generate("Valley", 74, 74); }

std::vector<DemoOperationMap> DemoOperationMaps() {
  // The 12 x 12 maps differ only in the name passed, which Generate merely stores, so their tiles
  // are the same.
  return {{0, DemoSmallMap()},
          {1, DemoLargeMap()},
          {6, Generate("Orchard", 12, 12)},
          {7, Generate("Mill", 12, 12)},
          {8, Generate("Ridge", 12, 12)},
          {9, Generate("Chapel", 12, 12)}};
}

bool WriteHf4Maps(const std::string& mapsFolder) {
  std::error_code ec;
  std::filesystem::create_directories(mapsFolder, ec);
  for (const DemoOperationMap& m : DemoOperationMaps()) {
    const MapSpec& map = m.map;
    const std::string text = BuildMapText(map);
    if (!WriteDemoFile(mapsFolder + "/" + map.name + ".txt", std::as_bytes(std::span(text)))) return false;
    const MapPictureScales scales = DemoMapPictureScales(map);
    const std::pair<const char*, int> pictures[] = {
        {".bgm", scales.battle}, {".ovm", scales.overview}, {".mmm", scales.mini}};
    for (const auto& [extension, scale] : pictures) {
      if (scale == 0) continue;
      const std::vector<uint8_t> bytes =
          BuildMapPicture(map.columns * scale, map.rows * scale, DemoMapPicture(map, scale));
      if (!WriteDemoFile(mapsFolder + "/" + map.name + extension, std::as_bytes(std::span(bytes)))) return false;
    }
    // The houses of Hamlet open in form 2, Valley's in form 1.
    if (map.name == "Hamlet" || map.name == "Valley") {
      const bool form2 = map.name == "Hamlet";
      const std::vector<OverlayChunkSpec> chunks = DemoOverlayChunks(map, form2);
      const std::vector<uint8_t> bytes = form2 ? BuildOverlayForm2(chunks) : BuildOverlayForm1(chunks);
      if (!WriteDemoFile(mapsFolder + "/" + map.name + ".rfm", std::as_bytes(std::span(bytes)))) return false;
    }
  }
  return true;
}

}  // namespace demo
