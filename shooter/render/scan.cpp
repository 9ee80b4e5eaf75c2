// The scan converter's pools, its row walk and its span drawing. Pixel
// centres: a polygon covers row r when its edges span r + 0.5 (top edge
// included, bottom edge not) and, in that row, the columns c whose centre
// c + 0.5 lies at or right of the leading edge and left of the trailing one.
#include "shooter/render/scan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ks2 {

namespace {

constexpr double k2Pow22 = 4194304.0;
constexpr double k2Pow38 = 274877906944.0;
constexpr double k2Pow44 = 17592186044416.0;
constexpr double kFixed = 65536.0;
// Below this 1/z the depth is taken as 0x80000000 (z = 2^44 / (1/z)).
constexpr double kFarthestInverse = 8193.0;
// A trailing edge's slot: none (only leading edges' values are read).
constexpr int32_t kNoValues = kScanEdges;
// How many spans ahead of the one drawn its surface's slopes are fetched.
constexpr int32_t kPrefetchAhead = 4;
// How many runs are made ready before they are drawn.
constexpr int32_t kRunBatch = 256;

// The four values the converter interpolates.
struct Values {
  double iz = 0, uz = 0, vz = 0, lz = 0;
  Values& operator+=(const Values& o) {
    iz += o.iz, uz += o.uz, vz += o.vz, lz += o.lz;
    return *this;
  }
  Values Times(double k) const { return {iz * k, uz * k, vz * k, lz * k}; }
};

struct SpanRecord {
  int32_t surface;  // index in the surface pool
  int32_t length;
  int32_t x;
  int32_t row;
  Values at;  // at the first pixel's centre
};

// An edge as added: it joins the active list on its first row.
struct Edge {
  int64_t x;     // 16.16 on the first row
  int64_t dxdy;  // 16.16 a row
  int32_t surfaceLeading;  // surface index x 2 + 1 for a leading edge
  int32_t firstRow;
  int32_t lastRow;
};

// The values along an edge, one cache line an edge. While a leading edge
// is active its values live in a slot of a small pool, reused as edges end,
// so the rows' steps and reads stay within a few kilobytes. Only leading
// edges' values are ever read, so trailing edges have none.
struct alignas(64) EdgeValues {
  Values at;    // at the edge on the current row
  Values step;  // a row along the edge
};

// An edge on the row being walked: the active list is an array kept in x
// order, so the walk and the step read it front to back.
struct Active {
  int64_t x;
  int64_t dxdy;
  int32_t surfaceLeading;  // surface index x 2 + 1 for a leading edge
  int32_t lastRow;
  int32_t edge;  // incoming: the edge (kNoValues if trailing); active: its slot
  int32_t firstRow;
};

// A polygon: what the row walk reads and changes first (its stack links and
// count, its leading edge on the current row and 1/z's gradient), then what
// its drawing needs.
struct Surface {
  Surface* next;  // farther on the stack
  Surface* prev;  // nearer on the stack
  int32_t enter;
  int32_t spanStart;
  int64_t x;              // the leading edge on the current row
  const Values* at;       // the values there (the edge's own)
  bool onStack;
  Values ddx;  // per pixel
  int32_t flags;  // 4 always, 2 textured, 8 smooth
  int32_t polyFlags;
  const Material* material;
  uint32_t colourArg;
  int32_t light;
};

// Surfaces whose spans draw alike: the same span routines after the same
// set-up. A group's spans are drawn together in row order, so the frame's
// lines are met in the order they lie in memory, and the set-up runs once.
struct DrawGroup {
  SpanSetup setup;
  SpanSetupRoutine setupRoutine;
  SpanRoutine spanRoutine;
  int32_t count;  // spans
  int32_t first;  // where they lie in byGroup
};

bool SameSetup(const DrawGroup& g, const SpanSetup& s, SpanSetupRoutine setupRoutine, SpanRoutine spanRoutine) {
  const SpanSetup& t = g.setup;
  return g.setupRoutine == setupRoutine && g.spanRoutine == spanRoutine && t.colour == s.colour &&
         t.light == s.light && t.alpha == s.alpha && t.widthMask == s.widthMask && t.heightMask == s.heightMask &&
         t.log2Width == s.log2Width && t.log2Height == s.log2Height && t.depthBase == s.depthBase &&
         t.colourBase == s.colourBase && t.pixels == s.pixels && t.alphaMap == s.alphaMap && t.palette == s.palette;
}

struct State {
  std::array<Edge, kScanEdges> edges;
  std::array<EdgeValues, kScanEdges> edgeValues;  // as added
  std::array<EdgeValues, kScanEdges> slots;  // the active leading edges'
  std::array<int32_t, kScanEdges> freeSlots;
  int32_t freeCount = 0, slotsUsed = 0;
  std::array<Surface, kScanSurfaces> surfaces;
  std::array<Active, kScanEdges> active, activeNext;  // this row's and the next's
  std::array<Active, kScanEdges> incoming;
  // The spans as emitted, row by row. (The spare records past the end,
  // marked as no row, let the drawing look ahead of its last span.)
  std::array<SpanRecord, kScanSpans + kPrefetchAhead> spans;
  // The same spans by drawing group, each group's in the order emitted.
  std::array<SpanRecord, kScanSpans + kPrefetchAhead> byGroup;
  std::array<DrawGroup, kScanSurfaces> groups;
  std::array<int32_t, kScanSurfaces> groupOf;
  // Each surface's values per pixel, packed for the drawing, which meets
  // the surfaces in row order.
  std::array<Values, kScanSurfaces> ddxOf;
  // Each surface's spans in the pool (none once drawn).
  std::array<int32_t, kScanSurfaces> spansOf{};
  // The edges by first row: row r's are incoming[rowStart[r - y1]] up to
  // the next row's start, in the order they join the active list.
  std::array<int32_t, kViewMaxRows + 1> rowStart;
  std::array<int32_t, kViewMaxRows> rowFilled;
  Surface background{};
  Values backgroundValues{};
  Surface stackHead{};  // a dummy whose next is the front surface
  int32_t edgeCount = 0, surfaceCount = 0, spanCount = 0, dropped = 0;
  int32_t emitted = 0;  // spans emitted this frame (the pool is used again once drawn)
  const ViewRecord* view = nullptr;
  int32_t x1 = 0, y1 = 0, x2 = -1, y2 = -1;
  std::array<int32_t, 129> reciprocal{};
};

State& S() {
  static State* s = new State();
  return *s;
}

// The pixel whose centre is the first at or right of x (16.16).
int32_t CentreAtOrRight(int64_t x) {
  return int32_t(std::clamp<int64_t>((x + 0x7FFF) >> 16, -(int64_t{1} << 30), int64_t{1} << 30));
}

inline double ValueAt(const Surface& s, int64_t x) { return s.at->iz + double(x - s.x) / kFixed * s.ddx.iz; }

// Whether a surface entering at x lies in front of `other` there: the
// larger 1/z, or when the two are within 1/256 of the newcomer's value, the
// one whose 1/z grows faster to the right (it is the nearer just past x).
inline bool InFront(const Surface& entering, const Surface& other, int64_t x) {
  const double mine = ValueAt(entering, x), theirs = ValueAt(other, x);
  if (std::fabs(mine - theirs) < std::fabs(mine) / 256.0) return entering.ddx.iz > other.ddx.iz;
  return mine > theirs;
}

// A span of surface `surface` from column `start` to `end` (not included)
// on `row`, its values stepped from those at x (16.16) on its leading edge.
inline void EmitSpan(State& st, int32_t surface, int32_t start, int32_t end, int32_t row, int64_t x,
                     const Values& at) {
  const int32_t length = end - start;
  if (length <= 0 || st.spanCount >= kScanSpans) return;
  SpanRecord& r = st.spans[size_t(st.spanCount++)];
  r.surface = surface;
  r.length = length;
  r.x = start;
  r.row = row;
  const double offset = double((int64_t{start} << 16) + 0x8000 - x) / kFixed;
  const Values& ddx = st.ddxOf[size_t(surface)];
  r.at = {at.iz + offset * ddx.iz, at.uz + offset * ddx.uz, at.vz + offset * ddx.vz, at.lz + offset * ddx.lz};
  ++st.spansOf[size_t(surface)];
  ++st.emitted;
}

// The span of the front surface s, which gives up its place at `end`.
inline void Emit(State& st, Surface* s, int32_t end, int32_t row) {
  if (s == &st.background) return;
  EmitSpan(st, int32_t(s - st.surfaces.data()), s->spanStart, end, row, s->x, *s->at);
}

inline void StackInsertAfter(Surface* above, Surface* s) {
  s->prev = above;
  s->next = above->next;
  if (above->next) above->next->prev = s;
  above->next = s;
  s->onStack = true;
}

inline void StackRemove(Surface* s) {
  if (s->prev) s->prev->next = s->next;
  if (s->next) s->next->prev = s->prev;
  s->next = s->prev = nullptr;
  s->onStack = false;
}

// The plane of the four values through the three vertices, evaluated at
// (x, y) in 16.16 pixels from vertex 0.
struct Plane {
  double x0, y0;
  Values v0, ddx, ddy;
  Values At(double x, double y) const {
    Values v = v0;
    v += ddx.Times((x - x0) / kFixed);
    v += ddy.Times((y - y0) / kFixed);
    return v;
  }
};

struct Prepared {
  double x, y;  // 16.16
  Values v;
};

// The screen-space gradients of 1/z and, where the polygon has them, of
// u/z, v/z and light/z through the three vertices; false (nothing set) for
// a polygon of almost no area.
bool scan_SetupGradients(Prepared* p, Values* ddx, Values* ddy, bool textured, bool smooth) {
  const double ax = (p[1].x - p[0].x) / kFixed, ay = (p[1].y - p[0].y) / kFixed;
  const double bx = (p[2].x - p[0].x) / kFixed, by = (p[2].y - p[0].y) / kFixed;
  const double area = bx * ay - ax * by;  // doubled, pixels
  if (!(std::fabs(area) >= 0.001)) return false;
  // The leading edges are those the vertex order runs down in the winding
  // the pipeline gives front faces; a polygon wound the other way is taken
  // in reverse, so its leading edges are still its left ones.
  if (area < 0) std::swap(p[1], p[2]);
  const double cx = (p[1].x - p[0].x) / kFixed, cy = (p[1].y - p[0].y) / kFixed;
  const double ex = (p[2].x - p[0].x) / kFixed, ey = (p[2].y - p[0].y) / kFixed;
  const double d = cx * ey - ex * cy;
  const auto gradient = [&](double a0, double a1, double a2, double* perPixel, double* perRow) {
    *perPixel = ((a1 - a0) * ey - (a2 - a0) * cy) / d;
    *perRow = ((a2 - a0) * cx - (a1 - a0) * ex) / d;
  };
  gradient(p[0].v.iz, p[1].v.iz, p[2].v.iz, &ddx->iz, &ddy->iz);
  if (textured) {
    gradient(p[0].v.uz, p[1].v.uz, p[2].v.uz, &ddx->uz, &ddy->uz);
    gradient(p[0].v.vz, p[1].v.vz, p[2].v.vz, &ddx->vz, &ddy->vz);
  }
  if (smooth) gradient(p[0].v.lz, p[1].v.lz, p[2].v.lz, &ddx->lz, &ddy->lz);
  return true;
}

// Adds one edge a-b of surface `surface`; false when it covers no row of
// the viewport.
bool scan_AddEdge(const Prepared* p, int a, int b, int32_t surface, const Plane& plane) {
  State& st = S();
  const bool down = p[a].y < p[b].y;
  const Prepared& top = down ? p[a] : p[b];
  const Prepared& bottom = down ? p[b] : p[a];
  const int64_t yTop = int64_t(top.y), yBottom = int64_t(bottom.y);
  int64_t firstRow = (yTop + 0x7FFF) >> 16;
  const int64_t endRow = (yBottom + 0x7FFF) >> 16;
  if (firstRow >= endRow) return false;
  const int64_t dy = yBottom - yTop;
  // dx is below 2^33, so dx x 2^16 fits 64 bits.
  const int64_t dx = int64_t(bottom.x) - int64_t(top.x);
  const int64_t dxdy = (dx * 65536) / dy;
  const int64_t sampleY = (firstRow << 16) + 0x8000;
  const int64_t offsetY = sampleY - yTop;
  int64_t x = int64_t(top.x);
  Values at = top.v;
  if (offsetY > 0x100) {
    x += int64_t((__int128{dxdy} * offsetY) >> 16);
    at = plane.At(double(x), double(sampleY));
  }
  Values step = plane.ddy;
  step += plane.ddx.Times(double(dxdy) / kFixed);
  if (firstRow < st.y1) {
    const int64_t skip = st.y1 - firstRow;
    x += dxdy * skip;
    at += step.Times(double(skip));
    firstRow = st.y1;
    if (firstRow >= endRow) return false;
  }
  if (firstRow > st.y2) return false;
  const int32_t index = st.edgeCount++;
  st.edges[size_t(index)] = {x, dxdy, surface * 2 + (down ? 1 : 0), int32_t(firstRow),
                              int32_t(std::min<int64_t>(endRow - 1, st.y2 + 1))};
  st.edgeValues[size_t(index)] = {at, step};
  return true;
}

// The frame's edges filed by first row, each row's in x order and, at the
// same x, the one added last first.
void FileEdgesByRow(State& st) {
  const int32_t rows = st.y2 - st.y1 + 1;
  std::fill(st.rowStart.begin(), st.rowStart.begin() + rows + 1, 0);
  for (int32_t i = 0; i < st.edgeCount; ++i) ++st.rowStart[size_t(st.edges[size_t(i)].firstRow - st.y1 + 1)];
  for (int32_t r = 0; r < rows; ++r) st.rowStart[size_t(r + 1)] += st.rowStart[size_t(r)];
  // Filed in the order added, each moved in front of those of its row at
  // its x or right of it.
  std::array<int32_t, kViewMaxRows>& filled = st.rowFilled;
  std::copy(st.rowStart.begin(), st.rowStart.begin() + rows, filled.begin());
  for (int32_t i = 0; i < st.edgeCount; ++i) {
    const Edge& e = st.edges[size_t(i)];
    const int32_t r = e.firstRow - st.y1;
    const int32_t values = e.surfaceLeading & 1 ? i : kNoValues;
    const Active entry{e.x, e.dxdy, e.surfaceLeading, e.lastRow, values, e.firstRow};
    int32_t j = filled[size_t(r)]++;
    while (j > st.rowStart[size_t(r)] && st.incoming[size_t(j - 1)].x >= entry.x) {
      st.incoming[size_t(j)] = st.incoming[size_t(j - 1)];
      --j;
    }
    st.incoming[size_t(j)] = entry;
  }
}

// Row r's new edges (in x order), each given a slot for its values (the
// last freed first); their range in the incoming list.
void TakeSlots(State& st, int32_t row, int32_t* from, int32_t* to) {
  *from = st.rowStart[size_t(row - st.y1)];
  *to = st.rowStart[size_t(row - st.y1 + 1)];
  for (int32_t k = *from; k < *to; ++k) {
    Active& e = st.incoming[size_t(k)];
    if (e.edge == kNoValues) continue;
    const int32_t slot = st.freeCount > 0 ? st.freeSlots[size_t(--st.freeCount)] : st.slotsUsed++;
    st.slots[size_t(slot)] = st.edgeValues[size_t(e.edge)];
    e.edge = slot;
  }
}

// From the active list of `row` (n edges in x order) to the next row's in
// `out`: the edges whose last row this was leave (their slots freed), the
// rest step, and the next row's new edges join. The result is what a
// stable insertion of the stepped edges followed by a merge of the new ones
// would give: x order, edges of equal x in their old order, a new edge
// before an active one at the same x. Edges change places only where they
// cross, so nearly every edge goes straight to the end; the new count.
int32_t StepAndJoin(State& st, const Active* active, int32_t n, int32_t row, Active* out) {
  // The values step slot by slot, every slot handed out so far: those of
  // the active leading edges, and free ones (each written anew when next
  // taken). The slots taken for the next row's new edges come after.
  EdgeValues* const values = st.slots.data();
  for (int32_t k = 0; k < st.slotsUsed; ++k) values[k].at += values[k].step;
  int32_t from = 0, to = 0;
  if (row < st.y2) TakeSlots(st, row + 1, &from, &to);
  const Active* incoming = st.incoming.data();
  const int32_t joining = row + 1;
  int32_t kept = 0;
  // The largest x placed, kept at hand: an edge at or right of it goes to
  // the end without reading back what was just written.
  int64_t lastX = std::numeric_limits<int64_t>::min();
  const auto placeNew = [&](const Active& e) {
    int32_t j = kept++;
    if (e.x > lastX) {
      lastX = e.x;
    } else {
      // Past every edge right of it and the old ones at its x.
      while (j > 0 && (out[j - 1].x > e.x || (out[j - 1].x == e.x && out[j - 1].firstRow != joining))) {
        out[j] = out[j - 1];
        --j;
      }
    }
    out[j] = e;
  };
  for (int32_t i = 0; i < n; ++i) {
    Active e = active[i];
    if (e.lastRow == row) {
      if (e.edge != kNoValues) st.freeSlots[size_t(st.freeCount++)] = e.edge;
      continue;
    }
    e.x += e.dxdy;
    while (from < to && incoming[from].x <= e.x) placeNew(incoming[from++]);
    int32_t j = kept++;
    if (e.x >= lastX) {
      lastX = e.x;
    } else {
      while (j > 0 && out[j - 1].x > e.x) {
        out[j] = out[j - 1];
        --j;
      }
    }
    out[j] = e;
  }
  while (from < to) placeNew(incoming[from++]);
  return kept;
}

// Depth (16.16 x 64), u, v and light at one pixel, divided out of the
// interpolated values.
struct Exact {
  int64_t z, u, v, light;
};

Exact ExactAt(const Values& at) {
  Exact e{};
  const double z = at.iz < kFarthestInverse ? 2147483648.0 : k2Pow44 / at.iz;
  e.z = int64_t(z);
  e.u = int64_t(std::clamp(at.uz * z / k2Pow22, -9.2e18, 9.2e18));
  e.v = int64_t(std::clamp(at.vz * z / k2Pow22, -9.2e18, 9.2e18));
  e.light = int64_t(std::clamp(at.lz * z / k2Pow22, 0.0, 65535.0));
  return e;
}

// The same at both ends of a run at once: the two divides go through the
// divider side by side (the same operations, so the same results).
void ExactAtBoth(const Values& a, const Values& b, Exact* ea, Exact* eb) {
#if defined(__SSE2__)
  const __m128d iz = _mm_set_pd(b.iz, a.iz);
  const __m128d far = _mm_cmplt_pd(iz, _mm_set1_pd(kFarthestInverse));
  const __m128d divided = _mm_div_pd(_mm_set1_pd(k2Pow44), iz);
  const __m128d z = _mm_or_pd(_mm_and_pd(far, _mm_set1_pd(2147483648.0)), _mm_andnot_pd(far, divided));
  const __m128d scale = _mm_set1_pd(1.0 / k2Pow22);  // exact: a power of two
  // clamp(v, lo, hi) as the scalar form has it: a value below lo gives lo,
  // one above hi gives hi, anything else itself.
  const auto clamp = [](__m128d v, double lo, double hi) {
    return _mm_min_pd(_mm_set1_pd(hi), _mm_max_pd(_mm_set1_pd(lo), v));
  };
  const __m128d u = clamp(_mm_mul_pd(_mm_mul_pd(_mm_set_pd(b.uz, a.uz), z), scale), -9.2e18, 9.2e18);
  const __m128d v = clamp(_mm_mul_pd(_mm_mul_pd(_mm_set_pd(b.vz, a.vz), z), scale), -9.2e18, 9.2e18);
  const __m128d l = clamp(_mm_mul_pd(_mm_mul_pd(_mm_set_pd(b.lz, a.lz), z), scale), 0.0, 65535.0);
  const auto low = [](__m128d x) { return int64_t(_mm_cvttsd_si64(x)); };
  const auto high = [](__m128d x) { return int64_t(_mm_cvttsd_si64(_mm_unpackhi_pd(x, x))); };
  *ea = {low(z), low(u), low(v), low(l)};
  *eb = {high(z), high(u), high(v), high(l)};
#else
  *ea = ExactAt(a);
  *eb = ExactAt(b);
#endif
}

}  // namespace

