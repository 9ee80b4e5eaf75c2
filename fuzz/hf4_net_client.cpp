// The client's side of state replication on any bytes: the input is the
// body of a Bundle whose carried messages run through the real record
// handlers over a small roster (type tables and a map of their own). No
// record may store an index outside the arrays it indexes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/net/messages.h"
#include "wargame/net/session_state.h"

namespace {

void SmallWorld() {
  hf4::Map.tileCount = 900;
  hf4::VehicleTypes.assign(3, hf4::VehicleType{});
  for (auto& types : hf4::TeamTypes) types.assign(2, hf4::TeamType{});
  for (auto& side : hf4::Sides) {
    side.soldiers.assign(4, hf4::Soldier{});
    side.soldierCount = 4;
    side.teams.assign(3, hf4::Team{});
    side.teamCount = 2;
    side.vehicles.assign(1, hf4::Vehicle{});
    side.vehicleCount = 1;
  }
  hf4::WeaponPool.assign(8, hf4::WeaponInstance{});
  hf4::WeaponPoolCount = 8;
}

bool InRange(int v, int none, size_t count) { return v == none || (v >= 0 && size_t(v) < count); }

void CheckStored() {
  for (const auto& side : hf4::Sides) {
    if (size_t(side.soldierCount) > side.soldiers.size() || size_t(side.teamCount) > side.teams.size() ||
        side.vehicleCount > side.vehicles.size())
      std::abort();
    for (const auto& s : side.soldiers) {
      if (!InRange(s.team, -1, side.teams.size()) || !InRange(s.tile, -1, size_t(hf4::Map.tileCount))) std::abort();
      for (int16_t w : s.weapon)
        if (!InRange(w, -1, hf4::WeaponPool.size())) std::abort();
    }
    for (const auto& t : side.teams)
      for (int16_t m : t.forceData.member)
        if (!InRange(m, -1, side.soldiers.size())) std::abort();
    for (const auto& v : side.vehicles)
      for (int16_t c : v.crewPost)
        if (!InRange(c, -1, side.soldiers.size())) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool once = [] {
    hf4::NetNeighbours n = hf4::DefaultNetNeighbours();
    n.isBattleActive = [] { return true; };
    n.showStatus = [](const char*) {};
    n.hideStatus = [] {};
    hf4::SetNetNeighbours(n);
    return true;
  }();
  (void)once;
  SmallWorld();
  if (size >= size_t(hf4::kBundleCapacity)) size = size_t(hf4::kBundleCapacity) - 1;
  std::vector<uint8_t> bundle(12 + size, 0);
  const int32_t type = hf4::kBundleType, n = int32_t(size);
  for (int i = 0; i < 4; ++i) {
    bundle[size_t(i)] = uint8_t(type >> (8 * i));
    bundle[size_t(4 + i)] = uint8_t(n >> (8 * i));
  }
  for (size_t i = 0; i < size; ++i) bundle[8 + i] = data[i];
  hf4::net_ClientDispatch(bundle);
  CheckStored();
  return 0;
}
