// The client's side of the host's messages: the layouts against bytes packed
// by Python's struct module, the host's wrappers and their conditions, and
// the client handlers over a small battle with the client joined to a
// scripted host through the in-process loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/core/bytes.h"
#include "platform/core/settings_store.h"
#include "platform/core/tests/temp_folder.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/battle_rosters.h"
#include "wargame/battle_data/force_block.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/battle_view/order_queue.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/battle_services.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/harness/small_battle.h"
#include "wargame/net/client_bound.h"
#include "wargame/net/host_bound.h"
#include "wargame/net/replication.h"
#include "wargame/net/session_state.h"
#include "wargame/net/tests/loopback_fixture.h"
#include "wargame/net/transport_services.h"
#include "wargame/shell/chat_overlay.h"
#include "wargame/shell/main_loop.h"
#include "wargame/shell/screens.h"
#include "wargame/shell/services_net_campaign.h"
#include "wargame/shell/settings.h"

namespace hf4 {
namespace client_bound_checks {
namespace {

using namespace nettest;

// The text fields are filled by length without a terminator, so they rely on the record starting
// out zeroed. Negative and high values (-1, -4, 255) sit among the small ones so that a field
// written with the wrong width or sign shows up in the bytes. The names Anna and Bert are looked
// for again by the set-up test.
NetSessionInfo SampleInfo() {
  NetSessionInfo info;
  std::memcpy(info.gameName.data(), "Hill 112", 8);
  info.hostSide = 0;
  info.clientSide = 1;
  info.strength = {2, -1};
  info.reserved = {255, 7};
  info.handicap = {85, -1};
  info.ready = {1, 0};
  std::memcpy(info.playerName[0].data(), "Anna", 4);
  std::memcpy(info.playerName[1].data(), "Bert", 4);
  info.gameKind = 3;
  info.endRule = 2;
  info.timeLimit = 18000;
  info.forceBalance = -4;
  info.endOnBattleMorale = 1;
  return info;
}

// Builds one message of each layout here, lets Python pack the same values independently, and
// compares the two as hex text. The lists are matched by position, so a message added to one needs
// its counterpart at the same place in the other.
TEST(ClientBoundLayouts, EveryLayoutMatchesTheBytesPackedByPython) {
  TerrainChange mark;
  mark.tile = 899;
  mark.subCell = 15;
  mark.strength = -7;
  mark.resultKind = 3;
  mark.spreadA = 1;
  mark.spreadB = 2;
  mark.crush = 255;
  mark.dueTime = 123456;
  GameSettingsRecord settings;
  settings.playerSide = 1;
  settings.gameMode = 3;
  settings.difficulty = 2;
  settings.strength = {4, 0};
  // Alternating 0 and 1 gives the ten bytes 0, 1, 0, 1 and so on, which the script writes as [0,
  // 1] * 5.
  for (size_t i = 0; i < settings.aid.size(); ++i) settings.aid[i] = uint8_t(i & 1);
  settings.end = {1, 0, 1, 1, 0};
  settings.spareOption = 9;
  settings.timerValue = 18000;
  settings.savedGameChosen = 1;
  settings.spareFlags = {0, 1};
  settings.userBattleChosen = 0;
  settings.fileName = "Hill 112.gam";
  SideSoldierEntry soldier;
  std::memcpy(soldier.data.name.data(), "Pvt Hale", 8);
  soldier.data.soldierType = 4;
  soldier.data.leadership = 300;
  soldier.data.crewRole = -2;
  soldier.lost = 1;
  plat::ByteWriter soldierBytes;
  // The soldier record is encoded here and pasted into the script as hex. The comparison therefore
  // checks where the record sits inside the scenario message, between the index and the lost flag,
  // and not the record's own layout.
  WriteSoldierData(soldierBytes, soldier.data);
  std::array<uint8_t, kTurnBlockBytes> block{};
  // The product wraps at 256, so byte 86 holds 258 - 256 = 2. The script masks with 255 to get the
  // same pattern.
  for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 3);

