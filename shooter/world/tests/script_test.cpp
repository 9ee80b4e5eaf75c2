/*
 * Checks the mission script from its file bytes to its effect on the world. Tests describe events,
 * triggers and actions as demo records. Load writes them as a mission file, cuts out the script
 * block and hands it to script_Read. The tests then drive script_State by single updates, slices,
 * or direct calls of a trigger or action, and read back objects, AI states and mission results.
 * All of this state is global, so the fixture rebuilds it around each test. Markers must stand in
 * the world before Load, because area triggers and actions are bound to them while the block is
 * read.
 */
#include "shooter/world/script.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "shooter/render/render_modules.h"
#include "shooter/system/mem.h"
#include "shooter/world/behaviour.h"
#include "shooter/world/game.h"
#include "shooter/world/world.h"
#include "tools/lib/bms_writer.h"
#include "tools/lib/demo_ks2_missions.h"
#include "shooter/world/tests/fixed_point.h"

// A namespace of the file's own: its item tables share names with its
// neighbours' in the unity build.
namespace ks2::script_checks {
namespace {

// A mission without objects: header, paths, groups and names before the script.
constexpr size_t kScriptOffset = 520 + 128 * 136 + 64 * 32 + 32 * 20;
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// Indexes into the fixture's items_, in the same order as the ids in SetUp. Index 0 stays an empty
// type, which is what a removed object's itemIndex goes back to.
enum : int32_t { kAreaMarker = 1, kSoldier, kDecoration, kPlaceMarker, kItemCount };

// What the fakes saw during a test. SetUp replaces it whole, so counts never carry over from one
// test to the next.
struct Record {
  int runs = 0;  // calls of the counting handler with event 1
  // The object and path of each nearest-node question, in call order.
  std::vector<std::pair<DCB*, int32_t>> nearest;
} g;

// Other events are ignored, so the count rises once for each time the object is destroyed by an
// action, even if it was destroyed before.
void CountingHandler(DCB*, int32_t event) {
  if (event == kAiDamaged) ++g.runs;
}


// Fills the first two parameters only; the others keep the defaults of BmsAction.
demo::BmsAction Act(int32_t kind, int32_t subkind, int32_t p1 = 0, int32_t p2 = 0) {
  demo::BmsAction a;
  a.kind = kind;
  a.subkind = subkind;
  a.p[0] = p1;
  a.p[1] = p2;
  return a;
}

// Mission bit n as a trigger.
demo::BmsTrigger Bit(int32_t n, uint32_t flags = 0) { return {flags, 3, 0, n, 0, 0}; }

// Owns the item table that both itemdef and the placed objects point into, so objects must not be
// used after the fixture is gone.
class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A static local, so the pools are set up once for the whole process however many times SetUp
    // runs; later calls only check the stored result.
    static const bool pools = mem_Init() == 0;
    ASSERT_TRUE(pools);
    g = Record{};
    std::memset(items_, 0, sizeof items_);
    const int32_t ids[kItemCount] = {0, 6013, 5000, 3000, 6088};
    for (int i = 0; i < kItemCount; ++i) items_[i].id = ids[i];
    // Only soldiers carry this attribute, so Add gives them an AiState while markers, crates and
    // decorations keep a null ai.
    items_[kSoldier].attribBits = kAttribAiData;
    itemdef_SetTable(items_, kItemCount);
    world_Services = world_DefaultServices();
    // Answers 7 for every object and path; the path test expects that number as the follower's
    // node.
    world_Services.pathNearestNode = [](DCB* object, int32_t path) {
      g.nearest.emplace_back(object, path);
      return int32_t{7};
    };
    std::memset(world_Tables.count, 0, sizeof world_Tables.count);
    world_Reset();
    game_Setup = GameSetup{};
    game_Setup.isHost = 1;
    game_MissionBits = 0;
    game_MissionOver = 0;
  }
  // The script is released first, and the item table is taken away from itemdef before items_ goes
  // out of scope with the fixture.
  void TearDown() override {
    script_Reset();
    std::memset(world_Tables.count, 0, sizeof world_Tables.count);
    world_Reset();
    itemdef_SetTable(nullptr, 0);
    world_Services = world_DefaultServices();
  }

  // Takes the next slot of the table and raises its count; the capacity is not checked. Positions
  // are given in whole units, so 20 becomes 20 * kOne. Team, flags, z and heading are not written,
  // so tests that read them without setting them rely on the slots having been reset.
  DCB* Add(WorldTable table, int32_t item, int32_t x, int32_t y, int16_t group) {
    DCB* dcb = world_Table(table) + world_Tables.count[table]++;
    dcb->itemIndex = item;
    dcb->itemDef = &items_[item];
    dcb->x = x * kOne;
    dcb->y = y * kOne;
    dcb->group = group;
    dcb->hitPoints = 100;
    if (items_[item].attribBits & kAttribAiData) dcb->ai = ai_Alloc(dcb);
    return dcb;
  }
  // An area marker keeps its key in the speed field, which is how an area trigger's or action's
  // key finds it. It belongs to group 0, so it never counts as a group member.
  DCB* Marker(int32_t x, int32_t y, int32_t key, int32_t z = 0) {
    DCB* m = Add(kMarkers, kAreaMarker, x, y, 0);
    m->speed = key;
    m->z = z * kOne;
    return m;
  }

