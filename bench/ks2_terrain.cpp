// The terrain: a whole demo terrain load with its JPEG colour map (budget
// 1.5 s), the ground height, a 256-step trace, a line of sight across 500
// cells, and the sphere test against mat_TransformPoint in the same run (the
// test may cost at most twice a transform; the ratio is reported).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "shooter/render/terrain.h"
#include "shooter/render/view.h"
#include "shooter/system/file.h"
#include "shooter/system/mem.h"
#include "shooter/system/sysmgr.h"
#include "tools/lib/ks2_terrain_writer.h"
#include "tools/lib/pff_writer.h"

namespace {

// The demo terrain in a scratch archive, loaded once for the queries.
bool Ready() {
  static const bool ready = [] {
    ks2::math_InitSineTable();
    ks2::SysMgr.mainPoolSize = 0x3400000;
    ks2::SysMgr.tempPoolSize = 0x200000;
    ks2::SysMgr.sysPoolSize = 0x100000;
    if (ks2::mem_Init() || ks2::mem_InitSysPool() || ks2::mem_InitTempPool()) return false;
    const std::string dir = std::filesystem::temp_directory_path().string();
    const std::string main = dir + "/bench_ks2_main.pff", terrains = dir + "/bench_ks2_terrains.pff";
    std::string error;
    if (!demo::WritePff(main, {}, &error) || !demo::WritePff(terrains, demo::Ks2DemoTerrains(), &error)) return false;
    ks2::file_Init();
    const bool open = ks2::file_OpenArchives(main.c_str(), terrains.c_str(), nullptr) == 0;
    std::remove(main.c_str());
    std::remove(terrains.c_str());
    return open && ks2::terrain_Load("demo", 0, 0, nullptr) == 1;
  }();
  return ready;
}

void BM_TerrainLoad(benchmark::State& state) {
  if (!Ready()) return state.SkipWithError("no terrain");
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
