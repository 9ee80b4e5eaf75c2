// A small scripted world for the scoring and notice tests: item types for
// players, the hill, the flags, objectives and the blamed item; players put
// straight into server slots with a person each; the game texts from a
// string table in the test's folder.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/file.h"
#include "shooter/net/client.h"
#include "shooter/net/messages.h"
#include "shooter/net/score.h"
#include "shooter/net/server.h"
#include "shooter/system/tests/files_fixture.h"
#include "shooter/system/texttool.h"
#include "shooter/world/game.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/world.h"
#include "tools/lib/text_writers.h"

namespace score_world {

using namespace ks2;

// Put looks these ids up in g_defs, so an id used by a test must also have a row in SetUpItems. An
// id without one leaves the search at the end of the table, index 8, which is past the last item.
inline constexpr int kPerson = 5300, kHill = 6006, kBlue = 4035, kRed = 4036, kSingle = 4128, kObjective = 3063,
                     kBlamed = 1066;

// The DCBs that Put fills hold pointers into this array, so it lives as long as the program and
// not just for one test.
inline ItemDef g_defs[8];

// The array is zeroed first because the rows set three fields; the rest of an ItemDef stays 0. Row
// 0 is an empty item with id 0, so real items start at index 1 and kPerson becomes item index 1.
inline void SetUpItems() {
  std::memset(g_defs, 0, sizeof g_defs);
  const struct {
    int32_t id, type;
    uint32_t attrib;
  } rows[] = {{0, 0, 0},         {kPerson, 3, kAttribAiData}, {kHill, 4, 0},
              {kBlue, 6, 0},     {kRed, 6, 0},                {kSingle, 6, 0},
              {kObjective, 2, kAttribSearchDestroy}, {kBlamed, 6, 0}};
  // The count 8 stands here, in the array, in the call below and in the search in Put; a new row
  // has to change them together.
  for (int i = 0; i < 8; ++i)
    g_defs[i].id = rows[i].id, g_defs[i].type = rows[i].type, g_defs[i].attribBits = rows[i].attrib;
  itemdef_SetTable(g_defs, 8);
}

// Texts of the sections the scoring and notices read, each naming its key.
inline constexpr const char* kTexts = R"([Client]
STRCLI01 = Someone
STRCLI04 = Players
STRCLI05 = Blue
STRCLI06 = Red
STRCLI07 = Blue flags
STRCLI08 = Red flags
STRCLI09 = Player list
STRCLI11 = $A joined
STRCLI12 = $A joined blue
STRCLI13 = $A joined red
STRCLI14 = $A joined yellow
STRCLI15 = $A joined violet
STRCLI16 = $A left
STRCLI17 = Yellow
STRCLI18 = Violet
[Canned Msg]
STRCND01 = $A suicide 1
STRCND02 = $A suicide 2
STRCND03 = $A suicide 3
STRCND04 = $A kill 4 $B
STRCND05 = $A kill 5 $B
STRCND06 = $A kill 6 $B
STRCND07 = $A teamkill $B
STRCND08 = $A head $B
STRCND09 = $A mark 9 $B
STRCND10 = $A mark 10 $B
STRCND11 = $A mark 11 $B
STRCND12 = $A died unblamed
STRCND13 = $A red captured
STRCND14 = $A blue captured
STRCND15 = $A red took
STRCND16 = $A blue took
STRCND17 = $A red returned
STRCND18 = $A blue returned
STRCND19 = $A died
STRCND21 = $A fell
STRCND22 = $A got carrier $B
STRCND25 = $A yellow captured
STRCND26 = $A violet captured
STRCND27 = $A took the flag
STRCND28 = $A blamed
STRCND29 = $A drowned
STRCND31 = $A waypoints blocked
STRCND32 = $A waypoints allowed
STRCND33 = $A chat blocked
STRCND34 = $A chat allowed
STRCND35 = no options for the host
STRCND36 = $A heavy 36 $B
STRCND37 = $A heavy 37 $B
STRCND38 = $A heavy 38 $B
[Server]
STRSRV01 = free
STRSRV03 = Server
STRSRV04 = Wins
STRSRV05 = Blue
STRSRV06 = Red
STRSRV07 = Other
STRSRV08 = Now
STRSRV10 = FPS
STRSRV11 = Sent
STRSRV12 = Received
STRSRV13 = Retries
STRSRV17 = Load
STRSRV18 = Banned:
STRSRV19 = Host
STRSRV20 = Removed:
STRSRV24 = Start
STRSRV25 = Players
)";

