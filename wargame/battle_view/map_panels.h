// The battle screen's two other pictures of the map: the inset mini-map (a
// small picture of the whole map in a bevelled frame, blended over the view,
// marking victory locations, teams and the visible part; a click scrolls
// there, the right button drags it) and the map view panel (the whole map
// scaled into the view area, where teams are selected, dragged and given
// orders). Both draw their symbols from pictures of the image archive held
// in PictureObjects; the two MarkerSets are the large facing markers of
// defend and hide orders. Window thread only; everything lives from the
// battle's set-up to its teardown.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/video/pixels.h"
#include "wargame/shell/surface_wrapper.h"

namespace hf4 {

struct DrawPort;
struct Team;
class ShadeTable;

// Picture numbers of the image archive the panels draw from.
enum PanelPicture : int16_t {
  kPictureDefendMask = 6, kPictureDefendMarker = 7, kPictureHideMask = 8, kPictureHideMarker = 9,
  kPictureLocationMarkers = 13, kPictureTeamMarkers = 15, kPictureTargetMarkers = 16,
  kPictureTeamMarkerOverlay = 17, kPictureWaypointMarkers = 18,
};
// Gadget images of the flags and the map plate.
enum MapPanelImage : int {
  kImageMiniFlagSide0 = 285, kImageMiniFlagSide2 = 286, kImageMiniFlagSide1 = 287,
  kImagePanelFlagSide0 = 288, kImagePanelFlagSide2 = 289, kImagePanelFlagSide1 = 290, kImageMapPlate = 351,
};
// The blend level of the mini-map over the view (of 31).
inline constexpr int kMiniMapBlendLevel = 15;

// A picture of the image archive on a surface of its own, blitted in one of
// three ways: keyed (white transparent), plain, or keyed with the shadow key
// (magenta pixels shade what lies under them through a table).
class PictureObject {
 public:
  enum Mode : int { kKeyed = 0, kShadowKeyed = 1, kPlain = 2 };
  // Loads the picture at once; one that cannot be loaded ends the program.
  explicit PictureObject(int16_t number);
  PictureObject(const PictureObject&) = delete;
  PictureObject& operator=(const PictureObject&) = delete;
  ~PictureObject();
  bool Load();
  void Release();
  // Nothing when either rectangle is empty. Null `source` is the picture's
  // own surface; the destination rectangle is dirty on the view surface.
  void Blit(SurfaceWrapper* source, DrawPort* dest, const plat::Rect& sourceRect, const plat::Rect& destRect,
            const ShadeTable* shade, int mode);
  // The cell at column `cell` x step of the picture row, placed around (x, y)
  // and fitted into the clip rectangle, keyed onto `dest`.
  void DrawCell(DrawPort* dest, int cell, int x, int y);

  SurfaceWrapper surface;
  uint16_t transparentKey = 0;
  uint16_t shadowKey = 0;
  int16_t number = 0;
  plat::Rect cell;
  plat::Rect placed;
  plat::Rect clip;
  int32_t cellStep = 0;
  PictureObject* overlay = nullptr;
};

// The large facing markers of one order kind: 8 cells of 60 x 59 side by
// side, one per facing; the hit mask tells which pixels belong to a marker.
class MarkerSet {
 public:
  explicit MarkerSet(bool hide);
  ~MarkerSet();
  void Release();
  // Where the cell of `facing` around map point (x, y) goes on the screen,
  // and which part of the cell; false when nothing of it is visible.
  bool PlaceCell(int x, int y, int facing, plat::Rect* dest, plat::Rect* source) const;
  void Draw(int x, int y, int facing, DrawPort* target);
  bool HitTest(int x, int y, int facing, int px, int py) const;

  std::unique_ptr<PictureObject> mask;
  std::unique_ptr<PictureObject> picture;
  std::unique_ptr<ShadeTable> tint;
};

class MiniMapPanel {
 public:
  // Size and scale from the map's columns and rows; the picture of `mapName`
  // is drawn into the map surface (an empty name draws nothing).
  MiniMapPanel(DrawPort* target, int columns, int rows, const char* mapName);
  ~MiniMapPanel();
  void Release();
  void ReloadImage();
  void Place(const plat::Rect& rect);
  void FollowCursor(int x, int y);
  void Dock();
  void Redraw(bool copy, bool recompose);
  void AddDirty() const;
  bool Click(int x, int y, uint16_t modifiers);
  void TeamPoint(const Team* team, int* x, int* y) const;

