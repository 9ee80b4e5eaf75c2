// The triangle rasteriser: span families over long spans in pixels a
// second (budget: at least 200 million a second textured, one core), and
// `span_Flat` beside a plain fill of the same colour and depth rows
// (target: within 4x); whole triangles a second through rast_DrawPoly,
// tiny ones of 1-4 pixels (budget: 2 million a second) and 200-pixel ones.
// The triangle runs are set beside Mesa's llvmpipe drawing the same
// triangles single-threaded (LP_NUM_THREADS=0) through OpenGL on a hidden
// window, textured with the same pictures, depth-tested and nearest-sampled:
// "llvmpipe_ns" is its time a triangle and "ratio" ours over it. Where no
// such context can be made the label says why.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "shooter/render/rast.h"

#ifdef HFKS_HAVE_GL
#include <GL/gl.h>
#include <SDL.h>
#endif

namespace {

constexpr int kWidth = 1024, kHeight = 768, kSpan = 1000;

struct Target {
  std::vector<uint32_t> colour = std::vector<uint32_t>(size_t(kWidth) * kHeight, 0);
  std::vector<uint32_t> depth = std::vector<uint32_t>(size_t(kWidth) * kHeight, 0xFFFFFFFF);
  std::vector<uint8_t> pixels = std::vector<uint8_t>(256 * 256 * 2);
  std::vector<uint32_t> palette = std::vector<uint32_t>(256);
  std::unique_ptr<ks2::ViewRecord> view = std::make_unique<ks2::ViewRecord>();
  ks2::Material material;

