// The sound mixers' outside reference: the sox command line mixing the same
// inputs, timed from the benchmark. The inputs are handed over already at
// 22050 Hz, 16-bit stereo with their pan applied (preparing them is not
// timed); sox scales each by its volume, sums them with clipping and writes
// a 16-bit stereo file. Its run covers ten seconds of sound, so the process
// start weighs little, and is scaled to the benchmark's amount of output.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

inline constexpr int kSoxRate = 22050;
inline constexpr size_t kSoxFrames = size_t{kSoxRate} * 10;

struct SoxInput {
  std::vector<int16_t> stereo;  // kSoxFrames frames, left and right interleaved
  double volume = 1.0;          // sox's -v factor
};

// kSoxFrames output frames of a source that loops: output frame f takes the
// source frame at floor(f * step), wrapped, each side scaled by its gain.
std::vector<int16_t> LoopToStereo(const std::vector<int16_t>& sourceStereo, double step, double leftGain,
                                  double rightGain);

// Counters "sox_ms" (sox's time for `outputSeconds` of sound, the median of
// a few runs measured once per process) and "ratio" (`oursSeconds`, the
// benchmark's time for that much sound, over sox's). Without sox, a note
// saying why, for the benchmark's label; else empty.
std::string ReportAgainstSox(benchmark::State& state, const std::vector<SoxInput>& inputs, double outputSeconds,
                      double oursSeconds);

}  // namespace bench
