// Decoding and converting one 640x480 frame of the intro clip to 5-6-5
// through the player's synchronous step, measured over the whole clip. The
// budget is a tenth of the clip's frame interval (6.6 ms at 15 frames a
// second), so that playback keeps time on a two-core machine.
#include <benchmark/benchmark.h>

#include "platform/media/movie_player.h"
#include "tools/lib/hf4_movies.h"

namespace {

std::vector<uint8_t> IntroClip() {
  for (const demo::Hf4DemoMovie& m : demo::Hf4DemoMovies())
    if (m.index == 3) return plat::WriteMovieClip(m.clip);
  return {};
}

void BM_IntroFrameTo565(benchmark::State& state) {
  const std::vector<uint8_t> clip = IntroClip();
  plat::MoviePlayer player;
  auto open = [&] {
    if (player.OpenBytes(clip, {.format = plat::PixelFormat::RGB565}) != plat::MovieOpenStep::None)
      state.SkipWithError("the intro clip does not open");
  };
  open();
  for (auto _ : state) {
    if (player.Step() != plat::MovieStep::Frame) {
      state.PauseTiming();
      open();
      state.ResumeTiming();
      if (player.Step() != plat::MovieStep::Frame) state.SkipWithError("no frame");
    }
    benchmark::DoNotOptimize(player.Frame().data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IntroFrameTo565)->Unit(benchmark::kMillisecond);

}  // namespace
