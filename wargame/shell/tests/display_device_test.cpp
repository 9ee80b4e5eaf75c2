/*
 * Drives the display mode list and the mode switches built on it, feeding in made-up reported
 * modes instead of those of the real machine. The fixture has already started an 800x600 display,
 * so a test either replaces the reported modes and queries the list, or changes settings 9 and 10
 * (wanted width and height) and switches mode. Results are read back from the primary surface and
 * the recorded fatal texts. Each test runs once per pixel format.
 */
#include "wargame/shell/display_device.h"

#include <gtest/gtest.h>

#include "wargame/shell/tests/display_fixture.h"

namespace hf4 {
namespace {

using testing::DisplayTest;

// Reduces the list to width and height, so that order and duplicates can be compared in one go.
std::vector<std::pair<uint32_t, uint32_t>> Sizes() {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (const DisplayMode& m : GetDisplayModeList()) out.emplace_back(m.width, m.height);
  return out;
}

// Without a primary surface this is an empty rectangle, which cannot equal an expected size.
plat::Rect PrimarySize() {
  SurfaceWrapper* p = GetPrimarySurfaceWrapper();
  return p ? plat::Rect{0, 0, p->width, p->height} : plat::Rect{};
}

class DisplayModes : public DisplayTest {};

// Six of the nine modes survive. 640x480 is too small, 1280x1024 at 32 bits has the wrong depth,
// and 900x500 is wide enough but lower than 600, so both dimensions have a minimum.
TEST_P(DisplayModes, ListKeepsSixteenBitModesFromEightHundredSortedByWidthThenHeight) {
  // Larger first, as the desktop reports them.
  SetReportedModesForTest(std::vector<ReportedMode>{{1280, 1024, 16, 60},
                                                    {1280, 960, 16, 60},
                                                    {1024, 768, 16, 60},
                                                    {800, 600, 16, 60},
                                                    {640, 480, 16, 60},
                                                    {1280, 1024, 32, 60},
                                                    {1024, 600, 16, 60},
                                                    {1024, 768, 16, 75},
                                                    {900, 500, 16, 60}});
  ASSERT_EQ(EnumerateDisplayModes(), 1);
  using P = std::pair<uint32_t, uint32_t>;
  EXPECT_EQ(Sizes(),
            (std::vector<P>{{800, 600}, {1024, 600}, {1024, 768}, {1024, 768}, {1280, 960}, {1280, 1024}}));
  // The two 1024x768 entries sit at indexes 2 and 3, with the 60 reported ahead of the 75, so the
  // sort has to be stable.
  EXPECT_EQ(GetDisplayModeList()[3].refreshRate, 75u);  // equal sizes keep the reported order
}

TEST_P(DisplayModes, SearchesOverTheList) {
  SetReportedModesForTest(std::vector<ReportedMode>{
      {800, 600, 16, 60}, {1024, 768, 16, 60}, {1280, 1024, 16, 60}, {1600, 900, 16, 60}});
  int w = 0, h = 0;
  const DisplayMode* node = nullptr;
  ASSERT_TRUE(FindLargestDisplayMode(&w, &h, &node));
  // Area does not decide either: 1600x900 has 1,440,000 pixels against 1,310,720 for 1280x1024.
  EXPECT_EQ(w, 1280);  // 1600x900 is wider but not as high
  EXPECT_EQ(h, 1024);
  EXPECT_EQ(node->width, 1280u);
  EXPECT_TRUE(IsDisplayModeAvailable(1024, 768, &node));
  EXPECT_FALSE(IsDisplayModeAvailable(1024, 600, &node));
  // A failed search clears the node left by the successful one before it, so callers never keep a
  // stale mode.
  EXPECT_EQ(node, nullptr);
  EXPECT_EQ(FindDisplayModeOrLargest(0, 0)->width, 1280u);
  // Only 0x0 asks for the largest mode; any other size missing from the list gives null, which
  // callers have to handle.
  EXPECT_EQ(FindDisplayModeOrLargest(640, 480), nullptr);
  ASSERT_TRUE(FindLargestModeUpTo800x600(&w, &h, &node));
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);

