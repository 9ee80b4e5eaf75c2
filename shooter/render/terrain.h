// The mission's terrain: a 1024 x 1024 landscape that wraps at its edges,
// described by a terrain definition (".trn") that names its maps. The load
// reads the definition and the maps, turns them into the height and colour
// level chains and the packed detail tiles, and keeps one CRC per map so
// the game server can check every client plays on the same terrain. The
// queries (heights, traces, line of sight, slope, fog) read what the load
// built.
#pragma once

#include <cstdint>

#include "shooter/system/math.h"

namespace ks2 {

struct MissionHeader;

inline constexpr int kTerrainSide = 1024;
inline constexpr int kTerrainCells = kTerrainSide * kTerrainSide;
inline constexpr int kTerrainLevels = 10;  // height and colour levels 0..9
inline constexpr int kSkySide = 512;
inline constexpr int kSkyLevels = 9;
inline constexpr int kWaterSide = 256;
inline constexpr int kWaterLevels = 8;
inline constexpr int kDetailLevels = 7;  // tile sides 1, 2, 4 ... 64
inline constexpr int kDetailSide = 64;
inline constexpr int kMapNameSize = 16;   // a map's file name with its extension and terminator
inline constexpr int kCharNameSize = 20;  // the character table's
// The highest fog level: fog reaches 2^(level + 16) units and the fog layer
// shifts distances right by level + 8, so more would shift past 31 bits.
inline constexpr int32_t kFogLevelMax = 14;

// The definition after its defaults; names carry their extensions.
struct TerrainDef {
  char terrainName[80];
  char terrainCreator[32];
  uint32_t mapFlags;  // bit 0 a sky map, bit 1 a water map was loaded
  char colorMap[kMapNameSize];
  char elevMap[kMapNameSize];
  char detailMap[kMapNameSize];
  char detailColor[kMapNameSize];
  char detailElev[kMapNameSize];
  char skyMap[kMapNameSize];
  char skyPalette[kMapNameSize];
  char waterMap[kMapNameSize];
  char charData[kCharNameSize];
  int32_t heightScale;
  int32_t skyHeight;
  int32_t sunSlope;
  int32_t waterHeight;   // 16.16 units, 0 no water
  int32_t waterOpacity;  // 16.16
  int32_t filter[3];     // red, green, blue; 128 neutral
  int32_t saturation;
  int32_t gamma;
  int32_t horizon;       // 16.16
  int32_t turbidity[3];
  int32_t fogLevel;      // 0 no fog, else 1..14
  uint32_t fogColor;
  // Names that could not be taken (too long for their field or not a plain
  // file name), one bit per name in the order above (bit 0 color_map ...
  // bit 8 char_data); such a map is refused with its own error text.
  uint32_t refusedNames;
};
inline constexpr uint32_t kTerrainHasSky = 0x1, kTerrainHasWater = 0x2;
enum TerrainName : uint32_t {
  kNameColor = 0x1, kNameElev = 0x2, kNameDetail = 0x4, kNameDetailColor = 0x8, kNameDetailElev = 0x10,
  kNameSky = 0x20, kNameSkyPalette = 0x40, kNameWater = 0x80, kNameCharData = 0x100,
};

// One line of the character table, re-indexed by class ordinal at load.
struct TerrainCharacter {
  char code[16];
  int32_t kind;   // material kind (0 none, 1 dirt, 2 grass, ... see terrain.cpp)
  int32_t value;  // the line's second number x 256; nothing reads it
};

// The eight map CRCs in the order the client sends them to the server.
struct TerrainCrcSet {
  uint32_t colour, height, character, detailColour, detailElev, water, sky, skyGradient;
};

// The water's hardware texture: 256 x 256 palette indices and their colours.
struct WaterTexture {
  const uint8_t* pixels;
  uint32_t colour;
  uint8_t log2Width, log2Height;
  uint8_t zero[2];
  uint32_t format;  // 521
  uint8_t reserved[8];
  uint8_t palette[768];  // red, green, blue of each entry
};

// Every buffer and table the load fills.
struct TerrainState {
  uint16_t* height[kTerrainLevels];  // level k: (1024 >> k)^2 stored heights
  uint32_t* colour[kTerrainLevels];  // level k: (1024 >> k)^2 colours with luminance
  uint8_t* charMap;                  // class ordinals after the load
  uint8_t* sky[kSkyLevels];
  uint8_t* water[kWaterLevels];
  int32_t classCount;
  uint8_t ordinal[256];    // class value -> ordinal
  int32_t histogram[256];  // cells of each class value
  uint32_t* detailColour[kDetailLevels];  // level k: N x 4^k, premultiplied at level 6
  uint8_t* detailAlpha[kDetailLevels];
  uint8_t* detailElev[kDetailLevels];
  uint32_t skyGradient[256];
  uint32_t cloudColour;
  uint32_t waterPalette[256];
  uint32_t waterColour;
  TerrainCharacter characters[256];
  TerrainCrcSet crc;
  WaterTexture waterTexture;
};

// What the mission header asks of the terrain: used only when both names
// are non-empty.
struct TerrainRequest {
  char skyGradient[16];
  char skyMap[16];
  int32_t skyHeight;
  int32_t horizon;
  uint8_t gamma, saturation, red, green, blue;
};

extern TerrainDef terrain_Def;
extern TerrainState terrain_State;

// Where the load's error texts go: `app_ProgramError` in the program; tests
// put a recorder here.
extern void (*terrain_ReportError)(const char* text);

// Loads the named terrain (its extension replaced by "trn"). waterOverride
// with bit 31 set replaces water_height by its low 31 bits. 1 when the
// buffers hold the new terrain; 0 after an error was reported.
int terrain_Load(const char* name, int32_t waterOverride, int32_t unused, const TerrainRequest* request);
// The Game Loop's load: the request built from the mission header, and the
// colour correction applied after it.
int terrain_LoadMission(const MissionHeader& header, int32_t waterOverride, int altColours);
TerrainRequest terrain_RequestFromHeader(const MissionHeader& header);
void terrain_SetDefaults(TerrainDef* def);
// 1 on success or when the file does not exist (the defaults stay), 0 when
// the definition reader fails.
int terrain_ReadDef(const char* name, TerrainDef* def);
// 1, or 0 when the reader fails; a missing file leaves the table cleared.
int terrain_ReadCharacters(const char* name);
int32_t terrain_MaterialKind(const char* code);
void terrain_ApplyColorCorrection();
void terrain_SetupWaterTexture();
void terrain_Free();
// The mission's replacements; the level is clamped to 0..kFogLevelMax.
void terrain_SetFogLevel(int32_t level);
void terrain_SetFogColour(uint32_t colour);
// 1 while a terrain is loaded.
int terrain_IsLoaded();

// ---- Levels and detail tiles (terrain_levels.cpp) ----
void terrain_SmoothHeights(const uint8_t* source, uint16_t* destination);
void terrain_DarkenUnderwater(uint32_t* colours, const uint16_t* heights, int32_t waterHeight, int32_t count);
uint32_t terrain_WithLuminance(uint32_t colour);
// 1, or 0 when a detail level cannot be had.
int terrain_NumberClasses();
void terrain_PremultiplyDetail();
void terrain_BuildDetailMips();
void terrain_BuildLevels();
void terrain_HalveLevel(const uint32_t* colourSource, uint32_t* colourDestination, const uint16_t* heightSource,
                        uint16_t* heightDestination, int n);
void terrain_HalveByteMap(const uint8_t* source, uint8_t* destination, int size);

// ---- Queries (terrain_query.cpp); 0 when no terrain is loaded ----
int32_t terrain_GetHeight(int32_t x, int32_t y);
int32_t terrain_GetReliefHeight(int32_t x, int32_t y);
int32_t terrain_TraceRay(const Vec3& start, const Vec3& step, int32_t length);
int32_t terrain_TraceRayRelief(const Vec3& start, const Vec3& step, int32_t length);
int terrain_LineOfSight(const Vec3& a, const Vec3& b);
void terrain_GetSlope(int32_t x, int32_t y, int32_t* slopeX, int32_t* slopeY);
void terrain_GetFog(int32_t* level, uint32_t* colour);

}  // namespace ks2
