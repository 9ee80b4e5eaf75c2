// The map screen and its map drawing over the demo maps: fitting, the
// whole-factor enlargements against ImageMagick's, control shading and
// location marks by who holds the ground, the marks kept inside the map,
// the locator only on the map screen, and maps that cannot be drawn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/file.h"
#include "platform/core/tests/run_command.h"
#include "platform/video/png.h"
#include "tools/lib/hf4_map_writer.h"
#include "wargame/battle_view/shading.h"
#include "wargame/campaign/tests/front_end_fixture.h"
#include "wargame/shell/map_pictures.h"
#include "wargame/shell/offscreen_ports.h"

namespace hf4::testing {
namespace map_screen_checks {

constexpr uint16_t kFill = 0x0421;

class MapTest : public FrontEndTest {
 protected:
  std::string Maps() const { return root_ + "/Program/Maps/"; }
  // The map screen opened from the set-up screen on the demo single battle
  // (map 0, "Hamlet"), for the player's side.
  void OpenFromSetUp(int side) {
    OpenSetUp(side);
    GoToMode(kModeMap);
    ASSERT_EQ(GetMapScreenShownMap(), 0);
  }
  // The screen port filled with one colour, then the map drawn into `rect`.
  std::vector<uint16_t> Draw(const plat::Rect& rect, int map = 0) {
    DrawPort* port = GetScreenPort();
    FillPort(port, kFill);
    DrawMapPreview(rect, map);
    return PortPixels(port);
  }
  static void FillPort(DrawPort* port, uint16_t value) {
    ASSERT_TRUE(qd_LockPortPixels(port));
    SurfaceWrapper& s = port->surface;
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) s.pixels[y * (s.pitch / 2) + x] = value;
    qd_UnlockPortPixels(port);
  }
  // Writes Hamlet's overview picture as `w` x `h` pixels of a pattern.
  void WriteOverview(int w, int h) {
    std::vector<uint16_t> pixels(size_t(w * h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) pixels[size_t(y * w + x)] = uint16_t(((x * 5) & 31) << 10 | ((y * 3) & 31) << 5 | 9);
    const std::vector<uint8_t> bytes = demo::BuildMapPicture(w, h, pixels);
    ASSERT_TRUE(plat::WriteFileAtomic(Maps() + "Hamlet.ovm", bytes));
  }
  // The battle data the drawing reads for map 0.
  BattleData Data(Operation* operation) {
    BattleData data;
    EXPECT_TRUE(ReadBattleData(operation, &data, 0));
    return data;
  }
  // The mark rectangles of the map's locations for a fitted picture.
  static std::vector<plat::Rect> MarkRects(const BattleData& data, const plat::Rect& rect, const plat::Rect& d) {
    std::vector<plat::Rect> marks;
    const double cw = double(d.width()) / (data.summary.columns / 3), ch = double(d.height()) / (data.summary.rows / 3);
    for (const VictoryLocation& l : data.locations)
      if (l.value > 0) {
        const plat::Point at = LocationMarkPosition(rect, d, cw, ch, l.column, l.row);
        marks.push_back({at.x, at.y, at.x + 16, at.y + 16});
      }
    return marks;
  }
  static bool InAny(const std::vector<plat::Rect>& rects, int x, int y) {
    for (const plat::Rect& r : rects)
      if (r.Contains(x, y)) return true;
    return false;
  }
};

TEST(MapScreenGeometry, PicturesAreFittedAndCentredAndMarksStayInside) {
  const plat::Rect rect{100, 100, 500, 500};
  EXPECT_EQ(FitMapPicture(rect, 200, 100), (plat::Rect{100, 200, 500, 400}));  // wide: fills the width
  EXPECT_EQ(FitMapPicture(rect, 100, 200), (plat::Rect{200, 100, 400, 500}));  // tall: fills the height
  EXPECT_EQ(FitMapPicture({25, 54, 581, 530}, 192, 192), (plat::Rect{65, 54, 541, 530}));
  // Blocks of 100 x 50 on the wide fit (4 x 4 blocks).
  const plat::Rect d{100, 200, 500, 400};
  struct Case {
    int column, row;
    plat::Point at;
  } const cases[] = {
      {0, 0, {100, 200}},  // pushed inside at the left and top
      {1, 1, {192, 242}},  // centred on the block's corner
      {4, 4, {484, 384}},  // moved back at the right and bottom
      {3, 0, {392, 200}},
  };
  for (const Case& c : cases) EXPECT_EQ(LocationMarkPosition(rect, d, 100.0, 50.0, c.column, c.row), c.at);
  EXPECT_EQ(MapLocatorOffset(0), (plat::Point{38, 33}));
  EXPECT_EQ(MapLocatorOffset(42), (plat::Point{244, 159}));
  EXPECT_EQ(MapLocatorOffset(43), (plat::Point{0, 0}));
}

TEST_P(MapTest, WholeFactorEnlargementsMatchImageMagicksSample) {
  if (!plat::testing::HaveCommand("convert")) GTEST_SKIP() << "ImageMagick's convert is not installed";
  OpenFromSetUp(0);
  WriteOverview(60, 40);
  DrawPort* overview = LoadOverviewMapSurface("Hamlet");
  ASSERT_NE(overview, nullptr);
  const std::string source = temp_ / "map.png";
  {
    ASSERT_TRUE(qd_LockPortPixels(overview));
    const SurfaceWrapper& s = overview->surface;
    const plat::PixelView view{reinterpret_cast<uint8_t*>(s.pixels), s.pitch, s.width, s.height,
                               is555() ? plat::PixelFormat::RGB555 : plat::PixelFormat::RGB565};
    ASSERT_TRUE(plat::SavePng(view, source));
    qd_UnlockPortPixels(overview);
  }
  FreeOffscreenSurface(overview);
  const BattleData data = Data(nullptr);
  for (int factor : {2, 3}) {
    SCOPED_TRACE(factor);
    const plat::Rect rect{30, 60, 30 + 60 * factor, 60 + 40 * factor};
    const std::vector<uint16_t> pixels = Draw(rect);
    const std::string out = temp_ / ("out" + std::to_string(factor) + ".png");
    ASSERT_TRUE(plat::testing::RunCommand("convert '" + source + "' -sample " + std::to_string(factor * 100) +
                                          "% '" + out + "'"));
    std::optional<plat::PngImage> want = plat::LoadPng(out);
    ASSERT_TRUE(want);
    ASSERT_EQ(want->width, rect.width());
    ASSERT_EQ(want->height, rect.height());
    // Our pixels as the same 8-bit RGB.
    std::vector<uint16_t> copy = pixels;
    const plat::PixelView screen{reinterpret_cast<uint8_t*>(copy.data()), 800 * 2, 800, 600,
                                 is555() ? plat::PixelFormat::RGB555 : plat::PixelFormat::RGB565};
    const auto ours = plat::DecodePng(plat::EncodePng(screen.Sub(rect)));
    ASSERT_TRUE(ours);
    const std::vector<plat::Rect> marks = MarkRects(data, rect, rect);
    int compared = 0;
    for (int y = 0; y < rect.height(); ++y)
      for (int x = 0; x < rect.width(); ++x) {
        if (InAny(marks, rect.left + x, rect.top + y)) continue;
        ASSERT_EQ(ours->pixels[size_t(y * rect.width() + x)] & 0xFFFFFF, want->pixels[size_t(y * want->width + x)] & 0xFFFFFF)
            << x << "," << y;
        ++compared;
      }
    EXPECT_GT(compared, rect.width() * rect.height() / 2);
  }
}

TEST_P(MapTest, FromSetUpTheWholeMapIsThePlayersAndTheMarksSayWho) {
  const BattleData data0 = [&] {
    GetGameSettingsRecord()->playerSide = 0;
    return Data(nullptr);
  }();
  for (int side : {0, 1}) {
    SCOPED_TRACE(side);
    OpenFromSetUp(side);
    const plat::Rect rect = kMapFrame;
    WriteOverview(48, 48);
    const plat::Rect d = FitMapPicture(rect, 48, 48);
    // Unshaded reference: the picture drawn, then compared pixel by pixel.
    GetGameSettingsRecord()->playerSide = 0;
    const std::vector<uint16_t> plain = Draw(rect);
    GetGameSettingsRecord()->playerSide = static_cast<int8_t>(side);
    const std::vector<uint16_t> drawn = Draw(rect);
    const std::vector<plat::Rect> marks = MarkRects(data0, rect, d);
    ASSERT_FALSE(marks.empty());
    for (int y = d.top; y < d.bottom; y += 3)
      for (int x = d.left; x < d.right; x += 3) {
        if (InAny(marks, x, y)) continue;
        const uint16_t p = plain[size_t(y * 800 + x)];
        ASSERT_EQ(drawn[size_t(y * 800 + x)], side == 0 ? p : ShadeSurfacePixel(p, false, 1, is555())) << x << "," << y;
      }
    // Every mark is the side's: 188 for side 0, 189 for side 1.
    for (const plat::Rect& m : marks)
      EXPECT_EQ(drawn[size_t((m.top + 8) * 800 + m.left + 8)], GadgetPixel(side == 0 ? 188 : 189, 8, 8));
    // Outside the picture the port is as it was.
    EXPECT_EQ(drawn[size_t((rect.top + 2) * 800 + rect.left + 2)], kFill);
  }
}

TEST_P(MapTest, InAnOperationCellsNotHeldBySideZeroDarkenAndMarksTellTheHolder) {
  StartSingleBattle();
  Operation& op = *CurrentOperation();
  BattleData data = Data(&op);
  // Blocks: column 0 held by side 1, column 1 by neither, the rest side 0.
  auto& grid = op.grids[0];
  grid.fill(0);
  for (int r = 0; r < 25; ++r) grid[size_t(0 * 25 + r)] = 1, grid[size_t(1 * 25 + r)] = 2;
  GoToMode(kModeMap);
  ASSERT_EQ(GetMapScreenShownMap(), 0);
  WriteOverview(48, 48);
  const plat::Rect rect = kMapFrame;
  const plat::Rect d = FitMapPicture(rect, 48, 48);
  grid.fill(0);
  const std::vector<uint16_t> plain = Draw(rect);
  for (int r = 0; r < 25; ++r) grid[size_t(0 * 25 + r)] = 1, grid[size_t(1 * 25 + r)] = 2;
  const std::vector<uint16_t> drawn = Draw(rect);
  data = Data(&op);
  const std::vector<plat::Rect> marks = MarkRects(data, rect, d);
  const int cols = data.summary.columns / 3;
  const double cw = double(d.width()) / cols;
  for (int y = d.top; y < d.bottom; y += 5)
    for (int x = d.left; x < d.right; x += 5) {
      if (InAny(marks, x, y)) continue;
      const int column = int((x - d.left) / cw);
      const uint16_t p = plain[size_t(y * 800 + x)];
      ASSERT_EQ(drawn[size_t(y * 800 + x)], column < 2 ? ShadeSurfacePixel(p, false, 1, is555()) : p) << x << "," << y;
    }
  size_t k = 0;
  for (const VictoryLocation& l : data.locations) {
    if (l.value <= 0) continue;
    const plat::Rect& m = marks[k++];
    const int set = l.column == 0 ? 189 : l.column == 1 ? 190 : 188;
    EXPECT_EQ(drawn[size_t((m.top + 8) * 800 + m.left + 8)], GadgetPixel(set, 8, 8)) << l.column;
  }
}

TEST_P(MapTest, TheLocatorShowsOnTheMapScreenOnly) {
  OpenFromSetUp(0);
  const plat::Point at{kMapLocatorX + 100, kMapLocatorY + 150};
  std::vector<uint16_t> drawn = Draw(kMapFrame);
  EXPECT_EQ(drawn[size_t(at.y * 800 + at.x)], GadgetPixel(296, 100, 150));
  const plat::Point marker = MapLocatorOffset(0);
  EXPECT_EQ(drawn[size_t((kMapLocatorY + marker.y + 2) * 800 + kMapLocatorX + marker.x + 2)], GadgetPixel(295, 2, 2));
  for (int mode : {kModeDebrief, kModeDebrief2}) {
    GoToMode(mode);
    drawn = Draw(kMapFrame);
    EXPECT_EQ(drawn[size_t(at.y * 800 + at.x)], kFill) << mode;
  }
}

TEST_P(MapTest, MapsThatCannotBeDrawnLeaveTheBackgroundAlone) {
  OpenFromSetUp(0);
  const std::vector<uint16_t> blank(800 * 600, kFill);
  EXPECT_EQ(Draw(kMapFrame, -1), blank);
  EXPECT_EQ(Draw(kMapFrame, 43), blank);  // an operation without maps
  // Block counts outside 1..25: under three tiles, and 90 tiles (30 blocks).
  for (int columns : {2, 90}) {
    SCOPED_TRACE(columns);
    demo::MapSpec spec;
    spec.name = "Hamlet";
    spec.columns = columns;
    spec.rows = 12;
    spec.tiles.resize(size_t(columns * 12));
    const std::string text = demo::BuildMapText(spec);
    ASSERT_TRUE(plat::WriteFileAtomic(Maps() + "Hamlet.txt", std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())));
    EXPECT_EQ(Draw(kMapFrame), blank);
  }
  demo::MapSpec small = demo::DemoSmallMap();
  const std::string text = demo::BuildMapText(small);
  ASSERT_TRUE(plat::WriteFileAtomic(Maps() + "Hamlet.txt", std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())));
  EXPECT_NE(Draw(kMapFrame), blank);
  // A picture that cannot be read.
  ASSERT_TRUE(plat::DeleteFile(Maps() + "Hamlet.ovm"));
  EXPECT_EQ(Draw(kMapFrame), blank);
}

// The map screen on the demo single battle's map from the set-up screen,
// for the player on side 1 (all of it darkened, marks 189).
TEST_P(MapTest, TheScreenMatchesItsGoldenPicture) {
  OpenFromSetUp(1);
  GetMapScreen()->Redraw();
  ExpectScreenGolden("map_screen");
}

INSTANTIATE_TEST_SUITE_P(Formats, MapTest, ::testing::Bool(), FormatName);

}  // namespace map_screen_checks
}  // namespace hf4::testing
