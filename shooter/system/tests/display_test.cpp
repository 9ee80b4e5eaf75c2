// The display's modes, fallbacks and presentation over a fake screen, and
// the display-mode table of start-up.
#include "shooter/system/display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "shooter/system/app.h"
#include "shooter/system/pack24.h"
#include "shooter/system/tests/shell_fixture.h"

namespace ks2::testing {
namespace {

// Stands in for the graphics card: it accepts the modes in offered, keeps the screen as plain
// bytes and counts mode changes and unlocks, so tests can look at pixels and at calls that should
// not have happened.
struct FakeScreen : DisplayDevice {
  std::vector<DisplayModeInfo> offered;  // depth 24 or 32 as the card has it
  // Red, green and blue masks, handed out when the primary surface is made. Tests change the first
  // one to get another pixel layout.
  uint32_t masks[4] = {0xFF0000, 0xFF00, 0xFF, 0};
  int width = 0, height = 0, bits = 0;
  int pitch = 0;
  std::vector<uint8_t> primary;
  int modeChanges = 0;
  int unlocks = 0;
  std::vector<uint32_t> windowed;  // the last picture stretched onto the window
  int windowedWidth = 0, windowedHeight = 0;

  bool Create() override { return true; }
  // A 24-bit mode is listed as 32-bit, so the list alone does not tell the two apart; the true
  // depth comes out when SetExclusiveMode is tried.
  std::vector<DisplayModeInfo> Modes() override {
    std::vector<DisplayModeInfo> out = offered;
    for (auto& m : out) m.depth = m.depth == 24 ? 32 : m.depth;
    return out;
  }
  // Compares with the true depth in offered. A refusal returns before the size and the change
  // count are touched.
  bool SetExclusiveMode(int w, int h, int b) override {
    const bool ok = std::any_of(offered.begin(), offered.end(), [&](const DisplayModeInfo& m) {
      return m.width == w && m.height == h && m.depth == b;
    });
    if (!ok) return false;
    width = w;
    height = h;
    bits = b;
    ++modeChanges;
    return true;
  }
  bool CreatePrimary(uint32_t out[4]) override {
    // At 640 pixels and 32 bits this is 2560 + 16 = 2576 bytes. A copy that stepped by the row
    // length would slip four pixels further with each row.
    pitch = width * bits / 8 + 16;  // a pitch wider than a row
    // 0xEE marks bytes that nobody has drawn; neither a cleared border nor a painted pixel has
    // this value.
    primary.assign(static_cast<size_t>(pitch) * height, 0xEE);
    std::memcpy(out, masks, sizeof masks);
    return true;
  }
  // With the bytes gone, LockPrimary fails until a new primary is created.
  void ReleasePrimary() override { primary.clear(); }
  bool LockPrimary(uint8_t** pixels, int* p) override {
    if (primary.empty()) return false;
    *pixels = primary.data();
    *p = pitch;
    return true;
  }
  void UnlockPrimary() override { ++unlocks; }
  // Leaving full screen counts as a change too, so an unchanged count also rules out a trip to the
  // window and back.
  void LeaveExclusive() override { ++modeChanges; }
  // Copies four bytes a pixel whatever the caller holds, so a frame of smaller pixels would be
  // read past its end. The stride is in bytes and need not equal the packed row.
  void PresentWindowed(const uint8_t* pixels, int w, int h, int stride) override {
    windowed.assign(static_cast<size_t>(w) * h, 0);
    for (int y = 0; y < h; ++y) std::memcpy(&windowed[static_cast<size_t>(y) * w], pixels + y * stride, w * 4u);
    windowedWidth = w;
    windowedHeight = h;
  }
  void Restore() override {}

