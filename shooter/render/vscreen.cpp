/*
 * Draws lines, shapes, text and additive sprites into a 32-bit frame through row tables, codes
 * that frame as a PCX screenshot, and keeps one shared dirty rectangle. vscreen_Attach must bind a
 * frame first, since the drawing calls reach pixels through the rows it fills and do nothing while
 * the colour plane is null. Lines pass through ClipLine, which trims them to the clip rectangle,
 * and then StepLine, which checks the surface itself, because the two areas are set independently.
 * The outlined shapes are built from vscreen_DrawLine, while circles write clipped pixels and
 * spans directly.
 */
#include "shooter/render/vscreen.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shooter/menus/font.h"
#include "shooter/system/file.h"
#include "shooter/system/mem.h"

namespace ks2 {

namespace {

// Members run minX, maxX, minY, maxY, so the rectangle starts as the single point (320, 200).
DirtyRect g_dirty{320, 320, 200, 200};

// One bit for each clip edge the point lies beyond: 8 left, 4 right, 2 above, 1 below. Zero means
// inside, with the bounds inclusive.
int OutCode(const VirtualScreen* s, int32_t x, int32_t y) {
  return (x < s->clipX1 ? 8 : 0) | (x > s->clipX2 ? 4 : 0) | (y < s->clipY1 ? 2 : 0) | (y > s->clipY2 ? 1 : 0);
}

// The coordinate along the other axis where the segment from (a, b) to the
// inside end (a2, b2) crosses a = edge, wide enough that far-off ends cannot
// overflow.
int32_t Cut(int32_t a, int32_t b, int32_t a2, int32_t b2, int32_t edge) {
  // Both factors can need 33 bits, so their product may not fit in 64. Callers must make sure that
  // a and a2 differ. Example: from (-10, 0) to (30, 20) with edge 0, 20 * 10 / 40 gives 5.
  const __int128 product = static_cast<__int128>(int64_t{b2} - b) * (int64_t{edge} - a);
  return static_cast<int32_t>(b + static_cast<int64_t>(product / (int64_t{a2} - a)));
}

// Clips the segment to the clip rectangle: x first, then y. False when
// nothing of it is left.
bool ClipLine(const VirtualScreen* s, int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2) {
  // An inverted clip rectangle holds no pixel, and the cuts below rely on its edges being in
  // order.
  if (s->clipX1 > s->clipX2 || s->clipY1 > s->clipY2) return false;
  const int c1 = OutCode(s, x1, y1), c2 = OutCode(s, x2, y2);
  // A shared bit means both ends lie beyond the same edge. Passing this test also ensures that the
  // x cuts never divide by zero, since the ends are then on different sides of the edge.
  if (c1 & c2) return false;
  if (!(c1 | c2)) return true;
  // The other coordinate is computed before x1 is overwritten, because Cut needs the old value.
  // The later cuts work from the ends already moved.
  if (x1 < s->clipX1) y1 = Cut(x1, y1, x2, y2, s->clipX1), x1 = s->clipX1;
  if (x2 < s->clipX1) y2 = Cut(x2, y2, x1, y1, s->clipX1), x2 = s->clipX1;
  if (x1 > s->clipX2) y1 = Cut(x1, y1, x2, y2, s->clipX2), x1 = s->clipX2;
  if (x2 > s->clipX2) y2 = Cut(x2, y2, x1, y1, s->clipX2), x2 = s->clipX2;
  // The x cuts move y, so a segment passing outside a corner shows up only now. With a clip of
  // 0..99 both ways, (-60, 50) to (40, -50) meets x = 0 at y = -10, and both ends are above.
  if ((y1 < s->clipY1 && y2 < s->clipY1) || (y1 > s->clipY2 && y2 > s->clipY2)) return false;
  if (y1 < s->clipY1) x1 = Cut(y1, x1, y2, x2, s->clipY1), y1 = s->clipY1;
  if (y2 < s->clipY1) x2 = Cut(y2, x2, y1, x1, s->clipY1), y2 = s->clipY1;
  if (y1 > s->clipY2) x1 = Cut(y1, x1, y2, x2, s->clipY2), y1 = s->clipY2;
  if (y2 > s->clipY2) x2 = Cut(y2, x2, y1, x1, s->clipY2), y2 = s->clipY2;
  return true;
}

// Plain stores the colour and, with a depth plane, the depth; Blend averages with the frame and
// leaves the depth alone.
enum class Ink { Plain, Blend };

// Steps along the major axis from one end to the other inclusive, the minor
// coordinate and the depth in 16.16 starting at a half; each pixel on the
// surface is set or blended.
void StepLine(const VirtualScreen* s, int32_t x1, int32_t y1, int32_t d1, int32_t x2, int32_t y2, int32_t d2,
              uint32_t colour, Ink ink) {
  // A line of a single point draws nothing, even when clipping shrank it to one; going on would
  // divide by a zero major length.
  if (x1 == x2 && y1 == y2) return;
  const int64_t dx = int64_t{x2} - x1, dy = int64_t{y2} - y1;
  // Exact diagonals count as y-major. Stepping the longer axis leaves no gaps in the line.
  const bool xMajor = std::llabs(dy) < std::llabs(dx);
  // Walk from the left (x-major) or upper (y-major) end.
  if (xMajor ? x2 < x1 : y2 < y1) {
    // The depths are swapped with their ends so the gradient keeps its direction in space.
    std::swap(x1, x2), std::swap(y1, y2), std::swap(d1, d2);
  }
  const int64_t major = xMajor ? int64_t{x2} - x1 : int64_t{y2} - y1;
  // Example: (0, 0) to (4, 2) has major 4 and a step of 0x8000. Starting at one half, y comes out
  // as 0, 1, 1, 2, 2.
  const int64_t minorStep = ((xMajor ? int64_t{y2} - y1 : int64_t{x2} - x1) * 65536) / major;
  const int64_t depthStep = ((int64_t{d2} - d1) * 65536) / major;
  // Only the steps whose major coordinate lies on the surface can set a
  // pixel; a far-off end is not walked out step by step.
  const int64_t start = xMajor ? x1 : y1, size = xMajor ? s->width : s->height;
  // Example: a start of -5 with length 700 on a 640-wide surface walks steps 5 to 644, which are
  // columns 0 to 639.
  const int64_t first = std::max<int64_t>(0, -start), last = std::min<int64_t>(major, size - 1 - start);
  // Skipped steps are added in one go, so the visible part has the same pixels as a full walk
  // would give.
  int64_t minor = int64_t{xMajor ? y1 : x1} * 65536 + 0x8000 + first * minorStep;
  int64_t depth = int64_t{d1} * 65536 + 0x8000 + first * depthStep;
  for (int64_t i = first; i <= last; ++i) {
    const int64_t px = xMajor ? x1 + i : minor >> 16;
    const int64_t py = xMajor ? minor >> 16 : y1 + i;
    // The loop limits cover only the major axis; the minor coordinate can still leave the surface
    // when the clip rectangle is larger than it.
    if (px >= 0 && py >= 0 && px < s->width && py < s->height) {
      uint32_t& p = s->colourRows[py][px];
      if (ink == Ink::Plain) {
        p = colour;
        if (s->depth) s->depthRows[py][px] = static_cast<uint32_t>(depth >> 16) & 0xFFFF;
      } else {
        // Each byte is halved before adding, so no sum carries into its neighbour; the masks drop
        // the bit shifted in from the byte above. Two bytes of 255 give 254.
        p = ((colour >> 1) & 0x7F7F7F7F) + ((p >> 1) & 0x7F7F7F7F);
      }
    }
    minor += minorStep;
    depth += depthStep;
  }
}

// Takes 64-bit coordinates so that a centre plus a radius cannot wrap before the tests.
void SetPixel(const VirtualScreen* s, int64_t x, int64_t y, uint32_t colour) {
  if (x < s->clipX1 || x > s->clipX2 || y < s->clipY1 || y > s->clipY2 || x < 0 || y < 0 || x >= s->width ||
      y >= s->height)
    return;
  s->colourRows[y][x] = colour;
}

// Fills xa to xb inclusive after limiting both to the clip rectangle and the surface; if they
// cross, the loop does not run.
void Span(const VirtualScreen* s, int64_t y, int64_t xa, int64_t xb, uint32_t colour) {
  if (y < s->clipY1 || y > s->clipY2 || y < 0 || y >= s->height) return;
  xa = std::max<int64_t>({xa, s->clipX1, 0});
  xb = std::min<int64_t>({xb, s->clipX2, s->width - 1});
  for (int64_t x = xa; x <= xb; ++x) s->colourRows[y][x] = colour;
}

// Sums the four bytes separately so one channel cannot spill into the next: 200 + 100 gives 255.
uint32_t AddSaturated(uint32_t a, uint32_t b) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8)
    out |= std::min<uint32_t>(((a >> shift) & 0xFF) + ((b >> shift) & 0xFF), 255) << shift;
  return out;
}

