// The mini-map, the map view panel, their pictures and the facing marker
// sets.
#include "wargame/battle_view/map_panels.h"

#include <algorithm>
#include <cstring>

#include "wargame/Tools/qdPenBrush.h"
#include "wargame/Tools/qdText.h"
#include "wargame/battle_data/battle_files.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/team_strength.h"
#include "wargame/battle_view/battle_screen.h"
#include "wargame/battle_view/battle_screen_parts.h"
#include "wargame/battle_view/dirty_rects.h"
#include "wargame/battle_view/display_rules.h"
#include "wargame/battle_view/frame_neighbours.h"
#include "wargame/battle_view/interface_state.h"
#include "wargame/battle_view/map_pixels.h"
#include "wargame/battle_view/order_queue.h"
#include "wargame/battle_view/selection_sets.h"
#include "wargame/battle_view/shading.h"
#include "wargame/battle_view/terrain_store.h"
#include "wargame/battle_view/unit_picking.h"
#include "wargame/battle_view/view_parts.h"
#include "wargame/battle_view/view_surfaces.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/shell/errors.h"
#include "wargame/shell/gadgets.h"
#include "wargame/shell/image_archive.h"
#include "wargame/shell/map_pictures.h"
#include "wargame/shell/offscreen_ports.h"
#include "wargame/shell/palette.h"
#include "wargame/shell/pixel_formats.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/window.h"
#include "wargame/shell/settings.h"
#include "wargame/shell/text_primitives.h"

