// The command table, the input queue and the command executor.
#include "shooter/render/commands.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "shooter/menus/profile.h"
#include "shooter/menus/settings.h"
#include "shooter/net/admin.h"
#include "shooter/net/client.h"
#include "shooter/net/rules.h"
#include "shooter/net/score.h"
#include "shooter/net/server.h"
#include "shooter/net/voice.h"
#include "shooter/render/chat.h"
#include "shooter/render/demo.h"
#include "shooter/render/render_modules.h"
#include "shooter/render/view.h"
#include "shooter/system/app.h"
#include "shooter/system/def.h"
#include "shooter/system/display.h"
#include "shooter/system/input.h"
#include "shooter/system/sysmgr.h"
#include "shooter/system/texttool.h"
#include "shooter/system/util.h"
#include "shooter/world/game.h"
#include "shooter/world/world_modules.h"
#include "shooter/world/world.h"

namespace ks2 {

namespace {

// F1 rows are refused while the player is dead or the game is paused; F4 rows are polled for as
// long as their key is down instead of answering to key events.
constexpr int16_t F1 = kCmdNotDead, F4 = kCmdHeld;

// The key is a virtual-key code, while mouse and joy are button masks; zero in any of them means
// nothing is bound there. PackedRows copies these fields into the wider CommandRow.
struct RowSource {
  int32_t id;
  const char* name;
  int16_t key, mouse, joy, flags;
};

// The 160 commands as the program carries them, packed from row 0;
// `CommandTable_Arrange` moves each to the row of its id.
constexpr RowSource kRows[] = {
    {0, "null", 0, 0, 0, 0},
    {1, "command", 192, 0, 0, 0},
    {2, "PrintScreen", 73, 0, 0, 0},
    {3, "exit", 0, 0, 0, 0},
    {4, "quit", 0, 0, 0, 0},
    {5, "sky", 0, 0, 0, 0},
    {6, "scope", 83, 2, 0, F1},
    {7, "fullScreen", 145, 0, 0, 0},
    {8, "resolution", 86, 0, 0, kCmdEitherMod},
    {9, "help", 112, 0, 0, 0},
    {10, "flipmouse", 0, 0, 0, 0},
    {11, "hudcolor", 0, 0, 0, 0},
    {12, "server", 36, 0, 0, 0},
    {13, "restart", 0, 0, 0, 0},
    {14, "crosshairs", 114, 0, 0, 0},
    {15, "lbsize", 0, 0, 0, 0},
    {17, "showgun", 115, 0, 0, 0},
    {18, "gamma", 0, 0, 0, 0},
    {19, "saturation", 0, 0, 0, 0},
    {20, "mousescale", 0, 0, 0, 0},
    {21, "escape", 27, 0, 0, 0},
    {27, "huddetail", 0, 0, 0, 0},
    {28, "tracers", 0, 0, 0, 0},
    {29, "pinp", 119, 0, 0, 0},
    {30, "fo", 122, 0, 0, 0},
    {31, "tab", 9, 0, 0, kCmdEitherMod},
    {32, "NextWaypoint", 87, 0, 0, kCmdEitherMod},
    {33, "Drop", 68, 0, 0, 0},
    {34, "Pause", 19, 0, 0, 0},
    {35, "Binoculars", 66, 0, 0, F1},
    {36, "Turbo", 72, 0, 0, 0},
    {37, "briefing", 0, 0, 0, 0},
    {38, "BigMap", 67, 0, 0, 0},
    {39, "OldMessages", 82, 0, 0, 0},
    {40, "ShowFriendly", 70, 0, 0, 0},
    {41, "MissionGoals", 71, 0, 0, 0},
    {42, "NextFlag", 81, 0, 0, kCmdEitherMod},
    {43, "AudioMacros", 65, 0, 0, F1},
    {44, "Punt", 0, 0, 0, 0},
    {45, "Bozo", 0, 0, 0, 0},
    {46, "", 0, 0, 0, 0},
    {47, "Verbose", 0, 0, 0, 0},
    {48, "savescores", 0, 0, 0, 0},
    {49, "dualcpu", 0, 0, 0, 0},
    {50, "Bront", 0, 0, 0, 0},
    {51, "NVG", 78, 0, 0, 0},
    {52, "VCam", 123, 0, 0, 0},
    {53, "", 0, 0, 0, F1},
    {54, "", 0, 0, 0, F1},
    {55, "", 0, 0, 0, F1},
    {56, "", 0, 0, 0, F1},
    {57, "PuntCRC", 0, 0, 0, 0},
    {58, "PuntLog", 0, 0, 0, 0},
    {100, "stalk", 89, 0, 0, 0},
    {101, "talk", 84, 0, 0, 0},
    {102, "killlist", 75, 0, 0, 0},
    {103, "netdelay", 0, 0, 0, 0},
    {104, "talkred", 0, 0, 0, 0},
    {105, "talkblue", 0, 0, 0, 0},
    {106, "resetgames", 0, 0, 0, 0},
    {107, "Ban", 0, 0, 0, 0},
    {108, "LastGame", 0, 0, 0, 0},
    {109, "VonTalk", 13, 0, 0, F4},
    {110, "VonSLT", 111, 0, 0, 0},
    {111, "VonDLT", 106, 0, 0, 0},
    {112, "VonDisplay", 109, 0, 0, 0},
    {113, "VonUSP", 107, 0, 0, 0},
    {114, "VonRVU", 99, 0, 0, 0},
    {115, "VonRVD", 97, 0, 0, 0},
    {116, "VonMCT", 96, 0, 0, 0},
    {117, "VonBT", 110, 0, 0, 0},
    {118, "VonSBX", 220, 0, 0, 0},
    {120, "GreyHarbour", 0, 0, 0, kCmdNotNetwork},
    {121, "WalkAcrossTheRiver", 0, 0, 0, kCmdNotNetwork},
    {122, "QuietField", 0, 0, 0, kCmdNotNetwork},
    {123, "DeepWater", 0, 0, 0, kCmdNotNetwork},
    {124, "Candlelight", 0, 0, 0, kCmdNotNetwork},
    {140, "attack_1", 17, 1, 1, 0x401},
    {141, "attack_2", 17, 0, 0, 0x401},
    {142, "move_back", 40, 0, 0, 0x405},
    {143, "move_forward", 38, 0, 0, 0x405},
    {144, "move_jump", 32, 0, 0, 0x405},
    {145, "look_down", 190, 0, 0, 0x405},
    {146, "look_up", 80, 0, 0, 0x405},
    {147, "slide_left", 37, 0, 0, 0x405},
    {148, "slide_right", 39, 0, 0, 0x405},
    {149, "turn_left", 76, 0, 0, 0x405},
    {150, "turn_right", 186, 0, 0, 0x405},
    {151, "fly_down", 0, 0, 0, 0x5},
    {152, "center_view", 0, 0, 0, F1},
    {153, "fly_up", 0, 0, 0, 0x405},
    {154, "toggle_item", 0, 0, 0, 0},
    {155, "look_up_abs", 0, 0, 0, 0x405},
    {156, "look_dn_abs", 0, 0, 0, 0x405},
    {157, "turn_left_abs", 0, 0, 0, 0x405},
    {158, "turn_right_abs", 0, 0, 0, 0x405},
    {159, "NoRun", 16, 0, 0, F4},
    {160, "Slide", 18, 0, 0, F4},
    {161, "Crouch", 35, 0, 0, 0x401},
    {162, "Prone", 34, 16, 0, 0x401},
    {163, "", 0, 0, 0, 0},
    {164, "Stand", 46, 0, 0, 0x401},
    {165, "", 0, 0, 0, 0},
    {180, "weapon0", 48, 0, 0, F1},
    {181, "weapon1", 49, 0, 0, F1},
    {182, "weapon2", 50, 0, 0, F1},
    {183, "weapon3", 51, 0, 0, F1},
    {184, "weapon4", 52, 0, 0, F1},
    {185, "weapon5", 53, 0, 0, F1},
    {186, "weapon6", 54, 0, 0, F1},
    {187, "weapon7", 55, 0, 0, F1},
    {188, "weapon8", 56, 0, 0, F1},
    {189, "weapon9", 57, 0, 0, F1},
    {190, "magazine", 77, 0, 0, F1},
    {191, "cycle", 8, 0, 0, 0x201},
    {192, "scopeinc", 88, 0, 0, F1},
    {193, "scopedec", 90, 0, 0, F1},
    {200, "setasslot0", 48, 0, 0, kCmdShift},
    {201, "setasslot1", 49, 0, 0, kCmdShift},
    {202, "setasslot2", 50, 0, 0, kCmdShift},
    {203, "setasslot3", 51, 0, 0, kCmdShift},
    {204, "setasslot4", 52, 0, 0, kCmdShift},
    {205, "setasslot5", 53, 0, 0, kCmdShift},
    {206, "setasslot6", 54, 0, 0, kCmdShift},
    {207, "setasslot7", 55, 0, 0, kCmdShift},
    {208, "setasslot8", 56, 0, 0, kCmdShift},
    {209, "setasslot9", 57, 0, 0, kCmdShift},
    {210, "settoslot0", 48, 0, 0, kCmdAlt},
    {211, "settoslot1", 49, 0, 0, kCmdAlt},
    {212, "settoslot2", 50, 0, 0, kCmdAlt},
    {213, "settoslot3", 51, 0, 0, kCmdAlt},
    {214, "settoslot4", 52, 0, 0, kCmdAlt},
    {215, "settoslot5", 53, 0, 0, kCmdAlt},
    {216, "settoslot6", 54, 0, 0, kCmdAlt},
    {217, "settoslot7", 55, 0, 0, kCmdAlt},
    {218, "settoslot8", 56, 0, 0, kCmdAlt},
    {219, "settoslot9", 57, 0, 0, kCmdAlt},
    {360, "zoomin", 187, 0, 0, F4},
    {361, "zoomout", 189, 0, 0, F4},
    {362, "mapterrain", 120, 0, 0, 0},
    {363, "mapelevation", 121, 0, 0, 0},
    {380, "debug_hud", 123, 0, 0, kCmdShift},
    {381, "d_down", 98, 0, 0, 0},
    {382, "d_up", 104, 0, 0, 0},
    {383, "d_pgdn", 99, 0, 0, 0},
    {384, "d_pgup", 105, 0, 0, 0},
    {385, "d_left", 100, 0, 0, 0},
    {386, "d_right", 102, 0, 0, 0},
    {387, "d_home", 103, 0, 0, 0},
    {388, "d_end", 97, 0, 0, 0},
    {400, "1stPerson", 113, 0, 0, F1},
    {401, "3rdPersonp", 116, 0, 0, F1},
    {402, "3rdPersonw", 117, 0, 0, F1},
    {403, "3rdPersonl", 118, 0, 0, 0x11},
    {410, "CameraLeft", 100, 0, 0, 0x5},
    {411, "CameraRight", 102, 0, 0, 0x5},
    {412, "CameraUp", 104, 0, 0, 0x5},
    {413, "CameraDown", 98, 0, 0, 0x5},
    {414, "CameraZoomIn", 103, 0, 0, 0x15},
    {415, "CameraZoomOut", 105, 0, 0, 0x15},
};
// The count is pinned so that a row lost or doubled while editing stops the build.
static_assert(std::size(kRows) == 160);

std::array<CommandRow, kCommandRows> PackedRows() {
  std::array<CommandRow, kCommandRows> rows{};
  // Rows are filled by position, not by id, so the two part ways at the first gap: there is no id
  // 16, and position 16 receives command 17.
  for (size_t i = 0; i < std::size(kRows); ++i) {
    const RowSource& s = kRows[i];
    CommandRow& r = rows[i];
    r.id = s.id;
    // A name too long for the row is cut to fit and still ends in a zero.
    std::snprintf(r.name, sizeof r.name, "%s", s.name);
    r.key = s.key;
    r.mouseMask = s.mouse;
    r.joyMask = s.joy;
    r.flags = s.flags;
  }
  return rows;
}

}  // namespace

// Starts packed and is indexed by id only after CommandTable_Arrange. That must run before
// input_InitMission, which notes the positions of the held rows, and before any command is
// executed.
CommandRow CommandTable[kCommandRows];
InputQueue input_Queue{};
InputState input_State{};
uint32_t input_DebugFlags = 0;

namespace {

// The table starts as the program carries it.
const bool g_tableFilled = [] {
  // The bool exists only to run this copy during static initialisation. It must stay below the
  // definition of CommandTable, since objects in one file are initialised in the order they are
  // written.
  const std::array<CommandRow, kCommandRows> rows = PackedRows();
  std::copy(rows.begin(), rows.end(), CommandTable);
  return true;
}();

constexpr int kVkShift = 16, kVkControl = 17, kVkAlt = 18;
constexpr int32_t kBinocularsSlot = 10;  // the binoculars' kit slot

const char* Misc(const char* key) { return texttool_GetGameString("Misc", key); }

void SystemLine(const char* text) { hud_AddSystemLine(text, -1); }

// The text of `key` with $A replaced by the value.
void SystemLineWithValue(const char* key, int32_t value) {
  // Sixteen characters are enough for the longest value, -2147483648, with its terminator.
  char number[16];
  std::snprintf(number, sizeof number, "%i", value);
  SystemLine(app_SubstituteText(Misc(key), number, nullptr, nullptr));
}

// False in a single-player game even if isHost is set, so commands guarded by it do nothing
// offline.
bool IsServer() { return game_Setup.networkGame && game_Setup.isHost; }

DCB* Person() { return player_GetLocalDcb(); }

bool PersonDead() {
  // Without a local person the answer is false, so commands marked kCmdNotDead are not refused on
  // that account.
  const DCB* person = Person();
  return person && (person->flags & kDcbDestroyed);
}

// The row's flags say whether the command may run now.
bool Refused(const CommandRow& row) {
  const GameSetup& g = game_Setup;
  // This one flag covers three states: a dead player, a paused game and, in a network game only, a
  // mission that is over.
  if (row.flags & kCmdNotDead) {
    if (PersonDead() || com_IsPaused()) return true;
    if (g.networkGame && game_MissionOver) return true;
  }
  if ((row.flags & kCmdNotNetwork) && g.networkGame) return true;
  if ((row.flags & kCmdNotStartDelay) && com_GetStartDelay() > 0) return true;
  return false;
}

// Does the key event count for the row?
bool ModifiersAccept(const CommandRow& row, int vk, bool shift, bool ctrl) {
  // A row marked for Shift or Ctrl needs that key. With Shift and key 49, weapon1 is turned down
  // here and setasslot1 accepted.
  if (row.flags & kCmdShift) return shift;
  if (row.flags & kCmdCtrl) return ctrl;
  // Other rows want both modifiers up, with two exceptions: the Shift and Ctrl keys themselves,
  // which arrive with their own modifier set, and kCmdEitherMod rows, where Shift asks for the
  // reverse direction.
  return (!shift && !ctrl) || vk == kVkControl || vk == kVkShift || (row.flags & kCmdEitherMod);
}

int32_t Saturate(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// A mouse factor value times the motion, as a positive command value.
int32_t MotionValue(double factor, int32_t motion) {
  // The sign is dropped because the caller shows direction by its choice of command id. With a
  // factor of 2097152, a motion of -3 gives 6291456.
  return Saturate(static_cast<int64_t>(std::fabs(factor * motion)));
}

// Sensitivities out of range are put right and stored back.
int32_t RightSensitivity(int32_t* value) {
  // Zero or less becomes the middle value 128, and 512 or more becomes 511. The write goes through
  // the pointer, so the option itself is corrected and not just this use of it.
  if (*value <= 0) *value = 128;
  if (*value >= 512) *value = 511;
  return *value;
}

// Returns the new state, so callers can test the result directly; any nonzero value counts as on
// and turns to 0.
int32_t Toggle(int32_t* flag) { return *flag = !*flag; }

int32_t Cycle(int32_t* value, int32_t count) {
  *value = (*value + 1) % count;
  // The remainder of a negative number is not positive in C++, so a stored value such as -5 would
  // otherwise stay below zero and be used as an index by callers.
  if (*value < 0) *value = 0;
  return *value;
}

// The movement rows' bits.
uint32_t MovementBit(int32_t id) {
  // Zero means that the id is not a movement command, and input_ExecuteCommand then goes on to its
  // switch. A new movement command therefore needs a nonzero bit here.
  switch (id) {
    case 142: return kMoveBack;
    case 143: return kMoveForward;
    case 144: return kMoveJump;
    case 145: return kMoveLookDown;
    case 146: return kMoveLookUp;
    case 147: return kMoveLeft;
    case 148: return kMoveRight;
    case 149: return kMoveTurnLeft;
    case 150: return kMoveTurnRight;
    case 159: return kMoveNoRun;
    default: return 0;
  }
}

void OpenChat(const char* captionKey, ChatCompletion completion) {
  chat_OpenPrompt(Misc(captionKey), "", completion, 60);
}

// Nine steps must pass since lastChatSend. input_InitMission sets that to the current step, so the
// talk commands are also refused in the first steps of a mission.
bool ChatAllowed() { return game_Setup.networkGame && game_StepCount - input_State.lastChatSend >= 9; }

void Escape() {
  ClientClocks& clocks = com_State.clocks;
  // One press undoes one thing, the first in this order that is active, and only when none is does
  // it open the quit question. With the map up and the quit question open, the first press closes
  // the question and the second the map.
  if (clocks.paused || clocks.frozen) {
    clocks.paused = clocks.frozen = 0;
  } else if (chat_Questions.choiceOpen) {
    chat_Questions.choiceOpen = 0;
  } else if (input_State.oldMessages) {
    input_State.oldMessages = 0;
  } else if (chat_Questions.quitOpen) {
    chat_Questions.quitOpen = 0;
  } else if (input_State.statisticsView) {
    input_State.statisticsView = 0;
  } else if (player_Local.mapShown) {
    // The map screen is closed only once the start delay has run out; until then the press falls
    // through to the quit question.
    player_Local.mapShown = 0;
  } else if (game_MapScreen && com_GetStartDelay() <= 0) {
    game_ToggleMapScreen();
  } else {
    chat_Questions.quitOpen = 1;
  }
}

void Resolution(int32_t d) {
  constexpr int32_t kModeCount = 7;
  if (game_MapScreen || ModeTable.currentDriver == 2) return;
  // Sizes run from 1 to 7 and wrap both ways: stepping up from 7 gives 1, stepping down from 1
  // gives 7.
  int32_t size = ModeTable.currentSize + d;
  if (size < 1) size = kModeCount;
  if (size > kModeCount) size = 1;
  game_SetDisplayMode(ModeTable.currentDriver, size);
  hud_RewrapMessageLists();
  cmap_RestartTab();
}

void VoiceDisplay() {
  // A closed map screen opens on the voice tab, an open one showing that tab closes, and one
  // showing another tab switches to it.
  if (!game_MapScreen) {
    game_ToggleMapScreen();
    cmap_OpenVoiceTab();
  } else if (cmap_VoiceTabOpen()) {
    game_ToggleMapScreen();
  } else {
    cmap_OpenVoiceTab();
  }
}

void SetVoiceGain(int32_t change) {
  // The commands move the gain by 16, and the clamp makes the last step shorter: 250 goes to 255,
  // not 266.
  game_Options.voiceGain = std::clamp(game_Options.voiceGain + change, 0, 255);
  von_SetGain(game_Options.voiceGain);
}

// The camera binary angles, with the pitch kept inside its limits.
uint32_t AddAngle(uint32_t angle, int64_t change) { return angle + static_cast<uint32_t>(change); }
// The sum is made in 64 bits so that it cannot overflow before the clamp. With a high limit of
// 0x20000000, 0x1F000000 plus 0x2000000 stops at the limit. Headings use AddAngle instead, where
// wrapping past a full turn is wanted.
int32_t AddPitch(int32_t pitch, int64_t change, int32_t low, int32_t high) {
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{pitch} + change, low, high));
}

}  // namespace

