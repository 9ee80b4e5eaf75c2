/*
 * Draws the overlay of a mission: bars, messages, map, weapon and waypoint readouts, and the boxes
 * and score boards above them. hud_Load must run first; it fills the pictures and reads the layout
 * section that matches the screen width. hud_Draw then recomputes the free view between the bars
 * and paints the elements in a fixed order, so later ones cover earlier ones. Positions from the
 * layout are surface pixels, while boxes and most centred texts use virtual units counted from the
 * view's top, and mixing the two misplaces an element.
 */
#include "shooter/render/hud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shooter/menus/settings.h"
#include "shooter/net/client.h"
#include "shooter/net/notices.h"
#include "shooter/net/score.h"
#include "shooter/net/server.h"
#include "shooter/render/chat.h"
#include "shooter/render/commands.h"
#include "shooter/render/compose.h"
#include "shooter/render/view.h"
#include "shooter/render/image.h"
#include "shooter/render/mapview.h"
#include "shooter/render/render_modules.h"
#include "shooter/render/vscreen.h"
#include "shooter/system/def.h"
#include "shooter/system/math.h"
#include "shooter/system/texttool.h"
#include "shooter/system/util.h"
#include "shooter/world/game.h"
#include "shooter/world/mission.h"
#include "shooter/world/script.h"
#include "shooter/world/world.h"

