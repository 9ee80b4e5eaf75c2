// The battle maps' pictures: the battle-map picture the battle view draws
// on, the overview and mini-map panels, the fourth picture, their copies in
// the Temp folder for the battle in progress, and the shading of the blocks
// each side controls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/video/pixels.h"
#include "wargame/shell/folders.h"

namespace hf4 {

struct DrawPort;

// Picture types.
enum MapImageType : int { kMapBattle = 0, kMapOverview = 1, kMapMini = 2, kMapFourth = 3, kMapImageTypes = 4 };
inline constexpr size_t kMapImageHeaderSize = 16;

// A picture file's header: four little-endian words, then the 5-5-5 pixels
// top row first, rows of width x 2 bytes.
struct MapImageHeader {
  uint32_t unused = 0;
  uint32_t count = 0;  // pixel bytes (for the battle-map picture: the file size - 16)
  uint32_t width = 0;
  uint32_t height = 0;
};

// The picture's file name: the map's name (or "Temp", when `useTemp` is set
// and the picture is read from the Temp folder) with the type's extension.
void MapImageFileName(std::string_view mapName, std::string& out, int type, bool useTemp);
// The Temp folder outside the set-up and map modes (7, 13, 21, 22), else the
// maps folder.
const FolderId* GetMapImageFolder(int type);
// Opens the picture and reads its header; false (nothing left open) when it
// cannot be opened, sized or read.
bool OpenMapImage(std::string_view mapName, int type, DataFilePtr& file, MapImageHeader& header);
// The header of an open picture file (for the battle-map picture the count
// becomes the file size - 16); false when it cannot be read or its sizes are
// damaged (no rows or columns, or larger than any picture).
bool ReadMapImageHeader(DataFile* file, int type, MapImageHeader& header);
// Overview, mini-map and fourth pictures take count / height bytes a row:
// false unless that is exactly the width's.
bool MapImageRowsConsistent(const MapImageHeader& header);
// Reads the pixels after the header into the port, row by row at its
// pitch: at most the port's rows and at most width x 2 bytes of each row,
// converted on a 5-6-5 display. `rowBytes` is how many bytes a row takes in
// the file, `rows` how many rows to read. True when every byte asked for
// was read.
bool ReadMapPixels(DataFile* file, DrawPort* port, size_t rowBytes, size_t rows);

// A new port holding the overview picture, or null.
DrawPort* LoadOverviewMapSurface(std::string_view mapName);
bool DrawOverviewMap(DrawPort* panelPort, std::string_view mapName);
int DrawMiniMap(DrawPort* panelPort, std::string_view mapName);

// The battle-map picture: loaded into a port of its own, which the battle
// view draws from; its size goes to the sound thread.
bool LoadBattleMap(std::string_view mapName);
bool ReloadBattleMap(bool whole);
void FreeBattleMap();
void RefreshMapPanels();
DrawPort* GetBattleMapPort();
// The rectangle the last overview drawing used.
plat::Rect GetOverviewRect();

// Copies the map's pictures to "Temp.bgm" ... in the Temp folder (the
// fourth only when present); a failed copy ends the program (text 30913).
void CopyMapImagesToTemp(std::string_view mapName);
// Fits "ScreenX"/"ScreenY" to the battle's map picture (height first);
// true when the resolution chosen fits inside the picture.
bool FitBattleResolutionToMap(int height, int width);
// Darkens the cells of the 3 x 3-tile blocks the player does not hold:
// the other side's to 3/8, neither side's to 3/4, per channel.
void ShadeMapByControl(DrawPort* port, const plat::Rect& rect);
// The shading rule of one pixel (the display's format).
uint16_t ShadeThreeEighths(uint16_t pixel, bool is555);
uint16_t ShadeThreeQuarters(uint16_t pixel, bool is555);

struct GameSettingsRecord;

// What the pictures call in the battle view and read of the screens and the
// game settings; tests put fakes in place (null restores the program's own).
struct MapPictureNeighbours {
  int (*currentMode)();
  GameSettingsRecord* (*gameSettings)();
  void (*redrawChangedMapSprites)(bool all);
  void (*drawMapOverlay)();
  void (*redrawMapViewMarkers)();
  void (*reloadMiniMapPanel)();
  void (*clearDirtyTracking)();
};
void SetMapPictureNeighboursForTest(const MapPictureNeighbours* neighbours);

}  // namespace hf4