void CommandTable_Arrange() {
  // Row 0 is already in place. Each swap settles one row for good and sends the row it displaced
  // to the position the wanted one came from, where a later pass can find it.
  for (int32_t index = 1; index < kCommandRows; ++index) {
    if (CommandTable[index].id == index) continue;
    // A command may have been moved below its row by an earlier swap.
    for (int32_t j = 0; j < kCommandRows; ++j)
      if (j != index && CommandTable[j].id == index) {
        std::swap(CommandTable[index], CommandTable[j]);
        break;
      }
  }
}

int32_t CommandTable_Find(const char* name) {
  if (!name || !name[0]) return -1;
  // The id is returned, not the position, so this works before the table is arranged too. Rows
  // with an empty name are passed over and cannot be reached by typing.
  for (const CommandRow& row : CommandTable)
    if (row.name[0] && util_SameText(row.name, name)) return row.id;
  return -1;
}

int32_t input_PushCommand(int32_t command, int32_t step, int32_t p1, int32_t p2, int32_t p3) {
  InputQueue& q = input_Queue;
  // When the queue is full the new command is dropped and those already waiting are kept. The
  // returned count does not tell a dropped command from one that took the last place.
  if (q.count >= kInputQueueSize) return q.count;
  q.entries[q.count++] = InputCommand{command, step, p1, p2, p3};
  return q.count;
}

