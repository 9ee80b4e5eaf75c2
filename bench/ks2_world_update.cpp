// The shooter's world update at its worst: 256 animated people, 1024 items,
// 1024 decorations and 512 markers, every person and item with a full near
// list of boxed objects to touch-test, and 512 live rounds flying among
// them; and the step's application of a full list of 30 grenade blasts
// among the same full tables spread as in a mission (a crate every 4 units,
// a person every 8), each blast reaching the people, items and decorations
// within its 10 units and looking for cover between them and itself. The
// whole logic step has 2 ms; this measures the update alone against it.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "shooter/render/render_modules.h"
#include "shooter/system/math.h"
#include "shooter/world/anim.h"
#include "shooter/world/blast.h"
#include "shooter/world/effects.h"
#include "shooter/world/game.h"
#include "shooter/world/graphics.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/round.h"
#include "shooter/world/weapons.h"
#include "shooter/world/update.h"
#include "shooter/world/world.h"
#include "tools/lib/model3di_writer.h"

namespace {

using namespace ks2;

constexpr int32_t kOne = 0x10000;

void Think(DCB* d, int32_t) { d->thinkDelay = 16; }
void Move(DCB* d) { d->heading += 0x100000; }

struct Scene {
  std::vector<ItemDef> defs = std::vector<ItemDef>(4);
  PlayAnimMap map{};
  AnimFile file{};
  std::vector<uint8_t> frames = std::vector<uint8_t>(32 * kAnimFrameSize);
  Mesh mesh;
  Model model;
  RoundRing rounds{};  // the live rounds each step starts from

