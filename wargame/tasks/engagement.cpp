// Engagement targets and threats: the side-wide assignment of whom each team
// fights, the hypothetical assessment of a move for the computer plan, the
// threat estimate between two positions and the small queries built on them.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "wargame/battle_data/unit_types.h"
#include "wargame/tasks/grid_cells.h"
#include "wargame/tasks/order_services.h"
#include "wargame/tasks/task_layer.h"
#include "wargame/tasks/task_neighbours.h"
#include "wargame/tasks/team_control.h"
#include "wargame/tasks/team_tasks.h"
#include "wargame/tasks/victory_locations.h"

namespace hf4 {
namespace {

// State bit 12: the record takes part in the current assessment.
constexpr uint32_t kControlAssessed = 1u << 12;
// Teams are sorted by how many candidates they have: bucket 0 holds those with none, and the last
// bucket, 9, takes everyone with nine or more.
constexpr int kBuckets = 10;

// The three class sets below don't overlap, and class 4 lies in none of them, so code that wants
// it has to test for it separately.
bool ArmourClass(int c) { return (c >= 11 && c <= 13) || c == 19; }
bool GunClass(int c) { return (c >= 8 && c <= 10) || c == 18 || c == 20; }
bool FixedClass(int c) { return c >= 14 && c <= 16; }


bool HalfStrengthOrMore(const TeamControl& r) { return r.strength >= r.maxStrength / 2; }
// Weights count in half attackers: a record at half strength or more adds 2, a weaker one 1. The
// half is an integer division, so 2 out of 5 still weighs 2.
int AttackerWeight(const TeamControl& r) { return HalfStrengthOrMore(r) ? 2 : 1; }

// A place that names only its cell stands on the cell's centre tile.
GridPos WithTile(const GridPos& p) {
  GridPos q(p);
  // A place with neither tile nor cell stays without a tile, so callers still have to check the
  // result.
  if (q.tileIndex < 0 && q.HasCell()) q.SetSubPosition(-1);
  return q;
}

// The bearing between the tiles of two places, a bare cell taken at its
// centre tile.
int16_t BearingBetween(const GridPos& from, const GridPos& to) {
  GridPos a, b;
  // A cell is three tiles wide, so its centre tile is 3 * column + 1: column 4 covers tiles 12 to
  // 14 and gives 13.
  a.tileX = static_cast<int16_t>(from.HasTile() ? from.tileX : 3 * from.column + 1);
  a.tileY = static_cast<int16_t>(from.HasTile() ? from.tileY : 3 * from.row + 1);
  b.tileX = static_cast<int16_t>(to.HasTile() ? to.tileX : 3 * to.column + 1);
  b.tileY = static_cast<int16_t>(to.HasTile() ? to.tileY : 3 * to.row + 1);
  return a.BearingTo(b);
}

// Sees, with the grid test on the given cells in place of the records' own.
bool SeesAt(const TeamControl& viewer, const GridPos& from, const TeamControl& target, const GridPos& at) {
  // When both records command a team, the answer comes from the team sight test by index, and the
  // given cells play no part. They count only when at least one of the two has no team.
  if (viewer.commandsTeam && target.commandsTeam && viewer.team && target.team)
    return CombatOps().teamSeesTeam(viewer.side, viewer.team->index, target.team->index);
  // The pairing packs both weights into 0 to 3, viewer first: a heavy viewer looking at a light
  // target gives 2, the reverse gives 1.
  return CellSeesCell(from, at, static_cast<int>(2 * (viewer.heavyClass != 0) + (target.heavyClass != 0)));
}

// Records that command no team count as known without being seen; only battle teams need the seen
// flag.
bool IsKnown(const TeamControl& r) { return !r.commandsTeam || (r.sightFlags & kSightSeen); }

// The returned place still belongs to the move task, so it must not be kept once that task may be
// replaced.
const GridPos* StepTarget(const TeamControl& r) {
  const TeamTask* m = r.moveTask.get();
  return m && m->kind == kTaskMoveStep && m->target ? m->target.get() : nullptr;
}

// False when the projected cell is a hypothetical one or the record has no position. Callers use
// it to apply facts that hold only for where the team stands now.
bool OnCurrentCell(const TeamControl& r) { return r.position && r.projectedPos.SameCell(*r.position); }

// Added on top of the threat score to favour certain pairings. Own class 12 against enemy class 9
// gives 30, against class 13 it gives 100; an own class outside the three branches gets 0.
int ClassBonus(int own, int enemy) {
  if (own == 4 || FixedClass(own)) {
    if (GunClass(enemy)) return 50;
    if (ArmourClass(enemy)) return 100;
  } else if (GunClass(own)) {
    if (enemy == 4) return 50;
    if (FixedClass(enemy)) return 100;
  } else if (ArmourClass(own)) {
    if (enemy == 4) return 50;
    if (GunClass(enemy)) return 30;
    if (ArmourClass(enemy) || FixedClass(enemy)) return 100;
  }
  return 0;
}

struct AssignFilter {
  int mode = 0;
  int battleTeamsOnly = 0;
  int seenOnly = 0;
};

// R's candidates against the other side, newest first; their number.
int BuildCandidates(TeamControl& r, const AssignFilter& f) {
  r.candidates.reset();
  if (!r.projectedPos.HasCell()) return 0;
  // Only engageable records must see their enemy and find an alert in its cell. The others may
  // list unseen enemies, which NewEngageTask then answers with an attack on a position.
  const bool mustSee = (r.sightFlags & kSightEngageable) != 0;
  const bool blockedApply = OnCurrentCell(r);
  int count = 0;
  for (TeamControl* p = FirstTeamControl(); p; p = p->nextAll) {
    if (p->side == r.side || !(p->state & kControlAssessed)) continue;
    // A record's seen flag is sightFlags bit 0: nothing sets a seen bit 0 of the state word.
    if (f.seenOnly && !(p->sightFlags & kSightSeen)) continue;
    if (f.battleTeamsOnly && !p->commandsTeam) continue;
    if (!p->projectedPos.HasCell()) continue;
    if (mustSee && !SeesAt(r, r.projectedPos, *p, p->projectedPos)) continue;
    // The direction runs from the enemy's cell towards r, because the alert is looked up in the
    // enemy's cell under the enemy's side.
    const int d = p->projectedPos.DirectionTo(r.projectedPos);
    if (mustSee && !GridCell_HasAlert(p->side, p->projectedPos, d)) continue;
    if (!TeamControl_WithinDirectionalReach(&r, r.projectedPos, p->projectedPos)) continue;
    // The blocked cells are consulted only while r is assessed where it stands, not for a
    // projected move.
    if (blockedApply && FindCellEntry(r.blockedCells.get(), p->projectedPos)) continue;
    const int t = TeamThreatAt(&r, r.teamClass, r.projectedPos, p, p->teamClass, p->projectedPos);
    if (t <= 0) continue;
    if (f.mode == 0 && FriendInLineOfFire(&r, p->projectedPos)) continue;
    // The rounding always goes up to the next multiple of 5, even from an exact one: 23 becomes 25
    // and 20 also becomes 25. Any accepted candidate therefore scores at least 5.
    int score = ((p->strength < r.maxStrength / 2 ? t / 2 : t) + 5) / 5 * 5;
    score += ClassBonus(r.teamClass, p->teamClass);
    auto c = std::make_unique<EngageCandidate>();
    c->enemy = p;
    c->score = score;
    // Pushing to the front reverses the record order, and since ChooseTarget keeps the earlier of
    // two equal candidates, a full tie goes to the record found last.
    c->next = std::move(r.candidates);
    r.candidates = std::move(c);
    ++count;
  }
  return count;
}

// Fewer attackers first, then the better score, then the nearer enemy.
void ChooseTarget(TeamControl& r) {
  int bestLevel = 10000, bestDistance = 10000;
  int32_t bestScore = 0;
  for (const EngageCandidate* c = r.candidates.get(); c; c = c->next.get()) {
    TeamControl* p = c->enemy;
    if (!p) continue;
    // Two weight points make one level: a single weak attacker leaves the enemy at level 0, while
    // one at half strength or more lifts it to level 1, behind enemies nobody has taken yet.
    const int level = p->attackerCount / 2;
    if (level > bestLevel) continue;
    // The coarser scale makes close distances equal: weighted distances 5 and 6 both become 2, so
    // neither beats the other.
    const int distance = 3 * WeightedCellDistance(r.projectedPos, p->projectedPos) / 7;
    bool take = level < bestLevel || c->score > bestScore;
    if (!take && c->score == bestScore) take = distance < bestDistance;
    if (!take) continue;
    r.engageTarget = p;
    bestScore = c->score;
    bestLevel = level;
    bestDistance = distance;
    p->attackerCount = static_cast<int16_t>(p->attackerCount + AttackerWeight(r));
  }
}

// Resets every record for an assignment by the given side. With projected set, teams of that side
// under a computer plan or move order are placed on their target cell instead of their own.
void ProjectAll(int side, bool projected) {
  for (TeamControl* q = FirstTeamControl(); q; q = q->nextAll) {
    if (q->position) q->projectedPos.InitCellOnly(q->position->column, q->position->row);
    else q->projectedPos.InitCellOnly(-1, -1);
    q->projectedFacing = q->facing;
    const TeamTask* t = q->task.get();
    if (projected && q->side == side && t && (t->kind == kTaskComputerPlan || t->kind == kTaskMoveOrder) && t->target &&
        t->target->HasCell()) {
      q->projectedPos.InitCellOnly(t->target->column, t->target->row);
      q->projectedFacing = 254;
    }
    // Only the assigning side loses its targets. The other side keeps those of an earlier pass,
    // which AssessSides needs when it counts targets of both sides at the end.
    if (q->side == side) q->engageTarget = nullptr;
    q->attackerCount = 0;
    // The assigning side takes part in full; from the enemy only seen teams and records without a
    // team do. BuildCandidates skips any record without this mark.
    const bool assessed = q->side == side || (q->sightFlags & kSightSeen) || !q->commandsTeam;
    q->state = assessed ? q->state | kControlAssessed : q->state & ~kControlAssessed;
    q->candidates.reset();
  }
}

// The buckets live between calls, so a planner turn allocates them once.
std::vector<TeamControl*> g_buckets[kBuckets];

void CountTargets(int side, int32_t& ownCount, int32_t& enemyCount) {
  int32_t sums[2] = {0, 0};
  for (const TeamControl* q = FirstTeamControl(); q; q = q->nextAll) {
    bool marked = false;
    // Each target counts once however many records aim at it, so the inner search stops at the
    // first match.
    for (const TeamControl* r = FirstTeamControl(); r && !marked; r = r->nextAll) marked = r->engageTarget == q;
    if (!marked || (q->side != 0 && q->side != 1)) continue;
    // Unlike AttackerWeight, exactly half strength weighs 1 here; only more than half weighs 2.
    // Three strong targets and a weak one sum to 7, which is reported as 3.
    sums[q->side] += q->strength > q->maxStrength / 2 ? 2 : 1;
  }
  ownCount = sums[side & 1] / 2;
  enemyCount = sums[(side & 1) ^ 1] / 2;
}

// Works on projected positions, so during AssessMoveTo it judges the team at the cell being tried.
bool Threatens(const TeamControl& enemy, const TeamControl& team) {
  return SeesAt(enemy, enemy.projectedPos, team, team.projectedPos) &&
         TeamThreatAt(&enemy, enemy.teamClass, enemy.projectedPos, &team, team.teamClass, team.projectedPos) > 0;
}

// With no candidate the present engageTarget stays as it is; a caller that wants none must clear
// it first.
void Rechoose(TeamControl& r) {
  BuildCandidates(r, AssignFilter{});
  ChooseTarget(r);
}

}  // namespace

// A diagonal step costs 10 against 7 for a straight one, and the result is rounded down to whole
// cells: offsets 3 and 1 give 24 / 7 = 3, offsets 5 and 5 give 7.
int WeightedCellDistance(const GridPos& a, const GridPos& b) {
  const int dc = std::abs(a.column - b.column), dr = std::abs(a.row - b.row);
  const int lo = std::min(dc, dr), hi = std::max(dc, dr);
  return (7 * (hi - lo) + 10 * lo) / 7;
}

// Joins two independent chances on a scale of 128 by multiplying the odds of failure: 64 and 64
// give 128 - 32 = 96. Inputs that push the result outside 0 to 128 yield 0.
int CombineChances(int a, int b) {
  if (a == 0) return b;
  if (b == 0) return a;
  const int r = 128 - (128 - a) * (128 - b) / 128;
  return r < 0 || r > 128 ? 0 : r;
}

int TeamThreatAt(const TeamControl* team, int teamClass, const GridPos& from, const TeamControl* target,
                 int targetClass, const GridPos& at) {
  // Only a record that commands a team passes a team to the estimate; otherwise the class alone
  // describes it.
  const Team* firer = team && team->commandsTeam ? team->team : nullptr;
  const Team* aimed = target && target->commandsTeam ? target->team : nullptr;
  if (teamClass < 0 || teamClass > 20) teamClass = 1;
  if (targetClass < 0 || targetClass > 20) targetClass = 1;
  const GridPos f = WithTile(from);
  // A target place without a tile stands for the cell as a whole, so the estimate gets no
  // particular team. The test has to look at the original place, since t is moved to the centre
  // tile.
  if (at.tileIndex < 0) aimed = nullptr;
  const GridPos t = WithTile(at);
  // Zero means no threat to the callers, so a place off the grid simply drops out.
  if (f.tileIndex < 0 || t.tileIndex < 0) return 0;
  return CombatOps().fireEstimate(firer, teamClass, f.tileIndex, aimed, targetClass, t.tileIndex);
}

bool FriendInLineOfFire(const TeamControl* team, const GridPos& position) {
  if (!team || !team->position || team->projectedPos.SameCell(position)) return false;
  const bool current = OnCurrentCell(*team);
  const auto friends = [&](auto&& test) {
    for (const TeamControl* f = FirstTeamControl(); f; f = f->nextAll) {
      if (f == team || !f->commandsTeam || f->side != team->side) continue;
      if (test(f->projectedPos)) return true;
      // Where friends stand now and where they step next matter only if the team fires from its
      // present cell; for a hypothetical cell just their projected places count.
      if (!current) continue;
      if (f->position && test(*f->position)) return true;
      if (const GridPos* step = StepTarget(*f); step && test(*step)) return true;
    }
    return false;
  };
  // For these two classes a friend within one cell of the target is what blocks the shot, whatever
  // the bearing.
  if (team->teamClass == 7 || team->teamClass == 20)
    return friends([&](const GridPos& p) { return p.HasCell() && p.WithinCells(position, 1); });
  const int bearing = BearingBetween(*team->position, position);
  const int reach = WeightedCellDistance(*team->position, position);
  // A friend blocks only when its bearing equals the target's exactly and it is no farther away
  // than the target.
  return friends([&](const GridPos& p) {
    return p.HasCell() && WeightedCellDistance(team->projectedPos, p) <= reach &&
           BearingBetween(team->projectedPos, p) == bearing;
  });
}

// Rewrites the targets of the whole side, not just the team's, and returns the team's own. Mode 0
// lets battle teams choose and refuses shots past friends; other modes let known records choose
// and skip that test.
TeamControl* AssignEngagementTargets(TeamControl* team, int side, int mode, int battleTeamsOnly, int seenOnly,
                                     bool projected) {
  if (side != 0 && side != 1) return team ? team->engageTarget : nullptr;
  ProjectAll(side, projected);
  const AssignFilter filter{mode, battleTeamsOnly, seenOnly};
  for (std::vector<TeamControl*>& b : g_buckets) b.clear();
  for (TeamControl* r = FirstTeamControl(); r; r = r->nextAll) {
    if (r->side != side) continue;
    const bool qualifies = mode == 0 ? r->commandsTeam != 0 : IsKnown(*r);
    if (!qualifies) continue;
    const int n = BuildCandidates(*r, filter);
    g_buckets[std::min(n, kBuckets - 1)].push_back(r);
  }
  // Teams with the fewest candidates choose first, so one with a single option isn't crowded out
  // by one with many. Bucket 0 is skipped, and its teams keep the null target set by ProjectAll.
  for (int b = 1; b < kBuckets; ++b)
    for (TeamControl* r : g_buckets[b]) ChooseTarget(*r);
  for (std::vector<TeamControl*>& b : g_buckets) b.clear();
  for (TeamControl* q = FirstTeamControl(); q; q = q->nextAll) q->candidates.reset();
  if (!team) return nullptr;
  // The caller may pass a record that isn't the listed one with its id; the choice was made on the
  // listed record and is copied over.
  if (TeamControl* listed = FindTeamControlById(team->id); listed && listed != team)
    team->engageTarget = listed->engageTarget;
  return team->engageTarget;
}

TeamControl* FindEngageTarget(TeamControl* team, int battleTeamsOnly, int seenOnly) {
  if (!team) return nullptr;
  return AssignEngagementTargets(team, team->side, 0, battleTeamsOnly, seenOnly, false);
}

TeamTask* NewEngageTask(TeamControl* team, TeamControl* enemy) {
  if (!team || !enemy) return nullptr;
  // A group standing away from its place is given up, and the team holds.
  if ((enemy->sightFlags & kSightObjectiveGroup) && enemy->position) {
    DissolveGroupsAwayFrom(*enemy->position);
    return NewDefendTask(team, 255, 1);
  }
  // An enemy that can't be engaged directly is attacked by position.
  if (!(team->sightFlags & kSightEngageable) && !TeamSeesTeam(team, enemy)) {
    TeamTask* task = NewAttackPositionTask(team, enemy->position ? *enemy->position : GridPos(), 0);
    if (task) task->timeLimit = static_cast<int16_t>(team->controlMode == 0 ? 1 : 16000);
    return task;
  }
  TeamTask* task = NewAttackTeamTask(team, enemy);
  // The limit is set only if an attack on the team really came back, so a task of another kind
  // keeps its own.
  if (task && task->kind == kTaskAttackTeam) task->timeLimit = static_cast<int16_t>(team->controlMode != 0 ? 16000 : 6);
  return task;
}

// Sums the full strength of each record's target, so a target shared by two attackers counts
// twice. A weak attacker halves the value and a weak target halves it again: 12 becomes 6, then 3.
int32_t PressureOf(int side) {
  int32_t sum = 0;
  for (const TeamControl* r = FirstTeamControl(); r; r = r->nextAll) {
    const TeamControl* e = r->engageTarget;
    if (r->side != side || !e) continue;
    int32_t v = e->maxStrength;
    if (r->commandsTeam && r->effectiveStrength < r->maxEffectiveStrength / 2) v /= 2;
    if (e->commandsTeam && e->strength < e->maxStrength / 2) v /= 2;
    sum += v;
  }
  return sum;
}

void AssessSides(int side, int32_t& enemyPressure, int32_t& ownPressure, int32_t& ownCount, int32_t& enemyCount) {
  enemyPressure = ownPressure = ownCount = enemyCount = 0;
  if (side != 0 && side != 1) return;
  const int other = side ^ 1;
  AssignEngagementTargets(nullptr, side, 0, 0, 0, true);
  ownPressure = PressureOf(side);
  // The opposing side may aim only at seen battle teams. This pass resets attacker counts and
  // projected places but keeps the first side's targets, so CountTargets must come after both
  // passes.
  AssignEngagementTargets(nullptr, other, 1, 1, 1, true);
  enemyPressure = PressureOf(other);
  CountTargets(side, ownCount, enemyCount);
}

// Tries the team at a cell and measures the outcome, then puts targets and projection back. It
// builds on the targets, projected places and assessed marks left by an earlier assignment, since
// it doesn't set them up itself.
TeamControl* AssessMoveTo(TeamControl* team, const GridPos& cell, int32_t& enemyPressure, int32_t& ownPressure,
                          int32_t& ownCount, int32_t& enemyCount) {
  enemyPressure = ownPressure = ownCount = enemyCount = 0;
  if (!team || (team->side != 0 && team->side != 1)) return nullptr;
  const GridPos savedPos = team->projectedPos;
  const int16_t savedFacing = team->projectedFacing;
  team->projectedPos.InitCellOnly(cell.column, cell.row);
  team->projectedFacing = -2;
  for (TeamControl* r = FirstTeamControl(); r; r = r->nextAll) {
    // Each target is saved before it may be cleared; the later steps and the final restore both
    // read this copy.
    r->previousEngageTarget = r->engageTarget;
    r->attackerCount = 0;
    if (r->engageTarget == team) r->engageTarget = nullptr;
  }
  team->engageTarget = nullptr;
  // The counts are rebuilt from the targets that remain, so the team's new choice sees only
  // attackers other than itself.
  for (TeamControl* r = FirstTeamControl(); r; r = r->nextAll)
    if (TeamControl* e = r->engageTarget) e->attackerCount = static_cast<int16_t>(e->attackerCount + AttackerWeight(*r));
  Rechoose(*team);
  const bool heavy = team->classGroup == 1 || team->classGroup == 2;
  for (TeamControl* e = FirstTeamControl(); e; e = e->nextAll) {
    if (e->side == team->side) continue;
    // Enemies that already have a target reconsider only when a team of class group 1 or 2 comes
    // under their threat.
    if (heavy && e->classGroup == 0 && e->teamClass != 4 && e->engageTarget && Threatens(*e, *team)) Rechoose(*e);
  }
  // Enemies that had no target but could hit the team add to its attacker count without being
  // given a target, which makes the team less attractive to those choosing again below.
  for (TeamControl* e = FirstTeamControl(); e; e = e->nextAll)
    if (e->side != team->side && !e->previousEngageTarget && Threatens(*e, *team))
      team->attackerCount = static_cast<int16_t>(team->attackerCount + AttackerWeight(*e));
  for (TeamControl* e = FirstTeamControl(); e; e = e->nextAll)
    if (e->side != team->side && e->previousEngageTarget == team && !e->engageTarget) Rechoose(*e);
  // Target, pressures and counts must be read before the restore overwrites the trial targets.
  // Attacker counts aren't restored; the next call zeroes them.
  TeamControl* target = team->engageTarget;
  enemyPressure = PressureOf(team->side ^ 1);
  ownPressure = PressureOf(team->side);
  CountTargets(team->side, ownCount, enemyCount);
  for (TeamControl* r = FirstTeamControl(); r; r = r->nextAll) r->engageTarget = r->previousEngageTarget;
  team->projectedPos = savedPos;
  team->projectedFacing = savedFacing;
  return target;
}

// Returns the first match in list order, not the strongest threat.
TeamControl* FindThreateningEnemy(const TeamControl* team) {
  if (!team || !team->position) return nullptr;
  for (TeamControl* e = FirstTeamControl(); e; e = e->nextAll) {
    if (e->side == team->side || !IsKnown(*e) || !e->position || !TeamSeesTeam(team, e)) continue;
    if (TeamThreatAt(e, e->teamClass, *e->position, team, team->teamClass, *team->position) > 1) return e;
  }
  return nullptr;
}

TeamControl* FindThreatToCell(int side, const GridPos& position) {
  if (!position.HasCell()) return nullptr;
  for (TeamControl* r = FirstTeamControl(); r; r = r->nextAll) {
    if (r->side != side || !IsKnown(*r) || !r->position || !r->position->HasCell()) continue;
    if (!CellSeesCell(*r->position, position, static_cast<int>(2 * (r->heavyClass != 0)))) continue;
    // With no actual target, the cell is tested against two sample classes, 1 and 12, and a threat
    // to either is enough. The side is that of the shooters.
    if (TeamThreatAt(r, r->teamClass, *r->position, nullptr, 1, position) > 1 ||
        TeamThreatAt(r, r->teamClass, *r->position, nullptr, 12, position) > 1)
      return r;
  }
  return nullptr;
}

int ThreatenedLocations(const TeamControl* team) {
  if (!team || !team->position || !team->position->HasCell()) return 0;
  int n = 0;
  for (const BattleLocation* l = NextBattleLocation(nullptr); l; l = NextBattleLocation(l)) {
    if (!l->position || !l->position->HasCell()) continue;
    const GridPos& at = *l->position;
    const int pairing = static_cast<int>(2 * (team->heavyClass != 0));
    if (!CellSeesCell(*team->position, at, pairing)) continue;
    if (TeamThreatAt(team, team->teamClass, *team->position, nullptr, 1, at) > 1 ||
        TeamThreatAt(team, team->teamClass, *team->position, nullptr, 12, at) > 1)
      ++n;
  }
  return n;
}

namespace {
bool CanHitKnown(const TeamControl* team, bool (*classTest)(int)) {
  if (!team || !team->position) return false;
  for (const TeamControl* e = FirstTeamControl(); e; e = e->nextAll) {
    if (e->side == team->side || !IsKnown(*e) || !e->position || !classTest(e->teamClass)) continue;
    if (!TeamSeesTeam(team, e)) continue;
    // The bar here is above 25, much higher than the above 1 used for threats.
    if (TeamThreatAt(team, team->teamClass, *team->position, e, e->teamClass, *e->position) > 25) return true;
  }
  return false;
}
}  // namespace

bool CanHitVisibleVehicle(const TeamControl* team) { return CanHitKnown(team, &ArmourClass); }
bool CanHitVisibleArmourThreat(const TeamControl* team) { return CanHitKnown(team, &IsArmourThreatClass); }

// Returns whether there is a sighting and sets identified separately. A record without a team
// identifies whatever enemy team it sees; a battle team takes it from its rating, and a sighting
// by the fallback at the end leaves it 0.
int SightingTest(TeamControl* team, int& identified) {
  identified = 0;
  if (!team) return 0;
  const auto seesEnemyTeam = [team] {
    for (const TeamControl* e = FirstTeamControl(); e; e = e->nextAll)
      if (e->side != team->side && e->commandsTeam && TeamSeesTeam(team, e)) return true;
    return false;
  };
  if (!team->commandsTeam) {
    if (!seesEnemyTeam()) return 0;
    identified = 1;
    return 1;
  }
  int reliable = 0;
  if (TeamRatingAgainstSettings(team, reliable) != 0) {
    identified = reliable;
    return 1;
  }
  return (team->sightFlags & kSightSeen) && seesEnemyTeam() ? 1 : 0;
}

bool TeamUnderAttack(const TeamControl* team) {
  if (!team || !team->position) return false;
  for (const TeamControl* e = FirstTeamControl(); e; e = e->nextAll) {
    const TeamTask* m = e->moveTask.get();
    if (e->side == team->side || !e->commandsTeam || !m) continue;
    if (m->kind == kTaskAttackTeam && m->targetTeamId == team->id && m->targetTeam) return true;
    // Both places need a tile; a bare cell never matches here, unlike in EnemyFiresNear, which
    // takes the centre tile.
    if (m->kind == kTaskAttackPosition && m->aimPos && m->aimPos->HasTile() && team->position->HasTile() &&
        m->aimPos->WithinTiles(*team->position, 1))
      return true;
  }
  return false;
}

bool EnemyFiresNear(const TeamControl* enemy, const TeamControl* team, const GridPos& position) {
  if (!enemy || !enemy->moveTask) return false;
  const TeamTask& m = *enemy->moveTask;
  if ((m.kind != kTaskAttackTeam && m.kind != kTaskAttackPosition) || !m.aimPos) return false;
  // A position without a cell falls back to where the team stands; with neither, the answer is
  // false.
  const GridPos* near = position.HasCell() ? &position : team ? team->position.get() : nullptr;
  if (!near) return false;
  const GridPos a = WithTile(*m.aimPos), b = WithTile(*near);
  return a.HasTile() && b.HasTile() && a.WithinTiles(b, 2);
}

TeamControl* KnownEnemyInCell(int side, const GridPos& cell) {
  for (TeamControl* r = FirstTeamControl(); r; r = r->nextAll)
    if (r->side == side && IsKnown(*r) && r->position && r->position->HasCell() && r->position->SameCell(cell))
      return r;
  return nullptr;
}

// A single record without a team is enough to make this true, as IsKnown asks no sighting of it.
bool SideHasKnownTeams(int side) {
  for (const TeamControl* r = FirstTeamControl(); r; r = r->nextAll)
    if (r->side == side && IsKnown(*r)) return true;
  return false;
}

int CountSeenTeams(int side) {
  int n = 0;
  for (const TeamControl* r = FirstTeamControl(); r; r = r->nextAll)
    if (r->side == side && r->commandsTeam && (r->sightFlags & kSightSeen)) ++n;
  return n;
}

int CountBattleTeams(int side) {
  int n = 0;
  for (const TeamControl* r = FirstTeamControl(); r; r = r->nextAll)
    if (r->side == side && r->commandsTeam) ++n;
  return n;
}

// Wider than ArmourClass by class 4 and the fixed classes, which is what sets the two
// CanHitVisible queries apart.
bool IsArmourThreatClass(int teamClass) { return teamClass == 4 || ArmourClass(teamClass) || FixedClass(teamClass); }

bool TeamMayRetarget(const TeamControl* team) {
  if (!team) return false;
  const TeamTask* t = team->task.get();
  if (t && t->kind == kTaskFireOrder) return false;
  // Control mode 1 may retarget only while defending; otherwise mode 0 is required, and a fire
  // order rules it out in either mode.
  if (t && t->kind == kTaskDefend && team->controlMode == 1) return true;
  return team->controlMode == 0;
}

bool TaskIsKind(const TeamTask* task, int kind) { return task && task->kind == kind; }

bool UsesVehicleRouteFlag(const TeamControl* team) {
  if (!team || !ArmourClass(team->teamClass) || !team->team) return false;
  const TeamType* type = BattleDataOps().teamType(team->team);
  return type && type->mineClearing == 1;
}

}  // namespace hf4
