#include "tools/lib/demo_ks2_vehicles.h"

#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "tools/lib/ks2_terrain_writer.h"

namespace demo {

namespace {

constexpr int32_t kUnit = 0x10000;
constexpr int kSide = 1024;     // the demo terrain's map side, one cell a unit
constexpr int kWaterSteps = 40;  // its water_height in map steps

// The "demo" terrain's elevation map (map steps, top row first), read back
// from its PCX file; empty when it cannot be read.
std::vector<uint8_t> DemoElevation() {
  for (const PffFile& f : Ks2DemoTerrains()) {
    if (f.name != "demo_elev.pcx" || f.data.size() <= 128) continue;
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(kSide) * kSide);
    for (size_t i = 128; i < f.data.size() && out.size() < out.capacity();) {
      const uint8_t b = f.data[i++];
      size_t run = 1;
      uint8_t value = b;
      if ((b & 0xC0) == 0xC0) {
        run = b & 0x3F;
        if (i >= f.data.size()) break;
        value = f.data[i++];
      }
      out.insert(out.end(), std::min(run, out.capacity() - out.size()), value);
    }
    if (out.size() == static_cast<size_t>(kSide) * kSide) return out;
  }
  return {};
}

int Wrap(int v) { return ((v % kSide) + kSide) % kSide; }
// The signed offset from a to b the short way round the wrapping map.
int Toward(int a, int b) { return Wrap(b - a + kSide / 2) - kSide / 2; }

BmsObject Placed(int32_t id, int32_t x, int32_t y, int16_t heading, int8_t team, int8_t group) {
  BmsObject o;
  o.itemId = id;
  o.x = x * kUnit;
  o.y = y * kUnit;
  o.heading = heading;
  o.team = team;
  o.group = group;
  return o;
}

// A crew that looks for targets like the demo's soldiers.
void Crewed(BmsObject* o) {
  o->accuracy = 60;
  o->aggression = 40;
  o->viewCone = 120;
}

// The first path and group numbers nobody uses yet.
int FreePath(const BmsMission& m) {
  for (int p = 1; p < 128; ++p)
    if (m.paths[p].nodes.empty()) return p;
  return 127;
}
int8_t FreeGroup(const BmsMission& m, int after) {
  for (int g = after + 1; g < 64; ++g) {
    bool used = !m.groups[g].empty();
    for (const auto& table : m.tables)
      for (const BmsObject& o : table) used = used || o.group == g;
    if (!used) return static_cast<int8_t>(g);
  }
  return 63;
}

// A looping path through waypoint markers at the given points.
int AddLoop(BmsMission* m, const std::vector<std::pair<int32_t, int32_t>>& points) {
  const int path = FreePath(*m);
  int32_t number = 0;
  for (const BmsObject& o : m->tables[2]) number = std::max(number, o.waypointNumber);
  for (const auto& [x, y] : points) {
    BmsObject w = Placed(6005, x, y, 0, 0, 0);
    w.waypointNumber = ++number;
    w.radius = 3;
    m->paths[path].nodes.push_back(static_cast<int32_t>(m->tables[2].size()));
    m->tables[2].push_back(w);
  }
  return path;
}

std::vector<uint8_t> Label(const std::string& text) { return {text.begin(), text.end()}; }

const std::vector<uint8_t>& Elevation() {
  static const std::vector<uint8_t> elevation = DemoElevation();
  return elevation;
}

}  // namespace

std::pair<int32_t, int32_t> Ks2DemoLakePoint(int32_t x, int32_t y, int32_t margin) {
  const std::vector<uint8_t>& elevation = Elevation();
  if (elevation.empty()) return {x, y};
  auto deep = [](uint8_t h) { return h + 2 < kWaterSteps; };
  // The file's rows run from the map's far (north) edge.
  auto at = [&elevation](int cx, int cy) {
    return elevation[static_cast<size_t>(kSide - 1 - Wrap(cy)) * kSide + static_cast<size_t>(Wrap(cx))];
  };
  int64_t best = std::numeric_limits<int64_t>::max();
  std::pair<int32_t, int32_t> found{x, y};
  for (int cy = 0; cy < kSide; cy += 2)
    for (int cx = 0; cx < kSide; cx += 2) {
      const int dx = Toward(x, cx), dy = Toward(y, cy);
      const int64_t d = int64_t{dx} * dx + int64_t{dy} * dy;
      if (d >= best || !deep(at(cx, cy))) continue;
      bool open = true;
      for (int oy = -margin; open && oy <= margin; oy += 2)
        for (int ox = -margin; open && ox <= margin; ox += 2) open = deep(at(cx + ox, cy + oy));
      if (!open) continue;
      best = d;
      found = {x + dx, y + dy};
    }
  return found;
}

