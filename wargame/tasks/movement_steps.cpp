// Movement steps along a route: a move order becomes a route search, the
// found route a chain of movement steps (one per route node) with their pace,
// cumulative time budgets and facings; a blocked chain is re-planned onto its
// old tail; a computer team asks for smoke before it crosses a threatened
// cell; friendly fire lanes are kept clear of the steps.
#include <algorithm>
#include <cstdint>
#include <memory>

#include "wargame/tasks/grid_cells.h"
#include "wargame/tasks/order_services.h"
#include "wargame/tasks/routes.h"
#include "wargame/tasks/task_layer.h"
#include "wargame/tasks/task_neighbours.h"
#include "wargame/tasks/team_control.h"
#include "wargame/tasks/team_tasks.h"

namespace hf4 {
namespace {

constexpr int kStepTime = 8;
constexpr int kNoMoveText = 32007;
constexpr int kJoiningText = 32008;
// The allowed cells of a move order's search: the whole grid.
constexpr int kRouteWindowRadius = -1;
// Bits 1-4 of a cell's state word: its smoke level; the masked word value 4 is level 2.
constexpr uint32_t kSmokeMask = 0x1Eu;
constexpr uint32_t kSmokeLimit = 4;
constexpr int kSmokeRole = 7;
constexpr int kSupportRange = 20;

void Post(const TeamControl* team, uint32_t text, int level) {
  if (team->playerSide == 1) PostTeamControlMessage(ShellOps().resString(text), team, level);
}


void AddCell(CellBitset& bits, const GridPos& p) {
  if (!p.HasCell()) return;
  const int k = p.row * GridColumns + p.column;
  if (static_cast<size_t>(k / 8) < bits.size()) bits[static_cast<size_t>(k / 8)] |= static_cast<uint8_t>(1u << (k % 8));
}

// The presence and range (in 24ths) of the team's weapon of a role, from the
// 96-bit role field of sightFlags, roleWord2 and roleWord3.
bool RoleBit(const TeamControl& r, int bit) {
  const uint32_t word = bit < 32 ? r.sightFlags : bit < 64 ? r.roleWord2 : r.roleWord3;
  return (word >> (bit % 32)) & 1u;
}
int RoleRange(const TeamControl& r, int role) {
  if (!RoleBit(r, 8 * role + 7)) return -1;
  int range = 0;
  for (int i = 0; i < 7; ++i) range |= RoleBit(r, 8 * role + 8 + i) << i;
  return range;
}

bool SmokeAllows(const GridPos& p) {
  const GridCell* cell = CellAt(p);
  return cell && (cell->stateWord & kSmokeMask) <= kSmokeLimit;
}

// A smoke task of the team at the point, as a computer team lays it.
TeamTask* SmokeTask(TeamControl* team, const GridPos& point) {
  TeamTask* task = NewAttackPositionTask(team, point, 1);
  if (!task) return nullptr;
  task->timeLimit = static_cast<int16_t>(team->playerSide == 1 ? 20 : 3);
  if (team->controlMode == 1) task->automatic = 0;
  return task;
}

// The chain's steps from `first` on get their owner, cumulative time budgets
// and facings; the walk started at `from`.
void FinishChain(TeamControl* team, TeamTask* first, GridPos from) {
  int total = 0;
  for (TeamTask* s = first; s; s = s->next.get()) {
    s->owner = team;
    s->ownerId = team->id;
    const int time = kStepTime * std::max(1, WeightedCellDistance(from, *s->target));
    total += s->moveMode == 2 ? 2 * time : time;
    s->timeLimit = static_cast<int16_t>(std::min(total, 32767));
    s->facing = static_cast<uint8_t>(from.DirectionTo(*s->target));
    from = *s->target;
  }
}

bool ClaimsOrderTarget(const TeamTask* order, const GridPos& p) {
  return order && (order->flags & kTaskFromMoveOrder) && order->target && p.column == order->target->column &&
         p.row == order->target->row && p.subPosition == order->target->subPosition &&
         p.subCell == order->target->subCell;
}
bool DenseCell(const GridPos& p) {
  const GridCell* cell = CellAt(p);
  return cell && cell->denseCover;
}

// A step of a chain being built on the snapshot copy, appended behind `tail`.
TeamTask* AppendStep(TeamControl* copy, const TeamTask* order, const GridPos& p, int direction, int stance, int mode,
                     int report, std::unique_ptr<TeamTask>& head, TeamTask*& tail) {
  TeamTask* step = NewMovementStep(copy, p, direction, stance, mode, report);
  if (!step) return nullptr;
  if (ClaimsOrderTarget(order, p) || DenseCell(p)) step->flags |= kTaskFromMoveOrder;
  if (tail) {
    step->flags &= ~kTaskHandOver;
    tail->next.reset(step);
  } else {
    head.reset(step);
  }
  tail = step;
  TeamControl_StepToTask(copy, step);
  return step;
}

// A walk that could not make its step: the partial chain and the copy go.
TeamTask* AbandonWalk(TeamControl* copy, std::unique_ptr<TeamTask>& head) {
  FreeTeamTask(head.release());
  FreeTeamControlCopy(copy);
  return nullptr;
}

// The order fails for want of a route: the team waits a moment.
TeamTask* FailMoveOrder(TeamControl* team) {
  FreeTeamRouteRequest(team);
  TeamControl_EndOrder(team, 10);
  TeamControl_SetPlannedFlag(team, true);
  return NewWaitTask(team, 1);
}

}  // namespace

TeamTask* PlanMoveOrderSteps(TeamControl* team) {
  if (!team || !team->task || !team->position) return nullptr;
  TeamTask& order = *team->task;
  if (team->mobility == 0) {
    TeamControl_EndOrder(team, 2);
    Post(team, kNoMoveText, 1);
    return nullptr;
  }
  if (order.stage != 0 && !team->routeSearch) order.stage = 0;
  if (order.stage == 0) {
    FreeTeamRouteRequest(team);
    if (!order.target) return FailMoveOrder(team);
    CellRectangle window;
    RouteCellWindow(*team->position, window, kRouteWindowRadius);
    CellBitset allowed = CellWindowBitset(window);
    AddCell(allowed, *team->position);
    AddCell(allowed, *order.target);
    MarkFriendlyCellLoads(team);
    team->routeSearch = NewRouteRequest(*team->position, order.routeMode, std::move(allowed), team->side,
                                        team->classGroup, team->teamClass, *order.target, std::move(order.waypoints),
                                        UsesVehicleRouteFlag(team) ? 1 : 0);
    order.stage = 1;
    return nullptr;
  }
  if (order.stage == 1) {
    if (FindPathLeg(*team->routeSearch) == 1) {
      order.stage = 2;
      return nullptr;
    }
    if (team->routeSearch->currentTarget) return nullptr;
    return FailMoveOrder(team);
  }
  if (!team->position->SameCell(team->routeSearch->start)) {
    order.stage = 0;
    return nullptr;
  }
  TeamTask* chain = PlanMovementSteps(team);
  if (!chain) return FailMoveOrder(team);
  if (TeamTask* now = team->task.get()) {
    if (!now->automatic)
      for (TeamTask* s = chain; s; s = s->next.get()) s->automatic = 0;
    now->stage = 0;
    now->candidates.reset();
    now->candidateCursor = nullptr;
  }
  return chain;
}

TeamTask* PlanMovementSteps(TeamControl* team) {
  if (!team || !team->position) return nullptr;
  TeamTask* order = team->task.get();
  if (team->mobility == 0) {
    TeamControl_EndOrder(team, 1);
    TeamControl_EndMoveTask(team, 1);
    return nullptr;
  }
  PathSearch& search = ThePathSearch();
  search.FreeChain(team->routeHead);
  team->routeHead = team->routeCurrent = -1;
  RouteRequest* request = team->routeSearch.get();
  const int16_t head = request ? request->routeHead : -1;
  if (head < 0 || !search.Node(head) || !search.At(head).inUse) {
    if (order && order->target && team->position->CellDistance(*order->target) <= 1) {
      TeamControl_EndOrder(team, 0);
      TeamControl_EndMoveTask(team, 0);
    }
    return nullptr;
  }
  // The found path becomes the team's reservation.
  request->routeHead = -1;
  if (!search.SmoothRoute(head, team->teamClass, request->terrainWeight, request->exposureWeight,
                          request->ignoreDifficult)) {
    search.FreeChain(head);
    team->routeCurrent = -1;
    return nullptr;
  }
  team->routeHead = head;
  team->routeCurrent = search.At(head).next;

  const GridPos target = order && order->target ? *order->target : GridPos();
  if (team->rejoinPending && (!order || order->moveMode == 3) && !(team->state & (1u << 16)) &&
      !FindThreateningEnemy(team) && order && order->target && team->position->CellDistance(*order->target) > 2) {
    team->state |= 1u << 16;
    Post(team, kJoiningText, 3);
    return NewWaitTask(team, 4);
  }
  int stance = order ? order->stance : 3, mode = order ? order->moveMode : 3;
  ChooseMovePace(team, order ? order->arrivalKind : 0, stance, mode);

  TeamControl* copy = CopyTeamControl(team);
  std::unique_ptr<TeamTask> chain;
  TeamTask* tail = nullptr;
  // The chain begins where the team stands, as its route does (waypoint 0):
  // the combat layer reports that step done as soon as it takes the route
  // up, so that each later report falls on the waypoint the team has passed.
  const PathNode* firstNode = search.Node(copy->routeCurrent);
  if (firstNode && firstNode->inUse) {
    chain.reset(NewMovementStep(copy, *team->position, team->position->DirectionTo(firstNode->position), stance, mode, 0));
    if (!chain) return AbandonWalk(copy, chain);
    tail = chain.get();
  }
  TeamTask* start = tail;
  while (copy->routeCurrent >= 0) {
    const PathNode* node = search.Node(copy->routeCurrent);
    if (!node || !node->inUse) break;
    const GridPos p = node->position;
    const PathNode* after = search.Node(node->next);
    const int direction = after && after->inUse ? p.DirectionTo(after->position) : p.subPosition;
    if (tail == start) {
      if (TeamTask* smoke = RequestSmokeCover(team, p, target)) {
        FreeTeamControlCopy(copy);
        return smoke;
      }
      ClearFriendlyFireLane(p, team->side);
    }
    if (!AppendStep(copy, order, p, direction, stance, mode, node->waypointMark, chain, tail))
      return AbandonWalk(copy, chain);
  }
  if (!start || !start->next) return AbandonWalk(copy, chain);
  team->moveStepCount = copy->moveStepCount;
  FreeTeamControlCopy(copy);
  start->owner = team;
  FinishChain(team, start->next.get(), *team->position);
  // The last step faces on from the last reported step (or the first) toward the target.
  TeamTask* reported = nullptr;
  for (TeamTask* s = start->next.get(); s; s = s->next.get())
    if (s->reportProgress) reported = s;
  if (!reported) reported = start->next.get();
  if (reported != tail) {
    const int f = reported->target->DirectionTo(*tail->target);
    tail->facing = static_cast<uint8_t>(f);
    if (order) order->facing = static_cast<uint8_t>(f);
  }
  return chain.release();
}

void ChooseMovePace(TeamControl* team, int arrivalKind, int& stance, int& moveMode) {
  if (!team) return;
  const auto both = [&](int v) { stance = moveMode = v; };
  if ((team->classGroup == 1 || team->classGroup == 2) && stance == 3 && moveMode == 3) return both(0);
  if (arrivalKind == kTaskHide) return both(2);
  const bool underFire = team->lastAssessedTurn == PlannerTurn();
  if (team->controlMode != 0) {
    switch (moveMode) {
      case 0: stance = 0; return;
      case 1:
        if (underFire) return both(2);
        stance = 0;
        return;
      case 2: stance = 2; return;
      case 3: break;
      default: return;
    }
  }
  if (team->position && PositionCover(team->teamClass, *team->position, team->facing) < 52 &&
      (team->teamClass != 2 || CountSeenTeams(team->side ^ 1) > 0))
    return both(2);
  if (team->position)
    for (const TeamControl* e = FirstTeamControl(); e; e = e->nextAll)
      if (e->commandsTeam && e->side != team->side && (e->sightFlags & kSightSeen) &&
          (e->sightFlags & kSightIdentified) && e->classGroup != 0 && e->position &&
          e->position->CellDistance(*team->position) < 2)
        return both(0);
  if (underFire && team->position && team->position->FeatureValue() < 0) return both(2);
  both(0);
}

TeamTask* ReplanMove(TeamControl* team) {
  if (!team || !team->moveTask || team->mobility == 0 || !team->position) return nullptr;
  TeamTask* head = team->moveTask.get();
  TeamTask* x = nullptr;
  TeamTask* p = head;
  for (TeamTask* s = head; s->next; s = s->next.get()) {
    if (s->next->reportProgress) {
      x = s->next.get();
      p = s;
      break;
    }
    p = s;
  }
  if (!x) x = p->next ? p->next.get() : head;
  if (x == head) p = head;
  if (!x->target) return nullptr;
  std::unique_ptr<GridPos> route = FindRoute(*team->position, *x->target, team->side, team->teamClass, head->routeMode);
  if (!route) return nullptr;
  const TeamTask* order = team->task.get();
  int stance = order ? order->stance : 3, mode = order ? order->moveMode : 3;
  ChooseMovePace(team, order ? order->arrivalKind : 0, stance, mode);

  TeamControl* copy = CopyTeamControl(team);
  copy->routeCurrent = -1;  // the copy walks the found route, not the reservation
  std::unique_ptr<TeamTask> chain;
  TeamTask* tail = nullptr;
  // One step per route node: the chain begins where the team stands (the
  // route's first point), as a planned chain does, so that the combat layer's
  // report of that step done falls on the place the team leaves.
  for (const GridPos* node = route.get(); node; node = node->next) {
    const int direction = node->next ? node->DirectionTo(*node->next) : node->subPosition;
    if (!AppendStep(copy, order, *node, direction, stance, mode, 0, chain, tail)) return AbandonWalk(copy, chain);
  }
  team->moveStepCount = copy->moveStepCount;
  FreeTeamControlCopy(copy);
  if (!chain) return nullptr;
  chain->owner = team;
  FinishChain(team, chain->next.get(), *team->position);
  if (x == head) {
    tail->next.reset(team->moveTask.release());
  } else {
    tail->next.reset(p->next.release());
  }
  return chain.release();
}

TeamTask* RequestSmokeCover(TeamControl* team, const GridPos& nextPosition, const GridPos& finalPosition) {
  if (!team || team->playerSide != 0 || !team->position) return nullptr;
  const int d = ThreatDirectionAt(team, nextPosition, 0);
  if (d > 7 || PositionCover(team->teamClass, nextPosition, d) > 52) return nullptr;
  const int reach = team->position->CellDistance(finalPosition);
  if (reach != 2 && reach != 3) return nullptr;
  const int c = team->teamClass;
  const auto enemies = [&](auto each) {
    for (TeamControl* e = FirstTeamControl(); e; e = e->nextAll)
      if (e->commandsTeam && e->side != team->side && e->position && EnemyFiresNear(e, team, nextPosition) &&
          each(*e))
        return true;
    return false;
  };
  TeamTask* result = nullptr;
  if (!((c >= 7 && c <= 13) || (c >= 18 && c <= 20)) && (team->sightFlags & kSightFireSupport)) {
    enemies([&](TeamControl& e) {
      const int toward = team->position->DirectionTo(*e.position);
      if (toward > 7) return false;
      GridPos point;
      point.InitTile(team->position->tileX + 2 * kGridStepColumn[toward],
                     team->position->tileY + 2 * kGridStepRow[toward]);
      if (!point.HasCell() || !SmokeAllows(point)) return false;
      result = SmokeTask(team, point);
      team->sightFlags = TeamCanLaySmoke(team) ? team->sightFlags | kSightFireSupport
                                               : team->sightFlags & ~kSightFireSupport;
      return true;
    });
    if (result) return result;
  }
  // A supporting team with a smoke weapon of reach lays it for the mover.
  SetRemovalFlagOnAll(false);
  int count = 0;
  for (TeamControl* s = FirstTeamControl(); s; s = s->nextAll) {
    if (s == team || !s->commandsTeam || s->side != team->side || RoleRange(*s, kSmokeRole) < kSupportRange) continue;
    const TeamTask* m = s->moveTask.get();
    if (m && (m->kind == kTaskMoveStep || m->smoke)) continue;
    s->state |= kControlRemoval;
    ++count;
  }
  TeamControl* supporter = nullptr;
  if (count > 0) {
    int k = ShellOps().randomNumber() % count;
    for (TeamControl* s = TeamControl_NextFlagged(nullptr); s && !supporter; s = TeamControl_NextFlagged(s))
      if (k-- == 0) supporter = s;
  }
  SetRemovalFlagOnAll(false);
  if (!supporter) return nullptr;
  enemies([&](TeamControl& e) {
    if (!(e.sightFlags & kSightEngageable)) return false;
    const int toward = e.position->DirectionTo(*team->position);
    if (toward > 7) return false;
    GridPos cell;
    cell.InitCell(e.position->column + kGridStepColumn[toward], e.position->row + kGridStepRow[toward], -1);
    if (!cell.HasCell() || !SmokeAllows(cell)) return false;
    TeamControl_EndMoveTask(supporter, 11);
    TeamControl_EndMoveTask(supporter, 2);
    TeamTask* smoke = SmokeTask(supporter, cell);
    if (!smoke) return false;
    smoke->linkedTeam = team;
    supporter->moveTask.reset(smoke);
    result = NewDefendTask(team, 255, 1);
    return true;
  });
  return result;
}

int ThreatDirectionAt(const TeamControl* team, const GridPos& position, int battleTeamsOnly) {
  if (!team || !position.HasCell()) return kDirectionNone;
  const int pairing = static_cast<int>(2 + (team->heavyClass != 0));
  for (const TeamControl* e = FirstTeamControl(); e; e = e->nextAll) {
    if (e->side == team->side || !e->position || !e->position->HasCell()) continue;
    if (e->commandsTeam ? !(e->sightFlags & kSightSeen) : (battleTeamsOnly && team->commandsTeam)) continue;
    if (!CellSeesCell(*e->position, position, pairing)) continue;
    if (TeamThreatAt(e, e->teamClass, *e->position, team, team->teamClass, position) > 26)
      return position.DirectionTo(*e->position);
  }
  return kDirectionNone;
}

void ClearFriendlyFireLane(const GridPos& position, int side) {
  for (TeamControl* f = FirstTeamControl(); f; f = f->nextAll) {
    if (!f->commandsTeam || f->side != side || !f->position) continue;
    const TeamTask* m = f->moveTask.get();
    if (!m || (m->kind != kTaskAttackTeam && m->kind != kTaskAttackPosition) || !m->target) continue;
    if (WeightedCellDistance(*f->position, position) <= WeightedCellDistance(*f->position, *m->target) &&
        f->position->BearingTo(position) == f->position->BearingTo(*m->target))
      TeamControl_EndMoveTask(f, 2);
  }
}

}  // namespace hf4
