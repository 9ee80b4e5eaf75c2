// The program as a whole with the local player: the demo mission starts
// with the player's person at its start and the kit of the default
// loadout; the keys of the default bindings select, fire held, reload, step
// to the next weapon and throw; the magazines count down, the rounds go
// into the ring, and the shots, reload and throw are heard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "shooter/net/client.h"
#include "shooter/net/server.h"
#include "shooter/system/ambient.h"
#include "shooter/system/state.h"
#include "shooter/system/tests/shell_fixture.h"
#include "shooter/world/game.h"
#include "shooter/world/player.h"
#include "shooter/world/round.h"
#include "shooter/world/update.h"
#include "shooter/world/weapons.h"
#include "shooter/world/world.h"

namespace ks2::testing {
namespace player_program_checks {

constexpr int kRifleAmmo = 7, kGrenadeAmmo = 22;

// What the test saw of the player.
struct Seen {
  std::vector<int32_t> sounds;        // played at the person
  std::vector<int> ammoTypes;         // of the rounds the person sent
  int32_t kitAtStart[kKitSlots] = {};
  int inWorld = 0;
  int32_t roundsBeforeReload = -1, sparesBeforeReload = -1;
  int32_t slotAfterCycle = -1;
  int liveRounds = 0;  // the most in flight at once
} g;

// A key held from `at` for `ms`.
std::string Hold(int at, int vk, int ms) {
  return std::to_string(at) + " key-down " + std::to_string(vk) + "\n" + std::to_string(at + ms) + " key-up " +
         std::to_string(vk) + "\n";
}

TEST_F(ShellTest, TheLocalPlayerFiresReloadsCyclesAndThrowsWithTheDefaultKeys) {
  g = Seen{};
  // '5' the automatic carbine, Ctrl held, 'M' reloads, Backspace the next
  // weapon, '9' the grenades and Ctrl throws.
  const std::string steps = Hold(600, '5', 40) + Hold(700, 17, 600) + Hold(1500, 'M', 40) + Hold(3700, 8, 40) +
                            Hold(3900, '9', 40) + Hold(4000, 17, 40) + "5800 close\n";
  ASSERT_TRUE(StartProgram(steps));
  game_Services = game_DefaultServices();
  server_Services = server_DefaultServices();
  com_Services = com_DefaultServices();
  plat::headless::SetAudioClock(true);
  player_Services = player_DefaultServices();
  player_Services.playNow = [](int32_t id, int32_t x, int32_t y, int32_t z) {
    g.sounds.push_back(id);
    sound3d_PlayNow(id, x, y, z);
  };
  weapon_Services = weapon_DefaultServices();
  weapon_Services.fireRound = [](const Shot& shot, DCB* shooter, int type) {
    if (shooter && shooter == player_GetLocalDcb()) g.ammoTypes.push_back(type);
    com_FireRound(shot, shooter, type);
  };
  game_Services.worldUpdate = [](int32_t step) {
    const LocalPlayer& p = player_Local;
    if (step == 2) {
      std::copy(std::begin(p.kit), std::end(p.kit), g.kitAtStart);
      g.inWorld = p.person && !(p.person->flags & kDcbOutOfWorld);
    }
    // Just before the reload key.
    if (step == 1490 * 62 / 1000) g.roundsBeforeReload = p.rounds[kRifleAmmo], g.sparesBeforeReload = p.spares[kRifleAmmo];
    if (step == 3800 * 62 / 1000) g.slotAfterCycle = p.currentSlot;
    world_Update(step);
    int live = 0;
    for (const DCB& r : round_Ring.rounds) live += r.thinkDelay > 0;
    g.liveRounds = std::max(g.liveRounds, live);
  };
  game_Setup = GameSetup{};
  std::snprintf(game_Setup.missionFile, sizeof game_Setup.missionFile, "%s", "D01M01.BMS");
  game_Setup.isHost = 1;
  game_Setup.localPlayer = 1;
  const int32_t loadout[5] = {5, 10, 21, 1, 26};  // the profile's default
  std::copy(std::begin(loadout), std::end(loadout), game_Setup.loadout);
  state_Run(&GameLoopState);
  const std::vector<int16_t> audio = plat::headless::TakeAudio();
  player_Services = player_DefaultServices();
  weapon_Services = weapon_DefaultServices();
  server_Services = server_DefaultServices();
  com_Services = com_DefaultServices();

  // The kit of the default loadout: the radio, the knife, the silenced
  // pistol, the carbine with its launcher, the demolition kit, the frags
  // and the binoculars.
  const std::vector<int32_t> kit(std::begin(g.kitAtStart), std::end(g.kitAtStart));
  EXPECT_EQ(kit, (std::vector<int32_t>{3, 1, 10, 8, 20, 9, 34, 0, 18, 32, 2}));
  EXPECT_EQ(g.inWorld, 1) << "the start information put the person in the world";
  // Fire held: one magazine's rounds went out one by one, each counted.
  const int shots = static_cast<int>(std::count(g.ammoTypes.begin(), g.ammoTypes.end(), kRifleAmmo));
  EXPECT_GE(shots, 5);
  EXPECT_EQ(g.roundsBeforeReload, weapon_ClipSize(kRifleAmmo) - shots) << "the round after the last is chambered";
  // The reload took a magazine (its sound heard), the next weapon followed
  // slot 5, and the grenade went out.
  const AmmoEntry* rifle = ammo_Entry(kRifleAmmo);
  ASSERT_NE(rifle, nullptr);
  EXPECT_EQ(player_Local.spares[kRifleAmmo], g.sparesBeforeReload - 1);
  EXPECT_NE(std::find(g.sounds.begin(), g.sounds.end(), rifle->reloadSound), g.sounds.end());
  EXPECT_EQ(g.slotAfterCycle, 6);
  EXPECT_EQ(std::count(g.ammoTypes.begin(), g.ammoTypes.end(), kGrenadeAmmo), 1);
  EXPECT_EQ(player_Local.spares[kGrenadeAmmo], ammo_Entry(kGrenadeAmmo)->magazines - 2) << "the next one in hand";
  // The rounds flew in the ring.
  EXPECT_GE(g.liveRounds, 1);
  // And heard.
  size_t heard = 0;
  for (int16_t sample : audio) heard += std::abs(sample) > 256;
  EXPECT_GT(heard, 0u);
  app_Shutdown();
}

}  // namespace player_program_checks
}  // namespace ks2::testing
