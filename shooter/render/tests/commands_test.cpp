// The command table and the input queue: arranging, key polling with its
// modifier rules, the queue's limit, movement, flag gating, typed lines and
// the mouse.
#include "shooter/render/commands.h"
#include "shooter/render/overlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/video/backend.h"
#include "shooter/menus/profile.h"
#include "shooter/menus/settings.h"
#include "shooter/net/client.h"
#include "shooter/net/framing.h"
#include "shooter/net/server.h"
#include "shooter/render/chat.h"
#include "shooter/render/demo.h"
#include "shooter/render/render_modules.h"
#include "shooter/render/view.h"
#include "shooter/system/display.h"
#include "shooter/system/input.h"
#include "shooter/system/sysmgr.h"
#include "shooter/world/game.h"
#include "shooter/world/world_modules.h"
#include "shooter/world/weapons.h"
#include "shooter/world/world.h"
#include "tools/lib/demo_ks2_shell.h"

namespace ks2 {
namespace {

// The table as the program carries it, taken before any check runs: a whole
// program run before these checks leaves its operative's keys in the table.
class CarriedCommandTable : public ::testing::Environment {
 public:
  // GoogleTest runs an environment's SetUp before any fixture's, so rows is filled before
  // CommandsTest::SetUp first writes to CommandTable.
  void SetUp() override { std::copy(std::begin(CommandTable), std::end(CommandTable), rows.begin()); }
  static inline std::array<CommandRow, kCommandRows> rows{};
};
// Registration happens while globals are initialised, ahead of the test run. GoogleTest takes
// ownership of the object, so nothing here may delete it; the variable exists just to make the
// call happen and is otherwise unread.
[[maybe_unused]] ::testing::Environment* const g_carried =
    ::testing::AddGlobalTestEnvironment(new CarriedCommandTable);

// The code under test works on program-wide globals, so the fixture puts them back before each
// test. A test may edit rows of CommandTable in place, because the next SetUp copies the carried
// table over them.
class CommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::UseBackend(plat::BackendKind::Headless);
    // The copy must come before arranging: the tests index CommandTable directly by command id,
    // which holds only once CommandTable_Arrange has put each row at its id.
    std::copy(CarriedCommandTable::rows.begin(), CarriedCommandTable::rows.end(), CommandTable);
    CommandTable_Arrange();
    kbd_Init();
    mouse_ResetState();
    game_Setup = GameSetup{};
    // Typed lines are stamped with this step; TypedLinesAsOneTable expects 100 in its queue
    // entries for that reason.
    game_StepCount = 100;
    game_MissionOver = 0;
    game_MapScreen = 0;
    game_MissionResult = 0;
    com_State = ClientState{};
    game_Options = GameOptions{};
    player_Local = LocalPlayer{};
    person_ = DCB{};
    input_ClearDebug();
    input_InitMission();
    SysMgr.focused = 1;  // a window without the focus reads no mouse look
  }
  void TearDown() override {
    SysMgr.focused = 0;
    // player_Local may still point at person_, which dies with this fixture object, or at a DCB
    // that was on a test's stack. Clearing it keeps such pointers from reaching the next test.
    player_Local = LocalPlayer{};
    mouse_SetHandler(nullptr);
    input_Reset();
  }

  // The player with the marksman rifle (weapon 11, a scope) in hand, its
  // sight raised or not.
  void Scope(int32_t raised) {
    // The weapon is written both on the person and in kit slot 3, with that slot made current, so
    // the two agree. Scope(0) lowers the sight but leaves the rifle in hand.
    person_.itemIndex = 1;
    person_.weapon = 11;
    player_Local.kit[3] = 11;
    player_Local.currentSlot = 3;
    player_Local.person = &person_;
    player_Local.sightRaised = raised;
  }

  // The queue's entries, emptied.
  static std::vector<InputCommand> TakeQueue() {
    // Entries come out in the order they were pushed, and the queue is empty afterwards. Some
    // tests call this just to throw away commands they don't care about.
    std::vector<InputCommand> out;
    InputCommand c;
    while (input_PopCommand(&c)) out.push_back(c);
    return out;
  }
  // A press here changes the keyboard state and queues nothing by itself; commands appear when
  // input_PollKeys or input_PollHeldKeys is called afterwards.
  static void Press(int vk) { kbd_OnKeyDown(static_cast<uint64_t>(vk), 0); }
  static void Release(int vk) { kbd_OnKeyUp(static_cast<uint64_t>(vk), 0); }

  DCB person_{};
};