  // Coordinates are those of the surface, not of the picture within it, and the surface must be 32
  // bits deep.
  uint32_t Pixel32(int x, int y) const {
    uint32_t v;
    std::memcpy(&v, &primary[static_cast<size_t>(y) * pitch + 4 * x], 4);
    return v;
  }
};

class DisplayTest : public ShellTest {
 protected:
  // The display owns the device; screen_ is a borrowed pointer, valid while the display keeps it.
  // The depth is set after disp_Init, which puts it back to 8, and without focus a present draws
  // nothing.
  void SetUp() override {
    ShellTest::SetUp();
    auto fake = std::make_unique<FakeScreen>();
    screen_ = fake.get();
    disp_SetDevice(std::move(fake));
    disp_Init();
    disp_SetDepth(32);
    SysMgr.focused = 1;
  }
  // Fills the picture with its own coordinates: 0x00YYYXXX.
  void PaintPicture() {
    uint8_t* frame = disp_GetFrameBuffer();
    ASSERT_NE(frame, nullptr);
    for (int y = 0; y < disp_State.pictureHeight; ++y) {
      for (int x = 0; x < disp_State.pictureWidth; ++x) {
        // Twelve bits are enough for x here, so each pixel is unique: the last one of 640x480 is
        // 479 << 12 | 639, or 0x001DF27F. The top byte stays 0, so the value survives a 24-bit
        // surface.
        const uint32_t v = static_cast<uint32_t>(y) << 12 | static_cast<uint32_t>(x);
        // Rows in the frame buffer follow one another without a gap, at the picture's width.
        std::memcpy(frame + 4 * (static_cast<size_t>(y) * disp_State.pictureWidth + x), &v, 4);
      }
    }
  }
  FakeScreen* screen_ = nullptr;
};

TEST_F(DisplayTest, FallbacksPlaceThePictureInALargerMode) {
  // A size that is not offered is placed in a larger mode, 512x384 being preferred to 640x480 when
  // both are there. The picture keeps the size that was asked for. 800x600 does not fit into what
  // is offered and fails, leaving the sizes at the zeros of disp_Init.
  struct Case {
    int askW, askH;
    std::vector<DisplayModeInfo> offered;
    int result;
    int modeW, modeH, pictureW, pictureH;
  } cases[] = {
      {400, 300, {{512, 384, 32}, {640, 480, 32}}, 0, 512, 384, 400, 300},
      {400, 300, {{640, 480, 32}}, 0, 640, 480, 400, 300},
      {512, 384, {{640, 480, 32}}, 0, 640, 480, 512, 384},
      {800, 600, {{640, 480, 32}}, -1, 0, 0, 0, 0},
      {640, 480, {{640, 480, 32}}, 0, 640, 480, 640, 480},
  };
  for (const Case& c : cases) {
    disp_Init();
    disp_SetDepth(32);
    screen_->offered = c.offered;
    EXPECT_EQ(disp_SetMode(c.askW, c.askH, 0), c.result) << c.askW;
    EXPECT_EQ(disp_State.modeWidth, c.modeW) << c.askW;
    EXPECT_EQ(disp_State.modeHeight, c.modeH) << c.askW;
    EXPECT_EQ(disp_State.pictureWidth, c.pictureW) << c.askW;
    EXPECT_EQ(disp_State.pictureHeight, c.pictureH) << c.askW;
    if (c.result != 0) continue;
    PaintPicture();
    disp_Present();
    // Centred: the picture's top-left pixel at the halved margins.
    const int dx = (c.modeW - c.pictureW) / 2, dy = (c.modeH - c.pictureH) / 2;
    // For 400x300 in 512x384 the margins are 56 and 42. The first pixel's value is 0, which still
    // differs from the undrawn 0xEE.
    EXPECT_EQ(screen_->Pixel32(dx, dy), 0u) << c.askW;
    EXPECT_EQ(screen_->Pixel32(dx + c.pictureW - 1, dy + c.pictureH - 1),
              static_cast<uint32_t>(c.pictureH - 1) << 12 | static_cast<uint32_t>(c.pictureW - 1));
    if (dx > 0) {
      EXPECT_EQ(screen_->Pixel32(dx - 1, dy), 0xEEEEEEEEu);  // margins are not drawn
      disp_ClearBorders();
      EXPECT_EQ(screen_->Pixel32(dx - 1, dy), 0u);
      EXPECT_EQ(screen_->Pixel32(0, 0), 0u);
      EXPECT_EQ(screen_->Pixel32(c.modeW - 1, c.modeH - 1), 0u);
      // The picture's second row is checked because its first pixel is 1 << 12; the top-left pixel
      // is 0 and could not show an overwritten picture.
      EXPECT_EQ(screen_->Pixel32(dx, dy + 1), 1u << 12);  // the picture stays
    }
  }
  EXPECT_EQ(disp_State.present, &disp_PresentCopy);
}

TEST_F(DisplayTest, RefusedModeKeepsTheOneInUse) {
  screen_->offered = {{640, 480, 32}};
  ASSERT_EQ(disp_SetMode(640, 480, 0), 0);
  uint8_t* frame = disp_GetFrameBuffer();
  // A copy of the whole state, compared byte by byte below, so a refused mode may not alter any
  // field.
  const DisplayState before = disp_State;
  const int changes = screen_->modeChanges;
  EXPECT_EQ(disp_SetMode(800, 600, 0), -1);
  EXPECT_EQ(disp_GetFrameBuffer(), frame);
  EXPECT_EQ(std::memcmp(&before, &disp_State, sizeof before), 0);
  EXPECT_EQ(screen_->modeChanges, changes);
  disp_Present();  // still presents into the surface in use
  // One unlock stands for one completed lock and copy, so the primary is still there after the
  // refusal.
  EXPECT_EQ(screen_->unlocks, 1);
  // From windowed, a refused exclusive mode leaves it windowed.
  ASSERT_EQ(disp_SetMode(640, 480, 1), 0);
  // The refused call must not have left the window or swapped the present function before it knew
  // the answer.
  EXPECT_EQ(disp_SetMode(1024, 768, 0), -1);
  EXPECT_EQ(disp_State.windowed, 1);
  EXPECT_EQ(disp_State.present, &disp_PresentWindowed);
}

TEST_F(DisplayTest, SurfaceLayoutsTheCopyServes) {
  // The picture stays 32 bits deep while the surface varies. With both depths offered the 24-bit
  // mode wins, and a red mask in the top byte makes the copy move each pixel up by 8 bits.
  struct Case {
    const char* name;
    std::vector<DisplayModeInfo> offered;
    uint32_t redMask;
    uint32_t surfaceDepth;
  } cases[] = {
      {"24-bit mode first", {{640, 480, 24}, {640, 480, 32}}, 0xFF0000, 24},
      {"only 32-bit", {{640, 480, 32}}, 0xFF0000, 32},
      {"red in the top byte", {{640, 480, 32}}, 0xFF000000, 32},
  };
  for (const Case& c : cases) {
    disp_Init();
    disp_SetDepth(32);
    screen_->offered = c.offered;
    screen_->masks[0] = c.redMask;
    ASSERT_EQ(disp_SetMode(640, 480, 0), 0) << c.name;
    EXPECT_EQ(disp_State.surfaceDepth, c.surfaceDepth) << c.name;
    PaintPicture();
    disp_Present();
    for (int y : {0, 1, 479}) {
      // First and last column, and both sides of the boundary at eight pixels, where a copy
      // working in blocks could go wrong.
      for (int x : {0, 7, 8, 639}) {
        const uint32_t p = static_cast<uint32_t>(y) << 12 | static_cast<uint32_t>(x);
        if (c.surfaceDepth == 24) {
          // Three bytes a pixel, but rows still start at the surface's pitch.
          const uint8_t* b = &screen_->primary[static_cast<size_t>(y) * screen_->pitch + 3 * x];
          EXPECT_EQ(b[0] | b[1] << 8 | b[2] << 16, static_cast<int>(p)) << c.name << x << "," << y;
        } else if (c.redMask == 0xFF000000) {
          // p << 8 loses nothing, because painted pixels have an empty top byte.
          EXPECT_EQ(screen_->Pixel32(x, y), p << 8) << c.name;
        } else {
          EXPECT_EQ(screen_->Pixel32(x, y), p) << c.name;
        }
      }
    }
  }
}

TEST_F(DisplayTest, RowsAreClampedToThePicture) {
  screen_->offered = {{640, 480, 32}};
  ASSERT_EQ(disp_SetMode(640, 480, 0), 0);
  PaintPicture();
  // The last row is exclusive and is cut to the height: 1000 becomes 480, so row 479 is drawn and
  // row 99 is left alone.
  disp_PresentRows(100, 1000);
  EXPECT_EQ(disp_State.firstRow, 100u);
  EXPECT_EQ(disp_State.lastRow, 480u);
  EXPECT_EQ(screen_->Pixel32(0, 99), 0xEEEEEEEEu);
  EXPECT_EQ(screen_->Pixel32(0, 479), 479u << 12);
  const int unlocks = screen_->unlocks;
  // A reversed range and a lost focus both return before the surface is locked, so the unlock
  // count stands still.
  disp_PresentRows(300, 200);
  SysMgr.focused = 0;
  disp_Present();
  EXPECT_EQ(screen_->unlocks, unlocks);
}

TEST_F(DisplayTest, WindowedFramesGoToTheWindowWhole) {
  // No mode is offered at this point: a window does not need one, and its mode size is simply the
  // picture's.
  ASSERT_EQ(disp_SetMode(400, 300, 1), 0);
  EXPECT_EQ(disp_State.modeWidth, 400);
  EXPECT_EQ(disp_State.present, &disp_PresentWindowed);
  PaintPicture();
  disp_Present();
  EXPECT_EQ(screen_->windowedWidth, 400);
  EXPECT_EQ(screen_->windowedHeight, 300);
  // The final pixel, index 119999 of 120000, shows that the whole frame arrived with the right
  // stride.
  EXPECT_EQ(screen_->windowed[299 * 400 + 399], 299u << 12 | 399u);
}

// A window set up before start-up chose 32 bits (the shutdown of an early
// program error does that) holds one byte a pixel: a repaint leaves the
// window as it is instead of reading four bytes a pixel past the frame.
TEST_F(DisplayTest, WindowedFrameOfAnotherDepthIsNotShown) {
  disp_Init();
  ASSERT_EQ(disp_State.depth, 8u);
  ASSERT_EQ(disp_SetMode(640, 480, 1), 0);
  // A frame buffer does exist, so it is the depth that keeps the picture back and not a missing
  // frame.
  ASSERT_NE(disp_GetFrameBuffer(), nullptr);
  disp_Present();
  // Still the initial 0, so PresentWindowed of the device was not called at all.
  EXPECT_EQ(screen_->windowedWidth, 0);
  EXPECT_TRUE(screen_->windowed.empty());
}

TEST_F(DisplayTest, PackingKeepsBlueGreenRed) {
  std::vector<uint8_t> in(16 * 4);
  // Bytes 1 to 64 in order, so the dropped fourth byte shows: 1 2 3 4 5 6 7 must become 1 2 3 5 6
  // 7.
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i + 1);
  // Four spare bytes follow the 48 of the result, as packing in larger units could run over the
  // end.
  std::vector<uint8_t> out(16 * 3 + 4, 0xAA);
  mmx_Pack32To24(in.data(), out.data(), 16);
  for (int p = 0; p < 16; ++p) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(out[3 * p + c], in[4 * p + c]) << p;
  }
  EXPECT_EQ(out[48], 0xAA);  // nothing past the pixels
}

