/*
 * Maps a file of sprites into memory and blends its images into 16-bit ports. LoadTerrainSprites
 * fills g_store, which the lookups read until FreeTerrainSprites clears it. DrawStoreImage finds a
 * record by number, TerrainImageOf checks it against the file's size, and DrawBlendImage clips it
 * to the view, has DrawStoreImagePixels blend the rows and marks the result dirty. Images point
 * straight into the mapping, so they must not be used after the store is freed or loaded again.
 */
#include "wargame/battle_view/terrain_store.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "wargame/Tools/TBX_Resource.h"
#include "wargame/Tools/qdPenBrush.h"
#include "wargame/battle_view/blend_codes.h"
#include "wargame/battle_view/dirty_rects.h"
#include "wargame/battle_view/draw_list.h"
#include "wargame/battle_view/view_pools.h"
#include "wargame/battle_view/view_surfaces.h"
#include "wargame/shell/errors.h"
#include "wargame/shell/folders.h"
#include "wargame/shell/memory_map.h"
#include "wargame/shell/pixel_formats.h"

namespace hf4 {

namespace {

constexpr uint32_t kTextPictureMissing = 30012;
constexpr const char* kStoreName = "TerrainA.stm";

struct TerrainSpriteStore {
  std::string path;
  std::unique_ptr<AutoMemoryMap> map;
  const uint8_t* base = nullptr;
  const uint8_t* table = nullptr;
  uint32_t size = 0;
};
TerrainSpriteStore g_store;
std::string g_testPath;

// Joins single bytes, lowest first, so the address needs no alignment and the host's byte order
// does not matter.
int32_t ReadI32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

std::string StorePath() {
  // A test path replaces the whole path, file name included; it is read only when the store is
  // loaded.
  if (!g_testPath.empty()) return g_testPath;
  const FolderId* graphics = GetProgramFolder(ProgramFolder::Graphics);
  std::string path = graphics != nullptr ? GetFolderPath(graphics->index) : std::string();
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  return path + kStoreName;
}

[[noreturn]] void StoreMissing(const std::string& path) {
  const char* format = GetResString(kTextPictureMissing);
  char text[1024];
  // The resource text serves as a format only if it has a place for the path; otherwise the
  // built-in message is used.
  if (format != nullptr && std::string_view(format).find("%s") != std::string_view::npos)
    std::snprintf(text, sizeof text, format, path.c_str());
  else
    std::snprintf(text, sizeof text, "%s is missing or damaged.", path.c_str());
  FatalErrorExit(text);
}

}  // namespace

void LoadTerrainSprites() {
  InitBattleViewPools();
  InitDrawList();
  ResetDirtyRects();
  CreateBattleViewSurface();
  // Drops an earlier mapping before the new one is opened.
  g_store = {};
  g_store.path = StorePath();
  try {
    g_store.map = std::make_unique<AutoMemoryMap>(g_store.path, AutoMemoryMap::kReadOnly);
  } catch (const HFException&) {
    // Does not return, so the lines below can rely on a map.
    StoreMissing(g_store.path);
  }
  g_store.base = g_store.map->GetBase();
  g_store.size = g_store.map->GetSize();
  g_store.table = g_store.base + kTerrainStoreHeaderSize;
}

void FreeTerrainSprites() {
  ReleaseBattleViewPools();
  FreeDrawList();
  FreeBattleViewSurface();
  g_store = {};
}

bool IsTerrainStoreLoaded() { return g_store.base != nullptr; }

int TerrainImageCapacity() {
  // The comparison comes first because the sizes are unsigned: a file shorter than the header
  // would otherwise wrap to a huge count.
  return g_store.size > kTerrainStoreHeaderSize
             ? static_cast<int>((g_store.size - kTerrainStoreHeaderSize) / kTerrainRecordSize)
             : 0;
}

std::optional<TerrainImage> TerrainImageOf(std::span<const uint8_t> file, int image) {
  if (file.size() < kTerrainStoreHeaderSize || image < 0) return std::nullopt;
  const size_t capacity = (file.size() - kTerrainStoreHeaderSize) / kTerrainRecordSize;
  if (static_cast<size_t>(image) >= capacity) return std::nullopt;
  const uint8_t* record = file.data() + kTerrainStoreHeaderSize + static_cast<size_t>(image) * kTerrainRecordSize;
  TerrainImage out{ReadI32(record), ReadI32(record + 4), ReadI32(record + 8), ReadI32(record + 12), nullptr};
  const int32_t offset = ReadI32(record + 16);
  // A hotspot lies near its image; one far outside would overflow the
  // placement (position minus hotspot).
  constexpr int32_t kHotspotLimit = 1 << 20;
  if (out.width <= 0 || out.height <= 0 || out.width > kTerrainImageMaxSide || out.height > kTerrainImageMaxSide ||
      offset < kTerrainStoreHeaderSize || out.hotspotX < -kHotspotLimit || out.hotspotX > kHotspotLimit ||
      out.hotspotY < -kHotspotLimit || out.hotspotY > kHotspotLimit)
    return std::nullopt;
  const uint64_t bytes = uint64_t(out.width) * uint64_t(out.height) * 4;
  // The sum is made in 64 bits so that a large offset cannot overflow. A 2 x 3 image takes 24
  // bytes, so at offset 100 it needs a file of at least 124.
  if (uint64_t(offset) + bytes > file.size()) return std::nullopt;
  out.words = file.data() + offset;
  return out;
}

std::optional<TerrainImage> GetTerrainImage(int image) {
  if (g_store.base == nullptr) return std::nullopt;
  return TerrainImageOf({g_store.base, g_store.size}, image);
}

bool DrawStoreImagePixels(uint16_t* pixels, int pitch, int clipLeft, int clipTop, int clipRight, int clipBottom,
                          int x, int y, const TerrainImage& image, bool is555) {
  const plat::Rect place = plat::Rect::XYWH(x - image.hotspotX, y - image.hotspotY, image.width, image.height);
  const plat::Rect drawn = place.Intersect({clipLeft, clipTop, clipRight, clipBottom});
  if (drawn.empty() || pixels == nullptr) return false;
  // Rows cut at the top and columns at the left move the source start.
  const size_t rowBytes = static_cast<size_t>(image.width) * 4;
  // An image placed at left 5 and clipped at 8 starts 3 words, or 12 bytes, into each row.
  const uint8_t* source = image.words + static_cast<size_t>(drawn.top - place.top) * rowBytes +
                          static_cast<size_t>(drawn.left - place.left) * 4;
  // The source advances by the full image row, not the drawn width, so clipped columns are stepped
  // over; pitch counts pixels here.
  for (int row = drawn.top; row < drawn.bottom; ++row, source += rowBytes)
    BlendStoreRow(source, pixels + static_cast<ptrdiff_t>(row) * pitch + drawn.left, drawn.width(), is555);
  return true;
}

bool DrawStoreImage(DrawPort* port, int x, int y, int image) {
  const std::optional<TerrainImage> found = GetTerrainImage(image);
  return found && DrawBlendImage(port, x, y, *found);
}

bool DrawBlendImage(DrawPort* port, int x, int y, const TerrainImage& image) {
  const TerrainImage* found = &image;
  if (port == nullptr || !port->surface.surface) return false;
  // The view is also cut to the surface, so a view larger than the port cannot lead to writes
  // outside its pixels.
  const plat::Rect view = GetViewGeometry().view.Intersect({0, 0, port->surface.width, port->surface.height});
  const plat::Rect place = plat::Rect::XYWH(x - found->hotspotX, y - found->hotspotY, found->width, found->height);
  const plat::Rect drawn = place.Intersect(view);
  if (drawn.empty()) return false;
  // Only a lock taken here is released below; a caller's own lock stays in place.
  const bool lockedHere = port->surface.accessState != kAccessLocked;
  if (lockedHere && !qd_LockPortPixels(port)) return false;
  // The surface pitch is in bytes and the painter wants 16-bit pixels, hence the halving.
  DrawStoreImagePixels(port->surface.pixels, port->surface.pitch / 2, view.left, view.top, view.right, view.bottom, x,
                       y, *found, IsDisplay555() != 0);
  if (lockedHere) qd_UnlockPortPixels(port);
  AddDirtyRect(drawn);
  return true;
}

void SetTerrainStorePathForTest(const char* path) { g_testPath = path != nullptr ? path : ""; }

}  // namespace hf4
