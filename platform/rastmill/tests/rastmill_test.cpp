// The hardware rasteriser library loaded as the program loads it, drawing
// on whatever OpenGL the machine offers (Mesa's software OpenGL in CI, on
// EGL without a display). Triangles are compared with Mesa's off-screen
// rasteriser drawing the same scene where it is installed. Every check is
// skipped where no OpenGL context can be had.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include "platform/core/dynlib.h"
#include "shooter/system/rastmill.h"

#ifdef HFKS_HAVE_OSMESA
#include <GL/gl.h>
#include <GL/osmesa.h>
#endif

// Mesa keeps some of a context's state for the life of the process; that
// is the driver's, not a leak of ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libOSMesa.so\nleak:libLLVM\nleak:libgallium\nleak:dri.so\nleak:libEGL_mesa\nleak:libglapi\n";
}

namespace rastmill_checks {
namespace {

using ks2::RastmillDescriptor;
using ks2::RastmillHost;
using ks2::RastmillSurface;
using ks2::RastmillTexture;
using ks2::RastmillVertex;

struct Shown {
  std::vector<uint32_t> pixels;
  int32_t width = 0, height = 0, calls = 0;
};
Shown& LastShown() {
  static Shown shown;
  return shown;
}
void Show(void*, const void* pixels, int32_t width, int32_t height, int32_t pitch) {
  Shown& s = LastShown();
  s.width = width;
  s.height = height;
  ++s.calls;
  s.pixels.resize(size_t(width) * size_t(height));
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(&s.pixels[size_t(y) * size_t(width)], static_cast<const uint8_t*>(pixels) + size_t(y) * size_t(pitch),
                size_t(width) * 4);
}

// The library, loaded once for the program as the shooter loads it.
struct Loaded {
  plat::DynamicLibrary library;
  RastmillDescriptor descriptor;
  ks2::RastmillGetDescriptor* entry = nullptr;
  bool gl = false;
};
Loaded& Library() {
  static Loaded* loaded = [] {
    ::setenv("LP_NUM_THREADS", "0", 0);
    auto* l = new Loaded;
    if (!l->library.Open(HFKS_RASTMILL)) return l;
    l->entry = l->library.FindFunction<ks2::RastmillGetDescriptor>("rastmill_GetDescriptor");
    static const RastmillHost host{sizeof(RastmillHost), nullptr, Show};
    int32_t size = ks2::kRastmillDescriptorSize;
    if (!l->entry || l->entry(&host, &l->descriptor, &size, ks2::kRastmillVersion) != 0) return l;
    auto* init = l->library.FindFunction<ks2::RastmillInitOnce>("rastmill_InitOnce");
    l->gl = init && init() == 0 && l->descriptor.probeMode(640, 480, 32, 1) == 0;
    return l;
  }();
  return *loaded;
}

class RastmillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Library().entry) << Library().library.errorText();
    if (!Library().gl) GTEST_SKIP() << "no OpenGL context on this machine";
    d_ = &Library().descriptor;
    ASSERT_EQ(d_->init(), 0);
    d_->setModeValue(49);
    d_->setDepthValue(0);
    d_->setModePair(6, 1);
    d_->setFogColour(0, 0, 0);
  }
  void TearDown() override {
    if (d_) d_->shutdown();
  }
  std::vector<uint32_t> LockedColour(int w, int h) {
    RastmillSurface s{};
    EXPECT_EQ(d_->lockColour(&s), 0);
    std::vector<uint32_t> out(size_t(w) * size_t(h));
    if (!s.pixels) return out;
    for (int y = 0; y < h; ++y)
      std::memcpy(&out[size_t(y) * size_t(w)], static_cast<uint8_t*>(s.pixels) + size_t(y) * size_t(s.pitchBytes),
                  size_t(w) * 4);
    d_->unlockColour();
    return out;
  }
  // A triangle wholly outside the frame: the library has drawn since the
  // last lock, so the next lock reads the surfaces back from OpenGL.
  void DrawOutside() {
    RastmillVertex a = At(-100, -100, 10, 0xFFFF00), b = At(-90, -100, 10, 0xFFFF00), c = At(-100, -90, 10, 0xFFFF00);
    d_->colouredTriangle(&a, &b, &c, 0xFFFFFF, 0, 0xFFFFFF);
  }
  static RastmillVertex At(double x, double y, int32_t depth, uint32_t colour, int32_t u = 0, int32_t v = 0) {
    RastmillVertex r{};
    r.x = int32_t(x * 128);
    r.y = int32_t(y * 128);
    r.depth = depth;
    r.colour = colour;
    r.u = u;
    r.v = v;
    return r;
  }
  RastmillDescriptor* d_ = nullptr;
};

