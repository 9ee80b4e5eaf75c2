// The in-mission commands: every user action is a row of the command table
// with an id and a name. Keys, mouse buttons, the wheel, mouse motion, typed
// console lines and demo playback all become timed entries of the input
// queue; once per game step the Game Loop runs `input_RunDueCommands`, which
// collects the new input and carries out each due command. Movement and
// push-to-talk rows are "held" commands, sampled every step.
#pragma once

#include <cstdint>

namespace ks2 {

inline constexpr int kCommandRows = 512;
inline constexpr int kCommandNameSize = 32;

struct CommandRow {
  int32_t id;
  char name[kCommandNameSize];
  int16_t key;        // virtual-key code, 0 none
  int16_t mouseMask;  // 1 left, 2 right, 16 middle
  int16_t joyMask;
  int16_t flags;
};

// Row flags.
inline constexpr int16_t kCmdNotDead = 0x0001;    // not while dead, paused, or at a network game's end
inline constexpr int16_t kCmdHeld = 0x0004;       // polled every step, never from presses
inline constexpr int16_t kCmdNotNetwork = 0x0010;
inline constexpr int16_t kCmdShift = 0x0040;      // the key counts only with Shift
inline constexpr int16_t kCmdAlt = 0x0080;        // (held) the key counts only with Alt down
inline constexpr int16_t kCmdCtrl = 0x0100;       // the key counts only with Ctrl
inline constexpr int16_t kCmdEitherMod = 0x0200;  // also with Shift (reversing) or Ctrl
inline constexpr int16_t kCmdNotStartDelay = 0x0400;

// Indexed by id once `CommandTable_Arrange` has run.
extern CommandRow CommandTable[kCommandRows];

inline constexpr uint32_t kCommandReverse = 0x80000000u;
inline constexpr int kInputQueueSize = 32;

struct InputCommand {
  int32_t command;  // bit 31 reverses the direction
  int32_t step;
  int32_t p1, p2, p3;
};
struct InputQueue {
  int32_t count;
  InputCommand entries[kInputQueueSize];
};
extern InputQueue input_Queue;

// The step's movement bits, set by the movement rows.
inline constexpr uint32_t kMoveNoRun = 0x1, kMoveForward = 0x2, kMoveBack = 0x4, kMoveLeft = 0x8,
                          kMoveRight = 0x10, kMoveLookUp = 0x20, kMoveLookDown = 0x40, kMoveTurnLeft = 0x100,
                          kMoveTurnRight = 0x200, kMoveJump = 0x1000;

// What the commands keep through a mission.
struct InputState {
  uint32_t movement;
  int32_t heldCount;
  int16_t held[kCommandRows];  // the rows with flag 0x4
  int32_t lastChatSend;        // step
  int32_t rememberedSlot;      // the kit slot before the binoculars
  int32_t serverDisplay;       // command 12
  int32_t debugMode;           // command 380
  int32_t hudDetail;           // 0..2
  int32_t killList;            // 0..2
  int32_t nameTags;            // 0..2, command 40
  int32_t oldMessages;
  int32_t missionGoals;
  int32_t statisticsView;
};
extern InputState input_State;

// The debug flag word; while bit 0x800 is set the computer soldiers' target
// searches pass over the local player's person.
inline constexpr uint32_t kDebugUnseen = 0x800;
extern uint32_t input_DebugFlags;

void CommandTable_Arrange();
// The id of the row with that name (case-insensitive), -1 when none.
int32_t CommandTable_Find(const char* name);

// A push when 32 are queued is dropped. Returns the new count.
int32_t input_PushCommand(int32_t command, int32_t step, int32_t p1 = 0, int32_t p2 = 0, int32_t p3 = 0);
// 1 and the oldest entry, 0 when the queue is empty.
int input_PopCommand(InputCommand* out);
// The entries due by `step` (0 counts all).
int32_t input_CountDue(int32_t step);
void input_RunDueCommands(int32_t step);
void input_CollectEvents(int32_t step);
void input_PollKeys(int32_t step);
void input_PollHeldKeys(int32_t step);
void input_PollMouse(int32_t step);
void input_ApplyMovement();
void input_ExecuteCommand(int32_t id, int32_t p1, int32_t p2, int32_t p3, int reverse);
int input_IsCommandDown(int32_t id);
// The completion routine of the command prompt.
void input_RunTypedCommand(const char* text);
void input_MouseEvent(int32_t event, uint64_t wParam);
void input_InitMission();
void input_Reset();
// Mission load: the debug flags and the quit question.
void input_ClearDebug();
// 1 while the server display is toggled on (command 12).
int input_ServerScreenShown();
// A typed value: the leading digits with an optional sign, saturated at the
// 32-bit limits, 0 when there are none.
int32_t input_TypedValue(const char* token);

}  // namespace ks2