TEST_F(CommandsTest, ArrangingPutsEveryCommandAtTheRowOfItsIdWithItsFlagsAndKeys) {
  int commands = 0;
  for (int i = 0; i < kCommandRows; ++i) {
    const CommandRow& row = CommandTable[i];
    // Unused rows carry id 0 with an empty name and no key. Row 0 is exempt from this branch,
    // passes the id check below with id 0 and is counted, so the 160 is row 0 plus 159 rows with
    // ids of their own.
    if (row.id == 0 && i != 0) {
      EXPECT_EQ(row.name[0], '\0') << i;
      EXPECT_EQ(row.key, 0) << i;
      continue;
    }
    EXPECT_EQ(row.id, i);
    ++commands;
  }
  EXPECT_EQ(commands, 160);
  // Arranging again changes nothing.
  CommandTable_Arrange();
  for (int i = 1; i < kCommandRows; ++i) {
    if (CommandTable[i].id) {
      EXPECT_EQ(CommandTable[i].id, i);
    }
  }

  // The flags by row.
  struct FlagGroup {
    int16_t flags;
    std::vector<int> ids;
  };
  // Both ends are included: range(53, 56) gives 53, 54, 55 and 56.
  auto range = [](int a, int b) {
    std::vector<int> v;
    for (int i = a; i <= b; ++i) v.push_back(i);
    return v;
  };
  auto join = [](std::vector<std::vector<int>> parts) {
    std::vector<int> v;
    for (auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
  };
  // The flags are compared as whole values, so a row with two bits belongs to the combined group
  // and not to both single ones: row 151 has 0x1 and 0x4 and is listed under 0x5.
  const FlagGroup groups[] = {
      {0x1, join({{6, 35, 43}, range(53, 56), {152}, range(180, 190), {192, 193}, range(400, 402)})},
      {0x4, {109, 159, 160, 360, 361}},
      {0x5, join({{151}, range(410, 413)})},
      {0x10, range(120, 124)},
      {0x11, {403}},
      {0x15, {414, 415}},
      {0x40, join({range(200, 209), {380}})},
      {0x80, range(210, 219)},
      {0x200, {8, 31, 32, 42}},
      {0x201, {191}},
      {0x401, {140, 141, 161, 162, 164}},
      {0x405, join({range(142, 150), {153}, range(155, 158)})},
  };
  int flagged = 0;
  for (const FlagGroup& g : groups)
    for (int id : g.ids) {
      EXPECT_EQ(CommandTable[id].flags, g.flags) << id;
      ++flagged;
    }
  // The loop above proves that the listed rows have their flags; comparing the counts proves the
  // reverse, that no unlisted row has any. A new flagged row must therefore be added to the
  // groups. The keys below are checked both ways in the same manner.
  int withFlags = 0;
  for (const CommandRow& row : CommandTable) withFlags += row.flags != 0;
  EXPECT_EQ(withFlags, flagged);

  // The default keys.
  const std::pair<int, int> keys[] = {
      {1, 192},   {2, 73},    {6, 83},    {7, 145},   {8, 86},    {9, 112},   {12, 36},   {14, 114},
      {17, 115},  {21, 27},   {29, 119},  {30, 122},  {31, 9},    {32, 87},   {33, 68},   {34, 19},
      {35, 66},   {36, 72},   {38, 67},   {39, 82},   {40, 70},   {41, 71},   {42, 81},   {43, 65},
      {51, 78},   {52, 123},  {100, 89},  {101, 84},  {102, 75},  {109, 13},  {110, 111}, {111, 106},
      {112, 109}, {113, 107}, {114, 99},  {115, 97},  {116, 96},  {117, 110}, {118, 220}, {140, 17},
      {141, 17},  {142, 40},  {143, 38},  {144, 32},  {145, 190}, {146, 80},  {147, 37},  {148, 39},
      {149, 76},  {150, 186}, {159, 16},  {160, 18},  {161, 35},  {162, 34},  {164, 46},  {190, 77},
      {191, 8},   {192, 88},  {193, 90},  {360, 187}, {361, 189}, {362, 120}, {363, 121}, {380, 123},
      {381, 98},  {382, 104}, {383, 99},  {384, 105}, {385, 100}, {386, 102}, {387, 103}, {388, 97},
      {400, 113}, {401, 116}, {402, 117}, {403, 118}, {410, 100}, {411, 102}, {412, 104}, {413, 98},
      {414, 103}, {415, 105}};
  int keyed = 0;
  for (auto [id, key] : keys) {
    EXPECT_EQ(CommandTable[id].key, key) << id;
    ++keyed;
  }
  // Each digit key is shared by three rows: key 48 belongs to 180, 200 and 210. Their flags decide
  // which one a press runs, as the key polling test shows for 180 and 200.
  for (int i = 0; i < 10; ++i)
    for (int base : {180, 200, 210}) {
      EXPECT_EQ(CommandTable[base + i].key, 48 + i);
      ++keyed;
    }
  int withKeys = 0;
  for (const CommandRow& row : CommandTable) withKeys += row.key != 0;
  EXPECT_EQ(withKeys, keyed);
  // The masks are bits: 1 is the left button, 2 the right and 16 the middle, matching the commands
  // that MouseButtonsAndTheWheel gets from those presses.
  EXPECT_EQ(CommandTable[6].mouseMask, 2);
  EXPECT_EQ(CommandTable[140].mouseMask, 1);
  EXPECT_EQ(CommandTable[140].joyMask, 1);
  EXPECT_EQ(CommandTable[162].mouseMask, 16);

  // Letter case doesn't matter: the typed line test reaches the same row 18 with "gamma". An empty
  // name has to fail, although unused rows have empty names that it would equal.
  EXPECT_EQ(CommandTable_Find("GAMMA"), 18);
  EXPECT_EQ(CommandTable_Find("walkacrosstheriver"), 121);
  EXPECT_EQ(CommandTable_Find("nosuch"), -1);
  EXPECT_EQ(CommandTable_Find(""), -1);
}

TEST_F(CommandsTest, KeyPollingFollowsTheModifierRulesAsOneTable) {
  // A Ctrl-only row for the 0x100 rule (none of the program's rows has it).
  CommandRow& spare = CommandTable[382];
  const CommandRow saved = spare;
  spare.flags = kCmdCtrl;
  struct Case {
    int key;
    bool shift, ctrl;
    // Kept in 64 bits so that a command with the reverse bit, such as 31 | 0x80000000, stays
    // positive and can't be mistaken for the -1 that means none. The comparison below goes through
    // uint32_t, because the same value is negative in the queue's signed field.
    int64_t expected;  // the pushed command, -1 none
  } const cases[] = {
      {9, false, false, 31},                    // tab
      {9, true, false, 31 | 0x80000000LL},      // Shift+Tab cycles backwards
      {9, false, true, 31},                     // 0x200 also with Ctrl
      {68, true, false, -1},                    // Shift+Drop: no 0x200 or 0x40
      {68, false, true, -1},
      {68, false, false, 33},
      {48, false, false, 180},                  // the first row in table order
      {48, true, false, 200 | 0x80000000LL},    // 0x40 needs Shift
      {48, false, true, -1},
      {123, false, false, 52},                  // VCam before debug_hud
      {123, true, false, 380 | 0x80000000LL},
      {104, false, false, -1},                  // d_up wants Ctrl now
      {104, false, true, 382},
      {38, false, false, -1},                   // held rows never come from presses
      {8, true, false, 191 | 0x80000000LL},
  };
  for (const Case& c : cases) {
    // Forgets the keys of the case before; a Shift still down from it would change which row the
    // next key selects.
    kbd_Init();
    if (c.shift) Press(16);
    if (c.ctrl) Press(17);
    // The modifiers get a poll of their own, since Ctrl is also the key of row 140 and would queue
    // a command. They stay down for the second poll but aren't reported again, so what is queued
    // then comes from the tested key alone.
    input_PollKeys(7);
    TakeQueue();  // the modifier keys' own commands
    Press(c.key);
    input_PollKeys(7);
    const std::vector<InputCommand> q = TakeQueue();
    if (c.expected < 0) {
      EXPECT_TRUE(q.empty()) << c.key << " " << c.shift << c.ctrl;
    } else {
      ASSERT_EQ(q.size(), 1u) << c.key << " " << c.shift << c.ctrl;
      EXPECT_EQ(static_cast<uint32_t>(q[0].command), static_cast<uint32_t>(c.expected)) << c.key;
      EXPECT_EQ(q[0].step, 7);
    }
  }
  spare = saved;

  // Ctrl itself runs attack_1 though Ctrl is held with it; Shift (a held
  // row's key) runs nothing.
  kbd_Init();
  Press(17);
  Press(16);
  input_PollKeys(3);
  std::vector<InputCommand> q = TakeQueue();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].command, 140);
}

