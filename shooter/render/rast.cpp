// rast_DrawPoly and what it draws with: classification, points, triangles
// walked row by row into spans, lines, and the hardware path that hands
// triangles to the hardware rasteriser library.
//
// Pixel centres: a triangle covers the rows whose centre (row + 0.5) lies
// below its top vertex and at or above its bottom vertex, and in each row
// the columns whose centre lies right of the left edge and at or left of
// the right edge. Every edge is evaluated at a row from its own two end
// points alone (32 fraction bits), so two triangles sharing an edge agree
// on it to the bit: together they cover each pixel once.
#include "shooter/render/rast.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace ks2 {

namespace {

struct Target {
  const ViewRecord* view = nullptr;
  uint32_t* colours = nullptr;
  uint32_t* depth = nullptr;
  int32_t pitch = 0;
  // The clip rectangle, inclusive, kept inside the surface.
  int32_t left = 0, top = 0, right = -1, bottom = -1;
  int32_t scale = 0x10000, debugFlags = 0, a = 0, b = 0;
};
Target g_target;
int32_t g_hardwarePass = 0;

// The spans of the triangle being drawn: at most one a row.
std::array<Span, kViewMaxRows> g_spanBuffer{};

const Material& OrDefault(const Material* m) {
  static const Material kNone{};
  return m ? *m : kNone;
}

// Colour and alpha of a polygon from its colour argument: low 24 bits in
// place of the material colour, a top byte in place of the material alpha
// (which also adds flag 0x08).
struct Paint {
  uint32_t colour;
  int32_t alpha;
  int32_t flags;
};
Paint Resolve(int32_t flags, const Material& m, uint32_t colourArg) {
  Paint p{(colourArg & 0xFFFFFF) ? colourArg & 0xFFFFFF : m.meanColour & 0xFFFFFF, 255, flags};
  if (colourArg >> 24) {
    p.alpha = int32_t(colourArg >> 24);
    p.flags |= kPolyAlpha;
  } else if (flags & kPolyAlpha) {
    p.alpha = m.alpha;
  } else if (flags & kPolyAlphaMap) {
    p.alpha = 127;
  }
  return p;
}

bool Inside(int32_t column, int32_t row) {
  return column >= g_target.left && column <= g_target.right && row >= g_target.top && row <= g_target.bottom;
}

// An edge from its upper end point a to its lower end point b, giving x
// (32 fraction bits) at the centre of each row it covers.
struct Edge {
  int64_t firstRow = 0, endRow = 0;  // rows [first, end)
  int64_t x0 = 0;                    // at the first row's centre
  int64_t step = 0;                  // a row
  bool exact = false;                // worked out row by row (too short or too flat to step)
  int64_t ax = 0, ay = 0, dx = 0, dy = 0;

