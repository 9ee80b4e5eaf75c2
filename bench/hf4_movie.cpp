// Decoding and converting one 640x480 frame of the intro clip to 5-6-5
// through the player's synchronous step, measured over the whole clip. The
// budget is a tenth of the clip's frame interval (6.6 ms at 15 frames a
// second), so that playback keeps time on a two-core machine.
//
// Beside it, the ffmpeg command line decodes the same clip to raw 5-6-5 into
// /dev/null (the clip played ten times over in one run, so that starting the
// program weighs little), timed per frame; its counter vs_ffmpeg is the
// player's time per frame over the command line's. Without the ffmpeg program
// that benchmark is skipped with a note.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/media/movie_player.h"
#include "tools/lib/hf4_movies.h"

namespace {

std::vector<uint8_t> IntroClip() {
  for (const demo::Hf4DemoMovie& m : demo::Hf4DemoMovies())
    if (m.index == 3) return plat::WriteMovieClip(m.clip);
  return {};
}

// The player's last measured time per frame, for the ratio.
double g_playerSecondsPerFrame = 0;

void BM_IntroFrameTo565(benchmark::State& state) {
  const std::vector<uint8_t> clip = IntroClip();
  plat::MoviePlayer player;
  auto open = [&] {
    if (player.OpenBytes(clip, {.format = plat::PixelFormat::RGB565}) != plat::MovieOpenStep::None)
      state.SkipWithError("the intro clip does not open");
  };
  open();
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (player.Step() != plat::MovieStep::Frame) {
      state.PauseTiming();
      open();
      state.ResumeTiming();
      if (player.Step() != plat::MovieStep::Frame) state.SkipWithError("no frame");
    }
    benchmark::DoNotOptimize(player.Frame().data());
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  if (state.iterations() > 0) g_playerSecondsPerFrame = seconds / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IntroFrameTo565)->Unit(benchmark::kMillisecond);

void BM_FfmpegCommandLineFrameTo565(benchmark::State& state) {
  if (std::system("ffmpeg -version > /dev/null 2>&1") != 0) {
    state.SkipWithError("skipped: no ffmpeg program to compare with");
    return;
  }
  const std::vector<uint8_t> clip = IntroClip();
  const std::string path = "/tmp/hf4_movie_bench_" + std::to_string(::getpid()) + ".avi";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(clip.data()),
                                               static_cast<std::streamsize>(clip.size()));
  constexpr int kPlays = 10;
  const std::string command = "ffmpeg -v error -nostdin -stream_loop " + std::to_string(kPlays - 1) + " -i " +
                              path + " -f rawvideo -pix_fmt rgb565 -y /dev/null";
  plat::MoviePlayer player;
  player.OpenBytes(clip, {});
  int frames = 0;
  while (player.Step() == plat::MovieStep::Frame) ++frames;
  double perFrame = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) state.SkipWithError("the ffmpeg command failed");
    perFrame = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / (frames * kPlays);
    state.SetIterationTime(perFrame);
  }
  std::remove(path.c_str());
  if (perFrame > 0 && g_playerSecondsPerFrame > 0) state.counters["vs_ffmpeg"] = g_playerSecondsPerFrame / perFrame;
}
BENCHMARK(BM_FfmpegCommandLineFrameTo565)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
