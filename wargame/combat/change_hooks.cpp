// The glue between the battle's changes and the layers that follow them.
#include "wargame/combat/change_hooks.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "wargame/battle_data/battle_files.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/team_strength.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_data/weapon_rules.h"
#include "wargame/battle_view/map_pixels.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/battle_services.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/combat/combat_log.h"
#include "wargame/combat/roster_hooks.h"
#include "wargame/tasks/team_control.h"
#include "wargame/tasks/team_tasks.h"

namespace hf4 {

SimulationTiming SimTiming;

namespace {

// Indexed by cue number, so cue 17 gives sound 32. Entry 44 is -1, and PlayCombatSoundCue handles
// that cue on its own so that -1 never goes to the shell as a sound.
constexpr int kCueSounds[50] = {0,  1,  2,  3,  5,  9,  11, 13, 14, 17, 20, 22, 27, 28, 29, 30, 31,
                                32, 33, 34, 43, 46, 50, 54, 55, 57, 58, 59, 60, 61, 62, 63, 64, 65,
                                67, 70, 72, 73, 74, 76, 80, 88, 89, 77, -1, 93, 96, 95, 100, 94};
// Indexed by task event. Entry 8 is only a filler, because TaskEventResult answers event 8 before
// it reads the table.
constexpr int kEventResults[15] = {0, 2, 4, 1, 13, 15, 14, 16, -1, 18, 19, 21, 23, 26, 10};

// The end time the host last sent. EndTimeChanged compares against it so that an unchanged EndTime
// is not sent again.
int32_t g_lastEndTimeSent = 0;

// Gives null for a side other than 0 or 1 or an index outside the side's teams, so stored team
// numbers can be passed without a check. The pointer refers into Sides and is not the caller's to
// free.
Team* SideTeam(int side, int index) {
  if (side < 0 || side > 1 || index < 0) return nullptr;
  BattleSide& s = Sides[static_cast<size_t>(side)];
  return index < static_cast<int>(s.teams.size()) ? &s.teams[static_cast<size_t>(index)] : nullptr;
}
// Null when the team has no vehicle or its number lies outside the side's list. The side is masked
// to 0 or 1 before it indexes Sides.
Vehicle* TeamVehicleOf(const Team& team) {
  const int side = team.side & 1, v = team.forceData.vehicle;
  auto& vehicles = Sides[static_cast<size_t>(side)].vehicles;
  return v >= 0 && v < static_cast<int>(vehicles.size()) ? &vehicles[static_cast<size_t>(v)] : nullptr;
}
int PlayerSide() {
  const GameSettingsRecord* game = GetGameSettingsRecord();
  return game ? game->playerSide : 0;
}
// Without a settings record the battle counts as not started, which keeps PostBattleMessage
// silent.
bool BattleStarted() {
  const GameSettingsRecord* game = GetGameSettingsRecord();
  return game && game->battleStarted != 0;
}
const ElementType* ElementTypeAt(int element) {
  return element >= 0 && element < static_cast<int>(ElementTypes.size())
             ? &ElementTypes[static_cast<size_t>(element)]
             : nullptr;
}
void PutElement(int tile, int subCell, int element) {
  MapTiles[static_cast<size_t>(tile)].subCellElement[static_cast<size_t>(subCell)] = static_cast<int16_t>(element);
}

}  // namespace

bool TeamInAction(const Team& team) { return team.state <= 1 && team.forceData.teamType >= 0; }

// ---- Task bridge.

Team* LinkTaskToTeam(TeamTask* task) {
  if (!task || !task->owner) return nullptr;
  Team* team = TeamControl_GetTeam(task->owner);
  if (!team) return nullptr;
  team->currentTask = task;
  // Tasks of kind 7 and 8 are not kept as the current task: they go straight back to the planner
  // with result 0. The team is still returned, so a non-null result does not mean that it now has
  // a task.
  if (task->kind == 7 || task->kind == 8) {
    team->currentTask = nullptr;
    Battle().planner.advanceTask(task, 0);
    return team;
  }
  team->taskTarget = task->targetDirection;
  // Sub-position 254 means that the task gives a direction instead, so taskTarget holds either a
  // sub-position or a direction.
  const int sub = TeamTask_GetTargetSubPosition(task);
  team->taskTarget = static_cast<uint8_t>(sub == 254 ? task->targetDirection : sub);
  return team;
}

TeamTask* TakeNextFlaggedTask() { return Battle().planner.takeFlaggedMoveTask(); }

int TaskIsLive(const TeamTask* task) { return task && !(task->flags & kTaskHandOver) ? 1 : 0; }
int TaskFlag12(const TeamTask* task) { return task && (task->flags & kTaskFromMoveOrder) ? 1 : 0; }

// Kind 1 gives 15, 10 or 13 by move mode, and kinds 4 and 5 give 7 with smoke or 14 without.
// RejectAttackTask relies on 7 and 14 coming from those two kinds alone. No task gives 0, as do
// kinds 3, 7 and 8.
int TaskOrderCode(const TeamTask* task) {
  if (!task) return 0;
  switch (task->kind) {
    case 1: return task->moveMode == 0 ? 15 : task->moveMode == 2 ? 10 : 13;
    case 3: case 7: case 8: return 0;
    case 4: case 5: return task->smoke ? 7 : 14;
    case 9: return 11;
    case 10: return 16;
    case 11: return 4;
    // An unknown kind leaves a message in the error text and then counts as 11, the code of kind
    // 9.
    default: {
      char text[64];
      std::snprintf(text, sizeof text, "Unknown goal type %d received.", static_cast<int>(task->kind));
      SetErrorText(text);
      return 11;
    }
  }
}

Team* TaskTargetTeam(const TeamTask* task) { return task ? TeamControl_GetTeam(task->targetTeam) : nullptr; }

// Returns the target tile, or -1 without a target, and puts the sub-cell in `subCell`.
// Sub-position 255 takes the caller's default, and whatever then lies outside 0..15 becomes 5, so
// 254 ends as 5. With a null task `subCell` is not written.
int TaskTarget(const TeamTask* task, int& subCell, int defaultSubCell) {
  if (!task) return -1;
  const int sub = TeamTask_GetTargetSubPosition(task);
  subCell = sub == 255 ? defaultSubCell : sub;
  if (subCell < 0 || subCell > 15) subCell = 5;
  return task->target ? task->target->tileIndex : -1;
}

// Turns the task's stance into a status: stance 1 gives 1, stance 2 gives 0, and any other stance
// gives 2, as does a missing team or task.
int TaskStatus(const Team* team) {
  if (!team || !team->currentTask) return 2;
  const int value = team->currentTask->stance;
  return value == 1 ? 1 : value == 2 ? 0 : 2;
}

int TakeTaskFacing(Team* team) {
  if (!team || !team->currentTask) return 0;
  const int facing = TeamTask_GetFacing(team->currentTask);
  if (facing < 0 || facing > 7) return 0;
  team->facing = static_cast<uint8_t>(facing);
  return 1;
}

// Reports event 8 only while the current task has an attack code, 14 or 7; with any other task, or
// none, nothing happens.
void RejectAttackTask(Team* team) {
  if (!team) return;
  const int code = TaskOrderCode(team->currentTask);
  if (team->currentTask && (code == 14 || code == 7)) ReportTeamTaskEvent(team, 8);
}

// Event 8 gives 6 when the team carries kOrderPassWanted, which NoteFireOnTeam raises, and 3
// otherwise. Events outside 0..14 give 2, the same as event 1.
int TaskEventResult(const Team* team, int event) {
  if (event == 8) return team && (team->stressFlags & kOrderPassWanted) ? 6 : 3;
  return event >= 0 && event < 15 ? kEventResults[event] : 2;
}

// Works in two stages: the planner first advances the task with the event's result, then the
// team's own order is ended where the event calls for it. Event 11 stops after the first stage and
// leaves the order alone.
void ReportTeamTaskEvent(Team* team, int event) {
  if (!team) return;
  const int result = TaskEventResult(team, event);
  if (team->currentTask) {
    // The planner's return value replaces the current task, so a task pointer taken before this
    // call should not be used after it.
    team->currentTask = Battle().planner.advanceTask(team->currentTask, result);
    if (event == 11) return;
  } else if (event == 11) {
    if (TeamControl* control = team->control) {
      // With no current task, event 11 turns to the control: its move task is advanced and becomes
      // the current task, or, if it has none, the control is removed from the planner.
      if (TeamTask* move = TeamControl_GetMoveTask(control))
        team->currentTask = Battle().planner.advanceTask(move, result);
      else
        Battle().planner.removeControl(control);
    }
    return;
  }
  const int given = team->givenOrder.code;
  // Orders 11 and 4 stay in force whatever the event.
  if (given == 11 || given == 4) return;
  const bool atEnd = team->routeIndex >= team->routeLength;
  // Event 0 does not end an order while route remains: at index 3 of a route of 5 the team keeps
  // going.
  if (event == 0 && !atEnd) return;
  // A move order (15, 13 or 10) broken off by any event but 0 ends where the team stands now. The
  // remaining cases below end at the destination instead.
  if (event != 0 && (given == 15 || given == 13 || given == 10)) {
    team->routeLength = 0;
    SetTeamOrder(team, 0, team->position.tile, team->position.subCell, nullptr, 0, 0);
    return;
  }
  team->routeLength = 0;
  SetTeamOrder(team, 0, team->destination.tile, team->destination.subCell, nullptr, 0, 0);
}

// ---- Team and TeamControl sync.

void ReleaseTeamControlIfOut(Team* team) {
  // Acts only on a team that is out of action and still has a control. The task event goes first,
  // while the control is still attached, and the pointer is cleared right after the planner
  // dissolves it, so that the other hooks, which test team->control, pass this team by.
  if (!team || TeamInAction(*team) || !team->control) return;
  ReportTeamTaskEvent(team, 1);
  Battle().planner.dissolveControl(team->control);
  team->control = nullptr;
  if (Battle().peer.isHost()) Battle().peer.sendTeam(team);
}

void SyncTeamControl(Team* team) {
  if (!team || !team->control) return;
  // The two maximum values are read from the control and handed back as they were, so only the
  // current strength and effective strength change.
  const int strength = TeamStrengthValue(team, 1), effective = TeamStrengthValue(team, 0);
  Battle().planner.setStrengths(team->control, TeamControl_GetMaxStrength(team->control),
                                TeamControl_GetMaxEffectiveStrength(team->control), strength, effective);
  Battle().planner.setState(team->control, team->cohesion, team->ammoLevel, team->menCount);
}

void TeamMoved(Team* team) {
  if (team && team->control) Battle().planner.moveControl(team->control, team->position.tile, team->position.subCell);
}

void SetTeamKind(Team* team, int kind) {
  if (!team) return;
  // The old kind is tested before it is overwritten, so the message goes out when a team leaves
  // kind 12. The cue of -1 keeps it without sound.
  if (team->kind == 12) PostBattleMessage(team, Battle().shell.text(28457), 2, -1);
  team->kind = kind;
  if (team->control) Battle().planner.setClass(team->control, kind == 0 ? 17 : 1);
  Battle().view.updateTeamSoldierSprites(team);
}

void RejoinHook(Team* team, int flag) {
  if (team && team->control) Battle().planner.setRejoinPending(team->control, flag ? 1 : 0);
}

void SetTeamControlVehicleValue(Team* team, int value) {
  // A negative value leaves the control's vehicle value as it is.
  if (team && team->control && value >= 0) Battle().planner.setVehicleValue(team->control, value);
}

void VehicleFacingChanged(Vehicle* vehicle) {
  if (!vehicle) return;
  if (Battle().peer.isHost()) Battle().peer.sendVehicle(vehicle);
  // The planner works in directions rather than angles, so the facing of the first mount is
  // converted. The control is updated on every machine, while only the host sends the vehicle.
  if (Team* team = SideTeam(vehicle->side & 1, vehicle->team); team && team->control)
    Battle().planner.setFacing(team->control, AngleToDirection(vehicle->mounts[0].facing));
}

void SoldierFell(Soldier* soldier, int level, int32_t time, int kind) {
  if (!soldier) return;
  Team* team = SideTeam(soldier->side & 1, soldier->team);
  // Vehicle crews stop here: nothing is sent, shown or noted for them. A soldier whose team cannot
  // be found is still sent and shown.
  if (team && IsVehicleCrew(*team)) return;
  if (Battle().peer.isHost()) Battle().peer.sendFall(soldier, level, time, kind);
  Battle().view.playSoldierHitAnimation(soldier, level, time, kind);
  // Only levels below 3 count as a loss to the planner.
  if (level < 3 && team && team->control) Battle().planner.noteTeamLoss(team->control);
}

void SoldierActionChanged(int soldierIndex, int side, int32_t time, int slot) {
  if (side < 0 || side > 1) return;
  auto& soldiers = Sides[static_cast<size_t>(side)].soldiers;
  if (soldierIndex < 0 || soldierIndex >= static_cast<int>(soldiers.size())) return;
  const Soldier& soldier = soldiers[static_cast<size_t>(soldierIndex)];
  // Slot 0 is the leg action; any other slot is read as the hand action.
  const ActionSlot& action = slot == 0 ? soldier.legAction : soldier.handAction;
  if (Battle().peer.isHost()) {
    // Action codes 17 and 18 send the team's vehicle ahead of the soldier's slot. Code 1 is not
    // sent at all, though the view below is still updated.
    if (action.code == 17 || action.code == 18)
      if (const Team* team = SideTeam(side, soldier.team))
        if (const Vehicle* vehicle = TeamVehicleOf(*team)) Battle().peer.sendVehicle(vehicle);
    if (action.code != 1) Battle().peer.sendSoldierSlot(&soldier, slot);
  }
  Battle().view.updateSoldierSprite(soldierIndex, side, time, slot);
}

void TeamChanged(Team* team) {
  if (!team) return;
  // A task whose hand-over bit is still set gets no event. The event comes before the delta, so
  // the delta is sent after the task and order have moved on.
  if (team->currentTask && TaskIsLive(team->currentTask)) ReportTeamTaskEvent(team, 0);
  if (Battle().peer.isHost()) Battle().peer.sendTeamDelta(team);
}

void TeamOrderChanged(Team* team) {
  if (team && Battle().peer.isHost()) Battle().peer.sendTeamDelta(team);
}

// ---- Combat messages and sounds.

void PostBattleMessage(Team* team, const char* text, int logKind, int cue) {
  // Teams in state 1, teams that have left the map and the time before the battle starts give
  // neither text nor sound.
  if (!team || !text || team->state == 1 || team->forceData.leftMap || !BattleStarted()) return;
  const int player = PlayerSide();
  const bool own = (team->side & 1) == player;
  // The player sees texts of the own side, and of the enemy only for teams in state 2, with text
  // 28456 put in front.
  if (own || team->state == 2) {
    const std::string line = own ? std::string(text) : std::string(Battle().shell.text(28456)) + text;
    Battle().view.postTeamLogMessage(team, line.c_str(), logKind);
  }
  // The peer gets the mirror image of the local rule, as its own side is the other one. An enemy
  // team's text goes out plain, and an own team's text only in state 2, with the prefix. So an own
  // team in state 2 reads plain here and prefixed there.
  if (Battle().peer.isHost()) {
    if (!own)
      Battle().peer.sendText(team, text);
    else if (team->state == 2)
      Battle().peer.sendText(team, (std::string(Battle().shell.text(28456)) + text).c_str());
  }
  PlayCombatSoundCue(cue, team);
}

int CombatCueSound(int cue) { return cue >= 0 && cue < 50 ? kCueSounds[cue] : -1; }

// A cue outside 0..49, such as the -1 callers pass for no sound, does nothing. With a valid cue
// but no team nothing is played, yet the trace line is still written.
void PlayCombatSoundCue(int cue, Team* team) {
  if (cue < 0 || cue >= 50) return;
  char line[64];
  if (cue == 44) {
    std::snprintf(line, sizeof line, "Sound cue %d played", -1);
  } else {
    const int sound = kCueSounds[cue];
    if (team) {
      int x = 0, y = 0;
      MapLocationToPixels(team->position.tile, team->position.subCell, x, y);
      Battle().shell.playBattleVoiceAt(sound, team->side & 1, x, y);
    }
    std::snprintf(line, sizeof line, "Sound cue %d played", sound);
  }
  SetTraceLine(line);
  CombatLogWrite();
}

// Posts one of two messages for the enemy team, so PostBattleMessage treats it as that side's
// text. Teams of kind 5 with a target take the second path, which looks at the enemy's vehicle;
// all others take the first, which looks at the soldier's weapon. Both need a vehicle crew as the
// target.
void ReportShotResult(Soldier* soldier, int targetTeamIndex) {
  if (!soldier) return;
  Team* own = SideTeam(soldier->side & 1, soldier->team);
  if (!own || IsVehicleBorne(*own)) return;
  Team* enemy = SideTeam((soldier->side & 1) ^ 1, targetTeamIndex);
  if (own->kind != 5 || targetTeamIndex < 0) {
    // Goes from slot to pool instance to weapon type and checks each index before using it. A
    // negative target index also ends here, because it gives no enemy team.
    if (soldier->weaponSlot < 0 || soldier->weaponSlot > 4 || !enemy) return;
    const int instance = soldier->weapon[static_cast<size_t>(soldier->weaponSlot)];
    if (instance < 0 || instance >= static_cast<int>(WeaponPool.size())) return;
    const int type = WeaponPool[static_cast<size_t>(instance)].weaponType;
    if (type < 0 || type >= static_cast<int>(WeaponTypes.size())) return;
    if (!(WeaponTypes[static_cast<size_t>(type)].flags & 0x20) || !IsVehicleCrew(*enemy)) return;
    PostBattleMessage(enemy, Battle().shell.text(28455), 1, -1);
    return;
  }
  if (!enemy || !IsVehicleCrew(*enemy)) return;
  const Vehicle* vehicle = TeamVehicleOf(*enemy);
  if (!vehicle || vehicle->threatTargetsTeam != 0) return;
  PostBattleMessage(enemy, Battle().shell.text(28454), 1, -1);
}

void RicochetEffect(int tile, int subCell) {
  int x = 0, y = 0;
  MapLocationToPixels(tile, subCell, x, y);
  // 54 is a sound number and not a cue, so it does not pass through kCueSounds.
  Battle().shell.playSoundAt(54, x, y);
}

// ---- Terrain, map and planner hooks.

int ElementAt(int tile, int subCell) {
  if (tile < 0 || tile >= static_cast<int>(MapTiles.size()) || subCell < 0 || subCell > 15) return -1;
  return MapTiles[static_cast<size_t>(tile)].subCellElement[static_cast<size_t>(subCell)];
}

// Takes a free record, works out the damage kind and any new element for the point, then marks the
// map, sends the record to the peer or gives it back. The element is changed at once, while the
// record carries strength and due time.
void AddTerrainDamage(int tile, int subCell, int32_t strength, int effectKind, int32_t dueTime, int spreadA,
                      int spreadB, int crush, int effectExtra, int mode, int recordOnMap, int value) {
  // Points come from saved map marks and from the peer: one off the map is ignored.
  const ElementType* e = ElementTypeAt(ElementAt(tile, subCell));
  if (!e) return;
  if (TerrainChanges.size() < static_cast<size_t>(kTerrainChangeRoom)) TerrainChanges.resize(kTerrainChangeRoom);
  int slot = -1;
  for (int i = 0; i < kTerrainChangeRoom; ++i)
    if (TerrainChanges[static_cast<size_t>(i)].tile == -1) {
      slot = i;
      break;
    }
  // With every slot in use the damage is dropped whole: no element changes and no map mark is
  // made.
  if (slot < 0) return;
  TerrainChange& r = TerrainChanges[static_cast<size_t>(slot)];
  r = TerrainChange{};
  r.tile = static_cast<int16_t>(tile);
  r.subCell = static_cast<uint8_t>(subCell);
  r.strength = strength;
  r.dueTime = dueTime;
  r.spreadA = static_cast<uint8_t>(spreadA);
  r.spreadB = static_cast<uint8_t>(spreadB);
  r.crush = static_cast<uint8_t>(crush);
  r.value = static_cast<uint8_t>(value);
  r.resultKind = 0;
  // Strength -1 marks a record with nothing left to carry; it is given back below unless the
  // element changed.
  if (mode == 1 && !spreadA) r.strength = -1;

  int k = 0;
  // `k` is the kind this damage works with and may come to differ from the element's own kind
  // through the neighbours below.
  if (spreadA || spreadB || crush || mode) k = e->damageKind;
  // Only an element of kind 1 with cover in place looks at its eight neighbours. Without spreadB
  // it takes the highest neighbouring kind, except 2, whose damaged element is 31, 32 or 49:
  // neighbours of kind 3 and 5 give 5, and the point becomes 49 below. With spreadB one neighbour
  // of a higher kind sets `k` to 0, so the element stays.
  if ((spreadA || spreadB) && strength > 1 && k == 1 && e->coverInPlace != 0) {
    for (int d = 0; d < 8; ++d) {
      // StepCell moves the point it is given, so each direction starts from a fresh copy.
      int16_t t = static_cast<int16_t>(tile);
      int8_t s = static_cast<int8_t>(subCell);
      if (!StepCell(d, t, s, 1)) continue;
      const ElementType* n = ElementTypeAt(ElementAt(t, s));
      if (!n) continue;
      if (!spreadB) {
        const int dk = n->damagedElement[0];
        if (n->damageKind != 2 && n->damageKind > k && (dk == 31 || dk == 32 || dk == 49)) k = n->damageKind;
      } else if (n->damageKind > k) {
        k = 0;
        break;
      }
    }
  }

  bool changed = false;
  const int kind = e->damageKind;
  // Writes the map straight away. `e` and `kind` go on describing the old element, so the tests
  // below are not affected by the swap.
  auto replace = [&](int element) {
    PutElement(tile, subCell, element);
    changed = true;
  };
  if (effectKind == 3 || mode) {
    if (mode == 1) {
      // In mode 1 an element of kind 2 is left untouched. Kinds 3 to 5 go to their third damaged
      // form if they have one.
      if (kind != 2) {
        if (kind >= 3 && kind <= 5) {
          r.resultKind = static_cast<uint8_t>(kind);
          if (e->damagedElement[2] != -1) replace(e->damagedElement[2]);
        }
        // Adds the effect only when spreadA kept the strength alive and the tile lacks the 0x10
        // bit, the one UpdateMegatileBurning counts.
        if (r.strength != -1 && !(MapTiles[static_cast<size_t>(tile)].effectLevel & 0x10))
          AddMapEffect(tile, subCell, strength, strength + 2, 0, 1);
      }
    } else if (effectKind == 3) {
      // Effect kind 3 stays as a record only on an element of kind 2. Elsewhere a map effect takes
      // its place and the record is given back.
      if (kind == 2) {
        r.resultKind = 2;
        r.strength = 1;
      } else {
        r.strength = -1;
        AddMapEffect(tile, subCell, strength, 4, effectExtra, 0);
      }
    }
  } else if ((!spreadA && !spreadB) || crush) {
    // Crushing uses the second damaged form. Without one the element stays and the result kind is
    // 0.
    if (crush == 1) {
      if (e->damagedElement[1] != -1) {
        replace(e->damagedElement[1]);
        if (k != 1) r.resultKind = static_cast<uint8_t>(k);
      } else {
        r.resultKind = 0;
      }
    }
  } else if (e->damagedElement[0] == -1) {
    r.resultKind = static_cast<uint8_t>(k);
  } else if (k == kind) {
    replace(e->damagedElement[0]);
    r.resultKind = static_cast<uint8_t>(k);
  } else {
    // The kind came from a neighbour, so the point takes on that neighbour's damaged element. A
    // `k` of 0 matches none of these and changes nothing.
    if (k == 3) replace(31);
    else if (k == 4) replace(32);
    else if (k == 5) replace(49);
    r.resultKind = static_cast<uint8_t>(k);
  }

  if (recordOnMap) {
    // A mark is made only if the damage left something behind. Just the low byte of the strength
    // goes into it.
    if (r.strength != -1 || changed)
      AddMapMark(tile, subCell, r.resultKind, r.spreadA, r.spreadB, r.crush, r.strength & 0xFF, r.value,
                 r.dueTime, nullptr);
    if (changed) DeriveTileData(tile, 0, 0);
  }
  const bool freed = r.strength == -1 && !changed;
  if (freed)
    r.tile = -1;
  else if (Battle().peer.isHost())
    Battle().peer.sendTerrainChange(r);
  // TerrainChangeCount is kept one past the highest slot in use: filling slot 4 with a count of 4
  // makes it 5. Giving back a slot inside the count also trims the free slots at the end.
  if (slot + 1 > TerrainChangeCount) {
    if (!freed) TerrainChangeCount = static_cast<int16_t>(slot + 1);
  } else if (freed) {
    int last = TerrainChangeCount;
    while (last > 0 && TerrainChanges[static_cast<size_t>(last - 1)].tile == -1) --last;
    TerrainChangeCount = static_cast<int16_t>(last);
  }
}

void MegatileThreatChanged(int megatile, int32_t value) { Battle().view.setKeyedMarker(megatile, value); }

void UpdateMegatileBurning(int tile) {
  const int megatile = MegatileOfTile(tile);
  if (megatile < 0 || Map.columns <= 0) return;
  const int column = tile % Map.columns, row = tile / Map.columns;
  // Rounds down to the corner of the 3 by 3 block: column 7 gives 6, so columns 6 to 8 are
  // counted. The loops stop at the map's edge, where a block may be smaller.
  const int c0 = column - column % 3, r0 = row - row % 3;
  int burning = 0;
  for (int r = r0; r < r0 + 3 && r < Map.rows; ++r)
    for (int c = c0; c < c0 + 3 && c < Map.columns; ++c)
      if (MapTiles[static_cast<size_t>(r * Map.columns + c)].effectLevel & 0x10) ++burning;
  // Takes at least three burning tiles.
  Battle().planner.setCellBurning(megatile, burning > 2);
}

void TileChanged(int tile, int redraw, int) {
  if (redraw) Battle().view.redrawTileMarker(tile);
  Battle().planner.refreshCellTerrain(tile);
}

void ReportImpactToPlanner(Team* team, Team* otherTeam, int tile) {
  if (!team || !team->control) return;
  // A known enemy without a control is not noted at all; the tile is reported only when there is
  // no other team.
  if (otherTeam && otherTeam->control)
    Battle().planner.noteTeamFire(team->control, team->position.tile, otherTeam->control, otherTeam->position.tile);
  else if (!otherTeam)
    Battle().planner.noteFireAt(team->control, tile);
}

void NoteFireOnTeam(Team* team, WeaponInstance* weapon, int direction, int halfStep) {
  if (!team) return;
  const uint8_t mask = DirectionMask(direction, halfStep);
  // Fire that matches the recorded directions exactly changes nothing, not even the time of last
  // fire.
  if (team->firedOnDirections == mask) return;
  if (IsVehicleCrew(*team)) {
    bool counts = false;
    if (weapon) {
      const int type = weapon->weaponType;
      // For a vehicle crew only a mounted weapon or a type of second class 1 counts, and it sets
      // the single bit of its direction. Other teams take the whole mask, whatever the weapon.
      counts = weapon->mount != 255 ||
               (type >= 0 && type < static_cast<int>(WeaponTypes.size()) &&
                WeaponTypes[static_cast<size_t>(type)].secondClass == 1);
    }
    if (!counts) return;
    team->firedOnDirections = static_cast<uint8_t>(team->firedOnDirections | (1u << (direction & 7)));
  } else {
    team->firedOnDirections = static_cast<uint8_t>(team->firedOnDirections | mask);
  }
  team->stressFlags |= kOrderPassWanted;
  team->lastFiredOnTime = BattleTime;
}

void ReportFirstContact() { Battle().planner.reportFirstContact(); }
void RunLongPassPlanner() { Battle().planner.updateGridAndCommander(); }
void ResetPlanner() { Battle().planner.resetGridAndAI(); }

void AddFortificationSprite(int kind, int tile, int subCell, int facing) {
  int x = 0, y = 0;
  MapLocationToPixels(tile, subCell, x, y);
  // Kind 1 has one picture, 165; other kinds have one for each facing, so facing 3 draws 169.
  Battle().view.addMapDrawCommand(3, x, y, -5, kind == 1 ? 165 : 166 + facing);
}

void RaiseVehicleDamageLevel(Vehicle* vehicle, int level) {
  // Works upwards only: a level equal to or below the present damage is ignored.
  if (vehicle && vehicle->damage < level) Battle().view.setVehicleDisplayFlags(vehicle, level);
}

void VehicleHitShown(Vehicle* vehicle, int hitKind, int hitLevel) {
  if (!vehicle) return;
  if (Battle().peer.isHost()) Battle().peer.sendVehicleHit(vehicle, hitKind, hitLevel);
  Battle().view.showVehicleHitEffect(vehicle, hitKind, vehicle->damage, hitLevel);
}

void AreaEffectShown(int effectIndex) {
  Battle().view.showAreaEffect(effectIndex);
  if (Battle().peer.isHost()) Battle().peer.sendAreaEffect(effectIndex);
}

void EndTimeChanged() {
  if (EndTime == g_lastEndTimeSent) return;
  if (Battle().peer.isHost()) {
    Battle().peer.sendEndTime(EndTime);
    // Remembered only after a send, so a machine that is not the host leaves the value alone.
    g_lastEndTimeSent = EndTime;
  }
}

void RegisterTeamWithPeer(Team* team) {
  if (team && Battle().peer.isHost()) Battle().peer.registerTeam(team);
}
void net_HostSendTeam(const Team* team) {
  if (team && Battle().peer.isHost()) Battle().peer.sendTeam(team);
}
void net_HostSendSoldier(const Soldier* soldier) {
  if (soldier && Battle().peer.isHost()) Battle().peer.sendSoldier(soldier);
}
void net_HostSendWeapon(const WeaponInstance* weapon) {
  if (weapon && Battle().peer.isHost()) Battle().peer.sendWeapon(weapon);
}

// ---- Simulation.

void RestartSimulationTiming() {
  SimTiming = SimulationTiming{};
  // The checkpoint must be set to the present, or the first slice would run from counter zero.
  SimTiming.checkpoint = Battle().shell.counter();
}

uint32_t CountSimulationSlice() {
  const uint64_t now = Battle().shell.counter();
  // Leaves the checkpoint and the carried time as they are. The caller has to reset both, as
  // SimulationYieldPoint does, or the same time is counted again.
  const uint32_t slice = static_cast<uint32_t>(now - SimTiming.checkpoint) + SimTiming.carried;
  SimTiming.lastSlice = slice;
  SimTiming.total += slice;
  SimTiming.count += 1;
  SimTiming.average = SimTiming.total / SimTiming.count;
  return SimTiming.average;
}

void SimulationYieldPoint() {
  // The slice is closed before messages are pumped and the checkpoint is set after, so time spent
  // on messages stays out of the average. The pump runs only while the operation's end code is 1.
  CountSimulationSlice();
  const Operation* operation = CurrentOperation();
  if (operation && operation->endCode == 1) Battle().shell.pumpMessages();
  SimTiming.checkpoint = Battle().shell.counter();
  SimTiming.carried = 0;
}

int32_t CoverValue(uint8_t mask, const int32_t* values, const int32_t* weights, int weighted) {
  int64_t sum = 0;
  int count = 0;
  for (int d = 0; d < 8; ++d) {
    if (!(mask & (1u << d))) continue;
    int32_t term = values[d];
    if (weighted) {
      // The product is taken in 64 bits. Value 100 with weight 256 gives 50; with weight 2 it
      // gives 0, which the next line lifts to 1, while a value of 0 stays 0.
      term = static_cast<int32_t>(static_cast<int64_t>(values[d]) * weights[d] / 512);
      term = std::max(term, std::min(values[d], 1));
    }
    sum += term;
    ++count;
  }
  return count ? static_cast<int32_t>(sum / count) : 512;
}

int32_t ApplyEncumbrance(const Soldier* soldier, int32_t x) {
  if (x == 0 || !soldier) return x;
  // Physical 45 gives a divisor of 10, so x = 100 with encumbrance 20 becomes 100 + 100 * 20 / 10
  // = 300. A divisor of 0 adds nothing.
  const int32_t divisor = soldier->data.physical / 5 + 1;
  const int64_t v = x + (divisor ? int64_t{x} * soldier->encumbrance / divisor : 0);
  // The lower bound of 1 keeps a nonzero x from turning into 0, which stands for no value to
  // raise.
  return static_cast<int32_t>(std::clamp<int64_t>(v, 1, INT32_MAX));
}

}  // namespace hf4
