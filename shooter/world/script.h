// The mission script: events read from the mission file, each with a list of
// triggers combined into one condition and a list of actions run when the
// condition comes true, at once or after a delay, once or repeatedly. The
// conditions read the awareness matrices between groups, the group counts,
// the mission bits and areas between markers. Only the host runs it: one
// slice every 16th logic step, the start events at mission start and the end
// events at its end.
#pragma once

#include <cstdint>
#include <span>

namespace ks2 {

struct DCB;

// The records as the file and the memory hold them (24, 32 and 32 bytes).
struct MissionEvent {
  uint32_t flags;
  int32_t firstTrigger;  // checked indexes into the arrays
  int32_t firstAction;
  int16_t repeatLeft, repeatDelay;
  int16_t delayLeft, actionDelay;
  uint8_t fired;
  int8_t triggerCount, actionCount;
  uint8_t reserved;
};
inline constexpr uint32_t kEventRepeatable = 0x1, kEventStart = 0x2, kEventEnd = 0x4;

struct MissionTrigger {
  uint32_t flags;
  int32_t kind, subkind, p1, p2, p3;
  int32_t reserved[2];
};
inline constexpr uint32_t kTriggerNegate = 0x1, kTriggerOr = 0x2, kTriggerXor = 0x4, kTriggerHeight = 0x8;

struct MissionAction {
  int32_t reserved;
  int32_t kind, subkind, p1, p2, p3, p4, p5;
};

inline constexpr int kScriptGroups = 64;
inline constexpr int kScriptPaths = 128;
inline constexpr int kScriptNodes = 32;

// A group's run-time state; index = the DCB's group number, 0 no group.
struct MissionGroup {
  int32_t alertState;  // 0 calm, 2 alerted
  int32_t startCount;  // members at mission start
  int32_t aliveCount;  // members not destroyed at the last count
  int32_t speed;       // 16.16 per second for the group's path-following vehicles
};

struct MissionScript {
  MissionEvent* events;
  MissionTrigger* triggers;
  MissionAction* actions;
  int32_t eventCount, triggerCount, actionCount;
  MissionGroup groups[kScriptGroups];
  // Bit (a, b): bit b & 31 of word b >> 5 of row a.
  uint32_t seen[kScriptGroups][2];
  uint32_t engaged[kScriptGroups][2];
  uint32_t hit[kScriptGroups][2];
  uint32_t nodeReached[kScriptGroups][kScriptPaths];  // word p, bit n
  uint32_t winBits, loseBits;
  int32_t evaluationStart;  // 0..7
  int32_t toggle;           // 1 at program start, inverted by every script load
};
extern MissionScript script_State;

// Reads the script block (three counts, then the records) from the rest of
// the mission file, checks every index it holds, binds the area triggers and
// actions to the mission's markers and inverts the toggle. Counts that do
// not fit the block give an empty script. 1, or 0 when its arrays cannot
// be had (the script is then empty).
int script_Read(std::span<const uint8_t> block);
// Frees the arrays; clears the counts, the matrices, the objective words and
// the evaluation start.
void script_Reset();

void event_UpdateSlice();
void event_RunStartEvents();
void event_RunEndEvents();
void event_Update(MissionEvent* event);
int event_TestTriggers(const MissionEvent* event);
int trigger_Test(const MissionTrigger* trigger);
void action_Run(const MissionAction* action);

// What the behaviour handlers and the hit code report; groups outside 0..63,
// paths outside 0..127 and nodes outside 0..31 are ignored.
void aware_Sees(int32_t a, int32_t b);
void aware_Engages(int32_t a, int32_t b);
void aware_Hits(int32_t a, int32_t b);
void aware_NodeReached(int32_t group, int32_t path, int32_t node);
void aware_GroupAlerted(int32_t group);
void aware_GroupCalm(int32_t group);

void group_ResetCounts();
void group_CountAlive();
void objective_GetBits(uint32_t* win, uint32_t* lose);
void mission_SetBit(int32_t bit, int on);

// The value of an AI property as actions 3, 12 and 13 set it (saturating
// arithmetic on the script's value).
void ai_SetProperty(DCB* object, int32_t subkind, int32_t value);
// Action 11's group speed from km/h.
int32_t script_GroupSpeed(int32_t kmh);

}  // namespace ks2