namespace ks2 {

HudLayout hud_Layout{};
HudPictures hud_Pictures{};
HudColours hud_Colours = kHudDefaultColours;
HudGunName hud_GunNames[64]{};
HudView hud_View{0, kVirtualHeight, 0};
// Null means no tracing. The list belongs to whoever sets it; Put only appends to it.
std::vector<HudText>* hud_Trace = nullptr;
int32_t hud_TopOffset = 0;

namespace {

// The static picture stores of the loaded width.
uint32_t g_topStore[kHudBarBytes / 4];
// Bars are stored as 32-bit pixels, hence the byte size divided by 4; the sprite stores below hold
// one palette index per byte.
uint32_t g_bottomStore[kHudBarBytes / 4];
uint8_t g_weaponStore[kHudWeaponBytes];
uint8_t g_stanceStore[kHudStanceBytes];
uint8_t g_itemStore[kHudItemBytes];
uint8_t g_radarStore[kHudRadarBytes];

// Shared between calls of hud_ReadDefLine, which sees one line at a time; 0 means outside a
// section.
int32_t g_section = 0;  // the "begin" section being read
constexpr int32_t kLayoutLimit = 32767;

// Indices into the layout's x and y tables. An area uses two neighbouring entries for its corners,
// so kMap 7 also takes 8. kWidth is no position: its x holds the loaded width.
enum Point {
  kDraw = 0, kWidth = 1, kChat = 3, kSys = 5, kMap = 7, kMapRadius = 9, kGunIcon = 10, kPosIcon = 11,
  kWeaponName = 13, kChamber = 14, kRounds = 16, kClips = 18, kWaypointName = 19, kCarrying = 24, kExtra1 = 25,
};

const char* Overlay(const char* key) { return texttool_GetGameString("Overlays", key); }

// Every HUD text goes through here, so that tests can read what was drawn.
void Put(const VirtualScreen* s, int32_t x, int32_t y, const std::string& text, uint32_t colour, int32_t align,
         bool surface = false) {
  // Recorded before drawing, so the trace also lists texts that end up outside the surface.
  if (hud_Trace) hud_Trace->push_back({x, y, text, colour, align, surface});
  if (surface)
    vscreen_DrawTextAt(s, x, y, 0, text.c_str(), game_SmallFont, colour, align);
  else
    vscreen_DrawText(s, x, y, 0, text.c_str(), game_SmallFont, colour, align);
}

// Up to `max` of a list's lines, the newest lowest, `step` apart from (x, y).
void ListLines(const VirtualScreen* s, const HudMessageLine* lines, int32_t available, int max, int32_t x, int32_t y,
               int32_t step, bool surface) {
  // The clamp keeps a negative or too large count from reading outside the list.
  const int count = std::min(max, std::clamp(available, 0, kHudMessageLines));
  for (int k = 0; k < count; ++k) {
    // Entry 0 is the newest. With 5 lines available and max 3, entries 2, 1 and 0 go to y, y +
    // step and y + 2 * step.
    const HudMessageLine& line = lines[count - 1 - k];
    // Colour -1 stands for the HUD's own orange, looked up at draw time.
    const uint32_t colour = line.colour == -1 ? hud_Colours.orange : static_cast<uint32_t>(line.colour);
    Put(s, x, y + k * step, std::string(line.text, strnlen(line.text, kHudMessageText)), colour, kVScreenAlignLeft,
        surface);
  }
}

// A value of "hud.def": the leading digits (with a sign), 0 without any,
// held to +-32767 so that no position can overflow the drawing's sums.
int32_t Value(const TokenList* t, int i) {
  if (i >= t->count || !t->tokens[i]) return 0;
  const char* p = t->tokens[i];
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  int32_t value = 0;
  // Limiting after each digit keeps the arithmetic in range: the largest intermediate value is
  // 32767 * 10 + 9 = 327679. The text "99999" gives 32767.
  for (; *p >= '0' && *p <= '9'; ++p) value = std::min<int32_t>(value * 10 + (*p - '0'), kLayoutLimit);
  return negative ? -value : value;
}

// A picture into its store; refused (the store stays empty) when it would
// not fit.
void LoadBar(HudBar* bar, uint32_t* store, const char* name) {
  Image image{};
  // The bar is left as it was on failure; hud_Load has emptied it beforehand, and CopyBar skips a
  // bar of width 0.
  if (image_LoadPcx(&image, name) != kImageLoaded) return;
  const size_t pixels = static_cast<size_t>(image.width) * image.height;
  if (image.width > 0 && image.height > 0 && pixels * 4 <= kHudBarBytes) {
    uint32_t words[256];
    for (int i = 0; i < 256; ++i) {
      const uint32_t c = image.palette[i] & 0xFFFFFF;
      const uint32_t r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
      // The top byte holds a brightness that counts green twice: 0xFF8000 gives (0 + 2 * 128 +
      // 255) >> 2 = 127, so the word is 0x7FFF8000. White gives 255.
      words[i] = ((b + 2 * g + r) >> 2) << 24 | c;
    }
    for (size_t p = 0; p < pixels; ++p) store[p] = words[image.pixels[p]];
    *bar = {store, image.width, image.height};
  }
  image_Free(&image);
}

// Starts from an empty sprite that already knows its store and capacity. A picture that fails to
// load or exceeds the capacity leaves count at 0, which the drawing code tests before using the
// pixels.
void LoadSprite(HudSprite* sprite, uint8_t* store, size_t capacity, const char* name) {
  *sprite = {store, capacity, 0, 0, 0};
  Image image{};
  if (image_LoadPcx(&image, name) != kImageLoaded) return;
  const size_t pixels = static_cast<size_t>(image.width) * image.height;
  if (image.width > 0 && image.height > 0 && pixels <= capacity) {
    std::memcpy(store, image.pixels, pixels);
    sprite->width = image.width;
    sprite->height = image.height;
    sprite->count = static_cast<int32_t>(pixels);
  }
  image_Free(&image);
}

// A bar's rows copied into the frame from row `top`, cut to the surface.
void CopyBar(const VirtualScreen* s, const HudBar& bar, int32_t top) {
  if (!s->colour || !bar.width) return;
  const int32_t width = std::min(bar.width, s->width);
  // A negative top skips the rows above the surface: with top -20 the copy starts at bar row 20.
  // Rows are stepped by the bar's full width even when the copied width is cut.
  for (int32_t r = std::max(0, -top); r < bar.height && top + r < s->height; ++r)
    mmx_CopyBlock(bar.pixels + static_cast<size_t>(r) * bar.width, s->colourRows[top + r], width * 4);
}

void AddSpriteFrame(const VirtualScreen* s, int32_t x, int32_t y, const HudSprite& sprite, int frame, int frames) {
  // Frames are stacked from top to bottom in one picture. A picture 660 rows high with 22 frames
  // has 30 rows each, so frame 3 starts at row 90. The callers must pass a frame count above 0.
  const int32_t rows = sprite.height / frames;
  // The frame lookups return -1 for an unknown id, and this test turns that into drawing nothing.
  if (!sprite.count || frame < 0 || frame >= frames || rows <= 0) return;
  vscreen_AddSprite(s, x, y, sprite.pixels + static_cast<size_t>(frame) * rows * sprite.width, sprite.width, rows,
                    hud_Pictures.ramp);
}

// The view lies between the bars: its rows in virtual units.
void UpdateView(const VirtualScreen& s) {
  // A surface without a height falls back to the virtual height, which avoids dividing by zero.
  const int32_t height = s.height > 0 ? s.height : kVirtualHeight;
  hud_View.top = hud_Pictures.top.height * kVirtualHeight / height;
  hud_View.bottom = (height - hud_Pictures.bottom.height) * kVirtualHeight / height;
  // Bars that leave no rows between them would give an empty or reversed view, so the whole height
  // is used instead.
  if (hud_View.bottom <= hud_View.top) hud_View.top = 0, hud_View.bottom = kVirtualHeight;
  hud_TopOffset = hud_View.top;
}

bool ScoreboardShown() { return game_MissionOver != 0; }

// The radar picture and the waypoint pointer both use this midpoint, so they stay aligned with the
// map area. The result is in surface pixels.
int32_t MapCentreX() { return (hud_Layout.x[kMap] + hud_Layout.x[kMap + 1]) / 2; }
int32_t MapCentreY() { return (hud_Layout.y[kMap] + hud_Layout.y[kMap + 1]) / 2; }

// The current waypoint and its place in the navigation list (0 when not
// listed).
DCB* CurrentWaypoint(int* number) {
  const NavList& nav = player_Local.nav;
  *number = 0;
  if (!nav.current) return nullptr;
  // Places count from 1, and the clamp keeps a bad count inside the entry table. If the waypoint
  // is listed twice, the later place wins.
  for (int i = 0; i < std::clamp(nav.count, 0, kNavListMax); ++i)
    if (nav.entries[i] == nav.current) *number = i + 1;
  return nav.current;
}

// Null becomes an empty text, and a long text is cut to size - 1 characters.
void ClipText(char* out, size_t size, const char* text) {
  std::snprintf(out, size, "%s", text ? text : "");
}

}  // namespace

// --- Loading.

int hud_Load(int width) {
  // Emptied first, so a picture that does not load for this width cannot leave the previous one
  // showing. Such a failure does not change the result, which comes from reading the layout alone.
  hud_Pictures = {};
  char name[32];
  std::snprintf(name, sizeof name, "DHT%iG.pcx", width);
  LoadBar(&hud_Pictures.top, g_topStore, name);
  std::snprintf(name, sizeof name, "DHB%iG.pcx", width);
  LoadBar(&hud_Pictures.bottom, g_bottomStore, name);
  // Needs both bars loaded, as it passes on their heights.
  game_SetViewRows(hud_Pictures.top.height, hud_Pictures.bottom.height);
  std::snprintf(name, sizeof name, "weap%i.pcx", width);
  LoadSprite(&hud_Pictures.weapon, g_weaponStore, kHudWeaponBytes, name);
  std::snprintf(name, sizeof name, "pos%i.pcx", width);
  LoadSprite(&hud_Pictures.stance, g_stanceStore, kHudStanceBytes, name);
  std::snprintf(name, sizeof name, "itm%i.pcx", width);
  LoadSprite(&hud_Pictures.item, g_itemStore, kHudItemBytes, name);
  std::snprintf(name, sizeof name, "rad%i.pcx", width);
  LoadSprite(&hud_Pictures.radar, g_radarStore, kHudRadarBytes, name);
  for (uint32_t i = 0; i < 256; ++i) {
    const uint32_t a = (255 * i) >> 8, b = (128 * i) >> 8;
    // Builds a ramp from black to orange with a brightness in the top byte. For i = 255, a is 254
    // and b is 127, the brightness is (254 + 254) >> 2 = 127, and the word is 0x7FFE7F00.
    hud_Pictures.ramp[i] = ((a + (((a + 2 * b) >> 2) << 8)) << 8 | b) << 8;
  }
  UpdateView(game_Screen);
  hud_Layout = {};
  // Must be set before the file is read: hud_ReadDefLine accepts only sections whose number equals
  // it.
  hud_Layout.x[kWidth] = width;
  g_section = 0;
  return def_ReadFile("hud.def", hud_ReadDefLine, 0);
}

int hud_ReadDefLine(TokenList* t, int) {
  // An empty line closes the section just as "end" does, so the lines of one section must follow
  // each other without a gap.
  if (!t || t->count <= 0) {
    g_section = 0;
    return 0;
  }
  const char* key = t->tokens[0];
  if (util_SameText(key, "begin")) {
    g_section = Value(t, 1);
    return 0;
  }
  if (util_SameText(key, "end")) {
    g_section = 0;
    return 0;
  }
  // On a loaded width of 800, only lines after "begin 800" are taken.
  if (g_section != hud_Layout.x[kWidth]) return 0;
  // The last number is how many values the key takes: 1 for a single x, 2 for a point and 4 for
  // two corners.
  static const struct {
    const char* key;
    int point, values;
  } kKeys[] = {
      {"draw", kDraw, 1},          {"chat_message", kChat, 4},   {"sys_message", kSys, 4},
      {"map", kMap, 4},            {"weapon_chamber", kChamber, 4}, {"weapon_rounds", kRounds, 4},
      {"map_radius", kMapRadius, 1}, {"gun_icon", kGunIcon, 2},  {"pos_icon", kPosIcon, 2},
      {"weapon_name", kWeaponName, 2}, {"weapon_clips", kClips, 2}, {"waypoint_name", 19, 2},
      {"waypoint_heading", 20, 2}, {"waypoint_grid", 21, 2},     {"waypoint_dist", 22, 2},
      {"waypoint_elev", 23, 2},    {"carrying_icon", kCarrying, 2}, {"extra1", 25, 2},
      {"extra2", 26, 2},           {"extra3", 27, 2},            {"extra4", 28, 2},
      {"extra5", 29, 2},
  };
  for (const auto& k : kKeys) {
    if (!util_SameText(key, k.key)) continue;
    for (int v = 0; v < k.values; ++v) {
      // Even values go to x and odd ones to y, with v / 2 choosing the point. "map 10 20 110 120"
      // sets x[7] = 10, y[7] = 20, x[8] = 110 and y[8] = 120.
      int32_t* table = v % 2 ? hud_Layout.y : hud_Layout.x;
      table[k.point + v / 2] = Value(t, 1 + v);
    }
    break;
  }
  return 0;
}

void hud_Reset() {
  // Caches the names under keys HG000 to HG063, so hud_DrawWeapon can index them by weapon number
  // without a text lookup in each frame.
  for (int i = 0; i < 64; ++i) {
    char key[8];
    std::snprintf(key, sizeof key, "HG%03i", i);
    ClipText(hud_GunNames[i].name, sizeof hud_GunNames[i].name, texttool_GetGameString("HudGuns", key));
  }
  input_State.statisticsView = 0;
  player_Local.mapShown = 0;
  input_State.oldMessages = 0;
  input_State.missionGoals = 0;
}

int32_t hud_GetAreaX(int point) {
  // Points count from 1 at the chat area's left edge: 1 and 2 are the chat area's left and right,
  // 3 and 4 the system area's. That is why the fallback below gives odd points 0 and even points
  // the right edge.
  const int index = 2 + point;
  if (index < 0 || index > 255) return 0;
  // Without a layout the message areas span the mission screen.
  if (!hud_Layout.x[kDraw]) return point % 2 ? 0 : game_Screen.width - 4;
  return hud_Layout.x[index];
}

void hud_SetScorePage(int page) {
  const ScoreSheet sheet = score_ReadSheet(game_Stats);
  // There are two pages of 16 rows at most. With 20 ranked, page 5 becomes 1; with 16 ranked or a
  // negative page the result is 0.
  hud_View.scorePage = sheet.ranked > 16 && page >= 0 ? std::min(page, 1) : 0;
}

// --- Drawing helpers.

void hud_FillRect(VirtualScreen* s, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
  // The right and bottom edges are exclusive, so a rectangle from 10 to 12 fills two columns.
  if (!s->colour) return;
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, s->width);
  y2 = std::min(y2, s->height);
  // A rectangle lying wholly beside the surface ends with x2 below x1; the max turns that into an
  // empty range instead of a backward one.
  for (int32_t y = y1; y < y2; ++y) std::fill(s->colourRows[y] + x1, s->colourRows[y] + std::max(x1, x2), colour);
}

