// Server administration: the ban file, verdicts, kicks, bans, punts, the
// punt log, the integrity checks and the delay command, on the scoring's
// scripted world with a session library that knows each player's address.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/process.h"
#include "shooter/net/admin.h"
#include "shooter/net/framing.h"
#include "shooter/net/rules.h"
#include "shooter/net/tests/score_world.h"
#include "shooter/net/transport.h"
#include "shooter/render/terrain.h"
#include "shooter/world/weapons.h"

namespace admin_checks {
namespace {

using namespace ks2;
using namespace score_world;

// A session library that answers only what the server asks of it here:
// each player's address, in host byte order as the real one gives it.
class AddressBook final : public SessionLibrary {
 public:
  // Keyed by network id. Remote() fills it, and a test erases an entry to give a player without an
  // address.
  std::map<uint32_t, uint32_t> addresses;
  int Init() override { return 0; }
  int Close() override { return 0; }
  int InitTcpIp(std::string_view) override { return 0; }
  int CloseTcpIp() override { return 0; }
  int EnumSessions(const SessionDescriptor&, std::function<void(const SessionDescriptor&)>) override { return 0; }
  int StopEnumSessions() override { return 0; }
  int JoinSession(const SessionDescriptor&) override { return 0; }
  int HostSession(const SessionDescriptor&) override { return 0; }
  int CloseSession() override { return 0; }
  int CancelJoin() override { return 0; }
  int CreatePlayer(uint32_t&, const PlayerDescriptor&, bool) override { return 0; }
  int DestroyPlayer(uint32_t) override { return 0; }
  // Non-zero means that no packet was fetched, so a poll of the transport finds nothing waiting in
  // these tests.
  int GetMessage(std::span<uint8_t>, size_t&, uint32_t&) override { return 1; }
  int SendToServer(std::span<const uint8_t>) override { return 0; }
  int SendToClient(std::span<const uint8_t>, uint32_t) override { return 0; }
  int GetPlayerName(uint32_t, PlayerDescriptor&) override { return 1; }
  int GetServerId(uint32_t&) override { return 1; }
  int SetPorts(int, int) override { return 0; }
  int SetDynamicPortUsage(int) override { return 0; }
  int GetRecvPort(int&) override { return 0; }
  int EnableServerCompression(int) override { return 0; }
  // An id that is not in the map gives kLanwickNoAddress and leaves the output argument untouched,
  // so a caller must look at the result before it uses the address.
  int GetPlayerIPAddress(uint32_t id, uint32_t& address) override {
    const auto it = addresses.find(id);
    if (it == addresses.end()) return kLanwickNoAddress;
    address = it->second;
    return kLanwickOk;
  }
  int SendPacket(uint32_t, int, std::span<const uint8_t>) override { return 0; }
};

// 10.1.2.3 as the transport reports it and as the ban list keeps it.
constexpr uint32_t kHostOrder = 0x0A010203u, kListOrder = 0x0302010Au;

// Reads in binary mode so that line feeds reach the comparisons unchanged. A file that cannot be
// opened gives an empty string too, so an empty result alone does not prove that the file exists.
std::string ReadText(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the administration code on the scoring fixture with the address book as session library.
// The ban list, the punt list and the network settings are globals, so SetUp and TearDown must
// leave them as the next test expects.
class AdminTest : public ScoreWorldTest {
 protected:
  void SetUp() override {
    ScoreWorldTest::SetUp();
    // The book has to be installed before the transport is selected and started, as the address
    // lookups are to end in it.
    transport_UseLibraries(&book_, nullptr);
    transport_Select(1);
    ASSERT_EQ(transport_Init(), 0);
    // Connection kind 1 is one of those for which bans are looked up by address; the verdict table
    // below also tries 4 and 0.
    com_ConnectionType = 1;
    // The two hooks capture nothing and reach their lists through static functions. Those lists
    // outlive a test, which is why they are cleared below.
    server_Services.systemLine = [](const char* text, int32_t) { Lines().push_back(text); };
    server_Services.event = [](const char* text) { Events().push_back(text); };
    Lines().clear();
    Events().clear();
    // The 1048 ms in the delay test rests on this 13. With an interval of 1 the same command would
    // come to 5 x 1 x 1000 / 62 = 80 ms.
    packetInterval = 13;
    networkDelay = 0;
  }
  void TearDown() override {
    // Closes the transport while the book still exists, then withdraws the pointer to it, since
    // book_ dies with the fixture.
    transport_Close();
    transport_UseLibraries(nullptr, nullptr);
    transport_Select(0);
    com_ConnectionType = -1;
    // Bans and punts left here would reach the next test, where an old ban could change a verdict
    // and an old punt could make a new one look repeated.
    server_Bans = BanList{};
    server_ClearPunts();
    packetInterval = 1;
    networkDelay = 0;
    ScoreWorldTest::TearDown();
  }
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  static std::vector<std::string>& Events() {
    static std::vector<std::string> events;
    return events;
  }
  // A remote player in the game with a network id and an address.
  DCB* Remote(int slot, const char* name, uint32_t hostOrderAddress) {
    // The network id is 100 plus the slot, so slot 4 has id 104. Calling this again for the same
    // slot replaces the address, which the rows of the verdict test rely on.
    DCB* d = Player(slot, 1, name);
    server_Slots[slot].networkId = 100u + uint32_t(slot);
    book_.addresses[100u + uint32_t(slot)] = hostOrderAddress;
    return d;
  }
  AddressBook book_;
};

// --- The ban file.

TEST_F(AdminTest, TheBanFileKeepsTheListsByteOrderAndWritesItsOwnLinesBack) {
  WriteLoose(kBanFileName,
             "10.1.2.3 \"Alice\"\n"
             "  255.0.0.7x   \"SixteenLetters16\"\n"
             "/ a comment\n"
             "1.2 \"Bo Bo\"\n"
             "4000000000.1.1.1\n");
  // Set beforehand so that the 0 expected after the load proves that loading clears it.
  server_Bans.changed = 1;
  server_LoadBanList();
  // Five lines give four entries, because the line that starts with a slash is skipped.
  ASSERT_EQ(server_Bans.count, 4);
  EXPECT_EQ(server_Bans.changed, 0);
  // The first number lands in the lowest byte: 10 + 1 x 256 + 2 x 65536 + 3 x 16777216 =
  // 0x0302010A.
  EXPECT_EQ(server_Bans.address[0], kListOrder);
  EXPECT_STREQ(server_Bans.name[0], "Alice");
  // Leading blanks are skipped and the x after the last number does not spoil it: 255 in the
  // lowest byte and 7 in the highest.
  EXPECT_EQ(server_Bans.address[1], 0x070000FFu);
  EXPECT_STREQ(server_Bans.name[1], "?");  // 16 characters: too long to keep
  // Numbers that are absent count as zero, so 1.2 gives 1 + 2 x 256 = 0x0201.
  EXPECT_EQ(server_Bans.address[2], 0x0201u);
  EXPECT_STREQ(server_Bans.name[2], "Bo Bo");
  // A number above 255 is not cut to a byte but added whole: 4000000000 + 16843008 = 4016843008.
  EXPECT_EQ(server_Bans.address[3], 4000000000u + 0x010101u * 256u);  // unsigned, wrapping
  // A line without a quoted name gets the placeholder, just like a name that is too long.
  EXPECT_STREQ(server_Bans.name[3], "?");

  // Nothing changed since the load: nothing is written.
  ASSERT_TRUE(plat::WriteFileAtomic(kBanFileName, {}));
  server_WriteBanList();
  EXPECT_EQ(ReadText(kBanFileName), "");
  server_Bans.changed = 1;
  server_WriteBanList();
  const std::string text = ReadText(kBanFileName);
  // The address ends in column 20, then come three blanks, the name in quotes (7) and the line
  // feed: 20 + 3 + 7 + 1 = 31 characters.
  EXPECT_EQ(text.substr(0, 31), "            10.1.2.3   \"Alice\"\n");
  const BanList before = server_Bans;
  server_LoadBanList();
  // Compares the whole arrays and not just the first count entries, so the unused tail has to
  // match after the reload as well.
  EXPECT_EQ(std::memcmp(&before.address, &server_Bans.address, sizeof before.address), 0);
  EXPECT_EQ(std::memcmp(&before.name, &server_Bans.name, sizeof before.name), 0);
  EXPECT_EQ(server_Bans.count, before.count);
}

// A quote or a line break in a player's name cannot end its entry early
// and write another one.
TEST_F(AdminTest, ANameCannotWriteAnEntryOfItsOwn) {
  // The name holds a quote, a line feed and something that looks like an address. Both separators
  // come back as question marks, so the reload finds one entry instead of two.
  server_AddBan(kListOrder, "a\"\n9.9.9.9 \"x");
  ASSERT_TRUE(server_WriteBanFile(kBanFileName));
  server_LoadBanList();
  ASSERT_EQ(server_Bans.count, 1);
  EXPECT_EQ(server_Bans.address[0], kListOrder);
  EXPECT_STREQ(server_Bans.name[0], "a??9.9.9.9 ?x");
}

TEST_F(AdminTest, AFullListDropsItsOldestPairAndALongFileKeepsItsNewest512) {
  std::string text;
  // Entry i gets the address 1.2.(i / 256).(i % 256) and the name p followed by i, so a name tells
  // which line of the file survived.
  for (int i = 0; i < 600; ++i) text += "1.2." + std::to_string(i / 256) + "." + std::to_string(i % 256) +
                                        " \"p" + std::to_string(i) + "\"\n";
  WriteLoose(kBanFileName, text);
  server_LoadBanList();
  ASSERT_EQ(server_Bans.count, kBanListMax);
  EXPECT_STREQ(server_Bans.name[0], "p88");
  EXPECT_EQ(server_Bans.address[0], 0x58000201u);
  EXPECT_STREQ(server_Bans.name[511], "p599");

  Remote(3, "Cy", kHostOrder);
  game_Setup.networkGame = 1;
  server_BanPlayer(3);
  // The list is full, so the new ban pushes out p88: p89 moves to the front, p599 to index 510,
  // and Cy takes the last place.
  ASSERT_EQ(server_Bans.count, kBanListMax);
  EXPECT_STREQ(server_Bans.name[0], "p89");
  EXPECT_EQ(server_Bans.address[0], 0x59000201u);
  EXPECT_STREQ(server_Bans.name[510], "p599");
  EXPECT_STREQ(server_Bans.name[511], "Cy");
  EXPECT_EQ(server_Bans.address[511], kListOrder);
  EXPECT_EQ(server_Bans.changed, 1);
  EXPECT_EQ(Sent(3, 68).size(), 1u);
  EXPECT_EQ(Lines(), std::vector<std::string>{"Banned: Cy"});
  // Hosting again reads the file afresh: the ban is there.
  server_Init();
  ASSERT_EQ(server_Bans.count, kBanListMax);
  EXPECT_STREQ(server_Bans.name[511], "Cy");
  EXPECT_EQ(server_Bans.address[511], kListOrder);
}

// --- Verdicts.

TEST_F(AdminTest, VerdictsByVersionKindTeamLockAndBans) {
  server_AddBan(0x04030201u, "?");
  server_AddBan(0, "Mallory");
  // The first five rows break one condition each and the sixth breaks none. Version 34 is the one
  // accepted: 33 gets 2 and 35 gets 5. The client kind is judged before the bans, so Mallory with
  // kind 1 gets 6 and not 8.
  const struct {
    int32_t version, kind, teamAccepted, locked;
    const char* name;
    uint32_t address;
    int connection;
    int32_t verdict;
  } rows[] = {
      {33, 0, 1, 0, "Al", kHostOrder, 1, 2},
      {35, 0, 1, 0, "Al", kHostOrder, 1, 5},
      {34, 2, 1, 0, "Al", kHostOrder, 1, 6},
      {34, 0, 0, 0, "Al", kHostOrder, 1, 7},
      {34, 0, 1, 1, "Al", kHostOrder, 1, 9},
      {34, 0, 1, 0, "Al", kHostOrder, 1, 1},
      {34, 0, 1, 0, "Al", 0x01020304u, 1, 8},  // banned by address
      {34, 0, 1, 0, "Al", 0x01020304u, 4, 8},  // on the lobby service too
      {34, 0, 1, 0, "Al", 0x01020304u, 0, 1},  // bans need an address: not over IPX
      {34, 0, 1, 0, "Mallory", kHostOrder, 1, 8},
      {34, 0, 1, 0, "mallory", kHostOrder, 1, 1},  // case counts
      {34, 0, 1, 0, "?", kHostOrder, 1, 1},        // the placeholder names nobody
      {34, 1, 1, 0, "Mallory", kHostOrder, 1, 6},
      {34, 1, 1, 0, "Al", kHostOrder, 1, 6},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.name) + " version " + std::to_string(row.version) + " kind " +
                 std::to_string(row.kind));
    Remote(2, row.name, row.address);
    // Set again for each row, because an accepted row has moved the slot on to idle.
    server_Slots[2].state = kSlotJoined;
    server_Slots[2].teamAccepted = row.teamAccepted;
    server_Options.locked = row.locked;
    com_ConnectionType = row.connection;
    // Without this the verdicts of earlier rows would still be queued, and the count of one below
    // would fail.
    DrainQueues();
    MsgJoinRequest m;
    m.version = row.version;
    m.clientKind = row.kind;
    EXPECT_EQ(server_JoinVerdict(2, m), row.verdict);
    const std::vector<MsgJoinVerdict> sent = SentAs<MsgJoinVerdict>(2, 35);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].verdict, row.verdict);
    // A refusal leaves the slot joined; verdict 1 alone moves it to idle.
    EXPECT_EQ(server_Slots[2].state, row.verdict == 1 ? kSlotIdle : kSlotJoined);
  }
  // An address the transport does not know is no ban on address 0.
  server_AddBan(0, "?");
  Remote(4, "Di", kHostOrder);
  // Id 104 is slot 4. Its lookup now fails, and an address taken as 0 in that case would match the
  // ban on address 0 just added.
  book_.addresses.erase(104);
  server_Slots[4].state = kSlotJoined;
  server_Slots[4].teamAccepted = 1;
  server_Options.locked = 0;
  com_ConnectionType = 1;
  MsgJoinRequest m;
  m.version = 34;
  EXPECT_EQ(server_JoinVerdict(4, m), 1);
}

