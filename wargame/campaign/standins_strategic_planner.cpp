// The campaign's computer opponent until it is built: it gives no orders
// and keeps its sightings empty, so its saved section has its final form.
#include "platform/core/bytes.h"
#include "wargame/battle_data/game_files.h"
#include "wargame/campaign/strategic_planner.h"

namespace hf4 {

// Stand-in: no orders and no support are given.
void StrategicPlanner::Plan() {}
// Stand-in: nothing is remembered of the enemy.
void StrategicPlanner::ObserveEnemies() {}
// Stand-in: nothing is remembered, so nothing is forgotten.
void StrategicPlanner::ForgetClearedAreas() {}

bool StrategicPlanner::ReadSightings(GameFile& file) {
  std::array<uint8_t, kSightingsSize> bytes;
  sightings.fill(Sighting{});
  if (ReadGameFile(bytes.data(), 1, bytes.size(), file) != bytes.size()) return false;
  plat::ByteReader r(bytes);
  for (Sighting& s : sightings) {
    s.phase = r.i32();
    s.turn = r.i32();
    s.groupClass = r.i32();
  }
  return true;
}

void StrategicPlanner::WriteSightings(GameFile& file) const {
  plat::ByteWriter w;
  for (const Sighting& s : sightings) {
    w.i32(s.phase);
    w.i32(s.turn);
    w.i32(s.groupClass);
  }
  const std::vector<uint8_t> bytes = w.Take();
  WriteGameFile(bytes.data(), 1, bytes.size(), file);
}

}  // namespace hf4
