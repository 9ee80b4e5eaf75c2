// The triangle rasteriser: coverage of shared edges, classification into
// points and triangles, the span families' arithmetic, lines, and the
// hardware path against a recording descriptor.
#include "shooter/render/rast.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "shooter/render/tests/rast_fixture.h"

namespace ks2 {
namespace {

using rasttest::CountingMaterial;
using rasttest::Frame;
using rasttest::kCountFlags;
using rasttest::Vertex;

// The arithmetic as the 16-bit multiplies give it, written out.
int Op(int x) { return (x * 257) >> 4; }
// Op widens a byte to twelve bits, 255 becoming 4095, so two of them multiplied and shifted by 16
// land back in a byte. Lit(255, 255) is 4095 * 4095 >> 16 = 255 and Lit(128, 128) is 2056 * 2056
// >> 16 = 64.
int Lit(int c, int light) { return (Op(c) * Op(light)) >> 16; }
// The difference c - d may be negative, and the shift then rounds down, not towards zero. At
// weight 255, 0 over 255 gives 255 - 255 = 0, but 255 over 0 gives 4080 * 4095 >> 16 = 254, so
// full weight does not quite reach a brighter colour. Weight 0 leaves d as it is.
int Mix(int c, int d, int a) { return d + ((((c - d) * 16) * Op(a)) >> 16); }
// Leaves the top byte zero, so a comparison with a whole pixel also checks that nothing was
// written there.
uint32_t Channels(int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }
int R(uint32_t p) { return int((p >> 16) & 0xFF); }
int G(uint32_t p) { return int((p >> 8) & 0xFF); }
int B(uint32_t p) { return int(p & 0xFF); }

// Puts the span tables and the software path in a known state before each test, so results do not
// depend on which test ran before.
class RastTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rast_InitSpans();
    rast_SetHardwarePass(0);
    rast_Library = nullptr;
  }
  // A null view is handed over because the current one belongs to frame_, which dies with the
  // fixture right after this.
  void TearDown() override { rast_BeginFrame(nullptr, 0x10000, 0, 0, 0); }
  Frame frame_;
};

// --- Coverage ---------------------------------------------------------------------

struct Point {
  double x, y;
};
using Tri = std::array<int, 3>;

// Twice the signed area of a, b, p. The sign tells which side of the line a-b the point p lies on,
// and zero means on the line.
double Cross(const Point& a, const Point& b, const Point& p) {
  return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}
// Measures to the endless line through a and b, not to the segment, so the caller has to limit it
// to the segment's length. The two points must differ, or it divides by zero.
double DistanceToLine(const Point& a, const Point& b, const Point& p) {
  return std::fabs(Cross(a, b, p)) / std::hypot(b.x - a.x, b.y - a.y);
}

// Draws a mesh into a count buffer and checks each pixel centre: inside a
// triangle (and not within a hair of the mesh's outline) exactly once,
// outside never, never more than once anywhere.
void CheckMesh(Frame& frame, const std::vector<Point>& points, const std::vector<Tri>& tris, const char* what) {
  // The size is taken from the frame itself, so a caller sets width and height first. The clip
  // rectangle is the whole surface.
  frame.Make(frame.width, frame.height, 0, 0, frame.width - 1, frame.height - 1);
  CountingMaterial counter;
  std::vector<PolyVertex> snapped;
  for (const Point& p : points) snapped.push_back(Vertex(p.x, p.y));
  // The reference works on the coordinates after they were snapped to 16.16, since those are what
  // the rasteriser sees. With the unsnapped doubles, centres very near an edge could fall on the
  // other side of it and fail for no reason.
  std::vector<Point> exact;
  for (const PolyVertex& v : snapped) exact.push_back({v.x / 65536.0, v.y / 65536.0});
  // Counts how many triangles use an edge. Two means a shared edge, where coverage must be exact;
  // one means the mesh's outline.
  std::map<std::pair<int, int>, int> edgeUse;
  for (const Tri& t : tris) {
    // Each triangle gets its own copies, because rast_DrawPoly writes into the vertices it is
    // given and neighbours use the same ones.
    PolyVertex v[3] = {snapped[size_t(t[0])], snapped[size_t(t[1])], snapped[size_t(t[2])]};
    RastClass cls;
    // rast_Classify is called directly here, so the columns and rows that rast_DrawPoly would fill
    // in are set by hand. The shift rounds down, so -0.5 is column -1 and not 0.
    for (PolyVertex& p : v) p.column = p.x >> 16, p.row = p.y >> 16;
    rast_Classify(v, &cls);
    // Smaller triangles may be drawn as points, which follow other coverage rules. This makes sure
    // that the mesh goes through the span path.
    ASSERT_GE(cls.size, 3) << what;
    rast_DrawPoly(kCountFlags, v, &counter.material, 0);
    // Sorting the two indices makes edge 3-7 and edge 7-3 the same key, as neighbours usually walk
    // a shared edge in opposite directions.
    for (int i = 0; i < 3; ++i) ++edgeUse[std::minmax(t[size_t(i)], t[size_t((i + 1) % 3)])];
  }
  int covered = 0;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      const Point c{x + 0.5, y + 0.5};
      bool inside = false, nearOutline = false;
      for (const Tri& t : tris) {
        const Point &a = exact[size_t(t[0])], &b = exact[size_t(t[1])], &d = exact[size_t(t[2])];
        const double area = Cross(a, b, d);
        // Turns the three edge tests positive for an inside point whichever way the triangle
        // winds. For (0,0), (2,0), (0,2) and centre (0.5, 0.5) the products are 1, 2 and 1; with
        // two corners swapped all are negative and s is -1.
        const double s = area > 0 ? 1 : -1;
        if (s * Cross(a, b, c) >= 0 && s * Cross(b, d, c) >= 0 && s * Cross(d, a, c) >= 0) inside = true;
      }
      for (const auto& [edge, uses] : edgeUse) {
        // Shared edges get no tolerance. A gap or a double hit along them is what the test looks
        // for.
        if (uses != 1) continue;
        const Point &a = exact[size_t(edge.first)], &b = exact[size_t(edge.second)];
        // The position of the centre along the edge, 0 at a and 1 at b. Without this limit the
        // edge's extension would run on through the mesh and excuse interior pixels that happen to
        // lie on it.
        const double t = ((c.x - a.x) * (b.x - a.x) + (c.y - a.y) * (b.y - a.y)) /
                         ((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
        if (t > -0.01 && t < 1.01 && DistanceToLine(a, b, c) < 1e-3) nearOutline = true;
      }
      // The counting material's tally is read from the blue channel.
      const int count = B(frame.Pixel(x, y));
      ASSERT_LE(count, 1) << what << " pixel " << x << "," << y;
      // A centre within a thousandth of a pixel of the outline may count as 0 or 1, as rounding
      // decides it. The limit of one above still holds there.
      if (!nearOutline) {
        ASSERT_EQ(count, inside ? 1 : 0) << what << " pixel " << x << "," << y;
      }
      covered += count;
    }
  }
  // Guards against a mesh that misses the frame and passes without testing anything.
  EXPECT_GT(covered, 0) << what;
}