void hud_FillRectVirtual(VirtualScreen* s, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
  vscreen_VirtualToSurface(s, &x1, &y1);
  vscreen_VirtualToSurface(s, &x2, &y2);
  hud_FillRect(s, x1, y1, x2, y2, colour);
}

void hud_ShadeRect(VirtualScreen* s, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t, int framed) {
  if (!s->colour) return;
  vscreen_VirtualToSurface(s, &x1, &y1);
  vscreen_VirtualToSurface(s, &x2, &y2);
  // Both sides are rounded down to a multiple of 4 pixels, so 131 becomes 128. The frame drawn at
  // the end uses the same rounded sides.
  x1 &= ~3;
  x2 &= ~3;
  const int32_t cx1 = std::max(x1, 0), cy1 = std::max(y1, 0);
  const int32_t cx2 = std::min(x2, s->width), cy2 = std::min(y2, s->height);
  // In these two cases the box is filled with opaque black and its depth values are zeroed,
  // instead of darkening what is already there.
  const bool black = view_HardwareDisplay() || input_ServerScreenShown();
  for (int32_t y = cy1; y < cy2; ++y) {
    uint32_t* row = s->colourRows[y];
    if (black) {
      std::fill(row + cx1, row + std::max(cx1, cx2), 0u);
      if (s->depth) std::fill(s->depthRows[y] + cx1, s->depthRows[y] + std::max(cx1, cx2), 0u);
    } else {
      // Halves the four channels in one go; the mask drops the bit each channel shifts into its
      // neighbour. 0x00FF8040 becomes 0x007F4020.
      for (int32_t x = cx1; x < cx2; ++x) row[x] = (row[x] >> 1) & 0x7F7F7F7F;
    }
  }
  // The frame takes its corners before clipping, so a box reaching past the surface gets no false
  // edge at the border. The - 1 puts the far sides on the last filled pixels.
  if (framed) vscreen_DrawRect(s, x1, y1, x2 - 1, y2 - 1, 0, hud_Colours.orange);
}

