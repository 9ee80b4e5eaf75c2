// The map pictures over a demo installation's folders, in both pixel
// formats: which folder and name each mode reads, the pictures read into
// ports (damaged headers refused, nothing written outside a port), the
// control shading, the copies to Temp and the battle resolution's fit.
#include "wargame/shell/map_pictures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "platform/core/paths.h"
#include "tools/lib/demo_hf4_install.h"
#include "tools/lib/hf4_map_writer.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/operation_record.h"
#include "wargame/campaign/game_settings.h"
#include "wargame/shell/errors.h"
#include "wargame/shell/offscreen_ports.h"
#include "wargame/shell/settings.h"
#include "wargame/shell/sound_thread.h"
#include "wargame/shell/tests/display_fixture.h"
#include "wargame/shell/tests/shell_fixture.h"

namespace hf4 {
namespace {

namespace fs = std::filesystem;

// The fakes below answer from these globals and count in them. SetUp resets them, so the counts in
// a test are its own.
int g_mode = 5;
GameSettingsRecord* g_settings = nullptr;
int g_spriteRedraws = 0, g_overlays = 0, g_dirtyClears = 0;
const MapPictureNeighbours kFakes{[] { return g_mode; },
                                  [] { return g_settings; },
                                  [](bool) { ++g_spriteRedraws; },
                                  [] { ++g_overlays; },
                                  [] {},
                                  [] {},
                                  [] { ++g_dirtyClears; }};

// Stands in for the end of the program: the throw unwinds to the test, which can then compare the
// message text.
[[noreturn]] void ThrowFatal(std::string_view text) { throw std::runtime_error(std::string(text)); }

// Each test gets its own demo installation in a temporary folder, with the current folder set to
// its Program folder and the settings and folder table loaded from there. The neighbours of the
// map code are replaced by the fakes above.
class MapPictures : public testing::DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    plat::SetConfigFolderForTests(temp_ / "config");
    ASSERT_TRUE(demo::WriteHf4Installation(temp_ / "demo"));
    ASSERT_TRUE(demo::SealHf4Media(temp_ / "demo"));
    before_ = plat::CurrentFolder();
    ASSERT_TRUE(plat::SetCurrentFolder(temp_ / "demo/Program"));
    OpenSettingsKey();
    LoadSettings(false);
    InitFolderTable();
    SetUpDataFolders();
    settings_ = std::make_unique<GameSettingsRecord>();
    settings_->gameMode = 1;
    // Side 0 gives the control grid its meaning in the shading tests: a 0 in the grid is the
    // player's own ground, and a 1 is the other side's.
    settings_->playerSide = 0;
    settings_->battleStarted = 0;
    g_settings = settings_.get();
    g_mode = 5;
    g_spriteRedraws = g_overlays = g_dirtyClears = 0;
    SetMapPictureNeighboursForTest(&kFakes);
    SetFatalExitHook(&ThrowFatal);
  }
  // Undoes SetUp and also frees what a test may have made, the battle map and the current
  // operation. The fake neighbours and the settings record stay in place until the battle map is
  // gone.
  void TearDown() override {
    FreeBattleMap();
    SetFatalExitHook(nullptr);
    SetMapPictureNeighboursForTest(nullptr);
    FreeCurrentOperation();
    g_settings = nullptr;
    // Map is a global whose size the shading tests overwrite, so it goes back to an empty header
    // for the next test.
    Map = MapHeader{};
    FreeFolders();
    CloseSettingsKey();
    // temp_ is destroyed with the fixture, after TearDown, so the process leaves that folder here
    // first.
    plat::SetCurrentFolder(before_);
    plat::SetConfigFolderForTests("");
    DisplayTest::TearDown();
  }
  std::string Maps() const { return temp_ / "demo/Program/Maps"; }
  std::string Temp() const { return temp_ / "demo/Program/Temp"; }
  // A picture whose pixel at (x, y) is x + 7y (kept inside 15 bits).
  static std::vector<uint16_t> Ramp(int w, int h) {
    // Each pixel's value tells its place, so a wrong row length or a shifted row shows up: in a
    // picture 40 wide, (39, 29) holds 39 + 203 = 242.
    std::vector<uint16_t> p(static_cast<size_t>(w * h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) p[static_cast<size_t>(y * w + x)] = static_cast<uint16_t>((x + 7 * y) & 0x7FFF);
    return p;
  }
  // The extra bytes go after the last pixel, which makes the file longer than its width and height
  // call for.
  static void WritePicture(const std::string& path, int w, int h, std::vector<uint8_t> extra = {}) {
    std::vector<uint8_t> bytes = demo::BuildMapPicture(w, h, Ramp(w, h));
    bytes.insert(bytes.end(), extra.begin(), extra.end());
    testing::WriteFile(path, bytes);
  }
  // Writes a header whose numbers need not agree with each other or with the pixel bytes that
  // follow, as the tests of damaged files need.
  static void WriteHeader(const std::string& path, uint32_t count, uint32_t w, uint32_t h, size_t pixelBytes) {
    std::vector<uint8_t> bytes(16 + pixelBytes, 0x11);
    // The header is 16 bytes, four 32-bit words with the low byte first. A width of 40 is stored
    // as 28 00 00 00 in hex.
    const uint32_t words[4] = {0, count, w, h};
    for (int i = 0; i < 4; ++i)
      for (int k = 0; k < 4; ++k) bytes[size_t(4 * i + k)] = static_cast<uint8_t>(words[i] >> (8 * k));
    testing::WriteFile(path, bytes);
  }
  // Files store 5-5-5 pixels, so the expected value has to be converted when the port under test
  // is 5-6-5.
  uint16_t Shown(uint16_t stored) const { return is555() ? stored : Convert555To565(stored); }
  uint16_t At(DrawPort* port, int x, int y) { return testing::PixelAt(port->surface, x, y); }

  plat::testing::TempFolder temp_;
  std::string before_;
  std::unique_ptr<GameSettingsRecord> settings_;
};

TEST_P(MapPictures, EachModeReadsItsFolderUnderItsName) {
  // The four files differ in width, 8 to 11, so the width read back tells which one was opened.
  WritePicture(Maps() + "/Hamlet.ovm", 8, 4);
  WritePicture(Temp() + "/Temp.ovm", 9, 4);
  WritePicture(Maps() + "/Hamlet.bgm", 10, 4, {1, 2, 3, 4});
  WritePicture(Temp() + "/Temp.bgm", 11, 4);
  // Modes 7, 13, 21 and 22 read from Maps under the map's own name, modes 5 and 10 from Temp under
  // the name Temp. An overview 8 x 4 has 8 * 4 * 2 = 64 bytes. Hamlet.bgm has 80 bytes of pixels
  // and 4 extra, so its count is 84.
  const struct {
    int mode, type;
    uint32_t width, count;
    const char* name;
  } cases[] = {
      {7, kMapOverview, 8, 64, "Hamlet.ovm"},   {13, kMapOverview, 8, 64, "Hamlet.ovm"},
      {21, kMapOverview, 8, 64, "Hamlet.ovm"},  {22, kMapOverview, 8, 64, "Hamlet.ovm"},
      {5, kMapOverview, 9, 72, "Temp.ovm"},     {10, kMapOverview, 9, 72, "Temp.ovm"},
      {13, kMapBattle, 10, 84, "Hamlet.bgm"},   {10, kMapBattle, 11, 88, "Temp.bgm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    g_mode = c.mode;
    std::string name;
    MapImageFileName("Hamlet", name, c.type, true);
    EXPECT_EQ(name, c.name);
    DataFilePtr file;
    MapImageHeader header;
    ASSERT_TRUE(OpenMapImage("Hamlet", c.type, file, header));
    EXPECT_EQ(header.width, c.width);
    EXPECT_EQ(header.count, c.count);  // the battle map: the file size - 16
  }
  std::string plain;
  // g_mode is still 10 from the last row, which gave the name Temp above. With false as the last
  // argument the mode plays no part and the map's own name is kept.
  MapImageFileName("Hamlet", plain, kMapMini, false);
  EXPECT_EQ(plain, "Hamlet.mmm");
  g_mode = 7;
  DataFilePtr file;
  MapImageHeader header;
  EXPECT_FALSE(OpenMapImage("Nowhere", kMapBattle, file, header));
  EXPECT_EQ(file, nullptr);
}

TEST_P(MapPictures, TheBattleMapIsReadIntoItsPortAndItsSizeGoesToTheSoundThread) {
  g_mode = 13;
  // The rows take 40 * 30 * 2 = 2400 bytes, and the 500 bytes after them must not disturb the
  // picture or its size.
  WritePicture(Maps() + "/Hamlet.bgm", 40, 30, std::vector<uint8_t>(500, 0xEE));  // longer than its rows
  ASSERT_TRUE(LoadBattleMap("Hamlet"));
  DrawPort* port = GetBattleMapPort();
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->portRect, (plat::Rect{0, 0, 40, 30}));
  for (auto [x, y] : {std::pair{0, 0}, {39, 0}, {17, 12}, {39, 29}})
    EXPECT_EQ(At(port, x, y), Shown(static_cast<uint16_t>(x + 7 * y)));
  int w = 0, h = 0;
  // Loading hands the size over and freeing sets it back, as the width of 0 at the end shows.
  GetSoundMapSize(&w, &h);
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 30);
  EXPECT_EQ(g_spriteRedraws, 1);
  // Reloading reads it again, draws the overlay and stops the dirty tracking.
  EXPECT_TRUE(ReloadBattleMap(false));
  // The count is 1 after two loads, so the first load did not draw the overlay.
  EXPECT_EQ(g_overlays, 1);
  EXPECT_EQ(g_dirtyClears, 1);
  FreeBattleMap();
  GetSoundMapSize(&w, &h);
  EXPECT_EQ(w, 0);
}

