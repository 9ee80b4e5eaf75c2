// The glue between battle changes and the layers that follow them: the task
// bridge to the planner, TeamControl sync, battle messages and sound cues,
// terrain damage, the change hooks, and the simulation's yield point.
#pragma once

#include <cstdint>

#include "wargame/battle_data/battle_records.h"

namespace hf4 {

// In action: state 0 or 1 with a team type.
bool TeamInAction(const Team& team);

// Task bridge.
Team* LinkTaskToTeam(TeamTask* task);
TeamTask* TakeNextFlaggedTask();
// 1 when the task was taken up by the combat layer (its hand-over bit clear).
int TaskIsLive(const TeamTask* task);
int TaskFlag12(const TeamTask* task);
int TaskOrderCode(const TeamTask* task);
Team* TaskTargetTeam(const TeamTask* task);
int TaskTarget(const TeamTask* task, int& subCell, int defaultSubCell);
int TaskStatus(const Team* team);
// 1 when the team's task asked for a facing 0..7, which the team took.
int TakeTaskFacing(Team* team);
void RejectAttackTask(Team* team);
void ReportTeamTaskEvent(Team* team, int event);

// Team and TeamControl sync.
void ReleaseTeamControlIfOut(Team* team);
void SyncTeamControl(Team* team);
void TeamMoved(Team* team);
void SetTeamKind(Team* team, int kind);
void RejoinHook(Team* team, int flag);
void SetTeamControlVehicleValue(Team* team, int value);
void VehicleFacingChanged(Vehicle* vehicle);
void SoldierFell(Soldier* soldier, int level, int32_t time, int kind);
void SoldierActionChanged(int soldierIndex, int side, int32_t time, int slot);
void TeamChanged(Team* team);
void TeamOrderChanged(Team* team);

// Combat messages and sounds.
void PostBattleMessage(Team* team, const char* text, int logKind, int cue);
void PlayCombatSoundCue(int cue, Team* team);
void ReportShotResult(Soldier* firingSoldier, int targetTeamIndex);
void RicochetEffect(int tile, int subCell);

// Terrain, map and planner hooks.
void AddTerrainDamage(int tile, int subCell, int32_t strength, int effectKind, int32_t dueTime, int spreadA,
                      int spreadB, int crush, int effectExtra, int mode, int recordOnMap, int value);
// A megatile's threat is about to change to `value`.
void MegatileThreatChanged(int megatile, int32_t value);
void UpdateMegatileBurning(int tile);
void TileChanged(int tile, int redraw, int unitClass);
void ReportImpactToPlanner(Team* team, Team* otherTeam, int tile);
void NoteFireOnTeam(Team* team, WeaponInstance* weapon, int direction, int halfStep);
void ReportFirstContact();
void RunLongPassPlanner();
void ResetPlanner();
void AddFortificationSprite(int kind, int tile, int subCell, int facing);
void RaiseVehicleDamageLevel(Vehicle* vehicle, int level);
void VehicleHitShown(Vehicle* vehicle, int hitKind, int hitLevel);
void AreaEffectShown(int effectIndex);
void EndTimeChanged();
void RegisterTeamWithPeer(Team* team);

// Simulation.
// Lets the program's message pump run during long battle work.
void SimulationYieldPoint();
// The mean over the directions set in `mask` of values (weighted: scaled by
// weights / 512, at least min(value, 1)); 512 for an empty mask.
int32_t CoverValue(uint8_t mask, const int32_t* values, const int32_t* weights, int weighted);
// x raised by the soldier's encumbrance against his physical value; 0 stays 0.
int32_t ApplyEncumbrance(const Soldier* soldier, int32_t x);

// The simulation's timing, shared by the battle tick and the yield point
// (performance-counter units).
struct SimulationTiming {
  uint64_t checkpoint = 0;
  uint32_t carried = 0;
  uint32_t lastSlice = 0;
  uint32_t total = 0;
  uint32_t count = 0;
  uint32_t average = 0;
};
extern SimulationTiming SimTiming;
// Starts the timing afresh (the battle start).
void RestartSimulationTiming();
// The slice since the checkpoint plus the carried time, counted into the totals.
uint32_t CountSimulationSlice();

// Combat sound cue c's sound number (-1 for cue 44 and outside 0..49).
int CombatCueSound(int cue);
// The task result a team task event becomes.
int TaskEventResult(const Team* team, int event);
// The element of a point on the map (its sub-cell's element), -1 off the map.
int ElementAt(int tile, int subCell);

}  // namespace hf4
