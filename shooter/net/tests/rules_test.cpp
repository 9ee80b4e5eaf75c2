// The host's rules: teams, kits and spawns, fire missions, placed objects,
// drowning and the flag watch, over the scoring tests' small world.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "shooter/net/admin.h"
#include "shooter/net/rules.h"
#include "shooter/net/tests/score_world.h"
#include "shooter/render/render_modules.h"
#include "shooter/render/terrain.h"
#include "shooter/world/mission.h"
#include "shooter/world/weapons.h"

namespace rules_test_checks {

using namespace ks2;

// A position in this list is the itemIndex of that id. Entry 0 is a placeholder, because an index
// of 0 marks an empty row. Other code here refers to positions 10 (4020) and 13 (4035), so new ids
// belong at the end.
constexpr int32_t kIds[] = {0,    6096, 6003, 6097, 6004, 6094, 6001, 6095, 6002,
                            4014, 4020, 4040, 4138, 4035, 5300};
// Shared by the tests, which may change entries. SetUp clears and refills it each time, so a
// handler set by one test does not reach the next.
ItemDef g_items[std::size(kIds)];

class RulesTest : public score_world::ScoreWorldTest {
 protected:
  void SetUp() override {
    ScoreWorldTest::SetUp();
    std::memset(g_items, 0, sizeof g_items);
    for (size_t i = 0; i < std::size(kIds); ++i) {
      g_items[i].id = kIds[i];
      // Ids from 6000 up, the markers, get type 4, 5300 gets type 3 and the rest type 6.
      g_items[i].type = kIds[i] >= 6000 ? 4 : kIds[i] == 5300 ? 3 : 6;
      g_items[i].hitPoints[0] = 20;
    }
    // The attribute makes Add allocate AI data for the flag, and the home position is stored
    // there.
    g_items[13].attribBits = kAttribAiData;  // the flag keeps its home
    itemdef_SetTable(g_items, int32_t(std::size(g_items)));
    // Removal only marks the row as empty. The table's count stays, so code that walks the rows
    // has to skip those with index 0, as Count does.
    world_Services.serverRemoveItem = [](DCB* d) { d->itemIndex = 0; };
    server_Services.groundHeight = [](int32_t, int32_t) { return 0; };
    weapons_Init();
    // Water, fire missions and their stock are globals that tests change. The zero stock set here
    // is what the first refused request relies on.
    terrain_Def.waterHeight = 0;
    fireMissionsLeft = 0;
    server_FireMissions = FireMissionState{};
  }
  void TearDown() override {
    terrain_Def.waterHeight = 0;
    ScoreWorldTest::TearDown();
  }
  // Puts an object into a chosen row of a table, wiping what was there. The id must be one of
  // kIds, as the search result is used as an index without a check. Rows may be skipped: using
  // rows 2 and 5 leaves the ones between them as they were.
  static DCB* Add(WorldTable table, int index, int32_t id) {
    DCB* d = world_Table(table) + index;
    *d = DCB{};
    d->itemIndex = int32_t(std::find(std::begin(kIds), std::end(kIds), id) - std::begin(kIds));
    d->itemDef = &g_items[d->itemIndex];
    if (d->itemDef->attribBits & kAttribAiData) d->ai = ai_Alloc(d);
    // Raises the count to cover the row but never lowers it, so rows can be added in any order.
    world_Tables.count[table] = std::max(world_Tables.count[table], index + 1);
    return d;
  }
  static DCB* Marker(int index, int32_t id, int32_t x, int32_t z = 0) {
    DCB* m = Add(kMarkers, index, id);
    // The heading is not zero, so a test can tell that a spawn copied it from the marker.
    m->x = x, m->z = z, m->heading = 0x40000000;
    return m;
  }
  static int Count(WorldTable table, int32_t id) {
    int n = 0;
    // Checks the index first, as a removed object has index 0 but may keep its old definition
    // pointer.
    for (const DCB& d : world_Used(table)) n += d.itemIndex && d.itemDef && d.itemDef->id == id;
    return n;
  }
  // Lists the sounds in messages 90 sent to a slot, in order, so a test can check how often each
  // was played as well as which.
  static std::vector<int16_t> Sounds(int slot) {
    std::vector<int16_t> out;
    for (const MsgSound& m : SentAs<MsgSound>(slot, 90)) out.push_back(m.sound);
    return out;
  }
};

// --- Teams.

TEST_F(RulesTest, TeamsByPasswordRequestAndBalance) {
  struct Case {
    const char* what;
    int type, numTeams, attributes;
    std::array<const char*, 5> passwords;
    const char* given;
    int requested;
    std::vector<int> others;  // the teams of the players already in
    int admitted, team, group;
  };
  // In the case of four teams with one protected, the counts are 2, 1, 2 and 2. Team 2 is the
  // smallest but needs a password, and of the three equal ones left the lowest number wins, so
  // team 1. The last case has four teams set but a type that uses two, so the newcomer goes to
  // team 2 and not to the empty 3 or 4.
  const Case cases[] = {
      {"team 2's password beats the balance", 2, 2, 0, {"", "", "red"}, "red", 0, {2, 2}, 1, 2, 1},
      {"team 1 protected: the rest go to team 2", 2, 2, 0, {"", "blue"}, "", 0, {2, 2, 2}, 1, 2, 2},
      {"deathmatch: a team of one's own", 1, 2, 0, {"", "x"}, "x", 0, {}, 1, 8, 0},
      {"cooperative: team 1", 0, 2, 0, {"", "x", "y"}, "", 0, {1}, 1, 1, 1},
      {"every team protected, none given", 2, 2, 0, {"", "a", "b"}, "c", 0, {}, 0, 0, 0},
      {"attribute bit 2 grants an open team", 2, 2, 4, {}, "", 2, {2, 2}, 1, 2, 2},
      {"a protected request is balanced", 2, 2, 4, {"", "", "p"}, "", 2, {1}, 1, 1, 1},
      {"a request of 7 counts as any", 2, 2, 4, {}, "", 7, {1}, 1, 2, 2},
      {"a request without bit 2 is balanced", 2, 2, 0, {}, "", 1, {1}, 1, 2, 2},
      {"tie: team 1", 2, 2, 0, {}, "", 0, {1, 2}, 1, 1, 1},
      {"four teams: fewest first, protected skipped", 2, 4, 0, {"", "", "x"}, "", 0, {1, 1, 2, 3, 3, 4, 4}, 1, 1, 1},
      {"four teams: the emptiest", 4, 4, 0, {}, "", 0, {1, 2, 2, 3}, 1, 4, 4},
      {"four teams only in their types", 5, 4, 0, {}, "", 4, {1}, 1, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Called again for each case, on top of the framework's own call, so that players and teams of
    // the case before do not count in the balance.
    SetUp();
    game_Setup.gameType = c.type;
    server_Options.numTeams = c.numTeams;
    server_Options.attributes = c.attributes;
    // A list shorter than five leaves null pointers, which are written as empty passwords. Writing
    // all five also removes those of the previous case.
    for (int t = 0; t < 5; ++t)
      std::snprintf(server_Options.teamPasswords[t], sizeof server_Options.teamPasswords[t], "%s",
                    c.passwords[size_t(t)] ? c.passwords[size_t(t)] : "");
    for (size_t i = 0; i < c.others.size(); ++i) {
      // The players already in take slots from 4 up and need only a team to be counted. Slot 3
      // stays free for the newcomer.
      server_Slots[4 + i].inUse = 1;
      server_Slots[4 + i].team = c.others[i];
    }
    DCB* person = Player(3, 0, "Cy");
    JoinInfo record{};
    std::snprintf(record.squadPassword, sizeof record.squadPassword, "%s", c.given);
    record.requestedTeam = uint8_t(c.requested);
    // The request is passed both in the join record and as an argument, with the same value.
    EXPECT_EQ(server_AssignTeam(3, &record, c.requested), c.admitted);
    EXPECT_EQ(server_Slots[3].team, c.team);
    // A refused player gets team 0 in the slot. The person's team and group are compared only
    // after an admission.
    if (c.admitted) {
      EXPECT_EQ(person->team, c.team);
      EXPECT_EQ(person->group, c.group);
    }
  }
}

// --- Kit.

int32_t Load(int32_t type) { return ammo_Table[type].magazines * ammo_Table[type].magazineSize; }
// Only the rounds that come on top of the normal load, so a kit with extra magazines holds Load
// plus Extra.
int32_t Extra(int32_t type) { return ammo_Table[type].extraMagazines * ammo_Table[type].magazineSize; }

// A loadout has five places, each for one category of equipment. server_SetLoadout turns a choice
// that is out of range or in the wrong place into 0, and server_FillAmmunition then works out the
// counters from what is left. The order matters: filling before the loadout is set would count the
// old weapons.
TEST_F(RulesTest, LoadoutKeepsChoicesOfTheirCategoryAndTheKitFillsFromTheTables) {
  Player(1, 1, "Al");
  PlayerKit& kit = server_Slots[1].kit;
  // Pistol, rifle, grenade launcher, a grenade where gear belongs, grenades.
  const uint8_t choices[5] = {3, 9, 22, 26, 26};
  // 26 is given twice: in the fourth place it is dropped to 0, in the fifth it is kept.
  server_SetLoadout(1, choices);
  EXPECT_EQ(std::vector<int32_t>(kit.loadout, kit.loadout + 5), (std::vector<int32_t>{3, 9, 22, 0, 26}));
  server_FillAmmunition(1);
  // Starts at zero for every counter, so the comparison also fails if a type that was not chosen
  // gets rounds.
  std::array<int32_t, kAmmoCounters> want{};
  want[1] = Load(1);      // the pistol
  want[7] = Load(7);      // the rifle's two modes share their magazines
  want[4] = 2 * Load(4);  // the underbarrel and the launcher: a second weapon adds its load again
  want[22] = Load(22);    // grenades
  EXPECT_EQ(std::vector<int32_t>(kit.ammo, kit.ammo + kAmmoCounters), std::vector<int32_t>(want.begin(), want.end()));
  // Without this the comparison would also pass if the ammunition tables were empty and all loads
  // were 0.
  EXPECT_GT(want[1], 0);

  // Extra magazines as the secondary choice: the rifle class takes them for
  // both its weapons; an out-of-range choice is dropped.
  const uint8_t extra[5] = {200, 9, 1, 31, 0};
  server_SetLoadout(1, extra);
  EXPECT_EQ(std::vector<int32_t>(kit.loadout, kit.loadout + 5), (std::vector<int32_t>{0, 9, 1, 31, 0}));
  server_FillAmmunition(1);
  // The secondary choice 31 adds extra magazines for both types fed by rifle 9, its own 7 and the
  // underbarrel's 4.
  EXPECT_EQ(kit.ammo[7], Load(7) + Extra(7));
  EXPECT_EQ(kit.ammo[4], Load(4) + Extra(4));
  // The pistol's rounds from the first loadout are gone, which shows that filling starts from zero
  // and does not add to the old counters.
  EXPECT_EQ(kit.ammo[1], 0);

  // Supplies refill only the supply weapons' types.
  const uint8_t supplied[5] = {0, 16, 21, 0, 0};  // the shotgun and the demolition kit
  server_SetLoadout(1, supplied);
  // Emptied first, so that whatever the counters hold afterwards came from the supplies.
  std::memset(kit.ammo, 0, sizeof kit.ammo);
  // A type the supplies do not cover. It must still be 1 afterwards, neither refilled nor cleared.
  kit.ammo[4] = 1;
  server_SupplyOther(server_Slots[1].person);
  EXPECT_EQ(kit.ammo[19], Load(19));
  EXPECT_EQ(kit.ammo[17], Load(17));
  EXPECT_EQ(kit.ammo[4], 1);
  EXPECT_EQ(Sent(1, 31).size(), 1u);
}

// --- Spawns.

TEST_F(RulesTest, SpawnsAtTheStartMarkerUntilTheTeamHasADeathThenAtTheLaterOne) {
  game_Setup.gameType = 2;
  Marker(0, 6096, 100 << 16);
  Marker(1, 6003, 200 << 16, 0x630000);  // an air marker
  // One step of the fixed-point scale below 0x630000, or 99 units. The two markers pin the limit:
  // a spawn at exactly 99 sets the lifted flag, and one just below does not.
  Marker(2, 6097, 300 << 16, 0x62FFFF);  // just below it
  DCB* al = Player(1, 1, "Al");
  server_PlaceAtSpawn(1);
  EXPECT_EQ(al->x, 100 << 16);
  EXPECT_EQ(al->heading, 0x40000000u);
  EXPECT_FALSE(al->flags & kDcbLifted);
  // The team's death total decides which marker is used. One death moves team 1 from the marker at
  // 100 to the one at 200.
  server_Teams[1].sums[kStatDeaths] = 1;
  server_PlaceAtSpawn(1);
  EXPECT_EQ(al->x, 200 << 16);
  EXPECT_TRUE(al->flags & kDcbLifted);
  DCB* bo = Player(2, 2, "Bo");
  // Team 2 has no deaths yet, so team 1's does not affect it and Bo gets the start marker at 300.
  server_PlaceAtSpawn(2);
  EXPECT_EQ(bo->x, 300 << 16);
  EXPECT_FALSE(bo->flags & kDcbLifted);
  // Without a marker of either id the person stays where it was; so does
  // a team whose start is past and that has no later marker.
  DCB* cy = Player(3, 3, "Cy");
  // 7 is a position no marker has, so if it is still there afterwards nobody moved the person.
  cy->x = 7;
  server_PlaceAtSpawn(3);
  EXPECT_EQ(cy->x, 7);
  server_Teams[2].sums[kStatDeaths] = 1;
  bo->x = 7;
  server_PlaceAtSpawn(2);
  EXPECT_EQ(bo->x, 7);

  // Cooperative play: by slot modulo the count.
  SetUp();
  game_Setup.gameType = 0;
  for (int i = 0; i < 3; ++i) Marker(i, 6094, (10 + i) << 16);
  // The markers must be counted after they are placed and before the spawn, since the slot is
  // taken modulo this count.
  server_CountMissionObjects();
  EXPECT_EQ(server_SpawnMarkerCount(6094), 3);
  DCB* dee = Player(4, 1, "Dee");
  server_PlaceAtSpawn(4);
  // Slot 4 modulo 3 markers is 1, so the marker at 10 + 1.
  EXPECT_EQ(dee->x, 11 << 16);
}

// server_Respawn joins placing, healing and refilling in one call and tells the player with
// message 19. Outside a network game it only sets the mission result and leaves the person where
// it is.
TEST_F(RulesTest, ARespawnPlacesHealsAndRefillsOnlyInANetworkGame) {
  game_Setup.gameType = 2;
  Marker(0, 6096, 100 << 16);
  DCB* al = Player(1, 1, "Al");
  // With hit points of -1, the state of a person killed in play.
  al->flags |= kDcbDestroyed;
  al->hitPoints = -1;
  server_Slots[1].kit.loadout[0] = 3;
  server_Respawn(1);
  EXPECT_EQ(al->x, 100 << 16);
  EXPECT_EQ(al->hitPoints, 8);
  EXPECT_FALSE(al->flags & kDcbDestroyed);
  // While this timer runs the player is spared by area damage, as the test of dcb_DamageInBox
  // shows.
  EXPECT_EQ(al->recentTimer, 640);
  EXPECT_EQ(server_Slots[1].kit.ammo[1], Load(1));
  ASSERT_EQ(SentAs<MsgRespawned>(1, 19).size(), 1u);
  EXPECT_EQ(SentAs<MsgRespawned>(1, 19)[0].x, 100 << 16);

  game_Setup.networkGame = 0;
  al->x = 5;
  server_Respawn(1);
  EXPECT_EQ(game_MissionResult, 4);
  EXPECT_EQ(al->x, 5);
}

// --- Fire missions.

TEST_F(RulesTest, FireMissionsAreRequestedSteeredAndLandAboveTheWater) {
  DCB* al = Player(1, 1, "Al");
  DCB* bo = Player(2, 1, "Bo");
  al->x = 0, al->y = 0;
  bo->x = 100 << 16, bo->y = 0;
  // SetUp left no missions in stock, so the request is answered with message 46, the refusal, and
  // no countdown starts.
  server_RequestFireMission(1);
  EXPECT_EQ(Sent(1, 46).size(), 1u);
  EXPECT_EQ(server_FireMissions.missions[0].countdown, 0);

  // Two in stock and two requests: each grant, message 45, uses one up and leaves 0.
  fireMissionsLeft = 2;
  server_RequestFireMission(1);
  server_RequestFireMission(2);
  EXPECT_EQ(Sent(1, 45).size(), 1u);
  EXPECT_EQ(Sent(2, 45).size(), 1u);
  EXPECT_EQ(fireMissionsLeft, 0);
  // Bo's aim steers both missions, a unit a step for 64 steps.
  MsgXY16 aim;
  // The aim is in whole units and lies further off than either mission can travel, so the distance
  // moved shows the limit on steering and not an arrival at the target.
  aim.x = 200, aim.y = 0;
  server_AimFireMission(2, EncodeMessage(aim));
  // More steps than the 64 that steer, so the last six must not move anything: one mission goes
  // from 0 to 64, the other from 100 to 164.
  for (int i = 0; i < 70; ++i) server_FireMissionStep();
  EXPECT_EQ(server_FireMissions.missions[0].x, 64 << 16);
  EXPECT_EQ(server_FireMissions.missions[1].x, (100 + 64) << 16);
  EXPECT_EQ(server_FireMissions.steering, 0);

  // Over deep water: the warning at 107 and the blast at 0 lie a quarter
  // above the surface.
  terrain_Def.waterHeight = 5 << 16;
  // Drops the messages queued so far, so the counts below hold only warnings and blasts.
  DrainQueues();
  while (server_FireMissions.missions[0].countdown > 107) server_FireMissionStep();
  // Both missions were granted before the first step and count down together, so Al hears two
  // warnings by the time the first is at 107.
  EXPECT_EQ(Sounds(1), std::vector<int16_t>(2, 435));
  while (server_FireMissions.missions[0].countdown > 0) server_FireMissionStep();
  const std::vector<MsgExplosion> blasts = SentAs<MsgExplosion>(1, 39);
  ASSERT_EQ(blasts.size(), 2u);
  // The surface at 5 units, a quarter of a unit as 0x4000, and a further 0x3333, about a fifth.
  EXPECT_EQ(blasts[0].z, (5 << 16) + 0x4000 + 0x3333);
  // The blast belongs to the player who asked for the mission, Al, although Bo steered it.
  EXPECT_EQ(blasts[0].source, dcb_Number(al));
}

// --- Placed objects.

TEST_F(RulesTest, PlacedObjectsNeedStockFromRemotePlayersOnly) {
  Player(0, 1, "Host");
  DCB* al = Player(1, 1, "Al");
  MsgPlace m;
  m.itemId = 4014, m.x = 3 << 16, m.y = 4 << 16, m.z = 9 << 16, m.heading8 = 0x40;
  // Al has none in stock, so nothing is placed. Counter 16 is the stock for item 4014.
  server_PlaceObject(1, EncodeMessage(m));
  EXPECT_EQ(Count(kItems, 4014), 0);
  server_Slots[1].kit.ammo[16] = 1;
  server_PlaceObject(1, EncodeMessage(m));
  EXPECT_EQ(server_Slots[1].kit.ammo[16], 0);
  ASSERT_EQ(Count(kItems, 4014), 1);
  const std::vector<MsgItemCreated> created = SentAs<MsgItemCreated>(1, 43);
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].owner, dcb_Number(al));
  EXPECT_EQ(created[0].z, 0);  // settled on the ground
  // The 8-bit heading of the request becomes the top byte of the 16-bit one, 0x40 to 0x4000.
  EXPECT_EQ(created[0].heading16, 0x4000);
  // Slot 0 was given no stock and still places its object, as the check applies to the other slots
  // only.
  server_PlaceObject(0, EncodeMessage(m));  // the host's own player
  EXPECT_EQ(Count(kItems, 4014), 2);
  m.itemId = 4015;  // not placeable
  server_PlaceObject(0, EncodeMessage(m));
  // Still two rows in use after the refused 4015.
  EXPECT_EQ(world_Tables.count[kItems], 2);

