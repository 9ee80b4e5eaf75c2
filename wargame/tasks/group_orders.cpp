// How the computer side's command groups carry out their orders: the group
// state machine stepped by the planner, the route from the group's centre to
// its objective and the waypoint moved along it a few tiles at a time, the
// renewal of an order that is done, and the tasks that place each member
// around the waypoint by its role. Orders and states keep "none" (255) as
// int8 -1; periods and stamps are planner turns in 16 bits.
#include <algorithm>

#include "wargame/battle_data/battle_map.h"
#include "wargame/tasks/commander.h"
#include "wargame/tasks/grid_cells.h"
#include "wargame/tasks/routes.h"
#include "wargame/tasks/task_layer.h"
#include "wargame/tasks/task_neighbours.h"
#include "wargame/tasks/team_control.h"
#include "wargame/tasks/victory_locations.h"

namespace hf4 {

namespace {

bool IsSide(int side) { return side == 0 || side == 1; }
size_t At(int i) { return static_cast<size_t>(i); }
int Draw() { return ShellOps().randomNumber(); }
bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }
bool Able(const TeamControl* t) { return t && t->ableToAct == 1; }
int Unsigned(int8_t v) { return static_cast<uint8_t>(v); }
int16_t Turn() { return PlannerTurn(); }

// A group's furthest tile move before it waits for its members.
constexpr int kWaypointReach = 4;
// The task limit of a member's hold or engage task.
constexpr int kMemberTaskLimit = 3;

// Capped at the array size, so loops up to this count stay inside `members` and `memberDone` even
// if the stored count is larger.
int MemberCount(const AIGroup& g) { return g.memberCount < kGroupMembers ? g.memberCount : kGroupMembers; }

bool AnyAble(const AIGroup& g) {
  for (int i = 0; i < MemberCount(g); ++i)
    if (Able(g.members[At(i)])) return true;
  return false;
}

// A member got an order within the last 3 planner turns.
bool RecentlyOrdered(const AIGroup& g) {
  for (int i = 0; i < MemberCount(g); ++i) {
    const TeamControl* m = g.members[At(i)];
    // An order time of -1 means no order yet. A member ordered in turn 100 counts during turns 100
    // to 102 and no longer in 103.
    if (m && m->orderTime != -1 && Turn() < static_cast<int16_t>(m->orderTime + 3)) return true;
  }
  return false;
}

bool TileOnMap(const GridPos& p) {
  const MapHeader& map = BattleDataOps().map();
  return p.HasTile() && p.tileX < map.columns && p.tileY < map.rows;
}
bool SameTile(const GridPos& a, const GridPos& b) { return a.tileX == b.tileX && a.tileY == b.tileY; }

// The side has nothing left to hold, or the battle is about to end.
bool SideUrgent(int side) {
  // An invalid side also counts as urgent.
  if (!IsSide(side) || TheCommander().victoryPoints.currentPoints[At(side)] <= 0) return true;
  const int32_t end = CombatOps().battleEndTime();
  // An end time of 0 means that no end is set. Otherwise the last 3000 time units count, and so
  // does any time past the end, where the difference is negative.
  return end != 0 && end - CombatOps().battleTime() <= 3000;
}

// Moves the position one tile toward `to`; false when it did not move.
bool StepToward(GridPos& p, const GridPos& to) {
  // The coordinates are compared before and after the step, because the loops in PlanRoute and
  // GroupTask rely on a false result to end when no step is possible.
  const int x = p.tileX, y = p.tileY;
  p.StepTileToward(to);
  return p.tileX != x || p.tileY != y;
}

// The member's team cannot cross its own tile there.
bool Impassable(const TeamControl& member, const GridPos& p) { return CrossingCost(member.teamClass, p, p, 0) <= 0; }

// The hold or engage task a member gets while its group does not move it.
TeamTask* EngageOrHold(TeamControl* member) {
  TeamControl* enemy = FindEngageTarget(member, 1, 0);
  TeamTask* task = enemy ? NewEngageTask(member, enemy) : NewHoldTask(member);
  if (task) task->timeLimit = kMemberTaskLimit;
  return task;
}

}  // namespace

