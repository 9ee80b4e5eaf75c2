// One battle step of the wargame host's network traffic through the
// in-process loopback pair: 300 messages of 30 bytes collected and sent as
// one Bundle, beside the same 300 sent one by one. Each run includes the
// client side taking everything off the pair. Budget: the bundled step
// within 50 us and at most half the one-by-one cost.
//
// The per-frame poll (NetPoll) on a host and on a client with the link up
// and nothing waiting: budget 5 us a call. A client pass that takes one full
// Bundle off the pair (the scripted host's send included) and dispatches it
// to recording handlers: budget 50 us.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/hf4_demo_battle.h"
#include "platform/backends/headless/headless.h"
#include "platform/dplay/session.h"
#include "platform/video/backend.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/harness/battle_harness.h"
#include "wargame/net/game_hooks.h"
#include "wargame/net/messages.h"
#include "wargame/net/replication.h"
#include "wargame/net/session_state.h"
#include "wargame/net/transfer.h"
#include "wargame/net/transport.h"
#include "wargame/shell/services_net.h"
#include "platform/core/paths.h"

namespace {

namespace dp = plat::dplay;
using namespace hf4;

struct Pair {
  dp::LoopbackHub hub;
  std::unique_ptr<dp::Network> peerNet;
  std::unique_ptr<dp::Session> peer;
  std::vector<uint8_t> buffer = std::vector<uint8_t>(70000);
  std::vector<uint8_t> message = std::vector<uint8_t>(30);