  // Positions matter beyond the pairing with the script: entry 0 is the log message and entry 9
  // the set-up message, and both are picked out by index further down. Some arguments are chosen
  // for their conversion: 0x1FE must shrink to the byte 0xFE, and -1.99999 must become -19999, cut
  // towards zero after scaling by 10000 and not rounded to -20000.
  const std::vector<std::vector<uint8_t>> ours = {
      TeamLogMessageBytes(1, 2, -3, 4, "Abe", "Halt"),
      ClockSyncMessage(98765, 40, -1),
      SoldierHitMessage(0x0102, 0x01020304, -1, 1, -3, 2, 0x7FFF0001),
      TerrainDamageMessage(mark),
      AreaEffectMessage(450, 7, 30, -9, 1),
      VehicleHitMessage(-2, 1, 5, 6, 7),
      OrderProgressMessage(1, 0x0203, 1),
      EndStateMessage(4, 0x01020304, -2),
      LocationOwnerMessage(9, 255),
      SessionSettingsMessage(settings, SampleInfo()),
      TeamMovedMessage(0, 0x0102),
      ChatRelayMessage("Anna", "Push on", 0xABCD),
      ClientSharedFlagsMessage(0x1FE),
      EmptyClientBoundMessage(23),
      SoundAtMessage(47, -1, -1, 1199),
      FlameStreamMessage(100, 200, 1.25f, 300),
      FlameStreamMessage(-1, 2, -1.99999f, 0),
      CeaseFireMessage(1, 3),
      OrderResultMessage(1, 0x0304, 9, 2, 1, 77),
      FleeCountMessage(0x0123),
      ScenarioSoldierMessage(1, 149, soldier),
      TeamAbandonedMessage(0, 0x0201, 1),
      ClientFrontEndModeMessage(12),
      BattleEndTimeMessage(36000),
      ClientControlCodeMessage(0x0102),
      EmptyClientBoundMessage(42),
      BattleSpeedMessage(2),
      SupportReadyMessage(1, 0),
      AirStrikeMessage(410, 90, -1),
      EntryLocationsMessage(3, 255),
      VersionCheckMessage(36, "4.0", {1, 2, 3, 4, 5, 6}),
      TurnBlockMessage(53, block.data()),
      PlayerNameMessage(54, "Anna"),
  };
  // Taken as text because the script below is a raw string literal that is closed and reopened
  // around it.
  const std::string soldierHex = Hex(soldierBytes.bytes());
  // The layouts mix byte orders within one message: '<' marks little-endian parts such as the
  // type, '>' big-endian ones such as many indices. In the log message the two length bytes count
  // the closing zero, so "Abe" is 4 and "Halt" is 5. Padding is packed as zeros, so stray bytes
  // left in padding by the C++ side fail the comparison.
  const std::string program = R"(import struct
def out(b): print(b.hex())
out(struct.pack('<ibxhii', 1, 1, 2, -3, 4) + bytes([4, 5]) + b'Abe\0' + b'Halt\0' + bytes(2))
out(struct.pack('<iiii', 5, 98765, 40, -1))
out(struct.pack('<i', 7) + struct.pack('>hxxi', 0x0102, 0x01020304) + struct.pack('<bbbbi', -1, 1, -3, 2, 0x7FFF0001))
out(struct.pack('<ihBxiBBBBi', 10, 899, 15, -7, 3, 1, 2, 255, 123456))
out(struct.pack('<ihBxiiBxxx', 11, 450, 7, 30, -9, 1))
out(struct.pack('<i', 12) + struct.pack('>h', -2) + bytes([1, 5, 6, 7]) + bytes(2))
out(struct.pack('<ibx', 14, 1) + struct.pack('>h', 0x0203) + struct.pack('<i', 1))
out(struct.pack('<iBxxx', 15, 4) + struct.pack('>ii', 0x01020304, -2))
out(struct.pack('<iBBxx', 16, 9, 255))
info = (b'Hill 112'.ljust(520, b'\0') + struct.pack('<BBxxii', 0, 1, 2, -1) + bytes([255, 7, 0, 0]) +
        struct.pack('<iiii', 85, -1, 1, 0) + b'Anna'.ljust(26, b'\0') + b'Bert'.ljust(26, b'\0') +
        struct.pack('<iiiii', 3, 2, 18000, -4, 1))
assert len(info) == 624
out(struct.pack('<i', 17) + struct.pack('>hhhxx', 1, 3, 2) + struct.pack('<ii', 4, 0) + bytes([0, 1] * 5) +
    bytes([1, 0, 1, 1, 0]) + bytes([9]) + struct.pack('<i', 18000) + struct.pack('>hhhh', 1, 0, 1, 0) +
    b'Hill 112.gam'.ljust(260, b'\0') + info)
out(struct.pack('<ibx', 18, 0) + struct.pack('>h', 0x0102))
out(struct.pack('<i', 19) + struct.pack('>H', 0xABCD) + b'Anna'.ljust(80, b'\0') + b'Push on'.ljust(134, b'\0'))
out(struct.pack('<iBxxx', 22, 0xFE))
out(struct.pack('<i', 23))
out(struct.pack('<ihhhh', 25, 47, -1, -1, 1199))
out(struct.pack('<i', 26) + struct.pack('>hhih', 100, 200, 12500, 300) + bytes(2))
out(struct.pack('<i', 26) + struct.pack('>hhih', -1, 2, -19999, 0) + bytes(2))
out(struct.pack('<iBbxx', 29, 1, 3))
out(struct.pack('<iBx', 30, 1) + struct.pack('>h', 0x0304) + bytes([9, 2, 1, 77]))
out(struct.pack('<i', 32) + struct.pack('>h', 0x0123) + bytes(2))
out(struct.pack('<iBxh', 33, 1, 149) + bytes.fromhex(')" + soldierHex + R"(') + bytes([1, 0, 0, 0]))
out(struct.pack('<ibx', 35, 0) + struct.pack('>h', 0x0201) + bytes([1, 0, 0, 0]))
out(struct.pack('<ihxx', 37, 12))
out(struct.pack('<ii', 39, 36000))
out(struct.pack('<ihxx', 41, 0x0102))
out(struct.pack('<i', 42) + bytes(8))
out(struct.pack('<ii', 46, 2))
out(struct.pack('<iBBxx', 50, 1, 0))
out(struct.pack('<iiihxx', 51, 410, 90, -1))
out(struct.pack('<iBBxx', 52, 3, 255))
out(struct.pack('<i', 36) + b'4.0'.ljust(32, b'\0') + struct.pack('<6i', 1, 2, 3, 4, 5, 6))
out(struct.pack('<i', 53) + bytes((i * 3) & 255 for i in range(860)))
out(struct.pack('<i', 54) + b'Anna'.ljust(25, b'\0') + bytes(3))
)";
  const auto theirs = Python(program, "client_bound_layouts.py");
  // Has to stop the test and not merely record a failure, because the loop indexes both lists with
  // the same counter.
  ASSERT_EQ(theirs.size(), ours.size()) << "python3 must be installed";
  for (size_t i = 0; i < ours.size(); ++i) {
    EXPECT_EQ(Hex(ours[i]), theirs[i]) << "message " << i << " type " << net_MessageType(ours[i]);
    // A log message grows with its two texts, so its size cannot be held against one fixed length
    // in the table; it is checked on its own after the loop.
    if (net_MessageType(ours[i]) != 1) {
      EXPECT_EQ(ours[i].size(), size_t(ClientBoundTable[size_t(net_MessageType(ours[i]))].length)) << "message " << i;
    }
  }
  // 16 bytes of header, 2 length bytes, 4 for "Abe" and 5 for "Halt" with their zeros, and 2
  // closing bytes make 29.
  EXPECT_EQ(ours[0].size(), 29u) << "a 3-character sender and a 4-character text";
  // The session information reads back as it was, its texts terminated.
  NetSessionInfo back;
  // The session information is the tail of the set-up message: 48 bytes of header and options plus
  // the 260-byte file name put it at 308, and its 624 bytes bring the message to 932.
  ASSERT_TRUE(DecodeSessionInfo(std::span(ours[9]).subspan(308), back));
  // Compared through the encoder, so equality covers exactly what travels in the message.
  EXPECT_EQ(EncodeSessionInfo(back), EncodeSessionInfo(SampleInfo()));
  std::array<uint8_t, kSessionInfoBytes> unterminated;
  unterminated.fill('x');
  ASSERT_TRUE(DecodeSessionInfo(unterminated, back));
  // With no zero byte anywhere in the input the decoder has to place one itself, which costs each
  // text its last character.
  EXPECT_EQ(std::strlen(back.gameName.data()), kSessionGameNameBytes - 1);
  EXPECT_EQ(std::strlen(back.playerName[1].data()), kSessionPlayerNameBytes - 1);
  // One byte short of the 624 is refused outright, not decoded in part.
  EXPECT_FALSE(DecodeSessionInfo(std::span(unterminated).first(623), back));
  // The length byte counts the closing zero, so 255 characters would need the value 256, which a
  // byte cannot hold. The builder answers with an empty message.
  EXPECT_TRUE(TeamLogMessageBytes(0, 0, 0, 0, std::string(255, 'a'), "x").empty()) << "texts of 255 or more";
}

// ---- the client handlers against a scripted host ----

std::vector<std::string> g_did;
// Whether a line reached the battle's message lines (the chat in a battle).
bool LineShown() {
  // rfind with start position 0 can match only at the beginning, so this is a prefix test. The
  // prefix is the one the chat fake in SetUp writes, and the two have to stay the same.
  return std::any_of(g_did.begin(), g_did.end(), [](const std::string& d) { return d.rfind("line ", 0) == 0; });
}
// The message carries 255 as a byte, but the session record keeps the value in an int8_t, where it
// reads back as -1. Both forms are accepted for that reason, next to the locations 0 to 9.
bool EntryLocationValid(int v) { return (v >= 0 && v <= 9) || v == 255 || v == -1; }
// The fakes report here in call order. Several tests compare the whole list, so both the wording
// and the order of entries are part of what they check.
void Did(const std::string& s) { g_did.push_back(s); }

// Joins a client to the scripted host and puts a small battle under it. What the handlers do is
// seen in three places: the battle's global records, the calls the fakes log in g_did, and the
// replies that HostGot reads at the host's end. Most of that state is global, so whatever SetUp
// replaces, TearDown has to put back.
class ClientHandlersTest : public ClientTransportTest {
 protected:
  void SetUp() override {
    ClientTransportTest::SetUp();
    // Set before the settings are opened, so that a handler which stores a setting, as the set-up
    // handler does with the player's side, writes into the temporary folder.
    plat::SetConfigFolderForTests(temp_.path() + "/config");
    OpenSettingsKey();
    Connect(kConnectionDirectTcp);
    net_InstallClientHandlers(ClientBoundTable);
    ClientBoundTable[kBundleType].handler = &chandlers_Bundle;
    // Starts from the real services and swaps out just the display calls. The handlers still run
    // the real combat code on the records, while the display calls become log lines.
    BattleServices services = RealBattleServices();
    services.view.playSoldierHitAnimation = [](Soldier* s, int level, int32_t time, int kind) {
      Did("hit " + std::to_string(s->index) + " level " + std::to_string(level) + " at " + std::to_string(time) +
          " kind " + std::to_string(kind));
    };
    services.view.showVehicleHitEffect = [](Vehicle* v, int kind, int flags, int level) {
      Did("vehicle " + std::to_string(v->index) + " " + std::to_string(kind) + " " + std::to_string(flags) + " " +
          std::to_string(level));
    };
    services.view.updateTeamSoldierSprites = [](Team* t) { Did("sprites " + std::to_string(t->index)); };
    services.view.startAirStrike = [](int x, int y, int side) {
      Did("airstrike " + std::to_string(x) + "," + std::to_string(y) + " side " + std::to_string(side));
      return 1;
    };
    battle_ = std::make_unique<ScopedBattleServices>(services);
    // Must come before MakeSmallBattle, which puts its own map in these globals. Saved later, the
    // copies would hold the test battle's map and TearDown would hand that on to the next test.
    savedMap_ = Map;
    savedTiles_ = MapTiles;
    harness::MakeSmallBattle();
    ClearOrderQueues();
    // The client plays side 1, which makes side 0 the host's. The tests lean on this when they
    // look for the host's ready mark or air strike in slot 0.
    GetGameSettingsRecord()->playerSide = 1;
    // Begins with the default set so that members not replaced below still hold a callable
    // routine.
    NetNeighbours n = DefaultNetNeighbours();
    n.isBattleActive = [] { return g_active; };
    n.mode = [] { return g_mode; };
    n.startClock = [] { Did("start clock"); };
    n.closePopupBox = [] { Did("close popup"); };
    n.showStatus = [](const char* t) { Did(std::string("status ") + t); };
    n.hideStatus = [] { Did("hide status"); };
    n.playSound = [](int s) { Did("sound " + std::to_string(s)); };
    n.warn = [](const char* t) { Did(std::string("warn ") + t); };
    n.goToMode = [](int m) { Did("go to " + std::to_string(m)); };
    // Does nothing and logs nothing: leaving a game screen must not take away the battle the
    // fixture still owns, nor add an entry to the list.
    n.freeBattleData = [] {};
    SetNetNeighbours(n);
    ChatNeighbours chat = DefaultChatNeighbours();
    chat.mode = [] { return g_mode; };
    chat.isBattleActive = [] { return g_active; };
    chat.addMessageLine = [](const char* text, int colour) { Did("line " + std::string(text) + " " + std::to_string(colour)); };
    SetChatNeighbours(chat);
    // Cleared last, after the battle is built and the fakes are bound, so that a test's list holds
    // only what its own messages caused.
    g_did.clear();
    // Both values are static and outlive a test; the control-code test, for one, ends with mode 6.
    // They are therefore set anew for each test.
    g_active = true;
    g_mode = 10;
  }
  void TearDown() override {
    // A turn block the handlers stored is no later test's.
    net_ForgetReceivedTurnBlock();
    ClearOrderQueues();
    // The battle's globals go back before the base class closes the connection, in roughly the
    // reverse of SetUp.
    Sides = {};
    Map = savedMap_;
    MapTiles = savedTiles_;
    // The table and its count are cleared together, because the ground-mark test sizes and fills
    // the table and sets the count by hand.
    TerrainChanges.clear();
    TerrainChangeCount = 0;
    battle_.reset();
    SetNetNeighbours(DefaultNetNeighbours());
    SetChatNeighbours(DefaultChatNeighbours());
    ClientTransportTest::TearDown();
    plat::SetConfigFolderForTests("");
  }
  // Hands the bytes straight to the client's dispatcher without sending them over the loopback.
  // Only the client's replies travel that way.
  void Dispatch(const std::vector<uint8_t>& m) { net_ClientDispatch(m); }
  // Control codes and other types the client sent its host, in order.
  std::vector<std::string> HostGot() {
    // Empties what has arrived at the host's end, so tests also call it just to discard earlier
    // replies. It makes 100 receive attempts and does not stop at a failed one; events that are
    // not messages are passed over.
    std::vector<std::string> got;
    std::vector<uint8_t> buffer(70000);
    plat::dplay::Incoming in;
    for (int k = 0; k < 100; ++k)
      if (peer_->Receive(in, buffer) == plat::dplay::Result::Ok && in.kind == plat::dplay::EventKind::Message) {
        const int type = net_MessageType({buffer.data(), in.size});
        // Codes to the host travel in type 3 with the high byte first, so bytes 0 and 12 read as
        // "code 12". Codes to the client travel in type 41 with the low byte first.
        got.push_back(type == 3 ? "code " + std::to_string(buffer[4] << 8 | buffer[5]) : "type " + std::to_string(type));
      }
    return got;
  }
  // Static because the neighbour tables take plain function pointers. A lambda that captured the
  // fixture could not be converted to one.
  static inline bool g_active = true;
  static inline int g_mode = 10;
  plat::testing::TempFolder temp_;
  std::unique_ptr<ScopedBattleServices> battle_;
  MapHeader savedMap_;
  std::vector<MapTile> savedTiles_;
};

// A game set-up of the host's as `SessionSettingsMessage` writes it, with a
// file name of the test's.
std::vector<uint8_t> SetUpFrom(int hostSide, const std::string& fileName) {
  GameSettingsRecord host;
  host.playerSide = int8_t(hostSide);
  host.gameMode = 1;
  host.difficulty = 3;
  host.strength = {2, 3};
  host.timerValue = 9000;
  host.end = {0, 1, 0, 0, 1};
  host.fileName = "placeholder";
  auto m = SessionSettingsMessage(host, SampleInfo());
  // The file name field starts at byte 48, after 4 bytes of type and 44 of settings. Writing it by
  // hand puts the test's name on the wire exactly as given, including names the message builder
  // might not produce. Zeroing first removes the placeholder's remains.
  std::memset(m.data() + 48, 0, kSessionFileNameBytes);
  std::memcpy(m.data() + 48, fileName.data(), std::min(fileName.size(), kSessionFileNameBytes));
  return m;
}

// Each refused row must leave the client as it was: old file name, no session information, nothing
// sent. Each accepted row must update the record, the stored setting and the session information
// together, and send the host one code.
TEST_F(ClientHandlersTest, TheHostsSetUpIsTakenOnlyWithABareFileNameAndValuesInRange) {
  GameSettingsRecord& own = *GetGameSettingsRecord();
  struct Case {
    std::string name;
    int hostSide, mode;
    size_t badOption;  // an option byte set to 2, 0 none
    bool taken;
  };
  // The refused names hold a path separator, a colon, a control character, only dots, nothing at
  // all, or 259 characters, which would still fit the 260-byte field with its zero. The later rows
  // keep a good name and spoil one number: sides 2 and -1, modes 0 and 5, and an option byte of 2.
  // Modes 1 and 4 are both accepted, which marks the two ends of the range.
  const Case cases[] = {
      {"Hill 112.gam", 0, 1, 0, true},     {"..\\x", 0, 1, 0, false},      {"a/b", 0, 1, 0, false},
      {"C:x", 0, 1, 0, false},             {"a\\b", 0, 1, 0, false},       {std::string("a\x01z"), 0, 1, 0, false},
      {"..", 0, 1, 0, false},              {"", 0, 1, 0, false},           {std::string(259, 'n'), 0, 1, 0, false},
      {"Ok.gam", 2, 1, 0, false},          {"Ok.gam", -1, 1, 0, false},    {"Ok.gam", 0, 0, 0, false},
      {"Ok.gam", 0, 5, 0, false},          {"Ok.gam", 0, 1, 20, false},    {"Ok.gam", 1, 4, 0, true},
  };
  for (const Case& c : cases) {
    // A marker that no row uses as its name, so finding it afterwards proves that the record was
    // not written.
    own.fileName = "before";
    own.playerSide = 0;
    NetScreen_SetHasSessionInfo(false);
    // Discards the replies of the row before, since the checks below compare the host's whole
    // list.
    HostGot();
    auto m = SetUpFrom(0, c.name);
    // Side and mode are 16-bit with the high byte first, so -1 becomes FF FF. For the mode only
    // the low byte is changed; the high byte is already zero from the builder's mode 1.
    m[4] = uint8_t(c.hostSide >> 8);
    m[5] = uint8_t(c.hostSide);
    m[7] = uint8_t(c.mode);
    // Byte 20 is the first of the ten option bytes that follow the two strengths. Zero can stand
    // for "none" because byte 0 belongs to the message type and is no option.
    if (c.badOption != 0) m[c.badOption] = 2;
    g_active = false;
    Dispatch(m);
    if (!c.taken) {
      EXPECT_EQ(own.fileName, "before") << c.name;
      EXPECT_FALSE(NetScreen_HasSessionInfo()) << c.name;
      EXPECT_TRUE(HostGot().empty()) << "the client stays unready: " << c.name;
      continue;
    }
    EXPECT_EQ(own.fileName, c.name);
    // The message names the host's side, so side 0 there gives this client side 1, and side 1
    // gives it 0.
    EXPECT_EQ(own.playerSide, 1 - c.hostSide) << "the side the host does not play";
    EXPECT_EQ(GetSetting(kSetPlayerSide), 1 - c.hostSide);
    EXPECT_EQ(own.gameMode, c.mode);
    EXPECT_EQ(own.timerValue, 9000);
    EXPECT_TRUE(own.definitionPath.empty()) << "the client receives the working file";
    EXPECT_TRUE(NetScreen_HasSessionInfo());
    EXPECT_EQ(std::string(NetScreen_GetSessionInfo().playerName[1].data()), "Bert");
    EXPECT_EQ(HostGot(), std::vector<std::string>{"code 4"}) << "outside a battle only the withdrawal";
  }
  // With a battle running, the same set-up draws code 3 as well, and it has to reach the host
  // ahead of code 4.
  g_active = true;
  Dispatch(SetUpFrom(1, "In battle.gam"));
  EXPECT_EQ(HostGot(), (std::vector<std::string>{"code 3", "code 4"}));
}

TEST_F(ClientHandlersTest, BattleSpeedChangesOnlyForAKnownCodeThatDiffers) {
  struct Case {
    int code;
    float before, after;
    bool shown;
  };
  // Codes 0, 1 and 2 stand for the scales 1, 2 and 4. Codes 3 and -1 are outside that list, and
  // code 1 at scale 2 changes nothing; those three rows keep the scale and show no line.
  for (const Case c : {Case{3, 1.0f, 1.0f, false}, Case{-1, 1.0f, 1.0f, false}, Case{1, 2.0f, 2.0f, false},
                       Case{1, 1.0f, 2.0f, true}, Case{2, 1.0f, 4.0f, true}, Case{0, 4.0f, 1.0f, true}}) {
    net_SetTimeScale(c.before);
    // LineShown searches the whole list, so a line left over from the previous row would count for
    // this one.
    g_did.clear();
    Dispatch(BattleSpeedMessage(c.code));
    EXPECT_EQ(net_GetTimeScale(), c.after) << c.code;
    EXPECT_EQ(LineShown(), c.shown) << c.code;
  }
}

TEST_F(ClientHandlersTest, BattleEventsReachTheirRecordsAndDisplays) {
  Soldier& soldier = Sides[0].soldiers[2];
  // Soldier 2 of side 0 is hit at time 0x00010002, which is 65538 in the log line expected below.
  // The -2 becomes his health state and the 77 his display state.
  Dispatch(SoldierHitMessage(2, 0x00010002, 3, 0, -2, 2, 77));
  EXPECT_EQ(soldier.healthState, -2);
  EXPECT_EQ(soldier.displayState, 77);
  // The battle may come without vehicles. The vehicle checks and their expected log line are then
  // left out together, or the list comparison would fail.
  Vehicle* vehicle = Sides[1].vehicleCount > 0 ? &Sides[1].vehicles[0] : nullptr;
  if (vehicle != nullptr) {
    vehicle->damage = 0x10;
    Dispatch(VehicleHitMessage(0, 1, 5, 1, 2));
    // The message's bits are added to those already set: 0x10 with 1 and 2 gives 0x13, so earlier
    // damage is kept.
    EXPECT_EQ(vehicle->damage, 0x10 | 1 | 2);
  }
  Team& team = Sides[1].teams[1];
  team.abandoned = 0;
  Dispatch(TeamAbandonedMessage(1, 1, 1));
  EXPECT_EQ(team.abandoned, 1);
  Dispatch(AirStrikeMessage(410, 90, 64));
  // The client plays side 1, so a strike announced by the host belongs to side 0 and its heading
  // goes into slot 0.
  EXPECT_EQ(CurrentOperation()->airStrikeHeading[0], 64) << "the host's strike";
  std::vector<std::string> expected = {"hit 2 level 3 at 65538 kind 2"};
  if (vehicle != nullptr) expected.push_back("vehicle 0 1 1 2");
  expected.push_back("sprites 1");
  expected.push_back("airstrike 410,90 side 0");
  EXPECT_EQ(g_did, expected);
  // Sides, indices and points outside the battle's are ignored.
  g_did.clear();
  // Each message has one value out of range: side 2 or 7, an index past the side's soldiers,
  // vehicles or teams, a negative coordinate, or a heading of 128 or -2. An empty log and the
  // heading still at 64 show that none got through.
  for (const auto& m : {SoldierHitMessage(2, 0, 3, 2, 0, 2, 0), SoldierHitMessage(999, 0, 3, 0, 0, 2, 0),
                        VehicleHitMessage(40, 1, 0, 0, 0), VehicleHitMessage(0, 7, 0, 0, 0),
                        TeamAbandonedMessage(2, 0, 1), TeamAbandonedMessage(0, 40, 1),
                        AirStrikeMessage(-1, 90, 0), AirStrikeMessage(40, 90, 128), AirStrikeMessage(40, 90, -2)})
    Dispatch(m);
  EXPECT_TRUE(g_did.empty());
  EXPECT_EQ(CurrentOperation()->airStrikeHeading[0], 64);
  // The end state above 1 is known; the end time is the battle's.
  NetSession().endStateKnown = 0;
  Dispatch(EndStateMessage(1, 0, 0));
  EXPECT_EQ(NetSession().endStateKnown, 0);
  Dispatch(EndStateMessage(3, 0, 0));
  EXPECT_EQ(NetSession().endStateKnown, 1);
  EXPECT_EQ(CurrentOperation()->endCode, 3);
  Dispatch(BattleEndTimeMessage(4321));
  EXPECT_EQ(EndTime, 4321);
}

TEST_F(ClientHandlersTest, RecordsOutsideTheBattlesArraysAndTablesAreIgnored) {
  Operation* op = CurrentOperation();
  // Puts the battle on a map that belongs to the operation, so that an owner message is turned
  // away for its location number and not for the map.
  op->battle.map = 2;
  op->definition.mapState[2] = 0;
  // Copied by value, since the comparison after the messages needs the state from before them.
  const auto owners = op->owners;
  const auto table = SideSoldierTable[0][0].data.leadership;
  const int records = NetSession().recordsReceived;
  // The indices stand just outside their arrays where the edge is known: location 10 after 0 to 9,
  // soldier 150 after 0 to 149, and -1 below the first. The received-record count must not move
  // either, so a refused record is not counted as delivered.
  for (const auto& m : {LocationOwnerMessage(10, 1), LocationOwnerMessage(255, 1),
                        ScenarioSoldierMessage(2, 0, SideSoldierTable[0][0]),
                        ScenarioSoldierMessage(0, 150, SideSoldierTable[0][0]),
                        ScenarioSoldierMessage(0, -1, SideSoldierTable[0][0]), OrderResultMessage(5, 0, 1, 1, 0, 0),
                        OrderResultMessage(1, 40, 1, 1, 0, 0), TeamMovedMessage(3, 0), TeamMovedMessage(1, -1),
                        OrderProgressMessage(2, 0, 0), SoundAtMessage(111, 0, 5, 5), SoundAtMessage(3, 2, 5, 5),
                        AreaEffectMessage(-1, 0, 0, 0, 0), TeamLogMessageBytes(2, 0, 0, 0, "a", "b")})
    Dispatch(m);
  EXPECT_EQ(op->owners, owners);
  EXPECT_EQ(SideSoldierTable[0][0].data.leadership, table);
  EXPECT_EQ(NetSession().recordsReceived, records);
  EXPECT_TRUE(g_did.empty());
  // A cease-fire or flight is its side's: rebuilt without the team it names.
  PlayerOrder flight;
  flight.kind = kOrderFlee;
  flight.teamIndex = 1;
  flight.side = 1;
  Dispatch(WriteOrderMessage(flight, 13, false));
  const PlayerOrder* shown = FirstActiveOrder();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->team, nullptr);
  EXPECT_EQ(shown->teamIndex, -1);
  // An order for a team outside the side's slots is not shown.
  ClearOrderQueues();
  PlayerOrder move;
  move.kind = 0;
  move.teamIndex = 40;
  move.side = 1;
  Dispatch(WriteOrderMessage(move, 13, false));
  // The queues were emptied just before, so a null here can only mean that this order was not
  // added.
  EXPECT_EQ(FirstActiveOrder(), nullptr);
}