void scan_Init() {
  State& st = S();
  st.reciprocal[0] = 0x10000;
  for (int n = 1; n <= 128; ++n) st.reciprocal[size_t(n)] = 0x10000 / n;
}

int32_t scan_Reciprocal(int n) { return n >= 0 && n <= 128 ? S().reciprocal[size_t(n)] : 0; }

void scan_BeginFrame(const ViewRecord* view, int32_t, int32_t, int32_t, int32_t) {
  State& st = S();
  if (st.reciprocal[0] == 0) scan_Init();
  st.view = view;
  st.edgeCount = st.surfaceCount = st.spanCount = st.dropped = st.emitted = 0;
  st.x1 = 0, st.y1 = 0, st.x2 = -1, st.y2 = -1;
  if (!view || !view->colourPlane || !view->depthPlane || view->pitchPixels <= 0) return;
  const ViewBounds b = view_DrawableBounds(*view);
  st.x1 = b.x1, st.y1 = b.y1, st.x2 = b.x2, st.y2 = b.y2;
}

void scan_AddPolygon(int32_t flags, const PolyVertex* vertices, const Material* material, uint32_t colourArg) {
  State& st = S();
  if (!vertices || st.x2 < st.x1 || st.y2 < st.y1) return;
  if (st.surfaceCount >= kScanSurfaces || st.edgeCount + 3 > kScanEdges) {
    ++st.dropped;  // a whole polygon or nothing: no half polygon on screen
    return;
  }
  static const Material kNone{};
  const Material& m = material ? *material : kNone;
  const bool textured = (flags & (kPolyTextured | kPolyAlphaMap)) != 0;
  const bool smooth = (flags & kPolySmooth) != 0;
  const double uScale = double(1 << std::clamp<int32_t>(m.log2Width, 0, 15));
  const double vScale = double(1 << std::clamp<int32_t>(m.log2Height, 0, 15));

  Prepared p[3];
  for (int i = 0; i < 3; ++i) {
    const PolyVertex& v = vertices[i];
    if (v.depth <= 0) return;  // at or behind the eye: nothing to divide by
    p[i].x = v.x;
    p[i].y = v.y;
    p[i].v.iz = k2Pow38 / double(v.depth);
    p[i].v.uz = double(v.u) * uScale * p[i].v.iz / k2Pow22;
    p[i].v.vz = double(v.v) * vScale * p[i].v.iz / k2Pow22;
    p[i].v.lz = double(v.light) * p[i].v.iz / k2Pow22;
  }
  const int32_t index = st.surfaceCount;
  Surface& s = st.surfaces[size_t(index)];
  s = Surface{};
  st.spansOf[size_t(index)] = 0;
  s.flags = 4 | (flags & kPolyTextured ? 2 : 0) | (smooth ? 8 : 0);
  s.polyFlags = flags;
  s.material = material;
  s.colourArg = colourArg;
  s.light = vertices[0].light;
  Values ddy;
  if (!scan_SetupGradients(p, &s.ddx, &ddy, textured, smooth)) return;
  // Untextured polygons carry no texture values; flat ones take vertex 0's
  // light everywhere.
  for (Prepared& q : p) {
    if (!textured) q.v.uz = q.v.vz = 0;
    if (!smooth) q.v.lz = p[0].v.lz;
  }
  const Plane plane{p[0].x, p[0].y, p[0].v, s.ddx, ddy};
  int added = 0;
  added += scan_AddEdge(p, 0, 1, index, plane);
  added += scan_AddEdge(p, 1, 2, index, plane);
  added += scan_AddEdge(p, 2, 0, index, plane);
  if (added) {
    st.ddxOf[size_t(index)] = s.ddx;
    ++st.surfaceCount;
  }
}

