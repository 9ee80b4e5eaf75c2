// Lobby registration: the registration and withdrawal lines, and the
// datagrams as a real UDP socket on this machine receives them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/file.h"
#include "platform/core/socket.h"
#include "platform/lanwick/lanwick.h"
#include "shooter/menus/settings.h"
#include "shooter/net/client.h"
#include "shooter/net/lobby.h"
#include "shooter/net/server.h"
#include "shooter/net/transport.h"
#include "shooter/system/tests/files_fixture.h"
#include "shooter/system/texttool.h"
#include "shooter/system/window.h"
#include "shooter/world/game.h"
#include "tools/lib/bms_writer.h"
#include "tools/lib/text_writers.h"

namespace lobby_checks {
namespace {

using namespace ks2;

// The words the lobby line prints for game type, region, time and yes or no are looked up in this
// table, so the expected lines below depend on these entries.
constexpr const char* kTexts = R"([Skyrook]
STRSKYR01 = Coop
STRSKYR02 = Deathmatch
STRSKYR07 = Jungle
STRSKYR08 = Desert
STRSKYR10 = Unlimited
STRSKYR11 = Yes
STRSKYR12 = No
STRSKYR13 = Hill
[Server]
STRSRV19 = Host
)";

// Gives each test a hosted network game with its own text table, settings and mission header. The
// tests change single fields from there and compare whole lines.
class LobbyTest : public ks2::testing::FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    std::vector<demo::StringSection> sections;
    std::string error;
    ASSERT_TRUE(demo::ParseStringSource(kTexts, &sections, &error)) << error;
    ASSERT_TRUE(plat::WriteFileAtomic("game.bin", demo::BuildStringTable(sections)));
    texttool_GameTable = texttool_Load("game.bin");
    ASSERT_NE(texttool_GameTable, nullptr);
    keepSettings_ = settings_Values;
    game_Setup = GameSetup{};
    game_Setup.isHost = 1, game_Setup.networkGame = 1, game_Setup.localPlayer = 0;
    game_Setup.gameType = 0, game_Setup.connectionType = 4;
    com_ConnectionType = 4;
    game_TimeLeft = -1;
    server_Services = server_DefaultServices();
    server_Services.event = nullptr;
    server_Init();
    server_DefaultOptions();
    // The names are set after server_Init and server_DefaultOptions, so nothing those calls write
    // can replace them. Both hold characters that the escape has to change.
    std::strcpy(settings_Values.game_name, "Night raid = fun");
    settings_Values.maxplayers = 12;
    std::strcpy(server_Options.lobbyName, "Rook's room?@");
    server_Options.gamePassword[0] = 0;
    server_Options.country[0] = 0;
    server_Options.attributes = 1;
    demo::BmsMission mission;
    mission.title = "Raid";
    mission.colourScheme = 1;
    const std::vector<uint8_t> bms = demo::BuildBms(mission);
    // Only the leading bytes of the built mission are kept, as many as the header field holds. Its
    // colour scheme 1 is what comes out as "Region = Desert".
    std::memcpy(server_State.missionHeader, bms.data(), sizeof server_State.missionHeader);
  }
  // The server and game state is global, so what a test changed is put back here before the base
  // fixture cleans up its files.
  void TearDown() override {
    settings_Values = keepSettings_;
    server_LobbyEndpoint = {};
    texttool_GameTable = nullptr;
    game_Setup = GameSetup{};
    com_ConnectionType = 0;
    game_TimeLeft = -1;
    FilesTest::TearDown();
  }
  static void UseSlots(int count) {
    // Slot 0 is left alone. Slots above `count` are cleared, so a call also undoes a larger
    // earlier one.
    for (int i = 1; i < kServerSlots; ++i) server_Slots[i].inUse = i <= count ? 1 : 0;
  }
  Settings keepSettings_{};
};

// Blanks and equals signs separate the fields of a lobby line, so a value may not contain them.
// Each character is replaced on its own, which is why two blanks give "++", and an empty or null
// value becomes "---" so that its field is never left blank.
TEST_F(LobbyTest, EscapeTurnsBlanksQuestionAtAndEqualsIntoPlus) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"", "---"}, {nullptr, "---"}, {"a b?c@d=e", "a+b+c+d+e"}, {"plain", "plain"}, {"  ", "++"}};
  for (const auto& c : cases) EXPECT_EQ(server_LobbyEscape(c.in), c.out) << (c.in ? c.in : "(null)");
}

TEST_F(LobbyTest, DedicatedHostWithoutTimeLimitRegistersEveryField) {
  UseSlots(4);  // four remote players beside the host's own slot
  // "Night raid = fun" becomes "Night+raid+++fun", as the blank, the equals sign and the next
  // blank each turn into a plus; the apostrophe in "Rook's" stays. A time of -1 reads as
  // Unlimited, and the empty country as "---".
  EXPECT_EQ(server_LobbyLine(),
            "KS2CUS5 ServerName = Rook's+room++ GameType = Coop MissionName = Night+raid+++fun Region = Desert "
            "Players = 4 MaxPlayers = 12 Port = -1 Dedicated = Yes TimeLeft = Unlimited Password = No "
            "Tracers = No Country = ---");
  EXPECT_EQ(server_LobbyWithdrawal(), "KS2CUS5 Port = -1 DELETE");
}