// A 16 x 16 texture of palette entry 0, a blue of 200, in a given format
// (kept in place: the texture points into it).
struct BlueTexture {
  std::vector<uint8_t> texels = std::vector<uint8_t>(256, 0);
  uint8_t palette[768] = {0, 0, 200};
  RastmillTexture texture;
  explicit BlueTexture(uint32_t format) {
    texture.pixels = texels.data();
    texture.log2Width = texture.log2Height = 4;
    texture.format = format;
    texture.palette = palette;
  }
  BlueTexture(const BlueTexture&) = delete;
  BlueTexture& operator=(const BlueTexture&) = delete;
};

TEST(RastmillRequest, AnswersOnlyTheRequestItKnows) {
  Loaded& l = Library();
  ASSERT_TRUE(l.entry) << l.library.errorText();
  struct Case {
    int32_t size, version;
    bool filled;
  } cases[] = {{132, 257, true}, {132, 256, false}, {128, 257, false}};
  for (const Case& c : cases) {
    RastmillDescriptor d;
    int32_t size = c.size;
    const RastmillHost host{sizeof(RastmillHost), nullptr, Show};
    EXPECT_EQ(l.entry(&host, &d, &size, c.version) == 0, c.filled) << c.size << " " << c.version;
    EXPECT_EQ(d.present != nullptr && d.lockColour && d.texturedTriangle, c.filled);
  }
  int32_t size = 132;
  EXPECT_NE(l.entry(nullptr, nullptr, &size, 257), 0);
}

TEST_F(RastmillTest, ProbeAnswersTheModesOfThirtyTwoBits) {
  struct Case {
    int32_t w, h, depth, answer;
  } cases[] = {{640, 480, 32, 0},  {800, 600, 32, 0}, {1024, 768, 32, 0}, {1280, 960, 32, 0},
               {640, 480, 16, -1}, {0, 480, 32, -1},  {640, -1, 32, -1},  {100000, 480, 32, -1}};
  for (const Case& c : cases) EXPECT_EQ(d_->probeMode(c.w, c.h, c.depth, 1), c.answer) << c.w << "x" << c.h;
  EXPECT_NE(d_->setMode(100000, 480, 32, 1), 0);
  RastmillSurface s{};
  EXPECT_NE(d_->lockColour(&s), 0);  // no mode, no surface
}

TEST_F(RastmillTest, SurfacesComeBackAsWrittenAfterDrawing) {
  constexpr int W = 40, H = 30;
  ASSERT_EQ(d_->setMode(W, H, 32, 1), 0);
  RastmillSurface colour{}, depth{};
  ASSERT_EQ(d_->lockColour(&colour), 0);
  EXPECT_EQ(colour.width, W);
  EXPECT_EQ(colour.height, H);
  ASSERT_GE(colour.pitchBytes, W * 4);
  // A second lock while locked is refused.
  RastmillSurface again{};
  EXPECT_NE(d_->lockColour(&again), 0);
  std::vector<uint32_t> pattern(W * H), depths(W * H);
  for (int i = 0; i < W * H; ++i) {
    pattern[size_t(i)] = uint32_t(i) * 0x01030507u;
    depths[size_t(i)] = uint32_t(i) * 0x00FEDCBAu + 0x7FFFFFFFu * uint32_t(i % 3 == 0);
  }
  for (int y = 0; y < H; ++y)
    std::memcpy(static_cast<uint8_t*>(colour.pixels) + y * colour.pitchBytes, &pattern[size_t(y * W)], W * 4);
  d_->unlockColour();
  ASSERT_EQ(d_->lockDepth(&depth), 0);
  for (int y = 0; y < H; ++y)
    std::memcpy(static_cast<uint8_t*>(depth.pixels) + y * depth.pitchBytes, &depths[size_t(y * W)], W * 4);
  d_->unlockDepth();
  DrawOutside();
  EXPECT_EQ(LockedColour(W, H), pattern);
  ASSERT_EQ(d_->lockDepth(&depth), 0);
  std::vector<uint32_t> back(W * H);
  for (int y = 0; y < H; ++y)
    std::memcpy(&back[size_t(y * W)], static_cast<uint8_t*>(depth.pixels) + y * depth.pitchBytes, W * 4);
  d_->unlockDepth();
  EXPECT_EQ(back, depths);
  // One row changed under a lock is written back; the rest stays.
  ASSERT_EQ(d_->lockColour(&colour), 0);
  for (int x = 0; x < W; ++x) pattern[size_t(7 * W + x)] = 0x00ABCDEFu;
  std::memcpy(static_cast<uint8_t*>(colour.pixels) + 7 * colour.pitchBytes, &pattern[size_t(7 * W)], W * 4);
  d_->unlockColour();
  DrawOutside();
  EXPECT_EQ(LockedColour(W, H), pattern);
  // Present hands the same frame to the program's display.
  LastShown() = Shown{};
  d_->present();
  EXPECT_EQ(LastShown().calls, 1);
  EXPECT_EQ(LastShown().width, W);
  EXPECT_EQ(LastShown().height, H);
  EXPECT_EQ(LastShown().pixels, pattern);
}