void hud_DrawTopText(VirtualScreen* s, int32_t x, int32_t y, const char* text, uint32_t colour, int32_t align) {
  Put(s, x, hud_View.top + y, text, colour, align);
}

const char* hud_WindName(int32_t heading) {
  static const char* const kNames[8] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
  // Adding 22 centres each 45-degree sector on its name: 350 gives 12 / 45 = 0, N, and 23 gives 45
  // / 45 = 1, NE. A negative heading falls back to N.
  const int32_t index = heading >= 0 ? ((heading + 22) % 360) / 45 : -1;
  return index >= 0 && index < 8 ? kNames[index] : kNames[0];
}

bool hud_WaypointBearing(uint32_t* bearing, uint32_t* colour) {
  const DCB* me = player_GetLocalDcb();
  int number;
  const DCB* wp = CurrentWaypoint(&number);
  // The two outputs are written only when the result is true, so callers must test it before
  // reading them.
  if (!wp || !me) return false;
  const int32_t id = wp->itemDef ? wp->itemDef->id : 0;
  // The item has to be out of the world and have an owner before the carrier is used; a flag lying
  // in the world is pointed at by its own position below.
  if ((id == 4035 || id == 4036 || id == 4128) && wp->ai && (wp->flags & kDcbOutOfWorld) && wp->ai->owner) {
    // A carried flag: the pointer follows its carrier.
    const DCB* carrier = wp->ai->owner;
    *bearing = math_Atan2(carrier->x - me->x, carrier->y - me->y);
    *colour = hud_Colours.brown;
    return true;
  }
  *bearing = math_Atan2(wp->x - me->x, wp->y - me->y);
  *colour = hud_Colours.orange;
  return true;
}

// Gives a frame of the 22-frame weapon picture, 0 to 21. Several types share a frame, and -1 means
// no icon. A new frame number also needs the frame count in hud_DrawGunFrame to cover it.
int hud_GunFrameOfWeapon(int32_t type) {
  switch (type) {
    case 1: case 2: return 12;
    case 4: return 7;
    case 5: return 10;
    case 6: case 7: case 10: return 4;
    case 11: case 51: case 52: return 13;
    case 12: case 13: case 14: return 8;
    case 15: return 3;
    case 20: case 21: case 22: return 11;
    case 27: return 1;
    case 28: return 5;
    case 29: case 30: return 2;
    case 32: return 9;
    case 33: case 34: case 49: case 50: return 0;
    case 37: case 38: return 6;
    case 39: return 15;
    case 40: case 41: return 16;
    case 43: return 19;
    case 44: return 21;
    case 45: return 20;
    case 47: return 14;
    case 48: return 17;
    default: return -1;
  }
}

// Uses the same picture as hud_GunFrameOfWeapon but a different numbering, so the two are not
// interchangeable: 5 is frame 10 as a weapon type and frame 7 as an item kind.
int hud_GunFrameOfItemKind(int32_t kind) {
  switch (kind) {
    case 1: return 18;
    case 2: case 3: return 12;
    case 5: return 7;
    case 6: return 10;
    case 8: case 9: return 4;
    case 10: return 13;
    case 11: return 8;
    case 12: return 3;
    case 15: return 11;
    case 19: return 1;
    case 20: return 5;
    case 21: return 2;
    case 23: return 9;
    case 24: return 6;
    case 26: case 27: case 37: case 38: return 0;
    case 28: return 15;
    case 29: return 16;
    case 31: return 19;
    case 32: return 21;
    case 33: return 20;
    case 35: return 14;
    case 36: return 17;
    default: return -1;
  }
}

// Frames of the separate 7-frame item picture. The three flag ids that hud_WaypointBearing follows
// share frame 6.
int hud_CarriedFrame(int32_t id) {
  switch (id) {
    case 4008: case 4018: return 2;
    case 4021: return 4;
    case 4034: return 5;
    case 4035: case 4036: case 4128: return 6;
    case 4038: return 0;
    case 4077: return 3;
    default: return -1;
  }
}

// --- Elements.

void hud_DrawGunFrame(VirtualScreen* s, int32_t x, int32_t y, int frame) {
  AddSpriteFrame(s, x, y, hud_Pictures.weapon, frame, 22);
}

void hud_DrawGunIcon(VirtualScreen* s) {
  // The clamp keeps the slot within the 11 kit entries read here, whatever the current slot holds.
  const int32_t slot = std::clamp(player_Local.currentSlot, 0, 10);
  hud_DrawGunFrame(s, hud_Layout.x[kGunIcon], hud_Layout.y[kGunIcon], hud_GunFrameOfWeapon(player_Local.kit[slot]));
}

void hud_DrawGunIconOfType(VirtualScreen* s, int32_t x, int32_t y, int32_t kind) {
  hud_DrawGunFrame(s, x, y, hud_GunFrameOfItemKind(kind));
}

void hud_DrawPositionIcon(VirtualScreen* s) {
  // Prone is looked at only when crouched is set, so prone alone still shows frame 0.
  const int frame = !player_Local.crouched ? 0 : player_Local.prone ? 2 : 1;
  AddSpriteFrame(s, hud_Layout.x[kPosIcon], hud_Layout.y[kPosIcon], hud_Pictures.stance, frame, 3);
}

void hud_DrawCarriedIcon(VirtualScreen* s) {
  const DCB* me = player_GetLocalDcb();
  if (!me || !me->carried || !me->carried->itemDef) return;
  AddSpriteFrame(s, hud_Layout.x[kCarrying], hud_Layout.y[kCarrying], hud_Pictures.item,
                 hud_CarriedFrame(me->carried->itemDef->id), 7);
}

