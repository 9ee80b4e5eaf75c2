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
// Stand-in: no network game whose host would take the display options.
void net_ClientSendDisplayOptions() {}
// Stand-in: no peer to send chat to.
void net_SendChat(const char*, int) {}
namespace {
bool g_leaveRequest = false;
}  // namespace
void net_SetLeaveRequest() { g_leaveRequest = true; }
bool net_IsLeaveRequested() { return g_leaveRequest; }
void net_ClearLeaveRequest() { g_leaveRequest = false; }
// Stand-in: no lobby result record.
void ReportAndFreeLobbyResult() {}
// Stand-in: no peer to wait for.
bool net_IsWaitingForPeerData() { return false; }
// Stand-in: no peer to wait for.
void net_ShowWaitingForPeer() {}

}  // namespace hf4
