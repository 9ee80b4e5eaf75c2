// A crowd of soldiers and vehicles in place of a running battle's own units,
// for the benchmarks of the battle screen and the battle view.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_view/soldier_animation.h"
#include "wargame/battle_view/soldier_sprites.h"
#include "wargame/battle_view/unit_picking.h"
#include "wargame/battle_view/vehicle_display.h"
#include "wargame/battle_view/view_surfaces.h"

namespace bench {

// Per side 15 rifle teams of 10 men and 20 vehicle teams, copied from the
// battle's own records and spread over the top-left `columns` x `rows`
// tiles of the map (at least 6 x 6) up to four to a tile, apart from the
// other side's last vehicle, which stands alone in that area's far corner;
// the battle's soldier and vehicle views are made anew for them and the
// view shows the map's top-left corner. The battle's own units do not come
// back (a benchmark that calls this runs last). False when the battle has
// no rifle team or no vehicle team to copy.
inline bool FillWithCrowd(int columns, int rows) {
  const hf4::Team* rifles = nullptr;
  const hf4::Team* crew = nullptr;
  for (const hf4::BattleSide& s : hf4::Sides)
    for (const hf4::Team& t : s.teams) {
      if (t.forceData.vehicle >= 0 && size_t(t.forceData.vehicle) < s.vehicles.size()) {
        if (crew == nullptr) crew = &t;
      } else if (t.forceData.member[0] >= 0 && rifles == nullptr) {
        rifles = &t;
      }
    }
  if (rifles == nullptr || crew == nullptr) return false;
  const hf4::Soldier man = hf4::Sides[size_t(rifles->side)].soldiers[size_t(rifles->forceData.member[0])];
  const hf4::Vehicle vehicle = hf4::Sides[size_t(crew->side)].vehicles[size_t(crew->forceData.vehicle)];
  const hf4::Team rifleTeam = *rifles, vehicleTeam = *crew;
  const int mapColumns = hf4::Map.columns;
  columns = std::min(columns, mapColumns);
  rows = std::min(rows, int(hf4::Map.rows));
  if (columns < 6 || rows < 6) return false;
  std::array<hf4::BattleSide, 2> crowd;
  // The area's tiles outside its corner's 3 x 3, each with four spots.
  std::vector<std::pair<int16_t, uint8_t>> spots;
  for (const int subCell : {0, 5, 10, 15})
    for (int row = 0; row < rows; ++row)
      for (int column = 0; column < columns; ++column)
        if (row < rows - 3 || column < columns - 3)
          spots.push_back({int16_t(row * mapColumns + column), uint8_t(subCell)});
  size_t spot = 0;
  auto next = [&] { return spots[spot++ % spots.size()]; };
  for (int side = 0; side < 2; ++side) {
    hf4::BattleSide& s = crowd[size_t(side)];
    for (int t = 0; t < 15; ++t) {
      hf4::Team team = rifleTeam;
      team.index = int16_t(t);
      team.side = int8_t(side);
      team.state = 0;
      team.spottedLevel = 1;
      for (int m = 0; m < 10; ++m) {
        hf4::Soldier soldier = man;
        soldier.index = int16_t(s.soldiers.size());
        soldier.side = int8_t(side);
        soldier.team = int16_t(t);
        soldier.teamSlot = uint8_t(m);
        soldier.status = 0;
        soldier.healthState = 0;
        const auto [tile, subCell] = next();
        soldier.tile = tile;
        soldier.subCell = subCell;
        team.forceData.member[size_t(m)] = soldier.index;
        s.soldiers.push_back(soldier);
      }
      s.teams.push_back(team);
    }
    for (int v = 0; v < 20; ++v) {
      hf4::Team team = vehicleTeam;
      team.index = int16_t(s.teams.size());
      team.side = int8_t(side);
      team.state = 0;
      team.spottedLevel = 1;
      team.forceData.member.fill(-1);
      team.forceData.vehicle = int16_t(v);
      hf4::Vehicle copy = vehicle;
      copy.index = int8_t(v);
      copy.side = int8_t(side);
      copy.team = team.index;
      copy.crewPost.fill(-1);
      const std::pair<int16_t, uint8_t> corner{int16_t((rows - 2) * mapColumns + columns - 2), uint8_t(5)};
      const auto [tile, subCell] = side == 1 && v == 19 ? corner : next();
      copy.position.tile = tile;
      copy.position.subCell = subCell;
      s.vehicles.push_back(copy);
      s.teams.push_back(team);
    }
    s.soldierCount = int16_t(s.soldiers.size());
    s.teamCount = int16_t(s.teams.size());
    s.vehicleCount = uint8_t(s.vehicles.size());
  }
  hf4::ResetPickState();
  // The views of the units replaced go back to their pools (the soldiers'
  // release takes the animation table with them).
  hf4::CreateVehicleDisplayObjects();
  hf4::FreeSoldierViewTable();
  hf4::LoadSoldierAnimationTable();
  hf4::Sides = std::move(crowd);
  hf4::CreateSoldierViewTable();
  hf4::CreateSoldierViewObjects();
  hf4::CreateVehicleDisplayObjects();
  hf4::BattleViewGeometry& geometry = hf4::GetViewGeometry();
  geometry.visible = plat::Rect::XYWH(0, 0, geometry.view.width(), geometry.view.height());
  return true;
}

}  // namespace bench