  int64_t At(int64_t row) const {
    if (!exact) return x0 + (row - firstRow) * step;
    const int64_t t = (row << 16) + 0x8000 - ay;  // 16.16 below a, within (0, dy]
    return (ax << 16) + int64_t((__int128{t} * dx << 16) / dy);
  }
};

constexpr int64_t kMinEdgeHeight = 64;   // 1/1024 pixel
constexpr int64_t kMaxEdgeSlope = 0x200000;  // 2048 pixels a row, with 10 fraction bits

// False when the edge is too flat to step (more than 2048 pixels a row).
// An edge under 1/1024 pixel high is not stepped either; the row it may
// still cross is worked out exactly.
bool SetupEdge(const PolyVertex& a, const PolyVertex& b, Edge* e) {
  e->ax = a.x;
  e->ay = a.y;
  e->dx = int64_t{b.x} - a.x;
  e->dy = int64_t{b.y} - a.y;
  e->firstRow = (int64_t{a.y} + 0x8000) >> 16;
  e->endRow = (int64_t{b.y} + 0x8000) >> 16;
  if (e->dy < kMinEdgeHeight) {
    e->exact = true;
    return true;
  }
  const int64_t slope = ((e->dx << 4) & ~int64_t{0x3FF}) / (e->dy >> 6);
  if (slope > kMaxEdgeSlope || slope < -kMaxEdgeSlope) {
    e->exact = true;
    return false;
  }
  e->step = int64_t((__int128{e->dx} << 32) / e->dy);
  const int64_t prestep = (e->firstRow << 16) + 0x8000 - a.y;  // (0, 0x10000]
  e->x0 = (int64_t{a.x} << 16) + ((prestep * e->step) >> 16);
  return true;
}

// The plane of one attribute over the screen, per pixel and per row.
struct Gradient {
  double dx = 0, dy = 0;
};

// The doubled area of the vertex differences (8 fraction bits) and its
// reciprocal 2^32 / A; a near-zero area takes 2^30 with the opposite sign.
struct Plane {
  double dx1, dy1, dx2, dy2, reciprocal;
};
Plane SetupGradients(const PolyVertex* v) {
  const int64_t dx1 = (int64_t{v[1].x} - v[0].x) >> 8, dy1 = (int64_t{v[1].y} - v[0].y) >> 8;
  const int64_t dx2 = (int64_t{v[2].x} - v[0].x) >> 8, dy2 = (int64_t{v[2].y} - v[0].y) >> 8;
  const int64_t area = dx1 * dy2 - dy1 * dx2;
  const double reciprocal = (area > 2 || area < -2) ? 4294967296.0 / double(area)
                            : area > 0              ? -1073741824.0
                                                    : 1073741824.0;
  return {double(dx1), double(dy1), double(dx2), double(dy2), reciprocal};
}
Gradient AttributeGradient(const Plane& p, int32_t q0, int32_t q1, int32_t q2) {
  const double dq1 = double(int64_t{q1} - q0), dq2 = double(int64_t{q2} - q0);
  constexpr double kScale = 1.0 / 16777216.0;  // 2^-24
  return {(dq1 * p.dy2 - dq2 * p.dy1) * p.reciprocal * kScale, (dq2 * p.dx1 - dq1 * p.dx2) * p.reciprocal * kScale};
}

int32_t PerPixel(double g) {
  return int32_t(std::clamp(std::nearbyint(g), -2147483648.0, 2147483647.0));
}
// A value at a point, wrapping like the 32-bit stepping (u, v, light).
int32_t Wrapped(double value) {
  const double held = std::clamp(value, -4.6e18, 4.6e18);
  return int32_t(uint32_t(uint64_t(int64_t(held))));
}
// A depth at a point, held to the unsigned range.
int32_t Depth(double value) {
  return int32_t(uint32_t(std::clamp(value, 0.0, 4294967295.0)));
}

}  // namespace

uint32_t rast_BlendPixel(uint32_t colour, uint32_t destination, int32_t alpha) {
  const auto channel = [&](int shift) {
    return uint32_t(rast_BlendPixelChannel(int32_t((colour >> shift) & 0xFF), int32_t((destination >> shift) & 0xFF),
                                           alpha))
           << shift;
  };
  return channel(16) | channel(8) | channel(0);
}

void rast_BeginFrame(const ViewRecord* view, int32_t scale, int32_t debugFlags, int32_t a, int32_t b) {
  g_target = Target{};
  g_target.view = view;
  g_target.scale = scale;
  g_target.debugFlags = debugFlags;
  g_target.a = a;
  g_target.b = b;
  rast_Counters.triangles = 0;
  rast_Counters.spans = 0;
  rast_ForgetShadedPalettes();
  if (!view || !view->colourPlane || !view->depthPlane || view->pitchPixels <= 0) return;
  g_target.colours = reinterpret_cast<uint32_t*>(view->colourPlane);
  g_target.depth = reinterpret_cast<uint32_t*>(view->depthPlane);
  g_target.pitch = view->pitchPixels;
  const ViewBounds bounds = view_DrawableBounds(*view);
  g_target.left = bounds.x1;
  g_target.top = bounds.y1;
  g_target.right = bounds.x2;
  g_target.bottom = bounds.y2;
}

void rast_SetHardwarePass(int32_t flag) { g_hardwarePass = flag; }

