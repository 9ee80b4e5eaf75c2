// The span-sorting scan converter: visibility against the rasteriser's
// depth buffer, every pixel written once, perspective-correct texturing,
// and the rules of the surface stack and the pools.
#include "shooter/render/scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "shooter/render/tests/rast_fixture.h"

namespace ks2 {
namespace scan_checks {
namespace {

using rasttest::CountingMaterial;
using rasttest::Frame;
using rasttest::kCountFlags;
using rasttest::Vertex;

constexpr int32_t kUnit = 0x10000;

struct Poly {
  std::array<PolyVertex, 3> v;
  Material material;
};

Material Flat(uint32_t colour) {
  Material m;
  m.meanColour = colour;
  return m;
}

void ScanAll(Frame* f, std::vector<Poly>& polys, int32_t flags, const Material* override = nullptr) {
  scan_BeginFrame(f->view.get());
  for (Poly& p : polys) scan_AddPolygon(flags, p.v.data(), override ? override : &p.material);
  scan_BuildSpans();
  scan_DrawSpans();
}

double DistanceToEdge(const PolyVertex& a, const PolyVertex& b, double px, double py) {
  const double ax = a.x / 65536.0, ay = a.y / 65536.0, bx = b.x / 65536.0, by = b.y / 65536.0;
  const double len = std::hypot(bx - ax, by - ay);
  if (len == 0) return std::hypot(px - ax, py - ay);
  return std::fabs((bx - ax) * (py - ay) - (by - ay) * (px - ax)) / len;
}

class ScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rast_InitSpans();
    rast_SetHardwarePass(0);
    scan_Init();
  }
  void TearDown() override {
    rast_BeginFrame(nullptr, 0x10000, 0, 0, 0);
    scan_BeginFrame(nullptr);
  }
};

TEST_F(ScanTest, ReciprocalTable) {
  EXPECT_EQ(scan_Reciprocal(0), 0x10000);
  EXPECT_EQ(scan_Reciprocal(1), 0x10000);
  EXPECT_EQ(scan_Reciprocal(3), 0x5555);
  EXPECT_EQ(scan_Reciprocal(32), 0x800);
  EXPECT_EQ(scan_Reciprocal(128), 0x200);
}

// Random triangles that overlap on screen, each in its own depth layer:
// the visible pixels are the depth buffer's (apart from pixel centres on an
// edge, which the two round differently), and each is written once.
TEST_F(ScanTest, MatchesTheDepthBufferAndWritesEachPixelOnce) {
  constexpr int kW = 160, kH = 120;
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> across(-30.0, kW + 30.0), down(-30.0, kH + 30.0), wobble(-0.4, 0.4);
  int compared = 0;
  for (int round = 0; round < 30; ++round) {
    const int n = 2 + int(rng() % 14);
    std::vector<int> layers(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) layers[size_t(i)] = i;
    std::shuffle(layers.begin(), layers.end(), rng);
    std::vector<Poly> polys(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      Poly& p = polys[size_t(i)];
      const double base = 2.0 + 3.0 * layers[size_t(i)];
      for (PolyVertex& v : p.v) v = Vertex(across(rng), down(rng), int32_t((base + wobble(rng)) * kUnit));
      p.material = Flat(uint32_t(0x0F0B07 * (i + 1)) & 0xFFFFFF);
    }
    Frame ref, got, count;
    ref.Make(kW, kH, 0, 0, kW - 1, kH - 1);
    for (Poly& p : polys) {
      std::array<PolyVertex, 3> v = p.v;
      rast_DrawTriangle(kPolyUntextured, v.data(), &p.material, 0);
    }
    got.Make(kW, kH, 0, 0, kW - 1, kH - 1);
    ScanAll(&got, polys, kPolyUntextured);
    CountingMaterial counter;
    count.Make(kW, kH, 0, 0, kW - 1, kH - 1);
    ScanAll(&count, polys, kCountFlags, &counter.material);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        ASSERT_LE(count.Pixel(x, y), 1u) << "written twice at " << x << "," << y;
        const bool differs = got.Pixel(x, y) != ref.Pixel(x, y) || (count.Pixel(x, y) != 0) != (ref.Pixel(x, y) != 0);
        if (!differs) continue;
        bool onEdge = false;
        for (const Poly& p : polys)
          for (int e = 0; e < 3; ++e)
            onEdge = onEdge || DistanceToEdge(p.v[size_t(e)], p.v[size_t((e + 1) % 3)], x + 0.5, y + 0.5) < 0.01;
        EXPECT_TRUE(onEdge) << "round " << round << " pixel " << x << "," << y << " scan " << std::hex
                            << got.Pixel(x, y) << " depth buffer " << ref.Pixel(x, y);
      }
    compared += ref.Drawn();
  }
  EXPECT_GT(compared, 30 * kW * kH / 4);
}

