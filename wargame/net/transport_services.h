// What the transport calls of the parts of network play and of the screens
// that are built over it: the network set-up screen, the lobby, the battle's
// cohesion values, the end-state and file-chunk senders. Least bodies in
// standins_transport.cpp until those parts exist.
#pragma once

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

}  // namespace hf4