TEST_F(RastTest, MeshesOfSharedEdgesCoverEveryPixelOnce) {
  // The seed is fixed, so each run draws the same meshes and a failure can be repeated.
  std::mt19937 rng(47);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  frame_.width = 160;
  frame_.height = 120;
  for (int round = 0; round < 12; ++round) {
    // A jittered grid: cells of 7..12 pixels, corners moved by up to 2.
    {
      // With the largest cell the last corner is at most at 5 + 8 * 12 + 2 = 103 across and 5 + 8
      // * 13.2 + 2 = 112.6 down, so the grid stays inside the 160 x 120 frame.
      const double cell = 7 + unit(rng) * 5;
      const int n = 8;
      std::vector<Point> points;
      for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
          points.push_back({5 + i * cell + (unit(rng) - 0.5) * 4, 5 + j * cell * 1.1 + (unit(rng) - 0.5) * 4});
      std::vector<Tri> tris;
      for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
          // A row holds n + 1 = 9 corners. The cell at i = 1, j = 0 has a = 1 and b = 2 on top, c
          // = 10 and d = 11 below.
          const int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
          // The diagonal alternates like a chequerboard and flips every round, so both slopes
          // occur as shared edges and corners are met by differing numbers of triangles.
          if ((i + j + round) % 2) {
            tris.push_back({a, b, d});
            tris.push_back({a, d, c});
          } else {
            tris.push_back({a, b, c});
            tris.push_back({b, d, c});
          }
        }
      }
      CheckMesh(frame_, points, tris, "grid");
    }
    // A fan round a centre, some of it off the frame's edges.
    {
      std::vector<Point> points{{80 + (unit(rng) - 0.5) * 40, 60 + (unit(rng) - 0.5) * 40}};
      double angle = unit(rng);
      const int spokes = 9 + int(unit(rng) * 12);
      for (int i = 0; i < spokes; ++i) {
        // The radius runs from 12 to 92 while the centre stays within 60..100 by 40..80, so rim
        // points can land well outside the frame.
        const double r = 12 + unit(rng) * 80;
        points.push_back({points[0].x + r * std::cos(angle), points[0].y + r * std::sin(angle)});
        // Each step is 0.6 to 1.3 of an even share. The total turn has to stay within a full
        // circle, or triangles would overlap and count pixels twice; keep that in mind when
        // changing the seed or the factors.
        angle += 2 * 3.14159265358979 / spokes * (0.6 + unit(rng) * 0.7);
      }
      std::vector<Tri> tris;
      // The last rim point is not joined to the first, so the fan stays open and its two end
      // spokes belong to the outline.
      for (int i = 1; i < spokes; ++i) tris.push_back({0, i, i + 1});
      CheckMesh(frame_, points, tris, "fan");
    }
    // A strip between two ragged rows, slanted.
    {
      std::vector<Point> points;
      // Both rows start up to four pixels left of the frame, so the strip also crosses its left
      // edge.
      double xa = -4 + unit(rng) * 4, xb = -4 + unit(rng) * 4;
      const double ya = 10 + unit(rng) * 40, yb = ya + 6 + unit(rng) * 40, slant = (unit(rng) - 0.5) * 0.6;
      const int pairs = 20;
      for (int i = 0; i < pairs; ++i) {
        points.push_back({xa, ya + xa * slant + unit(rng) * 3});
        points.push_back({xb, yb + xb * slant + unit(rng) * 3});
        xa += 3 + unit(rng) * 8;
        xb += 3 + unit(rng) * 8;
      }
      std::vector<Tri> tris;
      for (int i = 0; i + 1 < pairs; ++i) {
        // Even indices are the upper row, odd ones the lower. For i = 0 the triangles are 0-1-2
        // and 1-3-2, sharing edge 1-2; the next one, 2-3-4, shares edge 2-3.
        tris.push_back({2 * i, 2 * i + 1, 2 * i + 2});
        tris.push_back({2 * i + 1, 2 * i + 3, 2 * i + 2});
      }
      CheckMesh(frame_, points, tris, "strip");
    }
  }
}

// Edges shorter than 1/1024 pixel that still cross a row centre, and edges
// too flat to step, leave no gap between their two triangles.
TEST_F(RastTest, HairlineAndFlatEdgesLeaveNoGap) {
  frame_.width = 64;
  frame_.height = 32;
  frame_.Make(64, 32, 0, 0, 63, 31);
  CountingMaterial counter;
  // Pairs of triangles above and below a near-level edge through a row's
  // centre: under 1/1024 pixel high (row 8), and 1/100 pixel high over 56
  // pixels, too flat to step (row 22).
  for (auto [row, half] : {std::pair{8.5, 20 / 65536.0}, std::pair{22.5, 0.005}}) {
    // Both triangles have the same two edge vertices in opposite order. The edge crosses the row's
    // centre at column 32: to the left the centres fall in the lower triangle, to the right in the
    // upper one, so each has to fill its own half.
    const std::vector<std::array<PolyVertex, 3>> tris = {
        {Vertex(4, row - half), Vertex(60, row + half), Vertex(30, row - 6)},
        {Vertex(4, row - half), Vertex(30, row + 6), Vertex(60, row + half)},
    };
    for (auto t : tris) rast_DrawPoly(kCountFlags, t.data(), &counter.material, 0);
  }
  for (int x = 0; x < 64; ++x)
    for (int y = 0; y < 32; ++y) ASSERT_LE(B(frame_.Pixel(x, y)), 1) << x << "," << y;
  // A couple of columns are left out next to the edge's ends at 4 and 60.
  for (int x = 6; x < 58; ++x) {
    EXPECT_EQ(B(frame_.Pixel(x, 8)), 1) << x;
    EXPECT_EQ(B(frame_.Pixel(x, 22)), 1) << x;
  }
}

// --- Classification ---------------------------------------------------------------

TEST_F(RastTest, ClassificationDecidesBetweenNothingPointsAndTriangles) {
  // result is what rast_DrawPoly returns: 1 when the triangle lies wholly outside the clip
  // rectangle, 0 otherwise, even if nothing was drawn.
  struct Case {
    const char* what;
    int32_t flags;
    std::array<std::array<double, 2>, 3> at;
    int result;
    std::vector<std::pair<int, int>> pixels;  // drawn, exactly these (empty: none); -1: a triangle's worth
  };
  // The clip rectangle is columns 8..55 and rows 8..39, both ends included. A one-pixel triangle
  // in column 8 or row 39 returns 0 but draws nothing, while the points of the size 2 case in
  // column 55 are drawn and only the one in column 56 is dropped.
  const std::vector<Case> cases = {
      {"wholly left", 0x20, {{{0.2, 10.0}, {5.9, 12.0}, {3.0, 30.0}}}, 1, {}},
      {"wholly below", 0x20, {{{20.0, 40.5}, {30.0, 41.0}, {25.0, 47.0}}}, 1, {}},
      {"touching the left edge", 0x20, {{{0.2, 10.0}, {8.9, 12.0}, {3.0, 30.0}}}, 0, {{-1, -1}}},
      {"one pixel", 0x20, {{{20.2, 20.3}, {20.7, 20.1}, {20.5, 20.9}}}, 0, {{20, 20}}},
      {"one pixel on the left edge", 0x20, {{{8.2, 20.3}, {8.7, 20.1}, {8.5, 20.9}}}, 0, {}},
      {"one pixel on the bottom edge", 0x20, {{{20.2, 39.3}, {20.7, 39.1}, {20.5, 39.9}}}, 0, {}},
      {"size 2", 0x20, {{{30.5, 30.5}, {31.5, 30.5}, {30.5, 31.5}}}, 0, {{30, 30}, {31, 30}, {30, 31}}},
      {"size 2 across the right edge", 0x20, {{{55.5, 20.5}, {56.5, 20.5}, {55.5, 21.5}}}, 0, {{55, 20}, {55, 21}}},
      {"size 10", 0x20, {{{20.0, 20.0}, {30.0, 20.0}, {20.0, 30.0}}}, 0, {{-1, -1}}},
      {"size 10 without a family", 0x22, {{{20.0, 20.0}, {30.0, 20.0}, {20.0, 30.0}}}, 0, {}},
  };
  Material m;
  // The top byte is set on purpose: the pixels expected below are 0x123456 without it.
  m.meanColour = 0x40123456;
  for (const Case& c : cases) {
    frame_.Make(64, 48, 8, 8, 55, 39);
    PolyVertex v[3];
    for (int i = 0; i < 3; ++i) v[i] = Vertex(c.at[size_t(i)][0], c.at[size_t(i)][1]);
    EXPECT_EQ(rast_DrawPoly(c.flags, v, &m, 0), c.result) << c.what;
    // For a real triangle only the fact of drawing is checked here; its exact coverage is the
    // matter of the mesh tests.
    if (!c.pixels.empty() && c.pixels[0].first == -1) {
      EXPECT_GT(frame_.Drawn(), 0) << c.what;
      continue;
    }
    // Comparing the total as well as the listed pixels catches stray ones, and for an empty list
    // it demands an untouched frame.
    EXPECT_EQ(frame_.Drawn(), int(c.pixels.size())) << c.what;
    for (auto [x, y] : c.pixels) {
      EXPECT_EQ(frame_.Pixel(x, y), 0x123456u) << c.what << " " << x << "," << y;
      EXPECT_EQ(frame_.Depth(x, y), 0x10000u) << c.what;
    }
  }
}

