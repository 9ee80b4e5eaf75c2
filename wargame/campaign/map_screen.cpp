/*
 * Shows one battle map as a picture and draws that picture. Open picks the map from the mode the
 * player came from, builds the two gadgets and calls Redraw, which paints the background, the map
 * through DrawMapPreview and then the gadgets. The shown map, the background and the instance are
 * file-level variables, so the map number outlasts a visit and can be set before one.
 * DrawMapPreview takes its map and frame as arguments and does not need the screen object;
 * FitMapPicture and LocationMarkPosition do its geometry without touching any port.
 */
#include "wargame/campaign/map_screen.h"

#include <algorithm>
#include <cmath>

#include "wargame/Tools/qdPenBrush.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/campaign/game_file_lists.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/campaign/turn_manager.h"
#include "wargame/shell/front_end_screens.h"
#include "wargame/shell/gadget_port.h"
#include "wargame/shell/help_texts.h"
#include "wargame/shell/image_archive.h"
#include "wargame/shell/map_pictures.h"
#include "wargame/shell/media.h"
#include "wargame/shell/offscreen_ports.h"
#include "wargame/shell/screens.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/window.h"

namespace hf4 {

namespace {

constexpr int kBackgroundPicture = 12;
constexpr plat::Rect kScreenArea{0, 0, 800, 600};
constexpr int kMarkSide0 = 188, kMarkSide1 = 189, kMarkNeither = 190;
constexpr int kLocatorMarkerSet = 295, kLocatorSet = 296, kMapNameSet = 937;
constexpr int kMarkSize = 16;

constexpr ScreenLayoutEntry kLayoutRows[kMapSlotCount] = {
    {kMapUnused, 293, kGadgetShapedPressHover, 702, 546, 88, 29},
    {kMapBack, 294, kGadgetShapedPressHover, 598, 546, 104, 29},
};
const ScreenLayoutTable kLayout{kMapSlotCount, kLayoutRows, {0, 0}};

// Indexed by operation map number, in pixels from the locator picture's corner. Map 0 has {38,
// 33}, so its marker is drawn at (542 + 38, 324 + 33) = (580, 357).
constexpr plat::Point kLocatorOffsets[kOperationMaps] = {
    {38, 33},   {103, 9},   {136, 7},   {159, 7},   {193, 6},   {235, 12},  {88, 24},   {28, 52},   {59, 46},
    {103, 41},  {129, 26},  {166, 26},  {196, 23},  {170, 50},  {192, 53},  {229, 33},  {223, 58},  {17, 75},
    {54, 76},   {121, 58},  {80, 92},   {108, 100}, {121, 80},  {159, 74},  {187, 75},  {12, 104},  {43, 110},
    {68, 120},  {96, 123},  {125, 120}, {145, 108}, {168, 104}, {197, 105}, {15, 144},  {49, 158},  {83, 157},
    {123, 147}, {153, 130}, {184, 135}, {220, 135}, {158, 161}, {208, 167}, {244, 159},
};

MapScreen* g_instance = nullptr;
PicHandle g_background = nullptr;
int g_shownMap = 0;

void OnButton(Gadget*, bool released) { RunPressedGadgetCommand(g_instance, released); }

bool IsSingleBattle() {
  const GameSettingsRecord* record = GetGameSettingsRecord();
  return record != nullptr && record->gameMode == 1;
}

// The map the screen that opened this one asks for, or -1 to keep the shown one.
int MapChosenByPreviousMode() {
  switch (GetPreviousMode()) {
    case kModeGameSetUp: {
      const GameSetupSelection& s = GetGameSetupSelection();
      const GameFileList* list = s.focus == 1 ? s.lowerList : s.upperList;
      // Without a list there is no row to ask, and -1 leaves the map of the last visit in place.
      if (list == nullptr) return -1;
      return list->GetEntryFirstMap(s.focus == 1 ? s.lowerRow : s.upperRow);
    }
    case kModeDebrief:
    case kModeBattleGroups: {
      // A single battle is played on the first operation map. Otherwise the turn manager names the
      // next contested area; it also fills in two more values, which are not needed here.
      if (IsSingleBattle()) return FirstOperationMap();
      int map = -1, own = -1, enemy = -1;
      OperationTurnManager* manager = GetOperationTurnManager();
      if (manager != nullptr && manager->NextContestedArea(&map, &own, &enemy)) return map;
      return -1;
    }
    case kModeStrategic: return StrategicScreenTextWindowMap();
    default: return -1;
  }
}

}  // namespace

MapScreen* GetMapScreen() { return g_instance; }
int GetMapScreenShownMap() { return g_shownMap; }
void SetMapScreenShownMap(int map) { g_shownMap = map; }

plat::Point MapLocatorOffset(int map) {
  return map >= 0 && map < kOperationMaps ? kLocatorOffsets[map] : plat::Point{0, 0};
}

MapScreen::MapScreen() : HFScreen(1) { g_instance = this; }

MapScreen::~MapScreen() {
  if (g_background != nullptr) ReleasePicture(g_background);
  g_background = nullptr;
  // Cleared only while it still points here, so destroying an older screen cannot unregister a
  // newer one.
  if (g_instance == this) g_instance = nullptr;
}

void MapScreen::Open() {
  const int chosen = MapChosenByPreviousMode();
  if (chosen >= 0) g_shownMap = chosen;
  SetCurrentScreen(this);
  CreateChatIndicator(11, 580);
  GadgetBuilder builder = RebuildGadgets(kMapSlotCount, &OnButton);
  // The handle is overwritten on the next line, so a picture still held from an earlier visit has
  // to be released first.
  if (g_background != nullptr) ReleasePicture(g_background);
  g_background = RequirePicture(kBackgroundPicture);
  SetCursorOffsetToScreenPort();
  SetDrawTarget(GetScreenPort());
  AddLayoutGadgets(builder, kLayout);
  EnableGadget(GetGadget(gadgets, kMapUnused), false);
  LoadHelpText(kHelpMap);
  Redraw();
  PresentScreen();
}

void MapScreen::Close() { CloseScreenWithBackground(this, g_background); }

void MapScreen::Redraw() {
  DrawPort* port = GetScreenPort();
  if (port == nullptr) return;
  {
    // The port is current only for this block. DrawMapPreview makes the port current itself where
    // it needs it, and the gadgets get a scope of their own afterwards.
    ScopedCurrentPort current(port);
    if (g_background != nullptr) qd_DrawPicture(g_background, kScreenArea);
  }
  DrawMapPreview(kMapFrame, g_shownMap);
  ScopedCurrentPort current(port);
  DrawGadgetList(gadgets);
}

void MapScreen::Command(int index, int) {
  if (index == kMapUnused || index == kMapBack) GoToPreviousMode();
}

void MapScreen::Key(ScreenInputEvent*) {}

void MapScreen::Mouse(ScreenInputEvent* event) {
  int button = 1;
  const int result = DispatchScreenMouse(this, *event, &button);
  if (result == kMapUnused || result == kMapBack) GoToPreviousMode();
  PresentScreen();
}

void MapScreen::Tick() { TickScreenHover(this); }

plat::Rect FitMapPicture(const plat::Rect& rect, int width, int height) {
  // An empty picture gives an empty rectangle at the frame's corner and keeps the divisions below
  // from dividing by zero.
  if (width <= 0 || height <= 0) return {rect.left, rect.top, rect.left, rect.top};
  const int W = rect.width(), H = rect.height();
  // The smaller ratio is the one at which both sides fit. A 278 x 119 picture in the 556 x 476 map
  // frame has ratios 2 and 4, so it becomes 556 x 238 and is moved down by (476 - 238) / 2 = 119,
  // giving {25, 173, 581, 411}.
  const double s = std::min(static_cast<double>(W) / width, static_cast<double>(H) / height);
  const int w = static_cast<int>(width * s), h = static_cast<int>(height * s);
  const int cx = (W - w) / 2, cy = (H - h) / 2;
  return {rect.left + cx, rect.top + cy, rect.left + cx + w, rect.top + cy + h};
}

plat::Point LocationMarkPosition(const plat::Rect& rect, const plat::Rect& fitted, double cw, double ch, int column,
                                 int row) {
  // The margins left of and above the picture. As it is centred, the same margins taken off the
  // right and bottom of the frame give the limits used below. With a bottom of 530 and a margin of
  // 119 the limit is 411, so a mark at y 400 moves up to 395.
  const int cx = fitted.left - rect.left, cy = fitted.top - rect.top;
  int x = fitted.left + static_cast<int>(column * cw) - kMarkSize / 2;
  int y = fitted.top + static_cast<int>(row * ch) - kMarkSize / 2;
  x = std::max(x, fitted.left);
  y = std::max(y, fitted.top);
  if (x + kMarkSize > rect.right - cx) x = rect.right - cx - kMarkSize;
  if (y + kMarkSize > rect.bottom - cy) y = rect.bottom - cy - kMarkSize;
  return {x, y};
}

void DrawMapPreview(const plat::Rect& rect, int map) {
  DrawPort* port = GetScreenPort();
  if (port == nullptr || map < 0 || map >= kOperationMaps) return;
  BattleData data;
  // From the set-up screen no operation exists yet: every block is the
  // player's.
  Operation* operation = GetPreviousMode() == kModeGameSetUp ? nullptr : CurrentOperation();
  if (!ReadBattleData(operation, &data, map)) return;
  // The control grid holds 25 x 25 blocks of 3 x 3 tiles; a map without
  // whole blocks or with more than the grid holds is not drawn.
  const int cols = static_cast<int16_t>(data.summary.columns / 3);
  const int rows = static_cast<int16_t>(data.summary.rows / 3);
  if (cols < 1 || cols > kControlGridSide || rows < 1 || rows > kControlGridSide) return;

  DrawPort* surface = nullptr;
  {
    ScopedCurrentPort current(port);
    if (!qd_OpenPortDC()) return;
    surface = LoadOverviewMapSurface(data.mapName);
    qd_ClosePortDC();
  }
  // From here on this function owns the surface, and each later way out has to free it.
  if (surface == nullptr) return;
  const int sw = surface->portRect.width(), sh = surface->portRect.height();
  if (sw <= 0 || sh <= 0) {
    FreeOffscreenSurface(surface);
    return;
  }
  const plat::Rect d = FitMapPicture(rect, sw, sh);
  const int w = d.width(), h = d.height();
  BlitSurfaceTracked(surface, port, surface->portRect, d);

  // Block sizes stay fractional and only the edges are cut to whole pixels, so neighbours share an
  // edge without gaps. With 25 columns over 556 pixels a block is 22.24 wide: block 1 covers 22 to
  // 44 and block 2 covers 44 to 66.
  const double cw = static_cast<double>(w) / cols, ch = static_cast<double>(h) / rows;
  auto cellLeft = [&](int c) { return d.left + static_cast<int>(c * cw); };
  auto cellTop = [&](int r) { return d.top + static_cast<int>(r * ch); };
  // The grid is stored column by column with a fixed stride of 25, whatever the map's own size, so
  // block (2, 3) is entry 2 * 25 + 3 = 53.
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      if (data.controlGrid[static_cast<size_t>(c * kControlGridSide + r)] != 0)
        ShadeSurfaceRect(port, {cellLeft(c), cellTop(r), cellLeft(c + 1), cellTop(r + 1)}, false, 1);

  for (const VictoryLocation& location : data.locations) {
    // Locations worth nothing get no mark.
    if (location.value <= 0) continue;
    const plat::Point at = LocationMarkPosition(rect, d, cw, ch, location.column, location.row);
    const uint8_t holder = data.controlGrid[static_cast<size_t>(location.column * kControlGridSide + location.row)];
    DrawGadgetImageKeyed(port, holder == 0 ? kMarkSide0 : holder == 1 ? kMarkSide1 : kMarkNeither, at.x, at.y, 0);
  }
  const int mode = GetCurrentMode();
  if (mode == kModeMap || mode == kModeMap2) {
    DrawGadgetImage(port, kLocatorSet, kMapLocatorX, kMapLocatorY, 0, false);
    const plat::Point offset = MapLocatorOffset(map);
    DrawGadgetImage(port, kLocatorMarkerSet, kMapLocatorX + offset.x, kMapLocatorY + offset.y, 0, false);
  }
  int32_t nameWidth = 0, nameHeight = 0;
  // The map number picks the image within the set. The name is centred on x 400, the middle of the
  // screen: one 120 pixels wide starts at 340.
  if (GetGadgetImageSize(kMapNameSet, map, &nameWidth, &nameHeight))
    DrawGadgetImageKeyed(port, kMapNameSet, 400 - (nameWidth >> 1), 4, map);
  FreeOffscreenSurface(surface);
}

}  // namespace hf4