// Copies through memcpy because p can have any alignment. FirstSetByte takes the lowest byte as
// the first in memory, which holds on a little-endian machine.
uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The index of the lowest nonzero byte of a word read little end first
// (the word is not zero).
size_t FirstSetByte(uint64_t word) { return static_cast<size_t>(std::countr_zero(word)) / 8; }

// Multiplying a byte by this constant repeats it in all eight positions, as the run search does.
constexpr uint64_t kLowBits = 0x0101010101010101u;
constexpr uint64_t kHighBits = 0x8080808080808080u;

}  // namespace

// Alternates between copying stretches without equal neighbours and coding one run. Bytes 5 5 5 9
// become C3 05 09. Some steps write more than they keep, so the 2n bytes of room are needed even
// when the result is short.
size_t vscreen_CodeScanLine(const uint8_t* in, size_t n, uint8_t* out) {
  uint8_t* o = out;
  const uint8_t* const end = in + n;
  const uint8_t* p = in;
  while (p < end) {
    // Eight bytes at a time while nine can be read: the bytes before the
    // first one equal to its neighbour are single bytes; those below 192
    // are copied as they are, the others get their count byte.
    while (end - p >= 9) {
      // The second load reaches p[8], which is why nine readable bytes are required. Comparing the
      // two words tests each byte against its successor.
      const uint64_t here = Load64(p), next = Load64(p + 1);
      // Equal neighbours: zero bytes of the difference. A byte above a true
      // zero may be marked falsely, but only the lowest mark is used.
      const uint64_t same = next ^ here;
      const uint64_t equal = (same - kLowBits) & ~same & kHighBits;
      // The bytes before the first equal pair (all eight without one).
      const uint64_t before = equal ? (equal & (0 - equal)) - 1 : ~uint64_t{0};
      // Bytes 1 2 7 7 give 2: the first two differ from their successors, and the pair of sevens
      // is left for the run code.
      const size_t singles = equal ? FirstSetByte(equal) : 8;
      // 192 and above: bits 7 and 6 both set.
      if (!(here & (here << 1) & kHighBits & before)) {
        // All eight bytes are copied but only the singles are kept; later output overwrites the
        // rest.
        std::memcpy(o, p, 8);
        o += singles;
      } else {
        for (size_t i = 0; i < singles; ++i) {
          const uint8_t b = p[i];
          const bool counted = b >= 0xC0;
          o[0] = counted ? uint8_t{0xC1} : b;
          o[1] = b;
          o += counted ? 2 : 1;
        }
      }
      p += singles;
      // The next byte starts a run. Without this exit, a pair at the very start would advance p by
      // nothing and loop forever.
      if (equal) break;
    }
    if (p >= end) break;
    // One run of at most 63 equal bytes (or one byte of 192 and above),
    // compared eight bytes at a time against the byte repeated.
    const uint8_t b = *p;
    const uint8_t* q = p + 1;
    // The count shares its byte with the two marker bits, so 63 is the largest run (0xC0 + 63 =
    // 0xFF). Sixty-four equal bytes take a run of 63 and then one more byte.
    const uint8_t* const limit = end - p > 63 ? p + 63 : end;
    const uint64_t repeated = b * kLowBits;
    for (;;) {
      if (limit - q < 8) {
        while (q < limit && *q == b) ++q;
        break;
      }
      const uint64_t differ = Load64(q) ^ repeated;
      if (differ) {
        // The position of the first differing byte is also the number of further equal bytes.
        q += FirstSetByte(differ);
        break;
      }
      q += 8;
    }
    const auto run = static_cast<uint8_t>(q - p);
    // Written without a branch on the byte's value: picture bytes above
    // 191 come at random and would defeat the predictor.
    const bool alone = run == 1 && b < 0xC0;
    // A lone 5 stays 05, while a lone C8 becomes C1 C8, since a reader would take a bare C8 for a
    // count. The second byte is always written but kept only when counted.
    o[0] = alone ? b : static_cast<uint8_t>(0xC0 + run);
    o[1] = b;
    o += alone ? 1 : 2;
    p = q;
  }
  return static_cast<size_t>(o - out);
}

