// Copies between memory surfaces at the programs' frame sizes: the wargame's
// 800x600 16-bit screen and the shooter's 1280x960 32-bit frame.
#include <benchmark/benchmark.h>

#include <cstring>

#include "platform/video/surface.h"

namespace {

using plat::CopyMode;
using plat::PixelFormat;
using plat::Rect;
using plat::Surface;

// A picture where about one pixel in four is the colour key (white), in
// runs, as sprites and panels have.
Surface Picture(int w, int h, PixelFormat f) {
  Surface s(w, h, f);
  const uint32_t white = plat::PackRGB(f, 255, 255, 255);
  s.SetColourKey(white);
  plat::SurfaceLock lock(s);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      lock.view().Set(x, y, (x / 7 + y / 5) % 4 == 0 ? white : plat::PackRGB(f, uint8_t(x), uint8_t(y), uint8_t(x ^ y)));
  return s;
}

struct Size {
  int w, h;
  PixelFormat f;
};
Size FrameSize(const benchmark::State& state) {
  return state.range(0) == 16 ? Size{800, 600, PixelFormat::RGB565} : Size{1280, 960, PixelFormat::XRGB8888};
}

void Report(benchmark::State& state, const Size& s) {
  state.SetBytesProcessed(int64_t(state.iterations()) * s.w * s.h * plat::BytesPerPixel(s.f));
}

void BM_Copy(benchmark::State& state, CopyMode mode) {
  const Size s = FrameSize(state);
  Surface src = Picture(s.w, s.h, s.f);
  Surface dst(s.w, s.h, s.f);
  for (auto _ : state) {
    benchmark::DoNotOptimize(dst.BlitFast(0, 0, src, src.Bounds(), mode));
    benchmark::ClobberMemory();
  }
  Report(state, s);
}

// The same bytes with one memcpy: the floor for an opaque copy.
void BM_Memcpy(benchmark::State& state) {
  const Size s = FrameSize(state);
  Surface src = Picture(s.w, s.h, s.f);
  Surface dst(s.w, s.h, s.f);
  plat::SurfaceLock a(src), b(dst);
  const size_t bytes = size_t(src.pitch()) * size_t(s.h);
  for (auto _ : state) {
    std::memcpy(b.view().pixels, a.view().pixels, bytes);
    benchmark::ClobberMemory();
  }
  Report(state, s);
}

// Enlarging a half-size picture to the frame, and shrinking a picture one
// and a half times the frame's size onto it.
void BM_Stretch(benchmark::State& state, CopyMode mode, int num, int den) {
  const Size s = FrameSize(state);
  Surface src = Picture(s.w * num / den, s.h * num / den, s.f);
  Surface dst(s.w, s.h, s.f);
  const Rect full = dst.Bounds();
  for (auto _ : state) {
    benchmark::DoNotOptimize(dst.Blit(full, src, src.Bounds(), mode));
    benchmark::ClobberMemory();
  }
  Report(state, s);
}

// An enlarging copy through a clip list of four bands, as a repaint region.
void BM_StretchClipped(benchmark::State& state) {
  const Size s = FrameSize(state);
  Surface src = Picture(s.w / 2, s.h / 2, s.f);
  Surface dst(s.w, s.h, s.f);
  const Rect bands[] = {{0, 0, s.w, s.h / 8},
                        {0, s.h / 4, s.w / 2, s.h / 2},
                        {s.w / 2, s.h / 2, s.w, s.h},
                        {0, s.h * 7 / 8, s.w / 3, s.h}};
  dst.SetClipList(bands);
  for (auto _ : state) {
    benchmark::DoNotOptimize(dst.Blit(dst.Bounds(), src, src.Bounds(), CopyMode::KeySource));
    benchmark::ClobberMemory();
  }
  Report(state, s);
}

void Sizes(benchmark::internal::Benchmark* b) { b->ArgName("bits")->Arg(16)->Arg(32); }

BENCHMARK_CAPTURE(BM_Copy, opaque, CopyMode::Opaque)->Apply(Sizes);
BENCHMARK(BM_Memcpy)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Copy, keyed, CopyMode::KeySource)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Stretch, enlarge_opaque, CopyMode::Opaque, 1, 2)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Stretch, enlarge_keyed, CopyMode::KeySource, 1, 2)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Stretch, shrink_opaque, CopyMode::Opaque, 3, 2)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Stretch, shrink_keyed, CopyMode::KeySource, 3, 2)->Apply(Sizes);
BENCHMARK(BM_StretchClipped)->Apply(Sizes);

}  // namespace
