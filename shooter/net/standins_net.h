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

// Start-up and shutdown.
void server_WriteBanList();

// Administration: verdicts, bans, punts and the integrity checks.
void server_ClearPunts();
void server_LoadBanList();
int32_t server_Verdict(int slot, const MsgJoinRequest& request);
void server_CompareTerrainChecks(int slot, const uint32_t* checks);
void server_WeaponCheck();
void server_WeaponCheckAnswer(int slot, std::span<const uint8_t> payload);
void server_AmmoCheckAnswer(int slot, std::span<const uint8_t> payload);
void server_PuntDeadTooLong(int slot);

// Administration: a player punted for his score (the flag watch's pass).
void server_PuntPlayer(int slot);

// The game server and scoring as the commands reach them.
void server_Punt(int32_t player);
void server_Ban(int32_t player);
void server_SetSendDelay(int32_t steps);  // message 26 to the clients
void server_WritePuntLog();  // "punt.log"
const int32_t* server_CrcPuntCounts();  // the eight CRC removal counters
extern int32_t server_LastGame;

}  // namespace ks2