namespace {

// Stores the low byte first and drops anything above 16 bits.
void PutU16(uint8_t* at, int v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

// A zero pitch is filled in within the caller's frame. Null is returned both for a refused frame
// and for one without a depth plane, so s->colour tells them apart. The clip rectangle is not
// touched.
uint32_t* vscreen_Attach(VirtualScreen* s, VScreenFrame* frame) {
  if (frame->pitch == 0) frame->pitch = frame->width * 4;
  if (!frame->colour || frame->width <= 0 || frame->height <= 0 || frame->width > kVScreenMaxWidth ||
      frame->height > kVScreenRows || frame->pitch < frame->width * 4) {
    // Refused: no surface is left to draw on.
    s->colour = nullptr;
    s->depth = nullptr;
    s->width = s->height = s->pitch = 0;
    // Old row pointers are cleared too, so none still points into a frame that may be gone.
    std::fill(std::begin(s->colourRows), std::end(s->colourRows), nullptr);
    std::fill(std::begin(s->depthRows), std::end(s->depthRows), nullptr);
    return nullptr;
  }
  // The screen's own fields record what is bound, so they must be initialised before the first
  // attach.
  if (frame->width != s->width || frame->height != s->height || frame->pitch != s->pitch ||
      frame->colour != s->colour || frame->depth != s->depth) {
    // Depth rows share the colour pitch, rounded down to whole 4-byte cells: 2563 becomes 2560.
    const int32_t depthPitch = frame->pitch & ~3;
    for (int i = 0; i < kVScreenRows; ++i) {
      const bool on = i < frame->height;
      s->colourRows[i] = on ? reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(frame->colour) +
                                                          static_cast<size_t>(i) * frame->pitch)
                            : nullptr;
      s->depthRows[i] = on && frame->depth ? reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(frame->depth) +
                                                                         static_cast<size_t>(i) * depthPitch)
                                           : nullptr;
    }
    s->colour = frame->colour;
    s->depth = frame->depth;
    s->width = frame->width;
    s->height = frame->height;
    s->pitch = frame->pitch;
  }
  return s->depth;
}