namespace hf4 {

using plat::Rect;

namespace {

// Both Click methods test this modifier bit to send a press down their right-button path.
constexpr uint16_t kModRightButton = 0x800;

std::unique_ptr<MiniMapPanel> g_miniMap;
std::unique_ptr<MapViewPanel> g_mapView;
// CreateFacingMarkerSets puts the defend set at index 0 and the hide set at index 1. An entry is
// null before that call and after the sets are freed, so users fetch it through GetFacingMarkerSet
// and test the result.
std::array<std::unique_ptr<MarkerSet>, 2> g_facingSets;
std::unique_ptr<PictureObject> g_targetMarkers;
std::unique_ptr<PictureObject> g_waypointMarkers;

GameSettingsRecord* Game() { return GetGameSettingsRecord(); }
// The mask keeps the result to 0 or 1, so it can be compared with a side index whatever the record
// holds. Without a settings record the player counts as side 0.
int PlayerSideOfBattle() { return Game() != nullptr ? Game()->playerSide & 1 : 0; }
bool BattleHasStarted() { return Game() != nullptr && Game()->battleStarted != 0; }

// Clearing the buffer first supplies the terminator, because strncpy writes none when the name
// fills the 15 characters it may copy. A longer name is cut to 15, and a null name gives an empty
// string, which ReloadImage and RedrawTileMarkers take as "no picture to draw".
void CopyName(char (&out)[16], const char* name) {
  std::memset(out, 0, sizeof out);
  if (name != nullptr) std::strncpy(out, name, sizeof out - 1);
}

// The current operation map's number, -1 without one.
int CurrentMapNumber() {
  const Operation* op = CurrentOperation();
  return op != nullptr ? op->battle.map : -1;
}

// A victory location of the current battle with its map point and owner
// (-1 none); false for an unused slot.
bool VictoryLocationAt(int index, int* x, int* y, int* owner) {
  const Operation* op = CurrentOperation();
  if (op == nullptr) return false;
  const VictoryLocation& location = op->battle.locations[size_t(index)];
  if (location.value <= 0 || Map.columns <= 0) return false;
  // A location counts in blocks of three by three tiles, and the added 1 picks the block's middle
  // tile. With 30 map columns, location column 2 and row 1 give tile column 7 and tile row 4, so
  // tile 7 + 30 * 4 = 127.
  const int tile = (3 * location.column + 1) + Map.columns * (3 * location.row + 1);
  MapLocationToPixels(tile, 5, *x, *y);
  const int map = op->battle.map;
  *owner = -1;
  // An owner is read only when the map number is in range and that map has owners recorded.
  // Otherwise the owner stays -1 but the location still counts as found, and the drawing loops
  // drop it when FlagImage returns -1.
  if (map >= 0 && map < kOperationMaps && op->hasOwners[size_t(map)] != 0)
    *owner = op->owners[size_t(map)][size_t(index)];
  return true;
}

// Picks between the panel's and the mini-map's picture for the same owner. An owner outside 0 to 2
// gives -1, which both drawing loops take as "draw no flag".
int FlagImage(int owner, bool panel) {
  switch (owner) {
    case 0: return panel ? kImagePanelFlagSide0 : kImageMiniFlagSide0;
    case 1: return panel ? kImagePanelFlagSide1 : kImageMiniFlagSide1;
    case 2: return panel ? kImagePanelFlagSide2 : kImageMiniFlagSide2;
    default: return -1;
  }
}

// On failure x and y are left untouched. The TeamPoint methods ignore the result and start from 0,
// 0, so a team without a tile lands at the map's top left corner there; the marker code therefore
// filters on the tile first.
bool TeamLocation(const Team* team, int* x, int* y) {
  if (team == nullptr || team->position.tile < 0) return false;
  MapLocationToPixels(team->position.tile, team->position.subCell, *x, *y);
  return true;
}

uint32_t Now() { return BattleScreen().now ? BattleScreen().now() : 0; }

// The screen-format white and magenta of the picture keys.
uint16_t WhiteKey() { return IsDisplay555() ? 0x7FFF : 0xFFFF; }
// Full red and blue without green in either pixel format: 31775 is 0x7C1F in 5-5-5 and 63519 is
// 0xF81F in 5-6-5.
uint16_t MagentaKey() { return IsDisplay555() ? 31775 : 63519; }

}  // namespace

// ------------------------------------------------------------ PictureObject

PictureObject::PictureObject(int16_t pictureNumber) : number(pictureNumber) {
  // The keys are fixed here from the display format of the moment, so a picture must be built
  // after the format is known. Later comparisons in Blit and HitTest are exact matches against
  // these values.
  transparentKey = WhiteKey();
  shadowKey = MagentaKey();
  if (!Load()) FatalErrorExit("A picture of the battle screen cannot be loaded.");
}

PictureObject::~PictureObject() { Release(); }

bool PictureObject::Load() { return LoadImageToSurface(number, surface) != 0; }

void PictureObject::Release() {
  // The test matters because a marker set calls this for its pictures and their destructors then
  // call it again.
  if (surface.surface) ReleaseSurface(surface);
}

// Copies pixels one to one, without scaling, from the given source or, when that is null, from the
// picture's own surface. The mode decides what the key colours do: kPlain copies them like other
// pixels, kKeyed skips the transparent key, and kShadowKeyed also turns the shadow key into a tint
// of what is already in the destination.
void PictureObject::Blit(SurfaceWrapper* source, DrawPort* dest, const Rect& sourceRect, const Rect& destRect,
                         const ShadeTable* shade, int mode) {
  if (sourceRect.empty() || destRect.empty() || dest == nullptr) return;
  SurfaceWrapper& src = source != nullptr ? *source : surface;
  if (!src.surface || !dest->surface.surface) return;
  // The whole destination rectangle is recorded, before any cutting to the surfaces, and just for
  // the battle view's port while tracking is on.
  if (dest == GetBattleViewPort() && IsTrackingDirtyRects()) AddDirtyRect(destRect);
  // The pixel loop of every mode: both surfaces locked, rectangles cut to
  // both surfaces together so that the cell stays aligned.
  const bool srcLocked = src.pixels != nullptr;
  if (!srcLocked && !LockSurface(src)) return;
  if (!qd_LockPortPixels(dest)) {
    if (!srcLocked) UnlockSurface(src);
    return;
  }
  // The smaller of both sizes is drawn from the two top left corners, so a destination of another
  // size cuts the picture instead of stretching it.
  const int width = std::min(sourceRect.width(), destRect.width());
  const int height = std::min(sourceRect.height(), destRect.height());
  // The pitch is in bytes and the pixels are 16 bits wide, hence the halving before it is used as
  // a step between rows.
  const int sp = src.pitch / 2, dp = dest->surface.pitch / 2;
  // In 5-5-5 the top bit carries no colour. Masking it off keeps a stray bit in the destination
  // from selecting a different shade table entry.
  const uint16_t topMask = IsDisplay555() ? 0x7FFF : 0xFFFF;
  for (int y = 0; y < height; ++y) {
    const int sy = sourceRect.top + y, dy = destRect.top + y;
    if (sy < 0 || sy >= src.height || dy < 0 || dy >= dest->surface.height) continue;
    const uint16_t* s = src.pixels + static_cast<ptrdiff_t>(sy) * sp;
    uint16_t* d = dest->surface.pixels + static_cast<ptrdiff_t>(dy) * dp;
    for (int x = 0; x < width; ++x) {
      const int sx = sourceRect.left + x, dx = destRect.left + x;
      if (sx < 0 || sx >= src.width || dx < 0 || dx >= dest->surface.width) continue;
      const uint16_t pixel = s[sx];
      if (mode == kPlain) {
        d[dx] = pixel;
      } else if (pixel == transparentKey) {
        continue;
      } else if (mode == kShadowKeyed && pixel == shadowKey) {
        // The destination's own pixel is looked up in the table, so the ground shows through
        // tinted. Without a table the pixel stays as it was.
        if (shade != nullptr) d[dx] = (*shade)[static_cast<uint16_t>(d[dx] & topMask)];
      } else {
        d[dx] = pixel;
      }
    }
  }
  qd_UnlockPortPixels(dest);
  if (!srcLocked) UnlockSurface(src);
}

void PictureObject::DrawCell(DrawPort* dest, int cellNumber, int x, int y) {
  Rect placedAt = placed.Offset(x, y), fitted;
  if (!FitRectInside(clip, placedAt, &fitted)) return;
  // Cells lie side by side in one row, cellStep apart: cell 3 of the waypoint markers, with a step
  // of 12, starts 36 pixels in. The full cell goes to the fitted rectangle, and nothing is drawn
  // when fitting fails.
  const Rect source = cell.Offset(cellNumber * cellStep, 0);
  Blit(nullptr, dest, source, fitted, nullptr, kKeyed);
}

// ---------------------------------------------------------------- MarkerSet

namespace {
constexpr Rect kMarkerCell{0, 0, 60, 59};
constexpr Rect kMarkerPlaced{-30, -29, 30, 30};
}  // namespace

MarkerSet::MarkerSet(bool hide) {
  // The picture is what Draw shows and the mask is what HitTest reads. Both use the same cell
  // layout, so one PlaceCell serves the two and a click matches what is on the screen.
  mask = std::make_unique<PictureObject>(hide ? kPictureHideMask : kPictureDefendMask);
  picture = std::make_unique<PictureObject>(hide ? kPictureHideMarker : kPictureDefendMarker);
  tint = hide ? std::make_unique<ShadeTable>(18, 255, 0, 0.25f) : std::make_unique<ShadeTable>(0, 125, 255, 0.25f);
}

MarkerSet::~MarkerSet() { Release(); }

void MarkerSet::Release() {
  if (mask) mask->Release();
  if (picture) picture->Release();
}

bool MarkerSet::PlaceCell(int x, int y, int facing, Rect* dest, Rect* source) const {
  // The eight facings lie side by side, 60 pixels each, and the mask wraps other values into 0 to
  // 7. Facing 10 becomes 2 and starts at pixel 120.
  const Rect cell = kMarkerCell.Offset((facing & 7) * 60, 0);
  if (g_mapView && g_mapView->shown) {
    int sx = 0, sy = 0;
    g_mapView->MapToView(x, y, &sx, &sy);
    // With the map view panel open the marker goes through the panel's scale and is fitted to the
    // panel, and the source stays the whole cell. With it closed the marker is instead cut at the
    // edge of the battle view.
    if (!FitRectInside(g_mapView->panelRect, kMarkerPlaced.Offset(sx, sy), dest)) return false;
    *source = cell;
    return true;
  }
  Rect onScreen = kMarkerPlaced.Offset(MapToViewX(x), MapToViewY(y));
  const Rect& view = GetViewGeometry().view;
  const Rect clipped = onScreen.Intersect(view);
  if (clipped.empty()) return false;
  *dest = clipped;
  *source = {cell.left + (clipped.left - onScreen.left), cell.top + (clipped.top - onScreen.top),
             cell.right - (onScreen.right - clipped.right), cell.bottom - (onScreen.bottom - clipped.bottom)};
  return true;
}

void MarkerSet::Draw(int x, int y, int facing, DrawPort* target) {
  Rect dest, source;
  if (picture && PlaceCell(x, y, facing, &dest, &source))
    picture->Blit(nullptr, target, source, dest, tint.get(), PictureObject::kShadowKeyed);
}

bool MarkerSet::HitTest(int x, int y, int facing, int px, int py) const {
  Rect dest, source;
  // Testing the rectangle first keeps the mask from being locked for points that miss the marker.
  // The point is then carried into the mask by its distance from the rectangle's corner.
  if (!mask || !PlaceCell(x, y, facing, &dest, &source) || !dest.Contains(px, py)) return false;
  SurfaceWrapper& s = mask->surface;
  const int sx = source.left + (px - dest.left), sy = source.top + (py - dest.top);
  if (!s.surface || sx < 0 || sy < 0 || sx >= s.width || sy >= s.height) return false;
  // As in Blit, a lock held by someone else is left alone and one taken here is released before
  // returning.
  const bool locked = s.pixels != nullptr;
  if (!locked && !LockSurface(s)) return false;
  const uint16_t pixel = s.pixels[static_cast<ptrdiff_t>(sy) * (s.pitch / 2) + sx];
  if (!locked) UnlockSurface(s);
  // Every mask pixel that is not the white key counts as a hit, whatever its colour.
  return pixel != mask->transparentKey;
}

// ------------------------------------------------------------- MiniMapPanel

void MiniMapSize(int columns, int rows, float* scale, int* width, int* height) {
  // A tile is 40 map pixels wide, and the smaller ratio makes the longer side fill 160 pixels. A
  // map of 64 by 32 tiles gives 0.0625 across and 0.125 down, so the scale is 0.0625 and the
  // picture 160 by 80. Counts below 1 are raised to 1 to avoid dividing by zero.
  const float across = 160.0f / static_cast<float>(std::max(columns, 1) * 40);
  const float down = 160.0f / static_cast<float>(std::max(rows, 1) * 40);
  *scale = std::min(across, down);
  *width = static_cast<int>(static_cast<float>(columns * 40) * *scale);
  *height = static_cast<int>(static_cast<float>(rows * 40) * *scale);
}

MiniMapPanel::MiniMapPanel(DrawPort* targetPort, int mapColumns, int mapRows, const char* name)
    : target(targetPort), columns(mapColumns), rows(mapRows) {
  CopyName(mapName, name);
  int w = 0, h = 0;
  MiniMapSize(columns, rows, &scale, &w, &h);
  pictureRect = {0, 0, w, h};
  // The picture sits 4 pixels inside the frame on each side, which matches the four rings of
  // DrawFrame. A picture of 160 by 80 therefore needs a frame of 168 by 88.
  pictureInFrame = {4, 4, w + 4, h + 4};
  frameRect = {0, 0, w + 8, h + 8};
  mapSurface = AllocOffscreenSurface(pictureRect);
  panelSurface = AllocOffscreenSurface(frameRect);
  ReloadImage();
  DrawFrame();
  const Rect& view = GetViewGeometry().view;
  // The panel starts in the view's bottom left corner. Being the first call of Place, this also
  // fixes homeRect.
  Place({view.left, view.bottom - frameRect.height(), view.left + frameRect.width(), view.bottom});
  docked = true;
  shown = GetSetting(kSetInsetMap) != 0;
}

MiniMapPanel::~MiniMapPanel() { Release(); }

void MiniMapPanel::Release() {
  FreeOffscreenSurface(mapSurface);
  FreeOffscreenSurface(panelSurface);
  // The cleared pointers are what ReloadImage, DrawFrame and Redraw test before touching a
  // surface.
  mapSurface = panelSurface = nullptr;
}

void MiniMapPanel::ReloadImage() {
  // This changes the stored map picture alone. The visible panel takes it over at the next Redraw
  // that recomposes.
  if (mapSurface != nullptr && mapName[0] != '\0') DrawMiniMap(mapSurface, mapName);
}

void MiniMapPanel::DrawFrame() {
  if (panelSurface == nullptr || !qd_LockPortPixels(panelSurface)) return;
  SurfaceWrapper& s = panelSurface->surface;
  const int colours[4] = {255, 11, 8, 145};
  // Each pass fills a rectangle one pixel smaller than the last, so the first three colours
  // survive as rings one pixel wide. The fourth fills the rest, and the map picture later covers
  // it from 4 pixels inwards.
  for (int inset = 0; inset < 4; ++inset) {
    const uint16_t pixel = PaletteToPixel(colours[inset]);
    for (int y = inset; y < frameRect.bottom - inset; ++y)
      for (int x = inset; x < frameRect.right - inset; ++x) s.pixels[y * (s.pitch / 2) + x] = pixel;
  }
  qd_UnlockPortPixels(panelSurface);
}

void MiniMapPanel::Place(const Rect& rect) {
  screenRect = rect;
  // homeRect keeps the first position the panel was given; later placements move screenRect and
  // leave it alone.
  if (!placed) {
    homeRect = rect;
    placed = true;
  }
  const int w = rect.width(), h = rect.height();
  // The rectangle around a cursor at 0, 0, which FollowCursor shifts to the real cursor. Taking
  // the far edge as w - w / 2 keeps odd sizes whole: a width of 169 runs from -84 to 85.
  grabRect = {-w / 2, -h / 2, w - w / 2, h - h / 2};
}

void MiniMapPanel::FollowCursor(int x, int y) {
  if (x == lastX && y == lastY) return;
  const Rect moved = grabRect.Offset(x, y);
  const Rect& view = GetViewGeometry().view;
  // A move that would push any edge out of the view is refused entirely, so the panel stays at its
  // last good place instead of sliding along the border. The last cursor point is not updated then
  // either.
  if (moved.left < view.left || moved.top < view.top || moved.right > view.right || moved.bottom > view.bottom)
    return;
  screenRect = moved;
  lastX = x;
  lastY = y;
}

void MiniMapPanel::Dock() {
  const Rect& view = GetViewGeometry().view;
  // A docked panel is moved to the view's bottom edge wherever that edge is now, and so is a loose
  // one that hangs below it. A loose panel that still fits stays where the player put it. The
  // shift is vertical only.
  if (!docked && screenRect.bottom <= view.bottom) return;
  screenRect = screenRect.Offset(0, view.bottom - screenRect.bottom);
}

void MiniMapPanel::Redraw(bool copy, bool recompose) {
  if (!shown || (g_mapView && g_mapView->shown)) return;
  if (recompose && mapSurface != nullptr && panelSurface != nullptr) {
    // Copying the clean map picture first wipes the markers of the previous composition; the new
    // ones then go on top of it.
    BlitSurfaceTracked(mapSurface, panelSurface, pictureRect, pictureInFrame);
    DrawMarkers();
  }
  // Docking is worked out afresh from the position at each redraw, so a panel dragged exactly onto
  // the bottom edge becomes docked and one moved away comes loose.
  docked = screenRect.bottom == GetViewGeometry().view.bottom;
  if (copy && panelSurface != nullptr) BlendRect(panelSurface, target, {0, 0}, screenRect, kMiniMapBlendLevel);
}

void MiniMapPanel::AddDirty() const {
  if (shown && !(g_mapView && g_mapView->shown)) AddDirtyRect(screenRect);
}

void MiniMapPanel::TeamPoint(const Team* team, int* x, int* y) const {
  // The zeros stand when the team has no location. The scaled point is then held at least 4 pixels
  // inside the picture, so that the marker block does not run over the frame; the max calls keep
  // the upper bound from falling below the lower one, which std::clamp requires.
  int mx = 0, my = 0;
  TeamLocation(team, &mx, &my);
  *x = static_cast<int>(static_cast<float>(mx) * scale) + pictureInFrame.left;
  *y = static_cast<int>(static_cast<float>(my) * scale) + pictureInFrame.top;
  *x = std::clamp(*x, pictureInFrame.left + 4, std::max(pictureInFrame.left + 4, pictureInFrame.right - 4));
  *y = std::clamp(*y, pictureInFrame.top + 4, std::max(pictureInFrame.top + 4, pictureInFrame.bottom - 4));
}

void MiniMapPanel::DrawMarkers() {
  DrawPort* port = panelSurface;
  // Victory locations and their owners' flags.
  for (int i = 0; i < 10; ++i) {
    int x = 0, y = 0, owner = -1;
    if (!VictoryLocationAt(i, &x, &y, &owner)) continue;
    const int image = FlagImage(owner, false);
    if (image < 0) continue;
    const int sx = static_cast<int>(static_cast<float>(x) * scale) + pictureInFrame.left;
    const int sy = static_cast<int>(static_cast<float>(y) * scale) + pictureInFrame.top;
    DrawGadgetImageKeyed(port, image, sx - 4, sy - 4, 0);
  }
  // Teams: the other side only once the battle has started.
  const int player = PlayerSideOfBattle();
  const Team* selected = GetSelectedBattleTeam();
  for (int side = 0; side < 2; ++side) {
    // Before the battle starts the other side's teams are left out, so their placement is not
    // given away.
    if (!BattleHasStarted() && side != player) continue;
    const int colour = side == player ? 152 : 24;
    for (const Team& team : Sides[size_t(side)].teams) {
      if (team.kind == -1 || team.state != 0 || !TeamShown(&team) || team.position.tile < 0) continue;
      int x = 0, y = 0;
      TeamPoint(&team, &x, &y);
      FillBlock(x, y, 4, colour, port);
      // The selected team gets four lines of colour 0 around its block; the others keep the plain
      // block.
      if (&team != selected) continue;
      DrawLine(x - 2, y - 2, x + 1, y - 2, 0, port);
      DrawLine(x - 2, y + 2, x + 1, y + 2, 0, port);
      DrawLine(x + 2, y - 2, x + 2, y + 1, 0, port);
      DrawLine(x - 2, y - 2, x - 2, y + 1, 0, port);
    }
  }
  // The visible part of the map.
  const Rect& visible = GetViewGeometry().visible;
  // The view's map rectangle is scaled like the markers. The right and bottom edges are limited to
  // stay within the picture, because a view larger than the map would otherwise draw its outline
  // over the frame.
  const int left = pictureInFrame.left + static_cast<int>(static_cast<float>(visible.left) * scale) + 1;
  const int top = pictureInFrame.top + static_cast<int>(static_cast<float>(visible.top) * scale) + 1;
  const int right =
      std::min(pictureInFrame.left + static_cast<int>(static_cast<float>(visible.right) * scale), pictureInFrame.right - 3) + 1;
  const int bottom =
      std::min(pictureInFrame.top + static_cast<int>(static_cast<float>(visible.bottom) * scale), pictureInFrame.bottom - 3) + 1;
  FrameRectangle({left, top, right, bottom}, 56, port);
}

bool MiniMapPanel::Click(int x, int y, uint16_t modifiers) {
  if (!shown || !screenRect.Contains(x, y)) return false;
  ViewObject* object = nullptr;
  // A unit under the mini-map goes first: returning false reports the click as not taken here.
  if (PickUnitAtScreenPoint(x, y, &object) && object != nullptr) return false;
  if ((modifiers & kModRightButton) != 0) {
    BeginMapPress(x, y, modifiers, Now(), nullptr, nullptr);
    return true;
  }
  // The size of one tile in mini-map pixels. At a scale of 0.0625 it is 2.5, so a click 26 pixels
  // into the picture falls in column 10.
  const float cell = 40.0f * scale;
  int column = static_cast<int>(static_cast<float>(x - screenRect.left - pictureInFrame.left) / cell);
  int row = static_cast<int>(static_cast<float>(y - screenRect.top - pictureInFrame.top) / cell);
  // Clicks on the frame give values just outside the map, and the clamp turns them into the
  // nearest edge tile.
  column = std::clamp(column, 0, std::max(columns - 1, 0));
  row = std::clamp(row, 0, std::max(rows - 1, 0));
  CenterViewOnLocation(column, row, 5);
  // The panel is recomposed so that its view outline moves, but it is not copied to the target
  // here.
  Redraw(false, true);
  return true;
}

// ------------------------------------------------------------- MapViewPanel

MapViewPanel::MapViewPanel(DrawPort* targetPort, const Rect& area, int width, int height, const char* name)
    : target(targetPort), mapWidth(width), mapHeight(height) {
  CopyName(mapName, name);
  // Layout must come first: it sets pictureRect, the size of the surface allocated next, and
  // panelRect, which the marker pictures take as their clip.
  Layout(area);
  mapSurface = AllocOffscreenSurface(pictureRect);
  locationMarkers = std::make_unique<PictureObject>(kPictureLocationMarkers);
  locationMarkers->cell = {0, 0, 10, 10};
  locationMarkers->placed = {-5, -5, 5, 5};
  locationMarkers->cellStep = 10;
  locationMarkers->clip = panelRect;
  // This draws with locationMarkers and so has to follow the setup of its cell, placement and
  // step.
  RedrawTileMarkers();
  teamMarkers = std::make_unique<PictureObject>(kPictureTeamMarkers);
  teamOverlay = std::make_unique<PictureObject>(kPictureTeamMarkerOverlay);
  for (PictureObject* p : {teamMarkers.get(), teamOverlay.get()}) {
    p->cell = {0, 0, 22, 16};
    p->placed = {-11, -8, 11, 8};
    p->cellStep = 22;
    p->clip = panelRect;
  }
  // A bare pointer: teamOverlay keeps the ownership. Release drops teamMarkers first, so no
  // picture is left pointing at a freed overlay.
  teamMarkers->overlay = teamOverlay.get();
}

MapViewPanel::~MapViewPanel() { Release(); }

void MapViewPanel::Release() {
  FreeOffscreenSurface(mapSurface);
  mapSurface = nullptr;
  teamMarkers.reset();
  teamOverlay.reset();
  locationMarkers.reset();
}

void MapViewPanel::Layout(const Rect& area) {
  const int columns = std::max<int>(Map.columns, 1), rows = std::max<int>(Map.rows, 1);
  const float across = static_cast<float>(area.width()) / static_cast<float>(columns * 40);
  const float down = static_cast<float>(area.height()) / static_cast<float>(rows * 40);
  // The smaller ratio lets the whole map fit, and the remaining space is split evenly around it.
  // An area of 800 by 600 and a map of 64 by 32 tiles give a scale of 0.3125 and a picture of 800
  // by 400, placed 100 pixels below the area's top.
  scale = std::min(across, down);
  const int w = std::min(mapWidth > 0 ? mapWidth : columns * 40, static_cast<int>(static_cast<float>(columns * 40) * scale));
  const int h = std::min(mapHeight > 0 ? mapHeight : rows * 40, static_cast<int>(static_cast<float>(rows * 40) * scale));
  pictureRect = {0, 0, w, h};
  const int left = area.left + (area.width() - w) / 2, top = area.top + (area.height() - h) / 2;
  panelRect = {left, top, left + w, top + h};
}

// No clamping happens here, so a point left of or above the panel gives negative map coordinates;
// PointToTile raises those to 0 for itself. MapToView is the reverse, but both drop fractions, so
// a round trip may be off by some pixels.
void MapViewPanel::ViewToMap(int x, int y, int* mapX, int* mapY) const {
  *mapX = static_cast<int>(static_cast<float>(x - panelRect.left) / scale);
  *mapY = static_cast<int>(static_cast<float>(y - panelRect.top) / scale);
}

void MapViewPanel::MapToView(int x, int y, int* screenX, int* screenY) const {
  *screenX = static_cast<int>(static_cast<float>(x) * scale) + panelRect.left;
  *screenY = static_cast<int>(static_cast<float>(y) * scale) + panelRect.top;
}

void MapViewPanel::MapToViewRect(Rect* rect) const {
  MapToView(rect->left, rect->top, &rect->left, &rect->top);
  MapToView(rect->right, rect->bottom, &rect->right, &rect->bottom);
}

void MapViewPanel::PointToTile(int x, int y, int* tile, int* subCell) const {
  const int columns = std::max<int>(Map.columns, 1), rows = std::max<int>(Map.rows, 1);
  const float cell = 40.0f * scale;
  const int column = std::clamp(static_cast<int>(static_cast<float>(x - panelRect.left) / cell), 0, columns - 1);
  const int row = std::clamp(static_cast<int>(static_cast<float>(y - panelRect.top) / cell), 0, rows - 1);
  // The sub-cell is counted in a grid of 4 by 4 squares of 10 map pixels inside the tile. Map
  // point 95, 50 lies 15 and 10 pixels into its tile, so it is column 1, row 1 and sub-cell 1 + 4
  // * 1 = 5.
  int mx = 0, my = 0;
  ViewToMap(x, y, &mx, &my);
  mx = std::max(mx, 0);
  my = std::max(my, 0);
  *tile = static_cast<int16_t>(column + columns * row);
  *subCell = (mx % 40) / 10 + 4 * ((my % 40) / 10);
}

void MapViewPanel::TeamPoint(const Team* team, int* x, int* y) const {
  int mx = 0, my = 0;
  // A team being dragged is placed at the dragged tile instead of its own, so its marker follows
  // the drag without the team record changing.
  if (team != nullptr && team == draggedTeam && draggedTile >= 0) MapLocationToPixels(draggedTile, draggedSubCell, mx, my);
  else TeamLocation(team, &mx, &my);
  MapToView(mx, my, x, y);
}

Team* MapViewPanel::TeamAtPoint(int x, int y) const {
  for (int side = 0; side < 2; ++side) {
    BattleSide& teams = Sides[size_t(side)];
    // Slot i belongs to team i, and a side has slots for 15 teams at most. The slots are those of
    // the last RefreshTeamMarkers, so positions are as fresh as that call. Where markers overlap,
    // side 0 and then the lower index wins.
    for (size_t i = 0; i < teams.teams.size() && i < 15; ++i) {
      const TeamMarkerSlot& slot = markers[size_t(side)][i];
      if (slot.shown == 0) continue;
      Rect fitted;
      if (FitRectInside(panelRect, Rect{slot.x - 11, slot.y - 8, slot.x + 11, slot.y + 8}, &fitted) &&
          fitted.Contains(x, y))
        return &teams.teams[i];
    }
  }
  return nullptr;
}

void MapViewPanel::SetDraggedTeam(Team* team, int tile, int subCell) {
  draggedTeam = team;
  draggedTile = static_cast<int16_t>(tile);
  draggedSubCell = static_cast<uint8_t>(subCell);
}

void MapViewPanel::ClearDraggedTeam() {
  draggedTeam = nullptr;
  // A tile of -1 is enough to end the drag, since TeamPoint tests it; the old sub-cell is then not
  // read.
  draggedTile = -1;
}

void MapViewPanel::RefreshTeamMarkers() {
  const Team* selected = GetSelectedBattleTeam();
  for (int side = 0; side < 2; ++side) {
    // Clearing the slots first hides those beyond the side's present team count, which the loop
    // below does not reach.
    for (auto& slot : markers[size_t(side)]) slot.shown = 0;
    BattleSide& teams = Sides[size_t(side)];
    for (size_t i = 0; i < teams.teams.size() && i < 15; ++i) {
      const Team& team = teams.teams[i];
      TeamMarkerSlot& slot = markers[size_t(side)][i];
      slot.shown = TeamShown(&team) && team.state == 0 && team.position.tile >= 0 ? 1 : 0;
      if (slot.shown == 0) continue;
      TeamPoint(&team, &slot.x, &slot.y);
      // Kinds 0 to 2 get symbols from 20 up, which DrawTeamMarker takes from the lower part of the
      // picture. Other kinds use the team's symbol code, with code 6 sharing symbol 5.
      switch (team.kind) {
        case 0: slot.symbol = 20; break;
        case 1: slot.symbol = 21; break;
        case 2: slot.symbol = 23; break;
        default: {
          const int code = TeamSymbolCode(&team);
          slot.symbol = code == 6 ? 5 : code;
        }
      }
      // The value doubles as the overlay's column in DrawTeamMarker: 0 for the selected team, 1
      // for one otherwise selected or banded, and -1 for no overlay.
      slot.highlight = &team == selected ? 0 : IsTeamSelectedOrBanded(&team) ? 1 : -1;
    }
  }
}

namespace {

void DrawTeamMarker(PictureObject& picture, DrawPort* dest, const TeamMarkerSlot& slot, int side) {
  const int symbol = slot.symbol;
  // Columns are 22 pixels wide, each side has its band 32 pixels further down, and symbols from 20
  // up start their columns again 64 pixels lower. Symbol 23 of side 1 is thus at column 3 * 22 =
  // 66 and row 32 + 64 = 96.
  const int column = (symbol < 20 ? symbol : symbol - 20) * 22;
  const int row = side * 32 + (symbol >= 20 ? 64 : 0);
  Rect fitted;
  if (!FitRectInside(picture.clip, picture.placed.Offset(slot.x, slot.y), &fitted)) return;
  picture.Blit(nullptr, dest, picture.cell.Offset(column, row), fitted, nullptr, PictureObject::kKeyed);
  if ((slot.highlight == 0 || slot.highlight == 1) && picture.overlay != nullptr)
    picture.overlay->Blit(nullptr, dest, picture.overlay->cell.Offset(slot.highlight * 22, 0), fitted, nullptr,
                          PictureObject::kKeyed);
}

// Centres a text on x with its baseline at y, in the text style on the port.
int NameWidth(DrawPort* port, const char* name) {
  // Measures the name in text style 10 with the given port made current, then puts the former port
  // back. The width is 0 when the port's device context cannot be opened.
  DrawPort* saved = nullptr;
  qd_GetGWorld(&saved);
  qd_SetGWorld(port);
  int width = 0;
  if (qd_OpenPortDC() != 0) {
    qd_SetTextStyle(10);
    width = TextWidth(name);
    qd_ClosePortDC();
  }
  qd_SetGWorld(saved);
  return width;
}

}  // namespace

void MapViewPanel::DrawContents() {
  // The loops below read the slots filled here. The drawing order then sets what covers what:
  // plate, flags, team markers, the selected team's orders and finally the names.
  RefreshTeamMarkers();
  const Rect& view = GetViewGeometry().view;
  // The map plate.
  const int map = CurrentMapNumber();
  int32_t plateW = 0, plateH = 0;
  if (map >= 0 && GetGadgetImageSize(kImageMapPlate, map, &plateW, &plateH))
    DrawGadgetImageKeyed(target, kImageMapPlate, view.left + (view.width() - plateW) / 2, view.bottom - 6 - plateH, map);
  // Victory location flags.
  for (int i = 0; i < 10; ++i) {
    int x = 0, y = 0, owner = -1;
    if (!VictoryLocationAt(i, &x, &y, &owner)) continue;
    const int image = FlagImage(owner, true);
    if (image < 0) continue;
    int sx = 0, sy = 0;
    MapToView(x, y, &sx, &sy);
    DrawGadgetImageKeyed(target, image, sx - 7, sy - 7, 0);
  }
  // Team markers, the selected team's orders, the names.
  for (int side = 0; side < 2; ++side)
    for (const TeamMarkerSlot& slot : markers[size_t(side)])
      if (slot.shown != 0 && teamMarkers) DrawTeamMarker(*teamMarkers, target, slot, side);
  if (const Team* selected = GetSelectedBattleTeam(); selected != nullptr && selected->side >= 0 && selected->side < 2) {
    // The index comes from the distance to the start of the side's team array, so the selected
    // team must be an element of that array. The test against 15 guards the slot lookup that
    // follows.
    const size_t index = static_cast<size_t>(selected - Sides[size_t(selected->side)].teams.data());
    if (index < 15 && markers[size_t(selected->side)][index].shown != 0)
      DrawTeamOrders(selected, markers[size_t(selected->side)][index].x, markers[size_t(selected->side)][index].y);
  }
  const Operation* op = CurrentOperation();
  const int kind = op != nullptr && map >= 0 ? op->mapKind : 0;
  const int colour = kind == 3 || kind == 4 ? 88 : 0;
  for (int side = 0; side < 2; ++side) {
    BattleSide& teams = Sides[size_t(side)];
    for (size_t i = 0; i < teams.teams.size() && i < 15; ++i) {
      const TeamMarkerSlot& slot = markers[size_t(side)][i];
      const Team& team = teams.teams[i];
      if (slot.shown == 0 || !TeamNameShown(&team)) continue;
      const char* name = team.displayName.data();
      const int width = NameWidth(target, name);
      // The name normally stands above the marker and moves below it when it would rise over the
      // panel's top. With the top at 100 and a marker at 120, the baseline 108 is too high, as 108
      // - 12 is 96, so 138 is used.
      int baseline = slot.y - 12;
      if (baseline - 12 < panelRect.top) baseline = slot.y + 18;
      const int left = slot.x - width / 2;
      // A name that would cross the panel's side or bottom edge is left out whole, not cut.
      if (left < panelRect.left || left + width > panelRect.right || baseline > panelRect.bottom) continue;
      DrawPort* saved = nullptr;
      qd_GetGWorld(&saved);
      qd_SetGWorld(target);
      if (qd_OpenPortDC() != 0) {
        qd_SetTextStyle(10);
        DrawTextDropShadow(name, left, baseline, colour);
        qd_ClosePortDC();
      }
      qd_SetGWorld(saved);
    }
  }
}

void MapViewPanel::DrawTeamOrders(const Team* team, int x, int y) {
  auto waypointMarker = [&](int number, int mx, int my) {
    if (!g_waypointMarkers) return;
    int sx = 0, sy = 0;
    MapToView(mx, my, &sx, &sy);
    // The clip is set before drawing because CreateOrderMarkerPictures gives this picture the
    // battle view as its clip, while here it must stay in the panel.
    g_waypointMarkers->clip = panelRect;
    g_waypointMarkers->DrawCell(target, number, sx, sy);
  };
  // The order being built.
  if (const int state = GetInterfaceState(); state == 11 || state == 12) {
    if (const PlayerOrder* picked = PickedOrderForMarkers(); picked != nullptr && picked->team == team)
      for (int i = 0; i < picked->waypointCount; ++i)
        waypointMarker(i, picked->waypoints[size_t(i)].x, picked->waypoints[size_t(i)].y);
  }
  // Orders given before the start wait in the pending queue and those of a running battle are in
  // the active one, so the right queue depends on the battle's state.
  OrderQueue* queue = BattleHasStarted() ? GetActiveOrderQueue() : GetPendingOrderQueue();
  for (const PlayerOrder* order = queue != nullptr ? queue->head : nullptr; order != nullptr; order = order->next) {
    if (order->team != team) continue;
    // The range test relies on the movement kinds standing next to each other in the enumeration,
    // from kOrderMove to kOrderSneak.
    if (order->kind >= kOrderMove && order->kind <= kOrderSneak && order->waypointCount > 0) {
      const int colour = order->kind == kOrderMove ? 152 : order->kind == kOrderMoveFast ? 168 : 54;
      // The line begins at the team's marker and runs on from waypoint to waypoint. The numbered
      // markers are drawn in a second loop so that they lie over the lines.
      int px = x, py = y;
      for (int i = 0; i < order->waypointCount; ++i) {
        int sx = 0, sy = 0;
        MapToView(order->waypoints[size_t(i)].x, order->waypoints[size_t(i)].y, &sx, &sy);
        DrawLine(px, py, sx, sy, colour, target);
        px = sx;
        py = sy;
      }
      for (int i = 0; i < order->waypointCount; ++i)
        waypointMarker(i, order->waypoints[size_t(i)].x, order->waypoints[size_t(i)].y);
    } else if ((order->kind == kOrderDefend || order->kind == kOrderHide) && GetInterfaceState() != 13) {
      int mx = 0, my = 0;
      TeamLocation(team, &mx, &my);
      int sx = 0, sy = 0;
      MapToView(mx, my, &sx, &sy);
      const int facing = order->facing & 7;
      // The facing pictures for hiding are store images 0 to 7 and those for defending 25 to 32,
      // so facing 3 uses image 3 or 28.
      DrawStoreImage(target, sx, sy, order->kind == kOrderDefend ? 25 + facing : facing);
    } else if (order->waypointCount == 0 && g_targetMarkers) {
      int sx = 0, sy = 0;
      MapToView(order->targetX, order->targetY, &sx, &sy);
      g_targetMarkers->clip = panelRect;
      // Marker code 55 draws cell 2, which starts 28 pixels into the picture. Codes below 53 are
      // held at the first cell.
      g_targetMarkers->DrawCell(target, std::max(order->markerCode - 53, 0), sx, sy);
    }
  }
}

void MapViewPanel::Redraw(bool now) {
  if (!shown || !now || mapSurface == nullptr) return;
  BlitSurfaceTracked(mapSurface, target, pictureRect, panelRect);
  DrawContents();
}

void MapViewPanel::DrawTileMarker(int tile) {
  // The tile number can come from outside through RedrawMapViewTileMarker, so it is checked
  // against the tile list before use.
  if (!locationMarkers || mapSurface == nullptr || tile < 0 || static_cast<size_t>(tile) >= MapTiles.size() ||
      Map.columns <= 0)
    return;
  const MapTile& t = MapTiles[size_t(tile)];
  int mx = 0, my = 0;
  MapLocationToPixels(tile, 5, mx, my);
  // These are picture coordinates, without the panel's offset, because the marker is drawn into
  // the stored map picture. It stays there through later redraws until RedrawTileMarkers fetches
  // the picture again.
  const int sx = static_cast<int>(static_cast<float>(mx) * scale), sy = static_cast<int>(static_cast<float>(my) * scale);
  // Into the panel's own surface: the clip is the picture rectangle there.
  const Rect savedClip = locationMarkers->clip;
  locationMarkers->clip = pictureRect;
  locationMarkers->DrawCell(mapSurface, t.difficult != 0 ? 0 : 1, sx, sy);
  locationMarkers->clip = savedClip;
}

void MapViewPanel::RedrawTileMarkers() {
  if (mapSurface == nullptr) return;
  // Drawing the overview map afresh removes the markers already drawn into it; then the flagged
  // tiles get theirs again.
  if (mapName[0] != '\0') DrawOverviewMap(mapSurface, mapName);
  for (size_t tile = 0; tile < MapTiles.size(); ++tile)
    if (MapTiles[tile].markerFlag != 0) DrawTileMarker(static_cast<int>(tile));
}

void MapViewPanel::RedrawTileMarker(int tile) { DrawTileMarker(tile); }

bool MapViewPanel::Click(int x, int y, uint16_t modifiers) {
  if (!shown || !panelRect.Contains(x, y)) return false;
  TeamSelectionSets* sets = GetTeamSelectionSets();
  PlayerOrder* order = nullptr;
  if (PickOrderMarkerAt(x, y, &order) && order != nullptr) {
    // The selection is kept when it already holds the order's team, so a group stays together when
    // one of its orders is clicked.
    if (sets == nullptr || sets->Current() == nullptr || !sets->Current()->Contains(order->team)) ClearCurrentSelection();
    ClickOrderMarker(order);
    return true;
  }
  // Teams may have moved since the last drawing, and TeamAtPoint reads just the slots, so they are
  // brought up to date first.
  RefreshTeamMarkers();
  Team* team = TeamAtPoint(x, y);
  if (team == nullptr) {
    FinishInterfaceAction();
    ClearCurrentSelection();
    BeginMapPress(x, y, modifiers, Now(), nullptr, nullptr);
    return true;
  }
  // A team of the other side cannot be given orders: the click drops the selection and still
  // counts as handled.
  if (team->side != PlayerSideOfBattle()) {
    ClearCurrentSelection();
    return true;
  }
  if (sets != nullptr) {
    sets->ClickTeam(team, modifiers, false);
    sets->ClickTeam(team, modifiers, true);
  }
  const bool right = (modifiers & kModRightButton) != 0;
  SetLastPressWasRight(right);
  if (right) OpenOrderMenuForTeam(team, nullptr, x, y);
  else if ((modifiers & ScreenInputEvent::kAlt) != 0) BeginPanelOrderPick(nullptr, team, 5, 0, nullptr);
  else BeginMapPress(x, y, modifiers, Now(), nullptr, team);
  return true;
}

// ------------------------------------------------------------ entry points

MiniMapPanel* GetMiniMapPanel() { return g_miniMap.get(); }
MapViewPanel* GetMapViewPanel() { return g_mapView.get(); }
// An unknown set number gives null, like a set that has not been created; DrawFacingMarker and
// FacingMarkerHit then do nothing and report no hit.
MarkerSet* GetFacingMarkerSet(int set) { return set == 0 || set == 1 ? g_facingSets[size_t(set)].get() : nullptr; }
PictureObject* GetTargetMarkerPicture() { return g_targetMarkers.get(); }
PictureObject* GetWaypointMarkerPicture() { return g_waypointMarkers.get(); }

bool MiniMapClick(int x, int y, uint16_t modifiers) { return g_miniMap && g_miniMap->Click(x, y, modifiers); }
bool MapViewPanelClick(int x, int y, uint16_t modifiers) { return g_mapView && g_mapView->Click(x, y, modifiers); }

void MapViewPanelViewToMap(int x, int y, int* mapX, int* mapY) {
  if (g_mapView) g_mapView->ViewToMap(x, y, mapX, mapY);
}

void ReleaseMapPanels() {
  g_miniMap.reset();
  g_mapView.reset();
  for (auto& set : g_facingSets) set.reset();
  g_targetMarkers.reset();
  g_waypointMarkers.reset();
}

namespace {
std::string CurrentMapName() {
  const Operation* op = CurrentOperation();
  return op != nullptr ? op->battle.mapName : std::string();
}
}  // namespace

void CreateMiniMapPanel() {
  // The name's temporary string lives until the constructor has returned, which suffices because
  // the panel copies it into its own buffer. The map's size must be loaded before this call.
  g_miniMap = std::make_unique<MiniMapPanel>(GetBattleViewPort(), Map.columns, Map.rows, CurrentMapName().c_str());
}
void FreeMiniMapPanel() { g_miniMap.reset(); }

void CreateMapViewPanel() {
  const BattleViewGeometry& geometry = GetViewGeometry();
  g_mapView = std::make_unique<MapViewPanel>(GetBattleViewPort(), geometry.view, geometry.mapWidth,
                                             geometry.mapHeight, CurrentMapName().c_str());
}
void FreeMapViewPanel() { g_mapView.reset(); }

void CreateFacingMarkerSets() {
  g_facingSets[0] = std::make_unique<MarkerSet>(false);
  g_facingSets[1] = std::make_unique<MarkerSet>(true);
}
void FreeFacingMarkerSets() {
  for (auto& set : g_facingSets) set.reset();
}

void CreateOrderMarkerPictures() {
  g_targetMarkers = std::make_unique<PictureObject>(kPictureTargetMarkers);
  g_targetMarkers->cell = {0, 0, 14, 14};
  g_targetMarkers->placed = {-7, -7, 7, 7};
  g_targetMarkers->cellStep = 14;
  g_waypointMarkers = std::make_unique<PictureObject>(kPictureWaypointMarkers);
  g_waypointMarkers->cell = {0, 0, 12, 12};
  g_waypointMarkers->placed = {-6, -6, 6, 6};
  g_waypointMarkers->cellStep = 12;
  const Rect& view = GetViewGeometry().view;
  // The battle view is the starting clip; DrawTeamOrders sets the panel's rectangle before drawing
  // there.
  g_targetMarkers->clip = g_waypointMarkers->clip = view;
}
void FreeOrderMarkerPictures() {
  g_targetMarkers.reset();
  g_waypointMarkers.reset();
}

// The battle view's and the shell's calls.
void RedrawMiniMapPanel() {
  if (g_miniMap) g_miniMap->Redraw(true, true);
}
void ReloadMiniMapPanel() {
  if (g_miniMap) g_miniMap->ReloadImage();
}
void RedrawMapViewMarkers() {
  if (g_mapView) g_mapView->RedrawTileMarkers();
}
void RedrawMapViewTileMarker(int tile) {
  if (g_mapView) g_mapView->RedrawTileMarker(tile);
}
// The map view panel, open, is where the popup box centres itself; while it
// is open the layout stays and the view does not scroll at its edges.
bool IsMapPanelOpen() { return g_mapView && g_mapView->shown; }
Rect GetMapPanelRect() { return IsMapPanelOpen() ? g_mapView->panelRect : Rect{}; }
bool IsMapViewBusy() { return IsMapPanelOpen(); }
bool MiniMapContains(int x, int y) {
  // An open map view panel hides the mini-map, so no point counts as inside it then.
  return g_miniMap && g_miniMap->shown && !IsMapPanelOpen() && g_miniMap->screenRect.Contains(x, y);
}
bool IsMapViewPanelShown() { return g_mapView && g_mapView->shown; }
void RedrawMapViewPanel() {
  if (g_mapView) g_mapView->Redraw(true);
}
float MapViewPanelScale() { return g_mapView ? g_mapView->scale : 1.0f; }
void MapToViewPoint(int x, int y, int* screenX, int* screenY) {
  // Uses the panel's scale while the panel is open and the scrolling view otherwise, the same
  // choice PlaceCell makes, so that points and facing markers agree.
  if (g_mapView && g_mapView->shown) {
    g_mapView->MapToView(x, y, screenX, screenY);
    return;
  }
  *screenX = MapToViewX(x);
  *screenY = MapToViewY(y);
}
void SetMapViewPanelShown(bool shown) {
  if (!g_mapView) return;
  // The flag must be set before Redraw, which returns at once for a panel that is not shown.
  g_mapView->shown = shown;
  if (shown) {
    g_mapView->Redraw(true);
    return;
  }
  // Closed: the view draws the map again; what lies beyond a map smaller
  // than the view goes back to black.
  if (DrawPort* view = g_mapView->target; view != nullptr && qd_LockPortPixels(view)) {
    SurfaceWrapper& s = view->surface;
    const Rect& area = GetViewGeometry().view;
    const Rect& panel = g_mapView->panelRect;
    // The area covers both the view and the panel and is then cut to the surface, so the fill
    // cannot run outside its pixels.
    const Rect both{std::min(area.left, panel.left), std::min(area.top, panel.top), std::max(area.right, panel.right),
                    std::max(area.bottom, panel.bottom)};
    const Rect r = both.Intersect({0, 0, s.width, s.height});
    const uint16_t black = PaletteToPixel(255);
    for (int y = r.top; y < r.bottom; ++y)
      std::fill_n(s.pixels + static_cast<ptrdiff_t>(y) * (s.pitch / 2) + r.left, r.width(), black);
    qd_UnlockPortPixels(view);
  }
  ForgetLastDirtyRects();
}
void MiniMapFollowCursor(int x, int y) {
  if (g_miniMap) g_miniMap->FollowCursor(x, y);
}
bool MapViewPanelPointToTile(int x, int y, int* tile, int* subCell) {
  // Outside an open panel the outputs are left as they were, so the caller must test the result
  // before using them.
  if (!g_mapView || !g_mapView->shown || !g_mapView->panelRect.Contains(x, y)) return false;
  g_mapView->PointToTile(x, y, tile, subCell);
  return true;
}
void MapViewPanelSetDraggedTeam(Team* team, int tile, int subCell) {
  if (g_mapView) g_mapView->SetDraggedTeam(team, tile, subCell);
}
void MapViewPanelClearDraggedTeam() {
  if (g_mapView) g_mapView->ClearDraggedTeam();
}
bool MapViewPanelTeamPoint(const Team* team, int* x, int* y) {
  // This works with the panel closed too, as the position depends on its layout and not on whether
  // it is shown.
  if (!g_mapView || team == nullptr) return false;
  g_mapView->TeamPoint(team, x, y);
  return true;
}
Team* MapViewPanelTeamAt(int x, int y) { return g_mapView ? g_mapView->TeamAtPoint(x, y) : nullptr; }
void DrawFacingMarker(int set, const Team*, int x, int y, int facing) {
  if (MarkerSet* markers = GetFacingMarkerSet(set)) markers->Draw(x, y, facing, GetBattleViewPort());
}
bool FacingMarkerHit(int set, int x, int y, int facing, int px, int py) {
  const MarkerSet* markers = GetFacingMarkerSet(set);
  return markers != nullptr && markers->HitTest(x, y, facing, px, py);
}

}  // namespace hf4