TEST_F(CommandsTest, HeldRowsArePolledFromTheKeyStateWithTheAltRule) {
  CommandRow& camera = CommandTable[410];
  const CommandRow saved = camera;
  // The bit is added and not assigned: row 410 has flags 0x5, and without its 0x4 it would no
  // longer be a held row.
  camera.flags |= kCmdAlt;
  kbd_Init();
  Press(38);   // move_forward
  Press(100);  // CameraLeft, now with the Alt rule
  input_PollHeldKeys(4);
  std::vector<InputCommand> q = TakeQueue();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].command, 143);
  Press(18);  // Alt, itself the key of the held Slide row
  input_PollHeldKeys(4);
  q = TakeQueue();
  std::vector<int32_t> ids;
  for (const InputCommand& c : q) ids.push_back(c.command);
  // The order is that of the table, not of the presses: key 100 went down before Alt, yet 160
  // comes ahead of 410. Command 143 is queued again without a new press, because held rows follow
  // the state of the key.
  EXPECT_EQ(ids, (std::vector<int32_t>{143, 160, 410}));
  Release(38);
  Release(100);
  Release(18);
  input_PollHeldKeys(4);
  EXPECT_TRUE(TakeQueue().empty());
  camera = saved;
}

TEST_F(CommandsTest, TheThirtyThirdCommandOfAStepIsLost) {
  // The push returns the number of entries now in the queue. On a full queue it returns 32
  // unchanged and drops the new command, so the oldest entries survive: the last one kept is 180 +
  // 31 % 10 = 181, not 3.
  for (int i = 0; i < 32; ++i) EXPECT_EQ(input_PushCommand(180 + i % 10, 5), i + 1);
  EXPECT_EQ(input_PushCommand(3, 5), 32);
  EXPECT_EQ(input_CountDue(5), 32);
  // Entries stamped for step 5 aren't due at step 4.
  EXPECT_EQ(input_CountDue(4), 0);
  const std::vector<InputCommand> q = TakeQueue();
  ASSERT_EQ(q.size(), 32u);
  EXPECT_EQ(q.back().command, 181);
}