int rast_Classify(const PolyVertex* v, RastClass* out) {
  const int32_t minColumn = std::min({v[0].column, v[1].column, v[2].column});
  const int32_t maxColumn = std::max({v[0].column, v[1].column, v[2].column});
  const int32_t minRow = std::min({v[0].row, v[1].row, v[2].row});
  const int32_t maxRow = std::max({v[0].row, v[1].row, v[2].row});
  *out = {};
  if (maxColumn < g_target.left || minColumn > g_target.right || maxRow < g_target.top ||
      minRow > g_target.bottom)
    return 1;
  if (minColumn <= g_target.left) out->clipFlags |= kClipEdgeLeft;
  if (maxColumn >= g_target.right) out->clipFlags |= kClipEdgeRight;
  if (minRow <= g_target.top) out->clipFlags |= kClipEdgeTop;
  if (maxRow >= g_target.bottom) out->clipFlags |= kClipEdgeBottom;
  out->size = int32_t(std::max(int64_t{maxColumn} - minColumn, int64_t{maxRow} - minRow) + 1);
  return 0;
}

void rast_DrawPoint(int32_t column, int32_t row, uint32_t depth, uint32_t colour, int32_t alpha) {
  if (!g_target.colours || !Inside(column, row)) return;
  const size_t index = size_t(column) + size_t(row) * size_t(g_target.pitch);
  uint32_t& plane = g_target.depth[index];
  if (plane < depth) return;
  uint32_t& pixel = g_target.colours[index];
  if (alpha == 255) {
    pixel = colour;
    plane = depth;
  } else {
    pixel = rast_BlendPixel(colour, pixel, alpha);
  }
}

SpanSetup rast_PolygonSetup(int32_t* flags, const Material* material, uint32_t colourArg, int32_t light) {
  const Material& m = OrDefault(material);
  const Paint paint = Resolve(*flags, m, colourArg);
  *flags = paint.flags;
  SpanSetup setup{};
  setup.colour = paint.colour;
  setup.light = light;
  setup.alpha = paint.alpha;
  setup.widthMask = m.widthMask;
  setup.heightMask = m.heightMask;
  setup.log2Width = m.log2Width;
  setup.log2Height = m.log2Height;
  setup.depthBase = g_target.depth;
  setup.colourBase = g_target.colours;
  setup.pixels = m.pixels;
  setup.alphaMap = m.alphaMap;
  setup.palette = m.palette;
  return setup;
}

