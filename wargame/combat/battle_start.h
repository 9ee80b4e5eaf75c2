// Battle start.
#pragma once

#include <cstdint>
#include <string_view>

namespace hf4 {

struct Operation;

int StartBattle(Operation* operation, std::string_view mapName);
int RebuildOldFortifications(Operation* operation);
uint8_t SideBattleFlag(int side);

}  // namespace hf4
