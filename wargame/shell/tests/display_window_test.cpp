// The display layer over the headless window: what the primary surface
// holds is what the window shows, the battle size resizes the window, and
// the cursor slots are the window's.
#include <gtest/gtest.h>

#include <map>

#include "platform/backends/headless/headless.h"
#include "platform/video/backend.h"
#include "platform/video/window.h"
#include "tools/lib/hf4_cursors.h"
#include "wargame/shell/colour_index.h"
#include "wargame/shell/cursors.h"
#include "wargame/shell/display_device.h"
#include "wargame/shell/offscreen_ports.h"
#include "wargame/shell/system_glue.h"
#include "wargame/shell/tests/display_fixture.h"

namespace hf4 {
namespace {

namespace headless = plat::headless;

class DisplayWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::UseBackend(plat::BackendKind::Headless);
    ASSERT_TRUE(CreatePlatformWindow("test", 800, 600));
    testing::StartDisplay(false, &fatals, &reports);
  }
  void TearDown() override {
    testing::StopDisplay();
    DestroyPlatformWindow();
  }
  std::vector<std::string> fatals, reports;
};

TEST_F(DisplayWindow, TheWindowShowsWhatThePrimaryHolds) {
  const uint64_t before = headless::Recorded().framesPresented;
  DrawPort* display = RecreateDisplayPort(GetDisplayRect(), true);
  ASSERT_NE(display, nullptr);
  PresentDisplayChanges();  // as the frame loop's pass ends
  headless::Recording r = headless::Recorded();
  EXPECT_GT(r.framesPresented, before);
  ASSERT_EQ(r.lastFrame.width, 800);
  ASSERT_EQ(r.lastFrame.height, 600);
  EXPECT_EQ(plat::UnpackRGB(r.lastFrame.format, r.lastFrame.view().Get(799, 599)), plat::RGB8{});  // black

  // A copy onto the primary shows with the pass's present, which takes only
  // the rectangles drawn since the last one; one into an off-screen port
  // does not show.
  DrawPort* port = AllocOffscreenSurface({0, 0, 10, 10});
  FillRectIndex({0, 0, 10, 10}, 24, port);
  const uint64_t shown = headless::Recorded().framesPresented;
  ASSERT_EQ(BlitSurfaceTracked(port, display, {0, 0, 10, 10}, {100, 100, 110, 110}), 1);
  EXPECT_EQ(headless::Recorded().framesPresented, shown);
  // Drawn past the display layer, so never said to have changed.
  GetPrimarySurfaceWrapper()->surface->Fill({0, 0, 10, 10}, 0xFFFF);
  PresentDisplayChanges();
  PresentDisplayChanges();  // nothing new: nothing presented
  r = headless::Recorded();
  EXPECT_EQ(r.framesPresented, shown + 1);
  EXPECT_EQ(plat::UnpackRGB(r.lastFrame.format, r.lastFrame.view().Get(105, 105)), (plat::RGB8{255, 0, 0}));
  EXPECT_EQ(plat::UnpackRGB(r.lastFrame.format, r.lastFrame.view().Get(5, 5)), plat::RGB8{});
  // What was drawn shows before the program reads input.
  ASSERT_EQ(BlitSurfaceTracked(port, display, {0, 0, 10, 10}, {200, 300, 210, 310}), 1);
  plat::Event event;
  GetPlatformWindow()->PollEvent(event);
  r = headless::Recorded();
  EXPECT_EQ(plat::UnpackRGB(r.lastFrame.format, r.lastFrame.view().Get(205, 305)), (plat::RGB8{255, 0, 0}));
  EXPECT_TRUE(fatals.empty());
}

TEST_F(DisplayWindow, BattleSizeResizesTheWindow) {
  SetReportedModesForTest(std::vector<ReportedMode>{{800, 600, 16, 60}, {1024, 768, 16, 60}});
  SetDisplaySettingNumber(9, 1024);
  SetDisplaySettingNumber(10, 768);
  SetBattleFitForTest([](int, int) { return true; });
  ASSERT_EQ(SetBattleDisplayMode(), 1);
  EXPECT_EQ(GetPlatformWindow()->width(), 1024);
  EXPECT_EQ(headless::Recorded().lastFrame.width, 1024);
  ASSERT_EQ(RestoreFrontEndDisplayMode(), 1);
  EXPECT_EQ(GetPlatformWindow()->width(), 800);
  EXPECT_EQ(GetPlatformWindow()->height(), 600);
  SetDisplaySettingNumber(9, 800);
  SetDisplaySettingNumber(10, 600);
}

TEST_F(DisplayWindow, CursorSlotsAreTheWindows) {
  std::map<uint32_t, std::vector<uint8_t>> cursors;
  for (auto& [id, bytes] : demo::Hf4Cursors()) cursors[id] = bytes;
  SetProgramResourcesForTest([&](uint32_t type, uint32_t id) -> std::optional<std::span<const uint8_t>> {
    auto it = cursors.find(id);
    if (type != kCursorResourceType || it == cursors.end()) return std::nullopt;
    return std::span<const uint8_t>(it->second);
  });
  LoadCursors();
  EXPECT_EQ(headless::Recorded().cursorSlot, 0);
  SetCursorShape(2);
  EXPECT_EQ(headless::Recorded().cursorSlot, 2);
  SetCursorShape(12);  // empty: the cursor stays
  EXPECT_EQ(headless::Recorded().cursorSlot, 2);
  ShowSystemCursor();
  EXPECT_EQ(headless::Recorded().cursorSlot, plat::kArrowCursor);
  ShowProgramCursor();
  EXPECT_EQ(headless::Recorded().cursorSlot, 2);
  ShowArrowCursor();
  EXPECT_EQ(headless::Recorded().cursorSlot, kArrowCursorSlot);
  SetProgramResourcesForTest({});
}

}  // namespace
}  // namespace hf4
