// Writer of the shooter's mission files (".BMS"), used by the bms tool, the
// demo data set, the tests and the fuzz seeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace demo {

struct BmsObject {
  int32_t itemId = 0, nameNumber = 0, serial = 0;
  uint32_t placement = 0;
  int32_t x = 0, y = 0, z = 0, radius = 0;
  int32_t accuracy = 0, aggression = 0, extraPercent = 0, nearRange = 0, holdRange = 0;
  int16_t heading = 0, pitch = 0, viewCone = 0, moveTime = 0, holdTime = 0, pause = 0, giveUpTime = 0;
  int8_t alert = 0, team = 0, mostPlayers = 0, fewestPlayers = 0, loadout = 0, missionOrder = 0;
  int8_t group = 0, path = 0, node = 0, detour = 0, spawnNumber = 0;
  int32_t blindFireTime = 0, waypointNumber = 0;
};

struct BmsPath {
  uint32_t flags = 0;
  std::vector<int32_t> nodes;  // marker indexes, at most 32 are stored
  int32_t nodeCount = -1;      // -1: the size of `nodes`; else written as given
};

// The mission script's records, laid out as the file holds them.
struct BmsEvent {
  uint32_t flags = 0;  // bit 0 repeatable, bit 1 start event, bit 2 end event
  int32_t firstTrigger = 0, firstAction = 0;
  int16_t repeatWait = 0, repeatDelay = 0, actionWait = 0, actionDelay = 0;  // logic steps
  uint8_t fired = 0;
  int8_t triggerCount = 0, actionCount = 0;
};

inline BmsEvent ScriptEvent(uint32_t flags, int32_t firstTrigger, int8_t triggers, int32_t firstAction,
                            int8_t actions) {
  BmsEvent e;
  e.flags = flags;
  e.firstTrigger = firstTrigger;
  e.triggerCount = triggers;
  e.firstAction = firstAction;
  e.actionCount = actions;
  return e;
}

struct BmsTrigger {
  uint32_t flags = 0;  // bit 0 negate, bit 1 OR with the next, bit 2 XOR with the next
  int32_t kind = 0, subkind = 0, p1 = 0, p2 = 0, p3 = 0;
};

struct BmsAction {
  int32_t kind = 0, subkind = 0;
  int32_t p[5] = {};
};

struct BmsMission {
  uint8_t version = 15;
  std::string title, terrain, dialogue, stringTable, skyMap, skyGradient, briefing;
  int32_t colourScheme = 0;
  uint32_t flags = 0;
  int32_t campaignMask = 0, fireMissions = 0, waterLevel = 0, fogLevel = 0;
  uint32_t fogColour = 0;
  int32_t precipitation = 0, windSpeed = 0, windDirection = 0;
  uint8_t loadout[4] = {};
  uint8_t winConditions[4] = {};
  uint8_t loseConditions[4] = {};
  // Items, decorations, markers, organics, in file order.
  std::vector<BmsObject> tables[4];
  // Counts written in the header in place of the tables' sizes (-1: the size).
  int32_t countOverride[4] = {-1, -1, -1, -1};
  BmsPath paths[128];
  // The 32-byte group records (the program keeps them uninterpreted); a
  // shorter content is padded with zeros.
  std::vector<uint8_t> groups[64];
  std::vector<std::pair<int32_t, std::string>> names;  // at most 32
  std::vector<BmsEvent> events;
  std::vector<BmsTrigger> triggers;
  std::vector<BmsAction> actions;
};

std::vector<uint8_t> BuildBms(const BmsMission& mission);

}  // namespace demo