TEST_F(RastTest, PointsTakeTheirColourAndAlphaFromTheArgumentOrTheMaterial) {
  Material m;
  m.meanColour = 0x00204060;
  m.alpha = 64;
  struct Case {
    int32_t flags;
    uint32_t colourArg;
    uint32_t colour;
    int alpha;
  };
  // The argument's low 24 bits, if not zero, replace the mean colour, and its top byte, if not
  // zero, is the alpha. Otherwise the flags decide: 0x20 gives 255, 0x28 the material's 64, 0x30
  // gives 127. So 0x80000000 keeps 0x204060 at alpha 128, and 0x10FFFFFF is white at 16.
  const Case cases[] = {
      {0x20, 0, 0x204060, 255},          {0x20, 0x00FF0000, 0xFF0000, 255}, {0x28, 0, 0x204060, 64},
      {0x30, 0, 0x204060, 127},          {0x20, 0x80000000, 0x204060, 128}, {0x28, 0x10FFFFFF, 0xFFFFFF, 16},
  };
  for (const Case& c : cases) {
    frame_.Make(16, 16, 0, 0, 15, 15);
    frame_.Pixel(5, 5) = 0x00808080;
    frame_.Depth(5, 5) = 0x20000;
    PolyVertex v[3] = {Vertex(5.1, 5.1), Vertex(5.5, 5.2), Vertex(5.3, 5.9)};
    rast_DrawPoly(c.flags, v, &m, c.colourArg);
    // Only alpha 255 replaces the pixel and writes the depth. Anything less blends and leaves the
    // plane's 0x20000.
    if (c.alpha == 255) {
      EXPECT_EQ(frame_.Pixel(5, 5), c.colour);
      EXPECT_EQ(frame_.Depth(5, 5), 0x10000u);
    } else {
      EXPECT_EQ(frame_.Pixel(5, 5), rast_BlendPixel(c.colour, 0x808080, c.alpha));
      EXPECT_EQ(frame_.Depth(5, 5), 0x20000u);
    }
  }
  // A point behind the plane is not drawn; one at the plane's depth is.
  frame_.Make(16, 16, 0, 0, 15, 15);
  // Smaller depths are nearer, and the points stand at 0x10000. Points pass at equal depth,
  // whereas the span families refuse it, as the table in
  // SpanFamiliesFollowTheirColourAndDepthRules shows.
  frame_.Depth(5, 5) = 0xFFFF;
  PolyVertex behind[3] = {Vertex(5.1, 5.1), Vertex(5.5, 5.2), Vertex(5.3, 5.9)};
  rast_DrawPoly(0x20, behind, &m, 0);
  EXPECT_EQ(frame_.Pixel(5, 5), 0u);
  frame_.Depth(5, 5) = 0x10000;
  PolyVertex level[3] = {Vertex(5.1, 5.1), Vertex(5.5, 5.2), Vertex(5.3, 5.9)};
  rast_DrawPoly(0x20, level, &m, 0);
  EXPECT_EQ(frame_.Pixel(5, 5), 0x204060u);
  // The point blend over every pair of a channel at a few weights.
  for (int a : {0, 1, 127, 128, 254}) {
    for (int c = 0; c < 256; ++c) {
      for (int d = 0; d < 256; ++d) {
        // The two products are cut off separately, unlike in Mix, so a colour blended with itself
        // can lose one: 128 over 128 at weight 128 gives 64 + 63 = 127.
        const int want = std::clamp(((Op(c) * Op(a)) >> 16) + ((Op(d) * Op(255 - a)) >> 16), 0, 255);
        ASSERT_EQ(rast_BlendPixel(uint32_t(c), uint32_t(d), a), uint32_t(want)) << a << " " << c << " " << d;
      }
    }
  }
}

// --- Span families ----------------------------------------------------------------

struct Texture {
  // One palette index per texel, or for the per-texel alpha families two bytes, index first and
  // alpha second.
  std::vector<uint8_t> pixels;
  std::vector<uint32_t> palette = std::vector<uint32_t>(256, 0);
  std::vector<uint8_t> alphaMap;
};

// The setup holds plain pointers into the frame and the texture. Both must stay alive and keep
// their size until the last span is drawn.
SpanSetup MakeSetup(Frame& f, const Texture& t, uint32_t colour, int32_t light, int32_t alpha) {
  // The size logarithms stay zero unless a test sets them, which means a 1 x 1 texture: whatever u
  // and v are, they wrap to texel 0.
  SpanSetup s{};
  s.colour = colour;
  s.light = light;
  s.alpha = alpha;
  s.depthBase = f.depth.data();
  s.colourBase = f.colour.data();
  s.pixels = t.pixels.data();
  s.alphaMap = t.alphaMap.data();
  s.palette = t.palette.data();
  return s;
}

// The draw routine receives nothing but the span, so the setup routine has to run first to leave
// it the planes, texture and light. Both are called without a check, even for flags that have no
// family.
void DrawSpan(int32_t flags, const SpanSetup& setup, const Span& span) {
  SpanSetupRoutine set;
  SpanRoutine draw;
  rast_SelectSpanRoutines(flags, &set, &draw);
  set(setup);
  draw(span);
}