// --- The display-mode table --------------------------------------------------

class ModeTableTest : public DisplayTest {
 protected:
  // No hardware rasteriser library unless a test names one.
  void SetUp() override {
    DisplayTest::SetUp();
    // Set before a test probes, because probing is what tries to load the library of this name.
    rast_LibraryName = "NoSuchRastmill.DLL";
  }
  // The name is global, so it is put back for whatever test runs next.
  void TearDown() override {
    rast_LibraryName = "Rastmill.DLL";
    DisplayTest::TearDown();
  }
  void Probe(std::vector<DisplayModeInfo> offered) {
    // The list replaces the former one, so a second probe in the same test starts from the new
    // card and not from both.
    screen_->offered = std::move(offered);
    app_ProbeDisplayModes();
  }
};

TEST_F(ModeTableTest, LoneFullScreenModeMakesThreeSizesAvailable) {
  // The 16-bit mode adds nothing. With 640x480 alone, driver 1 gets sizes 2 to 4, as smaller
  // pictures can be placed inside that mode, while driver 0 has sizes 1 to 6 without needing a
  // mode.
  Probe({{640, 480, 32}, {800, 600, 16}});
  EXPECT_EQ(ModeTable.available[0], 1);
  EXPECT_EQ(ModeTable.available[1], 1);
  EXPECT_EQ(ModeTable.available[2], 0);  // no rasteriser library
  for (int s = 1; s <= 7; ++s) {
    EXPECT_EQ(ModeTable.sizes[0][s], s <= 6 ? 1 : 0) << s;
    EXPECT_EQ(ModeTable.sizes[1][s], s >= 2 && s <= 4 ? 1 : 0) << s;
    EXPECT_EQ(ModeTable.sizes[2][s], 0) << s;
  }
  // Without a full-screen mode, driver 1 is switched off again, so probing also clears what an
  // earlier probe had set.
  Probe({});
  EXPECT_EQ(ModeTable.available[1], 0);
}

