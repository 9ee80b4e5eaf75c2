// The computer plan: a team the computer runs and that has no order decides,
// one stage per planner turn, whether to fight or hold where it stands or to
// look for a better cell: it lists and scores the cells around it, weighs each
// by the fight it would meet there and by the way there, searches a route,
// builds the movement steps and, on arrival, attacks or holds. Also the fire
// point a team aims at and the end of fire tasks that should change target.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "wargame/battle_data/unit_types.h"
#include "wargame/tasks/commander.h"
#include "wargame/tasks/grid_cells.h"
#include "wargame/tasks/order_services.h"
#include "wargame/tasks/routes.h"
#include "wargame/tasks/task_layer.h"
#include "wargame/tasks/task_neighbours.h"
#include "wargame/tasks/team_control.h"
#include "wargame/tasks/team_tasks.h"
#include "wargame/tasks/victory_locations.h"

namespace hf4 {
namespace {

// sightFlags bit 23: the team has a weapon of role 2 (it fires from where it stands).
constexpr uint32_t kSightRoleTwo = 1u << 23;
// A cell's present load plus the team's own may reach 9 but not pass it: 6 + 3 fits, 7 + 3 does
// not.
constexpr int kMaxCellLoad = 9;
constexpr int32_t kBlockedMoveCost = 1000;
constexpr int kProtectedRating = 52;
// Candidates handled per call in stages 2 and 3; the rest wait for a later call, which resumes at
// the plan's cursor.
constexpr int kWeighCallSize = 12;
constexpr int kRouteCallSize = 1002;
constexpr int kSharedCandidates = 300;
constexpr int16_t kUnreachableCost = 13999;
constexpr int kFirepowerRange = 40;

// By caution 0..3.
constexpr int kOwnLocationBonus[4] = {0, 1, 4, 5};
// Used for each location the side does not own, so for unowned ones as well.
constexpr int kEnemyLocationBonus[4] = {10, 8, 2, 1};
// The smaller divisor makes protection count double at caution 2 and 3: a protection of 60 adds 6
// at caution 1 and 12 at caution 2.
constexpr int kProtectionDivisor[4] = {10, 10, 5, 5};
constexpr int kOwnCellCaution[4] = {-5, 0, 2, -2};

// [enemy band][own band][caution].
constexpr int16_t kBalance[5][5][4] = {
    {{3, 5, 6, 8}, {4, 6, 10, 12}, {5, 9, 12, 16}, {15, 11, 14, 18}, {20, 15, 15, 20}},
    {{2, 4, 6, 8}, {3, 5, 9, 10}, {7, 10, 12, 12}, {15, 12, 10, 14}, {18, 14, 11, 15}},
    {{0, 0, 1, 3}, {0, 1, 3, 4}, {5, 5, 5, 5}, {14, 10, 7, 7}, {16, 12, 9, 9}},
    {{-1, -2, -3, -6}, {0, 0, -1, -4}, {1, 1, 0, -2}, {7, 4, 2, 1}, {10, 8, 7, 3}},
    {{-2, -4, -5, -9}, {0, -1, -3, -7}, {0, 0, -2, -5}, {3, 1, -1, -3}, {6, 4, 1, -1}},
};

// The route term by the way's length m: rows for m <= 0, 1, 2, 3, 4, 5,
// 6..8, 9..10, 11..12, 13..16 and above 16.
constexpr int kRouteTerm[11][4] = {
    {5, 5, 8, 6},     {5, 4, 8, 6},     {3, 3, 2, 6},       {3, 2, 1, 3},      {0, 0, 0, 1},    {0, -1, -1, -1},
    {-4, -5, -10, -4}, {-6, -5, -10, -8}, {-6, -15, -25, -8}, {-10, -15, -25, -10}, {-20, -15, -25, -20},
};

// Cautions above 3 use the last column, since the tables by caution have four entries.
int Caution(const TeamTask& plan) { return std::min<int>(plan.caution, 3); }

bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }
bool GunClass(int c) { return InRange(c, 8, 10) || c == 18; }
bool VehicleClass(int c) { return InRange(c, 11, 13) || c == 19; }
bool FixedClass(int c) { return InRange(c, 14, 16); }
bool SpecialClass(int c) { return InRange(c, 17, 19); }

// The commander's record holds "none" as -1: read as unsigned bytes, no side
// leads and the posture is 255 until the commander sets them.
uint8_t Byte(int8_t v) { return static_cast<uint8_t>(v); }
bool SideLeads(int side) { return Byte(TheCommander().leadingSide) == side; }
bool Outmatched(int side) { return TheCommander().IsOutmatched(side); }
uint8_t PostureOf(int side) {
  return side == 0 || side == 1 ? Byte(TheCommander().posture[static_cast<size_t>(side)]) : 255;
}
// True only for the side the commander plays, and only while its plan kind is 1..17 except 8. An
// unset kind of -1 reads as 255 and fails the range.
bool CommanderRunsPlanFor(int side) {
  const AICommander& c = TheCommander();
  if ((side != 0 && side != 1) || Byte(c.aiSide) != side) return false;
  const int kind = Byte(c.planKind[static_cast<size_t>(side)]);
  return InRange(kind, 1, 17) && kind != 8;
}
// Null for a team without a group (commanderGroup 255) or with a side other than 0 and 1, so
// callers must test the result.
AIGroup* CommanderGroupOf(const TeamControl& t) {
  if (t.commanderGroup > 4 || (t.side != 0 && t.side != 1)) return nullptr;
  return &TheCommander().groups[static_cast<size_t>(kGroupsPerSide * t.side + t.commanderGroup)];
}

int ProtectionAt(const TeamControl& t, const GridPos& at) { return PositionProtection(t.teamClass, at, t.facing); }
int ProtectionHere(const TeamControl& t) { return t.position ? ProtectionAt(t, *t.position) : 0; }
bool UnderFireNow(const TeamControl& t) { return t.lastAssessedTurn == PlannerTurn(); }

// An enemy the plan reasons about: a planner group or a seen battle team,
// not a group standing for an objective.
bool KnownEnemyOf(const TeamControl& team, const TeamControl& e) {
  // A planner group counts without being seen, a battle team only while its seen flag is set. The
  // position is required here so that callers can use it without a test of their own.
  return e.side != team.side && (e.side == 0 || e.side == 1) && (!e.commandsTeam || (e.sightFlags & kSightSeen)) &&
         !(e.sightFlags & kSightObjectiveGroup) && e.position;
}
bool AnyKnownEnemy(const TeamControl& team) {
  for (const TeamControl* e = FirstTeamControl(); e; e = e->nextAll)
    if (KnownEnemyOf(team, *e)) return true;
  return false;
}

bool CellBit(const CellBitset& bits, const GridPos& p) {
  return p.HasCell() && BitsetHas(bits, p.row * GridColumns + p.column);
}
// Cells are numbered row by row, eight to a byte: with 20 columns, row 2 column 3 is number 43,
// which is bit 3 of byte 5. A position without a cell, or with a number beyond the bitset, is
// skipped.
void PutCellBit(CellBitset& bits, const GridPos& p, bool on) {
  if (!p.HasCell()) return;
  const int k = p.row * GridColumns + p.column;
  if (static_cast<size_t>(k / 8) >= bits.size()) return;
  const auto bit = static_cast<uint8_t>(1u << (k % 8));
  bits[static_cast<size_t>(k / 8)] = static_cast<uint8_t>(on ? bits[static_cast<size_t>(k / 8)] | bit
                                                              : bits[static_cast<size_t>(k / 8)] & ~bit);
}

// Clamped because the result indexes the per-class-group cost and exposure tables of the cells.
int Group(const TeamControl& t) { return std::clamp<int>(t.classGroup, 0, kClassGroups - 1); }

// Sub-position -1 is the centre, so directions and targets built from the result do not depend on
// where in the cell a team stands.
GridPos CellOf(const GridPos& p) {
  GridPos cell;
  cell.InitCell(p.column, p.row, -1);
  return cell;
}

TeamTask* Engage(TeamControl* team, int battleTeamsOnly) {
  TeamControl* e = FindEngageTarget(team, battleTeamsOnly, 0);
  return e ? NewEngageTask(team, e) : nullptr;
}

// The first known enemy passing `pass` that the team sees and can reach from
// where it stands.
template <typename Pass>
bool KnownEnemyInReach(const TeamControl* team, Pass pass) {
  // The team must have a position, as it is used here without a test.
  for (const TeamControl* e = FirstTeamControl(); e; e = e->nextAll)
    if (KnownEnemyOf(*team, *e) && pass(*e) && TeamSeesTeam(team, e) &&
        TeamControl_WithinDirectionalReach(team, *team->position, *e->position))
      return true;
  return false;
}

// The plan ends, reported with the code; the team is done for this turn.
void EndPlan(TeamControl* team, int code) {
  FreeTeamRouteRequest(team);
  // Callers holding a reference to the plan must read what they need before this point, and their
  // stage must return false, because RunComputerPlan writes to the plan after a stage that returns
  // true.
  TeamControl_EndOrder(team, code);
  TeamControl_SetPlannedFlag(team, true);
}

// A team that cannot go on with its plan waits a moment.
TeamTask* GiveUpPlan(TeamControl* team) {
  EndPlan(team, 10);
  return NewWaitTask(team, 2);
}

TeamTask* HideOrEngageTask(TeamControl* team) {
  // A team that is seen, or stands where the feature value is 0 or more, gets no task here, so the
  // plan goes on to look for a cell. The others engage if they can, and before turn 15 they hold
  // when they cannot.
  if ((team->sightFlags & kSightSeen) || team->position->FeatureValue() >= 0) return nullptr;
  if (TeamTask* t = Engage(team, 1)) return t;
  return PlannerTurn() < 15 ? NewHoldTask(team) : nullptr;
}

TeamTask* GunEngageTask(TeamControl* team) {
  if (!KnownEnemyInReach(team, [](const TeamControl&) { return true; })) return nullptr;
  return Engage(team, 1);
}

TeamTask* FixedClassTask(TeamControl* team) {
  if (KnownEnemyInReach(team, [](const TeamControl& e) { return ClassGroupOfClass(e.teamClass) == 3; }))
    if (TeamTask* t = Engage(team, 1)) return t;
  // An unset posture reads as 255 and so leads to a hold, just like a posture of 3 or more.
  const uint8_t posture = PostureOf(team->side);
  return posture >= 3 ? NewHoldTask(team) : nullptr;
}

TeamTask* VehicleTask(TeamControl* team) {
  if (!KnownEnemyInReach(team, [](const TeamControl& e) { return e.commandsTeam && IsArmourThreatClass(e.teamClass); }))
    return nullptr;
  return Engage(team, 1);
}

bool ShouldReturnFire(const TeamControl& t) {
  return UnderFireNow(t) && t.classGroup == 0 && t.teamClass != 7 && t.controlMode == 0 &&
         ProtectionHere(t) <= kProtectedRating;
}

// The side's kept-back teams: a quarter (at least two) of its able riflemen
// and assault teams, the weakest first, stay put while no enemy is seen.
int KeepBackTeams(int side) {
  // With the commander running the plan no team is marked here and existing marks stay as they
  // are; the size of the side's group 0 is returned instead.
  if (CommanderRunsPlanFor(side)) return TheCommander().groups[static_cast<size_t>(kGroupsPerSide * side)].memberCount;
  int n = 0;
  for (TeamControl* t = FirstTeamControl(); t; t = t->nextAll) {
    if (!t->commandsTeam || t->side != side) continue;
    t->state &= ~kControlKeptBack;
    if (t->ableToAct == 1 && (t->teamClass == 1 || t->teamClass == 2)) ++n;
  }
  // Twelve able teams give max(2, 3) = 3, five give max(2, 1) = 2, and a single one gives 1, since
  // no more can be wanted than there are.
  const int wanted = std::min(n, std::max(2, n / 4));
  int marked = 0;
  for (; marked < wanted; ++marked) {
    TeamControl* weakest = nullptr;
    // Each pass picks the weakest team not yet marked, the first in the list on ties. Teams of
    // strength 3000 or more are passed over, so fewer than the wanted number may be marked.
    for (TeamControl* t = FirstTeamControl(); t; t = t->nextAll)
      if (t->commandsTeam && t->side == side && t->ableToAct == 1 && (t->teamClass == 1 || t->teamClass == 2) &&
          !(t->state & kControlKeptBack) && t->strength < 3000 && (!weakest || t->strength < weakest->strength))
        weakest = t;
    if (!weakest) break;
    weakest->state |= kControlKeptBack;
  }
  return marked;
}

TeamTask* InfantryTask(TeamControl* team) {
  if (ShouldReturnFire(*team))
    if (TeamTask* t = Engage(team, 1)) return t;
  const int other = team->side ^ 1;
  if (CountSeenTeams(other) > 0) {
    const TeamType* type = team->team ? BattleDataOps().teamType(team->team) : nullptr;
    if (type && type->sortOrder == 3)
      if (TeamTask* t = Engage(team, 1)) return t;
  } else {
    const int marked = KeepBackTeams(team->side);
    if (team->state & kControlKeptBack) return nullptr;
    const int c = team->teamClass;
    const int earlyTurns = c == 1 ? 4 : c == 2 ? 2 : 6;
    // With teams marked, an unmarked team defends where its protection is above 51. With none
    // marked, it defends only in the first turns, whose number depends on its class.
    if ((marked > 0 && ProtectionHere(*team) > 51) || (marked == 0 && PlannerTurn() < earlyTurns))
      return NewDefendTask(team, 255, 1);
  }
  if (team->position->FeatureValue() < 0) return nullptr;
  if (PostureOf(team->side) <= 2) return nullptr;
  const int teams = CountBattleTeams(team->side);
  // The yardstick for the next test: with 9 battle teams it is 6 for class 6 and 4 for the other
  // classes.
  const int b = team->teamClass == 6 ? 2 * teams / 3 : teams / 2;
  // The team looks for another cell when the enemy's seen and lost teams exceed b while its own
  // side's reach b. With 8 teams b is 4: an enemy count of 3 + 2 = 5 and an own count of 3 + 1 = 4
  // return null.
  if (b < CountSeenTeams(other) + TeamControl_LostCount(other) &&
      CountSeenTeams(team->side) + TeamControl_LostCount(team->side) >= b)
    return nullptr;
  if (TeamTask* t = Engage(team, 0)) return t;
  return NewHoldTask(team);
}

// Searches a route request to its end at once; true when it found a path.
bool SearchNow(RouteRequest& request) {
  // Each pass searches one leg. A current target still set after a pass means another leg is due,
  // a cleared one that the search failed; the leg limit ends a search that does neither. Stage 4
  // does the same work one leg per call.
  for (int legs = 0; legs < kMaxMoveSteps; ++legs) {
    if (FindPathLeg(request) == 1) return true;
    if (!request.currentTarget) return false;
  }
  return false;
}

TeamTask* SpecialClassTask(TeamControl* team) {
  // Null does not end the decision: DecideStage then treats the team like any other of its class.
  if (PlannerTurn() <= 5) return nullptr;
  if (ShouldReturnFire(*team))
    if (TeamTask* t = Engage(team, 1)) return t;
  const int radius = team->team ? CommandRadiusByRating[std::min<size_t>(team->team->commandLevel, 8)] : 0;
  int close = 0, bestM = 0, bestKey = 0;
  const TeamControl* escort = nullptr;
  for (const TeamControl* o = FirstTeamControl(); o; o = o->nextAll) {
    if (!o->commandsTeam || o->side != team->side || o == team || SpecialClass(o->teamClass) || !o->position ||
        !o->team)
      continue;
    const int rating = BattleDataOps().attributeRating(o->team->menExperience);
    if (rating > 2) continue;
    // The distance beyond the radius share, in thirds rounded up, later used as the number of cell
    // steps: 20 tiles with a radius of 40 give (20 - 5 + 2) / 3 = 5. Zero or less means the friend
    // is already close enough.
    const int m = (team->position->TileDistance(*o->position) - radius / 8 + 2) / 3;
    if (m <= 0) {
      ++close;
      continue;
    }
    // The lowest sum of way and rating wins, and on equal sums the shorter way.
    if (!escort || m + rating < bestKey || (m + rating == bestKey && m < bestM)) {
      escort = o;
      bestM = m;
      bestKey = m + rating;
    }
  }
  TeamTask& plan = *team->task;
  // Friends already close make a move less likely: with none the team goes on 90 of 100 rolls,
  // with three on 60, and with nine or more on none. The roll is drawn only when an escort was
  // found.
  if (escort && ShellOps().randomNumber() % 100 >= 10 * close + 10) {
    GridPos cell = CellOf(*team->position);
    for (int i = 0; i < bestM; ++i)
      if (cell.StepCellToward(*escort->position) == kDirectionNone) break;
    // For class 17 the seen flag is mixed into the route mode. A mode raised above 2 by it also
    // sets the arrival kind, which Arrive reads to choose hiding over defending.
    const int mode = team->teamClass == 17 ? 2 | static_cast<int>(team->sightFlags & kSightSeen) : 1;
    plan.routeMode = static_cast<int16_t>(mode);
    if (mode > 2) plan.arrivalKind = kTaskHide;
    uint32_t flags = plan.flags;
    CellBitset allowed = BuildAllowedCells(team, &flags, 1);
    // The goal cell is opened whatever the general rules say of it, otherwise the search could not
    // end there.
    PutCellBit(allowed, cell, true);
    FreeTeamRouteRequest(team);
    team->routeSearch = NewRouteRequest(*team->position, mode, std::move(allowed), team->side, team->classGroup,
                                        team->teamClass, cell, nullptr, UsesVehicleRouteFlag(team) ? 1 : 0);
    // The whole route is searched within this call, so the plan skips the candidate stages and
    // goes straight to movement steps. PlanMovementSteps may end the plan even when it returns
    // null, which is why DecideStage compares the task pointer.
    if (SearchNow(*team->routeSearch)) {
      plan.target = std::make_unique<GridPos>(cell);
      if (TeamTask* chain = PlanMovementSteps(team)) return chain;
    }
  }
  if (TeamTask* t = Engage(team, 0)) return t;
  return team->teamClass == 17 ? NewHoldTask(team) : nullptr;
}

// The hold threshold of a mobile team while no enemy is known.
int HoldThreshold(const TeamControl& team, int caution) {
  // DecideStage compares this with a roll of 0..127, so 128 or more means a sure hold and 0 or
  // less none. A team of class group 0 with poor protection gets 110 - 33 = 77 at caution 2, but
  // 26 - 33 = -7 at caution 0.
  int h = caution == 0 ? 26 : caution == 1 ? 52 : 110;
  const int c = team.teamClass;
  if (team.classGroup == 0 && ProtectionHere(team) < kProtectedRating) h -= 33;
  if (c == 7 || FixedClass(c) || c == 20) h += 33;
  if (InRange(c, 8, 13) || InRange(c, 18, 20)) h -= caution >= 2 ? 13 : 26;
  return h;
}

// Classes 18 and 19 are taken by the gun and vehicle tests, while 17 falls through to the infantry
// rules with the low classes. Null means no reason to stay was found, and a mobile team then
// starts scoring cells.
TeamTask* ClassTask(TeamControl* team) {
  const int c = team->teamClass;
  if (c == 7 || c == 20) return HideOrEngageTask(team);
  if (GunClass(c)) return (team->sightFlags & kSightRoleTwo) ? HideOrEngageTask(team) : GunEngageTask(team);
  if (VehicleClass(c)) return VehicleTask(team);
  if (FixedClass(c)) return FixedClassTask(team);
  if (c > 20) return nullptr;
  return InfantryTask(team);
}

// Stage 0. The common ending runs when it returns true.
bool DecideStage(TeamControl* team, TeamTask& plan, TeamTask*& out) {
  RefreshWeaponRanges(team);
  plan.candidateCursor = nullptr;
  if (SpecialClass(team->teamClass)) {
    TeamTask* t = SpecialClassTask(team);
    if (t || team->task.get() != &plan) {  // a task, or the steps toward the escort ended the plan
      FreeTeamRouteRequest(team);
      TeamControl_SetPlannedFlag(team, true);
      out = t;
      return false;
    }
  }
  const bool mobile = team->mobility != 0;
  TeamTask* result = nullptr;
  if (mobile) {
    // Without a known enemy the choice between holding and moving is a roll against the threshold;
    // the class rules are asked only when there is somebody to fight.
    if (!AnyKnownEnemy(*team)) {
      if (ShellOps().randomNumber() % 128 < HoldThreshold(*team, Caution(plan))) result = NewHoldTask(team);
    } else {
      result = ClassTask(team);
    }
  } else {
    result = Engage(team, 1);
  }
  if (result) {
    EndPlan(team, 9);
    out = result;
    return false;
  }
  if (!mobile) {
    out = GiveUpPlan(team);
    return false;
  }
  // The request is built before the cells are scored because stage 1 also filters its candidates
  // by the request's allowed cells. Its goal stays empty until stage 4.
  BuildPlanRouteRequest(team);
  return true;
}

// Favours near cells while the list is cut to size; ScoreCandidateCells takes the same term off
// again afterwards.
int DistanceTerm(int d) {
  if (d <= 2) return 4;
  if (d <= 4) return 2;
  if (d <= 8) return 0;
  if (d <= 12) return -2;
  if (d <= 16) return -4;
  return -10;
}

// Another battle team of the side stands in the cell or is heading there.
bool CellClaimed(const TeamControl& team, const GridPos& cell) {
  // Both the place a friend holds and the target of its move order or plan count, so two teams do
  // not both take a location as free.
  for (const TeamControl* f = FirstTeamControl(); f; f = f->nextAll) {
    if (f == &team || !f->commandsTeam || f->side != team.side) continue;
    if (f->position && f->position->SameCell(cell)) return true;
    const TeamTask* t = f->task.get();
    if (t && (t->kind == kTaskMoveOrder || t->kind == kTaskComputerPlan) && t->target && t->target->SameCell(cell))
      return true;
  }
  return false;
}

// The caution indexes the tables directly and must be 0..3. An enemy location at caution 1 is
// worth 8, or 16 when near; in the late phase a near one that nobody else claims is worth 48, and
// a far one already claimed 32.
int LocationBonus(const TeamControl& team, const BattleLocation& location, int caution, int distance) {
  const bool own = location.owner == team.side;
  const int bonus = own ? kOwnLocationBonus[caution] : kEnemyLocationBonus[caution];
  const bool near = distance <= 2;
  if (!PlannerLatePhase()) return near ? 2 * bonus : bonus;
  const bool alone = !CellClaimed(team, *location.position);
  if (near) return bonus * (alone ? 6 : 5);
  return bonus * (own ? (alone ? 4 : 3) : (alone ? 5 : 4));
}

bool NearVictoryLocation(const TeamControl& team, const GridPos& cell) {
  for (const BattleLocation* l = NextBattleLocation(nullptr); l; l = NextBattleLocation(l)) {
    if (!l->position || !l->position->HasCell()) continue;
    const int d = WeightedCellDistance(cell, *l->position);
    if (d < 4) return true;
    // At weighted distance 4 to 6 the location must also be in view; below 4 that is not asked.
    if (d <= 6 && CellSeesCell(cell, *l->position, static_cast<int>(2 * (team.heavyClass != 0)))) return true;
  }
  return false;
}

}  // namespace