void vscreen_ResetClip(VirtualScreen* s) { vscreen_SetClip(s, 0, 0, kVirtualWidth - 1, kVirtualHeight - 1); }

// The values are stored as given. They may exceed the surface or be inverted; the drawing code
// deals with both.
void vscreen_SetClip(VirtualScreen* s, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  s->clipX1 = x1;
  s->clipY1 = y1;
  s->clipX2 = x2;
  s->clipY2 = y2;
}

// The product is formed in 64 bits and the quotient drops its fraction. On a 640 x 480 surface,
// (512, 384) becomes (320, 240).
void vscreen_VirtualToSurface(const VirtualScreen* s, int32_t* x, int32_t* y) {
  *x = static_cast<int32_t>(int64_t{s->width} * *x / kVirtualWidth);
  *y = static_cast<int32_t>(int64_t{s->height} * *y / kVirtualHeight);
}

void vscreen_SurfaceToVirtual(const VirtualScreen* s, int32_t* x, int32_t* y) {
  // With no surface the division would be by zero, so the coordinates stay as they were.
  if (s->width <= 0 || s->height <= 0) return;
  *x = static_cast<int32_t>(int64_t{*x} * kVirtualWidth / s->width);
  *y = static_cast<int32_t>(int64_t{*y} * kVirtualHeight / s->height);
}

// Only the anchor point is scaled; the font and clip rectangle are passed on unchanged.
void vscreen_DrawText(const VirtualScreen* s, int32_t x, int32_t y, int32_t depth, const char* text,
                      const BitmapFont* font, uint32_t colour, int32_t alignment) {
  vscreen_VirtualToSurface(s, &x, &y);
  vscreen_DrawTextAt(s, x, y, depth, text, font, colour, alignment);
}