TEST_F(ClientHandlersTest, GroundMarksFillTheFirstFreeEntryAndKeepTheUsedCount) {
  TerrainChanges.assign(size_t(kTerrainChangeRoom), TerrainChange{});
  TerrainChange used;
  used.tile = 5;
  // Leaves entry 2 as a hole below the count of 4 and entry 4 as the first free one at the count,
  // the two situations the next messages run into.
  for (const int i : {0, 1, 3}) TerrainChanges[size_t(i)] = used;
  TerrainChangeCount = 4;
  TerrainChange mark;
  mark.tile = 31;
  mark.subCell = 2;
  mark.dueTime = 900;
  Dispatch(TerrainDamageMessage(mark));
  EXPECT_EQ(TerrainChanges[2].tile, 31);
  EXPECT_EQ(TerrainChanges[2].dueTime, 900);
  EXPECT_EQ(TerrainChangeCount, 4) << "an entry below the count: recomputed";
  Dispatch(TerrainDamageMessage(mark));
  EXPECT_EQ(TerrainChanges[4].tile, 31);
  EXPECT_EQ(TerrainChangeCount, 5) << "at the count: one past it";
  // Tiles are numbered from 0, so columns times rows is the first number past the map.
  mark.tile = int16_t(Map.columns * Map.rows);
  Dispatch(TerrainDamageMessage(mark));
  // Entry 5 would be the next free one; its tile of -1 is the mark of an unused entry.
  EXPECT_EQ(TerrainChanges[5].tile, -1) << "a tile off the map";
  // The filler carries tile 5 and the new mark tile 7, so counting tile 7 shows whether an
  // existing entry was overwritten.
  for (auto& e : TerrainChanges) e = used;
  TerrainChangeCount = int16_t(kTerrainChangeRoom);
  mark.tile = 7;
  Dispatch(TerrainDamageMessage(mark));
  EXPECT_EQ(std::count_if(TerrainChanges.begin(), TerrainChanges.end(), [](const TerrainChange& e) { return e.tile == 7; }),
            0) << "a full table drops it";
}

