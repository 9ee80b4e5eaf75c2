/*
 * Runs and draws the menu overlay: a fixed table of clickable rectangles, scroll bars built from
 * five such rectangles each, wrapped text, tiled panels, four-frame pictures and blended cursors.
 * Hotspots, bars and mouse tracking share ovl_State. ovl_TrackMouse finds the hotspot under the
 * pointer, records it as current and calls its click routine, which is how ovl_ScrollBarClick
 * learns the part that was hit; the highlight and pressed marks it leaves are what
 * ovl_DrawHotspots shows. Button and scroll bar sizes are taken from ovl_Pictures when they are
 * added, so the pictures have to be loaded first.
 */
#include "shooter/render/overlay.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shooter/menus/font.h"
#include "shooter/render/hud.h"
#include "shooter/render/image.h"
#include "shooter/render/vscreen.h"
#include "shooter/world/game.h"

namespace ks2 {

OverlayState ovl_State{};
OverlayPictures ovl_Pictures{};
// When set, receives a record of each string ovl_Text is given and each line ovl_DrawWrappedText
// puts on a screen, in surface coordinates.
std::vector<HudText>* ovl_Trace = nullptr;

namespace {

// Stands in for a callback the caller left out: ovl_ScrollBarClick calls a bar's change routine
// without testing it for null.
void DoNothing() {}

// Reads an 8-bit PCX; false (and nothing kept) when it cannot be had.
bool ReadPcx(Image* picture, const char* file) {
  image_Clear(picture);
  if (image_LoadPcx(picture, file) != kImageLoaded || !picture->pixels || picture->width <= 0 ||
      picture->height <= 0) {
    // Released here on failure, so ovl_LoadImage and ovl_LoadCursor can return at once.
    image_Free(picture);
    return false;
  }
  return true;
}

// The copy outlives the Image it came from and belongs to the caller, who releases it with
// std::free; null when memory runs out.
uint8_t* CopyPixels(const Image& picture) {
  const size_t n = static_cast<size_t>(picture.width) * picture.height;
  auto* pixels = static_cast<uint8_t*>(std::malloc(n));
  if (pixels) std::memcpy(pixels, picture.pixels, n);
  return pixels;
}

void Scale(const VirtualScreen* s, int32_t* x, int32_t* y) { vscreen_VirtualToSurface(s, x, y); }

bool HasSurface(const VirtualScreen* s) { return s && s->colour && s->width > 0 && s->height > 0; }

// The top-left corner of a w x h block kept on the surface by moving it
// inward (a block larger than the surface starts at its edge).
void MoveInward(const VirtualScreen* s, int32_t* x, int32_t* y, int32_t w, int32_t h) {
  // The far edges come first and zero last, so zero wins for an oversized block: 700 wide on a 640
  // surface, x = 10 becomes -60 and then 0.
  if (*x > s->width - w) *x = s->width - w;
  if (*y > s->height - h) *y = s->height - h;
  if (*x < 0) *x = 0;
  if (*y < 0) *y = 0;
}

// The part of a w x h block at (x, y) that lies on the surface, as the
// block's own first and end columns and rows.
struct Visible {
  // c1 and r1 are exclusive; a range whose end is not above its start draws nothing.
  int32_t c0, c1, r0, r1;
};
Visible OnSurface(const VirtualScreen* s, int32_t x, int32_t y, int32_t w, int32_t h) {
  // A block 8 wide at x = 636 on a 640 surface gets columns 0 to 4, and at x = -3 it would get 3
  // to 8. After MoveInward x and y are not negative, so there only the end columns and rows can be
  // cut.
  Visible v{std::max(0, -x), std::min(w, s->width - x), std::max(0, -y), std::min(h, s->height - y)};
  return v;
}

// Edges count as inside. The search runs from the last slot down, the same way ovl_AddHotspot
// fills an empty table, so of two overlapping buttons added to it the first wins; ovl_DrawHotspots
// goes upward and so paints that one on top.
OverlayHotspot* HitTest(int32_t x, int32_t y) {
  for (int i = kOverlayHotspots - 1; i >= 0; --i) {
    OverlayHotspot& h = ovl_State.hotspots[i];
    if (h.inUse && x >= h.x1 && x <= h.x2 && y >= h.y1 && y <= h.y2) return &h;
  }
  return nullptr;
}

bool InTable(const OverlayHotspot* h) {
  return h >= ovl_State.hotspots && h < ovl_State.hotspots + kOverlayHotspots;
}

void Free(OverlayHotspot* h) {
  // An empty slot is left alone, so freeing a hotspot twice lowers the count once.
  if (!h->inUse) return;
  // The hover stays on the slot: a page that builds its buttons again every
  // frame gets the same slots back, and a held button goes on clicking.
  *h = OverlayHotspot{};
  --ovl_State.count;
}

// Turns position and page into thumb pixels and moves the three track hotspots to match. With
// trackY1 = 17 and trackY2 = 120 the thumb runs in 20 to 120; for a range 0 to 50, page 10 and
// position 5, its top is 5 * 100 / 50 + 20 = 30 and its bottom 15 * 100 / 50 + 20 = 50. The 64-bit
// products keep large ranges from overflowing.
void LayoutScrollBar(OverlayScrollBar* b) {
  const int32_t g = b->trackY1 + 3, d = b->trackY2;
  const int64_t span = int64_t{b->maximum} - b->minimum;
  int64_t t = g, bottom = d;
  // An empty or reversed range would divide by zero or worse; the thumb then fills the whole
  // track.
  if (span > 0) {
    t = (int64_t{b->position} - b->minimum) * (d - g) / span + g;
    bottom = std::min<int64_t>((int64_t{b->position} + b->page - b->minimum) * (d - g) / span + g, d);
  }
  b->thumbTop = static_cast<int32_t>(t);
  b->thumbBottom = static_cast<int32_t>(bottom);
  const int32_t x1 = b->trackX1 + 1, x2 = b->trackX2 - 2;
  // Parts 1, 2 and 3 are the track above the thumb, the thumb, and the track below it. A part is
  // null when the hotspot table was full.
  const int32_t tops[3] = {g, b->thumbTop, b->thumbBottom}, bottoms[3] = {b->thumbTop, b->thumbBottom, d};
  for (int k = 0; k < 3; ++k)
    if (OverlayHotspot* h = b->parts[k + 1]) h->x1 = x1, h->x2 = x2, h->y1 = tops[k], h->y2 = bottoms[k];
}

// A scroll bar part carries its bar's index in `user`. The range test is needed because
// ovl_SetUserValue lets a page store other numbers there.
OverlayScrollBar* BarOf(const OverlayHotspot* h) {
  if (!h || h->user < 0 || h->user >= ovl_State.barCount) return nullptr;
  return &ovl_State.bars[h->user];
}

// One line of the wrapped text as [begin, end) and where the next starts.
struct Line {
  // `end` leaves out the break character or space, and `next` points past it, or at the
  // terminating NUL when the text is done.
  const char* begin;
  const char* end;
  const char* next;
};

bool EndsLine(char c) { return c == '\0' || c == '\n' || c == '\r' || c == '~'; }

// The range is copied because the font call needs a NUL-terminated string. Without a font the
// width is 0, so lines are not wrapped in a box of positive width.
int32_t Width(const BitmapFont* font, const char* begin, const char* end) {
  if (!font || !font->glyphs) return 0;
  const std::string text(begin, end);
  return font_GetTextWidth(font, text.c_str());
}

// Cuts at the last space whose preceding text is strictly narrower than the limit. At 10 pixels a
// character and a limit of 80, "one two three" measures 130; "one" (30) and "one two" (70) fit, so
// the line is "one two" and the next starts at "three".
Line NextLine(const BitmapFont* font, const char* p, int32_t limit, bool noWrap) {
  const char* e = p;
  while (!EndsLine(*e)) ++e;
  // The terminating NUL is not stepped over, so the caller's loop finds it and stops.
  const char* after = *e ? e + 1 : e;
  if (noWrap || Width(font, p, e) < limit) return {p, e, after};
  // Word by word while the line stays narrower than the box.
  const char* cut = nullptr;
  for (const char* q = p; q < e; ++q) {
    if (*q != ' ') continue;
    if (q > p && Width(font, p, q) < limit)
      cut = q;
    else
      break;
  }
  if (!cut) {
    // A word wider than the box stands on a line of its own.
    const char* q = p;
    while (q < e && *q == ' ') ++q;
    while (q < e && *q != ' ') ++q;
    // No space follows the first word, so the rest of the line goes out whole, however wide.
    if (q >= e) return {p, e, after};
    cut = q;
  }
  return {p, cut, cut + 1};
}

}  // namespace

// --- Pictures.

int ovl_LoadImage(OverlayImage* image, const char* file) {
  // Releases the previous picture, so the same image can be loaded again without a leak. It must
  // therefore start out zeroed or hold an earlier load.
  ovl_FreeImage(image);
  Image picture;
  if (!ReadPcx(&picture, file)) return 0;
  image->pixels = CopyPixels(picture);
  if (image->pixels) {
    std::memcpy(image->palette, picture.palette, sizeof image->palette);
    image->width = picture.width;
    // The file stacks four frames from top to bottom: 64 rows give frames of 16.
    image->frameHeight = picture.height / 4;
  }
  image_Free(&picture);
  return image->pixels != nullptr;
}

int ovl_LoadCursor(OverlayCursor* cursor, const char* file, int32_t hotX, int32_t hotY) {
  ovl_FreeCursor(cursor);
  Image picture;
  if (!ReadPcx(&picture, file)) return 0;
  cursor->pixels = CopyPixels(picture);
  // Only size and hot spot are kept, no palette: ovl_DrawCursor reads the pixels as blending
  // weights.
  if (cursor->pixels) *cursor = {cursor->pixels, picture.width, picture.height, hotX, hotY};
  image_Free(&picture);
  return cursor->pixels != nullptr;
}

void ovl_FreeImage(OverlayImage* image) {
  // Freeing null does nothing, and the reset leaves null behind, so a second call is harmless.
  std::free(image->pixels);
  *image = OverlayImage{};
}

void ovl_FreeCursor(OverlayCursor* cursor) {
  std::free(cursor->pixels);
  *cursor = OverlayCursor{};
}

void ovl_LoadTiles() {
  OverlayTexture* textures[2] = {&ovl_Pictures.tile, &ovl_Pictures.backdrop};
  const char* names[2] = {"ctile.pcx", "ctile2.pcx"};
  for (int k = 0; k < 2; ++k) {
    *textures[k] = OverlayTexture{};
    Image picture;
    // The size must match exactly, since the pixel array is copied whole and ovl_DrawPanel wraps
    // its coordinates at the tile side.
    if (ReadPcx(&picture, names[k]) && picture.width == kOverlayTileSide && picture.height == kOverlayTileSide) {
      std::memcpy(textures[k]->pixels, picture.pixels, sizeof textures[k]->pixels);
      std::memcpy(textures[k]->palette, picture.palette, sizeof textures[k]->palette);
    } else {
      // The pixels are all index 0 at this point, so this one palette entry turns a missing tile
      // into plain grey.
      textures[k]->palette[0] = 0x80808080;
    }
    image_Free(&picture);
  }
}

void ovl_LoadPictures() {
  ovl_LoadTiles();
  // A picture that cannot be read stays empty: its width of 0 adds nothing to a button, and the
  // drawing routines skip it. The number pairs are the cursors' hot spots in picture pixels.
  OverlayPictures& p = ovl_Pictures;
  ovl_LoadCursor(&p.arrow, "ks2cursA.pcx", 0, 0);
  ovl_LoadCursor(&p.cross, "ks2crosA.pcx", 12, 11);
  ovl_LoadCursor(&p.hand, "ks2handA.pcx", 10, 10);
  ovl_LoadCursor(&p.waypoint, "ks2wcurA.pcx", 6, 6);
  ovl_LoadImage(&p.end1, "ks2_end1.pcx");
  ovl_LoadImage(&p.middle, "ks2_midl.pcx");
  ovl_LoadImage(&p.end2, "ks2_end2.pcx");
  ovl_LoadImage(&p.corner, "ks2_crnr.pcx");
  ovl_LoadImage(&p.edge, "ks2_edge.pcx");
  ovl_LoadImage(&p.up, "ks2_bt09.pcx");
  ovl_LoadImage(&p.down, "ks2_bt10.pcx");
}

// --- Text.

int32_t ovl_TextWidth(const char* text, bool large) {
  const BitmapFont* font = large ? game_LargeFont : game_SmallFont;
  return font && font->glyphs && text ? font_GetTextWidth(font, text) : 0;
}

int32_t ovl_FontHeight(const BitmapFont* font) {
  if (!font || !font->glyphs) return 0;
  // Takes the first of the three glyphs the font has, so a font without capitals still gives a
  // height.
  for (int c : {'A', '0', 'a'})
    if (font->glyphs[c].present) return font->glyphs[c].height;
  return 0;
}

void ovl_Text(const VirtualScreen* s, int32_t x, int32_t y, const char* text, uint32_t colour, int32_t alignment,
              bool large) {
  if (!text) return;
  if (ovl_Trace) ovl_Trace->push_back({x, y, text, colour, alignment, true});
  vscreen_DrawTextAt(s, x, y, 0, text, large ? game_LargeFont : game_SmallFont, colour, alignment);
}

// --- Hotspots.

OverlayHotspot* ovl_AddHotspot(const VirtualScreen*, const char* label, int32_t x, int32_t y, OverlayClick click) {
  OverlayHotspot* h = nullptr;
  for (int i = kOverlayHotspots - 1; i >= 0 && !h; --i)
    if (!ovl_State.hotspots[i].inUse) h = &ovl_State.hotspots[i];
  // The table is full. The setters below accept this null, so a caller may go on without testing.
  if (!h) return nullptr;
  *h = OverlayHotspot{};
  h->inUse = 1;
  // Cuts a long label to the buffer and turns null into an empty one. The width below is measured
  // on this stored copy, so it fits what is drawn.
  std::snprintf(h->label, sizeof h->label, "%s", label ? label : "");
  h->flags = kHotLabel;
  h->click = click;
  h->leave = DoNothing;
  const OverlayPictures& p = ovl_Pictures;
  h->x1 = x, h->y1 = y;
  h->x2 = x + p.end1.width + ovl_TextWidth(h->label) + p.end2.width;
  h->y2 = y + p.end1.frameHeight;
  ++ovl_State.count;
  return h;
}

OverlayHotspot* ovl_AddHotspotAt(const VirtualScreen* s, const char* label, int32_t x, int32_t y,
                                 OverlayClick click) {
  // Only the position is scaled; the button's size comes from pictures and font in surface pixels.
  Scale(s, &x, &y);
  return ovl_AddHotspot(s, label, x, y, click);
}

void ovl_SetSize(OverlayHotspot* h, int32_t width, int32_t height) {
  if (!h) return;
  // Zero keeps the present size, so one side can be changed alone.
  if (width) h->x2 = h->x1 + width;
  if (height) h->y2 = h->y1 + height;
}

void ovl_SetSizeAt(OverlayHotspot* h, const VirtualScreen* s, int32_t width, int32_t height) {
  Scale(s, &width, &height);
  ovl_SetSize(h, width, height);
}

void ovl_SetImage(OverlayHotspot* h, OverlayImage* image) {
  if (!h) return;
  // The image is borrowed and must outlive the hotspot. The label flag stays set, so picture and
  // label are both drawn unless the caller rewrites the flags, as ovl_AddScrollBar does.
  h->image = image;
  h->flags |= kHotImage;
}

void ovl_SetState(OverlayHotspot* h, int32_t value) {
  if (h) h->state = value;
}

void ovl_SetUserValue(OverlayHotspot* h, int32_t value) {
  if (h) h->user = value;
}

void ovl_RemoveGroup(int32_t group) {
  for (OverlayHotspot& h : ovl_State.hotspots)
    if (h.inUse && h.group == group) Free(&h);
}

int32_t ovl_CountGroup(int32_t group) {
  int32_t n = 0;
  for (const OverlayHotspot& h : ovl_State.hotspots) n += h.inUse && h.group == group;
  return n;
}

void ovl_RemoveHotspot(OverlayHotspot* h) {
  if (InTable(h)) Free(h);
}

void ovl_ClearHotspots() {
  for (OverlayHotspot& h : ovl_State.hotspots) h = OverlayHotspot{};
  ovl_State.count = 0;
  ovl_State.hovered = ovl_State.previous = ovl_State.current = nullptr;
}

void ovl_DrawHotspots(VirtualScreen* s) {
  const OverlayPictures& p = ovl_Pictures;
  for (OverlayHotspot& h : ovl_State.hotspots) {
    if (!h.inUse) continue;
    if (!(h.flags & kHotNoFrame)) {
      // Frame 0 is plain, 1 highlighted and 2 pressed; pressed wins.
      const int f = (h.flags & kHotPressed) ? 2 : h.highlighted;
      ovl_DrawImageFrame(s, h.x1, h.y1, &p.end1, f);
      // A missing middle picture has width 0, and stepping by it would never end.
      if (p.middle.width > 0)
        for (int32_t x = h.x1 + p.end1.width; x < h.x2 - p.end2.width; x += p.middle.width)
          ovl_DrawImageFrame(s, x, h.y1, &p.middle, f);
      // Drawn after the middle pieces because the last of them may run past its place.
      ovl_DrawImageFrame(s, h.x2 - p.end2.width, h.y1, &p.end2, f);
    }
    const uint32_t colour = (h.flags & kHotToggle) ? (h.state ? kOverlayBright : kOverlayOff) : kOverlayText;
    const int32_t labelWidth = ovl_TextWidth(h.label);
    const int32_t labelY = h.y1 + 2;
    // Right alignment wins over centring. For x1 = 100, x2 = 200 and a label 41 wide, centring
    // gives (300 - 41 + 1) / 2 = 130.
    auto placed = [&](int32_t plain) {
      if (h.flags & kHotRight) return h.x2 - labelWidth - p.end2.width + 1;
      if (h.flags & kHotCentred) return (h.x1 + h.x2 - labelWidth + 1) / 2;
      return plain;
    };
    const int32_t width = h.image ? h.image->width : 0;
    switch (h.flags & (kHotLabel | kHotImage)) {
      case kHotImage: {
        // State picks frame 0 or 1, and the highlight moves to 2 or 3. A state that leads past
        // frame 3 draws no picture.
        const int frame = h.state + (h.highlighted == 1 ? 2 : 0);
        const int32_t y = (h.flags & kHotNoFrame) ? h.y1 : h.y1 + 2;
        ovl_DrawImageFrame(s, (h.x1 + h.x2 - width) / 2, y, h.image, frame);
        break;
      }
      case kHotLabel | kHotImage: {
        const int frame = h.state + (h.highlighted == 1 ? 2 : 0);
        ovl_DrawImageFrame(s, h.highlighted ? h.x1 + 2 : h.x1, h.y1 + 2, h.image, frame);
        ovl_Text(s, placed(h.x1 + width + 4), labelY, h.label, colour, kVScreenAlignLeft);
        break;
      }
      case kHotLabel: ovl_Text(s, placed(h.x1 + p.end1.width), labelY, h.label, colour, kVScreenAlignLeft); break;
      default: break;
    }
    // The mark lasts for one drawing; ovl_TrackMouse sets it again on each call while the button
    // is held.
    h.flags &= ~kHotPressed;
  }
}

void ovl_TrackMouse(int32_t x, int32_t y) {
  OverlayState& o = ovl_State;
  o.mouseX = x, o.mouseY = y;
  OverlayHotspot* hovered = HitTest(x, y);
  o.hovered = hovered;
  bool clicked = false;
  // The call on which the pointer reaches a hotspot only highlights it. A click needs the same
  // hotspot on two calls running.
  if (hovered != o.previous) {
    if (o.previous) o.previous->highlighted = 0;
    if (hovered && !(hovered->flags & kHotInert)) {
      hovered->highlighted = 1;
      // Where a drag starts from. It stands still while a click is held, so ovl_ScrollBarClick can
      // measure the movement from it.
      o.rememberX = x, o.rememberY = y;
    }
  } else if (hovered && !(hovered->flags & kHotInert)) {
    hovered->highlighted = 1;
    if (o.click) {
      clicked = true;
      // Set before the call, as the routine is given only the repeat count: 0 on the first call of
      // a press, then 1, 2 and so on.
      o.current = hovered;
      hovered->flags |= kHotPressed;
      const int32_t repeat = o.repeat++;
      // The routine may empty the table: the hover is then gone as well.
      if (hovered->click) hovered->click(repeat);
    } else {
      o.rememberX = x, o.rememberY = y;
    }
  }
  // The leave routine runs on each call without a click while the previous hotspot is still in
  // use, even if the pointer rests on it, not just when the pointer moves off.
  if (!clicked) {
    OverlayHotspot* last = o.previous;
    if (last && last->inUse && !(last->flags & kHotInert) && last->leave) {
      o.current = last;
      last->leave();
    }
    o.repeat = 0;
  }
  // Read back from the state rather than the local, since ovl_ClearHotspots, called from a click
  // routine, sets it to null.
  o.previous = o.hovered;
}

// --- Scroll bars.

OverlayScrollBar* ovl_AddScrollBar(const VirtualScreen* s, int32_t x, int32_t y1, int32_t y2, OverlayLeave change) {
  OverlayState& o = ovl_State;
  if (o.barCount >= kOverlayScrollBars) return nullptr;
  const int index = o.barCount;
  OverlayScrollBar& b = o.bars[index];
  b = OverlayScrollBar{};
  OverlayPictures& p = ovl_Pictures;
  b.x1 = x, b.y1 = y1, b.x2 = x + p.up.width, b.y2 = y2;
  b.trackX1 = x, b.trackY1 = y1 + p.up.frameHeight - 1, b.trackX2 = b.x2, b.trackY2 = y2 - p.down.frameHeight;
  b.change = change ? change : DoNothing;
  auto part = [&](int32_t py, OverlayImage* image) {
    OverlayHotspot* h = ovl_AddHotspot(s, "", x, py, ovl_ScrollBarClick);
    if (!h) return h;
    h->user = index;
    h->group = kOverlayScrollGroup;
    if (image) {
      ovl_SetImage(h, image);
      // Assigned, not added, to drop the label flag ovl_AddHotspot set.
      h->flags = kHotImage | kHotNoFrame;
      ovl_SetSize(h, image->width, image->frameHeight);
    } else {
      h->flags = kHotNoFrame;
    }
    return h;
  };
  // The order, up arrow, track above, thumb, track below, down arrow, is what LayoutScrollBar and
  // the cases in ovl_ScrollBarClick index by. The middle three get their real rectangles from the
  // layout below.
  b.parts[0] = part(y1, &p.up);
  for (int k = 1; k <= 3; ++k) b.parts[k] = part(y1 + p.up.frameHeight, nullptr);
  b.parts[4] = part(y2 - p.down.frameHeight, &p.down);
  ++o.barCount;
  o.currentBar = &b;
  LayoutScrollBar(&b);
  return &b;
}

OverlayScrollBar* ovl_AddScrollBarAt(const VirtualScreen* s, int32_t x, int32_t y1, int32_t y2,
                                     OverlayLeave change) {
  // Coordinates are scaled in pairs; this copy is a throwaway partner for y2, so that x is not
  // scaled twice.
  int32_t y = y1;
  Scale(s, &x, &y1);
  Scale(s, &y, &y2);
  return ovl_AddScrollBar(s, x, y1, y2, change);
}

void ovl_SetScrollRange(OverlayScrollBar* b, int32_t minimum, int32_t maximum, int32_t page) {
  if (!b) return;
  b->minimum = minimum, b->maximum = maximum, b->page = page;
  LayoutScrollBar(b);
}

void ovl_SetScrollPos(OverlayScrollBar* b, int32_t position) {
  if (!b) return;
  // Stored as given, without clamping, and the change routine is not called.
  b->position = position;
  LayoutScrollBar(b);
}

void ovl_ScrollBarClick(int32_t repeat) {
  OverlayState& o = ovl_State;
  OverlayHotspot* h = o.current;
  OverlayScrollBar* b = BarOf(h);
  if (!b) return;
  o.currentBar = b;
  int part = 0;
  while (part < 5 && b->parts[part] != h) ++part;
  if (part == 5) return;
  // Arrows and track act on the first call of a press, ignore the next nine and then act on each
  // one, which gives a pause before repeating. The thumb follows the mouse at once.
  if (part != 2 && repeat >= 1 && repeat <= 9) return;
  const int32_t before = b->position;
  const int32_t top = std::max(0, b->maximum - b->page);
  switch (part) {
    case 0:
      if (b->position > b->minimum) --b->position;
      break;
    case 4:
      if (b->position + b->page < b->maximum) ++b->position;
      break;
    case 1: b->position = std::max(0, b->position - b->page); break;
    case 3: b->position = std::max(0, std::min(b->position + b->page, b->maximum - b->page)); break;
    case 2: {
      const int32_t move = o.mouseY - o.rememberY;
      // The same pixel length LayoutScrollBar uses, so dragging and drawing agree.
      const int32_t travel = b->trackY2 - b->trackY1 - 3;
      if (move == 0 || travel <= 0) return;
      const int32_t thumbBefore = b->thumbTop;
      const int64_t step = int64_t{move} * (int64_t{b->maximum} - b->minimum) / travel;
      b->position = static_cast<int32_t>(std::clamp<int64_t>(b->position + step, 0, top));
      LayoutScrollBar(b);
      // The drag origin advances only by what the thumb really moved, so rounding loses nothing.
      // With 100 pixels of travel for a range of 50, a move of 7 gives step 3; the thumb goes 6
      // pixels and the seventh counts in the next call. The layout must come first to give the new
      // thumbTop.
      o.rememberY += b->thumbTop - thumbBefore;
      break;
    }
    default: break;
  }
  // A click that cannot move the bar any further, as at either end, does not call the change
  // routine.
  if (b->position != before) b->change();
  LayoutScrollBar(b);
}

void ovl_DrawScrollBars(VirtualScreen* s) {
  for (int i = 0; i < ovl_State.barCount; ++i) {
    const OverlayScrollBar& b = ovl_State.bars[i];
    vscreen_DrawRect(s, b.trackX1, b.trackY1 + 2, b.trackX2 - 1, b.trackY2 + 1, 0, kOverlayText);
    // Uses the columns and rows LayoutScrollBar gave the thumb's hotspot, so what is seen is what
    // can be grabbed.
    vscreen_DrawBox(s, b.trackX1 + 1, b.thumbTop, b.trackX2 - 2, b.thumbBottom, 0, kOverlayText, kOverlayOff);
  }
}

void ovl_ClearScrollBars() {
  for (int i = 0; i < ovl_State.barCount; ++i)
    for (OverlayHotspot*& h : ovl_State.bars[i].parts) {
      ovl_RemoveHotspot(h);
      // Cleared so that a later layout through this bar cannot move a slot that has since gone to
      // another button.
      h = nullptr;
    }
  ovl_State.barCount = 0;
  ovl_State.currentBar = nullptr;
}

// --- Wrapped text.

int32_t ovl_DrawWrappedText(const OverlayTextBox& box) {
  // Without a screen nothing is scaled or drawn, and the call just counts lines.
  if (!box.text) return 0;
  int32_t x1 = box.x1, y1 = box.y1, x2 = box.x2, y2 = box.y2;
  if (box.screen) {
    Scale(box.screen, &x1, &y1);
    Scale(box.screen, &x2, &y2);
  }
  const int32_t limit = x2 - x1, step = ovl_FontHeight(box.font);
  int32_t lines = 0, y = y1;
  char buffer[1024];
  for (const char* p = box.text; *p;) {
    const Line line = NextLine(box.font, p, limit, box.noWrap != 0);
    // Counts skipped lines and those below the box too, so the result is the height of the whole
    // text in lines.
    ++lines;
    // A line must end above y2. With y1 = 10, y2 = 40 and a step of 12, lines go at 10 and 24; the
    // one at 38 would reach 50 and is left out.
    if (lines > box.skip && y + step < y2) {
      const size_t n = std::min<size_t>(static_cast<size_t>(line.end - line.begin), sizeof buffer - 1);
      std::memcpy(buffer, line.begin, n);
      buffer[n] = '\0';
      if (box.screen) {
        if (ovl_Trace) ovl_Trace->push_back({x1, y, buffer, box.colour, kVScreenAlignLeft, true});
        vscreen_DrawTextAt(box.screen, x1, y, 0, buffer, box.font, box.colour, kVScreenAlignLeft);
      }
      y += step + 2;
    }
    if (line.next == p) break;
    p = line.next;
  }
  return lines;
}

// --- Pictures, panels and cursors.

void ovl_DrawImageFrame(VirtualScreen* s, int32_t x, int32_t y, const OverlayImage* image, int frame) {
  if (!HasSurface(s) || !image || !image->pixels || image->width <= 0 || image->frameHeight <= 0) return;
  if (frame < 0 || frame > 3) return;
  const int32_t w = image->width, h = image->frameHeight;
  // Near an edge the picture is shifted rather than cut, so only one larger than the surface loses
  // pixels.
  MoveInward(s, &x, &y, w, h);
  const Visible v = OnSurface(s, x, y, w, h);
  const uint8_t* pixels = image->pixels + static_cast<size_t>(frame) * h * w;
  for (int32_t r = v.r0; r < v.r1; ++r) {
    const uint8_t* from = pixels + static_cast<size_t>(r) * w;
    uint32_t* to = s->colourRows[y + r] + x;
    // Index 0 is transparent.
    for (int32_t c = v.c0; c < v.c1; ++c)
      if (from[c]) to[c] = image->palette[from[c]];
  }
}

void ovl_DrawPanel(VirtualScreen* s, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int texture, int framed) {
  if (!HasSurface(s)) return;
  Scale(s, &x1, &y1);
  Scale(s, &x2, &y2);
  const OverlayTexture& t = texture == 1 ? ovl_Pictures.tile : ovl_Pictures.backdrop;
  const int32_t left = std::max(0, x1), right = std::min(s->width, x2);
  for (int32_t y = std::max(0, y1); y < std::min(s->height, y2); ++y) {
    uint32_t* row = s->colourRows[y];
    // Texels are chosen by surface position, not by the panel's corner, so the pattern runs on
    // unbroken across neighbouring panels. The masks need a tile side that is a power of two.
    const uint8_t* texels = t.pixels + (y & (kOverlayTileSide - 1)) * kOverlayTileSide;
    for (int32_t x = left; x < right; ++x) row[x] = t.palette[texels[x & (kOverlayTileSide - 1)]];
  }
  if (!framed) return;
  const OverlayImage* edge = &ovl_Pictures.edge;
  const OverlayImage* corner = &ovl_Pictures.corner;
  // The frame's outer rectangle, 3 pixels outside the panel. Edge and corner pieces are placed as
  // 8-pixel squares.
  const int32_t a = x1 - 3, b = y1 - 3, c = x2 + 3, d = y2 + 3;
  for (int32_t x = x1 + 5; x < c - 8; x += 8) {
    ovl_DrawImageFrame(s, x, b, edge, 0);
    ovl_DrawImageFrame(s, x, d - 8, edge, 2);
  }
  for (int32_t y = b + 8; y < d - 8; y += 8) {
    ovl_DrawImageFrame(s, a, y, edge, 3);
    ovl_DrawImageFrame(s, c - 8, y, edge, 1);
  }
  // The corners come last to cover the ends of the edges: for a panel from 100 to 200 the last top
  // piece starts at 193 and the right corner at 195.
  ovl_DrawImageFrame(s, a, b, corner, 0);
  ovl_DrawImageFrame(s, c - 8, b, corner, 1);
  ovl_DrawImageFrame(s, a, d - 8, corner, 2);
  ovl_DrawImageFrame(s, c - 8, d - 8, corner, 3);
}

void ovl_DrawCursor(VirtualScreen* s, int32_t x, int32_t y, const OverlayCursor* cursor) {
  if (!HasSurface(s) || !cursor || !cursor->pixels || cursor->width <= 0 || cursor->height <= 0) return;
  const int32_t w = cursor->width, h = cursor->height;
  x -= cursor->hotX, y -= cursor->hotY;
  MoveInward(s, &x, &y, w, h);
  const Visible v = OnSurface(s, x, y, w, h);
  const uint32_t colour = ovl_State.cursorWhite ? 0xFFFFFFu : 0x00FF00u;
  for (int32_t r = v.r0; r < v.r1; ++r) {
    const uint8_t* from = cursor->pixels + static_cast<size_t>(r) * w;
    uint32_t* to = s->colourRows[y + r] + x;
    for (int32_t c = v.c0; c < v.c1; ++c) {
      // The byte is a weight, not a palette index. For a black channel under a full one, 128 gives
      // 127 * 128 / 256 = 63, doubled to 126.
      const int32_t a = from[c];
      if (!a) continue;
      uint32_t out = 0;
      // Halved 8-bit channels moved toward the colour by a / 256, then
      // doubled and saturated.
      for (int shift = 0; shift <= 16; shift += 8) {
        const int32_t old = static_cast<int32_t>(to[c] >> shift & 0xFF) >> 1;
        const int32_t want = static_cast<int32_t>(colour >> shift & 0xFF) >> 1;
        const int32_t moved = old + (want - old) * a / 256;
        out |= static_cast<uint32_t>(std::clamp(moved * 2, 0, 255)) << shift;
      }
      // The top byte of the surface pixel is kept as it was.
      to[c] = (to[c] & 0xFF000000u) | out;
    }
  }
}

}  // namespace ks2