void vscreen_DrawTextAt(const VirtualScreen* s, int32_t x, int32_t y, int32_t depth, const char* text,
                        const BitmapFont* font, uint32_t colour, int32_t alignment) {
  if (!s->colour) return;
  const int32_t clip[4] = {s->clipX1, s->clipY1, s->clipX2, s->clipY2};
  // Null tells the font code that there are no depth rows, instead of handing it a table of null
  // pointers.
  uint32_t* const* depthRows = s->depth ? s->depthRows : nullptr;
  const uint32_t second = static_cast<uint32_t>(depth) & 0xFFFF;
  switch (alignment) {
    case kVScreenAlignLeft:
      font_DrawText(font, x, y, second, text, s->colourRows, depthRows, clip, colour, s->width, s->height);
      break;
    case kVScreenAlignRight:
      font_DrawTextRight(font, x, y, second, text, s->colourRows, depthRows, clip, colour, s->width, s->height);
      break;
    case kVScreenAlignCentre:
      font_DrawTextCentred(font, x, y, second, text, s->colourRows, depthRows, clip, colour, s->width,
                           s->height);
      break;
    // An unknown alignment draws nothing.
    default:
      break;
  }
}

void vscreen_DrawLine(const VirtualScreen* s, int32_t x1, int32_t y1, int32_t d1, int32_t x2, int32_t y2,
                      int32_t d2, uint32_t colour) {
  if (!s->colour || !ClipLine(s, x1, y1, x2, y2)) return;
  StepLine(s, x1, y1, d1, x2, y2, d2, colour, Ink::Plain);
}

void vscreen_DrawLineVirtual(const VirtualScreen* s, int32_t x1, int32_t y1, int32_t d1, int32_t x2, int32_t y2,
                             int32_t d2, uint32_t colour) {
  // Clipping must come before scaling, because here the clip rectangle is read in virtual units.
  // Column 1023 then lands on column 639 of a 640-wide surface.
  if (!s->colour || !ClipLine(s, x1, y1, x2, y2)) return;
  vscreen_VirtualToSurface(s, &x1, &y1);
  vscreen_VirtualToSurface(s, &x2, &y2);
  StepLine(s, x1, y1, d1, x2, y2, d2, colour, Ink::Plain);
}

void vscreen_BlendLine(const VirtualScreen* s, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
  if (!s->colour || !ClipLine(s, x1, y1, x2, y2)) return;
  StepLine(s, x1, y1, 0, x2, y2, 0, colour, Ink::Blend);
}

void vscreen_DrawCircle(const VirtualScreen* s, const VScreenCircle* c) {
  const int32_t r = c->radius;
  if (!s->colour || r < 0) return;
  const int64_t x = c->x, y = c->y;
  // Rejects a circle whose bounding square misses the clip rectangle, which saves walking a large
  // radius for nothing.
  if (x + r < s->clipX1 || x - r > s->clipX2 || y + r < s->clipY1 || y - r > s->clipY2) return;
  // Midpoint circle: i across, j the radius stepping down.
  int64_t i = 0, j = r, decision = 1 - int64_t{r};
  // Only one eighth of the circle is walked; the rest comes from mirroring. Radius 3 visits (0,
  // 3), (1, 3) and (2, 2), then stops as i passes j.
  while (i <= j) {
    if (c->fill) {
      Span(s, y + j, x - i, x + i, c->fill);
      Span(s, y - j, x - i, x + i, c->fill);
      Span(s, y + i, x - j, x + j, c->fill);
      Span(s, y - i, x - j, x + j, c->fill);
    }
    if (c->outline) {
      const int64_t points[8][2] = {{x + i, y + j}, {x - i, y + j}, {x + i, y - j}, {x - i, y - j},
                                    {x + j, y + i}, {x - j, y + i}, {x + j, y - i}, {x - j, y - i}};
      for (const auto& p : points) SetPixel(s, p[0], p[1], c->outline);
    }
    // A negative value means the midpoint between the two candidate pixels is inside the circle,
    // so j stays; otherwise j steps down by one.
    if (decision < 0) {
      decision += 2 * i + 3;
    } else {
      decision += 2 * i + 5 - 2 * j;
      --j;
    }
    ++i;
  }
}

