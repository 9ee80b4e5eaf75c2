// The mission view's composition: the span-sorting scan converter on 3000
// overlapping textured polygons (two frames of 1500, the pool holding 2000;
// budget 2 ms), each full-screen pass at 1024 x 768 (fog, underwater tint,
// row tint, night vision; budget 1 ms each), and a whole software frame of
// the demo terrain at 640 x 480 through `view_Render` (sky, bands, water,
// fog; budget 8 ms); the same frame through the hardware rasteriser
// library (display driver 2) at 640 x 480 and 1024 x 768, read back at the
// end (budget 12 ms at 640 x 480 on Mesa's software OpenGL with one thread),
// and the read-back alone (budget 1 ms at 1024 x 768); the weather's step
// and its rain streaks with 1024 drops (budget 0.5 ms each) and a scope
// render at 208 x 208 (budget 2 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "bench/support/ks2_demo_terrain.h"
#include "shooter/render/compose.h"
#include "shooter/render/inset.h"
#include "shooter/render/rast.h"
#include "shooter/render/scan.h"
#include "shooter/render/terrain.h"
#include "shooter/render/terrain_render.h"
#include "shooter/render/vscreen.h"
#include "shooter/render/weather.h"
#include "shooter/system/app.h"
#include "shooter/system/math.h"
#include "shooter/world/game.h"
#include "shooter/world/world_modules.h"
#include "shooter/world/world.h"

