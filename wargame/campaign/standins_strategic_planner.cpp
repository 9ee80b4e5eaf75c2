// The campaign's computer opponent until it is built: it gives no orders
// and keeps its sightings empty, so its saved section has its final form.
#include "platform/core/bytes.h"
#include "wargame/campaign/strategic_planner.h"

namespace hf4 {

// Stand-in: no orders and no support are given.
void StrategicPlanner::Plan() {}
// Stand-in: nothing is remembered of the enemy.
void StrategicPlanner::ObserveEnemies() {}
// Stand-in: nothing is remembered, so nothing is forgotten.
void StrategicPlanner::ForgetClearedAreas() {}

bool StrategicPlanner::ReadSightings(plat::ByteReader& from) {
  sightings.fill(Sighting{});
  plat::ByteReader r(from.Span(kSightingsSize));
  if (from.failed()) return false;
  for (Sighting& s : sightings) {
    s.phase = r.i32();
    s.turn = r.i32();
    s.groupClass = r.i32();
  }
  return true;
}

void StrategicPlanner::WriteSightings(plat::ByteWriter& w) const {
  for (const Sighting& s : sightings) {
    w.i32(s.phase);
    w.i32(s.turn);
    w.i32(s.groupClass);
  }
}

}  // namespace hf4
