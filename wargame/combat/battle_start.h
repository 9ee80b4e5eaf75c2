// Battle start: the combat layer brought up for a prepared battle.
#pragma once

#include <cstdint>
#include <string_view>

namespace hf4 {

struct Operation;

// Placement retries of the team being placed (0 outside the placement loop);
// the position rules widen their radius by it.
extern int16_t PlacementRetries;
inline constexpr int kPlacementRetryLimit = 6;

// 1, or -1 when the map's visibility file cannot be loaded (nothing done).
int StartBattle(Operation* operation, std::string_view mapName);
// Re-creates the field works recorded on the current map as old works.
int RebuildOldFortifications(Operation* operation);
uint8_t SideBattleFlag(int side);

}  // namespace hf4
