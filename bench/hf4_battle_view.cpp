// The battle view's per-frame work on a 5-6-5 display: the draw list taking
// 5000 items of a realistic depth mix (0-3, 9, 150, 200, 360) in drawing
// order (budget 1 ms); MergeRects over 200 typical dirty rectangles (budget
// 0.2 ms) and 1500 worst-case ones (budget 5 ms); DrawStoreImage of 60
// images of 64 x 64 with mixed blend codes (budget 1 ms); 150 rotated hull
// and turret polygons of about 48 x 64 and 20 translucent ones into a
// 1024 x 630 view (budget 2 ms). Each case counts
// the heap allocations of its loop, which must stay 0 a frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "bench/support/allocation_count.h"
#include "tools/lib/hf4_terrain_store_writer.h"
#include "wargame/battle_view/blend_codes.h"
#include "wargame/battle_view/dirty_rects.h"
#include "wargame/battle_view/rle_sprites.h"
#include "wargame/battle_view/draw_list.h"
#include "wargame/battle_view/terrain_store.h"
#include "wargame/battle_view/vehicle_textures.h"
#include "wargame/battle_view/view_pools.h"
#include "wargame/battle_view/view_surfaces.h"
#include "wargame/shell/pixel_formats.h"

namespace {

using plat::Rect;

// Allocations per iteration of the loop just run; any is an error.
void ReportAllocations(benchmark::State& state, long before) {
  const long allocations = long(bench::AllocationCount()) - before;
  state.counters["allocs_per_frame"] =
      benchmark::Counter(double(allocations) / double(std::max<int64_t>(state.iterations(), 1)));
  if (allocations != 0) state.SkipWithError("the frame's work allocated");
}

void BM_DrawListInsertion5000(benchmark::State& state) {
  hf4::InitDrawList();
  hf4::GetViewGeometry().visible = Rect::XYWH(0, 0, 2000, 2000);
  static constexpr int kDepths[] = {0, 1, 2, 3, 9, 150, 200, 360, 3, 9};
  const long before = long(bench::AllocationCount());
  for (auto _ : state) {
    hf4::EmptyDrawList();
    for (int i = 0; i < hf4::kDrawListCapacity; ++i)
      hf4::AddMarkerItem(24, 255, kDepths[i % 10], (i * 7) % 1900, (i * 13) % 1900);
    benchmark::DoNotOptimize(hf4::DrawListHead());
  }
  ReportAllocations(state, before);
  hf4::FreeDrawList();
}
BENCHMARK(BM_DrawListInsertion5000)->Unit(benchmark::kMicrosecond);

// Typical: sprites, labels and lines of a frame, mostly apart, some
// overlapping; worst: the whole list, heavily overlapping.
std::vector<Rect> DirtySet(int count, bool worst) {
  std::mt19937 random(worst ? 9 : 3);
  std::vector<Rect> rects;
  for (int i = 0; i < count; ++i) {
    const int w = worst ? 40 + int(random() % 200) : 8 + int(random() % 40);
    const int h = worst ? 40 + int(random() % 200) : 8 + int(random() % 40);
    const int x = int(random() % (worst ? 400 : 1200)), y = int(random() % (worst ? 300 : 900));
    rects.push_back({x & ~1, y, (x + w + 1) & ~1, y + h});
  }
  return rects;
}

void BM_MergeRects(benchmark::State& state) {
  const std::vector<Rect> input = DirtySet(int(state.range(0)), state.range(1) != 0);
  std::vector<Rect> output(64 * hf4::kDirtyRectCapacity);
  hf4::MergeRects(input, output);  // the merge's work space is made on first use
  const long before = long(bench::AllocationCount());
  for (auto _ : state) benchmark::DoNotOptimize(hf4::MergeRects(input, output));
  ReportAllocations(state, before);
}
BENCHMARK(BM_MergeRects)->Args({200, 0})->Args({1500, 1})->Unit(benchmark::kMicrosecond);

void BM_DrawStoreImage60(benchmark::State& state) {
  // A 64 x 64 mark as the store's images are made: an opaque centre, a
  // blended ring, a shaded rim (codes varying pixel by pixel), transparent
  // corners.
  demo::StoreImage image{32, 32, 64, 64, {}};
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const int d = (x - 32) * (x - 32) + (y - 32) * (y - 32);
      const uint8_t code = d < 100 ? 0 : d < 500 ? uint8_t(1 + (x + y) % 31) : d < 1024 ? uint8_t(33 + (x * 3 + y) % 223) : 32;
      image.words.push_back(demo::StoreWord(uint8_t(x * 4), uint8_t(y * 4), uint8_t(x + y), code));
    }
  const std::vector<uint8_t> bytes = demo::TerrainStoreBytes(std::vector<demo::StoreImage>{image});
  const auto found = hf4::TerrainImageOf(bytes, 0);
  std::vector<uint16_t> view(800 * 600, 0x7BEF);
  const long before = long(bench::AllocationCount());
  for (auto _ : state) {
    for (int n = 0; n < 60; ++n)
      hf4::DrawStoreImagePixels(view.data(), 800, 0, 0, 800, 600, 40 + (n * 97) % 720, 40 + (n * 53) % 520, *found,
                                false);
    benchmark::DoNotOptimize(view.data());
  }
  ReportAllocations(state, before);
}
BENCHMARK(BM_DrawStoreImage60)->Unit(benchmark::kMicrosecond);