// Stores a copy without the chain, so the waypoint outlives the route node or objective it was
// taken from. Null removes the waypoint.
void AIGroup::SetWaypoint(const GridPos* position) {
  if (!position) waypoint.reset();
  else waypoint = std::make_unique<GridPos>(*position);
}

// Puts the group back before its first step: with state -1, StepGroups calls Step, which then
// takes its starting branch. Order, objective and route are left alone, so a caller that drops the
// route must also call FreeRoute.
void AIGroup::ClearWaypoint() {
  state = -1;
  needsOrders = 0;
  stepStamp = -1;
  countdown = -1;
  waypoint.reset();
  memberDone = {};
}

void AIGroup::FreeRoute() {
  // `routeStep` points into the chain that `route` owns, so the two must be cleared together.
  routeStep = nullptr;
  route.reset();
}

// Takes only orders 0 to 8 and a tile on the map. The old objective is cleared before these
// checks, so a refused call does not bring it back.
bool AIGroup::SetObjective(int newOrder, const GridPos& position) {
  ClearObjective();
  if (!InRange(newOrder, 0, 8) || !TileOnMap(position)) return false;
  objective = std::make_unique<GridPos>(position);
  order = static_cast<int8_t>(newOrder);
  return true;
}

// Averages the tiles of the members able to act, then moves the result onto a member's tile.
// Advance, PlanRoute and FindGroupCell all measure from this centre, so it has to be current
// before they run.
void AIGroup::UpdateCentre() {
  int32_t sum[2][2] = {};
  int count[2] = {};
  for (int i = 0; i < MemberCount(*this); ++i) {
    const TeamControl* m = members[At(i)];
    if (!Able(m) || !m->position) continue;
    // Mobile members are summed in slot 0 and immobile ones in slot 1. Slot 1 is used only if no
    // mobile member counted, so a fixed team does not hold back the centre of a moving group.
    const int k = m->mobility != 0 ? 0 : 1;
    sum[k][0] += m->position->tileX;
    sum[k][1] += m->position->tileY;
    ++count[k];
  }
  const int k = count[0] > 0 ? 0 : 1;
  const int n = count[k];
  // With nobody to average, or a sum made negative by unset tiles of -1, the centre becomes the
  // invalid position.
  if (n == 0 || sum[k][0] < 0 || sum[k][1] < 0) {
    centre.Assign(nullptr);
    return;
  }
  // Adding half the count rounds to the nearest tile: columns 10, 11 and 13 sum to 34, and (34 +
  // 1) / 3 gives 11.
  centre.InitTile((sum[k][0] + n / 2) / n, (sum[k][1] + n / 2) / n, 5);
  if (!centre.HasTile()) return;
  // The centre is where a member stands, unless every member is far off.
  const TeamControl* nearest = nullptr;
  int best = 0;
  for (int i = 0; i < MemberCount(*this); ++i) {
    const TeamControl* m = members[At(i)];
    if (!m || !m->position || !m->position->HasTile()) continue;
    const int distance = centre.TileDistance(*m->position);
    // The strict comparison keeps the earlier member when two are equally near.
    if (!nearest || distance < best) {
      nearest = m;
      best = distance;
    }
  }
  if (nearest && best < 75) centre.Assign(nearest->position.get());
}

// Searches a route from the centre to the objective and puts both the route step and the waypoint
// at its head. The retry loop moves the stored objective itself, so a shortened goal stays
// shortened for later calls. It ends with a route, within one cell of the centre, or when a step
// no longer moves.
bool AIGroup::PlanRoute() {
  if (!objective) return false;
  route = FindRoute(centre, *objective, TheCommander().aiSide, 1, 2);
  // An objective no route reaches is pulled toward the centre a tile at a time.
  while (!route && centre.CellDistance(*objective) > 1 && StepToward(*objective, centre))
    route = FindRoute(centre, *objective, TheCommander().aiSide, 1, 2);
  if (route) {
    routeStep = route.get();
    SetWaypoint(route.get());
    return true;
  }
  // State and countdown are set after ClearWaypoint because that call resets both. In state 0 the
  // group waits 1 to 6 turns for a draw of zero or more, and most orders then ask for a new plan
  // at the next Step.
  ClearWaypoint();
  FreeRoute();
  state = 0;
  countdown = static_cast<int16_t>(6 - Draw() % 6);
  return false;
}