TEST_F(ClientHandlersTest, ControlCodesActAsTheirTableSays) {
  GameSettingsRecord& own = *GetGameSettingsRecord();
  // 12 after the battle started does nothing.
  own.battleStarted = 1;
  NetSession().localReady = 0;
  Dispatch(ClientControlCodeMessage(12));
  EXPECT_TRUE(g_did.empty());
  EXPECT_FALSE(net_IsLocalReady());
  // 12 during deployment: ready, the host told, the clock started.
  own.battleStarted = 0;
  // Drops anything sent earlier, because the check below looks at the first reply.
  HostGot();
  Dispatch(ClientControlCodeMessage(12));
  EXPECT_TRUE(net_IsLocalReady());
  // The popup has to be closed first and the status text shown last. The clock's start is only
  // required to happen somewhere in the list.
  EXPECT_EQ(g_did.front(), "close popup");
  EXPECT_NE(std::find(g_did.begin(), g_did.end(), "start clock"), g_did.end());
  EXPECT_EQ(g_did.back(), "status Your opponent has decided to flee...");
  EXPECT_EQ(HostGot().front(), "code 2");
  // 5 and 4 set and clear the host side's mark, with a sound in mode 6 only.
  NetSessionInfo& info = NetScreen_GetSessionInfo();
  info.ready = {0, 0};
  g_mode = 6;
  g_did.clear();
  Dispatch(ClientControlCodeMessage(5));
  EXPECT_EQ(info.ready[0], 1);
  Dispatch(ClientControlCodeMessage(5));
  // Code 5 was sent twice. A single sound shows that the second one found the mark already set and
  // stayed silent.
  EXPECT_EQ(g_did, std::vector<std::string>{"sound 79"}) << "already set";
  Dispatch(ClientControlCodeMessage(4));
  EXPECT_EQ(info.ready[0], 0);
  // 6 announces the state file; 15 asks for the battle's end.
  net_SetStateFileAnnounced(false);
  Dispatch(ClientControlCodeMessage(6));
  EXPECT_TRUE(net_StateFileAnnounced());
  // 14 closes the client as on losing its host.
  EXPECT_TRUE(net_ClientLinkUp());
  // Kept for the end, since this code takes the link down. The check before it makes sure the link
  // was up, so the change is this message's doing.
  Dispatch(ClientControlCodeMessage(14));
  EXPECT_FALSE(net_ClientLinkUp());
}