TEST_F(CommandsTest, MovementAsOneTable) {
  player_Local.person = &person_;
  struct Case {
    std::vector<int> commands;
    int crouched, prone;
    // The low three bits are the direction in eighths of a turn, counted from forward towards the
    // left: 2 is left, 4 back, 6 right. The next two bits are the pace, 2 normally and 1 when
    // walking. Forward with left is 1 | 2 << 3 = 17. Without a direction the pace stays 0 as well,
    // so the walk key alone gives 0.
    int32_t action;
  } const cases[] = {
      {{143}, 0, 0, 0 | 2 << 3},
      {{143, 142}, 0, 0, 0},                 // opposite keys cancel
      {{147, 148}, 0, 0, 0},
      {{143, 142, 147}, 0, 0, 2 | 2 << 3},   // three keys give the unopposed one
      {{143, 142, 147, 148}, 0, 0, 0},
      {{143, 147}, 0, 0, 1 | 2 << 3},
      {{142, 147}, 0, 0, 3 | 2 << 3},
      {{142}, 0, 0, 4 | 2 << 3},
      {{142, 148}, 0, 0, 5 | 2 << 3},
      {{148}, 0, 0, 6 | 2 << 3},
      {{143, 148, 159}, 0, 0, 7 | 1 << 3},   // walking
      {{159}, 0, 0, 0},
      {{}, 1, 0, 0x40},                      // crouched
      {{}, 0, 1, 0x20},                      // prone
      {{143, 144, 149}, 1, 0, 0 | 2 << 3 | 0x40 | 0x10000 | 0x1000},
      {{150, 146, 145}, 0, 0, 0x2000 | 0x4000 | 0x8000},
  };
  for (const Case& c : cases) {
    // The commands of a step are gathered first and turned into one action by input_ApplyMovement,
    // which is how opposite keys can cancel. Bits left from the case before would join this one's.
    input_State.movement = 0;
    player_Local.crouched = c.crouched;
    player_Local.prone = c.prone;
    for (int id : c.commands) input_ExecuteCommand(id, 0, 0, 0, 0);
    input_ApplyMovement();
    EXPECT_EQ(person_.action, c.action) << c.commands.size() << " " << c.crouched << c.prone;
  }
}

TEST_F(CommandsTest, FlagGatingAsOneTable) {
  struct Case {
    int id;
    bool person, dead, paused, network, missionOver, startDelay;
    bool runs;
  } const cases[] = {
      {6, false, false, false, false, false, false, true},
      {6, true, true, false, false, false, false, false},   // dead
      {6, false, true, false, false, false, false, true},   // dead only with a person
      {6, true, false, true, false, false, false, false},   // paused
      {6, true, false, false, true, true, false, false},    // a network game's end screen
      {6, true, false, false, false, true, false, true},    // a single-player end screen
      {123, true, false, false, true, false, false, false}, // 0x10: not in a network game
      {123, true, false, false, false, false, false, true},
      {140, true, false, false, true, false, true, false},  // start delay: attack ignored
      {161, true, false, false, true, false, true, false},  // and posture
      {140, true, false, false, true, false, false, true},
      {2, true, true, true, true, true, true, true},        // no flags: always
  };
  for (const Case& c : cases) {
    // Run again for every case, because the checks below look at lasting effects: a sight raised
    // or a mission result set by an earlier case would otherwise count as this one's. It also
    // empties player_Local, so the person must be attached after it.
    SetUp();
    if (c.person) player_Local.person = &person_;
    // The flag is set on person_ even when player_Local doesn't point to it, which is what the
    // case of a dead body without a person needs.
    person_.flags = c.dead ? kDcbDestroyed : 0;
    com_State.clocks.paused = c.paused;
    game_Setup.networkGame = c.network;
    game_MissionOver = c.missionOver;
    com_State.startCountdown = c.startDelay ? 50 : 0;
    // Screenshots are taken through the mission view's entry point.
    const bool ran = [&] {
      switch (c.id) {
        case 6:
          // The assault rifle has a sight to raise.
          weapons_Init();
          player_Local.kit[3] = 6;
          player_Local.currentSlot = 3;
          input_ExecuteCommand(6, 0, 0, 0, 0);
          return player_Local.sightRaised == 1;
        case 123:
          input_ExecuteCommand(123, 0, 0, 0, 0);
          return (input_DebugFlags & kDebugUnseen) != 0;
        case 140:
          // The radio's call starts its delay.
          weapons_Init();
          // SetUp leaves currentSlot at 0, so kit[0] is the item in use. The check tells run from
          // ignored because this weapon's delay differs from the 0 that SetUp put in fireDelay.
          player_Local.kit[0] = 3;
          input_ExecuteCommand(140, 0, 0, 0, 0);
          return player_Local.fireDelay == weapon_Entry(3)->fireDelay;
        case 161:
          input_ExecuteCommand(161, 0, 0, 0, 0);
          return player_Local.postureRequest == 161;
        default:
          // The row for id 2 is checked through command 3, whose effect is easy to see: it sets
          // game_MissionResult to 1.
          input_ExecuteCommand(c.id == 2 ? 3 : c.id, 0, 0, 0, 0);  // exit has no flags either
          return game_MissionResult == 1;
      }
    }();
    EXPECT_EQ(ran, c.runs) << c.id << " person " << c.person << " dead " << c.dead << " paused " << c.paused
                           << " network " << c.network << " over " << c.missionOver << " delay " << c.startDelay;
  }
  // Ids outside the table do nothing.
  input_ExecuteCommand(-1, 0, 0, 0, 0);
  // There is nothing to compare here; the calls merely have to return. The id must be checked
  // before it is used as an index, or INT32_MAX would read far beyond the table.
  input_ExecuteCommand(512, 0, 0, 0, 0);
  input_ExecuteCommand(INT32_MAX, 0, 0, 0, 0);
}

