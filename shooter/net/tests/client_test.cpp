/*
 * Checks the client's half of a network game: what messages from a server do to the world, which
 * ones are refused, and what the client sends back. The services the client calls are replaced by
 * fakes that note their calls in g_calls, and ScriptedServer packs messages with the real framing
 * and hands them to the client's dispatcher. The tests then look at the world tables, at the noted
 * calls or at the client's send queue, or compare two Snapshots taken around a message. The last
 * fixture runs the join exchange over an in-process network, where the client's own message pump
 * gives the scripted server its turns. Because nearly all of the state is global, each SetUp has
 * to reset it before a message is delivered.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/lanwick/lanwick.h"
#include "platform/net/datagram_port.h"
#include "shooter/net/client.h"
#include "shooter/net/messages.h"
#include "shooter/net/transport.h"
#include "shooter/system/app.h"
#include "shooter/system/diag.h"
#include "shooter/system/file.h"
#include "shooter/system/input.h"
#include "shooter/system/mem.h"
#include "shooter/system/tests/shell_fixture.h"
#include "shooter/system/texttool.h"
#include "shooter/system/window.h"
#include "shooter/world/game.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/mission.h"
#include "shooter/world/weapons.h"
#include "shooter/world/world.h"

// The file's own namespace: its helpers share names with its neighbours'
// in the unity build.
namespace client_checks {
namespace {

using namespace ks2;

// What the fakes saw, one line per call.
std::vector<std::string> g_calls;
// Stands for the player at this machine; null until a test makes an organic and assigns it.
DCB* g_localPerson = nullptr;
int g_aimInProgress = 0;
uint32_t g_explodeHeading = 0;  // of the last fragmentation explosion
// Advances by 50 at each reading and is not reset between tests, so time as the client sees it
// moves on without real waiting.
uint32_t g_ticks = 0;
// Runs inside the client's message pump. The join tests put the scripted server here, so that a
// client waiting in a loop still gets its answers.
std::function<void()> g_onPump;
int g_pumpQuits = 0;  // what the pump answers: 1 once the window was closed

void Note(const std::string& line) { g_calls.push_back(line); }

// Starts from the default services, so an entry that is not replaced below keeps its default.
// Tests compare the noted lines word for word, so their wording must not change alone.
ClientServices Fakes() {
  ClientServices s = com_DefaultServices();
  s.pumpMessages = [] {
    if (g_onPump) g_onPump();
    return g_pumpQuits;
  };
  s.tickCount = [] { return g_ticks += 50; };
  s.localPerson = [] { return g_localPerson; };
  s.playerControls = [] { Note("controls"); };
  s.playerFillAmmo = [] { Note("fillAmmo"); };
  s.playerFillSupplies = [] { Note("fillSupplies"); };
  s.playerSelectWeapon = [] { Note("selectWeapon"); };
  s.playerSetLoadout = [](const uint8_t*) { Note("setLoadout"); };
  s.playerClearDeathView = [] { Note("clearDeathView"); };
  // Notes the call and answers null, as if there were no flag.
  s.playerFindNearestFlag = [](DCB*) -> DCB* { return Note("nearestFlag"), nullptr; };
  s.playerKeepPlacedObject = [](DCB*) { Note("keepPlaced"); };
  s.playerAimInProgress = [] { return g_aimInProgress; };
  s.playerAimPoint = [](int32_t* x, int32_t* y) { *x = 5 << 16, *y = 6 << 16; };
  s.navigationClear = [] { Note("navClear"); };
  s.navigationAdd = [](DCB*, const char* name) { Note(std::string("nav ") + name); };
  s.navigationAddBase = [](DCB*) { Note("navBase"); };
  s.waypointAdd = [](int32_t, int32_t, const char* name, DCB*) { Note(std::string("waypoint ") + name); };
  s.addRound = [](const Shot& shot, DCB* shooter, int ammo) {
    // The height is noted in raw 16.16 form, so a round on the fake ground shows as 655360, which
    // is 10 << 16.
    Note("round " + std::to_string(shot.z) + " " + std::to_string(dcb_Number(shooter)) + " " +
         std::to_string(ammo));
  };
  s.serverAddRound = [](const uint8_t*, size_t, DCB*) { Note("serverRound"); };
  s.explode = [](DCB* source, int32_t, int32_t, int32_t, uint32_t heading, int count) {
    g_explodeHeading = heading;
    // An explosion without a source object notes -1 here, which tells it apart from organic 0.
    Note("explode " + std::to_string(count) + " " + std::to_string(dcb_Number(source)));
  };
  s.explodeDirectional = [](DCB*, int32_t, int32_t, int32_t, uint32_t) { Note("explodeDirectional"); };
  s.explodeLarge = [](DCB*, int32_t, int32_t, int32_t, int) { Note("explodeLarge"); };
  s.spawnEffect = [](int effect, int32_t, int32_t, int32_t) { Note("effect " + std::to_string(effect)); };
  // Makes effects 0 to 19 valid; the refusal test sends 20, the first one past the end.
  s.effectCount = [] { return 20; };
  s.queueBlast = [](int32_t, int32_t, int32_t, int32_t, DCB*) { Note("blast"); };
  // The weapon tables are the program's own (weapons_Init in SetUp).
  s.setColorScheme = [](int32_t scheme) { Note("scheme " + std::to_string(scheme)); };
  s.playObjectSound = [](DCB*, int slot) { Note("objectSound " + std::to_string(slot)); };
  s.flushTerrainCaches = [] { Note("flushTerrain"); };
  s.terrainLoaded = [] { return 1; };
  // Flat ground at 10 units everywhere, so the expected heights in the tests can be worked out by
  // hand.
  s.groundHeight = [](int32_t, int32_t) { return 10 << 16; };
  s.addSystemLine = [](const char* text, int32_t) { Note(std::string("system ") + text); };
  s.addChatLine = [](const char* text, int32_t) { Note(std::string("chat ") + text); };
  s.pushCommand = [](int32_t c) { Note("command " + std::to_string(c)); };
  s.voiceTabOpen = [] { return 1; };
  s.mapSelected = [](DCB*) { return 0; };
  s.mapSelect = [](DCB*) { Note("mapSelect"); };
  s.mapMarkSendTo = [](DCB*) { Note("sendTo"); };
  s.storeFinalScores = [](const MsgFinalScores&) { Note("finalScores"); };
  s.cannedMessage = [](int kind, int, int, int32_t, int32_t) { Note("canned " + std::to_string(kind)); };
  s.playerNotice = [](const char* name, int, int) { Note(std::string("notice ") + name); };
  s.voiceSetSlot = [](int slot, int on) { Note("voice " + std::to_string(slot) + " " + std::to_string(on)); };
  s.voiceServer = [](int32_t, int32_t) { Note("voiceServer"); };
  s.voiceKeepAlive = [] { Note("voiceKeepAlive"); };
  s.voiceSelectSlot = [](int slot) { Note("voiceSlot " + std::to_string(slot)); };
  s.voiceStep = [] {};
  s.soundPlay = [](int32_t id) { Note("sound " + std::to_string(id)); };
  s.sound3dPlayNow = [](int32_t id, int32_t, int32_t, int32_t) { Note("sound3d " + std::to_string(id)); };
  s.dlgPlayLine = [](const char* name, int32_t line) { Note(std::string("dialogue ") + name + " " + std::to_string(line)); };
  return s;
}

// A small item table: a person, a flag, a decoration, a marker, a placed charge.
ItemDef g_defs[6];
constexpr int kPersonId = 5300, kFlagId = 4035, kDecorationId = 1017, kMarkerId = 6026, kChargeId = 4138;

void SetUpItems() {
  // Row 0 stays empty because an item index of 0 marks an unused object slot; a real item there
  // could not be told from none.
  std::memset(g_defs, 0, sizeof g_defs);
  const struct {
    int32_t id, type;
    uint32_t attrib;
  } rows[] = {{0, 0, 0}, {kPersonId, 3, kAttribAiData}, {kFlagId, 6, 0}, {kDecorationId, 2, 0}, {kMarkerId, 4, 0},
              {kChargeId, 6, 0}};
  for (int i = 0; i < 6; ++i) g_defs[i].id = rows[i].id, g_defs[i].type = rows[i].type, g_defs[i].attribBits = rows[i].attrib;
  itemdef_SetTable(g_defs, 6);
}

// The server's side of the framing, writing packets for the client.
struct ScriptedServer {
  // Keeps the sequence numbers of the server's side, so successive deliveries within a test look
  // like one continuing connection.
  PeerLink link{};
  PacketBuffer packet{};
  ScriptedServer() { ResetPeerLink(link, kSlotRecentSequences); }
  // Takes raw bytes so that a test can send payloads no encoder would produce. The size still has
  // to suit the row in com_MessageTable, which both sides share here.
  void Queue(int id, const std::vector<uint8_t>& bytes) {
    QueueMessage(link.queue, com_MessageTable, id, bytes.data(), int(bytes.size()));
  }
  template <class M>
  void Queue(int id, const M& m) {
    Queue(id, EncodeMessage(m));
  }
  std::vector<uint8_t> Flush() {
    FillPacket(link, packet, com_MessageTable, "test");
    // The bytes are copied out before the flush is finished, as the packet buffer is used again
    // for the next one.
    std::vector<uint8_t> bytes(packet.bytes, packet.bytes + packet.length);
    FinishFlush(link, 1);
    return bytes;
  }
  // Straight into the client's dispatcher.
  template <class M>
  void Deliver(int id, const M& m) {
    // Queues and delivers in one step, so the effect on the client can be checked right after the
    // call.
    Queue(id, m);
    DeliverQueued();
  }
  void DeliverQueued() {
    const std::vector<uint8_t> bytes = Flush();
    com_ParseIncomingMessage(bytes.data(), bytes.size());
    // Every message went out once: free the records, keeping the sequence.
    const int32_t next = link.queue.nextSequence;
    ResetSendQueue(link.queue);
    link.queue.nextSequence = next;
  }
};

// Each test starts with a network game, an empty world, the small item table and the program's own
// weapon tables, and with the fakes in place of the services.
class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    g_localPerson = nullptr;
    g_aimInProgress = 0;
    g_onPump = nullptr;
    g_pumpQuits = 0;
    com_Services = Fakes();
    com_InitClient();
    // A test may shrink rows through message 1, so the table is put back to its starting state
    // each time.
    com_MessageTable = Table();
    game_Setup = GameSetup{};
    game_Setup.networkGame = 1;
    game_MissionResult = 0;
    game_MissionOver = 0;
    game_TimeLeft = -1;
    networkDelay = 0;
    packetInterval = 1;
    SetUpItems();
    weapons_Init();
    // Clears all objects. Tests create what they need through messages, which leaves the slots
    // they name free.
    std::memset(&world_Tables, 0, sizeof world_Tables);
    for (AiState& a : world_AiPool) a = AiState{};
    mission_Data = MissionData{};
    std::snprintf(mission_Data.fileName, sizeof mission_Data.fileName, "D01M01.BMS");
  }
  void TearDown() override {
    com_Services = com_DefaultServices();
    itemdef_SetTable(nullptr, 0);
    g_onPump = nullptr;
  }
  static MessageTable Table() {
    // The copy is made at the first call, which comes from the first SetUp, before a test has
    // altered the table. Later calls return that same copy.
    static const MessageTable start = com_MessageTable;
    return start;
  }
  // Creates the person through message 7 and not by writing to the world, so the client's own
  // handler fills the record. The slot must be free, as the client refuses to overwrite one in
  // use.
  DCB* MakeOrganic(int index, int team = 1) {
    MsgOrganic m;
    m.organic = int16_t(index);
    m.itemId = kPersonId;
    m.name = "Person";
    m.team = uint8_t(team);
    server.Deliver(7, m);
    DCB* d = world_Table(kOrganics) + index;
    // A non-zero item index shows that the client took the message; otherwise the tests would go
    // on with an empty record.
    EXPECT_NE(d->itemIndex, 0);
    return d;
  }
  // The same for an item through message 8. The id must be in the small table, or the client
  // refuses it.
  DCB* MakeItem(int index, int id = kFlagId) {
    MsgItem m;
    m.index = int16_t(index);
    m.itemId = int16_t(id);
    server.Deliver(8, m);
    return world_Table(kItems) + index;
  }

  ScriptedServer server;
};

// Everything a server message may change, compared byte for byte.
struct Snapshot {
  std::vector<uint8_t> bytes;
  std::vector<std::string> calls;
  // The calls can be left out for tests in which a refusal may note a line of its own but must not
  // touch the state.
  explicit Snapshot(bool withCalls = true) {
    auto add = [&](const void* p, size_t n) {
      const auto* b = static_cast<const uint8_t*>(p);
      bytes.insert(bytes.end(), b, b + n);
    };
    add(&world_Tables, sizeof world_Tables);
    add(world_AiPool, sizeof world_AiPool);
    add(&mission_Data, sizeof mission_Data);
    ClientState c = com_State;
    // Cleared in the copy, since the counter moves with each packet that arrives, even one whose
    // message is refused.
    c.receivedBytes = 0;
    add(&c, sizeof c);
    add(&game_MissionResult, sizeof game_MissionResult);
    add(&game_TimeLeft, sizeof game_TimeLeft);
    add(&networkDelay, sizeof networkDelay);
    add(&com_MessageTable, sizeof com_MessageTable);
    // Catches an answer queued for a message that should have been ignored.
    const int queued = com_Link().queue.sendList.count;
    add(&queued, sizeof queued);
    if (withCalls) calls = g_calls;
  }
  bool operator==(const Snapshot& o) const { return bytes == o.bytes && calls == o.calls; }
};

std::vector<uint8_t> Filled(size_t n, uint8_t fill = 0) { return std::vector<uint8_t>(n, fill); }

TEST_F(ClientTest, OnTheHostTheServersOwnChangesAreSkipped) {
  DCB* person = MakeOrganic(3);
  MakeItem(2);
  // A payload for each id that changes something on a client.
  MsgDcb removed;
  removed.dcb = 3;
  MsgOrganicKilled killed;
  killed.organic = 3;
  MsgValue32 delay;
  delay.value = 9;
  MsgValue16 seconds;
  seconds.value = 30;
  MsgExplosion explosion;
  MsgDestroyed destroyed;
  destroyed.dcb = 3;
  MsgEffect effect;
  effect.effect = 2;
  MsgDialogueLine line;
  line.dialogue = "radio";
  MsgTeamSkin skin;
  skin.organic = 3, skin.team = 2, skin.skin = 5;
  MsgKeyword keyword;
  keyword.length = 3;
  MsgNames names;
  names.gameName = "Game";
  names.missionFile = "D02M01.BMS";
  MsgValue8 weapon;
  weapon.value = 1;
  MsgValue16 organic;
  organic.value = 3;
  // Leaves a line in g_calls, so a message that makes the client run the handler shows in the
  // snapshot.
  person->aiHandler = [](DCB*, int32_t) { Note("aiHandler"); };
  struct Case {
    int id;
    std::vector<uint8_t> payload;
  } cases[] = {
      {16, EncodeMessage(removed)}, {17, EncodeMessage(killed)}, {26, EncodeMessage(delay)},
      {27, EncodeMessage(delay)},   {36, EncodeMessage(seconds)}, {39, EncodeMessage(explosion)},
      {51, {}},                     {57, EncodeMessage(destroyed)}, {58, EncodeMessage(effect)},
      {60, EncodeMessage(line)},    {62, EncodeMessage(skin)},    {63, EncodeMessage(keyword)},
      {65, Filled(2)},               {66, EncodeMessage(names)},   {68, {}},
      {75, EncodeMessage(weapon)},  {77, EncodeMessage(weapon)},  {80, EncodeMessage(organic)},
  };
  // Sends the same payload twice, first as the host and then as a plain client. The second half
  // proves that the payload does have an effect, without which the first half would show nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    game_Setup.isHost = 1;
    Snapshot before;
    server.Queue(c.id, c.payload);
    server.DeliverQueued();
    EXPECT_TRUE(Snapshot() == before);
    game_Setup.isHost = 0;
    server.Queue(c.id, c.payload);
    server.DeliverQueued();
    EXPECT_FALSE(Snapshot() == before);
    // The client's answers and changes are undone for the next case.
    com_ResetFraming();
    networkDelay = 0;
    // Some cases remove organic 3. It is made again while this is not the host, and the handler is
    // set anew because a fresh record does not have it.
    if (!world_Table(kOrganics)[3].itemIndex) person = MakeOrganic(3);
    person->aiHandler = [](DCB*, int32_t) { Note("aiHandler"); };
  }
}

TEST_F(ClientTest, AnOrganicSlotInUseIsNotOverwritten) {
  log_Enable(1);
  DCB* d = MakeOrganic(5);
  // A copy of the whole record, so even a change of the name alone by the second message would be
  // found.
  const DCB kept = *d;
  MsgOrganic m;
  m.organic = 5;
  m.itemId = kPersonId;
  m.name = "Intruder";
  server.Deliver(7, m);
  EXPECT_EQ(std::memcmp(&kept, d, sizeof kept), 0);
  EXPECT_EQ(g_calls.back(), "system ERROR! Tried to erase a DCB!!");
  log_Enable(0);
}

TEST_F(ClientTest, AnOrganicCarriesItsLoadoutInTheBehaviourRecordsOrder) {
  MsgOrganic m;
  m.organic = 7;
  m.itemId = kPersonId;
  m.flags = 1;  // a player
  m.playerSlot = 4;
  m.voice = 1;
  // The behaviour record expects primary 2, secondary 3 and gear 0 first, with the sidearm and the
  // grenade, both 1 here, behind them.
  const uint8_t choices[5] = {1, 2, 3, 0, 1};  // sidearm, primary, secondary, gear, grenade
  std::memcpy(m.loadout, choices, 5);
  m.name = std::string(16, 'N');  // no NUL in the field
  server.Deliver(7, m);
  const DCB& d = world_Table(kOrganics)[7];
  ASSERT_NE(d.ai, nullptr);
  const uint8_t aiOrder[5] = {2, 3, 0, 1, 1};
  EXPECT_EQ(std::memcmp(d.ai->loadout, aiOrder, 5), 0);
  // The name fills its 16 bytes without a terminator, so the client keeps 15 characters and ends
  // the string itself.
  EXPECT_EQ(std::string(d.name), std::string(15, 'N'));
  // The count is one more than the highest index in use: organic 7 makes it 8, though the slots
  // below are empty.
  EXPECT_EQ(world_Tables.count[kOrganics], 8);
  EXPECT_EQ(g_calls.back(), "voice 4 1");
}

TEST_F(ClientTest, AnExplosionWithoutSourceHasNoSourceObject) {
  game_Setup.isHost = 0;
  // Organic 0 exists on purpose: if a source of -1 were turned into index 0, the two explosions
  // would look the same.
  MakeOrganic(0);
  MsgExplosion m;
  m.source = -1;
  m.fragments = 6;
  m.heading16 = 0x4000;
  server.Deliver(39, m);
  // The fragments fly about the sender's heading.
  EXPECT_EQ(g_explodeHeading, 0x40000000u);
  m.source = 0;
  server.Deliver(39, m);
  ASSERT_GE(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[g_calls.size() - 2], "explode 6 -1");
  EXPECT_EQ(g_calls.back(), "explode 6 0");
}

// The position messages the client's packets carried.
std::vector<MsgOwnPosition> g_positions;
int g_aims = 0;
// Receives what ReceivePacket unpacks from the client's packets: it keeps the positions (10) that
// decode and counts the aim messages (47).
void CollectPositions(void*, const ReceivedMessage& m) {
  MsgOwnPosition p;
  if (m.id == 10 && DecodeMessage(m.payload, p)) g_positions.push_back(p);
  if (m.id == 47) ++g_aims;
}

TEST_F(ClientTest, ThePositionGoesOutOncePerPacketInterval) {
  DCB* me = MakeOrganic(1);
  me->z = 12 << 16;  // two units above the ground
  g_localPerson = me;
  // One packet every four steps: the 12 steps below must yield 12 / 4 = 3 positions, numbered 0, 1
  // and 2.
  packetInterval = 4;
  g_positions.clear();
  PeerLink serverSide{};
  ResetPeerLink(serverSide, kSlotRecentSequences);
  for (int step = 0; step < 12; ++step) {
    // Zeroed before the step because the end of the messages is found by the first zero id; bytes
    // of an earlier packet would otherwise be read again.
    std::memset(com_Packet().bytes, 0, sizeof com_Packet().bytes);
    com_ClientFrame();
    // The packet left through the transport (not open here); its bytes stay in the buffer.
    const uint8_t* bytes = com_Packet().bytes;
    size_t size = kPacketHeaderSize;
    // Only the messages of this step: framed up to the first zero id.
    plat::ByteReader r(bytes + 8, sizeof com_Packet().bytes - 8);
    // Walks the messages to find the packet's length: one byte of id, two of sequence number if
    // the row is reliable, then the row's fixed size.
    while (size < sizeof com_Packet().bytes && bytes[size] != 0) {
      const MessageRow& row = com_MessageTable[bytes[size]];
      size += 1 + (IsReliable(row) ? 2 : 0) + size_t(row.size);
    }
    if (size > kPacketHeaderSize) {
      // Reset so that the receiving side does not turn a packet down for its number.
      serverSide.newestAccepted = 0;
      ReceivePacket(serverSide, com_MessageTable, {bytes, size}, CollectPositions, nullptr);
    }
  }
  ASSERT_EQ(g_positions.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(g_positions[i].count, i);
  // The height travels packed into x and y and is recovered against the ground, so the receiver
  // must use the same 10 units as the sender.
  const Position at = UnpackHeight(g_positions[0].x, g_positions[0].y, 10 << 16, false);
  EXPECT_EQ(at.z, 12 << 16);
  // Outside a network game the aim and the flush run every step.
  game_Setup.networkGame = 0;
  game_Setup.isHost = 1;
  // The interval is still 4, yet three steps must bring three aim messages, as the interval does
  // not hold them back outside a network game.
  g_aimInProgress = 1;
  g_aims = 0;
  for (int step = 0; step < 3; ++step) {
    com_ClientFrame();
    FetchedPacket packet;
    ASSERT_TRUE(server_FetchPacket(packet));  // the loopback to the host's server
    serverSide.newestAccepted = 0;
    ReceivePacket(serverSide, com_MessageTable, {packet.data, packet.size}, CollectPositions, nullptr);
  }
  EXPECT_EQ(g_aims, 3);
  EXPECT_EQ(g_positions.size(), 3u);  // a host sends no position
}

std::vector<std::pair<int, std::string>> g_commands;
// The channel field of message 64 carries the record number of the keyword, and the text carries
// what followed the keyword, still transformed.
void CollectCommands(void*, const ReceivedMessage& m) {
  MsgChat c;
  if (m.id == 64 && DecodeMessage(m.payload, c)) g_commands.push_back({c.channel, c.text});
}

TEST_F(ClientTest, AKeywordCommandIsRecognisedOnlyAtTheStartOfALine) {
  MsgKeyword k;
  k.record = 9;
  k.length = 4;
  // The keyword is sent masked byte by byte; the client has to undo this before it can compare it
  // with what was typed.
  for (int i = 0; i < 4; ++i) k.keyword[i] = uint8_t("kick"[i] ^ kKeywordMask);
  server.Deliver(63, k);
  // The keyword stands in the middle of the line, so this is ordinary chat and the answer is 0.
  EXPECT_EQ(com_SendKeywordCommand("say kick bob"), 0);
  // Blanks before the keyword and its case do not matter. The blanks behind it are dropped, so the
  // server gets the text from bob on.
  EXPECT_EQ(com_SendKeywordCommand("  KICK  bob the 2nd"), 1);
  k.length = 9;  // longer than a keyword can be: refused
  k.record = 10;
  server.Deliver(63, k);
  EXPECT_EQ(com_State.keywords[1].length, 0);
  com_FlushClient();
  FetchedPacket packet;
  game_Setup.networkGame = 0;
  // With networkGame at 0 the packet goes to the loopback that server_FetchPacket reads. The
  // command must still be queued after the flush above, since nothing has acknowledged it.
  com_FlushClient();
  g_commands.clear();
  PeerLink serverSide{};
  ResetPeerLink(serverSide, kSlotRecentSequences);
  ASSERT_TRUE(server_FetchPacket(packet));
  ReceivePacket(serverSide, com_MessageTable, {packet.data, packet.size}, CollectCommands, nullptr);
  ASSERT_EQ(g_commands.size(), 1u);
  EXPECT_EQ(g_commands[0].first, 9);
  std::string back;
  for (char c : g_commands[0].second) back += char(UntransformCommandByte(uint8_t(c)));
  EXPECT_EQ(back, "bob the 2nd");
  // A byte of 0x80 or more comes out with ones from the shift and cannot be read back.
  EXPECT_NE(UntransformCommandByte(TransformCommandByte(0xc3)), 0xc3);
}

TEST_F(ClientTest, ReceiveOptionsFlipForTheSlotsOrganics) {
  DCB* a = MakeOrganic(2);
  DCB* b = MakeOrganic(3);
  DCB* c = MakeOrganic(4);
  // Organics 2 and 3 belong to player slot 5 and organic 4 to slot 0, so a toggle for slot 5 must
  // reach the first two and leave the third alone.
  a->playerSlot = b->playerSlot = 5;
  c->playerSlot = 0;
  com_ToggleReceiveOption(5, 0);
  EXPECT_EQ(com_ReceiveChatBlocked(2), 1);
  EXPECT_EQ(com_ReceiveChatBlocked(3), 1);
  EXPECT_EQ(com_ReceiveChatBlocked(4), 0);
  // Option 0 blocked the chat and option 1 blocks the waypoints; the two are kept apart.
  com_ToggleReceiveOption(5, 1);
  EXPECT_EQ(com_ReceiveWaypointsBlocked(3), 1);
  com_SendReceiveToggle(4, 1);  // slot 0: not flipped here
  EXPECT_EQ(com_ReceiveChatBlocked(4), 0);
  // Names an organic and not a slot. Organic 2 belongs to slot 5, so the chat block set above is
  // lifted.
  com_SendReceiveToggle(2, 1);
  EXPECT_EQ(com_ReceiveChatBlocked(2), 0);
  // Forgetting a player clears his blocks, so whoever takes the slot later does not inherit them.
  com_ForgetPlayer(b);
  EXPECT_EQ(com_ReceiveWaypointsBlocked(3), 0);
  // An index beyond the organics is answered with 0 and not looked up.
  EXPECT_EQ(com_ReceiveChatBlocked(999), 0);
}

TEST_F(ClientTest, TheScorePageCycles) {
  EXPECT_EQ(com_CycleScorePage(), 1);
  EXPECT_EQ(com_CycleScorePage(), 2);
  EXPECT_EQ(com_CycleScorePage(), 3);
  // After page 3 comes 1 again and not 0, the value before the first call.
  EXPECT_EQ(com_CycleScorePage(), 1);
}

std::vector<uint8_t> HeaderBytes(const char* terrain) {
  // Builds a raw mission header: tag, version, title at 4, terrain name at 68 and colour scheme at
  // 116. The rest stays zero, so a test changes just the field it is about.
  std::vector<uint8_t> h(kMissionHeaderSize, 0);
  std::memcpy(h.data(), "BMS", 3);
  h[3] = kMissionVersion;
  std::memcpy(h.data() + 4, "Title", 5);
  // Copies at most the 16 bytes of the field; a name of that length leaves no room for a
  // terminator, which one test wants.
  std::memcpy(h.data() + 68, terrain, std::min<size_t>(16, std::strlen(terrain)));
  h[116] = 2;  // colour scheme
  return h;
}

TEST_F(ClientTest, NamesThatAreNotPlainFileNamesChangeNothing) {
  // A good header first, so that the refusals below have accepted names to preserve.
  server.Queue(3, HeaderBytes("demo"));
  server.DeliverQueued();
  EXPECT_STREQ(mission_Data.header.terrainName, "demo");
  EXPECT_EQ(g_calls.back(), "scheme 2");
  // Names with a folder, a drive or a parent reference, and one of 16 characters that fills its
  // field without a terminator.
  const char* bad[] = {"../demo", "a/b", "a\\b", "c:demo", "..", "sixteen_letters_"};
  for (const char* name : bad) {
    SCOPED_TRACE(name);
    Snapshot before;
    server.Queue(3, HeaderBytes(name));
    server.DeliverQueued();
    // The offsets of four further name fields in the header. A bad name in one of them must reject
    // the whole header, although the terrain name is fine.
    for (size_t field : {84, 100, 184, 200}) {
      std::vector<uint8_t> h = HeaderBytes("demo");
      std::memcpy(h.data() + field, name, std::min<size_t>(16, std::strlen(name)));
      server.Queue(3, h);
      server.DeliverQueued();
    }
    std::vector<uint8_t> n(64, 0);
    std::memcpy(n.data(), "Game", 4);
    std::memcpy(n.data() + 32, name, std::strlen(name));
    // Sixteen characters would fit into this 32-byte field, so it is filled to the end instead to
    // give the same unterminated case.
    if (std::strlen(name) == 16) std::memset(n.data() + 32, 'y', 32);  // no NUL in the 32-byte field
    server.Queue(66, n);
    server.DeliverQueued();
    EXPECT_TRUE(Snapshot() == before);
  }
  std::vector<uint8_t> n(64, 'x');  // no NUL in either name
  server.Queue(66, n);
  server.DeliverQueued();
  EXPECT_STREQ(mission_Data.fileName, "D01M01.BMS");
  // A well-formed message after the refused ones shows that message 66 is still taken, so the
  // unchanged file name above was a refusal.
  n.assign(64, 0);
  std::memcpy(n.data(), "Game", 4);
  std::memcpy(n.data() + 32, "D02M03.BMS", 10);
  server.Queue(66, n);
  server.DeliverQueued();
  EXPECT_STREQ(mission_Data.fileName, "D02M03.BMS");
  EXPECT_STREQ(com_GetGameName(), "Game");
}

// Shorter payloads reach the client when the server shrinks a row of its
// table first (message 1).
void ShrinkRow(ScriptedServer& server, int id, int size) {
  MsgTableBlock block;
  // Message 1 replaces 32 rows at once. For id 39 that is block 1, row 7, and the other 31 rows
  // are sent as they stand.
  block.block = id / 32;
  for (int i = 0; i < 32; ++i) {
    const MessageRow& row = com_MessageTable[block.block * 32 + i];
    block.rows[i] = {row.id, row.flags, row.size};
  }
  // Sender and receiver share com_MessageTable in this test, so after this both sides agree on the
  // shorter size and the framing still fits.
  block.rows[id % 32].size = int16_t(size);
  server.Deliver(1, block);
}

TEST_F(ClientTest, AHostileServerChangesNothingWithWhatTheClientRefuses) {
  log_Enable(1);
  g_localPerson = MakeOrganic(0);
  MakeItem(0);
  // Values on both sides of the ends of tables, such as 255 and 256 for the organics, together
  // with -1 and the largest 16-bit number.
  const int16_t indexes[] = {255, 256, 1279, 1280, 3967, 3968, -1, 32767};
  const int16_t counts[] = {0, 11, 255};
  int refusedChecked = 0;
  for (uint8_t id : ServerToClientIds()) {
    const MessageRow row = com_MessageTable[id];
    // Rows of variable size have no fixed length to fill, and message 1 would rewrite the table
    // this loop is reading.
    if (IsVariable(row) || id == 1) continue;
    std::vector<std::vector<uint8_t>> payloads;
    for (int16_t v : indexes)
      for (size_t at : {size_t(0), size_t(2), size_t(12), size_t(44)}) {
        std::vector<uint8_t> p = Filled(size_t(row.size));
        if (at + 2 > p.size()) continue;
        // Written low byte first at several offsets, since the messages keep their indexes in
        // different places. Offsets beyond the payload were skipped above.
        p[at] = uint8_t(v), p[at + 1] = uint8_t(v >> 8);
        // A known item id gets these messages past the item check, so the handler goes on to judge
        // the index.
        if (id == 7 || id == 8 || id == 24 || id == 43) p[2] = uint8_t(kPersonId), p[3] = uint8_t(kPersonId >> 8);
        if (id == 24) p[4] = 3;
        payloads.push_back(p);
      }
    // Counts of none, of 11, which the marker message below is refused for, and of 255, tried in
    // several places of the payload.
    for (int16_t c : counts) {
      std::vector<uint8_t> p = Filled(size_t(row.size));
      if (p.size() >= 4) p[2] = uint8_t(c), p[3] = uint8_t(c >> 8);
      if (p.size() >= 105) p[103] = uint8_t(c), p[104] = uint8_t(c);
      if (p.size() >= 4) p[1] = uint8_t(c), p[3] = uint8_t(c);
      payloads.push_back(p);
    }
    payloads.push_back(Filled(size_t(row.size), 'A'));  // names without NUL
    for (const std::vector<uint8_t>& p : payloads) {
      // No state is compared for these payloads, as some are valid and do change the world; they
      // only have to pass through the handlers without a crash.
      const Snapshot before(false);
      const size_t calls = g_calls.size();
      server.Queue(id, p);
      server.DeliverQueued();
      (void)calls;
      (void)before;
    }
    // One byte short: the client's table says so, and nothing may change.
    if (row.size > 0) {
      ShrinkRow(server, id, row.size - 1);
      // Taken after the row was shrunk, because the table is part of the snapshot and the
      // shrinking itself would count as a change.
      const Snapshot before(false);
      server.Queue(id, Filled(size_t(row.size - 1), 1));
      server.DeliverQueued();
      Snapshot after(false);
      if (id != 70) {
        EXPECT_TRUE(after == before) << "id " << int(id);
        ++refusedChecked;
      }
      // Back to full size before the next id, or its payloads would be built and framed with an
      // altered table.
      com_MessageTable = Table();
    }
  }
  // Guards the loop itself: if the filters above skipped too many ids, the checks would pass
  // without having tested much.
  EXPECT_GT(refusedChecked, 45);
  // Each refused index leaves the world as it was.
  struct Refused {
    int id;
    std::vector<uint8_t> payload;
  };
  MsgOrganic organic;
  organic.organic = 256;
  organic.itemId = kPersonId;
  MsgItem item;
  item.index = 1024;
  item.itemId = kFlagId;
  MsgItem unknown;
  unknown.index = 3;
  unknown.itemId = 4999;
  MsgDecorations decorations;
  // Reaches from 1020 to 1024, one past the last valid index 1023, so the whole block is refused
  // and not only its last entry.
  decorations.first = 1020, decorations.count = 5;
  MsgMarkers markers;
  markers.first = 0, markers.count = 11;
  MsgStartInfo start;
  start.routeCount = 17;
  MsgStartInfo route;
  route.routeCount = 1, route.routeMarkers[0] = 0;  // no markers in the world
  MsgStandings standings;
  standings.players = 18;
  MsgFinalScores scores;
  scores.ranked = 71;
  MsgBytePair sound;
  sound.first = 0, sound.second = 12;
  MsgExplosion kind;
  kind.source = -1, kind.kind = 3;
  MsgObjectDescription description;
  description.dcb = 1280, description.type = 3, description.itemId = kPersonId;
  MsgOrganic loadout;
  // The organic and its item are valid, but 200 is beyond the last detail record, 38, and that
  // alone rejects the message.
  loadout.organic = 9, loadout.itemId = kPersonId, loadout.loadout[1] = 200;
  MsgValue8 weapon;
  weapon.value = 77;
  MsgEffect effect;
  effect.effect = 20;
  MsgValue32 delay;
  // The server's command takes 0 to 100, and the client holds a received delay to the same limit.
  delay.value = 101;
  // On the host some of these messages are skipped anyway, and the test would then pass without
  // reaching the checks.
  game_Setup.isHost = 0;
  const Refused refused[] = {
      {7, EncodeMessage(organic)},     {8, EncodeMessage(item)},         {8, EncodeMessage(unknown)},
      {12, EncodeMessage(decorations)}, {38, EncodeMessage(markers)},   {11, EncodeMessage(start)},
      {11, EncodeMessage(route)},      {21, EncodeMessage(standings)},   {30, EncodeMessage(scores)},
      {37, EncodeMessage(sound)},      {39, EncodeMessage(kind)},        {24, EncodeMessage(description)},
      {7, EncodeMessage(loadout)},     {75, EncodeMessage(weapon)},      {77, EncodeMessage(weapon)},
      {58, EncodeMessage(effect)},     {26, EncodeMessage(delay)},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.id);
    // Compares the noted calls as well, so a refused message may not even play a sound or start an
    // effect.
    const Snapshot before;
    server.Queue(r.id, r.payload);
    server.DeliverQueued();
    EXPECT_TRUE(Snapshot() == before);
  }
  log_Enable(0);
}

// The messages the client queued for the server, of one id, decoded.
template <class M>
std::vector<M> Queued(int id) {
  std::vector<M> found;
  // Walks the list from its head without removing anything, so messages found by an earlier call
  // are found again; tests that send repeatedly look at the last one.
  for (const QueuedMessage* q = com_Link().queue.sendList.head; q; q = q->next) {
    M m;
    if (q->id == id && DecodeMessage(std::span<const uint8_t>(q->payload, size_t(q->length)), m)) found.push_back(m);
  }
  return found;
}

TEST_F(ClientTest, RoundsAndQuestionsAreCheckedAgainstTheWeaponTables) {
  MakeOrganic(2);
  for (int type = 0; type <= 39; ++type) {
    MsgRound round;
    round.organic = 2, round.ammo = uint8_t(type);
    g_calls.clear();
    server.Deliver(9, round);
    // The round starts on the fake ground, 10 << 16 = 655360, and names its shooter and type.
    // Types 0 to 38 are taken, and 39 leaves no such line.
    const bool taken = !g_calls.empty() && g_calls.back() == "round 655360 2 " + std::to_string(type);
    EXPECT_EQ(taken, type <= 38) << type;
  }
  // Weapon 6 and the 5.56 mm ammunition, answered from their entries.
  MsgValue8 weapon;
  weapon.value = 6;
  server.Deliver(75, weapon);
  MsgValue8 ammo;
  // The same ammunition type that the answer about weapon 6 must name.
  ammo.value = 7;
  server.Deliver(77, ammo);
  const std::vector<MsgWeaponAnswer> weapons = Queued<MsgWeaponAnswer>(76);
  ASSERT_EQ(weapons.size(), 1u);
  EXPECT_EQ(weapons[0].weapon, 6);
  EXPECT_EQ(weapons[0].ammo, 7);
  EXPECT_EQ(weapons[0].fireDelay, 6);
  EXPECT_EQ(weapons[0].scope, 4);
  EXPECT_EQ(weapons[0].attributes, 9);
  const std::vector<MsgAmmoAnswer> clips = Queued<MsgAmmoAnswer>(78);
  ASSERT_EQ(clips.size(), 1u);
  EXPECT_EQ(clips[0].clipSize, 30);
  EXPECT_EQ(clips[0].ammo, 7);
}

TEST_F(ClientTest, ALoadoutByteNamesADetailRecord) {
  DCB* mate = MakeOrganic(4);
  // 38 is the last record; 39 and 255 are out of range. The behaviour record is reset for each
  // value, so a refused byte shows as 0 and not as the value before it.
  for (int byte : {38, 39, 255}) {
    *mate->ai = AiState{.owner = mate};
    MsgLoadout m;
    m.organic = 4;
    // The third byte of the message, the secondary weapon, becomes the second entry of the
    // behaviour record.
    m.loadout[2] = uint8_t(byte);
    server.Deliver(86, m);
    EXPECT_EQ(mate->ai->loadout[1], byte <= 38 ? byte : 0) << byte;
  }
  // Each record goes into the choice of its category; a record of no
  // category (the binoculars, 35) changes nothing.
  const uint8_t before[5] = {4, 11, 20, 26, 25};
  std::memcpy(com_State.loadout, before, 5);
  // Record 3 replaces the 4 in the first place and 31 replaces the 26 in the fourth, whatever the
  // order of the arguments.
  com_ChooseLoadout(3, 35, 31);
  const uint8_t after[5] = {3, 11, 20, 31, 25};
  EXPECT_EQ(std::memcmp(com_State.loadout, after, 5), 0);
  // 9 and 1 lie within the table, yet one bad row must leave all five choices alone.
  com_ChooseLoadout(9, 39, 1);  // a row past the table: nothing
  EXPECT_EQ(std::memcmp(com_State.loadout, after, 5), 0);
}

// The blow's point lies half a unit ahead on the host as on a client.
TEST_F(ClientTest, ABlowIsHalfAUnitAheadOnHostAndClient) {
  // Static so that the replaced service, which captures nothing, can reach it; it keeps its
  // content between runs and is therefore cleared.
  static std::vector<Vec3> blasts;
  blasts.clear();
  com_Services.queueBlast = [](int32_t kind, int32_t x, int32_t y, int32_t z, DCB*) {
    EXPECT_EQ(kind, 2);
    blasts.push_back({x, y, z});
  };
  // Has to come before the first blow, because the point ahead is worked out from the sine table.
  math_InitSineTable();
  struct Case {
    uint32_t heading, pitch;
    // In 16.16 form 0x8000 is half a unit, and 0x40000000 is a quarter turn: heading 0 points
    // along x, a quarter turn along y, and a quarter turn of pitch straight up.
    Vec3 ahead;  // from (10, 20, 30)
  } const cases[] = {{0, 0, {0x8000, 0, 0}}, {0x40000000, 0, {0, 0x8000, 0}}, {0, 0x40000000, {0, 0, 0x8000}}};
  for (const Case& c : cases) {
    // The same blow is asked for twice. The host queues the blast itself, while the client sends
    // the point to the server in message 33.
    game_Setup.isHost = 1;
    com_RequestBlast(10 << 16, 20 << 16, 30 << 16, c.heading, c.pitch, nullptr);
    game_Setup.isHost = 0;
    com_RequestBlast(10 << 16, 20 << 16, 30 << 16, c.heading, c.pitch, nullptr);
    const Vec3 want{(10 << 16) + c.ahead.x, (20 << 16) + c.ahead.y, (30 << 16) + c.ahead.z};
    ASSERT_FALSE(blasts.empty());
    // Allows 2 / 65536 of a unit for the rounding of the sine table.
    EXPECT_NEAR(blasts.back().x, want.x, 2);
    EXPECT_NEAR(blasts.back().y, want.y, 2);
    EXPECT_NEAR(blasts.back().z, want.z, 2);
    const std::vector<MsgPoint> sent = Queued<MsgPoint>(33);
    ASSERT_FALSE(sent.empty());
    // No tolerance here: host and client must work out the very same point.
    EXPECT_EQ(sent.back().x, blasts.back().x);
    EXPECT_EQ(sent.back().y, blasts.back().y);
    EXPECT_EQ(sent.back().z, blasts.back().z);
  }
  // Six requests but three blasts, one per case, so the client's requests queued none of their
  // own.
  EXPECT_EQ(blasts.size(), 3u);
}

TEST_F(ClientTest, AStartInformationPutsThePlayerOnItsRoute) {
  game_Setup.gameType = 0;
  MsgMarkers markers;
  markers.first = 0, markers.count = 2;
  // The start information names markers by index and is refused when they do not exist, so they
  // have to be delivered first.
  markers.records[0].itemId = kMarkerId;
  markers.records[1].itemId = kMarkerId;
  server.Deliver(38, markers);
  EXPECT_EQ(world_Tables.count[kMarkers], 2);
  g_localPerson = MakeOrganic(0);
  // Out of the world until the start information arrives, which must clear the flag as well as set
  // the position.
  g_localPerson->flags = kDcbOutOfWorld;
  MsgStartInfo start;
  start.x = 100, start.y = 200, start.z = 3;
  start.routeCount = 2;
  start.routeMarkers[0] = 1, start.routeNames[0] = 1;
  start.routeMarkers[1] = 0, start.routeNames[1] = 2;
  g_calls.clear();
  server.Deliver(11, start);
  // Positions arrive in half units: 100 << 15 is 50 units in 16.16 form, and the height of 3
  // becomes 1.5.
  EXPECT_EQ(g_localPerson->x, 100 << 15);
  EXPECT_EQ(g_localPerson->z, 3 << 15);
  EXPECT_EQ(g_localPerson->flags & kDcbOutOfWorld, 0u);
  // The old navigation points are cleared first, then each of the two route entries adds a call: 1
  // + 2 = 3.
  ASSERT_EQ(g_calls.size(), 3u);
  EXPECT_EQ(g_calls[0], "navClear");
}

// The join exchange against a scripted server over the in-process hub: the
// server is a session-library host answering through its own framing.
class JoinTest : public ks2::testing::ShellTest {
 protected:
  // Brings up the host's session first, then lets the client find, join and enter it through its
  // own transport functions. When it returns, both ends are connected but no game message has been
  // exchanged.
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_EQ(app_PreInit("KS2.EXE"), 1);
    InitGame();
    com_Services = Fakes();
    com_InitClient();
    g_calls.clear();
    game_Setup = GameSetup{};
    game_Setup.networkGame = 1;
    game_MissionOver = 0;
    packetInterval = 1;
    mission_Data = MissionData{};
    host.SetDynamicPortUsage(1);
    host.SetPorts(kPort, kPort);
    ASSERT_EQ(host.InitTcpIp(""), 0);
    plat::net::SessionDescriptor d;
    d.applicationId = kKs2ApplicationId;
    d.name = "Scripted";
    d.maxPlayers = 8;
    ASSERT_EQ(host.HostSession(d), 0);
    uint32_t id = 0;
    ASSERT_EQ(host.CreatePlayer(id, {"Server", {}}, true), 0);
    transport_UseLibraries(&joiner, nullptr);
    ASSERT_EQ(com_OpenTransport(1, "", nullptr, "127.0.0.1", 0, kPort), 1);
    ASSERT_EQ(transport_EnumSessions(), 0);
    // Gives the host's answer time to travel through the hub; without these steps there would be
    // no session to find.
    Step(3);
    SessionNode* node = transport_FindSessionByNumber(0);
    ASSERT_NE(node, nullptr);
    // A join answers 1 while it is still under way. Each try moves the clock on, and the bound of
    // 1000 turns a join that never ends into a failure.
    int answer, tries = 0;
    while ((answer = transport_JoinSession(node, "")) == 1 && ++tries < 1000) Step();
    ASSERT_EQ(answer, 0);
    ASSERT_EQ(transport_CreatePlayer("Client", 0, nullptr, 0), 0);
    Step(2);
    transport_WaitServerId();
    // Set last, so the scripted server starts reading and answering only after the connection
    // stands.
    g_onPump = [this] { Serve(); };
  }
  void TearDown() override {
    // The hook refers to this fixture, so it goes before anything it uses is taken down.
    g_onPump = nullptr;
    com_Services = com_DefaultServices();
    transport_Close();
    transport_UseLibraries(nullptr, nullptr);
    texttool_MissionTable = nullptr;  // the pools go with the shell
    ShellTest::TearDown();
  }
  // Time in the hub moves only here, 10 at a time, so packets travel at the pace of the test and
  // not of the real clock.
  void Step(int times = 1) {
    for (int i = 0; i < times; ++i) {
      now += 10;
      hub.SetTime(now);
      sys_PumpMessages();
    }
  }
  // One pass of the scripted server: read what came, answer by the script.
  void Serve() {
    Step();
    std::vector<uint8_t> buffer(kTransportBufferSize);
    size_t size = 0;
    uint32_t sender = 0;
    while (host.GetMessage(buffer, size, sender) == 0 && size > 0) {
      const int type = buffer[0] | buffer[1] << 8;
      // Session notices share the channel with game packets and are told apart by their exact size
      // of 8 and a type in this range; the framing must not see them.
      if (size < 8 || (size == 8 && type >= 4176 && type <= 4179)) continue;  // a session notice
      client = sender;
      ReceivePacket(server.link, com_MessageTable, {buffer.data(), size}, Heard, this);
    }
    // Until a framed packet has come in, the server does not know whom to answer.
    if (client) {
      FillPacket(server.link, server.packet, com_MessageTable, "server");
      // A packet longer than its 8-byte header carries messages. An empty one goes out only when
      // an acknowledgement is due, as the client would otherwise keep repeating its messages.
      if (server.packet.length > 8 || server.link.ackDue) {
        host.SendToClient(std::vector<uint8_t>(server.packet.bytes, server.packet.bytes + server.packet.length), client);
        FinishFlush(server.link, 1);
      }
    }
  }
  // The framing calls back through a plain function, so the fixture travels as the untyped
  // argument.
  static void Heard(void* self, const ReceivedMessage& m) { static_cast<JoinTest*>(self)->OnClientMessage(m.id); }
  // The script: a join request (34) gets the next verdict, a game request (2) gets names, header
  // and end mark in that order, and a world request (4) gets the mark that the world is complete.
  void OnClientMessage(int id) {
    heard.push_back(id);
    // With no verdict left the request stays unanswered.
    if (id == 34 && !verdicts.empty()) {
      MsgJoinVerdict v;
      v.verdict = verdicts.front();
      verdicts.erase(verdicts.begin());
      server.Queue(35, v);
    }
    if (id == 2 && answerGame) {
      MsgNames names;
      names.gameName = "Hub game";
      names.missionFile = missionName;
      server.Queue(66, names);
      server.Queue(3, HeaderBytes("demo"));
      server.Queue(13, MsgEmpty{});
    }
    if (id == 4 && answerWorld) server.Queue(25, MsgEmpty{});
  }

  static constexpr int kPort = 5140;
  plat::net::Hub hub;
  uint32_t now = 1000;
  // The clock and the hub stand above host and joiner because members are built in order of
  // declaration and both ends use them.
  std::function<uint32_t()> clock = [this] { return now; };
  plat::lanwick::Lanwick host{hub.Ports(), clock}, joiner{hub.Ports(), clock};
  ScriptedServer server;
  uint32_t client = 0;
  std::vector<int> verdicts;
  std::vector<int> heard;
  // Switched off by a test that wants the client to wait without an answer.
  bool answerGame = true, answerWorld = true;
  std::string missionName = "D01M01.BMS";
};

TEST_F(JoinTest, ANameLeadingOutOfTheProgramFolderOpensNothingThere) {
  // A campaign table one folder above the program folder, loose files preferred.
  {
    std::ofstream out(tmp_ / "k2camp01.bin", std::ios::binary);
    out << "not a table";
  }
  file_SetPreferDisk(1);
  missionName = "../D01M01.BMS";
  // The exchange as a whole still succeeds; just the name is turned down, so the file name stays
  // empty and no campaign table is loaded.
  ASSERT_EQ(com_RequestGame(), 0);
  EXPECT_STREQ(mission_Data.fileName, "");
  EXPECT_EQ(texttool_MissionTable, nullptr);
  file_SetPreferDisk(0);
}

TEST_F(JoinTest, TheJoinExchangeRunsInOrder) {
  // Used from the front, one per request. Each attempt has to bring its own verdict, so an old one
  // must not be reported again.
  verdicts = {9, 8, 1};
  std::vector<int> got;
  for (int attempt = 0; attempt < 3; ++attempt) {
    com_SendJoinRequest(0);
    int32_t v = 0;
    // The poll answers 0 while no verdict has come. Serve moves time and the server on, and the
    // bound keeps a lost answer from hanging the test.
    for (int i = 0; i < 2000 && (v = com_PollJoinVerdict()) == 0; ++i) Serve();
    got.push_back(v);
  }
  EXPECT_EQ(got, (std::vector<int>{9, 8, 1}));

  // The previous mission table is freed and the campaign table loaded.
  texttool_MissionTable = texttool_Load("ks2wpn.bin");
  ASSERT_NE(texttool_MissionTable, nullptr);
  ASSERT_EQ(com_RequestGame(), 0);
  EXPECT_STREQ(mission_Data.fileName, "D01M01.BMS");
  EXPECT_STREQ(mission_Data.header.terrainName, "demo");
  ASSERT_NE(texttool_MissionTable, nullptr);
  // The campaign's title can be found only if the table now in place is the campaign's and not the
  // one loaded above.
  const TexttoolEntry* title = texttool_FindString(texttool_MissionTable, "Campaign", "TITLE");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(com_CampaignMission, 0);
  EXPECT_EQ(com_RequestWorld(), 0);
  EXPECT_EQ(com_State.worldComplete, 1);

  // Escape gives up; a mission already over ends the wait.
  answerWorld = false;
  kbd_OnKeyDown(0x1b, 0);
  EXPECT_EQ(com_RequestWorld(), 3);
  // So does a closed window, whose quit the pump reports once (were it
  // missed, the wait would run on until the mission ended).
  g_pumpQuits = 1;
  int pumps = 0;
  g_onPump = [this, &pumps] {
    Serve();
    // If the quit is missed, this ends the wait after 100 pumps with 1 instead of the expected 3,
    // so the test fails and does not hang.
    if (++pumps > 100) game_MissionOver = 1;
  };
  EXPECT_EQ(com_RequestWorld(), 3);
  g_pumpQuits = 0;
  g_onPump = [this] { Serve(); };
  game_MissionOver = 1;
  EXPECT_EQ(com_RequestWorld(), 1);
  const std::vector<int> order = {34, 34, 34, 2, 4};
  // Keeps just the requests. The later waits ask for the world again, so message 4 is taken only
  // while fewer than five entries are there.
  std::vector<int> requests;
  for (int id : heard)
    if (id == 34 || id == 2 || (id == 4 && requests.size() < 5)) requests.push_back(id);
  EXPECT_EQ(std::vector<int>(requests.begin(), requests.begin() + 5), order);
}

}  // namespace
}  // namespace client_checks
