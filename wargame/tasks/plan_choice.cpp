// The side commander's plan choice: which of the 18 plan kinds a side may
// use this battle, the scoring of the kinds when a side first chooses its
// plan and when a posture change makes it review it, and the situation term
// each kind reads from the sector tally. Scores are signed bytes and wrap
// as such.
#include <algorithm>

#include "wargame/tasks/commander.h"
#include "wargame/tasks/sector_figures.h"
#include "wargame/tasks/task_neighbours.h"
#include "wargame/tasks/zones.h"

namespace hf4 {

namespace {

bool IsSide(int side) { return side == 0 || side == 1; }
size_t At(int side) { return static_cast<size_t>(side); }
int Draw() { return ShellOps().randomNumber(); }

// Base chance of each plan kind category.
constexpr int kCategoryChance[4] = {16, 12, 8, 4};

// Weights by posture (rows 0..4) and kind: the first plan and the review.
// Kinds 0 and 8 score 0 and the excluded kinds -1, so their columns are unused.
constexpr int8_t kFirstPlanWeight[5][kPlanKinds] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 2, 3, 4, 4, 5, 3, 5},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 2, 3, 4, 5, 3, 4, 5},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 4, 3, 4, 5, 5, 1, 2, 2},
    {0, 2, 2, 4, 4, 3, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 1, 2, 2, 3, 4, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};