// Moves the waypoint along the route, planning one first if there is none. Order -1 reads as 255
// and is refused like the orders 3 and 7, which do not move. False means that no waypoint was set;
// PlanRoute may then have changed state and countdown.
bool AIGroup::Advance() {
  const int o = Unsigned(order);
  if (o > 8 || o == 3 || o == 7 || !objective || !objective->HasCell()) return false;
  if (!route && !PlanRoute()) return false;
  GridPos* prev = nullptr;
  GridPos* stop = routeStep;
  // Walks on while nodes lie within 4 tiles of the centre and stops at the first one beyond, at
  // the objective's place or at the last node. With nodes 2, 4 and 9 tiles away, `stop` is the one
  // at 9 and `prev` the one at 4.
  while (stop && stop->next && stop->PlaceKey() != objective->PlaceKey() &&
         stop->TileDistance(centre) <= kWaypointReach) {
    prev = stop;
    stop = stop->next;
  }
  SetWaypoint(stop ? stop : objective.get());
  if (waypoint->TileDistance(centre) > kWaypointReach && routeStep && prev) {
    // The members wait a few tiles ahead: the node behind the far one is
    // put at the centre, one cell toward it. Without a node behind it (the
    // members lag behind the route's step) the route is left whole and the
    // waypoint stays where they are heading.
    GridPos* node = prev;
    GridPos* successor = node->next;
    // Assign destroys the chain behind the node, so the rest of the route is detached first and
    // hooked on again afterwards.
    node->next = nullptr;
    node->Assign(&centre);
    node->next = successor;
    node->StepCellToward(*waypoint);
    routeStep = node;
    SetWaypoint(node);
  } else {
    routeStep = stop;
  }
  // After 6 turns CheckGroupProgress asks for another step, even if some members have not
  // finished.
  countdown = 6;
  return true;
}

