// The wargame's text with the installed faces: measuring an 80-byte text
// with a warm glyph cache (budget 1 us); drawing it at size 12 into a 16-bit
// port (budget: within 3x of a keyed BlitPixels of the same text's pixels as
// a picture, measured beside it); fitting a 255-byte text into 100 pixels
// (budget 20 us); splitting a help text of 150 hot spots with 600-pixel
// texts (budget 5 ms).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/video/surface.h"
#include "tools/lib/hf4_palette.h"
#include "wargame/Tools/qdText.h"
#include "wargame/shell/display_glue.h"
#include "wargame/shell/offscreen_ports.h"
#include "wargame/shell/palette.h"
#include "wargame/shell/text_primitives.h"

namespace {

const std::string kText80 = "Third platoon holds the ridge north of the village; move up under smoke, now!..";

hf4::DrawPort* g_port = nullptr;
const hf4::TextNeighbours kNeighbours{[] { return g_port; }, [] { return 14; }};

// A port of the display's size with the default face at size 12.
hf4::DrawPort* Port() {
  if (g_port) return g_port;
  hf4::SetDisplayFatalHook([](std::string_view text) {
    std::fprintf(stderr, "%.*s\n", int(text.size()), text.data());
    std::abort();
  });
  hf4::SetDisplayPixelFormatForTest(plat::PixelFormat::RGB565);
  hf4::UseTextIdsForTest(true);
  hf4::BuildPaletteFrom(demo::Hf4Palette());
  hf4::InitFonts();
  hf4::SetDefaultFontFaceForTest("Liberation Sans");
  g_port = hf4::AllocOffscreenSurface({0, 0, 800, 600});
  hf4::qd_SetGWorld(g_port);
  hf4::qd_SetFont(hf4::kFontDefault, 12, 0);
  hf4::SetTextNeighboursForTest(&kNeighbours);
  return g_port;
}

void BM_StringWidth(benchmark::State& state) {
  Port();
  hf4::qd_StringWidth(kText80.c_str());  // warms the glyph cache
  for (auto _ : state) benchmark::DoNotOptimize(hf4::qd_StringWidth(kText80.c_str()));
}
BENCHMARK(BM_StringWidth)->Unit(benchmark::kNanosecond);

void BM_DrawText(benchmark::State& state) {
  Port();
  hf4::qd_OpenPortDC();
  for (auto _ : state) {
    hf4::qd_MoveTo(10, 100);
    hf4::DrawTextAtPen(kText80.c_str());
  }
  hf4::qd_ClosePortDC();
}
BENCHMARK(BM_DrawText)->Unit(benchmark::kMicrosecond);

// The same text's pixels as a white-keyed picture, copied with the key.
void BM_BlitTextPicture(benchmark::State& state) {
  Port();
  const int width = hf4::qd_StringWidth(kText80.c_str()), height = 15;
  std::vector<uint16_t> pixels(size_t(width) * height, 0xFFFF), target(800 * 600, 0);
  const plat::PixelView picture{reinterpret_cast<uint8_t*>(pixels.data()), width * 2, width, height,
                                plat::PixelFormat::RGB565};
  plat::DrawContext dc(picture);
  dc.SelectFont(g_port->font->face);
  dc.SetBkMode(plat::BkMode::Transparent);
  dc.TextOut(0, 0, kText80.c_str(), kText80.size());
  const plat::PixelView view{reinterpret_cast<uint8_t*>(target.data()), 1600, 800, 600, plat::PixelFormat::RGB565};
  const plat::Rect src{0, 0, width, height}, dst{10, 88, 10 + width, 88 + height};
  for (auto _ : state) plat::BlitPixels(view, dst, picture, src, 0xFFFF);
}
BENCHMARK(BM_BlitTextPicture)->Unit(benchmark::kMicrosecond);

void BM_FitTextToWidth(benchmark::State& state) {
  Port();
  std::string text;
  while (text.size() < 255) text += "Hold the bridge at all costs. ";
  text.resize(255);
  char buffer[256];
  for (auto _ : state) {
    std::memcpy(buffer, text.c_str(), 256);
    hf4::FitTextToWidth(buffer, sizeof buffer, 100, true);
    benchmark::DoNotOptimize(buffer);
  }
}
BENCHMARK(BM_FitTextToWidth)->Unit(benchmark::kMicrosecond);

void BM_SplitHelpTextLines(benchmark::State& state) {
  Port();
  // 150 hot spots, each a text some 600 pixels wide in the help font.
  std::vector<std::string> texts;
  for (int i = 0; i < 150; ++i)
    texts.push_back("Hot spot " + std::to_string(i) +
                    ": click here to give the selected team its orders.\r\nThe team moves at once when it can.");
  std::vector<std::string> work(texts.size());
  char* lines[64];
  for (auto _ : state) {
    for (size_t i = 0; i < texts.size(); ++i) {
      work[i] = texts[i];
      benchmark::DoNotOptimize(hf4::SplitHelpTextLines(work[i].data(), 200, lines));
    }
  }
}
BENCHMARK(BM_SplitHelpTextLines)->Unit(benchmark::kMillisecond);

}  // namespace
