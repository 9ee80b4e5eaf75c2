// Network play's entry points as the shell needs them until the network
// session is built.
#include "wargame/shell/services_net.h"

#include "wargame/net/messages.h"
#include "wargame/net/session_state.h"
#include "wargame/net/transport.h"

namespace hf4 {

// Stand-in: the role as the session record holds it, in a network game.
bool net_IsHost() { return net_IsNetworkGame() && NetSession().isHost; }
// Stand-in: the role as the session record holds it, in a network game.
bool net_IsClient() { return net_IsNetworkGame() && !NetSession().isHost; }
namespace {
bool g_lobbyLaunchedForTest = false;
}  // namespace

// Stand-in: never started by a lobby (unless a test says so).
bool net_IsLobbyLaunched() { return g_lobbyLaunchedForTest; }
void SetLobbyLaunchedForTest(bool launched) { g_lobbyLaunchedForTest = launched; }
// Stand-in: only the transport's start (no session defaults yet); no socket
// opens until a session does.
void InitNetworkDefaults() {
  net_InitMessageLayer();
  net_CreateDirectPlay();
}
// Stand-in: only the transport's end.
void net_Shutdown() {
  net_ShutdownMessageLayer();
  net_ReleaseDirectPlay();
}
// Stand-in: no lobby to tell; a host's session is closed to joiners while
// the program is inactive.
void net_ReportLobbyActivity(bool active) { net_UpdateSessionJoinable(active); }
// Stand-in: no peer to share flags with.
void net_SetSharedStateFlags(int, int) {}
// Stand-in: nothing to poll.
void NetPoll() {}

// Stand-in: never a host yet, so nothing is sent.
void net_HostSendSoundAt(int, int, int, int) {}

// Stand-in: never linked.
int net_GetLinkState() { return 1; }
// Stand-in: never in a network game, so nothing to confirm.
bool net_ConfirmLeaveGame(int) { return true; }
// Stand-in: no peer to tell.
void net_SendFrontEndMode(int) {}
// Stand-in: no network game whose host would take the display options.
void net_ClientSendDisplayOptions() {}
// Stand-in: no peer to send chat to.
void net_SendChat(const char*, int) {}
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
