// State replication: the host's side records what it sends, the same
// process then plays it through the client's dispatch as the client.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <random>
#include <vector>

#include "wargame/Tools/TBX_Resource.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/net/messages.h"
#include "wargame/net/replication.h"
#include "wargame/net/session_state.h"
#include "wargame/shell/palette.h"
#include "wargame/shell/services_net.h"

namespace hf4 {
namespace replication_checks {

// Exercises the record encoders, the host's change detection and the client's index checks in one
// process. The game holds its units in the globals Sides, WeaponPool and WeaponPoolCount, which
// can hold one machine's units at a time, so World values keep the other machine's and are swapped
// in and out. The sink set by the fixture adds outgoing messages to g_sent; PlayToClient
// dispatches them with the client's units in place, and the comparison encodes both worlds and
// compares the bytes. Tests of what is sent change the globals, broadcast and read g_sent, which
// must be played or cleared before the next count. The client tests start from a finished dump and
// dispatch handmade bytes instead.
std::vector<std::vector<uint8_t>> g_sent;
// Copies the bytes out, so an entry does not depend on how long the sender keeps its buffer.
void Record(Message m) { g_sent.emplace_back(m.begin(), m.end()); }

// Answer of the isBattleActive neighbour that SetUp installs. With false here, the client refuses
// vehicle state records.
bool g_battleActive = true;
// Last text given to showStatus, null after hideStatus. It keeps the pointer and no copy, so the
// text has to outlive the check that reads it.
const char* g_status = nullptr;

// The unit records of one machine.
struct World {
  std::array<BattleSide, 2> sides;
  std::vector<WeaponInstance> weapons;
  // Kept apart from weapons.size(), because the pool may hold more entries than are in use; the
  // rule checked below is count <= size.
  int16_t weaponCount = 0;
  // Returns copies, so later changes to the globals do not reach the World. The braces follow the
  // member order: sides, weapons, count.
  static World Take() { return {Sides, WeaponPool, WeaponPoolCount}; }
  // Overwrites all three globals and leaves this World as it was. References into the vectors of
  // Sides or into WeaponPool taken before the call are invalid after it.
  void Put() const {
    Sides = sides;
    WeaponPool = weapons;
    WeaponPoolCount = weaponCount;
  }
};

// Soldiers, teams and vehicles are counted per side, weapons for both sides together. Twelve
// soldiers fill three teams of four; the two team slots above those in use leave room for a team
// formed during the battle.
constexpr int kSoldiers = 12, kTeamsInUse = 3, kTeamSlots = 5, kVehicles = 2, kWeapons = 30, kTiles = 900;

// Builds both sides with links that agree in both directions (soldier and team, team and vehicle),
// so a record encoded from it passes the client's checks until a test damages it. The globals stay
// untouched until Put.
World MakeHostWorld() {
  World w;
  for (int s = 0; s < 2; ++s) {
    BattleSide& side = w.sides[size_t(s)];
    side.soldiers.resize(kSoldiers);
    side.soldierCount = kSoldiers;
    for (int i = 0; i < kSoldiers; ++i) {
      Soldier& so = side.soldiers[size_t(i)];
      so.index = int16_t(i);
      so.side = int8_t(s);
      // Soldiers 0-3 go to team 0, 4-7 to team 1 and 8-11 to team 2, the same grouping as the
      // member lists filled in below.
      so.team = int16_t(i / 4);
      so.data.soldierType = 0;
      std::snprintf(so.data.name.data(), so.data.name.size(), "Soldier %d-%d", s, i);
      // Soldier 0 holds weapon 3 and soldier 11 holds weapon 14, all below kWeapons; -1 marks an
      // empty slot. Both sides name the same weapons.
      so.weapon = {int16_t(3 + i), -1, -1, -1, -1};
      so.weaponSlot = 0;
      so.tile = int16_t(10 * i);
    }
    // The array has five slots while teamCount is 3. Slots 3 and 4 get an index and a name, but no
    // men and no leader.
    side.teams.resize(kTeamSlots);
    side.teamCount = kTeamsInUse;
    for (int t = 0; t < kTeamSlots; ++t) {
      Team& team = side.teams[size_t(t)];
      team.index = int16_t(t);
      team.side = int8_t(s);
      std::snprintf(team.forceData.name.data(), team.forceData.name.size(), "Team %d", t);
      // Team 2, for example, gets members 8 to 11. Unused slots skip this, since 4 * 3 + 0 = 12
      // would already be past the last soldier.
      if (t < kTeamsInUse)
        for (int m = 0; m < 4; ++m) team.forceData.member[size_t(m)] = int16_t(4 * t + m);
      team.menCount = t < kTeamsInUse ? 4 : 0;
      team.leader = t < kTeamsInUse ? int16_t(4 * t) : -1;
      // TeamTypes gets two entries per table in SetUp, so a type here has to be 0 or 1.
      team.forceData.teamType = int16_t(t % 2);
      // Teams 0 and 1 own the vehicles of the same number, matching veh.team below; the others
      // have -1 for none.
      team.forceData.vehicle = t < kVehicles ? int8_t(t) : int8_t(-1);
    }
    side.vehicles.resize(kVehicles);
    side.vehicleCount = kVehicles;
    for (int v = 0; v < kVehicles; ++v) {
      Vehicle& veh = side.vehicles[size_t(v)];
      veh.index = int8_t(v);
      veh.side = int8_t(s);
      veh.team = int16_t(v);
      veh.forceData.type = 1;
      // -1 is an empty post. A zero would name soldier 0 as the crewman.
      veh.crewPost.fill(-1);
    }
  }
  w.weapons.resize(kWeapons);
  for (int i = 0; i < kWeapons; ++i) {
    w.weapons[size_t(i)].index = int16_t(i);
    w.weapons[size_t(i)].weaponType = int8_t(i % 3 == 0 ? 0 : 1);
    // A different number of rounds for each weapon, so that two records written to each other's
    // place show up in the comparison.
    w.weapons[size_t(i)].rounds = int16_t(i);
  }
  w.weaponCount = kWeapons;
  return w;
}

class ReplicationTest : public ::testing::Test {
 protected:
  // Order matters here: the settings record has to exist before its fields are set, the old units
  // and map are saved before anything replaces them, and BeHost comes last because it puts host_
  // into the globals.
  void SetUp() override {
    if (!GetResourceInstance()) LoadResourceLibraryFrom(HFKS_BINARY_DIR "/wargame/resources/HFResourceDLL");
    if (!GetGameSettingsRecord()) CreateGameSettingsRecord();
    GetGameSettingsRecord()->networkGame = 1;
    GetGameSettingsRecord()->battleStarted = 1;
    NetSession() = NetSessionState{};
    saved_ = World::Take();
    savedMap_ = Map;
    // The upper bound for the tile indices in the records: 899 is the last valid tile, and a
    // soldier on tile 900 is refused in the client tests.
    Map.tileCount = kTiles;
    // The sizes of these tables are limits the client checks against. The refused cases below use
    // vehicle type 3 and team type 2, the first values past the end, so a larger table here would
    // make those records valid.
    WeaponTypes.assign(4, WeaponType{});
    SoldierTypes.assign(2, SoldierType{});
    for (auto& t : SoldierTypes) t.weaponType.fill(255);
    VehicleTypes.assign(3, VehicleType{});
    for (auto& types : TeamTypes) types.assign(2, TeamType{});
    // Starts from the default neighbours and replaces three, so the others keep their default
    // behaviour.
    NetNeighbours n = DefaultNetNeighbours();
    n.isBattleActive = [] { return g_battleActive; };
    n.showStatus = [](const char* text) { g_status = text; };
    n.hideStatus = [] { g_status = nullptr; };
    SetNetNeighbours(n);
    g_battleActive = true;
    g_sent.clear();
    net_SetReplicaSinkForTest(&Record);
    PeerSlot& slot = net_PeerSlot(0);
    slot.flags = kPeerRegistered;
    // A non-zero outlineType also turns on the marker colour check in ExpectClientEqualsHost.
    slot.outlineType = slot.barType = 1;
    // No team is hovered. A vehicle whose crew is hovered goes as a full record on each broadcast,
    // which would upset the expected message types.
    slot.hoverTeam = -1;
    host_ = MakeHostWorld();
    // The client starts with empty arrays; the roster sizes at the head of a dump give them their
    // lengths.
    client_ = World{};
    BeHost();
  }
  // The sink, neighbours, peer slot, units, map and type tables belong to the whole process, so
  // whatever stayed behind would reach the next test.
  void TearDown() override {
    net_SetReplicaSinkForTest(nullptr);
    net_ReleasePeerSlot(0);
    net_PeerSlot(0).flags = 0;
    SetNetNeighbours(DefaultNetNeighbours());
    saved_.Put();
    Map = savedMap_;
    // Types of this fixture's own: a database read later checks its links
    // against whatever type tables are there.
    WeaponTypes.clear();
    SoldierTypes.clear();
    VehicleTypes.clear();
    for (auto& types : TeamTypes) types.clear();
    GetGameSettingsRecord()->networkGame = 0;
    NetSession() = NetSessionState{};
  }
  // Puts host_ into the globals, so changes made there since the last Take are lost. peerReady has
  // to be 1 for the short vehicle form; while it is 0, vehicles go in full.
  void BeHost() {
    NetSession().isHost = 1;
    NetSession().localReady = NetSession().peerReady = 1;
    host_.Put();
  }
  // Plays what the host sent as the client; the host's records stay kept.
  void PlayToClient() {
    // The host's changes exist only in the globals up to here. Without this copy, BeHost at the
    // end would bring back the units from before them.
    host_ = World::Take();
    client_.Put();
    NetSession().isHost = 0;
    for (const auto& m : g_sent) net_ClientDispatch(m);
    // Emptied so that the next step plays and counts its own messages alone.
    g_sent.clear();
    // Has to come before BeHost, which overwrites the globals that now hold the client's result.
    client_ = World::Take();
    BeHost();
  }
  // Compares encoded records, so a field that no record carries may differ between the two. An
  // ASSERT leaves only this method, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE; step
  // merely labels the message.
  void ExpectClientEqualsHost(int step) {
    const PeerSlot& slot = net_PeerSlot(0);
    for (size_t s = 0; s < 2; ++s) {
      const BattleSide& h = host_.sides[s];
      const BattleSide& c = client_.sides[s];
      ASSERT_EQ(c.soldierCount, h.soldierCount);
      ASSERT_EQ(c.teamCount, h.teamCount);
      ASSERT_EQ(c.teams.size(), h.teams.size());
      for (int i = 0; i < h.soldierCount; ++i) {
        const Soldier& hs = h.soldiers[size_t(i)];
        const Soldier& cs = c.soldiers[size_t(i)];
        auto a = EncodeSoldierRecord(hs, 255, false), b = EncodeSoldierRecord(cs, 255, false);
        ASSERT_EQ(a, b) << "soldier " << s << "/" << i << " step " << step;
        // The client holds a pixel value where the host holds a palette index in the low byte. The
        // host's value is converted first, and the low 16 bits of the client's are compared with
        // it.
        if (slot.outlineType) {
          ASSERT_EQ(uint16_t(cs.markerColour), PaletteToPixel(hs.markerColour & 0xFF));
        }
      }
      // Stops at the teams in use, as a dump sends no record for the slots above them.
      for (int i = 0; i < h.teamCount; ++i) {
        auto a = EncodeTeamRecord(h.teams[size_t(i)], false, false), b = EncodeTeamRecord(c.teams[size_t(i)], false, false);
        ASSERT_EQ(a, b) << "team " << s << "/" << i << " step " << step;
      }
      for (int i = 0; i < h.vehicleCount; ++i)
        ASSERT_EQ(EncodeVehicleRecord(h.vehicles[size_t(i)]), EncodeVehicleRecord(c.vehicles[size_t(i)]))
            << "vehicle " << s << "/" << i << " step " << step;
    }
    ASSERT_EQ(client_.weaponCount, host_.weaponCount);
    for (int i = 0; i < host_.weaponCount; ++i)
      ASSERT_EQ(EncodeWeaponRecord(host_.weapons[size_t(i)]), EncodeWeaponRecord(client_.weapons[size_t(i)]))
          << "weapon " << i << " step " << step;
  }
  // Takes back the marks an earlier dump left, the unit counts flag and the peer's state-sent
  // flag, so it can be called again within a test and still send everything from the roster sizes
  // on.
  void FullDump() {
    NetSession().unitCountsSent = 0;
    net_PeerSlot(0).flags = kPeerRegistered;
    net_HostSendFullState();
  }