TEST_F(ModeTableTest, ModeSwitchAnswersAndKeepsTheTableOnFailure) {
  Probe({{640, 480, 32}});
  ASSERT_EQ(app_SetDisplayMode(0, 4, 0), 1);
  EXPECT_EQ(ModeTable.pictureWidth, 640);
  // Compared as raw bytes after each refused switch, so the driver, the size and the availability
  // flags must all stay.
  const ModeTableRecord table = ModeTable;
  const int changes = screen_->modeChanges;
  uint8_t* frame = disp_GetFrameBuffer();
  // A step of 0 goes by the table and refuses what it does not list. With 1 that check is passed
  // over, so the refusal has to come from the display itself, or from the size not existing.
  struct Case {
    int driver, size, step, result;
  } cases[] = {
      {0, 4, 0, 1},   // already in use: nothing changes
      {0, 0, 0, 0},   // no size
      {2, 4, 0, 0},   // driver unavailable
      {1, 5, 0, 0},   // size unavailable for the driver
      {1, 5, 1, 0},   // unchecked size the display cannot take
      {1, 7, 1, 0},
      {0, 9, 1, 0},   // no such size
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app_SetDisplayMode(c.driver, c.size, c.step), c.result) << c.driver << c.size;
    EXPECT_EQ(std::memcmp(&table, &ModeTable, sizeof table), 0) << c.driver << c.size;
    EXPECT_EQ(disp_GetFrameBuffer(), frame);
    EXPECT_EQ(disp_State.windowed, 1);
  }
  // Taken over the whole loop: a refusal may not even change the mode for a moment and then change
  // it back.
  EXPECT_EQ(screen_->modeChanges, changes);
  // An available full-screen size is taken, with its picture.
  EXPECT_EQ(app_SetDisplayMode(1, 3, 0), 1);
  EXPECT_EQ(ModeTable.currentDriver, 1);
  EXPECT_EQ(ModeTable.currentSize, 3);
  // Size 3 is 512 wide, but the card has only 640x480, so the picture is smaller than the mode
  // around it.
  EXPECT_EQ(ModeTable.pictureWidth, 512);
  EXPECT_EQ(disp_State.modeWidth, 640);
}