  // `spacing`: between neighbouring crates (people have twice as much).
  explicit Scene(int32_t spacing = kOne / 4) {
    // Spread out, the items stand between the decorations and the people
    // off both.
    const int32_t shift = spacing > kOne ? spacing / 2 : 0;
    math_InitSineTable();
    defs[1].type = 3;  // people
    defs[2].type = 6;  // items
    defs[3].type = 2;  // decorations and markers
    for (int a = 0; a < kAnimNumbers; ++a) map.entries[a].speed = 3000;
    defs[1].playAnim = &map;
    itemdef_SetTable(defs.data(), static_cast<int32_t>(defs.size()));
    file.data = frames.data();
    file.dataSize = static_cast<int32_t>(frames.size());
    file.sequenceCount = 1;
    file.sequences = {{32, 0, 0, 0}};
    // One boxed part: a crate 1 unit across and high.
    MeshPart part;
    part.boxCount = 1;
    const int32_t bounds[6] = {-kOne / 2, kOne / 2, -kOne / 2, kOne / 2, 0, kOne};
    std::memcpy(part.bounds, bounds, sizeof bounds);
    mesh.parts.push_back(part);
    MeshBox box;
    box.planeCount = 6;
    mesh.boxes.push_back(box);
    mesh.planes = {{16384, 0, 0, -128}, {-16384, 0, 0, -128}, {0, 16384, 0, -128},
                   {0, -16384, 0, -128}, {0, 0, 16384, -256}, {0, 0, -16384, 0}};
    // Its faces: a closed cuboid of 12 triangles for the rounds to meet.
    demo::MeshBuilder faces;
    faces.AddPart(-1, {0, 0, 0});
    faces.AddCuboid({-0.5, -0.5, 0}, {0.5, 0.5, 1}, faces.AddMaterial(demo::MakeMaterial("crate", kMaterialWood, 1, 2, 3)));
    const Mesh built = faces.Finish();
    mesh.vertices = built.vertices;
    mesh.normals = built.normals;
    mesh.faces = built.faces;
    mesh.materials = built.materials;
    mesh.parts[0].faceCount = built.parts[0].faceCount;
    mesh.parts[0].vertexCount = built.parts[0].vertexCount;
    mesh.parts[0].normalCount = built.parts[0].normalCount;
    mesh.parts[0].radius = built.parts[0].radius;
    model.levels[0] = &mesh;
    model.header.radius = kOne;
    model.header.halfSize = kOne / 2;
    model.parts = parts_rigid;

    std::memset(&world_Tables, 0, sizeof world_Tables);
    update_Services = UpdateServices{};
    auto place = [&](WorldTable t, int i, int def, int32_t x, int32_t y) {
      DCB& d = world_Table(t)[i];
      d.itemIndex = def;
      d.itemDef = &defs[static_cast<size_t>(def)];
      d.x = x;
      d.y = y;
      d.aiHandler = Think;
      world_Tables.count[t] = i + 1;
      return &d;
    };
    // Everything within a few units of everyone, so every list is long.
    for (int i = 0; i < 1024; ++i) {
      place(kDecorations, i, 3, (i % 32) * spacing, (i / 32) * spacing)->model = &model;
      DCB* item = place(kItems, i, 2, (i % 32) * spacing + shift, (i / 32) * spacing + shift);
      item->model = &model;
      item->moveHandler = Move;
    }
    for (int i = 0; i < 512; ++i) place(kMarkers, i, 3, 0, 0);
    for (int i = 0; i < 256; ++i) {
      DCB* person = place(kOrganics, i, 1, (i % 16) * 2 * spacing + shift / 2, (i / 16) * 2 * spacing);
      person->animator = anim_NewPlayer(&file);
      person->model = &model;
      person->action = 0x10 | (i & 7);  // running every way
    }
    world_InitUpdate();
    // 512 rounds of rifle ball from the scene's corner, fanned across it,
    // every other one at half a crate's height (it passes through crate
    // after crate, losing energy, into the people among them) and the rest
    // over the crates' tops, with no neighbour services but open ground.
    weapons_Init();
    round_Services = RoundServices{};
    round_Services.traceRay = [](const Vec3&, const Vec3&, int32_t) { return int32_t{1}; };
    round_InitMission();
    for (int i = 0; i < kRoundRingSize; ++i) {
      const uint32_t heading = 0x08000000u + static_cast<uint32_t>(i) * 0x60000u;
      AddRound(Shot{-2 * kOne, -2 * kOne, (i & 1) ? 3 * kOne : kOne / 2, heading, 0}, nullptr, 7);
    }
    rounds = round_Ring;
    update_Services.roundUpdateAll = round_UpdateAll;
  }
  ~Scene() {
    for (DCB& d : world_Used(kOrganics)) anim_ClearPlayer(d.animator);
    itemdef_SetTable(nullptr, 0);
    update_Services = update_DefaultServices();
    round_Services = round_DefaultServices();
  }
};

void BM_WorldUpdateWorstCase(benchmark::State& state) {
  Scene scene;
  int32_t step = 1;
  int64_t live = 0;
  for (auto _ : state) {
    // Every step meets the 512 rounds at their start again.
    state.PauseTiming();
    round_Ring = scene.rounds;
    state.ResumeTiming();
    world_Update(step++);
    benchmark::DoNotOptimize(world_Tables.block[0].x);
    for (const DCB& r : round_Ring.rounds) live += r.thinkDelay > 0;
  }
  state.counters["near"] = world_NearFill();
  state.counters["live rounds"] = benchmark::Counter(static_cast<double>(live), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WorldUpdateWorstCase)->Unit(benchmark::kMicrosecond);

void BM_BlastsAmongFullTables(benchmark::State& state) {
  Scene scene(4 * kOne);
  effect_Services = EffectServices{};
  const GameSetup setup = game_Setup;
  game_Setup.isHost = 1;
  DCB* thrower = world_Table(kOrganics);
  int64_t hurt = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (DCB& d : world_Used(kOrganics)) d.hitPoints = 30000, d.flags &= ~kDcbDestroyed;
    // Thirty grenades across the field, between the crates.
    world_ClearBlasts();
    for (int i = 0; i < kBlastMax; ++i)
      world_QueueBlast(1, (i % 6) * 20 * kOne + 5 * kOne, (i / 6) * 24 * kOne + 7 * kOne, kOne / 2, thrower);
    state.ResumeTiming();
    world_ApplyBlasts();
    benchmark::DoNotOptimize(world_Tables.block[0].hitPoints);
    for (const DCB& d : world_Used(kOrganics)) hurt += 30000 - d.hitPoints;
  }
  game_Setup = setup;
  effect_Services = effect_DefaultServices();
  state.counters["hurt"] = benchmark::Counter(static_cast<double>(hurt), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BlastsAmongFullTables)->Unit(benchmark::kMicrosecond);

}  // namespace
