// Network play's entry points as the shell needs them until the later parts
// of network play are built.
#include "wargame/shell/services_net.h"

#include "wargame/net/transport.h"

namespace hf4 {

namespace {
bool g_lobbyLaunchedForTest = false;
}  // namespace

// Stand-in: never started by a lobby (unless a test says so).
bool net_IsLobbyLaunched() { return g_lobbyLaunchedForTest; }
void SetLobbyLaunchedForTest(bool launched) { g_lobbyLaunchedForTest = launched; }
// Stand-in: no lobby to tell; a host's session is closed to joiners while
// the program is inactive.
void net_ReportLobbyActivity(bool active) { net_UpdateSessionJoinable(active); }

// Stand-in: never a host yet, so nothing is sent.
void net_HostSendSoundAt(int, int, int, int) {}

// Stand-in: no peer to tell.
void net_SendFrontEndMode(int) {}
// Stand-in: no network set-up screen yet.
void NetScreen_ClearReadyFlags() {}
// Stand-in: no peer to send chat to.
void net_SendChat(const char*, int) {}
// Stand-in: no peer to tell.
void net_NotifyPeerContinue() {}
namespace {
bool g_leaveRequest = false;
}  // namespace
void net_SetLeaveRequest() { g_leaveRequest = true; }
bool net_IsLeaveRequested() { return g_leaveRequest; }
void net_ClearLeaveRequest() { g_leaveRequest = false; }
// Stand-in: no lobby result record.
void ReportAndFreeLobbyResult() {}
// Stand-in: no lobby to report a game's start to.
void CreateLobbyResult() {}
// Stand-in: no battle state is shared with a peer yet.
void net_ResetBattleState() {}
// Stand-in: no peer to tell.
void net_SetAfterBattleFlag(int) {}
// Stand-in: no client to tell.
void net_HostSendBattleEnd() {}
// Stand-in: no client to tell.
void net_HostSendCeaseFire(int, int) {}
// Stand-in: no client to refresh.
void net_HostSendWatchedTeams() {}
// Stand-in: no host to send the order to yet.
void net_ForwardOrderToHost(const PlayerOrder*) {}
// Stand-in: no client to tell.
void net_HostSendActiveOrder(const PlayerOrder*) {}
// Stand-in: no client to tell.
void net_HostSendOrderState(const PlayerOrder*, int) {}
// Stand-in: no client to tell.
void net_HostSendOrderResult(int, int, int, int, int) {}
// Stand-in: no peer to tell.
void net_SyncTeamMove(Team*, int, int) {}

}  // namespace hf4
