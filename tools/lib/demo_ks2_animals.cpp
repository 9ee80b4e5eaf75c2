#include "tools/lib/demo_ks2_animals.h"

#include <cstdint>
#include <string>
#include <utility>

#include "tools/lib/demo_ks2_vehicles.h"

namespace demo {

namespace {

constexpr int32_t kUnit = 0x10000;

BmsObject Animal(int32_t id, int32_t x, int32_t y, int16_t heading) {
  BmsObject o;
  o.itemId = id;
  o.x = x * kUnit;
  o.y = y * kUnit;
  o.heading = heading;
  o.aggression = 100;
  return o;
}

// A point on dry land two units beyond the lake's nearest shore from
// (x, y), looking out along the eight compass directions; (x, y) when the
// terrain shows no shore within reach.
std::pair<int32_t, int32_t> Shore(int32_t x, int32_t y) {
  constexpr int kSteps[8][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
  for (int reach = 1; reach < 120; ++reach)
    for (const auto& s : kSteps) {
      const int32_t ex = x + s[0] * reach, ey = y + s[1] * reach;
      if (Ks2DemoUnderWater(ex, ey)) continue;
      const int32_t lx = ex + s[0] * 2, ly = ey + s[1] * 2;
      if (!Ks2DemoUnderWater(lx, ly)) return {lx, ly};
    }
  return {x, y};
}

}  // namespace

void AddKs2DemoAnimals(BmsMission* mission) {
  BmsMission& m = *mission;
  const auto [lx, ly] = Ks2DemoLakePoint(-180, -300, 14);

  // The searchlight on the enemy side looks south over the spawn points;
  // the bird tree stands beside them.
  BmsObject light = Animal(4095, -188, -276, 180);
  light.team = 2;
  light.alert = 2;
  m.tables[0].push_back(light);
  m.tables[0].push_back(Animal(4090, -172, -292, 0));

  // Four gulls in one group, 30 units over the lake.
  const int8_t gulls = Ks2DemoFreeGroup(m, 0);
  for (int k = 0; k < 4; ++k) {
    BmsObject gull = Animal(4091, lx - 4 * k, ly + (k & 1 ? 3 : -3) * ((k + 1) / 2), 90);
    gull.z = 30 * kUnit;
    gull.group = gulls;
    m.tables[0].push_back(gull);
  }
  m.groups[gulls] = {'G', 'u', 'l', 'l', 's'};

  // Three piranhas patrol a loop inside the boat's.
  const int fishPath = Ks2DemoAddLoop(&m, {{lx - 5, ly - 5}, {lx + 5, ly - 5}, {lx + 5, ly + 5}, {lx - 5, ly + 5}});
  for (int k = 0; k < 3; ++k) {
    BmsObject fish = Animal(4092, lx - 5 + 3 * k, ly - 5, 90);
    fish.path = static_cast<int8_t>(fishPath);
    fish.node = 1;
    m.tables[0].push_back(fish);
  }

  // Two penguins walk from the shore into the lake and back.
  const auto [sx, sy] = Shore(lx, ly);
  const int penguinPath = Ks2DemoAddLoop(&m, {{sx, sy}, {lx, ly}});
  for (int k = 0; k < 2; ++k) {
    BmsObject penguin = Animal(4094, sx + k, sy, 0);
    penguin.path = static_cast<int8_t>(penguinPath);
    penguin.node = 1;
    m.tables[0].push_back(penguin);
  }

  // The vulture circles its home north of the spawn points.
  BmsObject vulture = Animal(4093, -160, -250, 90);
  vulture.z = 60 * kUnit;
  m.tables[0].push_back(vulture);
}

}  // namespace demo
