// ks2netpeer: one machine of a shooter session over the real transport, for
// the two-process loopback tests (and for trying sessions by hand).
//
//   ks2netpeer host|hold  lanwick|lan PORT PASSWORD COUNT
//   ks2netpeer join|watch lanwick|lan PORT PASSWORD COUNT
//
// host: hosts on PORT (the session library may take another free port; the
// "port N" line names it), waits for a player, exchanges COUNT numbered
// packets each way, then waits for the player to leave. join: finds the
// session on 127.0.0.1 (the LAN service by its "broadcast", bound to
// loopback), joins with PASSWORD, creates a player with 32 bytes of data,
// exchanges the packets and leaves. hold hosts until it is killed; watch
// joins and waits for the server to be gone. Each step prints a line; the
// exit code is 0 when every check held.
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/bytes.h"
#include "platform/core/clock.h"
#include "platform/core/socket.h"
#include "platform/ks2dplay/ks2dplay.h"
#include "platform/lanwick/lanwick.h"
#include "platform/net/session_core.h"
#include "platform/video/backend.h"
#include "shooter/net/transport.h"
#include "shooter/system/mem.h"
#include "shooter/system/window.h"

namespace {

using namespace ks2;

constexpr size_t kPacketSize = 208;
constexpr uint32_t kMagic = 0x4b53504b;

struct Events {
  uint32_t joined = 0;
  std::vector<uint8_t> joinedData;
  bool left = false, gone = false;
} g_events;

struct Tally {
  std::vector<bool> seen;
  int good = 0, bad = 0, repeated = 0;
};

// A line on standard output, flushed at once.
[[gnu::format(printf, 1, 2)]] void Say(const char* format, ...) {
  va_list values;
  va_start(values, format);
  std::vprintf(format, values);
  va_end(values);
  std::printf("\n");
  std::fflush(stdout);
}

void Nap() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

// Packet `seq` going `direction` (0 up to the host, 1 down).
std::vector<uint8_t> Packet(uint32_t seq, uint8_t direction) {
  plat::ByteWriter w;
  w.u32(kMagic + direction);
  w.u32(seq);
  for (size_t i = 8; i < kPacketSize; ++i) w.u8(uint8_t(seq * 31 + i * 7 + direction));
  return w.Take();
}

void Check(const uint8_t* message, size_t size, uint8_t direction, Tally& t) {
  plat::ByteReader r(message, size);
  const uint32_t magic = r.u32();
  const uint32_t seq = r.u32();
  if (!r.ok() || magic != kMagic + direction || seq >= t.seen.size() ||
      std::vector<uint8_t>(message, message + size) != Packet(seq, direction)) {
    ++t.bad;
    return;
  }
  if (t.seen[seq]) {
    ++t.repeated;
    return;
  }
  t.seen[seq] = true;
  ++t.good;
}

void Drain(uint8_t direction, Tally& t) {
  sys_PumpMessages();
  while (const uint8_t* m = transport_GetMessage()) Check(m, transport_State().lastMessageSize, direction, t);
}

bool Before(uint32_t deadline) { return int32_t(plat::ClockMs() - deadline) < 0; }

int Fail(const char* what) {
  Say("failed: %s", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: ks2netpeer host|hold|join|watch lanwick|lan PORT PASSWORD COUNT\n");
    return 2;
  }
  const std::string role = argv[1], kind = argv[2];
  const int port = std::atoi(argv[3]);
  const char* password = argv[4];
  const int count = std::atoi(argv[5]);
  const bool lan = kind == "lan";
  const bool hosting = role == "host" || role == "hold";
  // The network's time is the machine's, also when a test runs this under
  // the headless back end (whose clock moves only when driven).
  plat::UseBackend(plat::BackendKind::Sdl);
  if (mem_Init() != 0 || mem_InitSysPool() != 0) return Fail("memory");
  transport_SetPlayerAddedCallback([](uint32_t id, const uint8_t* d, size_t n) {
    g_events.joined = id;
    g_events.joinedData.assign(d, d + n);
  });
  transport_SetPlayerRemovedCallback([](uint32_t) { g_events.left = true; });
  transport_SetServerGoneCallback([](uint32_t) { g_events.gone = true; });
  transport_SetSessionLostCallback([](int) { g_events.gone = true; });
  // A short silence time-out, so that a killed host shows soon.
  plat::lanwick::DefaultLanwick().core().timing.timeoutMs = 3000;
  plat::ks2dplay::DefaultKs2DPlay().core().timing.timeoutMs = 3000;
  plat::ks2dplay::DefaultKs2DPlay().SetLanPort(uint16_t(port));
  plat::ks2dplay::DefaultKs2DPlay().SetBroadcastAddress(plat::kLoopbackIp);

  transport_Select(lan ? 0 : 1);
  if (transport_Init() != 0) return Fail("init");
  if (lan) {
    if (transport_OpenIpx() != 0) return Fail("open");
  } else if (hosting) {
    transport_SetDynamicPortUsage(1);
    transport_EnableServerCompression(1);
    transport_SetPorts(port, port);
    if (transport_OpenTcpIp("") != 0) return Fail("open");
  } else {
    transport_SetPorts(port, port);
    transport_SetDynamicPortUsage(0);
    if (transport_OpenTcpIp("127.0.0.1") != 0) return Fail("open");
  }

  Tally tally;
  tally.seen.assign(size_t(count), false);
  const uint8_t inbound = hosting ? 0 : 1;
  uint32_t deadline = plat::ClockMs() + 30000;
  if (hosting) {
    if (transport_HostSession("Loopback", 0, 8, password, 1, 2, 3, 4) != 0) return Fail("host");
    if (transport_CreatePlayer("Host", 1, nullptr, 0) != 0) return Fail("server player");
    int receivePort = port;
    if (!lan) transport_GetReceivePort(&receivePort);
    Say("port %d", receivePort);
    if (role == "hold") {
      for (;;) {
        Drain(inbound, tally);
        Nap();
      }
    }
    while (!g_events.joined && Before(deadline)) {
      Drain(inbound, tally);
      Nap();
    }
    if (!g_events.joined) return Fail("nobody joined");
    std::vector<uint8_t> record(32);
    for (size_t i = 0; i < record.size(); ++i) record[i] = uint8_t(i * 5 + 1);
    Say("joined %u %zu %s", g_events.joined, g_events.joinedData.size(),
        g_events.joinedData == record ? "data-ok" : "data-wrong");
  } else {
    SessionNode* node = nullptr;
    while (!node && Before(deadline)) {
      transport_EnumSessions();
      for (int i = 0; i < 20; ++i) {
        sys_PumpMessages();
        Nap();
      }
      node = transport_FindSessionByNumber(0);
    }
    if (!node) return Fail("no session found");
    Say("found %s %d", node->name, node->passwordRequired);
    int answer;
    while ((answer = transport_JoinSession(node, password)) == 1) Nap();
    if (answer != 0) {
      Say("join %d", answer);
      return 1;
    }
    std::vector<uint8_t> record(32);
    for (size_t i = 0; i < record.size(); ++i) record[i] = uint8_t(i * 5 + 1);
    if (transport_CreatePlayer("Visitor", 0, record.data(), record.size()) != 0) return Fail("player");
    if (lan && transport_WaitServerId() != 0) return Fail("server id notice");
    Say("joined");
    if (role == "watch") {
      deadline = plat::ClockMs() + 30000;
      while (!g_events.gone && Before(deadline)) {
        Drain(inbound, tally);
        Nap();
      }
      if (!g_events.gone) return Fail("the server did not go");
      Say("gone");
      return 0;
    }
  }

  // Both ways at once, paced: a full socket buffer drops what the session
  // library sends, so what arrives is checked whole and counted.
  const uint32_t to = g_events.joined;
  int busy = 0, failed = 0;
  for (int seq = 0; seq < count; ++seq) {
    const auto packet = Packet(uint32_t(seq), hosting ? 1 : 0);
    const int r = hosting ? transport_SendToClient(packet.data(), packet.size(), to)
                          : transport_SendToServer(packet.data(), packet.size());
    if (r == 2) ++busy;
    if (r == 1) ++failed;
    if (seq % 8 == 7) {
      Drain(inbound, tally);
      Nap();
    }
  }
  // Then what is still on its way, until the peer has been quiet a while.
  deadline = plat::ClockMs() + 60000;
  uint32_t quietSince = plat::ClockMs();
  int last = -1;
  while (Before(deadline) && (hosting ? !g_events.left : tally.good < count)) {
    Drain(inbound, tally);
    if (tally.good + tally.bad != last) {
      last = tally.good + tally.bad;
      quietSince = plat::ClockMs();
    }
    if (!hosting && plat::ClockMs() - quietSince > 2000) break;
    Nap();
  }
  Say("received %d bad %d repeated %d busy %d failed %d", tally.good, tally.bad, tally.repeated, busy, failed);
  if (hosting) {
    if (!g_events.left) return Fail("the player did not leave");
    Say("left");
  } else {
    transport_CloseSession();
  }
  transport_Close();
  const bool ok = tally.bad == 0 && failed == 0 && tally.good * 100 >= count * 90;
  return ok ? 0 : 1;
}