void hud_DrawWeapon(VirtualScreen* s) {
  hud_DrawGunIcon(s);
  PlayerWeaponInfo info{};
  player_GetWeaponInfo(&info);
  const DCB* me = player_GetLocalDcb();
  const uint32_t colour = hud_Colours.orange;
  // The weapon's name and the chamber mark turn red together when show is 0; the clip text and the
  // rounds bar stay orange.
  const uint32_t nameColour = info.show ? colour : 0xFF0000;
  if (me && me->weapon >= 0 && me->weapon < 64)
    Put(s, hud_Layout.x[kWeaponName], hud_Layout.y[kWeaponName], hud_GunNames[me->weapon].name, nameColour,
        kVScreenAlignCentre, true);
  bool count = true, chamber = true, rounds = true;
  // Each kind switches off the readouts it does not use. Kind 6 keeps only the chamber mark, kind
  // 10 only the clip count, and kinds 0, 8 and 12 show "NA" alone.
  switch (info.kind) {
    case 0: case 8: case 12: count = chamber = rounds = false; break;
    case 6: count = rounds = false; break;
    case 10: chamber = rounds = false; break;
    case 2: case 7: case 9: case 11: rounds = false; break;
    default: break;
  }
  std::string clips = "NA";
  if (count) {
    // The two leading spaces leave room for the glyph: its code replaces the first one, and the
    // second separates it from the number.
    clips = util_Format("  %i", info.spares);
    clips[0] = 1;  // the font's magazine glyph
  }
  Put(s, hud_Layout.x[kClips], hud_Layout.y[kClips], clips, colour, kVScreenAlignCentre, true);
  if (rounds) {
    const int32_t x1 = hud_Layout.x[kRounds], x2 = hud_Layout.x[kRounds + 1];
    const int64_t span = int64_t{x2} - x1;
    // The bar is filled in proportion: 15 rounds of 30 across 40 pixels fill 20. A weapon with no
    // magazine size shows a full bar, which also avoids a division by zero.
    const int64_t fill = info.magazine > 0 ? span * info.rounds / info.magazine : span;
    hud_FillRect(s, x1, hud_Layout.y[kRounds], static_cast<int32_t>(x1 + fill), hud_Layout.y[kRounds + 1], colour);
  }
  if (chamber && info.ready)
    hud_FillRect(s, hud_Layout.x[kChamber], hud_Layout.y[kChamber], hud_Layout.x[kChamber + 1],
                 hud_Layout.y[kChamber + 1], nameColour);
}

void hud_DrawWaypoint(VirtualScreen* s) {
  int number;
  const DCB* wp = CurrentWaypoint(&number);
  const DCB* me = player_GetLocalDcb();
  std::string lines[5];
  if (wp) {
    // The name may fill its field without a terminator, so its length is bounded by the field.
    const std::string name(wp->name, strnlen(wp->name, sizeof wp->name));
    lines[0] = number ? util_Format("%s%i: %s", Overlay("STROVER55"), number, name.c_str())
                      : util_Format("%s: %s", Overlay("STROVER55"), name.c_str());
    lines[1] = "  HEADING: NA";
    lines[2] = "  GRID: NA";
    // Positions are 16.16 fixed point, and the shift leaves whole units. They are widened before
    // subtracting, because the difference of two 32-bit positions can overflow.
    const int64_t dx = me ? (int64_t{wp->x} - me->x) >> 16 : 0, dy = me ? (int64_t{wp->y} - me->y) >> 16 : 0;
    const int64_t d = static_cast<int64_t>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
    // Offsets of 300 and 400 give 500 and print as "500m". From 1000 on only whole thousands are
    // shown, so 1999 prints as "1km+".
    lines[3] = d >= 1000 ? util_Format("  RANGE: %ikm+", static_cast<int>(d / 1000)) : util_Format("  RANGE: %im", static_cast<int>(d));
    lines[4] = util_Format("  ELEVATION: %im", wp->z >> 16);
  } else {
    lines[0] = "NO WAYPOINT";
    lines[1] = "  HEADING: NA";
    lines[2] = "  GRID: NA";
    lines[3] = "  RANGE: NA";
    lines[4] = "  ELEVATION: NA";
  }
  for (int k = 0; k < 5; ++k)
    Put(s, hud_Layout.x[kWaypointName + k], hud_Layout.y[kWaypointName + k], lines[k], hud_Colours.orange,
        kVScreenAlignLeft, true);
  uint32_t bearing, colour;
  // Without a waypoint or a local person there is no pointer, though the five text lines above are
  // still drawn.
  if (!hud_WaypointBearing(&bearing, &colour)) return;
  int32_t sine, cosine;
  math_SinCos(bearing, &sine, &cosine);
  const int32_t r = hud_Layout.x[kMapRadius];
  // The dot sits on a circle of the layout's radius around the map centre. The sine is subtracted
  // because surface rows grow downwards.
  VScreenCircle dot{MapCentreX() + fx_Mul(cosine, r), MapCentreY() - fx_Mul(sine, r), 0, 3, colour, colour};
  vscreen_DrawCircle(s, &dot);
}

void hud_DrawInfoLines(VirtualScreen* s) {
  const uint32_t orange = hud_Colours.orange;
  // Line k goes to the layout key "extra" plus k + 1, so k runs from 0 to 4.
  auto at = [&](int k, const std::string& text, uint32_t colour) {
    Put(s, hud_Layout.x[kExtra1 + k], hud_Layout.y[kExtra1 + k], text, colour, kVScreenAlignLeft, true);
  };
  const DCB* me = player_GetLocalDcb();
  const int type = game_Setup.gameType;
  uint32_t nameColour = orange;
  const char* typeKey = nullptr;
  if (game_Setup.networkGame) {
    static const char* const kKeys[9] = {"STROVER28", "STROVER29", "STROVER64", "STROVER30", "STROVER48",
                                         "STROVER31", "STROVER56", "STROVER57", "STROVER58"};
    // 0 orange, 2 two teams, 4 four teams.
    static const int kTeams[9] = {0, 0, 4, 0, 4, 2, 2, 2, 4};
    // Both tables have nine entries, so another type keeps the orange name and gets no type line.
    if (type >= 0 && type < 9) {
      typeKey = kKeys[type];
      const int team = me ? me->team : 0;
      // A team number beyond the type's teams keeps orange: team 3 in type 5, which has two teams,
      // is not looked up.
      if (kTeams[type] && team >= 1 && team <= kTeams[type]) nameColour = kHudTeamColours[team];
    }
  }
  at(0, game_Setup.playerName[0] ? std::string(game_Setup.playerName, strnlen(game_Setup.playerName, 16))
                                 : std::string(me ? std::string(me->name, strnlen(me->name, 16)) : ""),
     nameColour);
  int32_t heading, speed;
  weather_GetWindInfo(&heading, &speed);
  at(1, speed ? util_Format("Wind: %s, %ikph", hud_WindName(heading), speed) : std::string("Wind: None"), orange);
  // The remaining lines concern network games only; name and wind are shown in both.
  if (!game_Setup.networkGame) return;
  if (typeKey) at(2, Overlay(typeKey), orange);
  if (type != 0) {
    // Each count of the remaining time is 16 ms: 225000 counts make 3600 seconds and print as
    // "1:00:00". Negative time shows as zero, and 64 bits keep the product from overflowing.
    const int64_t ms = game_TimeLeft < 0 ? 0 : int64_t{game_TimeLeft} * 16;
    const int64_t seconds = ms / 1000;
    at(3, util_Format("%i:%02i:%02i", static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                 static_cast<int>(seconds % 60)),
       orange);
  }
  at(4, "", orange);
}

