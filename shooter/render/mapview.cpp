/*
 * Draws the mission map seen from above, north up, into a rectangle of the surface: terrain pixels
 * first, then grid, route lines and icons. mapview_Draw fixes the centre, scale and radius in
 * mapview_State, and the helpers convert world points to pixels from there. mapview_DrawIcon logs
 * the place of each icon it draws, so mapview_PickNearest and mapview_ScreenToWorld answer for the
 * map drawn last and need a draw before them. cmap_BuildElevationRamp has to run before elevation
 * colours or contours are shown, as the ramp is zero until then.
 */
#include "shooter/render/mapview.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shooter/menus/settings.h"
#include "shooter/net/client.h"
#include "shooter/render/terrain.h"
#include "shooter/render/view.h"
#include "shooter/render/vscreen.h"
#include "shooter/system/math.h"
#include "shooter/world/game.h"
#include "shooter/world/world.h"

namespace ks2 {

MapViewState mapview_State{};
uint32_t cmap_ElevationRamp[256]{};

namespace {

constexpr int64_t kUnit = 0x10000;
constexpr uint32_t kWhite = 0xFFFFFFFF, kOutline = 0x01010101, kRed = 0xFF0000, kGreen = 0x00FF00,
                   kBlue = 0x1040FF, kGridColour = 0xFF8000, kLineOutline = 0x010101;

// Rounds towards minus infinity, where plain division rounds towards zero: -1 / 100 gives -1 here,
// so the grid square just below 0 is not merged with the one above it.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

bool IsWaypointLike(const DCB& d) {
  if (d.itemDef && d.itemDef->type == 7) return true;
  switch (d.itemDef ? d.itemDef->id : 0) {
    case 6005: case 6026: case 6027: case 6028: case 6089: case 6092: case 6093: return true;
    default: return false;
  }
}
bool IsFlag(int32_t id) { return id == 4035 || id == 4036 || id == 4128; }
bool IsOrganic(const DCB* d) { return d >= world_Table(kOrganics) && d < world_Table(kOrganics) + kTableSize[kOrganics]; }

uint32_t TeamColour(int team, uint32_t given) {
  switch (team) {
    case 0: return kGreen;
    case 1: return kBlue;
    case 2: return kRed;
    case 3: return 0xFFFFFF00;
    case 4: return 0xFFFF027F;
    default: return given;
  }
}

// A label in white with a one-pixel outline (surface pixels).
void Label(const VirtualScreen* s, int32_t x, int32_t y, const char* text, int32_t align) {
  static const int kOffsets[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
  for (const auto& o : kOffsets) vscreen_DrawTextAt(s, x + o[0], y + o[1], 0, text, game_SmallFont, kOutline, align);
  vscreen_DrawTextAt(s, x, y, 0, text, game_SmallFont, kWhite, align);
}

// The screen point of a world point in the last view (no bounds check).
void ToScreen(int32_t wx, int32_t wy, int32_t* sx, int32_t* sy) {
  const MapViewState& v = mapview_State;
  // A scale of 0 would divide by zero. The scale is world distance per pixel, and y is subtracted
  // because world y grows northwards while surface rows grow downwards.
  const int64_t k = std::max(1, v.scale);
  *sx = static_cast<int32_t>(v.screenX + (int64_t{wx} - v.centreX) / k);
  *sy = static_cast<int32_t>(v.screenY - (int64_t{wy} - v.centreY) / k);
}

bool WithinRadius(int64_t d) { return std::abs(d) <= mapview_State.radius; }

void DrawShape(const VirtualScreen* s, int32_t x, int32_t y, int32_t kind, int32_t size, uint32_t colour,
               uint32_t outline, const DCB& d) {
  VScreenCircle circle{x, y, 0, size, colour, 0};
  switch (kind) {
    case 1: vscreen_DrawCircle(s, &circle); break;
    case 2:
      circle.outline = outline;
      circle.fill = colour;
      vscreen_DrawCircle(s, &circle);
      break;
    case 3: vscreen_DrawDiamond(s, x, y, 0, size, colour); break;
    case 4: vscreen_DrawPlus(s, x, y, 0, size, colour); break;
    case 5:
      if (d.flags & kDcbDestroyed) {
        vscreen_DrawCross(s, x, y, 0, size, colour);
      } else {
        vscreen_DrawCircle(s, &circle);
        int32_t sine, cosine;
        // The line shows the heading and is twice the icon's size long: at heading 0 the cosine is
        // 1, so it points right, and y is subtracted to turn north up.
        math_SinCosFast(d.heading, &sine, &cosine);
        vscreen_DrawLine(s, x, y, 0, x + fx_Mul(cosine, 2 * size), y - fx_Mul(sine, 2 * size), 0, colour);
      }
      break;
    case 6: vscreen_DrawRect(s, x - size, y - size, x + size, y + size, 0, colour); break;
    case 7:
      vscreen_DrawCircle(s, &circle);
      vscreen_DrawCross(s, x, y, 0, size, colour);
      break;
    case 8: vscreen_DrawTriangle(s, x, y, 0, size, colour); break;
    default: break;
  }
}

// The current navigation entry blinks: drawn in frames with bit 4 set.
bool NavEntryHidden(const DCB* d) { return d == player_Local.nav.current && !(game_StepCount & 0x10); }

void DrawTable(VirtualScreen* s, WorldTable table, uint32_t flags) {
  for (DCB& d : world_Used(table))
    if (d.itemIndex && d.mapIconKind && !NavEntryHidden(&d)) mapview_DrawIcon(s, &d, d.mapIconKind, flags, 0);
}

void DrawTerrain(const VirtualScreen* s, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t show) {
  const uint16_t* height = terrain_State.height[0];
  const uint32_t* colour = terrain_State.colour[0];
  if (!height || !colour || !s->colour) return;
  const MapViewState& v = mapview_State;
  const int64_t k = v.scale;
  // World position of the rectangle's top left pixel. It is taken from the unclipped x1 and y1, so
  // clipping to the surface cuts the picture without shifting it.
  const int64_t startX = v.centreX - k * ((x2 - x1) / 2);
  const int64_t startY = v.centreY + k * ((y2 - y1) / 2);
  const bool elevation = player_Local.mapElevation != 0;
  const int32_t water = terrain_Def.waterHeight;
  const uint32_t waterColour = terrain_State.waterColour;
  const bool contours = (show & kMapContours) != 0;
  const int32_t cx1 = std::max(x1, 0), cx2 = std::min(x2, s->width);
  for (int32_t j = std::max(y1, 0); j < std::min(y2, s->height); ++j) {
    const int64_t wy = startY - k * (j - y1);
    // The whole units modulo 1024 give the row, so the terrain repeats every 1024 units: 1030.0
    // gives row 6 (entry 6144), and -1.0 gives row 1023.
    const uint32_t row = static_cast<uint32_t>((wy >> 16) & 1023) << 10;
    const uint32_t below = static_cast<uint32_t>(((wy - k) >> 16) & 1023) << 10;
    uint32_t* out = s->colourRows[j];
    int32_t previous = 0;
    int64_t wx = startX + k * (cx1 - x1);
    for (int32_t i = cx1; i < cx2; ++i, wx += k) {
      const uint32_t col = static_cast<uint32_t>((wx >> 16) & 1023);
      const int32_t h = height[row | col];
      uint32_t c;
      if (elevation) {
        c = cmap_ElevationRamp[(h >> 8) & 255];
      } else if (water) {
        c = colour[row | col];
        // waterHeight has seven more low bits than the height cells: 0xA0000 compares as 0x1400.
        // Below the water both colours are halved and added; the mask drops the bit each channel
        // would shift into its neighbour.
        if (h <= (water >> 7)) c = ((c >> 1) & 0x7F7F7F7F) + ((waterColour >> 1) & 0x7F7F7F7F);
      } else {
        c = colour[row | col];
      }
      if (contours) {
        // A band is 4096 height steps: 0x2FFF is in band 2 and 0x3000 in band 3. A pixel becomes
        // part of a contour when its band differs from that of the pixel to the left or the one
        // below.
        const int32_t band = h >> 12;
        if (band != previous || band != (height[below | col] >> 12)) c = cmap_ElevationRamp[255];
        previous = band;
      }
      out[i] = c;
    }
  }
}

void DrawGrid(VirtualScreen* s, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const DCB* me = player_GetLocalDcb();
  const int64_t px = me ? me->x : mapview_State.centreX, py = me ? me->y : mapview_State.centreY;
  // The lines are counted from the player's own 100-unit square, not from the map's centre:
  // columns run from 24 squares west of it to 23 east, rows from 20 south to 19 north.
  const int64_t n = FloorDiv(px, 100 * kUnit), m = FloorDiv(py, 100 * kUnit);
  const MapViewState& v = mapview_State;
  for (int64_t k = n - 14; k <= n + 33; ++k) {
    const int64_t lx = (k * 100 - 1000) * kUnit;
    if (!WithinRadius(lx - v.centreX)) continue;
    int32_t sx, sy;
    ToScreen(static_cast<int32_t>(lx), v.centreY, &sx, &sy);
    vscreen_DrawLine(s, sx, y1, 0, sx, y2 - 1, 0, kGridColour);
    const int64_t label = lx + 50 * kUnit;
    if (!WithinRadius(label - v.centreX)) continue;
    int32_t lx2, ly2;
    ToScreen(static_cast<int32_t>(label), v.centreY, &lx2, &ly2);
    if (lx2 - s->clipX1 < 16 || s->clipX2 - lx2 < 16) continue;
    char letters[8];
    std::snprintf(letters, sizeof letters, "%s", map_GridReference(static_cast<int32_t>(label), 0));
    // Only the column letters are wanted, so the text is ended at its first digit: "N11" becomes
    // "N". It works on a copy, not on map_GridReference's own buffer.
    for (char* c = letters; *c; ++c)
      if (*c >= '0' && *c <= '9') *c = 0;
    Label(s, lx2, y1 + 1, letters, kVScreenAlignCentre);
  }
  for (int t = 0; t < 40; ++t) {
    const int64_t ly = (m * 100 - 2000 + 100 * t) * kUnit;
    if (!WithinRadius(ly - v.centreY)) continue;
    int32_t sx, sy;
    ToScreen(v.centreX, static_cast<int32_t>(ly), &sx, &sy);
    vscreen_DrawLine(s, x1, sy, 0, x2 - 1, sy, 0, kGridColour);
    const int64_t label = ly + 50 * kUnit;
    if (!WithinRadius(label - v.centreY)) continue;
    int32_t lsx, lsy;
    ToScreen(v.centreX, static_cast<int32_t>(label), &lsx, &lsy);
    if (lsy - s->clipY1 < 5 || s->clipY2 - lsy < 5) continue;
    // Agrees with map_GridReference, whose rows count down to the north: a line at y = 300 gives r
    // = 3 and the label 7, and y = 1200 gives r = 12 and 98.
    const int64_t r = ((FloorDiv(ly, 100 * kUnit) % 100) + 100) % 100;
    char number[8];
    std::snprintf(number, sizeof number, "%d", static_cast<int>(((10 - r) % 100 + 100) % 100));
    Label(s, x1 + 2, lsy - 4, number, kVScreenAlignLeft);
  }
}

void DrawRouteLines(VirtualScreen* s, uint32_t show) {
  const NavList& nav = player_Local.nav;
  const int count = std::clamp(nav.count, 0, kNavListMax);
  for (int i = 0; i + 1 < count; ++i) {
    const DCB* a = nav.entries[i];
    const DCB* b = nav.entries[i + 1];
    if (!a || !b) continue;
    int32_t ax, ay, bx, by;
    ToScreen(a->x, a->y, &ax, &ay);
    ToScreen(b->x, b->y, &bx, &by);
    if (show & kMapOutline) {
      static const int kOffsets[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
      for (const auto& o : kOffsets)
        vscreen_DrawLine(s, ax + o[0], ay + o[1], 0, bx + o[0], by + o[1], 0, kLineOutline);
    }
    vscreen_DrawLine(s, ax, ay, 0, bx, by, 0, kGridColour);
  }
}

}  // namespace

void cmap_BuildElevationRamp() {
  const uint8_t* v = color_BrightRamp();
  // A shade of green with half the brightness in the top byte: 200 gives 0x6400C800.
  for (int i = 0; i < 256; ++i) cmap_ElevationRamp[i] = uint32_t{v[i]} / 2 << 24 | uint32_t{v[i]} << 8;
}

void cmap_SetHighlight(DCB* object) { mapview_State.highlight = object; }

void mapview_Reset() {
  mapview_State = {};
}

// The result lies in a static buffer that the next call overwrites, so a caller that keeps it must
// copy it.
const char* map_GridReference(int32_t x, int32_t y) {
  static char buffer[24];
  // Columns start 1000 units west of 0 and wrap after 702 names, 26 single letters and 676 pairs:
  // x = 350 gives 13, "N"; x = 1650 gives 26, "AA"; 701 is "ZZ".
  int64_t c = FloorDiv(int64_t{x} + 1000 * kUnit, 100 * kUnit) % 702;
  if (c < 0) c += 702;
  // Rows count southwards from y = 1000, and points north of that wrap by 100 rows: y = 0 gives
  // row 11, y = 1250 gives 9750 / 100 + 1 = 98.
  int64_t d = 1000 * kUnit - y;
  while (d < 0) d += 10000 * kUnit;
  const int64_t r = d / (100 * kUnit) + 1;
  char letters[3] = {};
  if (c <= 25) {
    letters[0] = static_cast<char>('A' + c);
  } else {
    letters[0] = static_cast<char>('A' + c / 26 - 1);
    letters[1] = static_cast<char>('A' + c % 26);
  }
  std::snprintf(buffer, sizeof buffer, "%s%d", letters, static_cast<int>(r));
  return buffer;
}

int mapview_DrawIcon(VirtualScreen* s, DCB* d, int32_t kind, uint32_t flags, uint32_t colour) {
  if (!d || !d->itemDef) return 0;
  const ItemDef& def = *d->itemDef;
  if ((def.type == 5 || def.type == 2) && !(flags & kMapShowBuildings)) return 0;
  if (def.type == 1 && !(flags & kMapShowVehicles)) return 0;
  if (!(flags & kMapShowMarkers) && IsWaypointLike(*d)) return 0;
  if (!(flags & kMapShowFlags) && IsFlag(def.id)) return 0;
  if (IsOrganic(d) && !(flags & kMapShowPersons)) return 0;
  MapViewState& v = mapview_State;
  // Noted before the position tests, so mapview_Draw can draw the highlighted object again at the
  // end with the kind it had in its table.
  if (d == v.highlight) v.highlightKind = kind;
  if (!(flags & kMapColourGiven)) {
    const DCB* me = player_GetLocalDcb();
    if (def.type == 3) {
      if (d == me)
        colour = 0xFFFF8000;
      else if (me && d->team != me->team)
        colour = kRed;
      else
        colour = kGreen;
    } else {
      colour = TeamColour(d->team, colour);
    }
  }
  const int64_t dx = int64_t{d->x} - v.centreX, dy = int64_t{d->y} - v.centreY;
  if (std::abs(dx) > v.radius + v.radius / 4 || std::abs(dy) > v.radius) return 0;
  const int64_t k = std::max(1, v.scale);
  const int64_t sx = v.screenX + dx / k, sy = v.screenY - dy / k;
  // The margin is wider on the left because the name runs to the right of the icon and can still
  // reach into the clip.
  if (sx < int64_t{s->clipX1} - 40 || sx > int64_t{s->clipX2} + 8 || sy < int64_t{s->clipY1} - 8 ||
      sy > int64_t{s->clipY2} + 8)
    return 0;
  const int32_t x = static_cast<int32_t>(sx), y = static_cast<int32_t>(sy);
  // Once the list is full, further icons are still drawn but cannot be picked.
  if (v.iconCount < kMapIconMax) v.icons[v.iconCount++] = {x, y, kind, d};
  uint32_t outline = kLineOutline;
  // The highlight changes every 32 steps. The outline must be taken from the colour before it is
  // brightened: 0xFF0000 gives outline 0x7F0000 and colour 0xFF8080.
  if (d == v.highlight && (flags & kMapBlinkHighlight) && ((game_StepCount + 8) & 0x20)) {
    outline = (colour >> 1) & 0x7F7F7F;
    colour |= 0x808080;
  }
  const int32_t size = v.iconSize;
  if (flags & kMapOutline) {
    static const int kOffsets[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
    for (const auto& o : kOffsets) DrawShape(s, x + o[0], y + o[1], kind, size, outline, outline, *d);
  }
  DrawShape(s, x, y, kind, size, colour, outline, *d);
  if ((flags & kMapShowNames) && d->name[0]) {
    char name[sizeof d->name + 1] = {};
    std::memcpy(name, d->name, sizeof d->name);
    vscreen_DrawTextAt(s, x + size, y, 0, name, game_SmallFont, colour, kVScreenAlignLeft);
  }
  return 1;
}

void mapview_Draw(const MapViewRequest& r) {
  VirtualScreen* s = r.screen;
  if (!s) return;
  MapViewState& v = mapview_State;
  v.iconCount = 0;
  const uint32_t show = r.show & kMapShowTaken ? r.show : 0x1F;
  int32_t x1 = r.x1, y1 = r.y1, x2 = r.x2, y2 = r.y2;
  vscreen_VirtualToSurface(s, &x1, &y1);
  vscreen_VirtualToSurface(s, &x2, &y2);
  const int32_t width = std::max(1, s->width);
  v.centreX = r.centreX;
  v.centreY = r.centreY;
  v.screenX = (x1 + x2) / 2;
  v.screenY = (y1 + y2) / 2;
  // The zoom is the world distance per pixel on a surface 1024 wide, so a wider surface shows the
  // same ground in more pixels: zoom 0x20000 at width 2048 gives 0x10000, one unit per pixel.
  v.scale = std::max<int32_t>(1, static_cast<int32_t>(std::clamp<int64_t>(int64_t{r.zoom} * 1024 / width, 1, INT32_MAX)));
  v.radius = int64_t{v.scale} * ((x2 - x1) / 2 + 1);
  // 5 pixels at width 1024 and 3 at 640, doubled for large icons.
  v.iconSize = s->width * 5 / 1024 * (r.largeIcons ? 2 : 1);
  v.show = show;
  DrawTerrain(s, x1, y1, x2, y2, show);
  // The terrain keeps to the rectangle by itself; what follows relies on this clip, whose right
  // and bottom edges are inclusive.
  vscreen_SetClip(s, x1, y1, x2 - 1, y2 - 1);
  if (r.grid) DrawGrid(s, x1, y1, x2, y2);
  const DCB* me = player_GetLocalDcb();
  const int localTeam = me ? me->team : 0;
  // Persons.
  if (game_Setup.networkGame) {
    if (com_State.settings.attributes & 2)
      for (DCB& d : world_Used(kOrganics)) {
        if (!d.itemIndex || d.team != localTeam) continue;
        mapview_DrawIcon(s, &d, 5, show, 0);
        if (d.flags & 0x10) {  // carries the other team's flag
          const int other = d.team == 1 ? 2 : d.team == 2 ? 1 : d.team;
          mapview_DrawIcon(s, &d, 8, show | kMapColourGiven, TeamColour(other, kRed));
        }
      }
  } else if (game_Options.gpsIcon == 1 || game_Options.gpsIcon == 2) {
    for (DCB& d : world_Used(kOrganics))
      if (d.itemIndex && (game_Options.gpsIcon == 2 || d.mapIconKind)) mapview_DrawIcon(s, &d, 5, show, 0);
  }
  // Later icons cover earlier ones: the route lines lie over the markers but under the waypoints,
  // and the player's own icon comes after all the tables.
  DrawTable(s, kItems, show);
  DrawTable(s, kDecorations, show);
  DrawTable(s, kMarkers, show);
  if ((show & kMapShowMarkers) && game_Setup.gameType == 0) DrawRouteLines(s, show);
  DrawTable(s, kWaypoints, show);
  if (me) {
    mapview_DrawIcon(s, const_cast<DCB*>(me), 5, show, 0);
    const int32_t carried = me->carried && me->carried->itemDef ? me->carried->itemDef->id : 0;
    const uint32_t pennant = carried == 4128 ? 0xFF00FF00 : carried == 4035 ? 0xFFFF0000 : 0xFF1040FF;
    if (IsFlag(carried)) mapview_DrawIcon(s, const_cast<DCB*>(me), 8, show | kMapColourGiven | kMapShowFlags, pennant);
  }
  const int type = game_Setup.networkGame ? game_Setup.gameType : 0;
  if (type == 3 || type == 4) {
    for (DCB& d : world_Used(kMarkers)) {
      if (!d.itemIndex || !d.itemDef || d.itemDef->id != 6006) continue;
      const int64_t dx = int64_t{d.x} - v.centreX, dy = int64_t{d.y} - v.centreY;
      if (std::abs(dx) > v.radius || std::abs(dy) > v.radius) continue;
      int32_t sx, sy;
      ToScreen(d.x, d.y, &sx, &sy);
      // For these markers `speed` is used as the circle's radius in world distance: 50.0 at half a
      // unit per pixel gives 100 pixels.
      VScreenCircle hill{sx, sy, 0, static_cast<int32_t>(d.speed / v.scale), kRed, 0};
      vscreen_DrawCircle(s, &hill);
    }
  } else if (type == 5 || type == 8) {
    for (DCB& d : world_Used(kMarkers)) {
      if (!d.itemIndex || !d.itemDef || (d.flags & kDcbOutOfWorld) || NavEntryHidden(&d)) continue;
      const int32_t id = d.itemDef->id;
      if (IsFlag(id)) mapview_DrawIcon(s, &d, 8, show, 0);
      if (id == 4043 || id == 4044 || id == 4136 || id == 4137) mapview_DrawIcon(s, &d, 1, show, 0);
    }
  }
  // Drawn once more so that it lies on top of the other icons; a highlighted player of another
  // team is left out.
  if ((show & kMapBlinkHighlight) && v.highlight && v.highlight->itemIndex) {
    DCB* h = v.highlight;
    const bool player = (h->flags & kDcbPlayer) != 0;
    if (!player || h->team == localTeam) mapview_DrawIcon(s, h, v.highlightKind, show, 0);
  }
  vscreen_ResetClip(s);
  if (r.grid) {
    vscreen_DrawLineVirtual(s, r.x2 - 50, r.y1 + 20, 0, r.x2 - 50, r.y1 + 70, 0, kGridColour);
    vscreen_DrawLineVirtual(s, r.x2 - 50, r.y1 + 20, 0, r.x2 - 40, r.y1 + 40, 0, kGridColour);
    vscreen_DrawLineVirtual(s, r.x2 - 50, r.y1 + 20, 0, r.x2 - 60, r.y1 + 40, 0, kGridColour);
    vscreen_DrawText(s, r.x2 - 70, r.y1 + 20, 0, "N", game_SmallFont, kGridColour, kVScreenAlignCentre);
  }
}

DCB* mapview_PickNearest(int32_t x, int32_t y) {
  const MapViewState& v = mapview_State;
  DCB* best = nullptr;
  // Squared pixels, so an icon is found up to 31 pixels away (961) but not at 32 (1024). At equal
  // distance the one drawn first wins.
  int64_t bestDistance = 1000;
  for (int i = 0; i < std::min(v.iconCount, kMapIconMax); ++i) {
    const int64_t dx = int64_t{v.icons[i].x} - x, dy = int64_t{v.icons[i].y} - y;
    const int64_t d = dx * dx + dy * dy;
    if (d < bestDistance) {
      bestDistance = d;
      best = v.icons[i].dcb;
    }
  }
  return best;
}

void mapview_ScreenToWorld(const VirtualScreen*, int32_t* x, int32_t* y) {
  const MapViewState& v = mapview_State;
  const int64_t k = v.scale;
  // The reverse of ToScreen, with the offset from the centre rounded down to whole units on both
  // axes. At half a unit per pixel, three pixels left is 1.5 and gives centre - 2, three pixels
  // right gives centre + 1; three pixels up gives centre + 1, three down centre - 2.
  const int64_t wx = v.centreX - (((k * (v.screenX - *x) + 0xFFFF) >> 16) << 16);
  const int64_t wy = v.centreY + (((v.screenY - *y) * k) & ~int64_t{0xFFFF});
  *x = static_cast<int32_t>(wx);
  *y = static_cast<int32_t>(wy);
}

}  // namespace ks2
