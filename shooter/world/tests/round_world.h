// A small world for the round and line-of-sight tests: item types, models
// built with the demo model writer (walls, fences, a building with a
// breakable part, a person of three parts), and recording fakes of the
// services rounds reach.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "shooter/render/render_modules.h"
#include "shooter/system/math.h"
#include "shooter/world/behaviour.h"
#include "shooter/world/game.h"
#include "shooter/world/graphics.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/round.h"
#include "shooter/world/script.h"
#include "shooter/world/weapons.h"
#include "shooter/world/world.h"
#include "tools/lib/model3di_writer.h"

namespace ks2::round_world {

inline constexpr int32_t kUnit = 0x10000;
inline int32_t Units(double u) { return static_cast<int32_t>(u * 65536.0); }

// Item type indexes of the fixture's table.
enum : int32_t {
  kPersonDef = 1, kWallDef, kVehicleDef, kBuildingDef, kNoAkDef, kFleshDef, kShieldDef, kGrenadeDef, kChargeDef,
  kRocketDef, kFenceDef, kItemDefCount
};

// What the fakes were asked, in order, and what they answer.
struct World {
  std::vector<std::string> log;
  int32_t ground = Units(-100);  // the flat ground's height
  int32_t water = 0;
  int32_t fog = 0;
  Vec3 wind{};
  Vec3 listener{Units(5000), Units(5000), 0};
  int32_t tick = 0;
  int frozen = 0;
  DCB* local = nullptr;
};
inline World& W() {
  static World w;
  return w;
}
inline void Note(const std::string& line) { W().log.push_back(line); }

// A flat ground at W().ground under a ray of `length` steps of `step`:
// minus the distance to where it goes below, else 1.
inline int32_t FlatRay(const Vec3& start, const Vec3& step, int32_t length) {
  const int64_t above = int64_t{start.z} - W().ground;
  if (above <= 0) return -1;
  if (step.z >= 0) return 1;
  const int64_t distance = (above << 16) / -int64_t{step.z};
  return distance <= length ? -static_cast<int32_t>(std::max<int64_t>(distance, 1)) : 1;
}

inline RoundServices RecordingServices() {
  RoundServices s{};
  s.waterLevel = [] { return W().water; };
  s.traceRay = FlatRay;
  s.traceRayRelief = FlatRay;
  s.fogLevel = [] { return W().fog; };
  s.localPerson = [] { return W().local; };
  s.cameraMode = [] { return 0; };
  s.playSound = [](int32_t id) { Note("sound " + std::to_string(id)); };
  s.playAt = [](int32_t id, int32_t, int32_t, int32_t) { Note("at " + std::to_string(id)); };
  s.playNow = [](int32_t id, int32_t, int32_t, int32_t) { Note("now " + std::to_string(id)); };
  s.soundRange = [](int32_t id) { return id == 82 ? Units(60) : 0; };
  s.ambientAttach = [](int32_t id, DCB*) { Note("ambient " + std::to_string(id)); };
  s.addEventBox = [](int32_t, int32_t, int32_t, int32_t half, int32_t team, int32_t flags) {
    Note("box " + std::to_string(half / kUnit) + " " + std::to_string(team) + " " + std::to_string(flags));
  };
  s.queueBlast = [](int32_t kind, int32_t, int32_t, int32_t, DCB*) { Note("blast " + std::to_string(kind)); };
  s.clearBlasts = [] { Note("clear blasts"); };
  s.spawnEffect = [](int32_t effect, int32_t, int32_t, int32_t) { Note("effect " + std::to_string(effect)); };
  s.placeRemains = [](DCB* owner, int32_t, int32_t, int32_t) { Note(owner ? "remains of" : "remains"); };
  s.impactEffect = [](int32_t, int32_t, int32_t) { Note("impact"); };
  s.breakPart = [](DCB*, int32_t part, const Vec3&, int32_t, int32_t, int32_t) {
    Note("break " + std::to_string(part));
  };
  s.damageFlash = [] { Note("flash"); };
  s.wind = [] { return W().wind; };
  s.listener = [] { return W().listener; };
  s.tickCount = [] { return W().tick; };
  s.frozen = [] { return W().frozen; };
  return s;
}

// A built model and the stand-in record the hit tests read.
struct BuiltModel {
  Mesh mesh;
  Model model;
  BuiltModel(Mesh built, PartsRoutine parts) : mesh(std::move(built)) {
    model.levels[0] = &mesh;
    ModelFile file;
    file.levels.push_back(mesh);
    demo::FinishModel(&file);
    model.header = file.record;
    model.parts = parts;
  }
};

// A wall across x = 0 facing -x, `halfWidth` to either side and `height`
// high, of one material.
inline std::unique_ptr<BuiltModel> Wall(uint32_t materialFlags, double halfWidth = 2, double height = 3) {
  demo::MeshBuilder b;
  b.AddPart(-1, {0, 0, 0});
  const int m = b.AddMaterial(demo::MakeMaterial("wall", materialFlags, 128, 128, 128));
  const int v0 = b.AddVertex({0, -halfWidth, 0}), v1 = b.AddVertex({0, -halfWidth, height});
  const int v2 = b.AddVertex({0, halfWidth, height}), v3 = b.AddVertex({0, halfWidth, 0});
  b.AddQuad(v0, v1, v2, v3, m);
  return std::make_unique<BuiltModel>(b.Finish(), parts_rigid);
}

// A building: a wall (part 0) and, in front of it at x = -1, a breakable
// door (part 1).
inline std::unique_ptr<BuiltModel> Building() {
  demo::MeshBuilder b;
  b.AddPart(-1, {0, 0, 0});
  const int wall = b.AddMaterial(demo::MakeMaterial("wall", kMaterialArmour, 128, 128, 128));
  const int door = b.AddMaterial(demo::MakeMaterial("door", kMaterialBreakable, 90, 60, 30));
  int v[4] = {b.AddVertex({0, -3, 0}), b.AddVertex({0, -3, 3}), b.AddVertex({0, 3, 3}), b.AddVertex({0, 3, 0})};
  b.AddQuad(v[0], v[1], v[2], v[3], wall);
  b.AddPart(0, {-1, 0, 0}, kPartBreakable);
  int d[4] = {b.AddVertex({-1, -1, 0}), b.AddVertex({-1, -1, 2}), b.AddVertex({-1, 1, 2}), b.AddVertex({-1, 1, 0})};
  b.AddQuad(d[0], d[1], d[2], d[3], door);
  return std::make_unique<BuiltModel>(b.Finish(), parts_bldg);
}

// A person of three parts: legs 0..0.9, trunk 0.9..1.5, head 1.5..1.8 (all
// 0.4 across), posed by the people's parts routine.
inline std::unique_ptr<BuiltModel> Person() {
  demo::MeshBuilder b;
  const int m = b.AddMaterial(demo::MakeMaterial("skin", 0, 200, 160, 120));
  b.AddPart(-1, {0, 0, 0});
  b.AddCuboid({-0.2, -0.2, 0}, {0.2, 0.2, 0.9}, m);
  b.AddPart(0, {0, 0, 0.9});
  b.AddCuboid({-0.2, -0.2, 0.9}, {0.2, 0.2, 1.5}, m);
  b.AddPart(1, {0, 0, 1.5});
  b.AddCuboid({-0.15, -0.15, 1.5}, {0.15, 0.15, 1.8}, m);
  return std::make_unique<BuiltModel>(b.Finish(), parts_org0);
}

// The fixture: item types, empty tables, the weapon tables, the fakes.
class RoundWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    // id, type, attributes, hit points, armour.
    static constexpr int32_t kRows[kItemDefCount][5] = {
        {0, 0, 0, 0, 0},          {5000, 3, 0, 100, 0},     {3001, 2, 0, 100, 0},    {2023, 1, 0, 500, 4},
        {3002, 5, 0, 100, 0},     {3003, 6, kAttribNoAk, 100, 0}, {3004, 6, kAttribFlesh, 100, 0},
        {3005, 6, 0, 100, -1},    {4001, 8, 0, 0, 0},        {4033, 8, 0, 0, 0},      {4042, 8, 0, 0, 0},
        {1013, 2, 0, 100, 0}};
    for (int i = 0; i < kItemDefCount; ++i) {
      items_[i] = ItemDef{};
      items_[i].id = kRows[i][0];
      items_[i].type = kRows[i][1];
      items_[i].attribBits = static_cast<uint32_t>(kRows[i][2]);
      items_[i].hitPoints[0] = kRows[i][3];
      items_[i].hitPoints[1] = kRows[i][4];
    }
    items_[kRocketDef].ambientDefs[0] = 500;
    math_InitSineTable();
    W() = World{};
    itemdef_SetTable(items_, kItemDefCount);
    std::memset(&world_Tables, 0, sizeof world_Tables);
    world_Services = world_DefaultServices();
    world_Services.modelLoad = [](const char*, int, int* fresh) -> Model* {
      *fresh = 0;
      return nullptr;
    };
    weapons_Init();
    game_Setup = GameSetup{};
    game_Setup.isHost = 1;
    round_Services = RecordingServices();
    round_InitMission();
    W().log.clear();
    HitPart = HitDamage = 0;
  }
  void TearDown() override {
    round_Services = round_DefaultServices();
    world_Services = world_DefaultServices();
    std::memset(&world_Tables, 0, sizeof world_Tables);
    itemdef_SetTable(nullptr, 0);
    game_Setup = GameSetup{};
  }

  // An object of a table at a point, with a model.
  DCB* Place(WorldTable table, int slot, int32_t def, Vec3 at, const BuiltModel* model) {
    DCB* d = world_Table(table) + slot;
    *d = DCB{};
    d->itemIndex = def;
    d->itemDef = &items_[def];
    d->x = at.x;
    d->y = at.y;
    d->z = at.z;
    d->hitPoints = static_cast<int16_t>(items_[def].hitPoints[0]);
    d->model = model ? const_cast<Model*>(&model->model) : nullptr;
    world_Tables.count[table] = std::max(world_Tables.count[table], slot + 1);
    return d;
  }

  // A round of the type at a point with a velocity (16.16 a step), which
  // has flown `flown` steps.
  DCB& Round(int type, Vec3 at, Vec3 v, int32_t flown = 0, DCB* shooter = nullptr) {
    const int32_t index = AddRound(Shot{at.x, at.y, at.z, 0, 0}, shooter, type);
    EXPECT_GE(index, 0);
    DCB& r = round_Ring.rounds[index];
    r.vx = v.x;
    r.vy = v.y;
    r.vz = v.z;
    r.thinkDelay = r.life - flown;
    W().log.clear();
    return r;
  }

  ItemDef items_[kItemDefCount];
};

}  // namespace ks2::round_world
