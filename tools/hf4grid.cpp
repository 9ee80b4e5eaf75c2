// hf4grid: the wargame's grid cells and per-map visibility files.
//   hf4grid los DATA MAP              computes DATA/Maps/MAP.los (DATA: a Program folder;
//                                     MAP a plain name), one progress line a grid row
//   hf4grid losdump FILE ROWS COLUMNS  prints the visible cells of every cell and pairing
//   hf4grid cells DATA MAP            prints every grid cell's terrain values as JSON
//   hf4grid route DATA MAP FROMTILE TOTILE CLASS CAUTION
//                                     prints the route a team of that class finds between
//                                     two tiles (tile indices), node by node, with the
//                                     crossing cost of each segment
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "tools/lib/hf4_map_visibility.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/harness/battle_harness.h"
#include "wargame/tasks/grid_cells.h"
#include "wargame/tasks/routes.h"
#include "wargame/tasks/task_layer.h"

namespace {

// Status 2 marks wrong arguments; work that was started and failed ends with 1. Returning it from
// here lets callers write "return Usage()".
int Usage() {
  std::fprintf(stderr,
               "usage: hf4grid los DATA MAP\n"
               "       hf4grid losdump FILE ROWS COLUMNS\n"
               "       hf4grid cells DATA MAP\n"
               "       hf4grid route DATA MAP FROMTILE TOTILE CLASS CAUTION\n");
  return 2;
}

// Succeeds only when strtol used up the whole text and the number lies in low..high, both ends
// included, so "12x", "" and an out-of-range number all fail. value is written on success alone.
bool ParseNumber(const char* text, int low, int high, int& value) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < low || v > high) return false;
  value = static_cast<int>(v);
  return true;
}

// With both counts held to 1..127 a grid has at most 16129 cells, which keeps the sizes LosDump
// multiplies near 130 million bytes.
bool ParseCount(const char* text, int& value) { return ParseNumber(text, 1, 127, value); }

int LosDump(const std::string& path, int rows, int columns) {
  const std::optional<std::vector<uint8_t>> bytes = plat::ReadWholeFile(path);
  if (!bytes) {
    std::fprintf(stderr, "hf4grid: %s cannot be read\n", path.c_str());
    return 1;
  }
  const size_t cells = static_cast<size_t>(rows) * static_cast<size_t>(columns);
  // One bit per target cell, rounded up to whole bytes: a 10 x 10 grid has 100 cells, so 13 bytes
  // a set, and the file must hold 100 * 4 * 13 = 5200 bytes.
  const size_t bitset = (cells + 7) / 8;
  // The exact size match is what keeps the unchecked indexing below inside the buffer. Only the
  // product of rows and columns enters into it, so the caller must give the two in the right
  // order.
  if (bytes->size() != cells * 4 * bitset) {
    std::fprintf(stderr, "hf4grid: %s holds %zu bytes, a %d x %d grid needs %zu\n", path.c_str(), bytes->size(),
                 rows, columns, cells * 4 * bitset);
    return 1;
  }
  for (size_t c = 0; c < cells; ++c)
    for (int v = 0; v < 4; ++v) {
      std::printf("cell %zu %zu pairing %d\n", c / static_cast<size_t>(columns), c % static_cast<size_t>(columns), v);
      // Sets are stored cell by cell, the four pairings of a cell side by side. In the 10 x 10
      // grid, cell 5 with pairing 2 starts at (5 * 4 + 2) * 13 = byte 286.
      const uint8_t* bits = bytes->data() + (c * 4 + static_cast<size_t>(v)) * bitset;
      for (int r = 0; r < rows; ++r) {
        std::string line;
        for (int k = 0; k < columns; ++k) {
          const size_t d = static_cast<size_t>(r) * static_cast<size_t>(columns) + static_cast<size_t>(k);
          // Targets are numbered row by row, lowest bit first: row 2, column 3 of ten columns is
          // target 23, found in byte 2 at bit 7.
          line.push_back((bits[d / 8] >> (d % 8)) & 1u ? '1' : '0');
        }
        std::printf("%s\n", line.c_str());
      }
    }
  return 0;
}

