// The triangle rasteriser: every polygon of the 3D view goes through
// `rast_DrawPoly`. In the software display it scan-converts the triangle
// into the view's colour and depth planes with one of a family of span
// routines chosen by the polygon flags (very small triangles become points,
// a flag makes a line); in the hardware display it turns the vertices into
// the hardware library's form, splits near triangles for perspective and
// hands them to the library's descriptor. The span routines also serve the
// scan converter of the mesh pipeline, which makes spans of the same form.
//
// Pixels are 0x00RRGGBB; the depth plane holds one unsigned 32-bit depth a
// pixel (the view's 16.16 depth; larger is farther).
#pragma once

#include <cstdint>

#include "shooter/render/model3di.h"
#include "shooter/render/view.h"
#include "shooter/system/rastmill.h"

namespace ks2 {

// Polygon flags.
inline constexpr int32_t kPolySmooth = 0x01;       // interpolated light (textured family 0x41)
inline constexpr int32_t kPolyAlpha = 0x08;        // blend with the polygon alpha
inline constexpr int32_t kPolyAlphaMap = 0x10;     // alpha map (0x20), per-texel alpha (0x40), points 127
inline constexpr int32_t kPolyUntextured = 0x20;
inline constexpr int32_t kPolyTextured = 0x40;
inline constexpr int32_t kPolyCached = 0x80;       // with 0x40: the cached shaded palette
inline constexpr int32_t kPolyLine = 0x200;        // vertex 0 to vertex 1 as a line
inline constexpr int32_t kPolyAdditive = 0x800;

// One projected vertex of the mesh pipeline (nine words).
struct PolyVertex {
  int32_t x, y;    // screen, 16.16 pixels
  int32_t depth;   // 16.16, larger is farther
  int32_t u, v;    // 16.16; 1.0 = the texture's side (texels after rast_DrawPoly)
  int32_t column;  // x >> 16, filled by rast_DrawPoly
  int32_t row;     // y >> 16, filled by rast_DrawPoly
  int32_t light;   // 8.8: bits 8..15 the intensity the software spans use
  int32_t last;    // bits 8..15 go to the hardware colour word's low byte
};

// What a span family's set-up routine gets once a polygon.
struct SpanSetup {
  uint32_t colour;       // 0x00RRGGBB
  int32_t light;         // flat light: vertex 0's light word
  int32_t alpha;         // 0..255
  int16_t widthMask, heightMask;  // carried for the scan converter
  int32_t log2Width, log2Height;
  uint32_t* depthBase;
  uint32_t* colourBase;
  const uint8_t* pixels;
  const uint8_t* alphaMap;
  const uint32_t* palette;
};

// One horizontal run of pixels; every value steps once a pixel.
struct Span {
  int32_t pixel;   // column + row x pitch in pixels, from the plane bases
  int32_t count;
  int32_t u, v;    // texels, 16.16
  int32_t depth;   // compared unsigned with the depth plane
  int32_t light;   // 8.8
  int32_t du, dv, ddepth, dlight;
};

// The set-up of a polygon's spans: colour and alpha resolved from the
// colour argument as rast_DrawPoly resolves them (a top byte adds kPolyAlpha
// to *flags), the material's texture, and the planes of the frame that
// rast_BeginFrame began.
SpanSetup rast_PolygonSetup(int32_t* flags, const Material* material, uint32_t colourArg, int32_t light);

using SpanSetupRoutine = void (*)(const SpanSetup& setup);
using SpanRoutine = void (*)(const Span& span);

// Fills the two 256-entry tables (start-up and after a display reset).
void rast_InitSpans();
// The routine pair of a polygon's flags: the additive pair under 0x800
// (textured with 0x40), else the table pair of the low byte.
void rast_SelectSpanRoutines(int32_t flags, SpanSetupRoutine* setup, SpanRoutine* span);

// Draws `count` spans of the family whose set-up ran last, no two of them
// on the same pixel, as `span` on each in turn would (the textured
// family's in one loop, in an order of its own, its shaded palette built
// whole once enough pixels use it).
void rast_DrawSpans(SpanRoutine span, const Span* spans, int32_t count);

// The shaded palettes kept from polygon to polygon are built again on
// their next use (every frame starts so: palettes may have been corrected
// in place between frames).
void rast_ForgetShadedPalettes();

// The frame's counters, cleared by rast_BeginFrame; the cached-palette
// rebuilds are counted for the whole run.
struct RastCounters {
  int32_t triangles;
  int32_t spans;
  int32_t cachedRebuilds;
};
extern RastCounters rast_Counters;

// Debug flag: after each software triangle the first and last pixel of
// every span become 0xFFFFFFFF.
inline constexpr int32_t kRastShowEdges = 0x1;

void rast_BeginFrame(const ViewRecord* view, int32_t scale, int32_t debugFlags, int32_t a, int32_t b);
// While set, rast_DrawPoly takes the hardware path.
void rast_SetHardwarePass(int32_t flag);
// 1 when the triangle lies wholly outside the clip rectangle, else 0. The
// vertices' u, v, column and row are changed in place (software path).
int rast_DrawPoly(int32_t flags, PolyVertex* vertices, const Material* material, uint32_t colourArg);

// The pieces of the software path.
struct RastClass {
  int32_t clipFlags;  // 1 left, 2 right, 4 top, 8 bottom edge of the clip rectangle touched
  int32_t size;       // the larger of column span + 1 and row span + 1
};
inline constexpr int32_t kClipEdgeLeft = 1, kClipEdgeRight = 2, kClipEdgeTop = 4, kClipEdgeBottom = 8;
// 1 when the bounding box misses the clip rectangle.
int rast_Classify(const PolyVertex* vertices, RastClass* out);
void rast_DrawTriangle(int32_t flags, PolyVertex* vertices, const Material* material, uint32_t colourArg);
void rast_DrawLine(const PolyVertex& a, const PolyVertex& b, const Material* material, uint32_t colourArg);
// One point: drawn where the depth plane's value is at least `depth`.
void rast_DrawPoint(int32_t column, int32_t row, uint32_t depth, uint32_t colour, int32_t alpha);

// The per-channel arithmetic of the span routines, kept bit-exact with
// the 16-bit multiplies they were made for: operands (x x 257) >> 4,
// the high word of the product.
inline constexpr int32_t rast_Operand(int32_t byte) { return (byte * 257) >> 4; }
// c x L.
inline constexpr int32_t rast_Light(int32_t c, int32_t lightOperand) {
  return (rast_Operand(c) * lightOperand) >> 16;
}
// d moved towards c by weight a (0..255).
inline constexpr int32_t rast_Blend(int32_t c, int32_t d, int32_t a) {
  return d + ((((c - d) * 16) * rast_Operand(a)) >> 16);
}
// The point blend: c weighted by a plus d by 255 - a, clamped to 0..255.
inline constexpr int32_t rast_BlendPixelChannel(int32_t c, int32_t d, int32_t a) {
  const int32_t v = ((rast_Operand(c) * rast_Operand(a)) >> 16) + ((rast_Operand(d) * rast_Operand(255 - a)) >> 16);
  return v < 0 ? 0 : v > 255 ? 255 : v;
}
uint32_t rast_BlendPixel(uint32_t colour, uint32_t destination, int32_t alpha);

// The hardware path. What every triangle of one polygon hands the library
// besides its vertices: the material (its flags, texture and palette), the
// colour in 0x00BBGGRR order and the alpha in the top byte.
struct HardwarePoly {
  const Material* material;
  uint32_t colour;
  uint32_t alpha;
};
// Splits a near triangle into four with perspective-correct midpoints
// while its depths differ enough and levels remain, else draws it.
void rast_SubdivideHardware(RastmillVertex* a, RastmillVertex* b, RastmillVertex* c, int32_t levels,
                            const HardwarePoly& poly);
// The hardware form of one vertex.
RastmillVertex rast_HardwareVertex(const PolyVertex& v);

}  // namespace ks2