  Pair() {
    plat::UseBackend(plat::BackendKind::Headless);
    LoadResourceLibraryFrom(HFKS_BINARY_DIR "/wargame/resources/HFResourceDLL");
    CreateGameSettingsRecord();
    GetGameSettingsRecord()->networkGame = 1;
    NetSession().isHost = 1;
    NetSession().connectionType = kConnectionTcp;
    net_UseNetworkForTest([this] { return hub.Endpoint(plat::kLoopbackIp); });
    InitNetworkDefaults();
    net_EnumProviders();
    if (!net_InitializeConnection(kConnectionTcp) || !net_CreateSession() || !net_CreatePlayer("Host")) std::abort();
    hub.SetIdle([] { net_HostService(); });
    peerNet = hub.Endpoint(0x7F000002);
    dp::SessionConfig config;
    config.port = kDefaultSessionPort;
    peer = std::make_unique<dp::Session>(*peerNet, config);
    peer->InitializeConnection("");
    std::vector<dp::SessionDesc> found;
    for (int k = 0; k < 1000 && peer->EnumSessions(net_ApplicationGuid(), found) != dp::Result::Ok; ++k) {
      net_HostService();
      plat::headless::Advance(10);
    }
    uint32_t id = 0;
    if (found.empty() || peer->Join(found[0].instance) != dp::Result::Ok ||
        peer->CreatePlayer("Client", 0, id) != dp::Result::Ok)
      std::abort();
    net_HostService();
    if (!net_HostLinkUp()) std::abort();
    NetSession().unitCountsSent = 1;
    net_AllocPeerBundle(net_PeerSlot(0));
    // A TeamLogMessage with texts of 4 and 6 bytes: 30 bytes.
    message[0] = 1;
    message[16] = 4;
    message[17] = 6;
  }
  size_t Drain() {
    size_t got = 0;
    dp::Incoming in;
    while (peer->Receive(in, buffer) == dp::Result::Ok) got += in.size;
    return got;
  }
};

Pair& GetPair() {
  static Pair pair;
  return pair;
}

void BM_BundledBattleStep(benchmark::State& state) {
  Pair& p = GetPair();
  for (auto _ : state) {
    for (int k = 0; k < 300; ++k) net_QueueToPeer(nullptr, p.message, 30);
    net_FlushPeerBundles();
    benchmark::DoNotOptimize(p.Drain());
  }
}
BENCHMARK(BM_BundledBattleStep);

void BM_SameMessagesOneByOne(benchmark::State& state) {
  Pair& p = GetPair();
  for (auto _ : state) {
    for (int k = 0; k < 300; ++k) net_HostSend(&net_PeerSlot(0), p.message, 30, true);
    benchmark::DoNotOptimize(p.Drain());
  }
}
BENCHMARK(BM_SameMessagesOneByOne);

void BM_NetPollHostIdle(benchmark::State& state) {
  GetPair();
  NetSession().linkState = kLinkUp;  // the handshake is done
  for (auto _ : state) benchmark::DoNotOptimize(NetPoll());
}
BENCHMARK(BM_NetPollHostIdle);

// A working file of 1 MB as a saved operation holds its data: runs of
// records with small numbers among zero filler and some noise.
const std::vector<uint8_t>& WorkingFile() {
  static const std::vector<uint8_t> file = [] {
    std::mt19937 rng(5);
    std::vector<uint8_t> bytes(1 << 20);
    for (size_t i = 0; i < bytes.size(); ++i) {
      const size_t record = i % 166;
      bytes[i] = record < 40 ? uint8_t(rng() % 8) : record < 60 ? uint8_t(rng()) : record < 100 ? uint8_t(record) : 0;
    }
    return bytes;
  }();
  return file;
}

void BM_PackAndUnpackWorkingFile(benchmark::State& state) {
  const auto& source = WorkingFile();
  size_t packed = 0;
  for (auto _ : state) {
    const auto file = PackTransferBytes(source, kTransferWorkingFile);
    const auto back = UnpackTransferBytes(*file);
    if (!back || back->size() != source.size()) state.SkipWithError("not unpacked");
    packed = file->size();
  }
  state.counters["transfer_bytes"] = double(packed);
}
BENCHMARK(BM_PackAndUnpackWorkingFile)->Unit(benchmark::kMillisecond);

// The host sends the packed working file to its client on the loopback
// pair, one chunk per pass of the host service, the client's side taking
// what arrives; one pass a millisecond as the program's wait loops run
// would add the pass count in milliseconds (`passes`).
void BM_SendWorkingFileOneChunkAPass(benchmark::State& state) {
  Pair& p = GetPair();
  const std::string folder = (std::filesystem::temp_directory_path() / "transfer").string() + "/";
  plat::CreateFolders(folder);
  net_SetTransferFoldersForTest(folder, folder);
  const std::string source = folder + "Working";
  plat::WriteFileAtomic(source, WorkingFile());
  int passes = 0;
  for (auto _ : state) {
    if (!net_PackTransferFile(source, kTransferWorkingFile)) state.SkipWithError("not packed");
    passes = 0;
    while (net_PeerSlot(0).transferFile) {
      net_HostService();
      p.Drain();
      ++passes;
    }
  }
  state.counters["passes"] = passes;
  net_SetTransferFoldersForTest({}, {});
}
BENCHMARK(BM_SendWorkingFileOneChunkAPass)->Unit(benchmark::kMillisecond);

// One step of the demo battle (fifteen squads a side running across the
// map) on a host whose loopback client holds the full state: the battle
// tick with every hook of the step bound as the program binds them (the
// replication's change pass among them), then the step's flush of the
// client's bundle and, every tenth step, the watched teams. The client's
// side takes what arrives, untimed. Counters: the tick's and the network
// work's mean (tick_mean_us, net_mean_us) and the bytes the client got a
// step. Budget: 0.5 ms for the network's share (the whole step beside the
// same step without a network game, BM_BattleStep of hf4_battle_step).
void BM_HostBattleStepWithHooks(benchmark::State& state) {
  Pair& p = GetPair();
  static const std::string dataSet = bench::Hf4DataSet("hfks-bench-net-battle");
  if (dataSet.empty()) {
    state.SkipWithError("the demo data set cannot be written");
    return;
  }
  double tickWall = 0;
  std::chrono::steady_clock::time_point tickStart;
  hf4::harness::HarnessOptions options;
  options.steps = 1 << 30;
  options.aroundTick = [&](int, bool after) {
    if (!after) {
      tickStart = std::chrono::steady_clock::now();
      return;
    }
    tickWall = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - tickStart).count();
  };
  const NetNeighbours before = net_Neighbours();
  NetNeighbours during = before;
  during.isBattleActive = [] { return true; };
  std::unique_ptr<hf4::harness::BattleSession> session;
  std::string out, err;
  // The battle opened as a network game's host, its client sent the full
  // state (not timed).
  const auto open = [&] {
    if (session) session->Finish(out, err);
    session = std::make_unique<hf4::harness::BattleSession>();
    if (session->Open(dataSet + "/Scenarios/fullroster.txt", options, out, err) != 0) return false;
    bench::OrderEveryTeamAcross();
    if (!GetGameSettingsRecord()) CreateGameSettingsRecord();
    GetGameSettingsRecord()->networkGame = 1;
    NetSession().isHost = 1;
    NetSession().unitCountsSent = 1;
    PeerSlot& slot = net_PeerSlot(0);
    slot.flags = kPeerRegistered;
    net_SendFullState(slot);
    net_FlushPeerBundles();
    p.Drain();
    // Deployment is over on both sides: the step's changes go into the bundle.
    GetGameSettingsRecord()->battleStarted = 1;
    NetSession().peerReady = 1;
    return true;
  };
  SetNetNeighbours(during);
  if (!open()) {
    SetNetNeighbours(before);
    state.SkipWithError(err.c_str());
    return;
  }
  std::vector<double> ticks, nets;
  size_t bytes = 0;
  int steps = 0;
  for (auto _ : state) {
    tickWall = 0;
    if (!session->Step()) {
      state.PauseTiming();
      if (!open()) {
        state.SkipWithError(err.c_str());
        break;
      }
      state.ResumeTiming();
      continue;
    }
    const auto start = std::chrono::steady_clock::now();
    net_FlushPeerBundles();
    if ((BattleTime + 1) % 10 == 0) net_HostSendWatchedTeams();
    const double netWall = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime((tickWall + netWall) / 1e6);
    ticks.push_back(tickWall);
    nets.push_back(netWall);
    bytes += p.Drain();
    ++steps;
  }
  if (session) session->Finish(out, err);
  NetSession().peerReady = 0;
  if (GetGameSettingsRecord()) GetGameSettingsRecord()->battleStarted = 0;
  SetNetNeighbours(before);
  if (!GetGameSettingsRecord()) CreateGameSettingsRecord();
  const auto mean = [](const std::vector<double>& v) {
    double sum = 0;
    for (double x : v) sum += x;
    return v.empty() ? 0.0 : sum / double(v.size());
  };
  state.counters["tick_mean_us"] = mean(ticks);
  state.counters["net_mean_us"] = mean(nets);
  state.counters["client_bytes_per_step"] = steps ? double(bytes) / steps : 0.0;
}
BENCHMARK(BM_HostBattleStepWithHooks)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(1000);