void hud_DrawMessages(VirtualScreen* s) {
  CopyBar(s, hud_Pictures.top, 0);
  // The line distance grows with the surface width: 12 rows at 640 and 15 at 800.
  const int32_t step = s->width * 12 / 640;
  const HudMessageList* lists[2] = {&hud_ChatList, &hud_SystemList};
  const int points[2] = {kChat, kSys};
  for (int l = 0; l < 2; ++l)
    ListLines(s, lists[l]->display, lists[l]->displayCount, 3, hud_Layout.x[points[l]] + 2, hud_Layout.y[points[l]],
              step, true);
}

void hud_DrawStatusBar(VirtualScreen* s) {
  if (hud_Pictures.bottom.width) CopyBar(s, hud_Pictures.bottom, s->height - hud_Pictures.bottom.height);
  int32_t x1 = hud_Layout.x[kMap], y1 = hud_Layout.y[kMap], x2 = hud_Layout.x[kMap + 1], y2 = hud_Layout.y[kMap + 1];
  // The layout's map corners are surface pixels while the map request takes virtual units, so both
  // corners are converted here.
  vscreen_SurfaceToVirtual(s, &x1, &y1);
  vscreen_SurfaceToVirtual(s, &x2, &y2);
  const DCB* me = player_GetLocalDcb();
  // With no local person the map follows the camera's target, and without that it centres on the
  // world origin.
  const DCB* centre = me ? me : camera_State.target;
  MapViewRequest request{};
  request.screen = s;
  request.centreX = centre ? centre->x : 0;
  request.centreY = centre ? centre->y : 0;
  request.zoom = player_MapZoom();
  request.x1 = x1;
  request.y1 = y1;
  request.x2 = x2;
  request.y2 = y2;
  // A layout without a map area leaves both corners equal, and the map is then skipped.
  if (x2 > x1 && y2 > y1) mapview_Draw(request);
  // Must come before the radar and the readouts, so that no clip area left from the map cuts them.
  vscreen_ResetClip(s);
  const HudSprite& radar = hud_Pictures.radar;
  if (radar.count)
    vscreen_AddSprite(s, MapCentreX() - radar.width / 2, MapCentreY() - radar.height / 2, radar.pixels, radar.width,
                      radar.height, hud_Pictures.ramp);
  hud_DrawWeapon(s);
  hud_DrawWaypoint(s);
  hud_DrawInfoLines(s);
  hud_DrawPositionIcon(s);
  hud_DrawCarriedIcon(s);
}

void hud_DrawBreath(VirtualScreen* s, int32_t x, int32_t y) {
  const int32_t value = com_GetBreath();
  if (!value) return;
  const int32_t d = value * 100 / 2880;
  const uint32_t colour = value <= 2240 ? 0x00FFFF : 0xFFFF0000;
  // The bar shrinks from both ends towards x as the value rises: at 1440, d is 50 and it runs from
  // x - 50 to x + 50. From 2880 on only the caption remains, and at 0 nothing is drawn.
  if (d < 100) hud_FillRectVirtual(s, x - 100 + d, y, x + 100 - d, y + 10, colour);
  Put(s, x, y + 20, "Breath", colour, kVScreenAlignCentre);
}

void hud_DrawCapture(VirtualScreen* s, int32_t x, int32_t y) {
  const int type = game_Setup.gameType;
  const DCB* me = player_GetLocalDcb();
  if ((type != 3 && type != 4) || !me) return;
  int32_t best = -1;
  for (const DCB& m : world_Used(kMarkers)) {
    // Only markers with item id 6006 are zones; their speed field carries the radius in 16.16
    // fixed point.
    if (!m.itemIndex || !m.itemDef || m.itemDef->id != 6006) continue;
    const int64_t r = m.speed >> 16, dx = std::abs((int64_t{me->x} - m.x) >> 16), dy = std::abs((int64_t{me->y} - m.y) >> 16);
    // This box test rejects distant markers before the square root. A radius of 0 must be dropped
    // here too, as it is the divisor below.
    if (r <= 0 || dx > r || dy > r) continue;
    const int64_t d = static_cast<int64_t>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
    // The value is 100 at the centre and 0 on the edge: with radius 20 and distance 5 it is (2000
    // - 500) / 20 = 75. Where zones overlap the highest counts, and -1 means outside them all.
    if (d <= r) best = std::max<int32_t>(best, static_cast<int32_t>((r * 100 - d * 100) / r));
  }
  if (best < 0) return;
  hud_ShadeRect(s, x, y, x + 300, y + 40, 0, 1);
  Put(s, x + 150, y + 10, util_Format("%s %i%%", Overlay("STROVER53"), best), hud_Colours.orange, kVScreenAlignCentre);
}

void hud_DrawLinkWait(VirtualScreen* s, int32_t x, int32_t y) {
  // Only a client waits for a host, and the final board takes the place of this notice.
  if (!game_Setup.networkGame || game_Setup.isHost || ScoreboardShown()) return;
  const int32_t seconds = com_SecondsSinceReceive();
  if (seconds > 2) Put(s, x, y, util_Format("%s (%i)", Overlay("STROVER54"), seconds), hud_Colours.white, kVScreenAlignRight);
}

void hud_DrawStartDelay(VirtualScreen* s, int32_t x, int32_t y) {
  const int32_t delay = com_GetStartDelay();
  if (delay <= 0) return;
  hud_ShadeRect(s, x - 250, y - 40, x + 250, y + 40, 0, 1);
  // The delay is in seconds, so 75 is shown as 1:15.
  Put(s, x, y - 20, util_Format("%s %i:%02i", Overlay("STROVER59"), delay / 60, delay % 60), hud_Colours.orange,
      kVScreenAlignCentre);
  Put(s, x, y, Overlay("STROVER63"), hud_Colours.orange, kVScreenAlignCentre);
}