void BM_DrawSoldierFrames600(benchmark::State& state) {
  // A 32 x 32 figure as the soldier frames are coded: an outline run, a
  // shadow, uniform tint runs and literal runs, skips around them.
  std::vector<uint8_t> table, stream;
  for (int y = 0; y < 32; ++y) {
    const int half = 4 + (y % 16) / 2;
    const uint16_t offset = uint16_t(stream.size());
    table.push_back(uint8_t(offset));
    table.push_back(uint8_t(offset >> 8));
    auto pixels = [&](uint8_t code, int n) {
      stream.push_back(code);
      stream.push_back(uint8_t(n));
      for (int i = 0; i < n; ++i) {
        stream.push_back(uint8_t(0x21 * i));
        stream.push_back(uint8_t(0x3D - i));
      }
    };
    stream.insert(stream.end(), {0, uint8_t(16 - half - 1), 0xF9, 1});
    pixels(0xFF, half - 2);
    pixels(uint8_t(0xC1 + y % 6), 4);
    pixels(0xFF, half - 2);
    stream.insert(stream.end(), {0xF9, 1, 0xF5, uint8_t(14 - half), 0xED});
  }
  std::vector<uint8_t> data = table;
  data.insert(data.end(), stream.begin(), stream.end());
  if (!hf4::CheckRleFrame(data.data(), data.size(), 32, 32)) {
    state.SkipWithError("the figure does not pass the frame check");
    return;
  }
  const hf4::RleFrame frame{32, 32, data.data()};
  hf4::SetDisplay555(false);
  std::vector<uint16_t> view(1024 * 630, 0x7BEF);
  const hf4::RleTarget target{view.data(), 1024 * 2, 1024, 630};
  const long before = long(bench::AllocationCount());
  for (auto _ : state) {
    for (int n = 0; n < 600; ++n) {
      const int x = (n * 97) % 1000, y = (n * 53) % 610;
      if (n % 3 == 0)  // a third reach past an edge
        hf4::DrawRleTinted565(frame, x % 2 ? -12 : 1010, y, target, hf4::kRleNoFill, hf4::GetColourRemapTable(n % 56));
      else if (n % 3 == 1)
        hf4::DrawRleUnclipped(frame, std::min(x, 990), std::min(y, 597), target, 0x07E0);
      else
        hf4::DrawRleTranslucentUnclipped(frame, std::min(x, 990), std::min(y, 597), target, hf4::kRleNoFill);
    }
    benchmark::DoNotOptimize(view.data());
  }
  ReportAllocations(state, before);
}
BENCHMARK(BM_DrawSoldierFrames600)->Unit(benchmark::kMicrosecond);

void BM_DrawVehiclePolygons170(benchmark::State& state) {
  // A 48 x 64 hull picture with a transparent border, as the vehicle
  // textures hold them.
  hf4::SetDisplay555(false);
  hf4::VehicleTextureSlot hull;
  hull.width = 48, hull.height = 64;
  hull.pivotX = 24, hull.pivotY = 32;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 48; ++x)
      hull.pixels.push_back(x < 3 || x > 44 ? 0xFFFF : uint16_t(0x1234 + 17 * x + 301 * y));
  std::vector<hf4::TexturedPolygon> polygons(170);
  for (hf4::TexturedPolygon& p : polygons) {
    p.texture = &hull;
    const int corners[4][2] = {{0, 0}, {47, 0}, {47, 63}, {0, 63}};
    for (int i = 0; i < 4; ++i) {
      p.vertices[size_t(i)].modelX = float(corners[i][0] - 24);
      p.vertices[size_t(i)].modelY = float(corners[i][1] - 32);
    }
  }
  std::vector<uint16_t> view(1024 * 630, 0x7BEF);
  const hf4::RasterTarget target{view.data(), 1024, 1024, 630};
  const long before = long(bench::AllocationCount());
  for (auto _ : state) {
    for (int n = 0; n < 170; ++n) {
      hf4::TexturedPolygon& p = polygons[size_t(n)];
      p.angle = 0.037f * float(n);
      hf4::RasteriseTexturedPolygon(p, float((n * 97) % 1024), float((n * 53) % 630), n >= 150 ? 1 : 0, target, false);
    }
    benchmark::DoNotOptimize(view.data());
  }
  ReportAllocations(state, before);
}
BENCHMARK(BM_DrawVehiclePolygons170)->Unit(benchmark::kMicrosecond);

}  // namespace
