// The wargame's surface copies through BlitSurface at the display sizes
// 800x600 and 1280x1024: opaque (budget: within 2x of a memcpy of the same
// bytes, measured beside it; also at 1024x768, the battle screen's repaint's
// reference), colour-keyed (under 2 ms at 1280x1024) and
// stretched from half size under a four-rectangle clip list (under 3 ms at
// 1280x1024); the shade-table build of the battle view's three tints; and a
// full-screen copy onto the primary surface, which presents the frame in the
// window (SDL's dummy driver: upload and conversion, not a refresh).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/video/backend.h"
#include "platform/video/window.h"
#include "wargame/shell/display_device.h"
#include "wargame/shell/display_glue.h"
#include "wargame/shell/palette.h"
#include "wargame/shell/surface_wrapper.h"
#include "wargame/shell/system_glue.h"

namespace {

using hf4::SurfaceWrapper;

// Pixels with runs of white (the key) between coloured stretches.
void Pattern(SurfaceWrapper& s) {
  hf4::LockSurface(s);
  auto* row = reinterpret_cast<uint8_t*>(s.pixels);
  for (int y = 0; y < s.height; ++y, row += s.pitch) {
    auto* p = reinterpret_cast<uint16_t*>(row);
    for (int x = 0; x < s.width; ++x) p[x] = ((x / 16 + y / 16) % 3 == 0) ? hf4::DisplayWhite() : uint16_t(x * 31 + y);
  }
  hf4::UnlockSurface(s);
}

struct Pair {
  SurfaceWrapper src, dst;
  Pair(int sw, int sh, int dw, int dh) {
    hf4::SetDisplayFatalHook([](std::string_view text) { std::fprintf(stderr, "%.*s\n", int(text.size()), text.data()); std::abort(); });
    hf4::CreateOffscreenSurface(src, sw, sh);
    hf4::CreateOffscreenSurface(dst, dw, dh);
    Pattern(src);
  }
};

void BM_BlitOpaque(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  Pair p(w, h, w, h);
  const plat::Rect r{0, 0, w, h};
  for (auto _ : state) hf4::BlitSurface(p.dst, r, p.src, r, 0);
  state.SetBytesProcessed(int64_t(state.iterations()) * w * h * 2);
}
BENCHMARK(BM_BlitOpaque)->Args({800, 600})->Args({1024, 768})->Args({1280, 1024})->Unit(benchmark::kMicrosecond);

void BM_MemcpySameBytes(benchmark::State& state) {
  const size_t bytes = size_t(state.range(0)) * size_t(state.range(1)) * 2;
  std::vector<uint8_t> a(bytes, 1), b(bytes);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_MemcpySameBytes)->Args({800, 600})->Args({1024, 768})->Args({1280, 1024})->Unit(benchmark::kMicrosecond);

void BM_BlitKeyed(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  Pair p(w, h, w, h);
  const plat::Rect r{0, 0, w, h};
  for (auto _ : state) hf4::BlitSurface(p.dst, r, p.src, r, hf4::kBltFastSrcColorKey);
}
BENCHMARK(BM_BlitKeyed)->Args({800, 600})->Args({1280, 1024})->Unit(benchmark::kMicrosecond);

void BM_BlitStretchedClipped(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  Pair p(w / 2, h / 2, w, h);
  // Four bands, as a repaint region of a few dirty areas gives.
  const hf4::ClipRegion region{{0, 0, w, h / 4}, {0, h / 4, w / 2, h / 2}, {w / 2, h / 2, w, 3 * h / 4},
                               {0, 3 * h / 4, w, h}};
  hf4::SetSurfaceClipRegion(p.dst, &region);
  for (auto _ : state) hf4::BlitSurface(p.dst, {0, 0, w, h}, p.src, {0, 0, w / 2, h / 2}, 0);
}
BENCHMARK(BM_BlitStretchedClipped)->Args({800, 600})->Args({1280, 1024})->Unit(benchmark::kMicrosecond);

void BM_ShadeTableBuild(benchmark::State& state) {
  for (auto _ : state) {
    hf4::ShadeTable black(0, 0, 0, 0.2f);
    hf4::ShadeTable green(18, 255, 0, 0.25f);
    hf4::ShadeTable blue(0, 125, 255, 0.25f);
    benchmark::DoNotOptimize(black.table.data());
    benchmark::DoNotOptimize(green.table.data());
    benchmark::DoNotOptimize(blue.table.data());
  }
}
BENCHMARK(BM_ShadeTableBuild)->Unit(benchmark::kMillisecond);

void BM_PresentScreen(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  plat::UseBackend(plat::BackendKind::Sdl);
  if (!hf4::CreatePlatformWindow("bench", 800, 600) || !hf4::InitDirectDraw()) {
    state.SkipWithError("no window");
    return;
  }
  // Windowed at the program's size: the desktop scaling of full screen is
  // the platform's cost, measured by its own benchmark.
  hf4::GetPlatformWindow()->SetMode(800, 600, false);
  SurfaceWrapper& primary = *hf4::GetPrimarySurfaceWrapper();
  SurfaceWrapper screen;
  hf4::CreateOffscreenSurface(screen, 800, 600);
  Pattern(screen);
  const plat::Rect r{0, 0, 800, 600};
  // Each copy onto the primary shows the frame in the window.
  for (auto _ : state) hf4::BlitSurface(primary, r, screen, r, 0);
  hf4::ReleaseSurface(screen);
  hf4::ShutdownDirectDraw();
  hf4::DestroyPlatformWindow();
}
BENCHMARK(BM_PresentScreen)->Unit(benchmark::kMicrosecond);

}  // namespace
