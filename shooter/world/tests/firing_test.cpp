/*
 * Drives the weapon firing code through faked WeaponServices, so that what it hands on (rounds,
 * blasts, sounds) and the random numbers it draws pass through the record g. FiringTest calls
 * dcb_FireShot with a ready-made Shot and checks burst patterns, water, recoil, spread and the
 * knife; MuzzleTest adds two tiny models and an item table, so that dcb_FireFromMuzzle has to work
 * the Shot out itself. The burst count lives in ai_ and carries over from shot to shot, so a test
 * sets it wherever the round type matters. The services are plain globals, and so SetUp installs
 * the fakes and TearDown puts the defaults back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "shooter/net/client.h"
#include "shooter/render/render_modules.h"
#include "shooter/system/math.h"
#include "shooter/world/game.h"
#include "shooter/world/graphics.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/weapons.h"
#include "shooter/world/world.h"

namespace ks2::firing_checks {
namespace {

// What firing handed its neighbours.
struct Fired {
  std::vector<int> rounds;  // ammunition types
  std::vector<Shot> shots;
  std::vector<int> sounds;
  // Kept apart from shots because the knife asks for a blast instead of sending a round; the
  // heading and pitch given to requestBlast are stored in the same layout.
  std::vector<Shot> blows;
  std::vector<int32_t> randoms;  // answered in turn
  int32_t water = 0;
  DCB* local = nullptr;
} g;

class FiringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    math_InitSineTable();
    draw_InitWeaponGrip();
    weapons_Init();
    g = Fired{};
    weapon_Services = WeaponServices{};
    weapon_Services.waterLevel = [] { return g.water; };
    weapon_Services.localPerson = [] { return g.local; };
    // With nothing queued the answer is 0x8000, the middle value: the spread is scaled by 0x8000 -
    // random, so it comes out as 0 and tests that queue no numbers see an unturned shot.
    weapon_Services.random = [] {
      const int32_t r = g.randoms.empty() ? 0x8000 : g.randoms.front();
      if (!g.randoms.empty()) g.randoms.erase(g.randoms.begin());
      return r;
    };
    weapon_Services.playNow = [](int32_t sound, int32_t, int32_t, int32_t) { g.sounds.push_back(sound); };
    weapon_Services.fireRound = [](const Shot& shot, DCB*, int type) {
      g.rounds.push_back(type);
      g.shots.push_back(shot);
    };
    weapon_Services.requestBlast = [](int32_t x, int32_t y, int32_t z, uint32_t heading, uint32_t pitch, DCB*) {
      g.blows.push_back({x, y, z, heading, pitch});
    };
    game_Setup = GameSetup{};
    game_Crosshair = {};
    person_ = DCB{};
    ai_ = AiState{};
    // dcb_FireShot finds the burst count through this pointer, so tests read and set it as
    // ai_.burst. One test clears the pointer to fire without a count.
    person_.ai = &ai_;
    person_.x = 5 << 16, person_.y = 6 << 16, person_.z = 2 << 16;
  }
  void TearDown() override {
    weapon_Services = weapon_DefaultServices();
    // MuzzleTest's item table is a member of the test object and goes away with it, so the global
    // table is unhooked here. weapons_Init then runs again, as it does after the table is set.
    itemdef_SetTable(nullptr, 0);
    weapons_Init();
  }

 public:
  // Fires from the fixed point (1, 2, z) in whole units and returns what dcb_FireShot answers: 1
  // when something was fired, 0 when not. The burst count is left as the last shot made it.
  int Fire(int32_t weapon, int32_t z = 3 << 16) {
    person_.weapon = weapon;
    return dcb_FireShot(&person_, Shot{1 << 16, 2 << 16, z, 0x1000000u, 0x2000000u});
  }

  DCB person_{};
  AiState ai_{};
};

// Successive shots of one weapon from a burst count: the types sent and the
// count left after each.
TEST_F(FiringTest, EachWeaponSendsItsRoundsInItsBurstPattern) {
  // burst is the count before the first shot, and counts holds the value after each one. Weapon 6
  // from 0 sends type 8 and sets the count to 2, then sends 9 twice while it falls to 1 and 0,
  // then begins again with 8. Weapon 7 started at 2 sends 9, 9 and only then its own 7.
  struct Case {
    int32_t weapon, burst;
    std::vector<int> types;
    std::vector<int32_t> counts;
  } const cases[] = {
      {6, 0, {8, 9, 9, 8}, {2, 1, 0, 2}},   {51, 0, {8, 9, 9, 8}, {2, 1, 0, 2}},
      {8, 0, {8, 9, 9}, {2, 1, 0}},         {7, 0, {7, 7}, {0, 0}},
      {7, 2, {9, 9, 7}, {1, 0, 0}},         {52, 1, {9, 7}, {0, 0}},
      {9, 0, {7}, {0}},                     {21, 0, {5, 6, 6, 5}, {2, 1, 0, 2}},
      {21, 1, {6, 5}, {0, 2}},              {35, 0, {23, 24, 24}, {2, 1, 0}},
      {36, 0, {25, 26, 26}, {2, 1, 0}},     {4, 3, {1, 1}, {3, 3}},  // own type; the count stays
      {5, 0, {2}, {0}},                     {10, 0, {3}, {0}},
      {11, 0, {33}, {0}},                   {28, 0, {27}, {0}},
      {33, 0, {19}, {0}},                   {49, 0, {32}, {0}},
      {12, 0, {14}, {0}},                   {13, 0, {14}, {0}},
      {15, 0, {15}, {0}},                   {20, 0, {4}, {0}},
      {22, 0, {4}, {0}},                    {32, 0, {22}, {0}},
      {39, 0, {28}, {0}},                   {40, 0, {29}, {0}},
      {41, 0, {29}, {0}},                   {53, 0, {34}, {0}},
      {54, 0, {35}, {0}},                   {55, 0, {36}, {0}},
      {56, 0, {37}, {0}},
      // Weapons that send nothing, and numbers outside the table.
      {2, 0, {}, {0}},                      {27, 0, {}, {0}},
      {37, 0, {}, {0}},                     {48, 0, {}, {0}},
      {18, 0, {}, {0}},                     {0, 0, {}, {0}},
      {57, 0, {}, {0}},                     {-1, 0, {}, {0}},
      {1000, 0, {}, {0}},                   {INT32_MIN, 0, {}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weapon);
    g.rounds.clear();
    ai_.burst = c.burst;
    std::vector<int32_t> counts;
    // A case with no types still fires once, to see the answer 0 and a count that stays put.
    for (size_t i = 0; i < std::max<size_t>(c.types.size(), 1); ++i) {
      EXPECT_EQ(Fire(c.weapon), c.types.empty() ? 0 : 1);
      counts.push_back(ai_.burst);
    }
    EXPECT_EQ(g.rounds, c.types);
    EXPECT_EQ(counts, c.counts);
  }
  EXPECT_TRUE(g.blows.empty());
  // A shooter without a behaviour record fires first rounds only.
  person_.ai = nullptr;
  g.rounds.clear();
  for (int i = 0; i < 3; ++i) Fire(6);
  EXPECT_EQ(g.rounds, (std::vector<int>{8, 8, 8}));
}

TEST_F(FiringTest, UnderWaterOnlyTheUnderwaterWeaponsFire) {
  // The surface lies at 10 units. A shot from exactly 10 units counts as above it and fires, while
  // one from 9 or 5 is under water.
  g.water = 10 << 16;
  g.local = &person_;
  struct Case {
    int32_t weapon;
    int32_t z;
    bool fires;
    int drySound;
  } const cases[] = {
      {4, 5 << 16, false, 87},  {6, 5 << 16, false, 85}, {15, 9 << 16, false, 91}, {39, 5 << 16, true, 0},
      {40, 5 << 16, true, 0},   {41, 5 << 16, true, 0},  {49, 5 << 16, true, 0},   {1, 5 << 16, true, 0},
      {4, 10 << 16, true, 0},   {6, 11 << 16, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weapon);
    g.rounds.clear(), g.sounds.clear(), g.blows.clear();
    // Starting from 2 makes the reset visible: a dry shot by the local player must bring the count
    // to 0.
    ai_.burst = 2;
    EXPECT_EQ(Fire(c.weapon, c.z), c.fires ? 1 : 0);
    // The knife, weapon 1, lands in blows and the others in rounds, so the sum is one for whatever
    // fired.
    EXPECT_EQ(g.rounds.size() + g.blows.size(), c.fires ? 1u : 0u);
    EXPECT_EQ(g.sounds, c.fires ? std::vector<int>{} : std::vector<int>{c.drySound});
    EXPECT_TRUE(c.fires || ai_.burst == 0);  // the local player's burst ends
  }
  // Another person's burst is left alone; without water nothing is dry.
  g.local = nullptr;
  ai_.burst = 2;
  Fire(4, 5 << 16);
  EXPECT_EQ(ai_.burst, 2);
  g.water = 0;
  g.rounds.clear();
  // A water level of 0 stands for no water at all, so even 50 units below zero the weapon fires.
  EXPECT_EQ(Fire(4, -(50 << 16)), 1);
  EXPECT_EQ(g.rounds, (std::vector<int>{1}));
}

TEST_F(FiringTest, TheLocalPlayersShotsRaiseTheRecoilWhenTheOptionIsOn) {
  com_State.clocks.game = 4321;
  struct Case {
    // Bit 0x1000 turns the recoil on in single player and bit 0x800 in a network game; either bit
    // in the other mode does nothing. From 600, a step of 128 would give 728, which is held at
    // 640.
    int32_t network, flags;
    bool local;
    int32_t before, after, clock;
  } const cases[] = {
      {0, 0x1000, true, 0, 128, 4321},   {0, 0x1000, true, 600, 640, 4321},  // weapon 6: +128 up to 640
      {1, 0x800, true, 100, 228, 4321},  {1, 0x1000, true, 100, 100, 7},      // the other mode's bit
      {0, 0x800, true, 100, 100, 7},     {0, 0, true, 100, 100, 7},
      {0, 0x1000, false, 100, 100, 7},
  };
  for (const Case& c : cases) {
    game_Setup.networkGame = c.network;
    game_Setup.gameFlags = c.flags;
    g.local = c.local ? &person_ : nullptr;
    // The clock starts at 7, so a shot without recoil is known by the 7 still standing, and one
    // with recoil by the game clock's 4321.
    game_Crosshair = {c.before, 7};
    ai_.burst = 0;
    Fire(6);
    EXPECT_EQ(game_Crosshair.recoil, c.after) << c.network << " " << c.flags << " " << c.local;
    EXPECT_EQ(game_Crosshair.recoilClock, c.clock);
  }
}

TEST_F(FiringTest, SpreadTurnsTheShotOnlyForASpreadValueOtherThanOne) {
  // Weapon 40's darts spread by 2: (2 - 1) x (0x8000 - random) x 30.
  g.randoms = {0x1000, 0x9000};
  Fire(40);
  ASSERT_EQ(g.shots.size(), 1u);
  // The first number drawn turns the heading and the second the pitch: 0x8000 - 0x1000 = 0x7000
  // gives a positive turn, 0x8000 - 0x9000 = -0x1000 a negative one.
  EXPECT_EQ(g.shots[0].heading, 0x1000000u + 0x7000u * 30u);
  EXPECT_EQ(g.shots[0].pitch, 0x2000000u - 0x1000u * 30u);
  EXPECT_TRUE(g.randoms.empty());
  // Weapon 56's grenades by 3.
  g.randoms = {0, 0xFFFF};
  Fire(56);
  EXPECT_EQ(g.shots[1].heading, 0x1000000u + 2u * 0x8000u * 30u);
  EXPECT_EQ(g.shots[1].pitch, 0x2000000u - 2u * 0x7FFFu * 30u);
  // A value of 1 leaves the shot and draws no number.
  g.randoms = {0x1000, 0x9000};
  Fire(4);
  EXPECT_EQ(g.shots[2].heading, 0x1000000u);
  EXPECT_EQ(g.shots[2].pitch, 0x2000000u);
  EXPECT_EQ(g.randoms.size(), 2u);
}

TEST_F(FiringTest, TheKnifeStrikesWithABlastAndMarksItsWielder) {
  EXPECT_EQ(Fire(1), 1);
  ASSERT_EQ(g.blows.size(), 1u);
  EXPECT_EQ(g.blows[0].x, 1 << 16);
  EXPECT_EQ(g.blows[0].z, 3 << 16);
  EXPECT_EQ(g.blows[0].heading, 0x1000000u);
  EXPECT_TRUE(g.rounds.empty());
  EXPECT_EQ(person_.flags & kDcbFired, kDcbFired);
}

// A person model with the hand part and a weapon whose first-person model
// has its muzzle one unit along its own x axis.
class MuzzleTest : public FiringTest {
 protected:
  void SetUp() override {
    FiringTest::SetUp();
    // The hand part is the last one of the mesh, so the "no hand part" case needs to drop just
    // this one.
    personMesh_.parts.resize(kWeaponHandPart + 1);
    weaponMesh_.vertices = {{256, 0, 0, 0}};
    personModel_.levels[0] = &personMesh_;
    weaponModel_.levels[0] = &weaponMesh_;
    items_[1].id = 4057;  // weapon 6's first-person item
    items_[1].model = &weaponModel_;
    itemdef_SetTable(items_, 2);
    // Runs after the table is set, so that weapon 6 can find its first-person item 4057 in it; the
    // run in FiringTest::SetUp came before there was a table.
    weapons_Init();
    person_.model = &personModel_;
    person_.weapon = 6;
    person_.x = 100 << 16, person_.y = 200 << 16, person_.z = 10 << 16;
    person_.heading = 0x40000000u;
    person_.pitch = 0x10000000u;
  }

 public:
  // Public because the cases of the last test reach them through a MuzzleTest&, which a derived
  // test class may not do with protected members.
  Mesh personMesh_, weaponMesh_;
  Model personModel_, weaponModel_;
  ItemDef items_[2] = {};
};

TEST_F(MuzzleTest, TheShotLeavesTheMuzzleAlongTheWeaponOrTheBearer) {
  dcb_FireFromMuzzle(&person_);
  ASSERT_EQ(g.shots.size(), 1u);
  const Shot along = g.shots[0];
  // The bearer's own heading and pitch; the muzzle one unit from the grip.
  EXPECT_EQ(along.heading, person_.heading);
  EXPECT_EQ(along.pitch, person_.pitch);
  const double dx = (along.x - person_.x) / 65536.0, dy = (along.y - person_.y) / 65536.0,
               dz = (along.z - person_.z) / 65536.0;
  EXPECT_NEAR(dx * dx + dy * dy + dz * dz, 1.0, 0.01);
  // The bearer's pitch does not move the muzzle (placed with pitch 0).
  person_.pitch = 0xF0000000u;
  ai_.burst = 0;
  dcb_FireFromMuzzle(&person_);
  EXPECT_EQ(g.shots[1].x, along.x);
  EXPECT_EQ(g.shots[1].z, along.z);
  // Flag 0x4: along the weapon's own axis, from the grip through the muzzle.
  person_.flags |= kDcbDestroyed;
  ai_.burst = 0;
  dcb_FireFromMuzzle(&person_);
  const Shot own = g.shots[2];
  EXPECT_EQ(own.x, along.x);
  const uint32_t bearing = math_Atan2(along.x - person_.x, along.y - person_.y);
  // The unsigned difference read as a signed number wraps correctly, so two bearings on either
  // side of zero still compare as close.
  EXPECT_LT(std::abs(static_cast<int32_t>(own.heading - bearing)), 0x200000);  // within 0.05 degrees
  const int32_t flat = static_cast<int32_t>(std::sqrt(dx * dx + dy * dy) * 65536.0);
  const uint32_t elevation = math_Atan2(flat, along.z - person_.z);
  EXPECT_LT(std::abs(static_cast<int32_t>(own.pitch - elevation)), 0x200000);
  EXPECT_NE(own.heading, person_.heading);
  EXPECT_EQ(g.rounds, (std::vector<int>{8, 8, 8}));
}

TEST_F(MuzzleTest, WithoutEitherModelNothingIsFired) {
  struct Case {
    const char* what;
    void (*spoil)(MuzzleTest&);
  } const cases[] = {
      {"no weapon model", [](MuzzleTest& t) { t.items_[1].model = nullptr; }},
      {"no person model", [](MuzzleTest& t) { t.person_.model = nullptr; }},
      {"no hand part", [](MuzzleTest& t) { t.personMesh_.parts.resize(kWeaponHandPart); }},
      {"no muzzle vertex", [](MuzzleTest& t) { t.weaponMesh_.vertices.clear(); }},
      {"no weapon", [](MuzzleTest& t) { t.person_.weapon = 0; }},
  };
  for (const Case& c : cases) {
    // Undoes the spoiling of the case before: models, mesh parts, the muzzle vertex, the weapon
    // number and the record g are built anew.
    SetUp();
    c.spoil(*this);
    dcb_FireFromMuzzle(&person_);
    EXPECT_TRUE(g.shots.empty()) << c.what;
  }
}

}  // namespace
}  // namespace ks2::firing_checks
