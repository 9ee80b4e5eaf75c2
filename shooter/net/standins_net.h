// Entry points of multiplayer that the shell's start-up and shutdown call.
// Stand-in: multiplayer replaces this file with its own modules.
#pragma once

#include <cstdint>

namespace ks2 {

void server_Init();
void com_InitClient();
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
void com_KeepAlive();
int com_RequestGame();
int com_RequestWorld();
void com_ClearCounters();
void com_SendPlayerInfo();
void com_ResetClocks();
void com_TickClocks();
int com_IsPaused();
int com_IsHeld();
void com_ClientFrame();
int32_t com_TakeReceivedBytes();
void von_SetLocalSlot();

struct DCB;
// What the world and the mission script tell the server.
void server_SendObjectDestroyed(DCB* object, int32_t part);
void server_RemoveObject(DCB* object);
void server_GameOver(int32_t result);
// A radio line for the clients (message 60; the name up to 7 characters).
void server_PlayDialogueLine(const char* name, int32_t line);

}  // namespace ks2
