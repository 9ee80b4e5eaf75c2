// State replication of one battle step at the largest rosters a host
// builds: 2 x 150 soldiers, 2 x 15 teams in use in 165 slots a side,
// 2 x 15 vehicles and 1000 weapon instances, a tenth of every kind changed
// in the step. BM_HostChangePass: every unit broadcast (the change pass
// against the shadows) and the step's Bundle built; budget 0.3 ms.
// BM_ClientApplyStep: the client's dispatch of that Bundle with the step's
// event messages (a clock sync, ten soldier hits, five ground marks, ten
// voices, two flame streams and three log lines); budget 0.1 ms.
// Counter `bundle_bytes`: the size of the step's Bundle.
// BM_FullrosterBundleBytes: the replicated bytes of each step of the demo
// full-roster battle (every team running across the map, the peer's unit
// entries bound to the broadcasts, every unit broadcast after the step), a
// whole battle an iteration: counters bundle_mean_bytes, bundle_max_bytes
// and steps_over_bundle (steps above the 10240 bytes of one Bundle; it
// should stay 0 in ordinary play). Not a speed figure.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "bench/hf4_demo_battle.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/combat/battle_services.h"
#include "wargame/net/client_bound.h"
#include "wargame/net/messages.h"
#include "wargame/net/replication.h"
#include "wargame/net/session_state.h"
#include "wargame/net/transport.h"

namespace {

using namespace hf4;

constexpr int kSoldiers = 150, kTeams = 15, kSlots = 165, kVehicles = 15, kWeapons = 1000;

void BuildRoster() {
  Map.tileCount = 5476;
  WeaponTypes.assign(4, WeaponType{});
  SoldierTypes.assign(2, SoldierType{});
  for (auto& t : SoldierTypes) t.weaponType.fill(255);
  VehicleTypes.assign(3, VehicleType{});
  for (auto& types : TeamTypes) types.assign(2, TeamType{});
  for (int s = 0; s < 2; ++s) {
    BattleSide& side = Sides[size_t(s)];
    side.soldiers.assign(kSoldiers, Soldier{});
    side.soldierCount = kSoldiers;
    for (int i = 0; i < kSoldiers; ++i) {
      Soldier& so = side.soldiers[size_t(i)];
      so.index = int16_t(i);
      so.side = int8_t(s);
      so.team = int16_t(i / 10);
      so.weapon[0] = int16_t(s * 500 + i);
      so.weaponSlot = 0;
      so.tile = int16_t(i * 30);
    }
    side.teams.assign(kSlots, Team{});
    side.teamCount = kTeams;
    for (int t = 0; t < kSlots; ++t) {
      Team& team = side.teams[size_t(t)];
      team.index = int16_t(t);
      team.side = int8_t(s);
      team.forceData.teamType = 0;
      for (int m = 0; m < 10 && t < kTeams; ++m) team.forceData.member[size_t(m)] = int16_t(10 * t + m);
      team.forceData.vehicle = t < kVehicles ? int8_t(t) : int8_t(-1);
    }
    side.vehicles.assign(kVehicles, Vehicle{});
    side.vehicleCount = kVehicles;
    for (int v = 0; v < kVehicles; ++v) {
      side.vehicles[size_t(v)].index = int8_t(v);
      side.vehicles[size_t(v)].side = int8_t(s);
      side.vehicles[size_t(v)].team = int16_t(v);
      side.vehicles[size_t(v)].crewPost.fill(-1);
    }
  }
  WeaponPool.assign(kWeapons, WeaponInstance{});
  for (int i = 0; i < kWeapons; ++i) WeaponPool[size_t(i)].index = int16_t(i);
  WeaponPoolCount = kWeapons;
}

// This machine hosts a network battle that has begun, both players ready.
void BeHostInBattle() {
  GetGameSettingsRecord()->networkGame = 1;
  GetGameSettingsRecord()->battleStarted = 1;
  NetSession().isHost = 1;
  NetSession().localReady = NetSession().peerReady = 1;
  NetNeighbours n = DefaultNetNeighbours();
  n.isBattleActive = [] { return true; };
  SetNetNeighbours(n);
}

struct Replication {
  std::array<BattleSide, 2> clientSides;
  std::vector<WeaponInstance> clientWeapons;
  std::vector<uint8_t> bundle;
  int step = 0;

