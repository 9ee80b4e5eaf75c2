/*
 * Turns an operation into the bytes of a saved game and back. Operation::Save and Operation::Load
 * walk the same sections in the same order, mostly through paired write and read helpers, so a
 * change to one must be matched in the other. SaveOperation and LoadOperation add the file access
 * and the turn manager's section. The saves list goes through ReadSavedOpHeader instead, which
 * reads only a file's head and shares ReadDefinition with the full load.
 */
#include "wargame/campaign/operation_files.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "platform/core/bytes.h"
#include "platform/core/file.h"
#include "platform/core/paths.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/shell_links.h"
#include "wargame/campaign/battle_prep.h"
#include "wargame/campaign/turn_manager.h"

namespace hf4 {

namespace {

constexpr size_t kPlacementSize = 16;
constexpr size_t kOldPlacementSize = 12;
constexpr size_t kMarkSize = 12;
constexpr size_t kScoreSize = 44;
constexpr size_t kFileNameSize = 260;
// Ends the marks and owners lists; it cannot be mistaken for a map index, which is at most 42.
constexpr uint8_t kListEnd = 0xFF;
// Sections 1 to 6 up to the first placement, and 8 and 9 after the last.
constexpr size_t kHeadBeforePlacements =
    kSettingsBlockSize + kOpFileHeaderSize + 6 + 2 * kOpBriefingSize + 2 * 4 + 2 * 4;
// 86 bytes of map states and start owners, 4 of start turn and 8 of resupply levels: 98 in all.
constexpr size_t kTailAfterPlacements = 2 * kOperationMaps + 4 + 2 * 4;

bool IsOperationKind(const Operation& op) { return op.definition.kind == 2 || op.definition.kind == 3; }
bool KnownDefinitionVersion(int32_t v) { return v >= kOpFileVersionOld && v <= kOpFileVersion; }
bool In(int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; }

void WriteDefinition(plat::ByteWriter& w, const OpDefinition& d) {
  WriteOpHeader(w, d);
  w.i8(d.turnCount);
  w.i32(d.option);
  w.i8(d.mapCount);
  for (const std::string& text : d.briefing) w.FixedString(text, kOpBriefingSize);
  for (int32_t level : d.supportLevel) w.i32(level);
  // Both counts go out before any placement, so a reader can work out the size of everything that
  // follows before it allocates.
  for (const auto& side : d.placements) w.i32(static_cast<int32_t>(side.size()));
  for (const auto& side : d.placements)
    for (const OpPlacement& p : side) WriteOpPlacement(w, p);
  for (int8_t state : d.mapState) w.i8(state);
  for (int8_t owner : d.mapStartOwner) w.i8(owner);
  w.i32(d.startTurn);
  for (int32_t level : d.resupplyLevel) w.i32(level);
}

// Sections 2 to 9 into `d`: false for a short read, a header version this
// program does not read, or placement counts the rest cannot hold.
bool ReadDefinition(plat::ByteReader& r, OpDefinition& d, size_t* needed) {
  ReadOpHeader(r, d);
  if (r.failed() || !KnownDefinitionVersion(d.version)) return false;
  d.turnCount = r.i8();
  d.option = r.i32();
  d.mapCount = r.i8();
  for (std::string& text : d.briefing) text = ReadOpText(r, kOpBriefingSize);
  for (int32_t& level : d.supportLevel) level = r.i32();
  std::array<int32_t, 2> counts{};
  for (int32_t& n : counts) n = r.i32();
  if (r.failed()) return false;
  // Only the exact old version has the short placements; every other accepted version number is
  // read with 16 bytes each.
  const size_t size = d.version == kOpFileVersionOld ? kOldPlacementSize : kPlacementSize;
  if (counts[0] < 0 || counts[1] < 0) return false;
  // Summed in 64 bits, because two large counts times 16 would overflow 32. With 10 and 6
  // placements in the current version this gives 16 * 16 + 98 = 354 bytes.
  const uint64_t rest = (uint64_t(counts[0]) + uint64_t(counts[1])) * size + kTailAfterPlacements;
  // Set before the size test, so that a caller holding only a file's head learns from the failure
  // how much to read.
  if (needed) *needed = r.pos() + static_cast<size_t>(rest);
  if (rest > r.remaining()) return false;
  for (int side = 0; side < 2; ++side) {
    std::vector<OpPlacement>& list = d.placements[size_t(side)];
    list.assign(size_t(counts[size_t(side)]), OpPlacement{});
    for (OpPlacement& p : list) p = ReadOpPlacement(r, d.version);
  }
  for (int8_t& state : d.mapState) state = r.i8();
  for (int8_t& owner : d.mapStartOwner) owner = r.i8();
  d.startTurn = r.i32();
  for (int32_t& level : d.resupplyLevel) level = r.i32();
  return r.ok();
}

// A side's score record: its counters, two bytes of padding, four numbers.
static_assert(std::tuple_size_v<decltype(SideScore::counters)> * 2 + 2 + 4 * 4 == kScoreSize);

void WriteScore(plat::ByteWriter& w, const SideScore& s) {
  for (int16_t c : s.counters) w.i16(c);
  // The 13 two-byte counters end at byte 26; the padding puts the first four-byte number at 28.
  w.Zeros(2);
  w.i32(s.locationScore);
  w.i32(s.resultLevel);
  w.i32(s.pointsAtStart);
  w.i32(s.pointsAtTally);
}

bool ReadScore(plat::ByteReader& r, SideScore& s) {
  for (int16_t& c : s.counters) c = r.i16();
  r.Skip(2);
  s.locationScore = r.i32();
  s.resultLevel = r.i32();
  s.pointsAtStart = r.i32();
  s.pointsAtTally = r.i32();
  // The result level is the only score value with a range check; the others are taken as they
  // come.
  return r.ok() && In(s.resultLevel, -4, 4);
}

void WriteMark(plat::ByteWriter& w, const MapMark& m) {
  w.i16(m.tile);
  w.u8(m.subCell);
  w.u8(m.kindAndFlags);
  w.u8(m.valueA);
  w.u8(m.valueB);
  // The fields so far take 6 bytes; two more put valueC at byte 8 and make the record 12 bytes
  // long.
  w.Zeros(2);
  w.i32(m.valueC);
}

MapMark ReadMark(plat::ByteReader& r) {
  MapMark m;
  m.tile = r.i16();
  m.subCell = r.u8();
  m.kindAndFlags = r.u8();
  m.valueA = r.u8();
  m.valueB = r.u8();
  r.Skip(2);
  m.valueC = r.i32();
  return m;
}

// Section 13: every map's marks, oldest first, each list followed by one
// record that carries nothing.
void WriteMarks(plat::ByteWriter& w, const Operation& op) {
  for (int map = 0; map < kOperationMaps; ++map) {
    const MapMarkList& list = op.marks[size_t(map)];
    // A count of -1 means the map has no list and is left out. An empty list (count 0) is written,
    // so the two stay distinct after loading.
    if (list.count < 0) continue;
    // The count is held to the records really present and to the room of a list: a count of 50
    // over 30 records writes 30.
    const int n = std::min<int>(list.count, static_cast<int>(std::min<size_t>(list.records.size(), kMapMarkRoom)));
    w.u8(static_cast<uint8_t>(map));
    w.i16(static_cast<int16_t>(n));
    for (int k = 0; k < n; ++k) WriteMark(w, list.records[size_t(k)]);
    w.Zeros(kMarkSize);
  }
  w.u8(kListEnd);
}

// A map index above 42, a count outside 0..2000 or a list the file does not
// hold whole fails.
bool ReadMarks(plat::ByteReader& r, Operation& op) {
  for (MapMarkList& list : op.marks) {
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<MapMark>().swap(list.records);
    list.count = -1;
  }
  for (;;) {
    const uint8_t map = r.u8();
    if (r.failed()) return false;
    if (map == kListEnd) return true;
    const int16_t n = r.i16();
    // The extra one is the closing record: 3 marks need 4 * 12 = 48 bytes. The test comes before
    // the allocation, so a damaged count costs no memory.
    if (r.failed() || map >= kOperationMaps || n < 0 || n > kMapMarkRoom ||
        (size_t(n) + 1) * kMarkSize > r.remaining())
      return false;
    MapMarkList& list = op.marks[map];
    // The list always gets its full room, so its size says nothing about how many marks it holds;
    // count does. If a map appears twice, the later list replaces the earlier.
    list.records.assign(kMapMarkRoom, MapMark{});
    for (int k = 0; k < n; ++k) list.records[size_t(k)] = ReadMark(r);
    r.Skip(kMarkSize);
    list.count = n;
  }
}

void WriteOwners(plat::ByteWriter& w, const Operation& op) {
  for (int map = 0; map < kOperationMaps; ++map) {
    // The flag itself is not stored: a map's presence in the section stands for it, and ReadOwners
    // sets it again from that.
    if (!op.hasOwners[size_t(map)]) continue;
    w.u8(static_cast<uint8_t>(map));
    w.Bytes(op.owners[size_t(map)].data(), kVictoryLocations);
  }
  w.u8(kListEnd);
}

bool ReadOwners(plat::ByteReader& r, Operation& op) {
  op.hasOwners.fill(0);
  for (auto& owners : op.owners) owners.fill(0);
  for (;;) {
    const uint8_t map = r.u8();
    if (r.failed()) return false;
    if (map == kListEnd) return true;
    if (map >= kOperationMaps) return false;
    auto& owners = op.owners[map];
    if (!r.Bytes(owners.data(), owners.size())) return false;
    // The bytes are already in the operation when they are checked, so a failure here leaves it
    // partly changed.
    if (std::any_of(owners.begin(), owners.end(), [](uint8_t o) { return o > 2; })) return false;
    op.hasOwners[map] = 1;
  }
}

bool GridValid(std::span<const uint8_t> grid) {
  return std::all_of(grid.begin(), grid.end(), [](uint8_t cell) { return cell <= 2; });
}

// The first `limit` bytes of a file (fewer when it is shorter); nothing
// when it cannot be opened.
std::optional<std::vector<uint8_t>> ReadHead(std::string_view path, size_t limit) {
  plat::File file;
  if (!file.Open(path, plat::File::Mode::Read)) return std::nullopt;
  std::vector<uint8_t> bytes(limit);
  size_t got = 0;
  while (got < limit) {
    const int64_t n = file.Read(bytes.data() + got, limit - got);
    // A read may deliver less than was asked for, hence the loop. End of file and a read error
    // both end it, and the caller sees only a shorter head.
    if (n <= 0) break;
    got += size_t(n);
  }
  bytes.resize(got);
  return bytes;
}

void WarnUnopened(std::string_view path) { ShowWarning(FormatResPath(kMsgSavedGameUnopened, path)); }

}  // namespace

void Operation::Save(plat::ByteWriter& w) const {
  const auto block = EncodeSettingsBlock(settings, battle.controlGrid);
  w.Bytes(block.data(), block.size());
  WriteDefinition(w, definition);
  w.FixedString(fileName, kFileNameSize);
  for (const SideScore& s : battleScores) WriteScore(w, s);
  for (const SideScore& s : operationScores) WriteScore(w, s);
  // The version sits in the middle of the file. The sections before it are read without knowing it
  // (the definition has a version of its own), while the force pools and the control grids after
  // it depend on it.
  w.i32(kSaveVersion);
  WriteMarks(w, *this);
  WriteOwners(w, *this);
  battleGroups.Save(w);
  forcePools.Save(w);
  w.i32(weather);
  for (const auto& grid : grids) w.Bytes(grid.data(), grid.size());
  w.u8(endCode);
  for (uint8_t flag : agreeToEnd) w.u8(flag);
  for (uint8_t flag : sideFlags) w.u8(flag);
  w.u8(battleState);
  w.i32(result);
  w.u8(campaignFlag);
}

// Works section by section and stops at the first bad one. The settings and the definition are
// assigned only once they have passed their checks, but later sections are read straight into the
// object, so after false it holds a mixture and must not be played.
bool Operation::Load(plat::ByteReader& r) {
  // Section 1: the block's values index the game's tables.
  GameSettingsBlock block;
  ControlGrid grid{};
  if (!DecodeSettingsBlock(r.Span(kSettingsBlockSize), block, grid) || !SettingsBlockValuesValid(block, grid))
    return false;
  settings = block;
  battle.controlGrid = grid;

  // Sections 2 to 9 hold a definition as valid as any the game builds from.
  OpDefinition d;
  // Read into a local because validation may also change it: a later map outside -1..42 becomes
  // -1.
  if (!ReadDefinition(r, d, nullptr) || !ValidateOpDefinition(d)) return false;
  definition = std::move(d);

  fileName = ReadOpText(r, kFileNameSize);
  for (SideScore& s : battleScores)
    if (!ReadScore(r, s)) return false;
  for (SideScore& s : operationScores)
    if (!ReadScore(r, s)) return false;
  // Not judged here: a version other than the old one is read in the current layout, and
  // LoadOperation then refuses it unless it equals kSaveVersion.
  saveVersion = r.i32();
  if (r.failed() || !ReadMarks(r, *this) || !ReadOwners(r, *this)) return false;
  if (!battleGroups.Load(r) || !forcePools.Load(r, saveVersion)) return false;
  weather = r.i32();
  if (r.failed() || !In(weather, 0, 3)) return false;

  if (saveVersion == kSavedGameVersionOld) {
    // One grid was kept then: every map's grid and owners are worked out
    // again from the start turn's placements, over the maps' points.
    if (!r.Bytes(grids[0].data(), grids[0].size()) || !GridValid(grids[0])) return false;
    // The points have to be in place first, since the control assignment works over them.
    ReadLocationPoints(*this);
    AssignInitialMapControl(this);
    // Marks the game as converted; without this LoadOperation would refuse it.
    saveVersion = kSaveVersion;
  } else {
    for (auto& g : grids)
      if (!r.Bytes(g.data(), g.size()) || !GridValid(g)) return false;
  }

  endCode = r.u8();
  for (uint8_t& flag : agreeToEnd) flag = r.u8();
  for (uint8_t& flag : sideFlags) flag = r.u8();
  battleState = r.u8();
  result = r.i32();
  campaignFlag = r.u8();
  if (r.failed() || endCode > 13 || !In(result, 0, 3) || campaignFlag > 1) return false;
  return std::all_of(agreeToEnd.begin(), agreeToEnd.end(), [](uint8_t f) { return f <= 1; }) &&
         std::all_of(sideFlags.begin(), sideFlags.end(), [](uint8_t f) { return f <= 1; });
}

int SaveOperation(Operation* operation, std::string_view path) {
  if (!operation) return -1;
  OperationTurnManager* manager = GetOperationTurnManager();
  const bool withTurns = IsOperationKind(*operation) && manager;
  // This can change the operation, so it has to run before the operation is encoded.
  if (withTurns) manager->EndTurnIfDone(operation);
  plat::ByteWriter w;
  operation->Save(w);
  if (withTurns) manager->Write(w);
  if (!plat::WriteFileAtomic(path, w.bytes())) {
    WarnUnopened(path);
    return -1;
  }
  return 1;
}

int LoadOperation(Operation* operation, std::string_view path, int withTurnSection) {
  if (!operation) return -1;
  const std::optional<uint64_t> size = plat::FileSize(path);
  std::optional<std::vector<uint8_t>> bytes;
  // The size is tested before reading, so a huge file is never brought into memory; it gets the
  // same warning as one that cannot be opened.
  if (size && *size <= kLargestSavedGame) bytes = plat::ReadWholeFile(path);
  if (!bytes) {
    WarnUnopened(path);
    return -1;
  }
  plat::ByteReader r(*bytes);
  bool ok = operation->Load(r);
  if (ok && withTurnSection && IsOperationKind(*operation)) {
    OperationTurnManager* manager = GetOperationTurnManager();
    // Reset ties the manager to this operation before Read fills it from the section. Without a
    // manager the load fails.
    ok = manager && manager->Reset(operation) && manager->Read(r);
  }
  const int result = ok && operation->saveVersion == kSaveVersion ? 1 : -1;
  // Both calls run after a failed load as well, so they must cope with a partly filled operation.
  ResetBattleState(*operation);
  ReadLocationPoints(*operation);
  return result;
}

// Fills both outputs only on success. Unlike Operation::Load it does not call
// SettingsBlockValuesValid or ValidateOpDefinition, so a save that parses here can still be
// refused when it is loaded.
int ParseSavedOpHeader(std::span<const uint8_t> bytes, GameSettingsBlock& block, OpDefinition& definition,
                       size_t* needed) {
  // A first lower bound, which stands if the parse fails before the placement counts are known.
  if (needed) *needed = kHeadBeforePlacements;
  plat::ByteReader r(bytes);
  GameSettingsBlock b;
  ControlGrid grid{};
  if (!DecodeSettingsBlock(r.Span(kSettingsBlockSize), b, grid)) return 0;
  OpDefinition d;
  if (!ReadDefinition(r, d, needed)) return 0;
  block = b;
  definition = std::move(d);
  return 1;
}

int ReadSavedSettingsBlock(std::string_view path, GameSettingsBlock& block) {
  const auto head = ReadHead(path, kSettingsBlockSize);
  if (!head) return -1;
  GameSettingsBlock b;
  ControlGrid grid{};
  if (!DecodeSettingsBlock(*head, b, grid) || !SettingsBlockValuesValid(b, grid)) return 0;
  block = b;
  return 1;
}

int ReadSavedOpHeader(std::string_view path, GameSettingsBlock& block, OpDefinition& definition) {
  // The head of the file, once more when the placements reach past it: a
  // list of saves reads no file whole.
  constexpr size_t first = kHeadBeforePlacements + 64 * kPlacementSize + kTailAfterPlacements;
  // The first read has room for 64 placements of both sides together. With 80 the sections need 16
  // * 16 = 256 bytes more, and the second read fetches exactly the needed length.
  auto head = ReadHead(path, first);
  if (!head) return -1;
  GameSettingsBlock b;
  OpDefinition d;
  size_t needed = first;
  int read = ParseSavedOpHeader(*head, b, d, &needed);
  // A head shorter than asked for was already the whole file, so reading again could not help. An
  // unknown version leaves `needed` below `first` and is not retried either.
  if (read != 1 && head->size() == first && needed > first && needed <= kLargestSavedGame) {
    head = ReadHead(path, needed);
    if (!head) return -1;
    read = ParseSavedOpHeader(*head, b, d, nullptr);
  }
  if (read != 1) return 0;
  // A single battle's working file lives only while its battle is fought.
  if (b.gameMode == 1) {
    // Reached only when the head parsed, so a damaged file is passed over but not deleted.
    plat::DeleteFile(path);
    return 0;
  }
  block = b;
  definition = std::move(d);
  return 1;
}

}  // namespace hf4
