/*
 * Reads 16-bit map pictures from disk into drawing ports and darkens them by who holds which part
 * of the map. OpenMapImage picks the folder and name and checks the header, ReadMapPixels then
 * fills a port, and ShadeMapByControl follows where ShouldShade allows it. The battle map's port
 * and name and the last overview rectangle stay in globals between calls, and ReloadBattleMap
 * works from all three. The current mode and the settings record decide folder, shading and reload
 * size; both are reached through g_n.
 */
#include "wargame/shell/map_pictures.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/core/bytes.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/Tools/qdPenBrush.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_view/shading.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/roster_hooks.h"
#include "wargame/shell/display_glue.h"
#include "wargame/shell/display_neighbours.h"
#include "wargame/shell/errors.h"
#include "wargame/shell/offscreen_ports.h"
#include "wargame/shell/pixel_formats.h"
#include "wargame/shell/screens.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/settings.h"
#include "wargame/shell/sound_thread.h"

namespace hf4 {

namespace {

constexpr const char* kExtensions[kMapImageTypes] = {".bgm", ".ovm", ".mmm", ".rfm"};
// With every entry true the loops in CopyMapImagesToTemp skip nothing; a type set to false would
// be read from the maps folder in every mode.
constexpr bool kCopiedToTemp[kMapImageTypes] = {true, true, true, true};
constexpr uint32_t kTextCopyFailed = 30913;
constexpr int kBootCampMode = 4;
// Pictures larger than this on a side are refused as damaged.
constexpr uint32_t kMaxPictureSide = 16384;
constexpr int kBlockTiles = 3;

const MapPictureNeighbours kBattleView{&GetCurrentMode, &GetGameSettingsRecord, &RedrawChangedMapSprites, &DrawMapOverlay, &RedrawMapViewMarkers,
                                       &ReloadMiniMapPanel, &ClearDirtyTracking};
const MapPictureNeighbours* g_n = &kBattleView;

DrawPort* g_battleMap = nullptr;
std::string g_battleMapName;
// Written by DrawOverviewMap; besides being handed out, its bottom is the number of rows a partial
// ReloadBattleMap reads.
plat::Rect g_overviewRect;

bool IsMapMode(int mode) {
  return mode == kModeScenarioSetUp || mode == kModeBattleLoading || mode == kModeMap || mode == kModeMap2;
}

// Shading applies outside boot camp before the battle has started, and while
// the battle loads.
bool ShouldShade() {
  const GameSettingsRecord* settings = g_n->gameSettings();
  // Without a settings record there is no player side to compare with, so nothing is shaded.
  if (settings == nullptr || settings->gameMode == kBootCampMode) return false;
  return !settings->battleStarted || g_n->currentMode() == kModeBattleLoading;
}

bool HeaderFits(const MapImageHeader& h) {
  // The upper bound also keeps the later casts to int and the width * 2 sums far from overflow: a
  // row is at most 32768 bytes.
  return h.width > 0 && h.height > 0 && h.width <= kMaxPictureSide && h.height <= kMaxPictureSide;
}

// The whole picture into a port of its size; null when it cannot be read.
DrawPort* LoadPicture(std::string_view mapName, int type, bool* complete) {
  DataFilePtr file;
  MapImageHeader header;
  // Once the rows are known to be consistent, count / height below equals width * 2, the row size
  // of the new port.
  if (!OpenMapImage(mapName, type, file, header) || !MapImageRowsConsistent(header)) return nullptr;
  DrawPort* port = AllocOffscreenSurface({0, 0, int(header.width), int(header.height)});
  if (port == nullptr) return nullptr;
  const bool read = ReadMapPixels(file.get(), port, header.count / header.height, header.height);
  // A failed read still yields the port, and only `complete` tells the difference. The caller owns
  // the port and frees it with FreeOffscreenSurface.
  if (complete) *complete = read;
  return port;
}

}  // namespace

void SetMapPictureNeighboursForTest(const MapPictureNeighbours* neighbours) {
  // Only the pointer is kept, so a test's table must outlive its use.
  g_n = neighbours ? neighbours : &kBattleView;
}

void MapImageFileName(std::string_view mapName, std::string& out, int type, bool useTemp) {
  if (type < 0 || type >= kMapImageTypes) {
    out.clear();
    return;
  }
  // The folders are compared by address, which relies on GetProgramFolder giving the same pointer
  // for the same folder each time.
  const bool temp = useTemp && GetMapImageFolder(type) == GetProgramFolder(ProgramFolder::Temp);
  out = temp ? std::string("Temp") : std::string(mapName);
  out += kExtensions[type];
}

const FolderId* GetMapImageFolder(int type) {
  const bool copied = type >= 0 && type < kMapImageTypes && kCopiedToTemp[type];
  if (copied && !IsMapMode(g_n->currentMode())) return GetProgramFolder(ProgramFolder::Temp);
  return GetProgramFolder(ProgramFolder::Maps);
}

bool OpenMapImage(std::string_view mapName, int type, DataFilePtr& file, MapImageHeader& header) {
  // Cleared first and filled only at the very end, so the caller holds a file only when the result
  // is true.
  file.reset();
  const FolderId* folder = GetMapImageFolder(type);
  std::string name;
  MapImageFileName(mapName, name, type, true);
  if (folder == nullptr || name.empty()) return false;
  DataFilePtr opened;
  if (DataFile_Create(*folder, name, DataFile::kRead, &opened) != kFileOk) return false;
  if (DataFile_Open(opened.get()) != kFileOk || !ReadMapImageHeader(opened.get(), type, header)) {
    DataFile_Free(opened);
    return false;
  }
  // The file now stands just past its header; the single-read path of ReadMapPixels starts from
  // there without a seek.
  file = std::move(opened);
  return true;
}

bool ReadMapImageHeader(DataFile* file, int type, MapImageHeader& header) {
  std::array<uint8_t, kMapImageHeaderSize> bytes{};
  int size = 0;
  if (DataFile_GetSize(file, &size) != kFileOk || DataFile_Read(file, bytes.data(), bytes.size()) != kFileOk)
    return false;
  plat::ByteReader r(bytes);
  // A braced list is evaluated left to right, so the four reads follow the file's order; passing
  // them as ordinary function arguments would not guarantee that.
  header = {r.u32(), r.u32(), r.u32(), r.u32()};
  // The 16 header bytes have just been read, so the subtraction does not wrap: a file of 20016
  // bytes gives 20000.
  if (type == kMapBattle) header.count = static_cast<uint32_t>(size) - kMapImageHeaderSize;
  return HeaderFits(header);
}

// The division rounds down, so a few spare bytes pass: at 100 x 50 every count from 10000 to 10049
// gives 200 bytes a row. The height test comes first to prevent a division by zero.
bool MapImageRowsConsistent(const MapImageHeader& h) { return h.height != 0 && h.count / h.height == h.width * 2; }

bool ReadMapPixels(DataFile* file, DrawPort* port, size_t rowBytes, size_t rows) {
  if (file == nullptr || port == nullptr) return false;
  if (!qd_LockPortPixels(port)) return false;
  SurfaceWrapper& s = port->surface;
  const size_t portRowBytes = static_cast<size_t>(std::max(s.width, 0)) * 2;
  const size_t pitch = static_cast<size_t>(std::max(s.pitch, 0));
  // The narrower of file row and port row limits each read, so a wide picture cannot write past a
  // row of the port.
  const size_t keep = std::min(rowBytes, portRowBytes);
  rows = std::min(rows, static_cast<size_t>(std::max(s.height, 0)));
  auto* base = reinterpret_cast<uint8_t*>(s.pixels);
  const bool convert = !IsDisplay555();
  bool ok = base != nullptr;
  uint32_t offset = kMapImageHeaderSize;
  if (ok && keep == rowBytes && pitch == rowBytes) {
    // Rows lie back to back in the file and the port: one read.
    ok = DataFile_Read(file, base, rows * rowBytes) == kFileOk;
    if (ok && convert) ConvertPixels555To565(reinterpret_cast<uint16_t*>(base), rows * rowBytes / 2);
  } else {
    // Each row is sought by its own offset because `keep` may be less than a file row: with rows
    // of 2000 bytes they start at 16, 2016 and 4016, however much of each is read. The first
    // failure stops the loop and leaves the earlier rows in place.
    for (size_t y = 0; ok && y < rows; ++y) {
      uint8_t* row = base + y * pitch;
      ok = DataFile_Seek(file, offset) == kFileOk && DataFile_Read(file, row, keep) == kFileOk;
      if (ok && convert) ConvertPixels555To565(reinterpret_cast<uint16_t*>(row), keep / 2);
      offset += static_cast<uint32_t>(rowBytes);
    }
  }
  qd_UnlockPortPixels(port);
  return ok;
}

DrawPort* LoadOverviewMapSurface(std::string_view mapName) { return LoadPicture(mapName, kMapOverview, nullptr); }

bool DrawOverviewMap(DrawPort* panelPort, std::string_view mapName) {
  if (panelPort == nullptr) return false;
  DrawPort* picture = LoadOverviewMapSurface(mapName);
  if (picture == nullptr) return false;
  const plat::Rect panel{0, 0, panelPort->portRect.width(), panelPort->portRect.height()};
  BlitSurfaceTracked(picture, panelPort, picture->portRect, panel);
  FreeOffscreenSurface(picture);
  // Recorded only after the picture has been drawn, so a failed load keeps the previous rectangle.
  g_overviewRect = panel;
  if (ShouldShade()) ShadeMapByControl(panelPort, panel);
  return true;
}

int DrawMiniMap(DrawPort* panelPort, std::string_view mapName) {
  if (panelPort == nullptr) return 0;
  DataFilePtr file;
  MapImageHeader header;
  if (!OpenMapImage(mapName, kMapMini, file, header) || !MapImageRowsConsistent(header)) return 0;
  const plat::Rect picture{0, 0, int(header.width), int(header.height)};
  const plat::Rect bounds = panelPort->portRect;
  const size_t rowBytes = header.count / header.height;
  // A panel of exactly the picture's size takes the pixels directly; any other goes through a
  // temporary port, and the blit fits the picture to the panel's bounds.
  if (bounds == picture) {
    if (!ReadMapPixels(file.get(), panelPort, rowBytes, header.height)) return 0;
  } else {
    DrawPort* temp = AllocOffscreenSurface(picture);
    if (temp == nullptr) return 0;
    if (!ReadMapPixels(file.get(), temp, rowBytes, header.height)) {
      FreeOffscreenSurface(temp);
      return 0;
    }
    BlitSurfaceTracked(temp, panelPort, picture, bounds);
    FreeOffscreenSurface(temp);
  }
  if (ShouldShade()) ShadeMapByControl(panelPort, {0, 0, bounds.width(), bounds.height()});
  return 1;
}

bool LoadBattleMap(std::string_view mapName) {
  g_battleMapName = std::string(mapName);
  DataFilePtr file;
  MapImageHeader header;
  if (!OpenMapImage(mapName, kMapBattle, file, header)) return false;
  const plat::Rect rect{0, 0, int(header.width), int(header.height)};
  // The old port goes only after the new header has proved good. FreeBattleMap also sets the sound
  // map size to zero, so the new size has to be sent after it.
  FreeBattleMap();
  g_battleMap = AllocOffscreenSurface(rect);
  if (g_battleMap == nullptr) return false;
  SetSoundMapSize(rect.right, rect.bottom);
  // The file's rows are the picture's width; anything after them is not read.
  const bool complete = ReadMapPixels(file.get(), g_battleMap, header.width * 2, header.height);
  g_n->redrawChangedMapSprites(true);
  // Shading darkens whatever the port holds at that moment, so it comes after the pixels have been
  // read and the sprites redrawn.
  if (ShouldShade()) ShadeMapByControl(g_battleMap, rect);
  return complete;
}

bool ReloadBattleMap(bool whole) {
  if (g_battleMap == nullptr) return false;
  DataFilePtr file;
  MapImageHeader header;
  if (!OpenMapImage(g_battleMapName, kMapBattle, file, header)) return false;
  const GameSettingsRecord* settings = g_n->gameSettings();
  // A missing settings record counts as a started battle, which permits the partial reload below.
  const bool started = settings == nullptr || settings->battleStarted;
  size_t rows = header.height;
  // In a running battle a reload that is not `whole` reads only the top rows, as many as the last
  // overview panel was high. With a bottom of 150, rows 0 to 149 are read again and the rest keep
  // their pixels.
  if (started && g_n->currentMode() != kModeBattleLoading && !whole)
    rows = static_cast<size_t>(std::max(g_overviewRect.bottom, 0));
  const bool complete = ReadMapPixels(file.get(), g_battleMap, header.width * 2, rows);
  g_n->redrawChangedMapSprites(true);
  g_n->drawMapOverlay();
  // A partial reload never gets here with shading on: it needs a started battle outside loading,
  // where ShouldShade is false. Otherwise the rows not read again would be darkened a second time.
  if (ShouldShade()) ShadeMapByControl(g_battleMap, g_battleMap->portRect);
  g_n->clearDirtyTracking();
  return complete;
}

// LoadBattleMap calls this before the first map too, so g_battleMap may be null here.
void FreeBattleMap() {
  FreeOffscreenSurface(g_battleMap);
  g_battleMap = nullptr;
  SetSoundMapSize(0, 0);
}

void RefreshMapPanels() {
  // The full reload overwrites the whole picture, so the markers are redrawn after it.
  ReloadBattleMap(true);
  g_n->redrawMapViewMarkers();
  g_n->reloadMiniMapPanel();
}

// Null while no map is loaded. LoadBattleMap and FreeBattleMap free the port, so a pointer kept
// across them goes stale.
DrawPort* GetBattleMapPort() { return g_battleMap; }
plat::Rect GetOverviewRect() { return g_overviewRect; }

void CopyMapImagesToTemp(std::string_view mapName) {
  const FolderId* temp = GetProgramFolder(ProgramFolder::Temp);
  const FolderId* maps = GetProgramFolder(ProgramFolder::Maps);
  if (temp == nullptr || maps == nullptr) FatalErrorExit(GetResString(kTextCopyFailed));
  // All old copies are deleted before any new one is made; otherwise a map without a fourth
  // picture would leave the previous map's copy in place.
  for (int type = 0; type < kMapImageTypes; ++type) {
    if (!kCopiedToTemp[type]) continue;
    DataFilePtr old;
    if (DataFile_Create(*temp, std::string("Temp") + kExtensions[type], DataFile::kRead, &old) == kFileOk)
      DataFile_Delete(old.get());
  }
  for (int type = 0; type < kMapImageTypes; ++type) {
    if (!kCopiedToTemp[type]) continue;
    DataFilePtr source, destination;
    const bool named =
        DataFile_Create(*maps, std::string(mapName) + kExtensions[type], DataFile::kRead, &source) == kFileOk &&
        DataFile_Create(*temp, std::string("Temp") + kExtensions[type], DataFile::kRead, &destination) == kFileOk;
    if (named && type == kMapFourth) {
      bool exists = false;
      DataFile_Exists(source.get(), &exists);
      if (!exists) continue;
    }
    if (!named || DataFile_CopyTo(source.get(), destination.get()) != kFileOk)
      FatalErrorExit(GetResString(kTextCopyFailed));
  }
}

bool FitBattleResolutionToMap(int height, int width) {
  const Operation* operation = CurrentOperation();
  if (operation == nullptr) return false;
  DataFilePtr file;
  MapImageHeader header;
  if (!OpenMapImage(operation->battle.mapName, kMapBattle, file, header)) return false;
  const int pictureW = static_cast<int>(header.width), pictureH = static_cast<int>(header.height);
  static constexpr std::array<std::array<int, 2>, 3> kSizes{{{1280, 1024}, {1024, 768}, {800, 600}}};
  // A size equal to the picture's still counts as too large here, and each step stores its size in
  // the settings. For a 1200 x 900 picture and 1600 x 1200 asked, 1280 x 1024 is tried and
  // rejected, then 1024 x 768 stays. The final test accepts equality, so 800 x 600 passes on an
  // 800 x 600 picture.
  for (size_t i = 0; i < kSizes.size() && (width >= pictureW || height >= pictureH); ++i) {
    width = kSizes[i][0];
    height = kSizes[i][1];
    SetDisplaySettingNumber(kSetScreenX, width);
    SetDisplaySettingNumber(kSetScreenY, height);
  }
  return width <= pictureW && height <= pictureH;
}

// A quarter plus an eighth of every channel in one sum. The masks clear the bits that a shift
// pushes into the neighbouring channel, and the parts are too small to carry: a full 5-bit channel
// gives 7 + 3 = 10, so 0x7FFF becomes 0x294A.
uint16_t ShadeThreeEighths(uint16_t p, bool is555) {
  return is555 ? static_cast<uint16_t>(((p >> 2) & 0x1CE7) + ((p >> 3) & 0x0C63))
               : static_cast<uint16_t>(((p >> 2) & 0x39E7) + ((p >> 3) & 0x18E3));
}

// A quarter plus a half, masked in the same way: a full 5-bit channel gives 7 + 15 = 22, so 0x7FFF
// becomes 0x5AD6.
uint16_t ShadeThreeQuarters(uint16_t p, bool is555) {
  return is555 ? static_cast<uint16_t>(((p >> 2) & 0x1CE7) + ((p >> 1) & 0x3DEF))
               : static_cast<uint16_t>(((p >> 2) & 0x39E7) + ((p >> 1) & 0x7BEF));
}

// Works in place, so a second call on the same pixels darkens them again. Only the right and
// bottom of `rect` are used: the map is taken to start at 0,0 of the port.
void ShadeMapByControl(DrawPort* port, const plat::Rect& rect) {
  const Operation* operation = CurrentOperation();
  const GameSettingsRecord* settings = g_n->gameSettings();
  if (port == nullptr || operation == nullptr || settings == nullptr) return;
  const int columns = Map.columns / kBlockTiles, rows = Map.rows / kBlockTiles;
  // A map under three tiles has no blocks: nothing to shade.
  if (columns <= 0 || rows <= 0 || rect.right <= 0 || rect.bottom <= 0) return;
  // Rounded down; the last column and row take the remainder. A map of 20 columns has 6 blocks, so
  // 200 pixels give cells 33 wide and a last one from 165 to 200.
  const int cellW = rect.right / columns, cellH = rect.bottom / rows;
  if (!qd_LockPortPixels(port)) return;
  SurfaceWrapper& s = port->surface;
  const plat::Rect bounds{0, 0, s.width, s.height};
  const int own = settings->playerSide;
  // Blocks beyond the side of the control grid have no holder on record and stay unshaded.
  for (int c = 0; c < columns && c < kControlGridSide; ++c)
    for (int r = 0; r < rows && r < kControlGridSide; ++r) {
      // The grid is stored column by column, so the column is the factor and the row the offset.
      const uint8_t holder = operation->battle.controlGrid[static_cast<size_t>(c * kControlGridSide + r)];
      if (holder == own) continue;
      const plat::Rect cell = plat::Rect{c * cellW, r * cellH, c == columns - 1 ? rect.right : (c + 1) * cellW,
                                         r == rows - 1 ? rect.bottom : (r + 1) * cellH}
                                  .Intersect(bounds);
      if (cell.empty() || s.pixels == nullptr) continue;
      // The player's own blocks were skipped above, so 0 or 1 here means the opposing side and
      // anything higher means neither.
      const bool other = holder <= 1;
      if (other)
        ShadePixelsThreeEighths(s.pixels, cell, s.pitch / 2);
      else
        ShadePixelsThreeQuarters(s.pixels, cell, s.pitch / 2);
    }
  qd_UnlockPortPixels(port);
}

}  // namespace hf4
