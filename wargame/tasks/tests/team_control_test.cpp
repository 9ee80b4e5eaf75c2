/*
 * Checks the life of TeamControl records: the values they get on creation, changes of class and
 * state, player orders, copying and destruction. Records sit on one list with the newest at its
 * head, and other records may point at them, so destroying one also has to clear those pointers
 * and end the tasks aimed at it. The fake battle supplies texts, random numbers, team types and
 * weapon ranges, which must be set before the record that reads them is created. It also collects
 * the reports and voices that the tests compare.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wargame/tasks/task_layer.h"
#include "wargame/tasks/team_control.h"
#include "wargame/tasks/team_tasks.h"
#include "wargame/tasks/tests/task_fakes.h"

namespace hf4::testing {
namespace team_control_checks {
namespace {

// A 30 x 30 map (a grid of 10 x 10 cells) with six teams a side.
struct Battle : FakeBattleScope {
  Battle() {
    battle.SetMap(30, 30);
    battle.AddTeams(6);
  }
  Team* TeamOf(int side, int index) { return battle.TeamOf(side, index); }
  // Unlike the other arguments, fixed has a default; 1 makes a record whose control mode, side
  // flag and take-over delay no longer change.
  TeamControl* Record(int side, int index, int teamClass, int x, int y, int fixed = 0) {
    return RecordOnTile(side, TeamOf(side, index), teamClass, x, y, fixed);
  }
};

struct ClassRow {
  int teamClass, group, cellLoad, maxStrength, heavy, men, mobility, sightBit2;
};

// Classes 0 to 20 are first created without a team, so the record shows the class's own values.
// The second half adds a team, whose type and men override some of them, and then changes the
// class of existing records.
TEST(TeamControlClassTest, EachClassTakesItsValues) {
  Battle b;
  const ClassRow rows[] = {
      {0, 0, 1, 2, 0, 1, 140, 1},   {1, 0, 3, 3, 0, 7, 140, 1},   {2, 0, 2, 3, 0, 3, 140, 1},
      {3, 0, 3, 3, 0, 8, 140, 1},   {4, 0, 1, 3, 0, 2, 140, 1},   {5, 0, 1, 3, 0, 1, 140, 1},
      {6, 0, 2, 6, 0, 3, 140, 1},   {7, 0, 2, 3, 0, 3, 140, 0},   {8, 2, 4, 5, 1, 3, 140, 1},
      {9, 2, 4, 5, 1, 3, 140, 1},   {10, 2, 4, 5, 1, 3, 140, 1},  {11, 1, 4, 15, 1, 4, 140, 1},
      {12, 1, 4, 15, 1, 4, 140, 1}, {13, 1, 4, 15, 1, 4, 140, 1}, {14, 3, 2, 6, 1, 5, 0, 1},
      {15, 3, 2, 6, 1, 5, 0, 1},    {16, 3, 2, 6, 1, 5, 0, 1},    {17, 0, 1, 2, 0, 1, 140, 1},
      {18, 2, 4, 5, 1, 3, 140, 1},  {19, 1, 4, 15, 1, 4, 140, 1}, {20, 2, 4, 5, 1, 3, 140, 0},
  };
  for (const ClassRow& row : rows) {
    TeamControl* r = CreateTeamControl("Group", 0, nullptr, nullptr, 0, row.teamClass, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->teamClass, row.teamClass);
    EXPECT_EQ(r->classGroup, row.group) << row.teamClass;
    EXPECT_EQ(r->cellLoad, row.cellLoad) << row.teamClass;
    EXPECT_EQ(r->maxStrength, row.maxStrength) << row.teamClass;
    EXPECT_EQ(r->maxEffectiveStrength, row.maxStrength) << row.teamClass;
    EXPECT_EQ(r->strength, row.maxStrength) << row.teamClass;
    EXPECT_EQ(r->heavyClass, static_cast<uint32_t>(row.heavy)) << row.teamClass;
    EXPECT_EQ(r->menCount, row.men) << row.teamClass;
    EXPECT_EQ(r->mobility, row.mobility) << row.teamClass;
    EXPECT_EQ((r->sightFlags & kSightEngageable) != 0, row.sightBit2 != 0) << row.teamClass;
    EXPECT_EQ(r->takeOverDelay, 30) << row.teamClass;  // no team: no experience to rate
  }

  // With a team its type sets both maxima (scaled for a gun team) and the
  // men; the men's experience rating sets the take-over delay.
  Team* gun = b.TeamOf(0, 0);
  // Set before the record is made, because creation reads them. For class 9 the weight of 300
  // comes out as strength 200 and the men as 6, in place of the class's own 5 and 3.
  b.battle.teamTypes[gun].threatWeight = 300;
  b.battle.teamTypes[gun].fullMen = 6;
  gun->menExperience = 300;  // rating 4
  TeamControl* r = b.Record(0, 0, 9, 4, 4);
  EXPECT_EQ(r->maxStrength, 200);
  EXPECT_EQ(r->strength, 200);
  EXPECT_EQ(r->menCount, 6);
  EXPECT_EQ(r->takeOverDelay, 90);
  EXPECT_EQ(r->ableToAct, 1);

  // A gun team whose gun is lost becomes infantry for good.
  TeamControl_SetClass(r, 10);
  // Classes 9 and 10 share group 2, and a cohesion of 129 still leaves such a team able to act.
  // After the change to class 1, in group 0, the same value no longer does, so it is set again
  // below to have ableToAct worked out anew.
  TeamControl_SetCohesion(r, 129);
  EXPECT_EQ(r->ableToAct, 1);
  TeamControl_SetClass(r, 1);
  EXPECT_NE(r->state & kControlGroupChanged, 0u);
  TeamControl_SetCohesion(r, 129);
  EXPECT_EQ(r->ableToAct, 0);
  // So does a fixed gun that becomes its crew; a class out of range changes nothing.
  TeamControl* fixedGun = CreateTeamControl("Group", 1, nullptr, nullptr, 0, 15, 0);
  TeamControl_SetClass(fixedGun, 21);
  EXPECT_EQ(fixedGun->teamClass, 15);
  // Class 16 is in group 3 like class 15, so the mark stays clear; class 2 is in group 0 and sets
  // it.
  TeamControl_SetClass(fixedGun, 16);
  EXPECT_EQ(fixedGun->state & kControlGroupChanged, 0u);
  TeamControl_SetClass(fixedGun, 2);
  EXPECT_NE(fixedGun->state & kControlGroupChanged, 0u);

  // A fixed record keeps its mode, side flag and delay.
  b.battle.teamTypes[b.TeamOf(1, 0)].threatWeight = 50;
  // The last argument makes the record fixed. It starts with no strength or cohesion in spite of
  // its team's weight of 50, and the three setters below leave its mode, side flag and delay as
  // they were.
  TeamControl* fixed = b.Record(1, 0, 1, 7, 7, 1);
  EXPECT_EQ(fixed->controlMode, 1);
  EXPECT_EQ(fixed->playerSide, 1);
  EXPECT_EQ(fixed->takeOverDelay, 30000);
  EXPECT_EQ(fixed->cohesion, 0);
  EXPECT_EQ(fixed->strength, 0);
  TeamControl_SetClass(fixed, 2);
  TeamControl_SetControlMode(fixed, 0);
  TeamControl_SetPlayerSideFlag(fixed, 0);
  EXPECT_EQ(fixed->controlMode, 1);
  EXPECT_EQ(fixed->playerSide, 1);
  EXPECT_EQ(fixed->takeOverDelay, 30000);
}

TEST(TeamControlCreationTest, NamesModesAndFirstValues) {
  Battle b;
  b.battle.texts[32316] = "%s (%d)";
  b.battle.texts[32317] = "Group %s";
  b.battle.randoms = {47, 59};
  // With side 1 as the player's, the record of side 0 gets control mode 0 and a clear side flag,
  // while that of side 1 gets mode 2 and the flag set.
  b.battle.playerSide = 1;
  TeamControl* first = CreateTeamControl("Rifles", 0, nullptr, b.TeamOf(0, 0), 1, 1, 0);
  TeamControl* second = CreateTeamControl("A name of far more than thirty-one characters", 1, nullptr,
                                          b.TeamOf(1, 3), 1, 1, 0);
  TeamControl* group = CreateTeamControl("North", 1, nullptr, nullptr, 0, 1, 0);
  EXPECT_EQ(first->name, "Rifles (1)");
  // The cut takes the number off as well, so long names do not show which team they belong to.
  EXPECT_EQ(second->name, "A name of far more than thirty-");  // 31 characters
  EXPECT_EQ(group->name, "Group North");
  // The result lies between 1 and 30: 47 % 30 is 17, which gives 13, and 59 % 30 is 29, which
  // gives 1.
  EXPECT_EQ(first->orderTime, 30 - 47 % 30);
  EXPECT_EQ(second->orderTime, 30 - 59 % 30);
  EXPECT_EQ(first->controlMode, 0);
  EXPECT_EQ(first->playerSide, 0);
  EXPECT_EQ(second->controlMode, 2);
  EXPECT_EQ(second->playerSide, 1);
  EXPECT_EQ(second->forceSlot, 3);
  EXPECT_EQ(group->forceSlot, -1);
  EXPECT_EQ(second->id, first->id + 1);
  // Without a position the record waits for one, flagged for removal.
  EXPECT_NE(first->state & kControlRemoval, 0u);
  EXPECT_FALSE(first->position->HasCell());
  EXPECT_EQ(first->facing, 254);
  EXPECT_EQ(first->cohesion, 512);
  EXPECT_EQ(first->lastAssessedTurn, -1);
  EXPECT_EQ(first->commanderGroup, 255);
  // The mask picks out three marks that are set from the start, so the removal flag checked above
  // does not disturb the comparison.
  EXPECT_EQ(first->state & (kControlActive | 1u << 18 | 1u << 23), kControlActive | 1u << 18 | 1u << 23);
  EXPECT_EQ(first->sightFlags, kSightEngageable | kSightFirstHold);
  EXPECT_EQ(FirstTeamControl(), group);
  EXPECT_EQ(TeamControl_GetName(nullptr), std::string("text 32315"));

  // Battle teams are numbered from 1 again after the reset.
  ResetGridAndAI();
  b.battle.SetMap(30, 30);
  EXPECT_EQ(CreateTeamControl("Rifles", 0, nullptr, b.TeamOf(0, 0), 1, 1, 0)->name, "Rifles (1)");
  EXPECT_EQ(CreateTeamControl("Rifles", 0, nullptr, b.TeamOf(0, 1), 1, 1, 0)->name, "Rifles (2)");
  // A text with other conversions is never used as a format.
  b.battle.texts[32316] = "%s %s";
  // Used as a printf format, this text would read the team number as a string pointer, which is
  // undefined behaviour. It is therefore put in front of the name as plain text, and the number is
  // left out.
  EXPECT_EQ(CreateTeamControl("Rifles", 0, nullptr, b.TeamOf(0, 2), 1, 1, 0)->name, "%s %s Rifles");

  // A network game gives every record control mode 2.
  b.battle.network = true;
  EXPECT_EQ(CreateTeamControl("Rifles", 0, nullptr, b.TeamOf(0, 3), 1, 1, 0)->controlMode, 2);
  EXPECT_EQ(CreateTeamControl("Rifles", 1, nullptr, b.TeamOf(1, 3), 1, 1, 0)->controlMode, 2);
  // No record is made for a side of 2, nor for a 2 in the argument that tells battle teams (1)
  // from groups (0).
  EXPECT_EQ(CreateTeamControl("Rifles", 2, nullptr, nullptr, 1, 1, 0), nullptr);
  EXPECT_EQ(CreateTeamControl("Rifles", 0, nullptr, nullptr, 2, 1, 0), nullptr);
}

// Role bits run on across sightFlags, roleWord2 and roleWord3, eight to a role: one presence bit,
// then seven bits of range. Role 0 has its presence at bit 7 and its range from bit 8; role 7 has
// them at bit 63, the top of roleWord2, and from bit 64, the start of roleWord3.
TEST(TeamControlCreationTest, WeaponRolesAreAskedInOrderAndKeptInTheRoleBits) {
  Battle b;
  Team* team = b.TeamOf(0, 0);
  // Weapon ranges are divided by 24 before they are stored: 240 / 24 = 10.
  b.battle.weaponRanges[{team, 0}] = 240;     // range 10 at bits 8..14
  b.battle.weaponRanges[{team, 7}] = 24 * 20;  // range 20 at bits 64..70
  b.battle.firepower[team] = 3;
  TeamControl* r = b.Record(0, 0, 1, 4, 4);
  // The whole list is compared, so the order counts: roles 6 and 7 come first, then 0 to 5, each
  // asked once with its own last argument.
  const std::vector<std::tuple<const Team*, int, int>> asked = {
      {team, 6, 255}, {team, 7, 255}, {team, 0, 1}, {team, 1, 1},
      {team, 2, 1},   {team, 3, 1},   {team, 4, 8}, {team, 5, 1}};
  EXPECT_EQ(b.battle.weaponQueries, asked);
  EXPECT_EQ(r->sightFlags, kSightEngageable | kSightFireSupport | kSightFirstHold | 1u << 7 | 10u << 8);
  EXPECT_EQ(r->roleWord2, 1u << 31);
  EXPECT_EQ(r->roleWord3, 20u);
  // Role 7 is gone: only its presence bit (63) is cleared, its range stays.
  b.battle.weaponRanges.erase({team, 7});
  // Since an old range can outlive its weapon, the presence bit has to be tested before a range is
  // used.
  RefreshWeaponRanges(r);
  EXPECT_EQ(r->roleWord2, 0u);
  EXPECT_EQ(r->roleWord3, 20u);
  EXPECT_EQ(r->sightFlags & 0x7F80u, 1u << 7 | 10u << 8);
  // A fixed team never counts as having firepower at a distance.
  EXPECT_EQ(b.Record(0, 0, 1, 4, 4, 1)->sightFlags & kSightFireSupport, 0u);
}

// A record of side 0 that attacks B (side 1) with a fire order under way.
struct Attack {
  TeamControl* attacker;
  TeamControl* target;
  TeamTask* fireOrder;
};
// Ties the attacker to the target in four places: fire order, attack task, engageTarget and
// candidate entry. The order's cell (5, 3) is the one holding the target's tile (16, 10). The
// target is made first, so the attacker stands before it on the list.
Attack MakeAttack(Battle& b) {
  TeamControl* target = b.Record(1, 0, 1, 16, 10);
  TeamControl* attacker = b.Record(0, 0, 1, 16, 16);
  TeamTask* order = NewTargetOrderTask(attacker, 5, 3, -1, target, 5);
  attacker->task.reset(order);
  attacker->moveTask.reset(NewAttackTeamTask(attacker, target));
  attacker->engageTarget = target;
  attacker->candidates = std::make_unique<EngageCandidate>();
  attacker->candidates->enemy = target;
  return {attacker, target, order};
}

// The reason for the target's removal decides how its attacker is told. Reason 12 gives 20 to both
// order and chain, reason 21 gives 22 to both, and reason 5 reports the order as 22 but merely
// cancels the chain with 2.
TEST(TeamControlDestructionTest, TheAttackersFireOrderAndChainEndByTheReason) {
  struct Row {
    int reason, orderCode, chainEvent;
  } rows[] = {{12, 20, 20}, {21, 22, 22}, {5, 22, 2}};
  for (const Row& row : rows) {
    Battle b;
    Attack a = MakeAttack(b);
    ASSERT_EQ(a.attacker->moveTask->kind, kTaskAttackTeam);
    AdvancedTaskNotes().clear();
    // Both ids are read beforehand, because the target's record is freed by the call and can then
    // be looked up only by a saved value.
    const int16_t attackerId = a.attacker->id, targetId = a.target->id;
    EXPECT_EQ(DestroyTeamControl(a.target, row.reason), a.attacker);  // the entry before it
    ASSERT_EQ(b.battle.taskReports.size(), 1u) << row.reason;
    EXPECT_EQ(b.battle.taskReports[0].first, a.fireOrder);
    EXPECT_EQ(b.battle.taskReports[0].second, row.orderCode);
    EXPECT_EQ(a.attacker->task, nullptr);
    EXPECT_EQ(a.attacker->moveTask, nullptr);
    EXPECT_EQ(a.attacker->engageTarget, nullptr);
    // The candidate entry itself stays; only its pointer to the freed record is cleared.
    EXPECT_EQ(a.attacker->candidates->enemy, nullptr);
    const std::vector<AdvancedTaskNote> notes = {{attackerId, kTaskAttackTeam, row.chainEvent}};
    EXPECT_EQ(AdvancedTaskNotes(), notes) << row.reason;
    EXPECT_EQ(FindTeamControlById(targetId), nullptr);
    EXPECT_EQ(TeamControl_LostCount(1), 1);
    EXPECT_EQ(TeamControl_LostCount(0), 0);
    EXPECT_EQ(threatMapDirty, 1);
  }
}

// The group has no battle team and leaves the lost count at 0, while removing the team raises it
// to 1. The team was made later and heads the list, so it comes back when the group behind it
// goes, and its own removal returns null.
TEST(TeamControlDestructionTest, OwnTasksAreReportedAndOnlyBattleTeamsCount) {
  Battle b;
  TeamControl* group = CreateTeamControl("Group", 0, nullptr, nullptr, 0, 1, 0);
  TeamControl* team = b.Record(0, 1, 1, 4, 4);
  team->task.reset(NewDefendTask(team, 2, 10));
  team->moveTask.reset(NewMovementStep(team, *team->position, 2, 0, 0, 0));
  team->moveTask->next.reset(NewMovementStep(team, *team->position, 2, 0, 0, 0));
  team->blockedCells = std::make_unique<CellEntry>();
  TeamTask* order = team->task.get();
  team->team->control = team;
  AdvancedTaskNotes().clear();
  // The entry before it on the list comes back (null for the first).
  EXPECT_EQ(TeamControl_Dissolve(group), team);
  EXPECT_EQ(TeamControl_LostCount(0), 0);
  EXPECT_EQ(TeamControl_Remove(team), nullptr);
  EXPECT_EQ(TeamControl_LostCount(0), 1);
  EXPECT_EQ(TeamControl_LostCount(2), 0);
  EXPECT_EQ(b.TeamOf(0, 1)->control, nullptr);  // the team lets go of the freed record
  ASSERT_EQ(b.battle.taskReports.size(), 1u);
  EXPECT_EQ(b.battle.taskReports[0], std::make_pair(order, 21));
  // The chain had two steps, yet it ends with a single event.
  EXPECT_EQ(AdvancedTaskNotes().size(), 1u);
  EXPECT_EQ(DestroyTeamControl(team, 12), nullptr);  // no longer on the list
  EXPECT_EQ(CountTeamControls(), 0);
}

TEST(TeamControlDestructionTest, DestroyingAllReportsNothingAndResetsTheCounts) {
  Battle b;
  Attack a = MakeAttack(b);
  // This removal raises the lost count of side 1 to 1, so that the 0 expected later proves a
  // reset. Its reports are cleared next, which leaves the list to show what DestroyAllTeamControls
  // itself does.
  TeamControl_Remove(a.target);
  b.battle.taskReports.clear();
  TeamControl* other = b.Record(1, 2, 9, 10, 10);
  other->task.reset(NewDefendTask(other, 1, 5));
  DestroyAllTeamControls();
  EXPECT_TRUE(b.battle.taskReports.empty());
  EXPECT_EQ(CountTeamControls(), 0);
  EXPECT_EQ(TeamControl_LostCount(1), 0);
  EXPECT_EQ(b.Record(0, 0, 1, 1, 1)->id, 0);
  // Reports are made again afterwards.
  TeamControl* r = FirstTeamControl();
  r->task.reset(NewDefendTask(r, 1, 5));
  TeamControl_Dissolve(r);
  EXPECT_EQ(b.battle.taskReports.size(), 1u);
}

// Only the far group is both marked as an objective group and in another cell. The near one is in
// the right cell and the plain one lacks the mark, so the list closes up from plain to near.
TEST(TeamControlDestructionTest, GroupsAwayFromTheCellAreDissolved) {
  Battle b;
  GridPos here, there;
  here.InitCell(2, 2, -1);
  there.InitCell(6, 6, -1);
  TeamControl* near = CreateTeamControl("Near", 0, &here, nullptr, 0, 1, 0);
  TeamControl* far = CreateTeamControl("Far", 0, &there, nullptr, 0, 1, 0);
  TeamControl* plain = CreateTeamControl("Plain", 0, &there, nullptr, 0, 1, 0);
  near->sightFlags |= kSightObjectiveGroup;
  far->sightFlags |= kSightObjectiveGroup;
  plain->state |= kControlRemoval;  // an old flag is cleared first
  DissolveGroupsAwayFrom(here);
  EXPECT_EQ(CountTeamControls(), 2);
  EXPECT_EQ(FirstTeamControl(), plain);
  EXPECT_EQ(plain->nextAll, near);
}

TEST(TeamControlCopyTest, ACopyOwnsOnlyItsPosition) {
  Battle b;
  TeamControl* r = b.Record(0, 0, 1, 4, 4);
  r->task.reset(NewDefendTask(r, 1, 5));
  r->moveTask.reset(NewWaitTask(r, 3));
  r->blockedCells = std::make_unique<CellEntry>();
  // The copy's task pointers refer to the record's own tasks. It must therefore be released with
  // FreeTeamControlCopy; a plain delete would free those tasks while the record still holds them.
  TeamControl* copy = CopyTeamControl(r);
  EXPECT_EQ(copy->task.get(), r->task.get());
  EXPECT_EQ(copy->nextAll, nullptr);
  EXPECT_NE(copy->position.get(), r->position.get());
  EXPECT_TRUE(copy->position->SameCell(*r->position));
  GridPos elsewhere;
  elsewhere.InitCell(8, 8, 2);
  copy->position->Assign(&elsewhere);
  FreeTeamControlCopy(copy);
  EXPECT_EQ(r->position->column, 1);
  EXPECT_NE(r->task, nullptr);  // still the record's
  EXPECT_EQ(CountTeamControls(), 1);
}

TEST(TeamControlStateTest, DeactivatingEndsAComputerPlan) {
  Battle b;
  TeamControl* r = b.Record(1, 0, 1, 4, 4);
  r->task.reset(NewComputerPlanTask(r));
  r->state |= kControlPlanLeader;
  // Activating a record that is already active must leave its plan alone; only the change to
  // inactive ends the plan, reported as cancelled with 2.
  TeamControl_SetActive(r, true);
  EXPECT_NE(r->task, nullptr);
  TeamControl_SetActive(r, false);
  EXPECT_EQ(r->state & (kControlActive | kControlPlanLeader), 0u);
  EXPECT_EQ(r->task, nullptr);
  ASSERT_EQ(b.battle.taskReports.size(), 1u);
  EXPECT_EQ(b.battle.taskReports[0].second, 2);
  TeamControl_SetActive(r, true);
  EXPECT_NE(r->state & kControlActive, 0u);
}

// Straight steps weigh 7 and diagonal ones 10. From (4, 4) to (10, 7) there are 3 of each, so 51 /
// 7 gives 7 in whole numbers: a reach of 7 is enough and 6 is not. With control mode 1 the answer
// is true even at reach 6.
TEST(TeamControlStateTest, DirectionalReachComparesTheWeightedDistance) {
  Battle b;
  TeamControl* r = b.Record(1, 0, 9, 4, 4);
  GridPos own, other;
  own.InitTile(4, 4, 5);
  other.InitTile(10, 7, 5);  // dx 6, dy 3: (7 x 3 + 10 x 3) / 7 = 7
  const int toward = other.DirectionTo(own);
  GridCell_SetReach(other, toward, 7);
  EXPECT_TRUE(TeamControl_WithinDirectionalReach(r, own, other));
  GridCell_SetReach(other, toward, 6);
  EXPECT_FALSE(TeamControl_WithinDirectionalReach(r, own, other));
  r->controlMode = 1;
  EXPECT_TRUE(TeamControl_WithinDirectionalReach(r, own, other));
}

TEST(TeamControlOrderTest, OnlyOrderKindsAreInstalled) {
  Battle b;
  TeamControl* r = b.Record(0, 0, 1, 4, 4);
  for (int kind = 0; kind <= 14; ++kind) {
    TeamTask* task = new TeamTask;
    task->kind = kind;
    task->owner = r;
    task->target = std::make_unique<GridPos>(*r->position);
    TeamControl_SetPlayerOrder(r, task);
    const bool order = (kind >= 2 && kind <= 6) || kind == 9 || (kind >= 11 && kind <= 13);
    EXPECT_EQ(r->task.get() == task, order) << kind;
    // A refused task still belongs to the caller and has to be deleted here; an accepted one now
    // belongs to the record and is marked as not automatic.
    if (!order) delete task;
    else EXPECT_EQ(task->automatic, 0);
  }
  // Each new order reported the one it replaced as cancelled.
  EXPECT_EQ(b.battle.taskReports.size(), 8u);
  // Nine kinds are accepted, but the first finds the slot empty, which leaves eight cancelled
  // orders.
  for (const auto& report : b.battle.taskReports) EXPECT_EQ(report.second, 2);
}

TEST(TeamControlOrderTest, ArrivalFacingAndVoices) {
  Battle b;
  b.battle.playerSide = 0;
  TeamControl* infantry = b.Record(0, 0, 1, 16, 16);
  TeamControl* gun = b.Record(0, 1, 9, 16, 16);
  TeamControl* enemy = b.Record(1, 0, 1, 22, 16);
  enemy->sightFlags |= kSightSeen;

  // A move into the next cell faces the way the team went.
  TeamControl_SetPlayerOrder(infantry, NewMoveOrderTask(infantry, 6, 5, 0, -1, 1, 1, 5));
  // Both teams stand in cell (5, 5). One column to the east gives facing 2, and one row up, as for
  // the gun below, gives 0; 255 means that no facing is set.
  EXPECT_EQ(infantry->arrivalFacing, 2);
  TeamControl_SetPlayerOrder(infantry, NewMoveOrderTask(infantry, 8, 5, 0, -1, 1, 1, 5));
  EXPECT_EQ(infantry->arrivalFacing, 255);  // two cells away
  // A gun team that sees a seen enemy keeps facing it ...
  b.battle.spotting[{0, 1, 0}] = true;
  TeamControl_SetPlayerOrder(gun, NewMoveOrderTask(gun, 5, 4, 0, -1, 1, 1, 5));
  EXPECT_EQ(gun->arrivalFacing, 255);
  // ... and faces the way it went when the enemy is not seen.
  enemy->sightFlags &= ~kSightSeen;
  // The spotting entry is still true here, so the changed result comes from the cleared kSightSeen
  // alone: the gun keeps its facing only when both hold.
  TeamControl_SetPlayerOrder(gun, NewMoveOrderTask(gun, 5, 4, 0, -1, 1, 1, 5));
  EXPECT_EQ(gun->arrivalFacing, 0);
  // Without a spotting row (a planner group) the grid's bitsets decide, in
  // either direction, for the pair of heavy viewer and light target.
  TeamControl* group = CreateTeamControl("Group", 1, enemy->position.get(), nullptr, 0, 1, 0);
  EXPECT_FALSE(TeamSeesTeam(gun, group));
  CellBitset& gunCell = CellAt(5, 5)->visibility[2];
  gunCell.assign(static_cast<size_t>(CellBitsetBytes()), 0);
  // A cell's bit is its row times 10 plus its column: 5 x 10 + 7 = 57, which is bit 1 of byte 7.
  // The bitset is given its full size first, so that the byte exists.
  gunCell[57 / 8] = 1u << (57 % 8);  // cell (7, 5)
  EXPECT_TRUE(TeamSeesTeam(gun, group));
  // The first direction is cleared again, so the next match can come only from the group's cell
  // looking back.
  gunCell.assign(static_cast<size_t>(CellBitsetBytes()), 0);
  CellBitset& groupCell = CellAt(7, 5)->visibility[2];
  groupCell.assign(static_cast<size_t>(CellBitsetBytes()), 0);
  groupCell[55 / 8] = 1u << (55 % 8);  // cell (5, 5)
  EXPECT_TRUE(TeamSeesTeam(gun, group));
  // The infantry shares the gun's cell, but visibility[2] serves heavy viewers only.
  EXPECT_FALSE(TeamSeesTeam(infantry, group));  // another pairing

  EXPECT_TRUE(b.battle.voices.empty());
  Team* team = infantry->team;
  team->position = {52, 3};
  b.battle.fatigue[team] = 341;
  TeamControl_SetPlayerOrder(infantry, NewMoveOrderTask(infantry, 6, 5, 0, -1, 1, 0, 5));
  b.battle.fatigue[team] = 340;
  TeamControl_SetPlayerOrder(infantry, NewMoveOrderTask(infantry, 6, 5, 0, -1, 1, 0, 5));
  TeamTask* exit = NewMoveOrderTask(infantry, 6, 5, 0, -1, 1, 1, 5);
  // The exit tile is entered before the order is handed over, since SetPlayerOrder is the call
  // that has to find it.
  b.battle.exitTiles.insert({team, exit->target->tileIndex});
  TeamControl_SetPlayerOrder(infantry, exit);
  // The three orders above lead to two voices, in this order, and both carry the team position
  // (52, 3) set beforehand.
  const std::vector<std::tuple<int, int, int, int>> voices = {{58, 0, 52, 3}, {48, 0, 52, 3}};
  EXPECT_EQ(b.battle.voices, voices);
}

}  // namespace
}  // namespace team_control_checks
}  // namespace hf4::testing