bool Ks2DemoUnderWater(int32_t x, int32_t y) {
  const std::vector<uint8_t>& elevation = Elevation();
  if (elevation.empty()) return false;
  return elevation[static_cast<size_t>(kSide - 1 - Wrap(y)) * kSide + static_cast<size_t>(Wrap(x))] < kWaterSteps;
}

int Ks2DemoAddLoop(BmsMission* mission, const std::vector<std::pair<int32_t, int32_t>>& points) {
  return AddLoop(mission, points);
}
int8_t Ks2DemoFreeGroup(const BmsMission& mission, int after) { return FreeGroup(mission, after); }

void AddKs2DemoVehicles(BmsMission* mission) {
  BmsMission& m = *mission;
  const int8_t cars = FreeGroup(m, 0);
  const int8_t boats = FreeGroup(m, cars);
  const int8_t trains = FreeGroup(m, boats);
  const int8_t helicopters = FreeGroup(m, trains);

  // The armoured car and the jeep drive a loop north of the squad's spawn
  // points, half a loop apart: in sight of them, yet far enough that a
  // newly arrived squad has room to take cover before the gun finds it.
  const int carPath = AddLoop(&m, {{-230, -50}, {-120, -50}, {-120, -150}, {-230, -150}});
  BmsObject car = Placed(2023, -230, -50, 90, 2, cars);
  Crewed(&car);
  car.path = static_cast<int8_t>(carPath);
  car.node = 1;
  m.tables[0].push_back(car);
  BmsObject jeep = Placed(2001, -120, -150, 270, 2, cars);
  jeep.path = static_cast<int8_t>(carPath);
  jeep.node = 3;
  m.tables[0].push_back(jeep);

  // The patrol boat circles on the lake.
  const auto [lx, ly] = Ks2DemoLakePoint(-180, -300, 14);
  const int boatPath = AddLoop(&m, {{lx - 8, ly - 8}, {lx + 8, ly - 8}, {lx + 8, ly + 8}, {lx - 8, ly + 8}});
  BmsObject boat = Placed(2010, lx - 8, ly - 8, 90, 2, boats);
  boat.path = static_cast<int8_t>(boatPath);
  boat.node = 1;
  m.tables[0].push_back(boat);

  // The train runs north from the south edge of the map, its wagon behind.
  m.tables[0].push_back(Placed(2024, -30, -420, 0, 0, trains));
  m.tables[0].push_back(Placed(2025, -30, -429, 0, 0, trains));

  // The helicopter flies a patrol over the road patrol's ground and keeps
  // within 100 units of where it takes a target (hold ground: its leash),
  // so that it turns on a squad that comes north, not on one just arrived.
  const int heloPath = AddLoop(&m, {{-215, -60}, {-135, -60}, {-135, -140}, {-215, -140}});
  BmsObject helicopter = Placed(2005, -215, -140, 0, 2, helicopters);
  Crewed(&helicopter);
  helicopter.placement |= 0x2;
  helicopter.path = static_cast<int8_t>(heloPath);
  helicopter.node = 1;
  m.tables[0].push_back(helicopter);

  m.groups[cars] = Label("Road patrol");
  m.groups[boats] = Label("Lake patrol");
  m.groups[trains] = Label("Train");
  m.groups[helicopters] = Label("Air patrol");

  // At the start the groups get their cruising speeds (km/h).
  const int32_t first = static_cast<int32_t>(m.actions.size());
  for (auto [group, kmh] : {std::pair{cars, 30}, std::pair{boats, 20}, std::pair{trains, 40},
                             std::pair{helicopters, 60}}) {
    BmsAction speed;
    speed.kind = 11;
    speed.p[0] = group;
    speed.p[1] = kmh;
    m.actions.push_back(speed);
  }
  m.events.push_back(ScriptEvent(0x2, 0, 0, first, 4));
}

}  // namespace demo
