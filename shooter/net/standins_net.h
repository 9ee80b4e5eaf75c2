// Entry points of multiplayer that later parts of the game server, scoring,
// the lobby service, voice chat and the front end provide.
// Stand-in: each area replaces its entries with its own modules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "shooter/net/server.h"

namespace ks2 {

struct DCB;
struct MsgJoinRequest;

// Lobby registration on the server.
void server_LobbyInit();
void server_LobbyRegister();

}  // namespace ks2
