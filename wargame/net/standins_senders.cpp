// Least bodies of the session's senders until the message layers of both
// directions build them: each sends its message's layout.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/core/bytes.h"
#include "wargame/net/message_senders.h"
#include "wargame/net/messages.h"
#include "wargame/net/session_state.h"
#include "wargame/net/transport.h"
#include "wargame/shell/services_net.h"

namespace hf4 {

namespace {

std::vector<uint8_t> Frame(int type, size_t length) {
  std::vector<uint8_t> m(length, 0);
  plat::ByteWriter w;
  w.i32(type);
  std::copy(w.bytes().begin(), w.bytes().end(), m.begin());
  return m;
}

void PutLe(std::vector<uint8_t>& m, size_t at, uint32_t v, int width) {
  for (int i = 0; i < width; ++i) m[at + size_t(i)] = uint8_t(v >> (8 * i));
}

std::vector<uint8_t> VersionMessage(int type, std::string_view text, const std::array<int32_t, 6>& values) {
  auto m = Frame(type, 60);
  std::memcpy(m.data() + 4, text.data(), std::min(text.size(), kVersionFieldSize - 1));
  for (size_t i = 0; i < values.size(); ++i) PutLe(m, 36 + 4 * i, uint32_t(values[i]), 4);
  return m;
}

bool ToHost(const std::vector<uint8_t>& m) { return net_ClientSend(m, int(m.size()), true); }
bool ToClient(const std::vector<uint8_t>& m) {
  return net_HostLinkUp() && net_HostSend(&net_PeerSlot(0), m, int(m.size()), true);
}

}  // namespace

// Stand-in: the host-bound layer's sender of control codes.
bool net_SendControlCode(int code) {
  auto m = Frame(3, 8);
  m[4] = uint8_t(code >> 8);
  m[5] = uint8_t(code);
  return ToHost(m);
}
// Stand-in: the host-bound layer's sender of pause flags.
bool net_SendSharedFlags(int value) {
  auto m = Frame(5, 8);
  PutLe(m, 4, uint32_t(value), 4);
  return ToHost(m);
}
// Stand-in: the host-bound layer's sender of the version.
bool net_SendVersionCheck(std::string_view text, const std::array<int32_t, 6>& values) {
  return ToHost(VersionMessage(11, text, values));
}
// Stand-in: the client-bound layer's control-code sender (link up only).
bool net_HostSendControlCode(int code) {
  if (net_GetLinkState() != kLinkUp) return false;
  auto m = Frame(41, 8);
  PutLe(m, 4, uint32_t(code), 2);
  return ToClient(m);
}
// Stand-in: the client-bound layer's sender of pause flags.
bool net_BroadcastSharedFlags(int value) {
  auto m = Frame(22, 8);
  m[4] = uint8_t(value);
  return ToClient(m);
}
// Stand-in: the client-bound layer's sender of the version.
bool net_BroadcastVersionCheck(std::string_view text, const std::array<int32_t, 6>& values) {
  return ToClient(VersionMessage(36, text, values));
}
// Stand-in: the client-bound layer's sender of the battle speed.
bool net_BroadcastBattleSpeed(int code) {
  auto m = Frame(46, 8);
  PutLe(m, 4, uint32_t(code), 4);
  return ToClient(m);
}
// Stand-in: the client-bound layer's ready report.
bool net_BroadcastPeerReady() { return ToClient(Frame(28, 4)); }
// Stand-in: the set-up record's body is the client-bound layer's; a record of
// the right length with nothing filled in is sent.
bool net_BroadcastSessionSettings() { return ToClient(Frame(17, 932)); }

}  // namespace hf4
