// Cover search and the position radius.
#pragma once

#include <cstdint>

#include "wargame/battle_data/battle_records.h"

namespace hf4 {

// Declares the search for a standing point, the two scoring steps beneath it, and the test of
// whether a man is near enough to his place. CoverSearch updates tile and subCell in place and
// returns 0 when it finds nothing.
int32_t CoverSearch(Team* team, Soldier* soldier, Vehicle* vehicle, int16_t& tile, int8_t& subCell,
                    int centreTile, int centreSub, int seekSight, int seekHidden, int weight,
                    const Team* threatTeam, int threatTile, int placement, int besideMode);
int32_t CoverPointScore(const Soldier* soldier, const Vehicle* vehicle, int curTile, int curSub, int tile,
                        int subCell, uint8_t threatMask, uint8_t fullMask, int curDistance, int seekSight,
                        int seekHidden, int hasSight, int penalty, int stance, int homeFlag);
int32_t CoverPointValue(int32_t a, int32_t b, int curDistance, int curTile, int curSub, int tile, int subCell,
                        int seekSight, int seekHidden, int hasSight, int homeFlag, int facing, int side,
                        int setupWeapon);
// Returns the allowed distance itself, not a yes or no; SoldierInPosition does the comparing.
int16_t InPositionRadius(const Team* team, int centreTile, int centreSub, int tile, int subCell, int holdFlag);
bool SoldierInPosition(const Team* team, const Soldier* soldier, int tile, int subCell);

}  // namespace hf4