bool CellIsUsable(const TeamControl* team, const GridPos& cell) {
  const int c = team->teamClass;
  // These classes take a cell without regard to its protection. For the others a threat direction
  // must exist before protection is judged, as a cell nobody threatens needs none.
  if (InRange(c, 8, 13) || InRange(c, 18, 20)) return true;
  const int d = ThreatDirectionAt(team, cell, 0);
  if (d == kDirectionNone) return true;
  return PositionProtection(c, cell, d) >= 53;
}

int CellThreatOf(int side, const GridPos& position, int heavy) {
  if (side != 0 && side != 1) return 0;
  const GridCell* cell = CellAt(position);
  if (!cell) return 0;
  // The word holds four fields of 7 bits: side 0 at bit 0, side 1 at bit 7, and the heavy values
  // at 14 and 21. Side 1 with heavy set reads bits 21 to 27, so results lie in 0..127.
  const int shift = (heavy ? 14 : 0) + (side == 0 ? 0 : 7);
  return static_cast<int>((cell->threatWord >> shift) & 0x7Fu);
}

CellBitset BuildAllowedCells(TeamControl* team, uint32_t* locationFlags, int withLocations) {
  if (!team || !team->position || GridCells.empty()) return NewCellBitset();
  // The loads are marked for this team just before the loop below reads them from the cells' state
  // words.
  MarkFriendlyCellLoads(team);
  CellRectangle window;
  RouteCellWindow(*team->position, window, -1);
  CellBitset allowed = CellWindowBitset(window);
  const int g = Group(*team);
  const bool vehicleRule = UsesVehicleRouteFlag(team);
  for (int row = 0; row < GridRows; ++row)
    for (int column = 0; column < GridColumns; ++column) {
      const GridCell& cell = GridCells[static_cast<size_t>(row * GridColumns + column)];
      const int load = static_cast<int>((cell.stateWord & kCellLoadMask) >> kCellLoadShift);
      // A cell marked difficult is closed only to teams that do not use the vehicle route flag.
      if (load + team->cellLoad > kMaxCellLoad || cell.moveCostMean[static_cast<size_t>(g)] >= kBlockedMoveCost ||
          (!vehicleRule && cell.difficultAny)) {
        GridPos p;
        p.InitCellOnly(column, row);
        PutCellBit(allowed, p, false);
      }
    }
  // Without locations the flags stay untouched, and the team's own cell may be closed in the
  // result.
  if (!withLocations) return allowed;
  uint32_t ignored = 0;
  uint32_t& flags = locationFlags ? *locationFlags : ignored;
  const int side = team->side;
  const int other = side ^ 1;
  // The own cell stays open whatever its load or cost, so that staying put remains a candidate.
  PutCellBit(allowed, *team->position, true);
  const bool featureCells = (SideLeads(side) || Outmatched(side)) && team->classGroup == 0 &&
                            ThreatenedLocations(team) > 2 && team->position->FeatureValue() >= 0;
  // Both location flags are set or cleared anew on each full pass, so a mark from an earlier turn
  // does not outlive its reason.
  flags = featureCells ? flags | kTaskFeatureCellsOnly : flags & ~kTaskFeatureCellsOnly;
  // With no known enemy teams and the enemy not leading, there is no sight to restrict by;
  // ScoreCandidateCells then keeps cells near a location, plus the team's own.
  if (!SideHasKnownTeams(other) && !SideLeads(other)) {
    flags |= kTaskAdvanceOnLocations;
    return allowed;
  }
  flags &= ~kTaskAdvanceOnLocations;
  if (SideLeads(side) || Outmatched(side)) return allowed;
  bool threatened = false;
  for (const BattleLocation* l = NextBattleLocation(nullptr); l && !threatened; l = NextBattleLocation(l))
    threatened = l->position && FindThreatToCell(other, *l->position);
  if (!threatened) return allowed;
  // When a location is threatened and the side neither leads nor is outmatched, the choice narrows
  // to cells that at least one known enemy's cell has in view.
  CellBitset seen = NewCellBitset();
  for (const TeamControl* e = FirstTeamControl(); e; e = e->nextAll) {
    if (!KnownEnemyOf(*team, *e) || !e->position->HasCell()) continue;
    const int pairing = static_cast<int>(2 * (e->heavyClass != 0));
    for (int row = 0; row < GridRows; ++row)
      for (int column = 0; column < GridColumns; ++column) {
        GridPos p;
        p.InitCellOnly(column, row);
        if (CellSeesCell(*e->position, p, pairing)) PutCellBit(seen, p, true);
      }
  }
  IntersectCellBitsets(allowed, seen);
  // The intersection may have closed the team's own cell, so it is opened again.
  PutCellBit(allowed, *team->position, true);
  return allowed;
}

