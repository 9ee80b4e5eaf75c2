// The client's side of the host's messages on any bytes: the input is the
// body of a Bundle whose carried messages run through the real record,
// event, set-up and results handlers over a small roster (type tables and a
// map of their own). No handler may store an index outside the arrays it
// indexes.
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "fuzz/hf4_fuzz_texts.h"
#include "platform/backends/headless/headless.h"
#include "platform/video/backend.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/battle_records.h"
#include "wargame/battle_data/unit_types.h"
#include "wargame/battle_view/order_queue.h"
#include "wargame/net/client_bound.h"
#include "wargame/net/messages.h"
#include "wargame/net/session_state.h"

namespace {

void SmallWorld() {
  hf4::Map.tileCount = 900;
  hf4::Map.columns = hf4::Map.rows = 30;
  hf4::TerrainChanges.assign(size_t(hf4::kTerrainChangeRoom), hf4::TerrainChange{});
  hf4::TerrainChangeCount = 0;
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
  if (hf4::TerrainChangeCount < 0 || hf4::TerrainChangeCount > hf4::kTerrainChangeRoom ||
      hf4::TerrainChanges.size() != size_t(hf4::kTerrainChangeRoom))
    std::abort();
  for (const auto& e : hf4::TerrainChanges)
    if (!InRange(e.tile, -1, size_t(hf4::Map.tileCount))) std::abort();
  for (int side : {0, 1}) {
    const int entry = hf4::net_GetEntryLocation(side);
    if (!InRange(entry, -1, 10)) std::abort();
  }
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
    // A flight question is answered by the headless back end's default.
    plat::UseBackend(plat::BackendKind::Headless);
    // The speed, data-file and support texts, the system log's and the
    // order reports' ranges, the order kinds' names and the program's caption.
    std::vector<uint32_t> ids;
    for (const auto& [from, to] : {std::pair{2090u, 2100u}, std::pair{256u, 267u}, std::pair{28779u, 28780u}, std::pair{19400u, 19600u},
                                   std::pair{30800u, 31010u}, std::pair{30014u, 30014u}, std::pair{131u, 140u}})
      for (uint32_t id = from; id <= to; ++id) ids.push_back(id);
    hf4fuzz::LoadTexts("hf4_fuzz_net_client", ids);
    hf4::NetNeighbours n = hf4::DefaultNetNeighbours();
    n.isBattleActive = [] { return true; };
    n.showStatus = [](const char*) {};
    n.hideStatus = [] {};
    n.startClock = [] {};
    n.closePopupBox = [] {};
    n.playSound = [](int) {};
    n.warn = [](const char*) {};
    n.goToMode = [](int) {};
    n.freeBattleData = [] {};
    n.mode = [] { return 10; };
    hf4::SetNetNeighbours(n);
    // Control code 14 (the host's player left) ends the network game and
    // opens the network screen, which needs the whole front end: the session
    // tests play that; here the code is passed over.
    hf4::ClientBoundTable[41].handler = [](hf4::Message m) {
      if (m.size() >= 6 && (m[4] | m[5] << 8) == 14) return 0;
      return hf4::chandlers_ControlCode(m);
    };
    return true;
  }();
  (void)once;
  // A flight question is a message box; the headless desktop ends a run that
  // shows many in a row unanswered, so each input starts it afresh.
  plat::headless::Reset();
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
  hf4::ClearOrderQueues();
  return 0;
}