// Steps the state machine once. A group without a valid state is started according to its order;
// otherwise the order and the present state decide whether it moves on, holds or asks for a new
// order through `replan`. The turn is stamped at the end, and countdowns run from that stamp.
void AIGroup::Step(int tempo) {
  const int t = tempo;
  const int o = Unsigned(order);
  const auto r = [] { return Draw() % 6; };
  const auto stamp = [this] { stepStamp = Turn(); };
  const auto hold = [this](int newState, int turns) {
    state = static_cast<int8_t>(newState);
    countdown = static_cast<int16_t>(turns);
  };
  // -1 means no time limit. It is set first so that the branches below, Advance and PlanRoute can
  // replace it.
  countdown = -1;
  if (!InRange(state, 0, 8)) {
    switch (o) {
      case 0:
      case 1:
      case 8:
        if (objective) {
          // The state is set before Advance because a failed PlanRoute lowers it to 0, and that
          // must not be overwritten.
          state = 4;
          Advance();
        } else {
          // With tempo 2 and a remainder of 0 to 5 the hold lasts 27 to 32 turns. The random part
          // keeps groups from all renewing in the same turn.
          hold(o == 8 ? 0 : o, 4 * t + 24 - r());
        }
        break;
      case 2:
      case 3:
      case 7:
        // These orders wait in the state of the same number without a countdown.
        state = static_cast<int8_t>(o);
        break;
      case 4:
      case 5:
      case 6:
        if (objective) {
          state = static_cast<int8_t>(o);
          Advance();
        } else {
          // With tempo 2, order 6 holds 11 to 16 turns, and orders 4 and 5 hold 3 to 8.
          hold(0, (o == 6 ? 2 * t + 12 : t + 6) - r());
        }
        break;
      default:
        break;
    }
    stamp();
    return;
  }
  switch (o) {
    case 0:
    case 1:
      // Being in the order's own holding state means that the hold has run out, so a new order is
      // due.
      if (state == o) replan = 1;
      else if (!objective) hold(o, 4 * t + 24 - r());
      else Advance();
      break;
    case 2:
    case 4:
    case 5:
      if (state == 0) replan = 1;
      else if (!objective) hold(0, (o == 2 ? 4 * t + 24 : t + 6) - r());
      else Advance();
      break;
    case 6:
      // A group on order 6 breaks off its move and holds for a short while when one of its members
      // was ordered in the last turns.
      if (state == 0) replan = 1;
      else if (RecentlyOrdered(*this) || !objective) hold(0, t + 6 - r());
      else Advance();
      break;
    case 8:
      if (state == 0) {
        replan = 1;
      } else if (state == 8 || (state == 4 && RecentlyOrdered(*this))) {
        // Arrived: the group comes back to its anchor.
        state = 2;
        // The route and waypoint led to the old objective. Without them the next Advance plans a
        // fresh route to the anchor.
        objective.reset();
        FreeRoute();
        waypoint.reset();
        objective = std::make_unique<GridPos>(anchor);
      } else if (objective) {
        Advance();
      } else if (state == 4) {
        state = 8;
      } else {
        // Read before the state is overwritten: only a group coming out of state 2 gets a
        // countdown for its hold.
        const bool returned = state == 2;
        state = 0;
        if (returned) countdown = static_cast<int16_t>(4 * t + 24 - r());
      }
      break;
    default:
      break;
  }
  // A new round begins: each member has to report done again before CheckGroupProgress can end it
  // on that ground.
  needsOrders = 0;
  memberDone = {};
  stamp();
}

// Steps the groups that are due, then renews orders in the same pass, so a `replan` set by Step is
// answered at once. Works only for the computer's own side; true means that some group was stepped
// or now has an order of 0 to 8.
bool AICommander::StepGroups(int side) {
  if (!IsSide(side) || side != aiSide) return false;
  bool acted = false;
  const int tempo = permissions[At(side)].planTempo;
  for (int k = 0; k < kGroupsPerSide; ++k) {
    AIGroup& group = groups[At(kGroupsPerSide * side + k)];
    if (!AnyAble(group)) continue;
    const int o = Unsigned(group.order);
    // Orders 10, 11 and 12 are never stepped, but being above 8 they reach the renewal below.
    if (o != 10 && o != 11 && o != 12 && (group.needsOrders || !InRange(group.state, 0, 8))) {
      group.Step(tempo);
      acted = true;
    }
    if (group.replan || Unsigned(group.order) > 8) {
      RenewGroupOrder(side, k);
      // An order without a successor stays; only a renewal counts.
      acted = acted || Unsigned(group.order) <= 8;
    }
  }
  return acted;
}

// Picks the follow-up order from the current one, the posture and a random draw; -1 means there is
// none. The only orders it gives out are 0, 1, 4 and 6.
int AICommander::NextGroupOrder(int side, int group) {
  if (!IsSide(side) || !InRange(group, 0, kGroupsPerSide - 1)) return -1;
  const AIGroup& g = groups[At(kGroupsPerSide * side + group)];
  const int current = Unsigned(g.order);
  const int r = Draw();
  const int p = Unsigned(posture[At(side)]);
  // With posture 1, no bias and a draw of zero or more this runs from 3 to 10, so the test for at
  // most 5 passes in three cases of eight; with posture 0 it passes in six of eight.
  const int16_t roll8 = static_cast<int16_t>(r % 8 + 3 * p - permissions[At(side)].postureBias);
  const int16_t roll4 = static_cast<int16_t>(r % 4 + p);
  if (SideUrgent(side)) return current <= 3 ? 6 : 4;
  switch (current) {
    case 0:
    case 2:
    case 8:
      return roll8 <= 5 ? 6 : 0;
    case 1: {
      if (roll8 <= 0) return 6;
      // Order 1 is kept only while no member has been seen and each one commands its team.
      for (int i = 0; i < MemberCount(g); ++i) {
        const TeamControl* m = g.members[At(i)];
        if (m && ((m->sightFlags & kSightSeen) || !m->commandsTeam)) return 0;
      }
      return 1;
    }
    case 4:
    case 5:
      return roll4 > 2 ? 6 : 4;
    case 6:
      return 6;
    case 10:
    case 12:
      return roll8 <= 0 ? 4 : roll8 > 10 ? 0 : 6;
    default:
      return -1;
  }
}

