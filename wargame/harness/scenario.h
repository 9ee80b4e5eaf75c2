// Battle scenarios of the headless battle harness: a text of our own, one
// key a line (docs/battlesim.md). Unknown keys, a key given twice and values
// out of range are refused with the line and the reason.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hf4::harness {

inline constexpr int kScenarioTeams = 15;

// A timed event: `at T VERB ARGS`.
struct ScenarioEvent {
  int32_t time = 0;
  std::string verb;  // order, agree, end, wound, split, stance, turn, surrender, leave, assault,
                     // hit-vehicle, effect, place, morale, suppress, threat, player-order
  std::vector<int32_t> args;
  int line = 0;
};

// A rectangle of megatiles given to a holder (0, 1, or 2 contested).
inline constexpr int kControlBlocks = 25;
struct ControlRect {
  int32_t column0 = 0, row0 = 0, column1 = 0, row1 = 0;
  int32_t holder = 0;
  int line = 0;
};

// A work an earlier battle recorded on the map, as the operation keeps it.
struct OldWorks {
  int32_t tile = 0, subCell = 0, facing = 0, kind = 0;
};

struct Deployment {
  int32_t tile = -1;  // -1: the side's default cell
  int32_t facing = 0;
};

struct Scenario {
  std::string map;
  std::array<std::string, 2> force;  // force block files beside the scenario
  std::array<int32_t, 2> supply{128, 128};
  std::array<uint8_t, 10> owners{255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
  uint8_t endOnTimer = 0;
  int32_t timer = 0;
  uint8_t suddenDeath = 0;
  uint8_t suddenDeathWarning = 0;
  uint8_t endOnMorale = 0;
  std::array<int32_t, 2> airStrikeTime{};
  std::array<int32_t, 2> airStrikeTarget{-1, -1};
  std::array<int32_t, 2> barrageTime{};
  std::array<int32_t, 2> barrageTarget{-1, -1};
  std::array<int32_t, 2> barrageRounds{};
  std::array<uint8_t, 2> moraleFree{};
  std::array<uint8_t, 2> noReaction{};
  uint8_t fortificationSource = 255;
  uint8_t condition = 0;
  uint8_t battleCondition = 0;
  std::array<uint8_t, 2> readiness{2, 2};
  int32_t playerSide = 0;
  int32_t computerSide = 1;
  int32_t seed = 1;
  std::array<std::array<Deployment, kScenarioTeams>, 2> deploy{};
  // Teams for which the planner's route search finds no route (1).
  std::array<std::array<uint8_t, kScenarioTeams>, 2> noRoute{};
  uint8_t failVisibility = 0;
  // 1: the side commander leads the computer side (its posture, battle-end
  // decision and support calls); 0: it is told of no computer side.
  uint8_t commander = 0;
  std::vector<ControlRect> control;   // in file order
  std::vector<OldWorks> oldWorks;     // in file order
  std::vector<ScenarioEvent> events;  // in time order
};

// A name the harness puts under a folder (a map, a force block file):
// letters, digits, '_', '-' and '.', not starting with '.', at most 64
// characters, so it never leaves the folder.
bool PlainName(std::string_view name);

// False with `errorLine` (1-based) and `error` for a text that cannot be taken.
bool ParseScenario(std::string_view text, Scenario& scenario, int& errorLine, std::string& error);

}  // namespace hf4::harness
