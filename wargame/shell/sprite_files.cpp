/*
 * Turns sprite files and shadow archive entries into filled slots of the sprite store. Both
 * loaders read the whole image into memory and hand it to BuildSpriteSlot, which walks it front to
 * back through header, frames, sequences and direction sets, and fills tables with pointers into
 * that same image. The slot is replaced only once the walk has succeeded, so a bad image leaves
 * the earlier contents alone. The vehicle functions choose the entry name and the slot, then go
 * through LoadShadowSprite.
 */
#include "wargame/shell/sprite_files.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/core/bytes.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/battle_view/rle_sprites.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/shell/archives.h"
#include "wargame/shell/errors.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/window.h"

namespace hf4 {

namespace {

constexpr uint32_t kTextBadName = 5;
constexpr size_t kSequenceRecordSize = 8;
constexpr size_t kDirectionSetRecordSize = 6;

// Low byte first: the bytes 34 12 (hex) give 0x1234. Nothing is bounds-checked here, so callers
// test the remaining size beforehand.
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The bytes left from `pos`; 0 past the end.
size_t Left(const std::vector<uint8_t>& image, size_t pos) { return pos < image.size() ? image.size() - pos : 0; }

// Closes and frees the file whatever path the load takes; the codes of an
// explicit close are the caller's.
struct FileCloser {
  // A reference to the caller's own pointer, so that pointer must be declared before the closer
  // and outlive it.
  DataFilePtr& file;
  ~FileCloser() { DataFile_Free(file); }
};

}  // namespace

// A set is 6 bytes, whose first word is the count, followed by that many 16-bit values: a count of
// 8 takes 6 + 16 = 22 bytes. The table is gathered locally and moved in at the end, so a false
// return leaves the slot's sets as they were. The entries point into the image, whose bytes must
// outlive them, and carry a null record pointer. A count of zero or less gives an empty table and
// true.
bool BuildDirectionSets(SpriteSlot& slot, std::span<const uint8_t> image, size_t position, int count) {
  std::vector<DirectionSetEntry> sets;
  sets.reserve(static_cast<size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i) {
    // The position is compared first because the unsigned subtraction would wrap to a huge value
    // past the end.
    if (position > image.size() || image.size() - position < kDirectionSetRecordSize) return false;
    const uint16_t n = Le16(image.data() + position);
    const size_t bytes = kDirectionSetRecordSize + 2 * size_t{n};
    if (image.size() - position < bytes) return false;
    sets.push_back({nullptr, n, image.data() + position + kDirectionSetRecordSize});
    position += bytes;
  }
  slot.directionSets = std::move(sets);
  return true;
}

bool BuildSpriteSlot(std::vector<uint8_t> image, bool directionSetsInImage, SpriteSlot& slot) {
  // This also covers the 8 header bytes at offset 10. An image of exactly 20 bytes passes, and
  // builds empty tables if its three counts are zero.
  if (image.size() < kSpriteFramesOffset) return false;
  SpriteSlot built;
  std::array<uint8_t, 8> header{};
  std::copy_n(image.begin() + kSpriteHeaderOffset, header.size(), header.begin());
  const uint16_t frameCount = Le16(header.data());
  const uint16_t sequenceCount = Le16(header.data() + 2);
  const uint16_t setCount = Le16(header.data() + 4);

  // Frames: a 12-byte header and its data, each inside the image.
  size_t pos = kSpriteFramesOffset;
  built.frames.reserve(frameCount);
  built.rects.reserve(frameCount);
  built.rowTables.reserve(frameCount);
  for (int i = 0; i < frameCount; ++i) {
    if (Left(image, pos) < kSpriteFrameHeaderSize) return false;
    const std::span<uint8_t, kSpriteFrameHeaderSize> headerBytes(image.data() + pos, kSpriteFrameHeaderSize);
    SpriteFrameHeader frame = ReadSpriteFrameHeader(headerBytes);
    const size_t dataStart = pos + kSpriteFrameHeaderSize;
    // Comparing with the bytes left, rather than adding the stored size to an offset, keeps a huge
    // size from overflowing the test.
    if (Left(image, dataStart) < frame.dataSize) return false;
    FrameRect rect;
    uint8_t* rows = FixUpSpriteFrame(std::span<uint8_t>(image.data() + dataStart, frame.dataSize), rect, frame);
    if (rows == nullptr) return false;
    // The blitters walk runs without bounds tests: only frames whose runs
    // stay inside their data and width are kept.
    const size_t rowBytes = dataStart + frame.dataSize - static_cast<size_t>(rows - image.data());
    // The row bytes run from the row table to the end of the frame's data: data at offset 32 with
    // 100 bytes and rows at 40 leaves 32 + 100 - 40 = 92.
    if (!CheckRleFrame(rows, rowBytes, frame.width, frame.rowCount)) return false;
    // The header must go back into the image because the frame table points at those bytes, not at
    // the local copy.
    WriteSpriteFrameHeader(frame, headerBytes);
    built.frames.push_back(image.data() + pos);
    built.rects.push_back(rect);
    built.rowTables.push_back(rows);
    pos = dataStart + frame.dataSize;
  }

  // Sequences, after a spare word: an 8-byte record and its step values.
  pos += 2;
  built.sequences.reserve(sequenceCount);
  for (int i = 0; i < sequenceCount; ++i) {
    if (Left(image, pos) < kSequenceRecordSize) return false;
    const uint8_t* record = image.data() + pos;
    const uint16_t steps = Le16(record);
    // A sequence of 5 steps takes 8 + 10 = 18 bytes; with none, this passes even when the record
    // ends the image.
    if (Left(image, pos + kSequenceRecordSize) < 2 * size_t{steps}) return false;
    // Without steps the pointer is null, since the bytes after the record belong to whatever
    // follows.
    built.sequences.push_back({record, steps, record[2], steps != 0 ? record + kSequenceRecordSize : nullptr});
    pos += kSequenceRecordSize + 2 * size_t{steps};
  }

  // Direction sets, after a spare word.
  pos += 2;
  // Both branches walk the same layout. They differ in the record pointer: this one keeps the
  // address of each set's 6 bytes, the other stores null.
  if (directionSetsInImage) {
    built.directionSets.reserve(setCount);
    for (int i = 0; i < setCount; ++i) {
      if (Left(image, pos) < kDirectionSetRecordSize) return false;
      const uint8_t* record = image.data() + pos;
      const uint16_t count = Le16(record);
      if (Left(image, pos + kDirectionSetRecordSize) < 2 * size_t{count}) return false;
      built.directionSets.push_back({record, count, record + kDirectionSetRecordSize});
      pos += kDirectionSetRecordSize + 2 * size_t{count};
    }
  } else if (!BuildDirectionSets(built, image, pos, setCount)) {
    return false;
  }

  // The tables point into the image's heap block, which the move keeps.
  built.image = std::move(image);
  built.headerCopy = header;
  // Carried over from the old slot, because the assignment below replaces every member.
  built.viewByte = slot.viewByte;
  slot = std::move(built);
  return true;
}

int LoadSpriteFile(const FolderId& folder, std::string_view name, SpriteStore& store, int slot) {
  DataFilePtr file;
  if (DataFile_Create(folder, name, DataFile::kRead, &file) != kFileOk) {
    const std::unique_ptr<char[]> text = LoadStringCopy(kTextBadName);
    FatalErrorExit(text ? text.get() : "");
  }
  FileCloser closer{file};
  if (const int code = DataFile_Open(file.get()); code != kFileOk) return code;
  // Tested after the open, so a file that cannot be opened returns its code even for a slot
  // outside the store.
  if (slot < 0 || slot >= kSpriteSlots) return 0;
  int size = 0;
  if (const int code = DataFile_GetSize(file.get(), &size); code != kFileOk) return code;
  // Shorter than its magic and version: empty, or not a sprite file.
  if (size < 8) return 0;
  uint8_t start[8];
  if (const int code = DataFile_Read(file.get(), start, sizeof start); code != kFileOk) return code;
  plat::ByteReader r(start, sizeof start);
  if (r.u32() != kSpriteMagic || r.u32() != kSpriteVersion) return 0;
  // Back to the start, because the header and frame offsets count from the first byte of the file,
  // magic included.
  if (const int code = DataFile_Seek(file.get(), 0); code != kFileOk) return code;
  std::vector<uint8_t> image(static_cast<size_t>(size));
  if (const int code = DataFile_Read(file.get(), image.data(), image.size()); code != kFileOk) return code;
  if (!BuildSpriteSlot(std::move(image), true, store.slots[static_cast<size_t>(slot)])) return 0;
  if (const int code = DataFile_Close(file.get()); code != kFileOk) return code;
  if (const int code = DataFile_Free(file); code != kFileOk) return code;
  ++store.loadCount;
  return 0;
}

// The returned codes are dropped, so a code from the first load does not keep the second from
// being tried.
void LoadBattleSprites(SpriteStore& store) {
  const FolderId* graphics = GetProgramFolder(ProgramFolder::Graphics);
  const FolderId none;
  LoadSpriteFile(graphics ? *graphics : none, "Soldier", store, kSoldierSpriteSlot);
  YieldWhilePaused();
  LoadSpriteFile(graphics ? *graphics : none, "Terrain", store, kTerrainSpriteSlot);
  YieldWhilePaused();
}

// Entries are not tested for the magic and version; BuildSpriteSlot's checks decide whether one is
// taken. The archive hands out the file pointer, and it is not freed here.
void LoadShadowSprite(std::string_view entry, SpriteStore& store, int slot) {
  if (slot < 0 || slot >= kSpriteSlots) return;
  ZFile* archive = GetArchive(Archive::Shadows);
  if (archive == nullptr) return;
  uint32_t size = 0;
  DataFile* file = archive->OpenEntry(entry, &size);
  if (file == nullptr || size == 0) return;
  std::vector<uint8_t> image(size);
  if (DataFile_Read(file, image.data(), image.size()) != kFileOk) return;
  if (!BuildSpriteSlot(std::move(image), false, store.slots[static_cast<size_t>(slot)])) return;
  ++store.loadCount;
}

namespace {

// Null for a type of -1 or one past the table, which callers take as nothing to load.
const VehicleType* TypeOf(const Vehicle& vehicle) {
  const int type = vehicle.forceData.type;
  return type >= 0 && static_cast<size_t>(type) < VehicleTypes.size() ? &VehicleTypes[static_cast<size_t>(type)]
                                                                        : nullptr;
}

// A picture name of "Tank" gives "Tank_zoom_sh.spr" when zoomed and "Tank_norm_sh.spr" otherwise.
std::string ShadowEntryName(const VehicleType& type, bool zoomed) {
  return type.pictureName + (zoomed ? "_zoom_sh.spr" : "_norm_sh.spr");
}

}  // namespace

void LoadVehicleShadow(const Vehicle& vehicle, int, SpriteStore& store, bool zoomed) {
  const VehicleType* type = TypeOf(vehicle);
  if (type == nullptr) return;
  int slot = 0;
  // True means there is nothing to load; on false, `slot` is where the shadow goes.
  if (FindShadowSpriteSlot(vehicle, &slot, 0)) return;
  LoadShadowSprite(ShadowEntryName(*type, zoomed), store, slot);
}

void LoadAllVehicleShadows(SpriteStore& store) {
  for (const BattleSide& side : Sides) {
    // The smaller of the two, so a count above the vector's size cannot index past its end.
    const size_t count = std::min<size_t>(side.vehicleCount, side.vehicles.size());
    for (size_t i = 0; i < count; ++i) {
      const Vehicle& vehicle = side.vehicles[i];
      if (vehicle.team == -1 && vehicle.forceData.type == -1) continue;
      const VehicleType* type = TypeOf(vehicle);
      if (type == nullptr) continue;
      int slot = 0;
      if (FindShadowSpriteSlot(vehicle, &slot, 0)) continue;
      LoadShadowSprite(ShadowEntryName(*type, false), store, slot);
    }
    YieldWhilePaused();
  }
}

}  // namespace hf4