bool AICommander::RenewGroupOrder(int side, int group) {
  const int o = NextGroupOrder(side, group);
  if (!InRange(o, 0, 8)) return false;
  AIGroup& g = groups[At(kGroupsPerSide * side + group)];
  // Everything tied to the old order goes first. ClearWaypoint leaves state -1, so the next
  // StepGroups starts the group afresh.
  g.ClearObjective();
  g.FreeRoute();
  g.ClearWaypoint();
  if (std::unique_ptr<GridPos> cell = FindGroupCell(side, group, o)) {
    g.SetObjective(o, *cell);
  } else {
    g.ClearObjective();
    // Without a cell the order stands alone, and Step turns it into a hold.
    g.order = static_cast<int8_t>(o);
  }
  return o != 2 && o != 3 && o != 5 && o != 7 && o != 8;
}

// Scores the cells in a square around the group's centre and returns the cheapest as a position,
// or null if the group should stay. Exposure raises the cost and victory value lowers it. For
// order 4, exposure 200 and victory value 90 give 20 - 30 = -10, or 20 - 90 = -70 when urgent.
std::unique_ptr<GridPos> AICommander::FindGroupCell(int side, int group, int order) {
  if (!IsSide(side) || !InRange(group, 0, kGroupsPerSide - 1)) return nullptr;
  const AIGroup& g = groups[At(kGroupsPerSide * side + group)];
  if (!g.centre.HasCell()) return nullptr;
  const bool urgent = SideUrgent(side);
  int radius, exposureDivisor, sameCell, behindLine, victoryDivisor;
  if (order == 0 || order == 1) {
    // The negative `sameCell` favours staying put for orders 0 and 1, while the 100 for orders 4
    // and 6 pushes the group to move.
    radius = 2, exposureDivisor = 5, sameCell = -25, behindLine = 0, victoryDivisor = urgent ? 3 : 8;
  } else if (order == 4 || order == 6) {
    radius = 6, exposureDivisor = 10, sameCell = 100, behindLine = 25, victoryDivisor = urgent ? 1 : 3;
  } else {
    return nullptr;
  }
  const int dir = Unsigned(advanceDirection[At(side)]);
  const AIGroup* own = &groups[At(kGroupsPerSide * side)];
  const int firstColumn = std::max(0, g.centre.column - radius), lastColumn = std::min(GridColumns - 1, g.centre.column + radius);
  const int firstRow = std::max(0, g.centre.row - radius), lastRow = std::min(GridRows - 1, g.centre.row + radius);
  int bestColumn = -1, bestRow = -1;
  // Also the ceiling: a cell costing 5000 or more is never chosen.
  int32_t best = 5000;
  for (int column = firstColumn; column <= lastColumn; ++column)
    for (int row = firstRow; row <= lastRow; ++row) {
      GridPos cell;
      cell.InitCell(column, row, -1);
      int32_t cost = AreaExposure(cell) / exposureDivisor - cell.VictoryValueNearForSide(1, side) / victoryDivisor;
      if (cell.SameCell(g.centre)) cost += sameCell;
      if (g.centre.TileOnRay(cell, dir)) cost += behindLine;
      // A cell that is already the objective of another of the groups 1 to 3 costs more, which
      // spreads the groups out.
      for (int k = 1; k <= 3; ++k)
        if (k != group && own[k].objective && own[k].objective->SameCell(cell)) cost += 50;
      if (cost < best) {
        best = cost;
        bestColumn = column;
        bestRow = row;
      }
    }
  if (bestColumn < 0 || (bestColumn == g.centre.column && bestRow == g.centre.row)) return nullptr;
  const int position = CheapestCellPosition(bestColumn, bestRow, GroupClassGroup(g));
  // -1 is a valid answer, the centre tile; only lower values mean that no position was found.
  if (position < -1) return nullptr;
  auto cell = std::make_unique<GridPos>();
  cell->InitCell(bestColumn, bestRow, position);
  return cell;
}

