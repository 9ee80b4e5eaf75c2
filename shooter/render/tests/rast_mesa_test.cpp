// Coverage of single triangles against Mesa's off-screen software
// rasteriser, which fills the same pixel centres (row + 0.5, column + 0.5).
// Mesa snaps vertices to 1/256 pixel, so the vertices here lie on that grid
// and centres within 1/256 pixel of an edge are not compared (there the
// two tie rules may differ). Skipped where Mesa's library is not installed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "shooter/render/rast.h"
#include "shooter/render/tests/rast_fixture.h"

#ifdef HFKS_HAVE_OSMESA
#include <GL/gl.h>
#include <GL/osmesa.h>
#endif

#ifdef HFKS_HAVE_OSMESA
// Mesa keeps some of a context's state for the life of the process; that
// is the library's, not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\nleak:libLLVM\n"; }
#endif

namespace ks2 {
namespace {

#ifdef HFKS_HAVE_OSMESA

constexpr int kSide = 64;

struct MesaFrame {
  OSMesaContext context = nullptr;
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kSide * kSide * 4);
  MesaFrame() {
    // One thread: the comparison needs no speed, and no threads outlive it.
    ::setenv("LP_NUM_THREADS", "0", 0);
    context = OSMesaCreateContextExt(OSMESA_RGBA, 0, 0, 0, nullptr);
    if (!context) return;
    if (!OSMesaMakeCurrent(context, pixels.data(), GL_UNSIGNED_BYTE, kSide, kSide)) {
      OSMesaDestroyContext(context);
      context = nullptr;
      return;
    }
    OSMesaPixelStore(OSMESA_Y_UP, 0);  // row 0 at the top, as our planes
    glViewport(0, 0, kSide, kSide);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kSide, kSide, 0, -1, 1);  // y downwards
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_DITHER);
    glClearColor(0, 0, 0, 0);
  }
  ~MesaFrame() {
    if (context) OSMesaDestroyContext(context);
  }
  void Draw(const double (&at)[3][2]) {
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 1, 1);
    glBegin(GL_TRIANGLES);
    for (const auto& p : at) glVertex2d(p[0], p[1]);
    glEnd();
    glFinish();
  }
  bool Covered(int x, int y) const { return pixels[size_t((y * kSide + x) * 4)] != 0; }
};

double EdgeDistance(const double* a, const double* b, double x, double y) {
  const double cross = (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]);
  return std::fabs(cross) / std::hypot(b[0] - a[0], b[1] - a[1]);
}

// The long edge the rasteriser refuses: flatter than 2048 pixels a row.
bool LongEdgeRefused(const PolyVertex* v) {
  const PolyVertex* top = &v[0];
  const PolyVertex* bottom = &v[0];
  for (int i = 1; i < 3; ++i) {
    if (v[i].y < top->y) top = &v[i];
    if (v[i].y >= bottom->y) bottom = &v[i];
  }
  const int64_t dx = int64_t{bottom->x} - top->x, dy = int64_t{bottom->y} - top->y;
  if (dy < 64) return false;
  const int64_t slope = ((dx << 4) & ~int64_t{0x3FF}) / (dy >> 6);
  return slope > 0x200000 || slope < -0x200000;
}

TEST(RastMesaTest, SingleTrianglesCoverWhatMesaCovers) {
  MesaFrame mesa;
  if (!mesa.context) GTEST_SKIP() << "Mesa's off-screen context could not be made";
  rast_InitSpans();
  rasttest::Frame frame;
  rasttest::CountingMaterial counter;
  std::mt19937 rng(4747);
  // Vertices on the 1/256 grid, some beyond the frame; now and then a
  // sliver or a needle.
  std::uniform_int_distribution<int> coordinate(-16 * 256, (kSide + 16) * 256);
  std::uniform_int_distribution<int> nudge(-3 * 256, 3 * 256);
  int compared = 0, triangles = 0;
  for (int round = 0; round < 1500; ++round) {
    double at[3][2];
    for (auto& p : at) {
      p[0] = coordinate(rng) / 256.0;
      p[1] = coordinate(rng) / 256.0;
    }
    if (round % 5 == 0) {  // a thin one: the third vertex near the first edge's middle
      at[2][0] = (at[0][0] + at[1][0]) / 2 + nudge(rng) / 256.0;
      at[2][1] = (at[0][1] + at[1][1]) / 2 + nudge(rng) / 256.0;
    }
    PolyVertex v[3];
    for (int i = 0; i < 3; ++i) v[i] = rasttest::Vertex(at[i][0], at[i][1]);
    for (PolyVertex& p : v) p.column = p.x >> 16, p.row = p.y >> 16;
    RastClass cls;
    frame.Make(kSide, kSide, 0, 0, kSide - 1, kSide - 1);
    if (rast_Classify(v, &cls) || cls.size < 3 || LongEdgeRefused(v)) continue;
    rast_DrawPoly(rasttest::kCountFlags, v, &counter.material, 0);
    mesa.Draw(at);
    ++triangles;
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        const double cx = x + 0.5, cy = y + 0.5;
        if (EdgeDistance(at[0], at[1], cx, cy) < 1 / 256.0 || EdgeDistance(at[1], at[2], cx, cy) < 1 / 256.0 ||
            EdgeDistance(at[2], at[0], cx, cy) < 1 / 256.0)
          continue;
        ++compared;
        ASSERT_EQ(frame.Pixel(x, y) & 0xFF, mesa.Covered(x, y) ? 1u : 0u)
            << "pixel " << x << "," << y << " of (" << at[0][0] << "," << at[0][1] << ") (" << at[1][0] << ","
            << at[1][1] << ") (" << at[2][0] << "," << at[2][1] << ")";
      }
    }
  }
  EXPECT_GT(triangles, 1000);
  EXPECT_GT(compared, 1000 * kSide * kSide / 2);
}

#else

TEST(RastMesaTest, SingleTrianglesCoverWhatMesaCovers) {
  GTEST_SKIP() << "Mesa's off-screen rasteriser (libosmesa6-dev) is not installed";
}

#endif

}  // namespace
}  // namespace ks2
