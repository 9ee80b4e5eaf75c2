// Stand-in: the least of multiplayer that lets the shell start.
#include "shooter/net/standins_net.h"

#include "shooter/net/messages.h"
#include "shooter/render/standins_render.h"
#include "shooter/world/game.h"
#include "shooter/world/script.h"
#include "shooter/world/world.h"

namespace ks2 {

void server_Init() {}           // Stand-in: no game server yet.
void server_LoadTeamNames() {}  // Stand-in: no team table yet.
void server_WriteBanList() {}   // Stand-in: no ban list yet.
void server_SetRunning(int) {}  // Stand-in: no game server yet.
int server_Receive() { return 0; }  // Stand-in: nothing is ever received.
void server_FlushAll() {}       // Stand-in: no game server yet.
void server_SetLocalPlayer(const char*, int, int, const int32_t*) {}  // Stand-in: no player slots yet.
void server_ReadyMission() {}   // Stand-in: no game server yet.
void server_CreatePlayerPersons() {}  // Stand-in: no player slots yet.
void server_EndMission() {}     // Stand-in: no game server yet.
// Stand-in: of the server's frame only the host's mission script slice
// every 16th step and the group recount every 63rd.
void server_Frame() {
  if (!game_Setup.isHost) return;
  if (game_StepCount % 16 == 0) event_UpdateSlice();
  if (game_StepCount % 63 == 0) group_CountAlive();
}
int server_StartHoldRunning() { return 0; }  // Stand-in: no start hold.
void server_DrawStatusScreen() {}  // Stand-in: no server screen yet.
void von_SetLocalSlot() {}      // Stand-in: no voice chat yet.
int server_GameStarted() { return 1; }  // Stand-in: no start countdown; the game runs from the start.
void server_ToggleStartFlag() {}        // Stand-in: no start flag yet.
void server_SendObjectDestroyed(DCB*, int32_t) {}  // Stand-in: no clients to tell.
void server_RemoveObject(DCB* object) { dcb_Remove(object); }  // Stand-in: removed here only, as the host does.
void server_GameOver(int32_t) { game_MissionOver = 1; }  // Stand-in: only the mission's end.
void server_PlayDialogueLine(const char*, int32_t) {}  // Stand-in: no game server sends yet.
void server_AddRound(const uint8_t*, size_t, DCB*) {}  // Stand-in: no round list on the host yet.
int32_t server_HostBreath() { return 0; }       // Stand-in: no player slots yet.
int32_t server_HostRespawnWait() { return 0; }  // Stand-in: no player slots yet.
int32_t server_StartCountdown() { return 0; }   // Stand-in: no start countdown yet.
const char* server_GameName() { return ""; }    // Stand-in: no game name setting yet.
// Stand-in: of the final scores only the winning team.
void score_StoreFinal(const MsgFinalScores& scores) { game_Stats.winningTeam = scores.result; }
void canned_Show(int, int, int, int32_t, int32_t) {}  // Stand-in: no canned messages yet.
void notice_PlayerChange(const char*, int, int) {}    // Stand-in: no join notices yet.
void von_SetSlotVoice(int, int) {}              // Stand-in: no voice chat yet.
void von_SetServer(int32_t, int32_t) {}         // Stand-in: no voice chat yet.
void von_KeepAlive() {}                         // Stand-in: no voice chat yet.
void von_SelectSlot(int) {}                     // Stand-in: no voice chat yet.

// Stand-in: the operator's commands only leave a line in the call log.
void server_Punt(int32_t player) { standin_Call("server_Punt " + std::to_string(player)); }
void server_Ban(int32_t player) { standin_Call("server_Ban " + std::to_string(player)); }
void server_SetSendDelay(int32_t steps) { standin_Call("server_SetSendDelay " + std::to_string(steps)); }
void server_ResetGameCounters() { standin_Call("server_ResetGameCounters"); }
void server_WritePuntLog() { standin_Call("server_WritePuntLog"); }
const int32_t* server_CrcPuntCounts() {  // Stand-in: no punts yet.
  static const int32_t kNone[8] = {};
  return kNone;
}
int32_t server_LastGame = 0;          // Stand-in: no game server yet.
int32_t server_FireMissionsLeft = 0;  // Stand-in: no fire missions yet.
int32_t score_SaveScores = 0;         // Stand-in: no score file yet.
void von_CycleSelected(int32_t d) { standin_Call("von_CycleSelected " + std::to_string(d)); }
void von_SelectLastTalker() { standin_Call("von_SelectLastTalker"); }
void von_ShowLastTalker() { standin_Call("von_ShowLastTalker"); }
void von_UnmuteSelected() { standin_Call("von_UnmuteSelected"); }
void von_MuteLastTalker() { standin_Call("von_MuteLastTalker"); }
void von_Break() { standin_Call("von_Break"); }
void von_SetGain(int32_t gain) { standin_Call("von_SetGain " + std::to_string(gain)); }
void von_SelectPlayerDcb(DCB*) { standin_Call("von_SelectPlayerDcb"); }

}  // namespace ks2