TEST_F(ModeTableTest, FrameRowsCopyAtTheDestinationPitch) {
  Probe({{640, 480, 32}});
  ASSERT_EQ(app_SetDisplayMode(0, 1, 0), 1);
  std::vector<uint8_t> source(320 * 240 * 4);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 7);
  // Source rows are 1280 bytes and destination rows 1344, so a row has to be placed by the
  // destination's pitch and not straight after the one before.
  const int pitch = 320 * 4 + 64;
  std::vector<uint8_t> dest(static_cast<size_t>(pitch) * 240, 0);
  app_CopyFrameRows(source.data(), dest.data(), pitch, 10, 12);
  EXPECT_EQ(std::memcmp(&dest[10 * pitch], &source[10 * 1280], 1280), 0);
  EXPECT_EQ(std::memcmp(&dest[11 * pitch], &source[11 * 1280], 1280), 0);
  EXPECT_EQ(dest[12 * pitch], 0);
  EXPECT_EQ(dest[10 * pitch + 1280], 0);
  // A null source has to be turned away before the rows are read, as the range covers the full
  // picture.
  app_CopyFrameRows(nullptr, dest.data(), pitch, 0, 240);
  app_CopyFrameRows(source.data(), dest.data(), pitch, 5, 5);
  EXPECT_EQ(dest[5 * pitch], 0);
}

