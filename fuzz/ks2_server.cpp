// A packet from a client into the game server, over the world of the demo
// mission "D01M01.BMS" with the demo item definitions (both made by the demo
// data writers), then one server frame. The input is a sender byte (its low
// three bits: a player in join state 1, 0, 2, 3 or 4, one in the game, or an
// id the server has no slot for) and the packet. Every input starts from the
// same loaded world with the same six players.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/ks2_demo_world.h"
#include "shooter/net/message_table.h"
#include "shooter/net/rules.h"
#include "shooter/net/server.h"
#include "shooter/system/sysmgr.h"
#include "shooter/world/game.h"
#include "shooter/world/mission.h"
#include "shooter/world/world.h"

using namespace ks2;

namespace {

constexpr int16_t kStates[6] = {kSlotJoined, kSlotIdle, kSlotMissionOver, kSlotDescribing, kSlotWorld, kSlotInGame};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  if (!ks2fuzz::DemoWorld::Restore()) __builtin_trap();
  game_Setup = GameSetup{};
  game_Setup.networkGame = 1;
  game_Setup.isHost = 1;
  game_Setup.localPlayer = 0;
  game_Setup.gameType = 2;
  game_StepCount = 0;
  game_MissionOver = 0;
  game_TimeLeft = -1;
  networkDelay = 0;
  packetInterval = 1;
  server_Services = server_DefaultServices();
  server_Services.pumpMessages = [] { return 0; };
  server_Services.systemLine = [](const char*, int32_t) {};
  server_Init();
  server_DefaultOptions();
  server_SetRunning(1);
  static const uint8_t kRecord[32] = {};
  for (int i = 0; i < 6; ++i) {
    PlayerAddedCB(uint32_t(11 + i), kRecord, sizeof kRecord);
    const int slot = server_SlotOfId(uint32_t(11 + i));
    if (slot < 0) __builtin_trap();
    server_Slots[slot].state = kStates[i];
    server_FillAmmunition(slot);
    if (server_Slots[slot].person) server_Slots[slot].person->flags &= ~kDcbOutOfWorld;
  }
  const int sender = data[0] & 7;
  server_ParseIncomingMessage(data + 1, size - 1, sender < 6 ? uint32_t(11 + sender) : 77u);
  ++game_StepCount;
  server_Frame();
  return 0;
}