// A texture whose texel i has colour i (and red 1, marking the pixel as
// drawn), drawn additively over black: each pixel shows the texel it sampled.
struct RampTexture {
  std::array<uint8_t, 256> pixels{};
  std::array<uint32_t, 256> palette{};
  Material material;
  RampTexture() {
    for (int i = 0; i < 256; ++i) pixels[size_t(i)] = uint8_t(i), palette[size_t(i)] = 0x10000 | uint32_t(i);
    material.pixels = pixels.data();
    material.palette = palette.data();
    material.log2Width = 8;
    material.widthMask = 255;
  }
};
constexpr int32_t kRampFlags = kPolyAdditive | kPolyTextured;

// The exact perspective texel coordinate at pixel centres of a triangle.
struct PerspectiveU {
  double x0, y0, x1, y1, x2, y2, area;
  std::array<PolyVertex, 3> v;
  explicit PerspectiveU(const std::array<PolyVertex, 3>& p) : v(p) {
    x0 = v[0].x / 65536.0, y0 = v[0].y / 65536.0, x1 = v[1].x / 65536.0, y1 = v[1].y / 65536.0;
    x2 = v[2].x / 65536.0, y2 = v[2].y / 65536.0;
    area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
  }
  double At(double px, double py) const {
    const double l1 = ((px - x0) * (y2 - y0) - (x2 - x0) * (py - y0)) / area;
    const double l2 = ((x1 - x0) * (py - y0) - (px - x0) * (y1 - y0)) / area;
    const double l0 = 1 - l1 - l2;
    double iz = 0, uz = 0;
    const double l[3] = {l0, l1, l2};
    for (int i = 0; i < 3; ++i) iz += l[i] / v[size_t(i)].depth, uz += l[i] * v[size_t(i)].u / v[size_t(i)].depth;
    return uz / iz * 256.0 / 65536.0;
  }
};

// The divide is done at the start of every 32 pixels of a span (and at the
// end of the last piece), the texel coordinate stepped linearly between:
// every pixel is checked against that, from the exact values; a span that
// starts left of the viewport begins its pieces at the viewport's edge with
// the values of that pixel (clipped, not shifted).
TEST_F(ScanTest, TexturesArePerspectiveCorrectEvery32PixelsAndClippedOnTheLeft) {
  RampTexture ramp;
  std::vector<Poly> polys(1);
  // Near on the left, eight times as far on the right.
  polys[0].v = {Vertex(0.3, 2.3, 1 * kUnit, 0), Vertex(1.1, 90.7, 1 * kUnit, 0),
                Vertex(150.6, 40.2, 8 * kUnit, 0xFF00)};
  const PerspectiveU exact(polys[0].v);
  for (int x1 : {0, 17}) {
    SCOPED_TRACE(x1);
    Frame f;
    f.Make(160, 100, x1, 0, 159, 99);
    ScanAll(&f, polys, kRampFlags, &ramp.material);
    int checked = 0;
    for (int y = 0; y < 100; ++y) {
      int first = -1, end = -1;
      for (int x = 0; x < 160; ++x)
        if (f.Pixel(x, y)) {
          if (first < 0) first = x;
          end = x + 1;
        }
      if (first < 0) continue;
      for (int x = 0; x < x1; ++x) EXPECT_EQ(f.Pixel(x, y), 0u);
      for (int x = first; x < end; ++x) {
        const int a = first + (x - first) / 32 * 32, b = std::min(a + 32, end);
        const double ua = exact.At(a + 0.5, y + 0.5), ub = exact.At(b + 0.5, y + 0.5);
        const double want = ua + (ub - ua) * (x - a) / double(b - a);
        ASSERT_EQ(f.Pixel(x, y) >> 16, 1u) << x << "," << y;
        EXPECT_NEAR(double(f.Pixel(x, y) & 0xFF), std::floor(want), 1.5) << x << "," << y;
        ++checked;
      }
    }
    EXPECT_GT(checked, 5000);
  }
}

