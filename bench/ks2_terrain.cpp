// The terrain: a whole demo terrain load with its JPEG colour map (budget
// 1.5 s), the ground height, a 256-step trace, a line of sight across 500
// cells, the world's line of sight over 500 units past demo fences,
// barracks and crates (budget 50 us), the sphere test against mat_TransformPoint in the same run (the
// test may cost at most twice a transform; the ratio is reported), and the
// renderer's frames along a fixed camera path (sky, bands and water; budget
// 4 ms at 640 x 480, 8 ms at 1024 x 768, no frame above 16 ms after a
// flush, which `max_ms` reports).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/ks2_demo_terrain.h"
#include "shooter/render/render_modules.h"
#include "shooter/render/terrain.h"
#include "shooter/render/terrain_render.h"
#include "shooter/render/view.h"
#include "shooter/system/file.h"
#include "shooter/system/mem.h"
#include "shooter/system/sysmgr.h"
#include "shooter/world/behaviour.h"
#include "shooter/world/los.h"
#include "shooter/world/world.h"
#include "tools/lib/demo_ks2_models.h"
#include "tools/lib/ks2_terrain_writer.h"
#include "tools/lib/pff_writer.h"

namespace {

// The demo terrain in a scratch archive, loaded once for the queries.
bool Ready() { return bench::OpenKs2DemoTerrains(); }

// The named demo terrain loaded as the Game Loop loads it, with the band
// caches of a machine of 90 MB or more.
bool Use(const char* name) {
  static std::string loaded = "demo";
  if (!Ready()) return false;
  static const bool caches = ks2::terrain_AllocCaches(9, 0) == 1;
  if (!caches) return false;
  if (loaded != name) {
    if (ks2::terrain_Load(name, 0, 0, nullptr) != 1) return false;
    loaded = name;
  }
  ks2::terrain_ApplyColorCorrection();
  ks2::terrain_ReadyRenderer();
  ks2::terrain_FlushCaches();
  return true;
}

void BM_TerrainLoad(benchmark::State& state) {
  if (!Use("demo")) return state.SkipWithError("no terrain");
  for (auto _ : state) benchmark::DoNotOptimize(ks2::terrain_Load("demo", 0, 0, nullptr));
}
BENCHMARK(BM_TerrainLoad)->Unit(benchmark::kMillisecond);

void BM_GetHeight(benchmark::State& state) {
  if (!Ready()) return state.SkipWithError("no terrain");
  uint32_t x = 0x1234567, y = 0x7654321;  // wrapping like the terrain
  int64_t sum = 0;
  for (auto _ : state) {
    sum += ks2::terrain_GetHeight(static_cast<int32_t>(x), static_cast<int32_t>(y));
    x += 0x9E37;
    y += 0x7F4A;
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_GetHeight);

void BM_TraceRay256(benchmark::State& state) {
  if (!Ready()) return state.SkipWithError("no terrain");
  // High above the hills, so the whole length is walked.
  const ks2::Vec3 start{0x100000, 0x200000, 200 << 16}, step{0x10000, 0x8000, 0};
  for (auto _ : state) benchmark::DoNotOptimize(ks2::terrain_TraceRay(start, step, 256 << 16));
}
BENCHMARK(BM_TraceRay256);

void BM_LineOfSight500(benchmark::State& state) {
  if (!Ready()) return state.SkipWithError("no terrain");
  const ks2::Vec3 a{10 << 16, 20 << 16, 200 << 16}, b{510 << 16, 220 << 16, 200 << 16};
  for (auto _ : state) benchmark::DoNotOptimize(ks2::terrain_LineOfSight(a, b));
}
BENCHMARK(BM_LineOfSight500);

// The world's line of sight: over 500 units of the demo terrain in clear
// weather, past 24 demo fences (see-through: the answer is 25), 8 barracks
// beside the line and 64 crates, all near enough for their faces to be
// tested.
void BM_AiLineOfSight500(benchmark::State& state) {
  if (!Ready()) return state.SkipWithError("no terrain");
  struct Loaded {
    ks2::ModelFile file;
    ks2::Model model;
    explicit Loaded(const char* name) : file(demo::Ks2Model(name)) {
      model.levels[0] = &file.levels[0];
      model.header = file.record;
      model.parts = ks2::FindGraphicParts(file.record.ClassCode(0));
    }
  };
  static Loaded fence("fence"), barracks("barracks"), crate("crate");
  std::memset(&ks2::world_Tables, 0, sizeof ks2::world_Tables);
  const ks2::Vec3 a{10 << 16, 20 << 16, 200 << 16}, b{510 << 16, 220 << 16, 200 << 16};
  const auto along = [&](int i, int n, int32_t sideways) {
    const int64_t t = (int64_t{i} + 1) * 65536 / (n + 1);
    return ks2::Vec3{static_cast<int32_t>(a.x + (int64_t{b.x} - a.x) * t / 65536) - sideways,
                     static_cast<int32_t>(a.y + (int64_t{b.y} - a.y) * t / 65536) + sideways,
                     (200 << 16) - (1 << 15)};
  };
  const auto place = [](ks2::WorldTable table, int slot, ks2::Model* model, const ks2::Vec3& at) {
    ks2::DCB& d = ks2::world_Table(table)[slot];
    d.itemIndex = 1;
    d.model = model;
    d.x = at.x, d.y = at.y, d.z = at.z;
    d.heading = 0x28000000u;  // across the line
    ks2::world_Tables.count[table] = slot + 1;
  };
  for (int i = 0; i < 24; ++i) place(ks2::kDecorations, i, &fence.model, along(i, 24, 0));
  for (int i = 0; i < 8; ++i) place(ks2::kItems, i, &barracks.model, along(i, 8, 9 << 16));
  for (int i = 0; i < 64; ++i) place(ks2::kItems, 8 + i, &crate.model, along(i, 64, 3 << 16));
  // Clear weather: the demo terrain's fog would end the look at 64 units.
  const int32_t fog = ks2::terrain_Def.fogLevel;
  ks2::terrain_Def.fogLevel = 0;
  int result = 0;
  for (auto _ : state) benchmark::DoNotOptimize(result = ks2::ai_LineOfSight(nullptr, a, nullptr, b));
  state.counters["result"] = result;
  ks2::terrain_Def.fogLevel = fog;
  std::memset(&ks2::world_Tables, 0, sizeof ks2::world_Tables);
}
BENCHMARK(BM_AiLineOfSight500)->Unit(benchmark::kMicrosecond);

double NanosecondsSince(std::chrono::steady_clock::time_point start);

// Frames along a walk across the demo terrain at eye height, turning
// slowly: args width (640 or 1024), near bands (4 or 6), flushed (the cache
// flushed before every frame) and dry (the terrain without fog, whose bands
// reach the horizon; else "demo" with its fog at 64 units).
void BM_TerrainFrame(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = width * 3 / 4;
  const int nearBands = static_cast<int>(state.range(1));
  const bool flushed = state.range(2) != 0;
  if (!Use(state.range(3) ? "dry" : "demo")) return state.SkipWithError("no terrain");
  std::vector<uint32_t> colour(static_cast<size_t>(width) * height), depth(colour.size());
  static ks2::ViewRecord view;
  view = ks2::ViewRecord{};
  int step = 0;
  double longest = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::fill(colour.begin(), colour.end(), 0u);
    std::fill(depth.begin(), depth.end(), 0xFFFFFFFFu);
    if (flushed) ks2::terrain_FlushCaches();
    const int i = step++ % 240;
    ks2::Placement p;
    p.x = (200 << 16) + i * 0x18000;
    p.y = (300 << 16) + i * 0xB333;
    p.z = ks2::terrain_GetReliefHeight(p.x, p.y) + 0x1B333;  // 1.7 units up
    p.a1 = 0x0E000000u + static_cast<uint32_t>(i) * 0x00600000u;
    p.a2 = static_cast<uint32_t>(-0x02000000);
    const ks2::CameraDescription c =
        ks2::view_CameraOverSurface(p, reinterpret_cast<uint8_t*>(colour.data()),
                                    reinterpret_cast<uint8_t*>(depth.data()), width, height, width * 4, 90);
    ks2::view_Setup(&view, c);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    ks2::terrain_BeginView(0, 2.0f, 2.0f, 1.0f, &view, i * 16, nearBands);
    ks2::terrain_DrawSky();
    ks2::terrain_DrawBands();
    ks2::terrain_DrawWater(0);
    ks2::terrain_DrawWater(1);
    longest = std::max(longest, NanosecondsSince(start) / 1e6);
    benchmark::DoNotOptimize(colour.data());
  }
  state.counters["max_ms"] = longest;
}
BENCHMARK(BM_TerrainFrame)
    ->ArgsProduct({{640, 1024}, {4, 6}, {0, 1}, {0, 1}})
    ->ArgNames({"width", "near", "flushed", "dry"})
    ->Unit(benchmark::kMillisecond);

std::vector<ks2::Vec3> Points() {
  std::vector<ks2::Vec3> points(1024);
  for (size_t i = 0; i < points.size(); ++i)
    points[i] = {int32_t(0x100000 + i * 0x13570), int32_t(i * 0x2468) - 0x500000, int32_t(i * 0x0F0F) - 0x200000};
  return points;
}

// The sphere test on every point, and the point transform on every point:
// the same points, so the two sums' costs compare.
int64_t TestSpheres(ks2::ViewRecord& view, const std::vector<ks2::Vec3>& points) {
  int64_t sum = 0;
  for (const ks2::Vec3& p : points) {
    ks2::Vec3 q = p;
    sum += ks2::view_TestSphere(&view, &q, 0x10000);
  }
  return sum;
}

int64_t TransformPoints(const ks2::Mat34& m, const std::vector<ks2::Vec3>& points) {
  ks2::Vec3 out;
  int64_t sum = 0;
  for (const ks2::Vec3& p : points) {
    ks2::mat_TransformPoint(m, p, &out);
    sum += out.x;
  }
  return sum;
}

ks2::Mat34 TransformMatrix() {
  ks2::math_InitSineTable();
  ks2::Mat34 m;
  ks2::mat_FromPlacement(m, ks2::Placement{0x123456, -0x654321, 0x10000, 0x12345678, 0x0FEDCBA9, 0x33333333});
  return m;
}

double NanosecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

// Reports the ratio to the transform of the same points, timed beside it.
void BM_TestSphere(benchmark::State& state) {
  const ks2::Mat34 m = TransformMatrix();
  static ks2::ViewRecord view;
  ks2::CameraDescription c{};
  c.surfaceWidth = 640;
  c.surfaceHeight = 480;
  c.pitchBytes = 2560;
  c.x2 = 639;
  c.y2 = 479;
  c.fov = 90;
  ks2::view_Setup(&view, c);
  const std::vector<ks2::Vec3> points = Points();
  double spheres = 0, transforms = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(TestSpheres(view, points));
    spheres += NanosecondsSince(start);
    state.PauseTiming();
    start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(TransformPoints(m, points));
    transforms += NanosecondsSince(start);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 1024);
  state.counters["transform_ns"] = transforms / static_cast<double>(state.iterations());
  state.counters["ratio"] = transforms > 0 ? spheres / transforms : 0;
}
BENCHMARK(BM_TestSphere);

void BM_TransformPointReference(benchmark::State& state) {
  const ks2::Mat34 m = TransformMatrix();
  const std::vector<ks2::Vec3> points = Points();
  for (auto _ : state) benchmark::DoNotOptimize(TransformPoints(m, points));
  state.SetItemsProcessed(int64_t(state.iterations()) * 1024);
}
BENCHMARK(BM_TransformPointReference);

}  // namespace