  // saved_ is what the process had before the test. While a test acts as the host, the current
  // units are in the globals and host_ is out of date until PlayToClient takes it again.
  World saved_, host_, client_;
  MapHeader savedMap_;
};

// Message types in sending order, so one comparison covers the number, the kind and the order of
// the messages.
std::vector<int> Types() {
  std::vector<int> t;
  for (const auto& m : g_sent) t.push_back(net_MessageType(m));
  return t;
}

// One random change to a field some record carries, keeping every index
// the records carry inside the arrays.
void RandomChange(std::mt19937& rng) {
  // Gives 0 to n - 1, and n must be above zero. Where -1 is a valid "none", the callers use pick(n
  // + 1) - 1, for example -1 to 29 for the 30 weapons.
  auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
  const size_t side = size_t(pick(2));
  BattleSide& s = Sides[side];
  switch (pick(6)) {
    case 0: {
      Soldier& so = s.soldiers[size_t(pick(s.soldierCount))];
      switch (pick(8)) {
        case 0: so.tile = int16_t(pick(kTiles)); so.subCell = uint8_t(pick(16)); break;
        case 1: so.legAction.code = pick(20); so.legAction.progress = pick(1000); break;
        // A braced list is evaluated from left to right, so the same seed fills the same fields on
        // any compiler.
        case 2: so.handAction = {pick(20), pick(99), 0, int16_t(pick(kTiles)), uint8_t(pick(16)), 0, int16_t(pick(50))}; break;
        case 3: so.healthState = pick(5); so.moraleState = int8_t(pick(4)); break;
        case 4: so.ammo[3][size_t(pick(5))] = int16_t(pick(300)); break;
        case 5: so.weapon[size_t(pick(5))] = int16_t(pick(kWeapons + 1) - 1); so.weaponSlot = int8_t(pick(6) - 1); break;
        case 6: std::snprintf(so.data.name.data(), so.data.name.size(), "Renamed %u", unsigned(rng())); break;
        // The team may be any of the five slots or -1, including slots not in use: the client
        // checks a soldier's team against the slots, not against teamCount.
        default: so.team = int16_t(pick(kTeamSlots + 1) - 1); so.fatigue = int16_t(pick(1000)); break;
      }
      // One broadcast in three passes 0 or 1 as the action, the others pass 255.
      net_BroadcastSoldierAction(&so, pick(3) == 0 ? pick(2) : 255);
      break;
    }
    case 1: {
      Team& t = s.teams[size_t(pick(s.teamCount))];
      switch (pick(5)) {
        case 0: t.position = {int16_t(pick(kTiles)), uint8_t(pick(16))}; break;
        case 1: t.forceData.member[size_t(pick(10))] = int16_t(pick(kSoldiers + 1) - 1); break;
        case 2: t.firepower[pick(2)][pick(6)] = int16_t(pick(500)); t.cohesion = pick(512); break;
        case 3: t.formerMember[size_t(pick(10))] = int16_t(pick(kSoldiers)); t.spottedLevel = uint8_t(pick(3)); break;
        default: t.forceData.vehicle = int8_t(pick(kVehicles + 1) - 1); t.kind = pick(6); break;
      }
      net_BroadcastTeam(&t);
      break;
    }
    case 2: {
      Vehicle& v = s.vehicles[size_t(pick(s.vehicleCount))];
      if (pick(2)) {
        v.position = {int16_t(pick(kTiles)), uint8_t(pick(16)), uint8_t(pick(10)), uint8_t(pick(10))};
        v.speed = int16_t(pick(40));
        v.mounts[size_t(pick(2))].facing = int16_t(pick(360));
        v.groundProfile[pick(3)][pick(3)] = uint8_t(pick(255));
      } else {
        // The mount tables only travel with a full record: change the key too.
        v.mounts[size_t(pick(2))].mountAmmo[pick(3)][pick(5)] = int16_t(pick(99));
        int16_t& post = v.crewPost[size_t(pick(7))];
        // Always picks another value within -1 to 11. Shifted up by one the post is 0 to 12, and 1
        // to 11 is added modulo 13, which cannot give the same number: 11 with a pick of 0 gives
        // 13 % 13 - 1 = -1, with a pick of 10 it gives 23 % 13 - 1 = 9. An unchanged post would
        // leave the ammunition change unsent.
        post = int16_t((post + 2 + pick(kSoldiers - 1)) % (kSoldiers + 1) - 1);
      }
      net_BroadcastVehicle(&v);
      break;
    }
    case 3: {
      WeaponInstance& w = WeaponPool[size_t(pick(kWeapons))];
      w.rounds = int16_t(pick(60));
      w.flags = uint32_t(pick(16));
      w.vehicle = int8_t(pick(kVehicles + 1) - 1);
      net_BroadcastWeapon(&w);
      break;
    }
    // Takes picks 4 and 5. The copies must stay equal whether or not this sends a message.
    default: {
      // A broadcast with nothing changed.
      net_BroadcastSoldier(&s.soldiers[size_t(pick(s.soldierCount))]);
      break;
    }
  }
}

// With HF4_NET_CLIENT_SEEDS set to a folder, the recorded dump and its first
// steps are written there as seeds of the hf4_net_client fuzz target (the
// carried messages of one Bundle).
void WriteSeed(const char* name, const std::vector<uint8_t>& bytes) {
  // Without the variable nothing is written, so an ordinary run leaves no files behind.
  const char* folder = std::getenv("HF4_NET_CLIENT_SEEDS");
  if (!folder) return;
  // A file that cannot be opened is passed over, and the test result does not depend on it. Binary
  // mode keeps the bytes from being translated as line ends.
  if (FILE* f = std::fopen((std::string(folder) + "/" + name).c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}
// Lays the messages end to end with nothing between them. g_sent is left as it is, so PlayToClient
// can still play it.
std::vector<uint8_t> Recorded() {
  std::vector<uint8_t> all;
  for (const auto& m : g_sent) all.insert(all.end(), m.begin(), m.end());
  return all;
}

TEST_F(ReplicationTest, ClientCopiesEqualHostAfterDumpAndRandomChanges) {
  // A fixed seed, so a failure comes back at the same step. Adding or removing a draw anywhere
  // changes all steps after it.
  std::mt19937 rng(1234);
  FullDump();
  // Has to be taken before PlayToClient, which empties g_sent.
  std::vector<uint8_t> seed = Recorded();
  WriteSeed("dump", seed);
  PlayToClient();
  ASSERT_NO_FATAL_FAILURE(ExpectClientEqualsHost(0));
  EXPECT_TRUE(net_AreUnitsComplete());
  for (int step = 1; step <= 300; ++step) {
    // The bound is drawn again on each pass: the first change always happens, the second in three
    // cases of four, the third in two, the fourth in one, and a fifth cannot. A step therefore
    // makes one to four changes.
    for (int k = 0; k < 1 + int(rng() % 4); ++k) RandomChange(rng);
    if (step <= 3) {
      const auto changes = Recorded();
      // The seeds grow: the file for step 3 holds the dump and the changes of steps 1, 2 and 3,
      // because changes make sense only after the dump they build on.
      seed.insert(seed.end(), changes.begin(), changes.end());
      WriteSeed(("dump_and_" + std::to_string(step) + "_steps").c_str(), seed);
    }
    PlayToClient();
    ASSERT_NO_FATAL_FAILURE(ExpectClientEqualsHost(step));
  }
}

TEST_F(ReplicationTest, FullDumpOrderShadowsAndRosterSizesFlag) {
  NetSession().unitCountsSent = 0;
  PeerSlot& slot = net_PeerSlot(0);
  // Asks for a dump without the roster sizes. The flag works once: it is cleared by the send, and
  // the state counts as sent and the shadows exist although no message went out.
  slot.flags = kPeerRegistered | kPeerSkipRosterSizes;
  net_SendFullState(slot);
  // Without the roster sizes the unit counts are not sent, so no record goes.
  EXPECT_TRUE(g_sent.empty());
  EXPECT_EQ(slot.flags & kPeerSkipRosterSizes, 0);
  EXPECT_NE(slot.flags & kPeerStateSent, 0);
  ASSERT_NE(slot.soldierShadows, nullptr);
  ASSERT_NE(slot.weaponShadows, nullptr);
  EXPECT_TRUE(slot.bundleBuffer != nullptr);

  g_sent.clear();
  FullDump();
  // The sequence is 1 roster message, 24 soldiers, 6 teams, 4 vehicles, 30 weapons and 1
  // completion message, 66 in all. The sizes lead because the client needs its arrays before any
  // record can be stored.
  std::vector<int> expected{kRosterSizesType};
  expected.insert(expected.end(), 2 * kSoldiers, kSoldierRecordType);
  expected.insert(expected.end(), 2 * kTeamsInUse, kTeamRecordType);
  expected.insert(expected.end(), 2 * kVehicles, kVehicleRecordType);
  expected.insert(expected.end(), kWeapons, kWeaponRecordType);
  expected.push_back(kStateCompleteType);
  EXPECT_EQ(Types(), expected);
  // Side 0's soldiers before side 1's.
  EXPECT_EQ(g_sent[1][6], 0);
  // Entry 0 is the roster sizes, so entry 13 is the first soldier of side 1. Byte 6 of a soldier
  // record is the side.
  EXPECT_EQ(g_sent[1 + kSoldiers][6], 1);
}

TEST_F(ReplicationTest, GoldenSoldierChangesPacking) {
  FullDump();
  g_sent.clear();
  Soldier& so = Sides[0].soldiers[3];
  // Four different bytes, so the packed order shows: they travel as 04 03 02 01, lowest byte
  // first.
  so.data.crewRole = 0x01020304;
  so.tile = 0x0105;
  net_BroadcastSoldierAction(&so, 1);
  ASSERT_EQ(g_sent.size(), 1u);
  const auto& m = g_sent[0];
  // 24 bytes plus the 6 counted at byte 16, which are four for crewRole and two for the tile. The
  // action's byte follows them at offset 26 and is not in the count.
  ASSERT_EQ(m.size(), 30u);
  EXPECT_EQ(net_MessageType(m), kSoldierChangesType);
  const uint32_t mask1 = uint32_t(m[8] | m[9] << 8 | m[10] << 16 | m[11] << 24);
  // Three bits for three values, packed in rising bit order from byte 20: crewRole, tile, action.
  EXPECT_EQ(mask1, (1u << 0) | (1u << 20) | (1u << 24));
  EXPECT_EQ(m[16], 6);
  const std::vector<uint8_t> values(m.begin() + 20, m.begin() + 27);
  EXPECT_EQ(values, (std::vector<uint8_t>{0x04, 0x03, 0x02, 0x01, 0x05, 0x01, 0x01}));

  // Actions 17 and 18 go on every pass; word 1 bit 23 never.
  for (int code : {17, 18}) {
    g_sent.clear();
    so.legAction.code = code;
    so.handAction.code = code;
    // On the second pass nothing has changed since the first, so bits 25 and 30 can be set only
    // because these codes are repeated regardless.
    for (int pass = 0; pass < 2; ++pass) net_BroadcastSoldier(&so);
    ASSERT_EQ(g_sent.size(), 2u);
    for (const auto& c : g_sent) {
      const uint32_t w1 = uint32_t(c[8] | c[9] << 8 | c[10] << 16 | c[11] << 24);
      EXPECT_TRUE(w1 & (1u << 25));
      EXPECT_TRUE(w1 & (1u << 30));
      EXPECT_FALSE(w1 & (1u << 23));
    }
  }
  // displayState is packed last.
  g_sent.clear();
  // Sends the codes' return to 0 and throws that message away, so the next one holds the health
  // and fatigue changes without the repeated actions.
  so.legAction.code = so.handAction.code = 0;
  net_BroadcastSoldier(&so);
  g_sent.clear();
  so.healthState = 3;  // changes the display state as well
  so.fatigue = 77;
  net_BroadcastSoldier(&so);
  ASSERT_EQ(g_sent.size(), 1u);
  const auto& d = g_sent[0];
  const uint32_t w1 = uint32_t(d[8] | d[9] << 8 | d[10] << 16 | d[11] << 24);
  const int n = d[16];
  if (w1 & (1u << 18)) {
    // With bit 18 set, displayState takes the last four of the n value bytes, which start at byte
    // 20.
    int32_t last = int32_t(d[20 + n - 4] | d[21 + n - 4] << 8 | d[22 + n - 4] << 16 | d[23 + n - 4] << 24);
    EXPECT_EQ(last, so.displayState);
  }
  // Fatigue sits just before displayState: two bytes from the end without it, 2 + 4 = 6 with it.
  // 77 fits into the low byte, which comes first.
  EXPECT_EQ(d[20 + n - ((w1 & (1u << 18)) ? 6 : 2)], 77);
}

TEST_F(ReplicationTest, FormChoice) {
  FullDump();
  PeerSlot& slot = net_PeerSlot(0);
  // This vehicle belongs to team 1 of side 1, so hovering team 1 counts for side 1 and not for
  // side 0.
  Vehicle& v = Sides[1].vehicles[1];
  struct Case {
    const char* what;
    int hoverTeam, hoverSide;
    bool keyChange, deploying;
    int expected;
  };
  const Case cases[] = {
      {"moving", -1, 0, false, false, kVehicleStateType},
      {"hovered crew", 1, 1, false, false, kVehicleRecordType},
      {"other side hovered", 1, 0, false, false, kVehicleStateType},
      {"key change", -1, 0, true, false, kVehicleRecordType},
      {"deploying", -1, 0, false, true, kVehicleRecordType},
  };
  for (const auto& c : cases) {
    slot.hoverTeam = int16_t(c.hoverTeam);
    slot.hoverSide = int8_t(c.hoverSide);
    NetSession().peerReady = c.deploying ? 0 : 1;
    // Switches between 3 and 4, so the post differs from the last one sent whatever it was before.
    if (c.keyChange) v.crewPost[2] = int16_t(v.crewPost[2] == 3 ? 4 : 3);
    v.speed = int16_t(v.speed + 1);
    for (int pass = 0; pass < 2; ++pass) {
      g_sent.clear();
      net_BroadcastVehicle(&v);
      // A vehicle goes out on each broadcast, even on the second pass where nothing changed,
      // unlike the weapon below.
      ASSERT_EQ(g_sent.size(), 1u) << c.what;
      // A key change goes in full once; the hovered crew and deployment every time.
      const int want = pass == 1 && c.keyChange ? kVehicleStateType : c.expected;
      EXPECT_EQ(net_MessageType(g_sent[0]), want) << c.what << " pass " << pass;
    }
  }
  NetSession().peerReady = 1;
  // A weapon record only when something changed.
  g_sent.clear();
  net_BroadcastWeapon(&WeaponPool[5]);
  EXPECT_TRUE(g_sent.empty());
  WeaponPool[5].rounds = 99;
  net_BroadcastWeapon(&WeaponPool[5]);
  EXPECT_EQ(Types(), std::vector<int>{kWeaponRecordType});
  // Without shadows soldiers and teams go in full.
  net_FreePeerShadows(slot);
  g_sent.clear();
  net_BroadcastSoldier(&Sides[0].soldiers[0]);
  net_BroadcastTeam(&Sides[0].teams[0]);
  EXPECT_EQ(Types(), (std::vector<int>{kSoldierRecordType, kTeamRecordType}));
}

TEST_F(ReplicationTest, RegisterNewTeamSendsCountTeamMembersAndVehicle) {
  FullDump();
  // Gives the client its five team slots and empties g_sent. It also replaces the contents of
  // Sides, so the reference to the team is taken afterwards.
  PlayToClient();
  Sides[0].teamCount = 4;  // team 3 formed during the battle
  Team& t = Sides[0].teams[3];
  t.forceData.member = {0, 1, -1, -1, -1, -1, -1, -1, -1, -1};
  t.menCount = 2;
  t.forceData.vehicle = 1;
  Sides[0].soldiers[0].team = Sides[0].soldiers[1].team = 3;
  net_RegisterNewTeam(&t);
  // The count has to lead: the client refuses a team record whose index is not below its teams in
  // use, and team 3 is outside the old count of 3.
  EXPECT_EQ(Types(), (std::vector<int>{kTeamsInUseType, kTeamRecordType, kSoldierChangesType,
                                       kSoldierChangesType, kVehicleRecordType}));
  PlayToClient();
  EXPECT_EQ(client_.sides[0].teamCount, 4);
  ASSERT_NO_FATAL_FAILURE(ExpectClientEqualsHost(0));
}

TEST_F(ReplicationTest, TeamBattleByteTravelsAsZeroWhileDeploying) {
  Sides[0].teams[0].spottedLevel = 7;
  GetGameSettingsRecord()->battleStarted = 0;
  FullDump();
  // Entry 25 is the first team record, after the roster sizes and 24 soldiers; spottedLevel is its
  // byte 97.
  EXPECT_EQ(g_sent[1 + 2 * kSoldiers][97], 0);
  GetGameSettingsRecord()->battleStarted = 1;
  g_sent.clear();
  // The team is the same as at the dump. What differs is the byte, which now travels as 7 where 0
  // was sent before the battle started.
  net_BroadcastTeam(&Sides[0].teams[0]);
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(net_MessageType(g_sent[0]), kTeamChangesType);
}

// ---- the client ----

class ReplicationClientTest : public ReplicationTest {
 protected:
  // PlayToClient ends as the host, so the client's units and role are put back here. Afterwards
  // Sides is the client's copy, and host_ serves as the source of well-formed records.
  void SetUp() override {
    ReplicationTest::SetUp();
    FullDump();
    PlayToClient();
    client_.Put();
    NetSession().isHost = 0;
  }
  // A valid record of side 0's soldier 2, for a case to damage in one field.
  std::vector<uint8_t> Soldier0() {
    auto m = EncodeSoldierRecord(host_.sides[0].soldiers[2], 255, false);
    return {m.begin(), m.end()};
  }
  void Play(std::vector<uint8_t> m) { net_ClientDispatch(m); }
};

// Writes the low byte first; -2 becomes FE FF. at() throws on a wrong offset, so a mistake in a
// test does not write outside the message.
void Put16(std::vector<uint8_t>& m, size_t at, int v) {
  m.at(at) = uint8_t(v);
  m.at(at + 1) = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& m, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) m.at(at + size_t(i)) = uint8_t(v >> (8 * i));
}

TEST_F(ReplicationClientTest, RecordsWithIndicesOutsideTheArraysAreDropped) {
  const World before = World::Take();
  struct Case {
    const char* what;
    std::vector<uint8_t> message;
  };
  std::vector<Case> cases;
  // Damages one field of a valid record, so a refusal can come from that field alone. The values
  // are mostly the first past the end, such as 12 for soldiers 0 to 11.
  auto soldier = [&](size_t at, int v, int width) {
    auto m = Soldier0();
    if (width == 2) Put16(m, at, v); else m[at] = uint8_t(v);
    return m;
  };
  cases.push_back({"soldier index", soldier(4, kSoldiers, 2)});
  cases.push_back({"soldier side", soldier(6, 2, 1)});
  cases.push_back({"soldier team", soldier(12, kTeamSlots, 2)});
  cases.push_back({"soldier weapon", soldier(58, kWeapons, 2)});
  cases.push_back({"soldier tile", soldier(76, kTiles, 2)});
  auto team = [&](size_t at, int v, int width) {
    auto a = EncodeTeamRecord(host_.sides[1].teams[1], false, false);
    std::vector<uint8_t> m(a.begin(), a.end());
    if (width == 2) Put16(m, at, v); else if (width == 4) Put32(m, at, uint32_t(v)); else m[at] = uint8_t(v);
    return m;
  };
  // Slot 3 exists but is not in use, and a team record for it is still refused.
  cases.push_back({"team index past teams in use", team(4, kTeamsInUse, 2)});
  cases.push_back({"team leader", team(32, kSoldiers, 2)});
  // The last of the ten members, at byte 34 + 18 = 52. -1 would be a valid empty entry, so -2 is
  // the first value below the range.
  cases.push_back({"team member", team(34 + 2 * 9, -2, 2)});
  cases.push_back({"team vehicle", team(54, kVehicles, 1)});
  cases.push_back({"team type", team(56, 2, 4)});
  auto vehicle = [&](size_t at, int v, int width) {
    auto a = EncodeVehicleRecord(host_.sides[0].vehicles[0]);
    std::vector<uint8_t> m(a.begin(), a.end());
    if (width == 2) Put16(m, at, v); else m[at] = uint8_t(v);
    return m;
  };
  cases.push_back({"vehicle index", vehicle(5, kVehicles, 1)});
  cases.push_back({"vehicle crew", vehicle(12 + 2 * 6, kSoldiers, 2)});
  cases.push_back({"vehicle team", vehicle(6, kTeamSlots, 2)});
  cases.push_back({"vehicle type", vehicle(10, 3, 1)});
  auto weapon = [&](size_t at, int v, int width) {
    auto a = EncodeWeaponRecord(host_.weapons[4]);
    std::vector<uint8_t> m(a.begin(), a.end());
    if (width == 2) Put16(m, at, v); else m[at] = uint8_t(v);
    return m;
  };
  cases.push_back({"weapon index", weapon(4, kWeapons, 2)});
  cases.push_back({"weapon vehicle", weapon(7, kVehicles, 1)});
  {
    std::vector<uint8_t> m(24, 0);
    Put32(m, 0, kSoldierChangesType);
    Put16(m, 4, 1);
    Put32(m, 8, 1u << 1);  // team
    Put32(m, 16, 2);
    Put16(m, 20, -7);
    cases.push_back({"soldier changes team", m});
  }
  // The cases run one after another on the same client, and after each the whole state is compared
  // with the start. A record written in part before its refusal would show here.
  for (auto& c : cases) {
    Play(c.message);
    const World after = World::Take();
    for (size_t s = 0; s < 2; ++s) {
      for (size_t i = 0; i < after.sides[s].soldiers.size(); ++i)
        ASSERT_EQ(EncodeSoldierRecord(after.sides[s].soldiers[i], 255, true),
                  EncodeSoldierRecord(before.sides[s].soldiers[i], 255, true))
            << c.what;
      for (size_t i = 0; i < after.sides[s].teams.size(); ++i)
        ASSERT_EQ(EncodeTeamRecord(after.sides[s].teams[i], true, false),
                  EncodeTeamRecord(before.sides[s].teams[i], true, false))
            << c.what;
      for (size_t i = 0; i < after.sides[s].vehicles.size(); ++i)
        ASSERT_EQ(EncodeVehicleRecord(after.sides[s].vehicles[i]), EncodeVehicleRecord(before.sides[s].vehicles[i]))
            << c.what;
    }
    for (size_t i = 0; i < after.weapons.size(); ++i)
      ASSERT_EQ(EncodeWeaponRecord(after.weapons[i]), EncodeWeaponRecord(before.weapons[i])) << c.what;
  }
}

TEST_F(ReplicationClientTest, ChangeRecordsWhoseValuesDoNotFitAreDropped) {
  for (uint32_t words : {0u, 1u, 2u}) {
    std::vector<uint8_t> m(24 + 6, 0);
    Put32(m, 0, kSoldierChangesType);
    Put16(m, 4, 1);
    Put32(m, 8 + 4 * (words % 2), 0xFFFFFFFFu);
    Put32(m, 16, 6);
    for (size_t i = 20; i < m.size(); ++i) m[i] = 0x7F;
    // crewRole is packed first, so a handler that wrote fields before adding up their sizes would
    // put the 7F bytes here.
    const auto before = Sides[0].soldiers[1].data.crewRole;
    Play(m);
    EXPECT_EQ(Sides[0].soldiers[1].data.crewRole, before);
  }
  // A team change record has three mask words, at 8, 12 and 16, then the count at 20 and the
  // values from 24. All 96 fields are claimed with four bytes to fill them.
  std::vector<uint8_t> t(28 + 4, 0);
  Put32(t, 0, kTeamChangesType);
  Put32(t, 8, 0xFFFFFFFFu);
  Put32(t, 12, 0xFFFFFFFFu);
  Put32(t, 16, 0xFFFFFFFFu);
  Put32(t, 20, 4);
  for (size_t i = 24; i < t.size(); ++i) t[i] = 'X';
  Play(t);
  EXPECT_STRNE(Sides[0].teams[0].forceData.name.data(), "XXXX");
}

TEST_F(ReplicationClientTest, RosterSizesAndTeamsInUseCounts) {
  auto sizes = [](std::array<int, 9> v) {
    std::vector<uint8_t> m(24, 0);
    Put32(m, 0, kRosterSizesType);
    for (size_t i = 0; i < 9; ++i) {
      // The nine counts travel high byte first, from byte 4 to 21, while the type in front of them
      // is low byte first.
      m[4 + 2 * i] = uint8_t(v[i] >> 8);
      m[5 + 2 * i] = uint8_t(v[i]);
    }
    return m;
  };
  struct Case {
    std::array<int, 9> counts;  // soldiers 0/1, in use 0/1, slots 0/1, vehicles 0/1, weapons
    bool taken;
  };
  // The rows mark the limits: 150 soldiers are taken and 151 refused, 16 vehicles are taken and 17
  // refused. Team slots may reach soldiers plus vehicles, so 150 + 16 = 166 is taken, but 7 is
  // refused for 5 + 1.
  const Case cases[] = {
      {{5, 6, 2, 1, 4, 3, 1, 0, 9}, true},
      {{-1, 6, 2, 1, 4, 3, 1, 0, 9}, false},
      {{151, 6, 2, 1, 4, 3, 1, 0, 9}, false},
      {{5, 6, 2, 1, 4, 3, 17, 0, 9}, false},
      {{5, 6, 5, 1, 4, 3, 1, 0, 9}, false},    // in use above slots
      {{5, 6, 2, 1, 7, 3, 1, 0, 9}, false},    // slots above soldiers + vehicles
      {{5, 6, 2, 1, 4, 3, 1, 0, -3}, false},
      {{150, 150, 0, 0, 166, 166, 16, 16, 32767}, true},
      {{0, 6, 0, 1, 1, 3, 1, 0, 9}, true},  // no men, one vehicle
  };
  for (const auto& c : cases) {
    World::Take().Put();
    const auto soldiersBefore = Sides[0].soldierCount;
    Play(sizes(c.counts));
    if (c.taken) {
      EXPECT_EQ(Sides[0].soldierCount, c.counts[0]);
      EXPECT_EQ(Sides[1].teams.size(), size_t(c.counts[5]));
      EXPECT_EQ(WeaponPoolCount, c.counts[8]);
      for (const Team& t : Sides[0].teams) {
        // New slots hold a placeholder name and no leader until their own records arrive.
        EXPECT_STREQ(t.forceData.name.data(), "Unknown");
        EXPECT_EQ(t.leader, -1);
      }
      // No vehicle names a crewman before its record comes.
      for (const Vehicle& v : Sides[0].vehicles)
        for (const int16_t post : v.crewPost) EXPECT_EQ(post, -1);
    } else {
      EXPECT_EQ(Sides[0].soldierCount, soldiersBefore);
    }
  }
  // Teams in use: a count outside 0..team slots is ignored.
  Play(sizes({5, 6, 2, 1, 4, 3, 1, 0, 9}));
  // Side in byte 4 and the count at byte 6, here low byte first, unlike the roster sizes.
  std::vector<uint8_t> m(8, 0);
  Put32(m, 0, kTeamsInUseType);
  m[4] = 0;
  // The side has four slots, so 4 and 3 fit while 5 and -1 do not.
  for (int count : {4, 5, -1, 3}) {
    Put16(m, 6, count);
    Play(m);
  }
  EXPECT_EQ(Sides[0].teamCount, 3);
}

TEST_F(ReplicationClientTest, VehicleStateOnlyInABattleAndWaitingFlags) {
  Vehicle v = host_.sides[0].vehicles[1];
  v.speed = 31;
  const auto a = EncodeVehicleState(v);
  g_battleActive = false;
  // The same bytes are played twice, so the battle flag alone decides whether the speed is taken.
  Play({a.begin(), a.end()});
  EXPECT_NE(Sides[0].vehicles[1].speed, 31);
  g_battleActive = true;
  Play({a.begin(), a.end()});
  EXPECT_EQ(Sides[0].vehicles[1].speed, 31);

  EXPECT_FALSE(net_IsWaitingForPeerData());  // the state is complete
  // The dump played in SetUp had set this. Clearing it makes the client wait again, but only in a
  // network game, as the next lines show.
  NetSession().unitsComplete = 0;
  EXPECT_TRUE(net_IsWaitingForPeerData());
  GetGameSettingsRecord()->networkGame = 0;
  EXPECT_FALSE(net_IsWaitingForPeerData());
  GetGameSettingsRecord()->networkGame = 1;
  net_ShowWaitingForPeer();
  EXPECT_STREQ(g_status, GetResString(2101));
}

}  // namespace replication_checks
}  // namespace hf4

namespace hf4 {
namespace replication_checks {

// Every record type with every byte at an extreme, cut short, lengthened,
// and with wrong counts, straight and inside a Bundle: nothing crashes and
// no stored index leaves its array.
TEST_F(ReplicationClientTest, HostileRecordsLeaveEveryIndexInRange) {
  // The roster sizes last: a refused or empty roster would leave the others nothing to write.
  const int types[] = {kSoldierRecordType, kStateCompleteType, kTeamRecordType,   kVehicleRecordType,
                       kWeaponRecordType,  kTeamsInUseType,    kVehicleStateType, kSoldierChangesType,
                       kTeamChangesType,   kRosterSizesType};
  for (int type : types) {
    const int length = ClientBoundTable[size_t(type)].length;
    // Across two bytes these give 0, 32639, -32640, -1 and 257: far above and below the arrays,
    // and the -1 that many fields accept as none.
    for (uint8_t fill : {uint8_t(0x00), uint8_t(0x7F), uint8_t(0x80), uint8_t(0xFF), uint8_t(0x01)}) {
      for (int extra : {-1, 0, 1, 8, 200}) {
        // At least four bytes, because Put32 writes the type there and would throw on a shorter
        // message.
        std::vector<uint8_t> m(size_t(std::max(4, length + extra)), fill);
        Put32(m, 0, uint32_t(type));
        if (type == kSoldierChangesType || type == kTeamChangesType) {
          // Counts that are negative, empty, small, larger than most of the messages, and the
          // largest 32-bit value, to which no length can be added without overflow.
          for (int32_t n : {-1, 0, 3, 200, 0x7FFFFFFF}) {
            Put32(m, type == kSoldierChangesType ? 16 : 20, uint32_t(n));
            Play(m);
            // The carried length is at byte 4 and the message starts at 8; four zero bytes follow
            // it.
            std::vector<uint8_t> bundle(12 + m.size(), 0);
            Put32(bundle, 0, kBundleType);
            Put32(bundle, 4, uint32_t(m.size()));
            std::copy(m.begin(), m.end(), bundle.begin() + 8);
            Play(bundle);
          }
        } else {
          Play(m);
        }
        for (const auto& side : Sides) {
          // A negative count turns into a huge size_t and fails too, so this covers both ends.
          ASSERT_LE(size_t(side.soldierCount), side.soldiers.size());
          ASSERT_LE(size_t(side.teamCount), side.teams.size());
          ASSERT_LE(size_t(side.vehicleCount), side.vehicles.size());
          for (const auto& s : side.soldiers) {
            // Adding one before the cast lets -1 through as 0. With five slots, teams -1 to 4
            // pass.
            ASSERT_TRUE(s.team >= -1 && size_t(s.team + 1) <= side.teams.size());
            for (int16_t w : s.weapon) ASSERT_TRUE(w >= -1 && w < WeaponPoolCount);
          }
          for (const auto& t : side.teams)
            for (int16_t member : t.forceData.member) ASSERT_TRUE(member >= -1 && member < side.soldierCount);
          for (const auto& v : side.vehicles)
            for (int16_t c : v.crewPost) ASSERT_TRUE(c >= -1 && c < side.soldierCount);
        }
        ASSERT_LE(size_t(WeaponPoolCount), WeaponPool.size());
      }
    }
  }
}

}  // namespace replication_checks
}  // namespace hf4
