// Least bodies of what the transport calls of network play's later parts and
// of the network screen, until they are built.
#include "wargame/net/transport_services.h"

#include "wargame/Tools/TBX_Resource.h"
#include "wargame/battle_view/battle_screen_parts.h"
#include "wargame/net/message_senders.h"
#include "wargame/net/messages.h"

namespace hf4 {

// Stand-in: no network screen yet.
void NetScreen_ClearOptionsReceived() {}
// Stand-in: no network screen yet.
void NetScreen_ResetPages() {}
// Stand-in: no network screen yet.
void NetScreen_ShowPeerLeft() {}
// Stand-in: no lobby yet; nothing to check.
void net_CheckLobbyLaunch() {}
// Stand-in: no lobby yet, so no lobby connection can be made.
bool net_LobbyConnect(int) { return false; }
// Stand-in: no network set-up screen yet to show the names.
void NetScreen_StorePlayerNames() {}
// Stand-in: no network set-up screen yet.
void NetScreen_Update() {}
// Stand-in: text 19531 comes with the turn manager's texts; the library's
// general waiting text stands for it until then.
const char* WaitingForPeerText() { return GetResString(2101); }

namespace {
NetSessionInfo g_sessionInfo;
bool g_hasSessionInfo = false;
}  // namespace
// Stand-in: the set-up screen's ready marks alone.
NetSessionInfo& NetScreen_GetSessionInfo() { return g_sessionInfo; }
// Stand-in: the set-up screen's session-information mark alone.
bool NetScreen_HasSessionInfo() { return g_hasSessionInfo; }
void NetScreen_SetHasSessionInfo(bool flag) { g_hasSessionInfo = flag; }
// Stand-in: the client's markers follow with the next change pass.
void net_HostSendPeerSideTeams(PeerSlot*) {}
// Stand-in: the client's soldiers follow with the next change pass.
void net_HostSendPeerSideSoldiers(PeerSlot*) {}
// Stand-in: the team's changes follow with the next change pass.
void net_HostSendTeamDelta(const Team*) {}
// Stand-in: the ready report goes out as it is.
void net_HostSendPeerReady() { net_BroadcastPeerReady(); }
// Stand-in: the set-up screen keeps the host's session information alone.
void NetScreen_SetSessionInfo(const NetSessionInfo& info) {
  g_sessionInfo = info;
  g_hasSessionInfo = true;
}
// Stand-in: no network set-up screen yet to refresh.
void NetScreen_OnSessionOptionsReceived() {}

}  // namespace hf4