// Builds a JSON array without spaces, {3, 0, 7} giving [3,0,7]; n of 0 gives []. Table and
// Positions nest these to form arrays of arrays.
std::string Row(const int32_t* values, int n) {
  std::string s = "[";
  for (int i = 0; i < n; ++i) {
    if (i) s += ',';
    s += std::to_string(values[i]);
  }
  return s + "]";
}
template <typename T>
std::string Table(const T (&values)[8][hf4::kClassGroups]) {
  std::string s = "[";
  for (int d = 0; d < 8; ++d) {
    // Row takes int32_t only, so each line is copied into that type first; this is what lets one
    // template serve tables of different element types.
    int32_t row[hf4::kClassGroups];
    for (int g = 0; g < hf4::kClassGroups; ++g) row[g] = values[d][g];
    if (d) s += ',';
    s += Row(row, hf4::kClassGroups);
  }
  return s + "]";
}
std::string Positions(const int32_t (&values)[hf4::kCellPositions][hf4::kClassGroups]) {
  std::string s = "[";
  for (int p = 0; p < hf4::kCellPositions; ++p) {
    if (p) s += ',';
    s += Row(values[p], hf4::kClassGroups);
  }
  return s + "]";
}

// Loads the data set's tables, the map and its grid cells.
bool LoadGrid(const std::string& home, const std::string& map) {
  // The results land in the globals of hf4 (Map, GridRows, GridColumns and the cells), which Cells
  // and Route read afterwards. Neither may touch them before this function has returned true.
  hf4::harness::LoadDataSetTables(home);
  const std::string base = home + "/Maps/" + map;
  if (!plat::Exists(base + ".txt") || hf4::LoadMapTextFile(base + ".txt") != 1) {
    std::fprintf(stderr, "hf4grid: %s.txt: the map cannot be loaded\n", base.c_str());
    return false;
  }
  // The terrain values need no visibility file; a missing one is fine here.
  hf4::LoadVisibilityFile(base);
  return true;
}

// Writes one JSON document with a line for each cell, row by row. The text goes out as it is made,
// so memory use does not grow with the grid.
int Cells(const std::string& home, const std::string& map) {
  if (!LoadGrid(home, map)) return 1;
  std::printf("{\"rows\":%d,\"columns\":%d,\"cells\":[\n", hf4::GridRows, hf4::GridColumns);
  for (int r = 0; r < hf4::GridRows; ++r)
    for (int c = 0; c < hf4::GridColumns; ++c) {
      // CellAt takes the column first, the reverse of the row-then-column order used in the
      // output.
      const hf4::GridCell& cell = *hf4::CellAt(c, r);
      int32_t difficult[hf4::kCellPositions];
      for (int p = 0; p < hf4::kCellPositions; ++p) difficult[p] = cell.difficult[static_cast<size_t>(p)];
      // The strings made by Row, Positions and Table are temporaries that live until the printf
      // call ends, so their c_str pointers hold for it. The last argument leaves out the comma
      // after the final cell, as JSON demands.
      std::printf("{\"row\":%d,\"column\":%d,\"moveCostMean\":%s,\"moveCost\":%s,\"crossingBlocked\":%s,"
                  "\"crossingPartial\":%s,\"crossingCost\":%s,\"exposureMean\":%s,\"exposure\":%s,"
                  "\"denseCover\":%d,\"difficult\":%s,\"difficultAny\":%d,\"difficultCount\":%d}%s\n",
                  r, c, Row(cell.moveCostMean.data(), hf4::kClassGroups).c_str(), Positions(cell.moveCost).c_str(),
                  Table(cell.crossingBlocked).c_str(), Table(cell.crossingPartial).c_str(),
                  Table(cell.crossingCost).c_str(), Row(cell.exposureMean.data(), hf4::kClassGroups).c_str(),
                  Positions(cell.exposure).c_str(), cell.denseCover, Row(difficult, hf4::kCellPositions).c_str(),
                  cell.difficultAny, cell.difficultCount,
                  r == hf4::GridRows - 1 && c == hf4::GridColumns - 1 ? "" : ",");
    }
  std::printf("]}\n");
  hf4::ResetGridAndAI();
  return 0;
}