TEST_F(ClientHandlersTest, LeavingFollowsTheHostsModeUnlessItCameFromGameSetUp) {
  struct Case {
    int current, previous, reported;
    bool leaves;
  };
  // The first row leaves, and the others vary it. A previous peer mode of 8, a current mode of 10
  // or a reported mode of 7 each keep the client where it is; current modes 14 and 22 with a
  // reported 6 leave as well.
  for (const Case c : {Case{12, 6, 5, true}, Case{12, 8, 5, false}, Case{14, 6, 6, true}, Case{10, 6, 5, false},
                       Case{22, 6, 6, true}, Case{12, 6, 7, false}}) {
    g_mode = c.current;
    // Has to be set before the message goes in: the handler decides by the previous mode and then
    // replaces it with the reported one.
    net_SetPeerMode(c.previous);
    g_did.clear();
    Dispatch(ClientFrontEndModeMessage(c.reported));
    // The reported mode is stored in each row, including those where the client stays.
    EXPECT_EQ(net_GetPeerMode(), c.reported);
    const bool left = std::find(g_did.begin(), g_did.end(), "go to " + std::to_string(c.reported)) != g_did.end();
    EXPECT_EQ(left, c.leaves) << c.current << " " << c.previous << " " << c.reported;
  }
}

TEST_F(ClientHandlersTest, AFlightConfirmedDuringDeploymentReadiesAndQueuesTheFlight) {
  GetGameSettingsRecord()->battleStarted = 0;
  HostGot();
  // The answer must be waiting before the message is dispatched, because the question is asked
  // while the handler runs.
  plat::headless::QueueAnswer(plat::MessageResult::Yes);
  Dispatch(FleeCountMessage(5));
  EXPECT_TRUE(net_IsLocalReady());
  const auto got = HostGot();
  EXPECT_NE(std::find(got.begin(), got.end(), "code 12"), got.end());
  EXPECT_EQ(g_did.back(), "status Fleeing... Please Wait...");
  // The flight is looked for among the pending orders, not the active ones that the host's order
  // messages fill.
  const PlayerOrder* flight = FirstPendingOrder();
  ASSERT_NE(flight, nullptr);
  EXPECT_EQ(flight->kind, kOrderFlee);
}