TEST_P(MapPictures, DamagedPicturesAreRefusedOrBounded) {
  g_mode = 7;
  // The panel matches the size that Wide and Fits claim, 16 x 8, so Wide fails for its row length
  // and not for its dimensions.
  DrawPort* panel = AllocOffscreenSurface({0, 0, 16, 8});
  ASSERT_NE(panel, nullptr);
  // Height 0, and rows wider than the picture (count / height > width x 2).
  WriteHeader(Maps() + "/Zero.ovm", 32, 16, 0, 64);
  // The count is 1024 bytes over 8 rows, 128 bytes a row, where a row of 16 pixels has only 32.
  WriteHeader(Maps() + "/Wide.mmm", 16 * 8 * 2 * 4, 16, 8, 16 * 8 * 2 * 4);
  // Width times height does not fit in 32 bits here, so a size check must not rely on a product
  // that has wrapped around.
  WriteHeader(Maps() + "/Huge.ovm", 0xFFFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 64);
  EXPECT_FALSE(DrawOverviewMap(panel, "Zero"));
  EXPECT_EQ(DrawMiniMap(panel, "Wide"), 0);
  EXPECT_FALSE(DrawOverviewMap(panel, "Huge"));
  WriteHeader(Maps() + "/Zero.bgm", 0, 16, 0, 64);
  EXPECT_FALSE(LoadBattleMap("Zero"));
  // One row of the widest picture taken, and one a pixel wider.
  for (const uint32_t width : {16384u, 16385u}) {
    // One row of 16384 pixels is 32768 bytes and is accepted; 16385 pixels, 32770 bytes, are
    // refused although the file holds them all.
    WriteHeader(Maps() + "/Row.bgm", width * 2, width, 1, width * 2);
    DataFilePtr file;
    MapImageHeader header;
    EXPECT_EQ(OpenMapImage("Row", kMapBattle, file, header), width == 16384u) << width;
  }
  // A battle map shorter than its rows: read as far as it goes, not complete.
  WriteHeader(Maps() + "/Short.bgm", 0, 40, 30, 40 * 2 * 10);
  EXPECT_FALSE(LoadBattleMap("Short"));
  // A mini-map of exactly the panel's size is read straight into it.
  WritePicture(Maps() + "/Fits.mmm", 16, 8);
  EXPECT_EQ(DrawMiniMap(panel, "Fits"), 1);
  // The last pixel of the ramp is 15 + 7 * 7 = 64, so the read reached the panel's far corner.
  EXPECT_EQ(At(panel, 15, 7), Shown(15 + 49));
  FreeOffscreenSurface(panel);
}