TEST_F(CommandsTest, TypedLinesAsOneTable) {
  struct Case {
    const char* text;
    bool pushed;
    // The fields are command, step and three parameters. Numbers too large for 32 bits stop at
    // INT32_MAX or INT32_MIN, reading ends at the first character that isn't a digit ("+12abc"
    // gives 12), and a word without digits or a missing parameter gives 0.
    InputCommand entry;
  } const cases[] = {
      {"gamma 40", true, {18, 100, 40, 0, 0}},
      {"GAMMA 99999999999", true, {18, 100, INT32_MAX, 0, 0}},
      {"gamma -99999999999", true, {18, 100, INT32_MIN, 0, 0}},
      {"mousescale +12abc", true, {20, 100, 12, 0, 0}},
      {"mousescale x", true, {20, 100, 0, 0, 0}},
      {"exit", true, {3, 100, 0, 0, 0}},
      {"Bront 1 2 3", true, {50, 100, 1, 2, 3}},
      {"Bront 1 2 3 4", false, {}},  // five tokens do nothing
      {"nosuch 4", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    // A typed line isn't run on the spot; it goes into the queue like a key press, so it is
    // checked there.
    input_RunTypedCommand(c.text);
    const std::vector<InputCommand> q = TakeQueue();
    if (!c.pushed) {
      EXPECT_TRUE(q.empty()) << c.text;
      continue;
    }
    ASSERT_EQ(q.size(), 1u) << c.text;
    EXPECT_EQ(q[0].command, c.entry.command) << c.text;
    EXPECT_EQ(q[0].step, c.entry.step) << c.text;
    EXPECT_EQ(q[0].p1, c.entry.p1) << c.text;
    EXPECT_EQ(q[0].p2, c.entry.p2) << c.text;
    EXPECT_EQ(q[0].p3, c.entry.p3) << c.text;
  }
  input_RunTypedCommand(nullptr);  // Escape in the prompt
  EXPECT_TRUE(TakeQueue().empty());

  // Gamma keeps to what the colour tables take.
  struct Gamma {
    int32_t value, gamma;
  } const gammas[] = {{40, 40}, {INT32_MAX, 255}, {-5, 0}, {255, 255}};
  // Each expected gamma differs from the one before (40, 255, 0, 255), so a command that stored
  // the value without rebuilding the tables would fail the comparison below.
  for (const Gamma& g : gammas) {
    input_ExecuteCommand(18, g.value, 0, 0, 0);
    EXPECT_EQ(game_Options.gamma, g.gamma);
    // The colour tables were rebuilt with it.
    uint8_t built[3][256];
    // The tables are copied first because color_BuildTables overwrites them. Building them anew
    // from the expected gamma must then give the same bytes.
    std::memcpy(built, color_Correction.tables, sizeof built);
    color_BuildTables(g.gamma, 128, 128, 128);
    EXPECT_EQ(std::memcmp(built, color_Correction.tables, sizeof built), 0) << g.value;
  }
}

TEST_F(CommandsTest, BrontWithRowsOutsideTheWeaponTableChangesNoChoice) {
  // Static, because the lambda below captures nothing and can use this array only if it has static
  // storage.
  static const WeaponDetail kRecords[3] = {{0, {}, {}, 2, {}, {}, 0}, {1, {}, {}, 3, {}, {}, 0}, {2, {}, {}, 4, {}, {}, 0}};
  com_Services = com_DefaultServices();
  com_Services.weaponDetail = [](int32_t row) -> const WeaponDetail* {
    return row >= 0 && row < 3 ? &kRecords[row] : nullptr;
  };
  // The 9s are markers that differ from the rows 0, 1 and 2 chosen later, so any byte written by a
  // refused choice shows.
  const uint8_t before[5] = {9, 9, 9, 9, 9};
  std::memcpy(com_State.loadout, before, 5);
  // Each row is wrong in its own way: 70000 is too large even for the byte it would be stored in,
  // 3 is one past the last record and INT32_MIN is negative.
  input_ExecuteCommand(50, 70000, 3, INT32_MIN, 0);
  EXPECT_EQ(std::memcmp(com_State.loadout, before, 5), 0);
  input_ExecuteCommand(50, 0, 1, 2, 0);
  const uint8_t after[5] = {0, 1, 2, 9, 9};
  EXPECT_EQ(std::memcmp(com_State.loadout, after, 5), 0);
  // SetUp doesn't restore com_Services, so the replaced function has to be taken out here or later
  // tests would go on using these three records.
  com_Services = com_DefaultServices();
}

TEST_F(CommandsTest, MouseMotionBecomesLookCommandsWithTheSensitivitiesPutRight) {
  disp_State.pictureWidth = 640;
  disp_State.pictureHeight = 480;
  struct Case {
    int32_t sensitivity, storedAs;
  } const sens[] = {{0, 128}, {-3, 128}, {512, 511}, {9999, 511}, {200, 200}};
  // The poll corrects the stored options themselves and not just its own copy: zero and negative
  // values become 128, and anything above 511 becomes 511.
  for (const Case& c : sens) {
    game_Options.mouseSensitivity = c.sensitivity;
    game_Options.scopeSensitivity = c.sensitivity;
    mouse_State.x = 320 - 3;  // the window's middle is (320, 240)
    mouse_State.y = 240 + 2;
    input_PollMouse(9);
    EXPECT_EQ(game_Options.mouseSensitivity, c.storedAs);
    EXPECT_EQ(game_Options.scopeSensitivity, c.storedAs);
    const std::vector<InputCommand> q = TakeQueue();
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0].command, 157);  // left
    // The parameter is the sensitivity times 16384 times the distance in pixels: 200 x 16384 x 3 =
    // 9830400. It has no sign, as the direction lies in the choice of command.
    EXPECT_EQ(q[0].p1, c.storedAs * (1 << 14) * 3);
    EXPECT_EQ(q[1].command, 156);  // down (not flipped)
    EXPECT_EQ(q[1].p1, c.storedAs * (1 << 14) * 2);
  }
  // Flipping affects the vertical axis alone: the same movement down now gives 155 instead of 156,
  // while movement to the right still gives 158.
  game_Options.flipMouse = 1;
  mouse_State.x = 320 + 5;
  mouse_State.y = 240 + 2;
  input_PollMouse(9);
  std::vector<InputCommand> q = TakeQueue();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0].command, 158);
  EXPECT_EQ(q[1].command, 155);

  // Steering the remote camera.
  DCB camera{};
  camera.itemIndex = 1;
  // With a camera attached, its view on and item 48 in the current slot, the same mouse movement
  // yields the camera commands 54 and 56 in place of the look commands.
  player_Local.camera = &camera;
  player_Local.cameraView = 1;
  player_Local.currentSlot = 4;
  player_Local.kit[4] = 48;
  mouse_State.x = 320 - 1;
  mouse_State.y = 240 - 1;
  input_PollMouse(9);
  q = TakeQueue();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0].command, 54);
  EXPECT_EQ(q[1].command, 56);
  input_ExecuteCommand(54, 1000, 0, 0, 0);
  // An enormous step stops at the pitch limit instead of wrapping round to the other side.
  input_ExecuteCommand(56, 0x7FFFFFFF, 0, 0, 0);
  EXPECT_EQ(player_Local.cameraHeading, 1000u);
  EXPECT_EQ(player_Local.cameraPitch, -0x20000000);

  // Held mouse rows.
  player_Local.camera = nullptr;
  mouse_State.x = 320;
  mouse_State.y = 240;
  mouse_State.buttons = 1;
  // Row 159 is a held row without a mouse button, so it borrows the left one for a single poll.
  // Row 140 has that button too but isn't a held row, and therefore adds nothing to the queue
  // here.
  CommandTable[159].mouseMask = 1;
  input_PollMouse(9);
  q = TakeQueue();
  CommandTable[159].mouseMask = 0;
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].command, 159);
  EXPECT_EQ(input_IsCommandDown(140), 1);  // the left button is attack_1's
  EXPECT_EQ(input_IsCommandDown(6), 0);

  // Nothing in the command map mode.
  game_MapScreen = 1;
  // This is 320 pixels left of the middle and would give a large look command in the normal view.
  mouse_State.x = 0;
  input_PollMouse(9);
  EXPECT_TRUE(TakeQueue().empty());
}

