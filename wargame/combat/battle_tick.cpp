// One step of the battle and everything due in it, in a fixed order.
#include "wargame/combat/battle_tick.h"

#include <algorithm>
#include <memory>
#include <string>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/fortifications.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_data/team_state.h"
#include "wargame/battle_data/team_strength.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_data/vehicles.h"
#include "wargame/battle_data/weapon_rules.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/action_completion.h"
#include "wargame/combat/battle_end.h"
#include "wargame/combat/battle_services.h"
#include "wargame/combat/change_hooks.h"
#include "wargame/combat/combat_records.h"
#include "wargame/combat/damage.h"
#include "wargame/combat/delayed_rings.h"
#include "wargame/combat/morale.h"
#include "wargame/combat/soldier_decisions.h"
#include "wargame/combat/spotting.h"
#include "wargame/combat/team_orders.h"
#include "wargame/combat/team_status.h"
#include "wargame/combat/value_scales.h"
#include "wargame/tasks/team_control.h"

namespace hf4 {

// Keeps the round-robin positions and the last decay time between passes, because each pass
// handles just part of the teams and soldiers.
StatusPassState StatusPass;

namespace {

const GameSettingsRecord* Game() { return GetGameSettingsRecord(); }
// Without a settings record the mode falls back to 1 and the player to side 0. The morale ending
// is read from this record too, while the time and location endings come from the operation's own
// settings.
int GameMode() { return Game() ? Game()->gameMode : 1; }
int PlayerSide() { return Game() ? Game()->playerSide : 0; }
bool EndOnForceMorale() { return Game() && Game()->end[kEndBattleMorale] != 0; }

bool TimeLimitOn(const Operation& op) { return op.settings.end[kEndTimer] != 0; }
int32_t TimeLimit(const Operation& op) { return op.settings.timerValue; }
bool EndOnLocations(const Operation& op) { return op.settings.end[kEndSuddenDeath] != 0; }
int CountdownOnLocations(const Operation& op) { return op.settings.end[kEndSuddenDeathWarn]; }

int TeamCount(int side) {
  const BattleSide& s = Sides[static_cast<size_t>(side)];
  return std::max(0, std::min<int>(s.teamCount, static_cast<int>(s.teams.size())));
}
int SoldierCount(int side) {
  const BattleSide& s = Sides[static_cast<size_t>(side)];
  return std::max(0, std::min<int>(s.soldierCount, static_cast<int>(s.soldiers.size())));
}
int LargerSoldierCount() { return std::max(SoldierCount(0), SoldierCount(1)); }
Team& TeamAt(int side, int index) { return Sides[static_cast<size_t>(side)].teams[static_cast<size_t>(index)]; }
Vehicle* VehicleOf(const Team& team) {
  auto& vehicles = Sides[static_cast<size_t>(team.side & 1)].vehicles;
  const int v = team.forceData.vehicle;
  return v >= 0 && v < static_cast<int>(vehicles.size()) ? &vehicles[static_cast<size_t>(v)] : nullptr;
}
Team* TeamOf(const Soldier& soldier) {
  auto& teams = Sides[static_cast<size_t>(soldier.side & 1)].teams;
  return soldier.team >= 0 && soldier.team < static_cast<int>(teams.size())
             ? &teams[static_cast<size_t>(soldier.team)]
             : nullptr;
}
bool SideLost(Operation* op) { return SideLostLocations(op, 1, 0) || SideLostLocations(op, 0, 0); }
// An end time of 0 means that none is set, and the end decision in BattleTick tests for that.
void OfferEndTime(int32_t value) {
  EndTime = value;
  EndTimeChanged();
}
bool TakesPart(const Soldier& s) {
  return s.data.soldierType >= 0 && s.healthState < 3 && s.status != 7 && s.status != 8;
}
ActionSlot& Slot(Soldier& s, int slot) { return slot == 0 ? s.legAction : s.handAction; }

// Fire with an ordinary weapon takes effect when it begins, other fire when
// it completes.
bool OrdinaryWeapon(const Soldier& s) {
  // A slot or weapon index out of range counts as not ordinary, so such fire takes effect on
  // completion.
  if (s.weaponSlot < 0 || s.weaponSlot > 4) return false;
  const int instance = s.weapon[static_cast<size_t>(s.weaponSlot)];
  if (instance < 0 || instance >= static_cast<int>(WeaponPool.size())) return false;
  const int type = WeaponPool[static_cast<size_t>(instance)].weaponType;
  if (type < 0 || type >= static_cast<int>(WeaponTypes.size())) return false;
  const WeaponType& w = WeaponTypes[static_cast<size_t>(type)];
  const int c = w.weaponClass;
  return c != 5 && c != 6 && c != 8 && c != 10 && !(w.flags & 4);
}

// The arrival text of a side's air strike: its aircraft's type name before
// text 28779 when the side has an aircraft of a known type.
std::string AirStrikeText(int side) {
  std::string text = Battle().shell.text(28779);
  const int index = ExtraVehicleIndex[static_cast<size_t>(side)];
  const auto& vehicles = Sides[static_cast<size_t>(side)].vehicles;
  if (index < 0 || index >= static_cast<int>(vehicles.size())) return text;
  const int type = vehicles[static_cast<size_t>(index)].forceData.type;
  if (type < 0 || type >= static_cast<int>(VehicleTypes.size())) return text;
  return VehicleTypes[static_cast<size_t>(type)].name + " " + text;
}

void SupportArrives(Operation& op, int side, bool airStrike) {
  // The host passes on the news when the support belongs to the client's side. The message below
  // needs a team to hang on, so it is skipped when the player's side has none, but the planner is
  // told for either side.
  if (Battle().peer.isHost() && side == Battle().peer.clientSide())
    Battle().peer.sendAvailability(side, op.airStrikeReady[static_cast<size_t>(side)],
                                   op.artilleryReady[static_cast<size_t>(side)]);
  if (side == PlayerSide() && TeamCount(side) > 0) {
    const std::string text = airStrike ? AirStrikeText(side) : std::string(Battle().shell.text(28780));
    PostBattleMessage(&TeamAt(side, 0), text.c_str(), 1, airStrike ? 47 : 46);
  }
  if (airStrike)
    Battle().planner.noteAirStrike(side);
  else
    Battle().planner.noteBarrage(side);
}

// The quarter of n teams the status pass handles at this battle time.
void Quarter(int n, int& from, int& to) {
  // At time 0 all teams are handled at once, so the battle opens with complete spotting.
  if (BattleTime == 0) {
    from = 0;
    to = n;
    return;
  }
  // The quarter moves on every 10 time units, and the last one takes the rounding remainder. Ten
  // teams split into 0-1, 2-4, 5-6 and 7-9; at time 30 the quarter is 3 and covers teams 7 to 9.
  const int q = (BattleTime / 10) % 4;
  from = q * n / 4;
  to = q == 3 ? n : (q + 1) * n / 4;
}

void LowerEffectLevel(const MapEffect& e) {
  AddMapEffect(e.tile, e.subCell, e.spread, -1, e.extra, e.fire);
}

void DecayPass() {
  StatusPass.lastDecayTime = BattleTime;
  const int megatiles = std::min<int>(Map.megatileCount, static_cast<int>(Megatiles.size()));
  for (int side = 0; side < 2; ++side)
    for (int m = 0; m < megatiles; ++m) {
      Megatile& block = Megatiles[static_cast<size_t>(m)];
      // Threat refreshed since the last decay keeps three quarters, otherwise three sixteenths. A
      // refreshed 100 becomes 75, then 14, then 2 if nothing adds to it. Below 11 the fire
      // directions are dropped as well.
      int32_t value = block.threat[static_cast<size_t>(side)];
      if (value <= 0) {
        value = 0;
      } else if (block.refreshed[static_cast<size_t>(side)] == 1) {
        value = (value * 3) >> 2;
        block.refreshed[static_cast<size_t>(side)] = 0;
      } else {
        value = value * 3 / 16;
      }
      // The hook runs while the block still holds the old value.
      MegatileThreatChanged(m, value);
      block.threat[static_cast<size_t>(side)] = static_cast<int16_t>(value);
      if (value < 11) block.fireDirections[static_cast<size_t>(side)] = 0;
    }
  SimulationYieldPoint();
  // Slots freed in the middle stay in the count, which shrinks after the loop just past the free
  // slots at its end.
  const int slots = std::min<int>(MapEffectCount, static_cast<int>(MapEffectPool.size()));
  for (int i = 0; i < slots; ++i) {
    MapEffect& e = MapEffectPool[static_cast<size_t>(i)];
    if (e.strength == 0 || e.remaining % 100 != 0) continue;
    // Strength follows the time left, compared in sixteenths. With a total of 800 and a starting
    // strength of 8, the first pass compares 16 with 16 and drops to 7 as the time falls to 700.
    // The next compares 14 with 14 and drops to 6.
    if (e.total > 0 && e.initialStrength > 0 && e.remaining * 16 / e.total <= e.strength * 16 / e.initialStrength) {
      e.strength = static_cast<uint8_t>(e.strength - 1);
      LowerEffectLevel(e);
    }
    e.remaining -= 100;
    if (e.strength == 0 || e.remaining <= 0) {
      // Down to level 0 a step at a time (a level has at most 15 steps).
      for (int step = 0; step < 15 && e.tile >= 0 && e.tile < static_cast<int>(MapTiles.size()) &&
                         (MapTiles[static_cast<size_t>(e.tile)].effectLevel & 0x0F) != 0;
           ++step)
        LowerEffectLevel(e);
      // The tile's effect level has been brought down before the burning state is worked out
      // again. The slot is cleared last because its tile and fire flag are needed until then.
      if (e.fire & 1) UpdateMegatileBurning(e.tile);
      ClearMapEffect(i);
    }
  }
  while (MapEffectCount > 0 && MapEffectPool[static_cast<size_t>(MapEffectCount - 1)].strength == 0) --MapEffectCount;
  UpdateArmourStatus();
}

void RegularPass(Operation* operation) {
  for (int side = 0; side < 2; ++side) {
    int from = 0, to = 0;
    Quarter(TeamCount(side), from, to);
    for (int t = from; t < to; ++t) UpdateSpotting(t, side);
    SimulationYieldPoint();
  }
  // Alerts wait until the spotting of both sides is done, so neither side reacts to a half-updated
  // picture.
  for (int side = 0; side < 2; ++side) {
    int from = 0, to = 0;
    Quarter(TeamCount(side), from, to);
    for (int t = from; t < to; ++t) TeamAlertUpdate(&TeamAt(side, t));
  }
  // The pass at time 0 ends here, leaving cohesion and the status updates to later passes.
  if (BattleTime == 0) return;
  for (int side = 0; side < 2; ++side) {
    ComputeSideCohesion(side);
    const int n = TeamCount(side);
    // This position is kept between passes and is separate from the time-based quarter used for
    // spotting. With 10 teams, 2 are handled per pass and it wraps after five. With fewer than
    // four teams, one is handled per pass.
    int& teamPos = StatusPass.teamPosition[static_cast<size_t>(side)];
    for (int k = 0, count = std::max(n / 4, 1); k < count && teamPos < n; ++k, ++teamPos)
      TeamStatusUpdate(operation, &TeamAt(side, teamPos));
    if (teamPos >= n) teamPos = 0;
    SimulationYieldPoint();
    const int m = SoldierCount(side);
    int& soldierPos = StatusPass.soldierPosition[static_cast<size_t>(side)];
    for (int k = 0, count = std::max(m / 4, 1); k < count && soldierPos < m; ++k, ++soldierPos)
      SoldierStatusUpdate(operation, &Sides[static_cast<size_t>(side)].soldiers[static_cast<size_t>(soldierPos)]);
    if (soldierPos >= m) soldierPos = 0;
  }
  if (operation)
    for (auto& list : operation->fortifications)
      if (FortificationList* works = list.get()) works->CheckSpotted();
}

// The team order pass of one team; true when its step moved on.
void TeamOrderPass(Operation* operation, Team& team) {
  if (!TeamInAction(team)) return;
  int completed = 0;
  // Orders move from given to executing to current, and differing serial numbers show that one has
  // not come through yet. Fire the team has not reacted to, contact state 1 or an explicit request
  // also calls for the pass.
  const bool wanted = (team.stressFlags & kOrderPassWanted) != 0 ||
                      team.givenOrder.serial != team.executingOrder.serial ||
                      team.executingOrder.serial != team.currentOrder.serial ||
                      (team.firedOnDirections != 0 && !team.reactedToFire) || team.contactState == 1;
  if (wanted) {
    completed = ExecuteTeamOrder(operation, &team);
    team.stressFlags &= ~kOrderPassWanted;
    // Marks each man so that one who is waiting (action code 1) decides again when his slots next
    // run.
    uint8_t cursor = 0;
    while (Soldier* s = NextTeamSoldier(team, cursor)) s->ordersRefreshed = 1;
  }
  if (team.arrivalCount >= team.menCount || completed) {
    const OrderRecord& current = team.currentOrder;
    const OrderRecord& executing = team.executingOrder;
    // The step moves on when the current order is the one being executed, by serial or by the same
    // code and tile. Otherwise the arrivals belong to an older order and are just reset below.
    if (current.serial == executing.serial || (current.code == executing.code && current.tile == executing.tile)) {
      const int code = current.code;
      // Orders with a route go to the next waypoint until it is used up. After that the serial is
      // raised; where the two serials were equal they now differ, so the next pass executes the
      // order again.
      if ((code == 10 || code == 13 || code == 15) && team.routeIndex < team.routeLength)
        ++team.routeIndex;
      else
        ++team.executingOrder.serial;
      TeamChanged(&team);
    }
    team.arrivalCount = 0;
    team.lastStepTime = BattleTime;
  }
  team.moraleOrder = (team.stressFlags & kCommandLossMask) != 0 ? 1 : 0;
  SimulationYieldPoint();
}

void RunSoldierSlots(Operation* operation, Soldier& soldier, int timeStep) {
  const Team* team = TeamOf(soldier);
  // A vehicle crew's legs ride along: only its hands decide (turning mounts,
  // driving, firing). A gun team's men stand beside their gun and use both.
  const int first = team && IsVehicleCrew(*team) ? 1 : 0;
  for (int slot = first; slot < 2; ++slot) {
    ActionSlot& a = Slot(soldier, slot);
    // Treats the waiting action as finished, so any positive time step leads straight to a new
    // decision.
    if (a.code == 1 && soldier.ordersRefreshed) a.progress = a.duration;
    a.progress += timeStep;
    // Time beyond the end of an action is carried into the next one. With duration 10, progress 8
    // and step 5 the overrun is 3, so the new action starts at progress 2. If it lasts only 2
    // units, an overrun of 1 is left and the loop decides once more.
    int32_t overrun = a.progress - a.duration;
    // Checked on every round, because completing an action can take the man out of the fight.
    while (overrun > 0 && TakesPart(soldier)) {
      SimulationYieldPoint();
      // Ordinary fire already took effect when it was chosen, so completing it here would apply it
      // twice.
      if (!(a.code == 12 && OrdinaryWeapon(soldier))) CompleteSoldierAction(operation, &soldier, slot);
      a.progress = 0;
      DecideSoldierAction(&soldier, slot);
      a.progress = overrun - 1;
      if (a.code == 12 && OrdinaryWeapon(soldier)) CompleteSoldierAction(operation, &soldier, slot);
      // A duration of at least 1 makes the overrun shrink each round, which guarantees that the
      // loop ends.
      if (a.duration <= 0) a.duration = 1;
      SoldierActionChanged(soldier.index, soldier.side & 1, BattleTime, slot);
      overrun -= a.duration;
    }
  }
  // Cleared after both slots have run, so legs and hands both see the refresh.
  soldier.ordersRefreshed = 0;
  SimulationYieldPoint();
}

// The order code a task becomes, with the team's route for move orders.
void OrderFromTask(TeamTask* task, Team& team) {
  const int forced = TaskIsLive(task), flag = TaskFlag12(task);
  int sub = 5;
  int tile = TaskTarget(task, sub, team.destination.subCell);
  const int code = TaskOrderCode(task);
  Team* target = TaskTargetTeam(task);
  if (code == 10 || code == 13 || code == 15) {
    std::array<Waypoint, kRouteWaypoints> route{};
    // Slot 0 is kept for the team's own position, so at most kRouteWaypoints - 1 steps are used. A
    // step with sub-cell 255 takes over the team's present sub-cell.
    const int steps = std::clamp(Battle().planner.copyRoute(team.control, route.data()), 0, kRouteWaypoints - 1);
    route[0] = Waypoint{team.position.tile, team.position.subCell, 0};
    for (int i = 1; i <= steps; ++i)
      if (route[static_cast<size_t>(i)].subCell == 255) route[static_cast<size_t>(i)].subCell = team.position.subCell;
    team.route = route;
    team.routeLength = static_cast<int16_t>(steps);
    // The last waypoint replaces the task's own target, so the order and the route end at the same
    // cell.
    if (steps > 0) {
      tile = route[static_cast<size_t>(steps)].tile;
      sub = route[static_cast<size_t>(steps)].subCell;
    }
  } else {
    team.routeLength = 0;
  }
  if (target) {
    SetTeamOrder(&team, code, target->position.tile, target->position.subCell, target, forced, flag);
    return;
  }
  // A team already under code 11 or 4 that is given either one again keeps its destination instead
  // of taking the task's tile.
  if ((code == 11 || code == 4) && (team.givenOrder.code == 11 || team.givenOrder.code == 4)) {
    tile = team.destination.tile;
    sub = team.destination.subCell;
  }
  // Saved and put back so that the route length set above holds whatever SetTeamOrder does to it.
  const int16_t routeLength = team.routeLength;
  SetTeamOrder(&team, code, tile, sub, nullptr, forced, flag);
  team.routeLength = routeLength;
}

}  // namespace

// One call is either the setup pass or one batch of work. A batch steps the clock if a sweep is
// beginning, brings in support and delayed effects, then runs tasks, teams and soldiers. The end
// decision follows in both cases.
int BattleTick(Operation* operation, int16_t batch) {
  if (!operation) return 0;
  Operation& op = *operation;
  SimTiming.checkpoint = Battle().shell.counter();
  SimTiming.carried = 0;

  if (BattleSetupPass) {
    LastLongPassTime = LastStatusPassTime = 0;
    BatchStart = 0;
    BattleStatus = 1;
    ResetDecisionCounter();
    EndCountdownArmed = 0;
    OfferEndTime(TimeLimitOn(op) ? TimeLimit(op) : 0);
    ClearDelayedBlasts();
    ClearDelayedRings();
  } else {
    // The first batch at time 0 applies breakdowns and runs one status pass before the clock
    // moves. A call with batch 0 leaves this pending.
    if (BattleTime == 0 && batch != 0) {
      if (PreBattle) {
        ApplyBattleStartBreakdowns(operation);
        BattleStatusPass(operation);
      }
      PreBattle = 0;
    }
    // The clock moves only when a new sweep over the soldiers begins, so each man gets one time
    // step per clock step. With 300 soldiers and a batch of 100, it moves on every third call.
    if (BatchStart == 0 && BattleTimeStep != 0) {
      BattleTime += BattleTimeStep;
      Battle().peer.clockStep();
      if (BattleTime >= LastStatusPassTime + 10) {
        BattleStatus = static_cast<uint8_t>(BattleStatusPass(operation));
        LastStatusPassTime = BattleTime;
      }
      if (BattleTime > LastLongPassTime + 100) {
        RunLongPassPlanner();
        // The planner pass may have set another end code, which then overrides the status pass
        // result.
        if (op.endCode != 1) BattleStatus = op.endCode;
        LastLongPassTime = BattleTime;
      }
      if (SideLost(operation) && BattleStatus == 1) {
        if (EndOnLocations(op)) {
          // Without the warning setting the battle ends at once. With it, the first detection sets
          // an end 1200 units ahead, capped by the time limit: at 5000 with a limit of 6000 it is
          // 6000, not 6200. Later steps leave that time alone.
          if (CountdownOnLocations(op) != 1) {
            EndCountdownArmed = 1;
            OfferEndTime(BattleTime);
          } else if (!EndCountdownArmed) {
            int32_t end = BattleTime + 1200;
            if (TimeLimitOn(op) && end >= TimeLimit(op)) end = TimeLimit(op);
            EndCountdownArmed = 1;
            OfferEndTime(end);
          }
        }
      } else {
        // The countdown is dropped as soon as neither side counts as having lost, and the end time
        // then goes back to the time limit or to none.
        EndCountdownArmed = 0;
      }
      if (!EndCountdownArmed) {
        if (TimeLimitOn(op))
          OfferEndTime(TimeLimit(op));
        else if (!(EndOnLocations(op) && EndTime == BattleTime))
          OfferEndTime(0);
      }
    }
    for (int s = 0; s < 2; ++s) {
      const auto side = static_cast<size_t>(s);
      // A time of 0 means nothing is on its way. Clearing it on arrival makes the support arrive
      // once per request.
      if (op.airStrikeTime[side] != 0 && !op.airStrikeReady[side] && BattleTime >= op.airStrikeTime[side]) {
        op.airStrikeReady[side] = 1;
        op.airStrikeTime[side] = 0;
        SupportArrives(op, s, true);
      }
      if (op.artilleryTime[side] != 0 && !op.artilleryReady[side] && BattleTime >= op.artilleryTime[side]) {
        op.artilleryReady[side] = 1;
        op.artilleryTime[side] = 0;
        SupportArrives(op, s, false);
      }
      // At least 95 units must have passed, and with a step of 5 that means a salvo every 100. In
      // mode 4 each salvo pushes the end of the lesson to 50 units after it.
      if (op.artilleryTarget[side] != -1 && BattleTime > op.artilleryLastFire[side] + 95) {
        FireBarrageSalvo(operation, s);
        op.artilleryLastFire[side] = BattleTime;
        if (GameMode() == 4) op.bootCampTimer = BattleTime + 50;
      }
    }
    RunDueDelayedBlasts(BattleTime);
    RunDueDamage();
    RunDueSounds();
    if (GameMode() == 4 && op.bootCampTimer != 0 && BattleTime >= op.bootCampTimer) {
      Battle().view.finishLesson();
      op.bootCampTimer = 0;
    }
    ApplyNewTeamTasks(operation, BattleTimeStep, batch);
  }

  // The end decision.
  op.endCode = BattleStatus;
  int unwilling = 0;
  // The endings are tried in order of priority: agreement gives 6, the end time 7 or 8, morale 9
  // to 11. If none applies, the status result stands.
  if (op.agreeToEnd[0] == 1 && op.agreeToEnd[1] == 1 && AgreedToEnd(operation, unwilling)) {
    op.endCode = 6;
  } else if (EndTime != 0 && BattleTime >= EndTime) {
    // An end reached through locations gives 8, but once the time limit itself has been reached
    // the code is 7.
    const bool byLocations = SideLost(operation) && EndOnLocations(op) &&
                             (!TimeLimitOn(op) || BattleTime < TimeLimit(op));
    op.endCode = byLocations ? 8 : 7;
  } else if (EndOnForceMorale()) {
    // Both sides below their ordinary limits end it together. A single side ends it only by
    // falling below its critical limit, with 9 for side 0 and 10 for side 1.
    if (SideCohesion[0] < ForceMoraleLimit(op, 0, 0) && SideCohesion[1] < ForceMoraleLimit(op, 1, 0))
      op.endCode = 11;
    else if (SideCohesion[0] < ForceMoraleLimit(op, 0, 1))
      op.endCode = 9;
    else if (SideCohesion[1] < ForceMoraleLimit(op, 1, 1))
      op.endCode = 10;
  }
  return static_cast<int>(CountSimulationSlice());
}

// The limits lie in pairs, ordinary then critical, so side 1's critical limit is at index 3. The
// reference lets a caller change the stored value.
int32_t& ForceMoraleLimit(Operation& operation, int side, int critical) {
  return operation.moraleLimits[static_cast<size_t>((side & 1) * 2 + (critical ? 1 : 0))];
}

void ApplyNewTeamTasks(Operation* operation, int timeStep, int16_t batch) {
  int handled = 0;
  while (handled < batch) {
    TeamTask* task = TakeNextFlaggedTask();
    if (!task) break;
    Team* team = LinkTaskToTeam(task);
    if (!team) {
      ++handled;
      continue;
    }
    // A team without a control takes the task's owner. If it is no longer in action, that control
    // is removed instead, and the task does not count against the batch.
    if (!team->control) {
      if (!TeamInAction(*team)) {
        Battle().planner.removeControl(task->owner);
        continue;
      }
      team->control = task->owner;
    }
    OrderFromTask(task, *team);
    SimulationYieldPoint();
    ++handled;
  }
  AdvanceTeamsAndSoldiers(operation, timeStep, batch);
  // Teams and soldiers share this start index. It runs to the larger soldier count of the two
  // sides, and returning to 0 lets the clock step again.
  if (BatchStart + batch < LargerSoldierCount())
    BatchStart = static_cast<int16_t>(BatchStart + batch);
  else
    BatchStart = 0;
}

// All team orders in the window run before any soldier, so men in the same window act on fresh
// orders.
void AdvanceTeamsAndSoldiers(Operation* operation, int timeStep, int16_t batch) {
  for (int side = 0; side < 2; ++side)
    for (int t = BatchStart; t < TeamCount(side) && t < BatchStart + batch; ++t) TeamOrderPass(operation, TeamAt(side, t));
  for (int side = 0; side < 2; ++side)
    for (int i = BatchStart; i < SoldierCount(side) && i < BatchStart + batch; ++i) {
      Soldier& soldier = Sides[static_cast<size_t>(side)].soldiers[static_cast<size_t>(i)];
      if (TakesPart(soldier)) RunSoldierSlots(operation, soldier, timeStep);
    }
}

int BattleStatusPass(Operation* operation) {
  int result = 1;
  // Setup clears what an earlier battle left behind: contacts, cohesion, positions, map effects
  // and terrain changes. The effect pool only grows here, so existing storage is kept.
  if (BattleSetupPass) {
    for (int side = 0; side < 2; ++side) {
      FirstContact[static_cast<size_t>(side)] = 0;
      ComputeSideCohesion(side);
      StatusPass.teamPosition[static_cast<size_t>(side)] = 0;
      StatusPass.soldierPosition[static_cast<size_t>(side)] = 0;
    }
    ResetMoraleMessageTimes();
    AllocateSpotting();
    UpdateArmourStatus();
    MapEffectCount = 0;
    if (MapEffectPool.size() < static_cast<size_t>(kMapEffectSlots)) MapEffectPool.resize(kMapEffectSlots);
    for (int i = 0; i < kMapEffectSlots; ++i) ClearMapEffect(i);
    TerrainChanges.assign(kTerrainChangeRoom, TerrainChange{});
    TerrainChangeCount = 0;
    StatusPass.lastDecayTime = 0;
  } else if (BattleTimeStep == 0) {
    // With the clock stopped nothing is updated, and the operation's end code stays as it was.
    return 1;
  } else if (BattleTime - StatusPass.lastDecayTime < 50) {
    // A decay pass takes the place of a regular one. With passes every 10 units it falls at 50,
    // 100 and 150, so a different spotting quarter misses its turn each time.
    RegularPass(operation);
  } else {
    DecayPass();
  }
  SimulationYieldPoint();
  // A side with no team in action ends the battle, with 2 for side 0 and 3 for side 1. If neither
  // side has one, the later check leaves 3. Mode 4 goes on without this test.
  if (GameMode() != 4)
    for (int side = 0; side < 2; ++side) {
      bool any = false;
      for (int t = 0; t < TeamCount(side) && !any; ++t) any = TeamInAction(TeamAt(side, t));
      if (!any) result = side == 0 ? 2 : 3;
    }
  if (operation) operation->endCode = static_cast<uint8_t>(result);
  return result;
}

void FireBarrageSalvo(Operation* operation, int side) {
  if (!operation || side < 0 || side > 1) return;
  Operation& op = *operation;
  const auto s = static_cast<size_t>(side);
  if (op.artilleryTarget[s] == -1) return;
  // At most 4 rounds go per salvo, so 10 rounds are fired as 4, 4 and 2.
  const int shells = std::clamp<int32_t>(op.artilleryRounds[s], 0, 4);
  const int target = op.artilleryTarget[s];
  int column = Map.columns > 0 ? target % Map.columns : 0;
  int row = Map.columns > 0 ? target / Map.columns : 0;
  // The whole salvo is shifted by up to 3 tiles each way, then each shell drifts up to 1 more from
  // the one before. The fourth can land 7 tiles off in either direction.
  column += Battle().shell.random() % 7 - 3;
  row += Battle().shell.random() % 7 - 3;
  WeaponInstance* artillery = WeaponPool.size() > 2 ? &WeaponPool[2] : nullptr;
  for (int k = 0; k < shells; ++k) {
    column += Battle().shell.random() % 3 - 1;
    row += Battle().shell.random() % 3 - 1;
    const int sub = Battle().shell.random() % 16;
    // A shell that falls off the map has no effect but is still taken from the rounds below.
    if (column < 0 || row < 0 || column >= Map.columns || row >= Map.rows || !artillery) continue;
    const int tile = row * Map.columns + column;
    // Keeps the remainder below from dividing by zero while the clock is stopped. With a step of
    // 5, the third shell is due 10 to 14 units from now.
    const int step = std::max(BattleTimeStep, 1);
    const int32_t due = BattleTime + Battle().shell.random() % step + 5 * k;
    int hits = 0;
    Explode(artillery, 1000, 1, 8, tile, sub, 2, nullptr, hits, due, 0);
    const int type = artillery->weaponType;
    const int radius = type >= 0 && type < static_cast<int>(WeaponTypes.size())
                           ? WeaponEffectRadius(WeaponTypes[static_cast<size_t>(type)], 1)
                           : 0;
    AddMegatileThreat(tile, static_cast<int16_t>(radius), 1, 8, 0, 0);
    AddMegatileThreat(tile, static_cast<int16_t>(radius), 1, 8, 0, 1);
  }
  op.artilleryRounds[s] -= shells;
  // Clearing the target stops further salvos, and clearing the ready flag lets a later arrival set
  // it again.
  if (op.artilleryRounds[s] <= 0) {
    op.artilleryTarget[s] = -1;
    op.artilleryReady[s] = 0;
  }
}

void ApplyBattleStartBreakdowns(Operation* operation) {
  if (!operation) return;
  Operation& op = *operation;
  const bool cold = op.condition == 3 && (op.battleCondition == 3 || op.battleCondition == 4);
  for (int side = 0; side < 2; ++side) {
    int weatherMessages = 0, maintenanceMessages = 0;
    for (int t = 0; t < TeamCount(side); ++t) {
      Team& team = TeamAt(side, t);
      Vehicle* vehicle = VehicleOf(team);
      if (team.state != 0 || !IsVehicleCrew(team) || !vehicle) continue;
      const auto& types = TeamTypes[static_cast<size_t>(side)];
      const int typeIndex = team.forceData.teamType;
      const bool winterReady = typeIndex >= 0 && typeIndex < static_cast<int>(types.size()) &&
                               types[static_cast<size_t>(typeIndex)].regularFlag != 0;
      // Without winter readiness a vehicle of side 1 is immobilised in one case out of two. Side 0
      // needs a second draw as well, which makes it one in six.
      if (cold && !winterReady && Battle().shell.random() % 2 == 0 &&
          (side == 1 || Battle().shell.random() % 3 == 0)) {
        vehicle->damage |= kDamageImmobilised;
        // The first message of its kind for each side carries a real code and later ones -1.
        // Weather and maintenance count separately.
        PostBattleMessage(&team, Battle().shell.text(28782), 1, weatherMessages++ == 0 ? 42 : -1);
      }
      const int readiness = op.vehicleReadiness[static_cast<size_t>(side)];
      // Readiness 1 means a 3 in 10 chance, 0 or less 6 in 10, and anything higher none. This is
      // drawn even for a vehicle the cold has already stopped.
      if (readiness <= 1 && Battle().shell.random() % 10 < (readiness == 1 ? 3 : 6)) {
        vehicle->damage |= kDamageImmobilised;
        PostBattleMessage(&team, Battle().shell.text(28781), 1, maintenanceMessages++ == 0 ? 45 : -1);
      }
    }
  }
  if (op.fortificationSource != 255)
    for (int side = 0; side < 2; ++side) {
      auto works = std::make_unique<FortificationList>(side);
      works->Build();
      // The list is built before it is handed over, and from then on the operation owns it.
      op.fortifications[static_cast<size_t>(side)].reset(std::move(works));
    }
}

}  // namespace hf4
