/*
 * Works out one side's orders for a phase from the turn manager's area graph and the current
 * operation, and keeps what that side last saw of enemy groups. Plan lists the side's groups,
 * values the areas, scores each area for each group, sorts the scores, finds first steps, settles
 * clashes and then gives move orders and supports. Each stage reads what the one before left in
 * the members, so their order is fixed. ObserveEnemies and ForgetClearedAreas change the sightings
 * that the next Plan weighs, and ReadSightings and WriteSightings carry them through a saved
 * operation.
 */
#include "wargame/campaign/strategic_planner.h"

#include <cmath>

#include "wargame/battle_data/operation_record.h"
#include "wargame/campaign/area_graph.h"
#include "wargame/campaign/battle_groups.h"
#include "wargame/campaign/turn_manager.h"

namespace hf4 {

namespace {

// Indexed by group class. StanceBonus splits the classes on these numbers at 3 and 4: classes 2, 3
// and 4 weigh at least 4, class 0 weighs exactly 3, and classes 1 and 5 stay below both. Changing
// a weight can therefore change a stance as well as a score.
constexpr float kClassWeights[kGroupClasses] = {3.0f, 2.0f, 6.0f, 5.0f, 4.0f, 1.0f};
constexpr float kUnheldWorth = 7.0f;
constexpr float kStanceBonus = 10.0f;
constexpr int kMaxConflicts = 200;
// Maps whose holding matters most to the campaign.
constexpr bool IsKeyMap(int map) {
  switch (map) {
    case 0: case 4: case 7: case 13: case 20: case 26: case 28: case 34: case 38: case 40: case 42: return true;
    default: return false;
  }
}

int (*g_rating)(int group) = nullptr;

// A class outside the six weighs nothing.
float Weight(int groupClass) {
  return groupClass >= 0 && groupClass < kGroupClasses ? kClassWeights[groupClass] : 0.0f;
}

BattleGroup* GroupAt(Operation* op, int group) {
  if (!op || group < 0 || group >= op->battleGroups.count()) return nullptr;
  return &op->battleGroups.groups[size_t(group)];
}

// Gives -1 for a bad group index or a group without a definition. Weight turns that into 0 and
// ObserveEnemies skips it.
int ClassOf(Operation* op, int group) {
  const BattleGroup* g = GroupAt(op, group);
  const BattleGroupDef* d = g ? g->Definition() : nullptr;
  return d ? d->groupClass : -1;
}

// The rating set by SetPlannerRatingForTest wins over the group's own, and is asked before the
// index is checked.
int Rating(Operation* op, int group) {
  if (g_rating) return g_rating(group);
  const BattleGroup* g = GroupAt(op, group);
  return g ? g->FirepowerRating() : 0;
}

OperationArea* Graph() {
  OperationTurnManager* manager = GetOperationTurnManager();
  return manager ? manager->Areas() : nullptr;
}

// An area with a neighbour held otherwise than itself.
bool OnFrontier(const OperationArea& a) {
  for (const OperationArea* n : a.neighbours)
    if (n && n->status != a.status) return true;
  return false;
}

bool HeldBy(const OperationArea* a, int side) { return a && a->status == side; }

}  // namespace

void SetPlannerRatingForTest(int (*rating)(int group)) { g_rating = rating; }

StrategicPlanner::StrategicPlanner() {
  ownGroups_.fill(-1);
  moveTargets_.fill(255);
  for (PlanEntries& entries : scores_) entries.fill(PlanEntry{});
}

// Level -3 gives v = -3 and posture 0 for side 0, but v = 3 and posture 4 for side 1. A level
// outside -4..4 counts as even, posture 2.
int StrategicPlanner::PostureFor(int side, int level) {
  if (level < -4 || level > 4) return 2;
  // Side 1 is ahead when the level is negative: its table is the mirror.
  const int v = side == 1 ? -level : level;
  if (v <= -3) return 0;
  if (v <= -1) return 1;
  if (v == 0) return 2;
  if (v <= 2) return 3;
  return 4;
}

// Insertion sort: an entry moves forward only past entries it beats by a
// whole point, so near scores keep their order and a plan is the same on
// every run. (The comparison is no strict weak order; library sorts may
// not be given it.)
void StrategicPlanner::SortEntries(std::span<PlanEntry> entries) {
  for (size_t i = 1; i < entries.size(); ++i)
    for (size_t j = i; j > 0 && entries[j].score - entries[j - 1].score >= 1.0f; --j)
      std::swap(entries[j], entries[j - 1]);
}

// Everything but the sightings is reset before the early return, so with no manager, operation or
// areas the accessors show an empty plan and no order goes out.
void StrategicPlanner::Plan() {
  OperationTurnManager* manager = GetOperationTurnManager();
  Operation* op = CurrentOperation();
  ownGroups_.fill(-1);
  for (auto& kind : chosen_) kind.fill(0);
  for (auto& row : conflicts_) row.fill(0);
  areaValues_.fill(0.0f);
  side = static_cast<uint8_t>(1 - CampaignLocalSide());
  groupCount_ = 0;
  moveTargets_.fill(255);
  for (PlanEntries& entries : scores_) entries.fill(PlanEntry{});
  posture_ = 2;
  if (!manager || !op || !Graph()) return;

  posture_ = PostureFor(side, op->operationScores[side].resultLevel);
  FindOwnGroups();
  ValueAreas();
  ScoreDestinations();
  // Sorting comes before ResolveConflicts because from there on entry 0 is the group's choice.
  for (int k = 0; k < groupCount_; ++k) SortEntries(scores_[size_t(ownGroups_[size_t(k)])]);
  FindNextHops();
  ResolveConflicts();
  // The order goes to the first step, not to the destination. A group whose best area is its own
  // gets its own map as the target, and 255 means no order.
  for (int k = 0; k < groupCount_; ++k) {
    const int g = ownGroups_[size_t(k)];
    moveTargets_[size_t(g)] = scores_[size_t(g)][0].nextHop;
  }
  for (int g = 0; g < kPlannerGroups; ++g)
    if (moveTargets_[size_t(g)] != 255) manager->OrderMove(g, moveTargets_[size_t(g)]);
  // Supports come after the move orders because PickForSupport asks which groups have one.
  AssignSupports();
}

// Turns the side's placements into group indices, leaving out groups that stand on no area.
// Duplicates are dropped, so groupCount_ cannot pass kPlannerGroups, and the later stages can rely
// on FindAreaOfGroup finding each listed group.
void StrategicPlanner::FindOwnGroups() {
  Operation* op = CurrentOperation();
  OperationArea* graph = Graph();
  for (const OpPlacement& p : op->definition.placements[side]) {
    const int g = op->battleGroups.FindByDefinition(p.definition);
    if (g < 0 || g >= kPlannerGroups || !graph->FindAreaOfGroup(g)) continue;
    bool listed = false;
    for (int k = 0; k < groupCount_; ++k) listed = listed || ownGroups_[size_t(k)] == g;
    if (!listed) ownGroups_[size_t(groupCount_++)] = g;
  }
}

// Gives each area a worth that is the same for all groups. An unheld frontier area with three
// neighbours, one of them ours, gets 7 + 3 + (1 + 2 + 2) = 15 before the entry and map extras. An
// area of ours away from the frontier with three neighbours gets -5 + 3 = -2. Maps without an area
// keep 0.
void StrategicPlanner::ValueAreas() {
  const bool enemyOnMap = GetOperationTurnManager()->GroupsOnMap(1 - side) > 0;
  for (OperationArea* a = Graph(); a; a = a->next) {
    float v;
    // With no enemy group left on the map, -250 pushes the side's own areas far below the unheld
    // ones, so groups go and take ground instead of sitting still.
    if (a->status == side) v = enemyOnMap ? -5.0f : -250.0f;
    else v = kUnheldWorth;
    const bool frontier = OnFrontier(*a);
    for (const OperationArea* n : a->neighbours) {
      if (!n) continue;
      v += 1.0f;
      if (frontier) v += n->status == side ? 1.0f : 2.0f;
    }
    if (a->entrySide == side) v += a->status == side ? -1.0f : 1.0f;
    else if (a->entrySide == 1 - side) v += a->status == side ? 3.0f : 2.0f;
    if (a->map == 11) v += 2.0f;
    if (a->map == 28) v += 3.0f;
    areaValues_[a->map] = v;
  }
}

// Gives 10 points when the area suits the posture and the group's class. Low postures mostly
// reward staying where the group stands; high ones send heavier classes to ground not yet held.
// Posture 4 lowers the split from 4 to 3, which moves class 0 over to the heavier ones. "theirs"
// needs the other side to hold the area, while "!ours" also takes in areas held by neither.
float StrategicPlanner::StanceBonus(int group, int c, int map) const {
  const OperationArea* s = Graph()->FindAreaOfMap(map);
  const bool standsOn = s && s->groups[side] == group;
  const bool ours = HeldBy(s, side), theirs = HeldBy(s, 1 - side);
  const float w = Weight(c);
  bool holds = false;
  switch (posture_) {
    case 0: holds = standsOn && c != 2; break;
    case 1: holds = c == 1 ? theirs : standsOn; break;
    case 2: holds = (w < 4.0f && ours) || (w >= 4.0f && theirs); break;
    case 3: holds = (c == 1 && theirs) || (w < 4.0f && ours) || (w >= 4.0f && !ours); break;
    case 4: holds = (w < 3.0f && ours) || (w >= 3.0f && !ours); break;
    default: break;
  }
  return holds ? kStanceBonus : 0.0f;
}

void StrategicPlanner::ScoreDestinations() {
  Operation* op = CurrentOperation();
  OperationArea* graph = Graph();
  const int turn = GetOperationTurnManager()->Turn();
  for (int k = 0; k < groupCount_; ++k) {
    const int g = ownGroups_[size_t(k)];
    const OperationArea* at = graph->FindAreaOfGroup(g);
    const int c = ClassOf(op, g);
    PlanEntries& entries = scores_[size_t(g)];
    for (int j = 0; j < kPlannerMaps; ++j) {
      // A nearer area beats an equal one further off, one point per unit of distance. A map with
      // no area keeps just this base score.
      entries[size_t(j)] = {areaValues_[size_t(j)] - static_cast<float>(at->Distance(j)), static_cast<uint8_t>(j), 255};
      const OperationArea* target = graph->FindAreaOfMap(j);
      if (!target) continue;
      const Sighting& seen = sightings[size_t(j)];
      // With no usable sighting e stays the group's own class, so the two weights below cancel
      // out.
      int e = c;
      float f = 0.0f;
      if (!seen.None() && target->status != side) {
        // A sighting from this turn or the last one counts for every class and adds 1. A class 2
        // group against a seen class 5 gets 1 + 6 - 1 = 6; the other way round it is 1 + 1 - 6 =
        // -4.
        if (seen.turn >= turn - 1) {
          e = seen.groupClass;
          f = 1.0f;
        } else if ((seen.turn == turn - 2 || seen.turn == turn - 3) && c == 1) {
          // Sightings two or three turns old still steer class 1, without the extra point. Other
          // classes ignore them.
          e = seen.groupClass;
        }
      }
      float d = f + Weight(c) - Weight(e) + StanceBonus(g, c, j);
      if (IsKeyMap(j)) d += c == 2 || c == 3 ? -1.0f : 1.0f;
      // Doubles the adjustments, not the area's value, when an enemy group shares the group's own
      // area. A good reason to stay counts twice, and so does a bad one: -3 becomes -6.
      if (target == at && at->groups[size_t(1 - side)] != -1) d *= 2.0f;
      entries[size_t(j)].score += d;
    }
  }
}

// Finds, for each destination, the neighbour of the group's area that lies closest to it. An equal
// distance does not replace the one found, so the first neighbour in the list wins a tie.
void StrategicPlanner::FindNextHops() {
  OperationArea* graph = Graph();
  for (int k = 0; k < groupCount_; ++k) {
    const int g = ownGroups_[size_t(k)];
    const OperationArea* at = graph->FindAreaOfGroup(g);
    for (PlanEntry& e : scores_[size_t(g)]) {
      if (e.destination == at->map) {
        e.nextHop = at->map;
        continue;
      }
      e.nextHop = 255;
      if (e.destination == 255) continue;
      // A neighbour counts only when it is closer than kUnreachable, so a destination that no
      // neighbour leads to keeps 255 and gives no order.
      int best = kUnreachable;
      for (const OperationArea* n : at->neighbours) {
        if (!n) continue;
        const int d = n->Distance(e.destination);
        if (d < best) {
          best = d;
          e.nextHop = n->map;
        }
      }
    }
  }
}

// Settles one clash per round until no two groups share a first step. A group that stays put has
// its own map as its step, so it clashes with a group wanting to enter that area.
void StrategicPlanner::ResolveConflicts() {
  for (auto& row : conflicts_) row.fill(0);
  // A round that finds no keeper changes nothing and would repeat forever; the cap ends it.
  for (int round = 0; round < kMaxConflicts; ++round) {
    int found = -1;
    for (int a = 0; a < groupCount_ && found < 0; ++a) {
      const int hop = scores_[size_t(ownGroups_[size_t(a)])][0].nextHop;
      if (hop == 255) continue;
      for (int b = 0; b < groupCount_ && found < 0; ++b)
        if (b != a && scores_[size_t(ownGroups_[size_t(b)])][0].nextHop == hop) found = ownGroups_[size_t(a)];
    }
    if (found < 0) return;
    // The marks of this conflict only: a group that lost an earlier one
    // moves elsewhere now and has no say in this one.
    auto& marks = conflicts_[size_t(found)];
    marks.fill(0);
    const int hop = scores_[size_t(found)][0].nextHop;
    for (int k = 0; k < groupCount_; ++k) {
      const int h = ownGroups_[size_t(k)];
      if (scores_[size_t(h)][0].nextHop == hop) marks[size_t(h)] = 1;
    }
    ResolveConflict(found);
  }
}

// Chooses which of the marked groups keeps the shared step and makes the others choose again. The
// group with the fewest other ways to go keeps it, then the one with the lower rating, then a draw
// decides.
void StrategicPlanner::ResolveConflict(int group) {
  Operation* op = CurrentOperation();
  OperationArea* graph = Graph();
  const auto& marks = conflicts_[size_t(group)];
  auto openToUs = [&](int map) {
    const OperationArea* a = map == 255 ? nullptr : graph->FindAreaOfMap(map);
    return a && a->status != side;
  };
  int keeper = -1, keeperK = 0, keeperRating = 0;
  for (int k = 0; k < groupCount_; ++k) {
    const int h = ownGroups_[size_t(k)];
    if (!marks[size_t(h)]) continue;
    std::array<uint8_t, kPlannerMaps> seen{};
    int count = 0;
    // Counts different first steps among ranks 1 to 9 that lead to areas the side does not hold.
    // Steps 5, 5, 8 and 12 with 8 already ours give a count of 2, so alternatives is 1. A group
    // with a count of 0 has no say in this pass.
    for (int i = 1; i <= 9; ++i) {
      const int hop = scores_[size_t(h)][size_t(i)].nextHop;
      if (!openToUs(hop) || seen[size_t(hop)]) continue;
      seen[size_t(hop)] = 1;
      ++count;
    }
    const int alternatives = count - 1;
    if (alternatives < 0) continue;
    const int rating = Rating(op, h);
    // CampaignDraw runs only on a full tie, because the tests before it stop early. Reordering
    // them changes how many draws are used up.
    if (keeper < 0 || alternatives < keeperK || (alternatives == keeperK && rating < keeperRating) ||
        (alternatives == keeperK && rating == keeperRating && (CampaignDraw() & 1) != 0)) {
      keeper = h;
      keeperK = alternatives;
      keeperRating = rating;
    }
  }
  // No marked group had an open step, so the best top score keeps it. The comparison is with the
  // whole part of the best so far: after 12.7 a later 12.2 still wins, since it is above 12.
  if (keeper < 0) {
    float best = -999.0f;
    for (int k = 0; k < groupCount_; ++k) {
      const int h = ownGroups_[size_t(k)];
      if (!marks[size_t(h)]) continue;
      const float score = scores_[size_t(h)][0].score;
      if (score > std::trunc(best)) {
        keeper = h;
        best = score;
      }
    }
  }
  if (keeper < 0) return;
  const uint8_t taken = scores_[size_t(keeper)][0].nextHop;
  for (int k = 0; k < groupCount_; ++k) {
    const int h = ownGroups_[size_t(k)];
    if (h == keeper || !marks[size_t(h)]) continue;
    PlanEntries& entries = scores_[size_t(h)];
    size_t kept = 0;
    // Closes the gaps in place, so the entries left keep their order. The tail is filled with
    // blank entries, whose step of 255 is never open.
    for (size_t i = 0; i < entries.size(); ++i)
      if (entries[i].nextHop != taken) entries[kept++] = entries[i];
    for (; kept < entries.size(); ++kept) entries[kept] = PlanEntry{};
    size_t first = entries.size();
    for (size_t i = 0; i < entries.size() && first == entries.size(); ++i)
      if (openToUs(entries[i].nextHop)) first = i;
    // A loser goes for its best step into ground the side does not hold. If there is none it gets
    // no order this phase.
    if (first < entries.size()) std::swap(entries[0], entries[first]);
    else entries[0].nextHop = 255;
  }
}

void StrategicPlanner::AssignSupports() {
  OperationTurnManager* manager = GetOperationTurnManager();
  for (auto& kind : chosen_) kind.fill(0);
  for (int kind : {kAirSupport, kResupply, kArtillery}) {
    // The count is read before the loop, so the number of tries does not hang on how the assign
    // calls change it. chosen_ keeps a group from being picked twice for the same kind, though it
    // may get several kinds.
    const int count = manager->Support(side).remaining[size_t(kind)];
    for (int n = 0; n < count; ++n) {
      const int g = PickForSupport(kind);
      if (g < 0) break;
      if (kind == kAirSupport) manager->AssignAirSupport(g);
      else if (kind == kResupply) manager->AssignResupply(g);
      else manager->AssignArtillery(g);
      chosen_[size_t(kind)][size_t(g)] = 1;
    }
  }
}

int StrategicPlanner::PickForSupport(int kind) const {
  Operation* op = CurrentOperation();
  OperationArea* graph = Graph();
  int picked = -1;
  // The start values are also limits: air support goes to the lowest rating below 11, artillery to
  // the highest from 0 up, and resupply to the lowest supply sum below 6. With ratings 4, 9 and
  // 14, air takes 4 and artillery 14. On a tie the group listed first wins.
  int best = kind == kAirSupport ? 11 : kind == kArtillery ? -1 : 6;
  for (int k = 0; k < groupCount_; ++k) {
    const int g = ownGroups_[size_t(k)];
    if (chosen_[size_t(kind)][size_t(g)]) continue;
    OperationArea* at = graph->FindAreaOfGroup(g);
    if (!at) continue;
    if (kind == kResupply) {
      if (at->supplied[side]) continue;
      const BattleGroup* group = GroupAt(op, g);
      const int sum = group->supplyLevel + group->shownSupplyLevel;
      if (sum < best) {
        best = sum;
        picked = g;
      }
      continue;
    }
    if (!graph->HasMoveOrder(g) || !OnFrontier(*at)) continue;
    const int rating = Rating(op, g);
    if (kind == kAirSupport ? rating < best : rating > best) {
      best = rating;
      picked = g;
    }
  }
  return picked;
}

void StrategicPlanner::ObserveEnemies() {
  OperationTurnManager* manager = GetOperationTurnManager();
  Operation* op = CurrentOperation();
  // side is 255 until the first Plan and would index past the two sides of an area.
  if (!manager || side > 1) return;
  for (OperationArea* a = manager->Areas(); a; a = a->next) {
    const int enemy = a->VisibleEnemyGroup(side);
    const int groupClass = enemy == -1 ? -1 : ClassOf(op, enemy);
    // A group of no known class has nothing to weigh (and a saved
    // sighting must name one of the six).
    if (groupClass < 0 || groupClass >= kGroupClasses) continue;
    sightings[a->map] = {manager->Phase(), manager->Turn(), groupClass};
  }
}

// A sighting goes only where one of the side's own groups stands and sees no enemy. Elsewhere it
// stays and simply ages.
void StrategicPlanner::ForgetClearedAreas() {
  OperationTurnManager* manager = GetOperationTurnManager();
  if (!manager || side > 1) return;
  for (OperationArea* a = manager->Areas(); a; a = a->next)
    if (a->groups[side] != -1 && a->VisibleEnemyGroup(side) == -1) sightings[a->map] = Sighting{};
}

bool StrategicPlanner::ReadSightings(plat::ByteReader& from) {
  sightings.fill(Sighting{});
  plat::ByteReader r(from.Span(kSightingsSize));
  if (from.failed()) return false;
  // Read aside first, so a bad class halfway through leaves the sightings empty and not half
  // filled.
  std::array<Sighting, kPlannerMaps> read;
  for (Sighting& s : read) {
    s.phase = r.i32();
    s.turn = r.i32();
    s.groupClass = r.i32();
    // The class picks one of the six class weights.
    if (!s.None() && (s.groupClass < 0 || s.groupClass >= kGroupClasses)) return false;
  }
  sightings = read;
  return true;
}

// Three 32-bit numbers for each of 43 maps make 516 bytes. The order must match ReadSightings.
void StrategicPlanner::WriteSightings(plat::ByteWriter& w) const {
  for (const Sighting& s : sightings) {
    w.i32(s.phase);
    w.i32(s.turn);
    w.i32(s.groupClass);
  }
}

}  // namespace hf4
