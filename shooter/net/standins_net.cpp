// Stand-in: the least of the later server, scoring, lobby, voice and front-end
// parts that keeps a network game going.
#include "shooter/net/standins_net.h"

#include "shooter/net/messages.h"
#include "shooter/render/standins_render.h"
#include "shooter/world/game.h"
#include "shooter/world/world.h"

namespace ks2 {

void server_LobbyInit() {}          // Stand-in: no lobby service yet.
void server_LobbyRegister() {}      // Stand-in: no lobby service yet.


}  // namespace ks2