  // A new camera takes the place of the earlier one.
  m.itemId = 4138;
  // More than the two cameras need, so the single camera at the end comes from the replacement and
  // not from an empty stock.
  server_Slots[1].kit.ammo[38] = 5;
  server_PlaceObject(1, EncodeMessage(m));
  server_PlaceObject(1, EncodeMessage(m));
  EXPECT_EQ(Count(kItems, 4138), 1);

  // Charges go off for their owner only.
  static std::vector<int> events;
  events.clear();
  // Position 10 in kIds is the charge, 4020.
  g_items[10].aiHandler = [](DCB*, int32_t event) { events.push_back(event); };
  m.itemId = 4020;
  server_Slots[1].kit.ammo[17] = 2;
  server_PlaceObject(1, EncodeMessage(m));
  server_PlaceObject(0, EncodeMessage(m));
  // Al and the host each have a charge lying there. One event in the list means that the host's
  // stayed quiet.
  server_DetonateCharges(1);
  EXPECT_EQ(events, std::vector<int>{1});
}

// --- Drowning.

TEST_F(RulesTest, APlayerUnderWaterGaspsThreeTimesAndDrownsAfter2880Steps) {
  // The players stand at z 0, so they are 10 units under the surface from the first step.
  terrain_Def.waterHeight = 10 << 16;
  DCB* al = Player(1, 1, "Al");
  DCB* diver = Player(2, 1, "Di");
  server_Slots[2].kit.loadout[3] = 33;  // the diving outfit
  static int drowned;
  drowned = 0;
  // Counts event 0 only, and for both persons, so a count of 1 also shows that the diver did not
  // drown.
  al->aiHandler = diver->aiHandler = [](DCB*, int32_t event) { drowned += event == 0; };
  // Runs exactly up to the limit. The three gasps have been heard, but Al still has 0 hit points,
  // the same as the unharmed diver. Only the step after it sets -1 and sends the event.
  for (int i = 0; i < kDrownSteps; ++i) server_DrowningStep();
  EXPECT_EQ(Sounds(1), std::vector<int16_t>(3, 802));
  EXPECT_EQ(al->hitPoints, 0);
  server_DrowningStep();
  EXPECT_EQ(al->hitPoints, -1);
  EXPECT_EQ(drowned, 1);
  // With the diving outfit the counter of held breath does not rise at all.
  EXPECT_EQ(server_Slots[2].breath, 0);
  EXPECT_EQ(diver->hitPoints, 0);

  // Surfacing after a long breath gasps for air.
  DrainQueues();
  al->hitPoints = 8;
  server_Slots[1].breath = 61;
  // Just under half a unit below the surface, which already counts as being out of the water.
  al->z = (10 << 16) - 0x7FFF;
  server_DrowningStep();
  EXPECT_EQ(server_Slots[1].breath, 0);
  // Coming up after 61 steps gives sound 801, not the 802 of the gasps under water.
  EXPECT_EQ(Sounds(1), std::vector<int16_t>{801});
}

