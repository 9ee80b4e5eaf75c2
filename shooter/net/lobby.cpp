/*
 * Announces a hosted game to a lobby server as single text datagrams and takes the announcement
 * back. server_LobbyInit has to fill the shared server_LobbyEndpoint first, since Send drops lines
 * while the address is 0. The registration line is built afresh from the current settings, slots
 * and mission header on each call, so no state has to be kept in step between calls.
 */
#include "shooter/net/lobby.h"

#include <cstdio>
#include <optional>

#include "platform/core/socket.h"
#include "shooter/menus/settings.h"
#include "shooter/net/client.h"
#include "shooter/net/server.h"
#include "shooter/net/transport.h"
#include "shooter/system/texttool.h"
#include "shooter/world/game.h"
#include "shooter/world/mission.h"

namespace ks2 {

LobbyEndpoint server_LobbyEndpoint = {};

namespace {

// Turns a null key or a missing text into an empty string, so a key lookup that is out of range
// can be passed straight through and the result handed to %s.
const char* SkyrookText(const char* key) {
  if (!key) return "";
  const char* text = texttool_GetGameString("Skyrook", key);
  return text ? text : "";
}

// The keys jump from 06 to 13 because 07 to 12 serve the regions, the negative time left and
// yes/no: type 6 gives STRSKYR13.
const char* GameTypeKey(int type) {
  static constexpr const char* kKeys[] = {"STRSKYR01", "STRSKYR02", "STRSKYR03", "STRSKYR04", "STRSKYR05",
                                          "STRSKYR06", "STRSKYR13", "STRSKYR14", "STRSKYR15"};
  return type >= 0 && type < 9 ? kKeys[type] : nullptr;
}

const char* RegionKey(int scheme) {
  static constexpr const char* kKeys[] = {"STRSKYR07", "STRSKYR08", "STRSKYR09"};
  return scheme >= 0 && scheme < 3 ? kKeys[scheme] : nullptr;
}

const char* YesNo(bool yes) { return SkyrookText(yes ? "STRSKYR11" : "STRSKYR12"); }

const char* FirstWord() { return server_Options.gamePassword[0] ? "KS2PVT5" : "KS2CUS5"; }

bool LobbyHost() { return com_ConnectionType == kLobbyServiceConnection && game_Setup.isHost; }

void Send(const std::string& line) {
  const LobbyEndpoint& e = server_LobbyEndpoint;
  if (e.address == 0 || line.empty()) return;
  transport_SendPacket(e.address, e.port, reinterpret_cast<const uint8_t*>(line.data()), line.size());
}

}  // namespace

uint32_t server_ResolveHost(const char* text) {
  if (!text || !text[0]) return 0;
  if (const std::optional<uint32_t> dotted = plat::ParseIpv4(text)) return *dotted;
  return plat::ResolveIpv4(text).value_or(0);
}

void server_LobbyInit() {
  server_LobbyEndpoint.address = server_ResolveHost(settings_Values.lobby_server);
  server_LobbyEndpoint.port = settings_Values.mp_usealtskport ? kLobbyAltPort : kLobbyPort;
}

// Blanks and '=' separate the fields of the line, so a value may not contain them: "My Game?"
// becomes My+Game+.
std::string server_LobbyEscape(const char* text) {
  if (!text || !text[0]) return "---";
  std::string out(text);
  for (char& c : out)
    if (c == ' ' || c == '?' || c == '@' || c == '=') c = '+';
  return out;
}

std::string server_LobbyLine() {
  const bool dedicated = game_Setup.localPlayer == 0;
  int players = 0;
  for (int i = 0; i < kServerSlots; ++i) players += server_Slots[i].inUse ? 1 : 0;
  // A dedicated host leaves one used slot out of the count, which never drops below 0: 5 in use
  // are announced as 4.
  if (dedicated && players > 0) --players;
  MissionHeader header{};
  const bool haveHeader =
      mission_ParseHeader(server_State.missionHeader, sizeof server_State.missionHeader, &header);
  char timeLeft[16];
  // A count of 37500 gives 600000 / 1000 / 60 = 10; the divisions round down, so 37499 gives 9.
  // The product is taken in 64 bits to keep a large count from overflowing.
  if (game_TimeLeft < 0)
    std::snprintf(timeLeft, sizeof timeLeft, "%s", SkyrookText("STRSKYR10"));
  else
    std::snprintf(timeLeft, sizeof timeLeft, "%i", static_cast<int>(int64_t{game_TimeLeft} * 16 / 1000 / 60));
  const int maxPlayers = settings_Values.maxplayers < 16 ? settings_Values.maxplayers : 16;
  char line[1024];
  std::snprintf(line, sizeof line,
                "%s ServerName = %s GameType = %s MissionName = %s Region = %s Players = %i MaxPlayers = %i "
                "Port = -1 Dedicated = %s TimeLeft = %s Password = %s Tracers = %s Country = %s",
                FirstWord(), server_LobbyEscape(server_Options.lobbyName).c_str(),
                SkyrookText(GameTypeKey(game_Setup.gameType)), server_LobbyEscape(settings_Values.game_name).c_str(),
                SkyrookText(haveHeader ? RegionKey(header.colourScheme) : nullptr), players, maxPlayers,
                YesNo(dedicated), timeLeft, YesNo(server_Options.gamePassword[0] != 0),
                YesNo((server_Options.attributes & 1) == 0), server_LobbyEscape(server_Options.country).c_str());
  return line;
}

std::string server_LobbyWithdrawal() { return std::string(FirstWord()) + " Port = -1 DELETE"; }

void server_RegisterLobby() {
  if (LobbyHost()) Send(server_LobbyLine());
}

// Has to run while the set-up still says lobby host: once isHost or the connection type has
// changed, nothing is sent.
void server_UnregisterLobby() {
  if (LobbyHost()) Send(server_LobbyWithdrawal());
}

}  // namespace ks2