void hud_DrawObjectives(VirtualScreen* s, int32_t x, int32_t y) {
  if (game_Setup.gameType != 0) return;
  const MissionHeader* header = mission_GetHeader();
  uint32_t win = 0, lose = 0;
  objective_GetBits(&win, &lose);
  // Draws the shadow one unit lower and to the right first, so the coloured text covers it. It
  // also moves y down by 25, so the order of the calls sets the order of the lines.
  auto shadowed = [&](const std::string& text, uint32_t colour) {
    Put(s, x + 1, y + 1, text, hud_Colours.brown, kVScreenAlignRight);
    Put(s, x, y, text, colour, kVScreenAlignRight);
    y += 25;
  };
  shadowed(Overlay("STROVER51"), hud_Colours.white);
  // Without a mission header only the two captions are drawn. An entry of 0 is an unused condition
  // and takes up no line.
  for (int i = 0; header && i < 4; ++i) {
    if (!header->winConditions[i]) continue;
    char key[20];
    std::snprintf(key, sizeof key, "STRWINCOND%03i", header->winConditions[i]);
    // Condition i is reported in bit i + 1, so the first one tests the value 2, not 1. The lose
    // conditions below use the same numbering.
    shadowed(texttool_GetWeaponString("WinConditions", key),
             win & (1u << (i + 1)) ? hud_Colours.darkOrange : hud_Colours.white);
  }
  y += 10;
  shadowed(Overlay("STROVER52"), hud_Colours.white);
  for (int i = 0; header && i < 4; ++i) {
    if (!header->loseConditions[i]) continue;
    char key[20];
    std::snprintf(key, sizeof key, "STRLOSECOND%03i", header->loseConditions[i]);
    shadowed(texttool_GetWeaponString("LoseConditions", key),
             lose & (1u << (i + 1)) ? hud_Colours.red : hud_Colours.white);
  }
}

void hud_DrawScoreTable(VirtualScreen* s) {
  const int type = game_Setup.gameType;
  const int32_t top = hud_View.top;
  hud_ShadeRect(s, 0, top, 1023, hud_View.bottom - 1, 0, 1);
  const uint32_t orange = hud_Colours.orange, white = hud_Colours.white;
  const int winner = game_Stats.winningTeam;
  const char* title = "STROVER35";
  // Types 1 and 3 keep the general title and, further down, orange rows; the other types name the
  // winning team, with entry 0 standing for a winner outside 1 to 4.
  if (type != 1 && type != 3) {
    static const char* const kWinners[5] = {"STROVER34", "STROVER32", "STROVER33", "STROVER61", "STROVER62"};
    title = kWinners[winner >= 1 && winner <= 4 ? winner : 0];
  }
  hud_DrawTopText(s, 512, 20, Overlay(title), white, kVScreenAlignCentre);
  hud_DrawTopText(s, 130, 60, Overlay("STROVER36"), white, kVScreenAlignLeft);
  // The extra column at 500 must stay matched with the returns value that the row loop draws for
  // type 5.
  if (type == 5) {
    hud_DrawTopText(s, 400, 60, Overlay("STROVER37"), white, kVScreenAlignCentre);
    hud_DrawTopText(s, 500, 60, Overlay("STROVER65"), white, kVScreenAlignCentre);
  } else {
    hud_DrawTopText(s, 400, 60, Overlay(type == 3 ? "STROVER38" : "STROVER39"), white, kVScreenAlignCentre);
  }
  hud_DrawTopText(s, 600, 60, Overlay("STROVER40"), white, kVScreenAlignCentre);
  hud_DrawTopText(s, 700, 60, Overlay("STROVER41"), white, kVScreenAlignCentre);
  const ScoreSheet sheet = score_ReadSheet(game_Stats);
  const int ranked = std::clamp<int>(sheet.ranked, 0, kScoreRows);
  const int first = hud_View.scorePage * 16;
  // Page 1 begins at row 16, and ranks continue across pages. With 20 ranked it shows four rows,
  // numbered 17 to 20.
  for (int k = 0; k < 16 && first + k < ranked; ++k) {
    const ScoreRow& r = sheet.rows[first + k];
    const uint32_t colour =
        type == 1 || type == 3 || r.team < 1 || r.team > 4 ? orange : kHudTeamColours[r.team];
    // The sixteenth row lies at 90 + 25 * 15 = 465, just above the closing line at 500; more rows
    // or a wider step would run into it.
    const int32_t y = 90 + 25 * k;
    const std::string name(r.name, strnlen(r.name, sizeof r.name));
    hud_DrawTopText(s, 130, y, util_Format("%2i %s", first + k + 1, name.c_str()).c_str(), colour, kVScreenAlignLeft);
    // For types 3 and 4 the score is a time in seconds: 125 is shown as 2:05.
    const std::string score = type == 3 || type == 4 ? util_Format("%2i:%02i", r.score / 60, r.score % 60)
                                                     : util_Format("%i", r.score);
    hud_DrawTopText(s, 400, y, score.c_str(), colour, kVScreenAlignCentre);
    if (type == 5) hud_DrawTopText(s, 500, y, util_Format("%i", r.returns).c_str(), colour, kVScreenAlignCentre);
    hud_DrawTopText(s, 600, y, util_Format("%i", r.kills).c_str(), colour, kVScreenAlignCentre);
    hud_DrawTopText(s, 700, y, util_Format("%i", r.deaths).c_str(), colour, kVScreenAlignCentre);
  }
  hud_DrawTopText(s, 512, 500, Overlay("STROVER42"), white, kVScreenAlignCentre);
}

void hud_DrawScoreboard(VirtualScreen* s) {
  // The quit box is drawn in the same frame, so the board gives way to it.
  if (chat_Questions.quitOpen) return;
  // Network games other than type 0 get the full table; the rest get the small won or lost box.
  if (game_Setup.networkGame && game_Setup.gameType != 0) {
    hud_DrawScoreTable(s);
    return;
  }
  const int32_t top = hud_View.top;
  hud_ShadeRect(s, 128, top + 20, 896, top + 150, 0, 1);
  // The player's team as the final scores recorded it: the local person may
  // be gone by the time the board shows.
  const bool won = game_Stats.winningTeam != 0 && game_Stats.winningTeam == game_Stats.ownTeam;
  Put(s, 512, top + 40, Overlay(won ? "STROVER1" : "STROVER2"), hud_Colours.green, kVScreenAlignCentre);
  if (!game_Setup.networkGame) {
    Put(s, 512, top + 80, Overlay("STROVER3"), hud_Colours.green, kVScreenAlignCentre);
    Put(s, 512, top + 110, Overlay("STROVER4"), hud_Colours.green, kVScreenAlignCentre);
  } else {
    Put(s, 512, top + 80, Overlay("STROVER3"), hud_Colours.green, kVScreenAlignCentre);
  }
}