TEST_F(RastTest, SpanFamiliesFollowTheirColourAndDepthRules) {
  // The three channels differ in every colour, so swapped channels would show.
  constexpr uint32_t kDst = 0x00A06020, kTexel = 0x00C08040, kColour = 0x00305070;
  struct Case {
    const char* what;
    int32_t flags;
    int texelAlpha;   // second byte of a two-byte texel, and the alpha-map weight
    int light;        // span light (8.8)
    int alpha;        // polygon alpha
    uint32_t dst;     // the plane's pixel
    uint32_t plane;   // the plane's depth
    uint32_t depth;   // the span's depth
    uint32_t want;
    uint32_t wantDepth;
  };
  const auto lit = [](uint32_t p, int l) { return Channels(Lit(R(p), l), Lit(G(p), l), Lit(B(p), l)); };
  const auto mix = [](uint32_t c, uint32_t d, int a) {
    return Channels(Mix(R(c), R(d), a), Mix(G(c), G(d), a), Mix(B(c), B(d), a));
  };
  const uint32_t z = 0x50000, far = 0x90000;
  // Opaque families write the depth; blended and additive ones test it but keep the plane's.
  // Per-texel alpha switches between the two at 128. The flat blend leaves the light out, and an
  // alpha map is first scaled by the polygon's alpha: 90 and 200 give weight 70. Interpolated
  // light multiplies by the 8.8 value shifted right by four, 0x900 for 0x9000, instead of Op of
  // its upper byte, which is 0x909.
  const std::vector<Case> cases = {
      {"additive texture saturates", 0x840, 0, 0xFF00, 255, 0xA0A0A0, far, z, 0xFFFFFF, far},
      {"additive texture behind", 0x840, 0, 0xFF00, 255, 0xA0A0A0, z, far, 0xA0A0A0, z},
      {"per-texel alpha 128 writes depth", 0x50, 128, 0x8000, 255, kDst, far, z, mix(lit(kTexel, 0x80), kDst, 128), z},
      {"per-texel alpha 127 keeps depth", 0x51, 127, 0x8000, 255, kDst, far, z, mix(lit(kTexel, 0x80), kDst, 127),
       far},
      {"unsigned depth: 0x80000000 behind 0x7FFFFFFF", 0x20, 0, 0xFF00, 255, kDst, 0x7FFFFFFF, 0x80000000, kDst,
       0x7FFFFFFF},
      {"unsigned depth: 0x7FFFFFFF before 0x80000000", 0x20, 0, 0xFF00, 255, kDst, 0x80000000, 0x7FFFFFFF,
       lit(kColour, 0xFF), 0x7FFFFFFF},
      {"equal depth is not drawn", 0x20, 0, 0xFF00, 255, kDst, z, z, kDst, z},
      {"flat", 0x21, 0, 0x6000, 255, kDst, far, z, lit(kColour, 0x60), z},
      {"flat blend", 0x28, 0, 0x6000, 200, kDst, far, z, mix(kColour, kDst, 200), far},
      {"alpha map", 0x30, 90, 0, 255, kDst, far, z, mix(kColour, kDst, 90), far},
      {"alpha map blend", 0x38, 90, 0, 200, kDst, far, z, mix(kColour, kDst, Lit(90, 200)), far},
      {"texture", 0x40, 0, 0x9000, 255, kDst, far, z, lit(kTexel, 0x90), z},
      {"texture with interpolated light", 0x41, 0, 0x9000, 255, kDst, far, z,
       Channels((Op(R(kTexel)) * 0x900) >> 16, (Op(G(kTexel)) * 0x900) >> 16, (Op(B(kTexel)) * 0x900) >> 16), z},
      {"cached shaded palette", 0xC0, 0, 0x9000, 255, kDst, far, z, lit(kTexel, 0x90), z},
      {"upper half copies the lower", 0xA0, 0, 0x6000, 255, kDst, far, z, lit(kColour, 0x60), z},
      {"additive alpha map", 0x820, 90, 0, 200, 0x00F0F0F0, far, z,
       Channels(std::min(255, 0xF0 + Lit(R(kColour), Lit(90, 200))), std::min(255, 0xF0 + Lit(G(kColour), Lit(90, 200))),
                std::min(255, 0xF0 + Lit(B(kColour), Lit(90, 200)))),
       far},
      {"no member", 0x22, 0, 0xFF00, 255, kDst, far, z, kDst, far},
      {"no member, upper half", 0xE8, 0, 0xFF00, 255, kDst, far, z, kDst, far},
  };
  for (const Case& c : cases) {
    frame_.Make(4, 1, 0, 0, 3, 0);
    Texture t;
    const bool twoByte = (c.flags & 0x50) == 0x50;
    t.pixels = twoByte ? std::vector<uint8_t>{7, uint8_t(c.texelAlpha)} : std::vector<uint8_t>{7};
    t.alphaMap = {uint8_t(c.texelAlpha)};
    // Under the additive flag the texel is 0x80 in each channel, so 0xA0 + 0x80 passes 255 and has
    // to stop there rather than carry into the next channel.
    t.palette[7] = (c.flags & 0x800) ? 0x808080 : kTexel;
    frame_.Pixel(1, 0) = c.dst;
    frame_.Depth(1, 0) = c.plane;
    Span s{};
    // The span is one pixel in the middle of the row, so the neighbours checked at the end reveal
    // an off-by-one on either side.
    s.pixel = 1;
    s.count = 1;
    s.depth = int32_t(c.depth);
    s.light = c.light;
    DrawSpan(c.flags, MakeSetup(frame_, t, kColour, c.light, c.alpha), s);
    EXPECT_EQ(frame_.Pixel(1, 0), c.want) << c.what;
    EXPECT_EQ(frame_.Depth(1, 0), c.wantDepth) << c.what;
    EXPECT_EQ(frame_.Pixel(0, 0), 0u) << c.what;
    EXPECT_EQ(frame_.Pixel(2, 0), 0u) << c.what;
  }
}

// Light products and blends against the formulas for every pair of
// channel values.
TEST_F(RastTest, LightAndBlendAreExactOverEveryPairOfAChannel) {
  frame_.Make(256, 1, 0, 0, 255, 0);
  Texture grey;
  grey.pixels.resize(256);
  for (int i = 0; i < 256; ++i) {
    grey.pixels[size_t(i)] = uint8_t(i);
    // Each channel runs through all 256 values in its own order, so a carry from one channel into
    // another would not go unseen.
    grey.palette[size_t(i)] = Channels(i, 255 - i, i ^ 0x5A);
  }
  Span s{};
  s.count = 256;
  s.depth = 1;
  // One texel per pixel, so column c shows texel c.
  s.du = 0x10000;
  for (int light = 0; light < 256; ++light) {
    // The pass before wrote depth 1 along the row, and a span at equal depth is refused. Without
    // the refill only the first light would be drawn.
    std::fill(frame_.depth.begin(), frame_.depth.end(), 0xFFFFFFFF);
    SpanSetup setup = MakeSetup(frame_, grey, 0, light << 8, 255);
    setup.log2Width = 8;
    DrawSpan(0x40, setup, s);
    for (int c = 0; c < 256; ++c)
      ASSERT_EQ(frame_.Pixel(c, 0), Channels(Lit(c, light), Lit(255 - c, light), Lit(c ^ 0x5A, light)))
          << c << " x " << light;
  }
  // Blends: each colour c over each destination d, the weight from an
  // alpha map varying along the row.
  Texture weights;
  weights.alphaMap.resize(256 * 256);
  // Seven is odd, so within one map row the 256 columns take each weight once. Every pair of
  // colour and destination is met at one weight, not at all of them: c = 1 over d = 2 uses 14 + 13
  // = 27.
  for (int r = 0; r < 256; ++r)
    for (int col = 0; col < 256; ++col) weights.alphaMap[size_t(r * 256 + col)] = uint8_t((col * 7 + r * 13) & 0xFF);
  for (int c = 0; c < 256; ++c) {
    // The blend replaced the row's pixels, so the destinations are laid out again for each colour.
    for (int d = 0; d < 256; ++d) frame_.Pixel(d, 0) = Channels(d, 255 - d, d);
    std::fill(frame_.depth.begin(), frame_.depth.end(), 0xFFFFFFFF);
    SpanSetup setup = MakeSetup(frame_, weights, Channels(c, c, 255 - c), 0, 255);
    setup.log2Width = 8;
    setup.log2Height = 8;
    // Picks row c of the alpha map, which is why the expected weight below uses c as its row.
    s.v = c << 16;
    DrawSpan(0x30, setup, s);
    for (int d = 0; d < 256; ++d) {
      const int a = (d * 7 + c * 13) & 0xFF;
      ASSERT_EQ(frame_.Pixel(d, 0), Channels(Mix(c, d, a), Mix(c, 255 - d, a), Mix(255 - c, d, a)))
          << c << " over " << d << " at " << a;
    }
  }
  s.v = 0;
}

