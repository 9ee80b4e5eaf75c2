/*
 * Fills the battle's global records with a fixed small battle: the map first, then both sides'
 * teams and soldiers, then a new operation with a battle group for each side. Nothing is random,
 * so repeated calls set the same values.
 */
#include "wargame/harness/small_battle.h"

#include <cstdio>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/campaign/game_settings.h"

namespace hf4::harness {

void MakeSmallBattle() {
  Map.columns = Map.rows = kSmallBattleColumns;
  Map.tileCount = kSmallBattleColumns * kSmallBattleColumns;
  // A megatile covers 3 x 3 tiles: 30 x 30 = 900 tiles make 100 megatiles.
  Map.megatileCount = int16_t(Map.tileCount / 9);
  MapTiles.assign(size_t(Map.tileCount), MapTile{});
  // The record must exist before the next two lines write through the pointer.
  if (GetGameSettingsRecord() == nullptr) CreateGameSettingsRecord();
  GetGameSettingsRecord()->playerSide = 0;
  GetGameSettingsRecord()->battleStarted = 0;
  for (int side = 0; side < 2; ++side) {
    BattleSide& b = Sides[size_t(side)];
    b = BattleSide{};
    b.soldiers.resize(kSmallBattleTeams * kSmallBattleMen);
    b.soldierCount = kSmallBattleTeams * kSmallBattleMen;
    b.teams.resize(kSmallBattleTeams);
    b.teamCount = kSmallBattleTeams;
    for (int t = 0; t < kSmallBattleTeams; ++t) {
      Team& team = b.teams[size_t(t)];
      team.index = int16_t(t);
      team.side = int8_t(side);
      // Soldiers lie in one array per side, four to a team, and the first of each four leads: team
      // 2 has soldiers 8 to 11 and leader 8.
      team.leader = int16_t(t * kSmallBattleMen);
      team.forceData.teamType = 0;
      std::snprintf(team.forceData.name.data(), team.forceData.name.size(), "Team %d-%d", side, t);
      // Both sides use the same tiles, so team 1 of either side stands on tile 101.
      team.position.tile = int16_t(100 + t);
      team.position.subCell = 5;
      for (int m = 0; m < kSmallBattleMen; ++m) {
        const int i = t * kSmallBattleMen + m;
        team.forceData.member[size_t(m)] = int16_t(i);
        b.soldiers[size_t(i)].index = int16_t(i);
        b.soldiers[size_t(i)].side = int8_t(side);
        b.soldiers[size_t(i)].team = int16_t(t);
      }
    }
  }
  Operation* op = CreateOperation();
  op->airStrikeReady = {1, 1};
  op->artilleryReady = {1, 1};
  for (int side = 0; side < 2; ++side) {
    op->battleGroups.groups.emplace_back();
    BattleGroup& g = op->battleGroups.groups.back();
    g.side = int8_t(side);
    g.force.teamCount = 2;
    std::snprintf(g.force.teams[0].record.name.data(), g.force.teams[0].record.name.size(), "%s",
                  side ? "Rearguard" : "Vanguard");
    std::snprintf(g.force.teams[1].record.name.data(), g.force.teams[1].record.name.size(), "%s",
                  side ? "Sappers" : "Scouts");
    // `current` holds an index into the list shared by both sides. Side 0's group is added first,
    // so index and side agree as long as the new operation's list starts empty.
    op->battleGroups.current[size_t(side)] = side;
  }
}

}  // namespace hf4::harness