// Refreshes the centres and marks the groups whose step is over, for StepGroups to pick up.
// Returns how many groups with an able member are still carrying out their step.
int AICommander::CheckGroupProgress() {
  if (!IsSide(aiSide)) return 0;
  int open = 0;
  for (int k = 0; k < kGroupsPerSide; ++k) {
    AIGroup& group = groups[At(kGroupsPerSide * aiSide + k)];
    if (!AnyAble(group)) continue;
    group.UpdateCentre();
    if (!InRange(group.state, 0, 8) || group.needsOrders) continue;
    const int o = Unsigned(group.order), s = group.state;
    // The cast keeps the elapsed time right when the 16-bit turn wraps: from stamp 32765 to turn
    // -32765 the difference is -65530, which becomes 6.
    if (group.countdown >= 0 && static_cast<int16_t>(Turn() - group.stepStamp) >= group.countdown) {
      group.needsOrders = 1;
    } else if (((o == 2 && s == 2) || (o == 8 && (s == 8 || s == 4)) || (o == 6 && s == 4)) &&
               RecentlyOrdered(group)) {
      group.needsOrders = 1;
    } else {
      bool allDone = true;
      // Members unable to act count as done, so a lost team does not hold up the group.
      for (int i = 0; i < MemberCount(group); ++i)
        allDone = allDone && (group.memberDone[At(i)] || !Able(group.members[At(i)]));
      if (allDone) group.needsOrders = 1;
    }
    if (!group.needsOrders) ++open;
  }
  return open;
}

// Tests the order and the centre, not `objective`, so a group that holds without an objective also
// gives true.
bool AICommander::HasGroupObjective(const TeamControl* teamControl) const {
  if (!teamControl || teamControl->commanderGroup > 4 || !IsSide(teamControl->side)) return false;
  if (teamControl->teamClass == 7 || teamControl->teamClass == 20) return false;
  const AIGroup& group = groups[At(kGroupsPerSide * teamControl->side + teamControl->commanderGroup)];
  return Unsigned(group.order) <= 8 && group.centre.HasCell();
}

