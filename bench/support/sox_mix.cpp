/*
 * Times the sox program on a set of inputs and turns the result into benchmark counters.
 * LoopToStereo builds looped, panned inputs; ReportAgainstSox gets a median run time from TimeSox,
 * which writes the inputs as wave files and runs sox on them. That time is kept for the whole
 * process.
 */
#include "bench/support/sox_mix.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "platform/core/paths.h"
#include "platform/core/process.h"
#include "tools/lib/wave_writer.h"

namespace bench {

std::vector<int16_t> LoopToStereo(const std::vector<int16_t>& sourceStereo, double step, double leftGain,
                                  double rightGain) {
  std::vector<int16_t> out(kSoxFrames * 2);
  const size_t frames = sourceStereo.size() / 2;
  // An empty source gives silence; returning here also keeps the modulo below from dividing by
  // zero.
  if (frames == 0) return out;
  const auto scale = [](int16_t v, double gain) {
    // Clamped before narrowing, so 30000 at gain 1.5 becomes 32767 instead of wrapping.
    return static_cast<int16_t>(std::clamp(std::lround(v * gain), -32768L, 32767L));
  };
  for (size_t f = 0; f < kSoxFrames; ++f) {
    // Computed afresh from f, so rounding errors do not add up. With step 0.5 and three source
    // frames, output frame 7 gives 3, which wraps to 0.
    const size_t at = static_cast<size_t>(static_cast<double>(f) * step) % frames;
    out[f * 2] = scale(sourceStereo[at * 2], leftGain);
    out[f * 2 + 1] = scale(sourceStereo[at * 2 + 1], rightGain);
  }
  return out;
}

namespace {

// Seconds of one sox run over the inputs' files, the median of five; nullopt
// with `note` when sox cannot be started or fails.
std::optional<double> TimeSox(const std::vector<SoxInput>& inputs, std::string& note) {
  namespace fs = std::filesystem;
  // The temporary folder is the benchmark program's own.
  const fs::path dir = fs::temp_directory_path() / "sox-mix";
  std::error_code ec;
  fs::create_directories(dir, ec);
  std::vector<std::string> args = {"-q", "-m"};
  for (size_t i = 0; i < inputs.size(); ++i) {
    const std::string file = (dir / ("in" + std::to_string(i) + ".wav")).string();
    if (!plat::WriteFileAtomic(file, demo::WaveFile16(2, kSoxRate, inputs[i].stereo))) {
      note = "cannot write the inputs for sox";
      return std::nullopt;
    }
    char volume[32];
    std::snprintf(volume, sizeof volume, "%.6f", inputs[i].volume);
    // sox applies -v to the input file named after it, so the order within each triple matters.
    args.insert(args.end(), {"-v", volume, file});
  }
  args.push_back((dir / "out.wav").string());
  std::vector<double> runs;
  for (int run = 0; run < 5; ++run) {
    plat::ChildProcess sox;
    const auto start = std::chrono::steady_clock::now();
    if (!sox.Start("sox", args)) {
      note = "no sox to compare with (" + sox.errorText() + ")";
      return std::nullopt;
    }
    const std::optional<int> code = sox.Wait();
    runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // A missing exit code also differs from 0, and is noted as -1.
    if (code != 0) {
      note = "sox failed with exit code " + std::to_string(code.value_or(-1));
      return std::nullopt;
    }
  }
  std::sort(runs.begin(), runs.end());
  return runs[runs.size() / 2];
}

}  // namespace

std::string ReportAgainstSox(benchmark::State& state, const std::vector<SoxInput>& inputs, double outputSeconds,
                             double oursSeconds) {
  static std::string note;
  // Measured with the first call's inputs; later calls reuse that time or the same note.
  static const std::optional<double> sox = TimeSox(inputs, note);
  if (!sox) return note;
  // A sox run covers ten seconds, so 50 ms measured becomes 10 ms for two seconds of output.
  const double soxSeconds = *sox * outputSeconds / (static_cast<double>(kSoxFrames) / kSoxRate);
  state.counters["sox_ms"] = soxSeconds * 1e3;
  state.counters["ratio"] = oursSeconds / soxSeconds;
  return std::string();
}

}  // namespace bench