bool BuildPlanRouteRequest(TeamControl* team) {
  if (!team || !team->position) return false;
  TeamTask* plan = team->task.get();
  uint32_t localFlags = 0;
  CellBitset allowed = BuildAllowedCells(team, plan ? &plan->flags : &localFlags, 1);
  for (const TeamControl* f = FirstTeamControl(); f; f = f->nextAll) {
    if (f == team || !f->commandsTeam || f->side != team->side || f->classGroup == 0 || (f->state & kControlFixed) ||
        !f->position || !f->position->HasCell())
      continue;
    // Only friends in the eight cells around the team matter here; one sharing its cell is passed
    // over.
    if (f->position->CellDistance(*team->position) > 1 || f->position->SameCell(*team->position)) continue;
    if (!team->team || !f->team || BattleDataOps().teamFirepowerAgainst(team->team, f->team, kFirepowerRange) == 0)
      continue;
    // Keep out of the line of the friend's own fire.
    for (int dr = -1; dr <= 1; ++dr)
      for (int dc = -1; dc <= 1; ++dc) {
        GridPos p;
        p.InitCellOnly(f->position->column + dc, f->position->row + dr);
        PutCellBit(allowed, p, false);
      }
  }
  // The blocks of nine cells closed above can cover the team's own cell and an existing target,
  // and a route needs both ends open.
  PutCellBit(allowed, *team->position, true);
  if (plan && plan->target) PutCellBit(allowed, *plan->target, true);
  FreeTeamRouteRequest(team);
  const int mode = team->classGroup == 1 || team->classGroup == 2 ? 0 : 4;
  team->routeSearch = NewRouteRequest(*team->position, mode, std::move(allowed), team->side, team->classGroup,
                                      team->teamClass, GridPos(), nullptr, UsesVehicleRouteFlag(team) ? 1 : 0);
  return team->routeSearch != nullptr;
}

