// Datagrams into the shooter's session core: a host and a joined machine
// on the in-process hub receive the input's datagrams, each as if from the
// other machine or from a stranger. The input is a series of records:
// flags u8 (bit 0: to the joined machine; bit 1: from a stranger), length
// u16, the datagram. Nothing may crash, and a stranger changes nothing.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/core/bytes.h"
#include "platform/net/session_core.h"

namespace {

using namespace plat;
using namespace plat::net;

constexpr uint16_t kHostPort = 3568;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Hub hub;
  uint32_t now = 1000;
  SessionCore host([&] { return now; }), client([&] { return now; });
  host.UsePort(hub.Ports()({kLoopbackIp, kHostPort}, true));
  client.UsePort(hub.Ports()({kLoopbackIp, 0}, true));
  SessionInfo info;
  info.application[0] = 1;
  info.maxPlayers = 8;
  if (!host.Host(info, "pw")) return 0;
  host.CreatePlayer("Host", {}, true);
  client.StartJoin({kLoopbackIp, kHostPort}, info.application, host.session().instance, "pw");
  for (int i = 0; i < 20 && client.joinState() == JoinState::Connecting; ++i) {
    host.Poll();
    client.Poll();
  }
  if (!client.joined()) std::abort();
  const uint8_t record[32] = {};
  client.CreatePlayer("Visitor", record, false);
  host.Poll();
  client.Poll();
  CoreEvent e;
  while (host.NextEvent(e)) {
  }
  const SocketAddress hostAddress{kLoopbackIp, kHostPort}, clientAddress = client.port()->LocalAddress();
  const SocketAddress stranger{kLoopbackIp, 9};

  ByteReader r(std::span<const uint8_t>(data, size));
  bool strangersOnly = true;
  while (!r.AtEnd()) {
    const uint8_t flags = r.u8();
    const size_t length = r.u16();
    const auto bytes = r.Span(std::min(length, r.remaining()));
    if (!r.ok()) break;
    const bool toClient = flags & 1;
    const bool fromStranger = flags & 2;
    strangersOnly = strangersOnly && fromStranger;
    SessionCore& target = toClient ? client : host;
    target.HandleDatagram(fromStranger ? stranger : toClient ? hostAddress : clientAddress, bytes);
    now += flags >> 4;
    target.Poll();
  }
  int events = 0;
  while (host.NextEvent(e) || client.NextEvent(e)) ++events;
  if (strangersOnly && (events != 0 || !client.joined() || host.playerCount() != 2)) std::abort();
  return 0;
}
