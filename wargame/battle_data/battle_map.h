// The battle map: tiles of 4 x 4 sub-cells read from the map text file, the
// per-tile summaries derived from their elements, the 3 x 3-tile megatiles
// with their control bytes, and the terrain tables the geometry steps with.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hf4 {

struct Operation;  // the operation record of the campaign layer

inline constexpr int kMapMaxSide = 74;
inline constexpr int kMapMaxTiles = 5624;
inline constexpr int kMapVersion = 10;
inline constexpr int kControlGridSide = 25;

// Messages of the map loader.
inline constexpr int kMsgMapVersion = 28573;
inline constexpr int kMsgMapValue = 28705;
inline constexpr int kMsgMapExtraLine = 28680;
inline constexpr int kMsgMapLineCount = 28681;

struct MapTile {
  int16_t terrainCode = 0;        // building exits, or 0 / 256 / 512
  uint8_t effectLevel = 0;        // low 4 bits smoke/fire level, 0x10 fire, 0x20, 0x40
  std::array<uint8_t, 16> subCellHeight{};
  uint16_t soldierMask1 = 0;
  uint16_t soldierMask2 = 0;
  uint16_t vehicleMask = 0;
  uint16_t sideMask = 0;
  uint16_t nearSolidMask = 0;
  uint16_t buildingPartMask = 0;
  uint8_t topHeight = 0;
  std::array<int16_t, 16> subCellElement{};
  int32_t featureValue = 0;
  uint8_t markerFlag = 0;
  uint8_t difficult = 0;  // 1 when at least 2 sub-cells are mined
  std::array<int32_t, 5> moveCostAverage{};
  int32_t blockingAverage = 0;
  std::array<uint8_t, 5> moveBlockedDirs{};
  uint8_t fireBlockedDirs = 0;
  std::array<int32_t, 3> coverByClass{};
  std::array<int32_t, 3> protectionByClass{};
  int32_t tileBuildingHeight = 0;
  int32_t valueSumA = 0;
  int32_t valueSumB = 0;
};

struct Megatile {
  std::array<int16_t, 2> threat{};
  std::array<uint8_t, 2> fireDirections{};
  std::array<uint8_t, 2> controlFlag{};
  std::array<int16_t, 2> count{};
  std::array<uint8_t, 2> refreshed{};
};

// The map header, globals of the battle data model.
struct MapHeader {
  int16_t elementCount = 0;
  int16_t rows = 0;
  int16_t columns = 0;
  int16_t megatileCount = 0;  // tile count / 9
  int16_t tileCount = 0;
};

struct MapSummary {
  std::string name;  // at most 49 characters
  int16_t columns = 0;
  int16_t rows = 0;
  int32_t value5 = 0;
  uint8_t value6 = 0;
};

extern MapHeader Map;
extern std::vector<MapTile> MapTiles;
// Holds an entry for every index the block formula reaches (also on maps
// whose sides are not multiples of 3); Map.megatileCount stays tile count / 9.
extern std::vector<Megatile> Megatiles;

// Terrain tables, filled once by InitTerrainData.
struct CellRing {
  int16_t count = 0;
  std::array<std::array<int16_t, 2>, 24> offsets{};
};
extern std::array<CellRing, 4> CellRingOffsets;
extern std::array<uint16_t, 16> SubCellNeighbourMasks;
extern std::array<uint8_t, 2> SideEdgeDirection;
extern int16_t FoxholeElement, GunPitElement, OldFoxholeElement, OldGunPitElement;

// A terrain-damage record (kept by the battle's change hooks). The same
// table is the battle view's list of pending hits: once its due time has
// come the view shows the hit (strength as the hit type, result kind as the
// mark kind, spread A as its no-mark flag, value as its sound flag) and
// frees the record.
struct TerrainChange {
  int16_t tile = -1;  // -1 free
  uint8_t subCell = 255;
  int32_t strength = -1;
  uint8_t resultKind = 0;
  uint8_t spreadA = 0;
  uint8_t spreadB = 0;
  uint8_t crush = 0;
  int32_t dueTime = 0;
  uint8_t value = 0;
};
inline constexpr int kTerrainChangeRoom = 300;
extern std::vector<TerrainChange> TerrainChanges;  // room for 300
extern int16_t TerrainChangeCount;
// Frees a record and keeps the count one past the last record in use.
void FreeTerrainChange(size_t index);

// A timed smoke or fire effect on a tile (the weapon rules keep the pool).
struct MapEffect {
  int16_t tile = -1;
  uint8_t subCell = 255;
  uint8_t strength = 0;  // 0 free
  uint8_t initialStrength = 0;
  int32_t spread = -1;
  uint8_t extra = 0;
  uint8_t fire = 0;
  int32_t remaining = 0;
  int32_t total = 0;
};
inline constexpr int kMapEffectSlots = 500;
extern std::vector<MapEffect> MapEffectPool;  // 500 slots
extern int16_t MapEffectCount;
void ClearMapEffect(int slot);

int InitTerrainData();
// The fixed tables of InitTerrainData alone (cell rings and sub-cell
// neighbour masks), for a battle set up without the start-up's data load.
void FillTerrainTables();
int ReadMapSummary(std::string_view path, MapSummary& summary);
// The same over a map text file's bytes: 1, or -1 (summary untouched) when
// its first line is not the map version.
int ParseMapSummary(std::span<const uint8_t> bytes, MapSummary& summary);
int LoadMapTextFile(std::string_view path);
void DeriveTileData(int tile, int rebuildMasks, int notifyGrid);
// Receives the map file's path in `path` (sized by the string, not by a
// caller's buffer).
void LoadBattleMapControl(Operation* operation, std::string& path);
void SettleMapControl(Operation* operation);
void MarkControlSquare(uint8_t* grid, int column, int row, int columns, int rows, int value);

// The parts of the two control exchanges that do not touch the operation:
// setting every megatile's control from the battle's 25 x 25 grid (byte
// c x 25 + r: 0 side 0, 1 side 1, else both), and settling the map after a
// battle with `endCode`, writing the result into the grid (2 for contested
// blocks and for blocks beyond the map).
using VictoryLocationTest = bool (*)(int megatile, void* context);
void SetControlFromBattleGrid(const uint8_t* grid);
// A map's base name is used in file paths: letters, digits, blanks, '_' and
// '-' only, and not empty.
bool IsPlainMapName(std::string_view name);
// Loads the named map from the maps folder ("<maps folder><name>.txt", the
// path left in `path`) and sets the megatiles' control from `grid`. A name
// that is not plain is reported (28705 with the path) like a damaged map.
int LoadBattleMapWithControl(std::string_view mapName, const uint8_t* grid, std::string& path);
void SettleControlGrid(int endCode, VictoryLocationTest isVictoryLocation, void* context, uint8_t* grid);

// The map text parsed without touching the globals: the loader and the fuzz
// target share it. On failure `error` is the message id (0 on success).
struct ParsedMap {
  int16_t columns = 0;
  int16_t rows = 0;
  std::vector<MapTile> tiles;
};
bool ParseMapText(std::string_view text, int elementCount, ParsedMap& map, int& error);
// Installs a parsed map as the battle map and derives every tile.
void InstallMap(ParsedMap&& map);
// Frees the tile and megatile arrays.
void FreeMapArrays();

// The building exit code of a tile (its terrainCode), also setting its
// tileBuildingHeight.
int16_t BuildingExitCode(int tile);
// The megatile index of a tile, or -1 off the map.
int MegatileOfTile(int tile);

}  // namespace hf4
