// The fire rules on the 74 x 74 demo map of the full-roster scenario.
//   Explode: an HE burst of radius 3 on a tile where a squad stands (the
//   seven by seven tiles of the rings, the men on them blasted): budget
//   50 us.
//   ChooseFireAction: a man with three weapons whose team has spotted
//   several enemy teams, after the two sides were brought face to face:
//   budget 20 us.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/hf4_demo_battle.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/combat/combat_records.h"
#include "wargame/combat/damage.h"
#include "wargame/combat/spotting.h"
#include "wargame/combat/target_choice.h"

namespace {

const std::string& DataSet() {
  static const std::string root = bench::Hf4DataSet("hfks-bench-fire");
  return root;
}

void BM_ExplodeRadius3(benchmark::State& state) {
  bench::OpenScenario battle(DataSet(), "fullroster.txt");
  if (!battle.opened) {
    state.SkipWithError(battle.error.c_str());
    return;
  }
  hf4::WeaponInstance& shell = hf4::WeaponPool[2];
  hf4::WeaponType& type = hf4::WeaponTypes[static_cast<size_t>(shell.weaponType)];
  type.blastRadius[1] = 3;
  const hf4::Soldier& target = hf4::Sides[1].soldiers[0];
  const int tile = target.tile, sub = target.subCell;
  int blasted = 0;
  for (auto _ : state) {
    int hits = 0;
    blasted += hf4::Explode(&shell, 0, 1, 8, tile, sub, 2, nullptr, hits, hf4::BattleTime, 0);
    // Each burst starts from an empty table of secondary blasts.
    hf4::ClearDelayedBlasts();
    benchmark::DoNotOptimize(hits);
  }
  state.counters["blasts"] = blasted;
}
BENCHMARK(BM_ExplodeRadius3)->Unit(benchmark::kMicrosecond);

void BM_ChooseFireAction(benchmark::State& state) {
  bench::OpenScenario battle(DataSet(), "fullroster.txt");
  if (!battle.opened) {
    state.SkipWithError(battle.error.c_str());
    return;
  }
  // The Axis squads stand a few tiles east of the Allied ones, on the same rows.
  for (int i = 0; i < hf4::Sides[1].soldierCount; ++i) {
    hf4::Soldier& s = hf4::Sides[1].soldiers[static_cast<size_t>(i)];
    const hf4::Soldier& peer = hf4::Sides[0].soldiers[static_cast<size_t>(i % hf4::Sides[0].soldierCount)];
    s.tile = static_cast<int16_t>(peer.tile + 6);
    s.subCell = peer.subCell;
  }
  // Both sides seen by the other.
  for (int side = 0; side < 2; ++side) {
    hf4::BattleSide& s = hf4::Sides[static_cast<size_t>(side)];
    for (int i = 0; i < s.soldierCount; ++i) s.soldiers[static_cast<size_t>(i)].statusByte = 3;
    for (int t = 0; t < s.teamCount; ++t) {
      hf4::UpdateTeamPosition(&s.teams[static_cast<size_t>(t)]);
      s.teams[static_cast<size_t>(t)].spottedLevel = 3;
    }
  }
  for (int side = 0; side < 2; ++side)
    for (int t = 0; t < hf4::Sides[static_cast<size_t>(side)].teamCount; ++t) hf4::UpdateSpotting(t, side);
  hf4::Soldier& man = hf4::Sides[0].soldiers[0];
  // His squad defends where it stands.
  hf4::Team& squad = hf4::Sides[0].teams[static_cast<size_t>(man.team)];
  squad.currentOrder.code = squad.givenOrder.code = 11;
  squad.currentOrder.tile = squad.position.tile;
  // Three weapons: his own and two of his squad's.
  man.weapon[1] = hf4::Sides[0].soldiers[1].weapon[0];
  man.weapon[2] = hf4::Sides[0].soldiers[3].weapon[0];
  const hf4::SpottingRow* row = hf4::TeamSpottingRow(0, man.team);
  int spotted = 0;
  if (row)
    for (const hf4::SpottingCell& cell : row->cells) spotted += cell.spotted;
  int chose = 0;
  for (auto _ : state) {
    man.handAction.code = 1;
    man.handAction.progress = 0;
    man.legAction.code = 1;
    chose += hf4::ChooseFireAction(&man);
  }
  state.counters["spotted_teams"] = spotted;
  state.counters["actions"] = chose;
  state.counters["fire_info"] = man.fireInfo;
}
BENCHMARK(BM_ChooseFireAction)->Unit(benchmark::kMicrosecond);

}  // namespace
