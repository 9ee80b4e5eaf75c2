// A small world for the vehicle and helicopter checks: an item table of the
// carriers, a recording set of fakes for the vehicles' neighbours, and
// builders for the objects, a waypoint path and a model with pivots.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "shooter/render/model.h"
#include "shooter/render/model3di.h"
#include "shooter/system/math.h"
#include "shooter/world/behaviour.h"
#include "shooter/world/game.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/mission.h"
#include "shooter/world/round.h"
#include "shooter/world/script.h"
#include "shooter/world/tests/fixed_point.h"
#include "shooter/world/vehicle.h"
#include "shooter/world/world.h"

namespace ks2 {
namespace vehicle_world {

// What the fakes were asked and what they answer.
struct Fakes {
  std::vector<std::string> log;  // "explode x y z count", "large x y z", "remains", "sound id", "attach id" ...
  std::vector<Shot> shots;
  std::vector<int32_t> shotWeapons;
  int32_t water = 0;
  int32_t (*ground)(int32_t x, int32_t y) = [](int32_t, int32_t) { return 0; };
  bool visible = true;
  DCB* found = nullptr;  // what the target search finds
  int32_t chance = 0x10000;
  int errors = 0;
  int puffs = 0;
};
inline Fakes& W() {
  static Fakes f;
  return f;
}
inline int Count(const std::string& prefix) {
  int n = 0;
  for (const std::string& line : W().log) n += line.rfind(prefix, 0) == 0;
  return n;
}

// Item ids the checks use, in table order from index 1.
inline constexpr int32_t kItemIds[] = {2001, 2023, 2010, 2024, 2025, 2030, 2032, 2005, 2018, 2021, 2099, 1};

class VehicleWorld : public ::testing::Test {
 public:
  void SetUp() override {
    math_InitSineTable();
    math_SetSeed(4711);
    W() = Fakes{};
    items_.assign(std::size(kItemIds) + 1, ItemDef{});
    for (size_t i = 0; i < std::size(kItemIds); ++i) {
      ItemDef& d = items_[i + 1];
      d.id = kItemIds[i];
      d.type = 1;
      d.acceleration = 0x800;
      d.turnRate = 0x100;
      d.axleDistance = 3 * kOne;
    }
    itemdef_SetTable(items_.data(), static_cast<int32_t>(items_.size()));
    std::memset(&world_Tables, 0, sizeof world_Tables);
    for (AiState& ai : world_AiPool) ai = AiState{};
    std::memset(&script_State, 0, sizeof script_State);
    std::memset(&mission_Data, 0, sizeof mission_Data);
    game_Setup = GameSetup{};
    game_Setup.isHost = 1;
    vehicle_ResetReports();
    VehicleServices& s = vehicle_Services;
    s = VehicleServices{};
    s.groundHeight = [](int32_t x, int32_t y) { return W().ground(x, y); };
    s.waterLevel = [] { return W().water; };
    s.explode = [](DCB*, int32_t x, int32_t y, int32_t z, int count, uint32_t) {
      W().log.push_back("explode " + Xyz(x, y, z) + " " + std::to_string(count));
      return 1;
    };
    s.explodeLarge = [](DCB*, int32_t x, int32_t y, int32_t z) {
      W().log.push_back("large " + Xyz(x, y, z));
      return 1;
    };
    s.spawnRemains = [](DCB*, int32_t, int32_t, int32_t) {
      W().log.push_back("remains");
      return 1;
    };
    s.playSound = [](int32_t id, int32_t, int32_t, int32_t) {
      W().log.push_back("sound " + std::to_string(id));
      return 1;
    };
    s.ambientAttach = [](int32_t id, DCB* o) {
      static int token;
      o->ambient = &token;
      W().log.push_back("attach " + std::to_string(id));
    };
    s.ambientDetach = [](DCB* o) {
      o->ambient = nullptr;
      W().log.push_back("detach");
    };
    s.fireShot = [](DCB* d, const Shot& shot) {
      W().shots.push_back(shot);
      W().shotWeapons.push_back(d->weapon);
      return 1;
    };
    s.dustPuff = [](int32_t, int32_t, int32_t, int32_t) -> DCB* {
      ++W().puffs;
      return nullptr;
    };
    s.standingHeight = [](DCB* o, int32_t) { return W().ground(o->x, o->y); };
    s.sees = [](const DCB*, const DCB*) { return W().visible; };
    s.findTarget = [](DCB*, int32_t* chance) {
      *chance = W().chance;
      return W().found;
    };
    s.logError = [](const char*) { ++W().errors; };
  }
  void TearDown() override {
    itemdef_SetTable(nullptr, 0);
    vehicle_Services = vehicle_DefaultServices();
    game_Setup = GameSetup{};
    std::memset(&world_Tables, 0, sizeof world_Tables);
  }

