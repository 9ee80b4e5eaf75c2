// The game-event hooks over the in-process loopback: silent outside a
// network game and on the wrong role, the host's events reach its client,
// and the client's hover reports are throttled.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "wargame/battle_data/battle_records.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/net/game_hooks.h"
#include "wargame/net/session_state.h"
#include "wargame/net/tests/loopback_fixture.h"
#include "wargame/shell/services_net.h"

namespace hf4::nettest {

namespace {

std::vector<int> TypesOf(const std::vector<std::vector<uint8_t>>& messages) {
  std::vector<int> types;
  for (const auto& m : messages) {
    int32_t type = 0;
    if (m.size() >= 4) std::memcpy(&type, m.data(), 4);
    types.push_back(type);
  }
  return types;
}

// Every hook a front-end or battle event calls, once.
void CallEveryEventHook() {
  net_HostSendStartGame();
  net_SendFrontEndMode(6);
  net_HostSendSoundAt(12, 0, 100, 200);
  net_HostSendCeaseFire(0, 1);
  net_HostSendBattleEnd();
  net_NotifyPeerContinue();
  net_HostSendClockSync();
  net_ClientSendHoverTeam(nullptr);
  net_ClientSendSelectedTeam(nullptr);
}

}  // namespace

TEST_F(HostTransportTest, EventHooksAreSilentOutsideANetworkGameAndReachTheClientInOne) {
  PeerReceived();
  GetGameSettingsRecord()->networkGame = 0;
  CallEveryEventHook();
  EXPECT_TRUE(PeerReceived().empty());
  GetGameSettingsRecord()->networkGame = 1;
  CallEveryEventHook();
  // The host's forms only: start, front-end mode, voice, cease-fire, battle
  // end, continue; no clock outside a battle, no client request.
  EXPECT_EQ(TypesOf(PeerReceived()), (std::vector<int>{27, 37, 25, 29, 23, 24}));
}

TEST_F(ClientTransportTest, HoverReportsWaitForTheBattleFiveClockUnitsAndAnotherTeam) {
  Connect(kConnectionDirectTcp);
  auto received = [this] {
    std::vector<uint8_t> buffer(1024);
    dp::Incoming in;
    int hovers = 0;
    for (int k = 0; k < 50; ++k, peer_->Pump())
      if (peer_->Receive(in, buffer) == dp::Result::Ok && in.kind == dp::EventKind::Message && in.size >= 4 &&
          buffer[0] == 10)
        ++hovers;
    return hovers;
  };
  received();
  Team a, b;
  a.side = 1;
  a.index = 3;
  b.side = 1;
  b.index = 4;
  GameSettingsRecord& s = *GetGameSettingsRecord();
  struct Step {
    int started, time;
    const Team* team;
    int sent;
  } const steps[] = {
      {0, 100, &a, 0},  // before the battle started
      {1, 100, &a, 1},  {1, 103, &b, 0},  // within five units
      {1, 110, &a, 0},                     // the same team as last time
      {1, 110, &b, 1},  {1, 3, &a, 0},     // the clock went back: from 0 again
      {1, 7, &a, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.time);
    s.battleStarted = uint8_t(step.started);
    BattleTime = step.time;
    net_ClientSendHoverTeam(step.team);
    EXPECT_EQ(received(), step.sent);
  }
  BattleTime = 0;
}

}  // namespace hf4::nettest