TEST_P(MapPictures, ShadingFollowsTheControlGridInWholePixelShifts) {
  // Per channel: 31 gives 10 (3/8) and 22 (3/4); 5-6-5 green 63 gives 22 and 46.
  const bool f = is555();
  const uint16_t white = f ? 0x7FFF : 0xFFFF;
  // The two parts of a shade are shifted separately: 31 gives 7 + 3 = 10 and 7 + 15 = 22, and the
  // 6-bit 63 gives 15 + 7 = 22 and 15 + 31 = 46.
  const uint16_t eighths = ShadeThreeEighths(white, f), quarters = ShadeThreeQuarters(white, f);
  if (f) {
    EXPECT_EQ(eighths, 10 << 10 | 10 << 5 | 10);
    EXPECT_EQ(quarters, 22 << 10 | 22 << 5 | 22);
  } else {
    EXPECT_EQ(eighths, 10 << 11 | 22 << 5 | 10);
    EXPECT_EQ(quarters, 22 << 11 | 46 << 5 | 22);
  }
  // The step of 97 is odd and no multiple of a channel's size, so the samples vary in all three
  // channels without trying each of the 65536 values.
  for (uint32_t p = 0; p < 0x10000; p += 97) {
    const uint16_t v = static_cast<uint16_t>(p & (f ? 0x7FFF : 0xFFFF));
    const int shifts[3] = {f ? 10 : 11, 5, 0};
    const int widths[3] = {5, f ? 5 : 6, 5};
    uint16_t e = 0, q = 0;
    for (int c = 0; c < 3; ++c) {
      const int ch = v >> shifts[c] & ((1 << widths[c]) - 1);
      // Each shift rounds down by itself, so the sum can be below the true fraction: 7 gives 1 + 0
      // = 1, where 7 * 3 / 8 rounded down would be 2.
      e = static_cast<uint16_t>(e | ((ch >> 2) + (ch >> 3)) << shifts[c]);
      q = static_cast<uint16_t>(q | ((ch >> 2) + (ch >> 1)) << shifts[c]);
    }
    ASSERT_EQ(ShadeThreeEighths(v, f), e) << v;
    ASSERT_EQ(ShadeThreeQuarters(v, f), q) << v;
  }

  // A 74 x 74-tile map: 24 x 24 blocks, cells of 123 pixels, the last 131.
  Operation* op = CreateOperation();
  Map.columns = 74;
  Map.rows = 74;
  op->battle.controlGrid.fill(0);               // the player's side holds all
  // A grid row has 25 entries, more than the 24 blocks in use, so block (23, 23) is at 23 * 25 +
  // 23 and not at 23 * 24 + 23.
  op->battle.controlGrid[0 * 25 + 0] = 1;      // the other side: 3/8
  op->battle.controlGrid[23 * 25 + 23] = 2;    // neither: 3/4
  // 74 tiles of 40 pixels make 2960, and 2960 / 24 is 123 with 8 left over. The last cell
  // therefore starts at 23 * 123 = 2829 and takes the 8 extra pixels.
  DrawPort* port = AllocOffscreenSurface({0, 0, 2960, 2960});
  ASSERT_NE(port, nullptr);
  testing::Paint(port->surface, port->portRect, white);
  ShadeMapByControl(port, port->portRect);
  EXPECT_EQ(At(port, 0, 0), eighths);
  EXPECT_EQ(At(port, 122, 122), eighths);
  EXPECT_EQ(At(port, 123, 0), white);
  EXPECT_EQ(At(port, 0, 123), white);
  EXPECT_EQ(At(port, 2828, 2828), white);
  EXPECT_EQ(At(port, 2829, 2829), quarters);
  EXPECT_EQ(At(port, 2959, 2959), quarters);
  // This point is in the last column but in row 22 of the blocks, so shading one corner cell must
  // not spill upwards.
  EXPECT_EQ(At(port, 2959, 2828), white);
  // A map under three tiles has no blocks: nothing changes.
  Map.columns = 2;
  testing::Paint(port->surface, port->portRect, white);
  ShadeMapByControl(port, port->portRect);
  EXPECT_EQ(At(port, 0, 0), white);
  FreeOffscreenSurface(port);
}

