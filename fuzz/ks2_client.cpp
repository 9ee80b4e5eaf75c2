// A packet from the server into the client session's dispatcher, over the
// world of the demo mission "D01M01.BMS" with the demo item definitions (both
// made by the demo data writers). The input is a role byte (bit 0: the client
// is the host's own, which skips what its server applied) and the packet.
// Every input starts from the same loaded world.
#include <cstdint>

#include "fuzz/ks2_demo_world.h"
#include "shooter/net/client.h"
#include "shooter/net/message_table.h"
#include "shooter/system/sysmgr.h"
#include "shooter/world/game.h"
#include "shooter/world/mission.h"
#include "shooter/world/world.h"

using namespace ks2;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  if (!ks2fuzz::DemoWorld::Restore()) __builtin_trap();
  com_InitClient();
  com_Services = com_DefaultServices();
  com_Services.localPerson = [] { return world_Table(kOrganics); };
  com_Services.terrainLoaded = [] { return 1; };
  game_Setup = GameSetup{};
  game_Setup.networkGame = 1;
  game_Setup.isHost = data[0] & 1;
  networkDelay = 0;
  com_ParseIncomingMessage(data + 1, size - 1);
  com_FlushClient();
  return 0;
}
