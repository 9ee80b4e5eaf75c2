/*
 * Keeps a table of map chunks, each with a closed and an open picture, and paints the one that
 * fits onto the battle map. MarkOverlayOccupancy stamps the chunks a unit is in or near with the
 * current frame number and notes them on the unit. UpdateMapOverlay then opens chunks that are
 * held and closes those that are not, and IsHiddenByOverlay uses the same stamps to decide whether
 * a unit is covered. The marks of a frame must therefore be made before either of them asks. With
 * no table loaded, all of this does nothing.
 */
#include "wargame/battle_view/map_overlay.h"

#include <algorithm>
#include <cstring>

#include "platform/core/bytes.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/Tools/qdPenBrush.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_view/dirty_rects.h"
#include "wargame/battle_view/map_sprites.h"
#include "wargame/battle_view/selection_sets.h"
#include "wargame/battle_view/soldier_sprites.h"
#include "wargame/battle_view/view_parts.h"
#include "wargame/battle_view/view_pools.h"
#include "wargame/battle_view/view_surfaces.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/shell/errors.h"
#include "wargame/shell/folders.h"
#include "wargame/shell/map_pictures.h"
#include "wargame/shell/pixel_formats.h"
#include "wargame/shell/services_battle.h"

namespace hf4 {

namespace {

constexpr uint32_t kTextDataFileBad = 7;
// More chunks than any map picture could hold apart.
constexpr uint32_t kMaxChunks = 100000;

// These two belong together: the table's offsets point into the file's bytes, which are kept
// because DrawChunk reads its picture from them each time.
OverlayTable g_table;
std::vector<uint8_t> g_file;

void Say(std::string* why, const char* text) {
  if (why != nullptr) *why = text;
}

// Anything but 1, and missing settings too, counts as side 0, so the result can be used as an
// index.
int PlayerSide() {
  const GameSettingsRecord* settings = GetGameSettingsRecord();
  return settings != nullptr && settings->playerSide == 1 ? 1 : 0;
}

// Every side counts when the see-all switch is on, or once the battle has
// started with the player's see-enemy aid.
bool EverySideCounts() {
  const GameSettingsRecord* settings = GetGameSettingsRecord();
  if (settings == nullptr) return false;
  return settings->showAllMarkers != 0 ||
         (settings->Aid(kAidSeeEnemy, PlayerSide()) != 0 && settings->battleStarted != 0);
}

// Compares with the room left behind the offset, so no sum can wrap. In a file of 1000 bytes, 5
// rows of 20 bytes fit at offset 900 and 6 do not.
bool PictureFits(uint64_t offset, uint64_t rowBytes, uint64_t rows, uint64_t fileSize) {
  return offset <= fileSize && rowBytes * rows <= fileSize - offset;
}

void DrawChunk(int index, bool open) {
  OverlayChunk& chunk = g_table.chunks[static_cast<size_t>(index)];
  std::vector<uint16_t> pixels;
  // A picture that cannot be read leaves the chunk as it is shown.
  if (!ReadOverlayPicture(g_file, g_table, index, open, pixels)) return;
  DrawPort* map = BattleMapSurface();
  if (map == nullptr || !map->surface.surface) return;
  // The chunk's rectangle is in map pixels and has to be turned into view coordinates before it is
  // recorded as dirty.
  if (IsTrackingDirtyRects()) {
    plat::Rect screen = chunk.rect;
    MapToViewRect(&screen);
    AddDirtyRect(screen);
  }
  const plat::Rect inside = chunk.rect.Intersect({0, 0, map->surface.width, map->surface.height});
  if (!inside.empty()) {
    // A surface that the caller already holds locked is used as it is and left locked; only a lock
    // taken here is released below.
    const bool lockedHere = map->surface.accessState != kAccessLocked;
    if (!lockedHere || qd_LockPortPixels(map)) {
      const bool to565 = IsDisplay555() == 0;
      const int width = chunk.rect.width();
      // The pitch is in bytes and a pixel takes two.
      const int pitch = map->surface.pitch / 2;
      for (int y = inside.top; y < inside.bottom; ++y) {
        const uint16_t* from = pixels.data() + static_cast<size_t>(y - chunk.rect.top) * static_cast<size_t>(width);
        uint16_t* to = map->surface.pixels + static_cast<ptrdiff_t>(y) * pitch;
        for (int x = inside.left; x < inside.right; ++x) {
          // The source column counts from the chunk's own left edge, not the clipped one, so a
          // chunk cut off by the surface keeps its pixels in place.
          uint16_t p = from[x - chunk.rect.left];
          // In form 2 this colour marks see-through pixels, where the map below stays.
          if (g_table.form == 2 && p == kOverlayWhite) continue;
          // Turns 5-5-5 into 5-6-5: red and green move up one bit, and green's top bit is repeated
          // as its new lowest one, so full green 0x03E0 becomes 0x07E0 and not 0x07C0.
          if (to565) p = static_cast<uint16_t>(((p & 0x7FE0) << 1) | ((p & 0x0200) >> 4) | (p & 0x1F));
          to[x] = p;
        }
      }
      if (lockedHere) qd_UnlockPortPixels(map);
    }
  }
  // The picture may have been painted over map sprites standing in this rectangle.
  MarkMapSpritesInRect(chunk.rect.left, chunk.rect.top, chunk.rect.right, chunk.rect.bottom);
}

}  // namespace

// Marks carry a frame number, so nobody has to clear them: they lapse by themselves when the
// view's frame count moves on.
bool OverlayChunk::Occupied(int side) const { return occupiedFrame[static_cast<size_t>(side & 1)] == ViewFrameCount(); }

// Needs only the tag and count at the start of the file. 0 means a damaged count; the cap also
// limits what DecodeOverlayTable allocates. Any tag other than form 2's is taken as form 1.
uint64_t OverlayTableBytes(std::span<const uint8_t> header) {
  plat::ByteReader r(header);
  const int32_t tag = r.i32();
  const int32_t count = r.i32();
  if (r.failed() || count < 0 || static_cast<uint32_t>(count) > kMaxChunks) return 0;
  const size_t record = tag == kOverlayForm2Tag ? kOverlayForm2Record : kOverlayForm1Record;
  return kOverlayHeaderSize + record * static_cast<uint64_t>(count);
}

// The bytes need to hold only the header and records; pictures are checked against fileSize alone.
// One bad chunk rejects the whole table.
std::optional<OverlayTable> DecodeOverlayTable(std::span<const uint8_t> bytes, uint64_t fileSize, int mapWidth,
                                               int mapHeight, std::string* why) {
  const uint64_t tableBytes = OverlayTableBytes(bytes);
  if (tableBytes == 0) {
    Say(why, "the chunk count is damaged");
    return std::nullopt;
  }
  if (bytes.size() < tableBytes || fileSize < tableBytes) {
    Say(why, "the chunk table is short");
    return std::nullopt;
  }
  plat::ByteReader r(bytes);
  OverlayTable table;
  table.form = r.i32() == kOverlayForm2Tag ? 2 : 1;
  const int32_t count = r.i32();
  r.Skip(8);
  table.chunks.resize(static_cast<size_t>(count));
  for (OverlayChunk& chunk : table.chunks) {
    int64_t left, top, right, bottom, closed, open, rowLength;
    if (table.form == 1) {
      // Form 1 stores left, right, top, bottom, whereas form 2 below stores left, top, right,
      // bottom.
      left = r.i16();
      right = r.i16();
      top = r.i16();
      bottom = r.i16();
      // Form 1 counts from the end of the table (its N + 1 records of 16).
      closed = int64_t{r.i32()} + static_cast<int64_t>(tableBytes);
      // With 3 chunks the table is 64 bytes long, so a stored offset of 0 means byte 64 of the
      // file. Form 2 offsets count from the start of the file.
      open = int64_t{r.i32()} + static_cast<int64_t>(tableBytes);
      rowLength = (right - left) * 2;
    } else {
      r.Skip(104);
      rowLength = r.i32();
      left = r.i32();
      top = r.i32();
      right = r.i32();
      bottom = r.i32();
      closed = r.i32();
      open = r.i32();
    }
    if (left < 0 || top < 0 || right < left || bottom < top || right > mapWidth || bottom > mapHeight) {
      Say(why, "a chunk lies outside the map");
      return std::nullopt;
    }
    const int64_t width = right - left, rows = bottom - top;
    // Rows may be longer than the picture is wide, but not shorter, or ReadOverlayPicture would
    // take pixels from the next row.
    if (rowLength < width * 2) {
      Say(why, "a chunk's rows are shorter than its width");
      return std::nullopt;
    }
    if (closed < 0 || open < 0 || !PictureFits(uint64_t(closed), uint64_t(rowLength), uint64_t(rows), fileSize) ||
        !PictureFits(uint64_t(open), uint64_t(rowLength), uint64_t(rows), fileSize)) {
      Say(why, "a chunk's picture lies outside the file");
      return std::nullopt;
    }
    chunk.rect = {int(left), int(top), int(right), int(bottom)};
    chunk.near = {int(left) - kOverlayNearZone, int(top) - kOverlayNearZone, int(right) + kOverlayNearZone,
                  int(bottom) + kOverlayNearZone};
    chunk.closedOffset = int32_t(closed);
    chunk.openOffset = int32_t(open);
    chunk.rowLength = int32_t(rowLength);
  }
  // The reader's failure is looked at once after the loop, not at each read.
  if (r.failed()) {
    Say(why, "the chunk table is short");
    return std::nullopt;
  }
  return table;
}

// Copies the picture out without the padding at its row ends, so out holds exactly width times
// rows pixels. Each is stored low byte first: 0x1F, 0x7C gives 0x7C1F.
bool ReadOverlayPicture(std::span<const uint8_t> file, const OverlayTable& table, int chunk, bool open,
                        std::vector<uint16_t>& out) {
  if (chunk < 0 || static_cast<size_t>(chunk) >= table.chunks.size()) return false;
  const OverlayChunk& c = table.chunks[static_cast<size_t>(chunk)];
  const size_t width = static_cast<size_t>(c.rect.width()), rows = static_cast<size_t>(c.rect.height());
  const size_t offset = static_cast<size_t>(open ? c.openOffset : c.closedOffset);
  const size_t rowLength = static_cast<size_t>(c.rowLength);
  if (!PictureFits(offset, rowLength, rows, file.size())) return false;
  out.resize(width * rows);
  for (size_t y = 0; y < rows; ++y) {
    const uint8_t* row = file.data() + offset + y * rowLength;
    for (size_t x = 0; x < width; ++x)
      out[y * width + x] = static_cast<uint16_t>(row[2 * x] | (row[2 * x + 1] << 8));
  }
  return true;
}

const OverlayTable& MapOverlay() { return g_table; }

// The old overlay is dropped first, so a failed load leaves no overlay at all, not the previous
// map's.
bool LoadMapOverlayFromBytes(std::vector<uint8_t> bytes, int mapWidth, int mapHeight) {
  FreeMapOverlay();
  std::optional<OverlayTable> table = DecodeOverlayTable(bytes, bytes.size(), mapWidth, mapHeight);
  if (!table) return false;
  g_table = std::move(*table);
  g_file = std::move(bytes);
  return true;
}

void LoadMapOverlay(std::string_view mapName) {
  FreeMapOverlay();
  std::string name;
  MapImageFileName(mapName, name, kMapFourth, true);
  const FolderId* folder = GetMapImageFolder(kMapFourth);
  if (folder == nullptr || name.empty()) return;
  DataFilePtr file;
  if (DataFile_Create(*folder, name, DataFile::kRead, &file) != kFileOk) return;
  bool exists = false;
  // A map without an overlay file is normal and simply gets none. From here on the file exists,
  // and failing to read or decode it ends the program.
  if (DataFile_Exists(file.get(), &exists) != kFileOk || !exists) {
    DataFile_Free(file);
    return;
  }
  int size = 0;
  std::vector<uint8_t> bytes;
  bool ok = DataFile_Open(file.get()) == kFileOk && DataFile_GetSize(file.get(), &size) == kFileOk && size >= 0;
  if (ok) {
    bytes.resize(static_cast<size_t>(size));
    ok = DataFile_Read(file.get(), bytes.data(), bytes.size()) == kFileOk;
  }
  DataFile_Free(file);
  // The chunks are checked against the map size held here, so the view geometry must already be
  // that of the new map.
  const BattleViewGeometry& g = GetViewGeometry();
  if (!ok || !LoadMapOverlayFromBytes(std::move(bytes), g.mapWidth, g.mapHeight)) {
    FreeMapOverlay();
    const char* text = GetResString(kTextDataFileBad);
    FatalErrorExit(text != nullptr ? text : "A picture or data file of the installation is missing or damaged.");
  }
}

void FreeMapOverlay() {
  g_table = OverlayTable{};
  g_file.clear();
  g_file.shrink_to_fit();
}

void MarkOverlayOccupancy(int side, ViewObject* object) {
  if (g_table.chunks.empty() || object == nullptr) return;
  // Reset before the early returns below, so a unit that has moved away does not keep old hits.
  object->overlayHitCount = 0;
  const Soldier* soldier = object->soldier;
  int tile = -1, subCell = 255;
  if (soldier != nullptr) {
    tile = soldier->tile;
    subCell = soldier->subCell;
  } else if (object->vehicle != nullptr) {
    tile = object->vehicle->position.tile;
    subCell = object->vehicle->position.subCell;
  }
  if (tile < 0 || subCell > 15 || static_cast<size_t>(tile) >= MapTiles.size()) return;
  const MapTile& t = MapTiles[static_cast<size_t>(tile)];
  // A tile has 16 sub-cells, one bit each: sub-cell 5 is 0x0020. Units on a sub-cell outside
  // nearSolidMask skip the walk over the chunks.
  const uint16_t bit = static_cast<uint16_t>(1u << subCell);
  if ((t.nearSolidMask & bit) == 0) return;
  const bool inside = (t.buildingPartMask & bit) != 0;
  // A fallen soldier still gets his hits, so that he can be hidden, but he does not hold the chunk
  // open.
  const bool fallen = soldier != nullptr && soldier->healthState > 2;
  const int s = side & 1;
  for (size_t i = 0; i < g_table.chunks.size() && object->overlayHitCount < kOverlayMaxHits; ++i) {
    OverlayChunk& chunk = g_table.chunks[i];
    if (!chunk.near.Contains(object->x, object->y)) continue;
    const bool in = inside && chunk.rect.Contains(object->x, object->y);
    // The code is a base plus the chunk's index, so one number tells both the chunk and whether
    // the unit is inside it or just near.
    object->overlayHits[object->overlayHitCount++] = (in ? kOverlayInsideHit : kOverlayNearHit) + static_cast<int32_t>(i);
    if (!fallen) chunk.occupiedFrame[static_cast<size_t>(s)] = ViewFrameCount();
  }
}

bool IsHiddenByOverlay(int side, const ViewObject* object) {
  if (g_table.chunks.empty() || object == nullptr || object->overlayHitCount <= 0) return false;
  const int player = PlayerSide();
  int watching = player;
  // On the player's own side only soldiers with a health state of 3 or more can be covered. For
  // the other side the player's presence decides, or that side's own when every side counts.
  if ((side & 1) == player) {
    if (object->soldier == nullptr || object->soldier->healthState < 3) return false;
  } else if (EverySideCounts()) {
    watching = side & 1;
  }
  const int hits = std::min<int>(object->overlayHitCount, kOverlayMaxHits);
  for (int i = 0; i < hits; ++i) {
    const int32_t code = object->overlayHits[i];
    // Only inside hits can hide a unit; one that merely stands near a chunk stays visible.
    if (code >= kOverlayNearHit || code < kOverlayInsideHit) continue;
    const size_t chunk = static_cast<size_t>(code - kOverlayInsideHit);
    if (chunk < g_table.chunks.size() && !g_table.chunks[chunk].Occupied(watching))
      return true;
  }
  return false;
}

void UpdateMapOverlay() {
  if (g_table.chunks.empty()) return;
  // The vehicles marked theirs while stepping this frame.
  RefreshUnitOverlayVisibility(1);
  const bool every = EverySideCounts();
  const int player = PlayerSide();
  for (size_t i = 0; i < g_table.chunks.size(); ++i) {
    OverlayChunk& chunk = g_table.chunks[i];
    // Must follow the same rule as IsHiddenByOverlay, or units would show on closed chunks or
    // vanish on open ones.
    const bool held = every ? chunk.Occupied(0) || chunk.Occupied(1) : chunk.Occupied(player);
    // State 0 means the open picture is on the map, 1 the closed one. Drawing happens only on a
    // change, not in each frame.
    if (chunk.state == 1 && held) {
      DrawChunk(static_cast<int>(i), true);
      chunk.state = 0;
    } else if (chunk.state == 0 && !held) {
      DrawChunk(static_cast<int>(i), false);
      chunk.state = 1;
    }
  }
}

// Paints the open chunks again without changing their state; closed ones are not touched.
void DrawMapOverlay() {
  for (size_t i = 0; i < g_table.chunks.size(); ++i)
    if (g_table.chunks[i].state == 0) DrawChunk(static_cast<int>(i), true);
}

}  // namespace hf4
