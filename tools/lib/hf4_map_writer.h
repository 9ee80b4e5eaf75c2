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

// Writes every demo map as "<name>.txt" into `mapsFolder`.
bool WriteHf4Maps(const std::string& mapsFolder);

}  // namespace demo
