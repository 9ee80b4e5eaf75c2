// The host's client-bound sends that the battle itself calls through its
// peer entries (client_bound.cpp); kept apart from the message layer's
// types so that battle code can name them.
#pragma once

#include <cstdint>

namespace hf4 {

// The client side's air-strike and artillery readiness (sent when the
// slot has a connection; `side` is always the client's).
void net_BroadcastSupportReady(int side, uint8_t airStrike, uint8_t artillery);
// The battle's end time (host of a network game; the builder sends the
// battle's own value).
void net_BroadcastBattleEndTime(int32_t endTime);

}  // namespace hf4
