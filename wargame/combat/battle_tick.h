// The battle tick and its schedule: the battle clock and the battle-wide
// flags every rule compares against.
#pragma once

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

struct BattleBlock;  // the operation's block of the current battle

int BattleTick(Operation* operation, int16_t batch);
void ApplyNewTeamTasks(Operation* operation, int timeStep, int16_t batch);
void AdvanceTeamsAndSoldiers(Operation* operation, int timeStep, int16_t batch);
int BattleStatusPass(Operation* operation);
void FireBarrageSalvo(BattleBlock* battleBlock, int side);
void ApplyBattleStartBreakdowns(Operation* operation);

}  // namespace hf4