constexpr int8_t kReviewWeight[5][kPlanKinds] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 2, 2, 3, 4, 5, 4, 1, 5},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 3, 4, 5, 5, 2, 1, 4},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 5, 4, 5, 3, 4, 1, 2, 2},
    {0, 1, 2, 2, 4, 3, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 1, 2, 2, 3, 4, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

using Figures = SectorFigures;

int Rating(int32_t points) { return points > 100 ? 3 : points >= 1 ? 1 : -3; }

// Visits the sectors of side s depth band by depth band, leaving a band at
// its first sector where s holds fewer than 3 cells; the visitor returns
// false to end the whole scan.
template <typename Visit>
void SectorScan(const Figures& f, int s, Visit visit) {
  for (int d = 0; d < 3; ++d)
    for (int l = 0; l < 3; ++l) {
      if (f.C(l, d, s) < 3) break;
      if (!visit(l, d)) return;
    }
}

// Visits the lateral bands of s until the first where s holds fewer than 3 cells.
template <typename Visit>
void BandScan(const Figures& f, int s, Visit visit) {
  for (int l = 0; l < 3; ++l) {
    if (f.LC(l, s) < 3) return;
    if (!visit(l)) return;
  }
}

// The rating of flank band b for a flank attack; `coveredSupport` asks the
// support sector's unheld ground to be covered rather than open.
int FlankRating(const Figures& f, int s, int o, int b, bool coveredSupport) {
  if (f.LC(b, o) + f.U(b) < 3) return 0;
  int r = 0;
  if (f.U(b) >= 3) r = 2 * (f.UP(b) < 100) + 2 * (f.UX(b) < 50) + (f.UM(b) > 50);
  if (f.LC(b, o) >= 3) r += 2 * (f.LP(b, o) < 100) + 2 * (f.LX(b, o) < 50) + (f.LM(b, o) > 50);
  const int opposite = 2 - b;
  const int support = f.C(opposite, 0, s) >= 3 ? opposite : f.C(1, 0, s) >= 3 ? 1 : -1;
  if (support >= 0) {
    r += f.X(support, 0, s) < 50;
    if (f.U(support) >= 3 && (coveredSupport ? f.UX(support) < 50 : f.UX(support) > 50)) ++r;
  }
  return r;
}

int SituationTerm(const Figures& f, int s, int o, int kind) {
  switch (kind) {
    case 1: {
      if (f.DC(1, s) < 3 || f.DC(0, s) < 3 || f.UAll() < 3) return 0;
      if (f.UXAll() > 50 && f.DX(0, s) < 50) return 3;
      if (f.DX(0, s) <= 50) return 0;
      const int32_t u = f.DX(1, s);
      return u < 50 ? 3 : u > 50 ? -3 : 0;
    }
    case 2: {
      int term = 0;
      SectorScan(f, s, [&](int l, int d) {
        if (f.X(l, d, s) < 25 && f.P(l, d, s) > 0) term = 3;
        return term == 0;
      });
      return term;
    }
    case 3: {
      int term = 0;
      SectorScan(f, s, [&](int l, int d) {
        term += f.X(l, d, s) < 50 && f.P(l, d, s) > 0;
        return true;
      });
      return term;
    }
    case 4: {
      int term = 0;
      BandScan(f, s, [&](int l) {
        if (f.LX(l, s) < 50 && f.LP(l, s) > 100) term = 3;
        return term == 0;
      });
      return term;
    }
    case 5: {
      int term = 0;
      SectorScan(f, s, [&](int l, int d) {
        if (f.X(l, d, s) < 25) {
          int32_t points = 0;
          for (int e = d; e < 3; ++e) points += f.P(l, e, s);
          term += points < 1 ? 1 : points <= 100 ? 2 : 3;
        }
        return term < 4;
      });
      return term;
    }
    case 6: {
      if (f.DC(2, s) < 3 || f.DC(1, s) < 3 || f.DC(0, s) < 3 || f.UAll() < 3) return 0;
      const int32_t t = f.DX(2, s), u = f.DX(1, s), v = f.DX(0, s), w = f.UXAll();
      if (w > 50 && v > 50 && u < 50) return Rating(f.DP(1, s) + f.DP(2, s));
      if (v > 50) {
        if (u <= 50) return 0;
        return t < 50 ? Rating(f.DP(2, s)) : t > 50 ? -3 : 0;
      }
      return u > 50 && t > 50 ? -3 : 0;
    }
    case 7: {
      int term = 0;
      BandScan(f, s, [&](int l) {
        if (f.LX(l, s) < 50 && f.LP(l, s) > 50) term += f.B(l) > 50 ? 2 : 1;
        return term < 4;
      });
      return term;
    }
    case 9: {
      if (f.DC(0, o) < 3) return 0;
      const int term = f.DP(0, o) > 0 ? (f.DX(0, o) > 50) + (f.DM(0, o) > 50) : -1;
      if (f.UAll() < 3) return term;
      return term + (f.DPAll() > 0 ? 2 : -1) + (f.DX(0, o) < 50) + (f.DM(0, o) > 50);
    }
    case 10: {
      int term = 0;
      if (f.C(1, 0, o) >= 3)
        term = (f.P(1, 0, o) > 0 ? 2 * (f.X(1, 0, o) > 50) + (f.M(1, 0, o) > 50) : -1) + (f.X(0, 0, o) < 50) +
               (f.X(2, 0, o) < 50);
      if (f.U(1) >= 3) return term;
      return term + 2 * (f.UP(1) > 0) + (f.UX(1) < 50) + (f.UM(1) > 50) + (f.U(0) >= 3 && f.UX(0) > 50) +
             (f.U(2) >= 3 && f.UX(2) > 50);
    }
    case 11: {
      int term = 0;
      if (f.C(1, 0, o) >= 3) term = f.P(1, 0, o) > 0 ? 2 * (f.X(1, 0, o) > 50) + (f.M(1, 0, o) > 50) : -2;
      for (int b : {0, 2}) {
        if (f.U(b) < 3) continue;
        term += (f.UP(b) > 0) + 2 * (f.UX(b) < 50) + (f.UM(b) > 50);
        if (f.C(b, 0, o) >= 3) term += (f.X(b, 0, o) > 50) + (f.M(b, 0, o) < 50);
      }
      return term;
    }
    case 12:
    case 13:
    case 15:
    case 16: {
      const bool covered = kind == 13 || kind == 15;
      const int left = FlankRating(f, s, o, 0, covered), right = FlankRating(f, s, o, 2, covered);
      return left > right ? left : right;
    }
    case 14: {
      int term = 0;
      for (int b : {0, 2}) {
        if (f.LC(b, o) + f.U(b) < 3) continue;
        if (f.U(b) >= 3) term += (f.UP(b) < 100) + (f.UX(b) < 50 ? 1 : -1) + (f.UM(b) > 50 ? 1 : -1);
        if (f.LC(b, o) >= 3) term += (f.LP(b, o) < 100) + (f.LX(b, o) < 50 ? 1 : -1) + (f.LM(b, o) > 50);
      }
      if (f.C(1, 0, s) >= 3) {
        term += f.X(1, 0, s) < 50;
        if (f.U(1) >= 3) term += f.UX(1) > 50;
      }
      return term;
    }
    case 17: {
      int term = 0;
      if (f.LC(1, o) >= 3) {
        const int32_t points = f.LP(1, o);
        term = (points < 100 ? 3 : points < 200 ? 1 : -2) + (f.LX(1, o) < 50 ? 2 : -1) + (f.LM(1, o) > 50);
      }
      if (f.U(1) >= 3) return term;
      return term + (f.UP(1) < 100 ? 1 : -1) + (f.UX(1) < 50) + (f.UM(1) > 50);
    }
    default:
      return 0;
  }
}

bool ExcludedByPosture(int posture, int kind) { return posture <= 2 ? kind <= 7 : kind >= 8; }

}  // namespace

