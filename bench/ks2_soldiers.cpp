// The computer soldiers' target search: 256 people on the demo terrain (fog
// at 64 units) in a square 6 units apart, among the demo fences, barracks
// and crates; 64 alerted soldiers of one side each search the organic table
// once, with the line of sight for every candidate that could win. One
// iteration is the 64 searches of one logic step; budget 1 ms.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/support/ks2_demo_terrain.h"
#include "shooter/render/model.h"
#include "shooter/render/terrain.h"
#include "shooter/system/math.h"
#include "shooter/world/anim.h"
#include "shooter/world/behaviour.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/soldier.h"
#include "shooter/world/world.h"
#include "tools/lib/demo_ks2_models.h"

namespace {

using namespace ks2;

constexpr int32_t kOne = 0x10000;

struct Loaded {
  ModelFile file;
  Model model;
  explicit Loaded(const char* name) : file(demo::Ks2Model(name)) {
    model.levels[0] = &file.levels[0];
    model.header = file.record;
    model.parts = FindGraphicParts(file.record.ClassCode(0));
  }
};

void BM_SoldiersSearch64(benchmark::State& state) {
  if (!bench::OpenKs2DemoTerrains()) return state.SkipWithError("no terrain");
  static Loaded fence("fence"), barracks("barracks"), crate("crate");
  static std::vector<ItemDef> defs(2);
  static PlayAnimMap map{};
  map.entries[0].factor1 = kOne;
  defs[1].type = 3;
  defs[1].playAnim = &map;
  itemdef_SetTable(defs.data(), static_cast<int32_t>(defs.size()));
  math_InitSineTable();
  std::memset(&world_Tables, 0, sizeof world_Tables);
  for (AiState& ai : world_AiPool) ai = AiState{};
  const int32_t x0 = 300 * kOne, y0 = 300 * kOne;
  const auto ground = [](int32_t x, int32_t y) { return terrain_GetHeight(x, y); };
  // The people: the first 64 (team 1) in the middle rows face the rest.
  for (int i = 0; i < 256; ++i) {
    DCB& d = world_Table(kOrganics)[i];
    d.itemIndex = 1;
    d.itemDef = &defs[1];
    d.x = x0 + (i % 16) * 6 * kOne;
    d.y = y0 + (i / 16) * 6 * kOne;
    d.z = ground(d.x, d.y);
    d.hitPoints = 100;
    const int row = i / 16;
    d.team = static_cast<int16_t>(row >= 6 && row < 10 ? 1 : 2);
    d.heading = d.team == 1 ? (row < 8 ? 0xC0000000u : 0x40000000u) : 0;
    d.ai = ai_Alloc(&d);
    d.ai->viewCone = 21845;
    d.ai->aggression = 26214;
    d.ai->alert = 2;
  }
  world_Tables.count[kOrganics] = 256;
  // Objects among them: fences, barracks and crates between the rows.
  const auto place = [&](WorldTable table, int slot, Model* model, int32_t x, int32_t y) {
    DCB& d = world_Table(table)[slot];
    d.itemIndex = 1;
    d.model = model;
    d.x = x, d.y = y, d.z = ground(x, y);
    world_Tables.count[table] = slot + 1;
  };
  for (int i = 0; i < 32; ++i) place(kDecorations, i, &fence.model, x0 + (i % 8) * 12 * kOne, y0 + (i / 8) * 24 * kOne + 3 * kOne);
  for (int i = 0; i < 8; ++i) place(kItems, i, &barracks.model, x0 + i * 12 * kOne + 3 * kOne, y0 + 45 * kOne);
  for (int i = 0; i < 64; ++i) place(kItems, 8 + i, &crate.model, x0 + (i % 16) * 6 * kOne + 3 * kOne, y0 + (i / 16) * 24 * kOne + 15 * kOne);

  int found = 0;
  for (auto _ : state) {
    found = 0;
    for (int i = 96; i < 160; ++i) {
      int32_t chance = 0, nearest = 0;
      found += ai_FindTarget(&world_Table(kOrganics)[i], &chance, &nearest) != nullptr;
    }
    benchmark::DoNotOptimize(found);
  }
  state.counters["found"] = found;
  std::memset(&world_Tables, 0, sizeof world_Tables);
  itemdef_SetTable(nullptr, 0);
}
BENCHMARK(BM_SoldiersSearch64)->Unit(benchmark::kMicrosecond);

}  // namespace