TEST_F(ModeTableTest, DriverTwoStaysOffWithoutAUsableLibrary) {
  // Missing, and a library without the descriptor entry: start-up goes on
  // with the software drivers as before.
  for (const char* name : {"NoSuchRastmill.DLL", "libz.so.1"}) {
    rast_LibraryName = name;
    Probe({{640, 480, 32}});
    EXPECT_EQ(ModeTable.available[0], 1) << name;
    EXPECT_EQ(ModeTable.available[1], 1) << name;
    EXPECT_EQ(ModeTable.available[2], 0) << name;
    for (int s = 1; s <= 7; ++s) EXPECT_EQ(ModeTable.sizes[2][s], 0) << name << s;
    EXPECT_EQ(rast_Library, nullptr) << name;
    // Step 1 passes over the table, so this refusal comes from the missing library itself.
    EXPECT_EQ(app_SetDisplayMode(2, 4, 1), 0) << name;
  }
  EXPECT_EQ(rast_Load("libz.so.1"), -3);
  EXPECT_EQ(rast_Load("NoSuchRastmill.DLL"), -2);
}

// A library whose locked frame is smaller than the picture.
struct SmallFrameLibrary {
  // Far smaller than the 640x480 picture in both directions, so width and height have to be cut
  // separately.
  static constexpr int kWidth = 16, kHeight = 8;
  // Kept in function statics because the callbacks of the descriptor are lambdas without captures
  // and have no object to refer to.
  static std::vector<uint32_t>& Pixels() {
    static std::vector<uint32_t> pixels;
    return pixels;
  }
  static int& Presents() {
    static int presents = 0;
    return presents;
  }
  static RastmillDescriptor Descriptor() {
    RastmillDescriptor d;
    d.lockColour = [](RastmillSurface* s) {
      // A new lock starts from zeros, so what is found afterwards was written after the last lock.
      Pixels().assign(kWidth * kHeight, 0);  // exactly the frame: a write past it is caught
      s->pixels = Pixels().data();
      s->pitchBytes = kWidth * 4;
      s->width = kWidth;
      s->height = kHeight;
      // 0 reports a successful lock.
      return 0;
    };
    d.unlockColour = [] {};
    d.present = [] { ++Presents(); };
    return d;
  }
};