  Target() {
    std::mt19937 rng(7);
    for (uint8_t& p : pixels) p = uint8_t(rng());
    for (uint32_t& c : palette) c = rng() & 0xFFFFFF;
    view->colourPlane = reinterpret_cast<uint8_t*>(colour.data());
    view->depthPlane = reinterpret_cast<uint8_t*>(depth.data());
    view->surfaceWidth = kWidth;
    view->surfaceHeight = kHeight;
    view->pitchBytes = kWidth * 4;
    view->pitchPixels = kWidth;
    view->x2 = kWidth - 1;
    view->y2 = kHeight - 1;
    material.pixels = pixels.data();
    material.palette = palette.data();
    material.alphaMap = pixels.data();
    material.log2Width = material.log2Height = 8;
    material.meanColour = 0x00806040;
    ks2::rast_InitSpans();
    ks2::rast_BeginFrame(view.get(), 0x10000, 0, 0, 0);
  }
};

void SpanFamily(benchmark::State& state, int32_t flags) {
  Target t;
  ks2::SpanSetup setup{};
  setup.colour = 0x00806040;
  setup.light = 0xC000;
  setup.alpha = 200;
  setup.log2Width = setup.log2Height = 8;
  setup.depthBase = t.depth.data();
  setup.colourBase = t.colour.data();
  setup.pixels = t.pixels.data();
  setup.alphaMap = t.pixels.data();
  setup.palette = t.palette.data();
  ks2::SpanSetupRoutine set;
  ks2::SpanRoutine draw;
  ks2::rast_SelectSpanRoutines(flags, &set, &draw);
  set(setup);
  ks2::Span s{};
  s.count = kSpan;
  s.u = 0x123456;
  s.v = 0x345678;
  s.du = 0x9000;
  s.dv = 0x2400;
  s.light = 0x4000;
  s.dlight = 0x30;
  uint32_t depth = 0x7FFFFFFF;
  int row = 0;
  for (auto _ : state) {
    s.pixel = row * kWidth + 8;
    s.depth = int32_t(--depth);  // nearer every time: each pixel passes
    draw(s);
    row = (row + 1) % kHeight;
    benchmark::ClobberMemory();
  }
  state.counters["pixels/s"] = benchmark::Counter(kSpan, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SpanTex(benchmark::State& state) { SpanFamily(state, 0x40); }
void BM_SpanTexLit(benchmark::State& state) { SpanFamily(state, 0x41); }
void BM_SpanTexCached(benchmark::State& state) { SpanFamily(state, 0xC0); }
void BM_SpanFlat(benchmark::State& state) { SpanFamily(state, 0x20); }
void BM_SpanAddTex(benchmark::State& state) { SpanFamily(state, 0x840); }

// What span_Flat is measured against: the same rows filled with one
// colour and one depth.
void BM_PlainFill(benchmark::State& state) {
  Target t;
  uint32_t depth = 0x7FFFFFFF;
  int row = 0;
  for (auto _ : state) {
    const size_t at = size_t(row) * kWidth + 8;
    std::fill_n(t.colour.begin() + ptrdiff_t(at), kSpan, 0x00604830u);
    std::fill_n(t.depth.begin() + ptrdiff_t(at), kSpan, --depth);
    row = (row + 1) % kHeight;
    benchmark::ClobberMemory();
  }
  state.counters["pixels/s"] = benchmark::Counter(kSpan, benchmark::Counter::kIsIterationInvariantRate);
}

constexpr int kCount = 4096;
using Triangle = std::array<ks2::PolyVertex, 3>;

// Triangles of the given size in pixels (bounding box side), textured,
// scattered over the frame.
std::vector<Triangle> MakeTriangles(double minSide, double maxSide) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<Triangle> tris(kCount);
  for (auto& tri : tris) {
    const double side = minSide + (maxSide - minSide) * unit(rng);
    const double x = 20 + unit(rng) * (kWidth - 40 - side), y = 20 + unit(rng) * (kHeight - 40 - side);
    // Right triangles: side x side / 2 pixels.
    const double at[3][2] = {{x, y}, {x + side, y}, {x, y + side}};
    for (int i = 0; i < 3; ++i) {
      ks2::PolyVertex& v = tri[size_t(i)];
      v = {};
      v.x = int32_t(at[i][0] * 65536);
      v.y = int32_t(at[i][1] * 65536);
      v.u = int32_t(unit(rng) * 65536);
      v.v = int32_t(unit(rng) * 65536);
      v.light = 0xC000;
    }
  }
  return tris;
}

#ifdef HFKS_HAVE_GL
// Single-threaded llvmpipe behind a hidden window of the size of the frame,
// made once for the program.
class Llvmpipe {
 public:
  static Llvmpipe& Get() {
    static Llvmpipe instance;
    return instance;
  }
  const std::string& note() const { return note_; }

  // Nanoseconds a triangle: the median of 20 batches of the triangles drawn
  // in one call and finished, each nearer than the last; nullopt without a
  // context.
  std::optional<double> NsPerTriangle(const std::vector<Triangle>& tris, const Target& t) {
    if (!context_) return std::nullopt;
    if (!texture_) {
      std::vector<uint32_t> rgba(256 * 256);
      for (size_t i = 0; i < rgba.size(); ++i) {
        const uint32_t c = t.palette[t.pixels[i]];  // 0x00RRGGBB
        rgba[i] = 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
      }
      glGenTextures(1, &texture_);
      glBindTexture(GL_TEXTURE_2D, texture_);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
      glEnable(GL_TEXTURE_2D);
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(GL_LESS);
      glViewport(0, 0, kWidth, kHeight);
      glMatrixMode(GL_PROJECTION);
      glLoadIdentity();
      glOrtho(0, kWidth, kHeight, 0, -1, 1);  // window depth = (1 - z) / 2
      glMatrixMode(GL_MODELVIEW);
      glLoadIdentity();
      glEnableClientState(GL_VERTEX_ARRAY);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    constexpr int kBatches = 20, kWarmUp = 2;
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    std::vector<float> xyz(size_t(kCount) * 9), uv(size_t(kCount) * 6);
    std::vector<double> times;
    for (int batch = 0; batch < kWarmUp + kBatches; ++batch) {
      for (size_t k = 0; k < tris.size(); ++k) {
        // Nearer by 64 steps of a 24-bit depth buffer every triangle.
        const double depth = 1.0 - double(size_t(batch) * tris.size() + k + 1) * 64.0 / 16777216.0;
        for (size_t i = 0; i < 3; ++i) {
          const ks2::PolyVertex& v = tris[k][i];
          float* p = &xyz[(k * 3 + i) * 3];
          p[0] = float(v.x / 65536.0);
          p[1] = float(v.y / 65536.0);
          p[2] = float(1.0 - 2.0 * depth);
          uv[(k * 3 + i) * 2] = float(v.u / 65536.0 / 256.0);
          uv[(k * 3 + i) * 2 + 1] = float(v.v / 65536.0 / 256.0);
        }
      }
      glVertexPointer(3, GL_FLOAT, 0, xyz.data());
      glTexCoordPointer(2, GL_FLOAT, 0, uv.data());
      const auto start = std::chrono::steady_clock::now();
      glDrawArrays(GL_TRIANGLES, 0, GLsizei(tris.size() * 3));
      glFinish();
      const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
      if (batch >= kWarmUp) times.push_back(ns / double(tris.size()));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
  }

 private:
  Llvmpipe() {
    // Read by Mesa when the context loads its driver.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("LP_NUM_THREADS", "0", 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      note_ = std::string("no video for an OpenGL context: ") + SDL_GetError();
      return;
    }
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    window_ = SDL_CreateWindow("llvmpipe", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    context_ = window_ ? SDL_GL_CreateContext(window_) : nullptr;
    if (!context_) {
      note_ = std::string("no OpenGL context: ") + SDL_GetError();
      return;
    }
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (!renderer || !std::string(renderer).starts_with("llvmpipe")) {
      note_ = std::string("the OpenGL renderer is not llvmpipe: ") + (renderer ? renderer : "none");
      SDL_GL_DeleteContext(context_);
      context_ = nullptr;
    }
  }
  ~Llvmpipe() {
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  GLuint texture_ = 0;
  std::string note_;
};
#endif

// Puts llvmpipe's time for the same triangles beside ours (measured once per
// size), or says why it cannot.
void CompareWithLlvmpipe(benchmark::State& state, const std::vector<Triangle>& tris, const Target& t,
                         double oursNs) {
#ifdef HFKS_HAVE_GL
  static std::map<const Triangle*, std::optional<double>> measured;
  auto [it, added] = measured.try_emplace(tris.data());
  if (added) it->second = Llvmpipe::Get().NsPerTriangle(tris, t);
  if (!it->second) {
    state.SetLabel(Llvmpipe::Get().note());
    return;
  }
  state.counters["llvmpipe_ns"] = *it->second;
  state.counters["ratio"] = oursNs / *it->second;
#else
  (void)tris, (void)t, (void)oursNs;
  state.SetLabel("built without OpenGL: no llvmpipe to compare with");
#endif
}

// The triangles drawn each nearer than the last.
void Triangles(benchmark::State& state, const std::vector<Triangle>& tris, int32_t flags) {
  Target t;
  int32_t depth = 0x7FFF0000;
  size_t next = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::array<ks2::PolyVertex, 3> v = tris[next];
    next = (next + 1) % kCount;
    depth -= 16;
    for (ks2::PolyVertex& p : v) p.depth = depth;
    benchmark::DoNotOptimize(ks2::rast_DrawPoly(flags, v.data(), &t.material, 0));
  }
  const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  state.SetItemsProcessed(state.iterations());
  CompareWithLlvmpipe(state, tris, t, ns / double(state.iterations()));
}

void BM_TinyTriangles(benchmark::State& state) {
  static const std::vector<Triangle> tris = MakeTriangles(0.5, 3.99);
  Triangles(state, tris, 0x40);
}
void BM_Triangles200Pixels(benchmark::State& state) {
  static const std::vector<Triangle> tris = MakeTriangles(20, 20);
  Triangles(state, tris, 0x40);
}

}  // namespace

BENCHMARK(BM_SpanTex);
BENCHMARK(BM_SpanTexLit);
BENCHMARK(BM_SpanTexCached);
BENCHMARK(BM_SpanFlat);
BENCHMARK(BM_SpanAddTex);
BENCHMARK(BM_PlainFill);
BENCHMARK(BM_TinyTriangles);
BENCHMARK(BM_Triangles200Pixels);