TEST_F(RastTest, TexelsWrapAtTheTextureSize) {
  frame_.Make(8, 1, 0, 0, 7, 0);
  Texture t;
  t.pixels = {1, 2, 3, 4, 5, 6, 7, 8};  // 4 x 2
  for (int i = 1; i <= 8; ++i) t.palette[size_t(i)] = uint32_t(i);
  SpanSetup setup = MakeSetup(frame_, t, 0, 0xFF00, 255);
  setup.log2Width = 2;
  setup.log2Height = 1;
  Span s{};
  s.count = 8;
  s.u = -0x10000;  // column 3
  s.v = 0x30000;   // row 1
  s.du = 0x10000;
  s.depth = 1;
  DrawSpan(0xC0, setup, s);
  // Columns -1, 0, 1, 2 wrap to 3, 0, 1, 2 and row 3 wraps to row 1, which holds 5 to 8. The
  // comparison goes through Lit because full light still costs these small values one: 8 comes out
  // as 7.
  const int want[8] = {8, 5, 6, 7, 8, 5, 6, 7};
  for (int x = 0; x < 8; ++x) EXPECT_EQ(frame_.Pixel(x, 0), uint32_t(Lit(want[x], 255))) << x;
}

// Many spans of the texture family at once, as the scan converter hands
// them, write what the same spans write one by one: for textures small
// enough for the batch's short texel index and for larger ones, with steps
// that wrap u and v many times over and a depth plane that refuses some
// pixels.
TEST_F(RastTest, BatchedTextureSpansDrawWhatSingleSpansDraw) {
  // Three of the shapes hold exactly 65536 texels, as many as a 16-bit index can reach; the last
  // two hold four and sixteen times that.
  struct Shape {
    int log2Width, log2Height;
  } const shapes[] = {{2, 1}, {8, 8}, {10, 6}, {6, 10}, {9, 9}, {12, 8}};
  constexpr int kWidth = 64, kRows = 300;
  std::mt19937 rng(11);
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(std::to_string(shape.log2Width) + " x " + std::to_string(shape.log2Height));
    Texture t;
    t.pixels.resize(size_t{1} << (shape.log2Width + shape.log2Height));
    for (uint8_t& p : t.pixels) p = uint8_t(rng());
    for (uint32_t& c : t.palette) c = rng() & 0xFFFFFF;
    std::vector<Span> spans(kRows);
    for (int row = 0; row < kRows; ++row) {
      Span& s = spans[size_t(row)];
      const int x = int(rng() % 40);
      // An index into the whole plane, not a column. With one span to a row, none overlap, so the
      // order in which a batch draws them cannot change the result.
      s.pixel = row * kWidth + x;
      // Keeps the span inside its row: from x = 39 it is 1 to 25 pixels long.
      s.count = 1 + int(rng() % uint32_t(kWidth - x));
      s.u = int32_t(rng());
      s.v = int32_t(rng());
      // Steps of a texel or so, and some that cross the texture at once.
      const bool wild = row % 4 == 0;
      s.du = wild ? int32_t(rng()) : int32_t(rng() % 0x30000) - 0x18000;
      s.dv = wild ? int32_t(rng()) : int32_t(rng() % 0x30000) - 0x18000;
      // Spans start at depths below 8.0 and the plane lies between 2.0 and 8.0, so some pixels
      // pass and some are refused. A span starting near zero with a negative step can run below
      // it, where the unsigned comparison takes it as very far; both ways of drawing must agree on
      // that too.
      s.depth = int32_t(rng() % 0x80000);
      s.ddepth = int32_t(rng() % 0x800) - 0x400;
    }
    std::vector<uint32_t> depths(size_t(kWidth) * kRows);
    for (uint32_t& d : depths) d = 0x20000 + rng() % 0x60000;
    Frame single, batched;
    single.Make(kWidth, kRows, 0, 0, kWidth - 1, kRows - 1);
    batched.Make(kWidth, kRows, 0, 0, kWidth - 1, kRows - 1);
    single.depth = depths;
    batched.depth = depths;
    SpanSetupRoutine set;
    SpanRoutine draw;
    rast_SelectSpanRoutines(kPolyTextured, &set, &draw);
    for (Frame* f : {&single, &batched}) {
      // The setup carries the planes of the frame in question, so it does not matter which of the
      // two was made last.
      SpanSetup setup = MakeSetup(*f, t, 0, 0x9000, 255);
      setup.log2Width = shape.log2Width;
      setup.log2Height = shape.log2Height;
      set(setup);
      if (f == &single) {
        for (const Span& s : spans) draw(s);
      } else {
        rast_DrawSpans(draw, spans.data(), int32_t(spans.size()));
      }
    }
    EXPECT_EQ(batched.colour, single.colour);
    EXPECT_EQ(batched.depth, single.depth);
    EXPECT_NE(single.depth, depths) << "some pixels drawn";
  }
}

TEST_F(RastTest, CachedPaletteIsRebuiltOnlyWhenPaletteOrLightChange) {
  frame_.Make(4, 1, 0, 0, 3, 0);
  Texture a, b;
  a.pixels = b.pixels = {0};
  a.palette[0] = 0x808080;
  b.palette[0] = 0x404040;
  Span s{};
  s.count = 1;
  s.depth = 1;
  const int before = rast_Counters.cachedRebuilds;
  const auto draw = [&](const Texture& t, int32_t light) {
    // The previous draw left depth 1, which would refuse the next span at the same depth and
    // return the old pixel.
    std::fill(frame_.depth.begin(), frame_.depth.end(), 0xFFFFFFFF);
    DrawSpan(0xC0, MakeSetup(frame_, t, 0, light, 255), s);
    return frame_.Pixel(0, 0);
  };
  draw(a, 0xFF00);
  draw(a, 0xFF00);
  draw(a, 0xFF7F);  // the same light byte
  // 0xFF00 and 0xFF7F share the upper byte 0xFF, so the three draws need one shading between them.
  EXPECT_EQ(rast_Counters.cachedRebuilds - before, 1);
  EXPECT_EQ(draw(a, 0x8000), Channels(Lit(0x80, 0x80), Lit(0x80, 0x80), Lit(0x80, 0x80)));
  EXPECT_EQ(draw(b, 0x8000), Channels(Lit(0x40, 0x80), Lit(0x40, 0x80), Lit(0x40, 0x80)));
  draw(b, 0x8000);
  // Light 0x80 was the second rebuild and the other palette the third; drawing b again at the same
  // light adds none.
  EXPECT_EQ(rast_Counters.cachedRebuilds - before, 3);
}

// A palette corrected in place between frames is shaded afresh in the next
// frame, by the cached family and by the flat-lit one.
TEST_F(RastTest, ShadedPalettesStartAfreshEachFrame) {
  for (int32_t flags : {0x40, 0xC0}) {
    frame_.Make(4, 1, 0, 0, 3, 0);
    Texture t;
    t.pixels = {0};
    t.palette[0] = 0x808080;
    Span s{};
    s.count = 1;
    s.depth = 1;
    DrawSpan(flags, MakeSetup(frame_, t, 0, 0xFF00, 255), s);
    EXPECT_EQ(frame_.Pixel(0, 0), Channels(Lit(0x80, 255), Lit(0x80, 255), Lit(0x80, 255))) << flags;
    // The palette changes at the same address and under the same light, so Make, which stands for
    // the next frame here, is what has to get rid of the shaded copy.
    t.palette[0] = 0x204060;
    frame_.Make(4, 1, 0, 0, 3, 0);
    DrawSpan(flags, MakeSetup(frame_, t, 0, 0xFF00, 255), s);
    EXPECT_EQ(frame_.Pixel(0, 0), Channels(Lit(0x20, 255), Lit(0x40, 255), Lit(0x60, 255))) << flags;
  }
}

