/*
 * Exercises the world's object tables: placing, starting from mission records, settling, carrying,
 * removing and resetting objects. Each test runs on a fixture that installs a small item table and
 * fake neighbour services, zeroes the table counts and then resets the tables and the pool of
 * behaviour records. The tests fill slots through the real calls or through the Organic and Item
 * helpers, run one step, and read the slot back. Fakes that need to be observed write to one
 * shared log, whose exact order several tests compare, so the set-up must empty it before each
 * test.
 */
#include "shooter/world/world.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "shooter/system/math.h"
#include "shooter/system/texttool.h"
#include "shooter/world/tests/fixed_point.h"

// A namespace of the file's own: its item tables share names with its
// neighbours' in the unity build.
namespace ks2::world_checks {
namespace {

// These are indexes into the test's item table, not item ids. They start at 1 because index 0
// marks an empty slot, and kItemCount is one past the last index, which makes it the first index
// out of range.
enum : int32_t {
  kSoldier = 1, kFlag, kCrate, kHouse, kWaypoint, kPlayerWaypoint, kKeyMarker, kTrain, kWagon, kFourTeam, kPlayer, kLoop,
  kItemCount
};

// The fakes' records of what the tables asked of their neighbours.
struct Calls {
  // One line per observed service call, in call order. The log is compared whole, so an extra or
  // missing call fails a test just as a wrong one does.
  std::vector<std::string> log;
  // Vertices handed out for whatever model is asked about. The service returns a span over this
  // vector, so it must not change while a call under test is using it.
  std::vector<Vec3> mesh;
  DCB* local = nullptr;
} g;

// An address that is not null and serves only as a token: the fakes ignore what it points to, and
// the tests only pass it on or compare it.
Model* const kFakeModel = reinterpret_cast<Model*>(&g);

class WorldTest : public ::testing::Test {
 protected:
  // The order matters in places. The default services go in before the fakes replace single
  // members, and the item table is installed before any object is started from it.
  void SetUp() override {
    math_InitSineTable();
    g = Calls{};
    std::memset(items_, 0, sizeof items_);
    auto def = [&](int32_t index, int32_t id, int32_t type, uint32_t attrib) {
      items_[index].id = id;
      items_[index].type = type;
      items_[index].attribBits = attrib;
      // Each type gets its own hit points, 100 plus its index, so a test can tell which definition
      // an object was started from: kPlayer is index 11 and gives 111.
      items_[index].hitPoints[0] = 100 + index;
    };
    // Bit 0x4 of the attributes is what gives an object a behaviour record here. The soldier,
    // crate and player types have it; the flag and house do not.
    def(kSoldier, 5000, 3, 0x4);
    def(kFlag, 4035, 6, 0);
    def(kCrate, 4000, 6, 0x4);
    def(kHouse, 3000, 1, 0);
    def(kWaypoint, 6005, 7, 0);
    def(kPlayerWaypoint, 6006, 7, 0);
    def(kKeyMarker, 6013, 7, 0);
    def(kTrain, 2000, 6, 0x800);
    def(kWagon, 2025, 6, 0);
    def(kFourTeam, 4100, 6, 0x4000);
    def(kPlayer, 5300, 3, 0x4);
    def(kLoop, 6045, 7, 0);
    itemdef_SetTable(items_, kItemCount);

    world_Services = world_DefaultServices();
    // The ground rises half a unit for each unit of x and ignores y, so an expected height follows
    // from x alone: x = 40 gives 20.
    world_Services.groundHeight = [](int32_t x, int32_t) { return x / 2; };
    world_Services.collisionMesh = [](const Model*) { return std::span<const Vec3>(g.mesh); };
    world_Services.serverOnFlagTaken = [](DCB*, DCB*) { g.log.push_back("flag taken"); };
    world_Services.ambientAttach = [](int32_t id, DCB* object, int32_t, int32_t) {
      g.log.push_back("ambient " + std::to_string(id) + " " + std::to_string(dcb_Number(object)));
    };
    world_Services.localPlayerDcb = [] { return g.local; };
    world_Services.recordThrown = [](DCB*, uint32_t, uint32_t) { g.log.push_back("thrown"); };
    world_Setup = WorldSetup{};
    // world_Reset leaves the counts and the temporary write position as they were, so they are
    // zeroed here; otherwise one test's counts would carry over to the next.
    std::memset(world_Tables.count, 0, sizeof world_Tables.count);
    world_Tables.tempWrite = 0;
    world_Reset();
    dcb_ResetThinkCounter();
  }
  // The item table points into this fixture, so it is detached before the fixture goes away.
  // Restoring the default services also drops fakes that point at a test's local variables.
  void TearDown() override {
    itemdef_SetTable(nullptr, 0);
    world_Services = world_DefaultServices();
    world_Setup = WorldSetup{};
  }

  // The smallest object dcb_Place accepts: only the item index is set. Index 0 makes one that it
  // must refuse.
  static DCB Prepared(int32_t index) {
    DCB d{};
    d.itemIndex = index;
    return d;
  }
  static MissionRecord Record(int32_t id) {
    MissionRecord r{};
    r.itemId = id;
    return r;
  }