  SetReportedModesForTest(std::vector<ReportedMode>{{1024, 768, 16, 60}, {1280, 1024, 16, 60}});
  // With no mode small enough the call still succeeds, but it overwrites the earlier 800 and 600
  // with zeros and points at the first list entry, here 1024x768. A true result therefore does not
  // mean the size is usable.
  ASSERT_TRUE(FindLargestModeUpTo800x600(&w, &h, &node));
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(node, &GetDisplayModeList().front());
  EXPECT_TRUE(fatals.empty());
}

TEST_P(DisplayModes, NoUsableModeStopsTheProgram) {
  SetReportedModesForTest(std::vector<ReportedMode>{{640, 480, 16, 60}, {1024, 768, 32, 60}});
  // The query itself finds the list empty and raises the fatal text. The hook only records it, so
  // control comes back here with false.
  EXPECT_FALSE(IsDisplayModeAvailable(800, 600));
  ASSERT_EQ(fatals.size(), 1u);
  EXPECT_EQ(fatals[0], DisplayResourceText(30410));
  int w = -1, h = -1;
  EXPECT_FALSE(FindLargestModeUpTo800x600(&w, &h));  // no stop box from this one
  EXPECT_EQ(fatals.size(), 1u);
}

struct StartCase {
  const char* name;
  std::vector<ReportedMode> modes;
  int wantedW, wantedH;
  int expectW, expectH;
};

TEST_P(DisplayModes, StartUpEndsAtTheFrontEndSizeOrTheNearestThing) {
  const StartCase cases[] = {
      {"saved 800x600", {{800, 600, 16, 60}, {1024, 768, 16, 60}}, 800, 600, 800, 600},
      {"saved battle size", {{800, 600, 16, 60}, {1024, 768, 16, 60}}, 1024, 768, 800, 600},
      {"largest asked", {{800, 600, 16, 60}, {1024, 768, 16, 60}}, 0, 0, 800, 600},
      // A wanted size the list lacks never leaves a null mode to be set.
      {"wanted size missing", {{800, 600, 16, 60}, {1024, 768, 16, 60}}, 1600, 1200, 800, 600},
      {"no front-end size", {{1024, 768, 16, 60}, {1280, 1024, 16, 60}}, 1152, 864, 1280, 1024},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The display is already up, from the fixture or the previous case, and is taken down so that
    // InitDirectDraw starts afresh with the new modes.
    ShutdownDirectDraw();
    SetReportedModesForTest(c.modes);
    // In the last case neither 800x600 nor the wanted 1152x864 exists, so start-up settles on the
    // largest mode, 1280x1024.
    SetDisplaySettingNumber(9, c.wantedW);
    SetDisplaySettingNumber(10, c.wantedH);
    ASSERT_EQ(InitDirectDraw(), 1);
    EXPECT_EQ(PrimarySize(), (plat::Rect{0, 0, c.expectW, c.expectH}));
    EXPECT_EQ(GetDisplayRect(), PrimarySize());
    EXPECT_EQ(GetPrimarySurfaceWrapper()->kind, 1);
  }
  EXPECT_TRUE(fatals.empty());
}

TEST_P(DisplayModes, BattleFitKeepsTheStoredPreference) {
  SetReportedModesForTest(std::vector<ReportedMode>{
      {800, 600, 16, 60}, {1024, 768, 16, 60}, {1280, 1024, 16, 60}});
  SetDisplaySettingNumber(9, 1280);
  SetDisplaySettingNumber(10, 1024);
  int askedW = 0, askedH = 0;
  // The callback receives the height first. It stands for a map that fits only a smaller size and
  // reports this by overwriting settings 9 and 10, which SetBattleDisplayMode reads for the switch
  // and then puts back to 1280x1024.
  SetBattleFitForTest([&](int h, int w) {
    askedW = w;
    askedH = h;
    SetDisplaySettingNumber(9, 1024);
    SetDisplaySettingNumber(10, 768);
    return true;
  });
  ASSERT_EQ(SetBattleDisplayMode(), 1);
  EXPECT_EQ(askedW, 1280);
  EXPECT_EQ(askedH, 1024);
  EXPECT_EQ(PrimarySize(), (plat::Rect{0, 0, 1024, 768}));
  EXPECT_EQ(DisplaySettingNumber(9), 1280);
  EXPECT_EQ(DisplaySettingNumber(10), 1024);
  // The display port covers the new size and is cleared to black.
  DrawPort* display = GetDisplayPort();
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(display->portRect, (plat::Rect{0, 0, 1024, 768}));
  EXPECT_EQ(qd_GetCurrentPort(), display);
  // The bottom right pixel lies outside the old 800x600 area, so it shows that the clearing
  // reached the full new size.
  EXPECT_EQ(testing::PixelAt(*GetPrimarySurfaceWrapper(), 1023, 767), PaletteToPixel(255));

  ASSERT_EQ(RestoreFrontEndDisplayMode(), 1);
  EXPECT_EQ(PrimarySize(), (plat::Rect{0, 0, 800, 600}));
  EXPECT_TRUE(fatals.empty());
}

TEST_P(DisplayModes, MapTooSmallLeavesTheDisplayAlone) {
  SurfaceWrapper* before = GetPrimarySurfaceWrapper();
  auto surface = before->surface;
  SetBattleFitForTest([](int, int) { return false; });
  EXPECT_EQ(SetBattleDisplayMode(), 0);
  // Comparing the surface itself shows that no mode switch took place, which an equal size alone
  // would not prove.
  EXPECT_EQ(GetPrimarySurfaceWrapper()->surface, surface);
  EXPECT_EQ(RestoreFrontEndDisplayMode(), 1);  // already 800x600: nothing to do
  EXPECT_EQ(GetPrimarySurfaceWrapper()->surface, surface);
}

INSTANTIATE_TEST_SUITE_P(BothFormats, DisplayModes, ::testing::Values(false, true), testing::FormatName);

}  // namespace
}  // namespace hf4