namespace {

// A frame with `view_Main` and the mission screen over it, camera at the
// origin looking along +x.
struct ViewFrame {
  int width, height;
  std::vector<uint32_t> colour, depth;
  ViewFrame(int w, int h) : width(w), height(h), colour(size_t(w) * size_t(h)), depth(colour.size()) {
    ks2::math_InitSineTable();
    std::mt19937 rng(9);
    for (uint32_t& p : colour) p = rng() & 0xFFFFFF;
    for (uint32_t& d : depth) d = rng() >> 4;
    const ks2::CameraDescription c =
        ks2::view_CameraOverSurface(ks2::Placement{}, reinterpret_cast<uint8_t*>(colour.data()),
                                    reinterpret_cast<uint8_t*>(depth.data()), w, h, w * 4, 90);
    ks2::view_Setup(&ks2::view_Main, c);
    ks2::VScreenFrame frame{w, h, 0, colour.data(), depth.data()};
    ks2::vscreen_Attach(&ks2::game_Screen, &frame);
  }
};

void BM_ScanConverter3000(benchmark::State& state) {
  ViewFrame f(640, 480);
  ks2::rast_InitSpans();
  ks2::scan_Init();
  std::vector<uint8_t> pixels(256 * 256);
  std::vector<uint32_t> palette(256);
  std::mt19937 rng(4);
  for (uint8_t& p : pixels) p = uint8_t(rng());
  for (uint32_t& c : palette) c = rng() & 0xFFFFFF;
  ks2::Material material;
  material.pixels = pixels.data();
  material.palette = palette.data();
  material.log2Width = material.log2Height = 8;
  material.widthMask = material.heightMask = 255;
  // Triangles of 8 to 24 pixels a side all over the frame, 2 to 40 units off
  // (each frame covers about the screen once over, as a large near object
  // close up does).
  std::vector<ks2::PolyVertex> vertices(3000 * 3);
  std::uniform_real_distribution<double> x(0, 640), y(0, 480), size(8, 24), depth(2, 40), tex(0, 1);
  for (size_t i = 0; i < vertices.size(); i += 3) {
    const double cx = x(rng), cy = y(rng), s = size(rng), z = depth(rng);
    const double corners[3][2] = {{cx, cy}, {cx, cy + s}, {cx + s, cy + s / 2}};
    for (int k = 0; k < 3; ++k) {
      ks2::PolyVertex& v = vertices[i + size_t(k)];
      v.x = int32_t(corners[k][0] * 65536), v.y = int32_t(corners[k][1] * 65536);
      v.depth = int32_t((z + k * 0.3) * 65536);
      v.u = int32_t(tex(rng) * 65536), v.v = int32_t(tex(rng) * 65536);
      v.light = 0xC000;
    }
  }
  int64_t spans = 0;
  for (auto _ : state) {
    for (size_t half = 0; half < 2; ++half) {
      // The terrain's depths, farther than every polygon, as a frame has them
      // when its near objects are converted (else, from the second pass on,
      // every pixel would meet its own depth and none would be drawn).
      state.PauseTiming();
      std::fill(f.depth.begin(), f.depth.end(), 0xFFFFFFFFu);
      state.ResumeTiming();
      ks2::rast_BeginFrame(&ks2::view_Main, 0x10000, 0, 0, 0);
      ks2::scan_BeginFrame(&ks2::view_Main);
      for (size_t i = half * 1500; i < half * 1500 + 1500; ++i)
        ks2::scan_AddPolygon(ks2::kPolyTextured, &vertices[i * 3], &material);
      ks2::scan_BuildSpans();
      spans += ks2::scan_Counts().spans;
      ks2::scan_DrawSpans();
    }
    benchmark::DoNotOptimize(f.colour.data());
  }
  state.counters["spans"] = benchmark::Counter(double(spans) / double(state.iterations()));
  state.SetItemsProcessed(state.iterations() * 3000);
}
BENCHMARK(BM_ScanConverter3000)->Unit(benchmark::kMillisecond);

// One full-screen pass at 1024 x 768: 0 fog, 1 underwater tint, 2 row
// tint (the damage flash), 3 night vision.
void BM_FullScreenPass(benchmark::State& state) {
  ViewFrame f(1024, 768);
  const int pass = int(state.range(0));
  ks2::terrain_Def.fogLevel = 6;
  ks2::terrain_Def.fogColor = 0xA0B0C0;
  for (auto _ : state) {
    switch (pass) {
      case 0: ks2::view_ApplyFog(ks2::view_Main); break;
      case 1: ks2::view_TintUnderwater(ks2::view_Main, 0x204060, 128); break;
      case 2: ks2::view_TintRowsSoftware(&ks2::game_Screen, 0, 768, 0xFFFF4040); break;
      default: ks2::view_NightVision(); break;
    }
    benchmark::DoNotOptimize(f.colour.data());
  }
  ks2::terrain_Def.fogLevel = 0;
  state.SetLabel(pass == 0 ? "fog" : pass == 1 ? "underwater" : pass == 2 ? "row tint" : "night vision");
}
BENCHMARK(BM_FullScreenPass)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// The demo terrain ready to draw, with band caches.
bool DemoTerrain() {
  static const bool ready = bench::OpenKs2DemoTerrains() && (ks2::terrain_ReadyRenderer(), true) &&
                            ks2::terrain_AllocCaches(9, 0) == 1;
  return ready;
}

// The camera of step `step` of a slow walk at eye height over the demo
// terrain, with a cleared depth plane.
void PlaceCamera(ViewFrame& f, int step) {
  std::fill(f.depth.begin(), f.depth.end(), 0xFFFFFFFFu);
  const int i = step % 240;
  ks2::Placement p;
  p.x = (200 << 16) + i * 0x18000;
  p.y = (300 << 16) + i * 0xB333;
  p.z = ks2::terrain_GetReliefHeight(p.x, p.y) + 0x1B333;
  p.a1 = 0x0E000000u + uint32_t(i) * 0x00600000u;
  p.a2 = uint32_t(-0x02000000);
  const ks2::CameraDescription c =
      ks2::view_CameraOverSurface(p, reinterpret_cast<uint8_t*>(f.colour.data()),
                                  reinterpret_cast<uint8_t*>(f.depth.data()), f.width, f.height, f.width * 4, 90);
  ks2::view_Setup(&ks2::view_Main, c);
}

// A whole software frame of the demo mission's terrain (fog 6, the lake)
// through view_Render, along a slow walk at eye height.
void BM_DemoFrame640(benchmark::State& state) {
  if (!DemoTerrain()) return state.SkipWithError("no demo terrain");
  ViewFrame f(640, 480);
  ks2::rast_InitSpans();
  ks2::scan_Init();
  int step = 0;
  for (auto _ : state) {
    state.PauseTiming();
    PlaceCamera(f, step++);
    state.ResumeTiming();
    ks2::view_Render(0, 2.0f, 2.0f, 1.0f, &ks2::view_Main, 0);
    benchmark::DoNotOptimize(f.colour.data());
  }
}
BENCHMARK(BM_DemoFrame640)->Unit(benchmark::kMillisecond);

// A full table of rain under a wind: state.range(0) 0 the step round a
// person high over the ground (fall, drift, respawn: every drop in
// flight), 1 the streaks drawn over a 640 x 480 view looking into the rain.
void BM_Weather1024(benchmark::State& state) {
  ViewFrame f(640, 480);
  ks2::rast_InitSpans();
  ks2::rast_BeginFrame(&ks2::view_Main, 0x10000, 0, 0, 0);
  ks2::weather_Clear();
  ks2::weather_SetKind(ks2::kWeatherRain);
  ks2::weather_SetWind(20, 270);
  const bool draw = state.range(0) == 1;
  ks2::DCB person{};
  person.x = 30 << 16;
  person.z = draw ? -8 << 16 : 1000 << 16;
  std::mt19937 rng(7);
  for (ks2::WeatherDrop& d : ks2::weather_State.drops)
    d = ks2::WeatherDrop{int32_t(rng() % (60 << 16)), int32_t(rng() % (60 << 16)) - (30 << 16),
                         person.z + int32_t(rng() % (16 << 16)), 0, 1};
  for (auto _ : state) {
    if (draw)
      ks2::weather_Draw();
    else
      ks2::weather_Update(&person);
    benchmark::DoNotOptimize(ks2::weather_State.drops.data());
  }
  ks2::weather_Clear();
}
BENCHMARK(BM_Weather1024)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

// The scope's view at zoom 6 (the marksman rifle) over the demo terrain on a
// 640 x 480 surface: a 200 x 200 window in the 208 x 208 buffers.
void BM_ScopeRender208(benchmark::State& state) {
  if (!DemoTerrain()) return state.SkipWithError("no demo terrain");
  ViewFrame f(640, 480);
  ks2::rast_InitSpans();
  ks2::scan_Init();
  ks2::DCB person{};
  person.itemIndex = 1;
  person.weapon = 11;
  person.x = 200 << 16;
  person.y = 300 << 16;
  person.z = ks2::terrain_GetReliefHeight(person.x, person.y);
  person.heading = 0x0E000000u;
  ks2::player_Local = ks2::LocalPlayer{};
  ks2::player_Local.person = &person;
  ks2::player_Local.sightRaised = 1;
  for (auto _ : state) {
    ks2::view_RenderScope(&ks2::game_Screen, 0);
    benchmark::DoNotOptimize(ks2::view_Insets.scopeRange);
  }
  ks2::player_Local = ks2::LocalPlayer{};
}
BENCHMARK(BM_ScopeRender208)->Unit(benchmark::kMillisecond);
// The hardware rasteriser library of this build in a mode of w x h, or
// null when it cannot be loaded or no OpenGL context can be had.
ks2::RastmillDescriptor* HardwareMode(int w, int h) {
  static const bool loaded = ks2::rast_Load(HFKS_BINARY_DIR "/shooter/Rastmill.DLL") == 0;
  ks2::RastmillDescriptor* lib = loaded ? ks2::rast_Library : nullptr;
  if (!lib || lib->init() != 0 || lib->setMode(w, h, 32, 1) != 0) return nullptr;
  lib->setModeValue(49);
  lib->setModePair(6, 1);
  lib->setDepthValue(-1024);
  return lib;
}

// The demo frame in the hardware display: the software sky and terrain,
// the planes handed to the library, its passes (the water), and the
// finished frame read back by present.
void BM_HardwareDemoFrame(benchmark::State& state) {
  if (!DemoTerrain()) return state.SkipWithError("no demo terrain");
  const int w = int(state.range(0)), h = int(state.range(1));
  ViewFrame f(w, h);
  ks2::RastmillDescriptor* lib = HardwareMode(w, h);
  if (!lib) return state.SkipWithError("no hardware rasteriser");
  ks2::rast_InitSpans();
  ks2::scan_Init();
  ks2::ModeTable.currentDriver = 2;
  ks2::ModeTable.pictureWidth = w;
  ks2::ModeTable.pictureHeight = h;
  int step = 0;
  for (auto _ : state) {
    state.PauseTiming();
    PlaceCamera(f, step++);
    state.ResumeTiming();
    ks2::view_Render(0, 2.0f, 2.0f, 1.0f, &ks2::view_Main, 0);
    ks2::game_ComposeHardwareFrame();
    ks2::view_RenderHardware(0, 2.0f, 2.0f, 1.0f, &ks2::view_Main, 0);
    lib->present();
  }
  ks2::ModeTable.currentDriver = 0;
  lib->shutdown();
}
BENCHMARK(BM_HardwareDemoFrame)->Args({640, 480})->Args({1024, 768})->Unit(benchmark::kMillisecond);

// The read-back alone: present after one triangle, at 1024 x 768.
void BM_HardwareReadBack(benchmark::State& state) {
  ks2::RastmillDescriptor* lib = HardwareMode(1024, 768);
  if (!lib) return state.SkipWithError("no hardware rasteriser");
  ks2::RastmillVertex a{}, b{}, c{};
  b.x = 128, c.y = 128;
  for (auto _ : state) {
    ks2::RastmillVertex ta = a, tb = b, tc = c;
    lib->colouredTriangle(&ta, &tb, &tc, 0xFFFFFF, 0, 0xFFFFFF);
    lib->present();
  }
  lib->shutdown();
}
BENCHMARK(BM_HardwareReadBack)->Unit(benchmark::kMicrosecond);

}  // namespace