void scan_BuildSpans() {
  State& st = S();
  if (st.x2 < st.x1 || st.y2 < st.y1) return;
  Surface& head = st.stackHead;
  Surface& background = st.background;
  background = Surface{};
  st.backgroundValues = Values{};
  st.backgroundValues.iz = -1e300;  // farther than anything
  background.at = &st.backgroundValues;
  background.spanStart = -100;
  head = Surface{};
  StackInsertAfter(&head, &background);
  Surface* const surfaces = st.surfaces.data();
  EdgeValues* const values = st.slots.data();
  Active* active = st.active.data();
  Active* next = st.activeNext.data();
  st.freeCount = st.slotsUsed = 0;
  FileEdgesByRow(st);
  // The first row's edges, already in x order.
  int32_t from = 0, to = 0;
  TakeSlots(st, st.y1, &from, &to);
  std::copy(st.incoming.begin() + from, st.incoming.begin() + to, active);
  int32_t n = to - from;

  for (int32_t row = st.y1; row <= st.y2; ++row) {
    // 1. Left to right: surfaces enter and leave the stack; whoever is in
    // front when that changes gives up its span. (The front surface is
    // kept at hand as well as at the head of the stack.)
    Surface* front = head.next;
    for (int32_t i = 0; i < n; ++i) {
      const Active& e = active[i];
      // Over the background alone, a surface whose trailing edge is the
      // very next edge (the common case) is in front all the way between
      // them: its span goes out without the stack. (Its counts go up and
      // back down as the stack would take them.)
      if ((e.surfaceLeading & 1) && front == &background && i + 1 < n &&
          active[i + 1].surfaceLeading == e.surfaceLeading - 1 && std::fabs(values[e.edge].at.iz) < 1e299) {
        EmitSpan(st, e.surfaceLeading >> 1, CentreAtOrRight(e.x), CentreAtOrRight(active[i + 1].x), row, e.x,
                 values[e.edge].at);
        ++i;
        continue;
      }
      Surface* s = &surfaces[e.surfaceLeading >> 1];
      const int32_t px = CentreAtOrRight(e.x);
      if (e.surfaceLeading & 1) {
        // The surface's values are its leading edge's on this row.
        s->x = e.x;
        s->at = &values[e.edge].at;
        if (s->enter++ != 0 || s->onStack) continue;
        // Over the background alone (the common case) the newcomer is in
        // front whatever its finite 1/z.
        const bool alone = front == &background && std::fabs(s->at->iz) < 1e299;
        if (alone || InFront(*s, *front, e.x)) {
          Emit(st, front, px, row);
          StackInsertAfter(&head, s);
          s->spanStart = px;
          front = s;
        } else {
          Surface* below = front;
          while (below->next && below->next != &background && !InFront(*s, *below->next, e.x)) below = below->next;
          StackInsertAfter(below, s);
        }
      } else {
        if (--s->enter != 0 || !s->onStack) continue;
        if (front == s) {
          // The surface below (the background at the bottom) takes over.
          Emit(st, s, px, row);
          front = s->next;
          StackRemove(s);
          front->spanStart = px;
        } else {
          StackRemove(s);
        }
      }
    }
    // Anything left on the stack (edges that did not pair up) leaves it, so
    // it cannot spill into the next row.
    while (head.next != &background) {
      Surface* s = head.next;
      s->enter = 0;
      StackRemove(s);
    }
    // 2. Edges whose last row this was leave; the rest step to the next row,
    // and its new edges join them.
    // (A triangle's edges pair up on every row they cover, so every count is
    // back at 0 here.)
    n = StepAndJoin(st, active, n, row, next);
    std::swap(active, next);
    // A full span pool takes nothing more: the rows below are not walked.
    if (st.spanCount >= kScanSpans) break;
  }
  for (int32_t k = 0; k < kPrefetchAhead; ++k) st.spans[size_t(st.spanCount + k)].row = -1;
  StackRemove(&background);
  // The edges are used up: a second walk in the same frame finds none.
  st.edgeCount = 0;
}