class ScoreWorldTest : public ks2::testing::FilesTest {
 protected:
  // The base class comes first and is undone last in TearDown. A failed ASSERT here ends SetUp
  // early: googletest then skips the test body but still runs TearDown, which therefore must cope
  // with a half-built world.
  void SetUp() override {
    FilesTest::SetUp();
    std::vector<demo::StringSection> sections;
    std::string error;
    ASSERT_TRUE(demo::ParseStringSource(kTexts, &sections, &error)) << error;
    ASSERT_TRUE(plat::WriteFileAtomic("game.bin", demo::BuildStringTable(sections)));
    texttool_GameTable = texttool_Load("game.bin");
    ASSERT_NE(texttool_GameTable, nullptr);
    game_Setup = GameSetup{};
    game_Setup.isHost = 1;
    game_Setup.networkGame = 1;
    game_Setup.localPlayer = 1;
    game_Setup.gameType = 1;
    game_MissionOver = 0;
    game_MissionResult = 0;
    game_TimeLeft = -1;
    game_Stats = MissionStats{};
    SetUpItems();
    // Zeroing the tables also zeroes their counts, from which Put works out the new ones.
    std::memset(&world_Tables, 0, sizeof world_Tables);
    for (AiState& a : world_AiPool) a = AiState{};
    world_Services = world_DefaultServices();
    world_Services.groundHeight = [](int32_t, int32_t) { return 0; };
    // The assignment replaces the whole set of services, so the two hooks have to be cleared after
    // it.
    server_Services = server_DefaultServices();
    server_Services.event = nullptr;
    server_Services.systemLine = nullptr;
    server_Init();
    server_DefaultOptions();
    server_SetRunning(1);
    server_ScoreCounters = ScoreCounters{};
    for (TeamRow& row : server_Teams) row = TeamRow{};
    com_Services = com_DefaultServices();
    com_State = ClientState{};
  }
  // The services, the tables and the game's setup are globals shared by the whole test program;
  // left as they are, they would carry over into the next test.
  void TearDown() override {
    server_Services = server_DefaultServices();
    com_Services = com_DefaultServices();
    world_Services = world_DefaultServices();
    itemdef_SetTable(nullptr, 0);
    texttool_GameTable = nullptr;
    game_Setup = GameSetup{};
    game_MissionOver = 0;
    game_TimeLeft = -1;
    FilesTest::TearDown();
  }
  // Overwrites whatever stood at that index. The item fields are set before ai_Alloc is called,
  // and that happens just for items of type 3, the persons.
  static DCB* Put(WorldTable table, int index, int32_t id) {
    DCB* d = world_Table(table) + index;
    *d = DCB{};
    d->itemIndex = int32_t(std::find_if(g_defs, g_defs + 8, [&](const ItemDef& e) { return e.id == id; }) - g_defs);
    d->itemDef = &g_defs[d->itemIndex];
    if (d->itemDef->type == 3) d->ai = ai_Alloc(d);
    // The count covers the highest index used and is not lowered: a person at index 12 in an empty
    // table makes it 13, with empty records below him.
    world_Tables.count[table] = std::max(world_Tables.count[table], index + 1);
    return d;
  }
  // A player in the game in `slot` with a person (organic index = slot + 10).
  static DCB* Player(int slot, int team, const char* name) {
    PlayerSlot& s = server_Slots[slot];
    s.inUse = 1;
    s.state = kSlotInGame;
    s.team = team;
    std::snprintf(s.name, sizeof s.name, "%s", name);
    // Put resets the record, so the player's flag, team, slot and name can be written only after
    // it. Slot 3 gets organic 13, so slot number and organic index differ.
    DCB* d = Put(kOrganics, slot + 10, kPerson);
    d->flags |= kDcbPlayer;
    d->team = static_cast<int16_t>(team);
    d->playerSlot = static_cast<uint8_t>(slot);
    std::snprintf(d->name, sizeof d->name, "%s", name);
    s.person = d;
    return d;
  }
  // Every slot's client acknowledged everything.
  static void DrainQueues() {
    for (int i = 0; i < kServerSlots; ++i) {
      ReliableSendQueue& q = server_Slots[i].link.queue;
      // The next sequence number is carried over the reset, so later messages go on counting from
      // where the queue stood.
      const int32_t next = q.nextSequence;
      ResetSendQueue(q);
      q.nextSequence = next;
    }
  }
  // The messages with this id queued for a slot, oldest first.
  static std::vector<std::vector<uint8_t>> Sent(int slot, int id) {
    // Copies the payloads and leaves the queue as it is, so the result stays valid after
    // DrainQueues.
    std::vector<std::vector<uint8_t>> out;
    for (const QueuedMessage* m = server_Slots[slot].link.queue.sendList.head; m; m = m->next)
      if (m->id == id) out.emplace_back(m->payload, m->payload + m->length);
    return out;
  }
  template <class M>
  static std::vector<M> SentAs(int slot, int id) {
    std::vector<M> out;
    for (const auto& bytes : Sent(slot, id)) {
      M m;
      // A message that fails to decode is reported and still appended, so the result has as many
      // entries as Sent.
      EXPECT_TRUE(DecodeMessage(bytes, m));
      out.push_back(m);
    }
    return out;
  }
};

}  // namespace score_world
