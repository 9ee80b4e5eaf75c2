// Demo files: the input is a ".ksr" file opened for playback and played for
// a few hundred steps, as the command queue takes its due blocks, against a
// recording executor. A refused header plays
// nothing and leaves the set-up as it was; a played command always names a
// row of the command table.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/ks2_fuzz_input.h"
#include "shooter/render/demo.h"
#include "shooter/world/game.h"

namespace {

int g_played;

void Execute(int32_t id, int32_t, int32_t, int32_t, int32_t reverse) {
  if (id < 0 || id >= ks2::kDemoCommandIds || reverse) std::abort();
  ++g_played;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = ks2fuzz::WriteInput(data, size);
  if (path.empty()) return 0;
  ks2::DemoServices s{};
  s.profileValue = [] { return 0; };
  s.gpsIcon = [] { return 1; };
  s.setProfileValue = [](int32_t) {};
  s.setGpsIcon = [](int32_t) {};
  ks2::demo_Services = s;
  ks2::game_Setup = ks2::GameSetup{};
  std::strcpy(ks2::game_Setup.missionFile, "KEEP.BMS");
  g_played = 0;
  ks2::demo_OpenPlayback(path.c_str());
  const bool playing = ks2::demo_IsPlaying();
  if (!playing && std::strcmp(ks2::game_Setup.missionFile, "KEEP.BMS") != 0) std::abort();
  if (playing && !std::memchr(ks2::game_Setup.playerName, 0, sizeof ks2::game_Setup.playerName)) std::abort();
  ks2::DemoBlock b;
  for (int32_t step = 0; step < 300; ++step)
    while (ks2::demo_IsPlaying() && ks2::demo_TakeDue(step, &b)) Execute(b.command, b.p1, b.p2, b.p3, 0);
  if (size_t{static_cast<unsigned>(g_played)} > size / ks2::kDemoBlockSize) std::abort();
  ks2::demo_StopPlayback();
  ks2fuzz::RemoveInput(path);
  return 0;
}
