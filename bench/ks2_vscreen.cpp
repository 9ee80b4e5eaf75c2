// The mission's 2D layer: anti-aliased mission-font text (budget: above 50
// million glyph pixels a second), a HUD's worth of text in the small font
// (budget 0.3 ms), and a 1024 x 768 screenshot beside writing the same
// frame's bytes uncoded through the same file routines (target: within 2x;
// the ratio is reported).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "shooter/menus/font.h"
#include "shooter/render/image.h"
#include "shooter/render/vscreen.h"
#include "shooter/system/file.h"
#include "shooter/system/mem.h"
#include "tools/lib/demo_ks2_fonts.h"

namespace {

struct Surface {
  int w, h;
  std::vector<uint32_t> pixels, depth;
  ks2::VirtualScreen screen{};
  Surface(int width, int height) : w(width), h(height), pixels(size_t(w) * h), depth(size_t(w) * h) {
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint32_t>(i * 2654435761u) >> 8;
    ks2::VScreenFrame frame{w, h, 0, pixels.data(), depth.data()};
    ks2::vscreen_Attach(&screen, &frame);
    ks2::vscreen_ResetClip(&screen);
  }
};

// The demo mission font of `index` in the list of demo fonts (0: small at
// 320 .. 9: large at 800), built from its picture.
bool LoadFont(ks2::BitmapFont* font, int index, int flags) {
  const std::vector<demo::PffFile> fonts = demo::Ks2MissionFonts();
  ks2::Image picture{};
  if (ks2::image_DecodePcx(&picture, fonts[index].data, fonts[index].name.c_str()) != ks2::kImageLoaded)
    return false;
  ks2::font_FromImage(font, &picture, flags);
  return font->glyphs != nullptr;
}

void BM_AntiAliasedText(benchmark::State& state) {
  if (ks2::mem_Init() != 0) return state.SkipWithError("no pools");
  ks2::BitmapFont font{};
  if (!LoadFont(&font, 7, 3)) return state.SkipWithError("no font");
  Surface s(1024, 768);
  const char* line = "The quick brown fox jumps over the lazy dog";
  int64_t glyphPixels = 0;
  for (const char* p = line; *p; ++p) {
    const ks2::BitmapGlyph& g = font.glyphs[static_cast<unsigned char>(*p)];
    glyphPixels += int64_t{g.width} * g.height;
  }
  for (auto _ : state) {
    for (int row = 0; row < 20; ++row)
      ks2::vscreen_DrawTextAt(&s.screen, 8, 8 + 30 * row, 0, line, &font, 0x00FFE0A0, ks2::kVScreenAlignLeft);
    benchmark::ClobberMemory();
  }
  state.counters["glyph pixels/s"] =
      benchmark::Counter(static_cast<double>(glyphPixels * 20), benchmark::Counter::kIsIterationInvariantRate);
  ks2::font_Free(&font);
  ks2::mem_ReleaseAll();
}
BENCHMARK(BM_AntiAliasedText)->Unit(benchmark::kMicrosecond);

void BM_HudText(benchmark::State& state) {
  if (ks2::mem_Init() != 0) return state.SkipWithError("no pools");
  ks2::BitmapFont font{};
  if (!LoadFont(&font, 6, 2)) return state.SkipWithError("no font");
  Surface s(640, 480);
  // Messages, names, ammunition, the clock and a few tags: 30 short texts.
  const char* texts[] = {"Alpha team: hold position", "12 / 90", "Bravo 2", "04:31", "Objective secured",
                         "Sgt. Corran", "Charlie 1 down", "[T] Team  [Y] All"};
  for (auto _ : state) {
    for (int i = 0; i < 30; ++i)
      ks2::vscreen_DrawText(&s.screen, 20 + 30 * (i % 5), 40 + 24 * i, 100 + i, texts[i % 8], &font, 0x00C0FFC0,
                            i % 3);
    benchmark::ClobberMemory();
  }
  ks2::font_Free(&font);
  ks2::mem_ReleaseAll();
}
BENCHMARK(BM_HudText)->Unit(benchmark::kMicrosecond);

// Runs in a folder of its own, emptied after every write.
struct ShotFolder {
  std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::path folder = std::filesystem::temp_directory_path() / "ks2_bench_shots";
  ShotFolder() {
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
  }
  ~ShotFolder() {
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
  }
  void Empty() { std::filesystem::remove("SS0000.pcx"); }
};

// The same frame's bytes written uncoded (three bytes of each pixel's row
// space) through the same file routines as the screenshot.
bool WriteRawFrame(const Surface& s) {
  if (ks2::file_Create("SS0000.pcx") < 0) return false;
  for (int y = 0; y < s.h; ++y) ks2::file_WriteDisk(s.screen.colourRows[y], s.w * 3);
  ks2::file_CloseDisk();
  return true;
}

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_Screenshot(benchmark::State& state) {
  if (ks2::mem_Init() != 0 || ks2::mem_InitTempPool() != 0) return state.SkipWithError("no pools");
  ks2::file_Init();
  Surface s(1024, 768);
  ShotFolder folder;
  double shots = 0, raw = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    ks2::vscreen_WriteScreenshot(&s.screen);
    shots += MillisecondsSince(start);
    state.PauseTiming();
    folder.Empty();
    start = std::chrono::steady_clock::now();
    if (!WriteRawFrame(s)) return state.SkipWithError("cannot write");
    raw += MillisecondsSince(start);
    folder.Empty();
    state.ResumeTiming();
  }
  state.counters["raw_ms"] = raw / static_cast<double>(state.iterations());
  state.counters["ratio"] = raw > 0 ? shots / raw : 0;
  ks2::mem_ReleaseAll();
}
BENCHMARK(BM_Screenshot)->Unit(benchmark::kMillisecond);

void BM_RawFrameWrite(benchmark::State& state) {
  ks2::file_Init();
  Surface s(1024, 768);
  ShotFolder folder;
  for (auto _ : state) {
    if (!WriteRawFrame(s)) return state.SkipWithError("cannot write");
    state.PauseTiming();
    folder.Empty();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RawFrameWrite)->Unit(benchmark::kMillisecond);

}  // namespace