int input_PopCommand(InputCommand* out) {
  InputQueue& q = input_Queue;
  if (q.count <= 0) return 0;
  *out = q.entries[0];
  // The oldest entry is at index 0 and the rest move down by one, which keeps the order of
  // arrival. With one entry left the move covers zero bytes.
  std::memmove(q.entries, q.entries + 1, sizeof(InputCommand) * static_cast<size_t>(q.count - 1));
  --q.count;
  return 1;
}

// A step of 0 counts the whole queue, whatever steps the entries carry.
int32_t input_CountDue(int32_t step) {
  int32_t due = 0;
  for (int32_t i = 0; i < input_Queue.count; ++i)
    if (step == 0 || input_Queue.entries[i].step <= step) ++due;
  return due;
}

void input_RunDueCommands(int32_t step) {
  // The movement bits are rebuilt every step: cleared here, collected as commands execute, and
  // turned into the person's action at the end. Clearing them any later would lose keys, and not
  // clearing them would leave released keys in force.
  input_State.movement = 0;
  input_CollectEvents(step);
  InputCommand c;
  // Only the head is examined, so an entry for a later step holds back everything behind it.
  while (input_Queue.count > 0 && input_Queue.entries[0].step <= step && input_PopCommand(&c)) {
    // The reverse mark travels inside the command number and has to come off before the number can
    // serve as a row index.
    const int32_t id = static_cast<int32_t>(static_cast<uint32_t>(c.command) & ~kCommandReverse);
    if (demo_IsRecording()) demo_WriteBlock(DemoBlock{id, step, c.p1, c.p2, c.p3});
    input_ExecuteCommand(id, c.p1, c.p2, c.p3, (static_cast<uint32_t>(c.command) & kCommandReverse) ? 1 : 0);
  }
  DemoBlock block;
  // Demo commands run after the live ones of the same step, and before the movement is applied, so
  // that recorded movement takes part in it.
  while (demo_IsPlaying() && demo_TakeDue(step, &block)) {
    if (demo_IsRecording()) demo_WriteBlock(block);
    input_ExecuteCommand(block.command, block.p1, block.p2, block.p3, 0);
  }
  input_ApplyMovement();
}

