// Fall-back points and team routes.
#pragma once

#include <cstdint>

namespace hf4 {

struct Team;

int FallBackPoint(Team* team, int tile, uint8_t avoidMask);
int RetreatPoint(Team* team);
void PlanTeamRoute(Team* team, int targetTile);
bool TeamOnFinalLeg(const Team* team);

}  // namespace hf4
