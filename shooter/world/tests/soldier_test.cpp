/*
 * Checks how computer soldiers find and share targets, steer, follow paths, obey orders and fight,
 * by calling the behaviour functions directly on hand-built world tables. A test places persons
 * and markers in table slots, sets their AI fields, runs a function or a whole think, then reads
 * back the changed fields and a log of service calls. The services are plain function pointers, so
 * the fakes behind them share one static record. The world itself is global state: the fixture
 * resets it before a test, and loops that need an empty world for their next scene clear the
 * tables again themselves. Positions are fixed point with 65536 to the unit, and headings use the
 * full 32 bits for one turn.
 */
#include "shooter/world/soldier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "shooter/render/commands.h"
#include "shooter/system/math.h"
#include "shooter/world/anim.h"
#include "shooter/world/behaviour.h"
#include "shooter/world/effects.h"
#include "shooter/world/game.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/mission.h"
#include "shooter/world/player.h"
#include "shooter/world/round.h"
#include "shooter/world/script.h"
#include "shooter/world/standins_behaviour.h"
#include "shooter/world/tests/fixed_point.h"
#include "shooter/world/update.h"
#include "shooter/world/weapons.h"
#include "shooter/world/world.h"

namespace ks2 {
namespace soldier_checks {
namespace {

constexpr uint32_t kTurn = 0x1000000u;  // 1/256 turn
// Numbering starts at 1 because an itemIndex of 0 marks a table slot as empty; the sharing test
// retires a mate by writing 0 there. kItemCount comes out as 3, so entry 0 of the item table
// exists but no person uses it.
enum : int32_t { kPersonDef = 1, kVehicleDef, kItemCount };
// These values index the entries of PlayAnimMap, so a person's animation field picks the factor1
// set for it in SetUp.
enum : int32_t { kStanding = 0, kCrouched = 1, kProne = 2 };

// What the fakes were asked and what they answer.
struct Fakes {
  // Lines are appended in call order, such as "sound 12 by 0" or "killed 0". Tests compare whole
  // lines, so a change to the wording in SetUp must be made in the expectations too.
  std::vector<std::string> log;
  DCB* local = nullptr;
  int32_t water = 0;
  int fires = 0;
  // A plain function pointer takes lambdas without captures only, which is why the ground shapes
  // in the detour test use nothing but their arguments.
  int32_t (*ground)(int32_t x, int32_t y) = [](int32_t, int32_t) { return 0; };
  std::string label = "Hold position";
};
// The service fakes cannot capture the fixture, so they reach their record through this function.
// SetUp assigns a fresh Fakes to it, which keeps one test's log and counters out of the next.
Fakes& F() {
  static Fakes f;
  return f;
}
// Keeps the phrase slots and drops the speakers. std::stoi stops at the first character that is no
// digit, so "sound 12 by 0" cut after six characters gives 12.
std::vector<int> SoundsOf(const std::vector<std::string>& log) {
  std::vector<int> slots;
  for (const std::string& line : log)
    if (line.rfind("sound ", 0) == 0) slots.push_back(std::stoi(line.substr(6)));
  return slots;
}

// Gives a test an empty world with the fakes installed, and puts the default services back
// afterwards. The helpers are public because the scene tables hold captureless lambdas that call
// them through a SoldierTest pointer.
class SoldierTest : public ::testing::Test {
 public:
  void SetUp() override {
    math_InitSineTable();
    // A fixed seed makes random choices, such as the coin flip before a shot, come out the same in
    // a run of the same test.
    math_SetSeed(12345);
    F() = Fakes{};
    map_ = PlayAnimMap{};
    // factor1 weighs how visible a pose is: standing counts in full, crouched half and prone about
    // a twelfth. The target search scores checked below depend on these three numbers.
    map_.entries[kStanding].factor1 = kOne;
    map_.entries[kCrouched].factor1 = kOne / 2;
    map_.entries[kProne].factor1 = 5243;  // 0.08
    for (int i = 0; i < kItemCount; ++i) items_[i] = ItemDef{};
    items_[kPersonDef].type = 3;
    items_[kPersonDef].playAnim = &map_;
    items_[kVehicleDef].type = 1;
    // The table is handed over by pointer and belongs to the fixture, so TearDown must take it
    // away before the fixture is destroyed.
    itemdef_SetTable(items_, kItemCount);
    std::memset(&world_Tables, 0, sizeof world_Tables);
    for (AiState& ai : world_AiPool) ai = AiState{};
    std::memset(&script_State, 0, sizeof script_State);
    std::memset(&mission_Data, 0, sizeof mission_Data);
    world_EventBoxes.count = 0;
    game_Setup = GameSetup{};
    // Soldiers think fully on the host only; the test of clients sets this back to 0 and expects a
    // think to do almost nothing.
    game_Setup.isHost = 1;
    world_Setup = WorldSetup{};
    input_DebugFlags = 0;
    round_Services = RoundServices{};  // open ground, nothing in the way
    update_Services.waterLevel = [] { return 0; };
    SoldierServices& s = soldier_Services;
    // Emptied first, so no service set by an earlier test or by the defaults stays behind among
    // those filled in below.
    s = SoldierServices{};
    s.sendSound = [](DCB* o, int slot) {
      F().log.push_back("sound " + std::to_string(slot) + " by " + std::to_string(dcb_Number(o)));
      return 1;
    };
    s.organicKilled = [](DCB* o) { F().log.push_back("killed " + std::to_string(dcb_Number(o))); };
    s.playerKilled = [](DCB* o) { F().log.push_back("player killed " + std::to_string(dcb_Number(o))); };
    s.fireFromMuzzle = [](DCB*) { ++F().fires; };
    s.localPerson = [] { return F().local; };
    s.groundHeight = [](int32_t x, int32_t y) { return F().ground(x, y); };
    s.waterLevel = [] { return F().water; };
    s.systemLine = [](const char* text, int32_t colour) {
      F().log.push_back(std::string("line ") + text + (colour == static_cast<int32_t>(0xFF00FF00) ? " green" : ""));
    };
    s.gameString = [](const char* section, const char* key) {
      // The returned pointer must outlive the call, hence the static string; the next call
      // overwrites it. Team order texts are the label plus the key, while other sections return
      // the bare key, which is how "STRMISC35" reaches the log.
      static std::string text;
      text = std::string(section) == "TeamOrders" ? F().label + " " + key : std::string(key);
      return text.c_str();
    };
  }
  // Undoes SetUp for code that runs later in the same process: the item table pointer would
  // dangle, and the fakes would go on answering with leftover values.
  void TearDown() override {
    itemdef_SetTable(nullptr, 0);
    soldier_Services = soldier_DefaultServices();
    round_Services = round_DefaultServices();
    update_Services = update_DefaultServices();
    game_Setup = GameSetup{};
    world_Setup = WorldSetup{};
    input_DebugFlags = 0;
    std::memset(&world_Tables, 0, sizeof world_Tables);
  }

