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
struct MsgFinalScores;

// Start-up and shutdown.
void server_LoadTeamNames();
void server_WriteBanList();

// The Game Loop's further server entries.
int server_StartHoldRunning();
void server_DrawStatusScreen();
// The server's start flag as the Enter key and the host's team lines reach
// it: 1 once the game has started.
int server_GameStarted();
void server_ToggleStartFlag();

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

// Scoring, notices and scoreboards.
void server_CountMissionObjects();
void server_SendStandings();
void server_CheckWinConditions();
void server_BuildScoreTable(MsgFinalScores& table);
void server_GameOver(int32_t result);
void server_SendCanned(int slot, int kind, DCB* named);
void server_OnFlagReturned(DCB* person, int32_t x, int32_t y, int32_t z);
void server_OnFlagCaptured(DCB* person, DCB* carried);
// Supplies and healing a person picks up (world rules).
void server_SupplyAmmo(DCB* person);
void server_SupplyOther(DCB* person);
void server_HealPerson(DCB* person);

// Lobby registration on the server.
void server_LobbyInit();
void server_LobbyRegister();

// Scoring and notices as the client session reaches them.
void score_StoreFinal(const MsgFinalScores& scores);
void canned_Show(int kind, int actor, int second, int32_t x, int32_t y);
void notice_PlayerChange(const char* name, int team, int change);

// The game server and scoring as the commands reach them.
void server_Punt(int32_t player);
void server_Ban(int32_t player);
void server_SetSendDelay(int32_t steps);  // message 26 to the clients
void server_ResetGameCounters();
void server_WritePuntLog();  // "punt.log"
const int32_t* server_CrcPuntCounts();  // the eight CRC removal counters
extern int32_t server_LastGame;
extern int32_t server_FireMissionsLeft;
extern int32_t score_SaveScores;

}  // namespace ks2