TEST_F(ClientHandlersTest, EntryLocationsAndTurnBlocksAreStoredForTheWaitingTurnManager) {
  NetSession().entryLocationsArrived = 0;
  // 10 is one past the last location, and 254 is neither a location nor the special 255. One bad
  // value of the two is enough to refuse the message.
  for (const auto& m : {EntryLocationsMessage(10, 1), EntryLocationsMessage(1, 254)}) Dispatch(m);
  EXPECT_FALSE(net_EntryLocationsArrived());
  // Both values are at the edge of what is accepted: the last location and the special 255.
  Dispatch(EntryLocationsMessage(9, 255));
  EXPECT_TRUE(net_EntryLocationsArrived());
  EXPECT_EQ(net_GetEntryLocation(0), 9);
  std::array<uint8_t, kTurnBlockBytes> block{};
  // Marks the last of the 860 bytes, so a block stored short would be noticed.
  block[859] = 42;
  Dispatch(TurnBlockMessage(53, block.data()));
  ASSERT_NE(net_ReceivedTurnBlock(), nullptr);
  // The message was a temporary and is gone by now, so the pointer has to lead to a copy the
  // handler kept.
  EXPECT_EQ(net_ReceivedTurnBlock()[859], 42);
}

// The results a host has after a battle, made different from the client's.
void FillHostResults(Operation& op, ForceBlock& group) {
  // The values differ by side and position, so swapped sides or shifted fields are caught: battle
  // counter 4 of side 1 is 104, while operation counter 4 is -4 on both sides.
  for (size_t s = 0; s < 2; ++s) {
    for (size_t i = 0; i < 13; ++i) {
      op.battleScores[s].counters[i] = int16_t(100 * s + i);
      op.operationScores[s].counters[i] = int16_t(-int(i));
    }
    op.battleScores[s].locationScore = int32_t(50 + s);
    op.battleScores[s].resultLevel = int32_t(s) - 2;
    op.operationScores[s].locationScore = 200;
    op.operationScores[s].resultLevel = 3;
  }
  // Runs through 0, 1 and 2, the whole range a cell may have; the handler refuses a record with a
  // higher one.
  for (size_t i = 0; i < op.battle.controlGrid.size(); ++i) op.battle.controlGrid[i] = uint8_t(i % 3);
  op.battleState = 4;
  op.agreeToEnd = {1, 0};
  op.sideFlags = {0, 1};
  op.result = -3;
  for (size_t s = 0; s < 2; ++s)
    for (size_t i = 0; i < 150; i += 7) {
      // This writes the global soldier table, not the operation passed in. A caller that also
      // needs the client's table has to save it first and put it back.
      SideSoldierTable[s][i].data.leadership = int32_t(i + s);
      SideSoldierTable[s][i].lost = uint8_t(i & 1);
    }
  for (auto& e : group.soldiers) e.data.experience = e.data.experience + 11;
  if (group.teamCount > 0) group.teams[0].trailer[0] = 1;
  // Eight bytes take in the closing zero, so nothing of a longer old name stays behind the new
  // one.
  std::memcpy(group.teams[0].record.name.data(), "Renamed", 8);
}

// Plays a complete results transfer from a host whose state was made different, then checks both
// directions: carried fields must equal the host's, and fields the layouts leave out must still be
// the client's.
TEST_F(ClientHandlersTest, TheResultsSequenceLeavesTheHostsValuesAndNothingMore) {
  Operation* op = CurrentOperation();
  ASSERT_NE(op, nullptr);
  op->battle.map = 2;
  op->definition.mapState[2] = 0;  // the map belongs to the operation
  const int side = 1;
  const int groupIndex = op->battleGroups.current[size_t(side)];
  ASSERT_GE(groupIndex, 0);
  ForceBlock& group = op->battleGroups.groups[size_t(groupIndex)].force;
  // The client's own spare bytes the layouts leave out must stay.
  group.soldiers[0].data.spare112[5] = 0x5A;
  group.teams[0].record.spare69[3] = 0x6B;
  // A copy from before the transfer, used to show that a score field the messages do not carry is
  // left alone.
  const Operation clientBefore = *op;
  // Copied after the client's spare bytes were set and before the results are filled in. From here
  // the two operations differ only by what the host's results change.
  Operation host = *op;
  ForceBlock& hostGroup = host.battleGroups.groups[size_t(groupIndex)].force;
  // There is one global soldier table for both machines. The client's is put aside, the host's
  // results are written into the global and copied out as hostTable, and the client's is then
  // restored so that the messages have something to change.
  const auto clientTable = SideSoldierTable;
  FillHostResults(host, hostGroup);
  hostGroup.soldiers[0].data.spare112[5] = 0;  // not carried
  const auto hostTable = SideSoldierTable;
  SideSoldierTable = clientTable;
  host.owners[size_t(host.battle.map)][4] = 2;

  // What the host sends, in order.
  std::vector<std::vector<uint8_t>> sequence = {EmptyClientBoundMessage(42), CampaignStateMessage(host)};
  for (int l = 0; l < kVictoryLocations; ++l)
    sequence.push_back(LocationOwnerMessage(l, host.owners[size_t(host.battle.map)][size_t(l)]));
  // Both sides' 150 entries are sent, 300 messages, including those the host did not change.
  for (int s = 0; s < 2; ++s)
    for (int i = 0; i < 150; ++i) sequence.push_back(ScenarioSoldierMessage(s, i, hostTable[size_t(s)][size_t(i)]));
  for (int i = 0; i < kForceSoldierEntries; ++i) sequence.push_back(BattleGroupSoldierMessage(hostGroup, i));
  for (int i = 0; i < kForceVehicleEntries; ++i) sequence.push_back(BattleGroupVehicleMessage(hostGroup, i));
  for (int i = 0; i < kForceTeamEntries; ++i) sequence.push_back(BattleGroupTeamMessage(hostGroup, i));
  sequence.push_back(EmptyClientBoundMessage(34));
  NetSession().resultsReceived = 0;
  // The closing message of type 34 comes last, and the flag cleared just above must be set once
  // the whole sequence has been handled.
  for (const auto& m : sequence) Dispatch(m);

  EXPECT_EQ(NetSession().resultsReceived, 1);
  for (size_t s = 0; s < 2; ++s) {
    EXPECT_EQ(op->battleScores[s].counters, host.battleScores[s].counters);
    EXPECT_EQ(op->operationScores[s].counters, host.operationScores[s].counters);
    EXPECT_EQ(op->battleScores[s].resultLevel, host.battleScores[s].resultLevel);
    EXPECT_EQ(op->operationScores[s].locationScore, host.operationScores[s].locationScore);
    EXPECT_EQ(op->battleScores[s].pointsAtStart, clientBefore.battleScores[s].pointsAtStart) << "not carried";
  }
  EXPECT_EQ(op->battle.controlGrid, host.battle.controlGrid);
  // The control grid is kept twice: in the running battle and in the operation's store for that
  // map. One message has to update both.
  EXPECT_EQ(op->grids[size_t(op->battle.map)], host.battle.controlGrid);
  EXPECT_EQ(op->battleState, 4);
  EXPECT_EQ(op->agreeToEnd, host.agreeToEnd);
  EXPECT_EQ(op->sideFlags, host.sideFlags);
  EXPECT_EQ(op->result, -3);
  EXPECT_EQ(op->owners[size_t(op->battle.map)][4], 2);
  for (size_t s = 0; s < 2; ++s)
    for (size_t i = 0; i < 150; ++i) {
      // Compared in encoded form, so the check covers the bytes the layout carries and leaves out
      // spare members that rightly differ.
      plat::ByteWriter a, b;
      WriteSoldierData(a, SideSoldierTable[s][i].data);
      WriteSoldierData(b, hostTable[s][i].data);
      EXPECT_EQ(a.bytes(), b.bytes()) << s << " " << i;
      EXPECT_EQ(SideSoldierTable[s][i].lost, hostTable[s][i].lost);
    }
  for (int i = 0; i < kForceSoldierEntries; ++i)
    EXPECT_EQ(BattleGroupSoldierMessage(group, i), BattleGroupSoldierMessage(hostGroup, i)) << i;
  for (int i = 0; i < kForceTeamEntries; ++i) {
    const auto a = BattleGroupTeamMessage(group, i), b = BattleGroupTeamMessage(hostGroup, i);
    // Compared byte by byte so that a failure names the offset within the team message.
    for (size_t k = 0; k < a.size(); ++k) EXPECT_EQ(a[k], b[k]) << "team " << i << " byte " << k;
  }
  for (int i = 0; i < kForceVehicleEntries; ++i)
    EXPECT_EQ(BattleGroupVehicleMessage(group, i), BattleGroupVehicleMessage(hostGroup, i)) << i;
  EXPECT_EQ(group.soldiers[0].data.spare112[5], 0x5A) << "bytes the layout leaves out keep the client's";
  EXPECT_EQ(group.teams[0].record.spare69[3], 0x6B);
  EXPECT_EQ(std::string(group.teams[0].record.name.data()), "Renamed");

  // A carried slot that would break the group's block is dropped.
  auto bad = BattleGroupTeamMessage(hostGroup, 0);
  bad[36] = bad[37] = 0;  // a team in use
  bad[38] = 0x7F;          // whose member 0 lies far outside the soldier entries
  bad[39] = 0x00;
  Dispatch(bad);
  // Team 0 must still be what the sequence above delivered, so the broken slot was refused as a
  // whole and not stored up to the bad member.
  EXPECT_EQ(BattleGroupTeamMessage(group, 0), BattleGroupTeamMessage(hostGroup, 0));
  EXPECT_TRUE(ForceBlockValid(group, side));
  auto badCell = CampaignStateMessage(host);
  // The grid's cells begin at byte 192 of this message, so cell 17 becomes 3, one above the
  // highest legal value.
  badCell[192 + 17] = 3;
  badCell[817] = 9;
  Dispatch(badCell);
  EXPECT_EQ(op->battleState, 4) << "a cell outside 0..2 refuses the record";
}

