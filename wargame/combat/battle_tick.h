// The battle tick and its schedule: the battle clock, the battle-wide flags
// every rule compares against, and the passes one step of battle time runs.
#pragma once

#include <array>
#include <cstdint>

namespace hf4 {

struct Operation;

// Battle time in tenths of a second of game time; advanced only by BattleTick.
extern int32_t BattleTime;
extern int32_t BattleTimeStep;
extern int16_t BatchStart;
extern uint8_t BattleStatus;
extern int32_t LastStatusPassTime;
extern int32_t LastLongPassTime;
extern int32_t EndTime;
extern uint8_t EndCountdownArmed;
// Raised while the next battle is being prepared.
extern uint8_t BattleSetupPass;
// Raised during deployment, before the battle has begun.
extern uint8_t PreBattle;

// Where the status pass's rotating updates stand, and its last decay pass.
struct StatusPassState {
  std::array<int, 2> teamPosition{};
  std::array<int, 2> soldierPosition{};
  int32_t lastDecayTime = 0;
};
extern StatusPassState StatusPass;

// One step of the battle; `batch` teams and soldiers per side are handled
// (0 in the set-up pass). Returns the average tick time.
int BattleTick(Operation* operation, int16_t batch);
void ApplyNewTeamTasks(Operation* operation, int timeStep, int16_t batch);
void AdvanceTeamsAndSoldiers(Operation* operation, int timeStep, int16_t batch);
// 1 the battle goes on, 2 side 0 or 3 side 1 has no team in action.
int BattleStatusPass(Operation* operation);
// One salvo of the side's ordered barrage (the operation holds the battle block).
void FireBarrageSalvo(Operation* operation, int side);
void ApplyBattleStartBreakdowns(Operation* operation);
// A side's force-morale threshold: low (critical 0) or critical (1).
int32_t& ForceMoraleLimit(Operation& operation, int side, int critical);

}  // namespace hf4