// --- Triangles --------------------------------------------------------------------

TEST_F(RastTest, TrianglesInterpolateDepthTextureAndLightAcrossTheirSpans) {
  frame_.Make(64, 64, 0, 0, 63, 63);
  // A 16 x 16 texture whose texel values are their columns, drawn with u
  // running 0..1 over 32 pixels: two pixels a texel.
  Texture t;
  t.pixels.resize(256);
  for (int i = 0; i < 256; ++i) t.pixels[size_t(i)] = uint8_t(i & 15);
  for (int i = 0; i < 16; ++i) t.palette[size_t(i)] = uint32_t(i * 16);
  Material m;
  m.pixels = t.pixels.data();
  m.palette = t.palette.data();
  m.log2Width = m.log2Height = 4;
  // Depth runs from 1.0 at the left to 3.0 at column 32. Coordinates are given as 16.16 fractions
  // of the texture, and drawing multiplies them by its 16 texels, so 0x10000 turns into 0x100000.
  PolyVertex v[3] = {Vertex(0, 0, 0x10000, 0, 0), Vertex(32, 0, 0x30000, 0x10000, 0),
                     Vertex(0, 32, 0x10000, 0, 0x10000)};
  EXPECT_EQ(rast_DrawPoly(0x40, v, &m, 0), 0);
  // The caller's u and v became texels and the columns and rows are filled.
  EXPECT_EQ(v[1].u, 0x100000);
  EXPECT_EQ(v[2].v, 0x100000);
  EXPECT_EQ(v[1].column, 32);
  EXPECT_EQ(v[2].row, 32);
  // Pixel 7 has its centre at 7.5, half of which is 3.75, so it shows texel 3 with value 48. On
  // row 2 the triangle reaches column 29, so the 20 pixels checked are well inside.
  for (int x = 0; x < 20; ++x) EXPECT_EQ(frame_.Pixel(x, 2), uint32_t(Lit(x / 2 * 16, 255))) << x;
  // Depth at pixel (10, 2): 1.0 + 2.0 x 10.5 / 32.
  EXPECT_NEAR(double(frame_.Depth(10, 2)), 65536.0 * (1 + 2 * 10.5 / 32), 2.0);
  EXPECT_EQ(rast_Counters.triangles, 1);
  EXPECT_EQ(rast_Counters.spans, 32);
  // The edge display marks both ends of every span.
  frame_.Make(64, 64, 0, 0, 63, 63, kRastShowEdges);
  PolyVertex w[3] = {Vertex(4, 4), Vertex(30, 6), Vertex(10, 30)};
  Material flat;
  flat.meanColour = 0x102030;
  rast_DrawPoly(0x20, w, &flat, 0);
  // Starts below the top corner and stops above the bottom one, where a row might have no span.
  for (int y = 5; y < 29; ++y) {
    int first = -1, last = -1;
    for (int x = 0; x < 64; ++x) {
      if (frame_.Pixel(x, y) == 0) continue;
      if (first < 0) first = x;
      last = x;
    }
    ASSERT_GE(first, 0) << y;
    EXPECT_EQ(frame_.Pixel(first, y), 0xFFFFFFFFu) << y;
    EXPECT_EQ(frame_.Pixel(last, y), 0xFFFFFFFFu) << y;
  }
  // Starting a frame sets the counters back to zero, so they count per frame.
  rast_BeginFrame(frame_.view.get(), 0x10000, 0, 0, 0);
  EXPECT_EQ(rast_Counters.triangles, 0);
  EXPECT_EQ(rast_Counters.spans, 0);
}

TEST_F(RastTest, ClipRectangleBoundsEverySpan) {
  frame_.Make(40, 40, 10, 12, 29, 27);
  CountingMaterial counter;
  // The triangle contains the whole clip rectangle, with corners far outside the frame, so
  // coverage is decided by clipping alone.
  PolyVertex v[3] = {Vertex(-100, -50), Vertex(150, 20), Vertex(-20, 200)};
  EXPECT_EQ(rast_DrawPoly(kCountFlags, v, &counter.material, 0), 0);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x)
      EXPECT_EQ(B(frame_.Pixel(x, y)), (x >= 10 && x <= 29 && y >= 12 && y <= 27) ? 1 : 0) << x << "," << y;
}

// A viewport reaching past the surface draws only on the surface; a
// textured polygon whose material has no texture draws nothing.
TEST_F(RastTest, NothingIsDrawnOffTheSurfaceOrWithoutATexture) {
  frame_.Make(16, 8, 0, 0, 40, 20);
  CountingMaterial counter;
  // The long side runs along x + y = 50 and the surface's far corner is at 16 + 8 = 24, so all 128
  // pixels must be filled.
  PolyVertex big[3] = {Vertex(-50, -50), Vertex(100, -50), Vertex(-50, 100)};
  rast_DrawPoly(kCountFlags, big, &counter.material, 0);
  EXPECT_EQ(frame_.Drawn(), 16 * 8);
  frame_.Make(16, 8, 0, 0, 15, 7);
  Material bare;
  bare.meanColour = 0xFFFFFF;
  // Flags of families that read a texture or an alpha map. The bare material has neither, and its
  // white mean colour would show up if anything were drawn.
  for (int32_t flags : {0x40, 0x41, 0x50, 0xC0, 0x840, 0x30, 0x38, 0x820}) {
    PolyVertex v[3] = {Vertex(1, 1), Vertex(14, 1), Vertex(1, 7)};
    rast_DrawPoly(flags, v, &bare, 0);
    EXPECT_EQ(frame_.Drawn(), 0) << flags;
  }
}

// A long edge flatter than 2048 pixels a row draws nothing.
TEST_F(RastTest, TooFlatLongEdgeDrawsNothing) {
  frame_.Make(64, 16, 0, 0, 63, 15);
  Material m;
  m.meanColour = 0xFFFFFF;
  // The long edge covers 6000 columns in a tenth of a row, 60000 a row. The steep one below covers
  // 2000 in one row, just inside the limit, and draws.
  PolyVertex flat[3] = {Vertex(-3000, 7.45), Vertex(3000, 7.55), Vertex(10, 7.5)};
  rast_DrawPoly(0x20, flat, &m, 0);
  EXPECT_EQ(frame_.Drawn(), 0);
  PolyVertex steep[3] = {Vertex(-1000, 7.0), Vertex(1000, 8.0), Vertex(10, 7.5)};
  rast_DrawPoly(0x20, steep, &m, 0);
  EXPECT_GT(frame_.Drawn(), 0);
}

// --- Lines ------------------------------------------------------------------------