void hud_DrawMessageLog(VirtualScreen* s) {
  int32_t top = hud_View.top, bottom = hud_View.bottom;
  hud_ShadeRect(s, 0, top, 1024, bottom, 0, 0);
  Put(s, 512, top + 20, Overlay("STROVER43"), hud_Colours.orange, kVScreenAlignCentre);
  const int32_t step = s->width * 12 / 640;
  // The lists start below the title: the top bar's height plus 120 virtual units converted to
  // pixels, which is 93 at a width of 800.
  const int32_t topRows = hud_Pictures.top.height + s->width * 120 / 1024;
  const HudMessageList* lists[2] = {&hud_ChatList, &hud_SystemList};
  const int points[2] = {kChat, kSys};
  for (int l = 0; l < 2; ++l)
    ListLines(s, lists[l]->history, lists[l]->historyCount, 16, hud_Layout.x[points[l]] + 2,
              hud_Layout.y[points[l]] + topRows, step, true);
}

void hud_DrawAudioMacros(VirtualScreen* s) {
  hud_ShadeRect(s, 128, 200, 896, 560, 0, 1);
  const bool female = game_Setup.altModel != 0;
  for (int k = 0; k < 10; ++k) {
    char key[16];
    std::snprintf(key, sizeof key, "STRMAM_%02i", k + 1);
    // Turns "STRMAM_" into "STRFAM_" to match the section of female macros chosen below.
    if (female) key[3] = 'F';
    const char* text = texttool_GetGameString(female ? "Female Audio Macros" : "Male Audio Macros", key);
    // The tenth entry is labelled 0, as (9 + 1) % 10 is 0.
    Put(s, 200, 240 + 30 * k, util_Format("%i - %s", (k + 1) % 10, text), hud_Colours.orange, kVScreenAlignLeft);
  }
}

void hud_DrawEscapeBox(VirtualScreen* s) {
  hud_ShadeRect(s, 310, 330, 714, 438, 0, 1);
  Put(s, 512, 380, Overlay("STROVER5"), hud_Colours.green, kVScreenAlignCentre);
}

void hud_DrawPauseBox(VirtualScreen* s) {
  hud_ShadeRect(s, 310, 330, 714, 438, 0, 1);
  Put(s, 512, 380, Overlay("STROVER7"), hud_Colours.green, kVScreenAlignCentre);
}

void hud_DrawSessionBox(VirtualScreen* s) {
  hud_ShadeRect(s, 310, 200, 714, 300, 0, 1);
  Put(s, 512, 240, Overlay("STROVER6"), hud_Colours.red, kVScreenAlignCentre);
}

void hud_DrawChatPrompt(VirtualScreen* s, int32_t x, int32_t y) {
  hud_ShadeRect(s, x, y, 1024 - x, y + 80, 0, 1);
  const char* caption = chat_GetCaption();
  const char* text = chat_GetText();
  Put(s, x + 10, y + 16, caption ? caption : "", hud_Colours.orange, kVScreenAlignLeft);
  std::string typed = text ? text : "";
  // Bits 4 and 5 of the step count make the cursor blink: in each 64 steps it is hidden for the
  // first 16 and shown for the other 48.
  if (game_StepCount & 0x30) typed += "_";
  Put(s, x + 10, y + 46, typed, hud_Colours.orange, kVScreenAlignLeft);
}

// Stand-in: the third message list is not kept yet; the system list's
// newest three lines stand for it.
void hud_DrawLineList(VirtualScreen* s, int32_t x, int32_t y) {
  ListLines(s, hud_SystemList.display, hud_SystemList.displayCount, 3, x, y + 8, 24, false);
}

void hud_Draw(VirtualScreen* s) {
  // Must come first, since the positions below are taken from the view's top and bottom.
  UpdateView(*s);
  const int32_t top = hud_View.top;
  // Without a "draw" value in the layout the bars, map and readouts are left out, but notices,
  // boxes and boards still appear.
  if (hud_Layout.x[kDraw]) {
    hud_DrawMessages(s);
    hud_DrawStatusBar(s);
  }
  hud_DrawBreath(s, 512, top + 20);
  hud_DrawCapture(s, 700, top + 20);
  hud_DrawLinkWait(s, 1000, top + 70);
  hud_DrawStartDelay(s, 512, 384);
  const DCB* me = player_GetLocalDcb();
  if (me && (me->flags & kDcbDestroyed) && !ScoreboardShown()) {
    Put(s, 512, top + 20, texttool_GetGameString("Misc", "STRMISC11"), hud_TextColour, kVScreenAlignCentre);
    // A wait of 0 drops the second line and keeps the first.
    if (const int32_t wait = com_GetRespawnWait())
      Put(s, 512, top + 45, util_Format("%s %i", texttool_GetGameString("Misc", "STRMISC12"), wait), hud_TextColour,
          kVScreenAlignCentre);
  }
  com_DrawScoreboard(s);
  if (input_State.missionGoals) hud_DrawObjectives(s, 1000, top + 20);
  if (chat_Questions.quitOpen) hud_DrawEscapeBox(s);
  if (ScoreboardShown()) hud_DrawScoreboard(s);
  if (input_State.oldMessages) hud_DrawMessageLog(s);
  if (chat_Questions.choiceOpen) hud_DrawAudioMacros(s);
  // A lost session shows its box during play; once the final board is up, the exit command is run
  // instead.
  if (server_State.sessionLost) {
    if (ScoreboardShown())
      input_ExecuteCommand(CommandTable_Find("exit"), 0, 0, 0, 0);
    else
      hud_DrawSessionBox(s);
  }
  if (com_State.clocks.paused) hud_DrawPauseBox(s);
  // Drawn last so that the text being typed stays on top of the boxes and boards.
  if (chat_IsPromptOpen()) hud_DrawChatPrompt(s, 50, hud_View.bottom - 160);
}

}  // namespace ks2