TEST_P(MapPictures, LoadingShadesOnlyOutsideBootCampBeforeTheBattleOrWhileItLoads) {
  Operation* op = CreateOperation();
  // Three by three tiles make a single block, so one grid value decides the shade of the whole
  // picture.
  Map.columns = 3;
  Map.rows = 3;
  op->battle.controlGrid.fill(1);  // the other side holds the one block
  WritePicture(Maps() + "/One.bgm", 4, 4);
  // The stored value of pixel (3, 3), 24, lies in the blue channel alone, which is 24 in both
  // formats. Shaded, it is 6 + 3 = 9.
  const uint16_t stored = 3 + 7 * 3;
  // In game mode 1 a battle that has started is shaded in mode 13 but not in mode 7, while one not
  // yet started is shaded in mode 7 too. Game mode 4 is never shaded in this table, even before
  // the start.
  const struct {
    int gameMode, started, mode;
    bool shaded;
  } cases[] = {
      {1, 0, 7, true}, {1, 1, 7, false}, {1, 1, 13, true}, {4, 0, 13, false}, {2, 0, 21, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::vector<int>{c.gameMode, c.started, c.mode}));
    settings_->gameMode = c.gameMode;
    settings_->battleStarted = static_cast<uint8_t>(c.started);
    g_mode = c.mode;
    ASSERT_TRUE(LoadBattleMap("One"));
    // Shading works on the converted pixel, so the expected value is converted first and shaded
    // afterwards.
    const uint16_t shown = Shown(stored);
    EXPECT_EQ(At(GetBattleMapPort(), 3, 3), c.shaded ? ShadeThreeEighths(shown, is555()) : shown);
  }
}