// --- The flag watch.

TEST_F(RulesTest, AFlagCarriedFor600ChecksGoesHomeAndALowScoreIsPunted) {
  game_Setup.gameType = 5;
  // The flag's definition carries the AI attribute, so Add has allocated the data that the next
  // line writes to.
  DCB* flag = Add(kItems, 0, 4035);
  flag->ai->homeX = 50 << 16;
  DCB* al = Player(1, 1, "Al");
  al->carried = flag;
  al->hitPoints = 8;
  DCB* bo = Player(2, 2, "Bo");
  bo->carried = flag;
  // Enough suicides to push Bo's score down to where the watch punts him.
  server_Slots[2].statistics[kStatSuicides] = 9;
  // Stops one check before the limit, so the next call is the one that acts. At this point Al
  // still has the flag and his counter is at the limit less one.
  for (int i = 0; i < kFlagCarryLimit - 1; ++i) server_FlagWatch();
  EXPECT_EQ(al->carried, flag);
  EXPECT_EQ(server_Slots[1].flagCarry, kFlagCarryLimit - 1);
  server_FlagWatch();
  EXPECT_EQ(al->carried, nullptr);
  // Losing the flag this way also kills the carrier, who had 8 hit points.
  EXPECT_EQ(al->hitPoints, -1);
  EXPECT_EQ(flag->x, 50 << 16);
  // Bo holds a flag as long as Al does, but a player who is punted is not counted as a carrier, so
  // he also keeps the flag.
  EXPECT_EQ(server_Slots[2].flagCarry, 0);
  EXPECT_EQ(bo->carried, flag);
  // Bo is punted on every pass, but counted and listed once.
  EXPECT_EQ(server_Punts.killingCount, 1);
  EXPECT_EQ(server_Punts.list[0].reason, kPuntKilling);
  EXPECT_STREQ(server_Punts.list[0].name, "Bo");
  // The second entry is still empty after all those passes, so repeated punts did not add Bo
  // again.
  EXPECT_EQ(server_Punts.list[1].reason, kPuntNone);
}

