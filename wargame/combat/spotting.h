// Spotting and threat assessment.
#pragma once

#include <cstdint>

#include "wargame/battle_data/battle_records.h"
#include "wargame/combat/combat_records.h"

namespace hf4 {

// The spotting row of a team of a side, or null.
const SpottingRow* TeamSpottingRow(int side, int teamIndex);
int AllocateSpotting();
int UpdateSpotting(int teamIndex, int side);
int16_t ExactTeamDistance(const Team* team, const Team* enemyTeam);
void UpdateArmourStatus();
uint8_t ThreatDirections(const Team* team, const Team* enemyTeam, int spottedOnly);
Team* MostThreateningEnemyTeam(const Team* team, const Soldier* soldier, int ableToHurt);
Team* TeamTargetOrThreat(const Team* team);
uint8_t TeamVisibilityToEnemy(const uint8_t* settingsBlock, const TeamControl* control);

}  // namespace hf4