// --- Punts.

TEST_F(AdminTest, ARepeatedPuntKicksWithoutCountingAndBeingDeadTooLongIsNeverListed) {
  Remote(1, "Al", kHostOrder);
  Remote(2, "Bo", 0x7F000001u);
  std::strcpy(game_Setup.missionFile, "dm01.msn");
  server_PuntPlayer(1, kPuntKilling, 0, 0);
  // Same player and same reason as the punt before: the kick, message 68, goes out again, but
  // neither the counter nor the list grows.
  server_PuntPlayer(1, kPuntKilling, 0, 0);
  EXPECT_EQ(server_Punts.killingCount, 1);
  EXPECT_EQ(Sent(1, 68).size(), 2u);
  EXPECT_EQ(server_Punts.list[0].address, kListOrder);
  EXPECT_STREQ(server_Punts.list[0].missionFile, "dm01.msn");
  EXPECT_EQ(server_Punts.list[1].reason, kPuntNone);

  // This reason has its own counter and becomes the last punt, but takes no place in the list, so
  // Al stays at index 0.
  server_PuntPlayer(2, kPuntDeadTooLong, 0, 0);
  EXPECT_EQ(server_Punts.deadCount, 1);
  EXPECT_EQ(server_Punts.last.reason, kPuntDeadTooLong);
  EXPECT_STREQ(server_Punts.list[0].name, "Al");
  EXPECT_EQ(server_Punts.list[1].reason, kPuntNone);
  EXPECT_EQ(Sent(2, 68).size(), 1u);

  // Another punt came between: the same punt of Al counts again.
  server_PuntPlayer(1, kPuntKilling, 0, 0);
  EXPECT_EQ(server_Punts.killingCount, 2);
  EXPECT_EQ(server_Punts.list[1].reason, kPuntKilling);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Removed: Al", "Removed: Al", "Removed: Bo", "Removed: Al"}));
}

