// The campaign computer opponent's plan of one phase (StrategicPlanner::
// Plan, run inside the strategic map's Resolve click) over all 43 operation
// areas joined as the strategic map's border slots join them, 21 battle
// groups a side: side 1 (the computer) on maps 0..20 and side 0 on 22..42,
// every road held by the side whose map it leaves, every class in turn.
//   Budget: 20 ms a plan. BM_PlanDistances runs the Distance searches one
//   plan makes (the base score of every group and map, and every neighbour
//   of every group's area towards every map) for the share spent in them.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "wargame/battle_data/operation_record.h"
#include "wargame/campaign/area_graph.h"
#include "wargame/campaign/battle_groups.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/campaign/strategic_planner.h"
#include "wargame/campaign/turn_manager.h"

namespace {

constexpr int kPlanMaps = 43;
constexpr int kPlanGroupsPerSide = 21;

int SteadyRating(int group) { return group % 11; }

// The whole operation set up once for the run.
struct StrategicBench {
  StrategicBench() {
    hf4::BattleGroupDefs.assign(42, hf4::BattleGroupDef{});
    for (int d = 0; d < 42; ++d) {
      hf4::BattleGroupDef& row = hf4::BattleGroupDefs[size_t(d)];
      row.id = d;
      row.side = static_cast<int8_t>(d <= 20 ? 1 : 0);
      row.groupClass = d % 6;
      row.teamKinds[0] = 3;
    }
    hf4::CreateGameSettingsRecord();
    hf4::GameSettingsRecord& game = *hf4::GetGameSettingsRecord();
    game.playerSide = 0;
    game.networkGame = 0;
    game.aid.fill(0);
    op = hf4::CreateOperation();
    op->definition.startTurn = 4;
    op->definition.turnCount = 16;
    op->definition.mapState.fill(-1);
    hf4::SetOperationTurnManagerForTest(&manager);
    manager.Reset(op);

    // Groups 0..20 are side 1's (definitions 0..20), 21..41 side 0's.
    for (int g = 0; g < 2 * kPlanGroupsPerSide; ++g) {
      op->battleGroups.Add(g, -1, 0, 0);
      hf4::BattleGroup& group = op->battleGroups.groups[size_t(g)];
      group.side = static_cast<int8_t>(g <= 20 ? 1 : 0);
      if (g <= 20) op->definition.placements[1].push_back({g, static_cast<int8_t>(g), 0, -1});
    }

    std::unique_ptr<hf4::OperationArea> head;
    hf4::OperationArea* last = nullptr;
    for (int m = 0; m < kPlanMaps; ++m) {
      auto* a = new hf4::OperationArea(m);
      op->definition.mapState[size_t(m)] = 2;
      if (last) {
        last->next = a;
        a->previous = last;
      } else {
        head.reset(a);
      }
      last = a;
    }
    for (hf4::OperationArea* a = head.get(); a; a = a->next) {
      const int m = a->map;
      a->status = static_cast<uint8_t>(m <= 20 ? 1 : m == 21 ? 255 : 0);
      if (m <= 20) a->groups[1] = m;
      if (m >= 22) a->groups[0] = m - 1;
      int k = 0;
      for (int n = 0; n < kPlanMaps && a->neighbourCount < hf4::kAreaNeighbours; ++n) {
        if (n == m || hf4::BorderSlot(m, n) < 0) continue;
        a->neighbours[size_t(a->neighbourCount++)] = head->FindAreaOfMap(n);
        // A road held by the side whose map it leaves.
        auto& l = a->locations[size_t(k)];
        const int32_t points = 50;
        std::memcpy(l.data() + 4, &points, 4);
        l[29] = static_cast<uint8_t>(n);
        op->locationPoints[size_t(m)][size_t(k)] = points;
        op->owners[size_t(m)][size_t(k)] = static_cast<uint8_t>(m <= 20 ? 1 : 0);
        ++k;
      }
    }
    head->FindAreaOfMap(0)->entrySide = 1;
    head->FindAreaOfMap(42)->entrySide = 0;
    manager.SetAreasForTest(std::move(head));
    manager.SetGroupsOnMapForTest(0, kPlanGroupsPerSide);
    manager.SetGroupsOnMapForTest(1, kPlanGroupsPerSide);
    hf4::SetPlannerRatingForTest(&SteadyRating);
  }

  // Move orders and supports back as they were before a plan.
  void Clear() {
    for (hf4::OperationArea* a = manager.Areas(); a; a = a->next) a->moveTarget = {hf4::kNoMap, hf4::kNoMap};
    hf4::SideSupport& support = manager.SupportForTest(1);
    support.Clear();
    support.remaining = {3, 5, 5};
  }

  hf4::Operation* op = nullptr;
  hf4::OperationTurnManager manager;
};

StrategicBench& Setup() {
  static StrategicBench bench;
  return bench;
}

void BM_StrategicPlan(benchmark::State& state) {
  StrategicBench& b = Setup();
  hf4::StrategicPlanner& planner = *b.manager.Planner();
  for (auto _ : state) {
    state.PauseTiming();
    b.Clear();
    state.ResumeTiming();
    planner.Plan();
    benchmark::DoNotOptimize(planner.MoveTarget(0));
  }
}
BENCHMARK(BM_StrategicPlan)->Unit(benchmark::kMillisecond);

void BM_PlanDistances(benchmark::State& state) {
  StrategicBench& b = Setup();
  hf4::OperationArea* areas = b.manager.Areas();
  for (auto _ : state) {
    int sum = 0;
    for (int g = 0; g < kPlanGroupsPerSide; ++g) {
      const hf4::OperationArea* at = areas->FindAreaOfMap(g);
      for (int j = 0; j < kPlanMaps; ++j) sum += at->Distance(j);
      for (int j = 0; j < kPlanMaps; ++j)
        for (const hf4::OperationArea* n : at->neighbours)
          if (n && j != at->map) sum += n->Distance(j);
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_PlanDistances)->Unit(benchmark::kMillisecond);

}  // namespace