TEST_F(RastTest, LinesBlendWhereThePlaneIsNotNearerAndLeaveTheDepth) {
  Material m;
  m.meanColour = 0xFF0000;
  m.alpha = 255;
  frame_.Make(32, 16, 0, 0, 31, 15);
  // A line uses the first two vertices; the third only fills the array. Both ends lie in pixel (5,
  // 5), and such a line draws nothing.
  PolyVertex same[3] = {Vertex(5.1, 5.2), Vertex(5.9, 5.8), Vertex(0, 0)};
  EXPECT_EQ(rast_DrawPoly(kPolyLine, same, &m, 0), 0);
  EXPECT_EQ(frame_.Drawn(), 0);
  // A level line from column 2 to 20 on row 4; the plane is nearer than
  // the line at column 10 and level with it at column 11.
  frame_.Depth(10, 4) = 0xFFFF;
  frame_.Depth(11, 4) = 0x10000;
  PolyVertex level[3] = {Vertex(2.5, 4.5), Vertex(20.5, 4.5), Vertex(0, 0)};
  rast_DrawPoly(kPolyLine, level, &m, 0);
  for (int x = 0; x < 32; ++x) {
    const bool drawn = x >= 2 && x <= 20 && x != 10;
    EXPECT_EQ(frame_.Pixel(x, 4), drawn ? rast_BlendPixel(0xFF0000, 0, 255) : 0u) << x;
  }
  EXPECT_EQ(frame_.Depth(5, 4), 0xFFFFFFFFu);
  // Both end columns belong to the line, so 2..20 is 19 pixels, less the one hidden at column 10.
  // Level depth passes, as it does for points.
  EXPECT_EQ(frame_.Drawn(), 18);
  // A steep line clipped by the frame, blended at half alpha from the
  // colour argument: one pixel a row.
  frame_.Make(32, 16, 0, 0, 31, 15);
  PolyVertex steep[3] = {Vertex(3.5, -10.5), Vertex(9.5, 40.5), Vertex(0, 0)};
  // The argument's top byte 0x80 is the alpha, 128, and its low bytes are green, replacing the
  // material's red and 255.
  rast_DrawPoly(kPolyLine | 0x10, steep, &m, 0x8000FF00);
  for (int y = 0; y < 16; ++y) {
    int n = 0;
    for (int x = 0; x < 32; ++x) {
      if (frame_.Pixel(x, y) == 0) continue;
      ++n;
      EXPECT_EQ(frame_.Pixel(x, y), rast_BlendPixel(0x00FF00, 0, 128)) << x << "," << y;
      // The line moves 6 columns over 51 rows. On row 0 it stands at 3.5 + 6 * 11 / 51 = 4.8, and
      // the drawn pixel's centre may be up to one column off.
      EXPECT_NEAR(x + 0.5, 3.5 + 6.0 * (y + 0.5 + 10.5) / 51.0, 1.0) << y;
    }
    EXPECT_EQ(n, 1) << y;
  }
}

// --- The hardware path ------------------------------------------------------------

using Call = rasttest::HardwareCall;
// The recorder's log is shared by all tests, so each has to start from an empty one and clear it
// between its own draws.
std::vector<Call>& g_calls = rasttest::HardwareCalls();
const uint8_t*& g_palette = rasttest::CurrentHardwarePalette();
RastmillDescriptor Recorder() { return rasttest::RecordingDescriptor(); }

// Runs drawing through a recording library. The base SetUp must come first, since it switches the
// hardware pass off and drops the library that are then put in place here.
class RastHardwareTest : public RastTest {
 protected:
  void SetUp() override {
    RastTest::SetUp();
    g_calls.clear();
    g_palette = nullptr;
    recorder_ = Recorder();
    rast_Library = &recorder_;
    rast_SetHardwarePass(1);
    material_.meanColour = 0x40112233;
    material_.alpha = 0x60;
    material_.hardware.format = 9;
    material_.hardware.palette = palette_;
  }
  void TearDown() override {
    rast_SetHardwarePass(0);
    // The library pointer refers to a member of this fixture, so it has to go before the fixture
    // does.
    rast_Library = nullptr;
    RastTest::TearDown();
  }
  RastmillDescriptor recorder_;
  Material material_;
  // Only the address is compared in these tests, to show that the material's palette is handed on.
  uint8_t palette_[768] = {};
};

TEST_F(RastHardwareTest, VerticesBecomeElevenLibraryWords) {
  PolyVertex p = Vertex(10.25, -3.5, 0x123456, 0x8000, 0x4000, 0xABCD);
  p.last = 0x7700;
  const RastmillVertex h = rast_HardwareVertex(p);
  for (int32_t word : h.reserved) EXPECT_EQ(word, 0);
  // Dividing by 16 and multiplying by about 0.8 makes the hardware depth a twentieth of the
  // polygon's: 0x123456 gives 59651. The product is about 3.9 thousand million, too large for 32
  // signed bits, hence the 64-bit factor.
  EXPECT_EQ(h.depth, int32_t(((0x123456 >> 4) * int64_t{0xCCCC}) >> 16));
  // Screen positions are in 1/128 pixel, so 10.25 becomes 1312 and -3.5 becomes -448.
  EXPECT_EQ(h.x, int32_t(10.25 * 128));
  EXPECT_EQ(h.y, int32_t(-3.5 * 128));
  EXPECT_EQ(h.u, 0x8000);
  EXPECT_EQ(h.v, 0x4000);
  EXPECT_EQ(h.colour, 0xABCD00u | 0x77u);
  // Through rast_DrawPoly, a far triangle goes over whole, u and v as
  // given, the colour in blue-green-red order.
  PolyVertex v[3] = {Vertex(1, 1, 0x400000, 0x10000), Vertex(9, 1, 0x400000), Vertex(1, 9, 0x400000)};
  EXPECT_EQ(rast_DrawPoly(0x20, v, &material_, 0), 0);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].kind, 'c');
  EXPECT_EQ(g_calls[0].colour, 0x332211u);
  EXPECT_EQ(g_calls[0].flags, 9u);
  EXPECT_EQ(g_calls[0].modulation, 0xFFFFFFu);
  EXPECT_EQ(g_calls[0].a.u, 0x10000);
  EXPECT_EQ(g_calls[0].palette, palette_);
  // Unlike the software path, this one leaves the caller's u as it was and does not turn it into
  // texels.
  EXPECT_EQ(v[0].u, 0x10000);
  // The colour argument's low bytes replace the material colour.
  g_calls.clear();
  rast_DrawPoly(0x20, v, &material_, 0x00ABCDEF);
  EXPECT_EQ(g_calls.at(0).colour, 0xEFCDABu);
}

TEST_F(RastHardwareTest, LinesTakeTheMaterialAlphaInBothColourWords) {
  PolyVertex v[3] = {Vertex(1, 1), Vertex(9, 4), Vertex(0, 0)};
  rast_DrawPoly(kPolyLine, v, &material_, 0);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].kind, 'l');
  // The material's 0x60 becomes the top byte of both ends and the rest is white; the line's own
  // colour travels separately in the call.
  EXPECT_EQ(g_calls[0].a.colour, 0x60FFFFFFu);
  EXPECT_EQ(g_calls[0].b.colour, 0x60FFFFFFu);
  EXPECT_EQ(g_calls[0].colour, 0x332211u);
  EXPECT_EQ(g_calls[0].flags, 0x20000u);
  EXPECT_EQ(g_calls[0].modulation, 0u);
}

RastmillVertex HwVertex(int32_t depth, int32_t x, int32_t y, int32_t u, int32_t v, uint32_t colour = 0x00FF8040) {
  RastmillVertex h{};
  h.depth = depth;
  h.x = x;
  h.y = y;
  h.u = u;
  h.v = v;
  h.colour = colour;
  return h;
}