TEST_F(AdminTest, ALowScoreIsPuntedByTheWatch) {
  game_Setup.gameType = 5;
  Remote(2, "Bo", kHostOrder);
  // Eight suicides are still tolerated in this game type and the ninth brings the punt, so the two
  // passes of the watch pin the limit from both sides.
  server_Slots[2].statistics[kStatSuicides] = 8;
  server_FlagWatch();
  EXPECT_EQ(server_Punts.killingCount, 0);
  server_Slots[2].statistics[kStatSuicides] = 9;
  server_FlagWatch();
  EXPECT_EQ(server_Punts.killingCount, 1);
  EXPECT_EQ(server_Punts.list[0].reason, kPuntKilling);
  EXPECT_EQ(Sent(2, 68).size(), 1u);
}

TEST_F(AdminTest, ThePuntLogHasThePlayersTheirReasonsAndTheCLibrarysDate) {
  Remote(1, "Al", kHostOrder);
  // The terrain is global state that later tests share, so both parts changed here are copied
  // first.
  const TerrainDef keepDef = terrain_Def;
  const TerrainCrcSet keepCrc = terrain_State.crc;
  std::strcpy(game_Setup.missionFile, "dm01.msn");
  std::strcpy(terrain_Def.elevMap, "elev.pcx");
  terrain_State.crc.height = 0xBEEF;
  uint32_t checks[8] = {};
  // Starts from the server's own eight values and changes the second word alone, the one that
  // holds the height map's check, so exactly one mismatch is reported.
  std::memcpy(checks, &terrain_State.crc, sizeof checks);
  checks[1] = 0xFACE;
  server_CheckTerrainValues(1, checks);
  // Counted nowhere in the expected log: a player punted for being dead too long is not listed, so
  // the file holds the other two punts.
  server_PuntPlayer(1, kPuntDeadTooLong, 0, 0);
  server_PuntPlayer(1, kPuntWeaponDelay, -3, 12);
  // Restored before the assertions that follow, since a failing ASSERT leaves the test at once and
  // would skip it.
  terrain_Def = keepDef;
  terrain_State.crc = keepCrc;
  ASSERT_EQ(server_Punts.mapCounts[1], 1);
  ASSERT_EQ(server_Punts.mapTotal, 1);
  server_ShowPuntCounts();
  // The counters are shown from 1, so the mismatch counted in mapCounts[1] appears as 2:1.
  EXPECT_EQ(Lines().back(), "1:0 2:1 3:0 4:0 5:0 6:0 7:0 8:0");

  ASSERT_TRUE(server_WritePuntFile(kPuntLogName));
  // The date as the system's own date program writes the same second.
  std::vector<std::string> dates;
  for (int i = 0; i < 2; ++i) {
    plat::ChildProcess date;
    const std::string out = "date" + std::to_string(i) + ".txt";
    const std::vector<std::string> args = {"-d", "@" + std::to_string(server_Punts.list[i].time),
                                           "+%a %b %e %H:%M:%S %Y"};
    ASSERT_TRUE(date.Start("date", args, out)) << date.errorText();
    ASSERT_EQ(date.Wait(), 0);
    dates.push_back(ReadText(out));
    // The text keeps its line feed, which is why the expected log below goes straight on with the
    // next line after each date.
    ASSERT_EQ(dates.back().size(), 25u);  // 24 characters and the line feed
  }
  // The newest punt comes first, as in the list. The values are printed as 32-bit hexadecimal: -3
  // becomes FFFFFFFD and 12 becomes C. A weapon punt has no file name.
  EXPECT_EQ(ReadText(kPuntLogName),
            "Player Al(10.1.2.3) was punted from mission dm01.msn for bad weapon fire delay on " + dates[0] +
                "Player CRC = FFFFFFFD, Server CRC = C, Filename = \n\n"
                "Player Al(10.1.2.3) was punted from mission dm01.msn for bad height map CRC on " + dates[1] +
                "Player CRC = FACE, Server CRC = BEEF, Filename = elev.pcx\n\n");
}

