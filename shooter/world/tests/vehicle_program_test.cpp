// The program as a whole with its vehicles: in the mission the main menu
// plays, the armoured car and the jeep drive their loop on the ground, the
// boat floats on the lake, the train runs north on its line, the helicopter
// flies its patrol, each is heard by its loop, and none of them finds
// the player standing at his spawn point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "shooter/net/client.h"
#include "shooter/net/server.h"
#include "shooter/render/terrain.h"
#include "shooter/system/ambient.h"
#include "shooter/system/state.h"
#include "shooter/system/tests/shell_fixture.h"
#include "shooter/world/tests/demo_mission_run.h"
#include "shooter/world/game.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/player.h"
#include "shooter/world/update.h"
#include "shooter/world/vehicle.h"
#include "shooter/world/world.h"

namespace ks2::testing {
namespace vehicle_program_checks {

constexpr int32_t kUnitValue = 0x10000;
constexpr int32_t kLastStep = 800;

struct Watched {
  DCB* object = nullptr;
  int32_t startX = 0, startY = 0;
  int32_t worstGround = 0;  // the largest |z - ground| while it moved (land vehicles)
  bool heard = false;       // its loop was attached at some step
  int32_t highest = 0;      // the greatest height over the ground
  int32_t lastX = 0, lastY = 0, lastZ = 0;  // where the last step left it
  uint32_t lastHeading = 0;
};
struct Seen {
  Watched car, jeep, boat, train, helicopter;
  int32_t trainX = 0;
  bool trainOffLine = false;
  int32_t boatWorstWater = 0;
  int32_t steps = 0;
  bool playerFell = false;  // the player's person destroyed at some step
};
Seen& S() {
  static Seen s;
  return s;
}

DCB* FirstOf(int32_t id) {
  for (DCB& d : world_Used(kItems))
    if (d.itemIndex && d.itemDef && d.itemDef->id == id) return &d;
  return nullptr;
}

bool Heard(const DCB* object) {
  const AmbientEmitter* e = ambient_Emitters();
  for (int i = 0; i < kAmbientEmitters; ++i)
    if (e[i].object == object) return true;
  return false;
}

void Follow(Watched* w, int32_t id) {
  if (!w->object) {
    w->object = FirstOf(id);
    if (w->object) w->startX = w->object->x, w->startY = w->object->y;
  }
  if (!w->object) return;
  const DCB& d = *w->object;
  w->heard = w->heard || Heard(&d);
  w->highest = std::max(w->highest, d.z - terrain_GetHeight(d.x, d.y));
  w->lastX = d.x, w->lastY = d.y, w->lastZ = d.z, w->lastHeading = d.heading;
}

void Watch(int32_t step) {
  Seen& s = S();
  s.steps = step;
  Follow(&s.car, 2023);
  Follow(&s.jeep, 2001);
  Follow(&s.boat, 2010);
  Follow(&s.train, 2024);
  Follow(&s.helicopter, 2005);
  for (Watched* w : {&s.car, &s.jeep})
    if (w->object && w->object->speed != 0)
      w->worstGround = std::max(w->worstGround, std::abs(w->object->z - terrain_GetHeight(w->object->x, w->object->y)));
  if (s.boat.object)
    s.boatWorstWater = std::max(s.boatWorstWater, std::abs(s.boat.object->z - terrain_Def.waterHeight));
  if (const DCB* me = player_GetLocalDcb(); me && (me->flags & kDcbDestroyed)) s.playerFell = true;
  if (s.train.object) {
    if (step == 1) s.trainX = s.train.object->x;
    s.trainOffLine = s.trainOffLine || s.train.object->x != s.trainX;
  }
}

int32_t Moved(const Watched& w) {
  const int64_t dx = int64_t{w.lastX} - w.startX, dy = int64_t{w.lastY} - w.startY;
  return static_cast<int32_t>(std::max(std::llabs(dx), std::llabs(dy)));
}

TEST_F(ShellTest, VehiclesDriveFloatRunAndFlyInTheDemoMission) {
  S() = Seen{};
  ASSERT_TRUE(PlayDemoMission("13500 close\n", Watch));
  const Seen& s = S();
  ASSERT_GE(s.steps, kLastStep);
  for (const Watched* w : {&s.car, &s.jeep, &s.boat, &s.train, &s.helicopter}) ASSERT_NE(w->object, nullptr);

  // The road patrol drives its loop at its group's speed, on the ground.
  for (const Watched* w : {&s.car, &s.jeep}) {
    EXPECT_GT(Moved(*w), 20 * kUnitValue);
    EXPECT_LT(w->worstGround, kUnitValue);
    EXPECT_TRUE(w->heard);
  }
  // The boat rides on the water.
  EXPECT_GT(Moved(s.boat), 5 * kUnitValue);
  EXPECT_EQ(s.boatWorstWater, 0);
  EXPECT_TRUE(s.boat.heard);
  // The train keeps to its line and runs north.
  EXPECT_FALSE(s.trainOffLine);
  EXPECT_GT(s.train.lastY - s.train.startY, 30 * kUnitValue);
  EXPECT_EQ(s.train.lastHeading, 0x40000000u);
  EXPECT_TRUE(s.train.heard);
  // The helicopter starts its rotors and leaves the ground on its patrol.
  EXPECT_TRUE(s.helicopter.heard);
  EXPECT_GT(s.helicopter.highest, 5 * kUnitValue);
  // The patrols keep their distance from a squad just arrived: the player
  // standing at his spawn point is still alive when the run ends.
  EXPECT_FALSE(s.playerFell);
  app_Shutdown();
}

}  // namespace vehicle_program_checks
}  // namespace ks2::testing
