// The menus' 2D drawing: the full-screen copy beside a plain memcpy of the
// same 1,228,800 bytes (target: within 1.2x), the constant-alpha blend of a
// 640x480 picture beside its opaque copy (target: within 4x), and a screen
// of about 2,000 anti-aliased glyphs of the small demo font (budget 2 ms).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "shooter/system/mem.h"
#include "shooter/system/vblit.h"
#include "shooter/system/vfont.h"
#include "tools/lib/demo_ks2_fonts.h"

namespace {

// The braces widen the width to size_t before the multiplication: 640 x 480 gives 307,200 pixels,
// and four bytes each make the 1,228,800.
constexpr size_t kPixels = size_t{ks2::kVBlitWidth} * ks2::kVBlitHeight;

// The blits take no target argument, so the constructor registers one for them to draw into. The
// picture only borrows the source vector's buffer, so neither vector may be resized while a
// Screens is in use.
struct Screens {
  std::vector<uint32_t> target = std::vector<uint32_t>(kPixels, 0x00102030);
  std::vector<uint32_t> source = std::vector<uint32_t>(kPixels);
  ks2::BMImage picture{};
  Screens() {
    // The cast keeps the low 32 bits of the product. The multiplier is odd, so no two pixels get
    // the same value.
    for (size_t i = 0; i < kPixels; ++i) source[i] = static_cast<uint32_t>(i * 2654435761u);
    picture = {ks2::kVBlitWidth, ks2::kVBlitHeight, nullptr, 32, source.data()};
    ks2::VBLIT_INITTARGET(target.data());
  }
  // A destructor's body runs before its members are destroyed, so the reset comes while the
  // target's memory still exists.
  ~Screens() { ks2::VBLIT_RESETTARGET(); }
};

void BM_Memcpy(benchmark::State& state) {
  Screens s;
  for (auto _ : state) {
    std::memcpy(s.target.data(), s.source.data(), kPixels * 4);
    // Makes the compiler treat the written pixels as read, so it cannot drop the copy.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPixels * 4));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);

void BM_FullScreenBlitImage(benchmark::State& state) {
  Screens s;
  for (auto _ : state) {
    ks2::VBLIT_FULLSCREENBLITIMAGE(&s.picture);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPixels * 4));
}
BENCHMARK(BM_FullScreenBlitImage)->Unit(benchmark::kMicrosecond);

void BM_BlitImage(benchmark::State& state) {
  Screens s;
  for (auto _ : state) {
    ks2::VBLIT_BLITIMAGE(0, 0, &s.picture);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BlitImage)->Unit(benchmark::kMicrosecond);

void BM_BlitImageAB(benchmark::State& state) {
  Screens s;
  for (auto _ : state) {
    ks2::VBLIT_BLITIMAGEAB(0, 0, &s.picture, 127);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BlitImageAB)->Unit(benchmark::kMicrosecond);

void BM_GlyphScreen(benchmark::State& state) {
  if (ks2::mem_Init() != 0) {
    state.SkipWithError("no pools");
    return;
  }
  Screens s;
  const std::vector<demo::PffFile> sheets = demo::Ks2FontSheets();
  ks2::VFont* font = ks2::vfont_FromSheet(sheets[0].data, sheets[0].name.c_str());
  if (!font) {
    state.SkipWithError("no font");
    return;
  }
  // 40 lines of 50 characters.
  const char* line = "The quick brown fox jumps over the lazy dog 012345";
  for (auto _ : state) {
    // The last row starts at y = 4 + 12 * 39 = 472, eight pixel rows above the bottom edge.
    for (int row = 0; row < 40; ++row) ks2::VFONT_BLITTEXT(font, line, 4, 4 + 12 * row, 0x00F0E0B0);
    benchmark::ClobberMemory();
  }
  // Spaces count as glyphs too: 40 * 50 = 2,000 items a pass.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 40 * 50);
  // The font is freed while the pools are still up.
  ks2::VFONT_FREEFONT(font);
  ks2::mem_ReleaseAll();
}
BENCHMARK(BM_GlyphScreen)->Unit(benchmark::kMicrosecond);

}  // namespace
