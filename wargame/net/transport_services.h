// What the transport calls of the parts of network play and of the screens
// that are built over it: the network set-up screen, the lobby, the
// file-chunk sender.
#pragma once

#include <array>
#include <cstdint>

#include "wargame/net/session_info.h"

namespace hf4 {

struct PeerSlot;

void NetScreen_ClearOptionsReceived();
void NetScreen_ResetPages();
// The host lost its client while on the network screen: ready flags cleared,
// session-info flag set, controls updated, screen redrawn and presented.
void NetScreen_ShowPeerLeft();
void net_CheckLobbyLaunch();
// Connects through the lobby (flags as the lobby asks); false when it cannot.
bool net_LobbyConnect(int flags);
// Sends the next chunk of a file transfer in progress.
void net_SendNextFileChunk();

// What the session calls of the set-up screen and the file transfer.
// The host stores both players' names on the network set-up screen.
void NetScreen_StorePlayerNames();
// Updates the set-up screen's controls, redraws and presents it.
void NetScreen_Update();
// Host: returns when the state file has been sent or the link was given up.
void net_HostFinishStateFile();
// Client: reads the working file that has arrived; true when it was
// written into the saved-games folder and became the game path.
bool net_UnpackTransferFile();
// Client: the transfer file of the current transfer.
struct TransferFileProgress {
  bool opened = false;  // it was opened in this transfer
  bool open = false;    // it is still being written
  int64_t received = 0, size = 0;
};
TransferFileProgress net_ClientTransferProgress();

// What the host-bound handlers call of the client-bound senders, the set-up
// screen, the game-event hooks, the state file and the battle-group screen.
struct Team;
bool net_PeerSendFleeCount(PeerSlot* slot, int count);
bool net_PeerSendTeamMoved(PeerSlot* slot, const Team* team);
bool net_BroadcastTurnBlock(const uint8_t* block);
// The set-up screen's session information (session_info.h).
NetSessionInfo& NetScreen_GetSessionInfo();
bool NetScreen_HasSessionInfo();
void NetScreen_SetHasSessionInfo(bool flag);
// The client's side's teams and soldiers, as changes.
void net_HostSendPeerSideTeams(PeerSlot* slot);
void net_HostSendPeerSideSoldiers(PeerSlot* slot);
// A team's changes at once.
void net_HostSendTeamDelta(const Team* team);
void net_HostSendPeerReady();
// Packs and sends the operation state file to the client.
void net_HostSendStateFile();
// Starts the battle chosen on the battle-group screen.
void LaunchChosenBattle();

// What the client handlers call of the set-up screen, the battle screen's
// message log and the network game's start.
// Stores the host's session information (in mode 6 with a sound and a redraw).
void NetScreen_SetSessionInfo(const NetSessionInfo& info);
// The client has the host's game: in mode 6 its controls are refreshed.
void NetScreen_OnSessionOptionsReceived();
// Starts the network game now (the client on the host's word).
void StartNetworkGame();

}  // namespace hf4
