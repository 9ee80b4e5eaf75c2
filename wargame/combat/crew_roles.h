// Crew-weapon roles of a team and the crew posts of its vehicle.
#pragma once

#include "wargame/battle_data/battle_records.h"

namespace hf4 {

void AssignTeamWeaponCrew(Team* team, int excludedSoldier);
void SpreadCrewWeaponLoad(Team* team);
void ReassignVehicleCrew(Team* team);
void AssignVehicleWeapons(Team* team);

}  // namespace hf4
