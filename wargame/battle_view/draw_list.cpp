/*
 * Collects what one battle frame shows as items in a fixed array, draws them in depth order and
 * brings the finished view onto the screen. The adders take the next slot and mark the chain
 * stale, and the first walk after that sorts and links it. Items hold map pixels, which become
 * view pixels only when drawn. The low pass draws the sprites and polygons below the high-pass
 * depth, then markers, icons, labels and streaks; the high pass draws the remaining sprites and
 * polygons. InitDrawList must run before an adder can store anything, and ComposeBattleFrame comes
 * after the passes to lay the panels over the view and present it.
 */
#include "wargame/battle_view/draw_list.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "wargame/Tools/TBX_Resource.h"
#include "wargame/Tools/qdPenBrush.h"
#include "wargame/Tools/qdText.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/team_strength.h"
#include "wargame/battle_view/battle_screen_parts.h"
#include "wargame/battle_view/dirty_rects.h"
#include "wargame/battle_view/sprite_store.h"
#include "wargame/battle_view/terrain_store.h"
#include "wargame/battle_view/vehicle_display.h"
#include "wargame/battle_view/view_parts.h"
#include "wargame/battle_view/view_pools.h"
#include "wargame/battle_view/view_surfaces.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/combat/soldier_cover.h"
#include "wargame/net/messages.h"
#include "wargame/shell/gadgets.h"
#include "wargame/shell/palette.h"
#include "wargame/shell/popup_box.h"
#include "wargame/shell/services_battle.h"
#include "wargame/shell/services_net.h"
#include "wargame/shell/settings.h"
#include "wargame/shell/status_bar.h"
#include "wargame/shell/text_primitives.h"
#include "wargame/shell/utilities.h"

