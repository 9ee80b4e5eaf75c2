// The mission HUD over the 3D view: a top bar with the last chat and system
// lines, a bottom bar with the radar, the weapon and waypoint panels, the
// information lines and the stance and carried-item icons, and the notices
// and panels that appear while a command or state asks for them
// (scoreboard and score table, message log, objectives, audio macros,
// escape, pause, session, start delay, chat prompt).
//
// Pictures and positions depend on the display width: the bars
// "DHT%iG.pcx" and "DHB%iG.pcx", the sprites "weap%i.pcx", "pos%i.pcx",
// "itm%i.pcx" and "rad%i.pcx", and the section of "hud.def" for the width.
// Layout points are surface pixels of that width; the notices use the
// 1024 x 768 virtual space.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ks2 {

struct VirtualScreen;
struct TokenList;
struct DCB;

// Entry k of the two tables is point k: 0 (x) the draw flag, 1 (x) the
// width the layout was read for, 3-4 chat area, 5-6 system area, 7-8 map,
// 9 (x) the map radius, 10 gun icon, 11 stance icon, 13 weapon name, 14-15
// chamber bar, 16-17 rounds bar, 18 clips, 19-23 the waypoint lines, 24
// carried-item icon, 25-29 the extra lines.
struct HudLayout {
  int32_t x[256];
  int32_t y[256];
};
extern HudLayout hud_Layout;

inline constexpr size_t kHudBarBytes = 737280;
inline constexpr size_t kHudWeaponBytes = 187680, kHudStanceBytes = 19200, kHudItemBytes = 22400,
                        kHudRadarBytes = 40000;

// A bar: 32-bit palette words (grey in the top byte), empty when width is 0.
struct HudBar {
  uint32_t* pixels;
  int32_t width, height;
};
// A sprite: 8-bit pixels added through the ramp palette.
struct HudSprite {
  uint8_t* pixels;
  size_t capacity;
  int32_t width, height, count;
};
struct HudPictures {
  HudBar top, bottom;
  HudSprite weapon, stance, item, radar;
  uint32_t ramp[256];
};
extern HudPictures hud_Pictures;

// The HUD colour set, as `game_SetHudColours` sets it at mission load.
struct HudColours {
  uint32_t white, green, blue, yellow, red, orange, darkOrange, brown;
};
extern HudColours hud_Colours;
inline constexpr HudColours kHudDefaultColours{0xFFFFFFFF, 0x00FF00, 0x1040FF, 0xFFFF00,
                                               0xFF0000,   0xFF8000, 0x804000, 0x402000};
inline constexpr uint32_t kHudTeamColours[5] = {0xFF8000, 0xFF1040FF, 0xFFFF0000, 0xFFFFFF00, 0xFFFF027F};

// Gun names of section "HudGuns" ("HG000".."HG063").
struct HudGunName {
  char name[32];
  int32_t unused;
};
extern HudGunName hud_GunNames[64];

// The virtual y of the view's first row and of the row below its last,
// kept by `hud_Load` from the bars (what it hands `game_SetViewRows`).
struct HudView {
  int32_t top, bottom;
  int32_t scorePage;
};
extern HudView hud_View;
// The view's first virtual row, where the notices' text area begins.
extern int32_t hud_TopOffset;

// Loads pictures and layout for the display width; the reader's result
// (1 when "hud.def" is missing).
int hud_Load(int width);
int hud_ReadDefLine(TokenList* tokens, int lineNumber);
void hud_Reset();
void hud_Draw(VirtualScreen* screen);

int32_t hud_GetAreaX(int point);
void hud_SetScorePage(int page);

// Virtual corners; x rounded down to multiples of 4 on the surface. The
// software display halves the pixels; the hardware display (or the server
// screen) blacks them and their depth so later hardware objects stay behind.
void hud_ShadeRect(VirtualScreen* screen, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t ignored,
                   int framed);
// Rows y1..y2-1, columns x1..x2-1 (surface pixels), clipped to the surface.
void hud_FillRect(VirtualScreen* screen, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);
void hud_FillRectVirtual(VirtualScreen* screen, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);
// Virtual (x, y) below the view top.
void hud_DrawTopText(VirtualScreen* screen, int32_t x, int32_t y, const char* text, uint32_t colour,
                     int32_t alignment);
const char* hud_WindName(int32_t heading);

// The waypoint pointer's bearing (binary angle) and colour; false without
// a waypoint.
bool hud_WaypointBearing(uint32_t* bearing, uint32_t* colour);

// Frames of the gun sprite (-1: nothing) by weapon type and by item kind,
// and of the item sprite by carried item id.
int hud_GunFrameOfWeapon(int32_t weaponType);
int hud_GunFrameOfItemKind(int32_t kind);
int hud_CarriedFrame(int32_t itemId);

// The element routines, in virtual coordinates unless said otherwise.
void hud_DrawMessages(VirtualScreen* screen);
void hud_DrawStatusBar(VirtualScreen* screen);
void hud_DrawWeapon(VirtualScreen* screen);
void hud_DrawWaypoint(VirtualScreen* screen);
void hud_DrawInfoLines(VirtualScreen* screen);
void hud_DrawPositionIcon(VirtualScreen* screen);
void hud_DrawCarriedIcon(VirtualScreen* screen);
void hud_DrawGunIcon(VirtualScreen* screen);
void hud_DrawGunIconOfType(VirtualScreen* screen, int32_t x, int32_t y, int32_t kind);
void hud_DrawGunFrame(VirtualScreen* screen, int32_t x, int32_t y, int frame);
void hud_DrawBreath(VirtualScreen* screen, int32_t x, int32_t y);
void hud_DrawCapture(VirtualScreen* screen, int32_t x, int32_t y);
void hud_DrawLinkWait(VirtualScreen* screen, int32_t x, int32_t y);
void hud_DrawStartDelay(VirtualScreen* screen, int32_t x, int32_t y);
void hud_DrawObjectives(VirtualScreen* screen, int32_t x, int32_t y);
void hud_DrawScoreboard(VirtualScreen* screen);
void hud_DrawScoreTable(VirtualScreen* screen);
void hud_DrawMessageLog(VirtualScreen* screen);
void hud_DrawAudioMacros(VirtualScreen* screen);
void hud_DrawEscapeBox(VirtualScreen* screen);
void hud_DrawPauseBox(VirtualScreen* screen);
void hud_DrawSessionBox(VirtualScreen* screen);
void hud_DrawChatPrompt(VirtualScreen* screen, int32_t x, int32_t y);
void hud_DrawLineList(VirtualScreen* screen, int32_t x, int32_t y);

// Every text the HUD draws, recorded while `hud_Trace` is set (tests).
struct HudText {
  int32_t x, y;  // as drawn: surface pixels when `surface`, else virtual
  std::string text;
  uint32_t colour;
  int32_t alignment;
  bool surface;
};
extern std::vector<HudText>* hud_Trace;

}  // namespace ks2