  Replication() {
    if (!GetGameSettingsRecord()) CreateGameSettingsRecord();
    BeHostInBattle();
    BuildRoster();
    clientSides = Sides;
    clientWeapons = WeaponPool;
    PeerSlot& slot = net_PeerSlot(0);
    slot.connection = &net_HostConnection();
    slot.flags = kPeerRegistered;
    net_SetUnitCountsSent(true);
    net_CreateShadows(slot);
    // The full records give every unit its shadow image.
    for (auto& side : Sides) {
      for (int i = 0; i < side.soldierCount; ++i, slot.bundleFill = 0)
        net_PeerSendSoldierRecord(slot, side.soldiers[size_t(i)], kNoAnimationSlot);
      for (int t = 0; t < side.teamCount; ++t, slot.bundleFill = 0) net_PeerSendTeamRecord(slot, side.teams[size_t(t)]);
      for (int v = 0; v < side.vehicleCount; ++v) net_StoreVehicleKey(slot, side.vehicles[size_t(v)].side, v);
    }
    for (int i = 0; i < WeaponPoolCount; ++i, slot.bundleFill = 0) net_PeerSendWeaponRecord(slot, WeaponPool[size_t(i)]);
  }
  ~Replication() {
    net_PeerSlot(0).connection = nullptr;
    net_ReleasePeerSlot(0);
    GetGameSettingsRecord()->networkGame = 0;
    NetSession() = NetSessionState{};
    SetNetNeighbours(DefaultNetNeighbours());
  }
  // A tenth of every kind changes, then every unit is broadcast.
  void HostStep(bool change) {
    ++step;
    for (auto& side : Sides) {
      for (int i = 0; i < side.soldierCount; ++i) {
        Soldier& s = side.soldiers[size_t(i)];
        if (change && (i + step) % 10 == 0) {
          s.tile = int16_t((s.tile + 1) % Map.tileCount);
          s.legAction.progress += 3;
        }
        net_BroadcastSoldier(&s);
      }
      for (int t = 0; t < side.teamCount; ++t) {
        Team& team = side.teams[size_t(t)];
        if (change && (t + step) % 10 == 0) team.position.tile = int16_t((team.position.tile + 7) % Map.tileCount);
        net_BroadcastTeam(&team);
      }
      for (int v = 0; v < side.vehicleCount; ++v) {
        Vehicle& vehicle = side.vehicles[size_t(v)];
        if (change && (v + step) % 10 == 0) vehicle.speed = int16_t(vehicle.speed + 1);
        net_BroadcastVehicle(&vehicle);
      }
    }
    for (int i = 0; i < WeaponPoolCount; ++i) {
      WeaponInstance& w = WeaponPool[size_t(i)];
      if (change && (i + step) % 10 == 0) w.rounds = int16_t(w.rounds + 1);
      net_BroadcastWeapon(&w);
    }
  }
  // The step's event messages, collected in the step's Bundle.
  void HostEvents() {
    PeerSlot& slot = net_PeerSlot(0);
    net_QueueToPeer(&slot, ClockSyncMessage(step, 60, 70), -1);
    for (int i = 0; i < 10; ++i) {
      const Soldier& s = Sides[size_t(i & 1)].soldiers[size_t(i * 7)];
      net_QueueToPeer(&slot, SoldierHitMessage(s.index, step, 1, s.side, 0, 1 + i % 3, 0), -1);
      net_QueueToPeer(&slot, SoundAtMessage(3 + i, i & 1, 40 * i + 5, 45), -1);
    }
    for (int i = 0; i < 5; ++i) {
      TerrainChange mark;
      mark.tile = int16_t(31 * i + step % 31);
      mark.subCell = uint8_t(i);
      mark.dueTime = step + 50;
      net_QueueToPeer(&slot, TerrainDamageMessage(mark), -1);
    }
    for (int i = 0; i < 2; ++i) net_QueueToPeer(&slot, FlameStreamMessage(100 + i, 100, 0.75f, 80), -1);
    for (int i = 0; i < 3; ++i) {
      const auto m = TeamLogMessageBytes(i & 1, i, 0, 1, "2nd Squad", "Under fire!");
      net_QueueToPeer(&slot, m, int(m.size()));
    }
  }
  void BuildBundle() {
    PeerSlot& slot = net_PeerSlot(0);
    size_t length = 0;
    const auto b = net_BuildBundle({slot.bundleBuffer.get(), size_t(slot.bundleFill)}, length);
    bundle.assign(b.begin(), b.begin() + std::ptrdiff_t(length));
    slot.bundleFill = 0;
  }
  void SwapWorlds() {
    std::swap(Sides, clientSides);
    std::swap(WeaponPool, clientWeapons);
    NetSession().isHost = NetSession().isHost ? 0 : 1;
  }
};

void BM_HostChangePass(benchmark::State& state) {
  if (!GetResourceInstance()) LoadResourceLibraryFrom(HFKS_BINARY_DIR "/wargame/resources/HFResourceDLL");
  Replication r;
  for (auto _ : state) {
    r.HostStep(true);
    r.BuildBundle();
    benchmark::DoNotOptimize(r.bundle.data());
  }
  state.counters["bundle_bytes"] = double(r.bundle.size());
}
BENCHMARK(BM_HostChangePass)->Unit(benchmark::kMicrosecond);

void BM_ClientApplyStep(benchmark::State& state) {
  if (!GetResourceInstance()) LoadResourceLibraryFrom(HFKS_BINARY_DIR "/wargame/resources/HFResourceDLL");
  Replication r;
  r.HostStep(true);
  r.HostEvents();
  r.BuildBundle();
  r.SwapWorlds();
  for (auto _ : state) {
    // The client's table of ground marks is emptied as its battle's steps
    // would, so every step finds room for the step's marks.
    TerrainChanges.assign(size_t(kTerrainChangeRoom), TerrainChange{});
    TerrainChangeCount = 0;
    benchmark::DoNotOptimize(net_ClientDispatch(r.bundle));
  }
  r.SwapWorlds();
  state.counters["bundle_bytes"] = double(r.bundle.size());
}
BENCHMARK(BM_ClientApplyStep)->Unit(benchmark::kMicrosecond);

size_t g_stepBytes = 0;
void CountBytes(Message message) { g_stepBytes += message.size(); }

void BM_FullrosterBundleBytes(benchmark::State& state) {
  // The data set's tables replace the small ones the benchmarks above made
  // (writing the data set reads its team types before its vehicle types).
  WeaponTypes.clear();
  SoldierTypes.clear();
  VehicleTypes.clear();
  for (auto& types : TeamTypes) types.clear();
  const std::string data = bench::Hf4DataSet("hfks-bench-replication");
  if (data.empty()) {
    state.SkipWithError("the demo data set cannot be written");
    return;
  }
  harness::HarnessOptions options;
  options.adjustServices = [](BattleServices& s) { net_BindUnitBroadcasts(s.peer); };
  std::vector<size_t> sizes;
  for (auto _ : state) {
    harness::BattleSession battle;
    std::string out, err;
    if (battle.Open(data + "/Scenarios/fullroster.txt", options, out, err) != 0) {
      state.SkipWithError(err.c_str());
      return;
    }
    BeHostInBattle();
    net_SetReplicaSinkForTest(&CountBytes);
    net_PeerSlot(0).flags = kPeerRegistered;
    net_HostSendFullState();
    bench::OrderEveryTeamAcross();
    for (;;) {
      g_stepBytes = 0;
      if (!battle.Step()) break;
      for (const BattleSide& side : Sides) {
        for (int i = 0; i < side.soldierCount; ++i) net_BroadcastSoldier(&side.soldiers[size_t(i)]);
        for (int i = 0; i < side.teamCount; ++i) net_BroadcastTeam(&side.teams[size_t(i)]);
        for (int i = 0; i < side.vehicleCount; ++i) net_BroadcastVehicle(&side.vehicles[size_t(i)]);
      }
      for (int i = 0; i < WeaponPoolCount; ++i) net_BroadcastWeapon(&WeaponPool[size_t(i)]);
      sizes.push_back(g_stepBytes);
    }
    net_SetReplicaSinkForTest(nullptr);
    net_FreePeerShadows(net_PeerSlot(0));
    net_PeerSlot(0).flags = 0;
    NetSession() = NetSessionState{};
    SetNetNeighbours(DefaultNetNeighbours());
    GetGameSettingsRecord()->networkGame = 0;
    battle.Finish(out, err);
  }
  if (sizes.empty()) return;
  size_t sum = 0, most = 0, over = 0;
  for (size_t bytes : sizes) {
    sum += bytes;
    most = std::max(most, bytes);
    over += bytes >= size_t(kBundleCapacity);
  }
  state.counters["bundle_mean_bytes"] = double(sum) / double(sizes.size());
  state.counters["bundle_max_bytes"] = double(most);
  state.counters["steps_over_bundle"] = double(over);
}
BENCHMARK(BM_FullrosterBundleBytes)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
