// The campaign's network exchanges until the message layers are built.
#include "wargame/shell/services_net.h"
#include "wargame/shell/services_net_campaign.h"

namespace hf4 {

namespace {
bool g_stateFileAnnounced = false;
}  // namespace

bool net_StateFileAnnounced() { return g_stateFileAnnounced; }
void net_SetStateFileAnnounced(bool flag) { g_stateFileAnnounced = flag; }

}  // namespace hf4