TEST_F(LobbyTest, PlayingHostWithPasswordAndTimeLimit) {
  // Two remote players plus the host, who plays this time, make the expected "Players = 3"; with
  // localPlayer at 0 the host is not counted.
  UseSlots(2);
  game_Setup.localPlayer = 1;
  game_Setup.gameType = 6;
  // The value is 18610 steps and the line must say 4, so a plain division by 62 * 60, which gives
  // 5, would not pass.
  game_TimeLeft = 62 * 60 * 5 + 10;  // a little over five minutes of steps: whole minutes, 4
  std::strcpy(server_Options.gamePassword, "secret");
  std::strcpy(server_Options.country, "de");
  server_Options.attributes = 0;
  settings_Values.maxplayers = 16;
  std::memset(server_State.missionHeader, 0, sizeof server_State.missionHeader);  // no header: no region
  EXPECT_EQ(server_LobbyLine(),
            "KS2PVT5 ServerName = Rook's+room++ GameType = Hill MissionName = Night+raid+++fun Region =  "
            "Players = 3 MaxPlayers = 16 Port = -1 Dedicated = No TimeLeft = 4 Password = Yes "
            "Tracers = Yes Country = de");
  EXPECT_EQ(server_LobbyWithdrawal(), "KS2PVT5 Port = -1 DELETE");
}

TEST_F(LobbyTest, EndpointFromTheSetting) {
  const struct {
    const char* server;
    int altPort;
    uint32_t address;
    int port;
  } cases[] = {{"127.0.0.1", 0, 0x7f000001u, kLobbyPort},
               {"localhost", 1, 0x7f000001u, kLobbyAltPort},
               {"", 0, 0, kLobbyPort}};
  for (const auto& c : cases) {
    std::strcpy(settings_Values.lobby_server, c.server);
    settings_Values.mp_usealtskport = c.altPort;
    server_LobbyInit();
    EXPECT_EQ(server_LobbyEndpoint.address, c.address) << c.server;
    EXPECT_EQ(server_LobbyEndpoint.port, c.port) << c.server;
  }
}

// The datagrams reach a UDP socket on this machine byte for byte; a host
// outside the lobby service, or one without an address, sends nothing.
TEST_F(LobbyTest, DatagramsReachTheMasterServer) {
  // The socket stands in for the lobby server and has to be bound before anything is sent, since
  // UDP does not keep a datagram for a port that nobody has opened.
  plat::UdpSocket master;
  ASSERT_TRUE(master.Open({0x7f000001u, uint16_t(kLobbyPort)})) << plat::LastErrorText();
  plat::lanwick::Lanwick library;
  transport_UseLibraries(&library, nullptr);
  transport_Select(1);
  ASSERT_EQ(transport_Init(), 0);
  ASSERT_EQ(transport_OpenTcpIp(""), 0);
  UseSlots(1);
  std::strcpy(settings_Values.lobby_server, "127.0.0.1");
  settings_Values.mp_usealtskport = 0;
  server_LobbyInit();

  // Polls up to 200 times, 5 ms apart, so it waits about a second at most. The fallback text
  // matches no lobby line, so a lost datagram shows up as a failed comparison and not as a hang.
  auto receive = [&master] {
    std::vector<uint8_t> buffer(2048);
    for (int tries = 0; tries < 200; ++tries) {
      size_t size = 0;
      plat::SocketAddress from;
      if (master.ReceiveFrom(buffer, size, from) == plat::IoResult::Done) return std::string(buffer.begin(), buffer.begin() + long(size));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::string("(nothing)");
  };
  server_RegisterLobby();
  EXPECT_EQ(receive(), server_LobbyLine());
  server_UnregisterLobby();
  EXPECT_EQ(receive(), "KS2CUS5 Port = -1 DELETE");

  // Here the endpoint is still valid and only the connection type rules out sending; the second
  // pair of calls restores type 4 and empties the address instead, so each condition is tested
  // alone.
  com_ConnectionType = 1;
  server_RegisterLobby();
  server_UnregisterLobby();
  com_ConnectionType = 4;
  settings_Values.lobby_server[0] = 0;
  server_LobbyInit();
  server_RegisterLobby();
  server_UnregisterLobby();
  std::vector<uint8_t> buffer(2048);
  size_t size = 0;
  plat::SocketAddress from;
  // The pause gives a wrongly sent datagram time to arrive. One read then covers all four calls,
  // because WouldBlock means that the socket's queue is empty.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(master.ReceiveFrom(buffer, size, from), plat::IoResult::WouldBlock);

  // The transport is closed and detached while `library` still exists, as it holds a pointer to
  // that local object.
  transport_Close();
  transport_UseLibraries(nullptr, nullptr);
  sys_ResetWindowState();
}

}  // namespace
}  // namespace lobby_checks