namespace {

// Stage 1.
bool ScoreCandidateCells(TeamControl* team, TeamTask& plan) {
  const int caution = Caution(plan);
  CellRectangle window;
  RouteCellWindow(*team->position, window, -1);
  std::unique_ptr<CellEntry> list = NewCellWindowEntries(window);
  CellBitset allowed = BuildAllowedCells(team, &plan.flags, 1);
  const GridPos own = CellOf(*team->position);
  if (!CellBit(allowed, own)) RemoveCellEntries(list, own);
  const RouteRequest* request = team->routeSearch.get();
  const int g = Group(*team);
  // Teams of the fixed classes, and those with a weapon of role 2, consider only cells at a
  // weighted distance below 3.
  const bool nearOnly = FixedClass(team->teamClass) || (team->sightFlags & kSightRoleTwo);
  const auto dropped = [&](const CellEntry& e) {
    const GridPos& p = e.position;
    // Tested first, so that none of the rules below can remove the cell the team stands in.
    if (p.SameCell(own)) return false;
    if ((request && !CellBit(request->allowedCells, p)) || !CellBit(allowed, p)) return true;
    if ((plan.flags & kTaskAdvanceOnLocations) && !NearVictoryLocation(*team, p)) return true;
    if ((plan.flags & kTaskFeatureCellsOnly) && p.CellFeatureMax() < 0) return true;
    const GridCell* cell = CellAt(p);
    if (!cell || cell->moveCostMean[static_cast<size_t>(g)] >= kBlockedMoveCost) return true;
    return nearOnly && WeightedCellDistance(*team->position, p) >= 3;
  };
  // The link points at the pointer that owns the current entry. Taking an entry out moves its
  // successor into that same pointer, so the link advances only past entries that are kept.
  std::unique_ptr<CellEntry>* link = &list;
  while (*link) {
    if (dropped(**link)) *link = std::move((*link)->next);
    else link = &(*link)->next;
  }
  const int side = team->side;
  const int heavy = team->heavyClass != 0 ? 1 : 0;
  for (CellEntry* e = list.get(); e; e = e->next.get()) {
    const GridPos& p = e->position;
    int score = 0;
    if (p.SameCell(own)) {
      // An unthreatened own cell with no attack going on scores 1 + 1 + 0 - 5 = -3 at caution 0
      // and 1 + 1 + 0 + 2 = 4 at caution 2, so bold teams lean toward moving.
      score = 1 + (CellThreatOf(side, p, heavy) < 1 ? 1 : 0) + (TeamUnderAttack(team) ? 2 : 0) +
              kOwnCellCaution[caution];
    } else if (plan.target && p.SameCell(*plan.target)) {
      // A plan that started over still has its former target, and this leans toward keeping it.
      score = 3;
    }
    score += ProtectionAt(*team, p) / kProtectionDivisor[caution];
    const int distance = WeightedCellDistance(*team->position, p);
    const BattleLocation* location = FindBattleLocationInCell(p);
    if (location && location->position) score += LocationBonus(*team, *location, caution, distance);
    if (!location && KnownEnemyInCell(side ^ 1, p)) score -= 5;
    if (const GridCell* cell = CellAt(p); cell && (cell->flagWord & kCellThreatSuppressed)) score -= 30;
    const int men = TeamControl_GetMenCount(team);
    const int heading = LoadInCell(side, p, team);
    // Crowding costs two points for each unit above 10: 8 heading there and 5 men give 20 - 10 -
    // 16 = -6.
    if (heading + men > 10) score += 20 - 2 * men - 2 * heading;
    score += DistanceTerm(distance);
    e->score = e->baseScore = static_cast<int16_t>(std::clamp(score, -32768, 32767));
  }
  SortCellEntries(list, true, 0);
  const int computerTeams = CountComputerTeams();
  // The more teams the computer runs, the shorter each list: 7 teams get 42 candidates each. A
  // count of zero is divided as if it were 20, giving 15.
  const int keep = kSharedCandidates / (computerTeams > 0 ? computerTeams : 20);
  // The threat search of CellIsUsable is the dear rule: it is asked only of
  // the best cells in turn, until the kept share is full. Dropping first and
  // cutting after gives the same list, the sort keeping equal scores in order.
  int kept = 0;
  link = &list;
  while (*link && kept < keep) {
    if (!(*link)->position.SameCell(own) && !CellIsUsable(team, (*link)->position)) {
      *link = std::move((*link)->next);
    } else {
      ++kept;
      link = &(*link)->next;
    }
  }
  // The link now owns the first entry beyond the kept share, so this one call frees the whole
  // tail; on a shorter list it does nothing.
  link->reset();
  // The kept cells are ranked by what they are worth, not by how near they lie.
  for (CellEntry* e = list.get(); e; e = e->next.get())
    e->score = static_cast<int16_t>(e->score - DistanceTerm(WeightedCellDistance(*team->position, e->position)));
  // With no cell left the plan goes back to deciding and is not moved on, hence false.
  if (!list) {
    plan.stage = 0;
    TeamControl_SetPlannedFlag(team, true);
    return false;
  }
  plan.candidates = std::move(list);
  return true;
}

// Sorts a change into the five rows of the balance table: -5 and below, -4 to -1, 0, 1 to 4, and 5
// and above.
int Band(int v) {
  if (v < -4) return 0;
  if (v < 0) return 1;
  if (v == 0) return 2;
  if (v <= 4) return 3;
  return 4;
}

}  // namespace

