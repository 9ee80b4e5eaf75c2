// The program as a whole with its furniture: the main menu's mission runs
// with the bell, the trees, the crickets and the frogs sounding; a fuel
// drum brought to 0 hit points as a round would explodes and leaves its
// remains, a shed breaks and drops the pick-ups hanging over it, a pine
// bursts into dust, and the warehouse collapses in fire and dust; the
// explosions are heard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "shooter/net/client.h"
#include "shooter/net/server.h"
#include "shooter/system/ambient.h"
#include "shooter/system/state.h"
#include "shooter/system/sysmgr.h"
#include "shooter/system/tests/shell_fixture.h"
#include "shooter/world/behaviour.h"
#include "shooter/world/destructible.h"
#include "shooter/world/effects.h"
#include "shooter/world/game.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/update.h"
#include "shooter/world/world.h"

namespace ks2::testing {
namespace furniture_program_checks {

constexpr int32_t kBreakStep = 40;  // when the furniture is brought down
constexpr int32_t kLookStep = 200;  // when the test looks at what is left

struct Seen {
  std::vector<int32_t> sounds;        // played at the furniture
  std::vector<int32_t> placedSounds;  // played at a point by explosions and the collapse
  std::vector<std::string> rowsWithoutSet;
  bool drumGone = false;
  int remains = 0, puffs = 0, pieces = 0, falling = 0;
  int32_t collapseStep = 0;
  uint32_t warehouseFlags = 0;
  uint32_t pineFlags = 0;
  bool handlersBound = true;
};
Seen& S() {
  static Seen s;
  return s;
}

DCB* First(WorldTable table, int32_t id) {
  for (DCB& d : world_Used(table))
    if (d.itemIndex && d.itemDef && d.itemDef->id == id) return &d;
  return nullptr;
}

// Hit points gone as a round or a blast would leave them, then the
// object's own handler told, as the round code tells it.
void Break(DCB* d) {
  if (!d) return;
  d->hitPoints = 0;
  HitPart = 0, HitDamage = 1;
  d->aiHandler(d, kAiDamaged);
}

void BreakThings() {
  Seen& s = S();
  const struct {
    WorldTable table;
    int32_t id;
    AiHandler handler;
  } bound[] = {{kItems, 4048, ai_brrl}, {kDecorations, 1014, ai_wdmd}, {kDecorations, 1016, ai_tree},
               {kDecorations, 3073, ai_bld2}, {kDecorations, 1019, ai_dec0}, {kDecorations, 1020, ai_snd0}};
  for (const auto& b : bound) {
    const DCB* d = First(b.table, b.id);
    if (!d || d->aiHandler != b.handler) s.handlersBound = false;
  }
  Break(First(kItems, 4048));
  Break(First(kDecorations, 1014));
  Break(First(kDecorations, 1016));
  Break(First(kDecorations, 3073));
}

// The pieces fly and the dust drifts only a while: counted at once.
void Pieces() {
  Seen& s = S();
  for (const DCB& d : world_Used(kItems)) {
    if (!d.itemIndex || !d.itemDef) continue;
    s.pieces += d.itemDef->id == 4069 || d.itemDef->id == 4070;
    s.falling += d.group == 7 && d.moveHandler == fall_ToGround;
  }
  for (const DCB& d : world_Used(kTemps)) s.puffs += d.itemIndex && d.itemDef && d.itemDef->id == 7051;
}

void Look() {
  Seen& s = S();
  s.drumGone = First(kItems, 4048) == nullptr || First(kItems, 4048)->x != -60 * 0x10000;
  for (const DCB& d : world_Used(kItems)) {
    if (!d.itemIndex || !d.itemDef) continue;
    s.remains += d.itemDef->id == 4046;
  }
  if (const DCB* w = First(kDecorations, 3073)) s.collapseStep = w->speed, s.warehouseFlags = w->flags;
  if (const DCB* p = First(kDecorations, 1016)) s.pineFlags = p->flags;
}

TEST_F(ShellTest, FurnitureSoundsBreaksAndCollapsesInTheRunningMission) {
  S() = Seen{};
  ASSERT_TRUE(StartProgram("4500 close\n"));
  game_Services = game_DefaultServices();
  server_Services = server_DefaultServices();
  com_Services = com_DefaultServices();
  plat::headless::SetAudioClock(true);
  destructible_Services = destructible_DefaultServices();
  destructible_Services.playNow = [](int32_t id, int32_t x, int32_t y, int32_t z) {
    S().sounds.push_back(id);
    destructible_DefaultServices().playNow(id, x, y, z);
  };
  destructible_Services.playAt = [](int32_t id, int32_t x, int32_t y, int32_t z) {
    S().placedSounds.push_back(id);
    destructible_DefaultServices().playAt(id, x, y, z);
  };
  effect_Services = effect_DefaultServices();
  effect_Services.playAt = [](int32_t id, int32_t x, int32_t y, int32_t z) {
    S().placedSounds.push_back(id);
    effect_DefaultServices().playAt(id, x, y, z);
  };
  game_Services.soundInitMission = [](const char* common, const char* mission) {
    sound_InitMission(common, mission);
    // The emitters' and trees' rows, and every row the furniture breaks with.
    std::vector<int32_t> rows = {2, 10, 15, 39, 43, 325, 326};
    for (int32_t id = 300; id <= 319; ++id) rows.push_back(id);
    for (int32_t id : rows)
      if (!sound_Table()[id].set) S().rowsWithoutSet.push_back(sound_Table()[id].name);
  };
  game_Services.worldUpdate = [](int32_t step) {
    if (step == kBreakStep) BreakThings();
    world_Update(step);
    if (step == kBreakStep) Pieces();
    if (step == kLookStep) Look();
  };
  game_Setup = GameSetup{};
  std::snprintf(game_Setup.missionFile, sizeof game_Setup.missionFile, "%s", "D02M01.BMS");
  game_Setup.isHost = 1;
  game_Setup.localPlayer = 1;
  state_Run(&GameLoopState);
  const std::vector<int16_t> audio = plat::headless::TakeAudio();
  destructible_Services = destructible_DefaultServices();
  effect_Services = effect_DefaultServices();
  server_Services = server_DefaultServices();
  com_Services = com_DefaultServices();
  const Seen& s = S();
  ASSERT_GT(game_StepCount, kLookStep);
  EXPECT_EQ(s.rowsWithoutSet, std::vector<std::string>{}) << "furniture rows without a set in ks2.pwf";
  EXPECT_TRUE(s.handlersBound);

  // The emitters and the trees sound from the start: the bell (row 2),
  // the trees (10, 15), the crickets (39) and the frogs (43).
  for (int32_t row : {2, 10, 15, 39, 43})
    EXPECT_NE(std::find(s.sounds.begin(), s.sounds.end(), row), s.sounds.end()) << row;
  // The drum: exploded on its next think, gone, its remains left, heard.
  EXPECT_TRUE(s.drumGone);
  EXPECT_GE(s.remains, 1);
  EXPECT_GE(std::count(s.placedSounds.begin(), s.placedSounds.end(), 50), 1);
  // The shed: its planks and sound, and the pick-ups over it falling.
  EXPECT_NE(std::find(s.sounds.begin(), s.sounds.end(), 314), s.sounds.end());
  EXPECT_GE(s.pieces, 32);
  EXPECT_EQ(s.falling, 2);
  // The pine is down; the warehouse collapses and is settled from step 8.
  EXPECT_EQ(s.pineFlags & (kDcbDestroyed | kDcbSettled), kDcbDestroyed | kDcbSettled);
  EXPECT_GE(s.collapseStep, 9);
  EXPECT_EQ(s.warehouseFlags & (kDcbDestroyed | kDcbSettled), kDcbDestroyed | kDcbSettled);
  EXPECT_GE(s.puffs, 5);
  // Something was heard.
  size_t heard = 0;
  for (int16_t sample : audio) heard += std::abs(sample) > 256;
  EXPECT_GT(heard, 0u);
  app_Shutdown();
}

}  // namespace furniture_program_checks
}  // namespace ks2::testing
