// Team order execution.
#pragma once

#include "wargame/battle_data/battle_records.h"

namespace hf4 {

// Declares the calls that carry out a team's orders; Operation is only named here, so a caller
// needs its full definition elsewhere, while Team comes from the battle records.
struct Operation;

int ExecuteTeamOrder(Operation* operation, Team* team);
int TakeAutomaticOrder(Operation* operation, Team* team);
int CarryOutRouteOrder(Team* team, int code);
int CarryOutFireOrder(Team* team, int mode);
int ChooseFirePosition(Operation* operation, Team* team, Team* targetTeam, int tile, int subCell, int mode);
int CarryOutAssault(Team* team, Team* targetTeam, int tile);
int SetCurrentOrder(Team* team, int code, int targetTeam, int tile, int subCell);
int HoldsBack(Operation* operation, Team* team);
int RouteHeadsHome(const Team* team);

}  // namespace hf4
