// What the shell calls of network play.
#pragma once

#include <cstdint>

namespace hf4 {

bool net_IsHost();
bool net_IsClient();
bool net_IsLobbyLaunched();
// Tests start the program as a lobby would, in place of the network layer.
void SetLobbyLaunchedForTest(bool launched);
void InitNetworkDefaults();
void net_Shutdown();
void net_ReportLobbyActivity(bool active);
void net_SetSharedStateFlags(int value, int send);
void NetPoll();
// A host sends a placed voice to its client.
void net_HostSendSoundAt(int sound, int side, int x, int y);

}  // namespace hf4
