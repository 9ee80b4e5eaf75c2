// The triangle rasteriser: span families over long spans in pixels a
// second (budget: at least 200 million a second textured, one core), and
// `span_Flat` beside a plain fill of the same colour and depth rows
// (target: within 4x); whole triangles a second through rast_DrawPoly,
// tiny ones of 1-4 pixels (budget: 2 million a second) and 200-pixel ones.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "shooter/render/rast.h"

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

// Triangles of the given size in pixels (bounding box side), textured,
// scattered over the frame, each nearer than the last.
void Triangles(benchmark::State& state, double minSide, double maxSide, int32_t flags) {
  Target t;
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  constexpr int kCount = 4096;
  std::vector<std::array<ks2::PolyVertex, 3>> tris(kCount);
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
  int32_t depth = 0x7FFF0000;
  size_t next = 0;
  for (auto _ : state) {
    std::array<ks2::PolyVertex, 3> v = tris[next];
    next = (next + 1) % kCount;
    depth -= 16;
    for (ks2::PolyVertex& p : v) p.depth = depth;
    benchmark::DoNotOptimize(ks2::rast_DrawPoly(flags, v.data(), &t.material, 0));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_TinyTriangles(benchmark::State& state) { Triangles(state, 0.5, 3.99, 0x40); }
void BM_Triangles200Pixels(benchmark::State& state) { Triangles(state, 20, 20, 0x40); }

}  // namespace

BENCHMARK(BM_SpanTex);
BENCHMARK(BM_SpanTexLit);
BENCHMARK(BM_SpanTexCached);
BENCHMARK(BM_SpanFlat);
BENCHMARK(BM_SpanAddTex);
BENCHMARK(BM_PlainFill);
BENCHMARK(BM_TinyTriangles);
BENCHMARK(BM_Triangles200Pixels);