namespace hf4 {

namespace {

using plat::Rect;

constexpr int kSettingOutlineType = 7;
constexpr int kSettingBarType = 8;
constexpr int kBootCampGameMode = 4;
constexpr uint32_t kTextBootCampCaption = 2058;
// Clock and force gauges: digit sets, their x, the rows above the clock
// panel's reference line.
constexpr int kClockDigitSet = 361, kClockColonSet = 360;
// Indexed by side, like the starting strength and the cohesion that DrawGauges reads with the same
// number.
constexpr int kGaugeSets[2] = {34, 0};
constexpr int kClockX[4] = {560, 571, 587, 598};
constexpr int kClockColonX = 582, kGaugeX = 558;
constexpr int kClockRise = 16, kGaugeRise[2] = {30, 23};
// Measured from the reference line, so its top is negative and its bottom 0; RedrawClockIfCovered
// moves it down by ClockReferenceY before comparing it with the view.
constexpr Rect kClockArea{kGaugeX, -kGaugeRise[0], 612, 0};

// The two arrays are allocated once at full capacity and never grow, because head and the items'
// links point into them. The count starts again with each emptying, while drops run on until the
// next set-up. While chained is false, head and the links are out of date.
struct DrawListState {
  std::unique_ptr<DrawItem[]> items;
  std::unique_ptr<uint16_t[]> order;
  int count = 0;
  int drops = 0;
  DrawItem* head = nullptr;
  bool chained = false;
};
DrawListState g_list;

// A lastRateTime of 0 means that no rate has been measured yet, and a lastSecondsDigit of -1
// equals no real digit, so the first timed frame draws.
struct ComposeState {
  uint32_t lastRateTime = 0;
  int framesCounted = 0;
  int frameRate = 0;
  int frameNumber = 0;
  int lastSecondsDigit = -1;
};
ComposeState g_compose;

// The next item of the array with its kind, depth and anchor; none (and a
// drop counted) when the list is full.
DrawItem* NextItem(int kind, int depth, int x, int y) {
  // There is no array before InitDrawList or after FreeDrawList; items added then are ignored and
  // not counted as drops.
  if (!g_list.items) return nullptr;
  if (g_list.count >= kDrawListCapacity) {
    ++g_list.drops;
    return nullptr;
  }
  // Slots are used again frame after frame, so the old contents are wiped before the new fields go
  // in. AddTextItem relies on this for the zero that ends its text.
  DrawItem* item = &g_list.items[static_cast<size_t>(g_list.count++)];
  *item = DrawItem{};
  item->kind = kind;
  item->depth = depth;
  item->x = x;
  item->y = y;
  return item;
}

// The chain keeps depth order, the later of equal depths first: the items
// are ordered once, when the chain is first walked.
void InsertDrawItem(DrawItem*) { g_list.chained = false; }

// Sorts 16-bit slot numbers instead of the much larger items, then links the items in that order.
// The numbers fit because the capacity is 5000. The flag is set before the early return, so an
// empty list counts as chained too.
void BuildChain() {
  DrawListState& l = g_list;
  l.chained = true;
  l.head = nullptr;
  if (l.count == 0) return;
  uint16_t* order = l.order.get();
  for (int i = 0; i < l.count; ++i) order[i] = static_cast<uint16_t>(i);
  const DrawItem* items = l.items.get();
  std::sort(order, order + l.count, [items](uint16_t a, uint16_t b) {
    // The slot number settles equal depths, since std::sort alone promises no order for them. With
    // slots 3 and 7 both at depth 4, slot 7 comes first and slot 3 is drawn after it, on top.
    return items[a].depth != items[b].depth ? items[a].depth < items[b].depth : a > b;
  });
  DrawItem* previous = nullptr;
  for (int i = 0; i < l.count; ++i) {
    DrawItem* item = &l.items[order[i]];
    item->previous = previous;
    item->next = nullptr;
    if (previous != nullptr)
      previous->next = item;
    else
      l.head = item;
    previous = item;
  }
}

const Rect& Visible() { return GetViewGeometry().visible; }

// All four edges count as inside, unlike the strict test on sprite boxes in AddSpriteLike.
bool PointVisible(int x, int y) {
  const Rect& v = Visible();
  return x >= v.left && x <= v.right && y >= v.top && y <= v.bottom;
}

// Shared by plain and remapped sprites. The result is null when the slot number is out of range,
// the sprite lies outside the visible map or the list is full, so callers must test it before
// adding fields.
DrawItem* AddSpriteLike(int kind, int spriteSet, int spriteIndex, int depth, int x, int y, int drawMode,
                        int outline) {
  if (spriteSet < 0 || spriteSet >= kSpriteSlots) return nullptr;
  const SpriteFrameHeader h = GetSpriteStore().slots[static_cast<size_t>(spriteSet)].FrameHeader(spriteIndex);
  // The anchor is the point of the frame that sits on the map position. With x 100, an anchor of
  // 12 and a width of 24, the box runs from 88 to 112.
  const Rect box = Rect::XYWH(x - h.anchorX, y - h.anchorY, h.width, h.rowCount);
  const Rect& v = Visible();
  // Testing before a slot is taken keeps unseen sprites from using up the capacity. A box that
  // only touches an edge of the visible area is left out.
  if (!(box.right > v.left && box.left < v.right && box.bottom > v.top && box.top < v.bottom)) return nullptr;
  DrawItem* item = NextItem(kind, depth, x, y);
  if (item == nullptr) return nullptr;
  item->spriteSet = spriteSet;
  item->spriteIndex = static_cast<int16_t>(spriteIndex);
  item->drawMode = drawMode;
  item->outline = static_cast<int16_t>(outline);
  item->box = box;
  InsertDrawItem(item);
  return item;
}

// A value on the 0..511 scale as a marker palette index.
int ScaleColour(int value) {
  // Four bands: up to 113 gives 255, 114 to 197 gives 24, 198 to 282 gives 56 and 283 upwards
  // gives 88. Values off the scale land in the first or last band.
  if (value < 114) return 255;
  if (value < 198) return 24;
  if (value < 283) return 56;
  return 88;
}

// A soldier stores the number of its team within its own side, not a pointer. Masking the side
// keeps the index at 0 or 1, and a team number outside the side's list gives null.
Team* TeamOfSoldier(const Soldier* soldier) {
  if (soldier == nullptr) return nullptr;
  auto& teams = Sides[static_cast<size_t>(soldier->side & 1)].teams;
  return soldier->team >= 0 && soldier->team < static_cast<int>(teams.size())
             ? &teams[static_cast<size_t>(soldier->team)]
             : nullptr;
}

int PlayerSide() {
  const GameSettingsRecord* settings = GetGameSettingsRecord();
  return settings != nullptr ? settings->playerSide & 1 : 0;
}

void DrawSpriteItem(const DrawItem& item) {
  const BattleViewGeometry& g = GetViewGeometry();
  const int x = MapToViewX(item.x), y = MapToViewY(item.y);
  // The box is in map pixels; the shift between the visible map's corner and the view's corner
  // carries it to view pixels.
  const Rect screen = item.box.Offset(g.view.left - g.visible.left, g.view.top - g.visible.top);
  const Rect inside = screen.Intersect(g.view);
  if (inside.empty()) return;
  // Remapped sprites are drawn in modes 0 to 2 only; another mode draws nothing and leaves no
  // dirty rectangle.
  if (item.kind == kDrawRemapped && (item.drawMode < 0 || item.drawMode > 2)) return;
  // The last argument is true for a remapped sprite or one that the edge of the view cuts. Only
  // the part inside the view is reported as dirty afterwards.
  DrawSpriteItemPixels(item, x, y, item.kind == kDrawRemapped || inside != screen);
  if (IsTrackingDirtyRects()) AddDirtyRect(inside);
}

// Walks the whole chain and keeps the items on one side of the limit: depth 149 belongs to the low
// pass, 150 to the high one. Other kinds are skipped whatever their depth, because DrawListLowPass
// draws them in steps of their own.
void DrawPass(bool high) {
  for (const DrawItem* item = DrawListHead(); item != nullptr; item = item->next) {
    if ((item->depth >= kHighPassDepth) != high) continue;
    if (item->kind == kDrawRemapped || item->kind == kDrawSprite)
      DrawSpriteItem(*item);
    else if (item->kind == kDrawPolygon)
      DrawPolygonItemPixels(*item, MapToViewX(item->x), MapToViewY(item->y));
  }
}

// Takes a palette index, not a pixel value. Each side has five consecutive images: for side 1
// colour 56 gives 41 + 3 = 44, and a colour without a case, such as 255, gives the base image.
int MarkerImage(int colour) {
  const int base = PlayerSide() == 0 ? 16 : 41;
  switch (colour) {
    case 24: return base + 1;
    case 40: return base + 2;
    case 56: return base + 3;
    case 88: return base + 4;
    default: return base;
  }
}

void DrawTextItems() {
  bool any = false;
  // Looks for a first label so that a frame without any does not switch ports or open a device
  // context.
  for (const DrawItem* item = DrawListHead(); item != nullptr && !any; item = item->next)
    any = item->kind == kDrawText;
  DrawPort* view = GetBattleViewPort();
  if (!any || view == nullptr) return;
  DrawPort* saved = nullptr;
  qd_GetGWorld(&saved);
  qd_SetGWorld(view);
  if (qd_OpenPortDC() != 0) {
    for (const DrawItem* item = DrawListHead(); item != nullptr; item = item->next) {
      if (item->kind != kDrawText) continue;
      qd_SetTextStyle(item->colour != 0 ? 2 : 1);
      qd_TextSize(item->font);
      // Keeping x at 1 or more leaves room for the shadow, which is drawn one pixel further left.
      const int x = std::max(MapToViewX(item->x), 1), y = MapToViewY(item->y);
      AddTextDirtyRect(TextWidth(item->text), item->font, x, y);
      // The shadow goes first, one pixel left and down, so that the coloured text lies over it.
      DrawTextPlain(item->text, x - 1, y + 1, 255);
      DrawTextPlain(item->text, x, y, item->colour);
    }
    qd_ClosePortDC();
  }
  // The former port comes back even when the device context did not open.
  qd_SetGWorld(saved);
}

void DrawStreakItem(const DrawItem& item) {
  const Rect& view = GetViewGeometry().view;
  const int x0 = MapToViewX(item.x), y0 = MapToViewY(item.y), x1 = MapToViewX(item.x2), y1 = MapToViewY(item.y2);
  // Compares the segment's bounding box with the view, since AddStreakItem stores streaks without
  // a visibility test.
  if (std::max(x0, x1) < view.left || std::max(y0, y1) < view.top || std::min(x0, x1) >= view.right ||
      std::min(y0, y1) >= view.bottom)
    return;
  if (IsTrackingDirtyRects())
    AddDirtyRect({std::min(x0, x1) - 1, std::min(y0, y1) - 1, std::max(x0, x1) + 2, std::max(y0, y1) + 2});
  if (!LockViewSurface()) return;
  uint16_t* pixels = nullptr;
  int pitch = 0;
  if (GetViewPixels(&pixels, &pitch)) {
    // The item holds a pixel value, so palette entry 88 is converted before the comparison. That
    // colour selects the cycling line; the others are drawn dashed in their own colour.
    if (static_cast<uint16_t>(item.colour) == PaletteToPixel(88))
      DrawColourCycleLine(pixels, pitch, x0, y0, x1, y1, item.pattern);
    else
      DrawDashedLine(pixels, pitch, x0, y0, x1, y1, static_cast<uint16_t>(item.colour), item.pattern);
  }
  UnlockViewSurface();
}

// The clock panel's reference line: the top of the battle bar below the
// view, or the view's bottom while the view reaches the bar.
int ClockReferenceY() {
  const int viewBottom = GetViewGeometry().view.bottom;
  return std::max(GetBattleBarTop(), viewBottom);
}

void DrawClock(int32_t remainingSeconds) {
  DrawPort* screen = BattleScreenPort();
  int digits[4];
  ClockDigits(remainingSeconds, digits);
  const int y = ClockReferenceY() - kClockRise;
  for (int i = 0; i < 4; ++i) DrawGadgetImage(screen, kClockDigitSet, kClockX[i], y, digits[i], false);
  DrawGadgetImage(screen, kClockColonSet, kClockColonX, y, 0, false);
}

void DrawGauges() {
  DrawPort* screen = BattleScreenPort();
  const Operation* operation = CurrentOperation();
  for (int side = 0; side < 2; ++side) {
    // Without an operation the starting strength is 0, and ForceGaugeImage then gives image 0.
    const int32_t starting = operation != nullptr ? operation->startingStrength[static_cast<size_t>(side)] : 0;
    const int image = ForceGaugeImage(SideCohesion[static_cast<size_t>(side)], starting);
    DrawGadgetImage(screen, kGaugeSets[side], kGaugeX, ClockReferenceY() - kGaugeRise[side], image, false);
  }
}

// Battle time counts tenths of a second: an end at 9000 and a time of 8400 leave 60 seconds.
int32_t RemainingSeconds() { return (EndTime - BattleTime) / 10; }

// On a timed battle the panel is drawn only when the last digit of the remaining seconds changes,
// and then only half of it: the clock on even digits, the gauges on odd ones. At 125 seconds left
// the gauges are drawn, at 124 the clock with 02:04.
void DrawClockAndGauges() {
  if (EndTime != 0) {
    // The lower limit keeps the remainder below from turning negative once the time has run out.
    const int32_t remaining = std::clamp<int32_t>(RemainingSeconds(), 0, 99 * 60 + 59);
    const int digit = remaining % 10;
    if (digit == g_compose.lastSecondsDigit) return;
    g_compose.lastSecondsDigit = digit;
    if (digit % 2 == 0)
      DrawClock(remaining);
    else
      DrawGauges();
  } else if (g_compose.frameNumber % 10 == 0) {
    // With no end time there is no clock to take turns with, so the gauges follow the frame count,
    // every tenth frame from frame 0.
    DrawGauges();
  }
}

// Where the battle view covers the clock panel (a view reaching the bottom
// of the screen), a present covers the digits: they are drawn again.
void RedrawClockIfCovered() {
  const Rect area = kClockArea.Offset(0, ClockReferenceY());
  if (area.Intersect(GetViewGeometry().view).empty()) return;
  if (EndTime != 0) DrawClock(RemainingSeconds());
  DrawGauges();
}

void DrawBootCampCaption() {
  DrawPort* view = GetBattleViewPort();
  const char* caption = GetResString(kTextBootCampCaption);
  if (view == nullptr || caption == nullptr) return;
  DrawPort* saved = nullptr;
  qd_GetGWorld(&saved);
  qd_SetGWorld(view);
  if (qd_OpenPortDC() != 0) {
    qd_SetFont(1000, 18, 0);
    const Rect& v = GetViewGeometry().view;
    const int width = TextWidth(caption);
    // Centres the measured text: a caption 200 wide in a view 640 wide starts 220 pixels from its
    // left edge.
    const int x = v.left + (v.width() - width) / 2, y = v.top + 28;
    AddTextDirtyRect(width, 18, x, y);
    DrawTextPlain(caption, x - 1, y + 1, 255);
    DrawTextPlain(caption, x, y, 24);
    qd_ClosePortDC();
  }
  qd_SetGWorld(saved);
}

}  // namespace

// Allocates both arrays at full capacity, so adding items during a battle allocates nothing. This
// is also where the drop count and the composition's counters start again.
void InitDrawList() {
  g_list.items = std::make_unique<DrawItem[]>(kDrawListCapacity);
  g_list.order = std::make_unique<uint16_t[]>(kDrawListCapacity);
  g_list.drops = 0;
  EmptyDrawList();
  g_compose = {};
}

// Emptying after the release clears the head pointer, which would otherwise point into freed
// memory. Adders called later find no array and do nothing.
void FreeDrawList() {
  g_list.items.reset();
  g_list.order.reset();
  EmptyDrawList();
  FreeViewPools();
}

// An empty list is marked as chained with a null head, so walking it skips the sort. The old items
// stay in the array until their slots are taken again.
void EmptyDrawList() {
  g_list.count = 0;
  g_list.head = nullptr;
  g_list.chained = true;
}

int DrawListCount() { return g_list.count; }
int DrawListDrops() { return g_list.drops; }

// The sort happens here on the first call after an addition. Adding in the middle of a walk would
// make the next call relink every item, so a frame's items should be in before drawing begins.
const DrawItem* DrawListHead() {
  if (!g_list.chained) BuildChain();
  return g_list.head;
}

void AddSpriteItem(int spriteSet, int spriteIndex, int depth, int x, int y, int drawMode, int outline) {
  AddSpriteLike(kDrawSprite, spriteSet, spriteIndex, depth, x, y, drawMode, outline);
}

void AddRemappedSpriteItem(int spriteSet, int spriteIndex, int depth, int x, int y, int drawMode, int outline,
                           int remap) {
  if (DrawItem* item = AddSpriteLike(kDrawRemapped, spriteSet, spriteIndex, depth, x, y, drawMode, outline))
    item->remap = remap;
}

// Streaks have the fixed depth 4 and are stored wherever they lie; DrawStreakItem does the
// clipping.
void AddStreakItem(const StreakNode& node) {
  DrawItem* item = NextItem(kDrawStreak, 4, node.x, node.y);
  if (item == nullptr) return;
  item->x2 = node.x + node.stepX;
  item->y2 = node.y + node.stepY;
  item->pattern = node.pattern;
  // Converted to a pixel value at this point, which is what DrawStreakItem compares and passes on.
  item->colour = static_cast<int16_t>(PaletteToPixel(node.colour));
  item->box = {std::min(item->x, item->x2), std::min(item->y, item->y2), std::max(item->x, item->x2),
               std::max(item->y, item->y2)};
  InsertDrawItem(item);
}

void AddTextItem(int x, int y, const char* text, int font, int colour) {
  if (!PointVisible(x, y)) return;
  DrawItem* item = NextItem(kDrawText, 0, x, y);
  if (item == nullptr) return;
  // A fixed estimate of 50 by 20 pixels above the position; the true width is measured only when
  // the label is drawn.
  item->box = {x, y - 20, x + 50, y};
  // At most 39 characters are copied, so the last byte keeps the zero set by NextItem and a longer
  // text is cut.
  std::strncpy(item->text, text != nullptr ? text : "", sizeof item->text - 1);
  item->font = static_cast<int16_t>(font);
  item->colour = static_cast<int16_t>(colour);
  InsertDrawItem(item);
}

// The bounds are relative to the map position. The item keeps only the pointer, so the polygon
// must live until the frame is drawn, and changes made to it before then show.
void AddPolygonItem(TexturedPolygon* polygon, const Rect& bounds, int depth, int x, int y, int drawMode) {
  const Rect box = bounds.Offset(x, y);
  const Rect& v = Visible();
  if (!(box.bottom > v.top && box.right > v.left && box.top <= v.bottom && box.left <= v.right)) return;
  DrawItem* item = NextItem(kDrawPolygon, depth, x, y);
  if (item == nullptr) return;
  item->polygon = polygon;
  item->drawMode = drawMode;
  item->box = box;
  InsertDrawItem(item);
}

void AddMarkerItem(int markerColour, int value, int depth, int x, int y) {
  if (!PointVisible(x, y)) return;
  DrawItem* item = NextItem(kDrawMarker, depth, x, y);
  if (item == nullptr) return;
  item->markerColour = static_cast<int16_t>(markerColour);
  item->colour = static_cast<int16_t>(value);
  InsertDrawItem(item);
}

void AddIconItem(int iconKind, int x, int y, int markerColour) {
  DrawItem* item = NextItem(kDrawIcon, 0, x, y);
  if (item == nullptr) return;
  item->iconKind = iconKind;
  item->markerColour = static_cast<int16_t>(markerColour);
  InsertDrawItem(item);
}

// Picks the draw mode: 1 when bit 2 of the flags is set, 2 before the battle starts for an object
// on ground the control grid gives to the other side, and 0 otherwise. The flag wins over the
// grid.
void QueueViewObject(ViewObject* object) {
  if (object == nullptr) return;
  int mode = 0;
  const GameSettingsRecord* settings = GetGameSettingsRecord();
  const Operation* operation = CurrentOperation();
  if (object->flags & 2) {
    mode = 1;
  } else if (settings != nullptr && settings->battleStarted == 0 && operation != nullptr && object->x >= 0 &&
             object->y >= 0) {
    // Grid cells are 120 map pixels wide and high, so x 250 and y 130 give column 2 and row 1. The
    // grid is stored column by column. Negative positions were ruled out above because division
    // rounds towards zero and would put -5 in column 0.
    const int column = object->x / 120, row = object->y / 120;
    const int other = settings->playerSide == 1 ? 0 : 1;
    if (column < kControlGridSide && row < kControlGridSide &&
        operation->battle.controlGrid[static_cast<size_t>(column * kControlGridSide + row)] == other)
      mode = 2;
  }
  AddViewObjectItems(object, mode);
}

// Chooses the adder by the object's kind: 1 is a soldier, 4 a vehicle whose parts are added
// elsewhere, 3 the lesson arrow. Null and other kinds add nothing.
void AddViewObjectItems(ViewObject* object, int drawMode) {
  if (object != nullptr && object->kind == 1)
    AddSpriteItem(object->spriteSet, object->sprite[0], object->depth, object->x, object->y, drawMode,
                  SoldierOutlineColour(object));
  else if (object != nullptr && object->kind == 4)
    AddVehicleObjectItems(object, drawMode);
  // A boot camp lesson's arrow: its run's frame of the terrain sprites, over
  // everything on the ground.
  else if (object != nullptr && object->kind == 3)
    AddSpriteItem(kTerrainSpriteSlot, object->sprite[0], 9, object->x, object->y, drawMode, kNoOutline);
}

void AddSoldierSpriteItem(ViewObject* object, int drawMode, int remap) {
  if (object != nullptr)
    AddRemappedSpriteItem(object->spriteSet, object->sprite[0], object->depth, object->x, object->y, drawMode,
                          SoldierOutlineColour(object), remap);
}

// Works in three steps: find which quality is to be shown, turn it into a palette index, mostly
// through the 0..511 scale, and convert that to a pixel value for row -1 only. With a view object
// the soldier's own figures replace the team's where there are such figures.
int MarkerColour(const Team* team, const ViewObject* soldierObject, int peerRow) {
  const bool outline = soldierObject != nullptr;
  const Soldier* soldier = outline ? soldierObject->soldier : nullptr;
  int kind = 0;
  // Both negative rows read this machine's settings and differ only in the form of the result.
  // Other rows must be valid peer rows, as they go straight to net_PeerSlot.
  if (peerRow == -1 || peerRow == -2) {
    kind = GetSetting(outline ? kSettingOutlineType : kSettingBarType);
  } else {
    // The kinds the peer chose to see, for the colours sent to it.
    const PeerSlot& peer = net_PeerSlot(peerRow);
    kind = outline ? peer.outlineType : peer.barType;
  }
  // Stays 255 when there is no team or the kind has no case, kind 0 included.
  int index = 255;
  if (team != nullptr) {
    switch (kind) {
      case 1: index = ScaleColour(team->cohesion); break;
      case 2: index = ScaleColour(outline && soldier != nullptr ? soldier->morale : team->menMorale); break;
      case 3: index = ScaleColour(team->ammoLevel); break;
      case 4: {
        const int megatile = team->position.tile >= 0 ? MegatileOfTile(team->position.tile) : -1;
        const int threat = megatile >= 0 && static_cast<size_t>(megatile) < Megatiles.size()
                               ? Megatiles[static_cast<size_t>(megatile)].threat[static_cast<size_t>(PlayerSide())]
                               : 0;
        // Turns threat round so that more of it gives a lower band: threat 0 is held at 511 and
        // gives 88, threat 200 gives 112 and so 255.
        index = ScaleColour(std::min(512 - 2 * threat, 511));
        break;
      }
      // Stress is turned round in the same way: 0 gives the top band, 400 leaves 112 and gives
      // 255.
      case 5: index = ScaleColour(512 - (outline && soldier != nullptr ? soldier->stress : team->menStress)); break;
      case 6: {
        static constexpr int kStates[4] = {255, 24, 40, 56};
        // States 0 to 3 read the table; a state outside it gets 88.
        index = team->contactState >= 0 && team->contactState < 4 ? kStates[team->contactState] : 88;
        break;
      }
      case 7: index = ScaleColour(outline ? WoundFactor(soldier) : TeamStrengthRating(team)); break;
      case 8: index = ScaleColour(outline ? SoldierFacingCover(soldier) : TeamCoverRating(team)); break;
      case 9: index = outline ? 255 : ScaleColour(team->menExperience); break;
      default: break;
    }
  }
  return peerRow == -1 ? PaletteToPixel(index) : index;
}

// The first rule that fits decides: no outline without a soldier or with a health state above 3,
// then the team under the pointer, then a selected or banded team, and only then the outline
// setting.
int16_t SoldierOutlineColour(const ViewObject* object) {
  const Soldier* soldier = object != nullptr ? object->soldier : nullptr;
  if (soldier == nullptr || soldier->healthState > 3) return kNoOutline;
  const Team* team = TeamOfSoldier(soldier);
  if (team != nullptr && team == TeamUnderPointer()) return static_cast<int16_t>(PaletteToPixel(0));
  if (team != nullptr && IsTeamSelectedOrBanded(team)) return static_cast<int16_t>(PaletteToPixel(56));
  const int outlineType = GetSetting(kSettingOutlineType);
  // Type 0 turns outlines off. Soldiers of the other side get one only with type 9.
  if (outlineType == 0 || ((soldier->side & 1) != PlayerSide() && outlineType != 9)) return kNoOutline;
  // A client shows the colour the host worked out for it.
  if (net_IsClient()) return soldier->markerColour;
  return static_cast<int16_t>(MarkerColour(team, object, -1));
}

// Runs before the effects are drawn. One lock covers sprites, polygons, markers and icons, while
// labels and streaks come after it is given up.
void DrawListLowPass() {
  DrawPort* view = GetBattleViewPort();
  if (view == nullptr || !LockViewSurface()) return;
  // 1.
  DrawPass(false);
  // 2. Team markers.
  const BattleViewGeometry& g = GetViewGeometry();
  for (const DrawItem* item = DrawListHead(); item != nullptr; item = item->next) {
    if (item->kind != kDrawMarker) continue;
    const int x = MapToViewX(item->x), y = MapToViewY(item->y);
    if (Rect::XYWH(x, y, 17, 17).Intersect(g.view).empty()) continue;
    DrawStoreImage(view, x, y, MarkerImage(item->markerColour));
  }
  // 3. Icons.
  for (const DrawItem* item = DrawListHead(); item != nullptr; item = item->next)
    if (item->kind == kDrawIcon)
      DrawStoreImage(view, MapToViewX(item->x), MapToViewY(item->y),
                     item->iconKind == 0 ? item->markerColour + 25 : item->markerColour);
  // The lock ends here because the labels open a device context on the view and each streak takes
  // a lock of its own.
  UnlockViewSurface();
  // 4. Labels.
  DrawTextItems();
  // 5. Streaks.
  for (const DrawItem* item = DrawListHead(); item != nullptr; item = item->next)
    if (item->kind == kDrawStreak) DrawStreakItem(*item);
}

void DrawListHighPass() {
  if (!LockViewSurface()) return;
  DrawPass(true);
  UnlockViewSurface();
}

// Clamps first, so a negative time shows 00:00 and a long one 99:59. For example, 754 seconds are
// 12 minutes and 34 seconds and give 1, 2, 3, 4.
void ClockDigits(int32_t remainingSeconds, int digits[4]) {
  const int32_t s = std::clamp<int32_t>(remainingSeconds, 0, 99 * 60 + 59);
  const int32_t minutes = s / 60, seconds = s % 60;
  digits[0] = minutes / 10;
  digits[1] = minutes % 10;
  digits[2] = seconds / 10;
  digits[3] = seconds % 10;
}

int ForceGaugeImage(int32_t current, int32_t starting) {
  // A side without starting force would divide by zero below; a current force of 0 or less shows
  // the lowest image.
  if (starting <= 0 || current <= 0) return 0;
  // The product is taken in 64 bits so that large forces do not overflow. A force of 350 out of
  // 1000 gives image 3, and a full one gives 10, held at 9.
  return static_cast<int>(std::min<int64_t>(int64_t(current) * 10 / starting, 9));
}

int BattleFrameRate() { return g_compose.frameRate; }

void UpdateAndDrawBattleView(bool draw, bool update) {
  // Nothing to draw before the battle view is set up or after its teardown.
  if (GetBattleViewPort() == nullptr) return;
  // Updating first lets the frame composed next show the new state.
  if (update) UpdateBattleView();
  if (draw) ComposeBattleFrame();
}

void ClearViewDirtyFlags() { ClearDirtyTracking(); }

void ComposeBattleFrame() {
  ComposeState& c = g_compose;
  // 1.
  const bool modal = IsModalPanelUp();
  if (modal) DrawModalPanel();
  // 2.
  const uint32_t now = ClockMs();
  PressAndHoldTimer(now);
  // This return stands before the surfaces are captured, so nothing has to be released, and the
  // frame counts neither for the rate nor for the gauges.
  if (IsGameSuspended()) return;
  InterfaceTick();
  DrawMessageLines();
  // 3.
  CaptureFrameSurfaces();
  // 4.
  ++c.framesCounted;
  if (now - c.lastRateTime >= 1000) {
    // Scales the count to the time that really passed: 61 frames in 1017 ms give 59. The first
    // measurement has no starting time and yields 0.
    c.frameRate = c.lastRateTime != 0 ? static_cast<int>(c.framesCounted * 1000u / (now - c.lastRateTime)) : 0;
    c.framesCounted = 0;
    c.lastRateTime = now;
  }
  // 5.
  const GameSettingsRecord* settings = GetGameSettingsRecord();
  const bool bootCamp = settings != nullptr && settings->gameMode == kBootCampGameMode;
  if (bootCamp)
    DrawBootCampCaption();
  else
    DrawClockAndGauges();
  ++c.frameNumber;
  // 6.
  DrawPort* view = GetBattleViewPort();
  // Chat line, popup box and status bar are drawn before the present below, so that they reach the
  // screen with this frame.
  if (GetChatInputActive()) DrawChatInputLine();
  if (IsPopupBoxShown()) PresentPopupBox(view);
  if (StatusBar* bar = GetStatusBar(); bar != nullptr && bar->visible && view != nullptr)
    bar->Present(view, &GetViewGeometry().view);
  // 7.
  if (IsTrackingDirtyRects() && !modal) {
    // Dirty rectangles are enough only when no modal panel is up; with one, the whole view is
    // presented and the frame is not counted as a full one.
    PresentDirtyRects();
  } else {
    PresentWholeView();
    if (!modal) CountFullFrame();
  }
  // Must follow the present, which would cover the digits again.
  if (!bootCamp) RedrawClockIfCovered();
  // Cleared only after presenting, so the next frame collects its own rectangles.
  EmptyDirtyList();
  ReleaseFrameSurfaces();
}

}  // namespace hf4
