// Writer of the wargame's battle map text files (version 10).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace demo {

struct MapTileSpec {
  std::array<int, 16> elements{};  // element type per sub-cell, row by row
  std::array<int, 16> heights{};   // ground height per sub-cell
};

struct MapSpec {
  std::string name;
  int columns = 0;
  int rows = 0;
  int value5 = 0;
  int value6 = 0;
  std::vector<MapTileSpec> tiles;  // rows x columns, row by row
};

// The map text: header lines, a comment block ended by "&", one line per
// tile (index, 16 elements, 16 heights), and the closing "#".
std::string BuildMapText(const MapSpec& map);

// The demo maps: a small one and a 74 x 74 one.
MapSpec DemoSmallMap();
MapSpec DemoLargeMap();
// Every map of the demo operations by its operation map index: the two
// demo maps (0 and 1) and four more made like the small one (6 to 9).
struct DemoOperationMap {
  int index = 0;
  MapSpec map;
};
std::vector<DemoOperationMap> DemoOperationMaps();

// A map picture file: a 16-byte header (a spare word, the pixel byte count,
// width, height) and the 5-5-5 pixels, top row first.
std::vector<uint8_t> BuildMapPicture(int width, int height, const std::vector<uint16_t>& pixels);
// The demo picture of a map at `pixelsPerTile` (40 for the battle map):
// each sub-cell coloured by its element and lit by its height.
std::vector<uint16_t> DemoMapPicture(const MapSpec& map, int pixelsPerTile);
// Pixels per tile of the demo pictures: battle map, overview, mini-map and
// the fourth picture (none of the demo maps has one); 0 where there is none.
struct MapPictureScales {
  int battle = 40, overview = 0, mini = 0, fourth = 0;
};
MapPictureScales DemoMapPictureScales(const MapSpec& map);

// Writes every demo map as "<name>.txt" into `mapsFolder`, with its
// pictures "<name>.bgm", ".ovm", ".mmm", and the overlays "Hamlet.rfm"
// (form 2) and "Valley.rfm" (form 1).
bool WriteHf4Maps(const std::string& mapsFolder);

}  // namespace demo