// Each side ends where the next begins. Sides of zero length draw nothing, so a rectangle of one
// point leaves no mark.
void vscreen_DrawRect(const VirtualScreen* s, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t depth,
                      uint32_t colour) {
  vscreen_DrawLine(s, x1, y1, depth, x2, y1, depth, colour);
  vscreen_DrawLine(s, x2, y1, depth, x2, y2, depth, colour);
  vscreen_DrawLine(s, x2, y2, depth, x1, y2, depth, colour);
  vscreen_DrawLine(s, x1, y2, depth, x1, y1, depth, colour);
}

void vscreen_DrawBox(const VirtualScreen* s, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t depth,
                     uint32_t outline, uint32_t fill) {
  // Rows outside the clip rectangle draw nothing, so they are not walked.
  const int64_t top = std::max<int64_t>(int64_t{y1} + 1, s->clipY1);
  // The fill covers the rows strictly between y1 and y2; if y2 is not at least y1 + 2 there are
  // none.
  const int64_t bottom = std::min<int64_t>(int64_t{y2} - 1, s->clipY2);
  for (int64_t y = top; y <= bottom; ++y)
    vscreen_DrawLine(s, x1, static_cast<int32_t>(y), depth, x2, static_cast<int32_t>(y), depth, fill);
  // Drawn last because the fill rows run from x1 to x2 and cover the side columns.
  vscreen_DrawRect(s, x1, y1, x2, y2, depth, outline);
}

// n is the distance from the centre to each corner; zero draws nothing.
void vscreen_DrawDiamond(const VirtualScreen* s, int32_t x, int32_t y, int32_t depth, int32_t n, uint32_t colour) {
  vscreen_DrawLine(s, x - n, y, depth, x, y + n, depth, colour);
  vscreen_DrawLine(s, x, y + n, depth, x + n, y, depth, colour);
  vscreen_DrawLine(s, x + n, y, depth, x, y - n, depth, colour);
  vscreen_DrawLine(s, x, y - n, depth, x - n, y, depth, colour);
}

// The triangle points right: its tip is at (x + n, y) and its upright side at x - n.
void vscreen_DrawTriangle(const VirtualScreen* s, int32_t x, int32_t y, int32_t depth, int32_t n,
                          uint32_t colour) {
  vscreen_DrawLine(s, x - n, y - n, depth, x + n, y, depth, colour);
  vscreen_DrawLine(s, x + n, y, depth, x - n, y + n, depth, colour);
  vscreen_DrawLine(s, x - n, y + n, depth, x - n, y - n, depth, colour);
}

// Each arm reaches n pixels either way, so n = 3 gives strokes 7 pixels long.
void vscreen_DrawPlus(const VirtualScreen* s, int32_t x, int32_t y, int32_t depth, int32_t n, uint32_t colour) {
  vscreen_DrawLine(s, x - n, y, depth, x + n, y, depth, colour);
  vscreen_DrawLine(s, x, y + n, depth, x, y - n, depth, colour);
}

void vscreen_DrawCross(const VirtualScreen* s, int32_t x, int32_t y, int32_t depth, int32_t n, uint32_t colour) {
  vscreen_DrawLine(s, x - n, y - n, depth, x + n, y + n, depth, colour);
  vscreen_DrawLine(s, x - n, y + n, depth, x + n, y - n, depth, colour);
}

// Limits itself to the surface only and ignores the clip rectangle. Picture rows are packed at
// width bytes each, and the palette needs an entry for every index the picture uses.
void vscreen_AddSprite(const VirtualScreen* s, int32_t x, int32_t y, const uint8_t* pixels, int32_t width,
                       int32_t rows, const uint32_t* palette) {
  if (!s->colour || !pixels || !palette || width <= 0 || rows <= 0) return;
  // The part hanging off the left or top is skipped: x = -3 with width 10 starts at column 3.
  const int64_t colFirst = std::max<int64_t>(0, -int64_t{x});
  const int64_t colEnd = std::min<int64_t>(width, int64_t{s->width} - x);
  const int64_t rowFirst = std::max<int64_t>(0, -int64_t{y});
  const int64_t rowEnd = std::min<int64_t>(rows, int64_t{s->height} - y);
  for (int64_t r = rowFirst; r < rowEnd; ++r) {
    const uint8_t* src = pixels + r * width;
    // Offset by x so that picture column c lands at dst[c]; for a negative x only columns from
    // colFirst on are valid.
    uint32_t* dst = s->colourRows[y + r] + x;
    for (int64_t c = colFirst; c < colEnd; ++c) dst[c] = AddSaturated(dst[c], palette[src[c]]);
  }
}