int PlanBalance(int caution, int ownChange, int enemyChange) {
  if (caution < 0 || caution > 3) return 0;
  // The enemy's change comes first in the index although it is the last parameter. An own change
  // of 3 and an enemy change of -6 fall in bands 3 and 0, which at caution 2 gives 14.
  return kBalance[Band(enemyChange)][Band(ownChange)][caution];
}

int PlanRouteTerm(int m, int caution) {
  // A length of 7 falls in row 6 and gives -10 at caution 2; lengths of zero or less share row 0.
  const int row = m <= 5 ? std::max(m, 0) : m <= 8 ? 6 : m <= 10 ? 7 : m <= 12 ? 8 : m <= 16 ? 9 : 10;
  return kRouteTerm[row][std::clamp(caution, 0, 3)];
}

namespace {

// Stages 2 and 3 resume at the cursor; false while candidates are left.
template <typename Each>
bool WalkCandidates(TeamTask& plan, int count, Each each) {
  // A null cursor means start at the head, and it is null again after the last entry. The caller
  // must therefore finish its stage in the call that returns true, or the next one would weigh the
  // whole list a second time.
  CellEntry* e = plan.candidateCursor ? plan.candidateCursor : plan.candidates.get();
  for (int n = 0; e && n < count; ++n, e = e->next.get()) each(*e);
  plan.candidateCursor = e;
  return e == nullptr;
}

// Stage 2.
bool WeighEngagements(TeamControl* team, TeamTask& plan) {
  const int caution = plan.caution;
  const uint8_t lead = Byte(TheCommander().leadingSide);
  // With no side leading the byte is 255, which gives 2. The value is a charge on cells where
  // nobody would be fought: 5 + 3 = 8 for a bold team while the enemy leads, but 0 - 5 = -5, so a
  // gain of 5, at caution 3 while its own side leads.
  int b = lead > 1 ? 2 : lead == team->side ? 0 : 5;
  b += caution == 2 ? -2 : caution == 3 ? -5 : caution <= 1 ? 3 : 0;
  int32_t enemyNow = 0, ownNow = 0, ownCount = 0, enemyCount = 0;
  // The present state is the yardstick for each candidate; it is taken again on every call because
  // the walk may stretch over several turns.
  AssessSides(team->side, enemyNow, ownNow, ownCount, enemyCount);
  const bool done = WalkCandidates(plan, kWeighCallSize, [&](CellEntry& e) {
    int32_t enemy = 0, own = 0, oc = 0, ec = 0;
    const TeamControl* target = AssessMoveTo(team, e.position, enemy, own, oc, ec);
    int score = e.score + (target ? 2 : -b);
    // Dividing by 5 drops the fraction, so changes of up to 4 either way count as none.
    score += PlanBalance(caution, (own - ownNow) / 5, (enemy - enemyNow) / 5);
    e.score = static_cast<int16_t>(std::clamp(score, -32768, 32767));
    e.supportScore = static_cast<int16_t>(e.score - e.baseScore);
  });
  if (!done) {
    TeamControl_SetPlannedFlag(team, true);
    return false;
  }
  plan.candidateCursor = nullptr;
  DropEntriesNotAbove(plan.candidates, -100);
  SortCellEntries(plan.candidates, true, 0);
  const CellEntry* ownEntry = FindCellEntry(plan.candidates.get(), *team->position);
  if (ownEntry) {
    int32_t enemy = 0, own = 0, oc = 0, ec = 0;
    if (AssessMoveTo(team, ownEntry->position, enemy, own, oc, ec)) {
      // The list is sorted, so its head is the best; an equal score already favours staying.
      // Setting stage 5 lets the common ending move the plan to 6, arrival.
      if (ownEntry->score >= plan.candidates->score) {
        // The team already stands where it would fight best.
        FreeCellEntries(plan.candidates);
        plan.target = std::make_unique<GridPos>(*team->position);
        plan.stage = 5;
        return true;
      }
      // The own cell is the bar: one less than its score is used so that the own entry itself
      // stays in the list.
      DropEntriesNotAbove(plan.candidates, ownEntry->score - 1);
    }
  }
  return true;
}

}  // namespace

