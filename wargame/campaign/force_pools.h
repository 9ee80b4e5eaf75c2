// Force pools: the reserves battle groups draw their teams from. The table
// ("FPools.adb") lists, per pool, side strength 0..4 and turn 0..15, up to
// 45 cells of team types with counts; an operation keeps the pools its
// groups use in play, refilled from the table each turn.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/core/bytes.h"

namespace hf4 {

inline constexpr int kPoolStrengths = 5;
inline constexpr int kPoolTurns = 16;
inline constexpr int kPoolCells = 45;
inline constexpr int kForcePoolEntrySize = 424;

struct PoolCell {
  int32_t teamType = -1;
  int32_t count = 0;
  bool operator==(const PoolCell&) const = default;
};
using PoolCells = std::array<std::optional<PoolCell>, kPoolCells>;

// One row of the force-pool table.
struct ForcePoolRow {
  int32_t index = -1;  // -1 unused
  std::string name;
  uint8_t side = 0xFF;
  std::array<std::array<PoolCells, kPoolTurns>, kPoolStrengths> cells{};

  // The sum of the scaled counts of the cells of [strength][turn].
  int32_t Total(int strength, int turn) const;
};

// The rows of "FPools.adb", kept for the run.
extern std::vector<ForcePoolRow> ForcePoolTable;

// A table count as it comes into play: unchanged in a single battle, else
// (2n + 2) / 3 (the current operation's kind).
int32_t ScaledPoolCount(int32_t count);

// The bytes of "FPools.adb" into the table: counts at least 0, n x 424
// bytes at most 16 MiB, the stream inside the file, and every used field
// (pool index, side, strength, turn, team types against the side's team
// table) in range. A stream unpacking to more than n records fails; a
// shorter one gives its whole entries. False leaves the table empty.
bool ParseForcePools(std::span<const uint8_t> bytes, std::vector<ForcePoolRow>& table);
// Reads "FPools.adb" from the base data folder; a missing or damaged file
// is reported (28465 and the path).
bool LoadForcePools();
void FreeForcePools();

// A pool in play: the counts of one table row for the current strength and
// turn, which battle groups take teams from and give them back to.
struct ForcePool {
  int32_t listIndex = 0;
  int32_t poolIndex = -1;
  PoolCells cells{};
  int32_t total = 0;  // the table's scaled total at the last refill

  bool operator==(const ForcePool&) const = default;

  // The table row of this pool, or null.
  const ForcePoolRow* Row() const;
  int32_t Total(int strength, int turn) const;
  // The kinds taken in place of `kind` when the pool has none, in order.
  static std::span<const int> SubstituteKinds(int kind);
  bool Refill(int strength, int turn);
  // The team type taken (its cell's count lowered by one), or -1.
  int TakeTeam(int kind);
  bool GiveBackTeam(int teamType);
  int StrengthPercent() const;
  void Save(plat::ByteWriter& w) const;
  // False on a short read or a field out of range (cell numbers, types
  // against the side's table, counts). `saveVersion` up to 19990813 stores
  // no total: it is worked out from the table for the player's strength and
  // the current turn.
  bool Load(plat::ByteReader& r, int32_t saveVersion);
};

// The operation's pools in play.
struct ForcePoolList {
  std::vector<ForcePool> pools;

  int32_t count() const { return static_cast<int32_t>(pools.size()); }
  bool operator==(const ForcePoolList&) const = default;
  // Index of the new pool in play.
  int Add(int poolIndex);
  bool Contains(int poolIndex) const { return IndexOf(poolIndex) != -1; }
  int IndexOf(int poolIndex) const;
  bool RefillSide(int side, int strength, int turn);
  void Save(plat::ByteWriter& w) const;
  // False (list empty) on a short read or a bad field.
  bool Load(plat::ByteReader& r, int32_t saveVersion);
};

}  // namespace hf4
