// The handlers of the peer's version and pause-flag messages as the message
// layers of both directions give them, for the session's checks until those
// layers are built.
#pragma once

#include "wargame/net/messages.h"
#include "wargame/net/session_state.h"

namespace hf4::session_handlers {

inline int TakeVersion(Message m) {
  net_SetVersionReceived(true);
  net_StorePeerVersion({reinterpret_cast<const char*>(m.data() + 4), kVersionFieldSize});
  return 0;
}
inline int TakeVersionHost(PeerSlot*, Message m) { return TakeVersion(m); }
inline int TakeFlags(Message m) {
  net_ApplyPeerFlags(m[4]);
  return 0;
}
inline int TakeFlagsHost(PeerSlot*, Message m) { return TakeFlags(m); }

}  // namespace hf4::session_handlers