TEST_P(MapPictures, CopiesToTempWithOrWithoutTheFourthPicture) {
  for (const char* ext : {".bgm", ".ovm", ".mmm"}) WritePicture(Maps() + "/Hamlet" + ext, 4, 2);
  WritePicture(Temp() + "/Temp.rfm", 4, 2);  // left from an earlier battle
  CopyMapImagesToTemp("Hamlet");
  for (const char* ext : {".bgm", ".ovm", ".mmm"})
    EXPECT_TRUE(fs::exists(Temp() + "/Temp" + ext)) << ext;
  // Maps has no fourth picture for this map, so the old one in Temp must go, or the new battle
  // would find a picture of another map.
  EXPECT_FALSE(fs::exists(Temp() + "/Temp.rfm"));
  WritePicture(Maps() + "/Hamlet.rfm", 4, 2);
  CopyMapImagesToTemp("Hamlet");
  EXPECT_TRUE(fs::exists(Temp() + "/Temp.rfm"));
  // The .mmm picture is not optional like the .rfm one: without it the copy ends in the fatal
  // exit, which the hook turns into an exception.
  fs::remove(Maps() + "/Hamlet.mmm");
  try {
    CopyMapImagesToTemp("Hamlet");
    ADD_FAILURE() << "a failed copy must end the program";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), GetResString(30913));
  }
}

TEST_P(MapPictures, TheBattleResolutionFitsTheMapPicture) {
  g_mode = 13;
  // A resolution must be smaller than the picture in both directions, and equal is not enough:
  // 1024 does not fit a picture 1024 wide, so 800 x 600 is chosen. When nothing fits, the settings
  // keep the wanted size.
  const struct {
    int width, height;  // wanted
    uint32_t pictureW, pictureH;
    bool fits;
    int settingW, settingH;
  } cases[] = {
      {1024, 768, 2960, 2960, true, 1024, 768},   // smaller: nothing written
      {1280, 1024, 1200, 1000, true, 1024, 768},  // the first size that fits
      {1024, 768, 1024, 2000, true, 800, 600},
      {800, 600, 480, 480, false, 800, 600},      // nothing fits a small map
      {640, 480, 1000, 1000, true, 640, 480},
  };
  EXPECT_FALSE(FitBattleResolutionToMap(600, 800));  // no operation
  Operation* op = CreateOperation();
  op->battle.mapName = "Fit";
  EXPECT_FALSE(FitBattleResolutionToMap(600, 800));  // no picture
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pictureW);
    // No pixels follow the header, so the fit has to be worked out from the width and height
    // alone.
    WriteHeader(Maps() + "/Fit.bgm", 0, c.pictureW, c.pictureH, 0);
    SetDisplaySettingNumber(kSetScreenX, c.width);
    SetDisplaySettingNumber(kSetScreenY, c.height);
    // The height comes first in this call, the other way round from the table's columns.
    EXPECT_EQ(FitBattleResolutionToMap(c.height, c.width), c.fits);
    EXPECT_EQ(DisplaySettingNumber(kSetScreenX), c.settingW);
    EXPECT_EQ(DisplaySettingNumber(kSetScreenY), c.settingH);
  }
}

INSTANTIATE_TEST_SUITE_P(BothFormats, MapPictures, ::testing::Values(false, true), testing::FormatName);

}  // namespace
}  // namespace hf4
