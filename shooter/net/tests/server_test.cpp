/*
 * Runs the real server inside the test program and checks what it does with joins, client
 * messages, timers, chat and the end of a mission. The fixture rebuilds the server's global state
 * for each test and swaps its services for fakes that write to a log. A scripted client encodes
 * messages into packets and hands them straight to the server; the test then steps frames and
 * reads the slots, the world tables, the reliable queues, the loopback packets or the log. The
 * last part puts a host and two members on a simulated network and compares two runs byte for
 * byte.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "platform/core/tests/temp_folder.h"
#include "platform/lanwick/lanwick.h"
#include "platform/net/datagram_port.h"
#include "shooter/net/messages.h"
#include "shooter/net/score.h"
#include "shooter/net/server.h"
#include "shooter/net/transport.h"
#include "shooter/system/diag.h"
#include "shooter/system/mem.h"
#include "shooter/system/window.h"
#include "shooter/world/blast.h"
#include "shooter/world/game.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/mission.h"
#include "shooter/world/weapons.h"
#include "shooter/world/world.h"

// The file's own namespace: its helpers share names with its neighbours'
// in the unity build.
namespace server_checks {
namespace {

using namespace ks2;

constexpr int kPersonId = 5300, kSoldierId = 5000, kItemId = 4010, kDecorationId = 1017, kMarkerId = 6096;
ItemDef g_defs[6];
// Lines noted by the fake services, in call order. SetUp clears it, and tests clear it again where
// only what follows should count.
std::vector<std::string> g_log;
// The answer of the fake line of sight; SetUp puts it back to 1.
int g_sight = 1;

// Index 0 is the empty item, which lets tests tell a used record from a free one by a nonzero
// itemIndex. The count 6 is repeated in the array, in the call below and in the fixture's Put.
void SetUpItems() {
  std::memset(g_defs, 0, sizeof g_defs);
  const struct {
    int32_t id, type;
    uint32_t attrib;
  } rows[] = {{0, 0, 0}, {kPersonId, 3, kAttribAiData}, {kSoldierId, 3, kAttribAiData}, {kItemId, 6, 0},
              {kDecorationId, 2, 0}, {kMarkerId, 4, 0}};
  for (int i = 0; i < 6; ++i)
    g_defs[i].id = rows[i].id, g_defs[i].type = rows[i].type, g_defs[i].attribBits = rows[i].attrib;
  itemdef_SetTable(g_defs, 6);
}

void Note(const std::string& line) { g_log.push_back(line); }

// A join request of this program's own version.
MsgJoinRequest CurrentRequest() {
  MsgJoinRequest r;
  // This 34 is the program's version. The join request's message id, passed to Say by the tests,
  // happens to be 34 as well; the two are separate numbers.
  r.version = 34;
  return r;
}

// Starts from the default services and replaces those the tests watch or need to hold still. The
// lambdas capture nothing, so what they record goes through Note and what they answer comes from
// globals.
ServerServices Fakes() {
  ServerServices s = server_DefaultServices();
  s.groundHeight = [](int32_t, int32_t) { return 0; };
  s.lineOfSight = [](const Vec3&, const Vec3&) { return g_sight; };
  s.addRound = [](const Shot&, DCB*, int ammo) { Note("addRound " + std::to_string(ammo)); };
  s.systemLine = [](const char* text, int32_t) { Note(std::string("system ") + text); };
  s.pumpMessages = [] { return 0; };
  // A clock that stands still; the test of the once-a-minute log line installs a moving one.
  s.tickCount = [] { return 0x12345u; };
  s.fireMissionStep = [] {};
  s.drowningStep = [] {};
  // The periodic services note their name, a space and the step count.
  // TheFramesTimersOnTheStepCount splits the lines at that space, so the form has to stay.
  s.eventSlice = [] { Note("slice " + std::to_string(game_StepCount)); };
  s.recountGroups = [] { Note("recount " + std::to_string(game_StepCount)); };
  s.sendStandings = [] { Note("standings " + std::to_string(game_StepCount)); };
  s.weaponCheck = [] { Note("weaponCheck " + std::to_string(game_StepCount)); };
  s.clearEventBoxes = [] { Note("clearBoxes " + std::to_string(game_StepCount)); };
  s.checkWinConditions = [] { Note("win " + std::to_string(game_StepCount)); };
  s.flagWatch = [] { Note("flagWatch " + std::to_string(game_StepCount)); };
  s.lobbyRegister = [] { Note("lobby " + std::to_string(game_StepCount)); };
  s.sendFlagPosition = [] { Note("flagPosition " + std::to_string(game_StepCount)); };
  s.sendFireMissionsLeft = [] { Note("fireMissionsLeft " + std::to_string(game_StepCount)); };
  s.event = nullptr;
  return s;
}

// A client as the server sees it: its own framing, its packets handed to
// the server as if they came from the transport with its network id.
struct Client {
  uint32_t id;
  PeerLink link{};
  PacketBuffer packet{};
  explicit Client(uint32_t networkId) : id(networkId) { ResetPeerLink(link, kClientRecentSequences); }
  void Queue(int message, const std::vector<uint8_t>& bytes) {
    static const uint8_t none = 0;
    // The data pointer of an empty vector may be null, so a message without a payload passes the
    // address of a real byte together with length 0.
    QueueMessage(link.queue, com_MessageTable, message, bytes.empty() ? &none : bytes.data(), int(bytes.size()));
  }
  template <class M>
  void Queue(int message, const M& m) {
    Queue(message, EncodeMessage(m));
  }
  // The packet is built from the queue and parsed by the server before this returns, so its
  // effects can be checked right after. The queue is then emptied by hand because this client
  // reads no acknowledgements; otherwise the next packet could carry the same messages again. The
  // sequence number is kept so that later messages count as new ones.
  void Send() {
    FillPacket(link, packet, com_MessageTable, "test");
    server_ParseIncomingMessage(packet.bytes, size_t(packet.length), id);
    FinishFlush(link, packet.length);
    const int32_t next = link.queue.nextSequence;
    ResetSendQueue(link.queue);  // taken as acknowledged
    link.queue.nextSequence = next;
  }
  template <class M>
  void Say(int message, const M& m) {
    Queue(message, m);
    Send();
  }
  void Say(int message) {
    Queue(message, std::vector<uint8_t>{});
    Send();
  }
};

struct Heard {
  int id;
  std::vector<uint8_t> payload;
};

// What the server has queued for a slot, oldest first.
std::vector<Heard> Queued(int slot) {
  // Reads the reliable queue without taking anything out, so messages pile up across calls until a
  // test drains the slot.
  std::vector<Heard> out;
  for (const QueuedMessage* m = server_Slots[slot].link.queue.sendList.head; m; m = m->next)
    out.push_back({m->id, std::vector<uint8_t>(m->payload, m->payload + m->length)});
  return out;
}
std::vector<int> QueuedIds(int slot) {
  std::vector<int> ids;
  for (const Heard& h : Queued(slot)) ids.push_back(h.id);
  return ids;
}
// The slot's client acknowledged everything.
void Drain(int slot) {
  ReliableSendQueue& q = server_Slots[slot].link.queue;
  // Without carrying the sequence number over, the messages queued after the reset might start
  // counting anew.
  const int32_t next = q.nextSequence;
  ResetSendQueue(q);
  q.nextSequence = next;
}
void DrainAll() {
  for (int i = 0; i < kServerSlots; ++i) Drain(i);
}

// What the server sent its own client through the loopback in the last
// flush of a frame (the slot of server_HostClientId).
std::vector<Heard> Delivered() {
  std::vector<Heard> out;
  FetchedPacket p;
  while (com_FetchClientPacket(p)) {
    // A new link for each packet means that what arrived in one has no bearing on how the next is
    // read. The loop runs until the loopback is empty, so a second call returns just what was sent
    // since.
    auto link = std::make_unique<PeerLink>();
    ResetPeerLink(*link, kClientRecentSequences);
    ReceivePacket(*link, com_MessageTable, {p.data, p.size},
                  [](void* o, const ReceivedMessage& m) {
                    static_cast<std::vector<Heard>*>(o)->push_back(
                        {m.id, std::vector<uint8_t>(m.payload.begin(), m.payload.end())});
                  },
                  &out);
  }
  return out;
}

// Byte 12 holds the appearance and byte 18 the team. The bytes are written only from size 19 up,
// so that a test can ask for a record too short to hold them.
std::vector<uint8_t> Record(uint8_t appearance, uint8_t team, size_t size = 32) {
  std::vector<uint8_t> r(size, 0);
  if (size > 18) {
    r[12] = appearance;
    r[18] = team;
  }
  return r;
}

// Tests call the transport's callbacks and server_Frame themselves, so no network and no real time
// is involved unless a test opens a transport, as ServerHubTest does.
class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // What an earlier test left in the memory pools is released before they are set up again;
    // mem_Init and mem_InitSysPool answer 0 on success.
    mem_ReleaseAll();
    ASSERT_EQ(mem_Init(), 0);
    ASSERT_EQ(mem_InitSysPool(), 0);
    sys_ResetWindowState();
    g_log.clear();
    g_sight = 1;
    game_Setup = GameSetup{};
    game_Setup.isHost = 1;
    game_Setup.networkGame = 1;
    game_Setup.localPlayer = 1;
    game_Setup.gameType = 2;
    game_StepCount = 0;
    game_MissionOver = 0;
    game_MissionResult = 0;
    game_TimeLeft = -1;
    packetInterval = 1;
    networkDelay = 0;
    // With type 1 the description sent to a joining player has no message 61; the join test sets 0
    // to see it.
    com_ConnectionType = 1;
    SetUpItems();
    std::memset(&world_Tables, 0, sizeof world_Tables);
    for (AiState& a : world_AiPool) a = AiState{};
    mission_Data = MissionData{};
    world_Services = world_DefaultServices();
    // The fakes go in before server_Init, so that nothing the server starts from here on reaches
    // the real services.
    server_Services = Fakes();
    server_Init();
    server_DefaultOptions();
    server_SetRunning(1);
  }
  void TearDown() override {
    server_Services = server_DefaultServices();
    itemdef_SetTable(nullptr, 0);
    transport_Close();
    transport_UseLibraries(nullptr, nullptr);
    sys_ResetWindowState();
    mem_ReleaseAll();
  }
  // A player the transport reports, with his join record: his slot.
  int Join(uint32_t id, uint8_t team = 0, size_t recordSize = 32) {
    // Byte 12 gets appearance 3. The callback is called directly, as the transport would call it,
    // and the slot is then looked up by network id; the answer is -1 when the player was refused.
    const std::vector<uint8_t> r = Record(3, team, recordSize);
    PlayerAddedCB(id, r.data(), r.size());
    return server_SlotOfId(id);
  }
  // Joined, accepted and in the game, with a person.
  int Enter(Client& c) {
    // Takes the short way in: the version request makes the slot idle, and message 11 then puts
    // the player in the game. The description and the world, messages 2 and 4, are not asked for,
    // and the server does not insist on them.
    const int slot = Join(c.id);
    c.Say(34, CurrentRequest());
    MsgPlayerInfo info;
    info.name = "Player" + std::to_string(c.id);
    info.name2 = info.name;
    c.Say(11, info);
    return slot;
  }
  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      // The step count goes up before the frame runs, so from 0 the first frame sees 1 and a timer
      // with a period of 16 fires in the sixteenth frame.
      ++game_StepCount;
      server_Frame();
    }
  }
  static DCB* Put(WorldTable table, int index, int32_t id) {
    DCB* d = world_Table(table) + index;
    *d = DCB{};
    // The id must be one of the table's rows. For kItemId the search stops at the fourth row, so
    // the index is 3.
    d->itemIndex = int32_t(std::find_if(g_defs, g_defs + 6, [&](const ItemDef& e) { return e.id == id; }) - g_defs);
    d->itemDef = &g_defs[d->itemIndex];
    if (d->itemDef->type == 3) d->ai = ai_Alloc(d);
    world_Tables.count[table] = std::max(world_Tables.count[table], index + 1);
    return d;
  }
};

// --- Slots.

TEST_F(ServerTest, ANewPlayerTakesTheLongestFreeSlotAndAStaleIdIsFreedFirst) {
  // The slots' ages are 0 after server_Init, so these two are the longest free, and the lower
  // index wins between them.
  server_Slots[5].freeAge = 100;
  server_Slots[9].freeAge = 100;  // a tie: the first of them
  EXPECT_EQ(Join(40), 5);
  EXPECT_EQ(server_Slots[5].state, kSlotJoined);
  EXPECT_STREQ(server_Slots[5].name, "NULL ptr");  // the transport has no name for him
  EXPECT_EQ(Join(41), 9);
  Client c41(41);
  c41.Say(34, CurrentRequest());
  c41.Say(69, MsgBytePair{5, 1});  // slot 9 blocks slot 5's chat
  ASSERT_EQ(server_Slots[9].receiveOptions[5], 1);
  DCB* person = server_Slots[5].person;
  ASSERT_NE(person, nullptr);
  EXPECT_NE(person->itemIndex, 0);

  server_Slots[2].freeAge = 50;
  EXPECT_EQ(Join(40), 2);  // the same id again: its old slot is freed first
  EXPECT_EQ(server_Slots[5].inUse, 0);
  // The options are stored by slot number. Had the block outlived its target, the next player to
  // get slot 5 would be muted by slot 9 without a reason.
  EXPECT_EQ(server_Slots[9].receiveOptions[5], 0);
  int persons = 0;  // the old person is gone, the new one stands
  // An itemIndex of 0 marks a free record. The two counted are those of ids 40 and 41; the host's
  // slot has no person here.
  for (const DCB& d : world_Used(kOrganics)) persons += d.itemIndex != 0;
  EXPECT_EQ(persons, 2);
  int slotsWith40 = 0;
  for (int i = 0; i < kServerSlots; ++i) slotsWith40 += server_Slots[i].inUse && server_Slots[i].networkId == 40;
  EXPECT_EQ(slotsWith40, 1);

  PlayerRemovedCB(40);
  EXPECT_EQ(server_Slots[2].inUse, 0);
  PlayerRemovedCB(40);  // nobody: logged, nothing changes
  EXPECT_EQ(server_SlotOfId(41), 9);
}

// The host creates maxplayers + 1 places when dedicated: every one of them
// gets a slot, in every game type.
TEST_F(ServerTest, EveryPlaceTheHostCreatedGetsASlot) {
  // The number admitted is maxPlayers less the local player, who takes one place himself: 16 - 0 =
  // 16, 4 - 1 = 3 and 1 - 1 = 0. Players from outside get slots from 1 up, so the last slot equals
  // that number, or stays -1 when nobody got in.
  struct Case {
    int maxPlayers, localPlayer, gameType, admitted, lastSlot;
  } cases[] = {
      {16, 0, 0, 16, 16}, {16, 0, 2, 16, 16}, {16, 1, 2, 15, 15}, {4, 0, 1, 4, 4}, {4, 1, 0, 3, 3}, {1, 1, 2, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.maxPlayers) + " local " + std::to_string(c.localPlayer));
    game_Setup.localPlayer = c.localPlayer;
    game_Setup.gameType = c.gameType;
    server_Init();
    server_Options.maxPlayers = c.maxPlayers;
    int admitted = 0, last = -1;
    // Seventeen ids are tried, one more than the largest case admits, so each case also sees at
    // least one refusal.
    for (uint32_t id = 100; id < 117; ++id) {
      const int slot = Join(id);
      if (slot > 0) ++admitted, last = slot;
    }
    EXPECT_EQ(admitted, c.admitted);
    EXPECT_EQ(last, c.lastSlot);
  }
}

TEST_F(ServerTest, TheJoinRecordIsReadOnlyWhenItIsWhole) {
  for (size_t size : {0, 31, 32, 33, 64}) {
    SCOPED_TRACE(size);
    std::vector<uint8_t> r(size, 0);
    // In 0x83 the top bit is the alternative model and the low bits are appearance 3. The size
    // check keeps the two writes inside the vector.
    if (size >= 19) r[12] = 0x83, r[18] = 2;
    PlayerAddedCB(uint32_t(200 + size), size ? r.data() : nullptr, size);
    const PlayerSlot& s = server_Slots[server_SlotOfId(uint32_t(200 + size))];
    // A record one byte short or one byte long is ignored as a whole, not read in part, yet the
    // player still gets his slot, with zeros for these fields.
    EXPECT_EQ(s.appearance, size == 32 ? 3 : 0);
    EXPECT_EQ(s.altModel, size == 32 ? 1 : 0);
    EXPECT_EQ(s.requestedTeam, size == 32 ? 2 : 0);
  }
}

// The slots' state a hostile message could change, and the world's.
struct SlotView {
  std::vector<uint8_t> bytes;
  SlotView() {
    for (int i = 0; i < kServerSlots; ++i) {
      const PlayerSlot& s = server_Slots[i];
      auto add = [&](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
      };
      add(s.receiveOptions, sizeof s.receiveOptions);
      add(&s.state, sizeof s.state);
      add(&s.team, sizeof s.team);
      add(s.kit.ammo, sizeof s.kit.ammo);
      add(&s.inUse, 1);
      add(s.name, sizeof s.name);
    }
    const auto* w = reinterpret_cast<const uint8_t*>(&world_Tables);
    bytes.insert(bytes.end(), w, w + sizeof world_Tables);
  }
};

// --- The join.

TEST_F(ServerTest, AskingBeforeTheVerdictChangesNothingAndTheDescriptionGoesOutInOrder) {
  Client c(50);
  const int slot = Join(50);
  server_Slots[slot].kit.ammo[1] = 5;  // a round would be taken
  DrainAll();
  MsgPlayerInfo info;
  info.name = info.name2 = "Early";
  MsgRound round;
  round.ammo = 1;
  // Whatever a peer sends before its verdict, alone or in one packet.
  const struct {
    const char* what;
    std::function<void()> send;
  } early[] = {
      {"the game", [&] { c.Say(2); }},
      {"the world", [&] { c.Say(4); }},
      {"in the game", [&] { c.Say(11, info); }},
      {"mission over, then the game", [&] { c.Say(50), c.Say(2); }},
      {"both in one packet", [&] { c.Queue(50, std::vector<uint8_t>{}), c.Queue(2, std::vector<uint8_t>{}), c.Send(); }},
      {"chat", [&] { c.Say(18, MsgChat{1, "x: early"}); }},
      {"a round", [&] { c.Say(9, round); }},
      {"a receive option", [&] { c.Say(69, MsgBytePair{uint8_t(slot), 1}); }},
  };
  for (const auto& e : early) {
    SCOPED_TRACE(e.what);
    // Taken afresh for each case, so a failure points to the message that caused it and not to an
    // earlier one.
    const SlotView before;
    e.send();
    Frames(3);
    EXPECT_EQ(server_Slots[slot].state, kSlotJoined);
    EXPECT_TRUE(SlotView().bytes == before.bytes);
    for (int i = 0; i < kServerSlots; ++i) EXPECT_EQ(QueuedIds(i), std::vector<int>{}) << i;
    DrainAll();
  }
  EXPECT_EQ(std::count_if(g_log.begin(), g_log.end(), [](const std::string& l) { return l.rfind("addRound", 0) == 0; }), 0);
  c.Say(34, CurrentRequest());
  // Message 35 is the verdict. With it the slot goes from joined to idle, the state in which
  // message 2 is answered.
  EXPECT_EQ(QueuedIds(slot), std::vector<int>{35});
  EXPECT_EQ(server_Slots[slot].state, kSlotIdle);
  Drain(slot);

  // Paced: a step only while fewer than two records wait.
  c.Say(2);
  // Four frames pass but two records wait, because nothing was drained in between; the server
  // holds the rest back.
  Frames(4);
  EXPECT_EQ(QueuedIds(slot), (std::vector<int>{1, 1}));
  Drain(slot);
  // Starts with the two records already seen and drained above, so the finished list is the whole
  // description. The limit of 40 turns a description that gets stuck into a failed comparison
  // instead of an endless loop.
  std::vector<int> sequence{1, 1};
  for (int i = 0; i < 40 && server_Slots[slot].state == kSlotDescribing; ++i) {
    Frames(1);
    for (int id : QueuedIds(slot)) sequence.push_back(id);
    Drain(slot);
  }
  EXPECT_EQ(sequence, (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1, 66, 87, 27, 3, 13}));
  EXPECT_EQ(server_Slots[slot].state, kSlotIdle);

  // IPX, modem and serial connections also get the dark shade ramp; a
  // player of level 3 gets the six keyword records.
  com_ConnectionType = 0;
  server_Slots[slot].level = 3;
  c.Say(2);
  sequence.clear();
  for (int i = 0; i < 40 && server_Slots[slot].state == kSlotDescribing; ++i) {
    Frames(1);
    for (int id : QueuedIds(slot)) sequence.push_back(id);
    Drain(slot);
  }
  // Compared with the first list, 61 has come in before 66 and the six 63s stand between 87 and
  // 27; the rest is unchanged.
  EXPECT_EQ(sequence, (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1, 61, 66, 87, 63, 63, 63, 63, 63, 63, 27, 3, 13}));
}

// A full world, 1024 items and 256 organics among it, arrives whole.
TEST_F(ServerTest, TheWholeWorldArrivesInPacedSteps) {
  server_SetRunning(0);  // no person for the joining player: the organics are full
  for (int i = 0; i < 25; ++i) Put(kDecorations, i, kDecorationId);
  // The position carries the index in 16.16 fixed point, item 5 standing at 5.0, so each message
  // received can be matched with the item it claims to describe.
  for (int i = 0; i < 1024; ++i) Put(kItems, i, kItemId)->x = i << 16;
  for (int i = 0; i < 256; ++i) Put(kOrganics, i, kSoldierId)->serial = i;
  for (int i = 0; i < 12; ++i) Put(kMarkers, i, kMarkerId);
  Client c(60);
  const int slot = Join(60);
  c.Say(34, CurrentRequest());
  Drain(slot);
  c.Say(4);
  std::vector<int> sequence;
  std::set<int> items, organics;
  // The queue is drained after each frame, since the pacing would otherwise hold back the next
  // step. The sets keep one entry per index, so their sizes count distinct objects even if one is
  // sent twice.
  for (int i = 0; i < 400 && server_Slots[slot].state == kSlotWorld; ++i) {
    Frames(1);
    for (const Heard& h : Queued(slot)) {
      sequence.push_back(h.id);
      MsgItem item;
      MsgOrganic organic;
      if (h.id == 8 && DecodeMessage(h.payload, item)) {
        items.insert(item.index);
        EXPECT_EQ(item.x, item.index << 16);
      }
      if (h.id == 7 && DecodeMessage(h.payload, organic)) organics.insert(organic.organic);
    }
    Drain(slot);
  }
  EXPECT_EQ(items.size(), 1024u);
  EXPECT_EQ(organics.size(), 256u);
  std::vector<int> compact;  // runs of one id as one entry
  for (int id : sequence)
    if (compact.empty() || compact.back() != id) compact.push_back(id);
  EXPECT_EQ(compact, (std::vector<int>{12, 8, 7, 38, 83, 25}));
  // The 3 and the 2 follow from the numbers of decorations and markers placed above, 25 and 12;
  // changing those can change how many messages are needed.
  EXPECT_EQ(std::count(sequence.begin(), sequence.end(), 12), 3);
  EXPECT_EQ(std::count(sequence.begin(), sequence.end(), 38), 2);
  EXPECT_EQ(server_Slots[slot].state, kSlotIdle);
}

// --- Client messages.

TEST_F(ServerTest, PositionsOnlyFromTheLivingInTheGameWithANewerCount) {
  Client c(70);
  const int slot = Enter(c);
  DCB* d = server_Slots[slot].person;
  ASSERT_NE(d, nullptr);
  // Sends one position and returns where the person then stands, so a refused message shows as the
  // old x. The height is packed into the x and y words by PackHeight.
  auto position = [&](int count, int32_t x) {
    MsgOwnPosition m;
    m.count = count;
    const PackedXY p = PackHeight(x, 0, 2 << 16, false);
    m.x = p.x, m.y = p.y;
    m.heading8 = 64;
    c.Say(10, m);
    return d->x;
  };
  EXPECT_EQ(position(5, 10 << 16), 10 << 16);
  EXPECT_EQ(d->z, 2 << 16);
  // The message has 8 bits of heading and the person 32, so 64 of 256, a quarter turn, becomes 64
  // << 24.
  EXPECT_EQ(d->heading, 64u << 24);
  EXPECT_EQ(position(5, 11 << 16), 10 << 16);  // the same count
  EXPECT_EQ(position(4, 11 << 16), 10 << 16);  // an older one
  d->flags |= kDcbDestroyed;
  EXPECT_EQ(position(6, 12 << 16), 10 << 16);  // dead
  // A dead player's position is not used, but its count is remembered, so the same message could
  // not take effect once he lives again.
  EXPECT_EQ(server_Slots[slot].lastPositionCount, 6);
  d->flags &= ~kDcbDestroyed;
  server_State.startCountdown = 3;
  EXPECT_EQ(position(7, 13 << 16), 10 << 16);  // the start countdown runs
  server_State.startCountdown = 0;
  EXPECT_EQ(position(8, 14 << 16), 14 << 16);
}

// A blow a client asks for stuns whoever it reaches but the sender; an
// explosion goes out with its heading.
TEST_F(ServerTest, ABlowIsTheSendersAndAnExplosionCarriesItsHeading) {
  Client c(71);
  const int slot = Enter(c);
  // An empty list first, so that the blast found at index 0 is the one the message caused.
  world_ClearBlasts();
  MsgPoint m;
  m.x = 3 << 16, m.y = 4 << 16, m.z = 5 << 16;
  c.Say(33, m);
  ASSERT_EQ(world_Blasts.count, 1);
  EXPECT_EQ(world_Blasts.blasts[0].kind, 2);
  EXPECT_EQ(world_Blasts.blasts[0].source, server_Slots[slot].person);
  EXPECT_EQ(world_Blasts.blasts[0].x, 3 << 16);
  world_ClearBlasts();
  Drain(slot);
  ASSERT_EQ(server_Explode(nullptr, 1 << 16, 2 << 16, 3 << 16, 0, 0x40000000u), 1);
  world_ClearBlasts();
  bool heard = false;
  for (const Heard& h : Queued(slot)) {
    MsgExplosion e;
    // Other messages queued for the slot are passed over; the flag at the end makes sure that an
    // explosion was found and the checks did run. The heading survives 16 bits here because the
    // low half of 0x40000000 is 0.
    if (h.id != 39 || !DecodeMessage(std::span<const uint8_t>(h.payload), e)) continue;
    heard = true;
    EXPECT_EQ(e.kind, 0);
    EXPECT_EQ(FromAngle16(e.heading16), 0x40000000u);
  }
  EXPECT_TRUE(heard);
}

TEST_F(ServerTest, RoundsByTypeStockAndTimeDead) {
  Client c(80);
  const int slot = Enter(c);
  PlayerSlot& s = server_Slots[slot];
  // The round's type is not always the counter it uses up: 5 and 6 both take from counter 4, and 8
  // and 9 from counter 7. Type 47 is the last one accepted, 48 the first refused. A player dead
  // for 4 seconds may still fire, after 5 he may not.
  struct Case {
    int ammo, counter, stock, secondsDead;
    bool listed;
  } cases[] = {
      {3, 3, 1, 0, true}, {3, 3, 0, 0, false}, {5, 4, 2, 0, true}, {6, 4, 2, 0, true}, {8, 7, 2, 0, true},
      {9, 7, 2, 4, true}, {9, 7, 2, 5, false}, {47, 47, 1, 0, true}, {48, 0, 1, 0, false}, {255, 0, 1, 0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.ammo);
    std::memset(s.kit.ammo, 0, sizeof s.kit.ammo);
    s.kit.ammo[k.counter] = k.stock;
    s.secondsDead = k.secondsDead;
    // The list, the log and the stock are set anew for each case, so the checks below see one
    // round at most.
    server_State.roundCount = 0;
    g_log.clear();
    MsgRound m;
    m.ammo = uint8_t(k.ammo);
    c.Say(9, m);
    EXPECT_EQ(server_State.roundCount, k.listed ? 1 : 0);
    EXPECT_EQ(s.kit.ammo[k.counter], k.listed ? k.stock - 1 : k.stock);
    if (k.listed) {
      EXPECT_EQ(server_State.rounds[0].ammo, k.ammo);  // the message's own type
      EXPECT_EQ(g_log, std::vector<std::string>{"addRound " + std::to_string(k.ammo)});
    }
  }
  // At most 100 a packet interval.
  server_State.roundCount = 0;
  // The stock of 500 is far more than the 101 rounds sent, so what stops the last one is the limit
  // of the list. They go out in three packets, of 50, 50 and 1.
  s.kit.ammo[3] = 500;
  s.secondsDead = 0;
  for (int i = 0; i < 101; ++i) {
    MsgRound m;
    m.ammo = 3;
    c.Queue(9, m);
    if (i % 50 == 49 || i == 100) c.Send();
  }
  EXPECT_EQ(server_State.roundCount, 100);
  // Without a person: logged, nothing listed.
  DCB* person = s.person;
  // The slot stays in the game with no person, and the round has to be dropped without following
  // the null pointer. The person is put back afterwards.
  s.person = nullptr;
  server_State.roundCount = 0;
  c.Say(9, MsgRound{});
  EXPECT_EQ(server_State.roundCount, 0);
  s.person = person;
}

TEST_F(ServerTest, RoundsForAPlayerByPriority) {
  Client c(90);
  const int slot = Enter(c);
  DCB* me = server_Slots[slot].person;
  me->x = me->y = me->z = 0;
  const int own = dcb_Number(me);
  // Rounds are written straight into the server's list, past the checks on a client's message. The
  // priorities are 1024 less the distance and 8 more, with 512 added for the type 13 round: 1006
  // for organic 201, 628 for 203, 516 for 202 and 0 for 200.
  auto add = [](int organic, int32_t x, uint8_t ammo) {
    ServerRound& r = server_State.rounds[server_State.roundCount++];
    r = ServerRound{};
    r.organic = organic, r.x = x, r.y = 0, r.z = 0, r.ammo = ammo;
    r.heading16 = 0, r.pitch16 = 0;
  };
  server_State.roundCount = 0;
  add(own, 5 << 16, 3);       // his own: never
  add(200, 2000 << 16, 3);    // 1024.0 or farther: 0
  add(201, 10 << 16, 3);      // near: 1024 - 18
  add(202, 500 << 16, 3);     // 1024 - 508
  add(203, 900 << 16, 13);    // 1024 - 908 + 512
  auto sent = [&] {
    std::vector<int> organics;
    for (const Heard& h : Queued(slot)) {
      MsgRound m;
      if (h.id == 9 && DecodeMessage(h.payload, m)) organics.push_back(m.organic);
    }
    Drain(slot);
    return organics;
  };
  Drain(slot);
  // With room for two, the highest priorities win, 1006 and 628; the far type 13 round beats the
  // nearer one at 516.
  server_State.maxRounds = 2;
  server_SendRounds(slot);
  EXPECT_EQ(sent(), (std::vector<int>{201, 203}));
  // Five rounds are listed and four may go, so they are still sorted by priority, and one with
  // priority 0 is sent while there is room.
  server_State.maxRounds = 4;
  server_SendRounds(slot);
  EXPECT_EQ(sent(), (std::vector<int>{201, 203, 202, 200}));
  server_State.maxRounds = 5;  // all fit: every round but his own, in order
  server_SendRounds(slot);
  EXPECT_EQ(sent(), (std::vector<int>{200, 201, 202, 203}));
}

// Needs no fixture, since the function works from its arguments alone. With 16 players a round
// costs one other player: 15 and 0, then 14 and 1, down to 11 and 4, where it stops. With few
// players the rounds get the room instead, up to 14 for a player alone, and 0 players give 0
// others, not -1.
TEST(ServerBudget, OneTableOverPlayersAndRounds) {
  struct Case {
    int n, r, maxOthers, maxRounds;
  } cases[] = {
      {16, 5, 11, 4}, {16, 100, 11, 4}, {16, 0, 15, 0}, {16, 1, 14, 1}, {16, 4, 11, 4}, {2, 0, 1, 0},
      {3, 10, 2, 10}, {3, 20, 2, 12}, {1, 100, 0, 14}, {0, 0, 0, 0}, {8, 7, 7, 7}, {8, 9, 7, 7}, {8, 20, 7, 7},
  };
  for (const Case& c : cases) {
    // Both results start at -9, a value no case expects, so one that is not written shows up.
    int32_t others = -9, rounds = -9;
    server_ComputeBudget(c.n, c.r, &others, &rounds);
    EXPECT_EQ(others, c.maxOthers) << c.n << " players, " << c.r << " rounds";
    EXPECT_EQ(rounds, c.maxRounds) << c.n << " players, " << c.r << " rounds";
  }
}

// Sixteen players and more than four rounds: each gets eleven others a
// packet, and the byte accumulators rotate who they are.
TEST_F(ServerTest, PrioritiesRotateTheOthersWithinTheBudget) {
  // The fixture set up a host who plays himself, which leaves 15 places. A dedicated host has room
  // for all 16 clients, and the server is initialised again to match.
  game_Setup.localPlayer = 0;
  server_Init();
  server_DefaultOptions();
  server_SetRunning(1);
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < 16; ++i) {
    clients.push_back(std::make_unique<Client>(300 + i));
    const int slot = Enter(*clients.back());
    DCB* d = server_Slots[slot].person;
    d->x = (i * 37) << 16;  // every distance band
    d->y = (i * 11) << 16;
    d->team = int16_t(1 + i % 2);
  }
  DrainAll();
  // Naming slot 1 as the host's own client sends its packets through the loopback, where Delivered
  // can read them.
  server_HostClientId = server_Slots[1].networkId;
  std::map<int, int> seen;  // organic -> messages 15 received by slot 1
  for (int frame = 0; frame < 30; ++frame) {
    // The six rounds are listed again before each frame, which keeps the budget at 11 others and 4
    // rounds. Organic 250 is none of the players.
    for (int i = 0; i < 6; ++i) server_State.rounds[i] = ServerRound{}, server_State.rounds[i].organic = 250;
    server_State.roundCount = 6;
    Frames(1);
    int others = 0;
    for (const Heard& h : Delivered()) {
      MsgOtherPlayer m;
      if (h.id == 15 && DecodeMessage(h.payload, m)) ++others, ++seen[m.organic];
    }
    EXPECT_EQ(others, 11);
    EXPECT_EQ(server_State.maxOthers, 11);
    DrainAll();
  }
  // Eleven of fifteen fit in a frame, so four are left out each time; a fixed choice would leave
  // this set at 11.
  EXPECT_EQ(seen.size(), 15u);  // everyone else came round
}

// --- The frame's timers and the end of a mission.

TEST_F(ServerTest, TheFramesTimersOnTheStepCount) {
  g_log.clear();
  server_State.startCountdown = 40;
  Frames(1861);
  std::map<std::string, std::vector<int>> at;
  // Turns the log into a list of steps per service. A line without a number after its space would
  // make std::stoi throw, so nothing else may be noted during these frames.
  for (const std::string& line : g_log) {
    const size_t space = line.find(' ');
    at[line.substr(0, space)].push_back(std::stoi(line.substr(space + 1)));
  }
  // The steps at which a timer of that period fires: for 311 up to 1861 they are 311, 622, 933,
  // 1244 and 1555, the next one being 1866.
  auto every = [](int period, int last) {
    std::vector<int> steps;
    for (int s = period; s <= last; s += period) steps.push_back(s);
    return steps;
  };
  EXPECT_EQ(at["slice"], every(16, 1861));
  EXPECT_EQ(at["recount"], every(63, 1861));
  EXPECT_EQ(at["win"], every(63, 1861));
  EXPECT_EQ(at["flagWatch"], every(63, 1861));
  EXPECT_EQ(at["fireMissionsLeft"], every(63, 1861));
  EXPECT_EQ(at["standings"], every(311, 1861));
  EXPECT_EQ(at["weaponCheck"], every(311, 1861));
  EXPECT_EQ(at["clearBoxes"], every(435, 1861));
  EXPECT_EQ(at["lobby"], std::vector<int>{1861});
  EXPECT_EQ(at["flagPosition"], std::vector<int>{1861});
  // The countdown drops once in 63 steps, 29 times in 1861, which leaves 11.
  EXPECT_EQ(server_State.startCountdown, 40 - 1861 / 63);
  // Outside a network game the countdown stays still.
  game_Setup.networkGame = 0;
  // Another 63 steps include step 1890, at which the countdown would have dropped again.
  Frames(63);
  EXPECT_EQ(server_State.startCountdown, 40 - 1861 / 63);
}

// The mission's events first run 16 steps into a mission; in cooperative
// network play a minute later, once the players are in.
TEST_F(ServerTest, TheMissionsEventsWaitAMinuteInCooperativeNetworkPlay) {
  const struct {
    // The last number is the first slice counted from the start of the mission; 3736 is the usual
    // 16 steps after a wait of 3720.
    int networkGame, gameType, firstSlice;
  } cases[] = {{1, 0, 3736}, {1, 2, 16}, {0, 0, 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.networkGame) + " type " + std::to_string(c.gameType));
    game_Setup.networkGame = c.networkGame;
    game_Setup.gameType = c.gameType;
    server_ReadyMission();
    // The count is read after server_ReadyMission and subtracted below, so the expected steps hold
    // wherever the case before left it.
    const int start = game_StepCount;
    g_log.clear();
    Frames(3800);
    const auto slice = std::find_if(g_log.begin(), g_log.end(), [](const std::string& l) { return l.rfind("slice", 0) == 0; });
    ASSERT_NE(slice, g_log.end());
    EXPECT_EQ(std::stoi(slice->substr(6)) - start, c.firstSlice);
  }
}

TEST_F(ServerTest, EveryObjectIsSentAgainEvery497Steps) {
  Client c(95);
  const int slot = Enter(c);
  Put(kOrganics, 100, kSoldierId);
  Put(kItems, 7, kItemId);
  // Six frames from here reach step 496 and send neither message; the seventh reaches 497.
  game_StepCount = 490;
  DrainAll();
  server_HostClientId = c.id;
  auto sent = [&] {
    std::vector<int> ids;
    for (const Heard& h : Delivered())
      if (h.id == 14 || h.id == 41) ids.push_back(h.id);
    return ids;
  };
  for (int i = 0; i < 6; ++i) {
    Frames(1);
    EXPECT_EQ(sent(), std::vector<int>{});
  }
  Frames(1);  // 497
  // One message for the soldier and one for the item placed above; the player's own person adds no
  // third.
  EXPECT_EQ(sent(), (std::vector<int>{14, 41}));
  EXPECT_EQ(world_Table(kOrganics)[100].flags & kDcbChanged, 0u);
  // A mark of this kind does not wait for the next multiple of 497: the following frame already
  // queues message 79, and in the reliable queue instead of a passing packet.
  world_Table(kItems)[7].flags |= kDcbChangedMore;
  Frames(1);
  EXPECT_EQ(QueuedIds(slot), std::vector<int>{79});  // reliable: it stays until acknowledged
}

TEST_F(ServerTest, TheEndCountdownGivesTheResultByReplayAndLock) {
  // Result 4 needs replay on and the server not locked; the other three combinations give 3.
  struct Case {
    int replay, locked, result;
  } cases[] = {{0, 0, 3}, {1, 0, 4}, {1, 1, 3}, {0, 1, 3}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.replay) + std::to_string(k.locked));
    game_MissionOver = 0;
    game_MissionResult = 0;
    server_Options.replay = k.replay;
    server_Options.locked = k.locked;
    server_GameOver(1);
    // Stops one step short to show that the result is still 0, then takes the last step.
    Frames(kEndCountdownSteps - 1);
    EXPECT_EQ(game_MissionResult, 0);
    Frames(1);
    EXPECT_EQ(game_MissionResult, k.result);
  }
  // Outside a network game there is no countdown.
  game_Setup.networkGame = 0;
  game_MissionOver = 0;
  game_MissionResult = 0;
  server_GameOver(1);
  Frames(kEndCountdownSteps + 1);
  EXPECT_EQ(game_MissionResult, 0);
}

TEST_F(ServerTest, EndMissionKeepsJoinedPlayersAndMarkedTeamRows) {
  Client a(110), b(111), c(112);
  const int sa = Join(a.id), sb = Join(b.id);
  const int sc = Enter(c);
  // Together the three players cover the cases: one just joined, one receiving the world, one in
  // the game. Slot 9 stands for a free slot, and of the two team rows only the first is marked to
  // be kept.
  server_Slots[sb].state = kSlotWorld;
  server_Slots[sc].statistics[1] = 7;
  server_Slots[sc].kit.ammo[3] = 9;
  server_Slots[sc].captures = 2;
  server_Slots[9].freeAge = 300;
  std::snprintf(server_Teams[1].name, sizeof server_Teams[1].name, "Blue");
  server_Teams[1].keep = 1;
  server_Teams[1].captures = 4;
  server_Teams[1].sums[2] = 5;
  std::snprintf(server_Teams[2].name, sizeof server_Teams[2].name, "Red");
  server_Teams[2].captures = 3;
  // Empties the queues so that what is found afterwards was sent by server_EndMission itself.
  DrainAll();
  server_EndMission();
  EXPECT_EQ(QueuedIds(sb), std::vector<int>{30});  // the final table to those still joining
  EXPECT_EQ(QueuedIds(sc), std::vector<int>{});
  EXPECT_EQ(server_Slots[sa].state, kSlotJoined);
  EXPECT_EQ(server_Slots[sb].state, kSlotIdle);
  EXPECT_EQ(server_Slots[sc].state, kSlotIdle);
  EXPECT_EQ(server_Slots[sc].person, nullptr);
  EXPECT_EQ(server_Slots[sc].statistics[1], 0);
  EXPECT_EQ(server_Slots[sc].kit.ammo[3], 0);
  EXPECT_EQ(server_Slots[sc].captures, 0);
  // The connection outlives the mission: the slot keeps its network id while the person,
  // statistics, kit and captures of the round are cleared.
  EXPECT_EQ(server_Slots[sc].networkId, c.id);
  EXPECT_EQ(server_Slots[9].freeAge, 0);  // free slots zeroed whole
  EXPECT_STREQ(server_Teams[1].name, "Blue");
  EXPECT_EQ(server_Teams[1].keep, 1);
  // A kept row keeps its name and its mark, but its scores start again from 0.
  EXPECT_EQ(server_Teams[1].captures, 0);
  EXPECT_EQ(server_Teams[1].sums[2], 0);
  EXPECT_STREQ(server_Teams[2].name, "");
  EXPECT_EQ(server_Teams[2].captures, 0);
}

// --- Chat.

TEST_F(ServerTest, ChatIsRelayedByChannelOptionsAndSender) {
  Client c1(121), c2(122), c3(123);
  std::map<int, int> slotOf;
  for (Client* c : {&c1, &c2, &c3}) slotOf[int(c->id)] = Enter(*c);
  const int s1 = slotOf[121], s2 = slotOf[122], s3 = slotOf[123];
  server_Slots[s1].team = 1, server_Slots[s2].team = 2, server_Slots[s3].team = 1;
  // The host has not gone through Enter, so his slot is put in the game and on team 1 by hand.
  server_Slots[0].state = kSlotInGame;
  server_Slots[0].team = 1;
  c3.Say(69, MsgBytePair{uint8_t(s1), 1});  // slot 3 blocks slot 1's chat
  DrainAll();
  // Carries slot 0's network id, so the server takes its packets as the host's own.
  Client host(server_Slots[0].networkId);
  // Senders hear their own lines. From a player, channels 0, 4 and 5 come out as 1; from the host,
  // 4 reaches team 2 and 5 reaches team 1, both as channel 2. In the last case the line of team 2
  // also goes to slot 0, though that slot is on team 1.
  struct Case {
    Client* sender;
    int channel, localPlayer;
    std::vector<std::pair<int, int>> heard;  // slot, channel
  } cases[] = {
      {&c1, 1, 1, {{0, 1}, {s1, 1}, {s2, 1}}},  // slot 3 blocks him
      {&c1, 0, 1, {{0, 1}, {s1, 1}, {s2, 1}}},  // system notices only from the host
      {&c1, 4, 1, {{0, 1}, {s1, 1}, {s2, 1}}},
      {&c1, 5, 1, {{0, 1}, {s1, 1}, {s2, 1}}},
      {&c1, 2, 1, {{0, 2}, {s1, 2}}},
      {&c1, 3, 1, {{0, 3}, {s1, 3}, {s2, 3}}},
      {&c2, 1, 1, {{0, 1}, {s1, 1}, {s2, 1}, {s3, 1}}},
      {&c2, 2, 1, {{s2, 2}}},
      {&host, 4, 1, {{s2, 2}}},
      {&host, 5, 1, {{0, 2}, {s1, 2}, {s3, 2}}},  // the host is on team 1 too
      {&host, 0, 1, {{0, 0}, {s1, 0}, {s2, 0}, {s3, 0}}},
      {&c1, 1, 0, {{0, 1}, {0, 1}, {s1, 1}, {s2, 1}}},  // a dedicated host gets the line too
      {&c2, 2, 0, {{0, 2}, {s2, 2}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.sender->id) + " on " + std::to_string(k.channel));
    game_Setup.localPlayer = k.localPlayer;
    k.sender->Say(18, MsgChat{uint8_t(k.channel), "x: hello"});
    // Collected by slot and then by queue order, which is the order the cases list their pairs in;
    // a line delivered twice gives two equal pairs.
    std::vector<std::pair<int, int>> heard;
    for (int slot = 0; slot < kServerSlots; ++slot)
      for (const Heard& h : Queued(slot)) {
        MsgChat m;
        ASSERT_EQ(h.id, 18);
        ASSERT_TRUE(DecodeMessage(h.payload, m));
        EXPECT_EQ(m.text, "x: hello");
        heard.push_back({slot, m.channel});
      }
    EXPECT_EQ(heard, k.heard);
    DrainAll();
  }
}

// --- Hostile values.

TEST_F(ServerTest, IndexesAtTheirBoundsChangeNoSlotAndReadNoTableOutside) {
  Client c1(131), c2(132);
  const int s1 = Enter(c1);
  const int s2 = Enter(c2);
  Put(kOrganics, 200, kSoldierId);  // a soldier: no player's person
  // With no ammunition a round could not be listed anyway; what the two round messages check is
  // that types past the table touch no counter.
  std::memset(server_Slots[s1].kit.ammo, 0, sizeof server_Slots[s1].kit.ammo);
  DrainAll();
  const SlotView before;
  c1.Say(9, MsgRound{0, 0, 0, 0, 0, 48});
  c1.Say(9, MsgRound{0, 0, 0, 0, 0, 255});
  // Slots run from 0 to 16, so 17 is the first number past the end; 1280 plays the same part for
  // DCB numbers below, where 1279 is still accepted.
  c1.Say(69, MsgBytePair{17, 1});
  c1.Say(69, MsgBytePair{255, 2});
  c1.Say(69, MsgBytePair{uint8_t(s2 + 3), 1});  // a free slot
  c1.Say(89, MsgBytePair{200, 1});              // not a player
  c1.Say(89, MsgBytePair{201, 1});              // unused
  c1.Say(89, MsgBytePair{255, 1});
  for (int16_t recipient : {int16_t(-2), int16_t(200), int16_t(256), int16_t(-32768), int16_t(32767)}) {
    MsgWaypoint w;
    w.recipient = recipient;
    w.name = "Here";
    c1.Say(88, w);
  }
  for (int16_t number : {int16_t(-1), int16_t(1280), int16_t(32767)}) c1.Say(23, MsgDcb{number});
  EXPECT_EQ(SlotView().bytes, before.bytes);
  for (int i = 0; i < kServerSlots; ++i) EXPECT_EQ(QueuedIds(i), std::vector<int>{}) << i;

  // The valid ends of the same ranges do act.
  c1.Say(69, MsgBytePair{uint8_t(s2), 1});
  EXPECT_EQ(server_Slots[s1].receiveOptions[s2], 1);
  // Message 89 names the player by his person's DCB number, where 69 names the slot. Both end in
  // the same option byte: 1 from the first and 2 from the second make 3.
  c1.Say(89, MsgBytePair{uint8_t(dcb_Number(server_Slots[s2].person)), 2});
  EXPECT_EQ(server_Slots[s1].receiveOptions[s2], 3);
  c1.Say(23, MsgDcb{1279});
  EXPECT_EQ(QueuedIds(s1), (std::vector<int>{32, 32, 24}));  // each toggle is told as a canned line

  // Names without their NUL are cut to their fields.
  MsgPlayerInfo info;
  // The fields cross over: the message's name ends up in secondName and name2 in playerName. Forty
  // characters are cut to 31, which leaves the last byte of the field for the NUL.
  info.name = std::string(40, 'N');
  info.name2 = std::string(40, 'M');
  c1.Say(11, info);
  EXPECT_EQ(std::string(server_Slots[s1].secondName), std::string(31, 'N'));
  EXPECT_EQ(std::string(server_Slots[s1].playerName), std::string(31, 'M'));
  MsgPlan plan;
  plan.text = std::string(40, 'P');
  c1.Say(81, plan);
  EXPECT_EQ(std::string(server_Slots[s1].planText), std::string(31, 'P'));
}

TEST_F(ServerTest, APacketFromNoSlotIsDropped) {
  Client stranger(999);
  const SlotView before;
  stranger.Say(34, MsgJoinRequest{});
  stranger.Say(18, MsgChat{1, "x: hi"});
  EXPECT_EQ(SlotView().bytes, before.bytes);
  // Free slots are zeroed: network id 0 finds only a used slot (the host's).
  EXPECT_EQ(server_SlotOfId(0), 0);
  // With the host's id changed, no used slot has id 0 any more. The free slots still hold 0 and
  // must not be found by it.
  server_Slots[0].networkId = 5;
  EXPECT_EQ(server_SlotOfId(0), -1);
}

// With "/L", a stranger's stream is logged once a minute per sender however
// long it runs.
TEST_F(ServerTest, AStrangersPacketsAreLoggedOnceAMinutePerSender) {
  plat::testing::TempFolder folder;
  const std::string was = plat::CurrentFolder();
  ASSERT_TRUE(plat::SetCurrentFolder(folder.path()));
  // Static, so that the lambda below can read it without capturing anything.
  static uint32_t now;
  server_Services.tickCount = [] { return now; };
  log_Enable(1);
  Client a(998), b(999);
  // The minute runs from the line last logged for that sender: at 60999 only 59999 have passed
  // since 1000 and nothing is written, at 61000 it is 60000 and one line is. Each sender has a
  // minute of his own, so the second one is logged at 1000 as well.
  const struct {
    uint32_t at;
    Client* sender;
    int packets, lines;
  } steps[] = {
      {1000, &a, 500, 1}, {1000, &b, 3, 1}, {60999, &a, 20, 0}, {61000, &a, 20, 1}, {61000, &b, 1, 1},
  };
  auto lines = [&](uint32_t id) {
    std::ifstream in(folder / "errorlog.txt");
    const std::string text = "Unable to find player ID: " + std::to_string(id) + "!";
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line.find(text) != std::string::npos;
    return n;
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(std::to_string(step.sender->id) + " at " + std::to_string(step.at));
    now = step.at;
    // The file is read before and after, and the difference counted, because lines from earlier
    // steps stay in it.
    const int before = lines(step.sender->id);
    for (int i = 0; i < step.packets; ++i) step.sender->Say(18, MsgChat{1, "x: hi"});
    EXPECT_EQ(lines(step.sender->id) - before, step.lines);
  }
  log_Enable(0);
  // The old folder is restored while the temporary one still exists.
  EXPECT_TRUE(plat::SetCurrentFolder(was));
}

TEST_F(ServerTest, SessionEventsOfTheTransport) {
  server_Init();
  transport_State().serverGone(1);
  // A server that has gone gives a line on the screen and nothing more; a lost session also sets
  // the flag checked below.
  EXPECT_EQ(g_log, std::vector<std::string>{"system "});  // no game texts loaded here
  EXPECT_EQ(server_State.sessionLost, 0);
  transport_State().sessionLost(0);
  EXPECT_EQ(server_State.sessionLost, 1);
}

// --- Outsiders over the session network.

// A member of the session: a session library of its own over the hub and a
// scripted client that goes through the join and then walks, fires and chats.
struct Member {
  std::unique_ptr<plat::lanwick::Lanwick> library;
  uint32_t id = 0;
  std::string name;
  std::unique_ptr<PeerLink> link = std::make_unique<PeerLink>();
  std::unique_ptr<PacketBuffer> packet = std::make_unique<PacketBuffer>();
  // Kept as text so that the whole history of two runs can be compared with one equality and
  // searched by the id in front.
  std::vector<std::string> heard;  // every message the server sent, "id:bytes"
  bool inGame = false;
  int positions = 0;

  template <class M>
  void Queue(int message, const M& m) {
    const std::vector<uint8_t> b = EncodeMessage(m);
    QueueMessage(link->queue, com_MessageTable, message, b.data(), int(b.size()));
  }
  void QueueEmpty(int message) {
    static const uint8_t none = 0;
    QueueMessage(link->queue, com_MessageTable, message, &none, 0);
  }
  static void OnMessage(void* self, const ReceivedMessage& m) {
    auto* me = static_cast<Member*>(self);
    std::string line = std::to_string(m.id) + ":";
    // Each byte becomes two letters from a to p, high half first: 0x4F is written "ep".
    for (uint8_t b : m.payload) line += char('a' + (b >> 4)), line += char('a' + (b & 15));
    me->heard.push_back(line);
    // The member goes in step by step, each answer leading to the next request: the verdict 35 to
    // message 2, 13 to message 4, and 25 to his own data in message 11. The answers are queued
    // here and leave with the next Act.
    if (m.id == 35) me->QueueEmpty(2);
    if (m.id == 13) me->QueueEmpty(4);
    if (m.id == 25) {
      MsgPlayerInfo info;
      info.name = me->name;
      info.name2 = me->name;
      me->Queue(11, info);
      me->inGame = true;
    }
  }
  void Receive() {
    std::vector<uint8_t> buffer(kTransportBufferSize);
    size_t size = 0;
    uint32_t sender = 0;
    // Reads until the library reports an error or an empty message.
    while (library->GetMessage(buffer, size, sender) == 0 && size > 0) {
      if (sender == 0) continue;  // a session notice
      ReceivePacket(*link, com_MessageTable, {buffer.data(), size}, OnMessage, this);
    }
  }
  void Act(int step) {
    // What he does depends on the step number and his id alone, so two runs with the same steps
    // produce the same messages. The count goes up with each position, since the server drops one
    // that is not newer.
    if (inGame && step % 3 == 0) {
      MsgOwnPosition m;
      m.count = ++positions;
      const PackedXY p = PackHeight((10 + positions) << 16, int32_t(id) << 17, 0, false);
      m.x = p.x, m.y = p.y;
      m.heading8 = uint8_t(positions * 8);
      Queue(10, m);
    }
    if (inGame && step % 17 == 0) {
      MsgRound r;
      r.organic = 0;
      r.ammo = 3;
      r.heading16 = int16_t(step * 100);
      Queue(9, r);
    }
    if (inGame && step % 41 == 0) Queue(18, MsgChat{1, name + ": step " + std::to_string(step)});
    FillPacket(*link, *packet, com_MessageTable, "member");
    int sent = 0;
    // A packet goes out if it has more than its header or if an acknowledgement is owed.
    // FinishFlush is told 0 when nothing was sent or the library refused it.
    if (packet->length > kPacketHeaderSize || link->ackDue)
      sent = library->SendToServer({packet->bytes, size_t(packet->length)}) == 0 ? packet->length : 0;
    FinishFlush(*link, sent);
  }
};

class ServerHubTest : public ServerTest {
 protected:
  static constexpr int kPort = 5150;
  // Slots and world are copied as raw bytes, pointers included, so two runs are equal only if both
  // start from the same state; Run rebuilds that state itself for this reason.
  struct Outcome {
    std::vector<uint8_t> slots, world;
    std::vector<std::vector<std::string>> heard;
    std::vector<std::vector<uint8_t>> toHost;  // datagrams that reached the host's port
  };

  // The hosted session with two members for `steps` steps; with an outsider
  // sending `flood` datagrams made from `recorded` and random bytes.
  Outcome Run(int steps, int flood, const std::vector<std::vector<uint8_t>>& recorded) {
    plat::net::Hub hub(7);
    // The log is kept in the quiet run, whose datagrams serve as material for the flooded one.
    hub.keepLog = flood == 0;
    uint32_t now = 1000;
    // The host and both members share this clock, which moves only in the step below, so the
    // timing is the same in each run.
    std::function<uint32_t()> clock = [&now] { return now; };
    auto hostLibrary = std::make_unique<plat::lanwick::Lanwick>(hub.Ports(), clock);
    Member members[2];
    members[0].name = "Ann", members[1].name = "Bo";
    for (Member& m : members) {
      m.library = std::make_unique<plat::lanwick::Lanwick>(hub.Ports(), clock);
      ResetPeerLink(*m.link, kClientRecentSequences);
    }

    // The second run starts in the same test, with no SetUp in between, so the game and the world
    // are built again here.
    game_Setup = GameSetup{};
    game_Setup.isHost = 1, game_Setup.networkGame = 1, game_Setup.localPlayer = 0, game_Setup.gameType = 2;
    weapons_Init();
    game_StepCount = 0;
    game_MissionOver = 0;
    std::memset(&world_Tables, 0, sizeof world_Tables);
    for (AiState& a : world_AiPool) a = AiState{};
    for (int i = 0; i < 15; ++i) Put(kDecorations, i, kDecorationId)->x = i << 18;
    for (int i = 0; i < 10; ++i) Put(kItems, i, kItemId)->y = i << 18;
    for (int i = 0; i < 4; ++i) Put(kOrganics, 200 + i, kSoldierId)->serial = 900 + i;
    for (int i = 0; i < 3; ++i) Put(kMarkers, i, kMarkerId)->x = (i + 1) << 20;
    transport_UseLibraries(hostLibrary.get(), nullptr);
    server_Init();
    server_DefaultOptions();
    // The success values differ: server_OpenTransport answers 1, the transport's own functions 0.
    EXPECT_EQ(server_OpenTransport(1, "", nullptr, "", kPort), 1);
    EXPECT_EQ(transport_HostSession("Hub game", 0, server_Options.maxPlayers + 1, "", 0, 0, 0, 0), 0);
    server_Init();
    const std::vector<uint8_t> zero(32, 0);
    EXPECT_EQ(transport_CreatePlayer("Host", 1, zero.data(), zero.size()), 0);
    server_SetLocalPlayer("Host", 0, 0, nullptr);
    packetInterval = 1;
    server_SetRunning(1);

    auto step = [&] {
      // Time moves first, so that the hub, the messages and the frame work with the same new
      // moment.
      now += 10;
      hub.SetTime(now);
      sys_PumpMessages();
      ++game_StepCount;
      server_Frame();
    };
    for (Member& m : members) {
      m.library->SetPorts(kPort, 0);
      EXPECT_EQ(m.library->InitTcpIp("127.0.0.1"), 0);
      plat::net::SessionDescriptor found;
      auto look = [&](const plat::net::SessionDescriptor& d) { found = d; };
      m.library->EnumSessions({.applicationId = kKs2ApplicationId}, look);
      // The session is looked for again after a step, up to three times, because an answer needs
      // time to travel over the hub.
      for (int i = 0; i < 3 && found.name.empty(); ++i) step(), m.library->EnumSessions({.applicationId = kKs2ApplicationId}, look);
      int answer, tries = 0;
      while ((answer = m.library->JoinSession(found)) == 9 && ++tries < 200) step();
      EXPECT_EQ(answer, 0);
      std::vector<uint8_t> record = Record(2, 1);
      record[16] = 5;  // the silenced pistol: the kit holds the rounds of type 3 they fire
      EXPECT_EQ(m.library->CreatePlayer(m.id, {m.name, record}, false), 0);
      step();
      m.Queue(34, CurrentRequest());
    }

    // This port belongs to no session library and has joined nothing, so what it sends reaches the
    // host from an unknown address.
    std::unique_ptr<plat::net::DatagramPort> outsider = hub.Ports()(plat::SocketAddress{0, 0}, false);
    const plat::SocketAddress host{plat::kLoopbackIp, uint16_t(kPort)};
    uint32_t seed = 12345;
    // A generator with a fixed seed, so a failing flood can be repeated exactly. The low 8 bits
    // are dropped because they repeat after short cycles in a generator of this kind.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    int sent = 0;
    for (int i = 1; i <= steps; ++i) {
      for (Member& m : members) m.Receive(), m.Act(i);
      // The flood is spread evenly, 10000 / 200 = 50 datagrams a step. The division drops the
      // remainder, so flood has to be a multiple of steps for the count checked at the end to come
      // out.
      for (int k = 0; k < flood / steps && sent < flood; ++k, ++sent) {
        std::vector<uint8_t> d;
        // Four kinds: random bytes, a recorded datagram with up to three bytes altered, one cut
        // short, and one exactly as it was sent. With nothing recorded it falls back to random
        // bytes, which also avoids a remainder by 0.
        const uint32_t kind = next() % 4;
        if (kind == 0 || recorded.empty()) {
          d.resize(1 + next() % 600);
          for (uint8_t& b : d) b = uint8_t(next());
        } else {
          d = recorded[next() % recorded.size()];
          if (kind == 1)
            for (int f = 0; f < 3 && !d.empty(); ++f) d[next() % d.size()] ^= uint8_t(1 + next() % 255);
          if (kind == 2 && d.size() > 1) d.resize(1 + next() % (d.size() - 1));
          // kind 3: as a member sent it, naming the member's ids
        }
        outsider->SendTo(host, d);
      }
      step();
    }
    // The state is copied while the session is still up, so that closing the transport has no part
    // in the comparison.
    Outcome out;
    const auto* slots = reinterpret_cast<const uint8_t*>(server_Slots);
    out.slots.assign(slots, slots + sizeof(PlayerSlot) * kServerSlots);
    const auto* world = reinterpret_cast<const uint8_t*>(&world_Tables);
    out.world.assign(world, world + sizeof world_Tables);
    for (Member& m : members) out.heard.push_back(m.heard);
    for (const auto& sentDatagram : hub.log)
      if (sentDatagram.to.port == kPort) out.toHost.push_back(sentDatagram.bytes);
    EXPECT_EQ(sent, flood);
    // The transport was given a plain pointer to the host's library, so it is closed and detached
    // before the library is destroyed on return.
    transport_Close();
    transport_UseLibraries(nullptr, nullptr);
    return out;
  }
};

// A session run twice, the second time with 10,000 datagrams from an
// endpoint that never joined: the server and both members see the same game.
TEST_F(ServerHubTest, AnOutsidersDatagramsChangeNothing) {
  const Outcome quiet = Run(200, 0, {});
  // Without this check the second run would have no real datagrams to work from and would send
  // random bytes alone.
  ASSERT_FALSE(quiet.toHost.empty());
  // The members went all the way in and saw each other.
  for (int m = 0; m < 2; ++m) {
    const auto& heard = quiet.heard[size_t(m)];
    auto has = [&](const std::string& prefix) {
      return std::any_of(heard.begin(), heard.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    };
    EXPECT_TRUE(has("35:")) << m;
    EXPECT_TRUE(has("25:")) << m;
    EXPECT_TRUE(has("15:")) << m;  // the other player
    EXPECT_TRUE(has("9:")) << m;   // his rounds
    EXPECT_TRUE(has("18:")) << m;  // chat
  }
  int inGame = 0;
  // The slots still hold what the run left, since closing the transport did not clear them. Slot 0
  // is the host's and is not counted.
  for (int i = 1; i < kServerSlots; ++i) inGame += server_Slots[i].inUse && server_Slots[i].state == kSlotInGame;
  EXPECT_EQ(inGame, 2);

  // The same 200 steps with the flood added; the slots, the world and what both members heard must
  // come out identical.
  const Outcome flooded = Run(200, 10000, quiet.toHost);
  EXPECT_TRUE(flooded.slots == quiet.slots);
  EXPECT_TRUE(flooded.world == quiet.world);
  EXPECT_EQ(flooded.heard, quiet.heard);
}

}  // namespace
}  // namespace server_checks
