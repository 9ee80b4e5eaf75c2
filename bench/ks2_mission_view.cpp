// The fog blend of the hardware display's frame, run per pixel every frame
// over a 1024 x 768 frame (target: within 3 times a plain copy of the same
// rows; the copy runs beside it and the ratio is reported).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "shooter/render/terrain.h"
#include "shooter/render/vscreen.h"
#include "shooter/world/game.h"
#include "shooter/world/game_view.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768, kPitch = kWidth * 4 + 64;

struct Frame {
  std::vector<uint32_t> colour, depth;
  std::vector<uint8_t> out;
  Frame() : colour(size_t(kWidth) * kHeight), depth(size_t(kWidth) * kHeight), out(size_t(kPitch) * kHeight) {
    for (size_t i = 0; i < colour.size(); ++i) {
      colour[i] = static_cast<uint32_t>(i * 2654435761u) >> 8;
      depth[i] = static_cast<uint32_t>(i * 40503u) << 4;  // near to beyond the fog
    }
    ks2::VScreenFrame frame{kWidth, kHeight, 0, colour.data(), depth.data()};
    ks2::vscreen_Attach(&ks2::game_Screen, &frame);
    ks2::game_SetViewRows(40, 72);
    ks2::terrain_SetFogLevel(6);
    ks2::terrain_SetFogColour(0x8090A0);
  }
  void Copy() {
    const auto* source = reinterpret_cast<const uint8_t*>(colour.data());
    for (int row = 0; row < kHeight; ++row)
      std::memcpy(out.data() + size_t(row) * kPitch, source + size_t(row) * kWidth * 4, size_t(kWidth) * 4);
  }
};

void BM_BlendFogRows(benchmark::State& state) {
  Frame f;
  double blendSeconds = 0, copySeconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    ks2::game_BlendFogRows(reinterpret_cast<const uint8_t*>(f.colour.data()), f.out.data(), kPitch);
    benchmark::ClobberMemory();
    const auto t1 = std::chrono::steady_clock::now();
    f.Copy();
    benchmark::ClobberMemory();
    const auto t2 = std::chrono::steady_clock::now();
    blendSeconds += std::chrono::duration<double>(t1 - t0).count();
    copySeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = double(state.iterations());
  state.counters["blend_ms"] = blendSeconds / n * 1e3;
  state.counters["copy_ms"] = copySeconds / n * 1e3;
  state.counters["ratio"] = copySeconds > 0 ? blendSeconds / copySeconds : 0;
  ks2::terrain_SetFogLevel(0);
  ks2::game_Screen = ks2::VirtualScreen{};
}
BENCHMARK(BM_BlendFogRows)->Unit(benchmark::kMillisecond);

}  // namespace