void scan_DrawSpans() {
  State& st = S();
  const ViewRecord* view = st.view;
  if (!view || st.x2 < st.x1) return;
  uint32_t* colours = reinterpret_cast<uint32_t*>(view->colourPlane);
  uint32_t* depth = reinterpret_cast<uint32_t*>(view->depthPlane);
  const int64_t pitch = view->pitchPixels;
  // Each surface with spans joins the group of the surfaces that draw as it
  // does (looked for among the last few groups made).
  constexpr int32_t kGroupSearch = 8;
  int32_t groupCount = 0;
  const Surface* previous = nullptr;  // the last surface with spans
  for (int32_t i = 0; i < st.surfaceCount; ++i) {
    Surface& s = st.surfaces[size_t(i)];
    st.groupOf[size_t(i)] = -1;
    int32_t& spans = st.spansOf[size_t(i)];
    if (spans == 0) continue;
    // The set-up follows from these four alone: a surface that repeats the
    // last one's (as a model's faces mostly do) joins its group.
    if (previous && s.polyFlags == previous->polyFlags && s.material == previous->material &&
        s.colourArg == previous->colourArg && s.light == previous->light) {
      const int32_t g = st.groupOf[size_t(previous - st.surfaces.data())];
      st.groupOf[size_t(i)] = g;
      st.groups[size_t(g)].count += spans;
      spans = 0;
      previous = &s;
      continue;
    }
    previous = &s;
    int32_t flags = s.polyFlags;
    SpanSetup setup = rast_PolygonSetup(&flags, s.material, s.colourArg, s.light);
    setup.depthBase = depth;
    setup.colourBase = colours;
    setup.alphaMap = nullptr;
    SpanSetupRoutine setupRoutine;
    SpanRoutine spanRoutine;
    rast_SelectSpanRoutines(flags & 0xFFFF, &setupRoutine, &spanRoutine);
    int32_t g = groupCount - 1;
    while (g >= 0 && g >= groupCount - kGroupSearch && !SameSetup(st.groups[size_t(g)], setup, setupRoutine, spanRoutine)) --g;
    if (g < 0 || g < groupCount - kGroupSearch) {
      g = groupCount++;
      st.groups[size_t(g)] = {setup, setupRoutine, spanRoutine, 0, 0};
    }
    st.groupOf[size_t(i)] = g;
    st.groups[size_t(g)].count += spans;
    spans = 0;  // drawn once
  }
  // The spans by group (a counting sort, each group's kept in row order); a
  // single group draws straight from the emitted spans.
  const SpanRecord* ordered = st.spans.data();
  if (groupCount > 1) {
    int32_t first = 0;
    for (int32_t g = 0; g < groupCount; ++g) {
      st.groups[size_t(g)].first = first;
      first += st.groups[size_t(g)].count;
      st.groups[size_t(g)].count = 0;
    }
    for (int32_t k = 0; k < st.spanCount; ++k) {
      const SpanRecord& r = st.spans[size_t(k)];
      DrawGroup& group = st.groups[size_t(st.groupOf[size_t(r.surface)])];
      st.byGroup[size_t(group.first + group.count++)] = r;
    }
    for (int32_t k = 0; k < kPrefetchAhead; ++k) st.byGroup[size_t(st.spanCount + k)].row = -1;
    ordered = st.byGroup.data();
  }
  for (int32_t g = 0; g < groupCount; ++g) {
    const DrawGroup& group = st.groups[size_t(g)];
    group.setupRoutine(group.setup);
    const SpanRoutine spanRoutine = group.spanRoutine;
    // The runs are made ready a batch at a time and then drawn: their
    // divides overlap one another instead of each waiting on the drawing
    // of the run before.
    std::array<Span, kRunBatch> batch;
    int32_t queued = 0;
    // A run of n pixels from `pixel` between the values at its two ends.
    const auto queue = [&](const Exact& a, const Exact& b, int32_t n, int64_t pixel) {
      Span& span = batch[size_t(queued++)];
      span.pixel = int32_t(pixel);
      span.count = n;
      span.u = int32_t(uint32_t(uint64_t(a.u)));
      span.v = int32_t(uint32_t(uint64_t(a.v)));
      span.depth = int32_t(uint32_t(a.z >> 6));
      span.light = int32_t(a.light);
      if (n == 32) {
        span.du = int32_t((b.u - a.u) >> 5);
        span.dv = int32_t((b.v - a.v) >> 5);
        span.ddepth = int32_t((b.z - a.z) >> 11);
        span.dlight = int32_t((b.light - a.light) >> 5);
      } else if (n > 1) {
        const int64_t r16 = st.reciprocal[size_t(n)];
        span.du = int32_t(((b.u - a.u) * r16) >> 16);
        span.dv = int32_t(((b.v - a.v) * r16) >> 16);
        span.ddepth = int32_t((((b.z - a.z) >> 6) * r16) >> 16);
        span.dlight = int32_t(((b.light - a.light) * r16) >> 16);
      } else {
        span.du = span.dv = span.ddepth = span.dlight = 0;
      }
      if (queued == kRunBatch) {
        rast_DrawSpans(spanRoutine, batch.data(), kRunBatch);
        queued = 0;
      }
    };
    const SpanRecord* spans = ordered + group.first;
    for (const SpanRecord* r = spans; r != spans + group.count; ++r) {
      // The surfaces' slopes are met in no order: fetched a few spans ahead.
      // (The frame's lines follow in memory order, which the processor
      // fetches ahead by itself.)
      const SpanRecord& ahead = *(r + kPrefetchAhead);
      if (ahead.row >= 0) __builtin_prefetch(&st.ddxOf[size_t(ahead.surface)]);
      const Values ddx = st.ddxOf[size_t(r->surface)];
      int32_t first = r->x;
      const int32_t end = std::min(r->x + r->length, st.x2 + 1);
      Values at = r->at;
      if (first < st.x1) {
        // Clipped, not shifted: the values step forward to the first pixel kept.
        at += ddx.Times(double(st.x1 - first));
        first = st.x1;
      }
      if (end <= first || r->row < st.y1 || r->row > st.y2) continue;
      int64_t pixel = int64_t(r->row) * pitch + first;
      int32_t left = end - first;
      // The first run's two ends together; a span of 32 pixels or fewer
      // (nearly all) is that run alone.
      int32_t n = std::min(left, 32);
      Values next = at;
      next.iz += n * ddx.iz, next.uz += n * ddx.uz, next.vz += n * ddx.vz, next.lz += n * ddx.lz;
      Exact a, b;
      ExactAtBoth(at, next, &a, &b);
      at = next;
      for (;;) {
        queue(a, b, n, pixel);
        pixel += n;
        left -= n;
        if (left <= 0) break;
        n = std::min(left, 32);
        at.iz += n * ddx.iz, at.uz += n * ddx.uz, at.vz += n * ddx.vz, at.lz += n * ddx.lz;
        a = b;
        b = ExactAt(at);
      }
    }
    rast_DrawSpans(spanRoutine, batch.data(), queued);
  }
  st.spanCount = 0;  // every span drawn: the pool serves the rest of the frame
}

ScanFrameCounts scan_Counts() {
  const State& st = S();
  return {st.surfaceCount, st.edgeCount, st.emitted, st.dropped};
}

}  // namespace ks2