  ItemDef items_[kItemCount];
};

// Numbers run through the tables as if they were one array. The organics take 0 to 255, so item
// slot 3 is 256 + 3 = 259, and the last waypoint is the last valid number. Numbers outside the
// range give null, and null gives -1.
TEST_F(WorldTest, TablesLieBackToBackAndNumberFromTheFirstOrganic) {
  EXPECT_EQ(dcb_Number(world_Table(kOrganics)), 0);
  EXPECT_EQ(dcb_Number(world_Table(kItems) + 3), 259);
  EXPECT_EQ(dcb_Number(world_Table(kWaypoints) + 127), kWorldDcbCount - 1);
  EXPECT_EQ(dcb_FromNumber(kWorldDcbCount), nullptr);
  EXPECT_EQ(dcb_FromNumber(-1), nullptr);
  EXPECT_EQ(dcb_Number(nullptr), -1);
}

// A second argument of 1 selects the temporary table, which never fills up. After 1024 placements
// the write position is back at 0, so the next one overwrites slot 0 and moves the position to 1,
// while the count stays at 1024.
TEST_F(WorldTest, TemporaryObjectsRunRoundTheRing) {
  for (int i = 0; i < 1024; ++i) {
    DCB d = Prepared(kHouse);
    d.life = i;
    ASSERT_EQ(dcb_Place(d, 1), world_Table(kTemps) + i);
  }
  EXPECT_EQ(world_Tables.count[kTemps], 1024);
  DCB last = Prepared(kHouse);
  last.life = 1024;
  EXPECT_EQ(dcb_Place(last, 1), world_Table(kTemps));
  EXPECT_EQ(world_Table(kTemps)[0].life, 1024);
  EXPECT_EQ(world_Tables.tempWrite, 1);
  EXPECT_EQ(dcb_Place(Prepared(0), 1), nullptr);
}

// Unlike the temporary ring, the item table refuses an object once it is full. A removed object
// leaves a gap that the next placement takes, even though the count still stands at 1024. Filling
// up with flags matters: they take no behaviour record, so the crate still finds one in the pool.
TEST_F(WorldTest, PlacingAnObjectTakesTheFirstFreeItemSlot) {
  EXPECT_EQ(dcb_Place(Prepared(kHouse), 0), nullptr) << "not an object type";
  EXPECT_EQ(dcb_Place(Prepared(0), 0), nullptr);
  for (int i = 0; i < 1024; ++i) ASSERT_NE(dcb_Place(Prepared(kFlag), 0), nullptr);
  EXPECT_EQ(world_Tables.count[kItems], 1024);
  EXPECT_EQ(dcb_Place(Prepared(kFlag), 0), nullptr) << "table full";
  dcb_Remove(world_Table(kItems) + 5);
  EXPECT_EQ(dcb_Place(Prepared(kCrate), 0), world_Table(kItems) + 5);
  EXPECT_NE(world_Table(kItems)[5].ai, nullptr);
}

// A null result does not prove that nothing was placed. With the pool used up the crate still
// occupies slot 0 and is counted; only its behaviour record is missing.
TEST_F(WorldTest, AnObjectPlacedWithAnEmptyPoolStaysWithoutBehaviour) {
  for (int i = 0; i < kAiPoolSize; ++i) ASSERT_NE(ai_Alloc(world_Table(kOrganics)), nullptr);
  EXPECT_EQ(ai_Alloc(world_Table(kOrganics)), nullptr);
  EXPECT_EQ(dcb_Place(Prepared(kCrate), 0), nullptr);
  EXPECT_EQ(world_Table(kItems)[0].itemIndex, kCrate);
  EXPECT_EQ(world_Table(kItems)[0].ai, nullptr);
  EXPECT_EQ(world_Tables.count[kItems], 1);
}

// Both placements use the same thrown item id, but only the first names the local player as
// attacker, so the log must hold a single entry.
TEST_F(WorldTest, ThrownObjectOfTheLocalPlayerIsRecorded) {
  items_[kFlag].id = 4138;
  g.local = world_Table(kOrganics);
  DCB d = Prepared(kFlag);
  d.attacker = g.local;
  dcb_Place(d, 0);
  d.attacker = nullptr;
  dcb_Place(d, 0);
  EXPECT_EQ(g.log, std::vector<std::string>{"thrown"});
}

// The cases use limits of 3 and 5 player slots. With 0x10, a network game of 4 slots keeps the
// object and one of 2 drops it. With 0x20, 5 slots keep it and 6 drop it, but a solo game with 8
// keeps it, as the upper limit counts only in network games. 0x40 keeps an object out of network
// games and 0x80 out of solo ones. A team number above the team count also drops it.
TEST_F(WorldTest, PresenceRulesFollowTheGameSetUp) {
  struct Case {
    uint32_t placement;
    int8_t team;
    int32_t item;
    int network, slots, teams, type;
    bool present;
  } cases[] = {
      {0x10, 1, kSoldier, 0, 1, 2, 0, false},  {0x10, 1, kSoldier, 1, 4, 2, 0, true},
      {0x10, 1, kSoldier, 1, 2, 2, 0, false},  {0x20, 1, kSoldier, 1, 6, 2, 0, false},
      {0x20, 1, kSoldier, 1, 5, 2, 0, true},   {0x20, 1, kSoldier, 0, 8, 2, 0, true},
      {0x40, 1, kSoldier, 1, 2, 2, 0, false},  {0x40, 1, kSoldier, 0, 1, 2, 0, true},
      {0x80, 1, kSoldier, 0, 1, 2, 0, false},  {0x80, 1, kSoldier, 1, 2, 2, 0, true},
      {0, 3, kSoldier, 0, 1, 2, 0, false},     {0, 4, kSoldier, 1, 2, 2, 0, false},
      {0, 4, kSoldier, 1, 2, 4, 0, true},      {0, 2, kSoldier, 0, 1, 2, 0, true},
      {0, 1, kFourTeam, 1, 2, 4, 2, true},     {0, 1, kFourTeam, 1, 2, 4, 8, true},
      {0, 1, kFourTeam, 1, 2, 4, 1, false},    {0, 1, kFourTeam, 1, 2, 2, 4, false},
      {0, 3, kFourTeam, 0, 1, 4, 4, false},
  };
  for (const Case& c : cases) {
    world_Setup.networkGame = c.network;
    world_Setup.playerSlots = c.slots;
    world_Setup.teamCount = c.teams;
    world_Setup.gameType = c.type;
    MissionRecord r = Record(items_[c.item].id);
    r.placement = c.placement;
    r.team = c.team;
    r.mostPlayers = 5;
    r.fewestPlayers = 3;
    DCB* slot = world_Table(kOrganics) + 7;
    slot->itemIndex = 99;  // the slot is cleared whatever the rules say
    dcb_InitFromRecord(slot, r, nullptr);
    EXPECT_EQ(slot->itemIndex != 0, c.present) << "placement " << c.placement << " team " << int(c.team)
                                               << " network " << c.network << " slots " << c.slots;
    // A slot that is present need not have a behaviour record: the four-team item lacks attribute
    // 0x4, so it must come out without one.
    EXPECT_EQ(slot->ai != nullptr, c.present && items_[c.item].attribBits & 0x4);
    // Frees the behaviour record this case took and clears the slot, so that the cases do not
    // depend on one another.
    world_Reset();
  }
}

// The first record sets its values explicitly; the second leaves most at zero to show the
// defaults. Distances and fractions are 16.16 fixed point, and times are counted in steps at 62 a
// second.
TEST_F(WorldTest, RecordValuesConvertToTheObjectsUnits) {
  MissionRecord r = Record(5000);
  r.x = 5 * kOne, r.y = 6 * kOne, r.z = 7 * kOne;
  r.heading = 0, r.pitch = 45, r.team = 2, r.group = 9, r.serial = 77, r.spawnNumber = 3;
  // Placement bits do not keep their positions in the behaviour flags: the expected flags below
  // contain none of 0x4, 0x100 or 0x4000.
  r.placement = 0x1 | 0x4 | 0x100 | 0x4000;
  r.accuracy = 50, r.aggression = 50, r.extraPercent = 25, r.nearRange = 3, r.holdRange = 200;
  r.viewCone = 90, r.moveTime = 2, r.holdTime = 3, r.pause = 4, r.giveUpTime = 5, r.blindFireTime = 6;
  r.detour = 90, r.path = 4, r.node = 2, r.alert = 2, r.loadout = -56, r.missionOrder = 7;
  DCB* d = world_Table(kOrganics);
  dcb_InitFromRecord(d, r, nullptr);
  // Compass degrees run clockwise from north, while the object's heading starts at +x and fills 32
  // bits for a full turn. It is therefore 90 minus the compass value: north gives a quarter turn,
  // 0x40000000, and east gives 0.
  EXPECT_EQ(d->heading, 0x40000000u);  // compass north faces +y
  EXPECT_EQ(d->pitch, 0x20000000u);
  EXPECT_EQ(d->team, 2);
  EXPECT_EQ(d->group, 9);
  EXPECT_EQ(d->serial, 77);
  EXPECT_EQ(d->spawnNumber, 3);
  EXPECT_EQ(d->itemDef, &items_[kSoldier]);
  const AiState* ai = d->ai;
  ASSERT_NE(ai, nullptr);
  EXPECT_EQ(ai->owner, d);
  EXPECT_EQ(ai->flags, 0x1u | 0x8u | 0x10u | 0x1000u);
  // Accuracy is stored inverted, as 100 divided by the percentage: 50 gives 2.0. Aggression below
  // is a plain fraction, so the same 50 gives one half.
  EXPECT_EQ(ai->accuracy, 2 * kOne);
  EXPECT_EQ(ai->aggression, kOne / 2);
  EXPECT_EQ(ai->extraPercent, kOne / 4);
  EXPECT_EQ(ai->nearRange, 3 * kOne);
  EXPECT_EQ(ai->holdRange, 200 * kOne);
  // The view cone has 65536 parts to a turn, so 90 degrees is 0x4000. The detour angle below has
  // only 256, so the same 90 degrees is 64.
  EXPECT_EQ(ai->viewCone, 0x4000);
  // Two seconds at 62 steps a second.
  EXPECT_EQ(ai->moveTime, 124);
  EXPECT_EQ(ai->holdTime, 186);
  EXPECT_EQ(ai->pause, 248);
  EXPECT_EQ(ai->giveUpTime, 310);
  EXPECT_EQ(ai->blindFireTime, 372);
  EXPECT_EQ(ai->detourAngle, 64);
  EXPECT_EQ(ai->pathMode, 1);
  EXPECT_EQ(ai->pathIndex, 4);
  EXPECT_EQ(ai->pathNode, 2);
  EXPECT_EQ(ai->alert, 2);
  EXPECT_EQ(ai->weapon, -56);
  EXPECT_EQ(ai->missionOrder, 7);
  EXPECT_EQ(ai->homeX, 5 * kOne);
  EXPECT_EQ(ai->homeZ, 7 * kOne);
  EXPECT_EQ(ai->homeHeading, d->heading);

  MissionRecord east = Record(5000);
  east.heading = 90;
  east.pitch = -10;
  DCB* e = world_Table(kOrganics) + 1;
  dcb_InitFromRecord(e, east, nullptr);
  EXPECT_EQ(e->heading, 0u);
  // The angle is first worked out in 16 bits and then shifted up: -10 * 65536 / 360 is -1820.4,
  // which becomes -1820. Rounding down would give -1821.
  EXPECT_EQ(e->pitch, static_cast<uint32_t>(-1820) << 16);  // truncated toward zero
  const AiState* z = e->ai;
  // From here on a zero in the record means "not set" and picks a default: full accuracy and
  // aggression, ranges of 16 and 1024 units, and a view cone of half a turn.
  EXPECT_EQ(z->accuracy, kOne);
  EXPECT_EQ(z->aggression, kOne);
  EXPECT_EQ(z->extraPercent, kOne);
  EXPECT_EQ(z->nearRange, 16 * kOne);
  EXPECT_EQ(z->holdRange, 1024 * kOne);
  EXPECT_EQ(z->viewCone, 0x8000);
  EXPECT_EQ(z->moveTime, 310);
  EXPECT_EQ(z->holdTime, 310);
  EXPECT_EQ(z->pause, 310);
  // The default is 300 seconds, 300 * 62 = 18600; the blind fire default below is 60 seconds, and
  // the 310 steps above are 5 seconds.
  EXPECT_EQ(z->giveUpTime, 18600);
  EXPECT_EQ(z->blindFireTime, 3720);
  EXPECT_EQ(z->detourAngle, 32);
  EXPECT_EQ(z->pathMode, 0);
}

// Successive objects get 0, 11, 22, 33, 44, 55 and then 66 - 60 = 6. The spread keeps objects
// started together from all thinking on the same step.
TEST_F(WorldTest, ThinkDelaysRunElevenApartAcrossSixtySteps) {
  int32_t previous = -1;
  for (int i = 0; i < 8; ++i) {
    DCB* d = world_Table(kDecorations) + i;
    dcb_InitFromRecord(d, Record(3000), nullptr);
    if (previous >= 0) {
      EXPECT_EQ(d->thinkDelay, (previous + 11) % 60);
    }
    previous = d->thinkDelay;
  }
  EXPECT_EQ(world_Table(kDecorations)[0].thinkDelay, 0);
  EXPECT_EQ(world_Table(kDecorations)[6].thinkDelay, 6);
}

// The same mission played twice in one sitting wakes its objects on the
// same steps: the spread of first thinks starts again with each mission.
TEST_F(WorldTest, EachMissionSpreadsItsFirstThinksFromTheStart) {
  // Only world_Reset stands between the two rounds, so equal rows show that the reset itself
  // restarts the counter. The fifth object gets 4 * 11 = 44.
  int32_t delays[2][5] = {};
  for (auto& mission : delays) {
    world_Reset();
    for (int i = 0; i < 5; ++i) {
      DCB* d = world_Table(kOrganics) + i;
      dcb_InitFromRecord(d, Record(5000), nullptr);
      mission[i] = d->thinkDelay;
    }
  }
  EXPECT_EQ(delays[0][0], 0);
  EXPECT_EQ(delays[0][4], 44);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(delays[1][i], delays[0][i]) << i;
}

// Aggression above 30 % loses 9830, about 15 % of 65536. For 31 % that is 20316 - 9830 = 10486,
// while 29 % stays at 19005. A zero becomes the default of 100 % before the reduction, so it ends
// at 65536 - 9830 = 55706.
TEST_F(WorldTest, AggressionIsLoweredInMissionsOfTheAlternatePlayers) {
  world_Setup.missionFlags = kMissionAltPlayers;
  struct {
    int32_t percent, aggression;
  } cases[] = {{30, 19660 - 9830}, {31, 20316 - 9830}, {29, 19005}, {0, kOne - 9830}};
  for (auto c : cases) {
    MissionRecord r = Record(5000);
    r.aggression = c.percent;
    dcb_InitFromRecord(world_Table(kOrganics), r, nullptr);
    // 30 % is 19660, just under the threshold: it stays.
    int32_t expected = c.percent == 30 ? 19660 : c.aggression;
    EXPECT_EQ(world_Table(kOrganics)->ai->aggression, expected) << c.percent;
    world_Reset();
  }
}

// A string table in memory with one section of keys and their texts.
struct Strings {
  // The table points into these members, so this object must outlive every lookup and must not be
  // copied or moved: a copy's table would still point at the original's entries.
  std::vector<TexttoolEntry> entries;
  std::vector<TexttoolSection> sections;
  std::vector<std::string> owned;
  std::string keys[2];
  TexttoolTable table{};
  Strings(std::vector<std::pair<std::string, std::string>> names,
          std::vector<std::pair<std::string, std::string>> waypoints) {
    // Entries keep pointers to the text. Short strings store their characters inside the string
    // object, so if the vector grew and moved them, those pointers would dangle.
    owned.reserve(names.size() + waypoints.size());
    auto add = [&](int n, const char* section, auto& list) {
      TexttoolSection s{section, nullptr, static_cast<uint32_t>(list.size()), static_cast<uint32_t>(entries.size())};
      for (auto& [key, text] : list) {
        // A section's keys are packed into one string, each ended by a zero byte. The nth key
        // belongs to the nth entry counted from the section's first entry.
        keys[n] += key;
        keys[n] += '\0';
        owned.push_back(text);
        entries.push_back({owned.back().c_str()});
      }
      sections.push_back(s);
    };
    add(0, "PeopleNames", names);
    add(1, "WPNames", waypoints);
    // The key pointers are set only once both lists are complete, because appending can move a
    // string's buffer.
    sections[0].keys = keys[0].c_str();
    sections[1].keys = keys[1].c_str();
    table = {static_cast<uint32_t>(entries.size()), 2, entries.data(), sections.data()};
  }
};

// The one record is started repeatedly in the same slot, so each check also shows that the
// previous name does not linger.
TEST_F(WorldTest, NamesComeFromTheWeaponStringsAndAreCutToTheField) {
  Strings strings({{"STRNAME001", "Sgt Hollis"}, {"STRNAME002", "Corporal Abernathy-Whitfield"}},
                  {{"STRWPNAME012", "Northern ridge crossing"}});
  MissionRecord r = Record(5000);
  r.nameNumber = 2;
  DCB* d = world_Table(kOrganics);
  dcb_InitFromRecord(d, r, &strings.table);
  // The field keeps 15 characters and the closing zero. The number 2 is looked up as the
  // three-digit key STRNAME002.
  EXPECT_STREQ(d->name, "Corporal Aberna");
  r.nameNumber = 1;
  dcb_InitFromRecord(d, r, &strings.table);
  EXPECT_STREQ(d->name, "Sgt Hollis");
  dcb_InitFromRecord(d, r, nullptr);
  EXPECT_STREQ(d->name, "");

  MissionRecord w = Record(6005);
  w.waypointNumber = 12;
  DCB* m = world_Table(kMarkers);
  dcb_InitFromRecord(m, w, &strings.table);
  EXPECT_STREQ(m->name, "Northern ridge ");
  EXPECT_EQ(m->animation, 12);
  // For this waypoint type the speed field carries the radius: a record radius of 0 gives half a
  // unit, and 3 gives three units. The animation field carries the waypoint number.
  EXPECT_EQ(m->speed, 0x8000);
  w.radius = 3;
  dcb_InitFromRecord(m, w, &strings.table);
  EXPECT_EQ(m->speed, 3 * kOne);

  MissionRecord p = Record(6006);
  p.waypointNumber = 4;
  dcb_InitFromRecord(m, p, &strings.table);
  // The player waypoint does not take its speed from a radius of 0 as the type above does: it gets
  // one whole unit.
  EXPECT_EQ(m->speed, kOne);
  EXPECT_EQ(m->animation, 4);
  EXPECT_STREQ(m->name, "");

  MissionRecord k = Record(6013);
  k.node = 9;
  dcb_InitFromRecord(m, k, nullptr);
  // For the key marker the speed field takes the record's node number as it stands, not in fixed
  // point.
  EXPECT_EQ(m->speed, 9);
}

// Callers that want an empty world must zero the counts themselves. A reset frees slots and
// behaviour records but leaves the counts and the ring position alone.
TEST_F(WorldTest, ResetClearsTablesAndPoolButKeepsTheCounts) {
  dcb_InitFromRecord(world_Table(kOrganics), Record(5000), nullptr);
  world_Tables.count[kOrganics] = 1;
  world_Tables.tempWrite = 9;
  world_Reset();
  EXPECT_EQ(world_Table(kOrganics)->itemIndex, 0);
  for (const AiState& ai : world_AiPool) ASSERT_EQ(ai.owner, nullptr);
  EXPECT_EQ(world_Tables.count[kOrganics], 1);
  EXPECT_EQ(world_Tables.tempWrite, 9);
}

// Fills a slot by hand, without the start-up from a record, so the object has no behaviour record
// or hit points unless the test adds them. The count is raised to cover the slot, since scans of
// the table rely on it.
DCB* Organic(int slot, int32_t index, int32_t x, int32_t y) {
  DCB* d = world_Table(kOrganics) + slot;
  d->itemIndex = index;
  d->itemDef = &itemdef_Table()[index];
  d->x = x, d->y = y;
  if (world_Tables.count[kOrganics] <= slot) world_Tables.count[kOrganics] = slot + 1;
  return d;
}

// The same for the item table. Slots may be skipped, which leaves empty entries below the count.
DCB* Item(int slot, int32_t index) {
  DCB* d = world_Table(kItems) + slot;
  d->itemIndex = index;
  d->itemDef = &itemdef_Table()[index];
  if (world_Tables.count[kItems] <= slot) world_Tables.count[kItems] = slot + 1;
  return d;
}

// A live carrier facing +y at y = 10 drops the object at y = 12, while a destroyed one leaves it
// at y = 10. The height is that of the ground at x = 40, which is 20, and the call returns it too.
// Small tolerances allow for rounding in the sine table.
TEST_F(WorldTest, DroppingPutsTheObjectTwoUnitsAheadOrWhereTheDeadCarrierLies) {
  for (bool destroyed : {false, true}) {
    DCB* person = Organic(0, kSoldier, 40 * kOne, 10 * kOne);
    person->heading = 0x40000000;  // facing +y
    person->flags = destroyed ? kDcbDestroyed : 0;
    DCB* flag = Item(0, kFlag);
    flag->x = person->x, flag->y = person->y;
    dcb_PickUp(person, flag);
    EXPECT_EQ(flag->flags, 0x200102u);
    EXPECT_EQ(person->carried, flag);
    int32_t height = dcb_DropCarried(person);
    EXPECT_EQ(person->carried, nullptr);
    EXPECT_EQ(flag->x, 40 * kOne);
    EXPECT_NEAR(flag->y, destroyed ? 10 * kOne : 12 * kOne, 2);
    EXPECT_EQ(flag->z, 20 * kOne);
    EXPECT_EQ(height, flag->z);
    EXPECT_EQ(flag->flags & (kDcbOutOfWorld | kDcbChanged), kDcbChanged);
  }
  EXPECT_EQ(g.log, (std::vector<std::string>{"flag taken", "flag taken"}));
}

// Removal has to drop the carried flag while the carrier's position still holds. With heading 0
// the carrier faces +x, so a flag carried at x = 8 lands at x = 10.
TEST_F(WorldTest, RemovingAFlagCarrierDropsTheFlagAndFreesItsRecords) {
  int cleared = 0;
  // The fake is a lambda without captures, so it can reach the local count only through something
  // static.
  static int* counter;
  counter = &cleared;
  world_Services.animatorClear = [](DCB*) { ++*counter; };
  world_Services.clearPlayerLink = [](int slot) { g.log.push_back("player " + std::to_string(slot)); };
  DCB* person = Organic(2, kPlayer, 8 * kOne, 0);
  person->flags = kDcbPlayer;
  person->playerSlot = 3;
  person->ai = ai_Alloc(person);
  AiState* ai = person->ai;
  DCB* flag = Item(1, kFlag);
  dcb_PickUp(person, flag);
  dcb_Remove(person);
  EXPECT_EQ(person->itemIndex, 0);
  EXPECT_EQ(ai->owner, nullptr);
  EXPECT_EQ(cleared, 1);
  EXPECT_NEAR(flag->x, 10 * kOne, 2);
  EXPECT_EQ(flag->flags & kDcbOutOfWorld, 0u);
  EXPECT_EQ(g.log, (std::vector<std::string>{"flag taken", "player 3"}));
  // Removing null must be accepted without effect.
  dcb_Remove(nullptr);
}

// Objects start with heights above the ground and end with world heights. Organics get one extra
// unit: at x = 10 the ground is 5, so 5 + 2 + 1 = 8. The crate at x = 4 gets none: 2 + 1 = 3. The
// organic 100 units up is also marked as lifted.
TEST_F(WorldTest, SettlingLiftsHighOrganicsAndLinksTheTrain) {
  DCB* low = Organic(0, kSoldier, 10 * kOne, 0);
  low->z = 2 * kOne;
  low->ai = ai_Alloc(low);
  DCB* high = Organic(1, kSoldier, 20 * kOne, 0);
  high->z = 100 * kOne;
  DCB* crate = Item(0, kCrate);
  crate->x = 4 * kOne, crate->z = kOne;
  DCB* wagon1 = Item(1, kWagon);
  DCB* train = Item(2, kTrain);
  DCB* wagon2 = Item(3, kWagon);
  DCB* wagon3 = Item(5, kWagon);
  game_SettleObjects();
  EXPECT_EQ(low->z, 5 * kOne + 2 * kOne + kOne);
  EXPECT_EQ(low->flags & kDcbLifted, 0u);
  // The home height must follow the settled height, or returning home would use the old value
  // relative to the ground.
  EXPECT_EQ(low->ai->homeZ, low->z);
  EXPECT_EQ(high->z, 10 * kOne + 100 * kOne + kOne);
  EXPECT_EQ(high->flags & kDcbLifted, kDcbLifted);
  EXPECT_EQ(crate->z, 2 * kOne + kOne);
  // The wagons sit in slots 1, 3 and 5 and the train in slot 2. The first wagon may come before
  // its train, and the empty slot 4 does not end the search.
  EXPECT_EQ(train->trainFirst, wagon1);
  EXPECT_EQ(train->trainLast, wagon3);
  (void)wagon2;
}

// The house stands at (50, 50) with a quarter turn, so the model vertex (1, 0, 3) lies at (50, 51,
// 3) in the world. The box starts just beside it and half a unit lower, and must snap to it rather
// than to the vertex at (50, 50, 3).
TEST_F(WorldTest, StackingMovesToTheNearestVertexOfAPlacedMesh) {
  g.mesh = {{0, 0, 3 * kOne}, {kOne, 0, 3 * kOne}, {0, 200 * kOne, 0}};
  DCB* house = world_Table(kDecorations);
  house->itemIndex = kHouse;
  house->model = kFakeModel;
  house->x = 50 * kOne, house->y = 50 * kOne;
  house->heading = 0x40000000;  // a quarter turn: model x runs along world y
  world_Tables.count[kDecorations] = 1;
  DCB* box = Item(0, kCrate);
  box->x = 50 * kOne, box->y = 51 * kOne - 100, box->z = 2 * kOne + kOne / 2;
  game_StackHeight(box);
  EXPECT_NEAR(box->x, 50 * kOne, 4);
  EXPECT_NEAR(box->y, 51 * kOne, 4);
  EXPECT_EQ(box->z, 3 * kOne);

  DCB* far = Item(1, kCrate);
  far->x = 90 * kOne, far->z = kOne;
  game_StackHeight(far);
  EXPECT_EQ(far->x, 90 * kOne) << "no vertex within reach: it stays";
  EXPECT_EQ(far->z, kOne);
}

TEST_F(WorldTest, LoadoutChoicesOutsideTheTableGiveWeaponZero) {
  static const int32_t kTable[] = {11, 12, 13};
  world_Services.loadoutTable = [] { return std::span<const int32_t>(kTable); };
  // The byte 200 turns into -56 in a signed 8-bit field, so a large choice in a file arrives as a
  // negative number. The lower bound has to be checked as well as the upper one.
  int8_t fileByte = static_cast<int8_t>(200);
  struct {
    int32_t choice, weapon;
  } cases[] = {{0, 11}, {2, 13}, {3, 0}, {127, 0}, {-1, 0}, {-128, 0}, {fileByte, 0}};
  for (auto c : cases) {
    DCB* d = Organic(0, kSoldier, 0, 0);
    d->ai = ai_Alloc(d);
    d->ai->weapon = c.choice;
    game_MapLoadoutChoices();
    EXPECT_EQ(d->ai->weapon, c.weapon) << c.choice;
    world_Reset();
  }
}

// The fake reports every load as fresh, so the single set of log lines for the soldier comes from
// the item type being enabled once, not from the model loader. Indexes -1 and kItemCount must be
// ignored.
TEST_F(WorldTest, EnablingAnItemTypeLoadsItsModelsOnce) {
  static std::vector<std::string>* log;
  log = &g.log;
  world_Services.modelLoad = [](const char* name, int loadClass, int* fresh) {
    log->push_back(std::string("model ") + name + " " + std::to_string(loadClass));
    *fresh = 1;
    return kFakeModel;
  };
  world_Services.modelPrepareDraw = [](Model*) { log->push_back("prepare"); };
  world_Services.animLoadFile = [](const char* name) -> void* {
    log->push_back(std::string("anim ") + name);
    return log;
  };
  world_Services.animLoadMap = [](const char* name) -> void* {
    log->push_back(std::string("map ") + name);
    return log;
  };
  // An animation length of 0 makes the effect type fall back to a life of 60, checked at the end.
  world_Services.modelAnimLength = [](const Model*) { return 0; };
  std::strcpy(items_[kSoldier].graphicName, "sold.3di");
  std::strcpy(items_[kSoldier].huskName, "dead.3di");
  std::strcpy(items_[kSoldier].animFileName, "sold.ksa");
  std::strcpy(items_[kSoldier].animDefName, "sold.anm");
  items_[kFlag].type = 8;
  std::strcpy(items_[kFlag].graphicName, "fx.3di");
  dcb_EnableItemType(kSoldier);
  dcb_EnableItemType(kSoldier);
  dcb_EnableItemType(kFlag);
  dcb_EnableItemType(kItemCount);
  dcb_EnableItemType(-1);
  EXPECT_EQ(g.log, (std::vector<std::string>{"model sold.3di 3", "prepare", "anim sold.ksa", "map sold.anm",
                                             "model dead.3di 3", "prepare", "model fx.3di 0", "prepare"}));
  EXPECT_EQ(items_[kSoldier].model, kFakeModel);
  EXPECT_EQ(items_[kSoldier].huskModel, kFakeModel);
  EXPECT_EQ(items_[kFlag].effectLife, 60);
}

// Only one item has the id under test, so finding kPlayer shows which id was looked up. Mission
// flag, colour scheme and the alternate argument choose it together: scheme 2 with the flag and
// alternate 1 gives 5309.
TEST_F(WorldTest, PlayerPersonsTakeTheTypeOfTheMission) {
  struct {
    uint32_t missionFlags;
    int scheme, alt;
    int32_t id;
  } cases[] = {{0, 0, 0, 5300}, {0, 0, 1, 5302}, {kMissionAltPlayers, 0, 0, 5306}, {kMissionAltPlayers, 0, 1, 5307},
               {0, 2, 0, 5304}, {0, 2, 1, 5305}, {kMissionAltPlayers, 2, 0, 5308}, {kMissionAltPlayers, 2, 1, 5309}};
  for (auto c : cases) {
    items_[kPlayer].id = c.id;
    world_Setup.missionFlags = c.missionFlags;
    world_Setup.colourScheme = c.scheme;
    Organic(0, kSoldier, 0, 0);
    DCB* p = dcb_CreatePlayerOrganic(7, c.alt);
    // The player takes the first free slot after the soldier. The reset at the end of each case
    // keeps the count at 2, so from the second case on this also shows that slot 1 is reused
    // rather than a third one added.
    ASSERT_EQ(p, world_Table(kOrganics) + 1);
    EXPECT_EQ(p->itemIndex, kPlayer) << c.id;
    EXPECT_EQ(p->flags, 0x3u);
    EXPECT_EQ(p->group, 1);
    EXPECT_EQ(p->skin, 7);
    EXPECT_EQ(p->hitPoints, 100 + kPlayer);
    EXPECT_NE(p->ai, nullptr);
    EXPECT_EQ(world_Tables.count[kOrganics], 2);
    items_[kPlayer].id = 0;
    world_Reset();
  }
}

TEST_F(WorldTest, ReturnHomeForgetTargetAndAmbientLoops) {
  DCB* flag = Item(0, kCrate);
  flag->ai = ai_Alloc(flag);
  flag->ai->homeX = 3 * kOne;
  EXPECT_EQ(dcb_ReturnHome(flag), 1);
  EXPECT_EQ(flag->x, 3 * kOne);
  EXPECT_EQ(flag->flags, 0x200100u);
  // A second call has nothing left to do and returns 0, as does the call below for an object
  // without a behaviour record.
  EXPECT_EQ(dcb_ReturnHome(flag), 0);
  EXPECT_EQ(dcb_ReturnHome(Item(1, kFlag)), 0);

  DCB* hunter = Organic(0, kSoldier, 0, 0);
  hunter->ai = ai_Alloc(hunter);
  hunter->ai->target = flag;
  // Forgetting the target must clear the dead-target flag along with the pointer and leave the
  // other bits alone.
  hunter->ai->flags = kAiTargetDead | 0x1;
  ai_ForgetTarget(flag);
  EXPECT_EQ(hunter->ai->target, nullptr);
  EXPECT_EQ(hunter->ai->flags, 0x1u);

  DCB* marker = world_Table(kMarkers) + 2;
  marker->itemIndex = kLoop;
  marker->itemDef = &items_[kLoop];
  world_Tables.count[kMarkers] = 3;
  game_AttachAmbientSounds();
  // The last figure is the marker's object number: the markers start at 3328, and this one is in
  // slot 2.
  EXPECT_EQ(g.log, std::vector<std::string>{"ambient 605 3330"});
}

// With game flag 0x20 the solo organic is removed and the player stays. The helper sets no hit
// points, so the player's 111 must come from this call.
TEST_F(WorldTest, SoloOrganicsLeaveNetworkGames) {
  items_[kSoldier].id = 5038;
  DCB* solo = Organic(0, kSoldier, 0, 0);
  DCB* player = Organic(1, kPlayer, 0, 0);
  world_Setup.gameFlags = 0x20;
  game_EnableMissionItems();
  EXPECT_EQ(solo->itemIndex, 0);
  EXPECT_EQ(player->itemIndex, kPlayer);
  EXPECT_EQ(player->hitPoints, 100 + kPlayer);
}

}  // namespace
}  // namespace ks2::world_checks
