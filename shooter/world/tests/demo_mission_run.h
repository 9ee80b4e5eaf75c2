// Plays the main menu's mission "D02M01.BMS" as the host with a local
// player, through the whole program on the headless back end, calling
// `watch` after each step's world update until the script closes the
// window.
#pragma once

#include <cstdint>
#include <cstdio>

#include "shooter/net/client.h"
#include "shooter/net/server.h"
#include "shooter/system/state.h"
#include "shooter/system/tests/shell_fixture.h"
#include "shooter/world/game.h"
#include "shooter/world/update.h"

namespace ks2::testing {

inline ::testing::AssertionResult PlayDemoMission(const char* script, void (*watch)(int32_t step)) {
  static void (*watcher)(int32_t) = nullptr;
  watcher = watch;
  if (auto started = StartProgram(script); !started) return started;
  game_Services = game_DefaultServices();
  server_Services = server_DefaultServices();
  com_Services = com_DefaultServices();
  game_Services.worldUpdate = [](int32_t step) {
    world_Update(step);
    watcher(step);
  };
  game_Setup = GameSetup{};
  std::snprintf(game_Setup.missionFile, sizeof game_Setup.missionFile, "%s", "D02M01.BMS");
  game_Setup.isHost = 1;
  game_Setup.localPlayer = 1;
  state_Run(&GameLoopState);
  server_Services = server_DefaultServices();
  com_Services = com_DefaultServices();
  return ::testing::AssertionSuccess();
}

}  // namespace ks2::testing