void input_CollectEvents(int32_t step) {
  // Keys are read even with a prompt open, since the prompt is fed from here. Held keys are not
  // polled then, so typing does not walk the player; the mouse is left out during playback so that
  // it does not add to the recorded turns.
  input_PollKeys(step);
  if (!demo_IsPlaying()) input_PollMouse(step);
  if (!chat_IsPromptOpen()) input_PollHeldKeys(step);
}

void input_PollKeys(int32_t step) {
  // A zero event means that the keyboard has no more. The low byte is the virtual key and the bits
  // from 16 up are the modifiers.
  while (const uint32_t event = kbd_GetEvent()) {
    const int vk = static_cast<int>(event & 0xFF);
    if (chat_IsPromptOpen()) {
      chat_PromptKey(event >> 8, vk);
      continue;
    }
    // The chat code sees the key before the table does, and a key it takes never becomes a
    // command.
    if (chat_HandleKey(vk)) continue;
    const uint32_t modifiers = event >> 16;
    const bool shift = modifiers & kKeyModShift, ctrl = modifiers & kKeyModCtrl;
    for (const CommandRow& row : CommandTable) {
      // Held rows are left to input_PollHeldKeys; taking them here as well would queue them twice
      // in a step.
      if (row.key != vk || (row.flags & kCmdHeld) || !ModifiersAccept(row, vk, shift, ctrl)) continue;
      input_PushCommand(static_cast<int32_t>(static_cast<uint32_t>(row.id) | (shift ? kCommandReverse : 0)), step);
      // The first row that accepts the key wins, so where several share one, the order of the
      // table decides.
      break;
    }
  }
}

