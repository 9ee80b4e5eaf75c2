// Team placement on the map.
#pragma once

#include "wargame/battle_data/battle_records.h"

namespace hf4 {

// Declares the calls that set a team, its vehicle or a single man down around a tile, and those
// that free their sub-cells.
int OrderTeamMove(Team* team, int tile, int subCell, int mode);
int VacateTeamCells(Team* team);
int PlaceTeamSoldiers(Team* team, int tile, int subCell);
int PlaceVehicleTeam(Team* team, int tile, int subCell);
int PlaceSoldier(Team* team, Soldier* soldier, int tile, int subCell);
void VacateSoldierCells(Team* team);

}  // namespace hf4
