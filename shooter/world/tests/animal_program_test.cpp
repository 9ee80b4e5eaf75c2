// The program as a whole with its animals: in the mission the main menu
// plays, the gulls keep their places behind their leader over the lake,
// the searchlight's heading sweeps within its arc, the penguins walk to
// the water, hop in and swim, the vulture keeps near its home, and the
// gulls' cries and the penguins' splashes are heard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

#include "shooter/render/terrain.h"
#include "shooter/system/tests/shell_fixture.h"
#include "shooter/world/animals.h"
#include "shooter/world/tests/demo_mission_run.h"
#include "shooter/world/world.h"

namespace ks2::testing {
namespace animal_program_checks {

constexpr int32_t kUnitValue = 0x10000;
constexpr int32_t kLastStep = 800;

struct Seen {
  int32_t steps = 0;
  DCB* light = nullptr;
  uint32_t lightStart = 0;
  int32_t lightLow = 0, lightHigh = 0;  // the heading's least and greatest turn from its start
  DCB* gulls[4] = {};
  int32_t gullSides[4] = {};  // steps each follower spent on its own side of the leader
  int32_t gullSteps = 0;
  std::set<int32_t> penguinStates;
  DCB* vulture = nullptr;
  double vultureFarthest = 0;  // from its home, whole units
  std::set<int32_t> sounds;    // asked for through the animals' neighbours
  std::set<int32_t> effects;
};
Seen& S() {
  static Seen s;
  return s;
}

void Watch(int32_t step) {
  Seen& s = S();
  s.steps = step;
  int gulls = 0;
  for (DCB& d : world_Used(kItems)) {
    if (!d.itemIndex || !d.itemDef) continue;
    switch (d.itemDef->id) {
      case 4095:
        if (!s.light) s.light = &d, s.lightStart = d.heading;
        break;
      case 4091:
        if (gulls < 4) s.gulls[gulls++] = &d;
        break;
      case 4094:
        s.penguinStates.insert(d.aux[4]);
        break;
      case 4093:
        s.vulture = &d;
        break;
      default:
        break;
    }
  }
  if (s.light) {
    const int32_t turn = static_cast<int32_t>(s.light->heading - s.lightStart);
    s.lightLow = std::min(s.lightLow, turn), s.lightHigh = std::max(s.lightHigh, turn);
  }
  if (gulls == 4 && step > kLastStep / 2) {
    // Left of the leader's track for the odd places, right for the even.
    const DCB& lead = *s.gulls[0];
    int32_t sine = 0, cosine = 0;
    math_SinCos(lead.heading, &sine, &cosine);
    ++s.gullSteps;
    for (int k = 1; k < 4; ++k) {
      const double dx = double(s.gulls[k]->x - lead.x), dy = double(s.gulls[k]->y - lead.y);
      const double left = -dx * sine + dy * cosine;
      if ((k & 1) ? left > 0 : left < 0) ++s.gullSides[k];
    }
  }
  if (s.vulture && s.vulture->ai) {
    const AiState& ai = *s.vulture->ai;
    s.vultureFarthest = std::max(
        s.vultureFarthest, std::hypot(double(s.vulture->x - ai.homeX), double(s.vulture->y - ai.homeY)) / kUnitValue);
  }
}

TEST_F(ShellTest, AnimalsFlockSweepWaddleAndCallInTheDemoMission) {
  S() = Seen{};
  // The real neighbours, with a note of what they were asked.
  animal_Services = animal_DefaultServices();
  animal_Services.playSound = [](int32_t sound, int32_t x, int32_t y, int32_t z) {
    S().sounds.insert(sound);
    return animal_DefaultServices().playSound(sound, x, y, z);
  };
  animal_Services.spawnEffect = [](int32_t x, int32_t y, int32_t z, int effect, int32_t sound) {
    S().effects.insert(effect);
    S().sounds.insert(sound);
    return animal_DefaultServices().spawnEffect(x, y, z, effect, sound);
  };
  ASSERT_TRUE(PlayDemoMission("13500 close\n", Watch));
  animal_Services = animal_DefaultServices();
  const Seen& s = S();
  ASSERT_GE(s.steps, kLastStep);
  ASSERT_NE(s.light, nullptr);
  for (const DCB* gull : s.gulls) ASSERT_NE(gull, nullptr);
  ASSERT_NE(s.vulture, nullptr);

  // The searchlight turns and keeps within 45 degrees of its start.
  EXPECT_GT(std::max(-int64_t{s.lightLow}, int64_t{s.lightHigh}), 0x4000000);
  EXPECT_GE(s.lightLow, -0x20000000);
  EXPECT_LE(s.lightHigh, 0x20000001);
  // The followers keep their sides of the leader.
  ASSERT_GT(s.gullSteps, 0);
  for (int k = 1; k < 4; ++k) EXPECT_GT(s.gullSides[k], s.gullSteps * 9 / 10) << k;
  EXPECT_TRUE(s.sounds.count(kSoundGullCry));
  // The penguins walk, hop in and swim, and their dive splashes.
  for (int32_t state : {0, 1, 2}) EXPECT_TRUE(s.penguinStates.count(state)) << state;
  EXPECT_TRUE(s.effects.count(kEffectPenguinSplash));
  EXPECT_TRUE(s.sounds.count(kSoundPenguinDives));
  // The vulture keeps near its home.
  EXPECT_LT(s.vultureFarthest, 210);
  app_Shutdown();
}

}  // namespace animal_program_checks
}  // namespace ks2::testing