void input_PollHeldKeys(int32_t step) {
  // Queues each held command once per step for as long as its key is down, so a command that adds
  // a fixed amount works as a steady rate.
  for (int32_t i = 0; i < input_State.heldCount; ++i) {
    const CommandRow& row = CommandTable[input_State.held[i]];
    if (!row.key || !kbd_IsKeyDown(row.key)) continue;
    if ((row.flags & kCmdAlt) && !kbd_IsKeyDown(kVkAlt)) continue;
    input_PushCommand(row.id, step);
  }
}

void input_PollMouse(int32_t step) {
  // With the map screen up the mouse neither turns the player nor fires held commands.
  if (game_MapScreen) return;
  mouse_UpdateRelative();
  const int32_t dx = mouse_State.relX;
  const int32_t dy = game_Options.flipMouse ? mouse_State.relY : -mouse_State.relY;
  const int32_t s = RightSensitivity(&game_Options.mouseSensitivity);
  const int32_t t = RightSensitivity(&game_Options.scopeSensitivity);
  // Without the scope the turn is proportional to the motion: sensitivity 128 gives 2097152 angle
  // units per mouse count.
  double factorX = static_cast<double>(s) * (1 << 14), factorY = factorX;
  if (player_IsScoped()) {
    const double m = std::max(std::abs(dx), std::abs(dy));
    // Through the scope the factor grows with the square of the motion, so small movements stay
    // fine and fast sweeps still carry. At sensitivity 128 and half a width of 320, a motion of 32
    // gives 262144 plus about 5243. The lower bound of 1 avoids dividing by zero.
    const double halfWidth = std::max(1, disp_State.pictureWidth / 2);
    const double halfHeight = std::max(1, disp_State.pictureHeight / 2);
    const double fx = (m / halfWidth) * (m / halfWidth), fy = (m / halfHeight) * (m / halfHeight);
    factorX = fx * t * 128 * 32 + 4.0 * 65536;
    factorY = fy * t * 128 * 32 + 4.0 * 65536;
  }
  const LocalPlayer& p = player_Local;
  // While item 48 is in hand and its camera is alive and on view, the motion turns that camera
  // through commands 53 to 56 instead of the person. The slot is range-checked first because it
  // indexes the kit.
  const bool remote = p.currentSlot >= 0 && p.currentSlot < 11 && p.kit[p.currentSlot] == 48 && p.camera &&
                      p.camera->itemIndex && !(p.camera->flags & kDcbDestroyed) && p.cameraView;
  // The sign picks the command and the value carries only the size, so a leftward motion is sent
  // as 157 with a positive amount.
  if (dx != 0) input_PushCommand(dx < 0 ? (remote ? 54 : 157) : (remote ? 53 : 158), step, MotionValue(factorX, dx));
  if (dy != 0) input_PushCommand(dy < 0 ? (remote ? 56 : 156) : (remote ? 55 : 155), step, MotionValue(factorY, dy));
  for (int32_t i = 0; i < input_State.heldCount; ++i) {
    const CommandRow& row = CommandTable[input_State.held[i]];
    if (row.mouseMask & mouse_State.buttons) input_PushCommand(row.id, step);
  }
}

