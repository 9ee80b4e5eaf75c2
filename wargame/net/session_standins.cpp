// The session record and the accessors the transport and the message layer
// read, until the network session (per-frame poll, handshake, readiness)
// is built over them.
#include "wargame/campaign/game_settings.h"
#include "wargame/net/session_state.h"

namespace hf4 {

NetSessionState& NetSession() {
  static NetSessionState state;
  return state;
}

bool net_IsNetworkGame() {
  const GameSettingsRecord* s = GetGameSettingsRecord();
  return s && s->networkGame == 1;
}

// Stand-in: the link state is only recorded (no transition handling yet).
void net_SetLinkState(int state) { NetSession().linkState = state; }
// Stand-in: the ready flag as the record holds it.
bool net_IsPeerReady() { return NetSession().peerReady != 0; }
// Stand-in: the unit-counts flag as the record holds it.
bool net_UnitCountsSent() { return NetSession().unitCountsSent != 0; }

}  // namespace hf4