// --- Area damage, healing and the flag position.

TEST_F(RulesTest, DamageInABoxSparesTheJustRespawnedAndHealingRestoresFullHitPoints) {
  DCB* al = Player(1, 1, "Al");
  DCB* bo = Player(2, 1, "Bo");
  al->hitPoints = 150, bo->hitPoints = 150;
  // Any time left on this timer spares Bo, who stands in the same place as Al.
  bo->recentTimer = 10;
  DCB* inside = Add(kItems, 0, 4014);
  inside->x = 10 << 16, inside->hitPoints = 20;
  DCB* outside = Add(kDecorations, 0, 4014);
  // One fixed-point step past the edge. The object at exactly 10 units is hit and this one is not,
  // so the edge belongs to the box.
  outside->x = (10 << 16) + 1, outside->hitPoints = 20;
  dcb_DamageInBox(0, 0, 0, 10 << 16, 0, 0);
  // The box takes 100 hit points from whatever it hits: 150 becomes 50, and 20 becomes -80.
  EXPECT_EQ(al->hitPoints, 50);
  EXPECT_EQ(bo->hitPoints, 150);
  EXPECT_EQ(inside->hitPoints, -80);
  EXPECT_EQ(outside->hitPoints, 20);

  score_world::g_defs[1].hitPoints[0] = 30;
  server_HealPerson(al);
  // Healing sets the value from the definition and does not add to it. Al goes from 50 to 30 here.
  EXPECT_EQ(al->hitPoints, 30);
  EXPECT_EQ(Sounds(1), std::vector<int16_t>{357});
  inside->flags &= ~kDcbPlayer;
  server_HealPerson(inside);  // only players' persons
  EXPECT_EQ(inside->hitPoints, -80);
}

// Each call sends one flag and remembers which, so flags are reported in turn. The message names
// the flag by its row in the item table, here 2 and 5 with unused rows between them.
TEST_F(RulesTest, TheFlagPositionNamesTheFlagsInTurnInFlagGamesOnly) {
  Player(1, 1, "Al");
  DCB* first = Add(kItems, 2, 4035);
  DCB* second = Add(kItems, 5, 4035);
  first->x = 1 << 16, second->x = 2 << 16;
  // Not a flag game yet, so nothing is sent although both flags exist.
  server_SendFlagPosition();
  EXPECT_TRUE(Sent(1, 72).empty());
  game_Setup.gameType = 5;
  // One call more than there are flags, so the third message shows the turn coming back to row 2.
  for (int i = 0; i < 3; ++i) server_SendFlagPosition();
  const std::vector<MsgFlagPosition> sent = SentAs<MsgFlagPosition>(1, 72);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].index, 2);
  EXPECT_EQ(sent[1].index, 5);
  EXPECT_EQ(sent[1].x, 2 << 16);
  EXPECT_EQ(sent[2].index, 2);
}

}  // namespace rules_test_checks
