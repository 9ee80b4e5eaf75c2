// Least bodies of the session's senders until the message layers of both
// directions build them: each sends its message's layout.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/core/bytes.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/net/host_bound.h"
#include "wargame/net/message_senders.h"
#include "wargame/net/messages.h"
#include "wargame/net/session_state.h"
#include "wargame/net/transport.h"
#include "wargame/net/transport_services.h"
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

bool ToClient(const std::vector<uint8_t>& m) {
  return net_HostLinkUp() && net_HostSend(&net_PeerSlot(0), m, int(m.size()), true);
}

}  // namespace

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
  return ToClient(VersionCheckMessage(36, text, values));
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
// Stand-in: the client-bound layer's flight count.
bool net_PeerSendFleeCount(PeerSlot*, int count) {
  auto m = Frame(32, 8);
  m[4] = uint8_t(count >> 8);
  m[5] = uint8_t(count);
  return ToClient(m);
}
// Stand-in: the client-bound layer's report of a placed team.
bool net_PeerSendTeamMoved(PeerSlot*, const Team* team) {
  if (team == nullptr) return false;
  auto m = Frame(18, 8);
  m[4] = uint8_t(team->side);
  m[6] = uint8_t(team->index >> 8);
  m[7] = uint8_t(team->index);
  return ToClient(m);
}
// Stand-in: the client-bound layer's turn block.
bool net_BroadcastTurnBlock(const uint8_t* block) { return block != nullptr && ToClient(TurnBlockMessage(53, block)); }
// Stand-in: the client-bound layer's end state.
void net_SendEndState(int cohesion0, int cohesion1) {
  auto m = Frame(15, 16);
  const Operation* op = CurrentOperation();
  m[4] = op != nullptr ? op->endCode : 0;
  for (int i = 0; i < 4; ++i) {
    m[size_t(8 + i)] = uint8_t(uint32_t(cohesion0) >> (24 - 8 * i));
    m[size_t(12 + i)] = uint8_t(uint32_t(cohesion1) >> (24 - 8 * i));
  }
  ToClient(m);
}

}  // namespace hf4