void input_ApplyMovement() {
  DCB* person = Person();
  if (!person) return;
  const uint32_t m = input_State.movement;
  // Opposite keys cancel out, so forward and back together count as neither and a side key still
  // works alone.
  const bool forward = (m & kMoveForward) && !(m & kMoveBack), back = (m & kMoveBack) && !(m & kMoveForward);
  const bool left = (m & kMoveLeft) && !(m & kMoveRight), right = (m & kMoveRight) && !(m & kMoveLeft);
  // Directions count in eighths of a turn from forward through left: 0 forward, 2 left, 4 back, 6
  // right. Forward with left gives 1, and -1 stands for no movement.
  int32_t direction = -1;
  if (forward) direction = left ? 1 : right ? 7 : 0;
  else if (back) direction = left ? 3 : right ? 5 : 4;
  else if (left) direction = 2;
  else if (right) direction = 6;
  int32_t action = 0;
  // The shift binds before the OR, so the pace sits above the three direction bits: forward at a
  // run is 0x10, forward-left with NoRun held is 9.
  if (direction >= 0) action = direction | ((m & kMoveNoRun) ? 1 : 2) << 3;
  // Crouched reads as 0x40 and prone as 0x20, as the people's motion reads them.
  if (player_Local.crouched) action |= 0x40;
  if (player_Local.prone) action |= 0x20;
  if (m & kMoveJump) action |= 0x10000;
  if (m & kMoveTurnLeft) action |= 0x1000;
  if (m & kMoveTurnRight) action |= 0x2000;
  if (m & kMoveLookUp) action |= 0x4000;
  if (m & kMoveLookDown) action |= 0x8000;
  // The action is replaced and not added to, so a step without movement keys leaves just the
  // posture bits.
  person->action = action;
}

int input_IsCommandDown(int32_t id) {
  if (id < 0 || id >= kCommandRows) return 0;
  // Reads the devices as they stand now, without the queue and without asking whether the command
  // may run. The id is used as a position, so the table must be arranged.
  const CommandRow& row = CommandTable[id];
  if (row.key && kbd_IsKeyDown(row.key)) return 1;
  if (row.mouseMask & mouse_State.buttons) return 1;
  if (row.joyMask & static_cast<int32_t>(joy_State.buttons)) return 1;
  return 0;
}

int32_t input_TypedValue(const char* token) {
  if (!token) return 0;
  bool negative = false;
  // One sign at most is taken, and reading stops at the first character that is not a digit: "12x"
  // gives 12 and "abc" gives 0.
  if (*token == '+' || *token == '-') negative = *token++ == '-';
  int64_t value = 0;
  for (; *token >= '0' && *token <= '9'; ++token) {
    // Capping after each digit keeps a long number from overflowing the 64 bits. The cap lies one
    // above INT32_MAX so that -2147483648 comes through exactly, while the positive case is cut
    // back by Saturate.
    value = value * 10 + (*token - '0');
    if (value > int64_t{INT32_MAX} + 1) value = int64_t{INT32_MAX} + 1;  // saturates below
  }
  return Saturate(negative ? -value : value);
}

void input_RunTypedCommand(const char* text) {
  if (!text) return;
  // The keyword commands get the text first; only what they do not take is looked up in the table.
  if (com_SendKeywordCommand(text)) return;
  TokenList tokens;
  def_Tokenize(&tokens, text);
  // A name and up to three values are accepted. Values left out stay 0, and "gamma 200" becomes
  // command 18 with 200 as its first value.
  if (tokens.count < 1 || tokens.count > 4) return;
  const int32_t id = CommandTable_Find(tokens.tokens[0]);
  if (id < 0) return;
  int32_t values[3] = {};
  for (int32_t i = 1; i < tokens.count; ++i) values[i - 1] = input_TypedValue(tokens.tokens[i]);
  // The command is queued and not run on the spot, so it passes through the same recording and
  // refusal checks as a key press.
  input_PushCommand(id, game_StepCount, values[0], values[1], values[2]);
}

void input_MouseEvent(int32_t event, uint64_t) {
  // The masks are the bits used in the mouse column of kRows. Commands from here are queued with
  // step 0, which makes them due at the next run instead of tying them to a given step.
  int16_t mask = 0;
  switch (event) {
    case kMouseLeftDown: mask = 1; break;
    case kMouseRightDown: mask = 2; break;
    case kMouseMiddleDown: mask = 16; break;
    case kMouseWheelUp:
    case kMouseWheelDown: {
      const int32_t wheel = game_Options.wheel;
      // Wheel setting 1 always changes weapon and 2 always zooms; any other value zooms through
      // the scope and changes weapon without it.
      const bool cycles = wheel == 1 || (wheel != 2 && !player_IsScoped());
      const bool up = event == kMouseWheelUp;
      if (cycles)
        input_PushCommand(static_cast<int32_t>(191u | (up ? kCommandReverse : 0)), 0);
      else
        input_PushCommand(up ? 192 : 193, 0);
      return;
    }
    default: return;
  }
  // The map screen takes the left click for itself and the other buttons do nothing there.
  if (game_MapScreen) {
    if (event == kMouseLeftDown) cmap_NoteClick(kMouseLeftDown);
    return;
  }
  // Held rows are skipped because input_PollMouse queues them from the button state, and only the
  // first matching row is run.
  for (const CommandRow& row : CommandTable)
    if ((row.mouseMask & mask) && !(row.flags & kCmdHeld)) {
      input_PushCommand(row.id, 0);
      return;
    }
}

void input_Reset() {
  input_Queue.count = 0;
  input_State.movement = 0;
}

void input_InitMission() {
  mouse_SetHandler(input_MouseEvent);
  hud_ClearMessageLists();
  // Commands left from an earlier mission would carry old step numbers and run at once in the new
  // one, so the queue is emptied.
  input_Reset();
  input_State.lastChatSend = game_StepCount;
  // The list is rebuilt from zero on each mission. It stores positions in the table, so moving
  // rows afterwards would make it point at the wrong commands.
  input_State.heldCount = 0;
  for (int16_t i = 0; i < kCommandRows; ++i)
    if (CommandTable[i].flags & kCmdHeld) input_State.held[input_State.heldCount++] = i;
  chat_ClearRepeatFilter();
  // The letters are compared with virtual-key codes, which are those of the
  // upper-case letters: a lower-case text must not answer to a function key.
  const char* yes = Misc("STRMISC09");
  const char* no = Misc("STRMISC10");
  // A missing or empty text falls back to Y, and to N below. The cast matters because toupper is
  // undefined for negative characters.
  chat_Questions.yesLetter = yes && yes[0] ? std::toupper(static_cast<unsigned char>(yes[0])) : 'Y';
  chat_Questions.noLetter = no && no[0] ? std::toupper(static_cast<unsigned char>(no[0])) : 'N';
}

