// The campaign's start-up data, the map index and the battle data files.
#include "wargame/campaign/campaign_data.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/game_files.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/shell_links.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/combat/combat_log.h"
#include "wargame/combat/roster_hooks.h"
#include "wargame/campaign/aftermath.h"
#include "wargame/campaign/battle_groups.h"
#include "wargame/campaign/battle_prep.h"
#include "wargame/campaign/force_pools.h"
#include "wargame/shell/dialogs.h"
#include "wargame/shell/folders.h"

namespace hf4 {

const std::array<int32_t, 4> ResupplyAmmoTable = {39, 77, 103, 128};

namespace {

// Set only after every load step has succeeded; freeing the data or replacing the steps clears it,
// so the next LoadCampaignData does the work again.
bool g_loaded = false;

int MapIndexStep() { return LoadMapIndex(); }
int BattleGroupStep() { return LoadBattleGroupDefs() ? 1 : -1; }
// The definitions' pool rows are checked once the pools are in.
int ForcePoolStep() {
  if (!LoadForcePools()) return -1;
  if (BattleGroupPoolsValid(BattleGroupDefs)) return 1;
  // A bad pool row is a fault of the definitions, not of the pools, so the message names the
  // battle group file.
  ReportCampaignDatabase(BaseDataPath("BGroups.adb"));
  return -1;
}

// Order matters here: ForcePoolStep checks BattleGroupDefs, so BattleGroupStep has to come before
// it.
constexpr CampaignLoadStep kDefaultSteps[] = {&InitTerrainData,   &LoadWeaponTypes, &LoadSoldierTypes,
                                              &LoadVehicleTypes,  &SetUpTeamTables, &MapIndexStep,
                                              &BattleGroupStep,   &ForcePoolStep};
std::vector<CampaignLoadStep> g_steps(std::begin(kDefaultSteps), std::end(kDefaultSteps));

// An index outside the map table gives an empty name. The length is bounded by the array, so a
// name without a terminator cannot run past its end.
std::string MapName(int map) {
  if (map < 0 || map >= kOperationMaps) return {};
  const auto& entry = OperationMapNames[size_t(map)];
  return std::string(entry.data(), strnlen(entry.data(), entry.size()));
}

// An unnamed map yields "?.btd", which leaves the warning in ReadBattleFile with a file name to
// show.
std::string BattleFilePath(int map) {
  const std::string name = MapName(map);
  return std::string(GetDataPath(1)) + (name.empty() ? "?" : name) + ".btd";
}

}  // namespace

std::string BaseDataPath(const char* name) { return std::string(GetDataPath(0)) + name; }

bool ReadCampaignDatabase(const std::string& path, std::vector<uint8_t>& bytes) {
  GameFile file;
  if (!file.Open(path, "rb")) return false;
  bytes.clear();
  uint8_t chunk[65536];
  for (;;) {
    const size_t got = file.Read(chunk, sizeof chunk);
    bytes.insert(bytes.end(), chunk, chunk + got);
    // A read shorter than the chunk marks the end of the file, so a file of an exact multiple of
    // 65536 bytes takes one more read that returns 0.
    if (got < sizeof chunk) break;
    // A packed table of 16 MiB never needs a file this large.
    if (bytes.size() > 2 * kMaxCampaignTableBytes) return false;
  }
  return true;
}

void ReportCampaignDatabase(const std::string& path) {
  COM_ReportError(FormatResPath(kMsgCampaignFileMissing, path));
}

bool UnpackCampaignTable(plat::ByteReader& r, int32_t count, int32_t packed, size_t recordSize,
                         std::vector<uint8_t>& records, size_t& wholeRecords) {
  // The signs are tested before the casts to size_t, where a negative number would turn into a
  // huge one. The size limit is checked before any memory is taken for the records.
  if (r.failed() || count < 0 || packed < 0 || size_t(count) * recordSize > kMaxCampaignTableBytes ||
      size_t(packed) > r.remaining())
    return false;
  const auto stream = r.Span(size_t(packed));
  records.assign(size_t(count) * recordSize, 0);
  // zlib wants somewhere to write even when there is no room at all.
  uint8_t spare = 0;
  // Holds the room available going in and the bytes actually written coming out. A stream that
  // unpacks to more than count records makes uncompress fail, and the table is refused.
  uLongf unpacked = static_cast<uLongf>(records.size());
  if (uncompress(records.empty() ? &spare : records.data(), &unpacked, stream.data(),
                 static_cast<uLong>(stream.size())) != Z_OK)
    return false;
  // A stream may unpack to less than was announced. With 3 records of 100 bytes and 250 bytes
  // unpacked, this gives 2; the third record is half filled, its rest still zero, and callers
  // should rely on the first 2 only.
  wholeRecords = unpacked / recordSize;
  return true;
}

// The parser runs only on a file that was read, and either failure ends in the same single report.
bool LoadCampaignDatabase(const char* name, bool (*parse)(std::span<const uint8_t> bytes)) {
  std::vector<uint8_t> bytes;
  const std::string path = BaseDataPath(name);
  if (ReadCampaignDatabase(path, bytes) && parse(bytes)) return true;
  ReportCampaignDatabase(path);
  return false;
}

void ParseMapIndex(std::span<const uint8_t> bytes) {
  plat::ByteReader r(bytes);
  for (auto& name : OperationMapNames) {
    name.fill(0);
    r.Bytes(name.data(), name.size());
    // The last byte is always made a terminator, so a name that fills its whole field loses its
    // final character.
    name[name.size() - 1] = 0;
  }
}

int LoadMapIndex() {
  const std::string path = std::string(GetDataPath(1)) + "Index.mpi";
  GameFile file;
  if (!file.Open(path, "rb")) {
    ReportCampaignDatabase(path);
    return -1;
  }
  std::vector<uint8_t> bytes(kMapIndexSize);
  // Cut to what was really read, so the parser sees the file's own bytes and not the zero padding
  // of the buffer.
  bytes.resize(file.Read(bytes.data(), bytes.size()));
  // Shorter than one name: every map would be unnamed, so the file is
  // reported as damaged. A longer short file still names its first maps.
  if (bytes.size() < OperationMapNames[0].size()) {
    ReportCampaignDatabase(path);
    return -1;
  }
  ParseMapIndex(bytes);
  return 1;
}

// Everything is parsed into a local record and copied only after all checks pass, so a failure
// leaves `data` as it was. The checks run left to right: the map name is tested before it is used
// to open a file, and a file shorter than kBattleFileSize is refused before parsing. Only the five
// members below are copied; the rest of `data` keeps its values.
bool ReadBattleFile(int map, BattleData& data) {
  const std::string path = BattleFilePath(map);
  GameFile file;
  std::vector<uint8_t> bytes(kBattleFileSize);
  BattleData read;
  const bool ok = IsPlainMapName(MapName(map)) && file.Open(path, "rb") &&
                  file.Read(bytes.data(), bytes.size()) == bytes.size() && ParseBattleFile(bytes, read) &&
                  BattleFileValuesValid(read);
  if (!ok) {
    ShowWarning(FormatResPath(kMsgCampaignFileMissing, path));
    return false;
  }
  data.value = read.value;
  data.map = read.map;
  data.locations = read.locations;
  data.mapName = read.mapName;
  data.briefing = read.briefing;
  return true;
}

void FillBattleBlock(Operation& op, const BattleData& read) {
  BattleData& battle = op.battle;
  battle.value = read.value;
  battle.map = read.map;
  battle.locations = read.locations;
  for (VictoryLocation& l : battle.locations) l.raw[28] = 0;
  battle.mapName = read.mapName;
  battle.briefing = read.briefing;
  // A default-built operation supplies the starting values of the air strike and artillery fields,
  // so these are stated in one place only.
  const Operation fresh;
  op.airStrikeReady = fresh.airStrikeReady;
  op.airStrikeTime = fresh.airStrikeTime;
  op.airStrikeTarget = fresh.airStrikeTarget;
  op.airStrikeHeading = fresh.airStrikeHeading;
  op.airStrikeAircraft = fresh.airStrikeAircraft;
  op.artilleryReady = fresh.artilleryReady;
  op.artilleryTime = fresh.artilleryTime;
  op.artilleryTarget = fresh.artilleryTarget;
  op.artilleryLastFire = fresh.artilleryLastFire;
  op.artilleryRounds = fresh.artilleryRounds;
}

// SetSupportTimers has to follow FillBattleBlock, which resets the same support fields and would
// wipe out its result. An unreadable battle file returns false with the operation unchanged; an
// unreadable map summary does not fail the load and leaves the summary already there.
bool LoadBattleBlock(Operation* operation, int map, int flags, int defender) {
  if (!operation) return false;
  BattleData read;
  if (!ReadBattleFile(map, read)) return false;
  FillBattleBlock(*operation, read);
  SetSupportTimers(operation, flags);
  // The map's own size; the rules read it as the operation's map columns
  // and rows.
  MapSummary summary;
  if (ReadMapSummary(std::string(GetDataPath(1)) + MapName(map) + ".txt", summary) == 1)
    operation->battle.summary = summary;
  operation->defender = static_cast<int8_t>(defender);
  return true;
}

// Ten locations of 32 bytes fill the 320-byte buffer, location 3 starting at byte 96. Byte 28
// stays as the file has it, unlike in FillBattleBlock. The buffer is not written when the file
// cannot be read.
bool ReadMapLocations(std::span<uint8_t, 320> buffer, int map) {
  BattleData read;
  if (!ReadBattleFile(map, read)) return false;
  for (size_t k = 0; k < read.locations.size(); ++k)
    std::memcpy(buffer.data() + k * 32, read.locations[k].raw.data(), 32);
  return true;
}

bool ReadMapSideText(std::span<char, 4096> buffer, int map, int side) {
  // Emptied first, so the caller has a valid empty string on every failure. A side other than 0 or
  // 1 fails before the file is opened and so gives no warning.
  buffer[0] = 0;
  BattleData read;
  if (side < 0 || side > 1 || !ReadBattleFile(map, read)) return false;
  const std::string& text = read.briefing[size_t(side)];
  // One byte is kept for the terminator: longer texts are cut to 4095 characters.
  const size_t n = std::min(text.size(), buffer.size() - 1);
  std::memcpy(buffer.data(), text.data(), n);
  buffer[n] = 0;
  return true;
}

bool IsVictoryLocationMegatile(int megatile, const Operation* operation) {
  return LocationIndexAtMegatile(megatile, operation) != kVictoryLocations;
}

// Each location with a value above 0 shares out 10 points whatever that value is: all to its
// holder, or 5 to each side when contested or unheld. Holders 0, 1 and 2 at three locations give
// 15 to 15. With `record` set, the owners and both sides' tally points are stored as well;
// otherwise the operation is only read.
void TallyVictoryLocations(Operation* operation, int record, int32_t& side0, int32_t& side1) {
  side0 = side1 = 0;
  if (!operation) return;
  Operation& op = *operation;
  const int map = op.battle.map;
  const int perRow = Map.columns / 3;
  for (int i = 0; i < kVictoryLocations; ++i) {
    const VictoryLocation& l = op.battle.locations[size_t(i)];
    if (l.value <= 0) continue;
    const int row = l.row & 0x7F;
    // A megatile is three map tiles wide and the table runs row by row: on a map of 75 columns a
    // row has 25 megatiles, so column 4, row 2 is 4 + 25 * 2 = 54. The mask above drops the row's
    // top bit, which would otherwise add 128 rows.
    const int m = l.column + perRow * row;
    int holder = 2;
    if (!Megatiles.empty()) {
      if (m >= 0 && m < static_cast<int>(Megatiles.size())) {
        const auto& flag = Megatiles[size_t(m)].controlFlag;
        // A side holds the megatile only when its flag alone is set; both flags or neither count
        // as 2, and so does a location off the map.
        holder = flag[0] && !flag[1] ? 0 : flag[1] && !flag[0] ? 1 : 2;
      }
    } else if (l.column < kControlGridSide && row < kControlGridSide) {
      // Without megatiles the control grid decides. It runs column by column, the other way round
      // from the megatiles: with 25 cells a side, column 4, row 2 is cell 4 * 25 + 2 = 102. Cell
      // values above 1 mean no single holder.
      const uint8_t cell = op.battle.controlGrid[size_t(l.column * kControlGridSide + row)];
      holder = cell <= 1 ? cell : 2;
    }
    // These end codes override the map: every counted location goes to one side, and that is also
    // what gets recorded as its owner.
    const int code = op.endCode;
    if (code == 2 || code == 4 || code == 12) holder = 1;
    if (code == 3 || code == 5 || code == 13) holder = 0;
    if (holder == 0) side0 += 10;
    if (holder == 1) side1 += 10;
    if (holder == 2) {
      side0 += 5;
      side1 += 5;
    }
    if (record && map >= 0 && map < kOperationMaps) op.owners[size_t(map)][size_t(i)] = static_cast<uint8_t>(holder);
  }
  if (record) {
    op.battleScores[0].pointsAtTally = side0;
    op.battleScores[1].pointsAtTally = side1;
  }
}

// An empty span brings back the default steps. Clearing g_loaded makes the new steps run even if
// the data was loaded before.
void SetCampaignLoadStepsForTest(std::span<const CampaignLoadStep> steps) {
  if (steps.empty())
    g_steps.assign(std::begin(kDefaultSteps), std::end(kDefaultSteps));
  else
    g_steps.assign(steps.begin(), steps.end());
  g_loaded = false;
}

// Stops at the first step that does not return 1. What earlier steps loaded stays in place, but
// g_loaded remains false, so another call starts again from the first step.
int LoadCampaignData() {
  if (g_loaded) return 1;
  for (CampaignLoadStep step : g_steps)
    if (step() != 1) return -1;
  g_loaded = true;
  return 1;
}

void FreeCampaignData() {
  FreeUnitDatabases();
  MapEffectPool.clear();
  FreeBattleGroupDefs();
  FreeForcePools();
  g_loaded = false;
}

}  // namespace hf4
