/*
 * Drives the local player's weapons, kit, navigation, waypoints, voice keys, remote camera and gun
 * drawing without a running game. The fixture fills the service table with small lambdas that
 * append text to one shared log or answer from fields of the same record. A test sets the player's
 * state, calls the player functions and compares the counters and the exact log, so an extra
 * service call fails as surely as a lost one. Time passes through player_Controls, one call for
 * each step. Tests whose rows must not affect each other call SetUp again inside their loop.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "shooter/menus/settings.h"
#include "shooter/net/client.h"
#include "shooter/render/compose.h"
#include "shooter/render/model.h"
#include "shooter/system/math.h"
#include "shooter/world/game.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/player.h"
#include "shooter/world/weapons.h"
#include "shooter/world/world.h"

namespace ks2::player_checks {
namespace {

// One unit in 16.16 fixed point; the logs show it in raw form, so an object placed one unit away
// reads 65536.
constexpr int32_t kOne = 0x10000;

// What the local player handed its neighbours, and what they answer.
struct Heard {
  std::vector<std::string> log;
  std::vector<Shot> shots;
  // Answers of the commandDown and promptOpen services: 140 keeps automatic fire going, 109 is the
  // push-to-talk key.
  int held140 = 0, held109 = 0, prompt = 0;
  int32_t cameraMode = 0;
  uint32_t localId = 0;
  int32_t fireMissions = 0;
} g;

// Kept at namespace scope because the lambda that reads it captures nothing. It lies outside g, so
// SetUp leaves it alone and the zoom test sets it for each row.
int g_scoped = 0;

void Log(const std::string& s) { g.log.push_back(s); }
// Joins a label and a number with one space: Num("sound", 88) gives "sound 88", the form the
// expected logs use.
std::string Num(const char* what, int64_t v) { return std::string(what) + " " + std::to_string(v); }

// Item types: 0 empty, then the waypoint, a flag of team 1, a squad type.
enum : int32_t { kWaypointDef = 1, kFlagDef, kSquadDef, kPersonDef, kDefCount };

class PlayerTest : public ::testing::Test {
 protected:
  // Tests also call this by hand between rows, so it has to bring back everything a row may have
  // changed, the item table and the log included.
  void SetUp() override {
    math_InitSineTable();
    g = Heard{};
    // Clears the models and graphic names a test may have written, and leaves entry 0 as the empty
    // type.
    std::memset(items_, 0, sizeof items_);
    items_[kWaypointDef].id = kWaypointItem;
    items_[kWaypointDef].type = 7;
    items_[kFlagDef].id = 4043;
    items_[kFlagDef].type = 6;
    items_[kSquadDef].id = 5001;
    items_[kSquadDef].type = 3;
    items_[kSquadDef].attribBits = kAttribFo;
    items_[kPersonDef].id = 5300;
    items_[kPersonDef].type = 3;
    itemdef_SetTable(items_, kDefCount);
    world_Services = WorldServices{};
    world_Reset();
    weapons_Init();
    game_Setup = GameSetup{};
    game_Options = GameOptions{};
    world_Setup = WorldSetup{};
    com_ConnectionType = 0;
    player_Services = PlayerServices{};
    PlayerServices& s = player_Services;
    // This service and playSound write the same text and drop the position, so an expected log
    // does not tell which of the two was called.
    s.playNow = [](int32_t sound, int32_t, int32_t, int32_t) { Log(Num("sound", sound)); };
    s.playSound = [](int32_t sound) { Log(Num("sound", sound)); };
    s.fireShot = [](DCB*, const Shot& shot) {
      g.shots.push_back(shot);
      Log("shot");
      return 1;
    };
    s.fireFromMuzzle = [](DCB*) { Log("muzzle"); };
    // Logs the item, x and y; the height and the last argument are dropped, so no test checks them
    // through the log.
    s.placeObject = [](int32_t item, int32_t x, int32_t y, int32_t, uint32_t) {
      Log(Num("place", item) + " " + std::to_string(x) + " " + std::to_string(y));
    };
    s.detonateCharges = [] { Log("message 40"); };
    s.requestFireMission = [] { Log("message 44"); };
    s.addChatLine = [](const char* text, int32_t) { Log(std::string("chat ") + text); };
    s.addSystemLine = [](const char* text, int32_t) { Log(std::string("system ") + text); };
    s.commandDown = [](int32_t c) { return c == 140 ? g.held140 : c == 109 ? g.held109 : 0; };
    s.promptOpen = [] { return g.prompt; };
    s.scoped = [] { return 1; };
    s.cameraMode = [] { return g.cameraMode; };
    // The ground is flat at five units, which is the height a new waypoint is expected to take.
    s.groundHeight = [](int32_t, int32_t) { return 5 * kOne; };
    s.localId = [] { return g.localId; };
    // A constant in place of chance, so the expected shots and counters are the same in every run.
    s.random = [] { return 0; };
    s.gameStarted = [] { return 1; };
    s.fireMissionsLeft = [] { return g.fireMissions; };
    s.voxSend = [] { Log("vox send"); };
    s.voxStop = [] { Log("vox stop"); };
    s.startSend = [] { Log("start send"); };
    s.stopSend = [] { Log("stop send"); };
    s.drawPart = [](const Model*, int part, const Mat34&) { Log(Num("part", part)); };
    player_Local = LocalPlayer{};
    // Starting at the standing height keeps the eye at rest for a person who neither crouches nor
    // lies prone.
    player_Local.eyeHeight = kEyeStanding;
    person_ = DCB{};
    ai_ = AiState{};
    person_.ai = &ai_;
    person_.itemIndex = kPersonDef;
    person_.team = 1;
    player_Local.person = &person_;
  }
  // The item table and the person are members of the fixture and go with it, so the globals that
  // point at them are cleared here, and the real services come back for later tests.
  void TearDown() override {
    itemdef_SetTable(nullptr, 0);
    player_Services = player_DefaultServices();
    world_Services = world_DefaultServices();
    player_Local = LocalPlayer{};
    game_Setup = GameSetup{};
    game_Options = GameOptions{};
    world_Reset();
  }
  // Puts one weapon in slot 3 with the counters of its ammunition.
  int32_t Hold(int32_t weapon, int32_t ready, int32_t rounds, int32_t spares) {
    LocalPlayer& p = player_Local;
    p.kit[3] = weapon;
    p.currentSlot = 3;
    // The counters are indexed by ammunition type, not by slot or weapon. The type is returned so
    // that a test can read the same counters afterwards.
    const int32_t t = weapon_Entry(weapon)->ammoType;
    p.ready[t] = ready, p.rounds[t] = rounds, p.spares[t] = spares;
    // Slot and person are set directly, without player_SelectWeapon, so taking the weapon starts
    // no reload and logs no sound.
    person_.weapon = weapon;
    return t;
  }
  // Runs n game steps; a delay of 12 has run out after Steps(12).
  void Steps(int n) {
    for (int i = 0; i < n; ++i) player_Controls();
  }
  ItemDef items_[kDefCount];
  DCB person_{};
  AiState ai_{};
};

// The rows are one continuous story: each starts from the state the row before left, so their
// order matters. The pistol starts empty with two spares. Selecting it sets the reload delay to
// 120, and 119 steps leave 1. The next step turns a spare into 15 rounds and starts the fire delay
// of 12, at whose end one round moves to the chamber, leaving 14.
TEST_F(PlayerTest, WeaponStatesFollowEachOtherStepByStep) {
  // The service pistol (kind 1, 15 rounds, fire delay 12, cocking 89,
  // reload 88) and the underbarrel launcher (kind 2, fire delay 90).
  enum Act { kSelect, kStep, kUse };
  const struct Row {
    const char* what;
    Act act;
    // The slot for kSelect, the number of steps for kStep; kUse ignores it.
    int32_t arg;
    // Values expected after the act. The shots are a running total over the rows, while the log
    // holds just the row's own lines.
    int32_t ready, rounds, spares, fireDelay, reloadDelay, shots;
    std::vector<std::string> log;
  } rows[] = {
      {"select an empty pistol: reload", kSelect, 3, 0, 0, 2, 0, 120, 0, {"sound 88"}},
      {"reload runs", kStep, 119, 0, 0, 2, 0, 1, 0, {}},
      {"reload ends: chamber after the delay", kStep, 1, 0, 15, 1, 12, 0, 0, {"sound 89"}},
      {"fire delay runs", kStep, 11, 0, 15, 1, 1, 0, 0, {}},
      {"chambered at its end", kStep, 1, 1, 14, 1, 0, 0, 0, {}},
      {"fire", kUse, 0, 0, 14, 1, 12, 0, 1, {"shot"}},
      {"no shot while the delay runs", kUse, 0, 0, 14, 1, 12, 0, 1, {}},
      {"chambered again", kStep, 12, 1, 13, 1, 0, 0, 1, {}},
      {"the launcher: ready from a spare after its delay", kSelect, 4, 0, 0, 2, 90, 0, 1, {}},
      {"delay runs", kStep, 90, 1, 0, 1, 0, 0, 1, {}},
      {"launch", kUse, 0, 0, 0, 1, 90, 0, 2, {"shot"}},
  };
  LocalPlayer& p = player_Local;
  p.kit[3] = 4;
  p.kit[4] = 20;
  // Index 1 is the ammunition type, not the weapon in slot 3, which is number 4.
  p.spares[1] = 2;  // pistol ammunition
  p.spares[4] = 2;  // grenades
  for (const Row& r : rows) {
    g.log.clear();
    if (r.act == kSelect) {
      EXPECT_EQ(player_SelectWeapon(r.arg), &person_) << r.what;
    }
    if (r.act == kStep) Steps(r.arg);
    if (r.act == kUse) player_TryUseItem();
    // Looked up after the act, because a selection changes the current slot and with it the
    // counters to compare.
    const int32_t t = weapon_Entry(p.kit[p.currentSlot])->ammoType;
    EXPECT_EQ(p.ready[t], r.ready) << r.what;
    EXPECT_EQ(p.rounds[t], r.rounds) << r.what;
    EXPECT_EQ(p.spares[t], r.spares) << r.what;
    EXPECT_EQ(p.fireDelay, r.fireDelay) << r.what;
    EXPECT_EQ(p.reloadDelay, r.reloadDelay) << r.what;
    EXPECT_EQ(static_cast<int>(g.shots.size()), r.shots) << r.what;
    EXPECT_EQ(g.log, r.log) << r.what;
  }
  EXPECT_EQ(person_.weapon, 20);
}

// A reload empties the magazine at once but takes its spare at the end. With 7 rounds and 2
// spares, the command leaves 0 rounds and still 2 spares while the delay runs.
TEST_F(PlayerTest, ReloadDiscardsWhatIsLeftAndNeedsASpareAndRoom) {
  const struct {
    int32_t rounds, spares, reloading;
    bool starts;
  } cases[] = {
      {7, 2, 0, true},     // the seven rounds go
      {0, 1, 0, true},
      {15, 2, 0, false},   // full magazine
      {3, 0, 0, false},    // no spare
      {3, 2, 40, false},   // already reloading
  };
  for (const auto& c : cases) {
    SetUp();
    const int32_t t = Hold(4, 1, c.rounds, c.spares);
    player_Local.reloadDelay = c.reloading;
    player_ReloadCommand();
    // A refused command must leave the delay as it was, so a reload with 40 steps to go stays at
    // 40 and does not start over.
    EXPECT_EQ(player_Local.reloadDelay, c.starts ? kReloadSteps : c.reloading) << c.rounds << " " << c.spares;
    EXPECT_EQ(player_Local.rounds[t], c.starts ? 0 : c.rounds);
    EXPECT_EQ(player_Local.spares[t], c.spares) << "a spare is taken only when the reload ends";
  }
}

TEST_F(PlayerTest, UnlimitedAmmunitionStillTakesASpareOnReload) {
  const int32_t t = Hold(4, 1, 5, 2);
  player_ToggleUnlimitedAmmo();
  player_TryUseItem();
  // Twelve steps are the pistol's whole fire delay, so the next round is in the chamber when the
  // counters are read.
  Steps(12);
  EXPECT_EQ(g.shots.size(), 1u);
  EXPECT_EQ(player_Local.ready[t], 1);
  EXPECT_EQ(player_Local.rounds[t], 5) << "chambering took nothing";
  player_ReloadCommand();
  // The five rounds left are discarded, and the magazine goes to 15 while the spares drop from 2
  // to 1: the unlimited mode spares the rounds, not the magazines.
  Steps(kReloadSteps);
  EXPECT_EQ(player_Local.spares[t], 1);
  EXPECT_EQ(player_Local.rounds[t], 15);
}

TEST_F(PlayerTest, AutomaticFireRunsWhileHeldThenReloads) {
  for (const int held : {1, 0}) {
    SetUp();
    g.held140 = held;
    const int32_t t = Hold(7, 1, 3, 2);  // automatic rifle, fire delay 5
    player_TryUseItem();
    // Forty steps are enough for three shots five steps apart, yet shorter than the 120 of a
    // reload, so the automatic reload is still running when it is checked.
    Steps(40);
    // With the key held there are three shots although one round was chambered and three were in
    // the magazine: the reload begins once the magazine is empty. With the key up there is a
    // single shot, and chambering the next round leaves 2.
    EXPECT_EQ(g.shots.size(), held ? 3u : 1u);
    EXPECT_EQ(player_Local.rounds[t], held ? 0 : 2);
    EXPECT_EQ(player_Local.reloadDelay > 0, held == 1) << "an empty magazine reloads by itself";
  }
}

// Each row uses one item with one ready, one round and one spare. The person stands at the origin,
// so a placed object lands one unit along x, logged as 65536 0. A nonzero camera mode sends the
// pistol's shot through fireFromMuzzle instead of fireShot.
TEST_F(PlayerTest, EachKindUsesItsItem) {
  const struct {
    int32_t weapon;
    int32_t cameraMode;
    std::vector<std::string> log;
    int32_t cameraView;
  } cases[] = {
      // The placing kinds cock their next item with its sound.
      {16, 0, {"place 4040 65536 0", "sound 121"}, 0},  // satchel charge, kind 7
      {37, 0, {"place 4014 65536 0", "sound 120"}, 0},  // directional mine, kind 7
      {34, 0, {"place 4020 65536 0", "sound 121"}, 0},  // demolition charge, kind 9
      {48, 0, {"place 4138 65536 0"}, 1},   // remote camera, kind 13
      {18, 0, {"message 40"}, 0},           // detonator, kind 8
      {3, 0, {"sound 430"}, 0},             // radio, kind 10: no string table here
      {32, 1, {"shot", "sound 123"}, 0},    // grenade, kind 11: from the muzzle in any view
      {4, 1, {"muzzle"}, 0},                // pistol in another view
      {2, 0, {}, 0},                        // binoculars, kind 12
  };
  for (const auto& c : cases) {
    SetUp();
    g.cameraMode = c.cameraMode;
    Hold(c.weapon, 1, 1, 1);
    player_TryUseItem();
    EXPECT_EQ(g.log, c.log) << c.weapon;
    EXPECT_EQ(player_Local.cameraView, c.cameraView) << c.weapon;
  }
  // The radio sends its request when its delay ends.
  SetUp();
  Hold(3, 0, 0, 0);
  player_TryUseItem();
  // Drops the sound of the use itself, so what remains in the log comes from the end of the delay.
  g.log.clear();
  Steps(weapon_Entry(3)->fireDelay);
  EXPECT_EQ(g.log, std::vector<std::string>{"message 44"});
  // The placing kinds take their next item one unit of delay ahead.
  const int32_t t = Hold(16, 1, 1, 1);
  // This works without a new SetUp because the radio's delay has just run out; a delay still
  // running would block the use. The ready item goes at once, and the spare replaces it within the
  // weapon's fire delay.
  player_TryUseItem();
  EXPECT_EQ(player_Local.ready[t], 0);
  Steps(weapon_Entry(16)->fireDelay);
  EXPECT_EQ(player_Local.ready[t], 1);
  EXPECT_EQ(player_Local.spares[t], 0);
}

TEST_F(PlayerTest, CyclingNeverLandsOnTheBinocularSlot) {
  LocalPlayer& p = player_Local;
  // Slots 2, 9 and 10 hold something, so a cycle that merely skipped empty slots would stop at the
  // binoculars in slot 10.
  for (int s = 0; s < kKitSlots; ++s) p.kit[s] = s == 10 ? 2 : 0;
  p.kit[2] = 4;
  p.kit[9] = 1;
  for (int start = 0; start < kKitSlots; ++start)
    for (int d : {1, -1}) {
      p.currentSlot = start;
      player_NextWeapon(d);
      EXPECT_NE(p.currentSlot, 10) << start << " " << d;
      EXPECT_TRUE(p.currentSlot == 2 || p.currentSlot == 9) << start << " " << d;
    }
  p.currentSlot = 2;
  player_NextWeapon(1);
  EXPECT_EQ(p.currentSlot, 9);
  // Going forward from 9 passes over slot 10 and wraps round to 2; going back from 2 wraps the
  // other way, past 10 again, to 9.
  player_NextWeapon(1);
  EXPECT_EQ(p.currentSlot, 2);
  player_NextWeapon(-1);
  EXPECT_EQ(p.currentSlot, 9);
}

TEST_F(PlayerTest, KitFromLoadoutBytesAndItsAmmunition) {
  // The radio, the knife and slots 8 and 10 are filled whatever the bytes say; the other slots
  // come from the loadout records and stay 0 when the record does not exist.
  LocalPlayer& p = player_Local;
  // Bytes past the 39 detail records give empty slots, never a read outside.
  player_BuildKit(200, 255, 39, 250, 100);
  for (int s : {2, 3, 4, 5, 6, 7, 9}) EXPECT_EQ(p.kit[s], 0) << s;
  EXPECT_EQ(p.kit[0], 3) << "the radio in a single-player game";
  EXPECT_EQ(p.kit[1], 1);
  EXPECT_EQ(p.kit[8], 18);
  EXPECT_EQ(p.kit[10], 2);
  // Record 9: rifle, launcher, rifle; the extra magazines.
  const struct {
    // The second, third and fourth arguments of player_BuildKit; c and d fill slots 6 and 7, and
    // the value 1 there stands for extra magazines.
    int32_t klass, c, d;
    // For classes 9 and 10 each extra adds one rifle magazine and two grenades: 3 and 5 without
    // extras, 4 and 7 with one, 5 and 9 with two. A launcher count of -1 skips the check, as slot
    // 4 holds no launcher then.
    int32_t rifleSpares, launcherSpares;
  } cases[] = {
      {9, 0, 0, 3, 5},
      {9, 1, 0, 4, 7},  // extras go to slot 4's grenades as well for class 9
      {9, 1, 1, 5, 9},
      {10, 0, 1, 4, 7},  // the carbine's class too
      {23, 1, 1, 6, -1},  // marksman rifle: 4 magazines + 2 extras; no slot 4
  };
  for (const auto& c : cases) {
    player_BuildKit(3, c.klass, c.c, c.d, 26);
    const int32_t rifle = weapon_Entry(p.kit[3])->ammoType;
    EXPECT_EQ(p.spares[rifle], c.rifleSpares) << c.klass << c.c << c.d;
    if (c.launcherSpares >= 0) {
      EXPECT_EQ(p.spares[weapon_Entry(p.kit[4])->ammoType], c.launcherSpares);
    }
    EXPECT_EQ(p.rounds[rifle], weapon_ClipSize(rifle));
    EXPECT_EQ(p.ready[rifle], 1);
  }
  // Slot 7 naming the same weapon as slot 6 only adds its magazines.
  player_BuildKit(3, 9, 26, 26, 0);
  // Seven in all: the first record's four less the one ready in hand, then the second record's
  // four in full.
  EXPECT_EQ(p.spares[22], 4 - 1 + 4);
}

TEST_F(PlayerTest, EyeHeightEasesTowardsThePosture) {
  const struct {
    int prone, crouched;
    int32_t target;
  } cases[] = {{1, 0, kEyeProne}, {0, 1, kEyeCrouched}, {0, 0, kEyeStanding}};
  for (const auto& c : cases) {
    // Every posture starts again from the standing height, so the one-step value below can be
    // worked out from the same distance.
    player_Local.eyeHeight = kEyeStanding;
    player_Local.prone = c.prone;
    player_Local.crouched = c.crouched;
    player_Controls();
    // One step keeps the fraction kEyeEase / 65536 of the distance still to go. The 64-bit product
    // keeps the multiplication from overflowing before the shift. For the standing row the
    // distance is 0 and the eye does not move.
    EXPECT_EQ(player_Local.eyeHeight,
              c.target + static_cast<int32_t>((int64_t{kEyeStanding} - c.target) * kEyeEase >> 16));
    Steps(200);
    // The shift rounds at each step, so the height may settle a few raw units off the target; the
    // tolerance of 10 allows for that.
    EXPECT_NEAR(player_Local.eyeHeight, c.target, 10);
    EXPECT_EQ(player_GetEyeHeight(), player_Local.eyeHeight);
  }
}

TEST_F(PlayerTest, NavigationAdvancesByTheOctagonRule) {
  // The list keeps pointers to these locals; TearDown resets the player, and the list with it,
  // before another test could follow them.
  DCB a{}, b{};
  a.itemDef = b.itemDef = &items_[kFlagDef];
  // Six units is the distance the cases below fall on either side of; it is compared with the
  // larger offset plus half the smaller one.
  a.speed = b.speed = 6 * kOne;
  nav_Add(&a, nullptr);
  nav_Add(&b, nullptr);
  // Entry a lies on the player, at distance 0, yet the step that makes it current does not also
  // advance past it.
  Steps(1);
  EXPECT_EQ(player_Local.nav.current, &a) << "no current entry: the first";
  // |dx| 4, |dy| 3: 4 + 1.5 = 5.5 units.
  a.x = 4 * kOne, a.y = 3 * kOne;
  Steps(1);
  EXPECT_EQ(player_Local.nav.current, &b);
  b.x = 5 * kOne, b.y = 3 * kOne;  // 6.5 units: outside
  Steps(1);
  EXPECT_EQ(player_Local.nav.current, &b);
  game_Setup.gameType = 2;  // other game types do not advance
  // Now b is 0 + 3 units away, well inside the limit, so the game type alone keeps the list from
  // advancing.
  b.x = 0;
  Steps(1);
  EXPECT_EQ(player_Local.nav.current, &b);
  // Cycling by hand still works in this game type and wraps round at both ends of the two entries.
  player_CycleNav(1);
  EXPECT_EQ(player_Local.nav.current, &a);
  player_CycleNav(-1);
  EXPECT_EQ(player_Local.nav.current, &b);
  a.itemDef = b.itemDef = nullptr;
  player_CycleNav(1);
  EXPECT_EQ(player_Local.nav.count, 0) << "no entry with an item: the list empties";
}

TEST_F(PlayerTest, WaypointsReplaceRefuseAndAnnounce) {
  DCB other{};
  std::snprintf(other.name, sizeof other.name, "Bravo");
  DCB* first = waypoint_Add(kOne, 2 * kOne, "Ridge", &other);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->z, 5 * kOne);
  EXPECT_EQ(first->attacker, &other);
  EXPECT_EQ(first->spawnNumber, 3);
  EXPECT_EQ(g.log, std::vector<std::string>{"system Waypoint \"Ridge\" received from Bravo."});
  g.log.clear();
  // The name is compared without regard to case, so "RIDGE" replaces "Ridge" from the same sender
  // at the same place.
  DCB* again = waypoint_Add(kOne, 2 * kOne, "RIDGE", &other);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again, first) << "the freed slot is taken again";
  g.log.clear();
  int used = 0;
  // An entry with item index 0 is a free slot and does not count.
  for (const DCB& d : world_Used(kWaypoints)) used += d.itemIndex != 0;
  EXPECT_EQ(used, 1) << "the same sender, place and name replaces";
  // Own waypoints say nothing; a long name is cut to the DCB's 15 characters.
  const std::string longName(200, 'x');
  // The sender is the local person, which makes the waypoint the player's own and keeps the chat
  // quiet.
  DCB* own = waypoint_Add(3 * kOne, 0, longName.c_str(), &person_);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(std::string(own->name), std::string(15, 'x'));
  EXPECT_TRUE(g.log.empty());
  DCB* unnamed = waypoint_Add(0, 0, nullptr, &person_);
  ASSERT_NE(unnamed, nullptr);
  EXPECT_STREQ(unnamed->name, "Unknown");
  // Three slots are taken by now: the one counted in used, the long-named one and the unnamed one.
  // Starting at used + 2 = 3 therefore fills the table exactly. Each new waypoint has its own x,
  // so none replaces another.
  for (int i = used + 2; i < kTableSize[kWaypoints]; ++i) ASSERT_NE(waypoint_Add(i * kOne, 0, "w", &person_), nullptr);
  EXPECT_EQ(waypoint_Add(-kOne, 0, "w", &person_), nullptr) << "the 129th";
}

TEST_F(PlayerTest, PushToTalkWaitsOutThePromptCoolDown) {
  game_Setup.networkGame = 1;
  com_ConnectionType = 4;
  g.held109 = 1;
  g.prompt = 1;
  // The key is held while the prompt is open, so this step sets the cool-down to its full length
  // instead of starting to send.
  player_Controls();
  EXPECT_EQ(player_Local.talkCooldown, kTalkCooldownSteps);
  g.prompt = 0;
  // Each step counts the cool-down down by one and stays silent, the last one too; sending starts
  // in the step after it.
  Steps(kTalkCooldownSteps);
  EXPECT_TRUE(g.log.empty());
  player_Controls();
  EXPECT_EQ(g.log, std::vector<std::string>{"start send"});
  g.held109 = 0;
  player_Controls();
  EXPECT_EQ(g.log, (std::vector<std::string>{"start send", "stop send"}));
  g.log.clear();
  // Voice activation turns the key's meaning round: with the key up the voice is sent, and holding
  // it stops the sending.
  game_Options.voiceActivation = 1;
  player_Controls();
  g.held109 = 1;
  player_Controls();
  EXPECT_EQ(g.log, (std::vector<std::string>{"vox send", "vox stop"}));
}

TEST_F(PlayerTest, RemoteCameraPitchIsHeldAndItsLinkDropsWithIt) {
  DCB camera{};
  camera.itemIndex = 1;
  camera.attacker = &person_;
  // The pitch handed over lies beyond the upper limit; it is the next step, not this call, that is
  // expected to bring it to kCameraPitchUp.
  player_RecordThrown(&camera, 7, 0x30000000);
  EXPECT_EQ(player_ThrownLink(), &camera);
  player_Controls();
  EXPECT_EQ(player_Local.cameraPitch, kCameraPitchUp);
  player_Local.cameraPitch = -0x30000000;
  player_Controls();
  EXPECT_EQ(player_Local.cameraPitch, kCameraPitchDown);
  EXPECT_EQ(player_Local.camera, &camera);
  // The link is dropped in the step after the flag is set, so the player keeps no pointer to a
  // camera that is gone.
  camera.flags |= kDcbDestroyed;
  player_Controls();
  EXPECT_EQ(player_Local.camera, nullptr);
}

// The rule depends on the weapon's kind. A pistol shows while a round is chambered, even with an
// empty magazine, but not while reloading. A loaded launcher is hidden during its fire delay. A
// satchel charge shows on its spares alone, the radio on the fire missions left, and the
// binoculars in animation 104.
TEST_F(PlayerTest, WeaponPanelShowRules) {
  const struct {
    int32_t weapon;
    int32_t ready, rounds, spares, fireDelay, reloadDelay, animation, fireMissions;
    int32_t show;
    bool named;
  } cases[] = {
      {4, 1, 5, 1, 0, 0, 0, 0, 1, true},
      {4, 0, 5, 0, 0, 40, 0, 0, 0, true},   // reloading
      {4, 0, 0, 0, 0, 0, 0, 0, 0, true},    // nothing left
      {4, 1, 0, 0, 0, 0, 0, 0, 1, true},    // the chambered round
      {20, 1, 0, 0, 0, 0, 0, 0, 1, true},
      {20, 1, 0, 3, 10, 0, 0, 0, 0, true},  // fire delay
      {20, 0, 0, 0, 0, 0, 0, 0, 0, true},
      {16, 0, 0, 2, 0, 0, 0, 0, 1, true},
      {16, 0, 0, 0, 0, 0, 0, 0, 0, true},
      {3, 0, 0, 0, 0, 0, 0, 0, 0, true},    // no fire mission to call
      {3, 0, 0, 0, 0, 0, 0, 2, 1, true},
      {2, 0, 0, 0, 0, 0, 0, 0, 0, true},    // binoculars out of their pose
      {2, 0, 0, 0, 0, 0, 104, 0, 1, true},
      {42, 0, 0, 0, 0, 0, 0, 0, 1, false},  // armour vest, kind 3
  };
  for (const auto& c : cases) {
    SetUp();
    const int32_t t = Hold(c.weapon, c.ready, c.rounds, c.spares);
    // Gives every tested weapon a name, so an empty name in the result comes from the panel's rule
    // and not from an unfilled table.
    std::snprintf(weapon_Names[c.weapon].name, sizeof weapon_Names[c.weapon].name, "W%d", c.weapon);
    player_Local.fireDelay = c.fireDelay;
    player_Local.reloadDelay = c.reloadDelay;
    person_.animation = c.animation;
    g.fireMissions = c.fireMissions;
    PlayerWeaponInfo info{};
    player_GetWeaponInfo(&info);
    EXPECT_EQ(info.show, c.show) << c.weapon << " ready " << c.ready << " spares " << c.spares;
    EXPECT_EQ(info.name[0] != 0, c.named) << c.weapon;
    EXPECT_EQ(info.kind, weapon_Entry(c.weapon)->group);
    // The radio has no magazines; its spares field carries the number of fire missions instead.
    if (c.weapon == 3) {
      EXPECT_EQ(info.spares, c.fireMissions);
    }
    if (c.weapon == 4) {
      // The panel reports the size of a full magazine here, not the rounds left in it.
      EXPECT_EQ(info.magazine, weapon_ClipSize(t));
    }
  }
}

TEST_F(PlayerTest, MissionStartFindsThePersonOfThisMachine) {
  g.localId = 7;
  world_Setup.missionFlags = kMissionAltPlayers;
  std::snprintf(game_Setup.playerName, sizeof game_Setup.playerName, "Ace");
  game_Setup.appearance = 2;
  view_DamageFlash = 200;  // the last mission ended under fire
  // Without a person to take, the call reports 0 but still clears the damage flash, so nothing of
  // the last mission stays on the screen.
  EXPECT_EQ(player_InitMission(), 0) << "no person of this machine yet";
  EXPECT_EQ(view_DamageFlash, 0);
  EXPECT_EQ(player_GetLocalDcb(), nullptr);
  DCB* organics = world_Table(kOrganics);
  organics[0].itemIndex = kPersonDef;
  organics[0].flags = kDcbPlayer;
  organics[0].serial = 3;
  // Both entries carry the player flag and the same item, so the serial, equal to localId, has to
  // decide between them.
  organics[1] = organics[0];
  organics[1].serial = 7;
  organics[1].ai = &ai_;
  // The entries were written straight into the table, so its count has to be raised by hand to
  // cover them.
  world_Tables.count[kOrganics] = 2;
  // Loadout record 9 puts the rifle, weapon 6, in slot 3, the slot that is expected in hand at the
  // start.
  ai_.loadout[0] = 9;
  ai_.loadout[3] = 3;
  EXPECT_EQ(player_InitMission(), 1);
  EXPECT_EQ(player_GetLocalDcb(), &organics[1]);
  EXPECT_STREQ(organics[1].name, "Ace");
  EXPECT_EQ(organics[1].skin, 2);
  EXPECT_EQ(player_Local.currentSlot, 3);
  EXPECT_EQ(organics[1].weapon, 6);
  EXPECT_EQ(player_Local.nightVision, 1);
  EXPECT_EQ(player_Local.eyeHeight, kEyeStanding);
  EXPECT_EQ(player_Local.mapZoom, kOne);  // the map's zoom starts at one unit a pixel
  EXPECT_EQ(player_Local.followed, &organics[1]);
}

}  // namespace
}  // namespace ks2::player_checks

namespace ks2::player_checks {
namespace {

// A person holds its weapon's first item type; a weapon number outside the
// table, weapon 0 or a weapon without the item holds nothing.
TEST_F(PlayerTest, APersonHoldsItsWeaponsWorldItem) {
  // TearDown does not restore the weapon names, so the test puts this entry back itself. It uses
  // EXPECT throughout, never ASSERT, so the restoring line is always reached.
  const WeaponName saved = weapon_Names[6];
  weapon_Names[6].itemIndex[0] = kFlagDef;
  weapon_Names[6].itemIndex[1] = kSquadDef;
  const struct {
    // The numbers -1 and kWeaponCount lie just outside the table on either side, and 14 is a valid
    // weapon without an item here.
    int32_t weapon;
    const ItemDef* want;
  } cases[] = {{6, &items_[kSquadDef]}, {0, nullptr}, {-1, nullptr}, {kWeaponCount, nullptr}, {14, nullptr}};
  for (const auto& c : cases) {
    person_.weapon = c.weapon;
    EXPECT_EQ(player_WeaponItem(&person_), c.want) << c.weapon;
  }
  weapon_Names[6].itemIndex[1] = kDefCount;  // past the item table
  person_.weapon = 6;
  EXPECT_EQ(player_WeaponItem(&person_), nullptr);
  EXPECT_EQ(player_WeaponItem(nullptr), nullptr);
  weapon_Names[6] = saved;
}

// The mission makes both of a weapon's items ready: the player's own view
// draws the first-person one, everybody else sees the world one.
TEST_F(PlayerTest, BothItemsOfEveryWeaponAreMadeReady) {
  const WeaponName saved = weapon_Names[6];
  weapon_Names[6].itemIndex[0] = kFlagDef;
  weapon_Names[6].itemIndex[1] = kSquadDef;
  std::strcpy(items_[kFlagDef].graphicName, "w_fp");
  std::strcpy(items_[kSquadDef].graphicName, "w_world");
  // Static, so that the lambda below can use both without a capture. The list outlives the test
  // for that reason and is cleared before use.
  static Model model;
  static std::vector<std::string> loaded;
  loaded.clear();
  world_Services.modelLoad = [](const char* name, int, int*) -> Model* {
    loaded.emplace_back(name);
    return &model;
  };
  player_EnableWeaponItems();
  EXPECT_EQ(items_[kFlagDef].model, &model);
  EXPECT_EQ(items_[kSquadDef].model, &model);
  // The world item's name must have reached the loader; the model pointers above already show that
  // both definitions were filled.
  EXPECT_NE(std::find(loaded.begin(), loaded.end(), "w_world"), loaded.end());
  weapon_Names[6] = saved;
}

TEST_F(PlayerTest, ZoomAndSightFollowTheWeaponInHand) {
  LocalPlayer& p = player_Local;
  const struct {
    // The level is held within the weapon's range: 0 + 20 stops at 15 for weapon 15 and at 10 for
    // weapon 11, and 2 - 3 stops at 0.
    int32_t weapon, slot, scoped, step, start;
    int32_t zoom;  // -1: unchanged
  } cases[] = {
      {15, 3, 1, 20, 0, 15},  // the heavy rifle's 16 levels
      {11, 4, 1, 20, 0, 10},
      {11, 5, 1, -3, 2, 0},
      {11, 3, 0, 1, 2, -1},   // not looking through the scope
      {11, 6, 1, 1, 2, -1},   // not a scope slot
  };
  for (const auto& c : cases) {
    SetUp();
    g_scoped = c.scoped;
    // SetUp has just installed a service that always answers 1, so it is replaced after it, for
    // each row.
    player_Services.scoped = [] { return g_scoped; };
    p.kit[c.slot] = c.weapon;
    p.currentSlot = c.slot;
    // All three levels start equal and are expected to move together, along with the default zoom
    // in the options, whichever scope slot is in hand.
    p.zoom[0] = p.zoom[1] = p.zoom[2] = c.start;
    game_Options.defaultZoom = c.start;
    player_AdjustZoom(c.step);
    const int32_t want = c.zoom < 0 ? c.start : c.zoom;
    EXPECT_EQ(std::vector<int32_t>(std::begin(p.zoom), std::end(p.zoom)), std::vector<int32_t>(3, want)) << c.weapon;
    EXPECT_EQ(game_Options.defaultZoom, want);
  }
  // The sight toggles only on a weapon that has one.
  Hold(4, 1, 1, 1);
  player_ToggleSight();
  EXPECT_EQ(player_SightActive(), 0);
  Hold(6, 1, 1, 1);
  player_ToggleSight();
  EXPECT_EQ(player_SightActive(), 1);
  EXPECT_EQ(player_GetSightValue(), weapon_Entry(6)->scope);
}

TEST_F(PlayerTest, TheGunIsDrawnWithItsFlashesUnlessHiddenOrEmpty) {
  Model model{};
  const struct {
    int32_t weapon, ready, spares, showGun;
    // The person's flags choose the flashes: 0x800 adds part 1, and 0x1800, which contains that
    // bit, adds parts 1 and 2 to the gun itself.
    uint32_t flags;
    std::vector<std::string> parts;
  } cases[] = {
      {4, 1, 1, 1, 0, {"part 0"}},
      {4, 1, 1, 1, 0x800, {"part 0", "part 1"}},
      {4, 1, 1, 1, 0x1800, {"part 0", "part 1", "part 2"}},
      {4, 1, 1, 0, 0, {}},         // the option is off
      {48, 0, 0, 1, 0, {}},        // the camera, none left: hidden
      {48, 0, 1, 1, 0, {"part 0"}},
  };
  for (const auto& c : cases) {
    SetUp();
    game_Options.showGun = c.showGun;
    Hold(c.weapon, c.ready, 0, c.spares);
    // The gun is drawn from this model, so it is set in each row; an empty log then comes from the
    // option or from the missing item.
    player_Local.drawnModel = &model;
    person_.flags = c.flags;
    player_DrawWeapon();
    EXPECT_EQ(g.log, c.parts) << c.weapon << " " << c.flags;
  }
}

}  // namespace
}  // namespace ks2::player_checks
