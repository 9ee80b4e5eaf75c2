// The glue between battle changes and the layers that follow them: the task
// bridge to the planner, TeamControl sync, battle messages and sound cues,
// terrain damage, the change hooks, and the simulation's yield point.
#pragma once

#include <cstdint>

#include "wargame/battle_data/battle_records.h"

namespace hf4 {

// Task bridge.
Team* LinkTaskToTeam(TeamTask* task);
TeamTask* TakeNextFlaggedTask();
int TaskIsLive(const TeamTask* task);
int TaskFlag12(const TeamTask* task);
int TaskOrderCode(const TeamTask* task);
Team* TaskTargetTeam(const TeamTask* task);
int TaskTarget(const TeamTask* task, int& subCell, int defaultSubCell);
int TaskStatus(const Team* team);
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
int32_t CoverValue(const Soldier* soldier);
void ApplyEncumbrance(Soldier* soldier);

}  // namespace hf4
