// Presenting a finished frame: the wargame's 800x600 16-bit screen and the
// shooter's 1280x960 32-bit picture, uploaded to the window's streaming
// texture and drawn (budget: 2 ms and 4 ms a frame). Runs on SDL's dummy
// video driver, so what is measured is the upload and pixel conversion, not
// a display's refresh.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "platform/video/backend.h"
#include "platform/video/window.h"

namespace {

void Present(benchmark::State& state, int width, int height, plat::PixelFormat format) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  plat::UseBackend(plat::BackendKind::Sdl);
  std::string error;
  auto window = plat::OpenWindow({"bench", width, height, false}, &error);
  if (window == nullptr) {
    state.SkipWithError(error.c_str());
    return;
  }
  int bpp = plat::BytesPerPixel(format);
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * bpp);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 + i / 4096);
  plat::PixelView view{pixels.data(), width * bpp, width, height, format};
  plat::Event e;
  for (auto _ : state) {
    window->Present(view);
    while (window->PollEvent(e)) {
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pixels.size()));
}

void BM_Present800x600_RGB565(benchmark::State& state) { Present(state, 800, 600, plat::PixelFormat::RGB565); }
void BM_Present800x600_RGB555(benchmark::State& state) { Present(state, 800, 600, plat::PixelFormat::RGB555); }
void BM_Present1280x960_XRGB8888(benchmark::State& state) {
  Present(state, 1280, 960, plat::PixelFormat::XRGB8888);
}
BENCHMARK(BM_Present800x600_RGB565)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Present800x600_RGB555)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Present1280x960_XRGB8888)->Unit(benchmark::kMillisecond);

}  // namespace
