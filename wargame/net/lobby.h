// Lobby launch and the lobby result: a program a lobby started takes its
// role and player name from the lobby's connection settings, connects
// through it, and reports each network game's start and result back to it
// as lobby messages. The hand-over to the outside matchmaking service (its
// web page or its launcher) is here too; both are deployment settings of
// our own ("NetMatchmakingPage", "NetMatchmakingLauncher"), empty by
// default.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace plat::dplay {
class LobbyService;
}

namespace hf4 {

inline constexpr size_t kLobbyResultDataBytes = 112;
inline constexpr size_t kLobbyGameStateMessageBytes = 52;
inline constexpr size_t kLobbyResultMessageBytes = 160;

// A lobby-launched game's record, reported to the lobby when the game ends.
struct LobbyResult {
  // Fills the entries from the game's settings (the first always the host)
  // and tells the lobby the game started.
  LobbyResult();
  // Completes the record, sends it, then tells the lobby the game is over.
  void Report();
  // Copies the scores into the entries and sets the result codes.
  void FillResult();

  int32_t resultKnown = 0;
  int32_t score[2] = {0, 0};
  std::array<uint8_t, kLobbyResultDataBytes> data{};
};

// The lobby messages' bytes: game state (1 started, 2 over) and result.
std::vector<uint8_t> LobbyGameStateMessage(int32_t state);
std::vector<uint8_t> LobbyResultMessage(const std::array<uint8_t, kLobbyResultDataBytes>& data);

void net_CheckLobbyLaunch();
bool net_LobbyConnect(int flags);
plat::dplay::LobbyService* net_GetLobbyInterface();
// Tests: a lobby service in place of the system's (null restores it).
void net_UseLobbyServiceForTest(std::unique_ptr<plat::dplay::LobbyService> service);

// The matchmaking hand-over; true when the outside program was started.
bool net_MatchmakingPageConfigured();
bool net_OpenMatchmakingPage();
bool net_StartMatchmakingProgram();
// Tests: the program and arguments are recorded here instead of started.
using ChildLauncher = std::function<bool(const std::string& program, const std::vector<std::string>& arguments)>;
void net_SetChildLauncherForTest(ChildLauncher launcher);

}  // namespace hf4
