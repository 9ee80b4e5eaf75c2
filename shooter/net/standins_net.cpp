// Stand-in: the least of multiplayer that lets the shell start.
#include "shooter/net/standins_net.h"

namespace ks2 {

void SortMessageTable() {}      // Stand-in: no message table yet.
void server_Init() {}           // Stand-in: no game server yet.
void com_InitClient() {}        // Stand-in: no client session yet.
void server_LoadTeamNames() {}  // Stand-in: no team table yet.
void server_WriteBanList() {}   // Stand-in: no ban list yet.

}  // namespace ks2
