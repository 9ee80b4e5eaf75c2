// Presenting the shooter's 32-bit frame in an exclusive mode: the copy into
// the primary surface and its hand-over to the window, at 640x480 and
// 1280x960 (budgets 1 ms and 3 ms a frame), on the headless back end.
#include <benchmark/benchmark.h>

#include <cstring>

#include "platform/video/backend.h"
#include "shooter/system/display.h"
#include "shooter/system/sysmgr.h"
#include "shooter/system/window.h"

namespace {

void BM_PresentExclusive(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  plat::UseBackend(plat::BackendKind::Headless);
  ks2::sys_ResetWindowState();
  if (!ks2::sys_CreateMainWindow(1)) {
    state.SkipWithError("no window");
    return;
  }
  ks2::SysMgr.focused = 1;
  ks2::disp_Init();
  ks2::disp_SetDepth(32);
  if (ks2::disp_SetMode(width, height, 0) != 0) {
    state.SkipWithError("mode refused");
    return;
  }
  uint8_t* frame = ks2::disp_GetFrameBuffer();
  for (int i = 0; i < width * height; ++i) {
    const uint32_t p = static_cast<uint32_t>(i) * 2654435761u >> 8;
    std::memcpy(frame + 4 * static_cast<size_t>(i), &p, 4);
  }
  for (auto _ : state) ks2::disp_Present();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * width * height * 4);
  ks2::disp_Shutdown();
  ks2::sys_ResetWindowState();
}
BENCHMARK(BM_PresentExclusive)->Args({640, 480})->Args({1280, 960})->Unit(benchmark::kMicrosecond);

}  // namespace
