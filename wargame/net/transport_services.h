// What the transport calls of the parts of network play and of the screens
// that are built over it: the network set-up screen, the lobby, the battle's
// cohesion values, the end-state and file-chunk senders. Least bodies in
// standins_transport.cpp until those parts exist.
#pragma once

#include <cstdint>

namespace hf4 {

void NetScreen_ClearOptionsReceived();
void NetScreen_ResetPages();
// The host lost its client while on the network screen: ready flags cleared,
// session-info flag set, controls updated, screen redrawn and presented.
void NetScreen_ShowPeerLeft();
void net_CheckLobbyLaunch();
// Connects through the lobby (flags as the lobby asks); false when it cannot.
bool net_LobbyConnect(int flags);
// The battle's cohesion value of a side.
int GetSideCohesion(int side);
// Sends EndState with both cohesion values to the client.
void net_SendEndState(int cohesion0, int cohesion1);
// Sends the next chunk of a file transfer in progress.
void net_SendNextFileChunk();

// What the session calls of the set-up screen and the file transfer.
// The host stores both players' names on the network set-up screen.
void NetScreen_StorePlayerNames();
// Updates the set-up screen's controls, redraws and presents it.
void NetScreen_Update();
// Host: returns when the state file has been sent or the link was given up.
void net_HostFinishStateFile();
// Client: reads the working file that has arrived.
void net_UnpackTransferFile();
// Client: the transfer file of the current transfer.
struct TransferFileProgress {
  bool opened = false;  // it was opened in this transfer
  bool open = false;    // it is still being written
  int64_t received = 0, size = 0;
};
TransferFileProgress net_ClientTransferProgress();
// The status text while this player is ready and the other is not (19531).
const char* WaitingForPeerText();

}  // namespace hf4