void rast_DrawTriangle(int32_t flags, PolyVertex* v, const Material* material, uint32_t colourArg) {
  if (!g_target.colours) return;
  const Material& m = OrDefault(material);

  // The long edge runs from the top vertex to the bottom one.
  std::array<const PolyVertex*, 3> order{&v[0], &v[1], &v[2]};
  std::stable_sort(order.begin(), order.end(), [](const PolyVertex* a, const PolyVertex* b) { return a->y < b->y; });
  const PolyVertex &top = *order[0], &mid = *order[1], &bottom = *order[2];
  Edge longEdge, upper, lower;
  if (!SetupEdge(top, bottom, &longEdge)) return;
  SetupEdge(top, mid, &upper);
  SetupEdge(mid, bottom, &lower);
  const int64_t cross = (int64_t{bottom.x} - top.x) * (int64_t{mid.y} - top.y) -
                        (int64_t{mid.x} - top.x) * (int64_t{bottom.y} - top.y);
  const bool longLeft = cross < 0;

  // Gradients: depth always, texture under 0x50, light under 0x01.
  const Plane plane = SetupGradients(v);
  const Gradient gz = AttributeGradient(plane, v[0].depth, v[1].depth, v[2].depth);
  const bool textured = (flags & 0x50) != 0, lit = (flags & kPolySmooth) != 0;
  const Gradient gu = textured ? AttributeGradient(plane, v[0].u, v[1].u, v[2].u) : Gradient{};
  const Gradient gv = textured ? AttributeGradient(plane, v[0].v, v[1].v, v[2].v) : Gradient{};
  const Gradient gl = lit ? AttributeGradient(plane, v[0].light, v[1].light, v[2].light) : Gradient{};
  const int32_t du = PerPixel(gu.dx), dv = PerPixel(gv.dx), dz = PerPixel(gz.dx), dl = PerPixel(gl.dx);

  const int64_t firstRow = std::max<int64_t>(longEdge.firstRow, g_target.top);
  const int64_t endRow = std::min<int64_t>(longEdge.endRow, int64_t{g_target.bottom} + 1);
  const int64_t midRow = upper.endRow;
  constexpr int64_t kHalf = int64_t{1} << 31;
  int32_t count = 0;
  for (int64_t row = firstRow; row < endRow; ++row) {
    const int64_t xLong = longEdge.At(row);
    const int64_t xShort = row < midRow ? upper.At(row) : lower.At(row);
    const int64_t xl = longLeft ? xLong : xShort, xr = longLeft ? xShort : xLong;
    if (xl >= xr) continue;
    const int64_t first = std::max<int64_t>((xl + kHalf) >> 32, g_target.left);
    const int64_t last = std::min<int64_t>((xr - kHalf) >> 32, g_target.right);
    if (first > last) continue;
    // The values at the first pixel's centre, from the plane through the
    // vertices.
    const double ox = double((first << 16) + 0x8000 - v[0].x) / 65536.0;
    const double oy = double((row << 16) + 0x8000 - v[0].y) / 65536.0;
    Span& s = g_spanBuffer[size_t(count++)];
    s.pixel = int32_t(first + row * g_target.pitch);
    s.count = int32_t(last - first + 1);
    s.u = Wrapped(v[0].u + gu.dx * ox + gu.dy * oy);
    s.v = Wrapped(v[0].v + gv.dx * ox + gv.dy * oy);
    s.depth = Depth(double(uint32_t(v[0].depth)) + gz.dx * ox + gz.dy * oy);
    s.light = Wrapped(v[0].light + gl.dx * ox + gl.dy * oy);
    s.du = du;
    s.dv = dv;
    s.ddepth = dz;
    s.dlight = dl;
  }
  if (count == 0) return;

  int32_t spanFlags = flags;
  const SpanSetup setup = rast_PolygonSetup(&spanFlags, &m, colourArg, v[0].light);
  SpanSetupRoutine setupRoutine;
  SpanRoutine spanRoutine;
  rast_SelectSpanRoutines(spanFlags & 0xFFFF, &setupRoutine, &spanRoutine);
  setupRoutine(setup);
  for (int32_t i = 0; i < count; ++i) spanRoutine(g_spanBuffer[size_t(i)]);
  if (g_target.debugFlags & kRastShowEdges) {
    for (int32_t i = 0; i < count; ++i) {
      const Span& s = g_spanBuffer[size_t(i)];
      g_target.colours[s.pixel] = 0xFFFFFFFF;
      g_target.colours[s.pixel + s.count - 1] = 0xFFFFFFFF;
    }
  }
  ++rast_Counters.triangles;
  rast_Counters.spans += count;
}

void rast_DrawLine(const PolyVertex& a, const PolyVertex& b, const Material* material, uint32_t colourArg) {
  if (!g_target.colours) return;
  const Material& m = OrDefault(material);
  const uint32_t colour = (colourArg & 0xFFFFFF) ? colourArg & 0xFFFFFF : m.meanColour & 0xFFFFFF;
  const int32_t alpha = (colourArg >> 24) ? int32_t(colourArg >> 24) : m.alpha;
  // Clip the segment to the rectangle's pixels (16.16), carrying the depth.
  double x0 = a.x, y0 = a.y, x1 = b.x, y1 = b.y;
  double t0 = 0, t1 = 1;
  const double dx = x1 - x0, dy = y1 - y0;
  const double lo[2] = {double(g_target.left) * 65536.0, double(g_target.top) * 65536.0};
  const double hi[2] = {double(g_target.right + 1) * 65536.0 - 1, double(g_target.bottom + 1) * 65536.0 - 1};
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x0 - lo[0], hi[0] - x0, y0 - lo[1], hi[1] - y0};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
  }
  if (t0 > t1) return;
  const double za = double(uint32_t(a.depth)), zb = double(uint32_t(b.depth));
  const int64_t c0 = int64_t(std::floor((x0 + dx * t0) / 65536.0)), r0 = int64_t(std::floor((y0 + dy * t0) / 65536.0));
  const int64_t c1 = int64_t(std::floor((x0 + dx * t1) / 65536.0)), r1 = int64_t(std::floor((y0 + dy * t1) / 65536.0));
  const double z0 = za + (zb - za) * t0, z1 = za + (zb - za) * t1;
  if (c0 == c1 && r0 == r1) return;
  // One pixel a step along the longer axis; the other coordinate and the
  // depth in 16.16, starting at the pixel centre.
  const int64_t n = std::max(std::llabs(c1 - c0), std::llabs(r1 - r0));
  const bool alongX = std::llabs(c1 - c0) >= std::llabs(r1 - r0);
  const int64_t major0 = alongX ? c0 : r0, majorStep = (alongX ? c1 - c0 : r1 - r0) > 0 ? 1 : -1;
  const int64_t minor0 = alongX ? r0 : c0, minor1 = alongX ? r1 : c1;
  int64_t minor = (minor0 << 16) + 0x8000;
  const int64_t minorStep = ((minor1 - minor0) << 16) / n;
  double depth = z0;
  const double depthStep = (z1 - z0) / double(n);
  for (int64_t i = 0; i <= n; ++i) {
    const int64_t major = major0 + i * majorStep, other = minor >> 16;
    const int64_t column = alongX ? major : other, row = alongX ? other : major;
    if (column >= g_target.left && column <= g_target.right && row >= g_target.top && row <= g_target.bottom) {
      const size_t index = size_t(column) + size_t(row) * size_t(g_target.pitch);
      const uint32_t z = uint32_t(std::clamp(depth, 0.0, 4294967295.0));
      if (g_target.depth[index] >= z) g_target.colours[index] = rast_BlendPixel(colour, g_target.colours[index], alpha);
    }
    minor += minorStep;
    depth += depthStep;
  }
}

