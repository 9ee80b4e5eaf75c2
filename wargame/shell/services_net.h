// What the shell calls of network play.
#pragma once

#include <cstdint>

namespace hf4 {

struct PlayerOrder;
struct Team;

bool net_IsHost();
bool net_IsClient();
bool net_IsLobbyLaunched();
// Tests start the program as a lobby would, in place of the network layer.
void SetLobbyLaunchedForTest(bool launched);
void InitNetworkDefaults();
void net_Shutdown();
void net_ReportLobbyActivity(bool active);
// A reason of this machine's to hold the battle starts or ends (values of
// the shared pause flags); `send` set with 247 shows the flee text on a
// client.
void net_SetSharedStateFlags(int value, int send);
// The per-frame network pump; false only when the host must hold the battle
// clock for this pass (its client is too far behind).
bool NetPoll();
// Keeps the link to the other player alive (searches answered, keep-alives
// sent and read) without handing any message to the game: what a program
// waiting behind another window does.
void net_KeepLinkAlive();
// A host sends a placed voice to its client.
void net_HostSendSoundAt(int sound, int side, int x, int y);

// What the screen manager and the popup box ask of network play.
// The link state (3: up, 1: not linked).
int net_GetLinkState();
// A host publishes the game it chose on the set-up screen to its client
// (the game-settings message).
void net_PublishSessionInfo();
// The network set-up screen's two ready marks are cleared.
void NetScreen_ClearReadyFlags();
// Whether leaving for `mode` may go ahead in a network game.
bool net_ConfirmLeaveGame(int mode);
void net_SendFrontEndMode(int mode);
// A client tells the host its display options after the options sheet.
void net_ClientSendDisplayOptions();
// Sends a chat line in a palette colour to the peer.
void net_SendChat(const char* text, int colour);
void net_CloseSession();
// Raised while a battle loads when the game must be left; the network
// layer reads it.
void net_SetLeaveRequest();
bool net_IsLeaveRequested();
void net_ClearLeaveRequest();
// Reports a lobby result record to the lobby and frees it (nothing when
// there is none).
void ReportAndFreeLobbyResult();
// A lobby-launched game that starts gets a new lobby result record, whose
// making tells the lobby.
void CreateLobbyResult();
const char* net_GetOpponentName();
bool net_IsWaitingForPeerData();
void net_ShowWaitingForPeer();

// The battle's network start, step and end as the battle's lifecycle calls them.
void net_SetResultsReceived(int received);    // cleared at every battle's set-up
void net_SetStateFileReceived(int received);  // cleared at every battle's set-up
void net_StartBattle();
void net_ClientBattleStartRequest();
void net_ResetBattleState();
void net_EndOfBattleExchange();  // the host sends, the client receives the results
void net_SetAfterBattleFlag(int flag);
void net_HostSendBattleEnd();
void net_HostSendCeaseFire(int side, int state);
void net_HostSendWatchedTeams();  // the host's every-10th-step refresh

// The orders and placements of the battle between the two machines.
void net_ForwardOrderToHost(const PlayerOrder* order);       // client: NewOrder
void net_HostSendActiveOrder(const PlayerOrder* order);      // host: ActiveOrder of a newly queued order
void net_HostSendOrderState(const PlayerOrder* order, int state);  // host: 1 waypoint reached, 0 ended
void net_HostSendOrderResult(int teamIndex, int side, int taskKind, int result, int silent);  // host
void net_SyncTeamMove(Team* team, int tile, int subCell);     // a placement, to the peer
void net_ClientPlaceTeam(Team* team, int tile, int subCell);  // client: its own copy of the team
// The battle interface's commands that cross to the peer.
bool net_SendNewScanDirection(const Team* team);           // client: a team turned during deployment
bool net_SendAirStrikeTarget(int x, int y, int direction);  // client: its side's air strike
bool net_SendBarrageTarget(int x, int y);                   // client: its side's barrage
void net_BroadcastAirStrike(int x, int y, int direction);   // host: its own air strike, to the client

// Fight on the battle group screen of a network game.
void net_NotifyPeerContinue();                  // this player pressed Fight
bool net_WaitForPeerTeamNames();                // host: until the client's team names arrived (false: the game ended)
bool net_SendBattleGroupTeamNames(int group);   // client: the names of the group's teams

}  // namespace hf4
