// Least bodies of what the transport calls of network play's later parts and
// of the network screen, until they are built.
#include "wargame/net/transport_services.h"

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
// Stand-in: no battle cohesion values yet.
int GetSideCohesion(int) { return 0; }
// Stand-in: the end-state message is not built yet.
void net_SendEndState(int, int) {}
// Stand-in: no file transfer yet.
void net_SendNextFileChunk() {}

}  // namespace hf4

namespace hf4 {

// Stand-in: state replication allocates no shadow copies yet; the pointers
// are only forgotten.
void net_FreePeerShadows(PeerSlot& slot) {
  slot.vehicleShadows = slot.teamShadows = slot.soldierShadows = slot.weaponShadows = nullptr;
  slot.teamShadowCount = 0;
}

}  // namespace hf4