TEST_F(ClientHandlersTest, TextsFromTheHostStopAtTheirFieldAndTheMessage) {
  // A chat relay whose two texts fill their fields without a zero byte.
  auto chat = ChatRelayMessage("", "", 3);
  // Fills everything after the type and the colour, both text fields included, so no zero byte is
  // left to end either text.
  std::memset(chat.data() + 6, 'S', chat.size() - 6);
  g_did.clear();
  Dispatch(chat);
  // Stops the test here if the list is empty, since the next line reads its first entry.
  ASSERT_EQ(g_did.size(), 1u);
  // The sender's field is 80 bytes, of which 79 can be text once a closing zero is placed.
  EXPECT_NE(g_did[0].find(std::string(79, 'S')), std::string::npos);
  // A log message whose text lengths run past the message is dropped whole.
  auto log = TeamLogMessageBytes(1, 0, 0, 0, "Abe", "Halt");
  // Byte 16 holds the first text's length and byte 17 the second's. The message is 29 bytes long,
  // so a length of 200 points well past its end.
  log[17] = 200;
  g_did.clear();
  Dispatch(log);
  EXPECT_TRUE(g_did.empty());
  // A version text without a zero byte is kept to its field.
  auto version = VersionCheckMessage(36, "", {});
  std::memset(version.data() + 4, 'v', kVersionFieldSize);
  Dispatch(version);
  // All 32 bytes of the field were filled, and 31 characters remain beside the zero the record
  // must end with.
  EXPECT_EQ(std::strlen(NetSession().peerVersion.data()), kVersionFieldSize - 1);
}

// Every client-bound type of this layer, played in hostile forms: cut short,
// lengthened, each field at an extreme, wrong sides and indices.
TEST_F(ClientHandlersTest, MutatedMessagesOfEveryTypeStoreNoIndexOutOfRange) {
  std::array<uint8_t, kTurnBlockBytes> block{};
  const Operation* op = CurrentOperation();
  const ForceBlock& group = op->battleGroups.groups[size_t(op->battleGroups.current[1])].force;
  std::vector<std::vector<uint8_t>> seeds = {
      TeamLogMessageBytes(1, 0, 1, 2, "Abe", "Halt"), ClockSyncMessage(5, 1, 2),
      SoldierHitMessage(1, 0, 1, 1, 0, 1, 0), TerrainDamageMessage(TerrainChange{}), AreaEffectMessage(3, 1, 2, 3, 0),
      VehicleHitMessage(0, 1, 0, 1, 1), OrderProgressMessage(1, 0, 1), EndStateMessage(2, 0, 0),
      LocationOwnerMessage(1, 1), SetUpFrom(0, "Fine.gam"), TeamMovedMessage(1, 0), ChatRelayMessage("a", "b", 1),
      ClientSharedFlagsMessage(0), SoundAtMessage(1, 1, 5, 5), FlameStreamMessage(5, 5, 1.0f, 3),
      CeaseFireMessage(1, 1), OrderResultMessage(1, 0, 1, 1, 1, 0), CampaignStateMessage(*op),
      ScenarioSoldierMessage(0, 3, SideSoldierTable[0][3]), TeamAbandonedMessage(1, 0, 1),
      ClientFrontEndModeMessage(10), BattleEndTimeMessage(9), ClientControlCodeMessage(99), BattleSpeedMessage(1),
      BattleGroupSoldierMessage(group, 0), BattleGroupVehicleMessage(group, 0), BattleGroupTeamMessage(group, 0),
      SupportReadyMessage(1, 1), AirStrikeMessage(5, 5, 1), EntryLocationsMessage(1, 2),
      VersionCheckMessage(36, "x", {}), TurnBlockMessage(53, block.data()), PlayerNameMessage(54, "p"),
      Order(13, 2)};
  // The fixed seed makes a failing round come back when the test is run again.
  std::mt19937 random(11);
  for (int round = 0; round < 300; ++round) {
    // Copied by value, so each change starts from an intact message. The client's state is not
    // reset between messages, so later rounds meet whatever earlier ones left.
    for (auto m : seeds) {
      // Messages of 8 bytes or fewer get only the single-byte change. The changes start at byte 4
      // or later, which keeps the type intact and the message with its own handler. The remainders
      // divide by the size less 4, so a seed must be longer than its type field.
      switch (m.size() > 8 ? random() % 4 : 3) {
        case 0:
          // Overwrites up to four neighbouring bytes with FF or 80, which turns signed fields into
          // -1 or large negative numbers.
          for (size_t at = 4 + random() % (m.size() - 4), k = 0; k < 4 && at < m.size(); ++k, ++at)
            m[at] = (random() & 1) ? 0xFF : 0x80;
          break;
        // Cuts to between 4 bytes and one less than the full size; a 16-byte message ends up with
        // 4 to 15.
        case 1: m.resize(4 + random() % (m.size() - 4)); break;
        case 2: m.resize(m.size() + random() % 40, uint8_t(random())); break;
        default: m[4 + random() % (m.size() - 4)] = uint8_t(random()); break;
      }
      Dispatch(m);
    }
    // These are the bounds that other code relies on when it uses the stored counts and indices.
    // They are checked after each round, so a failure is narrowed to one pass over the seeds.
    ASSERT_LE(TerrainChangeCount, kTerrainChangeRoom);
    ASSERT_TRUE(EntryLocationValid(net_GetEntryLocation(0)) && EntryLocationValid(net_GetEntryLocation(1)));
    for (const auto& s : Sides) ASSERT_LE(s.teamCount, int(s.teams.size()));
    const Operation* now = CurrentOperation();
    // A set-up or state message may leave no current operation; there is then nothing further to
    // check in this round.
    if (now == nullptr) continue;
    for (const int g : now->battleGroups.current)
      if (g >= 0 && g < now->battleGroups.count()) {
        // The index was tested first because a side without a group at the moment has one outside
        // the list.
        ASSERT_TRUE(ForceBlockLinksValid(now->battleGroups.groups[size_t(g)].force));
      }
    for (uint8_t cell : now->battle.controlGrid) ASSERT_LE(cell, 2);
  }
  ClearOrderQueues();
}

