// The operation turn manager as the operation record asks it about the
// coming battle.
#pragma once

#include <cstdint>

namespace hf4 {

class OperationTurnManager {
 public:
  virtual ~OperationTurnManager() = default;
  // The next area to fight: its map and each side's group; false when none.
  virtual bool NextContestedArea(int* map, int* ownGroup, int* enemyGroup);
  // The entry locations of the current battle (255 none) and which sides
  // get artillery and the air strike; any output may be null.
  virtual void BattleSupport(uint8_t* entrySide1, uint8_t* entrySide0, uint8_t* artillery, uint8_t* air);
};

// The program's one manager, or null outside its lifetime.
OperationTurnManager* GetOperationTurnManager();
// Tests put a fake in place of the manager (null restores it).
void SetOperationTurnManagerForTest(OperationTurnManager* manager);

}  // namespace hf4