RastmillVertex rast_HardwareVertex(const PolyVertex& v) {
  RastmillVertex h{};
  h.depth = int32_t(((int64_t{v.depth} >> 4) * 0xCCCC) >> 16);
  h.x = v.x >> 9;
  h.y = v.y >> 9;
  h.u = v.u;
  h.v = v.v;
  h.colour = (uint32_t(v.light & 0xFFFF) << 8) | ((uint32_t(v.last) >> 8) & 0xFF);
  return h;
}

namespace {

RastmillVertex Midpoint(const RastmillVertex& a, const RastmillVertex& b) {
  const double ia = 1.0 / a.depth, ib = 1.0 / b.depth, sum = ia + ib;
  RastmillVertex m{};
  m.depth = int32_t(2.0 / sum);
  m.u = int32_t((a.u * ia + b.u * ib) / sum);
  m.v = int32_t((a.v * ia + b.v * ib) / sum);
  m.x = int32_t((int64_t{a.x} + b.x) >> 1);
  m.y = int32_t((int64_t{a.y} + b.y) >> 1);
  for (int shift = 0; shift < 32; shift += 8)
    m.colour |= ((((a.colour >> shift) & 0xFF) + ((b.colour >> shift) & 0xFF)) >> 1) << shift;
  return m;
}

void DrawHardware(RastmillVertex* a, RastmillVertex* b, RastmillVertex* c, const HardwarePoly& poly) {
  RastmillDescriptor* lib = rast_Library;
  const Material& m = OrDefault(poly.material);
  if (lib->setPalette) lib->setPalette(m.hardware.palette);
  const uint32_t format = m.hardware.format;
  if (m.flags & kMaterialTextured) {
    if (lib->texturedTriangle) lib->texturedTriangle(a, b, c, &m.hardware, format, kRastmillFullModulation);
  } else if (m.flags & kMaterial32Bit) {
    if (!lib->texturedTriangle) return;
    if (poly.alpha != 0xFF000000 && (format & kRastmillVertexAlpha)) {
      a->colour |= poly.alpha;
      b->colour |= poly.alpha;
      c->colour |= poly.alpha;
      lib->texturedTriangle(a, b, c, &m.hardware, format | kRastmillModulateAlpha, poly.colour);
    } else {
      lib->texturedTriangle(a, b, c, &m.hardware, format, poly.colour);
    }
  } else if (m.flags & kMaterialTranslucent) {
    if (!lib->colouredTriangle) return;
    RastmillVertex* corners[3] = {a, b, c};
    uint32_t kept[3];
    for (int i = 0; i < 3; ++i) {
      kept[i] = corners[i]->colour;
      const uint32_t alpha = (255 - (kept[i] >> 24)) >> 1;
      corners[i]->colour = (kept[i] & 0xFFFFFF) | (alpha << 24);
    }
    lib->colouredTriangle(a, b, c, poly.colour, kRastmillVertexAlpha, 0x80FFFFFF);
    for (int i = 0; i < 3; ++i) corners[i]->colour = kept[i];
  } else if (lib->colouredTriangle) {
    lib->colouredTriangle(a, b, c, poly.colour, format, kRastmillFullModulation);
  }
}

}  // namespace