TEST_F(CommandsTest, ScopedMouseFactorFollowsItsFormula) {
  disp_State.pictureWidth = 640;
  disp_State.pictureHeight = 480;
  Scope(1);
  ASSERT_EQ(player_IsScoped(), 1);
  game_Options.mouseSensitivity = 100;
  game_Options.scopeSensitivity = 200;
  struct Case {
    int dx, dy;
  } const cases[] = {{40, 0}, {-7, 0}, {3, 30}, {320, -240}};
  for (const Case& c : cases) {
    mouse_State.x = 320 + c.dx;
    mouse_State.y = 240 + c.dy;
    input_PollMouse(2);
    const std::vector<InputCommand> q = TakeQueue();
    // The larger of the two distances sets the factor for both axes. For (3, 30) m is 30, so fx is
    // 7200 + 262144 = 269344 and the horizontal parameter is 269344 x 3 = 808032, although x
    // itself moved just 3 pixels.
    const double m = std::max(std::abs(c.dx), std::abs(c.dy));
    // f = (m / h)^2 with the half width (x) or half height (y); the factor
    // f x t x 128 x 32 + 4.0 in 16.16.
    const double fx = (m / 320) * (m / 320) * 200 * 128 * 32 + 4.0 * 65536;
    const double fy = (m / 240) * (m / 240) * 200 * 128 * 32 + 4.0 * 65536;
    // n counts the commands expected so far, horizontal before vertical. An axis that didn't move
    // queues nothing, and the check after both catches any extra entry.
    size_t n = 0;
    if (c.dx) {
      ASSERT_GT(q.size(), n);
      EXPECT_EQ(q[n].command, c.dx < 0 ? 157 : 158);
      EXPECT_EQ(q[n++].p1, static_cast<int32_t>(std::fabs(fx * c.dx))) << c.dx;
    }
    if (c.dy) {
      ASSERT_GT(q.size(), n);
      EXPECT_EQ(q[n].command, -c.dy < 0 ? 156 : 155);
      EXPECT_EQ(q[n++].p1, static_cast<int32_t>(std::fabs(fy * c.dy))) << c.dy;
    }
    EXPECT_EQ(q.size(), n);
  }
  // The first case worked out as a plain number: 40/320 squared times 819200 is 12800, plus 262144
  // is 274944, times 40 is 10997760. It guards the test's own formula against a slip.
  EXPECT_EQ(static_cast<int32_t>(std::fabs(((40.0 / 320) * (40.0 / 320) * 200 * 4096 + 262144) * 40)), 10997760);
  Scope(0);
}