  // A person of the team in organic slot `slot`, standing at (x, y) in
  // whole units and facing along `heading`.
  DCB* Person(int slot, int team, double x, double y, uint32_t heading = 0) {
    // Overwrites the slot completely, so calling it again for the same slot starts that person
    // afresh. The group is the team plus one, which lets a test tell whether a result was filed
    // under team or group: team 1 is group 2.
    DCB& d = world_Table(kOrganics)[slot];
    d = DCB{};
    d.itemIndex = kPersonDef;
    d.itemDef = &items_[kPersonDef];
    d.team = static_cast<int16_t>(team);
    d.group = static_cast<int16_t>(team + 1);
    d.x = static_cast<int32_t>(x * kOne), d.y = static_cast<int32_t>(y * kOne);
    d.heading = heading;
    d.hitPoints = 100;
    d.ai = ai_Alloc(&d);
    // The cone is a full angle in 1/65536 turns, so a third of 65536 is 120 degrees, 60 to either
    // side.
    d.ai->viewCone = 21845;  // 120 degrees
    d.ai->aggression = kOne;
    d.ai->accuracy = kOne;
    d.ai->detourAngle = 32;
    d.ai->nearRange = 16 * kOne;
    d.ai->holdRange = 1024 * kOne;
    d.ai->giveUpTime = 18600;
    d.ai->blindFireTime = 3720;
    d.ai->moveTime = d.ai->holdTime = 310;
    // The count only grows here, so persons can be made in any order: slot 3 and then slot 1
    // leaves it at 4, with the gaps being empty slots. A scene that needs fewer persons must reset
    // the count.
    world_Tables.count[kOrganics] = std::max(world_Tables.count[kOrganics], slot + 1);
    return &d;
  }
  // A marker keeps its arrival radius in the speed field. Its itemIndex has to be nonzero for the
  // slot to count as used.
  DCB* Marker(int slot, double x, double y, double radius, uint32_t heading = 0) {
    DCB& m = world_Table(kMarkers)[slot];
    m = DCB{};
    m.itemIndex = kPersonDef;
    m.x = static_cast<int32_t>(x * kOne), m.y = static_cast<int32_t>(y * kOne);
    m.speed = static_cast<int32_t>(radius * kOne);
    m.heading = heading;
    world_Tables.count[kMarkers] = std::max(world_Tables.count[kMarkers], slot + 1);
    return &m;
  }
  // Path `number` over markers 0.. of the given points.
  void Path(int number, std::initializer_list<std::pair<double, double>> points, uint32_t flags = 0) {
    // Node n of a path uses marker slot n, so a second path built in the same test moves the
    // markers of the first. Node headings go up in sixteenths of a turn (node 0 gets 1/16, node 2
    // gets 3/16), so a final facing tells which node it came from.
    MissionPath& p = mission_Data.paths[number];
    p = MissionPath{};
    p.flags = flags;
    for (auto [x, y] : points) {
      Marker(p.nodeCount, x, y, 0.5, static_cast<uint32_t>(p.nodeCount + 1) * 0x10000000u);
      p.nodes[p.nodeCount] = p.nodeCount;
      ++p.nodeCount;
    }
  }
  // The nodes of the path reported for the group since the last look.
  static std::vector<int> Reached(int group, int path) {
    std::vector<int> nodes;
    // Bound by reference because the word is cleared after reading: a second call returns just the
    // arrivals since the first. Bit n stands for node n, so 0x3 gives nodes 0 and 1.
    uint32_t& bits = script_State.nodeReached[group][path];
    for (int n = 0; n < 32; ++n)
      if (bits & (1u << n)) nodes.push_back(n);
    bits = 0;
    return nodes;
  }