  plat::Rect screenRect;
  plat::Rect grabRect;
  plat::Rect homeRect;
  int lastX = -1, lastY = -1;
  bool placed = false;
  DrawPort* mapSurface = nullptr;
  DrawPort* panelSurface = nullptr;
  DrawPort* target = nullptr;
  plat::Rect frameRect;
  plat::Rect pictureInFrame;
  plat::Rect pictureRect;
  float scale = 0.0f;
  bool shown = false;
  bool docked = false;
  int columns = 0, rows = 0;
  char mapName[16]{};

 private:
  void DrawFrame();
  void DrawMarkers();
};

struct TeamMarkerSlot {
  uint8_t shown = 0;
  int32_t x = 0, y = 0;
  int32_t symbol = 0;
  int32_t highlight = -1;  // 0 the selected team, 1 grouped or banded
};

class MapViewPanel {
 public:
  MapViewPanel(DrawPort* target, const plat::Rect& area, int mapWidth, int mapHeight, const char* mapName);
  ~MapViewPanel();
  void Release();
  void Layout(const plat::Rect& area);
  void ViewToMap(int x, int y, int* mapX, int* mapY) const;
  void MapToView(int x, int y, int* screenX, int* screenY) const;
  void MapToViewRect(plat::Rect* rect) const;
  void PointToTile(int x, int y, int* tile, int* subCell) const;
  void TeamPoint(const Team* team, int* x, int* y) const;
  Team* TeamAtPoint(int x, int y) const;
  void SetDraggedTeam(Team* team, int tile, int subCell);
  void ClearDraggedTeam();
  void RefreshTeamMarkers();
  void DrawContents();
  void DrawTeamOrders(const Team* team, int x, int y);
  void Redraw(bool now);
  void RedrawTileMarkers();
  void RedrawTileMarker(int tile);
  bool Click(int x, int y, uint16_t modifiers);

  DrawPort* mapSurface = nullptr;
  DrawPort* target = nullptr;
  plat::Rect panelRect;
  plat::Rect pictureRect;
  float scale = 0.0f;
  bool shown = false;
  int mapWidth = 0, mapHeight = 0;
  std::array<std::array<TeamMarkerSlot, 15>, 2> markers{};
  std::unique_ptr<PictureObject> teamMarkers;
  std::unique_ptr<PictureObject> teamOverlay;
  std::unique_ptr<PictureObject> locationMarkers;
  Team* draggedTeam = nullptr;
  int16_t draggedTile = -1;
  uint8_t draggedSubCell = 0;
  char mapName[16]{};

 private:
  void DrawTileMarker(int tile);
};

// The battle's panels (null outside a battle).
MiniMapPanel* GetMiniMapPanel();
MapViewPanel* GetMapViewPanel();
MarkerSet* GetFacingMarkerSet(int set);
PictureObject* GetTargetMarkerPicture();
PictureObject* GetWaypointMarkerPicture();
// The mini-map's size for a map: scale, picture width and height.
void MiniMapSize(int columns, int rows, float* scale, int* width, int* height);
// The mini-map and map view panel clicks of the battle mouse handler.
bool MiniMapClick(int x, int y, uint16_t modifiers);
bool MapViewPanelClick(int x, int y, uint16_t modifiers);
// The open map view panel drawn whole onto the view surface.
void RedrawMapViewPanel();
// Whether the shown mini-map holds a screen point (a press there drags it).
bool MiniMapContains(int x, int y);
// A screen point on the map view panel as map pixels.
void MapViewPanelViewToMap(int x, int y, int* mapX, int* mapY);
// A tile's marker redrawn into the map view panel's picture (combat calls
// it when a tile's marker changes; nothing without the panel).
void RedrawMapViewTileMarker(int tile);
// Frees both panels, the marker sets and the order marker pictures.
void ReleaseMapPanels();

}  // namespace hf4