// The stack changes its front surface only where an edge starts or ends.
TEST_F(ScanTest, FrontSurfaceRulesAsOneTable) {
  const uint32_t a = 0xAA0000, b = 0x00BB00;
  const struct {
    const char* name;
    double bLeftDepth, bRightDepth;  // units, B's leading edge and its right vertex
    uint32_t at60;                   // row 25, column 60
  } cases[] = {
      // Equal 1/z where B enters: the one whose 1/z grows faster to the
      // right (B coming nearer) is in front, else A stays.
      {"tie, B nearer to the right", 4.0, 2.0, b},
      {"tie, B farther to the right", 4.0, 8.0, a},
      // B enters in front and passes behind A near column 45: it stays in
      // front until the next edge of the row.
      {"crossing", 3.0, 9.0, b},
      {"behind all along", 5.0, 6.0, a},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Poly> polys(2);
    polys[0].v = {Vertex(-5.0, -10.0, 4 * kUnit), Vertex(-5.0, 70.0, 4 * kUnit), Vertex(190.0, 25.5, 4 * kUnit)};
    polys[0].material = Flat(a);
    polys[1].v = {Vertex(40.3, 0.2, int32_t(c.bLeftDepth * kUnit)), Vertex(40.3, 50.7, int32_t(c.bLeftDepth * kUnit)),
                  Vertex(100.4, 25.5, int32_t(c.bRightDepth * kUnit))};
    polys[1].material = Flat(b);
    Frame f;
    f.Make(128, 64, 0, 0, 127, 63);
    ScanAll(&f, polys, kPolyUntextured);
    EXPECT_EQ(f.Pixel(60, 25), c.at60);
    EXPECT_EQ(f.Pixel(30, 25), a);
    EXPECT_EQ(f.Pixel(110, 25), a);
  }
}

TEST_F(ScanTest, DegenerateAndBackWoundPolygons) {
  std::vector<Poly> line(1);
  line[0].v = {Vertex(1.5, 1.5, kUnit), Vertex(20.5, 20.5, kUnit), Vertex(40.5, 40.5, kUnit)};
  line[0].material = Flat(0xFFFFFF);
  Frame f;
  f.Make(64, 64, 0, 0, 63, 63);
  scan_BeginFrame(f.view.get());
  scan_AddPolygon(kPolyUntextured, line[0].v.data(), &line[0].material);
  EXPECT_EQ(scan_Counts().surfaces, 0);
  EXPECT_EQ(scan_Counts().edges, 0);
  scan_BuildSpans();
  scan_DrawSpans();
  EXPECT_EQ(scan_Counts().spans, 0);
  EXPECT_EQ(f.Drawn(), 0);
  // The same triangle in either vertex order covers the same pixels.
  std::vector<Poly> front(1), back(1);
  front[0].v = {Vertex(3.3, 2.1, kUnit), Vertex(5.7, 50.2, 2 * kUnit), Vertex(60.1, 30.6, 3 * kUnit)};
  front[0].material = Flat(0x336699);
  back[0] = front[0];
  std::swap(back[0].v[1], back[0].v[2]);
  Frame g, h;
  g.Make(64, 64, 0, 0, 63, 63);
  ScanAll(&g, front, kPolyUntextured);
  h.Make(64, 64, 0, 0, 63, 63);
  ScanAll(&h, back, kPolyUntextured);
  EXPECT_GT(g.Drawn(), 1000);
  EXPECT_EQ(g.colour, h.colour);
}