// One role per process: the client benchmarks come last and turn this
// process's transport into the client of a scripted host.
int g_dispatched = 0;
int CountMessage(Message) {
  ++g_dispatched;
  return 0;
}

struct ClientPair {
  dp::LoopbackHub hub;
  std::unique_ptr<dp::Network> hostNet;
  std::unique_ptr<dp::Session> host;
  std::array<uint8_t, 12 + kBundleCapacity> bundle{};
  size_t bundleLength = 0;
  int carried = 0;

  ClientPair() {
    GetPair();
    net_Shutdown();  // the release ends the network game too
    GetGameSettingsRecord()->networkGame = 1;
    NetSession() = NetSessionState{};
    NetSession().connectionType = kConnectionTcp;
    net_UseNetworkForTest([this] { return hub.Endpoint(plat::kLoopbackIp); });
    InitNetworkDefaults();
    NetSession().connectionType = kConnectionTcp;
    hostNet = hub.Endpoint(0x7F000002);
    dp::SessionConfig config;
    config.port = kDefaultSessionPort;
    config.broadcastIp = plat::kLoopbackIp;
    host = std::make_unique<dp::Session>(*hostNet, config);
    host->InitializeConnection("");
    dp::SessionDesc desc;
    desc.flags = 0x1040;
    desc.application = net_ApplicationGuid();
    desc.name = "Bench (Host hosting)";
    uint32_t id = 0;
    if (host->Create(desc) != dp::Result::Ok || host->CreatePlayer("Host", dp::kPlayerServer, id) != dp::Result::Ok)
      std::abort();
    hub.SetIdle([this] { host->Pump(); });
    net_EnumProviders();
    if (!net_InitializeConnection(kConnectionTcp)) std::abort();
    bool joined = false;
    for (int k = 0; k < 1000 && !(joined = net_ConnectFromLobbyOrJoinFirst()); ++k) {
      host->Pump();
      plat::headless::Advance(10);
    }
    if (!joined || !net_CreateLocalPlayer()) std::abort();
    net_ClientInitBuffers();
    NetSession().linkState = kLinkUp;
    NetSession().versionReceived = 1;
    Drain();
    // A full Bundle of 20-byte messages.
    std::vector<uint8_t> carriedBytes;
    for (; carriedBytes.size() + 20 < kBundleCapacity; ++carried) {
      std::vector<uint8_t> m(20, uint8_t(carried));
      m[0] = 9;
      m[1] = m[2] = m[3] = 0;
      carriedBytes.insert(carriedBytes.end(), m.begin(), m.end());
    }
    bundle = net_BuildBundle(carriedBytes, bundleLength);
    ClientBoundTable[9].handler = &CountMessage;
  }
  void Drain() {
    std::vector<uint8_t> buffer(70000);
    dp::Incoming in;
    while (host->Receive(in, buffer) == dp::Result::Ok) {}
  }
};

ClientPair& GetClientPair() {
  static ClientPair pair;
  return pair;
}

void BM_NetPollClientIdle(benchmark::State& state) {
  GetClientPair();
  for (auto _ : state) benchmark::DoNotOptimize(NetPoll());
}
BENCHMARK(BM_NetPollClientIdle);

void BM_NetPollClientTakesAFullBundle(benchmark::State& state) {
  ClientPair& p = GetClientPair();
  for (auto _ : state) {
    g_dispatched = 0;
    if (p.host->Send(dp::kServerPlayerId, 2, {p.bundle.data(), p.bundleLength}) == dp::Result::Failed) std::abort();
    NetPoll();
    if (g_dispatched != p.carried) state.SkipWithError("the bundle was not dispatched whole");
  }
}
BENCHMARK(BM_NetPollClientTakesAFullBundle);

}  // namespace
