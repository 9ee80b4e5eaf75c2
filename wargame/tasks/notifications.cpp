// What the combat layer tells the task layer: hits, fire between teams and at
// tiles, moves, changed map tiles and a restart of planning; each updates the
// grid's per-direction knowledge and ends the tasks the new situation makes
// pointless. Also the layer's battle start and the cell-load helpers.
#include <algorithm>
#include <cstdlib>

#include "wargame/tasks/commander.h"
#include "wargame/tasks/grid_cells.h"
#include "wargame/tasks/routes.h"
#include "wargame/tasks/task_layer.h"
#include "wargame/tasks/task_neighbours.h"
#include "wargame/tasks/team_control.h"
#include "wargame/tasks/team_tasks.h"
#include "wargame/tasks/zones.h"

namespace hf4 {
namespace {

constexpr uint32_t kControlReplan = 1u << 15;
// Tile shots by a team that has this bit do not add to its volley count.
constexpr uint32_t kSightNoCount = 1u << 23;
// The occupant code is two bits wide, bits 5 and 6 of stateWord, so it holds 0..3.
constexpr int kOccupantShift = 5;
constexpr uint32_t kOccupantMask = 3u << kOccupantShift;

// Classes 14..17 fall outside both ranges. Every class that ArmourClass accepts is accepted here
// too.
bool GunOrVehicleClass(int c) { return (c >= 8 && c <= 13) || (c >= 18 && c <= 20); }
bool ArmourClass(int c) { return (c >= 11 && c <= 13) || c == 19; }
bool HasCell(const TeamControl* r) { return r && r->position && r->position->HasCell(); }
bool MoveKind(const TeamTask* t, int kind) { return t && t->kind == kind; }


void SetOccupantCode(const GridPos& cell) {
  if (GridCell* c = CellAt(cell))
    c->stateWord = (c->stateWord & ~kOccupantMask) | static_cast<uint32_t>(CellOccupantSide(cell) % 4) << kOccupantShift;
}

// Re-paces a team whose move task is a movement step: true when the pace
// chosen now differs from the step's.
bool Repace(TeamControl& q) {
  // The caller must have checked that a move task exists, since it is read below without a test. A
  // move order supplies the starting stance and mode; otherwise both start at 3. The turn is
  // stamped even when the pace turns out the same.
  int stance = 3, mode = 3;
  if (MoveKind(q.task.get(), kTaskMoveOrder)) {
    stance = q.task->stance;
    mode = q.task->moveMode;
  }
  q.lastAssessedTurn = PlannerTurn();
  ChooseMovePace(&q, q.task ? q.task->arrivalKind : 0, stance, mode);
  return stance != q.moveTask->stance || mode != q.moveTask->moveMode;
}

// Re-paces every movement-stepping battle team of `side` within one cell of
// `at`; when `mayEnd`, ends the step of one that should stay put in `at`'s
// cell or whose pace changed.
void RepaceNear(int side, const GridPos& at, bool mayEnd) {
  for (TeamControl* q = FirstTeamControl(); q; q = q->nextAll) {
    if (!q->commandsTeam || q->side != side || !HasCell(q) || !MoveKind(q->moveTask.get(), kTaskMoveStep)) continue;
    if (q->position->CellDistance(at) > 1) continue;
    const bool changed = Repace(*q);
    // With `mayEnd` false the team is still re-paced and stamped, but its step goes on.
    if (mayEnd && ((q->position->SameCell(at) && ShouldStayPut(q)) || changed)) TeamControl_EndMoveTask(q, 4);
  }
}

void FinishPlan(TeamControl& t, int code) {
  if (!t.task) return;
  // The outcome is handled while the record still owns the task; only then is ownership released
  // to FreeTeamTask.
  FinishTeamTask(t.task.get(), code);
  FreeTeamTask(t.task.release());
}

bool SeenAndIdentified(const TeamControl& r) {
  return (r.sightFlags & (kSightSeen | kSightIdentified)) == (kSightSeen | kSightIdentified);
}

// Where a record is going: a move order's or computer plan's target, else
// its movement step's target, else where it stands.
const GridPos* Destination(const TeamControl& r) {
  const TeamTask* t = r.task.get();
  // The result points into the record's own task or position, so it must not be kept once those
  // change, and it can be null.
  if ((MoveKind(t, kTaskMoveOrder) || MoveKind(t, kTaskComputerPlan)) && t->target) return t->target.get();
  const TeamTask* m = r.moveTask.get();
  if (MoveKind(m, kTaskMoveStep) && m->target) return m->target.get();
  return r.position.get();
}

void AddLoad(const GridPos& cell, int load) {
  GridCell* c = CellAt(cell);
  if (!c) return;
  // The sum is cut to 8 bits before it goes back into stateWord: 250 + 10 is stored as 4.
  const uint32_t sum = (((c->stateWord & kCellLoadMask) >> kCellLoadShift) + static_cast<uint32_t>(load)) & 0xFFu;
  c->stateWord = (c->stateWord & ~kCellLoadMask) | sum << kCellLoadShift;
}

}  // namespace

void TeamHit(TeamControl* team) {
  if (!team) return;
  // The side is used as an index, so any value but 0 and 1 is kept out.
  if (team->side == 0 || team->side == 1) Planner.sideStamp[team->side] = PlannerTurn();
  if (team->playerSide == 1 && !GunOrVehicleClass(team->teamClass) && team->team &&
      !(team->state & (kControlReplan | kControlFixed)))
    team->state |= kControlReplan;
  if (HasCell(team)) {
    // Looks for enemy attacks aimed at the hit team's cell, whether they were made against a team
    // or a position.
    for (TeamControl* e = FirstTeamControl(); e; e = e->nextAll) {
      const TeamTask* m = e->moveTask.get();
      if (!e->commandsTeam || e->side == team->side || !m || (m->kind != kTaskAttackTeam && m->kind != kTaskAttackPosition))
        continue;
      if (!m->aimPos || !m->aimPos->SameCell(*team->position)) continue;
      // Only attacks under a computer plan, a defence or no task at all are ended; one that serves
      // a fire order goes on.
      if (e->task && e->task->kind != kTaskComputerPlan && e->task->kind != kTaskDefend) continue;
      TeamControl_EndMoveTask(e, 2);
    }
  }
  team->sightFlags = TeamCanLaySmoke(team) ? team->sightFlags | kSightFireSupport : team->sightFlags & ~kSightFireSupport;
}

void TeamFiredAtTeam(TeamControl* shooter, TeamControl* target) {
  if (!shooter || !target) return;
  TeamControl& s = *shooter;
  TeamControl& t = *target;
  const int16_t turn = PlannerTurn();
  t.lastAssessedTurn = turn;
  if (HasCell(&t))
    for (TeamControl* q = FirstTeamControl(); q; q = q->nextAll)
      if (q->commandsTeam && q->side == t.side && HasCell(q) && q->position->SameCell(*t.position))
        q->lastAssessedTurn = turn;
  if (HasCell(&t) && HasCell(&s)) {
    // Both cells learn from the shot: the target's cell in the direction of the shooter, the
    // shooter's cell under Behind(d). A stored reach only grows, so with 40 stored a shot at 55
    // writes 55, and a later one at 30 changes nothing. Distances above 255 count as 255.
    const int w = std::min(WeightedCellDistance(*t.position, *s.position), 255);
    const int d = t.position->DirectionTo(*s.position);
    if (d >= 0 && d < 8) {
      if (GridCell_GetReach(*t.position, d) < w) GridCell_SetReach(*t.position, d, w);
      const int back = Behind(d);
      if (GridCell_GetReach(*s.position, back) < w) GridCell_SetReach(*s.position, back, w);
      GridCell_SetAlert(s.side, *s.position, back, 3);
    }
  }
  if (MoveKind(s.moveTask.get(), kTaskAttackTeam) && s.moveTask->VolleyCount() < 50)
    s.moveTask->SetVolleyCount(static_cast<uint8_t>(s.moveTask->VolleyCount() + 1));
  const bool sees = TeamSeesTeam(&s, &t);
  // A target with control mode 0 drops its step and its computer plan when the shooter was not yet
  // both seen and identified. The tests further down read moveTask afresh, because this branch may
  // already have ended it.
  if (!SeenAndIdentified(s) && sees && t.controlMode == 0) {
    if (MoveKind(t.moveTask.get(), kTaskMoveStep)) TeamControl_EndMoveTask(&t, 4);
    if (MoveKind(t.task.get(), kTaskComputerPlan)) FinishPlan(t, 4);
  }
  if (!(t.sightFlags & kSightSeen) && sees) {
    UpdateSightings();
    threatMapDirty = 1;
  }
  // The target's neighbours on its own side are re-paced as well, but steps are ended only if the
  // target itself has control mode 0.
  if (MoveKind(t.moveTask.get(), kTaskMoveStep) && HasCell(&t)) RepaceNear(t.side, *t.position, t.controlMode == 0);
  if (MoveKind(t.moveTask.get(), kTaskWait)) TeamControl_EndMoveTask(&t, 4);
  if (MoveKind(s.moveTask.get(), kTaskWait)) TeamControl_EndMoveTask(&s, 7);
  // Frees an armoured target to answer the shooter: its present attack ends unless it is already
  // aimed at a team of an armour-threatening class. An attack with no target team ends too.
  if (ArmourClass(t.teamClass) && IsArmourThreatClass(s.teamClass) && TeamMayRetarget(&t) &&
      MoveKind(t.moveTask.get(), kTaskAttackTeam)) {
    const TeamControl* aimed = t.moveTask->targetTeam;
    if (!aimed || !IsArmourThreatClass(aimed->teamClass)) TeamControl_EndMoveTask(&t, 4);
  }
}

void TeamFiredAtTile(TeamControl* team, int tileIndex) {
  if (!team) return;
  if (!SeenAndIdentified(*team)) {
    // One enemy team that passes the sight test is enough to reveal the shooter, so the search
    // stops there.
    for (const TeamControl* e = FirstTeamControl(); e; e = e->nextAll)
      if (e->commandsTeam && e->side != team->side && TeamSeesTeam(team, e)) {
        TeamControl_Reveal(team);
        break;
      }
  }
  GridPos p;
  p.SetTileIndex(tileIndex, 5);
  if (!p.HasCell()) return;
  // Only the side opposite the shooter is re-paced, and its steps may be ended only if that is the
  // side the AI commander plays.
  RepaceNear(team->side ^ 1, p, (team->side ^ 1) == AICommander_GetSide());
  TeamTask* m = team->moveTask.get();
  if ((team->sightFlags & kSightNoCount) || !MoveKind(m, kTaskAttackPosition)) return;
  m->SetVolleyCount(static_cast<uint8_t>(m->VolleyCount() + 1));
  const int16_t turn = PlannerTurn();
  for (TeamControl* e = FirstTeamControl(); e; e = e->nextAll)
    if (e->commandsTeam && e->side != team->side && HasCell(e) && e->position->SameCell(p)) e->lastAssessedTurn = turn;
  // Fire at an unseen group is given up once the count reaches 3: with 2 volleys counted, this
  // shot makes it 3, the groups are dissolved and the attack ends with code 0.
  if ((m->flags & kTaskUnseenGroup) && m->VolleyCount() >= 3) {
    DissolveGroupsAwayFrom(p);
    TeamControl_EndMoveTask(team, 0);
  }
}

void TeamControl_MoveTo(TeamControl* team, int tileIndex, int subCell) {
  if (!team) return;
  GridPos n;
  n.SetTileIndex(tileIndex, subCell);
  // A tile that yields no cell is turned down before anything is changed, so the team keeps its
  // old position.
  if (!n.HasCell()) return;
  if (!team->position) team->position = std::make_unique<GridPos>();
  GridPos& old = *team->position;
  if (GunOrVehicleClass(team->teamClass) && team->team) {
    // `near` can refer to the team's live position, so this pass has to run before the new
    // position is assigned.
    const GridPos& near = old.HasCell() ? old : n;
    for (TeamControl* f = FirstTeamControl(); f; f = f->nextAll) {
      if (f == team || !f->commandsTeam || f->side != team->side || f->controlMode != 0 || (f->state & kControlFixed))
        continue;
      if (!HasCell(f) || f->position->CellDistance(near) > 1 || !f->moveTask || f->moveTask->kind == kTaskMoveStep)
        continue;
      // Nearby friends busy with something other than a movement step are released only if their
      // firepower against the moving team's type of target comes out as 0.
      if (f->team && BattleDataOps().teamFirepowerAgainst(f->team, team->team, 40) == 0) TeamControl_EndMoveTask(f, 2);
    }
  }
  if (n.column == old.column && n.row == old.row && n.subPosition == old.subPosition) team->blockedCells.reset();
  const bool newCell = !old.SameCell(n) || !old.HasCell();
  // `old` refers to the live position, so a copy is needed to find the cell left behind after
  // Assign overwrites it.
  GridPos previous(old);
  old.Assign(&n);
  // The occupant codes follow the move: the old cell's only when both sides stood there.
  if (GridCell* c = CellAt(previous); c && ((c->stateWord & kOccupantMask) >> kOccupantShift) == 2)
    SetOccupantCode(previous);
  SetOccupantCode(n);
  // A move within the same cell stops here, keeping the route request, the task's progress and the
  // sightings as they are. A first placement counts as a new cell.
  if (!newCell) return;
  if (team->task) {
    FreeTeamRouteRequest(team);
    // The task starts again from stage 0 because its route and candidates were worked out from the
    // former cell. The cursor is cleared together with the candidates.
    team->task->stage = 0;
    team->task->candidates.reset();
    team->task->candidateCursor = nullptr;
  }
  UpdateSightings();
  threatMapDirty = 1;
}

void SetCellTileFlagMark(int column, int row, bool on) {
  GridCell* c = CellAt(column, row);
  if (!c) return;
  // The lower 28 bits of threatWord are cleared whether the mark is set or removed; the top four
  // stay.
  c->threatWord &= 0xF0000000u;
  c->flagWord = on ? c->flagWord | kCellThreatSuppressed : c->flagWord & ~kCellThreatSuppressed;
}

void EndWaitsAndPlans() {
  UpdateSightings();
  Planner.taskPassFlag = 1;
  for (TeamControl* t = FirstTeamControl(); t; t = t->nextAll) {
    if (!t->commandsTeam) continue;
    if (MoveKind(t->moveTask.get(), kTaskWait)) TeamControl_EndMoveTask(t, 8);
    const TeamTask* plan = t->task.get();
    // A computer plan whose target is the cell the team already stands in is kept. The others are
    // finished and freed, so `plan` must not be used after FinishPlan.
    if (MoveKind(plan, kTaskComputerPlan) && plan->target && t->position && !plan->target->SameCell(*t->position)) {
      FinishPlan(*t, 8);
      TeamControl_EndMoveTask(t, 8);
    }
  }
}

void MarkFriendlyCellLoads(TeamControl* team) {
  // The old loads are wiped before the null check, so a call without a team leaves all loads at
  // zero.
  for (GridCell& c : GridCells) c.stateWord &= ~kCellLoadMask;
  if (!team) return;
  for (const TeamControl* f = FirstTeamControl(); f; f = f->nextAll) {
    if (f == team || !f->commandsTeam || f->side != team->side || !f->position) continue;
    const GridPos& here = *f->position;
    AddLoad(here, f->cellLoad);
    const TeamTask* t = f->task.get();
    // Each friend is counted where it stands, at its goal and at its step's target, but once per
    // cell. A load of 4 standing in A, ordered to B and stepping to C, adds 4 to each; if the step
    // also leads to B, B still gets only 4.
    const GridPos* goal = (MoveKind(t, kTaskMoveOrder) || MoveKind(t, kTaskComputerPlan)) ? t->target.get() : nullptr;
    if (goal && !goal->SameCell(here)) AddLoad(*goal, f->cellLoad);
    const TeamTask* m = f->moveTask.get();
    if (MoveKind(m, kTaskMoveStep) && m->target && !m->target->SameCell(here) && !(goal && m->target->SameCell(*goal)))
      AddLoad(*m->target, f->cellLoad);
  }
}

int LoadInCell(int side, const GridPos& cell, const TeamControl* exclude) {
  int sum = 0;
  for (const TeamControl* f = FirstTeamControl(); f; f = f->nextAll) {
    if (f == exclude || !f->commandsTeam || f->side != side) continue;
    // Unlike MarkFriendlyCellLoads, this counts a team in one place only: six men standing in A
    // with a move order to B add 6 to B and nothing to A. The grid is not touched.
    const GridPos* at = Destination(*f);
    if (at && at->HasCell() && at->SameCell(cell)) sum += TeamControl_GetMenCount(f);
  }
  return sum;
}

void StartBattleAI() {
  TheCommander().StartBattle();
  PlaceTeamsAndObjectives();
  // The occupant codes are taken from positions, so this follows the placing of the teams.
  for (const TeamControl* r = FirstTeamControl(); r; r = r->nextAll)
    if (HasCell(r)) SetOccupantCode(*r->position);
  SetRemovalFlagOnAll(false);
  threatMapDirty = 1;
  BuildThreatMap();
  // Marked stale again straight after the build, so the map just made is not taken as up to date
  // later on.
  threatMapDirty = 1;
  PruneSightingGroups();
}

}  // namespace hf4
