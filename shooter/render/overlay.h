// The in-mission overlay toolkit the command map is built with: a fixed
// table of 256 clickable hotspots (labelled and/or pictured buttons),
// four-frame pictures cut from 8-bit PCX files, tiled panels with framed
// edges, vertical scroll bars, a word-wrapping text box and blended mouse
// cursors. Callers place things in the 1024 x 768 virtual space, scaled to
// the surface as the virtual screen scales points; hotspot rectangles,
// cursor positions and the mouse are held in surface pixels.
//
// Slots are taken from the top of the table and the hit test keeps the
// highest slot, so where two hotspots overlap the one made first wins.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ks2 {

struct VirtualScreen;
struct BitmapFont;
struct HudText;

// Four frames stacked vertically: 0 normal, 1 highlighted, 2 pressed (or
// "on"), 3 "on" and highlighted. A picture that could not be loaded is
// zeroed and draws nothing.
struct OverlayImage {
  uint8_t* pixels;  // width x 4 frames, owned
  uint32_t palette[256];
  int32_t width, frameHeight;
};

// One coverage byte (0..255) per pixel.
struct OverlayCursor {
  uint8_t* pixels;  // owned
  int32_t width, height, hotX, hotY;
};

inline constexpr int kOverlayTileSide = 128;
struct OverlayTexture {
  uint8_t pixels[kOverlayTileSide * kOverlayTileSide];
  uint32_t palette[256];
};

using OverlayClick = void (*)(int32_t repeat);
using OverlayLeave = void (*)();

inline constexpr int32_t kHotLabel = 0x1, kHotImage = 0x4, kHotCentred = 0x20, kHotRight = 0x40, kHotNoFrame = 0x80,
                         kHotInert = 0x100, kHotToggle = 0x200, kHotPressed = 0x1000;

struct OverlayHotspot {
  int32_t inUse;
  char label[32];
  OverlayImage* image;
  int32_t state;
  int32_t highlighted;
  int32_t flags;
  int32_t x1, y1, x2, y2;  // surface pixels, inclusive
  OverlayClick click;
  OverlayLeave leave;
  int32_t user;
  int32_t group;
};

inline constexpr int kOverlayHotspots = 256;
inline constexpr int kOverlayScrollBars = 8;

struct OverlayScrollBar {
  int32_t x1, y1, x2, y2;
  int32_t trackX1, trackY1, trackX2, trackY2;
  int32_t minimum, maximum, page, position;
  int32_t thumbTop, thumbBottom;
  OverlayHotspot* parts[5];  // up arrow, page up, thumb, page down, down arrow
  OverlayLeave change;
};

inline constexpr int32_t kOverlayLeftClick = 0x1, kOverlayRightHeld = 0x2;
// The group of the scroll bars' hotspots: the pages empty their own groups
// every frame and keep their bars.
inline constexpr int32_t kOverlayScrollGroup = -1;

struct OverlayState {
  OverlayHotspot hotspots[kOverlayHotspots];
  int32_t count;
  OverlayHotspot* hovered;
  OverlayHotspot* previous;
  int32_t rememberX, rememberY;  // the mouse at the last hover change
  OverlayHotspot* current;       // whose routine runs
  int32_t click;                 // bit 0 left clicked or held, bit 1 right held
  int32_t repeat;
  OverlayScrollBar bars[kOverlayScrollBars];
  int32_t barCount;
  OverlayScrollBar* currentBar;
  int32_t cursorWhite;  // the cursors are drawn white rather than green
  int32_t mouseX, mouseY;  // as last tracked
};
extern OverlayState ovl_State;

// The toolkit's pictures, loaded by `cmap_Init`.
struct OverlayPictures {
  OverlayTexture tile, backdrop;  // "ctile.pcx" framed panels, "ctile2.pcx" the backdrop
  OverlayImage end1, middle, end2, corner, edge, up, down;
  OverlayCursor arrow, cross, hand, waypoint;
  // The command map's buttons.
  OverlayImage mute, talk, listen, check, centre, way, way2, contour, depth;
};
extern OverlayPictures ovl_Pictures;

