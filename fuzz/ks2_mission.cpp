// Mission files (".BMS"): the full reader, the two header probes and the
// spawn-point list over the same bytes; after each load the script runs its
// start events, eight slices (every event once) and its end events.
#include <cstring>
#include <string>

#include "fuzz/ks2_fuzz_input.h"
#include "shooter/world/game.h"
#include "shooter/world/mission.h"
#include "shooter/world/script.h"
#include "shooter/world/world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = ks2fuzz::WriteInput(data, size);
  if (path.empty()) return 0;
  ks2::MissionHeader header;
  ks2::mission_ReadHeaderFromDisk(path.c_str(), &header);
  ks2::mission_ReadHeader(path.c_str(), &header);
  int32_t spawns[16][4];
  int32_t x = 0, y = 0;
  ks2::mission_ReadSpawnPoints(path.c_str(), spawns, 16, &x, &y);
  std::memset(ks2::world_Tables.count, 0, sizeof ks2::world_Tables.count);
  if (ks2::mission_Load(path.c_str(), nullptr, 1)) {
    ks2::game_Setup.isHost = 1;
    ks2::event_RunStartEvents();
    ks2::group_ResetCounts();
    for (int slice = 0; slice < 8; ++slice) ks2::event_UpdateSlice();
    ks2::event_RunEndEvents();
  }
  ks2fuzz::RemoveInput(path);
  return 0;
}