// The route as FindRoute makes it, printed from the search's own nodes so
// that the waypoint marks show.
int Route(const std::string& home, const std::string& map, const char* fromText, const char* toText,
          int teamClass, int caution) {
  if (!LoadGrid(home, map)) return 1;
  // The valid tile range depends on the loaded map, which is why the tile texts are parsed here
  // and not in main with the class and caution.
  const int tiles = hf4::Map.columns * hf4::Map.rows;
  int fromTile = 0, toTile = 0;
  hf4::GridPos from, to;
  // A text that fails to parse never reaches SetTileIndex, so the position stays as constructed,
  // and the HasCell test below answers for bad numbers and tiles without a cell alike.
  if (ParseNumber(fromText, 0, tiles - 1, fromTile)) from.SetTileIndex(fromTile);
  if (ParseNumber(toText, 0, tiles - 1, toTile)) to.SetTileIndex(toTile);
  if (!from.HasCell() || !to.HasCell()) {
    std::fprintf(stderr, "hf4grid: a tile is off the map's grid (0..%d)\n", tiles - 1);
    hf4::ResetGridAndAI();
    return 2;
  }
  hf4::CellRectangle window;
  hf4::RouteCellWindow(from, window, -1);
  auto request = hf4::NewRouteRequest(from, caution, hf4::CellWindowBitset(window), 0,
                                      hf4::ClassGroupOfClass(teamClass), teamClass, to, nullptr, 0);
  hf4::PathSearch& search = hf4::ThePathSearch();
  int result = 1;
  // SmoothRoute works on the node chain starting at routeHead, so it runs only once FindPathLeg
  // has returned 1. It gets the request's own weights, and if either call fails the answer is "no
  // route" with status 1.
  if (hf4::FindPathLeg(*request) == 1 &&
      search.SmoothRoute(request->routeHead, teamClass, request->terrainWeight, request->exposureWeight, 0)) {
    result = 0;
    int64_t total = 0;
    int n = 0;
    // Nodes are linked by index through next, and a negative index ends the chain.
    for (int16_t at = request->routeHead; at >= 0; at = search.At(at).next, ++n) {
      const hf4::PathNode& node = search.At(at);
      // A cost belongs to the segment leaving the node, so the last node shows 0 and a route of 5
      // nodes sums 4 crossings.
      const int32_t cost =
          node.next >= 0 ? hf4::CrossingCost(teamClass, node.position, search.At(node.next).position, 1) : 0;
      total += cost;
      std::printf("node %d tile %d %d index %d cell %d %d sub %d subcell %d waypoint %d cost %d\n", n,
                  node.position.tileX, node.position.tileY, node.position.tileIndex, node.position.column,
                  node.position.row, node.position.subPosition, node.position.subCell, node.waypointMark, cost);
    }
    std::printf("total %lld nodes %d\n", static_cast<long long>(total), n);
  } else {
    std::printf("no route\n");
  }
  // Reached with or without a route. The request is freed only after printing, since the loop
  // starts from its routeHead.
  hf4::FreeRouteRequest(*request);
  hf4::ResetGridAndAI();
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  if (command == "los" && argc == 4) {
    std::string err;
    // The computation reports every cell of every pairing; one line a row
    // is enough to show it moving.
    int shownRow = -1;
    // Remembers the last row shown and drops further lines of that row. A line that does not begin
    // with "Row" and a number is printed as it is and sets shownRow back to -1.
    const auto progress = [&shownRow](const char* line) {
      int row = -1;
      if (std::sscanf(line, "Row %d", &row) == 1 && row == shownRow) return;
      shownRow = row;
      std::printf("%s\n", line);
    };
    if (!demo::WriteMapVisibility(argv[2], argv[3], progress, err)) {
      std::fprintf(stderr, "hf4grid: %s\n", err.c_str());
      return 1;
    }
    return 0;
  }
  if (command == "losdump" && argc == 5) {
    int rows = 0, columns = 0;
    if (!ParseCount(argv[3], rows) || !ParseCount(argv[4], columns)) return Usage();
    return LosDump(argv[2], rows, columns);
  }
  if (command == "cells" && argc == 4) return Cells(argv[2], argv[3]);
  if (command == "route" && argc == 8) {
    int teamClass = 0, caution = 0;
    // The class and caution ranges do not depend on the map, so they are checked before anything
    // is loaded.
    if (!ParseNumber(argv[6], 0, 20, teamClass) || !ParseNumber(argv[7], 0, 5, caution)) return Usage();
    return Route(argv[2], argv[3], argv[4], argv[5], teamClass, caution);
  }
  return Usage();
}
