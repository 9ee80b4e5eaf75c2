/*
 * Decides what the player may see of teams and soldiers, and picks remap numbers for uniforms. The
 * visibility tests read the game settings record afresh on each call and combine side, player
 * aids, battle start and spot level. Without a record the player is side 0, the battle has not
 * started and the aids are off.
 */
#include "wargame/battle_view/display_rules.h"

#include <initializer_list>

#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_view/view_pools.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/shell/settings.h"

namespace hf4 {

namespace {

constexpr int kTeamGone = 4, kTeamPrisoners = 2;

int PlayerSide() {
  const GameSettingsRecord* settings = GetGameSettingsRecord();
  return settings != nullptr && settings->playerSide == 1 ? 1 : 0;
}
bool BattleStarted() {
  const GameSettingsRecord* settings = GetGameSettingsRecord();
  return settings != nullptr && settings->battleStarted != 0;
}
bool PlayerAid(int option) {
  const GameSettingsRecord* settings = GetGameSettingsRecord();
  return settings != nullptr && settings->Aid(option, PlayerSide()) != 0;
}
bool Own(const Team& team) { return (team.side & 1) == PlayerSide(); }
// The spot level as the signed byte the spotting rules keep (-2: known
// through other means).
int SpotLevel(const Team& team) { return static_cast<int8_t>(team.spottedLevel); }

// The side must be exactly 0 or 1 here because it indexes Sides, whereas the ownership tests look
// only at its lowest bit.
const Team* TeamOf(const Soldier& soldier) {
  if (soldier.side < 0 || soldier.side > 1) return nullptr;
  const auto& teams = Sides[static_cast<size_t>(soldier.side)].teams;
  return soldier.team >= 0 && soldier.team < static_cast<int>(teams.size())
             ? &teams[static_cast<size_t>(soldier.team)]
             : nullptr;
}

}  // namespace

bool TeamShown(const Team* team) {
  if (team == nullptr || team->state == kTeamGone) return false;
  return Own(*team) || team->state == kTeamPrisoners || (PlayerAid(kAidSeeEnemy) && BattleStarted()) ||
         SpotLevel(*team) >= 1;
}

// Naming an enemy takes a higher spot level than showing him: 1 shows the team, 3 also names it.
// Level -2 gives the name although it does not count as spotted in TeamShown.
bool TeamNameShown(const Team* team) {
  if (team == nullptr) return false;
  if (Own(*team)) return true;
  if (!BattleStarted()) return false;
  return PlayerAid(kAidSeeEnemy) || SpotLevel(*team) > 2 || SpotLevel(*team) < -1;
}

// The full-info aid works even before the battle starts; the spot level counts only afterwards and
// must reach 4, or be -2 or lower.
bool TeamDetailsShown(const Team* team) {
  if (team == nullptr) return false;
  if (Own(*team) || PlayerAid(kAidFullInfo)) return true;
  return BattleStarted() && (SpotLevel(*team) > 3 || SpotLevel(*team) < -1);
}

// A healthState below 3 follows side, aid and spot level. From 3 up the side no longer matters:
// the body shows only with the setting on and while the first run of queue1 plays animation 84 to
// 95, so a null object hides it.
bool SoldierShown(const Soldier* soldier, const ViewObject* object) {
  if (soldier == nullptr || soldier->status == 7 || soldier->status == 8) return false;
  if (soldier->healthState < 3) {
    // Status 6: taken prisoner, no longer the player's to see.
    if ((soldier->side & 1) == PlayerSide()) return soldier->status != 6;
    if (PlayerAid(kAidSeeEnemy) && BattleStarted()) return true;
    // The soldier's own spotted count is kept with his team's spot level.
    const Team* team = TeamOf(*soldier);
    return team != nullptr && SpotLevel(*team) > 0;
  }
  const AnimationRun* run = object != nullptr ? object->queue1.first : nullptr;
  return GetSetting(kSetDrawKIA) != 0 && run != nullptr && run->animation >= 84 && run->animation <= 95;
}

// Each group of classes owns a block of two or three consecutive numbers, together 0 to 27, and
// artBase selects a second set at 28 to 55. Class 1 with w 4 gives 5, or 33 with artBase. The
// lists of w differ between groups: 8 counts for class 0 but not for class 8, so they can't be
// merged.
int RemapNumberFor(int uniformClass, int w, bool artBase) {
  auto any = [w](std::initializer_list<int> classes) {
    for (int c : classes)
      if (c == w) return true;
    return false;
  };
  int number = 0;
  switch (uniformClass) {
    case 0: number = any({4, 5}) ? 2 : any({2, 3, 7, 8}) ? 1 : 0; break;
    case 1: number = any({4, 5}) ? 5 : any({2, 3, 7, 8}) ? 4 : 3; break;
    case 2: number = any({4, 5}) ? 8 : any({2, 3, 7, 8}) ? 7 : 6; break;
    case 4: number = any({2, 3, 7, 8, 13}) ? 15 : any({4, 5}) ? 16 : 14; break;
    case 5: number = any({2, 3, 7, 8, 13}) ? 18 : any({4, 5}) ? 19 : 17; break;
    case 6: number = any({2, 3, 7, 8, 13}) ? 21 : any({4, 5}) ? 22 : 20; break;
    case 7: case 16: case 17: number = any({2, 3, 7, 13}) ? 24 : 23; break;
    case 8: case 10: case 11: number = any({2, 3, 7}) ? 12 : any({4, 5}) ? 13 : 11; break;
    case 9: case 12: case 13: number = any({2, 3, 7}) ? 26 : any({4, 5}) ? 27 : 25; break;
    case 3: case 14: case 15: number = any({2, 3}) ? 10 : 9; break;
    default: return 0;  // no base either
  }
  return number + (artBase ? 28 : 0);
}

}  // namespace hf4