void vscreen_WriteScreenshot(const VirtualScreen* s) {
  if (!s->colour) return;
  char name[16];
  int n = 0;
  for (; n <= 9998; ++n) {
    std::snprintf(name, sizeof name, "SS%04d.pcx", n);
    if (!file_ExistsOnDisk(name)) break;
  }
  // n reaches 9999 only when every name was taken.
  if (n > 9998 || file_Create(name) < 0) return;

  const int32_t w = s->width, h = s->height;
  // PCX wants an even number of bytes per plane line: 641 pixels take 642.
  const int32_t bytesPerLine = (w + 1) & ~1;
  uint8_t header[128] = {};
  // PCX header: the format mark, version 5, run-length coding and 8 bits per plane. Further on
  // come the inclusive window corner, the resolution and the three planes.
  header[0] = 10;
  header[1] = 5;
  header[2] = 1;
  header[3] = 8;
  PutU16(header + 8, w - 1);
  PutU16(header + 10, h - 1);
  PutU16(header + 12, 75);
  PutU16(header + 14, 75);
  header[65] = 3;
  PutU16(header + 66, bytesPerLine);
  PutU16(header + 68, 1);
  if (file_WriteDisk(header, sizeof header) != static_cast<int32_t>(sizeof header)) {
    file_CloseDisk();
    return;
  }
  // One scan line (three planes), then coded lines gathered for the file
  // (a coded line is at most twice as long as the line).
  const size_t line = 3 * static_cast<size_t>(bytesPerLine);
  // Room for at least two worst-case lines, so after a flush the next coded line always fits.
  const size_t gather = std::max<size_t>(2 * line, 64 * 1024);
  // One block holds both areas: the raw line first, then the coded bytes. Every exit after this
  // point must free it.
  auto* buffer = static_cast<uint8_t*>(mem_GetTempMem(line + gather));
  if (!buffer) {
    file_CloseDisk();
    return;
  }
  uint8_t* const coded = buffer + line;
  size_t pending = 0;
  bool ok = true;
  // Once a write falls short, ok stays false, no more is written, and the row loop ends.
  auto flush = [&] {
    ok = ok && file_WriteDisk(coded, static_cast<int32_t>(pending)) == static_cast<int32_t>(pending);
    pending = 0;
  };
  for (int32_t y = 0; y < h && ok; ++y) {
    const uint32_t* row = s->colourRows[y];
    uint8_t* red = buffer;
    uint8_t* green = buffer + bytesPerLine;
    uint8_t* blue = buffer + 2 * bytesPerLine;
    for (int32_t x = 0; x < w; ++x) {
      red[x] = static_cast<uint8_t>(row[x] >> 16);
      green[x] = static_cast<uint8_t>(row[x] >> 8);
      blue[x] = static_cast<uint8_t>(row[x]);
    }
    // The padding byte of an odd width is set because the temporary buffer has not been cleared.
    if (bytesPerLine != w) red[w] = green[w] = blue[w] = 0;
    // Flushes before coding, since vscreen_CodeScanLine has no bound check and may need the full 2
    // * line bytes.
    if (gather - pending < 2 * line) flush();
    pending += vscreen_CodeScanLine(buffer, line, coded + pending);
  }
  // Writes the lines still gathered after the last row.
  if (pending) flush();
  mem_FreeTempMem(buffer);
  file_CloseDisk();
}

// Gives the shared rectangle itself, so changes through the reference take effect for everyone.
DirtyRect& dirty_Get() { return g_dirty; }

void dirty_Reset() { g_dirty = {320, 320, 200, 200}; }

// Corners may come in any order, and the rectangle only grows until dirty_Reset. After a reset,
// adding (400, 250) and (100, 50) gives x 100..400 and y 50..250; a small rectangle elsewhere
// still keeps the starting point (320, 200) inside.
void dirty_AddRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  g_dirty.minX = std::min({g_dirty.minX, x1, x2});
  g_dirty.maxX = std::max({g_dirty.maxX, x1, x2});
  g_dirty.minY = std::min({g_dirty.minY, y1, y2});
  g_dirty.maxY = std::max({g_dirty.maxY, y1, y2});
}

}  // namespace ks2