// The program's window may draw with an OpenGL context of its own on the
// same thread between the library's entries: each entry takes the
// library's context back, and the other context's state is left as it was.
TEST_F(RastmillTest, EntriesTakeTheirContextBackFromAnotherContextOfTheThread) {
  constexpr int W = 32, H = 32;
  ASSERT_EQ(d_->setMode(W, H, 32, 1), 0);
  const EGLDisplay display = eglGetCurrentDisplay();
  const EGLContext own = eglGetCurrentContext();
  if (display == EGL_NO_DISPLAY || own == EGL_NO_CONTEXT) GTEST_SKIP() << "the library's context is not EGL's here";
  if (!epoxy_has_egl_extension(display, "EGL_KHR_no_config_context") ||
      !epoxy_has_egl_extension(display, "EGL_KHR_surfaceless_context"))
    GTEST_SKIP() << "no second context without a surface here";
  const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
  EGLint api = EGL_OPENGL_API;
  eglQueryContext(display, own, EGL_CONTEXT_CLIENT_TYPE, &api);
  eglBindAPI(EGLenum(api));
  const EGLContext other = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  if (other == EGL_NO_CONTEXT) GTEST_SKIP() << "no second context here";
  const auto takeThread = [&] { ASSERT_TRUE(eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, other)); };
  takeThread();
  // State that would send the library's texture upload far past its texels.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 4096);
  GLuint mine = 0;
  glGenTextures(1, &mine);
  glBindTexture(GL_TEXTURE_2D, mine);

  // A texture the library has never seen, over the whole frame.
  BlueTexture blue(9);
  const RastmillTexture& texture = blue.texture;
  d_->setPalette(blue.palette);
  RastmillVertex quad[4] = {At(0, H, 100, 0xFFFF00), At(W, H, 100, 0xFFFF00), At(W, 0, 100, 0xFFFF00),
                            At(0, 0, 100, 0xFFFF00)};
  RastmillVertex t[6] = {quad[0], quad[1], quad[2], quad[0], quad[2], quad[3]};
  takeThread();
  d_->texturedTriangle(&t[0], &t[1], &t[2], &texture, texture.format, 0xFFFFFF);
  takeThread();
  d_->texturedTriangle(&t[3], &t[4], &t[5], &texture, texture.format, 0xFFFFFF);
  takeThread();
  const std::vector<uint32_t> got = LockedColour(W, H);
  EXPECT_EQ(got[size_t(H / 2 * W + W / 2)], 0x000000C8u);
  LastShown() = Shown{};
  takeThread();
  d_->present();
  ASSERT_EQ(LastShown().pixels.size(), got.size());
  EXPECT_EQ(LastShown().pixels, got);

  takeThread();
  GLint rowLength = 0, bound = 0;
  glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(rowLength, 4096);
  EXPECT_EQ(GLuint(bound), mine);
  glDeleteTextures(1, &mine);
  eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, own);
  eglDestroyContext(display, other);
}

