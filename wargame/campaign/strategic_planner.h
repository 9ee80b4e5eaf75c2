// The campaign's computer opponent: once a phase, when the phase is
// resolved, it orders every group of its side on the map towards the
// best-scoring area and hands out its side's supports; it remembers where
// it last saw enemy groups (saved with the operation). It only decides: its
// orders go through the turn manager like the player's.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/core/bytes.h"

namespace hf4 {

inline constexpr int kSightingsSize = 43 * 12;
inline constexpr int kPlannerGroups = 43;
inline constexpr int kPlannerMaps = 43;
inline constexpr int kGroupClasses = 6;

struct Sighting {
  int32_t phase = -1, turn = -1, groupClass = -1;
  bool None() const { return phase == -1 && turn == -1 && groupClass == -1; }
};

// One possible destination of a group: its score, the map and the
// neighbouring map the first step leads to (255 none).
struct PlanEntry {
  float score = 0.0f;
  uint8_t destination = 255;
  uint8_t nextHop = 255;
};
using PlanEntries = std::array<PlanEntry, kPlannerMaps>;

class StrategicPlanner {
 public:
  StrategicPlanner();

  uint8_t side = 255;  // the side it plays; 255 before the first reset
  std::array<Sighting, kPlannerMaps> sightings;

  // Orders and supports of the planner's side for the phase.
  void Plan();
  // After a resolution: where an enemy group is seen, when and what class.
  void ObserveEnemies();
  // After a battle: areas it stands on with no enemy in sight are clear.
  void ForgetClearedAreas();
  // The 516-byte section of a saved operation. A short section, or a
  // sighting whose class is none of the six, leaves no sighting and gives
  // false.
  bool ReadSightings(plat::ByteReader& r);
  void WriteSightings(plat::ByteWriter& w) const;

  // 0 (worst) .. 4 (best) for a side by the operation's result level.
  static int PostureFor(int side, int resultLevel);
  // Scores less than 1.0 apart are equal: best first, ties kept in order.
  static void SortEntries(std::span<PlanEntry> entries);

  // What the last plan worked out.
  int Posture() const { return posture_; }
  float AreaValue(int map) const { return areaValues_[size_t(map)]; }
  const PlanEntries& Entries(int group) const { return scores_[size_t(group)]; }
  int MoveTarget(int group) const { return moveTargets_[size_t(group)]; }
  std::span<const int32_t> OwnGroups() const { return {ownGroups_.data(), size_t(groupCount_)}; }

 private:
  void FindOwnGroups();
  void ValueAreas();
  void ScoreDestinations();
  float StanceBonus(int group, int groupClass, int map) const;
  void FindNextHops();
  void ResolveConflicts();
  void ResolveConflict(int group);
  void AssignSupports();
  int PickForSupport(int kind) const;

  std::array<int32_t, kPlannerGroups> ownGroups_;
  std::array<std::array<uint8_t, kPlannerGroups>, 3> chosen_{};  // by SupportKind
  std::array<std::array<uint8_t, kPlannerGroups>, kPlannerGroups> conflicts_{};
  std::array<float, kPlannerMaps> areaValues_{};
  int32_t groupCount_ = 0;
  std::array<uint8_t, kPlannerGroups> moveTargets_;
  std::array<PlanEntries, kPlannerGroups> scores_{};
  int32_t posture_ = 2;
};

// Tests and the benchmark give the groups' firepower ratings; null
// restores the groups' own.
void SetPlannerRatingForTest(int (*rating)(int group));

}  // namespace hf4