  static std::vector<uint8_t> Block(const demo::BmsMission& m) {
    const std::vector<uint8_t> file = demo::BuildBms(m);
    // For a mission without objects the script starts at 520 + 17408 + 2048 + 640 = 20616 bytes.
    // Objects in the mission would make this cut land in the wrong place.
    return {file.begin() + kScriptOffset, file.end()};
  }
  static void Load(const demo::BmsMission& m) {
    const std::vector<uint8_t> block = Block(m);
    // The block dies when Load returns, so the script must hold its own copies by then. A failed
    // assertion leaves only Load; the calling test carries on.
    ASSERT_EQ(script_Read(block), 1);
  }
  // One event whose only action destroys group 1, where a counting handler waits.
  void OneEvent(demo::BmsEvent e, std::vector<demo::BmsTrigger> triggers = {}) {
    // Each run of the event's action destroys this object again and so adds one to g.runs. The
    // group must be 1 to match the action's first parameter.
    DCB* counter = Add(kDecorations, kDecoration, 0, 0, 1);
    counter->aiHandler = CountingHandler;
    demo::BmsMission m;
    e.triggerCount = static_cast<int8_t>(triggers.size());
    e.firstAction = 0;
    e.actionCount = 1;
    m.events = {e};
    m.triggers = std::move(triggers);
    m.actions = {Act(2, 0, 1)};
    Load(m);
  }

  ItemDef items_[kItemCount];
};