// A scene of the program's kinds of triangle over a handed-over depth
// plane: left half near, right half far.
struct Scene {
  static constexpr int W = 64, H = 64;
  static constexpr uint32_t kNear = 0x100000, kFar = 0x7FFFFFFF;
  // 16 x 16 palette texture: index = (x / 4 + y / 4) % 4.
  std::vector<uint8_t> texels = std::vector<uint8_t>(256);
  uint8_t palette[768] = {};
  Scene() {
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) texels[size_t(y * 16 + x)] = uint8_t((x / 4 + y / 4) % 4);
    const uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    for (int i = 0; i < 4; ++i) std::memcpy(&palette[i * 3], colours[i], 3);
  }
};

TEST_F(RastmillTest, TrianglesMeetTheHandedOverDepthAsMesaDrawsThem) {
  constexpr int W = Scene::W, H = Scene::H;
  Scene scene;
  ASSERT_EQ(d_->setMode(W, H, 32, 1), 0);
  RastmillSurface s{};
  ASSERT_EQ(d_->lockColour(&s), 0);
  for (int y = 0; y < H; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s.pixels) + y * s.pitchBytes);
    for (int x = 0; x < W; ++x) row[x] = 0x00404040;
  }
  d_->unlockColour();
  ASSERT_EQ(d_->lockDepth(&s), 0);
  for (int y = 0; y < H; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s.pixels) + y * s.pitchBytes);
    for (int x = 0; x < W; ++x) row[x] = x < W / 2 ? Scene::kNear : Scene::kFar;
  }
  d_->unlockDepth();
  // Depth between the two halves: 0x800000 plane units.
  const int32_t mid = 0x800000 / 20;
  // A Gouraud triangle, red at the top going to blue, full light.
  RastmillVertex a = At(4, 4, mid, 0xFFFF00), b = At(60, 8, mid, 0xFFFF00), c = At(8, 30, mid, 0xFFFF00);
  d_->colouredTriangle(&a, &b, &c, 0x0000FF, 0, 0xFFFFFF);
  // A palette-textured triangle below it, at half light.
  RastmillTexture t;
  t.pixels = scene.texels.data();
  t.log2Width = t.log2Height = 4;
  t.format = 9;
  t.palette = scene.palette;
  ASSERT_EQ(d_->registerTexture(&t, scene.palette, 0, 0), 0);
  d_->setPalette(scene.palette);
  RastmillVertex p = At(2, 34, mid, 0x7F8000, 0, 0), q = At(62, 34, mid, 0x7F8000, 0x10000, 0),
                 r = At(62, 62, mid, 0x7F8000, 0x10000, 0x10000);
  d_->texturedTriangle(&p, &q, &r, &t, t.format, 0xFFFFFF);
  // A translucent triangle over everything, blended by its vertex alpha.
  RastmillVertex e = At(0, 40, 1, 0x80FFFFFF), f = At(64, 40, 1, 0x80FFFFFF), g = At(0, 64, 1, 0x80FFFFFF);
  d_->colouredTriangle(&e, &f, &g, 0x00FF00, 0x20000, 0xFFFFFF);
  const std::vector<uint32_t> got = LockedColour(W, H);
  // What the program expects: the opaque triangles show only over the far
  // half; the translucent one over both.
  auto at = [&](int x, int y) { return got[size_t(y * W + x)]; };
  EXPECT_EQ(at(10, 8), 0x00404040u);   // near half: hidden
  EXPECT_EQ(at(40, 9), 0x00FF0000u);   // far half: the red triangle
  EXPECT_EQ(at(40, 30), 0x00404040u);  // outside every triangle
