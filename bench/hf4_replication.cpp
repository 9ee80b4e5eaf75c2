// State replication of one battle step at the largest rosters a host
// builds: 2 x 150 soldiers, 2 x 15 teams in use in 165 slots a side,
// 2 x 15 vehicles and 1000 weapon instances, a tenth of every kind changed
// in the step. BM_HostChangePass: every unit broadcast (the change pass
// against the shadows) and the step's Bundle built; budget 0.3 ms.
// BM_ClientApplyStep: the client's dispatch of that Bundle; budget 0.1 ms.
// Counter `bundle_bytes`: the size of the step's Bundle.
#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

#include "wargame/Tools/TBX_Resource.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/campaign/game_settings.h"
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

struct Replication {
  std::array<BattleSide, 2> clientSides;
  std::vector<WeaponInstance> clientWeapons;
  std::vector<uint8_t> bundle;
  int step = 0;

  Replication() {
    if (!GetGameSettingsRecord()) CreateGameSettingsRecord();
    GetGameSettingsRecord()->networkGame = 1;
    GetGameSettingsRecord()->battleStarted = 1;
    NetSession().isHost = 1;
    NetSession().localReady = NetSession().peerReady = 1;
    NetNeighbours n = DefaultNetNeighbours();
    n.isBattleActive = [] { return true; };
    SetNetNeighbours(n);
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
  r.BuildBundle();
  r.SwapWorlds();
  for (auto _ : state) benchmark::DoNotOptimize(net_ClientDispatch(r.bundle));
  r.SwapWorlds();
  state.counters["bundle_bytes"] = double(r.bundle.size());
}
BENCHMARK(BM_ClientApplyStep)->Unit(benchmark::kMicrosecond);

}  // namespace