void RetargetPlan(TeamControl* team) {
  if (!team || !team->task || !team->task->target) return;
  TeamTask& plan = *team->task;
  int32_t enemy = 0, own = 0, oc = 0, ec = 0;
  // The enemy to be met depends on the target cell, so this must run again after each change of
  // target, as ChooseTarget and FallBack do.
  TeamControl* facing = AssessMoveTo(team, *plan.target, enemy, own, oc, ec);
  plan.targetTeam = facing;
  plan.targetTeamId = facing ? facing->id : 0;
  int sub = -1;
  // The sub-position faces the enemy, measured from the centre of the target cell. With no enemy,
  // or one in the same cell, it stays -1, the centre.
  if (facing && facing->position && facing->position->HasCell() && !facing->position->SameCell(*plan.target)) {
    const GridPos centre = CellOf(*plan.target);
    const int d = centre.DirectionTo(*facing->position);
    if (d >= 0 && d <= 7) sub = d;
  }
  plan.target->InitCell(plan.target->column, plan.target->row, sub);
}

namespace {

void KeepScores(TeamTask& plan, const CellEntry* e) {
  plan.planScores = e ? std::array<int16_t, 4>{e->baseScore, e->supportScore, e->moveScore, e->total}
                      : std::array<int16_t, 4>{};
}

// Stage 3's last step: the best candidate becomes the target.
void ChooseTarget(TeamControl* team, TeamTask& plan) {
  SortCellEntries(plan.candidates, true, 0);
  const CellEntry* current = plan.target ? FindCellEntry(plan.candidates.get(), *plan.target) : nullptr;
  // A target kept from an earlier round sets the bar one below its own score, so it can itself
  // remain; without one the bar is -10.
  KeepEntriesAbove(plan.candidates, 0, current ? current->score - 1 : -10);
  SortScoreTies(plan.candidates, false, 1);
  const CellEntry* best = plan.candidates.get();
  // With no candidate left the target is the team's own cell, and KeepScores stores zeros.
  const GridPos cell = CellOf(best ? best->position : *team->position);
  plan.target = std::make_unique<GridPos>(cell);
  KeepScores(plan, best);
  RetargetPlan(team);
}

// Stage 3. The common ending runs when it returns true.
bool WeighRoutes(TeamControl* team, TeamTask& plan, TeamTask*& out) {
  if (team->mobility == 0) {
    // Immobilised since stage 0 decided it could move: the way has no length to divide.
    out = GiveUpPlan(team);
    return false;
  }
  bool sideSeen = false;
  for (const TeamControl* f = FirstTeamControl(); f && !sideSeen; f = f->nextAll)
    sideSeen = f->commandsTeam && f->side == team->side && (f->sightFlags & kSightSeen);
  const bool selfSeen = (team->sightFlags & kSightSeen) != 0;
  const int caution = Caution(plan);
  const int g = Group(*team);
  const GridPos from = CellOf(*team->position);
  const bool done = WalkCandidates(plan, kRouteCallSize, [&](CellEntry& e) {
    // The way is only estimated here, cell by cell straight toward the candidate; the real search
    // is left to stage 4 and to the chosen target. The cost is that of leaving each cell, the
    // exposure that of the cell entered.
    GridPos at = from;
    int64_t cost = 0, exposure = 0;
    int n = 0;
    bool made = true;
    while (!at.SameCell(e.position)) {
      const GridCell* left = CellAt(at);
      const int d = at.StepCellToward(e.position);
      const GridCell* entered = CellAt(at);
      // The step limit ends a walk that never arrives. The entry keeps a score from the part
      // walked, and only its move cost marks it as unreachable.
      if (d < 0 || d > 7 || !left || !entered || n > 2 * (GridColumns + GridRows)) {
        made = false;
        break;
      }
      cost += left->crossingCost[d][g];
      exposure += entered->exposureMean[static_cast<size_t>(g)];
      ++n;
    }
    int64_t f = n ? exposure / n : exposure;
    // A mean outside 0..128 is taken as the worst, so the exposure share of the rise never falls
    // below zero.
    if (f < 0 || f > 128) f = 128;
    // The way is at least as long as its number of cells. It counts as two shorter while no battle
    // team of the side is seen, and as one shorter when others are seen but not this team.
    int64_t m = std::max<int64_t>(n, cost / team->mobility);
    if (!sideSeen) m -= 2;
    else if (!selfSeen) m -= 1;
    // A mean exposure of 30 at caution 2 gives 98 / 7 = 14. With 4 cells, a cost of 90, a mobility
    // of 15 and nobody seen, m is 6 - 2 = 4, whose term is 0, so the score rises by 14.
    const int64_t rise = (128 - f) / (caution <= 1 ? 13 : 7) + PlanRouteTerm(static_cast<int>(std::min<int64_t>(m, 99)), caution);
    e.score = static_cast<int16_t>(std::clamp<int64_t>(e.score + rise, -32768, 32767));
    e.moveCost = !made || cost < 0 || cost > 14000 ? kUnreachableCost : static_cast<int16_t>(cost);
    e.total = e.score;
    // What remains after taking off the two earlier parts is the rise of this stage, unless the
    // score was clamped.
    e.moveScore = static_cast<int16_t>(e.score - e.supportScore - e.baseScore);
  });
  if (!done) {
    TeamControl_SetPlannedFlag(team, true);
    return false;
  }
  plan.candidateCursor = nullptr;
  ChooseTarget(team, plan);
  const GridPos& t = *plan.target;
  // The sub-position must match too: a target in the same cell but on another side of it still
  // needs a route. On a full match stage 5 plus the common step leads to arrival.
  if (team->position->column == t.column && team->position->row == t.row &&
      team->position->subPosition == t.subPosition) {
    FreeCellEntries(plan.candidates);
    plan.stage = 5;
  }
  return true;
}

// A route or steps that could not be made: the next candidate is tried, or
// the plan ends. The common ending runs when it returns true.
bool FallBack(TeamControl* team, TeamTask& plan, TeamTask*& out) {
  // The failed target is removed first, so that the head of the list is a different cell and the
  // retries come to an end.
  if (plan.target) RemoveCellEntries(plan.candidates, *plan.target);
  TeamControl_SetPlannedFlag(team, true);
  if (!plan.candidates) {
    out = GiveUpPlan(team);
    return false;
  }
  plan.target = std::make_unique<GridPos>(CellOf(plan.candidates->position));
  RetargetPlan(team);
  // The common ending adds one, so the next call searches a route to the new target in stage 4.
  plan.stage = 3;
  return true;
}

// Stage 4.
bool SearchRoute(TeamControl* team, TeamTask& plan, TeamTask*& out) {
  if (!team->routeSearch) BuildPlanRouteRequest(team);
  RouteRequest& request = *team->routeSearch;
  // A new goal is set on the first search and again when FallBack has changed the target. The old
  // chain is freed and its links are cleared before the waypoints are replaced, as the request
  // also keeps plain pointers into them.
  if (!request.currentTarget || !plan.target || request.currentTarget->PlaceKey() != plan.target->PlaceKey()) {
    ThePathSearch().FreeChain(request.routeHead);
    request.routeHead = -1;
    request.legStart = nullptr;
    GridPos goal = plan.target ? *plan.target : GridPos();
    if (goal.HasCell() && !goal.HasTile()) goal.DeriveTileFromCell();
    request.waypoints = std::make_unique<GridPos>(goal);
    request.lastWaypoint = request.currentTarget = request.waypoints.get();
    // The goal may lie in a cell the allowed set leaves out, so it is opened for the search.
    PutCellBit(request.allowedCells, goal, true);
  }
  if (FindPathLeg(request) == 1) return true;
  if (request.currentTarget) return false;  // a further leg is searched next turn
  return FallBack(team, plan, out);
}

// Stage 5.
bool BuildSteps(TeamControl* team, TeamTask& plan, TeamTask*& out) {
  plan.candidateCursor = nullptr;
  if (!plan.target) return FallBack(team, plan, out);
  GridPos target = *plan.target;
  if (!target.HasTile()) target.DeriveTileFromCell();
  // Within one tile there is nothing to walk. False keeps the common ending from adding to the
  // stage, so the next call runs the arrival.
  if (team->position->HasTile() && target.HasTile() && team->position->WithinTiles(target, 1)) {
    plan.stage = 6;
    return false;
  }
  // The route begins at the cell where the request was made; a team that has since left it must
  // decide anew, and the kept target then earns its small bonus in stage 1.
  if (!team->routeSearch || !team->position->SameCell(team->routeSearch->start)) {
    plan.stage = 0;
    return false;
  }
  TeamTask* chain = PlanMovementSteps(team);
  // Checked before the plan is touched again, since the reference may no longer be valid.
  if (team->task.get() != &plan) {  // the steps ended the plan
    out = chain;
    return false;
  }
  if (!chain) return FallBack(team, plan, out);
  FreeCellEntries(plan.candidates);
  // No step may run longer than the plan it came from.
  for (TeamTask* s = chain; s; s = s->next.get()) s->timeLimit = std::min(s->timeLimit, plan.timeLimit);
  out = chain;
  return true;
}

// Holds when the enemy's tile costs at most 39 to move on, the step's exposure lies in 1..24, and
// the two stand on different tiles.
bool RollsOnto(const TeamControl& team, const TeamControl& enemy) {
  if (!team.position || !enemy.position) return false;
  const int d = team.position->DirectionTo(*enemy.position);
  if (OwnTileMoveCost(enemy.teamClass, *enemy.position, d) > 39) return false;
  const int32_t exposure = StepExposureCost(team.teamClass, *team.position, *enemy.position);
  return exposure >= 1 && exposure <= 24 && enemy.position->tileIndex != team.position->tileIndex;
}

// Stage 6: the plan ends on arrival.
TeamTask* Arrive(TeamControl* team, TeamTask& plan) {
  plan.candidateCursor = nullptr;
  const int c = team->teamClass;
  if (SpecialClass(c)) {
    // The arrival kind is read before EndPlan, as the plan must not be used after it.
    TeamTask* t = plan.arrivalKind == kTaskHide ? NewHideTask(team, 3, 255) : NewDefendTask(team, 255, 3);
    EndPlan(team, 0);
    return t;
  }
  TeamTask* t = PlanArrivalTask(team);
  if (t && (t->kind == kTaskAttackTeam || t->kind == kTaskAttackPosition)) {
    TeamControl* enemy = t->kind == kTaskAttackTeam ? t->targetTeam : nullptr;
    const GridPos* at = enemy && enemy->position ? enemy->position.get() : t->target.get();
    // Worked out before the task is freed below, because the position may belong to that task.
    const bool distant = at && team->position->CellDistance(*at) > 1;
    // Class 4 hides instead of attacking a bare position or a team of class group 0 that lies more
    // than one cell away.
    if (c == 4 && distant && (!enemy || enemy->classGroup == 0)) {
      FreeTeamTask(t);
      t = NewHideTask(team, 1, 255);
    } else if (VehicleClass(c) && enemy && enemy->classGroup == 0 && !distant && RollsOnto(*team, *enemy)) {
      FreeTeamTask(t);
      // A vehicle next to such a team moves onto its position in place of the attack, if RollsOnto
      // allows it.
      t = NewMovementStep(team, *enemy->position, 255, 3, 3, 0);
    }
  }
  // PlanArrivalTask ends the order itself, except when it returns early because the team has no
  // target or is more than one cell from it; the order is then still there to be ended.
  if (team->task) TeamControl_EndOrder(team, 7);
  if (!t) t = team->classGroup != 0 ? NewDefendTask(team, 255, 3) : NewHideTask(team, 3, 255);
  TeamControl_SetPlannedFlag(team, true);
  return t;
}

}  // namespace

