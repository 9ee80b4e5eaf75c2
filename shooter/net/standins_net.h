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

// Placement, teams and loadout.
int server_AssignTeam(int slot, const JoinInfo* record, int requestedTeam);
void server_SetLoadout(int slot, const uint8_t* choices);
void server_FillAmmunition(int slot);
void server_PlaceAtSpawn(int slot);
void server_Respawn(int slot);
void server_ApplyLoadoutChange(int slot, std::span<const uint8_t> payload);

// World rules.
void server_FireMissionStep();
void server_DrowningStep();
void server_FlagWatch();
void server_SendFireMissionsLeft();
void server_SendFlagPosition();
void server_RequestFireMission(int slot);
void server_AimFireMission(int slot, std::span<const uint8_t> payload);
void server_PlaceObject(int slot, std::span<const uint8_t> payload);
void server_DetonateCharges(int slot);

// Supplies and healing a person picks up (world rules).
void server_SupplyAmmo(DCB* person);
void server_SupplyOther(DCB* person);
void server_HealPerson(DCB* person);

// Lobby registration on the server.
void server_LobbyInit();
void server_LobbyRegister();

// The game server and scoring as the commands reach them.
void server_Punt(int32_t player);
void server_Ban(int32_t player);
void server_SetSendDelay(int32_t steps);  // message 26 to the clients
void server_WritePuntLog();  // "punt.log"
const int32_t* server_CrcPuntCounts();  // the eight CRC removal counters
extern int32_t server_LastGame;
extern int32_t server_FireMissionsLeft;

}  // namespace ks2
