// Records the combat code keeps across a battle: the spotting matrices, the
// delayed-effect rings and delayed blasts, and the watch cones.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace hf4 {

// One cell of a team's spotting row: what it knows of one enemy team.
struct SpottingCell {
  int16_t distance = 0;
  uint8_t direction = 0;
  int32_t obscuration = 0;
  uint8_t inSight = 0;
  uint8_t spotted = 0;
};

// One team slot's row: the nearest enemies and a cell per enemy team slot.
struct SpottingRow {
  int16_t nearestEnemy = -1;
  int16_t nearestInSight = -1;
  int16_t nearestSpotted = -1;
  std::vector<SpottingCell> cells;
};

// Per side: one row per team slot (the side's team capacity).
extern std::array<std::vector<SpottingRow>, 2> SpottingMatrix;
extern std::array<uint8_t, 2> FirstContact;
extern std::array<int32_t, 2> ArmourStatus;
// Direction masks by watch level 0..3.
extern std::array<uint8_t, 4> WatchCones;

// The delayed-damage ring (at most 49 entries waiting).
struct DelayedDamageRing {
  static constexpr int kCapacity = 50;
  int32_t head = 0;
  int32_t tail = 0;
  int32_t capacity = kCapacity;
  std::array<int32_t, kCapacity> targetKind{};  // 0 soldier, 1 vehicle, 2 vehicle hit twice
  std::array<int32_t, kCapacity> index{};
  std::array<uint8_t, kCapacity> side{};
  std::array<int32_t, kCapacity> due{};
  std::array<int32_t, kCapacity> level{};
};

// The delayed-sound ring.
struct DelayedSoundRing {
  static constexpr int kCapacity = 50;
  int32_t head = 0;
  int32_t tail = 0;
  int32_t capacity = kCapacity;
  std::array<int32_t, kCapacity> sound{};
  std::array<int32_t, kCapacity> due{};
  std::array<int16_t, kCapacity> tile{};
  std::array<uint8_t, kCapacity> subCell{};
};

extern DelayedDamageRing DamageRing;
extern DelayedSoundRing SoundRing;

}  // namespace hf4