TeamTask* RunComputerPlan(TeamControl* team) {
  if (!team || !team->position || !team->task || team->task->kind != kTaskComputerPlan) return nullptr;
  PlannerYield();
  // The task is looked at again after the yield, so that the reference taken below is to the plan
  // the team holds now.
  if (!team->task || team->task->kind != kTaskComputerPlan) return nullptr;
  // A group in states 0..8 other than 7 takes its orders from the commander, and the team's own
  // stages do not run.
  if (CommanderRunsPlanFor(team->side))
    if (const AIGroup* group = CommanderGroupOf(*team); group && InRange(group->state, 0, 8) && group->state != 7)
      return TheCommander().GroupTask(team);
  TeamTask& plan = *team->task;
  TeamTask* out = nullptr;
  bool ending = false;
  switch (plan.stage) {
    case 0: ending = DecideStage(team, plan, out); break;
    case 1: ending = ScoreCandidateCells(team, plan); break;
    case 2: ending = WeighEngagements(team, plan); break;
    case 3: ending = WeighRoutes(team, plan, out); break;
    case 4: ending = SearchRoute(team, plan, out); break;
    case 5: ending = BuildSteps(team, plan, out); break;
    case 6: return Arrive(team, plan);
    default: plan.stage = 0; return nullptr;
  }
  // A stage that returns true is moved on by one, so a handler that wants stage 4 next sets 3, and
  // one that wants 6 sets 5. After false the plan is not touched, since it may have been ended.
  if (ending) {
    plan.candidateCursor = nullptr;
    ++plan.stage;
  }
  return out;
}