// Full pools: polygons past the surface pool are dropped whole; spans past
// the span pool are not drawn, and the terrain's pixels stay there.
TEST_F(ScanTest, FullPoolsDropWhatDoesNotFit) {
  constexpr uint32_t kTerrain = 0x123456;
  Frame f;
  f.Make(640, 480, 0, 0, 639, 479);
  std::fill(f.colour.begin(), f.colour.end(), kTerrain);
  std::vector<Poly> strips;
  for (int i = 0; i < 60; ++i) {
    Poly p;
    const double x = 5.0 + i * 10.0;
    p.v = {Vertex(x, 2.5, kUnit), Vertex(x, 477.5, kUnit), Vertex(x + 6.0, 240.0, kUnit)};
    p.material = Flat(0xFF0000 + uint32_t(i));
    strips.push_back(p);
  }
  ScanAll(&f, strips, kPolyUntextured);
  EXPECT_EQ(scan_Counts().spans, kScanSpans);
  EXPECT_NE(f.Pixel(5, 100), kTerrain);  // the first rows' spans came first
  EXPECT_EQ(f.Pixel(5, 400), kTerrain);  // the last rows' did not fit
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      const uint32_t p = f.Pixel(x, y);
      ASSERT_TRUE(p == kTerrain || (p & 0xFFFF00) == 0xFF0000) << x << "," << y;
    }

  Frame g;
  g.Make(64, 64, 0, 0, 63, 63);
  scan_BeginFrame(g.view.get());
  const Material m = Flat(0x00FF00);
  for (int i = 0; i < kScanSurfaces + 5; ++i) {
    const std::array<PolyVertex, 3> v{Vertex(1.2, 1.2, kUnit), Vertex(1.3, 9.1, kUnit), Vertex(9.4, 5.2, kUnit)};
    scan_AddPolygon(kPolyUntextured, v.data(), &m);
  }
  EXPECT_EQ(scan_Counts().surfaces, kScanSurfaces);
  EXPECT_EQ(scan_Counts().dropped, 5);
  scan_BuildSpans();
  scan_DrawSpans();
  EXPECT_GT(g.Drawn(), 30);
}

// A frame walked but never drawn leaves nothing behind: the next frame
// draws just as it does after a frame drawn in full.
TEST_F(ScanTest, AFrameWalkedButNotDrawnLeavesNothingForTheNext) {
  constexpr uint32_t kTerrain = 0x123456;
  Frame f;
  f.Make(96, 64, 0, 0, 95, 63);
  const Material red = Flat(0xFF0000), blue = Flat(0x0000FF), green = Flat(0x00FF00), yellow = Flat(0xFFFF00);
  const auto walkMany = [&] {
    scan_BeginFrame(f.view.get());
    for (int i = 0; i < 40; ++i) {
      const double x = 2.0 + (i % 10) * 9.0, y = 2.0 + (i / 10) * 15.0;
      const std::array<PolyVertex, 3> v{Vertex(x, y, kUnit), Vertex(x, y + 12.0, kUnit), Vertex(x + 8.0, y + 6.0, kUnit)};
      scan_AddPolygon(kPolyUntextured, v.data(), i % 2 ? &red : &blue);
    }
    scan_BuildSpans();
    ASSERT_GT(scan_Counts().spans, 0);
  };
  const auto drawTwo = [&] {
    std::fill(f.colour.begin(), f.colour.end(), kTerrain);
    std::fill(f.depth.begin(), f.depth.end(), 0xFFFFFFFFu);
    scan_BeginFrame(f.view.get());
    const std::array<PolyVertex, 3> a{Vertex(10.0, 10.0, kUnit), Vertex(10.0, 50.0, kUnit), Vertex(70.0, 30.0, kUnit)};
    const std::array<PolyVertex, 3> b{Vertex(40.0, 5.0, kUnit * 2), Vertex(40.0, 60.0, kUnit * 2), Vertex(90.0, 30.0, kUnit * 2)};
    scan_AddPolygon(kPolyUntextured, a.data(), &green);
    scan_AddPolygon(kPolyUntextured, b.data(), &yellow);
    scan_BuildSpans();
    scan_DrawSpans();
    return f.colour;
  };
  walkMany();
  scan_DrawSpans();
  const std::vector<uint32_t> expected = drawTwo();
  EXPECT_GT(std::count(expected.begin(), expected.end(), 0x00FF00u), 1000);
  EXPECT_GT(std::count(expected.begin(), expected.end(), 0xFFFF00u), 500);
  walkMany();
  EXPECT_EQ(drawTwo(), expected);
}

}  // namespace
}  // namespace scan_checks
}  // namespace ks2
