// Mission files (".BMS"): a 520-byte header, the object records of the four
// mission tables, 128 waypoint paths, 64 groups, 32 names and the script.
// The full reader fills the world tables; the header probes serve the mission
// lists; the spawn-point reader serves the network set-up screens.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ks2 {

struct TexttoolTable;

inline constexpr int kMissionHeaderSize = 520;
inline constexpr int kMissionRecordSize = 96;
inline constexpr int kMissionPaths = 128;
inline constexpr int kMissionPathNodes = 32;
inline constexpr int kMissionGroups = 64;
inline constexpr int kMissionGroupSize = 32;
inline constexpr int kMissionNames = 32;
inline constexpr int kMissionVersion = 15;

// The header as the program reads it; names are kept zero-terminated.
struct MissionHeader {
  char magic[3];
  uint8_t version;
  char title[64];
  char terrainName[17];
  char dialogueName[17];
  char stringTable[17];
  int32_t colourScheme;
  uint32_t flags;
  int32_t campaignMask;
  int32_t fireMissions;
  int32_t waterLevel;
  int32_t fogLevel;
  uint32_t fogColour;
  uint8_t loadout[4];
  int32_t itemCount, decorationCount, markerCount, organicCount;
  int32_t debugBound;
  int32_t precipitation;
  uint8_t winConditions[4];
  uint8_t loseConditions[4];
  char skyMap[17];
  char skyGradient[17];
  int32_t terrainValue1236;
  int32_t terrainValueOne;
  uint8_t colourTable[5];
  int32_t windSpeed;
  int32_t windDirection;
  char briefing[257];
};

struct MissionPath {
  uint32_t flags;  // bit 0: one node; bit 1: the route sent to team 1
  int32_t nodeCount;
  int32_t nodes[kMissionPathNodes];  // marker table indexes
};
inline constexpr uint32_t kPathOneNode = 0x1;

struct MissionName {
  int32_t number;
  char name[16];
};

// The loaded mission beside the world tables.
struct MissionData {
  MissionHeader header;
  MissionPath paths[kMissionPaths];
  uint8_t groups[kMissionGroups][kMissionGroupSize];
  MissionName names[kMissionNames];
  char fileName[32];  // the mission file's name, for the dialogue loader
};
extern MissionData mission_Data;

// Clears the header (titled "No Name Loaded"), the paths, groups and names.
void mission_Reset();
int mission_Load(const char* path, const TexttoolTable* weaponStrings, int fromDisk);
int mission_ReadHeader(const char* path, MissionHeader* header);
int mission_ReadHeaderFromDisk(const char* path, MissionHeader* header);
// Up to `maximum` entries of {spawn number, x, y, team}, in map pixels.
// The header record's 520 bytes as the file holds them (the server's
// message 3); 0 when the file cannot be read or holds no header.
int mission_ReadHeaderBytes(const char* path, int fromDisk, uint8_t* out);
// `fromDisk`: the loose file rather than the file layer's.
int mission_ReadSpawnPoints(const char* path, int32_t (*out)[4], int maximum, int32_t* startX,
                            int32_t* startY, int fromDisk = 0);
const MissionHeader* mission_GetHeader();
// The 520-byte header record from bytes (the server's message 3): false when
// the bytes are short or not a header of this version's family.
bool mission_ParseHeader(const uint8_t* bytes, size_t size, MissionHeader* header);
const char* mission_FileName();

}  // namespace ks2