  // Persons and the item table point into these two members, so they have to live as long as the
  // test does.
  ItemDef items_[kItemCount];
  PlayAnimMap map_;
};

// --- Target search.

TEST_F(SoldierTest, FindTargetChoosesAmongSmallScenes) {
  // Scenes are built around a soldier of team 1 in slot 0, at the origin and facing +x. The build
  // step may change that soldier as well as add others.
  struct Scene {
    const char* what;
    void (*build)(SoldierTest* t, DCB* soldier);
    int found;  // the slot found, -1 none
  } scenes[] = {
      {"equal scores: the first in the table",
       [](SoldierTest* t, DCB*) { t->Person(3, 2, 30, 0), t->Person(1, 2, 30, 0); }, 1},
      {"a standing enemy at 60 beats a prone one at 20",
       [](SoldierTest* t, DCB*) { t->Person(1, 2, 20, 0)->animation = kProne, t->Person(2, 2, 60, 0); }, 2},
      {"team 0 without flag 0x200 finds nothing",
       [](SoldierTest* t, DCB* s) { s->team = 0, t->Person(1, 2, 30, 0); }, -1},
      {"team 0 with flag 0x200 finds a team-0 person",
       [](SoldierTest* t, DCB* s) { s->team = 0, s->ai->flags |= kAiAnyTeam, t->Person(1, 0, 30, 0); }, 1},
      {"a passive soldier finds nothing",
       [](SoldierTest* t, DCB* s) { s->ai->flags |= kAiPassive, t->Person(1, 2, 30, 0); }, -1},
      {"a team-mate is no target", [](SoldierTest* t, DCB*) { t->Person(1, 1, 30, 0); }, -1},
      {"outside the cone", [](SoldierTest* t, DCB*) { t->Person(1, 2, -30, 0); }, -1},
      {"1000 units away", [](SoldierTest* t, DCB*) { t->Person(1, 2, 1000, 0); }, -1},
      {"a destroyed enemy", [](SoldierTest* t, DCB*) { t->Person(1, 2, 30, 0)->flags |= kDcbDestroyed; }, -1},
      {"the local person is found",
       [](SoldierTest* t, DCB*) { F().local = t->Person(1, 2, 30, 0), F().local->flags |= kDcbPlayer; }, 1},
      {"debug bit 0x800 hides the local person",
       [](SoldierTest* t, DCB*) {
         // The person is not marked as a player here; being the one that localPerson returns is
         // enough for the debug bit to hide it.
         F().local = t->Person(1, 2, 30, 0);
         input_DebugFlags = kDebugHideLocal;
       },
       -1},
      {"camouflaged, crouched, 60 units away, not firing",
       [](SoldierTest* t, DCB*) {
         // The outfit hides only together with the pose and the distance: at 60 units a crouched
         // wearer scores zero, while the scoring test shows half the chance at 40.
         DCB* c = t->Person(1, 2, 60, 0);
         c->animation = kCrouched, c->ai->loadout[2] = kCamouflageOutfit;
       },
       -1},
      {"camouflaged but firing",
       [](SoldierTest* t, DCB*) {
         DCB* c = t->Person(1, 2, 60, 0);
         c->animation = kCrouched, c->ai->loadout[2] = kCamouflageOutfit, c->flags |= kDcbFiringMark;
       },
       1},
  };
  for (const Scene& scene : scenes) {
    // SetUp runs once per test and not once per scene, so persons and AI states of the last scene
    // must be removed here.
    std::memset(&world_Tables, 0, sizeof world_Tables);
    for (AiState& ai : world_AiPool) ai = AiState{};
    F().local = nullptr;
    input_DebugFlags = 0;
    DCB* soldier = Person(0, 1, 0, 0);
    scene.build(this, soldier);
    // Starting at -1 makes the later check for 0 meaningful: the search has to write the chance
    // even when it finds nobody.
    int32_t chance = -1, nearest = -1;
    DCB* found = ai_FindTarget(soldier, &chance, &nearest);
    EXPECT_EQ(found ? dcb_Number(found) : -1, scene.found) << scene.what;
    if (!found) {
      EXPECT_EQ(chance, 0) << scene.what;
    }
  }
}

TEST_F(SoldierTest, FindTargetScoresByPoseFiringAndCamouflage) {
  // The chance of a scene with one enemy at `x` units dead ahead.
  const auto chanceOf = [&](double x, int32_t animation, uint32_t flags, uint8_t outfit) {
    std::memset(&world_Tables, 0, sizeof world_Tables);
    for (AiState& ai : world_AiPool) ai = AiState{};
    DCB* soldier = Person(0, 1, 0, 0);
    // An alerted searcher gets the full score; the calm case, which gets a quarter, is checked at
    // the end of the test.
    soldier->ai->alert = 2;
    DCB* enemy = Person(1, 2, x, 0);
    enemy->animation = animation, enemy->flags |= flags, enemy->ai->loadout[2] = outfit;
    int32_t chance = 0, nearest = 0;
    ai_FindTarget(soldier, &chance, &nearest);
    return chance;
  };
  const int32_t standing60 = chanceOf(60, kStanding, 0, 0);
  // The score is 100 times the pose factor over the distance: 100 * 65536 / 60 is 109226, with 2
  // allowed for rounding.
  EXPECT_NEAR(standing60, 100 * kOne / 60, 2);
  // Prone at 20 units gives 100 * 5243 / 20 = 26215, and four times that is 104860, still below
  // the 109226 of the standing enemy three times as far away.
  EXPECT_LT(chanceOf(20, kProne, 0, 0) * 4, standing60);  // 0.4 against 1.67
  const int32_t standing20 = chanceOf(20, kStanding, 0, 0);
  // The firing mark multiplies the score by six. A rounding error of one is multiplied too, hence
  // the tolerance of 6.
  EXPECT_NEAR(chanceOf(20, kStanding, kDcbFiringMark, 0), 6 * standing20, 6);
  const int32_t crouched40 = chanceOf(40, kCrouched, 0, 0);
  // Crouched at 40 units scores 100 * 32768 / 40 = 81920, and the outfit halves that to 40960.
  EXPECT_NEAR(chanceOf(40, kCrouched, 0, kCamouflageOutfit), crouched40 / 2, 2);
  EXPECT_EQ(chanceOf(60, kCrouched, 0, kCamouflageOutfit), 0);
  EXPECT_NEAR(chanceOf(40, kStanding, 0, kCamouflageOutfit), chanceOf(40, kStanding, 0, 0), 0);  // standing shows
  // A calm searcher's chance is a quarter.
  DCB* soldier = world_Table(kOrganics);
  // Reuses the scene left by the comparison above. Both of its calls put a standing enemy at 40
  // units, so it does not matter which one the compiler ran last. The expected score is 163840 / 4
  // = 40960.
  soldier->ai->alert = 0;
  int32_t chance = 0, nearest = 0;
  ai_FindTarget(soldier, &chance, &nearest);
  EXPECT_NEAR(chance, chanceOf(40, kStanding, 0, kCamouflageOutfit) / 4, 1);
}

TEST_F(SoldierTest, FindTargetConeEdgesFollowTheExactBearing) {
  // Players scattered about a soldier: each counts for the nearest player
  // exactly when its bearing lies within the cone, and is found exactly
  // when it lies strictly inside (the edge scores nothing).
  uint32_t state = 99;
  // A generator of its own with a fixed start, wrapping at 32 bits: all runs see the same 4000
  // scenes, so the index printed on failure is enough to find one again.
  const auto next = [&] { return state = state * 1664525u + 1013904223u; };
  for (int i = 0; i < 4000; ++i) {
    std::memset(&world_Tables, 0, sizeof world_Tables);
    for (AiState& ai : world_AiPool) ai = AiState{};
    DCB* soldier = Person(0, 1, 0, 0, next());
    soldier->ai->viewCone = static_cast<int32_t>(next() % 65536);
    DCB* player = Person(1, 2, 0, 0);
    player->flags |= kDcbPlayer;
    // Half of them just beside an edge of the cone.
    const int32_t cone = (soldier->ai->viewCone >> 9) | 1;
    uint32_t bearing = next();
    if (i % 2) {
      // The angle is compared after it is cut down to whole 1/256 turns, so there are two edges to
      // probe. With a cone value of 43, found changes to not found at 43, but the player still
      // counts as near until 44. Rounds with i % 4 equal to 3 aim at the first edge, those with 1
      // at the second, up to 32 steps to either side.
      const uint32_t edge = static_cast<uint32_t>(cone + (i % 4 == 1)) << 24;
      bearing = soldier->heading + (next() % 2 ? edge : 0u - edge) + (next() % 64) - 32;
    }
    int32_t s = 0, c = 0;
    math_SinCos(bearing, &s, &c);
    // At least two units keeps the bearing meaningful, and at most 702 keeps the player below the
    // 1024 units that stand for nobody near.
    const int32_t reach = static_cast<int32_t>(next() % (700 * kOne)) + 2 * kOne;  // within sight
    player->x = fx_Mul(reach, c), player->y = fx_Mul(reach, s);
    // The bearing is taken again from the stored position, since rounding x and y shifts it
    // slightly from the one asked for, and this close to an edge that decides the outcome. The
    // cast to 32 bits gives the signed shorter way round; widening to 64 bits lets the absolute
    // value of exactly half a turn be formed.
    const int64_t d = static_cast<int32_t>(math_Atan2(player->x, player->y) - soldier->heading);
    const int32_t v = static_cast<int32_t>(std::llabs(d) >> 24);
    int32_t chance = 0, nearest = 0;
    DCB* found = ai_FindTarget(soldier, &chance, &nearest);
    // 1024 units is what the search reports when no player counts. The two checks differ at v ==
    // cone: such a player is near but not found.
    ASSERT_EQ(nearest != 1024 * kOne, v <= cone) << i;
    ASSERT_EQ(found != nullptr, v < cone) << i;
  }
}

TEST_F(SoldierTest, FindTargetReportsTheNearestPlayerAndADeadFriend) {
  DCB* soldier = Person(0, 1, 0, 0);
  soldier->ai->flags |= kAiSilent;  // still shouts at a fallen friend
  DCB* player = Person(1, 2, 300, 0);
  player->flags |= kDcbPlayer;
  int32_t chance = 0, nearest = 0;
  ai_FindTarget(soldier, &chance, &nearest);
  EXPECT_EQ(nearest, 300 * kOne);
  player->x = -300 * kOne;  // behind: not counted
  ai_FindTarget(soldier, &chance, &nearest);
  // The search writes the distance anew on each call, so the 300 units from before do not linger
  // once the player is behind.
  EXPECT_EQ(nearest, 1024 * kOne);

  Person(2, 1, 60, 0)->flags |= kDcbDestroyed;  // too far
  ai_FindTarget(soldier, &chance, &nearest);
  EXPECT_EQ(soldier->ai->alert, 0);
  // Unlike an enemy, a fallen friend is noticed outside the view cone; here the distance alone
  // decides, with 40 units near enough and 60 not.
  Person(3, 1, -40, 0)->flags |= kDcbDestroyed;  // behind, but near
  ai_FindTarget(soldier, &chance, &nearest);
  EXPECT_EQ(soldier->ai->alert, 2);
  EXPECT_EQ(script_State.groups[soldier->group].alertState, 2);
  // The log covers all the searches above, so this also shows that the friend 60 units away caused
  // no shout.
  EXPECT_EQ(SoundsOf(F().log), std::vector<int>{kPhraseDeadFriend});
}

// --- Sharing and spots.

TEST_F(SoldierTest, ShareTargetTellsMatesWhatTheyLack) {
  struct Case {
    const char* what;
    bool personKnowsDead;
    bool mateHasTarget;
    int32_t mateUnseen;
    // The return value says what a mate gained: 1 a target, 2 the news that it is dead, 3 a much
    // fresher sighting, and 0 nothing worth reporting. With the teller at 100 ticks unseen, a mate
    // at 597 gives 3 and one at 596 gives 0.
    int result;
  } cases[] = {
      {"a mate with no target is told it", false, false, 0, 1},
      {"a mate learns the target is dead", true, true, 0, 2},
      {"a mate with no target learns it is dead", true, false, 0, 2},
      {"a mate's much older sighting is refreshed", false, true, 100 + 497, 3},
      {"a slightly older sighting is refreshed quietly", false, true, 100 + 496, 0},
      {"a mate who knows more is left alone", false, true, 50, 0},
  };
  for (const Case& c : cases) {
    std::memset(&world_Tables, 0, sizeof world_Tables);
    for (AiState& ai : world_AiPool) ai = AiState{};
    DCB* enemy = Person(5, 2, 100, 0);
    DCB* person = Person(0, 1, 0, 0);
    person->ai->alert = 2, person->ai->target = enemy, person->ai->unseenTime = 100;
    // Deliberately not the enemy's real x of 100, so the check on the mate shows that the teller's
    // last known point is passed on and not the enemy's current position.
    person->ai->targetX = 7 * kOne;
    if (c.personKnowsDead) person->ai->flags |= kAiTargetDead;
    DCB* mate = Person(1, 1, 30, 40);  // exactly 50 units
    // A group of its own, because by default the mate would share group 2 with the teller and the
    // alert mark could not be traced to the mate.
    mate->group = 9;
    if (c.mateHasTarget) mate->ai->target = enemy;
    mate->ai->unseenTime = c.mateUnseen;
    EXPECT_EQ(ai_ShareTarget(person), c.result) << c.what;
    EXPECT_EQ(mate->ai->target, c.result || c.mateHasTarget ? enemy : nullptr) << c.what;
    // These are the cases in which the mate had no target before; being given one also alerts the
    // mate and its group.
    if (c.result == 1 || (c.result == 2 && !c.mateHasTarget)) {
      EXPECT_EQ(mate->ai->alert, 2) << c.what;
      EXPECT_EQ(script_State.groups[9].alertState, 2) << c.what;
      EXPECT_EQ(mate->ai->targetX, 7 * kOne) << c.what;
    }
    if (c.result == 3) {
      EXPECT_EQ(mate->ai->unseenTime, 100) << c.what;
    }
    EXPECT_EQ((mate->ai->flags & kAiTargetDead) != 0, c.personKnowsDead) << c.what;
  }
  // A mate beyond 50 units, a deaf one and a calm teller hear nothing.
  DCB* person = world_Table(kOrganics);
  DCB* far = Person(2, 1, 36, 36);  // 50.9 units
  DCB* deaf = Person(3, 1, 1, 0);
  deaf->ai->flags |= kAiDeaf;
  // Removes the mate of the last case, who stands within hearing, so that the result depends on
  // the far and the deaf one alone.
  world_Table(kOrganics)[1].itemIndex = 0;
  person->ai->flags &= ~kAiTargetDead;
  EXPECT_EQ(ai_ShareTarget(person), 0);
  EXPECT_EQ(far->ai->target, nullptr);
  EXPECT_EQ(deaf->ai->target, nullptr);
}

TEST_F(SoldierTest, SpotIsTakenByAPersonTwoUnitsAwayInEveryAxis) {
  DCB* person = Person(0, 1, 10, 10);
  EXPECT_EQ(ai_SpotIsFree(person), 1);
  DCB* other = Person(1, 2, 12, 8);
  // The other person is now exactly two units off in x, y and z, and the spot still counts as
  // taken. One fixed-point step more in z alone frees it, so the limit is inclusive and all three
  // axes must be within it.
  other->z = -2 * kOne;
  EXPECT_EQ(ai_SpotIsFree(person), 0);
  other->z = -2 * kOne - 1;
  EXPECT_EQ(ai_SpotIsFree(person), 1);
}

TEST_F(SoldierTest, AlertBoxesAlertAndTurnToTheirCentre) {
  DCB* person = Person(0, 1, 0, 0);
  person->group = 4;
  world_EventBoxes.boxes[0] = EventBox{0, 2, 5 * kOne, 9 * kOne, 0, 0, 0, 0};  // not over the person
  // After the flags and the team come the lower and upper bounds in x, y and z. The person stands
  // on the edge at y = 0, and the centre at (0, 2) lies straight along +y, which gives the quarter
  // turn expected below.
  world_EventBoxes.boxes[1] = EventBox{0, 2, -kOne, kOne, 0, 4 * kOne, -kOne, kOne};
  world_EventBoxes.count = 2;
  ai_CheckEnemyBoxes(person);  // without flag bit 1 no enemy box
  EXPECT_EQ(person->ai->alert, 0);
  ai_CheckAlertBoxes(person);
  EXPECT_EQ(person->ai->alert, 2);
  EXPECT_EQ(person->heading, 0x40000000u);  // towards +y
  EXPECT_EQ(script_State.groups[4].alertState, 2);

  DCB* other = Person(1, 1, 0, 0);
  other->group = 5;
  // Bit 1 turns the box into an enemy box, for which the team matters: a box of the person's own
  // team is ignored.
  world_EventBoxes.boxes[1].flags = 2;
  world_EventBoxes.boxes[1].team = 1;  // its own team's shot
  ai_CheckEnemyBoxes(other);
  EXPECT_EQ(other->ai->alert, 0);
  world_EventBoxes.boxes[1].team = 2;
  ai_CheckEnemyBoxes(other);
  EXPECT_EQ(other->ai->alert, 2);
  EXPECT_EQ(script_State.groups[5].alertState, 0);  // the group is not marked
}

// --- Detours.

TEST_F(SoldierTest, AvoidObstacleTriesStrictThenLooseHeadingsAndAvoidsWater) {
  // The ground by the bearing from the origin, in 1/64 turns: a wall from
  // -16 to +12 (a quarter turn either side), deep water from +8 to +12
  // below a step 1 unit high from +13 on.
  static int32_t (*const wallAndWater)(int32_t, int32_t) = [](int32_t x, int32_t y) {
    // Adding half a sector before the shift rounds to the nearest 1/64 turn, and the signed shift
    // yields -32 to 31. Bearings just below zero therefore fall into sector 0 and not -1.
    const int32_t sixtyFourths = static_cast<int32_t>(math_Atan2(x, y) + 0x2000000u) >> 26;
    if (sixtyFourths >= -16 && sixtyFourths < 8) return 5 * kOne;
    if (sixtyFourths >= 8 && sixtyFourths <= 12) return -kOne;
    // Also covers -32 to -17, since those values are below 20 as well. The ground left of the wall
    // is thus one unit high, and the left-hand case ends at -17, the first sector past the wall.
    return sixtyFourths <= 20 ? kOne : 0;
  };
  struct Case {
    const char* what;
    uint32_t flags;
    int32_t water;
    int32_t (*ground)(int32_t, int32_t);
    uint32_t heading;  // 1/64 turns
  } cases[] = {
      {"right side: the first dry strict heading", kAiDetourRight, 0, wallAndWater, 8},
      {"avoiding water: past the water", kAiDetourRight | kAiAvoidsWater, kOne / 5, wallAndWater, 21},
      {"a one-unit step everywhere: the first loose heading", kAiDetourRight, 0,
       [](int32_t, int32_t) { return kOne; }, 4},
      {"left side", kAiDetourLeft, 0, wallAndWater, 64 - 17},
      {"walled in all round: its own heading", kAiDetourLeft, 0, [](int32_t, int32_t) { return 9 * kOne; }, 0},
  };
  for (const Case& c : cases) {
    DCB* person = Person(0, 1, 0, 0);
    person->ai->flags = c.flags;
    // In the second case the water stands at 0.2, so the floor at -1 is 1.2 deep and sectors 8 to
    // 12 drop out. Sectors 13 to 20 are a one-unit step, which leaves 21 as the first level
    // ground.
    F().water = c.water;
    F().ground = c.ground;
    EXPECT_EQ(ai_AvoidObstacle(person), c.heading * 0x4000000u) << c.what;
    // A side that is already set must survive the call, even when no way round is found.
    EXPECT_EQ(person->ai->flags, c.flags) << c.what;
  }
  // Without a side one is chosen and remembered.
  DCB* person = Person(0, 1, 0, 0);
  F().ground = wallAndWater;
  const uint32_t first = ai_AvoidObstacle(person);
  const uint32_t side = person->ai->flags & (kAiDetourLeft | kAiDetourRight);
  ASSERT_TRUE(side == kAiDetourLeft || side == kAiDetourRight);
  // If the side were chosen anew on each call, the soldier could swing between the two ends of the
  // wall; the remembered flag keeps the answer stable.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(ai_AvoidObstacle(person), first);
  EXPECT_EQ(person->ai->flags & (kAiDetourLeft | kAiDetourRight), side);
}

TEST_F(SoldierTest, FriendInLineOfFireAndTripCharges) {
  DCB* person = Person(0, 1, 0, 0);
  // Half a unit off the line of fire: inside a width of one unit, outside a width of a quarter.
  DCB* mate = Person(1, 1, 20, 0.5);
  Person(2, 2, 10, 0);  // an enemy in the way is no friend
  EXPECT_EQ(ai_FriendInLineOfFire(person, 30 * kOne, kOne), mate);
  EXPECT_EQ(ai_FriendInLineOfFire(person, 19 * kOne, kOne), nullptr);   // beyond the distance
  EXPECT_EQ(ai_FriendInLineOfFire(person, 30 * kOne, kOne / 4), nullptr);  // off the line
  mate->flags |= kDcbDestroyed;
  EXPECT_EQ(ai_FriendInLineOfFire(person, 30 * kOne, kOne), nullptr);

  DCB charge{};
  charge.heading = 0;
  map_.entries[3].factor1 = kOne * 2;  // running
  // Dropping the count puts the mate and the enemy beyond the end of the table; creating the
  // walker in slot 0 raises it to 1 again, so nobody else can trip the charge.
  world_Tables.count[kOrganics] = 0;
  DCB* walker = Person(0, 2, 10, 1);
  walker->animation = kStanding;
  EXPECT_EQ(ai_Tripped(&charge), 0);  // standing still
  // Entry 3 of the animation map was given a factor of 2 above. The walker has not moved, so the
  // animation alone makes the difference.
  walker->animation = 3;
  EXPECT_EQ(ai_Tripped(&charge), 1);
  walker->x = 17 * kOne;
  EXPECT_EQ(ai_Tripped(&charge), 0);  // too far
}

TEST_F(SoldierTest, TheTargetAlongTheAimIsOfTheOwnTeamOrTeamZeroAndTheLocalSightLowersTheAim) {
  DCB* person = Person(0, 1, 0, 0);
  Person(1, 2, 5, 0);  // an enemy is nobody's target here
  EXPECT_EQ(dcb_TargetAlongAim(person, 30 * kOne, kOne), nullptr);
  DCB* civilian = Person(2, 0, 10, 0);
  DCB* mate = Person(3, 1, 20, 0);
  EXPECT_EQ(dcb_TargetAlongAim(person, 30 * kOne, kOne), civilian);
  civilian->flags |= kDcbOutOfWorld;
  EXPECT_EQ(dcb_TargetAlongAim(person, 30 * kOne, kOne), mate);
  EXPECT_EQ(dcb_TargetAlongAim(person, 15 * kOne, kOne), nullptr);  // beyond the distance
  mate->flags |= kDcbOutOfWorld;

  // A civilian 100 units out, as far below the eye as the marksman rifle's
  // zeroing at zoom level 10 (120/65536 turn) lowers the aim.
  weapons_Init();
  // The zoom applies to the weapon in the player's current slot, so the person, the kit entry and
  // the slot number have to agree.
  person->weapon = 11;
  player_Local.person = person;
  player_Local.kit[3] = person->weapon;
  player_Local.currentSlot = 3;
  player_Local.zoom[0] = 10;
  civilian->flags = 0;
  civilian->x = 100 * kOne;
  // 120/65536 of a turn is about 0.0115 radians, so the drop over 100 units is about 1.15. The
  // civilian ends up near z = -0.4, far outside the quarter-unit width of a level aim from 0.75.
  const double drop = 100 * std::tan(120.0 / 65536 * 2 * M_PI);
  civilian->z = static_cast<int32_t>((0.75 - drop) * kOne);
  EXPECT_EQ(dcb_TargetAlongAim(person, 110 * kOne, kOne / 4), nullptr) << "a computer soldier aims level";
  F().local = person;
  EXPECT_EQ(dcb_TargetAlongAim(person, 110 * kOne, kOne / 4), civilian) << "the player's sight is zeroed";
  // SetUp does not reset player_Local, so this test has to leave it as it found it.
  player_Local = LocalPlayer{};
}

TEST_F(SoldierTest, FireAtTargetAimsWithinItsSpread) {
  DCB* person = Person(0, 1, 0, 0);
  DCB* target = Person(1, 2, 50, 0);
  person->ai->target = target;
  person->ai->flags |= kAiTargetInSight;
  person->ai->seenTime = 5000;
  ai_FireAtTarget(person);
  EXPECT_EQ(F().fires, 1);
  EXPECT_EQ(person->ai->seenTime, 992);  // capped
  // d = 0 after 992 ticks in sight: the aim is exact.
  EXPECT_EQ(person->heading, 0u);
  // A burst only jitters the shot and keeps the person's own angles.
  person->heading = 123, person->pitch = 456;
  // With burst set, the angles of the shot are temporary; the odd values 123 and 456 would show
  // any that were written back.
  person->ai->burst = 2;
  ai_FireAtTarget(person);
  EXPECT_EQ(F().fires, 2);
  EXPECT_EQ(person->heading, 123u);
  EXPECT_EQ(person->pitch, 456u);
  // Unseen: aimed at the last known point with spread 5.
  person->ai->burst = 0;
  person->ai->flags &= ~kAiTargetInSight;
  // The remembered point lies along +y while the target itself stands along +x, so a heading near
  // a quarter turn proves that the remembered point is used.
  person->ai->targetX = 0, person->ai->targetY = 50 * kOne;
  ai_FireAtTarget(person);
  // The signed difference wraps, so a heading just below the quarter turn gives a small negative
  // number. The bound of 5 * 30 * 65536 is about 0.8 degrees.
  const int32_t off = static_cast<int32_t>(person->heading - 0x40000000u);
  EXPECT_LE(std::abs(off), 5 * 30 * 65536);
  target->itemDef = nullptr;  // no type: nothing fires
  ai_FireAtTarget(person);
  EXPECT_EQ(F().fires, 3);
}

// --- Paths.

TEST_F(SoldierTest, LoopingPathIsVisitedInTurnEachArrivalReportedOnce) {
  Path(5, {{10, 0}, {10, 10}, {0, 10}});
  DCB* s = Person(0, 1, 0, 0);
  s->ai->pathMode = 1, s->ai->pathIndex = 5;
  std::vector<int> visits;
  for (int i = 0; i < 7; ++i) {
    // Placing the soldier right on its current node makes each call an arrival: the call reports
    // that node and moves pathNode on to the next.
    const DCB& goal = world_Table(kMarkers)[s->ai->pathNode];
    s->x = goal.x, s->y = goal.y;
    ai_FollowPath(s);
    const std::vector<int> reached = Reached(s->group, 5);
    ASSERT_EQ(reached.size(), 1u);
    visits.push_back(reached[0]);
    EXPECT_EQ(s->thinkDelay, 8);
    EXPECT_EQ(s->action, 8);  // walking
  }
  // After node 2 the path returns to node 0, since it lacks the kPathOneNode flag.
  EXPECT_EQ(visits, (std::vector<int>{0, 1, 2, 0, 1, 2, 0}));
  // The last arrival was at node 0, at (10, 0), and node 1 lies at (10, 10), so the way on points
  // straight along +y.
  EXPECT_EQ(s->heading, math_Atan2(0, 10 * kOne));  // towards node 1
}

TEST_F(SoldierTest, StopAtEndPathEndsAtItsLastNode) {
  Path(6, {{10, 0}, {10, 10}, {0, 10}}, kPathOneNode);
  DCB* s = Person(0, 1, 0, 0);
  // Starting in the middle shows that the path ends after node 2 and does not return to the
  // skipped node 0.
  s->ai->pathMode = 1, s->ai->pathIndex = 6, s->ai->pathNode = 1;
  s->ai->alert = 2;
  std::vector<int> visits;
  for (int i = 0; i < 4; ++i) {
    // Ending the path clears pathMode. Without this check the loop would go on calling with a
    // soldier that has no path.
    if (s->ai->pathMode != 1) break;
    const DCB& goal = world_Table(kMarkers)[s->ai->pathNode];
    s->x = goal.x, s->y = goal.y;
    ai_FollowPath(s);
    for (int n : Reached(s->group, 6)) visits.push_back(n);
  }
  EXPECT_EQ(visits, (std::vector<int>{1, 2}));
  EXPECT_EQ(s->ai->pathMode, 0);
  EXPECT_EQ(s->ai->pathIndex, 0);
  EXPECT_EQ(s->heading, 3 * 0x10000000u);  // the last marker's facing
  EXPECT_EQ(s->action, 64);                // alerted: crouched
  EXPECT_EQ(s->thinkDelay, 16);
}

TEST_F(SoldierTest, PathThinkDelaysOrdersAndVehicles) {
  Path(7, {{100, 0}}, kPathOneNode);
  DCB* s = Person(0, 1, 96, 0);
  s->ai->pathMode = 1, s->ai->pathIndex = 7;
  ai_FollowPath(s);
  // The delay shrinks with the distance left, so that a soldier does not walk past its node
  // between two thinks: 64 at 20 units, 32 at 4, and 8 on arrival in the looping test.
  EXPECT_EQ(s->thinkDelay, 32);  // 4 units
  s->x = 80 * kOne;
  ai_FollowPath(s);
  EXPECT_EQ(s->thinkDelay, 64);  // 20 units
  EXPECT_EQ(s->heading, 0u);
  // Under this order the alerted soldier goes prone (action 32) on the spot and does not walk on;
  // its node is kept, so the path is not lost.
  s->ai->teamOrder = 3;
  s->ai->alert = 2;
  s->ai->flags |= kAiProneWhenAlert;
  ai_FollowPath(s);
  EXPECT_EQ(s->action, 32);
  EXPECT_EQ(s->thinkDelay, 16);
  EXPECT_EQ(s->ai->pathNode, 0);

  // A vehicle at 3 units a tick reaches a node 5 units away; a soldier not.
  uint32_t heading = 0, finalHeading = 0;
  int32_t distance = 0;
  s->x = 95 * kOne;
  // Negative, as when reversing: the reach must depend on the size of the speed and not its sign.
  // The second argument of ai_PathStep selects the vehicle rule, and the same position ends the
  // path with 1 but not with 0.
  s->speed = -3 * kOne;
  EXPECT_EQ(ai_PathStep(s, 0, &heading, &distance, &finalHeading), PathStep::kGoing);
  EXPECT_EQ(distance, 5 * kOne);
  EXPECT_EQ(ai_PathStep(s, 1, &heading, &distance, &finalHeading), PathStep::kEnded);  // one node: stops

  // No path, or numbers from a peer or a file beyond the paths, their
  // nodes or the marker table: nothing to follow, nothing read outside.
  Path(11, {{5, 5}, {6, 6}});
  mission_Data.paths[11].nodes[1] = 600;
  const struct {
    int32_t path, node;
  } none[] = {{8, 0}, {-3, 0}, {500, 0}, {7, 40}, {7, -1}, {11, 1}};
  for (const auto& c : none) {
    // Set again for each pair, because a refused path switches pathMode off.
    s->ai->pathMode = 1, s->ai->pathIndex = c.path, s->ai->pathNode = c.node;
    EXPECT_EQ(ai_PathStep(s, 0, &heading, &distance, &finalHeading), PathStep::kNone) << c.path << " " << c.node;
    EXPECT_EQ(s->ai->pathMode, 0);
  }
}

TEST_F(SoldierTest, NearestNodeByWholeUnits) {
  // Nodes 1 and 3 share a point, which makes the tie that the first check needs.
  Path(9, {{10, 0}, {0, 10}, {-10, 0}, {0, 10}});
  DCB* s = Person(0, 1, 1, 9);
  EXPECT_EQ(path_NearestNode(s, 9), 1);  // ties keep the first
  s->x = -8 * kOne, s->y = 0;
  EXPECT_EQ(path_NearestNode(s, 9), 2);
  // 0 is also the answer when there is nothing to search, so a caller cannot tell it apart from
  // node 0 being nearest.
  EXPECT_EQ(path_NearestNode(s, 10), 0);  // no nodes
  EXPECT_EQ(path_NearestNode(s, 200), 0);
  s->ai = nullptr;
  EXPECT_EQ(path_NearestNode(s, 9), 0);
}

TEST_F(SoldierTest, TeamOrdersOnlyForTheSquadsComputerSoldiers) {
  DCB* mate = Person(0, 1, 0, 0);
  DCB* player = Person(1, 1, 0, 0);
  player->flags |= kDcbPlayer;
  DCB* enemy = Person(2, 2, 0, 0);
  ai_SetTeamOrder(player, 1);
  ai_SetTeamOrder(enemy, 1);
  // The mate's order is 0 already, and giving the same order again must neither print a line nor
  // change anything.
  ai_SetTeamOrder(mate, 0);  // unchanged
  EXPECT_TRUE(F().log.empty());
  EXPECT_EQ(player->ai->teamOrder, 0);
  F().label = "Hold position and hold fire, whatever comes";
  ai_SetTeamOrder(mate, 1);
  EXPECT_EQ(F().log, std::vector<std::string>{"line STRMISC35 green"});
  EXPECT_EQ(mate->ai->teamOrder, 1);
  // The plan text is the order's label cut to fit its buffer, while the printed line comes from a
  // different string, so the long label does not show up in the log.
  EXPECT_EQ(std::string(mate->ai->planText), "Hold position and hold fire, wh");  // 31 characters
  ai_SetTeamOrder(mate, 1);
  EXPECT_EQ(F().log.size(), 1u);
}

// --- The computer soldier.

TEST_F(SoldierTest, CalmAndAlertedSearchesByDistanceBands) {
  struct Case {
    int alert;
    double nearest;
    int32_t interval;
  } cases[] = {{0, 20, 62}, {0, 50, 124}, {0, 150, 372}, {2, 20, 62}, {2, 150, 248}};
  for (const Case& c : cases) {
    DCB* s = Person(0, 1, 0, 0);
    s->ai->alert = static_cast<uint8_t>(c.alert);
    s->ai->nearestPlayer = static_cast<int32_t>(c.nearest * kOne);
    // One tick short of the interval no search happens and the timer simply grows by the 64 ticks
    // of the think delay: 61 becomes 125. At 62 the search runs, the timer restarts at 0 and ends
    // at 64.
    s->ai->searchTime = c.interval - 1;
    ai_org1(s, 0);
    EXPECT_EQ(s->ai->searchTime, c.interval - 1 + 64) << c.interval;  // not yet
    s->ai->searchTime = c.interval;
    ai_org1(s, 0);
    EXPECT_EQ(s->ai->searchTime, 64) << c.interval;  // searched, then slept
    EXPECT_EQ(s->thinkDelay, 64);
  }
}

TEST_F(SoldierTest, CalmSoldierWhoSpotsAnEnemyEngages) {
  DCB* s = Person(0, 1, 0, 0);
  s->ai->searchTime = 62;
  DCB* enemy = Person(1, 2, 5, 0);
  ai_org1(s, 0);
  EXPECT_EQ(s->ai->target, enemy);
  EXPECT_EQ(s->ai->alert, 2);
  EXPECT_EQ(s->ai->mode, 2);
  EXPECT_EQ(s->thinkDelay, 16);
  EXPECT_EQ(script_State.groups[s->group].alertState, 2);
  // The groups a group has seen are kept as bits in 32-bit words: the enemy's group 3 is bit 3 of
  // word 0.
  EXPECT_NE(script_State.seen[s->group][enemy->group >> 5] & (1u << (enemy->group & 31)), 0u);
  EXPECT_EQ(SoundsOf(F().log), std::vector<int>{kPhraseSpotted});
}

// Starts from a soldier already in a fight, skipping the search, so that tests can look at firing
// and holding alone.
class EngagedSoldierTest : public SoldierTest {
 protected:
  // A soldier holding (mode 2) with an enemy in sight `distance` units ahead.
  DCB* Engaged(double distance) {
    // The soldier faces 3/16 of a turn away from the enemy, so a heading of 0 afterwards shows
    // that it turned.
    DCB* s = Person(0, 1, 0, 0, 0x30000000u);
    DCB* enemy = Person(1, 2, distance, 0);
    s->ai->alert = 2, s->ai->target = enemy, s->ai->mode = 2;
    s->ai->flags |= kAiTargetInSight;
    s->ai->targetX = enemy->x;
    return s;
  }
  // Fires over `thinks` thinks, with `seen` ticks in sight before each.
  int FiresOver(DCB* s, int thinks, int32_t seen) {
    F().fires = 0;
    for (int i = 0; i < thinks; ++i) {
      // A think advances these timers. Setting them back each time keeps the soldier in the same
      // phase of the fight, so the number of shots depends on `seen` alone.
      s->ai->seenTime = seen, s->ai->modeTime = 0, s->ai->sightTime = 0;
      ai_org1(s, 0);
    }
    return F().fires;
  }
};

TEST_F(EngagedSoldierTest, FiresOnlyAfterTheTargetWasSeenLongEnough) {
  DCB* s = Engaged(20);
  EXPECT_EQ(FiresOver(s, 20, 40), 0);
  const int fires = FiresOver(s, 20, 65);
  // Twenty coin flips give about ten shots; the wide bounds of 3 to 17 allow for a different order
  // of random draws after a change elsewhere.
  EXPECT_GT(fires, 2);  // a coin flip each think
  EXPECT_LT(fires, 18);
  EXPECT_EQ(s->heading, 0u);  // faces the target
  EXPECT_EQ(s->action, 64);   // alerted, standing fire crouched
}

TEST_F(EngagedSoldierTest, HoldFireOrderTurnsButNeverFires) {
  DCB* s = Engaged(20);
  s->ai->teamOrder = 1;
  // Starts in the moving mode, to show that the order also brings the soldier back to holding.
  s->ai->mode = 1;
  EXPECT_EQ(FiresOver(s, 30, 500), 0);
  EXPECT_EQ(s->ai->mode, 2);
  EXPECT_EQ(s->heading, 0u);
}

TEST_F(EngagedSoldierTest, ReexaminesByDistanceAndHoldsGround) {
  struct Case {
    double distance;
    int32_t delay;
  } cases[] = {{25, 16}, {50, 32}, {100, 64}};
  for (const Case& c : cases) {
    DCB* s = Engaged(c.distance);
    s->ai->teamOrder = 1;  // no shots to change the picture
    ai_org1(s, 0);
    EXPECT_EQ(s->thinkDelay, c.delay) << c.distance;
  }
  // Hold ground: never near, keeps to its path, never moves on the target.
  Path(3, {{0, 50}});
  DCB* s = Engaged(10);
  s->ai->flags |= kAiHoldGround;
  s->ai->pathMode = 1, s->ai->pathIndex = 3;
  for (int i = 0; i < 10; ++i) {
    // Far beyond the 310 ticks of holdTime, so a change to moving would be due at each think if
    // the flag did not prevent it.
    s->ai->modeTime = 10000;
    ai_org1(s, 0);
    EXPECT_EQ(s->ai->nearFlag, 0);
    EXPECT_EQ(s->heading, 0x40000000u);  // towards the path's node
    EXPECT_NE(s->ai->mode, 1);
  }
  // Without it, the soldier near its target leaves the path to fight.
  s->ai->flags &= ~kAiHoldGround;
  ai_org1(s, 0);
  EXPECT_EQ(s->ai->nearFlag, 1);
}

TEST_F(EngagedSoldierTest, GivesUpAnUnseenTargetAndDropsADeadOne) {
  DCB* s = Engaged(20);
  s->ai->flags &= ~kAiTargetInSight;
  // One tick more than the giveUpTime of 18600 set by Person.
  s->ai->unseenTime = 18601;
  ai_org1(s, 0);
  EXPECT_EQ(s->ai->target, nullptr);
  EXPECT_EQ(s->thinkDelay, 16);

  s = Engaged(20);
  s->ai->target->flags |= kDcbDestroyed;
  // Naming the soldier as the attacker makes this its own kill, which it reports in spite of
  // kAiSilent.
  s->ai->target->attacker = s;
  s->ai->flags |= kAiSilent;
  ai_org1(s, 0);
  EXPECT_NE(s->ai->flags & kAiTargetDead, 0u);
  EXPECT_EQ(SoundsOf(F().log), std::vector<int>{kPhraseTargetDown});  // its own kill
}

TEST_F(SoldierTest, SilentSoldiersKeepQuietButForTheirOwnKillAndFallenFriends) {
  struct Case {
    const char* what;
    void (*build)(SoldierTest* t, DCB* s);
    int slot;
    // Whether the phrase is still spoken with kAiSilent set; true for the soldier's own kill and
    // for a fallen friend.
    bool silentSays;
  } cases[] = {
      {"alerted by a box",
       [](SoldierTest*, DCB*) {
         world_EventBoxes.boxes[0] = EventBox{0, 2, -kOne, kOne, -kOne, kOne, -kOne, kOne};
         world_EventBoxes.count = 1;
       },
       kPhraseAlerted, false},
      {"spots an enemy", [](SoldierTest* t, DCB* s) { s->ai->searchTime = 62, t->Person(1, 2, 5, 0); }, kPhraseSpotted,
       false},
      {"covering talk",
       [](SoldierTest* t, DCB* s) {
         DCB* enemy = t->Person(1, 2, 500, 500);
         // The phrase timer is set high enough for talk to be due; the mate added next gives the
         // soldier someone to talk to.
         s->ai->alert = 2, s->ai->target = enemy, s->ai->phraseTime = 497, s->ai->teamOrder = 1;
         t->Person(2, 1, 10, 0);
       },
       kPhraseCovering, false},
      {"tells a mate the target is down",
       [](SoldierTest* t, DCB* s) {
         DCB* enemy = t->Person(1, 2, 500, 500);
         s->ai->alert = 2, s->ai->target = enemy, s->ai->phraseTime = 497, s->ai->flags |= kAiTargetDead;
         t->Person(2, 1, 10, 0);
       },
       kPhraseTargetDown, false},
      {"its own kill",
       [](SoldierTest* t, DCB* s) {
         DCB* enemy = t->Person(1, 2, 10, 0);
         enemy->flags |= kDcbDestroyed, enemy->attacker = s;
         s->ai->alert = 2, s->ai->target = enemy, s->ai->flags |= kAiTargetInSight;
       },
       kPhraseTargetDown, true},
      {"a fallen friend",
       [](SoldierTest* t, DCB* s) { s->ai->searchTime = 62, t->Person(1, 1, 10, 0)->flags |= kDcbDestroyed; },
       kPhraseDeadFriend, true},
  };
  for (const Case& c : cases) {
    // The scene is built twice from nothing, because the think changes the soldier, the target and
    // the log.
    for (const bool silent : {false, true}) {
      std::memset(&world_Tables, 0, sizeof world_Tables);
      for (AiState& ai : world_AiPool) ai = AiState{};
      world_EventBoxes.count = 0;
      // Cleared so that the exact comparison below sees this run's phrases alone; one phrase too
      // many fails as well.
      F().log.clear();
      DCB* s = Person(0, 1, 0, 0);
      if (silent) s->ai->flags |= kAiSilent;
      c.build(this, s);
      ai_org1(s, 0);
      const std::vector<int> said = SoundsOf(F().log);
      if (!silent || c.silentSays)
        EXPECT_EQ(said, std::vector<int>{c.slot}) << c.what << (silent ? " (silent)" : "");
      else
        EXPECT_TRUE(said.empty()) << c.what << " (silent)";
    }
  }
}

TEST_F(SoldierTest, DeathClientsAndThePlayersPerson) {
  DCB* s = Person(0, 1, 0, 0);
  s->ai->weapon = 7;
  game_Setup.isHost = 0;
  s->ai->searchTime = 1000;
  ai_org1(s, 0);
  // On a client the soldier sleeps long and leaves its timers alone, but still takes over the
  // weapon from its AI state.
  EXPECT_EQ(s->thinkDelay, 1024);
  EXPECT_EQ(s->ai->searchTime, 1000);  // nothing else
  EXPECT_EQ(s->weapon, 7);
  game_Setup.isHost = 1;

  s->hitPoints = 0;
  ai_org1(s, 0);
  // All three bits of the mask must be set, and other flags are ignored.
  EXPECT_EQ(s->flags & 0x144u, 0x144u);
  EXPECT_EQ(s->life, 170);  // the first of the death family
  EXPECT_EQ(s->speed, 170);
  EXPECT_EQ(s->thinkDelay, 64);
  EXPECT_EQ(F().log, std::vector<std::string>{"killed 0"});
  ai_org1(s, 0);
  EXPECT_EQ(s->thinkDelay, 1024);

  // A player's person: transient marks cleared, objective nodes reported by
  // team while it stands inside a node's radius.
  Path(2, {{0, 0}, {3, 0}, {40, 0}});
  // At x = 0.25 the person is 0.25 from node 0 with its radius of 0.5, and 2.75 from node 1, which
  // counts only thanks to this wider radius. Node 2 at 40 stays out of reach.
  world_Table(kMarkers)[1].speed = 4 * kOne;
  struct Case {
    int team;
    std::vector<int> nodes;
  } cases[] = {{1, {0, 1}}, {2, {0, 1}}, {3, {}}};
  for (const Case& c : cases) {
    DCB* p = Person(1, c.team, 0.25, 0);
    p->flags |= kDcbPlayer | (1u << 15) | (1u << 28);
    p->ai->pathIndex = 2;
    ai_plyr(p, 0);
    // An exact comparison: bits 15 and 28 must be gone, and nothing but the changed mark may be
    // added.
    EXPECT_EQ(p->flags, kDcbPlayer | kDcbChanged);
    EXPECT_EQ(p->thinkDelay, 64);
    // A player's arrivals are filed under the team, not under the group as for soldiers. Person
    // made the group team + 1, so mixing up the two would show here.
    EXPECT_EQ(Reached(c.team, 2), c.nodes) << c.team;
  }
  DCB* p = world_Table(kOrganics) + 1;
  p->hitPoints = -5;
  F().log.clear();
  ai_plyr(p, 0);
  EXPECT_EQ(p->flags & 0x244u, 0x244u);
  EXPECT_EQ(F().log, std::vector<std::string>{"player killed 1"});
  // A value the code would not choose itself, so it shows that a dead player's next think leaves
  // the delay alone, where a dead soldier's sets it to 1024.
  p->thinkDelay = 5;
  ai_plyr(p, 0);
  EXPECT_EQ(p->thinkDelay, 5);  // left as it is
}

}  // namespace
}  // namespace soldier_checks
}  // namespace ks2