// Which updates of one event run its actions, with its condition (mission
// bit 0) given per update.
TEST_F(ScriptTest, EventTimelineOverUpdates) {
  struct Case {
    const char* what;
    uint32_t flags;
    int16_t repeatDelay, actionDelay;
    bool withTrigger;
    int falseAt;  // the update at which the condition fails, -1 never
    // Update numbers, from 0, at which the actions run. With both delays the cycles start at 0, 17
    // and 34, and each acts 8 updates later, at 8, 25 and 42, so the repeat delay counts from the
    // start of a cycle and not from its action. In the failed re-test the condition is false at 8,
    // just when the action was due; the wait begins anew at 9 and ends at 17.
    std::vector<int> runs;
  } cases[] = {
      {"no triggers, fires once", 0, 0, 0, false, -1, {0}},
      {"repeatable without a delay fires every update", 1, 0, 0, true, -1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"repeat delay 2000 re-arms at the 16th update", 1, 2000, 0, true, -1, {0, 17, 34}},
      {"action delay 1000 acts at the 8th update", 0, 0, 1000, true, -1, {8}},
      {"a failed re-test disarms", 0, 0, 1000, true, 8, {17}},
      {"both delays side by side", 1, 2000, 1000, true, -1, {8, 25, 42}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The fixture is already set up when the body starts, so each case tears down first. The last
    // case is left standing for the test's own TearDown.
    TearDown();
    SetUp();
    demo::BmsEvent e = demo::ScriptEvent(c.flags, 0, 0, 0, 1);
    e.repeatDelay = c.repeatDelay;
    e.actionDelay = c.actionDelay;
    OneEvent(e, c.withTrigger ? std::vector<demo::BmsTrigger>{Bit(0)} : std::vector<demo::BmsTrigger>{});
    std::vector<int> runs;
    // 44 updates are enough for the latest expected run, at 42.
    for (int update = 0; update < 44; ++update) {
      mission_SetBit(0, update != c.falseAt);
      const int before = g.runs;
      // Updates the event directly instead of through the slice, so one pass of the loop is
      // exactly one update.
      event_Update(&script_State.events[0]);
      if (g.runs != before) runs.push_back(update);
      // Only the case that fires on every update lists more than five runs, and its list ends at
      // 9. Stopping here, after update 9 has been recorded, keeps the two lists the same length.
      if (update >= 9 && c.runs.size() > 5) break;
    }
    EXPECT_EQ(runs, c.runs);
  }
}

// The slice updates every eighth event from a start that moves on by one; the
// start and end events are left to their own runs.
TEST_F(ScriptTest, SlicesVisitEveryEighthEventAndSkipStartAndEndEvents) {
  demo::BmsMission m;
  for (int i = 0; i < 12; ++i)
    m.events.push_back(demo::ScriptEvent(i == 8 ? 0x2 : i == 9 ? 0x4 : 0, 0, 0, 0, 0));
  Load(m);
  auto fired = [] {
    std::string f;
    for (int i = 0; i < script_State.eventCount; ++i) f += script_State.events[i].fired ? '1' : '0';
    return f;
  };
  // None of the events has triggers, so a visited event fires at once. The first slice starts at 0
  // and would reach 0 and 8, but 8 is the start event. The second reaches 1 and passes over 9, the
  // end event. The next six cover 2 to 7, with 10 and 11 reached along with 2 and 3.
  event_UpdateSlice();
  EXPECT_EQ(fired(), "100000000000");
  event_UpdateSlice();
  EXPECT_EQ(fired(), "110000000000");
  for (int i = 0; i < 6; ++i) event_UpdateSlice();
  EXPECT_EQ(fired(), "111111110011");
  event_RunStartEvents();
  EXPECT_EQ(fired(), "111111111011");
  event_RunEndEvents();
  EXPECT_EQ(fired(), "111111111111");
}

// A trigger's flags say how it counts and how it joins the one after it: 0x1 negates it, 0x2 joins
// by OR, 0x4 by XOR, and no join flag means AND. In the first case A is 1 and B and C are 0: left
// to right gives (1 OR 0) AND 0 = 0, while binding AND first would give 1. Bit 33 reads bit 33 &
// 31 = 1.
TEST_F(ScriptTest, TriggersJoinStrictlyLeftToRight) {
  struct Case {
    const char* what;
    std::vector<demo::BmsTrigger> triggers;
    uint32_t bits;
    int want;
  } cases[] = {
      {"A OR B AND C is (A OR B) AND C", {Bit(0, 0x2), Bit(1), Bit(2)}, 0b001, 0},
      {"A OR B AND C, C true", {Bit(0, 0x2), Bit(1), Bit(2)}, 0b101, 1},
      {"negated A", {Bit(0, 0x1)}, 0b000, 1},
      {"negated A, A set", {Bit(0, 0x1)}, 0b001, 0},
      {"A XOR B, both", {Bit(0, 0x4), Bit(1)}, 0b011, 0},
      {"A XOR B, one", {Bit(0, 0x4), Bit(1)}, 0b010, 1},
      {"A AND NOT B", {Bit(0), Bit(1, 0x1)}, 0b001, 1},
      {"bit numbers are taken & 31", {Bit(33)}, 0b010, 1},
      {"no triggers", {}, 0, 1},
  };
  for (const Case& c : cases) {
    script_Reset();
    demo::BmsMission m;
    m.events = {demo::ScriptEvent(0, 0, static_cast<int8_t>(c.triggers.size()), 0, 0)};
    m.triggers = c.triggers;
    Load(m);
    game_MissionBits = c.bits;
    EXPECT_EQ(event_TestTriggers(&script_State.events[0]), c.want) << c.what;
  }
}

// Loading replaces the key in p2 by the table indexes of the first and last markers that carry it.
// Key 5 is on markers 0, 2 and 3, so 0 and 3 are stored and marker 2, the only one with a height,
// has no say. Key 9 has a single marker, which spans no area, so that trigger becomes kind 0 and
// tests false.
TEST_F(ScriptTest, AreaTriggersBindToTheirKeyedMarkers) {
  Marker(10, 10, 5);
  Marker(0, 0, 6);  // another key
  Marker(20, 30, 5, 4);
  Marker(40, 40, 5);
  Marker(50, 50, 9);  // the only one of its key
  demo::BmsMission m;
  m.events = {demo::ScriptEvent(0, 0, 2, 0, 0)};
  m.triggers = {{0, 1, 10, 3, 5, 0}, {0, 1, 10, 3, 9, 0}};
  Load(m);
  const MissionTrigger& three = script_State.triggers[0];
  EXPECT_EQ(three.kind, 1);
  EXPECT_EQ(three.p2, 0);  // the first
  EXPECT_EQ(three.p3, 3);  // and the last found after it
  EXPECT_EQ(three.flags & kTriggerHeight, 0u);  // the two chosen stand at 0
  const MissionTrigger& one = script_State.triggers[1];
  EXPECT_EQ(one.kind, 0);
  EXPECT_EQ(one.subkind, 0);
  EXPECT_EQ(trigger_Test(&one), 0);
}

TEST_F(ScriptTest, AreaTestIncludesItsBoundsAndHeights) {
  Marker(10, 10, 5);
  Marker(20, 30, 5, 4);  // with a height: the z range is 0..4
  Marker(-5, -5, 6);
  Marker(5, 5, 6);
  demo::BmsMission m;
  m.events = {demo::ScriptEvent(0, 0, 1, 0, 0), demo::ScriptEvent(0, 1, 1, 0, 0)};
  m.triggers = {{0, 1, 10, 3, 5, 0}, {0, 1, 10, 3, 6, 0}};
  Load(m);
  const MissionTrigger& high = script_State.triggers[0];
  const MissionTrigger& flat = script_State.triggers[1];
  EXPECT_EQ(high.flags & kTriggerHeight, kTriggerHeight);
  EXPECT_EQ(flat.flags & kTriggerHeight, 0u);
  // Added after Load: the trigger is bound to the markers, but the objects of its group are looked
  // up at each test.
  DCB* soldier = Add(kOrganics, kSoldier, 20, 30, 3);
  struct Case {
    int32_t x, y, z;
    int high, flat;
  } cases[] = {
      {20 * kOne, 30 * kOne, 4 * kOne, 1, 0},  // on the far corner, at the top
      {10 * kOne, 10 * kOne, 0, 1, 0},
      {20 * kOne + 1, 30 * kOne, 0, 0, 0},
      {15 * kOne, 20 * kOne, 4 * kOne + 1, 0, 0},
      {0, 5 * kOne, 16000 * kOne, 0, 1},  // no heights: -16384..16384 units
      {0, 5 * kOne, 16385 * kOne, 0, 0},
  };
  // The box of key 5 runs from (10, 10, 0) to (20, 30, 4) with its bounds included, so a position
  // one fixed-point step past an edge already fails. The box of key 6 runs from (-5, -5) to (5,
  // 5), and since both its markers stand at 0 it takes the wide default z range.
  for (const Case& c : cases) {
    soldier->x = c.x;
    soldier->y = c.y;
    soldier->z = c.z;
    EXPECT_EQ(trigger_Test(&high), c.high) << c.x << " " << c.y << " " << c.z;
    EXPECT_EQ(trigger_Test(&flat), c.flat) << c.x << " " << c.y << " " << c.z;
  }
  // The position is well inside the box, so only the change of group can make the test fail.
  soldier->group = 4;
  soldier->x = 15 * kOne;
  soldier->y = 20 * kOne;
  soldier->z = 0;
  EXPECT_EQ(trigger_Test(&high), 0);  // another group
}

TEST_F(ScriptTest, GroupTriggersReadTheCountsMatricesAndCarriers) {
  DCB* a = Add(kOrganics, kSoldier, 0, 0, 3);
  Add(kOrganics, kSoldier, 0, 0, 3);
  Add(kItems, kDecoration, 0, 0, 3);
  DCB* crate = Add(kItems, kDecoration, 0, 0, 5);
  Add(kDecorations, kDecoration, 0, 0, 0);
  // Records the starting strength that later losses are measured against. Group 3 gets three
  // members from two tables; the object of group 0 is not counted.
  group_ResetCounts();
  EXPECT_EQ(script_State.groups[3].startCount, 3);
  EXPECT_EQ(script_State.groups[0].startCount, 0);
  a->flags |= kDcbDestroyed;
  group_CountAlive();
  EXPECT_EQ(script_State.groups[3].aliveCount, 2);
  // The relation has a direction: group 3 seeing 40 does not make 40 see 3. The calls with 63, 127
  // and 31 use the highest group, path and node that are stored.
  aware_Sees(3, 40);
  aware_Hits(63, 63);
  aware_NodeReached(3, 127, 31);
  aware_GroupAlerted(3);
  aware_Sees(64, 1);  // outside the matrices: ignored
  aware_NodeReached(3, 128, 0);
  // Builds the trigger by hand rather than through Load, so out-of-range values such as node 32 or
  // group 64 reach trigger_Test itself, which has to answer 0 for them.
  auto test = [](int32_t subkind, int32_t p1, int32_t p2 = 0, int32_t p3 = 0) {
    const MissionTrigger t{0, 1, subkind, p1, p2, p3, {}};
    return trigger_Test(&t);
  };
  EXPECT_EQ(test(1, 3, 40), 1);
  EXPECT_EQ(test(1, 40, 3), 0);
  EXPECT_EQ(test(13, 63, 63), 1);
  EXPECT_EQ(test(7, 3, 127, 31), 1);
  EXPECT_EQ(test(7, 3, 127, 32), 0);
  EXPECT_EQ(test(3, 3), 1);
  EXPECT_EQ(test(4, 3), 0);
  EXPECT_EQ(test(5, 3), 1);
  // Group 3 started with 3 and has 2 left, so one is lost: subkind 6 holds for 1 and not for 2,
  // and subkind 12 holds for 2 and not for 3.
  EXPECT_EQ(test(6, 3, 1), 1);
  EXPECT_EQ(test(6, 3, 2), 0);
  EXPECT_EQ(test(9, 3), 0);
  EXPECT_EQ(test(9, 5), 1);
  EXPECT_EQ(test(12, 3, 2), 1);
  EXPECT_EQ(test(12, 3, 3), 0);
  EXPECT_EQ(test(11, 3, 5), 0);
  // Subkind 11 becomes true once a member of group 3 holds an object of group 5.
  a->carried = crate;
  EXPECT_EQ(test(11, 3, 5), 1);
  EXPECT_EQ(test(3, 64), 0);  // a group past the table
}

TEST_F(ScriptTest, GroupSpeedAndAiPropertiesSaturate) {
  // The value is masked before it is scaled: -1 becomes 0x1FFFFF, which is too large once scaled
  // and stops at kMax, while 0x200000 has none of the low 21 bits and gives 0.
  EXPECT_EQ(script_GroupSpeed(100), 1820441);
  EXPECT_EQ(script_GroupSpeed(0x1FFFFF), kMax);
  EXPECT_EQ(script_GroupSpeed(-1), kMax);  // the low 21 bits
  EXPECT_EQ(script_GroupSpeed(0x200000), 0);

  DCB* soldier = Add(kOrganics, kSoldier, 0, 0, 3);
  AiState* ai = soldier->ai;
  // Each subkind converts its value and stops at the 32-bit limits. A view cone of 90 degrees is
  // 90 * 65536 / 360 = 16384. Accuracy is stored as 100 / value, so 50 gives 2. Aggression is a
  // percentage. Times are multiplied by 62, so 5 gives 310. The detour angle has 256 steps to the
  // circle and reads the low 24 bits as signed, so 0x7FFFFFFF is -1, which rounds to 0.
  struct Case {
    int32_t subkind, value;
    int32_t AiState::*field;
    int32_t want;
  } cases[] = {
      {7, 90, &AiState::viewCone, 16384},      {7, kMax, &AiState::viewCone, kMax},
      {7, kMin, &AiState::viewCone, kMin},     {8, 50, &AiState::accuracy, 2 * kOne},
      {8, -1, &AiState::accuracy, -100 * kOne}, {9, 50, &AiState::aggression, kOne / 2},
      {9, kMax, &AiState::aggression, kMax},   {10, 5, &AiState::moveTime, 310},
      {10, kMax, &AiState::moveTime, kMax},    {11, kMin, &AiState::holdTime, kMin},
      {12, 300, &AiState::giveUpTime, 18600},  {13, 360, &AiState::detourAngle, 256},
      {13, 0xFFFE98, &AiState::detourAngle, -256},  // -360 in 24 bits
      {13, 0x7FFFFFFF, &AiState::detourAngle, 0},
  };
  for (const Case& c : cases) {
    ai_SetProperty(soldier, c.subkind, c.value);
    EXPECT_EQ(ai->*c.field, c.want) << c.subkind << " " << c.value;
  }
  ai->accuracy = 77;
  // Accuracy divides by the value, so 0 has no result and the old setting must survive.
  ai_SetProperty(soldier, 8, 0);
  EXPECT_EQ(ai->accuracy, 77);  // 0 leaves it

  struct Flag {
    int32_t subkind;
    uint32_t bit;
  } flags[] = {{2, 0x2},    {3, 0x10},   {4, 0x20},   {14, 0x100}, {15, 0x1},
               {16, 0x200}, {17, 0x400}, {18, 0x800}, {19, 0x1000}};
  for (const Flag& f : flags) {
    // A value of 3 sets the one bit just as 1 would: any non-zero value means on, and 0 means off.
    ai_SetProperty(soldier, f.subkind, 3);
    EXPECT_EQ(ai->flags & f.bit, f.bit) << f.subkind;
    ai_SetProperty(soldier, f.subkind, 0);
    EXPECT_EQ(ai->flags & f.bit, 0u) << f.subkind;
  }
  ai_SetProperty(soldier, 5, 0);
  EXPECT_EQ(ai->alert, 2);
  ai_SetProperty(soldier, 6, 0);
  EXPECT_EQ(ai->alert, 0);
  // Loadout entries: the table's weapon, or 0 outside it.
  world_Services.loadoutTable = [] {
    // Static, because the returned span only points at the table and is read after the lambda has
    // ended.
    static constexpr int32_t kTable[] = {10, 11, 12};
    return std::span<const int32_t>(kTable);
  };
  // Entry 2 is the last of the three; 3 is one past the end and -1 lies before the start, and both
  // give weapon 0.
  for (auto [entry, weapon] : {std::pair{2, 12}, {3, 0}, {-1, 0}}) {
    ai_SetProperty(soldier, 1, entry);
    EXPECT_EQ(ai->weapon, weapon) << entry;
  }
}

TEST_F(ScriptTest, GroupActionsChangeTeamsGroupsAndRecount) {
  DCB* a = Add(kOrganics, kSoldier, 0, 0, 3);
  DCB* b = Add(kItems, kDecoration, 0, 0, 3);
  DCB* c = Add(kDecorations, kDecoration, 0, 0, 4);
  DCB* loose = Add(kDecorations, kDecoration, 0, 0, 0);
  group_ResetCounts();
  // Takes the action by value, so each call passes action_Run the address of its own copy.
  auto run = [](MissionAction action) { action_Run(&action); };
  run({0, 16, 0, 3, 2, 0, 0, 0});
  EXPECT_EQ(a->team, 2);
  EXPECT_EQ(b->team, 2);
  EXPECT_EQ(c->team, 0);
  run({0, 17, 0, 3, 4, 0, 0, 0});
  EXPECT_EQ(a->group, 4);
  EXPECT_EQ(b->group, 4);
  // No count is asked for here; the regrouping action itself has to refresh both groups. Group 4
  // now holds c, a and b.
  EXPECT_EQ(script_State.groups[4].aliveCount, 3);
  EXPECT_EQ(script_State.groups[3].aliveCount, 0);
  // Group 0 is no group: kinds 2, 3, 4, 16 and 17 leave its objects alone.
  for (int32_t kind : {2, 3, 4, 16, 17}) run({0, kind, 5, 0, 9, 0, 0, 0});
  EXPECT_EQ(loose->itemIndex, kDecoration);
  EXPECT_EQ(loose->team, 0);
  EXPECT_EQ(loose->group, 0);
  EXPECT_EQ(loose->hitPoints, 100);
  // Kind 2 destroys: hit points -50, the last hit cleared, event 1 at once.
  c->aiHandler = CountingHandler;
  // Non-zero beforehand, so the zeros checked below can only come from the action.
  HitPart = 3;
  HitDamage = 20;
  run({0, 2, 0, 4, 0, 0, 0, 0});
  EXPECT_EQ(g.runs, 1);  // only c has a handler
  EXPECT_EQ(a->hitPoints, -50);
  EXPECT_EQ(HitPart, 0);
  EXPECT_EQ(HitDamage, 0);
  // Kind 3 sets a property, then alerts or calms the group.
  run({0, 3, 5, 4, 0, 0, 0, 0});
  EXPECT_EQ(a->ai->alert, 2);
  EXPECT_EQ(script_State.groups[4].alertState, 2);
  // Kind 4 removes through the server.
  run({0, 4, 0, 4, 0, 0, 0, 0});
  EXPECT_EQ(a->itemIndex, 0);
  EXPECT_EQ(c->itemIndex, 0);
  EXPECT_EQ(loose->itemIndex, kDecoration);
}

TEST_F(ScriptTest, PathActionSetsFollowersFromGroupThreeUp) {
  DCB* low = Add(kOrganics, kSoldier, 0, 0, 2);
  DCB* follower = Add(kOrganics, kSoldier, 0, 0, 3);
  DCB* crate = Add(kItems, kDecoration, 0, 0, 3);  // no AiState
  // Groups 0 to 2 must be turned away before the path service is even asked, which the empty
  // g.nearest shows.
  for (int32_t group : {0, 1, 2}) {
    MissionAction a{0, 1, 0, group, 4, 0, 0, 0};
    action_Run(&a);
  }
  EXPECT_EQ(low->ai->pathMode, 0);
  EXPECT_TRUE(g.nearest.empty());
  MissionAction a{0, 1, 0, 3, 4, 0, 0, 0};
  action_Run(&a);
  EXPECT_EQ(follower->ai->pathMode, 1);
  EXPECT_EQ(follower->ai->pathIndex, 4);
  EXPECT_EQ(follower->ai->pathNode, 7);
  // One question although the group has two objects: the crate has no AiState and is passed over.
  ASSERT_EQ(g.nearest.size(), 1u);
  EXPECT_EQ(g.nearest[0].first, follower);
  EXPECT_EQ(g.nearest[0].second, 4);
  EXPECT_EQ(crate->ai, nullptr);
}

TEST_F(ScriptTest, ObjectivesBitsSpeedAndTheEnd) {
  // Conditions 1 to 4 set win bits 1 to 4, which is 0x1E. Numbers past 31 wrap: losing condition
  // 33 sets bit 1, and mission bit 36 below sets bit 4, which is 0x10.
  for (int32_t condition = 0; condition < 4; ++condition) {
    MissionAction win{0, 14, 0, condition + 1, 0, 0, 0, 0};
    action_Run(&win);
  }
  MissionAction lose{0, 15, 0, 33, 0, 0, 0, 0};
  action_Run(&lose);
  uint32_t w = 0, l = 0;
  objective_GetBits(&w, &l);
  EXPECT_EQ(w, 0x1Eu);
  EXPECT_EQ(l, 0x2u);
  MissionAction set{0, 5, 0, 36, 1, 0, 0, 0};
  action_Run(&set);
  EXPECT_EQ(game_MissionBits, 0x10u);
  MissionAction speed{0, 11, 0, 63, 100, 0, 0, 0};
  action_Run(&speed);
  EXPECT_EQ(script_State.groups[63].speed, 1820441);
  // Group 63 is the last one, so a speed for group 64 has no entry to go to and must be dropped.
  MissionAction ignored{0, 11, 0, 64, 100, 0, 0, 0};
  action_Run(&ignored);
  EXPECT_EQ(game_MissionOver, 0);
  MissionAction end{0, 9, 0, 0, 0, 0, 0, 0};
  action_Run(&end);
  EXPECT_EQ(game_MissionOver, 1);
}

TEST_F(ScriptTest, AreaActionsReachTheirTeamInsideTheMarkers) {
  Marker(0, 0, 2);
  Marker(10, 20, 2);
  // Stands exactly on the far corner, which still counts as inside; the next soldier is one unit
  // beyond it. The third is well inside, so only its team keeps it out. The action's team
  // parameter 1 matches objects whose team field is 2.
  DCB* inside = Add(kOrganics, kSoldier, 10, 20, 3);
  inside->team = 2;
  DCB* outside = Add(kOrganics, kSoldier, 11, 20, 3);
  outside->team = 2;
  DCB* otherTeam = Add(kOrganics, kSoldier, 5, 5, 3);
  otherTeam->team = 1;
  demo::BmsMission m;
  m.events = {demo::ScriptEvent(0, 0, 0, 0, 2)};
  m.actions = {Act(12, 15, 2, 1), Act(13, 15, 7, 1)};  // passive; key 7 has no marker
  Load(m);
  // Loading swaps the marker key for the corners of the area. The action whose key has no marker
  // becomes kind 0 and does nothing when the event runs.
  EXPECT_EQ(script_State.actions[0].p1, 0);
  EXPECT_EQ(script_State.actions[0].p4, 10 * kOne);
  EXPECT_EQ(script_State.actions[0].p5, 20 * kOne);
  EXPECT_EQ(script_State.actions[1].kind, 0);
  event_Update(&script_State.events[0]);
  EXPECT_EQ(inside->ai->flags & 0x1, 0x1u);
  EXPECT_EQ(outside->ai->flags & 0x1, 0u);
  EXPECT_EQ(otherTeam->ai->flags & 0x1, 0u);
}

TEST_F(ScriptTest, PlacementActionMovesTheMarkersGroup) {
  DCB* marker = Add(kMarkers, kPlaceMarker, 30, 40, 6);
  marker->speed = 2;
  marker->heading = 0x40000000;
  DCB* person = Add(kOrganics, kSoldier, 0, 0, 6);
  DCB* other = Add(kOrganics, kSoldier, 0, 0, 5);
  // The key must match as well as the group: marker 6 carries key 2, so an action with key 3 moves
  // nobody.
  MissionAction wrongKey{0, 18, 0, 6, 3, 0, 0, 0};
  action_Run(&wrongKey);
  EXPECT_EQ(person->x, 0);
  MissionAction place{0, 18, 0, 6, 2, 0, 0, 0};
  action_Run(&place);
  EXPECT_EQ(person->x, 30 * kOne);
  EXPECT_EQ(person->y, 40 * kOne);
  EXPECT_EQ(person->heading, 0x40000000u);
  EXPECT_EQ(person->flags & 0x20, 0x20u);
  EXPECT_EQ(other->x, 0);
}

// Every count, range and parameter out of bounds loads and runs without
// reading outside an array; the bad parts become empty or kind 0.
TEST_F(ScriptTest, MalformedBlocksLoadAndRunInsideTheirArrays) {
  Marker(0, 0, 1);
  Marker(5, 5, 1);
  // The weapon starts at 5 so that the 0 checked after the run is seen to come from the bad
  // loadout entry.
  Add(kOrganics, kSoldier, 1, 1, 3)->ai->weapon = 5;
  demo::BmsMission m;
  m.events = {demo::ScriptEvent(0x2, 0, 7, 0, 7), demo::ScriptEvent(0, -1, 1, 0, 1),
                    demo::ScriptEvent(0, 0, -3, -5, 2), demo::ScriptEvent(1, 5, 2, 2, 100),
                    demo::ScriptEvent(0x4, 0, 0, 5, 2), demo::ScriptEvent(0, 6, 2, 6, 2)};
  m.triggers = {{0, 1, 1, 64, 0, 0},  {0, 1, 2, 0, -1, 0},  {0, 1, 3, -1, 0, 0}, {0, 1, 7, 3, 128, 0},
                      {0, 1, 7, 3, 0, 32}, {0, 2, 0, 6, 0, 0},    {0, 2, 0, -1, 0, 0}};
  m.actions = {Act(1, 0, 3, 128), Act(1, 0, 3, -1), Act(3, 5, 64, 1), Act(3, 6, -2, 1),
               Act(17, 0, 3, 64), Act(3, 1, 3, 99), Act(5, 0, 99, 1)};
  Load(m);
  EXPECT_EQ(script_State.eventCount, 6);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(script_State.triggers[i].kind, 0) << "trigger " << i;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(script_State.actions[i].kind, 0) << "action " << i;
  EXPECT_EQ(script_State.actions[5].kind, 3);  // the loadout entry is checked when it runs
  // An event whose range of triggers or actions leaves the array loses that whole range, and the
  // other range is judged separately. Event 3 keeps triggers 5 and 6 but asks for 100 actions from
  // 2, so its action count becomes 0. Event 5 starts at 6, the last valid index, with a count of
  // 2, and loses both.
  const MissionEvent* e = script_State.events;
  EXPECT_EQ(e[0].triggerCount, 7);
  EXPECT_EQ(e[1].triggerCount, 0);
  EXPECT_EQ(e[2].triggerCount, 0);
  EXPECT_EQ(e[2].actionCount, 0);
  EXPECT_EQ(e[3].triggerCount, 2);
  EXPECT_EQ(e[3].actionCount, 0);
  // Ranges ending one past their arrays.
  EXPECT_EQ(e[5].triggerCount, 0);
  EXPECT_EQ(e[5].actionCount, 0);
  event_RunStartEvents();
  // Eight slices go through every starting position, so each ordinary event is updated once.
  for (int i = 0; i < 8; ++i) event_UpdateSlice();
  event_RunEndEvents();
  // The end event has no triggers, so it fires and runs actions 5 and 6. The start event does not,
  // since its triggers have become kind 0 and test false. Bit 99 & 31 is bit 3, and loadout entry
  // 99 leaves no weapon.
  EXPECT_EQ(game_MissionBits, 1u << (99 & 31));
  EXPECT_EQ(world_Table(kOrganics)[0].ai->weapon, 0);

  // Counts that the block cannot hold, or negative ones, give an empty script.
  const std::vector<uint8_t> good = Block(m);
  // One damaged count: field is its byte offset in the block, 0 for events, 4 for triggers and 8
  // for actions. Seven events is one more than the block holds.
  struct Cut {
    const char* what;
    size_t field;
    int32_t value;
  } cuts[] = {{"events past the block", 0, 7}, {"negative triggers", 4, -1},
              {"huge actions", 8, kMax}, {"negative events", 0, kMin}};
  for (const Cut& c : cuts) {
    std::vector<uint8_t> bytes = good;
    std::memcpy(bytes.data() + c.field, &c.value, 4);
    // A bad count is not reported as a failure: the read still returns 1 but leaves a null event
    // array, and the slice after it has to cope with that.
    EXPECT_EQ(script_Read(bytes), 1) << c.what;
    EXPECT_EQ(script_State.eventCount, 0) << c.what;
    EXPECT_EQ(script_State.events, nullptr) << c.what;
    event_UpdateSlice();
  }
  // The three counts take 12 bytes, so 11 is one byte short of a full header.
  EXPECT_EQ(script_Read(std::span<const uint8_t>(good.data(), 11)), 1);
  EXPECT_EQ(script_State.eventCount, 0);
}

TEST_F(ScriptTest, ResetFreesTheArraysAndClearsTheState) {
  demo::BmsMission m;
  m.events = {demo::ScriptEvent(0, 0, 1, 0, 1)};
  m.triggers = {Bit(1)};
  m.actions = {Act(14, 0, 2)};
  uint32_t count = 0, used = 0, gaps = 0;
  mem_GetStats(&count, &used, &gaps);
  Load(m);
  uint32_t loaded = 0;
  mem_GetStats(&loaded, &used, &gaps);
  // Events, triggers and actions take one allocation each. The count taken before Load is the
  // baseline that script_Reset must return to.
  EXPECT_EQ(loaded, count + 3);
  aware_Sees(1, 2);
  script_State.winBits = 4;
  script_State.evaluationStart = 3;
  script_Reset();
  uint32_t after = 0;
  mem_GetStats(&after, &used, &gaps);
  EXPECT_EQ(after, count);
  EXPECT_EQ(script_State.events, nullptr);
  EXPECT_EQ(script_State.eventCount, 0);
  EXPECT_EQ(script_State.seen[1][0], 0u);
  EXPECT_EQ(script_State.winBits, 0u);
  EXPECT_EQ(script_State.evaluationStart, 0);
}

}  // namespace
}  // namespace ks2::script_checks