TeamTask* PlanArrivalTask(TeamControl* team) {
  if (!team || !team->position || !team->task || !team->task->target) return nullptr;
  // Copied because the order that owns the target is ended a few lines below.
  const GridPos target = *team->task->target;
  if (!team->position->WithinCells(target, 1)) return nullptr;
  FreeTeamRouteRequest(team);
  TeamControl_EndOrder(team, 7);
  if (TeamTask* t = Engage(team, 1)) return t;
  if (!team->position->SameCell(target) || team->position->subPosition != target.subPosition) {
    // Who the team would fight from the target, were it standing there now.
    const GridPos here = *team->position;
    GridPos there = target;
    if (!there.HasTile()) there.DeriveTileFromCell();
    *team->position = there;
    TeamControl* e = FindEngageTarget(team, 1, 0);
    *team->position = here;
    if (e) return NewEngageTask(team, e);
  }
  // A team with a role 2 weapon gets no approach; Arrive then gives it a defend or hide task.
  if (team->sightFlags & kSightRoleTwo) return nullptr;
  // The second search is the wider one, no longer limited to battle teams, but a group standing
  // for an objective is turned down.
  TeamControl* e = FindEngageTarget(team, 0, 0);
  if (!e || (e->sightFlags & kSightObjectiveGroup)) return nullptr;
  if (TeamSeesTeam(team, e)) return NewApproachTask(team, e);
  return (team->sightFlags & kSightEngageable) ? nullptr : NewEngageTask(team, e);
}

// Spreads the side's fire over the places an enemy cell offers: the enemy's own place if it faces
// the team and nobody aims there yet, else the least aimed-at occupied one on the near side, else
// the bare direction. Without an enemy position the answer is -1.
int ChooseFireSubPosition(TeamControl* team, TeamControl* enemy) {
  if (!enemy || !enemy->position) return -1;
  const GridPos& at = *enemy->position;
  if (!team || !team->position) return at.subPosition;
  if (team->commandsTeam && enemy->commandsTeam && !(team->state & kControlFixed) && !(enemy->state & kControlFixed) &&
      team->position->CellDistance(at) <= 1 && team->team && enemy->team && TeamsSightMatch(team->team, enemy->team))
    return at.subPosition;
  const int d = at.DirectionTo(*team->position);
  if (d < 0 || d > 7) return at.subPosition;
  // The near side is the direction to the team and its two neighbours, wrapping round: for
  // direction 0 these are 7, 0 and 1.
  const auto nearD = [d](int s) { return s == d || s == (d + 1) % 8 || s == (d + 7) % 8; };
  std::array<int, 9> aimed{};
  for (const TeamControl* f = FirstTeamControl(); f; f = f->nextAll) {
    const TeamTask* m = f->moveTask.get();
    if (f->side != team->side || !m || m->kind != kTaskAttackPosition || !m->target || !m->target->SameCell(at))
      continue;
    // Sub-positions start at -1 for the centre, so each count is kept one index higher.
    if (InRange(m->target->subPosition, -1, 7)) ++aimed[static_cast<size_t>(m->target->subPosition + 1)];
  }
  const int own = at.subPosition;
  if (InRange(own, 0, 7) && aimed[static_cast<size_t>(own + 1)] == 0 && nearD(own)) return own;
  int best = -2;
  for (const TeamControl* r = FirstTeamControl(); r; r = r->nextAll) {
    if (r->side != enemy->side || !r->position || !r->position->SameCell(at)) continue;
    const int s = r->position->subPosition;
    if (!InRange(s, 0, 7) || !nearD(s)) continue;
    // Strictly fewer aims are needed to replace the choice, so the first team in the list wins a
    // tie.
    if (best == -2 || aimed[static_cast<size_t>(s + 1)] < aimed[static_cast<size_t>(best + 1)]) best = s;
  }
  return best != -2 ? best : d;
}

void RetargetFireTasks() {
  for (TeamControl* t = FirstTeamControl(); t; t = t->nextAll) {
    if (!t->commandsTeam || !TeamMayRetarget(t)) continue;
    const TeamTask* m = t->moveTask.get();
    // Smoke tasks are left alone, as are tasks that are not attacks.
    if (!m || (m->kind != kTaskAttackTeam && m->kind != kTaskAttackPosition) || m->smoke) continue;
    const TeamControl* e = FindEngageTarget(t, 1, 0);
    if (!e || e == m->targetTeam) continue;
    // An attack on a position goes on when the better target stands in that same cell, even though
    // the task names no such team.
    if (m->kind == kTaskAttackPosition && m->target && e->position && e->position->SameCell(*m->target)) continue;
    // The task is only ended here, with code 2; no new one is made in this loop.
    TeamControl_EndMoveTask(t, 2);
  }
}

}  // namespace hf4
