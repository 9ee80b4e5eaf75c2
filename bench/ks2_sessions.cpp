// The session core's cost per packet: 10,000 packets of 1,400 bytes from a
// joined machine to its host, on the in-process hub and on real loopback
// sockets, beside the same packets through bare sendto/recvfrom in the same
// run. Budget: the core adds under 5 us per packet over the bare sockets.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/core/socket.h"
#include "platform/net/session_core.h"

namespace {

using namespace plat;
using namespace plat::net;

constexpr int kPackets = 10000;
constexpr int kBurst = 32;  // sent before the receiver reads, within a socket buffer
const std::vector<uint8_t> kPacket(1400, 0x5a);

struct Session {
  uint32_t now = 1000;
  SessionCore host{[this] { return now; }}, client{[this] { return now; }};
  uint32_t me = 0, server = 0;

  bool Start(const PortFactory& ports) {
    host.UsePort(ports({kLoopbackIp, 0}, false));
    client.UsePort(ports({kLoopbackIp, 0}, false));
    if (!host.port() || !client.port()) return false;
    SessionInfo info;
    info.maxPlayers = 4;
    if (!host.Host(info, "")) return false;
    server = host.CreatePlayer("Host", {}, true);
    client.StartJoin(host.port()->LocalAddress(), info.application, host.session().instance, "");
    for (int i = 0; i < 100000 && client.joinState() == JoinState::Connecting; ++i) {
      host.Poll();
      client.Poll();
    }
    me = client.CreatePlayer("Visitor", {}, false);
    host.Poll();
    CoreEvent e;
    while (host.NextEvent(e)) {
    }
    return client.joined();
  }

  // Every packet sent and read; the count that arrived.
  int Run() {
    int got = 0;
    CoreEvent e;
    for (int sent = 0; sent < kPackets;) {
      for (int i = 0; i < kBurst && sent < kPackets; ++i, ++sent) client.Send(me, server, kPacket, false);
      host.Poll();
      while (host.NextEvent(e)) ++got;
    }
    return got;
  }
};

void BM_SessionCoreOnTheHub(benchmark::State& state) {
  Hub hub;
  Session s;
  if (!s.Start(hub.Ports())) return state.SkipWithError("no session");
  for (auto _ : state) benchmark::DoNotOptimize(s.Run());
  state.SetItemsProcessed(state.iterations() * kPackets);
}
BENCHMARK(BM_SessionCoreOnTheHub)->Unit(benchmark::kMillisecond);

void BM_SessionCoreOnLoopback(benchmark::State& state) {
  Session s;
  if (!s.Start(UdpPorts())) return state.SkipWithError("no session");
  int got = 0;
  for (auto _ : state) got += s.Run();
  state.SetItemsProcessed(state.iterations() * kPackets);
  state.counters["arrived"] = double(got) / double(state.iterations() * kPackets);
}
BENCHMARK(BM_SessionCoreOnLoopback)->Unit(benchmark::kMillisecond);

void BM_BareSocketsOnLoopback(benchmark::State& state) {
  UdpSocket from, to;
  if (!from.Open({kLoopbackIp, 0}) || !to.Open({kLoopbackIp, 0})) return state.SkipWithError("no sockets");
  to.SetReceiveBuffer(1 << 20);
  const SocketAddress target = to.LocalAddress();
  std::vector<uint8_t> buffer(kDatagramMax);
  int got = 0;
  for (auto _ : state) {
    for (int sent = 0; sent < kPackets;) {
      for (int i = 0; i < kBurst && sent < kPackets; ++i, ++sent) from.SendTo(target, kPacket);
      size_t size = 0;
      SocketAddress sender;
      while (to.ReceiveFrom(buffer, size, sender) == IoResult::Done) ++got;
    }
  }
  state.SetItemsProcessed(state.iterations() * kPackets);
  state.counters["arrived"] = double(got) / double(state.iterations() * kPackets);
}
BENCHMARK(BM_BareSocketsOnLoopback)->Unit(benchmark::kMillisecond);

}  // namespace