TEST_F(RastHardwareTest, NearTrianglesSplitWithPerspectiveCorrectMidpoints) {
  const HardwarePoly poly{&material_, 0x332211, 0xFF000000};
  // 1280 is ten pixels in 1/128 units. The edge a-b is level in depth, while c lies twice as far
  // away.
  RastmillVertex a = HwVertex(0x10000, 0, 0, 0, 0, 0x10203040), b = HwVertex(0x10000, 1280, 0, 0x100000, 0, 0x30405060),
                 c = HwVertex(0x20000, 0, 1280, 0, 0x100000, 0x50607080);
  // One level: four triangles, none split again.
  rast_SubdivideHardware(&a, &b, &c, 1, poly);
  ASSERT_EQ(g_calls.size(), 4u);
  // The midpoint of b-c (depths 0x10000 and 0x20000).
  const Call& corner = g_calls[1];  // (b, bc, ab)
  // On the screen it is 1/depth that changes evenly, so midpoints average reciprocals: depths
  // 0x10000 and 0x20000 meet at 0x15555, not 0x18000. Texture coordinates are weighted the same
  // way, so u keeps two thirds of b's value, while x, y and the colour take the plain average.
  const double ib = 1.0 / 0x10000, ic = 1.0 / 0x20000;
  EXPECT_EQ(corner.b.depth, int32_t(2.0 / (ib + ic)));
  EXPECT_EQ(corner.b.u, int32_t((0x100000 * ib + 0 * ic) / (ib + ic)));
  EXPECT_EQ(corner.b.v, int32_t((0 * ib + 0x100000 * ic) / (ib + ic)));
  EXPECT_EQ(corner.b.x, 640);
  EXPECT_EQ(corner.b.y, 640);
  EXPECT_EQ(corner.b.colour, 0x40506070u);
  // a-b at equal depths: the plain middle.
  EXPECT_EQ(corner.c.depth, 0x10000);
  EXPECT_EQ(corner.c.u, 0x80000);
  // Two levels: each of the four is split again while still steep.
  g_calls.clear();
  rast_SubdivideHardware(&a, &b, &c, 2, poly);
  // A depth step from 0x10000 to 0x15555 in the pieces still counts as steep, whereas 0x10000 to
  // 0x14000 in the list below does not.
  EXPECT_EQ(g_calls.size(), 16u);
  // Levels 0, or a triangle not steep enough, or one far away: one call.
  for (auto [depths, levels] : {std::pair{std::array{0x10000, 0x10000, 0x20000}, 0},
                                std::pair{std::array{0x10000, 0x10000, 0x14000}, 2},
                                std::pair{std::array{0x18000, 0x18000, 0x40000}, 2},
                                std::pair{std::array{0, 0x10000, 0x20000}, 2}}) {
    // The third case has a depth ratio above two but starts at 0x18000, which is too far. The last
    // one contains depth 0, which has no reciprocal to average, and goes over whole.
    g_calls.clear();
    RastmillVertex p = HwVertex(depths[0], 0, 0, 0, 0), q = HwVertex(depths[1], 10, 0, 0, 0),
                   r = HwVertex(depths[2], 0, 10, 0, 0);
    rast_SubdivideHardware(&p, &q, &r, levels, poly);
    EXPECT_EQ(g_calls.size(), 1u) << depths[0] << " " << depths[1] << " " << depths[2];
  }
}

TEST_F(RastHardwareTest, LevelsFollowTheScreenRows) {
  // Depths giving hardware depths round 0x10000 and 0x20000: steep and near.
  const int32_t nearDepth = 0x140000, farDepth = 0x280000;
  // With all three vertices at or below row 0 there are two levels and 4 * 4 = 16 calls. One
  // vertex above the top leaves a single level, and all three above leave none.
  for (auto [ys, calls] : {std::pair{std::array{1.0, 2.0, 3.0}, 16u}, std::pair{std::array{-1.0, 2.0, 3.0}, 4u},
                           std::pair{std::array{-1.0, -2.0, -3.0}, 1u}}) {
    g_calls.clear();
    PolyVertex v[3] = {Vertex(0, ys[0], nearDepth), Vertex(10, ys[1], nearDepth), Vertex(0, ys[2], farDepth)};
    rast_DrawPoly(0x20, v, &material_, 0);
    EXPECT_EQ(g_calls.size(), calls) << ys[0];
  }
}

TEST_F(RastHardwareTest, MaterialFlagsChooseTheCallback) {
  struct Case {
    const char* what;
    uint32_t flags, format, colourArg;
    char kind;
    uint32_t wantFlags, wantModulation, wantAlpha;
  };
  // Textured wins over translucent and ignores the argument's alpha. A 32-bit material passes that
  // alpha on only if the format has bit 0x20000, and then also sets the lowest flag bit.
  // Translucent vertices carry (255 - alpha) >> 1, which is 127 for alpha 0.
  const Case cases[] = {
      {"textured", kMaterialTextured | kMaterialTranslucent, 9, 0x80000000, 't', 9, 0xFFFFFF, 0},
      {"32-bit with vertex alpha", kMaterial32Bit, 0x10020008, 0x80000000, 't', 0x10020009, 0x332211, 0x80},
      {"32-bit opaque", kMaterial32Bit, 0x10020008, 0, 't', 0x10020008, 0x332211, 0},
      {"32-bit without the format bit", kMaterial32Bit, 0x10000008, 0x80000000, 't', 0x10000008, 0x332211, 0},
      {"translucent", kMaterialTranslucent, 0, 0, 'c', 0x20000, 0x80FFFFFF, 127},
      {"plain", 0, 0, 0, 'c', 0, 0xFFFFFF, 0},
  };
  for (const Case& c : cases) {
    g_calls.clear();
    material_.flags = c.flags;
    material_.hardware.format = c.format;
    PolyVertex v[3] = {Vertex(1, 1, 0x400000), Vertex(9, 1, 0x400000), Vertex(1, 9, 0x400000)};
    // The drawing flags are the same in every case, so the callback depends on the material alone.
    rast_DrawPoly(0x40, v, &material_, c.colourArg);
    ASSERT_EQ(g_calls.size(), 1u) << c.what;
    const Call& call = g_calls[0];
    EXPECT_EQ(call.kind, c.kind) << c.what;
    EXPECT_EQ(call.flags, c.wantFlags) << c.what;
    EXPECT_EQ(call.modulation, c.wantModulation) << c.what;
    EXPECT_EQ(call.a.colour >> 24, c.wantAlpha) << c.what;
    EXPECT_EQ(call.c.colour >> 24, c.wantAlpha) << c.what;
    EXPECT_EQ(call.palette, palette_) << c.what;
    if (c.kind == 't') {
      EXPECT_EQ(call.texture, &material_.hardware) << c.what;
    } else {
      EXPECT_EQ(call.colour, 0x332211u) << c.what;
    }
  }
  // Translucent: the alpha is turned only for the call; the split
  // triangles sharing the midpoints see the same alpha each time.
  material_.flags = kMaterialTranslucent;
  g_calls.clear();
  RastmillVertex a = HwVertex(0x10000, 0, 0, 0, 0, 0x20000000), b = HwVertex(0x10000, 100, 0, 0, 0, 0x20000000),
                 c = HwVertex(0x20000, 0, 100, 0, 0, 0x20000000);
  rast_SubdivideHardware(&a, &b, &c, 2, HardwarePoly{&material_, 0, 0xFF000000});
  ASSERT_EQ(g_calls.size(), 16u);
  for (const Call& call : g_calls) {
    // 0x20 turns into 111 in every call. Were it stored back into a shared vertex, the next
    // triangle would turn it again, into (255 - 111) >> 1 = 72.
    EXPECT_EQ(call.a.colour >> 24, (255u - 0x20) >> 1);
    EXPECT_EQ(call.b.colour >> 24, (255u - 0x20) >> 1);
    EXPECT_EQ(call.c.colour >> 24, (255u - 0x20) >> 1);
  }
  EXPECT_EQ(a.colour, 0x20000000u);
}

TEST_F(RastHardwareTest, NothingIsCalledWithoutALibrary) {
  // The hardware pass stays on, so this is the path with nothing behind it: drawing has to return
  // 0 without calling through the null pointer.
  rast_Library = nullptr;
  PolyVertex v[3] = {Vertex(1, 1), Vertex(9, 1), Vertex(1, 9)};
  EXPECT_EQ(rast_DrawPoly(0x20, v, &material_, 0), 0);
  EXPECT_TRUE(g_calls.empty());
}

}  // namespace
}  // namespace ks2