TEST_F(CommandsTest, MouseButtonsAndTheWheel) {
  // Four events give three commands, since letting go of a button queues nothing. The handler
  // queues them directly, with no poll in between.
  input_MouseEvent(kMouseLeftDown, 0);
  input_MouseEvent(kMouseRightDown, 0);
  input_MouseEvent(kMouseMiddleDown, 0);
  input_MouseEvent(kMouseLeftUp, 0);
  std::vector<InputCommand> q = TakeQueue();
  ASSERT_EQ(q.size(), 3u);
  EXPECT_EQ(q[0].command, 140);
  EXPECT_EQ(q[0].step, 0);  // due at once
  EXPECT_EQ(q[1].command, 6);
  EXPECT_EQ(q[2].command, 162);

  // Setting 0 depends on the scope: the wheel gives 191 without it and 192 or 193 with it. Setting
  // 1 gives 191 even when scoped, and setting 2 gives 192 or 193 even when not.
  struct Wheel {
    int32_t setting, scoped;
    int32_t event;
    uint32_t expected;
  } const wheels[] = {
      {0, 0, kMouseWheelUp, 191 | kCommandReverse}, {0, 0, kMouseWheelDown, 191},
      {0, 1, kMouseWheelUp, 192},                   {0, 1, kMouseWheelDown, 193},
      {1, 1, kMouseWheelUp, 191 | kCommandReverse}, {1, 0, kMouseWheelDown, 191},
      {2, 0, kMouseWheelUp, 192},                   {2, 0, kMouseWheelDown, 193},
  };
  for (const Wheel& w : wheels) {
    game_Options.wheel = w.setting;
    Scope(w.scoped);
    input_MouseEvent(w.event, 0);
    q = TakeQueue();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(static_cast<uint32_t>(q[0].command), w.expected) << w.setting << " " << w.scoped << " " << w.event;
  }
  Scope(0);

  // In the command map mode a left press goes to the overlay windows.
  game_MapScreen = 1;
  // SetUp doesn't touch ovl_State, so the click is cleared by hand before the check and again
  // after it.
  ovl_State.click = 0;
  input_MouseEvent(kMouseRightDown, 0);
  EXPECT_EQ(ovl_State.click, 0);
  input_MouseEvent(kMouseLeftDown, 0);
  EXPECT_TRUE(TakeQueue().empty());
  EXPECT_EQ(ovl_State.click, kOverlayLeftClick);
  ovl_State.click = 0;
}

TEST_F(CommandsTest, DueCommandsRunInOrderWithTheirReverseBit) {
  player_Local.person = &person_;
  // Command 32 steps the navigation list back, then forth.
  ItemDef marker{};
  DCB stops[2]{};
  for (DCB& stop : stops) stop.itemDef = &marker, nav_Add(&stop, nullptr);
  player_Local.nav.current = &stops[1];
  // The reverse bit is the top one, so the value is put together unsigned and then cast to the
  // queue's signed type.
  input_PushCommand(static_cast<int32_t>(32u | kCommandReverse), 10);
  input_PushCommand(143, 10);
  input_PushCommand(32, 11);
  game_MapScreen = 1;  // no mouse sampling here
  // Two entries are due at step 10 and run in the order pushed; the one stamped 11 stays in the
  // queue. The first steps the list back from stops[1] to stops[0], and the last brings it forward
  // again at step 11.
  input_RunDueCommands(10);
  EXPECT_EQ(player_Local.nav.current, &stops[0]);
  EXPECT_EQ(person_.action, 2 << 3);
  EXPECT_EQ(input_Queue.count, 1);
  input_RunDueCommands(11);
  EXPECT_EQ(player_Local.nav.current, &stops[1]);
  EXPECT_EQ(person_.action, 0);  // the movement bits last one step
}

TEST_F(CommandsTest, ViewAndCameraCommandsKeepTheirLimits) {
  // The zoom is in 16.16, so this is 1.0. One step takes it to nine tenths, 58982.4 with the
  // fraction dropped. The limits below are 0x4000, which is 0.25, and 235929, which is 3.6 cut the
  // same way.
  player_Local.mapZoom = 0x10000;
  input_ExecuteCommand(360, 0, 0, 0, 0);
  EXPECT_EQ(player_Local.mapZoom, 58982);  // the zoom keys step the radar's and the map's zoom
  for (int i = 0; i < 40; ++i) input_ExecuteCommand(360, 0, 0, 0, 0);
  EXPECT_EQ(player_Local.mapZoom, 0x4000);
  for (int i = 0; i < 40; ++i) input_ExecuteCommand(361, 0, 0, 0, 0);
  EXPECT_EQ(player_Local.mapZoom, 235929);
  // SetUp doesn't reset camera_State, so the test sets its own starting point. The distance is 3.0
  // in 16.16 and may not fall below 1.0.
  camera_State.distance = 3 << 16;
  camera_State.orbitPitch = 0;
  for (int i = 0; i < 100; ++i) input_ExecuteCommand(414, 0, 0, 0, 0);
  EXPECT_EQ(camera_State.distance, 0x10000);
  for (int i = 0; i < 100; ++i) input_ExecuteCommand(412, 0, 0, 0, 0);
  // The pitch is an unsigned angle that passes through zero: 0xd0000000 stands for -0x30000000.
  // The allowed range runs from there up through 0 to 0x40000000, so a plain unsigned comparison
  // of the two ends would get the order wrong.
  EXPECT_EQ(camera_State.orbitPitch, 0xd0000000u);
  for (int i = 0; i < 100; ++i) input_ExecuteCommand(413, 0, 0, 0, 0);
  EXPECT_EQ(camera_State.orbitPitch, 0x40000000u);
  input_ExecuteCommand(380, 0, 0, 0, 0);  // the debug mode stops them
  input_ExecuteCommand(412, 0, 0, 0, 0);
  EXPECT_EQ(camera_State.orbitPitch, 0x40000000u);
}