// Gives a member its next task from the group's state: engage or hold, hold only, or in states 4
// to 6 a move to its place near the waypoint. When no move is needed or no path is found, it falls
// back to engaging or holding. Null means the group has no task for this team.
TeamTask* AICommander::GroupTask(TeamControl* teamControl) {
  if (!teamControl || !IsSide(aiSide) || teamControl->side != aiSide || teamControl->commanderGroup > 4) return nullptr;
  const int side = aiSide;
  AIGroup& group = groups[At(kGroupsPerSide * side + teamControl->commanderGroup)];
  switch (group.state) {
    case 0:
    case 2:
    case 3:
    case 8:
      return EngageOrHold(teamControl);
    case 1: {
      TeamTask* task = NewHoldTask(teamControl);
      if (task) task->timeLimit = kMemberTaskLimit;
      return task;
    }
    case 4:
    case 5:
    case 6:
      break;
    default:
      return nullptr;
  }
  const int i = group.IndexOfMember(teamControl);
  if (i == 255 || i >= kGroupMembers || !teamControl->position) return nullptr;
  TeamControl& member = *teamControl;
  const int dir = Unsigned(advanceDirection[At(side)]);
  const int c = member.teamClass;
  int mode = 3;
  if (c >= 8 && c != 17) mode = 1;
  else if (!(member.sightFlags & kSightSeen) && Unsigned(posture[At(side)]) <= 1) mode = 2;

  // The member's place: around the waypoint by its role, pulled onto an
  // enemy or unheld victory location nearby, and never on ground it cannot cross.
  std::unique_ptr<GridPos> place;
  if (group.waypoint) {
    GridPos p = *group.waypoint;
    switch (group.roles[At(i)]) {
      case 0: p.ShiftTilesAhead(dir, 2); break;
      case 2: p.ShiftTilesLeft(dir, 2); break;
      case 3: p.ShiftTilesRight(dir, 2); break;
      case 4: p.ShiftTilesBehind(dir, 2); break;
      default: break;
    }
    if (p.HasTile() && p.VictoryValueNear(1) > 0) {
      const BattleLocation* location = FindBattleLocationNear(p, 1);
      if (location && location->position && location->owner != side) {
        GridPos q = *location->position;
        // The member aims one tile short of the location, on its own side, and further back if
        // that tile cannot be crossed. If this ends on its old place, nothing changes.
        if (!SameTile(q, p)) StepToward(q, p);
        while (Impassable(member, q) && !SameTile(q, p) && StepToward(q, p)) {
        }
        if (!SameTile(q, p)) p = q;
      }
    }
    while (p.HasTile() && Impassable(member, p) && !SameTile(p, *member.position) && StepToward(p, *member.position)) {
    }
    // Ending on the member's own tile would mean no move at all, so the plain waypoint is used
    // instead.
    if (!p.HasTile() || Impassable(member, p) || SameTile(p, *member.position)) p = *group.waypoint;
    place = std::make_unique<GridPos>(p);
  }
  // The route node after the waypoint's: a member already nearer to it
  // than its place does not turn back.
  const GridPos* next = nullptr;
  if (group.waypoint)
    for (const GridPos* node = group.route.get(); node; node = node->next)
      if (SameTile(*node, *group.waypoint)) {
        // Nodes are matched by tile because the waypoint is a copy and not a pointer into the
        // route.
        next = node->next;
        break;
      }
  // A place less than 2 tiles away is near enough. A member 3 tiles from the next node, whose
  // place is 5 tiles from it, stays where it is.
  const bool moves = place && member.mobility != 0 && member.position->TileDistance(*place) >= 2 &&
                     (!next || member.position->TileDistance(*next) >= place->TileDistance(*next));
  if (moves && member.task) {
    TeamTask& plan = *member.task;
    plan.routeMode = static_cast<int16_t>(mode);
    if (mode >= 3) plan.arrivalKind = kTaskHide;
    CellBitset allowed = BuildAllowedCells(&member, &plan.flags, 1);
    FreeTeamRouteRequest(&member);
    member.routeSearch = NewRouteRequest(*member.position, mode, std::move(allowed), side, member.classGroup, c,
                                         *place, nullptr, UsesVehicleRouteFlag(&member) ? 1 : 0);
    TeamTask* chain = nullptr;
    if (member.routeSearch && FindPathLeg(*member.routeSearch) == 1) {
      // The target is stored before PlanMovementSteps, which receives only the member and so has
      // to find it there.
      plan.target = std::make_unique<GridPos>(*place);
      chain = PlanMovementSteps(&member);
    }
    // Released on success and failure alike, and only after the steps have been planned.
    FreeTeamRouteRequest(&member);
    if (chain) return chain;
  }
  const int kind = Unsigned(planKind[At(side)]);
  // A member that does not move reports done under these plan kinds, which lets CheckGroupProgress
  // end the round. One that got a movement chain has returned above, unmarked, so the group waits
  // for it.
  if (kind != 0 && kind != 8 && kind < 18 && InRange(group.state, 0, 8) && group.state != 7) group.memberDone[At(i)] = 1;
  return EngageOrHold(teamControl);
}

}  // namespace hf4
