// Soldier movement decisions under the team's current order.
#pragma once

#include "wargame/battle_data/battle_records.h"

namespace hf4 {

// Declares calls that act on one soldier at a time; StepSoldier runs CheckNearEnemy before it
// looks at the destination and keeps only whether the result is nonzero, as rushFlag.
int DecideLegAction(Soldier* soldier);
int FollowTeamRoute(Soldier* soldier, int moveAction, int coverArg1, int coverArg2, Team* threatTeam,
                    int orderTile);
void AdvanceSoldierWaypoint(Team* team, Soldier* soldier);
int SeekCover(Soldier* soldier, int moveAction, int coverArg1, int coverArg2, Team* threatTeam, int fallbackTile);
int FollowGunner(Team* team, Soldier* gunner, Soldier* soldier);
int RoutSoldier(Soldier* soldier);
int CheckNearEnemy(Soldier* soldier);

}  // namespace hf4