#ifdef HFKS_HAVE_OSMESA
  std::vector<uint8_t> mesa(size_t(W * H) * 4);
  OSMesaContext context = OSMesaCreateContextExt(OSMESA_BGRA, 32, 0, 0, nullptr);
  ASSERT_NE(context, nullptr);
  ASSERT_TRUE(OSMesaMakeCurrent(context, mesa.data(), GL_UNSIGNED_BYTE, W, H));
  OSMesaPixelStore(OSMESA_Y_UP, 0);
  glViewport(0, 0, W, H);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, W, H, 0, 0, -1);  // y downwards; depth 0 near, 1 far
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DITHER);
  glClearColor(0.25f, 0.25f, 0.25f, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_ALWAYS);
  glColorMask(0, 0, 0, 0);
  const auto z = [](double planeUnits) { return planeUnits / 4294967296.0; };
  glBegin(GL_QUADS);
  for (int half = 0; half < 2; ++half) {
    const double d = z(half ? Scene::kFar : Scene::kNear), x0 = half * W / 2, x1 = x0 + W / 2;
    glVertex3d(x0, 0, d), glVertex3d(x1, 0, d), glVertex3d(x1, H, d), glVertex3d(x0, H, d);
  }
  glEnd();
  glColorMask(1, 1, 1, 1);
  glDepthFunc(GL_LESS);
  const double zm = z(0x800000);
  glColor3f(1, 0, 0);
  glBegin(GL_TRIANGLES);
  glVertex3d(4, 4, zm), glVertex3d(60, 8, zm), glVertex3d(8, 30, zm);
  glEnd();
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  std::vector<uint8_t> rgb(256 * 3);
  for (int i = 0; i < 256; ++i) std::memcpy(&rgb[size_t(i) * 3], &scene.palette[scene.texels[size_t(i)] * 3], 3);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 16, 16, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnable(GL_TEXTURE_2D);
  const float light = float(0x7F80) / 65280.0f;
  glColor3f(light, light, light);
  glBegin(GL_TRIANGLES);
  glTexCoord2d(0, 0), glVertex3d(2, 34, zm);
  glTexCoord2d(1, 0), glVertex3d(62, 34, zm);
  glTexCoord2d(1, 1), glVertex3d(62, 62, zm);
  glEnd();
  glDisable(GL_TEXTURE_2D);
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(0, 1, 0, 128.0f / 255.0f);
  glBegin(GL_TRIANGLES);
  glVertex3d(0, 40, z(20)), glVertex3d(64, 40, z(20)), glVertex3d(0, 64, z(20));
  glEnd();
  glFinish();
  glDeleteTextures(1, &id);
  OSMesaDestroyContext(context);
  int differing = 0;
  for (int i = 0; i < W * H; ++i) {
    uint32_t m;
    std::memcpy(&m, &mesa[size_t(i) * 4], 4);
    for (int shift = 0; shift < 24; shift += 8) {
      const int dm = int((m >> shift) & 0xFF), dg = int((got[size_t(i)] >> shift) & 0xFF);
      if (std::abs(dm - dg) > 2) {
        ++differing;
        break;
      }
    }
  }
  // Edge pixels may fall either way between two rasterisers' tie rules.
  EXPECT_LE(differing, W * H / 100) << "pixels differing from Mesa's off-screen rasteriser";
#endif
}

TEST_F(RastmillTest, FogLayerLandsOnEveryPixelOfTheWaterBelowIt) {
  constexpr int W = 64, H = 64;
  ASSERT_EQ(d_->setMode(W, H, 32, 1), 0);
  // A water strip from near (bottom) to far (top), half over a grey frame,
  // then the fog layer over it with the same corners.
  RastmillSurface s{};
  ASSERT_EQ(d_->lockColour(&s), 0);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s.pixels) + y * s.pitchBytes)[x] = 0x00404040;
  d_->unlockColour();
  BlueTexture blue(521);
  const RastmillTexture& water = blue.texture;
  d_->setPalette(blue.palette);
  const int32_t nearDepth = 0x100000 / 20, farDepth = 0x4000000 / 20;
  RastmillVertex quad[4] = {At(0, 60, nearDepth, 0xFFFF00), At(64, 60, nearDepth, 0xFFFF00),
                            At(64, 20, farDepth, 0xFFFF00), At(0, 20, farDepth, 0xFFFF00)};
  RastmillVertex w[6] = {quad[0], quad[1], quad[2], quad[0], quad[2], quad[3]};
  d_->texturedTriangle(&w[0], &w[1], &w[2], &water, water.format, 0xFFFFFF);
  d_->texturedTriangle(&w[3], &w[4], &w[5], &water, water.format, 0xFFFFFF);
  std::vector<uint32_t> got = LockedColour(W, H);
  EXPECT_EQ(got[size_t(40 * W + 32)], 0x00202084u);  // half water blue, half grey
  for (RastmillVertex& v : quad) v.colour = 0xFFFFFFFF;
  RastmillVertex f[6] = {quad[0], quad[1], quad[2], quad[0], quad[2], quad[3]};
  d_->colouredTriangle(&f[0], &f[1], &f[2], 0x0000FF, 0x20001, 0xFFFFFF);
  d_->colouredTriangle(&f[3], &f[4], &f[5], 0x0000FF, 0x20001, 0xFFFFFF);
  got = LockedColour(W, H);
  int missed = 0;
  for (int y = 21; y < 59; ++y)
    for (int x = 1; x < 63; ++x) missed += got[size_t(y * W + x)] != 0x00FF0000u;
  EXPECT_EQ(missed, 0);
  EXPECT_EQ(got[size_t(10 * W + 32)], 0x00404040u);  // above the water: untouched
}