TEST_F(ModeTableTest, HardwarePresentCutsThePictureToTheLockedFrame) {
  Probe({{640, 480, 32}});
  ASSERT_EQ(app_SetDisplayMode(0, 4, 0), 1);
  PaintPicture();
  RastmillDescriptor small = SmallFrameLibrary::Descriptor();
  // Library and driver are put in place by hand, without a mode switch, so the display is still
  // the 640x480 window with its painted picture.
  rast_Library = &small;
  ModeTable.currentDriver = 2;
  // The counter is static and outlives a test, so it is cleared before the one present that is
  // counted.
  SmallFrameLibrary::Presents() = 0;
  app_PresentFrame();
  EXPECT_EQ(SmallFrameLibrary::Presents(), 1);
  const auto& got = SmallFrameLibrary::Pixels();
  // The frame must hold the top-left 16x8 pixels unscaled; a picture shrunk to fit would give
  // other coordinates.
  for (int y = 0; y < SmallFrameLibrary::kHeight; ++y)
    for (int x = 0; x < SmallFrameLibrary::kWidth; ++x)
      EXPECT_EQ(got[size_t(y * SmallFrameLibrary::kWidth + x)], uint32_t(y) << 12 | uint32_t(x)) << x << "," << y;
  // The descriptor is a local object. The global pointer and the driver must be reset before it
  // goes out of scope, or the tear-down could call into it.
  ModeTable.currentDriver = 0;
  rast_Library = nullptr;
}

// The real library beside the program, on whatever OpenGL the machine has.
class HardwareModeTest : public ModeTableTest {
 protected:
  void SetUp() override {
    ModeTableTest::SetUp();
    rast_LibraryName = "Rastmill.DLL";
    // 640x480 and 1024x768 full screen; 800x600 and 1280x960 only windowed.
    Probe({{640, 480, 32}, {1024, 768, 32}});
    // Both conditions depend on the machine, so the tests are skipped and not failed. TearDown
    // still runs after a skip, which is why it looks at the current driver first.
    if (!rast_Library) GTEST_SKIP() << "no Rastmill.DLL beside the test program";
    if (!ModeTable.available[2]) GTEST_SKIP() << "no OpenGL context on this machine";
  }
  void TearDown() override {
    // Going back to the 640x480 window lets the library release its mode before the base fixture
    // changes the library's name.
    if (ModeTable.currentDriver == 2) app_SetDisplayMode(0, 4, 1);
    ModeTableTest::TearDown();
  }
};

TEST_F(HardwareModeTest, ProbeMarksTheLibrarysSizes) {
  // Size 7 is not listed for driver 2, so it can be had with step 1 but not with step 0.
  for (int s = 1; s <= 7; ++s) EXPECT_EQ(ModeTable.sizes[2][s], s >= 4 && s <= 6 ? 1 : 0) << s;
}

TEST_F(HardwareModeTest, DriverTwoAndBackKeepTableAndFrameBufferOneSize) {
  ASSERT_EQ(app_SetDisplayMode(0, 4, 0), 1);
  // The order matters: it goes from full screen to a window, between the drivers in both
  // directions, and twice to size 7, so state left by one switch would show in the next.
  struct Case {
    int driver, size, step, width, height;
  } cases[] = {
      {2, 4, 0, 640, 480}, {2, 6, 0, 1024, 768}, {2, 7, 1, 1280, 960}, {0, 5, 0, 800, 600}, {2, 7, 1, 1280, 960},
      {2, 5, 0, 800, 600}, {0, 4, 0, 640, 480},
  };
  for (const Case& c : cases) {
    // ASSERT and not EXPECT, since the checks below would lock a library frame that a failed
    // switch never made.
    ASSERT_EQ(app_SetDisplayMode(c.driver, c.size, c.step), 1) << c.driver << " " << c.size;
    EXPECT_EQ(ModeTable.currentDriver, c.driver);
    EXPECT_EQ(ModeTable.currentSize, c.size);
    EXPECT_EQ(ModeTable.pictureWidth, c.width) << c.size;
    EXPECT_EQ(ModeTable.pictureHeight, c.height) << c.size;
    // Table and display are kept separately, so both sizes are checked; a frame buffer smaller
    // than the table's picture would be overrun by drawing.
    EXPECT_EQ(disp_State.modeWidth, c.width);
    EXPECT_EQ(disp_State.modeHeight, c.height);
    // The hardware driver shows the library's frames full screen where the
    // size can be had so, else in a window.
    const bool fullScreen = c.driver == 2 && (c.width == 640 || c.width == 1024);
    EXPECT_EQ(disp_State.windowed, fullScreen ? 0 : 1) << c.driver << " " << c.size;
    EXPECT_EQ(rast_HardwareActive, c.driver == 2 ? 1 : 0);
    RastmillSurface surface{};
    if (c.driver == 2) {
      // The library's frame has the picture's size.
      ASSERT_EQ(rast_Library->lockColour(&surface), 0);
      EXPECT_EQ(surface.width, c.width);
      EXPECT_EQ(surface.height, c.height);
      // Unlocked again before the next round switches the mode.
      rast_Library->unlockColour();
    } else {
      EXPECT_NE(rast_Library->lockColour(&surface), 0);  // the library let its mode go
    }
  }
}

