// The mesh pipeline and the model cache: one frame of a near object of
// 3040 triangles (four parts of a sheet at the eye, crossing the near, side,
// top and bottom planes, half the faces lit per vertex, every eighth
// translucent) through transform, clipping, projection, lighting and
// routing into the deferred lists (`polygons`: those that reach them), with the reduced-precision (mmx:1) and
// the exact (mmx:0) transform (budget: 2 ms on one core); and the load of
// every demo model from an archive into the cache (budget: 50 ms).
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "shooter/render/mesh.h"
#include "shooter/render/model.h"
#include "shooter/render/view.h"
#include "shooter/system/file.h"
#include "shooter/system/mem.h"
#include "shooter/system/sysmgr.h"
#include "tools/lib/demo_ks2_models.h"
#include "tools/lib/pff_writer.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

// A slanted, bent sheet of `columns` x `rows` quads per part, four parts
// side by side, from behind the near plane on one side to past the view's
// other side, top and bottom.
ks2::Mesh NearObject(int columns, int rows) {
  ks2::Mesh m;
  std::strcpy(m.name, "near-H");
  for (int k = 0; k < 4; ++k) {
    ks2::Material mat;
    std::snprintf(mat.name, sizeof mat.name, "m%d", k);
    mat.flags = k == 3 ? ks2::kMaterialTranslucent : 0;
    mat.meanColour = 0x406080u + uint32_t(k) * 0x101010u;
    m.materials.push_back(mat);
  }
  for (int part = 0; part < 4; ++part) {
    ks2::MeshPart p;
    p.firstVertex = int32_t(m.vertices.size());
    p.firstFace = int32_t(m.faces.size());
    p.firstNormal = int32_t(m.normals.size());
    for (int r = 0; r <= rows; ++r)
      for (int c = 0; c <= columns; ++c) {
        const double y = ((part * columns + c) / double(4 * columns) - 0.5) * 1.0, z = (r / double(rows) - 0.5) * 0.5;
        const double x = 0.2 + 0.45 * y + 0.2 * z * z;
        m.vertices.push_back({int16_t(std::lround(x * 256)), int16_t(std::lround(-y * 256)),
                              int16_t(std::lround(z * 256)), 0});
        const double len = std::sqrt(1 + 0.0625 + 0.01 * z * z);
        m.normals.push_back({int16_t(std::lround(-16384 / len)), int16_t(std::lround(-16384 * 0.4 * y / len)),
                             int16_t(std::lround(-16384 * 0.4 * z / len)), 0});
      }
    auto at = [&](int c, int r) { return int16_t(p.firstVertex + r * (columns + 1) + c); };
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c) {
        const int16_t a = at(c, r), b = at(c + 1, r), d = at(c, r + 1), e = at(c + 1, r + 1);
        for (const auto& tri : {std::array<int16_t, 3>{a, b, e}, std::array<int16_t, 3>{a, e, d}}) {
          ks2::MeshFace f;
          f.flags = (c + r) % 2 ? ks2::kFaceVertexNormals : 0;
          for (int i = 0; i < 3; ++i) {
            f.vertex[i] = tri[size_t(i)];
            f.vertexNormal[i] = tri[size_t(i)];
            f.u[i] = c << 12;
            f.v[i] = r << 12;
          }
          f.normal = tri[0];
          f.material = (c + r) % 8 == 0 ? 3 : part % 3;
          m.faces.push_back(f);
        }
      }
    p.vertexCount = int32_t(m.vertices.size()) - p.firstVertex;
    p.faceCount = int32_t(m.faces.size()) - p.firstFace;
    p.normalCount = int32_t(m.normals.size()) - p.firstNormal;
    m.parts.push_back(p);
  }
  return m;
}

struct Scene {
  std::vector<uint32_t> colour = std::vector<uint32_t>(size_t(kWidth) * kHeight, 0);
  std::vector<uint32_t> depth = std::vector<uint32_t>(size_t(kWidth) * kHeight, 0xFFFFFFFFu);
  ks2::Mesh mesh = NearObject(19, 20);  // 4 x 19 x 20 x 2 = 3040 triangles before clipping
  Scene() {
    ks2::math_InitSineTable();
    ks2::view_Setup(&ks2::view_Main,
                    ks2::view_CameraOverSurface(ks2::Placement{}, reinterpret_cast<uint8_t*>(colour.data()),
                                                reinterpret_cast<uint8_t*>(depth.data()), kWidth, kHeight, kWidth * 4,
                                                90));
  }
};

void BM_NearObjectFrame(benchmark::State& state) {
  static Scene scene;
  ks2::mesh_SetMmx(int32_t(state.range(0)));
  ks2::mesh_SetDefer(1);
  ks2::Mat34 at;
  ks2::mat_Identity(at);
  const std::vector<ks2::Mat34> matrices(4, at);
  int64_t polygons = 0;
  for (auto _ : state) {
    ks2::mesh_BeginFrame(ks2::Vec3{-0xB505, 0, 0xB505}, 0x8CCD, 0x8000);
    for (int k = 0; k < scene.mesh.PartCount(); ++k)
      ks2::model_DrawMesh(scene.mesh, scene.mesh.parts[size_t(k)], matrices, ks2::kClipInside, k);
    polygons = ks2::mesh_Frame().poolCount;
    benchmark::DoNotOptimize(polygons);
  }
  ks2::mesh_SetDefer(0);
  ks2::mesh_SetMmx(1);
  state.counters["polygons"] = double(polygons);
}
BENCHMARK(BM_NearObjectFrame)->ArgName("mmx")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// Every demo model in a scratch archive, loaded into the cache and freed.
void BM_LoadDemoModels(benchmark::State& state) {
  static const bool open = [] {
    const std::string dir = std::filesystem::temp_directory_path().string();
    const std::string main = dir + "/bench_ks2_models.pff", terrains = dir + "/bench_ks2_models_t.pff";
    ks2::SysMgr.mainPoolSize = 0x3400000;
    ks2::SysMgr.tempPoolSize = 0x200000;
    ks2::SysMgr.sysPoolSize = 0x100000;
    if (ks2::mem_Init() || ks2::mem_InitSysPool() || ks2::mem_InitTempPool()) return false;
    std::string error;
    if (!demo::WritePff(main, demo::Ks2Models(), &error) || !demo::WritePff(terrains, {}, &error)) return false;
    ks2::file_Init();
    const bool ok = ks2::file_OpenArchives(main.c_str(), terrains.c_str(), nullptr) == 0;
    std::remove(main.c_str());
    std::remove(terrains.c_str());
    return ok;
  }();
  if (!open) return state.SkipWithError("no archive");
  const std::vector<std::string> names = demo::Ks2ModelNames();
  ks2::model_Init();
  ks2::model_SetTextureSharing(1);
  int loaded = 0;
  for (auto _ : state) {
    loaded = 0;
    for (const std::string& name : names) {
      int fresh = 0;
      loaded += ks2::model_FindOrLoad(name.c_str(), 1, &fresh) != nullptr;
    }
    ks2::model_FreeAll();
  }
  state.counters["models"] = double(loaded);
}
BENCHMARK(BM_LoadDemoModels)->Unit(benchmark::kMillisecond);

}  // namespace
