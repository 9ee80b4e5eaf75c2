// Reading the battle map text file and deriving the per-tile summaries.
#include "wargame/battle_data/battle_map.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "wargame/battle_data/game_files.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/line_of_sight.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/shell_links.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/combat/battle_services.h"
#include "wargame/combat/change_hooks.h"
#include "wargame/combat/combat_log.h"
#include "wargame/combat/roster_hooks.h"
#include "wargame/combat/value_scales.h"
#include "wargame/tasks/task_services.h"

namespace hf4 {

// Sides and counts of the loaded map. FreeMapArrays sets them to 0, after which MegatileOfTile
// answers -1 for any tile.
MapHeader Map;
std::vector<MapTile> MapTiles;
// One entry for each block of three by three tiles, row by row with Map.columns / 3 blocks to a
// row.
std::vector<Megatile> Megatiles;
std::array<CellRing, 4> CellRingOffsets{};
std::array<uint16_t, 16> SubCellNeighbourMasks{};
// Side 0 starts at the left edge and side 1 at the right, in the direction numbers
// SetSideEntryZones uses.
std::array<uint8_t, 2> SideEdgeDirection{6, 2};
// Indexes into ElementTypes, found by InitTerrainData from the works flags; -1 means no such
// element has been found.
int16_t FoxholeElement = -1, GunPitElement = -1, OldFoxholeElement = -1, OldGunPitElement = -1;
std::vector<TerrainChange> TerrainChanges;
// One past the last slot in use, not the number of changes: freed slots may lie below it, so a
// loop up to it has to skip entries whose tile is -1.
int16_t TerrainChangeCount = 0;

// Frees a slot without moving the others, so indexes held elsewhere stay good. With slots 0 to 2
// in use, freeing 1 leaves the count at 3; freeing 2 afterwards drops it to 1, as the free slots
// at the end are passed over together.
void FreeTerrainChange(size_t index) {
  if (index >= TerrainChanges.size()) return;
  TerrainChanges[index] = TerrainChange{};
  size_t last = std::min<size_t>(static_cast<size_t>(std::max<int16_t>(TerrainChangeCount, 0)), TerrainChanges.size());
  while (last > 0 && TerrainChanges[last - 1].tile == -1) --last;
  TerrainChangeCount = static_cast<int16_t>(last);
}
std::vector<MapEffect> MapEffectPool;
int16_t MapEffectCount = 0;

namespace {

// Lists the cells at distance 0 to 3 as square rings, clockwise from straight north. Ring d has 8
// * d cells: for d = 2 the five loops add 3, 4, 4, 4 and 1, which makes 16.
void FillCellRings() {
  CellRingOffsets[0].count = 1;
  CellRingOffsets[0].offsets[0] = {0, 0};
  for (int d = 1; d <= 3; ++d) {
    CellRing& ring = CellRingOffsets[d];
    int n = 0;
    auto add = [&](int x, int y) { ring.offsets[n++] = {static_cast<int16_t>(x), static_cast<int16_t>(y)}; };
    for (int x = 0; x <= d; ++x) add(x, -d);            // top edge, from straight north
    for (int y = -d + 1; y <= d; ++y) add(d, y);        // down the right edge
    for (int x = d - 1; x >= -d; --x) add(x, d);        // back along the bottom
    for (int y = d - 1; y >= -d; --y) add(-d, y);       // up the left edge
    for (int x = -d + 1; x <= -1; ++x) add(x, -d);      // top edge up to x = -1
    ring.count = static_cast<int16_t>(n);
  }
}

void FillSubCellNeighbourMasks() {
  for (int sc = 0; sc < 16; ++sc) {
    uint16_t mask = 0;
    const int x = sc % 4, y = sc / 4;
    for (const auto& off : DirectionOffsets) {
      const int nx = x + off[0], ny = y + off[1];
      // Bit ny * 4 + nx stands for a sub-cell. Neighbours outside the tile are left out, so the
      // corner sub-cell 0 can have only 1, 4 and 5, which is mask 0x32.
      if (nx >= 0 && nx < 4 && ny >= 0 && ny < 4) mask |= static_cast<uint16_t>(1u << (ny * 4 + nx));
    }
    SubCellNeighbourMasks[sc] = mask;
  }
}

// Stands in for an element index outside the table, so the loops over sub-cells need no check of
// their own.
const ElementType kNoElement{};

const ElementType& Element(int index) {
  if (index < 0 || index >= static_cast<int>(ElementTypes.size())) return kNoElement;
  return ElementTypes[index];
}

const ElementType& TileElement(const MapTile& t, int sc) { return Element(t.subCellElement[sc]); }

}  // namespace

void ClearMapEffect(int slot) {
  // The pool's real size is tested as well, because the pool is empty until InitTerrainData has
  // run.
  if (slot < 0 || slot >= kMapEffectSlots || slot >= static_cast<int>(MapEffectPool.size())) return;
  MapEffectPool[slot] = MapEffect{};
}

void FillTerrainTables() {
  FillCellRings();
  FillSubCellNeighbourMasks();
}

// Sets up the state that does not depend on a particular map. Returns 1, or -1 when the element
// types cannot be loaded; the tables and pools are already reset by then.
int InitTerrainData() {
  FillTerrainTables();
  SideEdgeDirection = {6, 2};
  TerrainChanges.assign(kTerrainChangeRoom, TerrainChange{});
  TerrainChangeCount = 0;
  MapEffectPool.assign(kMapEffectSlots, MapEffect{});
  for (int i = 0; i < kMapEffectSlots; ++i) ClearMapEffect(i);
  if (LoadElementTypes(std::string(GetDataPath(0)) + "Elements.adb") != 1) return -1;
  // Where several elements carry the same works flag, the last one in the table is used.
  for (size_t i = 0; i < ElementTypes.size(); ++i) {
    const ElementType& e = ElementTypes[i];
    if (e.worksFlags & kWorksFoxhole) FoxholeElement = static_cast<int16_t>(i);
    if (e.worksFlags & kWorksGunPit) GunPitElement = static_cast<int16_t>(i);
    if (e.worksFlags & kWorksOldFoxhole) OldFoxholeElement = static_cast<int16_t>(i);
    if (e.worksFlags2 & kWorks2OldGunPit) OldGunPitElement = static_cast<int16_t>(i);
  }
  return 1;
}

// ---- the map text ----

namespace {

// Reads the text as the C library would in text mode: lines, and whole
// numbers separated by blanks, tabs and line ends.
class MapTextReader {
 public:
  // Keeps only a view: the text must outlive the reader, and so must the lines it gives out.
  explicit MapTextReader(std::string_view text) : text_(text) {}
  bool AtEnd() const { return pos_ >= text_.size(); }
  std::string_view Line() {
    const size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
    std::string_view line = text_.substr(start, pos_ - start);
    // Steps over the line feed, which is not part of the returned line. The last line may lack
    // one.
    if (pos_ < text_.size()) ++pos_;
    return line;
  }
  // Skips blanks and line ends; the next character, or -1 at the end.
  int PeekAfterBlanks() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1;
  }
  // The next whole number; false when there is none.
  bool Number(long& value) {
    if (PeekAfterBlanks() < 0) return false;
    // Works on a copy of the position, so a failed read stays in front of the offending character;
    // only the blanks before it are consumed.
    size_t p = pos_;
    bool negative = false;
    if (text_[p] == '-' || text_[p] == '+') negative = text_[p++] == '-';
    if (p >= text_.size() || !std::isdigit(static_cast<unsigned char>(text_[p]))) return false;
    long v = 0;
    while (p < text_.size() && std::isdigit(static_cast<unsigned char>(text_[p]))) {
      // Stops adding digits after nine significant ones but still consumes the rest: 12345678901
      // becomes 123456789. The value thus fits a 32-bit long and still fails the range checks of
      // the callers.
      if (v < 100000000) v = v * 10 + (text_[p] - '0');
      ++p;
    }
    pos_ = p;
    value = negative ? -v : v;
    return true;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// The whole number a line starts with, as the C library reads it (0 when
// it starts with none).
long LineNumber(std::string_view line) {
  // The reader sees this one line only, so an empty line gives 0 and cannot pick up a number from
  // the next.
  MapTextReader r(line);
  long v = 0;
  return r.Number(v) ? v : 0;
}

}  // namespace

// Expects the version, the name, columns, rows and two more lines, then free text up to a line
// starting with an ampersand, then the tile lines up to a hash sign or the end. On false, error
// holds the message number and map may be partly filled.
bool ParseMapText(std::string_view text, int elementCount, ParsedMap& map, int& error) {
  map = ParsedMap{};
  MapTextReader in(text);
  if (LineNumber(in.Line()) != kMapVersion) {
    error = kMsgMapVersion;
    return false;
  }
  in.Line();  // the map's name
  const long columns = LineNumber(in.Line());
  const long rows = LineNumber(in.Line());
  // Set ahead of time: the plain returns of false from here on all report this message, and only
  // other causes overwrite it.
  error = kMsgMapValue;
  // A side of 0 would leave an empty map that later divides by its sides.
  if (columns <= 0 || columns > kMapMaxSide || rows <= 0 || rows > kMapMaxSide) return false;
  const long tileCount = rows * columns;
  // InstallMap keeps the tile count and tile indexes in 16 bits, so the product needs its own
  // limit besides the two sides.
  if (tileCount > kMapMaxTiles) return false;
  // These two lines hold the values that only the map summary keeps.
  in.Line();
  in.Line();
  while (!in.AtEnd()) {
    const std::string_view line = in.Line();
    if (!line.empty() && line[0] == '&') break;
  }
  map.columns = static_cast<int16_t>(columns);
  map.rows = static_cast<int16_t>(rows);
  map.tiles.assign(static_cast<size_t>(tileCount), MapTile{});
  long lines = 0;
  for (;;) {
    const int next = in.PeekAfterBlanks();
    if (next < 0 || next == '#') break;
    long index = 0;
    // The index must equal the number of lines read so far, which rules out gaps, repeats and a
    // changed order in one test.
    if (!in.Number(index) || index < 0 || index >= tileCount || index != lines) return false;
    MapTile& tile = map.tiles[static_cast<size_t>(index)];
    for (int sc = 0; sc < 16; ++sc) {
      long element = 0;
      // Checked against the element table here, so that later lookups of a loaded map find a real
      // element.
      if (!in.Number(element) || element < 0 || element >= elementCount) return false;
      tile.subCellElement[sc] = static_cast<int16_t>(element);
    }
    for (int sc = 0; sc < 16; ++sc) {
      long height = 0;
      if (!in.Number(height) || height < 0 || height > 254) return false;
      tile.subCellHeight[sc] = static_cast<uint8_t>(height);
    }
    ++lines;
    if (lines > tileCount) {
      error = kMsgMapExtraLine;
      return false;
    }
    SimulationYieldPoint();
  }
  // The text ended early: with 100 tiles, a file that stops after index 98 has 99 lines and is
  // refused.
  if (lines != tileCount) {
    error = kMsgMapLineCount;
    return false;
  }
  error = 0;
  return true;
}

int MegatileOfTile(int tile) {
  // The column test also guards the division below while no map is loaded.
  if (tile < 0 || tile >= Map.tileCount || Map.columns <= 0) return -1;
  const int column = tile % Map.columns, row = tile / Map.columns;
  // On a map 30 tiles wide, tile 130 is column 10, row 4, which gives block 3 + 1 * 10 = 13.
  return column / 3 + (row / 3) * (Map.columns / 3);
}

// Makes a parsed map the current one. The sides, the blocks and all tiles must be in place before
// the last loop, because deriving one tile also reads the elements of its neighbours.
void InstallMap(ParsedMap&& map) {
  Map.columns = map.columns;
  Map.rows = map.rows;
  Map.tileCount = static_cast<int16_t>(map.columns * map.rows);
  Map.megatileCount = static_cast<int16_t>(Map.tileCount / 9);
  // Room for every index the block formula reaches from a tile of the map,
  // also when the sides are not multiples of 3.
  const int reach = ((map.rows - 1) / 3) * (map.columns / 3) + (map.columns - 1) / 3 + 1;
  Megatiles.assign(static_cast<size_t>(std::max<int>(reach, Map.megatileCount)), Megatile{});
  MapTiles = std::move(map.tiles);
  // Cached rays belong to the map that was there before.
  ResetRayCache();
  // Masks are rebuilt, and with that flag set DeriveTileData does no redraw and no terrain
  // refresh.
  for (int t = 0; t < Map.tileCount; ++t) DeriveTileData(t, 1, 0);
}

void FreeMapArrays() {
  MapTiles.clear();
  MapTiles.shrink_to_fit();
  Megatiles.clear();
  Megatiles.shrink_to_fit();
  Map.rows = Map.columns = Map.tileCount = Map.megatileCount = 0;
  ResetRayCache();
}

namespace {

std::string ReadWholeText(GameFile& file) {
  std::string text;
  for (int c = file.GetChar(); c >= 0; c = file.GetChar()) {
    text.push_back(static_cast<char>(c));
    // No map comes near this; stop rather than hold an endless file.
    if (text.size() > (16u << 20)) break;
  }
  return text;
}

}  // namespace

// Reads just the first lines of a map text, without its tiles. Returns -1 when the file cannot be
// opened or has another version, and summary is unchanged in both cases.
int ReadMapSummary(std::string_view path, MapSummary& summary) {
  GameFilePtr file = OpenGameFile(path, "r");
  if (!file) return -1;
  char line[256];
  ReadTextLine(line, sizeof line, *file);
  if (LineNumber(line) != kMapVersion) {
    CloseGameFile(file);
    return -1;
  }
  ReadTextLineRaw(line, 50, *file);
  summary.name = line;
  ReadTextLine(line, sizeof line, *file);
  summary.columns = static_cast<int16_t>(LineNumber(line));
  ReadTextLine(line, sizeof line, *file);
  summary.rows = static_cast<int16_t>(LineNumber(line));
  ReadTextLine(line, sizeof line, *file);
  summary.value5 = static_cast<int32_t>(LineNumber(line));
  ReadTextLine(line, sizeof line, *file);
  summary.value6 = static_cast<uint8_t>(LineNumber(line));
  CloseGameFile(file);
  return 1;
}

int ParseMapSummary(std::span<const uint8_t> bytes, MapSummary& summary) {
  // Read as text: a carriage return before a line feed is nothing.
  std::string text;
  text.reserve(bytes.size());
  for (size_t k = 0; k < bytes.size(); ++k)
    if (!(bytes[k] == '\r' && k + 1 < bytes.size() && bytes[k + 1] == '\n')) text += static_cast<char>(bytes[k]);
  MapTextReader in(text);
  if (LineNumber(in.Line()) != kMapVersion) return -1;
  std::string_view name = in.Line();
  // Without a carriage return, find gives npos and the minimum is 49, the characters that fit the
  // 50-byte name buffer of ReadMapSummary beside its terminator.
  name = name.substr(0, std::min(name.find('\r'), size_t(49)));
  MapSummary read;
  read.name = std::string(name);
  read.columns = static_cast<int16_t>(LineNumber(in.Line()));
  read.rows = static_cast<int16_t>(LineNumber(in.Line()));
  read.value5 = static_cast<int32_t>(LineNumber(in.Line()));
  read.value6 = static_cast<uint8_t>(LineNumber(in.Line()));
  summary = read;
  return 1;
}

// The element types must be loaded before, since Map.elementCount is the limit for every element
// index in the text.
int LoadMapTextFile(std::string_view path) {
  GameFilePtr file = OpenGameFile(path, "r");
  if (!file) return -1;
  const std::string text = ReadWholeText(*file);
  CloseGameFile(file);
  ParsedMap parsed;
  int error = 0;
  if (!ParseMapText(text, Map.elementCount, parsed, error)) {
    COM_ReportError(FormatResPath(error, path));
  }
  InstallMap(std::move(parsed));
  // The blasts spread over the cell rings: a map load makes sure they are
  // there, whatever set up the battle.
  FillCellRings();
  return 1;
}

// ---- derived tile data ----

namespace {

// Bit sc is set when this way of moving cannot use sub-cell sc: its element has move cost 0, or it
// is raised and screens vehicles at the same time, whatever its cost.
uint16_t ImpassableMask(const MapTile& t, int mode) {
  uint16_t mask = 0;
  for (int sc = 0; sc < 16; ++sc) {
    const ElementType& e = TileElement(t, sc);
    const bool screenRaised = (e.losFlags & (kLosScreensVehicles | kLosRaised)) ==
                              (kLosScreensVehicles | kLosRaised);
    if (e.moveCost[mode] == 0 || screenRaised) mask |= static_cast<uint16_t>(1u << sc);
  }
  return mask;
}

// The neighbour's impassable mask in a whole-tile direction, or -1.
int NeighbourMask(int tile, int direction, int mode) {
  int16_t t = static_cast<int16_t>(tile);
  int8_t sc = 0;
  // A step over the map's edge gives -1, so callers have to test for that before using the mask.
  if (StepCell(direction, t, sc, 0) != 1) return -1;
  return ImpassableMask(MapTiles[t], mode);
}

uint8_t MoveBlockedDirections(int tile, uint16_t m, int mode) {
  // All directions start closed and a free lane opens one. In the masks each hex digit is a row,
  // the lowest the top row, and bit 0 of a digit is the left column. With only the right column
  // closed, m is 0x8888: 0x777 is free, so north opens, while every east mask meets a closed bit.
  uint8_t blocked = 0xFF;
  auto open = [&](int bit) { blocked &= static_cast<uint8_t>(~(1u << bit)); };
  // Used when the tile has only a lane two sub-cells wide: the neighbour beside it must have the
  // missing strip free. A neighbour off the map does not count as free.
  auto clear = [&](int d, int bits) {
    const int n = NeighbourMask(tile, d, mode);
    return n >= 0 && (n & bits) == 0;
  };
  // North.
  if ((m & 0x777) == 0 || (m & 0xEEE) == 0) open(0);
  else if ((m & 0x333) == 0) { if (clear(6, 0x888)) open(0); }
  else if ((m & 0xCCC) == 0) { if (clear(2, 0x111)) open(0); }
  // North-east.
  if ((m & 0xEEE) == 0) open(1);
  else if ((m & 0xCCC) == 0) { if (clear(2, 0x133)) open(1); }
  else if ((m & 0xEE) == 0) { if (clear(0, 0xEC00)) open(1); }
  // East.
  if ((m & 0xEEE) == 0 || (m & 0xEEE0) == 0) open(2);
  else if ((m & 0xEE) == 0) { if (clear(0, 0xE000)) open(2); }
  else if ((m & 0xEE00) == 0) { if (clear(4, 0x0E)) open(2); }
  // South-east.
  if ((m & 0xEEE0) == 0) open(3);
  else if ((m & 0xCCC0) == 0) { if (clear(2, 0x3310)) open(3); }
  else if ((m & 0xEE00) == 0) { if (clear(4, 0xCE)) open(3); }
  // South.
  if ((m & 0x7770) == 0 || (m & 0xEEE0) == 0) open(4);
  else if ((m & 0x3330) == 0) { if (clear(6, 0x8880)) open(4); }
  else if ((m & 0xCCC0) == 0) { if (clear(2, 0x1110)) open(4); }
  // South-west.
  if ((m & 0x7770) == 0) open(5);
  else if ((m & 0x3330) == 0) { if (clear(6, 0xCC80)) open(5); }
  else if ((m & 0x7700) == 0) { if (clear(4, 0x37)) open(5); }
  // West.
  if ((m & 0x777) == 0 || (m & 0x7770) == 0) open(6);
  else if ((m & 0x77) == 0) { if (clear(0, 0x7000)) open(6); }
  else if ((m & 0x7700) == 0) { if (clear(4, 0x07)) open(6); }
  // North-west.
  if ((m & 0x777) == 0) open(7);
  else if ((m & 0x333) == 0) { if (clear(6, 0x8CC)) open(7); }
  else if ((m & 0x77) == 0) { if (clear(0, 0x7300)) open(7); }
  return blocked;
}

struct FireRow {
  // The direction this row can open, as a bit of fireBlockedDirs.
  uint8_t bit;
  std::array<uint16_t, 6> masks;
  // The number of masks in use. The rest of the array is zero, and a zero mask would match every
  // tile and open the direction.
  int count;
};
// Each mask is one possible line through the four by four sub-cells, such as 0x1111 for the left
// column from top to bottom. One line free of blocking elements is enough for its direction.
constexpr FireRow kFireRows[8] = {
    {0x01, {0x21, 0x22, 0x44, 0x48, 0x1111, 0x8888}, 6},
    {0x02, {0x488, 0x248, 0x2C}, 3},
    {0x04, {0x4C, 0xC0, 0xC00, 0xC400, 0xF000, 0x0F}, 6},
    {0x08, {0xC200, 0x8420, 0x8840}, 3},
    {0x10, {0x1200, 0x2200, 0x4040, 0x8400, 0x1111, 0x8888}, 6},
    {0x20, {0x3400, 0x1240, 0x1120}, 3},
    {0x40, {0x23, 0x30, 0x300, 0x3200, 0xF000, 0x0F}, 6},
    {0x80, {0x211, 0x421, 0x43}, 3},
};

bool IsRaisedAt(int tile, int sc) {
  return (TileElement(MapTiles[tile], sc).losFlags & kLosRaised) != 0;
}

// A sub-cell is near solid ground when it, or a sub-cell one or two steps
// away in one of the eight directions, holds a raised element.
bool NearSolid(int tile, int sc) {
  if (IsRaisedAt(tile, sc)) return true;
  for (int d = 0; d < 8; ++d) {
    int16_t t = static_cast<int16_t>(tile);
    int8_t s = static_cast<int8_t>(sc);
    // Steps may cross into the next tile, so the answer depends on neighbouring tiles too. Off the
    // map, this direction is given up.
    if (StepCell(d, t, s, 1) != 1) continue;
    if (IsRaisedAt(t, s)) return true;
    // Goes on from where the first step ended, which makes this the sub-cell two steps away.
    if (StepCell(d, t, s, 1) == 1 && IsRaisedAt(t, s)) return true;
  }
  return false;
}

}  // namespace

// Walks across the tile in eight directions and sets a bit for each one that leads out of solid
// ground into the open. Returns 0 without raised elements, 1 to 255 for exits, 256 when all
// sixteen sub-cells are solid without an exit, and 512 for any other tile without one. It also
// stores the building height, -1 for none.
int16_t BuildingExitCode(int tile) {
  MapTile& t = MapTiles[tile];
  int highest = -1;
  bool any = false;
  int solidCount = 0;
  for (int sc = 0; sc < 16; ++sc) {
    const ElementType& e = TileElement(t, sc);
    if (!(e.losFlags & kLosRaised)) continue;
    any = true;
    highest = std::max(highest, e.heightUnits);
    if (!(e.losFlags & kLosScreensVehicles)) ++solidCount;
  }
  if (!any) {
    t.tileBuildingHeight = -1;
    return 0;
  }
  t.tileBuildingHeight = highest;
  enum Kind { kOpen, kSolid, kDoor };
  auto kindAt = [](int tileIndex, int sc) {
    // Raised elements count as solid, or as a door when they also screen vehicles; anything else
    // is open.
    const uint8_t f = TileElement(MapTiles[tileIndex], sc).losFlags;
    if (!(f & kLosRaised)) return kOpen;
    return (f & kLosScreensVehicles) ? kDoor : kSolid;
  };
  // The walk begins on the side opposite to its direction so that it crosses the whole tile: north
  // starts at 13 in the bottom row and passes 9, 5 and 1.
  static constexpr int kStart[8] = {13, 12, 4, 0, 1, 3, 11, 15};
  int exits = 0;
  for (int d = 0; d < 8; ++d) {
    int16_t ct = static_cast<int16_t>(tile);
    int8_t sc = static_cast<int8_t>(kStart[d]);
    bool solidSeen = false;
    bool exit = false;
    for (;;) {
      if (ct != tile) {
        // Crossed into the neighbouring tile after a solid sub-cell.
        const Kind k = kindAt(ct, sc);
        if (k == kOpen) {
          exit = true;
        } else if (k == kDoor && StepCell(d, ct, sc, 1) == 1) {
          // A door just across the border is an exit only if the sub-cell behind it is open.
          exit = kindAt(ct, sc) == kOpen;
        }
        break;
      }
      const Kind k = kindAt(ct, sc);
      if (k == kSolid) {
        // An open sub-cell counts as an exit only after a solid one. Going north with 13 and 9
        // solid and 5 open, the walk ends at 5 with an exit.
        solidSeen = true;
      } else if (k == kOpen && solidSeen) {
        exit = true;
        break;
      }
      if (StepCell(d, ct, sc, 1) != 1) break;
      // The tile was crossed without meeting anything solid, so there is nothing to leave in this
      // direction.
      if (ct != tile && !solidSeen) break;
    }
    if (exit) exits |= 1 << d;
  }
  if (exits) return static_cast<int16_t>(exits);
  return solidCount == 16 ? 256 : 512;
}

// Recomputes everything that follows from a tile's sixteen elements. The order matters: the
// terrain code is used by the cover values, and the fire step may replace elements that the later
// sums read. A non-zero rebuildMasks is the map load; 0 is a later change to one tile, which also
// tells the rest of the game.
void DeriveTileData(int tile, int rebuildMasks, int notifyGrid) {
  if (!IsValidTile(tile)) return;
  MapTile& t = MapTiles[tile];
  t.terrainCode = BuildingExitCode(tile);

  for (int mode = 0; mode < 5; ++mode) {
    const uint16_t m = ImpassableMask(t, mode);
    int sum = 0, passable = 0;
    for (int sc = 0; sc < 16; ++sc) {
      if (m & (1u << sc)) continue;
      sum += TileElement(t, sc).moveCost[mode];
      ++passable;
    }
    // The average over the passable sub-cells in quarters, plus 1 so that 0 can only mean that
    // nothing is passable. Sixteen sub-cells of cost 3 give 48 * 4 / 16 + 1 = 13.
    t.moveCostAverage[mode] = passable ? sum * 4 / passable + 1 : 0;
    t.moveBlockedDirs[mode] = m == 0xFFFF ? 0xFF : MoveBlockedDirections(tile, m, mode);
  }

  uint16_t b = 0;
  int blockingSum = 0;
  for (int sc = 0; sc < 16; ++sc) {
    const int v = TileElement(t, sc).stanceAllowed[1];
    if (v == 0) b |= static_cast<uint16_t>(1u << sc);
    // A sub-cell that does not allow the stance weighs 50 in the average; a tile full of them
    // gives 800 * 4 / 16 = 200.
    blockingSum += v == 0 ? 50 : v;
  }
  t.blockingAverage = blockingSum * 4 / 16;
  uint8_t fire = 0xFF;
  for (const FireRow& row : kFireRows)
    for (int i = 0; i < row.count; ++i)
      if ((row.masks[i] & b) == 0) {
        // One free line opens the direction, so the other masks of the row need no test.
        fire &= static_cast<uint8_t>(~row.bit);
        break;
      }
  t.fireBlockedDirs = fire;
  if (fire == 0xFF) {
    // Closed all round: the most frequent blocking element fills the tile.
    int best = -1, bestCount = 0;
    for (int sc = 0; sc < 16; ++sc) {
      if (!(b & (1u << sc))) continue;
      const int e = t.subCellElement[sc];
      int count = 0;
      for (int o = 0; o < 16; ++o)
        if ((b & (1u << o)) && t.subCellElement[o] == e) ++count;
      // Only a higher count replaces the choice, so on a tie the element met first stays.
      if (count > bestCount) {
        best = e;
        bestCount = count;
      }
    }
    // This changes the tile itself, not just derived values: all the counts and sums below see the
    // filled tile.
    if (best >= 0)
      for (int sc = 0; sc < 16; ++sc)
        if (!(b & (1u << sc))) t.subCellElement[sc] = static_cast<int16_t>(best);
  }

  int buildingCount = 0, obstacleCount = 0, mineCount = 0, featureCount = 0;
  int sumA = 0, sumB = 0;
  for (int sc = 0; sc < 16; ++sc) {
    const ElementType& e = TileElement(t, sc);
    if (e.losFlags & kLosBuilding) ++buildingCount;
    if (e.worksFlags & kWorksVehicleObstacle) ++obstacleCount;
    if (e.worksFlags & kWorksMine) ++mineCount;
    if (e.featureValue > 0) ++featureCount;
    // A height unit is twelve steps here: two units and an obstacle height of 5 give 29.
    t.topHeight = std::max<uint8_t>(t.topHeight, static_cast<uint8_t>(e.heightUnits * 12 + e.obstacleHeight));
    t.featureValue = std::max(t.featureValue, e.featureValue);
    sumA += e.tileValueA;
    sumB += e.tileValueB;
  }
  // Class 0 takes stance 1 and counts every sub-cell. The other classes take stance 2 and leave
  // out foxholes and elements with a non-zero kind.
  for (int k = 0; k < 3; ++k) {
    const int s = k == 0 ? 1 : 2;
    int c = 0, p = 0, sight = 0;
    if (rebuildMasks) {
      t.nearSolidMask = 0;
      t.buildingPartMask = 0;
    }
    for (int sc = 0; sc < 16; ++sc) {
      const ElementType& e = TileElement(t, sc);
      bool counts = true;
      if (k >= 1) counts = !(e.losFlags & kLosFoxhole) && e.elementKind == 0;
      if (k == 2) counts = counts && t.terrainCode == 0;
      if (counts) {
        if (k == 0 && e.heightUnits > 0) {
          // Height raises the value by thirds: one unit leaves it as it is, two turn a cover of 10
          // into 10 * 4 / 3 = 13, and four double it.
          c += e.coverByStance[s] * (e.heightUnits + 2) / 3;
          p += e.protectionByStance[s] * (e.heightUnits + 2) / 3;
        } else {
          c += e.coverByStance[s];
          p += e.protectionByStance[s];
        }
      }
      // Sight obstruction is added even for sub-cells that were left out of cover and protection
      // above.
      if (!(e.losFlags & kLosBlocksMid)) sight += e.sightObstruction[s];
      if (rebuildMasks) {
        if (NearSolid(tile, sc)) t.nearSolidMask |= static_cast<uint16_t>(1u << sc);
        if (e.losFlags & kLosBuildingPart) t.buildingPartMask |= static_cast<uint16_t>(1u << sc);
      }
    }
    // Protection weighs ten times as much as cover: c = 160 and p = 80 give (160 + 800) / 2 / 16 =
    // 30 as the amount passed on.
    t.protectionByClass[k] = MoraleAdd(1, (c + 10 * p) / 2 / 16);
    t.coverByClass[k] = MoraleAdd(1, (sight + c) / 16);
    if (k == 2) t.protectionByClass[k] = t.coverByClass[k] = 0;
  }

  // A feature has to cover at least four of the sixteen sub-cells to give the tile its value.
  if (featureCount < 4) t.featureValue = 0;
  // Kept before it is overwritten, as the redraw below needs to know that a marker was there.
  const uint8_t oldMarker = t.markerFlag;
  t.markerFlag = mineCount >= 2 ? 1 : 0;
  t.difficult = mineCount >= 2 ? 1 : 0;
  const bool markerCleared = oldMarker == 1 && t.markerFlag == 0;
  if (buildingCount > 4) t.effectLevel |= 0x20;
  if (obstacleCount > 4) t.effectLevel |= 0x40;
  else t.effectLevel &= static_cast<uint8_t>(~0x40);
  t.valueSumA = std::min(sumA, 128);
  t.valueSumB = std::min(sumB, 128);

  // Skipped during a map load, when the neighbours are still being derived and every tile would
  // trigger a refresh.
  if (!rebuildMasks) {
    // A minefield marker that went away leaves the map view panel's picture.
    if (markerCleared) Battle().view.redrawTileMarker(tile);
    RefreshCellTerrainValues(tile, notifyGrid);
  }
}

// ---- control ----

namespace {

// Finds a block by column and row, null when it is off the map. Tiles left over at the right or
// bottom, where a side is not a multiple of 3, belong to no block here.
Megatile* BlockAt(int c, int r) {
  const int perRow = Map.columns / 3;
  if (c < 0 || r < 0 || c >= perRow || r >= Map.rows / 3) return nullptr;
  const size_t m = static_cast<size_t>(r * perRow + c);
  return m < Megatiles.size() ? &Megatiles[m] : nullptr;
}

// A block whose eight tiles around its centre give enough protection.
bool StrongBlock(int c, int r) {
  int sum = 0;
  for (int sub = 0; sub < 8; ++sub) {
    const int tile = CellIndex(c, r, sub);
    // The division is done per tile, so 169 adds nothing. The block is strong from a sum of 3, for
    // example three tiles of 170 or a single one of 510.
    if (IsValidTile(tile)) sum += MapTiles[tile].protectionByClass[0] / 170;
  }
  return sum > 2;
}

// The one side holding a block, or -1 for none or both.
int Holder(const Megatile& m) {
  if (m.controlFlag[0] == 1 && m.controlFlag[1] != 1) return 0;
  if (m.controlFlag[1] == 1 && m.controlFlag[0] != 1) return 1;
  return -1;
}

void GiveBlock(Megatile& m, int side) {
  m.controlFlag[side] = 1;
  m.controlFlag[1 - side] = 0;
}

}  // namespace

// Run this after the map is loaded, because InstallMap starts with fresh blocks. Blocks beyond the
// side of the grid keep the flags they have.
void SetControlFromBattleGrid(const uint8_t* grid) {
  if (!grid) return;
  for (int c = 0; c < Map.columns / 3 && c < kControlGridSide; ++c)
    for (int r = 0; r < Map.rows / 3 && r < kControlGridSide; ++r) {
      Megatile* m = BlockAt(c, r);
      if (!m) continue;
      const uint8_t g = grid[c * kControlGridSide + r];
      // A value other than 0 or 1 marks the block as held by both sides, which SettleControlGrid
      // later treats as held by neither.
      m->controlFlag = g == 0 ? std::array<uint8_t, 2>{1, 0} : g == 1 ? std::array<uint8_t, 2>{0, 1}
                                                                       : std::array<uint8_t, 2>{1, 1};
    }
}

bool IsPlainMapName(std::string_view name) {
  // An empty name is refused as well, which is how LoadBattleMapControl gets a map index outside
  // the list reported.
  if (name.empty()) return false;
  for (const char c : name) {
    // Dots, slashes, backslashes and colons are not on this list, so the name stays a single path
    // element without an extension of its own.
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '-' || c == ' ';
    if (!plain) return false;
  }
  return true;
}

int LoadBattleMapWithControl(std::string_view mapName, const uint8_t* grid, std::string& path) {
  // Filled in before anything can fail, so the caller has the path in every case.
  path = std::string(GetDataPath(1)) + std::string(mapName) + ".txt";
  // The name comes from the map list: one that could lead the path out of
  // the maps folder is a damaged map list, not a map to open.
  if (!IsPlainMapName(mapName)) {
    COM_ReportError(FormatResPath(kMsgMapValue, path));
    return -1;
  }
  if (LoadMapTextFile(path) != 1) return -1;
  SetControlFromBattleGrid(grid);
  return 1;
}

// Decides who holds each block after a battle, from its neighbours, its protection and the victory
// locations. The blocks are changed in place, column by column, so a block sees the new state of
// neighbours already visited and the old state of the others; another loop order would give other
// results. The grid may be null.
void SettleControlGrid(int endCode, VictoryLocationTest isVictoryLocation, void* context, uint8_t* grid) {
  const int columns = Map.columns / 3, rows = Map.rows / 3;
  const int perRow = columns;
  for (int c = 0; c < columns; ++c) {
    for (int r = 0; r < rows; ++r) {
      Megatile* block = BlockAt(c, r);
      if (!block) continue;
      // A decided battle gives the whole map to one side: these codes to side 1, the next group to
      // side 0.
      if (endCode == 2 || endCode == 4 || endCode == 12) {
        GiveBlock(*block, 1);
        continue;
      }
      if (endCode == 3 || endCode == 5 || endCode == 13) {
        GiveBlock(*block, 0);
        continue;
      }
      const int index = r * perRow + c;
      // A block held by both counts as neutral and stays with no holder unless the neighbours
      // below decide it.
      if (block->controlFlag[0] == 1 && block->controlFlag[1] == 1) block->controlFlag = {0, 0};
      const int own = Holder(*block);
      const int other = own < 0 ? -1 : 1 - own;
      const bool v = own >= 0 && isVictoryLocation && isVictoryLocation(index, context);
      const bool strong = own >= 0 && StrongBlock(c, r);
      // Neighbours that exist on the map: 8 inside, fewer along the edges.
      int n = 0;
      std::array<int, 2> held{}, strongNear{};
      std::array<bool, 2> vl{};
      for (int d = 0; d < 8; ++d) {
        const int neighbour = NeighbourGridCell(d, index);
        if (neighbour < 0) continue;
        ++n;
        const Megatile* nb = BlockAt(neighbour % perRow, neighbour / perRow);
        if (!nb) continue;
        const bool nbVictory = isVictoryLocation && isVictoryLocation(neighbour, context);
        for (int s = 0; s < 2; ++s) {
          // A neighbour held by both sides is counted for each of them.
          if (nb->controlFlag[s] != 1) continue;
          ++held[s];
          // A victory location counts as strong without a look at its protection.
          if (nbVictory) {
            vl[s] = true;
            ++strongNear[s];
          } else if (StrongBlock(neighbour % perRow, neighbour / perRow)) {
            ++strongNear[s];
          }
        }
      }
      if (own < 0) {
        // A neutral block goes to side 0 when, say, three strong neighbours are its own, one of
        // them a victory location (1 + 3 = 4), it holds 3 neighbours against 0 (3 is more than 2),
        // and side 1 has no strong neighbour.
        if ((vl[0] ? 1 : 0) + strongNear[0] >= 4 && held[0] > 2 * held[1] + 2 && strongNear[1] == 0 && !vl[1]) {
          GiveBlock(*block, 0);
        } else if (((vl[1] ? 1 : 0) + strongNear[1] > 3 || held[1] > 2 * held[0] + 2) && strongNear[0] == 0 &&
                   !vl[0]) {
          GiveBlock(*block, 1);
        }
      } else if (!v) {
        if (held[other] == n || (held[own] == 0 && held[other] > 3) ||
            (strongNear[other] > 1 && strongNear[own] == 0)) {
          GiveBlock(*block, other);
        }
        // A weak block that did not change sides but is under pressure loses its holder and
        // becomes neutral. After a handover this flag is already 0, so the step changes nothing.
        if (!strong && !vl[own] && (strongNear[other] > 0 || vl[other] || held[other] > 1))
          block->controlFlag[own] = 0;
      }
    }
  }
  if (!grid) return;
  for (int c = 0; c < kControlGridSide; ++c)
    for (int r = 0; r < kControlGridSide; ++r) {
      const Megatile* m = c < columns && r < rows ? BlockAt(c, r) : nullptr;
      // The value for blocks held by neither or both, and for the part of the grid that lies
      // outside the map.
      uint8_t g = 2;
      if (m && m->controlFlag[0] == 1 && m->controlFlag[1] == 0) g = 0;
      else if (m && m->controlFlag[0] == 0 && m->controlFlag[1] == 1) g = 1;
      grid[c * kControlGridSide + r] = g;
    }
}

namespace {

// Adapts the operation's own test to the callback: context must be the operation SettleMapControl
// passed in.
bool OperationVictoryLocation(int megatile, void* context) {
  return IsVictoryLocationMegatile(megatile, static_cast<const Operation*>(context));
}

}  // namespace

void LoadBattleMapControl(Operation* operation, std::string& path) {
  if (!operation) return;
  Operation& op = *operation;
  // The map list names the current map; a map index outside it is a damaged
  // operation, reported like a damaged map.
  std::string_view name;
  if (op.battle.map >= 0 && op.battle.map < kOperationMaps) {
    const auto& entry = OperationMapNames[op.battle.map];
    name = std::string_view(entry.data(), strnlen(entry.data(), entry.size()));
  }
  // The battle data must have been read before, since its control grid is laid over the freshly
  // loaded map.
  LoadBattleMapWithControl(name, op.battle.controlGrid.data(), path);
}

void SettleMapControl(Operation* operation) {
  if (!operation) return;
  Operation& op = *operation;
  if (op.battle.map < 0 || op.battle.map >= kOperationMaps) return;
  SettleControlGrid(op.endCode, OperationVictoryLocation, &op, op.battle.controlGrid.data());
  // Stores the result with the operation, where ReadBattleData finds it when this map is played
  // again and TakeLocationOwnersFromGrid reads the location owners.
  op.grids[op.battle.map] = op.battle.controlGrid;
}

// Writes one value into a square around a block. Columns and rows count blocks, and the square is
// wider for value 2 than for a side's own value.
void MarkControlSquare(uint8_t* grid, int c, int r, int columns, int rows, int value) {
  if (!grid) return;
  int radius = value == 2 ? 6 : 3;
  // On the edge of a small map the square shrinks with the map: 12 columns give 12 / 3 = 4, so
  // radius 5 for value 2 and 3 otherwise; with 6 columns it is 3 and 2. The rows are looked at
  // only when the column test does not apply.
  if ((c == 0 || c == columns - 1) && columns / 3 < 6) {
    radius = value == 2 ? std::min(columns / 3 + 1, 6) : std::min(columns / 3, 3);
  } else if ((r == 0 || r == rows - 1) && rows / 3 < 6) {
    radius = value == 2 ? std::min(rows / 3 + 1, 6) : std::min(rows / 3, 3);
  }
  for (int x = c - radius; x <= c + radius; ++x)
    for (int y = r - radius; y <= r + radius; ++y)
      if (x >= 0 && x < columns && y >= 0 && y < rows && x < kControlGridSide && y < kControlGridSide)
        grid[x * kControlGridSide + y] = static_cast<uint8_t>(value);
}

}  // namespace hf4
