/*
 * Drives the battle's notifications to the task layer (a team fires, moves or is hit, first
 * contact, battle start) and checks what they leave in the team records, the grid cells and the
 * planner's globals. Each test builds its own Battle, places records on tiles, usually hands them
 * tasks directly, then sends notifications and reads the state back. An ended task shows in two
 * ways: its pointer becomes null, and a note with the team's id, the task kind and an event number
 * is recorded. Planner and threatMapDirty are globals, so a test sets the values it relies on just
 * before the call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "wargame/tasks/grid_cells.h"
#include "wargame/tasks/routes.h"
#include "wargame/tasks/task_layer.h"
#include "wargame/tasks/team_control.h"
#include "wargame/tasks/team_tasks.h"
#include "wargame/tasks/tests/task_fakes.h"
#include "wargame/tasks/zones.h"

namespace hf4::testing {
namespace notification_checks {
namespace {

// A 30 x 30 map (10 x 10 cells), six teams a side; side 0 is the player's.
struct Battle : FakeBattleScope {
  // The notes are not a member of this object, so they are emptied here; otherwise Noted could
  // find an entry left by an earlier test.
  Battle() {
    battle.SetMap(30, 30);
    battle.AddTeams(6);
    AdvancedTaskNotes().clear();
  }
  // The coordinates are tiles, and a cell is 3 tiles wide, so tile (4, 25) lies in cell (1, 8).
  // Many cases below depend on two tiles sharing a cell.
  TeamControl* Team(int side, int index, int teamClass, int x, int y) {
    return RecordOnTile(side, battle.TeamOf(side, index), teamClass, x, y);
  }
  static GridPos Tile(int x, int y) {
    GridPos p;
    p.InitTile(x, y);
    return p;
  }
  static TeamTask* Step(TeamControl* team, int x, int y) { return NewMovementStep(team, Tile(x, y), 2, 1, 1, 0); }
  // Looks for an exact match of id, kind and event. It reads the id from the record, so the record
  // must still exist, though its task may be gone.
  static bool Noted(const TeamControl* team, int kind, int event) {
    const std::vector<AdvancedTaskNote>& notes = AdvancedTaskNotes();
    return std::find(notes.begin(), notes.end(), AdvancedTaskNote{team->id, kind, event}) != notes.end();
  }
};

TEST(TeamFireTest, VolleysStopAtFiftyAtATeamAndWrapAtATile) {
  Battle b;
  TeamControl* shooter = b.Team(1, 0, 1, 4, 4);
  TeamControl* target = b.Team(0, 0, 1, 4, 25);
  shooter->moveTask.reset(NewAttackTeamTask(shooter, target));
  // One below the limit: the first shot reaches 50 and the second has to leave it there.
  shooter->moveTask->SetVolleyCount(49);
  TeamFiredAtTeam(shooter, target);
  EXPECT_EQ(shooter->moveTask->VolleyCount(), 50);
  TeamFiredAtTeam(shooter, target);
  EXPECT_EQ(shooter->moveTask->VolleyCount(), 50);

  shooter->moveTask.reset(NewAttackPositionTask(shooter, Battle::Tile(4, 25), 0));
  shooter->moveTask->SetVolleyCount(255);
  // Tiles are numbered row by row, y * 30 + x, so 25 * 30 + 4 = 754 is tile (4, 25), the very tile
  // the task aims at.
  TeamFiredAtTile(shooter, 25 * 30 + 4);
  EXPECT_EQ(shooter->moveTask->VolleyCount(), 0);
  // With this flag the volley count would also decide when the fire ends, as the next test shows,
  // so the wrap is only meaningful without it.
  EXPECT_EQ(shooter->moveTask->flags & kTaskUnseenGroup, 0u);
  // A team that does not count its volleys leaves the count alone.
  shooter->sightFlags |= 1u << 23;
  TeamFiredAtTile(shooter, 25 * 30 + 4);
  EXPECT_EQ(shooter->moveTask->VolleyCount(), 0);
}

TEST(TeamFireTest, TheThirdVolleyAtAnUnseenGroupsPlaceEndsTheFire) {
  Battle b;
  TeamControl* shooter = b.Team(1, 0, 1, 4, 4);
  // A group has no battle team behind it. It stands in cell (7, 7), far from the fired-at cell (1,
  // 8).
  TeamControl* group = RecordOnTile(0, nullptr, 1, 22, 22);
  group->sightFlags |= kSightObjectiveGroup;
  // Copied now because the record is expected to be gone after the last volley, when reading
  // group->id could touch freed memory.
  const int groupId = group->id;
  TeamControl* there = b.Team(0, 0, 1, 4, 25);
  Planner.turn = 9;
  shooter->moveTask.reset(NewAttackPositionTask(shooter, Battle::Tile(4, 25), 0));
  shooter->moveTask->flags |= kTaskUnseenGroup;
  // One volley is already counted: the first call makes it 2 and keeps the task, the second makes
  // it 3 and ends it.
  shooter->moveTask->SetVolleyCount(1);
  TeamFiredAtTile(shooter, 25 * 30 + 4);
  EXPECT_EQ(there->lastAssessedTurn, 9);
  ASSERT_NE(shooter->moveTask, nullptr);
  TeamFiredAtTile(shooter, 25 * 30 + 4);
  EXPECT_EQ(shooter->moveTask, nullptr);
  EXPECT_TRUE(Battle::Noted(shooter, kTaskAttackPosition, 0));
  EXPECT_EQ(FindTeamControlById(groupId), nullptr);  // it stood away from the fired-at cell
}

TEST(TeamFireTest, RaisesReachOnBothCellsAndAlertsOnlyAtTheShooter) {
  Battle b;
  TeamControl* target = b.Team(0, 0, 1, 4, 4);     // cell (1, 1)
  TeamControl* shooter = b.Team(1, 0, 1, 13, 4);   // cell (4, 1), east of it
  TeamControl* beside = b.Team(0, 1, 1, 3, 3);     // in the target's cell
  TeamControl* elsewhere = b.Team(0, 2, 1, 25, 25);
  // Direction 2 points east from the target's cell to the shooter's, and 6 points back west. The
  // cells are 4 - 1 = 3 apart, so the stored 1 must rise to 3, while the stored 10 must not be
  // lowered.
  GridCell_SetReach(*target->position, 2, 1);
  GridCell_SetReach(*shooter->position, 6, 10);
  Planner.turn = 12;
  TeamFiredAtTeam(shooter, target);
  EXPECT_EQ(GridCell_GetReach(*target->position, 2), 3);
  EXPECT_EQ(GridCell_GetReach(*shooter->position, 6), 10);  // already reaching farther
  EXPECT_EQ(CellAt(*target->position)->fireAlert, 0u);
  // Each side has 16 bits and each direction 2 of them, so direction 5 of side 1 starts at bit 16
  // + 2 * 5 = 26. The six set bits cover direction 6, towards the target, and its neighbours 5 and
  // 7.
  EXPECT_EQ(CellAt(*shooter->position)->fireAlert, 0x3Fu << (16 + 10));  // side 1, directions 5-7
  EXPECT_EQ(target->lastAssessedTurn, 12);
  EXPECT_EQ(beside->lastAssessedTurn, 12);
  // Still at its starting value: only teams in the target's cell are stamped, which leaves out the
  // shooter too.
  EXPECT_EQ(elsewhere->lastAssessedTurn, -1);
  EXPECT_EQ(shooter->lastAssessedTurn, -1);
}

TEST(TeamFireTest, WaitsEndForTheTargetAndTheShooter) {
  Battle b;
  TeamControl* shooter = b.Team(1, 0, 1, 4, 4);
  TeamControl* target = b.Team(0, 0, 1, 4, 25);
  shooter->moveTask.reset(NewWaitTask(shooter, 5));
  target->moveTask.reset(NewWaitTask(target, 5));
  TeamFiredAtTeam(shooter, target);
  // The event number tells the two causes apart: 4 for the team fired at, 7 for the team that
  // fires.
  EXPECT_TRUE(Battle::Noted(target, kTaskWait, 4));
  EXPECT_TRUE(Battle::Noted(shooter, kTaskWait, 7));
  EXPECT_EQ(target->moveTask, nullptr);
  EXPECT_EQ(shooter->moveTask, nullptr);
}

TEST(TeamFireTest, AnUnseenShooterStopsTheComputerTeamItFiresAt) {
  Battle b;
  TeamControl* shooter = b.Team(0, 0, 1, 4, 25);
  TeamControl* target = b.Team(1, 0, 1, 4, 4);
  target->task.reset(NewComputerPlanTask(target));
  target->moveTask.reset(Battle::Step(target, 10, 10));
  b.battle.spotting[{0, 0, 0}] = true;  // the shooter sees its target
  // Cleared first, so that the 1 checked below can only come from this shot.
  threatMapDirty = 0;
  TeamFiredAtTeam(shooter, target);
  EXPECT_TRUE(Battle::Noted(target, kTaskMoveStep, 4));
  // The step and the plan above it go together.
  EXPECT_EQ(target->moveTask, nullptr);
  EXPECT_EQ(target->task, nullptr);
  EXPECT_EQ(threatMapDirty, 1);  // the target was not seen yet
}

TEST(TeamFireTest, AMovingTargetsNeighboursArePacedAgain) {
  Battle b;
  TeamControl* shooter = b.Team(0, 0, 1, 4, 25);
  // A shooter already seen and identified does not stop the target itself, unlike the unseen one
  // in the previous test, so what happens to the neighbours can be watched alone.
  shooter->sightFlags |= kSightSeen | kSightIdentified;
  TeamControl* target = b.Team(1, 0, 11, 4, 4);
  TeamControl* infantry = b.Team(1, 1, 1, 5, 5);  // the target's cell: it should stay put
  TeamControl* tank = b.Team(1, 2, 12, 7, 4);     // the next cell: its pace is kept
  TeamControl* far = b.Team(1, 3, 1, 25, 4);
  // Both get the same step, so only distance explains the different results: infantry stands in
  // the target's cell (1, 1), far in cell (8, 1).
  for (TeamControl* t : {infantry, far}) t->moveTask.reset(Battle::Step(t, 10, 10));
  // Vehicles already drive fast and upright, the pace they would be given.
  for (TeamControl* t : {target, tank}) t->moveTask.reset(NewMovementStep(t, Battle::Tile(10, 10), 2, 0, 0, 0));
  Planner.turn = 3;
  TeamFiredAtTeam(shooter, target);
  EXPECT_TRUE(Battle::Noted(infantry, kTaskMoveStep, 4));
  for (TeamControl* t : {target, tank, far}) EXPECT_NE(t->moveTask, nullptr) << TeamControl_GetName(t);
  // The stamp proves that the tank was looked at and its step kept on purpose, whereas far was not
  // reached at all.
  EXPECT_EQ(tank->lastAssessedTurn, 3);
  EXPECT_EQ(far->lastAssessedTurn, -1);
}

TEST(TeamFireTest, AVehicleUnderArmourFireDropsAnAttackOnSoftTargets) {
  Battle b;
  TeamControl* tank = b.Team(1, 0, 12, 4, 4);
  TeamControl* soft = b.Team(0, 0, 1, 4, 13);
  TeamControl* gun = b.Team(0, 1, 15, 13, 13);
  TeamControl* rifles = b.Team(0, 2, 1, 13, 25);
  tank->moveTask.reset(NewAttackTeamTask(tank, soft));
  TeamFiredAtTeam(rifles, tank);  // not an armour threat
  ASSERT_NE(tank->moveTask, nullptr);
  // Same target and same task as before, but this shooter is of class 15, which counts as an
  // armour threat, so the attack on the class 1 team ends.
  TeamFiredAtTeam(gun, tank);
  EXPECT_EQ(tank->moveTask, nullptr);
  EXPECT_TRUE(Battle::Noted(tank, kTaskAttackTeam, 4));
}

TEST(TeamMoveTest, BlockedCellsGoWithASubCellMoveAndStayWithATileMove) {
  Battle b;
  TeamControl* a = b.Team(0, 0, 1, 4, 4);
  TeamControl* c = b.Team(0, 1, 1, 4, 4);
  for (TeamControl* t : {a, c}) NewCellEntry(t->blockedCells, BareCell(5, 5));
  // The tile stays the same and only the sub-cell changes, which is enough to drop the blocked
  // cells.
  TeamControl_MoveTo(a, 4 * 30 + 4, 9);
  EXPECT_EQ(a->blockedCells, nullptr);
  EXPECT_EQ(a->position->subCell, 9);
  TeamControl_MoveTo(c, 4 * 30 + 5, 5);
  EXPECT_NE(c->blockedCells, nullptr);
  EXPECT_EQ(c->position->tileIndex, 4 * 30 + 5);
  // A tile off the map is no move.
  TeamControl_MoveTo(c, 30 * 30, 5);
  // Tile numbers end at 30 * 30 - 1 = 899, so 900 is the first one outside and the position must
  // stay as it was.
  EXPECT_EQ(c->position->tileIndex, 4 * 30 + 5);
}

TEST(TeamMoveTest, ANewCellRestartsThePlanAndMarksTheThreatMap) {
  Battle b;
  TeamControl* team = b.Team(1, 0, 1, 4, 4);
  team->task.reset(NewComputerPlanTask(team));
  team->task->stage = 3;
  team->routeSearch = std::make_unique<RouteRequest>();
  NewCellEntry(team->task->candidates, BareCell(2, 2));
  // The cursor points into the list that candidates owns. Both have to be cleared together, or the
  // cursor would be left pointing at a freed entry.
  team->task->candidateCursor = team->task->candidates.get();
  threatMapDirty = 0;
  TeamControl_MoveTo(team, 5 * 30 + 5, 5);  // the same cell
  EXPECT_EQ(team->task->stage, 3);
  EXPECT_EQ(threatMapDirty, 0);
  TeamControl_MoveTo(team, 5 * 30 + 6, 5);  // the next cell east
  EXPECT_EQ(team->task->stage, 0);
  EXPECT_EQ(team->task->candidates, nullptr);
  EXPECT_EQ(team->task->candidateCursor, nullptr);
  EXPECT_EQ(team->routeSearch, nullptr);
  EXPECT_EQ(threatMapDirty, 1);
  EXPECT_EQ(CellOccupantSide(*team->position), 1);
  // Bits 5 and 6 of the state word repeat the occupant side, here 1 for the cell the team has just
  // entered.
  EXPECT_EQ((CellAt(2, 1)->stateWord >> 5) & 3u, 1u);
}

TEST(TeamMoveTest, AVehicleEndsTheTasksOfNearbyFriendsThatCannotHurtIt) {
  Battle b;
  TeamControl* tank = b.Team(1, 0, 11, 4, 4);
  TeamControl* helpless = b.Team(1, 1, 1, 7, 4);
  TeamControl* armed = b.Team(1, 2, 1, 4, 7);
  TeamControl* walking = b.Team(1, 3, 1, 7, 7);
  TeamControl* far = b.Team(1, 4, 1, 25, 25);
  TeamControl* player = b.Team(0, 0, 1, 5, 5);
  // Four teams share one kind of task, so only firepower, distance and side can separate them. The
  // walking team stands near as well, but has a movement step, which is kept.
  for (TeamControl* t : {helpless, armed, far, player}) t->moveTask.reset(NewDefendTask(t, 0, 5));
  walking->moveTask.reset(Battle::Step(walking, 20, 20));
  b.battle.firepowerAgainst[{armed->team, tank->team}] = 3;
  // Tile (5, 4) is still in cell (1, 1), so the effect does not need the tank to enter a new cell.
  TeamControl_MoveTo(tank, 4 * 30 + 5, 5);
  EXPECT_EQ(helpless->moveTask, nullptr);
  EXPECT_TRUE(Battle::Noted(helpless, kTaskDefend, 2));
  for (TeamControl* t : {armed, walking, far, player}) EXPECT_NE(t->moveTask, nullptr) << TeamControl_GetName(t);
  // An infantry team's move ends nothing.
  TeamControl* squad = b.Team(1, 5, 1, 8, 8);
  // With its firepower entry cleared, the armed team would now lose this task to a moving vehicle;
  // only the mover's class protects it.
  armed->moveTask.reset(NewDefendTask(armed, 0, 5));
  b.battle.firepowerAgainst.clear();
  TeamControl_MoveTo(squad, 8 * 30 + 7, 5);
  EXPECT_NE(armed->moveTask, nullptr);
}

TEST(TeamHitTest, StampsTheSideFlagsPlayerTeamsAndStopsFireAtTheirCell) {
  Battle b;
  TeamControl* hit = b.Team(0, 0, 1, 4, 4);
  TeamControl* attacker = b.Team(1, 0, 1, 25, 25);
  TeamControl* planned = b.Team(1, 1, 1, 25, 22);
  TeamControl* ordered = b.Team(1, 2, 1, 22, 25);
  // Tile (5, 3) is not where the hit team stands, but both tiles lie in cell (1, 1): the fire is
  // matched by cell, not by tile.
  for (TeamControl* t : {attacker, planned, ordered}) t->moveTask.reset(NewAttackPositionTask(t, Battle::Tile(5, 3), 0));
  planned->task.reset(NewComputerPlanTask(planned));
  ordered->task.reset(NewTeamTask(ordered, kTaskFireOrder));
  b.battle.smokeTeams.insert(hit->team);
  Planner.turn = 21;
  TeamHit(hit);
  EXPECT_EQ(Planner.sideStamp[0], 21);
  EXPECT_EQ(Planner.sideStamp[1], 0);
  EXPECT_NE(hit->state & (1u << 15), 0u);
  EXPECT_NE(hit->sightFlags & kSightFireSupport, 0u);
  EXPECT_TRUE(Battle::Noted(attacker, kTaskAttackPosition, 2));
  EXPECT_TRUE(Battle::Noted(planned, kTaskAttackPosition, 2));
  // An attack under a fire order goes on, while one with no task above it or with a computer plan
  // is stopped.
  EXPECT_NE(ordered->moveTask, nullptr);
  // A computer team is not flagged; a vehicle of the player's neither.
  TeamControl* computer = b.Team(1, 3, 1, 10, 10);
  TeamControl* tank = b.Team(0, 1, 11, 13, 13);
  TeamHit(computer);
  TeamHit(tank);
  EXPECT_EQ(computer->state & (1u << 15), 0u);
  EXPECT_EQ(tank->state & (1u << 15), 0u);
  // The side is stamped even though its team gets no flag.
  EXPECT_EQ(Planner.sideStamp[1], 21);
}

TEST(FirstContactTest, EndsWaitsAndPlansAwayFromTheirCell) {
  Battle b;
  TeamControl* waiting = b.Team(0, 0, 1, 4, 4);
  TeamControl* away = b.Team(1, 0, 1, 13, 13);
  TeamControl* home = b.Team(1, 1, 1, 22, 22);
  waiting->moveTask.reset(NewWaitTask(waiting, 5));
  away->task.reset(NewComputerPlanTask(away));
  // The plan aims at cell (0, 0) while the team stands in cell (4, 4), so it is dropped. The other
  // plan keeps the target it was created with and survives.
  away->task->target->InitCellOnly(0, 0);
  away->moveTask.reset(Battle::Step(away, 2, 2));
  home->task.reset(NewComputerPlanTask(home));
  EndWaitsAndPlans();
  EXPECT_EQ(Planner.taskPassFlag, 1);
  EXPECT_TRUE(Battle::Noted(waiting, kTaskWait, 8));
  EXPECT_EQ(away->task, nullptr);
  EXPECT_TRUE(Battle::Noted(away, kTaskMoveStep, 8));
  EXPECT_NE(home->task, nullptr);
}

TEST(CellLoadTest, FriendsLoadWhereTheyStandAndWhereTheyGo) {
  Battle b;
  TeamControl* own = b.Team(0, 0, 1, 4, 4);
  TeamControl* goer = b.Team(0, 1, 1, 13, 13);  // cell (4, 4), load 3, seven men
  goer->task.reset(NewComputerPlanTask(goer));
  goer->task->target->InitCellOnly(6, 6);
  goer->moveTask.reset(Battle::Step(goer, 16, 13));  // cell (5, 4)
  b.Team(1, 0, 1, 19, 19);                           // the other side counts for nothing
  MarkFriendlyCellLoads(own);
  // The load is an eight-bit field starting at bit 23 of the state word.
  const auto load = [](int c, int r) { return static_cast<int>((CellAt(c, r)->stateWord >> 23) & 0xFF); };
  EXPECT_EQ(load(4, 4), 3);
  EXPECT_EQ(load(6, 6), 3);
  EXPECT_EQ(load(5, 4), 3);
  EXPECT_EQ(load(1, 1), 0);  // the team's own load is left out
  // This counts men, 7, where the marks above hold a load of 3. The last argument is the team to
  // leave out, so naming goer empties its target cell and null leaves out nobody.
  EXPECT_EQ(LoadInCell(0, BareCell(6, 6), own), 7);
  EXPECT_EQ(LoadInCell(0, BareCell(6, 6), goer), 0);
  EXPECT_EQ(LoadInCell(0, BareCell(1, 1), nullptr), 7);
}

TEST(BattleStartTest, MarksOccupantsClearsRemovalFlagsAndBuildsTheThreatMap) {
  Battle b;
  b.Team(0, 0, 1, 4, 4);
  b.Team(1, 0, 1, 5, 5);
  b.Team(1, 1, 1, 25, 25);
  TeamControl* unplaced = CreateTeamControl("Group", 0, nullptr, nullptr, 0, 1, 0);
  EXPECT_NE(unplaced->state & kControlRemoval, 0u);
  threatMapDirty = 0;
  StartBattleAI();
  // Both sides have a team in cell (1, 1), which gives 2 instead of a side number.
  EXPECT_EQ((CellAt(1, 1)->stateWord >> 5) & 3u, 2u);
  // The field has two bits and holds 0 to 3, so the occupant value is reduced modulo 4 before the
  // comparison.
  for (int c = 0; c < 10; ++c)
    for (int r = 0; r < 10; ++r)
      EXPECT_EQ((CellAt(c, r)->stateWord >> 5) & 3u, static_cast<uint32_t>(CellOccupantSide(BareCell(c, r)) % 4));
  for (TeamControl* r = FirstTeamControl(); r; r = r->nextAll) EXPECT_EQ(r->state & kControlRemoval, 0u);
  EXPECT_EQ(threatMapDirty, 1);
  // Open ground of exposure 128 reads the greatest stored threat.
  EXPECT_EQ(CellAt(4, 4)->threatWord & 0x7Fu, 127u);
  EXPECT_FALSE(ZoneCells.empty());
}

}  // namespace
}  // namespace notification_checks
}  // namespace hf4::testing
