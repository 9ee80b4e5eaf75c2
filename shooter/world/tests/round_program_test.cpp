// The program as a whole with rounds: scripted shots fired into the
// running demo mission through AddRound fly, fall and slow, hit the ground,
// the see-through fence, the barracks' breakable door and a soldier, pass
// through or stop, and leave tracer streaks; the impacts are heard. A fused
// grenade explodes on a soldier, and the host's explosion beside the
// barracks throws its fragments, breaks parts off and is heard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "shooter/net/client.h"
#include "shooter/net/server.h"
#include "shooter/render/terrain.h"
#include "shooter/system/ambient.h"
#include "shooter/system/state.h"
#include "shooter/system/sysmgr.h"
#include "shooter/system/tests/shell_fixture.h"
#include "shooter/world/behaviour.h"
#include "shooter/world/blast.h"
#include "shooter/world/effects.h"
#include "shooter/world/game.h"
#include "shooter/world/round.h"
#include "shooter/world/update.h"
#include "shooter/world/world.h"

namespace ks2::testing {
namespace round_program_checks {

constexpr int32_t kUnit = 0x10000;
constexpr int kBall = 7;              // 5.56 mm ball
constexpr int32_t kFireStep = 40;     // when the shots are fired
constexpr int kFusedGrenade = 4;      // 40 mm, armed after 8 steps of flight
constexpr int32_t kBlastStep = 60;    // when the host's explosion goes off
constexpr int32_t kFenceSound = 63, kFleshSound = 57;

// What the test saw of the shots.
struct Seen {
  int32_t ground = -1, fall = -1, fence = -1, door = -1, soldier = -1;  // ring indexes
  DCB* soldierHit = nullptr;
  int16_t soldierPoints = 0, soldierAfter = 0;
  uint32_t barracksParts = 0;  // the barracks' parts gone a step after
  bool barracksSeen = false;
  int32_t fallVz[2] = {}, fallSpeed[2] = {};
  bool doorLive = true, groundLive = true;
  Vec3 fenceAt{};
  uint32_t fenceHeading = 0;
  double fencePast = 0;  // how far past the wire the fence shot was a step after
  std::vector<int32_t> sounds;  // impact sounds played
  int grounds = 0;              // ground impacts
  // The grenade and the host's explosion.
  DCB* grenadeTarget = nullptr;
  int16_t grenadeTargetPoints = 0;
  std::vector<int32_t> blastKinds;   // queued by the rounds
  std::vector<int32_t> placedSounds;  // played at a point by the rounds and the explosions
  int fragments = 0;                  // live a step after the explosion
  int smoke = 0, alerts = 0;          // explosion effects and event boxes then
  uint32_t barracksLater = 0;         // the barracks' parts gone then
};
Seen& S() {
  static Seen s;
  return s;
}

int32_t Ground(int32_t x, int32_t y) { return terrain_GetHeight(x, y); }
int32_t Speed(const DCB& r) {
  return static_cast<int32_t>(math_Sqrt64(int64_t{r.vx} * r.vx + int64_t{r.vy} * r.vy + int64_t{r.vz} * r.vz));
}

// A shot from (x, y, z) towards (tx, ty, tz).
Shot Towards(int32_t x, int32_t y, int32_t z, int32_t tx, int32_t ty, int32_t tz) {
  const int64_t dx = int64_t{tx} - x, dy = int64_t{ty} - y, dz = int64_t{tz} - z;
  const int64_t flat = math_Sqrt64(dx * dx + dy * dy);
  return Shot{x, y, z, math_Atan2(static_cast<int32_t>(dx), static_cast<int32_t>(dy)),
              math_Atan2(static_cast<int32_t>(flat), static_cast<int32_t>(dz))};
}

void Fire() {
  Seen& s = S();
  // Into the ground below, steeply down.
  const int32_t gx = -170 * kUnit, gy = -320 * kUnit;
  s.ground = AddRound(Towards(gx, gy, Ground(gx, gy) + 3 * kUnit, gx + kUnit, gy, Ground(gx, gy) - 5 * kUnit), nullptr,
                      kBall);
  // Level, 300 units up, away from everything: it falls and slows.
  s.fall = AddRound(Shot{-100 * kUnit, -400 * kUnit, Ground(-100 * kUnit, -400 * kUnit) + 300 * kUnit, 0xC0000000u, 0},
                    nullptr, kBall);
  // Through the fence and at the barracks' door, where the mission turned
  // them: the fence's wire across its x axis, the door on the barracks'
  // west wall (x -6.025, up to 2 units high).
  for (const DCB& d : world_Used(kDecorations)) {
    if (!d.itemDef) continue;
    const double h = d.heading / 4294967296.0 * 2 * M_PI, c = std::cos(h), n = std::sin(h);
    const auto place = [&](double x, double y, double z) {
      return Vec3{d.x + static_cast<int32_t>((x * c - y * n) * kUnit), d.y + static_cast<int32_t>((x * n + y * c) * kUnit),
                  d.z + static_cast<int32_t>(z * kUnit)};
    };
    if (d.itemDef->id == 1013) {
      s.fenceAt = {d.x, d.y, d.z};
      s.fenceHeading = d.heading;
      const Vec3 from = place(0.3, -4, 1), to = place(0.3, 4, 1);
      s.fence = AddRound(Towards(from.x, from.y, from.z, to.x, to.y, to.z), nullptr, kBall);
    } else if (d.itemDef->id == 3072) {
      const Vec3 from = place(-9, 0, 1), to = place(0, 0, 1);
      s.door = AddRound(Towards(from.x, from.y, from.z, to.x, to.y, to.z), nullptr, kBall);
    }
  }
  // At the first soldier of the bridge patrol, from 6 units off, at his
  // trunk (a person stands on his hips).
  for (DCB& d : world_Used(kOrganics))
    if (d.itemIndex && d.team == 2 && !(d.flags & kDcbPlayer)) {
      s.soldierHit = &d;
      break;
    }
  if (s.soldierHit) {
    const DCB& d = *s.soldierHit;
    s.soldierPoints = d.hitPoints;
    const int32_t trunk = d.z + kUnit / 4;
    s.soldier = AddRound(Towards(d.x - 6 * kUnit, d.y, trunk, d.x, d.y, trunk), nullptr, kBall);
  }
  // A fused grenade at another soldier of the patrol (the same one when he
  // is alone), from 15 units off so that it is armed when it arrives.
  for (DCB& d : world_Used(kOrganics))
    if (d.itemIndex && d.team == 2 && !(d.flags & kDcbPlayer) && &d != s.soldierHit && !s.grenadeTarget)
      s.grenadeTarget = &d;
  if (!s.grenadeTarget) s.grenadeTarget = s.soldierHit;
  if (s.grenadeTarget) {
    const DCB& d = *s.grenadeTarget;
    s.grenadeTargetPoints = d.hitPoints;
    const int32_t trunk = d.z + kUnit / 4;
    AddRound(Towards(d.x, d.y + 15 * kUnit, trunk + kUnit / 2, d.x, d.y, trunk), nullptr, kFusedGrenade);
  }
}

// The host's explosion 2 units off the barracks' long wall, below its window.
void Blow() {
  for (const DCB& d : world_Used(kDecorations)) {
    if (!d.itemDef || d.itemDef->id != 3072) continue;
    const double h = d.heading / 4294967296.0 * 2 * M_PI;
    const double x = 6 * std::sin(h), y = -6 * std::cos(h);
    server_Explode(nullptr, d.x + static_cast<int32_t>(x * kUnit), d.y + static_cast<int32_t>(y * kUnit), d.z + kUnit,
                   40, 0);
  }
}

void Watch(int32_t step) {
  Seen& s = S();
  if (step <= kFireStep) return;
  if (step == kFireStep + 1) {
    s.groundLive = round_Ring.rounds[s.ground].thinkDelay > 0;
    const DCB& r = round_Ring.rounds[s.fence];
    const double h = s.fenceHeading / 4294967296.0 * 2 * M_PI;
    s.fencePast = (-(r.x - s.fenceAt.x) * std::sin(h) + (r.y - s.fenceAt.y) * std::cos(h)) / kUnit;
    s.doorLive = round_Ring.rounds[s.door].thinkDelay > 0;
    if (s.soldierHit) s.soldierAfter = s.soldierHit->hitPoints;
    for (const DCB& d : world_Used(kDecorations))
      if (d.itemDef && d.itemDef->id == 3072) s.barracksParts = d.partsGone, s.barracksSeen = true;
  }
  if (step == kBlastStep + 1) {
    for (const DCB& r : round_Ring.rounds) s.fragments += (r.flags & kRoundFragment) && r.thinkDelay > 0;
    for (const DCB& d : world_Used(kTemps)) s.smoke += d.itemDef && d.itemDef->id == 7013;
    s.alerts = world_EventBoxes.count;
    for (const DCB& d : world_Used(kDecorations))
      if (d.itemDef && d.itemDef->id == 3072) s.barracksLater = d.partsGone;
  }
  const DCB& fall = round_Ring.rounds[s.fall];
  if (step == kFireStep + 2) s.fallVz[0] = fall.vz, s.fallSpeed[0] = Speed(fall);
  if (step == kFireStep + 10) s.fallVz[1] = fall.vz, s.fallSpeed[1] = Speed(fall);
}

TEST_F(ShellTest, ShotsFlyIntoTheRunningDemoMission) {
  S() = Seen{};
  ASSERT_TRUE(StartProgram("1500 close\n"));
  game_Services = game_DefaultServices();
  server_Services = server_DefaultServices();
  com_Services = com_DefaultServices();
  plat::headless::SetAudioClock(true);
  // The impact sounds, heard through the program's own sound calls.
  round_Services = round_DefaultServices();
  round_Services.playNow = [](int32_t id, int32_t x, int32_t y, int32_t z) {
    S().sounds.push_back(id);
    round_DefaultServices().playNow(id, x, y, z);
  };
  round_Services.impactEffect = [](int32_t x, int32_t y, int32_t z) {
    ++S().grounds;
    round_DefaultServices().impactEffect(x, y, z);
  };
  round_Services.queueBlast = [](int32_t kind, int32_t x, int32_t y, int32_t z, DCB* shooter) {
    S().blastKinds.push_back(kind);
    round_DefaultServices().queueBlast(kind, x, y, z, shooter);
  };
  round_Services.playAt = [](int32_t id, int32_t x, int32_t y, int32_t z) {
    S().placedSounds.push_back(id);
    round_DefaultServices().playAt(id, x, y, z);
  };
  effect_Services = effect_DefaultServices();
  effect_Services.playAt = [](int32_t id, int32_t x, int32_t y, int32_t z) {
    S().placedSounds.push_back(id);
    effect_DefaultServices().playAt(id, x, y, z);
  };
  static std::vector<std::string> rows;
  rows.clear();
  game_Services.soundInitMission = [](const char* common, const char* mission) {
    sound_InitMission(common, mission);
    for (int32_t id = 53; id <= 78; ++id)
      if ((id <= 65 || id >= 77) && !sound_Table()[id].set) rows.push_back(sound_Table()[id].name);
  };
  game_Services.worldUpdate = [](int32_t step) {
    if (step == kFireStep) Fire();
    if (step == kBlastStep) Blow();
    world_Update(step);
    Watch(step);
  };
  game_Setup = GameSetup{};
  std::snprintf(game_Setup.missionFile, sizeof game_Setup.missionFile, "%s", "D01M01.BMS");
  game_Setup.isHost = 1;
  game_Setup.localPlayer = 1;
  state_Run(&GameLoopState);
  const std::vector<int16_t> audio = plat::headless::TakeAudio();
  round_Services = round_DefaultServices();
  effect_Services = effect_DefaultServices();
  server_Services = server_DefaultServices();
  com_Services = com_DefaultServices();
  const Seen& s = S();
  ASSERT_GT(game_StepCount, kBlastStep + 1);
  EXPECT_EQ(rows, std::vector<std::string>{}) << "impact rows without a set in ks2.pwf";

  // The ground: stopped in the step it was fired, with its impact.
  EXPECT_FALSE(s.groundLive);
  EXPECT_GE(s.grounds, 1);
  // Level and high: it falls and slows.
  EXPECT_LT(s.fallVz[1], s.fallVz[0]);
  EXPECT_LT(s.fallVz[0], 0);
  EXPECT_LT(s.fallSpeed[1], s.fallSpeed[0]);
  // The fence's soft wire: heard, and the round goes on through it.
  EXPECT_NE(std::find(s.sounds.begin(), s.sounds.end(), kFenceSound), s.sounds.end());
  EXPECT_GT(s.fencePast, 1.0);
  // The barracks' door breaks (part 2); the barracks stop the round and
  // take no damage.
  ASSERT_TRUE(s.barracksSeen);
  EXPECT_FALSE(s.doorLive);
  EXPECT_EQ(s.barracksParts, 1u << 2);
  // The soldier is hit: heard, and his hit points lost.
  ASSERT_NE(s.soldierHit, nullptr);
  EXPECT_NE(std::find(s.sounds.begin(), s.sounds.end(), kFleshSound), s.sounds.end());
  EXPECT_LT(s.soldierAfter, s.soldierPoints);
  // The grenade explodes on its soldier: a blast of kind 1 that hurts him
  // beyond what the ball round took, and the explosion is heard.
  ASSERT_NE(s.grenadeTarget, nullptr);
  EXPECT_NE(std::find(s.blastKinds.begin(), s.blastKinds.end(), 1), s.blastKinds.end());
  EXPECT_LT(s.grenadeTarget->hitPoints, s.grenadeTargetPoints);
  EXPECT_GE(std::count(s.placedSounds.begin(), s.placedSounds.end(), 50), 2);
  // The host's explosion: smoke, its fragments in flight, the alert, and
  // the barracks' window and chimney broken off beside the door.
  EXPECT_EQ(s.fragments, 40);
  EXPECT_GE(s.smoke, 1);
  EXPECT_GE(s.alerts, 1);
  EXPECT_EQ(s.barracksLater, (1u << 2) | (1u << 3) | (1u << 4));
  EXPECT_NE(std::find(s.placedSounds.begin(), s.placedSounds.end(), 800), s.placedSounds.end());
  // The streaks stay in the tracer ring until the view fades them.
  int streaks = 0;
  for (const Tracer& t : round_Tracers.records) streaks += t.life > 0;
  EXPECT_GE(streaks, 5);
  // Something was heard.
  size_t heard = 0;
  for (int16_t sample : audio) heard += std::abs(sample) > 256;
  EXPECT_GT(heard, 0u);
  app_Shutdown();
}

}  // namespace round_program_checks
}  // namespace ks2::testing