TEST_F(RastmillTest, TexelAndVertexAlphaBlendAndWriteDepthOnlyWhereSolid) {
  constexpr int W = 32, H = 16;
  ASSERT_EQ(d_->setMode(W, H, 32, 1), 0);
  RastmillSurface s{};
  ASSERT_EQ(d_->lockColour(&s), 0);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s.pixels) + y * s.pitchBytes)[x] = 0x00404040;
  d_->unlockColour();
  const int32_t mid = 0x800000 / 20, behind = 0x1000000 / 20;
  const auto quad = [&](int32_t depth, uint32_t colour, auto draw) {
    RastmillVertex a = At(0, 0, depth, colour, 0, 0), b = At(W, 0, depth, colour, 0x10000, 0),
                   c = At(W, H, depth, colour, 0x10000, 0x10000), d = At(0, H, depth, colour, 0, 0x10000);
    RastmillVertex t[6] = {a, b, c, a, c, d};
    draw(&t[0], &t[1], &t[2]);
    draw(&t[3], &t[4], &t[5]);
  };
  // Two-byte texels through the palette: a solid red left half, a faint
  // right half (alpha 100).
  const uint8_t texels[4] = {0, 255, 0, 100};
  uint8_t palette[768] = {255, 0, 0};
  RastmillTexture two;
  two.pixels = texels;
  two.log2Width = 1;
  two.format = 0x11000009;
  two.palette = palette;
  d_->setPalette(palette);
  quad(mid, 0xFFFF00, [&](RastmillVertex* a, RastmillVertex* b, RastmillVertex* c) {
    d_->texturedTriangle(a, b, c, &two, two.format, 0xFFFFFF);
  });
  // An opaque green plane behind it shows only where the texels were faint.
  quad(behind, 0xFFFF00, [&](RastmillVertex* a, RastmillVertex* b, RastmillVertex* c) {
    d_->colouredTriangle(a, b, c, 0x00FF00, 0, 0xFFFFFF);
  });
  std::vector<uint32_t> got = LockedColour(W, H);
  EXPECT_EQ(got[size_t(8 * W + 4)], 0x00FF0000u);
  EXPECT_EQ(got[size_t(8 * W + 28)], 0x0000FF00u);
  // A 32-bit texture of which only the alpha (128) is read, in the blue of
  // the modulation word, taking the vertex alpha: full, then none.
  const uint32_t texel = 0x80123456u;
  RastmillTexture alpha;
  alpha.pixels = reinterpret_cast<const uint8_t*>(&texel);
  alpha.format = 0x10020008;
  for (uint32_t vertexAlpha : {0xFFu, 0x00u}) {
    quad(1, (vertexAlpha << 24) | 0xFFFF00, [&](RastmillVertex* a, RastmillVertex* b, RastmillVertex* c) {
      d_->texturedTriangle(a, b, c, &alpha, alpha.format | 1, 0xFF0000);
    });
  }
  got = LockedColour(W, H);
  const uint32_t p = got[size_t(8 * W + 4)];
  EXPECT_NEAR(int((p >> 16) & 0xFF), 127, 2);  // red half under blue
  EXPECT_NEAR(int((p >> 8) & 0xFF), 0, 2);
  EXPECT_NEAR(int(p & 0xFF), 128, 2);
}

}  // namespace
}  // namespace rastmill_checks
