/*
 * Turns a start by a lobby into this machine's role and player name, and tells the lobby how each
 * network game of such a launch begins and ends. net_CheckLobbyLaunch reads the connection
 * settings and, for a create or join launch, sets the mark without which CreateLobbyResult does
 * nothing. The record then hangs on NetSession(): building it sends the start message, and
 * ReportAndFreeLobbyResult sends result and end before deleting it. The matchmaking functions are
 * separate from this and start an outside program named by text settings.
 */
#include "wargame/net/lobby.h"

#include <cstring>

#include "platform/core/bytes.h"
#include "platform/core/process.h"
#include "platform/dplay/lobby.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/campaign/net_screen.h"
#include "wargame/net/session_state.h"
#include "wargame/net/transport.h"
#include "wargame/shell/services_net.h"
#include "wargame/shell/settings.h"
#include "wargame/shell/trace.h"

namespace hf4 {

namespace {

constexpr int kUnnamedPlayerText = 31227;
constexpr uint32_t kLobbyCreate = 2, kLobbyJoin = 1;
constexpr uint32_t kLobbySessionFlags = 0x1040;
constexpr int32_t kLobbyMessageType = 5;
// The property identifiers of the two lobby messages, as they lie in memory.
constexpr std::array<uint8_t, 16> kGameStateProperty = {0x2E, 0x9B, 0xA7, 0x0B, 0x1A, 0xB0, 0xFC, 0x48,
                                                        0xBC, 0xD1, 0x0A, 0xD8, 0xB2, 0x19, 0xA2, 0xB4};
constexpr std::array<uint8_t, 16> kResultProperty = {0x9D, 0xFE, 0xCA, 0xA6, 0x28, 0xC0, 0x22, 0x4F,
                                                     0xAB, 0x22, 0x71, 0x3B, 0xE6, 0x17, 0x36, 0xD5};

std::unique_ptr<plat::dplay::LobbyService> g_lobby;
bool g_lobbyLaunched = false;
ChildLauncher g_launcher;

// The service is made on first use, so after net_UseLobbyServiceForTest(nullptr) the next call
// here builds the system's again.
plat::dplay::LobbyService& Lobby() {
  if (!g_lobby) g_lobby = plat::dplay::MakeSystemLobbyService();
  return *g_lobby;
}

// The fixed part is 4 + 4 + 16 + 16 + 4 = 44 bytes. A game state adds 4 data and 4 trailing bytes
// for 52, a result 112 and 4 for 160, which are the sizes the header declares.
std::vector<uint8_t> LobbyMessage(const std::array<uint8_t, 16>& property, std::span<const uint8_t> data,
                                  size_t trailing) {
  plat::ByteWriter w;
  w.i32(kLobbyMessageType);
  w.i32(0);
  w.Zeros(16);
  w.Bytes(property.data(), property.size());
  w.i32(int32_t(data.size()));
  w.Bytes(data.data(), data.size());
  w.Zeros(trailing);
  return w.bytes();
}

// A failed send is only traced, so trouble with the lobby does not stop the game.
void SendOrLog(const std::vector<uint8_t>& message, const char* what) {
  if (!Lobby().SendLobbyMessage(message)) TraceStep(std::string("lobby message not sent: ") + what);
}

// Fills one 48-byte entry. The name is cut to 27 bytes so that byte 27 stays zero; bytes 28 to 35
// are left for the score and result code that FillResult writes later.
void PutEntry(uint8_t* at, const std::string& name, int side, int32_t strength, int32_t handicap) {
  std::memset(at, 0, 28);
  std::memcpy(at, name.data(), std::min<size_t>(name.size(), 27));
  at[36] = uint8_t(side);
  at[37] = 9;
  std::memcpy(at + 40, &strength, 4);
  std::memcpy(at + 44, &handicap, 4);
}

// A setting that cannot be read gives the same empty text as one that is set but empty.
std::string ReadTextSetting(const char* name) {
  std::unique_ptr<char[]> text;
  return ReadRegistryString(name, &text) && text ? std::string(text.get()) : std::string();
}

bool Launch(const std::string& program, const std::vector<std::string>& arguments) {
  if (program.empty()) return false;
  if (g_launcher) return g_launcher(program, arguments);
  plat::ChildProcess child;
  // The child is left to run when this program shuts down.
  return child.Start(program, arguments);
}

}  // namespace

// ---- the result record ----

LobbyResult::LobbyResult() {
  // Without a settings record the data stays all zero, but the start message at the end is still
  // sent.
  const GameSettingsRecord* s = GetGameSettingsRecord();
  if (s != nullptr) {
    // Any playerSide other than 1 counts as side 0. On a client playing side 1, own is 1 and
    // hostSide 0, so the first entry gets the opponent's name with side 0, and both machines put
    // the host first.
    const int own = s->playerSide == 1 ? 1 : 0;
    const bool host = NetSession().isHost != 0;
    const int hostSide = host ? own : 1 - own;
    const std::string& hostName = host ? s->playerName : s->opponentName;
    const std::string& clientName = host ? s->opponentName : s->playerName;
    PutEntry(data.data(), hostName, hostSide, s->strength[size_t(hostSide)], s->HandicapPercent(hostSide));
    PutEntry(data.data() + 48, clientName, 1 - hostSide, s->strength[size_t(1 - hostSide)],
             s->HandicapPercent(1 - hostSide));
    const int32_t mode = s->gameMode;
    std::memcpy(data.data() + 96, &mode, 4);
    data[100] = s->userBattleChosen;
    data[101] = s->end[kEndDeath];
    data[102] = s->end[kEndTimer];
    // Whole minutes only: a timerValue of 9000 gives 15, and so does 9599.
    const int32_t minutes = s->timerValue / 600;
    std::memcpy(data.data() + 104, &minutes, 4);
    data[108] = s->end[kEndSuddenDeath];
    data[109] = s->end[kEndSuddenDeathWarn];
  }
  SendOrLog(LobbyGameStateMessage(1), "game started");
}

void LobbyResult::FillResult() {
  // Codes per entry: 0 for the higher score, 1 for the lower, 2 for equal scores, 3 for no result
  // and 4 for no result in game mode 2 or 3. Scores of 5 and 3 give 0 and 1; 0 and 0 give 2 only
  // when resultKnown is set.
  int32_t codes[2] = {3, 3};
  if (resultKnown || score[0] != 0 || score[1] != 0) {
    if (score[0] > score[1]) codes[0] = 0, codes[1] = 1;
    else if (score[0] < score[1]) codes[0] = 1, codes[1] = 0;
    else codes[0] = codes[1] = 2;
  } else {
    int32_t mode = 0;
    // The mode comes from the record, not the current settings, so a change of settings during the
    // game does not alter the code.
    std::memcpy(&mode, data.data() + 96, 4);
    if (mode == 2 || mode == 3) codes[0] = codes[1] = 4;
  }
  for (int k = 0; k < 2; ++k) {
    std::memcpy(data.data() + 48 * k + 28, &score[k], 4);
    std::memcpy(data.data() + 48 * k + 32, &codes[k], 4);
  }
}

void LobbyResult::Report() {
  // Scores and codes must be in the data before it is copied into the message.
  FillResult();
  SendOrLog(LobbyResultMessage(data), "result");
  SendOrLog(LobbyGameStateMessage(2), "game over");
}

std::vector<uint8_t> LobbyGameStateMessage(int32_t state) {
  uint8_t value[4];
  std::memcpy(value, &state, 4);
  return LobbyMessage(kGameStateProperty, value, 4);
}

std::vector<uint8_t> LobbyResultMessage(const std::array<uint8_t, kLobbyResultDataBytes>& data) {
  return LobbyMessage(kResultProperty, data, 4);
}

void CreateLobbyResult() {
  if (!g_lobbyLaunched) return;
  // A record left from an earlier game is reported first, so the lobby gets its end before the new
  // record's constructor announces the next start.
  ReportAndFreeLobbyResult();
  NetSession().lobbyResult = new LobbyResult;
}

void ReportAndFreeLobbyResult() {
  // A reference to the session's own pointer: clearing it makes a second call do nothing.
  LobbyResult*& record = NetSession().lobbyResult;
  if (record == nullptr) return;
  record->Report();
  delete record;
  record = nullptr;
}

// ---- launch ----

void net_CheckLobbyLaunch() {
  std::optional<plat::dplay::LobbyConnectionSettings> settings = Lobby().ReadConnectionSettings();
  if (!settings) return;
  settings->sessionFlags = kLobbySessionFlags;
  settings->maxPlayers = 2;
  net_SetConnectionType(kConnectionTcp);
  // The changed flags and player limit go back to the lobby service here, ahead of any later
  // net_LobbyConnect, which passes no settings of its own.
  Lobby().WriteConnectionSettings(*settings);
  if (settings->flags == kLobbyCreate) net_SetHost(true);
  else if (settings->flags == kLobbyJoin) net_SetHost(false);
  else return;
  // The player name is stored in the settings record, so one must exist before the next step.
  if (GetGameSettingsRecord() == nullptr) CreateGameSettingsRecord();
  const char* unnamed = GetResString(kUnnamedPlayerText);
  GetGameSettingsRecord()->playerName =
      settings->playerShortName.empty() ? std::string(unnamed ? unnamed : "") : settings->playerShortName;
  g_lobbyLaunched = true;
  NetScreen_SetLobbyPage();
}

bool net_LobbyConnect(int flags) { return Lobby().Connect(uint32_t(flags)); }
bool net_IsLobbyLaunched() { return g_lobbyLaunched; }
void SetLobbyLaunchedForTest(bool launched) { g_lobbyLaunched = launched; }
plat::dplay::LobbyService* net_GetLobbyInterface() { return &Lobby(); }

void net_UseLobbyServiceForTest(std::unique_ptr<plat::dplay::LobbyService> service) {
  g_lobby = std::move(service);
  g_lobbyLaunched = false;
}

// ---- matchmaking ----

bool net_MatchmakingPageConfigured() { return !ReadTextSetting("NetMatchmakingPage").empty(); }

bool net_OpenMatchmakingPage() {
  const std::string page = ReadTextSetting("NetMatchmakingPage");
  // Launch tests only the program name, which is fixed here, so an empty page has to be caught
  // first.
  if (page.empty()) return false;
  return Launch("xdg-open", {page});
}

bool net_StartMatchmakingProgram() { return Launch(ReadTextSetting("NetMatchmakingLauncher"), {}); }

void net_SetChildLauncherForTest(ChildLauncher launcher) { g_launcher = std::move(launcher); }

}  // namespace hf4
