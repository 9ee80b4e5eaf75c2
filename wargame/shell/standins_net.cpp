// Network play's entry points as the shell needs them until network play is
// built: this machine is never in a network game.
#include "wargame/shell/services_net.h"

namespace hf4 {

// Stand-in: never in a network game.
bool net_IsHost() { return false; }
// Stand-in: never in a network game.
bool net_IsClient() { return false; }
namespace {
bool g_lobbyLaunchedForTest = false;
}  // namespace

// Stand-in: never started by a lobby (unless a test says so).
bool net_IsLobbyLaunched() { return g_lobbyLaunchedForTest; }
void SetLobbyLaunchedForTest(bool launched) { g_lobbyLaunchedForTest = launched; }
// Stand-in: no network defaults yet.
void InitNetworkDefaults() {}
// Stand-in: no session to close.
void net_Shutdown() {}
// Stand-in: no lobby to tell.
void net_ReportLobbyActivity(bool) {}
// Stand-in: no peer to share flags with.
void net_SetSharedStateFlags(int, int) {}
// Stand-in: nothing to poll.
void NetPoll() {}

// Stand-in: never a host yet, so nothing is sent.
void net_HostSendSoundAt(int, int, int, int) {}

// Stand-in: no link.
int net_GetLinkState() { return 0; }
// Stand-in: never in a network game, so nothing to confirm.
bool net_ConfirmLeaveGame(int) { return true; }
// Stand-in: no peer to tell.
void net_SendFrontEndMode(int) {}
// Stand-in: no session to close.
void net_CloseSession() {}
namespace {
bool g_leaveRequest = false;
}  // namespace
void net_SetLeaveRequest() { g_leaveRequest = true; }
bool net_IsLeaveRequested() { return g_leaveRequest; }
void net_ClearLeaveRequest() { g_leaveRequest = false; }
// Stand-in: no lobby result record.
void ReportAndFreeLobbyResult() {}
// Stand-in: no opponent.
const char* net_GetOpponentName() { return ""; }
// Stand-in: no peer to wait for.
bool net_IsWaitingForPeerData() { return false; }
// Stand-in: no peer to wait for.
void net_ShowWaitingForPeer() {}

}  // namespace hf4