namespace ks2::script_checks {
namespace {

// The main menu's mission is played out: it ends only when both enemy
// groups are down (won) or the squad, once the player's person has joined
// it, is down (lost).
TEST_F(ScriptTest, TheMainMenusMissionLastsUntilTheEnemyOrTheSquadIsDown) {
  for (const bool squadFalls : {false, true}) {
    // The first pass sets up a fixture that is already set up, and the last TearDown is followed
    // by the test's own, so both must bear being run twice in a row.
    SetUp();
    DCB* enemies[] = {Add(kOrganics, kSoldier, 100, 120, 2), Add(kOrganics, kSoldier, 140, 160, 2),
                      Add(kOrganics, kSoldier, 160, 40, 3)};
    // Its script alone, in a mission without objects.
    const demo::BmsMission full = demo::Ks2MainMenuMission();
    demo::BmsMission script;
    script.events = full.events;
    script.triggers = full.triggers;
    script.actions = full.actions;
    Load(script);
    auto play = [] {
      // The living are counted before the slices so that the triggers judge the latest losses.
      // Sixteen slices update each ordinary event twice.
      group_CountAlive();
      for (int i = 0; i < 16; ++i) event_UpdateSlice();
    };
    group_ResetCounts();
    event_RunStartEvents();
    play();
    EXPECT_EQ(game_MissionOver, 0) << "no squad member yet is no loss";
    // Joins after the starting counts were taken, so the squad, group 1, had no members at that
    // point.
    DCB* person = Add(kOrganics, kSoldier, -180, -300, 1);
    play();
    EXPECT_EQ(game_MissionOver, 0);
    enemies[0]->flags |= kDcbDestroyed;
    enemies[1]->flags |= kDcbDestroyed;
    play();
    EXPECT_EQ(game_MissionOver, 0) << "the mast guard still stands";
    (squadFalls ? person : enemies[2])->flags |= kDcbDestroyed;
    // The last to fall decides it: the player's person, leaving the guard of group 3 alive, means
    // lost; the guard, leaving the person alive, means won.
    play();
    EXPECT_EQ(game_MissionOver, 1) << squadFalls;
    uint32_t won = 0, lost = 0;
    objective_GetBits(&won, &lost);
    EXPECT_EQ(won != 0, !squadFalls);
    EXPECT_EQ(lost != 0, squadFalls);
    TearDown();
  }
}

}  // namespace
}  // namespace ks2::script_checks
