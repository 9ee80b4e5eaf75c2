/*
 * Loads, checks, saves and weighs operation definitions kept as binary records. ReadOpDefinition
 * brings a file into memory and ParseOpDefinition decodes it, testing little beyond its structure;
 * ValidateOpDefinition is a separate call that tests the values against turn, map and battle group
 * limits. Saving goes through EncodeOpDefinition, which writes the newest layout whatever version
 * was loaded. Readers and writers share one field order, so a change to either needs the same
 * change in the other. Validation and the force balance look rows up in BattleGroupDefs, which
 * must be filled first.
 */
#include "wargame/campaign/op_definition.h"

#include <algorithm>
#include <optional>

#include "platform/core/bytes.h"
#include "platform/core/paths.h"
#include "wargame/battle_data/game_files.h"
#include "wargame/battle_data/shell_links.h"
#include "wargame/campaign/battle_groups.h"

namespace hf4 {

namespace {

// These must match what ReadOpPlacement consumes: 4 + 1 + 3 + 4 = 12 bytes in the old layout, and
// 1 + 3 more for the later map in the newer one.
constexpr size_t kPlacementSize = 16;
constexpr size_t kOldPlacementSize = 12;
constexpr uint8_t kMapListEnd = 0xFF;
// A definition is a few kilobytes; anything far larger is not one.
constexpr size_t kLargestFile = 1 << 20;

bool KnownVersion(int32_t version) { return version >= kOpFileVersionOld && version <= kOpFileVersion; }

void WarnUnopened(std::string_view path) { ShowWarning(FormatResPath(kMsgOpFileUnopened, path)); }

// The whole file, or nothing when it cannot be opened (nullopt) or is far
// larger than a definition (an empty vector).
std::optional<std::vector<uint8_t>> ReadFileBytes(std::string_view path, size_t limit) {
  GameFile file;
  if (!file.Open(path, "rb")) return std::nullopt;
  std::vector<uint8_t> bytes;
  uint8_t chunk[4096];
  for (;;) {
    const size_t got = file.Read(chunk, sizeof chunk);
    bytes.insert(bytes.end(), chunk, chunk + got);
    // Tested after each chunk, so a huge file stops the loop at most one chunk past the limit.
    if (bytes.size() > limit) return std::vector<uint8_t>{};
    // A short read is taken as the end of the file.
    if (got < sizeof chunk) break;
  }
  return bytes;
}

}  // namespace

// Keeps room for a terminator: a text that fills its field loses its last character, so 32
// characters in a 32-byte field come back as 31. The field size must be at least 1.
std::string ReadOpText(plat::ByteReader& r, size_t fieldSize) {
  std::string text = r.FixedString(fieldSize);
  if (text.size() >= fieldSize) text.resize(fieldSize - 1);
  return text;
}

void ReadOpHeader(plat::ByteReader& r, OpDefinition& d) {
  d.name = ReadOpText(r, kOpNameSize);
  d.description = ReadOpText(r, kOpDescriptionSize);
  d.kind = r.i32();
  d.version = r.i32();
}

void WriteOpHeader(plat::ByteWriter& w, const OpDefinition& d) {
  w.FixedString(d.name, kOpNameSize);
  w.FixedString(d.description, kOpDescriptionSize);
  w.i32(d.kind);
  // The newest version is written instead of d.version, because WriteOpPlacement always produces
  // the longer layout.
  w.i32(kOpFileVersion);
}

OpPlacement ReadOpPlacement(plat::ByteReader& r, int32_t version) {
  OpPlacement p;
  p.definition = r.i32();
  p.map = r.i8();
  r.Skip(3);
  p.arrivalTurn = r.i32();
  if (version == kOpFileVersionOld) {
    // The old layout has no later map, so -1 stands for none and nothing more is read.
    p.laterMap = -1;
  } else {
    p.laterMap = r.i8();
    r.Skip(3);
  }
  return p;
}

void WriteOpPlacement(plat::ByteWriter& w, const OpPlacement& p) {
  w.i32(p.definition);
  w.i8(p.map);
  w.Zeros(3);
  w.i32(p.arrivalTurn);
  w.i8(p.laterMap);
  w.Zeros(3);
}

// A starting point for filling in, not a playable definition: with no maps and no placements it
// fails ValidateOpDefinition.
void OpDefinition::SetDefaults(OpDefinition& d) {
  d.name = "Default";
  d.description = "Default Description";
  d.kind = 1;
  d.version = kOpFileVersion;
  d.turnCount = 1;
  d.option = 0;
  d.mapCount = 0;
  d.briefing = {"Allied Op Briefing\n\nNo Text Here Yet", "Axis Op Briefing\n\nNo Text Here Yet"};
  d.supportLevel = {0, 0};
  FreePlacements(d);
  d.mapState.fill(-1);
  d.mapStartOwner.fill(-1);
  d.startTurn = 0;
  d.resupplyLevel = {3, 3};
}

void OpDefinition::FreePlacements(OpDefinition& d) {
  // Swapping with an empty temporary gives the memory back, where clear() would keep the capacity.
  for (auto& side : d.placements) std::vector<OpPlacement>().swap(side);
}

// Returns 1 on success and 0 on malformed bytes. Work is done on a copy, so a failure leaves the
// caller's definition untouched. Maps the file does not list keep the state and owner passed in,
// so call SetDefaults first if they should be -1.
int ParseOpDefinition(std::span<const uint8_t> bytes, OpDefinition& definition) {
  if (bytes.size() < kOpFileHeaderSize) return 0;
  plat::ByteReader r(bytes);
  OpDefinition d = definition;
  ReadOpHeader(r, d);
  if (!KnownVersion(d.version)) return 0;
  d.turnCount = r.i8();
  d.option = r.i32();
  d.mapCount = r.i8();
  for (std::string& text : d.briefing) text = ReadOpText(r, kOpBriefingSize);
  const size_t placementSize = d.version == kOpFileVersionOld ? kOldPlacementSize : kPlacementSize;
  for (int side = 0; side < 2; ++side) {
    d.supportLevel[size_t(side)] = r.i32();
    const int32_t count = r.i32();
    // The count must fit in what is left of the file.
    if (!r.ok() || count < 0 || size_t(count) > r.remaining() / placementSize) return 0;
    std::vector<OpPlacement>& list = d.placements[size_t(side)];
    list.assign(size_t(count), OpPlacement{});
    for (OpPlacement& p : list) p = ReadOpPlacement(r, d.version);
  }
  for (;;) {
    const uint8_t index = r.u8();
    if (!r.ok()) return 0;  // the list must end with its end byte
    if (index == kMapListEnd) break;
    const int8_t state = r.i8();
    const int8_t owner = r.i8();
    // The index comes from the file and must be checked before it is used on the arrays below.
    if (index >= kOperationMaps) return 0;
    d.mapState[index] = state;
    d.mapStartOwner[index] = owner;
  }
  d.startTurn = r.i32();
  for (int32_t& level : d.resupplyLevel) level = r.i32();
  if (!r.ok()) return 0;
  definition = std::move(d);
  return 1;
}

std::vector<uint8_t> EncodeOpDefinition(const OpDefinition& d) {
  plat::ByteWriter w;
  WriteOpHeader(w, d);
  w.i8(d.turnCount);
  w.i32(d.option);
  w.i8(d.mapCount);
  for (const std::string& text : d.briefing) w.FixedString(text, kOpBriefingSize);
  for (int side = 0; side < 2; ++side) {
    w.i32(d.supportLevel[size_t(side)]);
    const std::vector<OpPlacement>& list = d.placements[size_t(side)];
    w.i32(static_cast<int32_t>(list.size()));
    for (const OpPlacement& p : list) WriteOpPlacement(w, p);
  }
  for (int map = 0; map < kOperationMaps; ++map) {
    // Maps with state -1 are left out, so their start owner is not saved either.
    if (d.mapState[size_t(map)] == -1) continue;
    w.u8(static_cast<uint8_t>(map));
    w.i8(d.mapState[size_t(map)]);
    w.i8(d.mapStartOwner[size_t(map)]);
  }
  w.u8(kMapListEnd);
  w.i32(d.startTurn);
  for (int32_t level : d.resupplyLevel) w.i32(level);
  return w.Take();
}

int ReadOpDefinition(std::string_view path, OpDefinition& definition) {
  const auto bytes = ReadFileBytes(path, kLargestFile);
  if (!bytes) {
    WarnUnopened(path);
    return -1;
  }
  // An oversized file arrives here as an empty vector and gives 0, while one that cannot be opened
  // has already given -1.
  return ParseOpDefinition(*bytes, definition);
}

// May change its argument: an out-of-range later map is reset to -1 instead of failing the
// definition, and such resets remain even if a later test returns false.
bool ValidateOpDefinition(OpDefinition& d) {
  auto in = [](int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; };
  if (!in(d.kind, 1, 3) || !KnownVersion(d.version) || !in(d.turnCount, 1, 16) || !in(d.option, 0, 2) ||
      !in(d.mapCount, 1, kOperationMaps))
    return false;
  for (int side = 0; side < 2; ++side) {
    if (!in(d.supportLevel[size_t(side)], 0, 2) || d.placements[size_t(side)].empty()) return false;
    for (OpPlacement& p : d.placements[size_t(side)]) {
      if (p.definition < 0 || size_t(p.definition) >= BattleGroupDefs.size()) return false;
      // A battle group may only be placed by the side it belongs to.
      if (BattleGroupDefs[size_t(p.definition)].side != side) return false;
      if (!in(p.map, 0, kOperationMaps - 1)) return false;
      // Arrivals must fall within the operation: start turn 3 with 4 turns allows 3 to 6. The sum
      // is 64-bit because the start turn is not range-checked until the end.
      if (p.arrivalTurn < d.startTurn || int64_t(p.arrivalTurn) >= int64_t(d.startTurn) + d.turnCount)
        return false;
      if (d.version > kOpFileVersionOld && !in(p.laterMap, -1, kOperationMaps - 1)) p.laterMap = -1;
    }
    if (!in(d.resupplyLevel[size_t(side)], 0, 3)) return false;
  }
  for (int map = 0; map < kOperationMaps; ++map)
    if (!in(d.mapState[size_t(map)], -1, 2) || !in(d.mapStartOwner[size_t(map)], -1, 1)) return false;
  // The weather, capacity and pool tables hold 16 turns.
  return in(d.startTurn, 0, 15) && int64_t(d.startTurn) + d.turnCount <= 16;
}

int WriteOpDefinition(std::string_view path, OpDefinition& definition) {
  // The version in memory changes even if the write then fails.
  definition.version = kOpFileVersion;
  if (!plat::WriteFileAtomic(path, EncodeOpDefinition(definition))) {
    WarnUnopened(path);
    return -1;
  }
  return 1;
}

// Reads just the header, giving 1 or -1. The name, description, kind and version are overwritten
// even when the version is unknown; the other fields stay as they were.
int CheckOpFileHeader(std::string_view path, OpDefinition& definition) {
  GameFile file;
  if (!file.Open(path, "rb")) {
    WarnUnopened(path);
    return -1;
  }
  std::array<uint8_t, kOpFileHeaderSize> header{};
  if (file.Read(header.data(), header.size()) != header.size()) return -1;
  plat::ByteReader r(header);
  ReadOpHeader(r, definition);
  return KnownVersion(definition.version) ? 1 : -1;
}

// Gives kOperationMaps when no map is in use, so check the result before indexing with it.
int FirstDefinitionMap(const OpDefinition& d) {
  for (int map = 0; map < kOperationMaps; ++map)
    if (d.mapState[size_t(map)] != -1) return map;
  return kOperationMaps;
}

// Higher codes favour side 0. With positive totals, 300 against 200 gives band 1500 / 400 = 3 and
// code 13, the reverse gives 9 - 3 = 6, and equal totals give 9 - 2 = 7. A side facing a zero
// total gets the extreme, 19 or 0, which also avoids dividing by zero.
int ForceBalanceCode(const OpDefinition& d) {
  std::array<int64_t, 2> total{};
  for (int side = 0; side < 2; ++side)
    for (const OpPlacement& p : d.placements[size_t(side)])
      // A row the table does not hold counts nothing.
      if (p.definition >= 0 && size_t(p.definition) < BattleGroupDefs.size())
        total[size_t(side)] += BattleGroupDef::Points(BattleGroupDefs[size_t(p.definition)]);
  // Bands of 0.4 of the ratio, 0..9: floor(ratio / 0.4) = floor(5 x a / (2 x b)).
  auto band = [](int64_t a, int64_t b) { return int(std::min<int64_t>(9, (5 * a) / (2 * b))); };
  // Two empty sides count as even; without this line they would reach the last return and give 0,
  // as if side 1 held everything.
  if (total[0] == 0 && total[1] == 0) return 7;
  if (total[1] < total[0]) return total[1] == 0 ? 19 : 10 + band(total[0], total[1]);
  return total[0] == 0 ? 0 : 9 - band(total[1], total[0]);
}

}  // namespace hf4
