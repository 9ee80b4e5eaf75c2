// The client's handlers of the host's version and pause-flag messages, for
// the session's checks until the client-bound layer is built.
#pragma once

#include "wargame/net/messages.h"
#include "wargame/net/session_state.h"

namespace hf4::session_handlers {

inline int TakeVersion(Message m) {
  net_SetVersionReceived(true);
  net_StorePeerVersion({reinterpret_cast<const char*>(m.data() + 4), kVersionFieldSize});
  return 0;
}
inline int TakeFlags(Message m) {
  net_ApplyPeerFlags(m[4]);
  return 0;
}

}  // namespace hf4::session_handlers
