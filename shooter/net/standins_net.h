// Entry points of multiplayer that the shell's start-up and shutdown call.
// Stand-in: multiplayer replaces this file with its own modules.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ks2 {

struct DCB;

void server_Init();
void server_LoadTeamNames();
void server_WriteBanList();

// The game server and the client session as the Game Loop reaches them.
void server_SetRunning(int running);
int server_Receive();
void server_FlushAll();
void server_SetLocalPlayer(const char* name, int appearance, int altModel, const int32_t* loadout);
void server_ReadyMission();
void server_CreatePlayerPersons();
void server_EndMission();
void server_Frame();
int server_StartHoldRunning();
void server_DrawStatusScreen();
void von_SetLocalSlot();
// The server's start flag as the Enter key and the host's team lines reach
// it: 1 once the game has started.
int server_GameStarted();
void server_ToggleStartFlag();

// The game server, scoring, notices and voice chat as the client session
// reaches them.
void server_AddRound(const uint8_t* round, size_t size, DCB* shooter);
int32_t server_HostBreath();
int32_t server_HostRespawnWait();
int32_t server_StartCountdown();
const char* server_GameName();
struct MsgFinalScores;
void score_StoreFinal(const MsgFinalScores& scores);
void canned_Show(int kind, int actor, int second, int32_t x, int32_t y);
void notice_PlayerChange(const char* name, int team, int change);
void von_SetSlotVoice(int slot, int on);
void von_SetServer(int32_t handle, int32_t port);
void von_KeepAlive();
void von_SelectSlot(int slot);

// What the world and the mission script tell the server.
void server_SendObjectDestroyed(DCB* object, int32_t part);
void server_RemoveObject(DCB* object);
void server_GameOver(int32_t result);
// A radio line for the clients (message 60; the name up to 7 characters).
void server_PlayDialogueLine(const char* name, int32_t line);

// The game server, scoring and voice chat as the commands reach them.
void server_Punt(int32_t player);
void server_Ban(int32_t player);
void server_SetSendDelay(int32_t steps);  // message 26 to the clients
void server_ResetGameCounters();
void server_WritePuntLog();  // "punt.log"
const int32_t* server_CrcPuntCounts();  // the eight CRC removal counters
extern int32_t server_LastGame;
extern int32_t server_FireMissionsLeft;
extern int32_t score_SaveScores;
void von_CycleSelected(int32_t direction);
void von_SelectLastTalker();
void von_ShowLastTalker();
void von_UnmuteSelected();
void von_MuteLastTalker();
void von_Break();
void von_SetGain(int32_t gain);
void von_SelectPlayerDcb(DCB* person);

}  // namespace ks2
