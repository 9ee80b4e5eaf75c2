/*
 * Reads a mission file whole into memory, decodes it field by field through a ByteReader and fills
 * the world tables from it. A load runs in a fixed order: world and mission are reset, everything
 * up to the script is parsed into locals, mission_Data is assigned, the records are checked
 * against its paths and placed, and script_Read gets the remaining bytes. A failure while parsing
 * therefore leaves the reset state rather than half a mission. The header probes and the
 * spawn-point reader share the same parsing helpers but do not touch mission_Data or the world
 * tables.
 */
#include "shooter/world/mission.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

#include "platform/core/bytes.h"
#include "shooter/system/app.h"
#include "shooter/system/file.h"
#include "shooter/world/script.h"
#include "shooter/world/world.h"

namespace ks2 {

using plat::ByteReader;

// ValidateRecord looks paths up here, so a load has to assign this before it checks and places any
// object.
MissionData mission_Data{};

namespace {

// Item ids whose start-node byte is a marker key, not a path node.
constexpr int32_t kKeyedMarkerA = 6013;
constexpr int32_t kKeyedMarkerB = 6088;
// The map position handed out by mission_ReadSpawnPoints comes from a marker with this item id.
constexpr int32_t kStartMarker = 6038;
// A mission file is far below this; anything larger is not one.
constexpr size_t kMaxMissionFile = 64u << 20;

// Chooses the family of file calls. Open, read and close must all come from the same one, which is
// why ReadWhole takes the choice once and keeps it.
enum class Access { Layer, Disk };

// The whole file, or false when it cannot be opened.
bool ReadWhole(const char* path, Access access, std::vector<uint8_t>* out) {
  // Cleared before anything can fail, so a caller's old bytes never survive a failed read.
  out->clear();
  if (!path) return false;
  const bool disk = access == Access::Disk;
  if ((disk ? file_OpenDisk(path) : file_OpenEx(path)) < 0) return false;
  uint8_t chunk[65536];
  for (;;) {
    const int32_t n = disk ? file_ReadDisk(chunk, sizeof chunk) : file_Read(chunk, sizeof chunk);
    if (n <= 0) break;
    out->insert(out->end(), chunk, chunk + n);
    // A chunk that comes back short is taken as the end of the file. A file of exactly 65536 bytes
    // needs a second read, which returns nothing and ends the loop above. The size test stops an
    // oversized file within one chunk of the limit; the return value then rejects it, after the
    // file has been closed.
    if (out->size() > kMaxMissionFile || n < static_cast<int32_t>(sizeof chunk)) break;
  }
  if (disk) file_CloseDisk(); else file_Close();
  return out->size() <= kMaxMissionFile;
}

// Takes `field` bytes from the reader but keeps at most capacity - 1 of them, and the zero fill
// supplies the terminator. A 16-byte field read into 17 characters keeps all 16; read into the 16
// characters of a MissionName it keeps 15.
void Text(ByteReader& r, char* out, size_t field, size_t capacity) {
  std::memset(out, 0, capacity);
  const auto bytes = r.Span(field);
  const size_t n = bytes.size() < capacity - 1 ? bytes.size() : capacity - 1;
  if (n) std::memcpy(out, bytes.data(), n);
}

// Reads the 520-byte header; false when it is short or not a mission header
// of at least version 15.
bool ParseHeader(ByteReader& r, MissionHeader* h) {
  *h = MissionHeader{};
  // The seeks below are relative to this, so the header need not start at the reader's first byte.
  const size_t start = r.pos();
  if (r.remaining() < static_cast<size_t>(kMissionHeaderSize)) return false;
  r.Bytes(h->magic, 3);
  h->version = r.u8();
  Text(r, h->title, 64, sizeof h->title);
  Text(r, h->terrainName, 16, sizeof h->terrainName);
  Text(r, h->dialogueName, 16, sizeof h->dialogueName);
  Text(r, h->stringTable, 16, sizeof h->stringTable);
  h->colourScheme = r.i32();
  h->flags = r.u32();
  h->campaignMask = r.i32();
  r.Skip(4);
  h->fireMissions = r.i32();
  h->waterLevel = r.i32();
  h->fogLevel = r.i32();
  h->fogColour = r.u32();
  r.Bytes(h->loadout, 4);
  h->itemCount = r.i32();
  h->decorationCount = r.i32();
  h->markerCount = r.i32();
  h->organicCount = r.i32();
  h->debugBound = r.i32();
  h->precipitation = r.i32();
  r.Bytes(h->winConditions, 4);
  r.Bytes(h->loseConditions, 4);
  Text(r, h->skyMap, 16, sizeof h->skyMap);
  Text(r, h->skyGradient, 16, sizeof h->skyGradient);
  h->terrainValue1236 = r.i32();
  h->terrainValueOne = r.i32();
  r.Bytes(h->colourTable, 5);
  // Padding: the five table bytes end at offset 229, and the wind fields start at 232.
  r.Skip(3);
  h->windSpeed = r.i32();
  h->windDirection = r.i32();
  // The fields read so far end at offset 240; the 24 bytes up to the briefing are passed over. The
  // briefing's 256 bytes then end exactly at 520.
  r.Seek(start + 264);
  Text(r, h->briefing, 256, sizeof h->briefing);
  r.Seek(start + kMissionHeaderSize);
  return r.ok() && std::memcmp(h->magic, "BMS", 3) == 0 && h->version >= kMissionVersion;
}

// Decodes one 96-byte record without checking the length, so callers compare remaining() with the
// record size first. The closing seek leaves the reader at the next record, whatever was read in
// between.
MissionRecord ParseRecord(ByteReader& r) {
  const size_t start = r.pos();
  MissionRecord m{};
  m.itemId = r.i32();
  m.nameNumber = r.i32();
  m.serial = r.i32();
  m.placement = r.u32();
  m.x = r.i32();
  m.y = r.i32();
  m.z = r.i32();
  m.radius = r.i32();
  m.accuracy = r.i32();
  m.aggression = r.i32();
  m.extraPercent = r.i32();
  m.nearRange = r.i32();
  m.holdRange = r.i32();
  m.heading = r.i16();
  m.pitch = r.i16();
  m.viewCone = r.i16();
  m.moveTime = r.i16();
  m.holdTime = r.i16();
  m.pause = r.i16();
  m.giveUpTime = r.i16();
  m.alert = r.i8();
  m.team = r.i8();
  m.mostPlayers = r.i8();
  m.fewestPlayers = r.i8();
  m.loadout = r.i8();
  m.missionOrder = r.i8();
  m.group = r.i8();
  m.path = r.i8();
  m.node = r.i8();
  m.detour = r.i8();
  m.spawnNumber = r.i8();
  // The byte-sized fields end at offset 77; the seven bytes up to 84 are not used.
  r.Seek(start + 84);
  m.blindFireTime = r.i32();
  m.waypointNumber = r.i32();
  r.Seek(start + kMissionRecordSize);
  return m;
}

// Pairs a world table with the word the overflow message uses for it. The order of the array below
// must match the counts in FileCount, since one index serves both.
struct TableSpec {
  WorldTable table;
  const char* noun;
};
// File order of the four object tables.
constexpr TableSpec kFileTables[4] = {
    {kItems, "items"}, {kDecorations, "decorations"}, {kMarkers, "markers"}, {kOrganics, "organics"}};

// The count as the file states it, which may be negative or above the table's size; callers have
// to bound it.
int32_t FileCount(const MissionHeader& h, int i) {
  const int32_t counts[4] = {h.itemCount, h.decorationCount, h.markerCount, h.organicCount};
  return counts[i];
}

// A path whose node count or node indexes do not fit the tables is no path.
void ValidatePath(MissionPath* p, int32_t markerCount) {
  // Only the first nodeCount entries are checked, so later code must not read nodes beyond that
  // count.
  bool sound = p->nodeCount >= 0 && p->nodeCount <= kMissionPathNodes;
  for (int32_t i = 0; sound && i < p->nodeCount; ++i)
    sound = p->nodes[i] >= 0 && p->nodes[i] < markerCount;
  if (!sound) p->nodeCount = 0;
}

// Group, path and start node are used as indexes later: a value out of range
// counts as none. The start-node byte of the keyed markers is their key.
void ValidateRecord(MissionRecord* m) {
  // Number 0 stands for no group, and below likewise for no path.
  if (m->group < 0 || m->group >= kMissionGroups) m->group = 0;
  // A path number is a signed byte: every value from 0 up has a path.
  static_assert(std::numeric_limits<decltype(MissionRecord::path)>::max() < kMissionPaths);
  if (m->path < 0) m->path = 0;
  // Their node byte is a key, so it must not be measured against a path's node count, which could
  // wipe it.
  if (m->itemId == kKeyedMarkerA || m->itemId == kKeyedMarkerB) return;
  if (m->path != 0) {
    const MissionPath& p = mission_Data.paths[m->path];
    // A path emptied by ValidatePath has a count of 0, so every node fails here and the record
    // loses its path as well.
    if (m->node < 0 || m->node >= p.nodeCount) {
      m->path = 0;
      m->node = 0;
    }
  }
}

// Stricter than ParseHeader: the version must equal kMissionVersion, where ParseHeader also takes
// later ones. On failure the caller's header is left zeroed, not half filled.
int ReadHeaderProbe(const char* path, MissionHeader* header, Access access) {
  std::vector<uint8_t> bytes;
  *header = MissionHeader{};
  if (!ReadWhole(path, access, &bytes)) return 0;
  ByteReader r(bytes);
  if (!ParseHeader(r, header) || header->version != kMissionVersion) {
    *header = MissionHeader{};
    return 0;
  }
  return 1;
}

}  // namespace

void mission_Reset() {
  mission_Data = MissionData{};
  std::snprintf(mission_Data.header.title, sizeof mission_Data.header.title, "%s", "No Name Loaded");
}

// Returns 0 on failure, otherwise what script_Read answers. The old world is gone even when the
// new file cannot be read. The script comes last, so if it fails the objects and mission_Data are
// already in place.
int mission_Load(const char* path, const TexttoolTable* weaponStrings, int fromDisk) {
  world_Reset();
  mission_Reset();
  std::vector<uint8_t> bytes;
  if (!ReadWhole(path, fromDisk ? Access::Disk : Access::Layer, &bytes)) return 0;
  ByteReader r(bytes);
  MissionHeader header;
  if (!ParseHeader(r, &header)) return 0;

  // How many records of each table are kept, as against how many the file holds. With a limit of
  // 100 and a count of 130 the message appears, 100 are stored and the other 30 are only skipped.
  int32_t stored[4];
  for (int i = 0; i < 4; ++i) {
    const int32_t count = FileCount(header, i);
    const int32_t limit = kTableSize[kFileTables[i].table];
    if (count > limit) {
      char text[96];
      std::snprintf(text, sizeof text, "Too many %s %i (max is %i)", kFileTables[i].noun, count, limit);
      app_MessageBox("Error", text);
    }
    stored[i] = count < 0 ? 0 : (count > limit ? limit : count);
  }

  // Every part is read before anything is placed: the checks of an object's
  // path need the paths, which follow the objects in the file.
  std::vector<MissionRecord> records[4];
  for (int i = 0; i < 4; ++i) {
    const int32_t count = FileCount(header, i) < 0 ? 0 : FileCount(header, i);
    // Multiplied in 64 bits because a large count times 96 overflows 32. Checking before the reads
    // keeps a false count from running past the end of the data.
    if (static_cast<uint64_t>(count) * kMissionRecordSize > r.remaining()) return 0;
    records[i].reserve(stored[i]);
    for (int32_t k = 0; k < count; ++k) {
      if (k < stored[i]) records[i].push_back(ParseRecord(r));
      else r.Skip(kMissionRecordSize);  // beyond the table: skipped, the position kept
    }
  }
  MissionData data{};
  data.header = header;
  for (MissionPath& p : data.paths) {
    p.flags = r.u32();
    p.nodeCount = r.i32();
    for (int32_t& node : p.nodes) node = r.i32();
    // Index 2 is the marker table in file order. Nodes are held to the markers stored, not to the
    // larger count the file may claim.
    ValidatePath(&p, stored[2]);
    // Done after the check, so a path just emptied does not gain the flag.
    if (p.nodeCount == 1) p.flags |= kPathOneNode;
  }
  for (auto& group : data.groups) r.Bytes(group, sizeof group);
  for (MissionName& n : data.names) {
    n.number = r.i32();
    Text(r, n.name, 16, sizeof n.name);
  }
  // script_Read is given the bytes from here, with the three counts in front; they are read below
  // only to check the size.
  const size_t scriptStart = r.pos();
  const int32_t events = r.i32(), triggers = r.i32(), actions = r.i32();
  if (r.failed() || events < 0 || triggers < 0 || actions < 0) return 0;
  // An event takes 24 bytes, a trigger and an action 32 each: 2 events, 3 triggers and 4 actions
  // need 48 + 96 + 128 = 272 bytes after the counts.
  const uint64_t scriptBody =
      static_cast<uint64_t>(events) * 24 + static_cast<uint64_t>(triggers) * 32 + static_cast<uint64_t>(actions) * 32;
  if (scriptBody > r.remaining()) return 0;

  std::snprintf(data.fileName, sizeof data.fileName, "%s", path);
  // Must come before the placing loop, because ValidateRecord takes its paths from mission_Data.
  mission_Data = data;
  world_Setup.missionFlags = header.flags;
  world_Setup.colourScheme = header.colourScheme;  // the model cache's colour scheme
  for (int i = 0; i < 4; ++i) {
    const WorldTable t = kFileTables[i].table;
    for (int32_t k = 0; k < stored[i]; ++k) {
      ValidateRecord(&records[i][k]);
      dcb_InitFromRecord(world_Table(t) + k, records[i][k], weaponStrings);
    }
    world_Tables.count[t] = stored[i];
  }
  if (world_Services.modelSetScheme) world_Services.modelSetScheme(header.colourScheme);
  return script_Read(std::span<const uint8_t>(bytes).subspan(scriptStart));
}

// Switches the disk preference off for this one read and puts the caller's setting back, whether
// or not the probe succeeds.
int mission_ReadHeader(const char* path, MissionHeader* header) {
  const int previous = file_SetPreferDisk(0);
  const int ok = ReadHeaderProbe(path, header, Access::Layer);
  file_SetPreferDisk(previous);
  return ok;
}

// `out` needs room for 520 bytes and is left alone on failure. Unlike the probes that fill a
// MissionHeader, this also passes versions above 15.
int mission_ReadHeaderBytes(const char* path, int fromDisk, uint8_t* out) {
  std::vector<uint8_t> bytes;
  MissionHeader header;
  if (!ReadWhole(path, fromDisk ? Access::Disk : Access::Layer, &bytes)) return 0;
  ByteReader r(bytes);
  if (!ParseHeader(r, &header)) return 0;
  std::memcpy(out, bytes.data(), static_cast<size_t>(kMissionHeaderSize));
  return 1;
}

int mission_ReadHeaderFromDisk(const char* path, MissionHeader* header) {
  return ReadHeaderProbe(path, header, Access::Disk);
}

// Returns the number of entries listed. A null `out` lists nothing but still looks for the start
// marker, and startX and startY stay untouched when there is none. If several start markers exist,
// the last one counts.
int mission_ReadSpawnPoints(const char* path, int32_t (*out)[4], int maximum, int32_t* startX,
                            int32_t* startY, int fromDisk) {
  std::vector<uint8_t> bytes;
  if (!ReadWhole(path, fromDisk ? Access::Disk : Access::Layer, &bytes)) return 0;
  ByteReader r(bytes);
  MissionHeader header;
  if (!ParseHeader(r, &header)) return 0;
  int listed = 0;
  int32_t sx = 0, sy = 0;
  bool haveStart = false;
  for (int i = 0; i < 4; ++i) {
    const int32_t count = FileCount(header, i);
    // Table limits do not apply here, since nothing is stored; a file that ends early just ends
    // the listing.
    for (int32_t k = 0; k < count && r.remaining() >= static_cast<size_t>(kMissionRecordSize); ++k) {
      const MissionRecord m = ParseRecord(r);
      if (m.spawnNumber != 0 && !(m.placement & 0x50) && listed < maximum && out) {
        out[listed][0] = m.spawnNumber;
        out[listed][1] = m.x;
        out[listed][2] = m.y;
        out[listed][3] = m.team;
        ++listed;
      }
      if (kFileTables[i].table == kMarkers && m.itemId == kStartMarker) {
        sx = m.x;
        sy = m.y;
        haveStart = true;
      }
    }
  }
  for (int i = 0; i < listed; ++i) {
    // Four world units make one map pixel, with the origin at pixel 512 and y turned over. A
    // position of 100 units on both axes is 6553600, which shifts down to 25 and gives x 537 and y
    // 487.
    out[i][1] = (out[i][1] >> 18) + 512;
    out[i][2] = 512 - (out[i][2] >> 18);
  }
  if (haveStart) {
    if (startX) *startX = (sx >> 18) + 512;
    if (startY) *startY = 512 - (sy >> 18);
  }
  return listed;
}

// Points into mission_Data, so the contents change with the next load or reset.
const MissionHeader* mission_GetHeader() { return &mission_Data.header; }

bool mission_ParseHeader(const uint8_t* bytes, size_t size, MissionHeader* header) {
  ByteReader r(bytes, size);
  return ParseHeader(r, header);
}
const char* mission_FileName() { return mission_Data.fileName; }

}  // namespace ks2
