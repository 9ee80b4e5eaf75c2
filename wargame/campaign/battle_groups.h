// Battle groups: the formations the campaign moves, defined once in
// "BGroups.adb", and the operation's list of them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace hf4 {

// One row of the battle-group definitions.
struct BattleGroupDef {
  int32_t id = -1;
  std::string name;
  int32_t groupClass = -1;  // 0..5
  int8_t side = -1;
  int32_t movePriority = -1;
  std::array<int32_t, 15> teamKinds{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  std::string text;
  std::array<uint8_t, 4> commanderValues{};
  int32_t image = 0;
  int32_t forcePool = 0;

  // The sum of the team kind points of its slots.
  static int Points(const BattleGroupDef& definition);
};

// The rows of "BGroups.adb", kept for the run.
extern std::vector<BattleGroupDef> BattleGroupDefs;

// The operation's battle groups and the group fighting for each side.
// Stand-in: no group exists until the groups are built; the list holds the
// current groups only.
struct BattleGroupList {
  int32_t count = 0;
  std::array<int32_t, 2> current{-1, -1};
  bool operator==(const BattleGroupList&) const = default;
};

}  // namespace hf4