void input_ClearDebug() {
  input_DebugFlags = 0;
  input_State.debugMode = 0;
  chat_Questions.quitOpen = 0;
}

int input_ServerScreenShown() { return input_State.serverDisplay; }

void input_ExecuteCommand(int32_t id, int32_t p1, int32_t p2, int32_t p3, int reverse) {
  if (id < 0 || id >= kCommandRows) return;
  const CommandRow& row = CommandTable[id];
  // After arranging, a row whose number has no command still holds something with another id, and
  // this comparison keeps it from running. Refusal is checked here, at execution, so a command
  // queued while alive is still refused if the player has died since.
  if (row.id != id || Refused(row)) return;
  const GameSetup& g = game_Setup;
  GameOptions& o = game_Options;
  LocalPlayer& p = player_Local;
  InputState& st = input_State;
  DCB* person = Person();
  const int32_t d = reverse ? -1 : 1;
  // Movement commands only leave a bit; several in one step combine in input_ApplyMovement, so
  // their order does not matter.
  if (const uint32_t bit = MovementBit(id)) {
    st.movement |= bit;
    return;
  }
  // Ids without a case do nothing here, apart from the two ranges handled after the switch.
  switch (id) {
    case 1: OpenChat("STRMISC06", input_RunTypedCommand); break;
    case 2: game_Screenshot(); break;
    case 3: game_MissionResult = 1; break;
    case 4: game_MissionResult = 2; break;
    case 6: player_ToggleSight(); break;
    case 7:
      game_SetDisplayMode(ModeTable.currentDriver == 0 ? 1 : 0, ModeTable.currentSize);
      cmap_RestartTab();
      break;
    case 8: Resolution(d); break;
    case 10: Toggle(&o.flipMouse); break;
    case 11: hud_TextColour = hud_TextColours[Cycle(&o.hudColour, 6)]; break;
    case 12: Toggle(&st.serverDisplay); break;
    case 13: com_SendRespawnRequest(); break;
    case 14: Toggle(&o.crosshairs); break;
    case 17: Toggle(&o.showGun); break;
    case 29: Toggle(&o.picInPic); break;
    case 36: Toggle(&o.turbo); break;
    case 18:
      // The colour tables take 0..255.
      o.gamma = std::clamp(p1, 0, 255);
      game_ResetColours();
      terrain_FlushCaches();
      SystemLineWithValue("STRMISC27", o.gamma);
      break;
    case 20:
      // The typed value is stored and reported as it is; input_PollMouse brings it into range on
      // its next use, so a typed 0 is shown as 0 and then works as 128.
      o.mouseSensitivity = p1;
      SystemLineWithValue("STRMISC28", p1);
      break;
    case 21: Escape(); break;
    case 27: Cycle(&st.hudDetail, 3); break;
    case 30:
      // The observer view and night vision exclude each other: turning either on switches the
      // other off, while turning one off leaves the other alone. Command 51 does the same from its
      // side.
      if (Toggle(&p.observerView)) p.nightVision = 0;
      break;
    case 31:
      // Tab has two meanings: in a network game it moves through the voice selection, forwards or
      // back, and otherwise it steps to the next squad member if the observer view is on.
      if (g.networkGame) von_CycleSelected(d);
      else if (p.observerView) player_NextSquadMember();
      break;
    case 32: player_CycleNav(d); break;
    case 33:
      if (person) dcb_DropCarried(person);
      break;
    case 34:
      // Pausing exists only outside network games. It also puts the quit question away.
      if (!g.networkGame) {
        Toggle(&com_State.clocks.paused);
        chat_Questions.quitOpen = 0;
      }
      break;
    case 35:
      // The key works as a switch: the slot in use is remembered on the way to the binoculars and
      // selected again on the next press.
      if (p.currentSlot == kBinocularsSlot) {
        player_SelectWeapon(st.rememberedSlot);
      } else {
        st.rememberedSlot = p.currentSlot;
        player_SelectWeapon(kBinocularsSlot);
      }
      break;
    case 38:
      game_ToggleMapScreen();
      hud_RewrapMessageLists();
      break;
    case 39: Toggle(&st.oldMessages); break;
    case 41: Toggle(&st.missionGoals); break;
    case 40: {
      static const char* const kKeys[] = {"STRMISC05", "STRMISC04", "STRMISC33"};
      // Cycle returns the new value, always 0 to 2, so it is a valid index and the message names
      // the state just entered.
      SystemLine(Misc(kKeys[Cycle(&st.nameTags, 3)]));
      break;
    }
    case 42: player_CycleObjective(d); break;
    case 43: Toggle(&chat_Questions.choiceOpen); break;
    case 44:
      if (IsServer()) server_KickPlayer(p1);
      break;
    case 45:
      if (p1 >= 0 && p1 <= 255) com_ToggleReceiveOption(p1, p2 ? 1 : 0);
      break;
    case 47: SystemLine(Misc(Toggle(&o.verbose) ? "STRMISC20" : "STRMISC21")); break;
    case 48: SystemLine(Toggle(&app_Switches.saveScores) ? "Save Scores: On" : "Save Scores: Off"); break;
    case 50: com_ChooseLoadout(p1, p2, p3); break;
    case 51:
      if (Toggle(&p.nightVision)) p.observerView = 0;
      break;
    case 52: Toggle(&p.cameraView); break;
    // The value is widened before it is negated, since the lowest 32-bit integer has no positive
    // counterpart. Headings grow to the left, so turning right subtracts.
    case 53: p.cameraHeading = AddAngle(p.cameraHeading, -int64_t{p1}); break;
    case 54: p.cameraHeading = AddAngle(p.cameraHeading, p1); break;
    // A full turn is 2 to the 32nd, so these limits are 45 degrees either way.
    case 55: p.cameraPitch = AddPitch(p.cameraPitch, p1, -0x20000000, 0x20000000); break;
    case 56: p.cameraPitch = AddPitch(p.cameraPitch, -int64_t{p1}, -0x20000000, 0x20000000); break;
    case 57: server_ShowPuntCounts(); break;
    case 58: server_WritePuntLog(); break;
    case 100:
    case 101:
      if (ChatAllowed()) OpenChat(id == 100 ? "STRMISC23" : "STRMISC22", id == 100 ? chat_SendTeam : chat_SendAll);
      break;
    case 102: Cycle(&st.killList, 3); break;
    case 103:
      if (IsServer()) server_SetDelay(p1);
      break;
    case 104:
    case 105:
      if (IsServer()) OpenChat(id == 104 ? "STRMISC24" : "STRMISC25", id == 104 ? chat_SendTeam4 : chat_SendTeam5);
      break;
    case 106: server_ResetGameCounters(); break;
    case 107:
      if (IsServer()) server_BanPlayer(p1);
      break;
    case 108:
      if (IsServer()) {
        server_ToggleLock();
        // The message is chosen after the toggle and so reports the new state.
        SystemLine(Misc(server_Options.locked ? "STRMISC18" : "STRMISC19"));
      }
      break;
    case 110: von_SelectLastTalker(); break;
    case 111: von_ShowLastTalker(); break;
    case 112: VoiceDisplay(); break;
    case 113: von_UnmuteSelected(); break;
    case 114: SetVoiceGain(16); break;
    case 115: SetVoiceGain(-16); break;
    case 116: von_MuteLastTalker(); break;
    case 117: von_Break(); break;
    case 118: von_SelectPlayerDcb(p.picked); break;
    case 120: player_FillAmmo(); break;
    case 121:
      player_ToggleUnlimitedAmmo();
      if (p.unlimitedAmmo) SystemLine(Misc("STRMISC26"));
      break;
    case 122:
      if (person) person->hitPoints = 16384;
      break;
    case 123: input_DebugFlags ^= kDebugUnseen; break;
    case 124: fireMissionsLeft = 8; break;
    case 140:
    case 141: player_TryUseItem(); break;
    case 152:
      if (person) person->pitch = 0;
      break;
    case 154:
      // The row of this command lacks kCmdNotDead, which is what lets it through for a dead
      // player, and that is one of the two cases where it acts.
      if (PersonDead() || game_MissionOver) com_SendRespawnRequest();
      break;
    case 155:
    case 156:
      if (person) person->pitch = AddAngle(person->pitch, id == 155 ? int64_t{p1} : -int64_t{p1});
      break;
    case 157:
    case 158:
      if (person) person->heading = AddAngle(person->heading, id == 157 ? int64_t{p1} : -int64_t{p1});
      break;
    case 161:
    case 162:
    // The id itself is stored as the request, so whatever reads postureRequest has to compare with
    // 161, 162 and 164.
    case 164: p.postureRequest = id; break;
    case 190: player_ReloadCommand(); break;
    case 191: player_NextWeapon(reverse ? -1 : 1); break;
    case 192: player_AdjustZoom(1); break;
    case 193: player_AdjustZoom(-1); break;
    case 360: player_StepMapZoom(1); break;
    case 361: player_StepMapZoom(-1); break;
    case 362:
      // Commands 362 and 363 share one map. Asking for the kind not selected switches to it and
      // makes sure that the map is shown; asking for the selected kind shows or hides it.
      if (p.mapElevation) {
        p.mapElevation = 0;
        p.mapShown = 1;
      } else {
        Toggle(&p.mapShown);
      }
      break;
    case 363:
      if (p.mapElevation) {
        Toggle(&p.mapShown);
      } else {
        p.mapElevation = 1;
        p.mapShown = 1;
      }
      break;
    case 380: Toggle(&st.debugMode); break;
    case 400:
    case 401:
    case 402:
    case 403: camera_Set(person, id - 400); break;
    default: break;
  }
  // Ids 180 to 189 map straight to slots 0 to 9, so these rows must stay consecutive.
  if (id >= 180 && id <= 189) player_SelectWeapon(id - 180);
  // Debug mode turns the camera keys off; the d_ rows 381 to 388 are bound to the same keys.
  if (id >= 410 && id <= 415 && !st.debugMode) {
    CameraState& c = camera_State;
    switch (id) {
      // One run turns the camera by 1/128 of a full turn, about 2.8 degrees, and the unsigned
      // heading wraps by itself.
      case 410: c.orbitHeading -= 0x2000000u; break;
      case 411: c.orbitHeading += 0x2000000u; break;
      case 412:
      case 413:
        // The pitch is stored unsigned but must be compared as signed: 0xd0000000 reads as minus
        // 67.5 degrees, and the upper limit is 90.
        c.orbitPitch = static_cast<uint32_t>(AddPitch(static_cast<int32_t>(c.orbitPitch),
                                                      id == 412 ? -0x2000000 : 0x2000000,
                                                      static_cast<int32_t>(0xd0000000u), 0x40000000));
        break;
      // The distance is in 16.16 fixed point: each run moves it by an eighth of a unit, between 1
      // and 500 units.
      case 414: c.distance = std::max(c.distance - 8192, 0x10000); break;
      case 415: c.distance = std::min(c.distance + 8192, 500 << 16); break;
      default: break;
    }
  }
}

}  // namespace ks2