inline constexpr uint32_t kOverlayText = 0xC06000, kOverlayBright = 0xFF9020, kOverlayOff = 0x683000,
                          kOverlayTabOff = 0x603000;

// 1 when loaded; a file that cannot be read leaves the record zeroed.
int ovl_LoadImage(OverlayImage* image, const char* file);
int ovl_LoadCursor(OverlayCursor* cursor, const char* file, int32_t hotX, int32_t hotY);
void ovl_FreeImage(OverlayImage* image);
void ovl_FreeCursor(OverlayCursor* cursor);
// A missing texture becomes all zero with entry 0 grey.
void ovl_LoadTiles();
// Every picture, cursor and texture of the toolkit.
void ovl_LoadPictures();

OverlayHotspot* ovl_AddHotspot(const VirtualScreen* screen, const char* label, int32_t x, int32_t y,
                               OverlayClick click);
OverlayHotspot* ovl_AddHotspotAt(const VirtualScreen* screen, const char* label, int32_t x, int32_t y,
                                 OverlayClick click);
void ovl_SetSize(OverlayHotspot* hotspot, int32_t width, int32_t height);
void ovl_SetSizeAt(OverlayHotspot* hotspot, const VirtualScreen* screen, int32_t width, int32_t height);
void ovl_SetImage(OverlayHotspot* hotspot, OverlayImage* image);
void ovl_SetState(OverlayHotspot* hotspot, int32_t value);
void ovl_SetUserValue(OverlayHotspot* hotspot, int32_t value);
void ovl_RemoveGroup(int32_t group);
int32_t ovl_CountGroup(int32_t group);
void ovl_RemoveHotspot(OverlayHotspot* hotspot);
void ovl_ClearHotspots();
void ovl_DrawHotspots(VirtualScreen* screen);
void ovl_TrackMouse(int32_t x, int32_t y);

OverlayScrollBar* ovl_AddScrollBar(const VirtualScreen* screen, int32_t x, int32_t y1, int32_t y2,
                                   OverlayLeave change);
OverlayScrollBar* ovl_AddScrollBarAt(const VirtualScreen* screen, int32_t x, int32_t y1, int32_t y2,
                                     OverlayLeave change);
void ovl_SetScrollRange(OverlayScrollBar* bar, int32_t minimum, int32_t maximum, int32_t page);
void ovl_SetScrollPos(OverlayScrollBar* bar, int32_t position);
void ovl_DrawScrollBars(VirtualScreen* screen);
void ovl_ClearScrollBars();
void ovl_ScrollBarClick(int32_t repeat);

struct OverlayTextBox {
  VirtualScreen* screen;
  const char* text;
  const BitmapFont* font;
  int32_t x1, y1, x2, y2;  // virtual
  uint32_t colour;
  int32_t skip;
  int32_t noWrap;
};
// The number of text lines, drawn or not.
int32_t ovl_DrawWrappedText(const OverlayTextBox& box);

// Surface pixels. Pictures and cursors are moved inward to stay on the
// surface, and clipped to it where they are larger than it.
void ovl_DrawImageFrame(VirtualScreen* screen, int32_t x, int32_t y, const OverlayImage* image, int frame);
// Virtual corners; texture 1 "ctile.pcx", 0 "ctile2.pcx".
void ovl_DrawPanel(VirtualScreen* screen, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int texture,
                   int framed);
void ovl_DrawCursor(VirtualScreen* screen, int32_t x, int32_t y, const OverlayCursor* cursor);

// A text in the small (or large) mission font at surface pixels, through
// the one routine tests can record (`ovl_Trace`).
void ovl_Text(const VirtualScreen* screen, int32_t x, int32_t y, const char* text, uint32_t colour,
              int32_t alignment, bool large = false);
int32_t ovl_TextWidth(const char* text, bool large = false);
int32_t ovl_FontHeight(const BitmapFont* font);
extern std::vector<HudText>* ovl_Trace;

struct CmapObjectRow;
const CmapObjectRow* ovl_FindRow(const CmapObjectRow* rows, int count, int32_t x, int32_t y);

}  // namespace ks2