// --- The integrity checks.

TEST_F(AdminTest, TheChecksAskInTurnAndADifferentTablePuntsWithItsReason) {
  weapons_Init();
  // Looks for the first weapon that uses ammunition, because the second question needs an
  // ammunition type to ask about.
  int weapon = 1;
  while (weapon_Entry(weapon) && weapon_Entry(weapon)->ammoType == 0) ++weapon;
  const WeaponEntry& w = *weapon_Entry(weapon);
  DCB* d = Remote(1, "Al", kHostOrder);
  d->weapon = weapon;
  // Two calls give one question of each kind, 75 for the weapon in hand and 77 for its ammunition.
  // The order of the two is left open.
  server_SendIntegrityCheck();
  server_SendIntegrityCheck();
  const std::vector<MsgValue8> asked = SentAs<MsgValue8>(1, 75), ammo = SentAs<MsgValue8>(1, 77);
  ASSERT_EQ(asked.size() + ammo.size(), 2u);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].value, weapon);
  EXPECT_EQ(ammo[0].value, w.ammoType);

  // An answer built from the server's own entry must not punt; the rows below then alter copies of
  // it.
  MsgWeaponAnswer a;
  a.weapon = uint8_t(weapon);
  a.ammo = uint8_t(w.ammoType), a.fireDelay = int16_t(w.fireDelay), a.scope = uint8_t(w.scope);
  a.attributes = int16_t(w.attributes);
  server_CheckWeaponAnswer(1, a);
  MsgAmmoAnswer c;
  c.ammo = uint8_t(w.ammoType), c.clipSize = int16_t(weapon_ClipSize(w.ammoType));
  server_CheckAmmoAnswer(1, c);
  EXPECT_EQ(server_Punts.last.reason, kPuntNone);

  // One field differs per row, so the reason must name that field. Flipping a bit of the
  // attributes makes them differ whatever their value.
  const struct {
    int reason;
    void (*change)(MsgWeaponAnswer&);
  } rows[] = {
      {kPuntWeaponAmmo, [](MsgWeaponAnswer& m) { ++m.ammo; }},
      {kPuntWeaponDelay, [](MsgWeaponAnswer& m) { ++m.fireDelay; }},
      {kPuntWeaponScope, [](MsgWeaponAnswer& m) { ++m.scope; }},
      {kPuntWeaponAttributes, [](MsgWeaponAnswer& m) { m.attributes ^= 0x40; }},
  };
  for (const auto& row : rows) {
    MsgWeaponAnswer changed = a;
    row.change(changed);
    server_CheckWeaponAnswer(1, changed);
    EXPECT_EQ(server_Punts.last.reason, row.reason);
  }
  // The four reasons differ from one another, so none counts as a repeat, and they share one
  // counter.
  EXPECT_EQ(server_Punts.weaponCount, 4);
  ++c.clipSize;
  server_CheckAmmoAnswer(1, c);
  EXPECT_EQ(server_Punts.last.reason, kPuntClipSize);
  EXPECT_EQ(server_Punts.last.playerValue, c.clipSize);
  EXPECT_EQ(server_Punts.last.serverValue, weapon_ClipSize(w.ammoType));
}

