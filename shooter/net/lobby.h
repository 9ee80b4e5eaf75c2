// Lobby registration: a host whose game runs through the Skyrook lobby
// service (connection type 4) announces its game to the lobby master server
// with a one-line text datagram every 1861 steps, and withdraws it when it
// stops hosting (docs/ks2-lobby.md).
#pragma once

#include <cstdint>
#include <string>

namespace ks2 {

// The connection type of games through the lobby service.
inline constexpr int32_t kLobbyServiceConnection = 4;
inline constexpr int kLobbyPort = 3875;
inline constexpr int kLobbyAltPort = 53;

// The master server's endpoint, resolved once by server_LobbyInit; address
// 0 means none (no datagram is sent). Host byte order.
struct LobbyEndpoint {
  uint32_t address;
  int port;
};
extern LobbyEndpoint server_LobbyEndpoint;

// A dotted address as it is, else the first IPv4 address of the name; 0 for
// an empty or unresolvable text.
uint32_t server_ResolveHost(const char* text);
// Resolves the "lobby_server" setting and picks the port ("mp_usealtskport").
void server_LobbyInit();

// "---" for an empty text; otherwise every blank, '?', '@' and '=' becomes '+'.
std::string server_LobbyEscape(const char* text);
// The registration and withdrawal lines, without a terminating NUL.
std::string server_LobbyLine();
std::string server_LobbyWithdrawal();

// On a lobby-service host: the registration line (the server frame's timer)
// and the withdrawal line (leaving the game), each one datagram.
void server_RegisterLobby();
void server_UnregisterLobby();

}  // namespace ks2