  static std::string Xyz(int32_t x, int32_t y, int32_t z) {
    auto whole = [](int32_t v) { return std::to_string(std::lround(v / double(kOne))); };
    return whole(x) + " " + whole(y) + " " + whole(z);
  }
  ItemDef& Item(int32_t id) {
    for (ItemDef& d : items_)
      if (d.id == id) return d;
    return items_[0];
  }
  // An item of that id in item slot `slot` at (x, y, z) whole units, with
  // a behaviour record and its group's cruising speed.
  DCB* Vehicle(int slot, int32_t id, double x, double y, double z = 0, uint32_t heading = 0) {
    DCB& d = world_Table(kItems)[slot];
    d = DCB{};
    d.itemDef = &Item(id);
    d.itemIndex = static_cast<int32_t>(d.itemDef - items_.data());
    d.x = static_cast<int32_t>(x * kOne), d.y = static_cast<int32_t>(y * kOne), d.z = static_cast<int32_t>(z * kOne);
    d.heading = heading;
    d.hitPoints = 100;
    d.group = 1;
    d.team = 2;
    d.ai = ai_Alloc(&d);
    d.ai->accuracy = kOne;
    world_Tables.count[kItems] = std::max(world_Tables.count[kItems], slot + 1);
    return &d;
  }
  // A person to aim at, in organic slot `slot`.
  DCB* Person(int slot, double x, double y, double z = 0) {
    DCB& p = world_Table(kOrganics)[slot];
    p = DCB{};
    p.itemIndex = static_cast<int32_t>(std::size(kItemIds));
    p.itemDef = &items_[std::size(kItemIds)];
    p.x = static_cast<int32_t>(x * kOne), p.y = static_cast<int32_t>(y * kOne), p.z = static_cast<int32_t>(z * kOne);
    p.hitPoints = 100;
    p.team = 1;
    p.group = 2;
    world_Tables.count[kOrganics] = std::max(world_Tables.count[kOrganics], slot + 1);
    return &p;
  }
  // Path 1 through markers at the given whole-unit points, arrival radius 1 unit.
  void Path(std::initializer_list<std::pair<double, double>> points, uint32_t flags = 0) {
    MissionPath& path = mission_Data.paths[1];
    path.flags = flags;
    path.nodeCount = 0;
    for (const auto& [x, y] : points) {
      DCB& m = world_Table(kMarkers)[path.nodeCount];
      m = DCB{};
      m.itemIndex = 1;
      m.x = static_cast<int32_t>(x * kOne), m.y = static_cast<int32_t>(y * kOne);
      m.speed = kOne;
      path.nodes[path.nodeCount] = path.nodeCount;
      ++path.nodeCount;
    }
    world_Tables.count[kMarkers] = path.nodeCount;
  }
  static void Follow(DCB* d) {
    d->ai->pathMode = 1;
    d->ai->pathIndex = 1;
    d->ai->pathNode = 0;
  }
  // A model whose level 0 has `count` pivots, pivot i at (i/4, 0, 1) units.
  Model* ModelWithPivots(int count) {
    mesh_ = Mesh{};
    for (int i = 0; i < count; ++i) mesh_.pivots.push_back(MeshPivot{i * kOne / 4, 0, kOne});
    model_ = Model{};
    model_.levels[0] = &mesh_;
    return &model_;
  }

 protected:
  std::vector<ItemDef> items_;
  Mesh mesh_;
  Model model_;
};

}  // namespace vehicle_world
}  // namespace ks2