// --- The delay and the lock.

TEST_F(AdminTest, TheDelayCommandTakesOnly0To100AndTellsEveryone) {
  Remote(1, "Al", kHostOrder);
  // The values just outside the range on both sides: the delay stays as it was, and neither the
  // new value nor a chat line goes out.
  for (const int bad : {-1, 101}) {
    server_SetDelay(bad);
    EXPECT_EQ(networkDelay, 0);
    EXPECT_TRUE(Sent(1, 26).empty());
    EXPECT_TRUE(Sent(1, 18).empty());
  }
  server_SetDelay(5);
  EXPECT_EQ(networkDelay, 5);
  // Slot 0 is told as well as the remote player.
  for (const int slot : {0, 1}) {
    const std::vector<MsgValue32> value = SentAs<MsgValue32>(slot, 26);
    ASSERT_EQ(value.size(), 1u);
    EXPECT_EQ(value[0].value, 5);
    const std::vector<MsgChat> chat = SentAs<MsgChat>(slot, 18);
    ASSERT_EQ(chat.size(), 1u);
    EXPECT_EQ(chat[0].channel, 0);
    EXPECT_EQ(chat[0].text, "Delay set to 1048ms");  // 5 x 13 x 1000 / 62
  }
}

TEST_F(AdminTest, TheLockFlipsTheFlagTheEndCountdownReads) {
  // The flag is the one that earns a joining player verdict 9.
  server_ToggleLock();
  EXPECT_EQ(server_Options.locked, 1);
  server_ToggleLock();
  EXPECT_EQ(server_Options.locked, 0);
}

}  // namespace
}  // namespace admin_checks
