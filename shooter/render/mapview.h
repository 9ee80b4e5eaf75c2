// The top-down map view: the terrain from the colour or height map with
// optional contour lines, a grid with column letters and row numbers, icons
// for the world objects by kind and team, route lines, the markers of the
// multiplayer games and a north arrow, drawn into a rectangle of the
// mission's virtual screen. The command map's Map page and the HUD's radar
// draw through it. The last draw is kept, so that a click can be turned
// back into a world point or into the nearest object drawn.
#pragma once

#include <cstdint>

namespace ks2 {

struct VirtualScreen;
struct DCB;

// Show flags of a request.
inline constexpr uint32_t kMapShowTaken = 0x8000;  // without it the flags become 0x1F
inline constexpr uint32_t kMapShowBuildings = 0x1, kMapShowVehicles = 0x2, kMapShowPersons = 0x4,
                          kMapShowMarkers = 0x8, kMapShowFlags = 0x10, kMapShowNames = 0x20,
                          kMapColourGiven = 0x100, kMapOutline = 0x1000, kMapContours = 0x2000,
                          kMapBlinkHighlight = 0x4000;

struct MapViewRequest {
  VirtualScreen* screen;
  int32_t centreX, centreY;  // 16.16
  int32_t zoom;              // 16.16 world units per virtual pixel
  int32_t x1, y1, x2, y2;    // virtual
  int32_t grid;
  int32_t largeIcons;
  uint32_t show;
};

struct MapIconEntry {
  int32_t x, y;  // surface pixels
  int32_t kind;
  DCB* dcb;
};

inline constexpr int kMapIconMax = 1024;

// What the last draw leaves for picking and conversion.
struct MapViewState {
  int32_t centreX, centreY;              // world, 16.16
  int32_t screenX, screenY;              // the rectangle's centre, surface pixels
  int32_t scale;                         // K: 16.16 world units per surface pixel
  int64_t radius;                        // 16.16
  int32_t iconSize;                      // surface pixels
  uint32_t show;
  int32_t iconCount;
  MapIconEntry icons[kMapIconMax];
  DCB* highlight;
  int32_t highlightKind;
};
extern MapViewState mapview_State;
// 256 entries: green from the bright shade ramp, alpha half of it.
extern uint32_t cmap_ElevationRamp[256];

void mapview_Draw(const MapViewRequest& request);
// 0 when nothing is drawn (no object or no definition, filtered, outside).
int mapview_DrawIcon(VirtualScreen* screen, DCB* object, int32_t kind, uint32_t flags, uint32_t colour);
// The object of the last draw's icon nearest to (x, y) in surface pixels,
// squared distance below 1000; null when none.
DCB* mapview_PickNearest(int32_t x, int32_t y);
// Surface pixels in, whole world units (16.16) out.
void mapview_ScreenToWorld(const VirtualScreen* screen, int32_t* x, int32_t* y);
// The grid cell's text ("A1" .. "ZZ100"), in a buffer the next call overwrites.
const char* map_GridReference(int32_t x, int32_t y);
void mapview_Reset();
void cmap_SetHighlight(DCB* object);
void cmap_BuildElevationRamp();

}  // namespace ks2
