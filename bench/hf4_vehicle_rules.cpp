// The vehicle standing test on the 74 x 74 demo map.
//   VehicleCanStandAt, a size-3 vehicle among twelve others: budget 2 us median.
//   PlanVehicleStep, the same vehicle planning its next step toward a point
//   ten tiles off: budget 20 us median.
#include <benchmark/benchmark.h>

#include <string>

#include "tools/lib/hf4_adb_writer.h"
#include "tools/lib/hf4_map_writer.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_data/vehicle_rules.h"
#include "wargame/combat/vehicle_gunnery.h"

namespace {

void InstallLargeMap() {
  hf4::ElementTypes = demo::DemoElementTypes();
  hf4::Map.elementCount = static_cast<int16_t>(hf4::ElementTypes.size());
  hf4::ParsedMap map;
  int error = 0;
  hf4::ParseMapText(demo::BuildMapText(demo::DemoLargeMap()), hf4::Map.elementCount, map, error);
  hf4::InstallMap(std::move(map));
}

int Tile(int column, int row) { return row * hf4::Map.columns + column; }

// The demo's heavy tank (type 6) and a mix of the demo vehicles around it,
// each on the map and in the occupancy masks.
void PlaceVehicles() {
  hf4::VehicleTypes = demo::DemoVehicleTypes();
  for (int s = 0; s < 2; ++s) {
    hf4::BattleSide& side = hf4::Sides[static_cast<size_t>(s)];
    side.vehicles.assign(7, hf4::Vehicle{});
    side.vehicleCount = 7;
    for (int i = 0; i < 7; ++i) {
      hf4::Vehicle& v = side.vehicles[static_cast<size_t>(i)];
      v.index = static_cast<int8_t>(i);
      v.side = static_cast<int8_t>(s);
      v.forceData.type = static_cast<int8_t>(s == 0 && i == 0 ? 6 : (i % 2 == 0 ? 0 : 1) + 3 * s);
      const int tile = Tile(30 + 2 * i, 30 + 3 * s);
      v.position = hf4::FinePoint{static_cast<int16_t>(tile), 5, 5, 5};
      v.nextPoint = v.position;
      for (hf4::Mount& m : v.mounts) m.facing = m.wantedFacing = 0;
      hf4::OccupySubCell(tile, 5, 3, s);
    }
  }
}

void BM_VehicleCanStandAt(benchmark::State& state) {
  InstallLargeMap();
  PlaceVehicles();
  const hf4::Vehicle* heavy = &hf4::Sides[0].vehicles[0];
  // Candidate points a step away in every direction, as a drive plan tries them.
  int16_t tiles[8];
  int8_t subs[8];
  for (int d = 0; d < 8; ++d) {
    tiles[d] = heavy->position.tile;
    subs[d] = static_cast<int8_t>(heavy->position.subCell);
    hf4::StepCell(d, tiles[d], subs[d], 1);
  }
  int d = 0;
  for (auto _ : state) {
    uint8_t blocked = 0;
    int16_t cost = 0;
    benchmark::DoNotOptimize(hf4::VehicleCanStandAt(heavy, tiles[d], subs[d], (d + 2) % 8, blocked, cost));
    d = (d + 1) % 8;
  }
  state.SetLabel("us budget 2 (median)");
}
BENCHMARK(BM_VehicleCanStandAt)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PlanVehicleStep(benchmark::State& state) {
  InstallLargeMap();
  PlaceVehicles();
  hf4::Vehicle heavy = hf4::Sides[0].vehicles[0];
  heavy.driveTarget = hf4::MapPoint{static_cast<int16_t>(Tile(36, 20)), 5};
  int angle = 0;
  for (auto _ : state) {
    hf4::FinePoint next{};
    int32_t stepTime = 0;
    int16_t driveAngle = -1;
    heavy.blockedCount = 0;
    hf4::PlanVehicleStep(&heavy, angle, 4, next.tile, next.subCell, next.fineX, next.fineY, stepTime, driveAngle);
    benchmark::DoNotOptimize(stepTime);
    angle = (angle + 16) % 128;
  }
  state.SetLabel("us budget 20 (median)");
}
BENCHMARK(BM_PlanVehicleStep)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
