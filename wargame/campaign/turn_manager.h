// The operation turn manager as the operation record asks it about the
// coming battle, and as the aftermath tells it about the battle fought.
#pragma once

#include <cstdint>

namespace hf4 {

struct Operation;

class OperationTurnManager {
 public:
  virtual ~OperationTurnManager() = default;
  // The next area to fight: its map and each side's group; false when none.
  virtual bool NextContestedArea(int* map, int* ownGroup, int* enemyGroup);
  // The entry locations of the current battle (255 none) and which sides
  // get artillery and the air strike; any output may be null.
  virtual void BattleSupport(uint8_t* entrySide1, uint8_t* entrySide0, uint8_t* artillery, uint8_t* air);
  // After a battle: the group's air and artillery assignments, spent when
  // used, given back when not.
  virtual void ConsumeSupport(int group, bool airUsed, bool artilleryUsed);
  // Takes a group off the map (mode 0 returns all its teams to the pool,
  // otherwise it keeps them); false when it cannot.
  virtual bool RemoveGroup(int group, int mode, Operation* operation);
  // The current area's battle has been fought and its results applied.
  virtual void RecordBattle();
  // The weather 0..3 of an absolute turn (-1 the current one).
  virtual int Weather(int turn);

  // Set once the operation has ended.
  uint8_t operationOver = 0;
};

// The program's one manager, or null outside its lifetime.
OperationTurnManager* GetOperationTurnManager();
// Tests put a fake in place of the manager (null restores it).
void SetOperationTurnManagerForTest(OperationTurnManager* manager);

}  // namespace hf4
