// Gadget tests: a display in either pixel format, a headless window with the
// focus, a small gadget file of the test's own mapped as "ScrnGadg.gdg", an
// off-screen port to draw on, and the gadgets' sounds recorded.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/backends/headless/headless.h"
#include "tools/lib/hf4_gadget_writer.h"
#include "wargame/shell/display_glue.h"
#include "wargame/shell/gadgets.h"
#include "wargame/shell/offscreen_ports.h"
#include "wargame/shell/system_glue.h"
#include "wargame/shell/tests/display_fixture.h"
#include "wargame/shell/tests/shell_fixture.h"
#include "wargame/shell/window.h"

namespace hf4::testing {

// Sets of the test file.
enum TestSet : int {
  kButtonSet = 1,   // 8 x 6, 8 variants, white corners
  kPictureSet = 2,  // 8 x 6, opaque
  kTrackSet = 3,    // 10 x 60
  kUpSet = 4,       // 10 x 8
  kDownSet = 5,     // 10 x 8
  kThumbSet = 6,    // 10 x 15
  kMenuSet = 7,     // rows 7, 8, 9: 20 x 5, three images each
  kRowSet = 10,     // list rows: 30 x 4
};

inline std::vector<demo::GadgetSet> TestGadgetSets() {
  return {
      {kButtonSet, demo::GadgetVariants(8, 6, 1, 8, true)},
      {kPictureSet, demo::GadgetVariants(8, 6, 2, 1, false)},
      {kTrackSet, demo::GadgetVariants(10, 60, 3, 2, false)},
      {kUpSet, demo::GadgetVariants(10, 8, 4, 2, false)},
      {kDownSet, demo::GadgetVariants(10, 8, 5, 2, false)},
      {kThumbSet, demo::GadgetVariants(10, 15, 6, 2, false)},
      {kMenuSet, demo::GadgetVariants(20, 5, 7, 3, false)},
      {kMenuSet + 1, demo::GadgetVariants(20, 5, 8, 3, false)},
      {kMenuSet + 2, demo::GadgetVariants(20, 5, 9, 3, false)},
      {kRowSet, demo::GadgetVariants(30, 4, 10, 1, false)},
  };
}

class GadgetTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    plat::UseBackend(plat::BackendKind::Headless);
    plat::headless::Reset();
    StartDisplay(GetParam(), &fatals, &reports);
    ASSERT_TRUE(demo::WriteGadgetFile(temp_ / "ScrnGadg.gdg", TestGadgetSets()));
    SetGraphicsFolderForTest(temp_.path());
    ResetGadgetImages();
    LoadGadgetImages(0);
    ASSERT_TRUE(CreatePlatformWindow("gadgets", 800, 600));
    MainWindowProc(Message{WindowMessage::SetFocus});
    port = AllocOffscreenSurface({0, 0, 200, 120});
    ASSERT_NE(port, nullptr);
    qd_SetGWorld(port);
    SetGadgetSoundHookForTest([this](int sound) { sounds.push_back(sound); });
  }
  void TearDown() override {
    SetGadgetSoundHookForTest({});
    MainWindowProc(Message{WindowMessage::KillFocus});
    DestroyPlatformWindow();
    UnloadGadgetImages();
    SetGraphicsFolderForTest("");
    FreeOffscreenSurface(port);
    StopDisplay();
  }

  // Script steps at times after the current virtual time.
  struct Step {
    uint64_t afterMs;
    plat::EventKind kind;
    int x, y;
  };
  // A press at (x, y) now (taken, as the dispatcher's caller took it), then
  // the rest of the script.
  static void Press(int x, int y, const std::vector<Step>& rest) {
    std::vector<Step> all{{0, plat::EventKind::MouseDown, x, y}};
    all.insert(all.end(), rest.begin(), rest.end());
    std::vector<plat::headless::ScriptStep> out;
    const uint64_t now = plat::headless::Now();
    for (const Step& s : all) {
      plat::Event e;
      e.kind = s.kind;
      e.button = plat::MouseButton::Left;
      e.x = s.x;
      e.y = s.y;
      out.push_back({now + s.afterMs, e});
    }
    // A far later event keeps the back end from asking to close while a
    // loop pumps messages.
    plat::Event later;
    later.kind = plat::EventKind::Paint;
    out.push_back({now + 600000, later});
    plat::headless::SetScript(std::move(out));
    plat::Event taken;
    GetPlatformWindow()->PollEvent(taken);
  }

  // The pixels of a test image as the display holds them.
  uint16_t Expected(int set, int image, int x, int y) {
    for (const demo::GadgetSet& s : TestGadgetSets())
      if (static_cast<int>(s.number) == set) {
        const demo::GadgetImage& i = s.images[static_cast<size_t>(image)];
        const uint16_t p = i.pixels[static_cast<size_t>(y) * i.width + static_cast<size_t>(x)];
        return GetParam() ? p : Convert555To565(p);
      }
    return 0;
  }
  uint16_t At(int x, int y) { return PixelAt(port->surface, x, y); }
  void Clear(uint16_t colour) { Paint(port->surface, {0, 0, 200, 120}, colour); }
  // Whether the port shows the image at (left, top); keyed pixels show `background`.
  ::testing::AssertionResult Shows(int set, int image, int left, int top, int w, int h, bool keyed,
                                   uint16_t background) {
    const uint16_t white = GetParam() ? 0x7FFF : 0xFFFF;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint16_t want = Expected(set, image, x, y);
        if (keyed && want == white) want = background;
        if (At(left + x, top + y) != want)
          return ::testing::AssertionFailure() << "set " << set << " image " << image << " differs at " << x << ","
                                               << y;
      }
    return ::testing::AssertionSuccess();
  }

  TempFolder temp_;
  DrawPort* port = nullptr;
  std::vector<int> sounds;
  std::vector<std::string> fatals, reports;
};

}  // namespace hf4::testing
