// Stand-in: the least of the later server, scoring, lobby, voice and front-end
// parts that keeps a network game going.
#include "shooter/net/standins_net.h"

#include "shooter/net/messages.h"
#include "shooter/render/standins_render.h"
#include "shooter/world/game.h"
#include "shooter/world/world.h"

namespace ks2 {

void server_WriteBanList() {}   // Stand-in: no ban list yet.

void server_ClearPunts() {}     // Stand-in: no punt list yet.
void server_LoadBanList() {}    // Stand-in: no ban list yet.
int32_t server_Verdict(int, const MsgJoinRequest&) { return 1; }  // Stand-in: every client is accepted.
void server_CompareTerrainChecks(int, const uint32_t*) {}  // Stand-in: no integrity checks yet.
void server_WeaponCheck() {}    // Stand-in: no integrity checks yet.
void server_WeaponCheckAnswer(int, std::span<const uint8_t>) {}  // Stand-in: no integrity checks yet.
void server_AmmoCheckAnswer(int, std::span<const uint8_t>) {}    // Stand-in: no integrity checks yet.
void server_PuntDeadTooLong(int) {}  // Stand-in: no punts yet.

// Stand-in: the punt only leaves a line in the call log.
void server_PuntPlayer(int slot) { standin_Call("server_PuntPlayer " + std::to_string(slot)); }



// Stand-in: the operator's commands only leave a line in the call log.
void server_Punt(int32_t player) { standin_Call("server_Punt " + std::to_string(player)); }
void server_Ban(int32_t player) { standin_Call("server_Ban " + std::to_string(player)); }
void server_SetSendDelay(int32_t steps) { standin_Call("server_SetSendDelay " + std::to_string(steps)); }
void server_WritePuntLog() { standin_Call("server_WritePuntLog"); }
const int32_t* server_CrcPuntCounts() {  // Stand-in: no punts yet.
  static const int32_t kNone[8] = {};
  return kNone;
}
int32_t server_LastGame = 0;          // Stand-in: no game server yet.

}  // namespace ks2
