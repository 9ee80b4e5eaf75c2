// The menu frame: MNU_DRAW of a 60-button menu (30 picture buttons with
// labels, 30 text buttons) with a full-screen background restore and the
// cursor, beside the full-screen copy of its background (target: within
// 10x).
#include <benchmark/benchmark.h>

#include <vector>

#include "shooter/menus/menuengine.h"
#include "shooter/menus/menures.h"
#include "shooter/render/vscreen.h"
#include "shooter/system/mem.h"
#include "shooter/system/vblit.h"
#include "shooter/system/vfont.h"
#include "tools/lib/demo_ks2_fonts.h"

namespace {

// MenuScreen sets up a complete menu in the engine's and the blitter's global state, and its
// destructor takes it down again, so only one may exist at a time. Both benchmarks construct one
// outside the timed loop. One then redraws the whole menu, and the other copies only the same
// background, which makes their times comparable.
constexpr size_t kPixels = size_t{ks2::kVBlitWidth} * ks2::kVBlitHeight;

struct MenuScreen {
  std::vector<uint32_t> target = std::vector<uint32_t>(kPixels, 0);
  std::vector<uint32_t> back = std::vector<uint32_t>(kPixels);
  // Four 100 x 20 pictures stacked in one image 80 rows high, matching the size of the push
  // buttons.
  std::vector<uint32_t> looks = std::vector<uint32_t>(100 * 4 * 20);
  std::vector<uint32_t> cross = std::vector<uint32_t>(25 * 25, 0x0000FF00);
  ks2::MenuImage background{}, button{}, cursor{};
  ks2::MenuARGB colours[3] = {{"n", 0xFFC8DCFF}, {"h", 0xFFFFC840}, {"d", 0xFF6E6E78}};
  ks2::MenuFont font{};
  ks2::MenuAP anchor{"a", 0, 0, 0, 0};
  // Sized once and never grown, because `order` keeps pointers to its elements.
  std::vector<ks2::MenuButton> buttons = std::vector<ks2::MenuButton>(60);
  std::vector<ks2::MenuButton*> order;
  ks2::MenuRecord menu{};
  std::vector<char> labels;

  MenuScreen() {
    ks2::mem_Init();
    // A multiplicative hash scatters the colours, and the mask clears the top byte: pixel 1
    // becomes 0x3779B1.
    for (size_t i = 0; i < kPixels; ++i) back[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
    // A ramp across each row. Column 99 gives 0xFF2030A3, so the sum never carries out of the low
    // byte.
    for (size_t i = 0; i < looks.size(); ++i) looks[i] = 0xFF203040 + static_cast<uint32_t>(i % 100);
    background.image = {640, 480, nullptr, 32, back.data()};
    button.image = {100, 80, nullptr, 32, looks.data()};
    button.flags = ks2::kMenuImageOpaque;
    cursor.image = {25, 25, nullptr, 32, cross.data()};
    const auto sheet = demo::Ks2FontSheets()[0].data;
    font.vfont = ks2::vfont_FromSheet(sheet, "font_small.pcx");
    font.colour1 = &colours[0];
    font.colour2 = &colours[1];
    font.colour3 = &colours[2];
    static char kLabel[] = "Button label";
    for (int i = 0; i < 60; ++i) {
      ks2::MenuButton& b = buttons[static_cast<size_t>(i)];
      b.anchor = &anchor;
      b.font = &font;
      // Every seventh button, from 0 to 56, is hot: nine in all.
      b.state = i % 7 == 0 ? ks2::kButtonHot : ks2::kButtonNormal;
      b.text = kLabel;
      // Six columns and ten rows. Button 31 sits at (105, 230), and the last row and column still
      // fit in 640 x 480.
      b.x = (i % 6) * 105;
      b.y = (i / 6) * 46;
      if (i < 30) {
        b.kind = ks2::kButtonPush;
        b.flags = ks2::kFlagF;
        b.image = &button;
        b.width = 100;
        b.height = 20;
      } else {
        b.kind = 0;
        b.flags = ks2::kFlagD;
        b.width = 100;
        b.height = 12;
      }
      order.push_back(&b);
    }
    menu.background = &background;
    menu.buttons = order.data();
    menu.buttonCount = menu.fillCount = 60;
    ks2::VBLIT_INITTARGET(target.data());
    ks2::mnu_Engine.current = &menu;
    ks2::mnu_Engine.stage = ks2::kStageRunning;
    // 12, 12 is the middle pixel of the 25 x 25 cursor.
    ks2::MNU_SETCURSOR(&cursor, 12, 12);
    ks2::MNU_INITMOUSEBUFFER();
  }
  ~MenuScreen() {
    // All buttons share one static label, so their pointers to it are dropped before the engine is
    // reset. The memory system is released last, after the font has been freed.
    for (ks2::MenuButton& b : buttons) b.text = nullptr;
    ks2::mnu_ResetEngine();
    ks2::VFONT_FREEFONT(font.vfont);
    ks2::VBLIT_RESETTARGET();
    ks2::mem_ReleaseAll();
  }
};

void BM_MenuDraw(benchmark::State& state) {
  MenuScreen s;
  for (auto _ : state) {
    // Marks the full screen, corners inclusive, before each draw; without it later iterations
    // would not be asked to restore the whole background.
    ks2::dirty_AddRect(0, 0, 639, 479);
    ks2::MNU_DRAW();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MenuDraw)->Unit(benchmark::kMicrosecond);

void BM_MenuBackgroundCopy(benchmark::State& state) {
  MenuScreen s;
  for (auto _ : state) {
    ks2::VBLIT_FULLSCREENBLITIMAGE(&s.background.image);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MenuBackgroundCopy)->Unit(benchmark::kMicrosecond);

}  // namespace