TEST_F(CommandsTest, EscapeClosesTheFirstOpenThingElseAsksToQuit) {
  // Both are opened at once to show the order: one Escape closes one thing, the pause before the
  // old messages. With nothing left open it brings up the question about quitting, and the next
  // Escape takes that away.
  com_State.clocks.paused = 1;
  input_State.oldMessages = 1;
  input_ExecuteCommand(21, 0, 0, 0, 0);
  EXPECT_EQ(com_State.clocks.paused, 0);
  EXPECT_EQ(input_State.oldMessages, 1);
  input_ExecuteCommand(21, 0, 0, 0, 0);
  EXPECT_EQ(input_State.oldMessages, 0);
  EXPECT_EQ(chat_Questions.quitOpen, 0);
  input_ExecuteCommand(21, 0, 0, 0, 0);
  EXPECT_EQ(chat_Questions.quitOpen, 1);
  input_ExecuteCommand(21, 0, 0, 0, 0);
  EXPECT_EQ(chat_Questions.quitOpen, 0);
}

TEST_F(CommandsTest, DeepWaterTogglesTheDebugBitThatHidesThePlayer) {
  input_ExecuteCommand(123, 0, 0, 0, 0);
  EXPECT_EQ(input_DebugFlags, kDebugUnseen);
  input_ExecuteCommand(123, 0, 0, 0, 0);
  EXPECT_EQ(input_DebugFlags, 0u);
  input_ExecuteCommand(123, 0, 0, 0, 0);
  // SetUp makes the same call, which keeps a debug bit switched on in one test from gating or
  // changing another.
  input_ClearDebug();
  EXPECT_EQ(input_DebugFlags, 0u);
}

TEST_F(CommandsTest, TheDefaultBindingFileFeedsTheTablesCommands) {
  const std::vector<uint8_t> file = demo::Ks2DefaultBindingFile();
  // That is 58 bindings of three 4-byte words, so binding 57, read below, is the last.
  ASSERT_EQ(file.size(), 696u);
  auto field = [&](int binding, int word) {
    const size_t at = static_cast<size_t>(binding * 12 + word * 4);
    // The bytes are little-endian. The top one is widened to uint32_t first, because shifting a
    // value of 128 or more by 24 would overflow a signed int.
    return static_cast<int32_t>(file[at] | file[at + 1] << 8 | file[at + 2] << 16 | uint32_t{file[at + 3]} << 24);
  };
  EXPECT_EQ(field(8, 0), 17);  // attack_1: Ctrl and the left button
  EXPECT_EQ(field(8, 1), 1);
  // The second word is a button number and not a mask: the middle button is 3 here but 16 in the
  // table's mouseMask.
  EXPECT_EQ(field(4, 1), 3);   // Prone: the middle button
  EXPECT_EQ(field(57, 0), 220);
  for (const demo::Ks2Binding& b : demo::kKs2DefaultBindings) {
    if (std::string(b.command) == "PrevWaypoint") continue;  // no row: skipped when applied
    const int32_t id = CommandTable_Find(b.command);
    ASSERT_GE(id, 0) << b.command;
    // Where the table has its own default key, the file agrees with it.
    if (CommandTable[id].key) {
      EXPECT_EQ(CommandTable[id].key, b.key) << b.command;
    }
  }
}

// The operator's delay takes 0-100 flushes as they are (no clamping: a
// value outside changes nothing), and the lock flips the one flag the end
// of a network game reads.
TEST_F(CommandsTest, TheHostsDelayAndLockCommands) {
  game_Setup.networkGame = 1;
  game_Setup.isHost = 1;
  // Neither 0 nor 100, so a refused value that was clamped to either limit would show up as a
  // change.
  networkDelay = 7;
  input_ExecuteCommand(103, 101, 0, 0, 0);
  input_ExecuteCommand(103, -1, 0, 0, 0);
  EXPECT_EQ(networkDelay, 7);
  input_ExecuteCommand(103, 100, 0, 0, 0);
  EXPECT_EQ(networkDelay, 100);
  // SetUp doesn't reset networkDelay, so it is put back to 0 here for the tests that follow.
  networkDelay = 0;
  server_Options.locked = 0;
  input_ExecuteCommand(108, 0, 0, 0, 0);
  EXPECT_EQ(server_Options.locked, 1);
  input_ExecuteCommand(108, 0, 0, 0, 0);
  EXPECT_EQ(server_Options.locked, 0);
}

}  // namespace
}  // namespace ks2