TEST_F(HardwareModeTest, PresentShowsThePictureThroughTheLibraryFullScreenOrInAWindow) {
  for (const int size : {4, 5}) {  // 640x480 full screen, 800x600 in a window
    ASSERT_EQ(app_SetDisplayMode(2, size, 0), 1) << size;
    const int width = disp_State.pictureWidth, height = disp_State.pictureHeight;
    const size_t row = size_t(width) * 4;
    const bool fullScreen = size == 4;
    ASSERT_EQ(disp_State.windowed, fullScreen ? 0 : 1);
    PaintPicture();
    // What reaches the screen comes back from the library's frame.
    const std::vector<uint8_t> painted(disp_GetFrameBuffer(), disp_GetFrameBuffer() + row * size_t(height));
    // Gathers the picture without the surface's padding, from the primary or the window according
    // to the mode. If nothing of the right size has arrived the result is empty or short, so the
    // comparison fails without reading out of bounds.
    const auto shown = [&] {
      std::vector<uint8_t> got;
      if (fullScreen) {
        for (int y = 0; y < height && screen_->primary.size() >= size_t(y + 1) * size_t(screen_->pitch); ++y)
          got.insert(got.end(), &screen_->primary[size_t(y) * size_t(screen_->pitch)],
                     &screen_->primary[size_t(y) * size_t(screen_->pitch) + row]);
      } else if (screen_->windowedWidth == width) {
        const auto* p = reinterpret_cast<const uint8_t*>(screen_->windowed.data());
        got.assign(p, p + screen_->windowed.size() * 4);
      }
      return got;
    };
    // Clears both targets, so a picture left from the step before cannot pass for a new one.
    const auto clearScreen = [&] {
      std::fill(screen_->primary.begin(), screen_->primary.end(), uint8_t{0});
      screen_->windowed.clear();
    };
    // With the frame buffer blank, the picture can reach the screen only through the library's
    // surface, which is filled by hand next.
    std::memset(disp_GetFrameBuffer(), 0, painted.size());
    clearScreen();
    RastmillSurface surface{};
    ASSERT_EQ(rast_Library->lockColour(&surface), 0);
    // Copied row by row, as the library's pitch need not equal the picture's row.
    for (int y = 0; y < height; ++y)
      std::memcpy(static_cast<uint8_t*>(surface.pixels) + y * surface.pitchBytes, &painted[size_t(y) * row], row);
    rast_Library->unlockColour();
    rast_Library->present();
    EXPECT_TRUE(shown() == painted) << size;
    // The program's own present carries the picture there too.
    clearScreen();
    // Now the other way round: the picture is back in the frame buffer, and app_PresentFrame has
    // to carry it into the library's frame and show it.
    std::memcpy(disp_GetFrameBuffer(), painted.data(), painted.size());
    app_PresentFrame();
    EXPECT_TRUE(shown() == painted) << size;
  }
}

}  // namespace
}  // namespace ks2::testing
