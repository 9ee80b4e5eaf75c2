/*
 * Runs the think and move functions of the animals and the searchlight against faked neighbours,
 * and checks whom they choose, how they travel and what they ask for. The fixture rebuilds the
 * item definitions, world tables, AI states and fakes before each test. Tests then put people and
 * animals straight into table slots and either call a handler directly or play ticks, in which a
 * think runs once its delay has run out and a move follows. The fakes answer from one shared
 * record and write requests into its log. As this state is global, some loops call SetUp again for
 * each case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "shooter/render/commands.h"
#include "shooter/system/math.h"
#include "shooter/world/animals.h"
#include "shooter/world/behaviour.h"
#include "shooter/world/game.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/mission.h"
#include "shooter/world/script.h"
#include "shooter/world/soldier.h"
#include "shooter/world/standins_behaviour.h"
#include "shooter/world/tests/fixed_point.h"
#include "shooter/world/update.h"
#include "shooter/world/vehicle.h"
#include "shooter/world/world.h"

namespace ks2 {
namespace animal_checks {
namespace {

// What the fakes were asked and what they answer.
struct Fakes {
  // Several tests compare the whole list, so both the order of the requests and the absence of
  // others are part of what they check.
  std::vector<std::string> log;  // "sound id", "here id", "effect n sound", "blast kind", "explode", "place"
  // With the water at 0 and the default ground at -10 units, the world is open water ten units
  // deep. Tests that need land replace the ground function.
  int32_t water = 0;
  int32_t (*ground)(int32_t x, int32_t y) = [](int32_t, int32_t) { return -10 * kOne; };
  // 0 means the view is blocked. The vehicles' faked test of sight takes 1 and 2 as seen.
  int sight = 1;
  DCB* local = nullptr;
  std::vector<DCB*> placed;
};
// The service callbacks capture nothing, so they reach the record through this function rather
// than through the fixture.
Fakes& F() {
  static Fakes f;
  return f;
}
// Whole lines are compared, so asking for "sound 7" would not count "sound 76".
int Logged(const std::string& line) {
  int n = 0;
  for (const std::string& l : F().log) n += l == line;
  return n;
}

// These values index both the item table and kIds, so the two lists must keep the same order.
// Numbering starts at 1 because an item index of 0 marks an empty slot.
enum : int32_t { kPersonDef = 1, kLightDef, kBirdDef, kTreeDef, kGullDef, kFishDef, kVultureDef, kPenguinDef,
                 kBirdAgainDef, kDefCount };
// The last entry repeats the id 4051 of kBirdDef. That lets a test tell whether a search by id
// settles on the first or the last match.
constexpr int32_t kIds[kDefCount] = {0, 5000, 4095, 4051, 4090, 4091, 4092, 4093, 4094, 4051};

// Degrees as an item's turn rate.
int32_t TurnRate(int degrees) { return ((degrees * 65536) / 360) >> 6; }

class AnimalTest : public ::testing::Test {
 public:
  void SetUp() override {
    math_InitSineTable();
    // A fixed seed makes the random choices repeat from run to run, so the counted bounds below
    // cannot pass once and fail the next time.
    math_SetSeed(1234);
    F() = Fakes{};
    for (int i = 1; i < kDefCount; ++i) {
      items_[i] = ItemDef{};
      items_[i].id = kIds[i];
      items_[i].type = i == kPersonDef ? 3 : 6;
      items_[i].attribBits = kAttribAiData;
      items_[i].acceleration = 1024;
      items_[i].turnRate = TurnRate(90);
      items_[i].hitPoints[0] = 2;
    }
    // The searchlight turns far more slowly than the rest. 4 degrees become 4 x 65536 / 360 = 728,
    // shifted down by 6 to 11, while 90 degrees become 16384 and then 256.
    items_[kLightDef].turnRate = TurnRate(4);
    itemdef_SetTable(items_, kDefCount);
    std::memset(&world_Tables, 0, sizeof world_Tables);
    for (AiState& ai : world_AiPool) ai = AiState{};
    std::memset(&script_State, 0, sizeof script_State);
    game_Setup = GameSetup{};
    game_Setup.isHost = 1;
    input_DebugFlags = 0;
    AnimalServices& s = animal_Services;
    s = AnimalServices{};
    s.groundHeight = [](int32_t x, int32_t y) { return F().ground(x, y); };
    s.waterLevel = [] { return F().water; };
    s.playSound = [](int32_t id, int32_t, int32_t, int32_t) {
      F().log.push_back("sound " + std::to_string(id));
      return 1;
    };
    // Logged under a different word from playSound, so a test can tell which of the two ways a
    // sound was asked for.
    s.playHere = [](int32_t id, int32_t, int32_t, int32_t) { F().log.push_back("here " + std::to_string(id)); };
    s.spawnEffect = [](int32_t, int32_t, int32_t, int effect, int32_t sound) {
      F().log.push_back("effect " + std::to_string(effect) + " " + std::to_string(sound));
      return 1;
    };
    s.explode = [](DCB*, int32_t, int32_t, int32_t, int count, uint32_t) {
      F().log.push_back("explode " + std::to_string(count));
      return 1;
    };
    s.queueBlast = [](int32_t kind, int32_t, int32_t, int32_t, DCB*) {
      F().log.push_back("blast " + std::to_string(kind));
    };
    s.sendDestroyed = [](DCB*, int32_t) {
      F().log.push_back("destroyed");
      return 1;
    };
    s.sight = [](const DCB*, const Vec3&, const DCB*, const Vec3&) { return F().sight; };
    s.localPerson = [] { return F().local; };
    // Unlike the other fakes this one does the real work, so that tests can inspect the placed
    // object. The result is kept unchecked, and a test must rule out null before using it.
    s.place = [](const DCB& prepared) {
      DCB* d = dcb_Place(prepared, 0);
      F().placed.push_back(d);
      F().log.push_back("place");
      return d;
    };
    // Both sets of services answer from the same value, so an animal and the vehicle code it uses
    // cannot disagree about what is in view.
    vehicle_Services.sees = [](const DCB*, const DCB*) { return F().sight == 1 || F().sight == 2; };
  }
  // The item table and the placed objects point into this fixture's items_, which dies with the
  // test. Both are cleared so that nothing global keeps a pointer to it.
  void TearDown() override {
    itemdef_SetTable(nullptr, 0);
    animal_Services = animal_DefaultServices();
    vehicle_Services = vehicle_DefaultServices();
    game_Setup = GameSetup{};
    input_DebugFlags = 0;
    std::memset(&world_Tables, 0, sizeof world_Tables);
  }

  // A person of that team in organic slot `slot` at (x, y, z) whole units.
  DCB* Person(int slot, int team, double x, double y, double z = 0) {
    DCB& d = world_Table(kOrganics)[slot];
    d = DCB{};
    d.itemIndex = kPersonDef;
    d.itemDef = &items_[kPersonDef];
    d.team = static_cast<int16_t>(team);
    d.x = Fx(x), d.y = Fx(y), d.z = Fx(z);
    d.hitPoints = 100;
    // The count only grows, so filling a low slot after a high one does not cut the high one out
    // of the scans.
    world_Tables.count[kOrganics] = std::max(world_Tables.count[kOrganics], slot + 1);
    return &d;
  }
  // An animal or light of that definition in item slot `slot`, calm
  // unless `alert`, with an eager aggression.
  DCB* Animal(int slot, int32_t def, double x, double y, double z = 0, int team = 1) {
    DCB& d = world_Table(kItems)[slot];
    d = DCB{};
    d.itemIndex = def;
    d.itemDef = &items_[def];
    d.team = static_cast<int16_t>(team);
    d.x = Fx(x), d.y = Fx(y), d.z = Fx(z);
    d.hitPoints = 2;
    d.aiHandler = nullptr;
    d.ai = ai_Alloc(&d);
    d.ai->aggression = kOne;
    d.ai->viewCone = 0x8000;
    world_Tables.count[kItems] = std::max(world_Tables.count[kItems], slot + 1);
    return &d;
  }
  // Item slot 0, where the scan test puts its animal. The scene functions capture nothing and find
  // it through this call.
  static DCB* Watcher() { return world_Table(kItems); }
  static int32_t Fx(double v) { return static_cast<int32_t>(std::lround(v * kOne)); }
  static double Units(int32_t v) { return v / double(kOne); }
  // Ticks of the world: a think when the delay runs out, then the move.
  static void Run(DCB* o, void (*ai)(DCB*, int32_t), void (*move)(DCB*), int ticks) {
    for (int t = 0; t < ticks; ++t) {
      // Think, move and count down, in this order, make a delay of N last exactly N ticks. A think
      // that sets 64 leaves 63 at the end of its own tick, and the next think comes 64 ticks
      // later.
      if (o->thinkDelay < 1) ai(o, kAiThink);
      if (move) move(o);
      --o->thinkDelay;
    }
  }

  ItemDef items_[kDefCount];
};

// --- The scans.

TEST_F(AnimalTest, TheScansCountOtherTeamsInViewAndWeighFiringAndTheLocalPersonHides) {
  enum Scan { kCone, kWater, kCarrion, kThreat };
  struct Case {
    const char* what;
    Scan scan;
    void (*scene)(AnimalTest*, DCB* person);
    // The person stands 30 units away: 100 / 30 x 2 is about 6.67, and a calm watcher gets a
    // quarter, about 1.67. The threat there is 5 / 30 x 8, about 1.33. At half a unit it is 5 x 8
    // = 40 and not 80, as the distance counts as at least one unit. The 64-bit type holds 5
    // shifted up by 32.
    int64_t value;  // the chance (threat: the threat) in 16.16; 0: none found
  } cases[] = {
      // 100 / 30 x 2 (not a player's person); alerted, so the whole score.
      {"another team in the cone", kCone, [](AnimalTest*, DCB*) {}, (int64_t{100} << 16) / 30 * 2},
      {"fires: six times", kCone, [](AnimalTest*, DCB* p) { p->flags |= kDcbFiringMark; },
       (int64_t{100} << 16) / 30 * 12},
      {"a player's person counts once", kCone, [](AnimalTest*, DCB* p) { p->flags |= kDcbPlayer; },
       (int64_t{100} << 16) / 30},
      {"team 0", kCone, [](AnimalTest*, DCB* p) { p->team = 0; }, 0},
      {"the own team", kCone, [](AnimalTest*, DCB* p) { p->team = 1; }, 0},
      {"out of sight", kCone, [](AnimalTest*, DCB*) { F().sight = 0; }, 0},
      {"beside the cone", kCone, [](AnimalTest*, DCB* p) { p->y = p->x, p->x = 0; }, 0},
      {"above its pitch", kCone, [](AnimalTest*, DCB* p) { p->z = Fx(30); }, 0},
      {"dead", kCone, [](AnimalTest*, DCB* p) { p->flags |= kDcbDestroyed; }, 0},
      {"the local person", kCone, [](AnimalTest*, DCB* p) { F().local = p; }, (int64_t{100} << 16) / 30 * 2},
      {"the local person hidden", kCone,
       [](AnimalTest*, DCB* p) { F().local = p, input_DebugFlags = kDebugUnseen; }, 0},
      {"calm: a quarter", kCone, [](AnimalTest* t, DCB*) { t->Watcher()->ai->alert = 0; },
       (int64_t{100} << 16) / 30 * 2 / 4},
      // Threat: 5 / distance x 8, 64 while firing.
      {"threat", kThreat, [](AnimalTest*, DCB*) {}, (int64_t{5} << 32) / Fx(30) * 8},
      {"threat of a firing person", kThreat, [](AnimalTest*, DCB* p) { p->flags |= kDcbFiringMark; },
       (int64_t{5} << 32) / Fx(30) * 64},
      {"threat within a unit", kThreat, [](AnimalTest*, DCB* p) { p->x = Fx(0.5); }, int64_t{40} << 16},
      {"no threat from team 0", kThreat, [](AnimalTest*, DCB* p) { p->team = 0; }, 0},
      {"no threat hidden", kThreat, [](AnimalTest*, DCB* p) { F().local = p, input_DebugFlags = kDebugUnseen; },
       0},
      // Carrion: only the dead, 100 / 30 x 2.
      {"the living are no carrion", kCarrion, [](AnimalTest*, DCB*) {}, 0},
      {"a body", kCarrion, [](AnimalTest*, DCB* p) { p->flags |= kDcbDestroyed; }, (int64_t{100} << 16) / 30 * 2},
      {"a hidden body", kCarrion,
       [](AnimalTest*, DCB* p) { p->flags |= kDcbDestroyed, F().local = p, input_DebugFlags = kDebugUnseen; }, 0},
      // Water: a swimmer x 6, a person on the shore / 256, team 0 never.
      {"a swimmer", kWater, [](AnimalTest*, DCB* p) { p->flags |= kPersonInWater; },
       (int64_t{100} << 16) / 30 * 65 / 65 * 6},
      {"on the shore", kWater, [](AnimalTest*, DCB*) {}, (int64_t{100} << 16) / 30 / 256},
      {"high above the water", kWater, [](AnimalTest*, DCB* p) { p->z = Fx(1.5); }, 0},
      {"a swimmer of team 0", kWater, [](AnimalTest*, DCB* p) { p->flags |= kPersonInWater, p->team = 0; }, 0},
      {"a hidden swimmer", kWater,
       [](AnimalTest*, DCB* p) { p->flags |= kPersonInWater, F().local = p, input_DebugFlags = kDebugUnseen; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Scenes change the faked sight, the local person and the debug flags, so each case starts
    // from a fresh set-up.
    SetUp();
    DCB* watcher = Animal(0, c.scan == kWater ? kFishDef : kLightDef, 0, 0);
    // Set before the scene runs, because the calm case puts it back to 0.
    watcher->ai->alert = 2;
    DCB* person = Person(0, 2, 30, 0);
    c.scene(this, person);
    int32_t chance = 0;
    DCB* found = nullptr;
    switch (c.scan) {
      case kCone: found = ai_ScanCone(watcher, &chance); break;
      case kWater: found = ai_ScanWater(watcher, &chance); break;
      case kCarrion: found = ai_ScanCarrion(watcher, &chance); break;
      // The threat is only a number and names no one, so the person counts as found whenever it is
      // not zero.
      case kThreat: chance = ai_Threat(watcher), found = chance ? person : nullptr; break;
    }
    EXPECT_EQ(found, c.value ? person : nullptr);
    EXPECT_NEAR(chance, c.value, 64);
  }
}

// --- The searchlight.

TEST_F(AnimalTest, ASearchlightWithNoOneInViewSweepsFortyFiveDegreesEitherSide) {
  DCB* light = Animal(0, kLightDef, 0, 0);
  light->heading = 0x40000000u;
  int64_t low = 0, high = 0;
  int turns = 0;
  int32_t lastSide = 0;
  for (int t = 0; t < 20000; ++t) {
    if (light->thinkDelay < 1) ai_slgt(light, kAiThink);
    move_slgt(light);
    --light->thinkDelay;
    // The unsigned difference wraps and is then read as signed, giving the shorter turn to either
    // side of the start, where 0x20000000 is 45 degrees.
    const int32_t off = static_cast<int32_t>(light->heading - 0x40000000u);
    low = std::min<int64_t>(low, off), high = std::max<int64_t>(high, off);
    // The sign of aux[2] tells the side of the sweep. As lastSide starts at 0, the first tick
    // already counts, so four turns mean at least three reversals.
    const int32_t side = light->aux[2] > 0 ? 1 : -1;
    if (side != lastSide) ++turns, lastSide = side;
  }
  // The stored start is the heading with its lowest bit set. Measured from 0x40000000, that shifts
  // both ends of the sweep by one: 0x20000000 + 1 and -0x20000000 + 1.
  EXPECT_EQ(light->aux[0], 0x40000001);
  EXPECT_EQ(high, 0x20000001);  // the start heading's low bit is set
  EXPECT_EQ(low, -0x1FFFFFFF);
  EXPECT_GE(turns, 4);
}

TEST_F(AnimalTest, ASearchlightFollowsAPersonForSevenThinksThenScansAgain) {
  DCB* light = Animal(0, kLightDef, 0, 0);
  light->ai->alert = 2;
  light->ai->aggression = 100 * kOne;
  DCB* person = Person(0, 2, 30, 5);
  std::vector<int32_t> delays;
  for (int think = 0; think < 10; ++think) {
    ai_slgt(light, kAiThink);
    delays.push_back(light->thinkDelay);
    EXPECT_EQ(light->ai->target, person);
    // It aims within its sweep, about at the person.
    const int32_t turn = static_cast<int32_t>(static_cast<uint32_t>(light->wantedHeading) - light->aux[0]);
    EXPECT_LE(std::abs(turn), 0x20000000);
  }
  // The first think scans and sets 16, then seven thinks follow the person at 32 each. The ninth
  // scans again, finds the same person, and the tenth follows.
  EXPECT_EQ(delays, (std::vector<int32_t>{16, 32, 32, 32, 32, 32, 32, 32, 16, 32}));
  // The person is at 30, 5, a bearing of about 9.5 degrees in a circle of 2^32. The tolerance is
  // about a third of a degree.
  EXPECT_NEAR(light->wantedHeading, std::atan2(5.0, 30.0) / (2 * M_PI) * 4294967296.0, 0x400000);
  // A dead person is dropped at the next following think.
  person->flags |= kDcbDestroyed;
  ai_slgt(light, kAiThink);
  // Dropping a dead person takes two thinks: the first only raises the flag, and the second clears
  // the target.
  EXPECT_TRUE(light->ai->flags & kAiTargetDead);
  ai_slgt(light, kAiThink);
  EXPECT_EQ(light->ai->target, nullptr);
}

TEST_F(AnimalTest, AShotOutSearchlightBlowsUpOnceAndSleeps) {
  DCB* light = Animal(0, kLightDef, 0, 0);
  light->hitPoints = 0;
  ai_slgt(light, kAiDamaged);
  // The light still has no hit points at this second call, so without a check for being destroyed
  // already it would explode twice.
  ai_slgt(light, kAiThink);
  EXPECT_EQ(F().log, (std::vector<std::string>{"explode 0"}));
  EXPECT_EQ(light->flags & 0x10Cu, 0x10Cu);
  EXPECT_EQ(light->thinkDelay, 1024);
}

// --- Birds.

TEST_F(AnimalTest, ABirdTreeReleasesThreeBirdsOfTheLastBirdItemOrStaysSilentWithoutOne) {
  for (bool birds : {true, false}) {
    SCOPED_TRACE(birds);
    SetUp();
    // Both definitions must lose the id, since either one would do for the tree.
    if (!birds) items_[kBirdDef].id = items_[kBirdAgainDef].id = 1;
    DCB* tree = Animal(0, kTreeDef, 0, 0);
    tree->ai = nullptr;
    Person(0, 2, 1.5, 0);  // 5 / 1.5 x 8 > 16
    int checks = 0;
    for (int think = 0; think < 23; ++think) {
      const int32_t before = tree->aux[0];
      ai_btre(tree, kAiThink);
      EXPECT_EQ(tree->thinkDelay, 64);
      // aux[0] counts down between checks, and a think that finds it at 0 makes one. Checks come
      // eleven thinks apart, each releasing three birds, which gives nine in all.
      checks += before == 0;
    }
    EXPECT_EQ(checks, 3);  // at the first think, the 12th and the 23rd
    EXPECT_EQ(Logged("sound 76"), birds ? 3 : 0);
    ASSERT_EQ(F().placed.size(), birds ? 9u : 0u);
    if (!birds) continue;
    for (int k = 0; k < 3; ++k) {
      const DCB* bird = F().placed[static_cast<size_t>(k)];
      ASSERT_NE(bird, nullptr);
      EXPECT_EQ(bird->itemIndex, kBirdAgainDef);
      EXPECT_EQ(bird->z, 4 * kOne);
      // The first three birds leave a quarter turn apart, 2^30 each, give or take 22.5 degrees for
      // the random part. The unsigned difference stays right when a heading wraps past 0.
      const uint32_t spread = F().placed[static_cast<size_t>(k)]->heading - F().placed[0]->heading;
      EXPECT_NEAR(double(spread), k * 1073741824.0, 16.0 * 0x1000000);
    }
  }
}

TEST_F(AnimalTest, ABirdFlyingOffSpeedsUpClimbsAndVanishesHighUp) {
  // It starts at 95, a short climb below the height at which it is removed.
  DCB* bird = Animal(0, kBirdDef, 0, 0, 95);
  bird->ai = nullptr;
  Run(bird, ai_spar, move_spar, 2000);
  EXPECT_EQ(bird->itemIndex, 0);  // removed above 100 units
}

TEST_F(AnimalTest, GullsFollowTheLeaderInAV) {
  F().ground = [](int32_t, int32_t) { return 0; };
  DCB* gulls[4];
  for (int k = 0; k < 4; ++k) {
    // The starting places already alternate sides: -6, 3, then -12, -6, then -18, 9.
    gulls[k] = Animal(k, kGullDef, -6.0 * k, 3.0 * (k & 1 ? 1 : -1) * k, 60);
    gulls[k]->group = 3;
  }
  // All four think and move within the same tick. Run would fly one gull to the end before the
  // next one started, and there would be no flock to keep up with.
  for (int t = 0; t < 4000; ++t)
    for (DCB* g : gulls) {
      if (g->thinkDelay < 1) ai_sgul(g, kAiThink);
      move_sgul(g);
      --g->thinkDelay;
    }
  for (int k = 0; k < 4; ++k) EXPECT_EQ(gulls[k]->aux[5], k);
  // Each follower's place in the leader's frame: ahead and to the left.
  const DCB& lead = *gulls[0];
  int32_t s = 0, c = 0;
  math_SinCos(lead.heading, &s, &c);
  auto frame = [&](const DCB& g, double* ahead, double* left) {
    const double dx = Units(g.x - lead.x), dy = Units(g.y - lead.y);
    // Sine and cosine come scaled by 2^22, and dividing by 4194304 brings them back to the range
    // -1 to 1. The offset is then turned into the leader's own axes.
    const double cs = c / 4194304.0, sn = s / 4194304.0;
    *ahead = dx * cs + dy * sn;
    *left = -dx * sn + dy * cs;
  };
  // The slots at the leader's 3 units of speed: 0.75 - 3h units ahead,
  // 3h to the left for odd places and to the right for even ones; a
  // follower within 3 units of its slot just keeps station.
  const double slots[4][2] = {{0, 0}, {-2.25, 3}, {-2.25, -3}, {-5.25, 6}};
  // The slots hold only at this speed, so it is checked first. Place k has h = (k + 1) / 2: place
  // 3 has h 2, so it flies 0.75 - 6 = -5.25 ahead and 6 to the left.
  ASSERT_EQ(lead.speed, 3 * kOne);
  for (int k = 1; k < 4; ++k) {
    double ahead = 0, left = 0;
    frame(*gulls[k], &ahead, &left);
    EXPECT_LT(std::hypot(ahead - slots[k][0], left - slots[k][1]), 3.2) << k << ": " << ahead << " " << left;
    EXPECT_GT(left * slots[k][1], 0) << k;  // on its side of the leader
  }
  EXPECT_GT(Logged("sound 67"), 0);
}

TEST_F(AnimalTest, AShotGullCriesFallsThudsAndBounces) {
  F().ground = [](int32_t, int32_t) { return 0; };
  DCB* gull = Animal(0, kGullDef, 0, 0, 20);
  gull->hitPoints = 0;
  ai_sgul(gull, kAiDamaged);
  EXPECT_EQ(F().log, (std::vector<std::string>{"sound 68"}));
  EXPECT_EQ(gull->flags & 0x10Cu, 0x10Cu);
  bool bounced = false, spread = false;
  // Only the move runs: once shot, the gull falls and comes to rest without another think.
  for (int t = 0; t < 400; ++t) {
    move_sgul(gull);
    // A bounce is a climbing speed, aux[4] above 0, while still within two units of the ground. It
    // has to be caught during the flight, as the resting gull shows no trace of it.
    bounced = bounced || (gull->aux[4] > 0 && gull->z <= 2 * kOne);
    spread = spread || gull->aux[0] == 0x30000000;
  }
  EXPECT_TRUE(bounced);
  EXPECT_TRUE(spread);
  EXPECT_GE(Logged("sound 72"), 1);
  EXPECT_EQ(gull->z, kOne / 16);
  EXPECT_EQ(gull->aux[0], 0);
}

// --- Piranhas.

TEST_F(AnimalTest, APiranhaHuntsASwimmerAndIgnoresThePersonOnTheShore) {
  for (bool swimming : {true, false}) {
    SCOPED_TRACE(swimming);
    SetUp();
    DCB* fish = Animal(0, kFishDef, 0, 0, -1);
    DCB* person = Person(0, 2, 50, 0);
    if (swimming) person->flags |= kPersonInWater;
    // Calm, the swimmer's chance is 2 x 6 / 4 (always), the other's 2 / 256 / 4.
    int hunting = 0;
    // The shore person's chance is about 0.002 a think, which makes roughly 0.4 picks in 200. The
    // bound of 5 leaves ample room.
    for (int think = 0; think < 200; ++think) {
      ai_prnh(fish, kAiThink);
      hunting += fish->ai->target == person;
    }
    if (swimming)
      EXPECT_EQ(hunting, 200);
    else
      EXPECT_LT(hunting, 5);
  }
}

TEST_F(AnimalTest, APiranhaBitesAtEveryAttackAndStingsOneInEight) {
  DCB* fish = Animal(0, kFishDef, 0, 0, -1);
  DCB* swimmer = Person(0, 2, 0.5, 0, -1);
  swimmer->flags |= kPersonInWater;
  AiState& ai = *fish->ai;
  ai.target = swimmer;
  // The attack is called directly, so no think has copied the target's position into the AI state,
  // and the test does it by hand.
  ai.targetX = swimmer->x, ai.targetY = swimmer->y, ai.targetZ = swimmer->z;
  // The running pause holds back the sting, so this first call shows the bite alone.
  ai.pause = 100;
  prnh_Attack(fish);
  EXPECT_EQ(F().log, (std::vector<std::string>{"effect 16 73"}));
  EXPECT_EQ(fish->speed, -4 * kOne);
  int stings = 0;
  for (int k = 0; k < 400; ++k) {
    // A sting sets the pause to 256. Clearing it each round gives all 400 calls the same chance of
    // one in eight, about 50 stings, well inside the bounds of 25 and 80.
    ai.pause = 0;
    prnh_Attack(fish);
    if (ai.pause == 256) ++stings;
  }
  EXPECT_EQ(Logged("effect 16 73"), 401);
  EXPECT_EQ(Logged("blast 4"), stings);
  EXPECT_GT(stings, 25);
  EXPECT_LT(stings, 80);
  // Out of reach it circles without biting.
  F().log.clear();
  // The person and the remembered position move together, so the fish is out of reach by either.
  swimmer->x = ai.targetX = 3 * kOne;
  prnh_Attack(fish);
  EXPECT_TRUE(F().log.empty());
  EXPECT_EQ(static_cast<uint32_t>(fish->wantedHeading), 0x11000000u);
}

TEST_F(AnimalTest, APiranhaKeepsToItsDepthBand) {
  struct Case {
    double z;
    int32_t speed;
    bool fast;
    int32_t accel;
  } cases[] = {{-3, 0, true, 64},   {-3, 300, true, 0},  {0, 0, true, -64}, {-0.4, 10, true, -32},
               {-0.4, -5, true, 32}, {-0.4, 0, true, 0}, {-3, 0, false, 8}};
  // The band lies around half a unit below the surface: -3 is under it, 0 above it and -0.4
  // inside. Outside, the fish is pushed back by 64, but a fish at -3 already rising at 300 gets no
  // more. Inside, a push of 32 works against the speed left over. The slow mode pushes by 8 only.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.z);
    DCB* fish = Animal(0, kFishDef, 0, 0, c.z);
    fish->aux[0] = c.speed;
    prnh_Depth(fish, -kOne / 2, kOne / 4, c.fast);
    EXPECT_EQ(fish->aux[1], c.accel);
    // aux[2] is the height over the ground, which lies at -10 units here.
    EXPECT_EQ(fish->aux[2], fish->z + 10 * kOne);
  }
}

// --- Vultures.

TEST_F(AnimalTest, AVultureLeavesTheLivingAloneAndCirclesTheDead) {
  F().ground = [](int32_t, int32_t) { return 0; };
  DCB* vulture = Animal(0, kVultureDef, 0, 0, 72);
  vulture->ai->alert = 2;
  DCB* person = Person(0, 2, 30, 0);
  for (int think = 0; think < 100; ++think) ai_vult(vulture, kAiThink);
  EXPECT_EQ(vulture->ai->target, nullptr);
  person->flags |= kDcbDestroyed;
  ai_vult(vulture, kAiThink);
  ASSERT_EQ(vulture->ai->target, person);
  // Within 16 units it slows and turns across the bearing.
  struct Case {
    double x;
    int32_t speed;
    uint32_t heading;
  } cases[] = {{20, 2 * kOne, 0x18000000u}, {5, 3 * kOne, 0}};
  // The body is at x = 30. From 20 it is 10 units off, inside the 16, so the vulture slows to 2
  // units and turns 0x18000000 away from the bearing of 0. From 5 it is 25 units off, and the
  // vulture flies straight at it at full speed.
  for (const Case& c : cases) {
    vulture->x = Fx(c.x);
    vult_Dive(vulture);
    EXPECT_EQ(vulture->wantedSpeed, c.speed);
    EXPECT_EQ(static_cast<uint32_t>(vulture->wantedHeading), c.heading);
  }
  // Flown, it keeps close to the body.
  vulture->x = Fx(40);
  vulture->speed = 3 * kOne;
  double nearest = 1e9, farthest = 0;
  for (int t = 0; t < 6000; ++t) {
    if (vulture->thinkDelay < 1) ai_vult(vulture, kAiThink);
    move_vult(vulture);
    --vulture->thinkDelay;
    // The first half of the flight is left out, giving the vulture time to come down from 72 units
    // and settle into its circle.
    if (t > 3000) {
      const double d = std::hypot(Units(vulture->x - person->x), Units(vulture->y - person->y));
      nearest = std::min(nearest, d), farthest = std::max(farthest, d);
    }
  }
  EXPECT_LT(farthest, 40);
  EXPECT_NEAR(Units(vulture->z), 40, 1.5);
}

// --- Penguins.

TEST_F(AnimalTest, APenguinHopsInDivesPaddlesAndJumpsOutWhereLandRises) {
  // Dry land, then a channel 3 units deep from x = 10 to x = 40.
  F().water = 0;
  F().ground = [](int32_t x, int32_t) { return x >= 10 * kOne && x < 40 * kOne ? -3 * kOne : kOne; };
  DCB* penguin = Animal(0, kPenguinDef, 5, 0, 1);
  std::vector<int32_t> states{0};
  // The tick limit ends the loop even if the penguin gets stuck, and the list of states then shows
  // how far it came.
  for (int t = 0; t < 6000 && penguin->x < 50 * kOne; ++t) {
    if (penguin->thinkDelay < 1) ai_peng(penguin, kAiThink);
    move_peng(penguin);
    --penguin->thinkDelay;
    // Only changes are recorded, so the list is the exact path through the states, and a flicker
    // between two of them would show.
    if (penguin->aux[4] != states.back()) states.push_back(penguin->aux[4]);
  }
  EXPECT_EQ(states, (std::vector<int32_t>{0, 1, 2, 3, 4, 0}));
  // Crossing the channel asks for the same effect twice, each time with another sound, and for
  // nothing else.
  EXPECT_EQ(F().log, (std::vector<std::string>{"effect 4 74", "effect 4 75"}));
  EXPECT_GE(penguin->x, 40 * kOne);
  EXPECT_EQ(penguin->z, kOne + kOne / 16);
}

TEST_F(AnimalTest, ClientsRunOnlyWhatTheyMirror) {
  game_Setup.isHost = 0;
  struct Case {
    int32_t def;
    void (*ai)(DCB*, int32_t);
  } cases[] = {{kGullDef, ai_sgul}, {kVultureDef, ai_vult}, {kFishDef, ai_prnh}, {kLightDef, ai_slgt},
               {kPenguinDef, ai_peng}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.def);
    DCB* o = Animal(0, c.def, 0, 0);
    // With no hit points a host would let these die. A client must not decide that: it leaves the
    // flags alone and sleeps for 1024 ticks.
    o->hitPoints = 0;
    c.ai(o, kAiThink);
    EXPECT_EQ(o->thinkDelay, 1024);
    EXPECT_EQ(o->flags, 0u);
  }
  // The host alone makes a tree's birds: a client's copies come from it.
  DCB* tree = Animal(0, kTreeDef, 0, 0);
  tree->ai = nullptr;
  Person(0, 2, 1.5, 0);
  ai_btre(tree, kAiThink);
  EXPECT_EQ(tree->thinkDelay, 1024);
  EXPECT_TRUE(F().placed.empty());
  EXPECT_TRUE(F().log.empty());
  DCB* penguin = Animal(0, kPenguinDef, 0, 0);
  // The message of a death, unlike a think, does act on a client: it plays the sound and marks the
  // body.
  ai_peng(penguin, kAiDestroyed);
  EXPECT_EQ(F().log, (std::vector<std::string>{"here 481"}));
  EXPECT_EQ(penguin->flags & 0xCu, 0xCu);
  // On the host a penguin's death is heard here and told to the clients.
  game_Setup.isHost = 1;
  F().log.clear();
  DCB* other = Animal(1, kPenguinDef, 0, 0);
  other->hitPoints = 0;
  // On the host the think itself notices the missing hit points. The sound is played before the
  // clients are told, and the log fixes that order.
  ai_peng(other, kAiThink);
  EXPECT_EQ(F().log, (std::vector<std::string>{"here 481", "destroyed"}));
  EXPECT_EQ(other->flags & 0x10Cu, 0x10Cu);
}

}  // namespace
}  // namespace animal_checks
}  // namespace ks2