int PlanKindCategory(int kind) {
  switch (kind) {
    case 0: case 8: return 0;
    case 1: case 2: case 9: case 10: case 11: return 1;
    case 3: case 4: case 5: case 12: case 13: case 14: return 2;
    case 6: case 7: case 15: case 16: case 17: return 3;
    default: return 255;
  }
}

void PlanPermissions::Roll(int side) {
  int32_t groupClass = 0;
  std::array<uint8_t, 4> values{};
  // A side without a battle-group definition keeps the reset bytes and may
  // use every kind.
  if (!CampaignOps().sideGroupDefinition(side, groupClass, values)) return;
  doctrineByte = static_cast<int8_t>(values[0]);
  planTempo = static_cast<int8_t>(values[1]);
  postureBias = static_cast<int8_t>(values[2]);
  planBoldness = static_cast<int8_t>(values[3]);
  for (int k = 0; k < kPlanKinds; ++k) {
    const int8_t chance = static_cast<int8_t>(kCategoryChance[PlanKindCategory(k)] + planBoldness);
    permitted[static_cast<size_t>(k)] = chance > Draw() % 10 ? 1 : 0;
  }
}

int ChoosePlanKind(const int8_t (&scores)[kPlanKinds]) {
  int best = -128, tied = 0;
  for (int8_t score : scores) {
    if (score > best) {
      best = score;
      tied = 1;
    } else if (score == best) {
      ++tied;
    }
  }
  if (best == -1 || tied == 0) return 0;
  int pick = tied == 1 ? 0 : Draw() % tied;
  for (int k = 0; k < kPlanKinds; ++k)
    if (scores[k] == best && pick-- == 0) return k;
  return 0;
}

int AICommander::PlanSituationScore(int side, int other, int kind) {
  if (kind < 1 || kind > 17 || kind == 8) return 0;
  return static_cast<int8_t>(SituationTerm(Figures{TheSectorTally()}, side, other, kind));
}

namespace {

// The 18 scores of a side's plan kinds under the posture with the chooser's
// weights; `current` (a review) gets 5 more.
void ScorePlanKinds(AICommander& c, int side, int other, int posture, const int8_t (&weights)[5][kPlanKinds],
                    int current, int8_t (&scores)[kPlanKinds]) {
  const PlanPermissions& p = c.permissions[At(side)];
  for (int k = 0; k < kPlanKinds; ++k) {
    int8_t& score = scores[k];
    if (!p.permitted[static_cast<size_t>(k)] || ExcludedByPosture(posture, k)) {
      score = -1;
      continue;
    }
    if (k == 0 || k == 8) {
      score = 0;
      continue;
    }
    int sum = Draw() % 6 + weights[posture][k] + c.PlanSituationScore(side, other, k);
    if (k == current) sum += 5;
    score = static_cast<int8_t>(sum);
  }
}

}  // namespace

void AICommander::ChooseFirstPlan(int side, int other, int posture) {
  if (!IsSide(side) || !IsSide(other)) return;
  if (posture < 0 || posture > 4) {
    planKind[At(side)] = 0;
    return;
  }
  int8_t scores[kPlanKinds];
  ScorePlanKinds(*this, side, other, posture, kFirstPlanWeight, -1, scores);
  planKind[At(side)] = static_cast<int8_t>(ChoosePlanKind(scores));
  DistributeGroups(side);
  ApplyPlanToGroups(side);
  for (int k = 0; k < kGroupsPerSide; ++k) groups[At(kGroupsPerSide * side + k)].AssignRoles();
  ChooseGroupSectors(side, other);
}

void AICommander::ReviewPlan(int side, int other, int posture) {
  if (!IsSide(side)) return;
  if (posture < 0 || posture > 4) {
    planKind[At(side)] = 0;
    return;
  }
  const int current = static_cast<uint8_t>(planKind[At(side)]);
  int8_t scores[kPlanKinds];
  ScorePlanKinds(*this, side, other, posture, kReviewWeight, current, scores);
  planKind[At(side)] = static_cast<int8_t>(ChoosePlanKind(scores));
  if (static_cast<uint8_t>(planKind[At(side)]) == current) return;
  // The groups drop their orders; the next group step renews every order
  // outside 0..8, order 10 among them.
  for (int k = 0; k < kGroupsPerSide; ++k) {
    AIGroup& group = groups[At(kGroupsPerSide * side + k)];
    if (group.held || group.order == 3 || group.order == 7) continue;
    group.ClearObjective();
    group.order = 10;
  }
}

}  // namespace hf4