// ---- the host's wrappers ----

class HostWrappersTest : public HostTransportTest {
 protected:
  // Gives the host a small battle to report on and replaces only the question whether a battle is
  // active, so a test can switch that condition on and off.
  void SetUp() override {
    HostTransportTest::SetUp();
    harness::MakeSmallBattle();
    NetNeighbours n = DefaultNetNeighbours();
    n.isBattleActive = [] { return g_active; };
    SetNetNeighbours(n);
  }
  void TearDown() override {
    Sides = {};
    SetNetNeighbours(DefaultNetNeighbours());
    HostTransportTest::TearDown();
  }
  // Static for the sake of the captureless lambda. SetUp does not reset it, so each test sets it
  // before sending.
  static inline bool g_active = false;
};

// Runs each wrapper under the four combinations of a registered or unregistered peer and a running
// or idle battle, and expects exactly one message or none.
TEST_F(HostWrappersTest, EachWrapperSendsOnlyWhenItsConditionHolds) {
  const Team* team = &Sides[1].teams[0];
  const Soldier* soldier = &Sides[1].soldiers[0];
  struct Case {
    const char* name;
    int type;
    bool needsRegistered, needsActive;
    std::function<void()> send;
  };
  // The first nine rows need both a registered peer and a running battle; the rest go out under
  // any combination. No row needs just one of the two, though the table allows for it.
  const Case cases[] = {
      {"log", 1, true, true, [&] { net_BroadcastTeamLogMessage(team, "a", "b", 0, 1); }},
      {"hit", 7, true, true, [&] { net_BroadcastSoldierHit(soldier, 1, 2, 3); }},
      {"progress", 14, true, true, [] { net_BroadcastOrderProgress(1, 0, 1); }},
      {"end state", 15, true, true, [] { net_BroadcastEndState(1, 2); }},
      {"owner", 16, true, true, [] { net_BroadcastLocationOwner(1, 1); }},
      {"moved", 18, true, true, [&] { net_BroadcastTeamMoved(team); }},
      {"flags", 22, true, true, [] { net_BroadcastSharedFlags(4); }},
      {"result", 30, true, true, [] { net_BroadcastOrderResult(1, 0, 1, 1, 0, 0); }},
      {"campaign", 31, true, true, [] { net_BroadcastCampaignState(); }},
      {"settings", 17, false, false, [] { net_BroadcastSessionSettings(); }},
      {"sound", 25, false, false, [] { net_BroadcastSoundAt(1, 1, 5, 5); }},
      {"flame", 26, false, false, [] { net_BroadcastFlameStream(1, 1, 0.5f, 3); }},
      {"abandoned", 35, false, false, [&] { net_BroadcastTeamAbandoned(team); }},
      {"speed", 46, false, false, [] { net_BroadcastBattleSpeed(1); }},
      {"support", 50, false, false, [] { net_BroadcastSupportReady(1, 1, 0); }},
      {"entry", 52, false, false, [] { net_BroadcastEntryLocations(1, 2); }},
      {"results done", 34, false, false, [] { net_BroadcastResultsComplete(); }},
  };
  for (const Case& c : cases)
    for (const bool registered : {false, true})
      for (const bool active : {false, true}) {
        // Empties the peer's queue so that the count below is this send's alone.
        PeerReceived();
        net_PeerSlot(0).flags = registered ? kPeerRegistered : 0;
        g_active = active;
        c.send();
        const auto got = PeerReceived();
        // A condition counts only where the row asks for it. With a registered peer and no battle,
        // "flags" expects nothing, while "speed" expects its message.
        const bool expected = (registered || !c.needsRegistered) && (active || !c.needsActive);
        ASSERT_EQ(got.size(), expected ? 1u : 0u) << c.name << " registered " << registered << " active " << active;
        if (expected) {
          EXPECT_EQ(net_MessageType(got[0]), c.type) << c.name;
        }
      }
  // Chat goes only when asked to.
  net_BroadcastChatRelay("a", "b", 1, 0);
  // The last argument decides: 0 sends nothing, -1 sends.
  EXPECT_TRUE(PeerReceived().empty());
  net_BroadcastChatRelay("a", "b", 1, -1);
  EXPECT_EQ(PeerReceived().size(), 1u);
  // Without a connection nothing goes at all.
  net_ReleasePeerSlot(0);
  EXPECT_FALSE(net_BroadcastSessionSettings());
  // A null slot is refused with false, like the send without a connection above.
  EXPECT_FALSE(net_PeerSendControlCode(nullptr, 5));
}

TEST_F(HostWrappersTest, BundleTypesWaitInTheBundleWhileTheBattleRunsDeployed) {
  // Messages are held back only when several things are true together: the slot has a bundle, the
  // battle has started and the peer is ready. They are set up here one by one, and the peer's
  // readiness is then taken away to show the difference.
  net_PeerSlot(0).flags = kPeerRegistered;
  g_active = true;
  net_AllocPeerBundle(net_PeerSlot(0));
  GetGameSettingsRecord()->battleStarted = 1;
  NetSession().peerReady = 1;
  PeerReceived();
  net_BroadcastSoldierHit(&Sides[1].soldiers[0], 1, 2, 3);
  net_BroadcastSoundAt(1, 1, 5, 5);
  net_BroadcastOrderProgress(1, 0, 1);  // never bundled: overtakes
  auto got = PeerReceived();
  // Of the three messages just one has arrived: the progress report sent last, ahead of the two
  // still waiting.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(net_MessageType(got[0]), 14);
  // The hit message is 20 bytes and the sound message 12, so the bundle holds 32.
  EXPECT_EQ(net_PeerSlot(0).bundleFill, 20 + 12);
  // Before the peer has deployed everything goes at once.
  NetSession().peerReady = 0;
  net_BroadcastSoundAt(1, 1, 5, 5);
  EXPECT_EQ(PeerReceived().size(), 1u);
  // Still 32: the sound went out directly and was not put in the bundle as well.
  EXPECT_EQ(net_PeerSlot(0).bundleFill, 32);
  // The unit records too, such as the whole-state dump of the battle's
  // set-up: they must not stay behind its closing message, which always
  // goes at once.
  NetSession().unitCountsSent = 1;
  ASSERT_TRUE(net_PeerSendSoldierRecord(net_PeerSlot(0), Sides[1].soldiers[0], kNoAnimationSlot));
  got = PeerReceived();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(net_MessageType(got[0]), kSoldierRecordType);
  EXPECT_EQ(net_PeerSlot(0).bundleFill, 32);
  NetSession().peerReady = 1;
  ASSERT_TRUE(net_PeerSendSoldierRecord(net_PeerSlot(0), Sides[1].soldiers[0], kNoAnimationSlot));
  EXPECT_TRUE(PeerReceived().empty());
  // Tested only for growth, so the check does not depend on the length of a soldier record.
  EXPECT_GT(net_PeerSlot(0).bundleFill, 32);
  // The session record outlives the test, so the flags raised here are lowered again for those
  // that follow.
  NetSession().unitCountsSent = 0;
  NetSession().peerReady = 0;
}

}  // namespace
}  // namespace client_bound_checks
}  // namespace hf4