void rast_SubdivideHardware(RastmillVertex* a, RastmillVertex* b, RastmillVertex* c, int32_t levels,
                            const HardwarePoly& poly) {
  if (!rast_Library) return;
  const int32_t nearest = std::min({a->depth, b->depth, c->depth});
  const int32_t farthest = std::max({a->depth, b->depth, c->depth});
  // A vertex at or behind the eye has no perspective to correct: such a
  // triangle is drawn as it is.
  if (levels > 0 && nearest > 0 && int64_t{farthest} - nearest > nearest / 4 && nearest < 0x18000) {
    RastmillVertex ab = Midpoint(*a, *b), bc = Midpoint(*b, *c), ca = Midpoint(*c, *a);
    rast_SubdivideHardware(a, &ab, &ca, levels - 1, poly);
    rast_SubdivideHardware(b, &bc, &ab, levels - 1, poly);
    rast_SubdivideHardware(c, &ca, &bc, levels - 1, poly);
    rast_SubdivideHardware(&ab, &bc, &ca, levels - 1, poly);
    return;
  }
  DrawHardware(a, b, c, poly);
}

namespace {

int DrawPolyHardware(int32_t flags, PolyVertex* v, const Material& m, uint32_t colourArg) {
  RastmillDescriptor* lib = rast_Library;
  if (!lib) return 0;
  const uint32_t rgb = (colourArg & 0xFFFFFF) ? colourArg & 0xFFFFFF : m.meanColour & 0xFFFFFF;
  const uint32_t bgr = ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
  const uint32_t alpha = (colourArg >> 24) ? colourArg & 0xFF000000 : 0xFF000000;
  RastmillVertex h[3] = {rast_HardwareVertex(v[0]), rast_HardwareVertex(v[1]), rast_HardwareVertex(v[2])};
  if (flags & kPolyLine) {
    h[0].colour = h[1].colour = (uint32_t(m.alpha) << 24) | 0xFFFFFF;
    if (lib->line) lib->line(&h[0], &h[1], bgr, kRastmillVertexAlpha, 0);
    return 0;
  }
  const int positive = (v[0].y > 0) + (v[1].y > 0) + (v[2].y > 0);
  const int32_t levels = positive == 3 ? 2 : positive == 0 ? 0 : 1;
  rast_SubdivideHardware(&h[0], &h[1], &h[2], levels, HardwarePoly{&m, bgr, alpha});
  return 0;
}

}  // namespace

int rast_DrawPoly(int32_t flags, PolyVertex* v, const Material* material, uint32_t colourArg) {
  const Material& m = OrDefault(material);
  if (g_hardwarePass) return DrawPolyHardware(flags, v, m, colourArg);
  if (flags & kPolyLine) {
    rast_DrawLine(v[0], v[1], &m, colourArg);
    return 0;
  }
  const uint32_t uShift = uint32_t(std::clamp<int32_t>(m.log2Width, 0, 15));
  const uint32_t vShift = uint32_t(std::clamp<int32_t>(m.log2Height, 0, 15));
  for (int i = 0; i < 3; ++i) {
    v[i].u = int32_t(uint32_t(v[i].u) << uShift);
    v[i].v = int32_t(uint32_t(v[i].v) << vShift);
    v[i].column = v[i].x >> 16;
    v[i].row = v[i].y >> 16;
  }
  RastClass cls;
  if (rast_Classify(v, &cls)) return 1;
  if (cls.size >= 3) {
    rast_DrawTriangle(flags, v, &m, colourArg);
    return 0;
  }
  const Paint paint = Resolve(flags, m, colourArg);
  if (cls.size == 1) {
    if (cls.clipFlags == 0) rast_DrawPoint(v[0].column, v[0].row, uint32_t(v[0].depth), paint.colour, paint.alpha);
    return 0;
  }
  for (int i = 0; i < 3; ++i) rast_DrawPoint(v[i].column, v[i].row, uint32_t(v[i].depth), paint.colour, paint.alpha);
  return 0;
}

}  // namespace ks2
