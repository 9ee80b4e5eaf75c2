// Movie playback over the screen manager: clips made by the clip writer in
// the videos folder of a fresh installation, the intro's movie modes, the
// display in both pixel formats.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/core/paths.h"
#include "platform/core/settings_store.h"
#include "platform/core/tests/temp_folder.h"
#include "tools/lib/demo_hf4_install.h"
#include "tools/lib/hf4_movies.h"
#include "wargame/shell/folders.h"
#include "wargame/shell/movies.h"
#include "wargame/shell/settings.h"
#include "wargame/shell/surface_wrapper.h"
#include "wargame/shell/tests/screens_fixture.h"

namespace hf4 {
namespace {

namespace fs = std::filesystem;
using testing::Calls;
using testing::World;

// Runs movie clips through opening, painting, ticking, pausing and ending on a headless display,
// once per pixel format. The fixture writes short generated clips into a temporary installation,
// makes its program folder current and then starts settings, folders and movies, in that order.
// The tests drive playback by hand: a mode change or OpenMovie loads a clip, a paint or RunMovie
// starts it, and MovieTick carries it forward. Messages from failed openings land in `fatals_`, so
// a test can compare them or check that there were none.
constexpr int kClipWidth = 48, kClipHeight = 32, kClipFrames = 4;

class Movies : public testing::ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    // The config folder is redirected before OpenSettingsKey runs, so the settings used here come
    // from the temporary folder.
    plat::SetConfigFolderForTests(temp_ / "config");
    ASSERT_TRUE(demo::WriteHf4Installation(temp_ / "demo"));
    // Small clips under every name of the list, each showing its index.
    for (const demo::Hf4DemoMovie& m : demo::Hf4DemoMovies()) {
      plat::MovieClip clip;
      clip.width = kClipWidth, clip.height = kClipHeight, clip.rate = 10;
      for (int n = 0; n < kClipFrames; ++n) clip.frames.push_back(demo::Hf4MoviePicture(m.index, n, kClipWidth, kClipHeight));
      clip.soundRate = 11025;
      // The sound is as long as the pictures: 11025 * 4 / 10 = 4410 values, or 0.4 seconds at one
      // value per sample, against four frames at ten a second.
      clip.sound.assign(11025 * kClipFrames / 10, 0);
      const auto bytes = plat::WriteMovieClip(clip);
      ASSERT_TRUE(plat::WriteFileAtomic(temp_ / ("demo/Media/Data/Videos/" + m.file), bytes));
    }
    // Sealing comes after the loop because the clips have to be in the media folder first.
    ASSERT_TRUE(demo::SealHf4Media(temp_ / "demo"));
    // The current folder belongs to the whole process, so the old one is kept for TearDown to
    // restore.
    before_ = plat::CurrentFolder();
    ASSERT_TRUE(plat::SetCurrentFolder(temp_ / "demo/Program"));
    OpenSettingsKey();
    LoadSettings(false);
    InitFolderTable();
    ASSERT_EQ(SetUpDataFolders(), 0);
    InitMovies();
    SetMovieFailureForTest(plat::MovieOpenStep::None, false, [this](std::string_view t) { fatals_.emplace_back(t); });
  }
  void TearDown() override {
    ScreensTest::TearDown();
    // The recording callback captures this fixture, so it is replaced before the fixture is
    // destroyed.
    SetMovieFailureForTest(plat::MovieOpenStep::None);
    ForgetMoviesForTest();
    FreeFolders();
    CloseSettingsKey();
    plat::SetCurrentFolder(before_);
    plat::SetConfigFolderForTests("");
    // `temp_` is destroyed after TearDown, so write protection is lifted here while the folder
    // still exists.
    plat::SetReadOnly(temp_ / "demo/Media", false);
  }
  // Ticks until the movie is gone or `limit` ticks passed.
  int TickToEnd(int limit = 50) {
    // The limit keeps a clip that never ends from hanging the test. The loop watches for a loaded
    // movie, not a particular one, so it also keeps ticking when another clip takes over.
    int ticks = 0;
    while (IsMovieLoaded() && ticks < limit) {
      EXPECT_EQ(MovieTick(), 1);
      ++ticks;
    }
    return ticks;
  }
  plat::testing::TempFolder temp_;
  std::string before_;
  std::vector<std::string> fatals_;
};

TEST_P(Movies, ListModesAndEnds) {
  // Indexes 10 and 11, 15 and 16 play one file.
  for (auto [a, b] : {std::pair{10, 11}, std::pair{15, 16}}) {
    OpenMovie(a);
    const std::string first = LoadedMoviePath();
    CloseMovie();
    OpenMovie(b);
    EXPECT_EQ(LoadedMoviePath(), first);
    EXPECT_EQ(LoadedMovieIndex(), b);
    CloseMovie();
  }
  // A second open keeps the loaded movie.
  OpenMovie(4);
  OpenMovie(5);
  EXPECT_EQ(LoadedMovieIndex(), 4);
  CloseMovie();
  // The end in mode 19 releases the movie and stays.
  At(kModeNothing19);
  OpenMovie(6);
  RunMovie();
  // Four ticks show frames 0 to 3, and the fifth finds the end and releases the clip.
  EXPECT_EQ(TickToEnd(), kClipFrames + 1);
  EXPECT_EQ(GetCurrentMode(), kModeNothing19);
  EXPECT_FALSE(IsMovieLoaded());
  // The end in mode 1 goes on to the next intro mode.
  At(1);
  // Clip indexes do not follow mode numbers: mode 1 loads clip 2, and mode 2 loads clip 1.
  EXPECT_EQ(LoadedMovieIndex(), 2);
  RepaintScreen(false);
  EXPECT_TRUE(IsMovieRunning());
  // The clip of mode 2 is loaded afterwards, so this call runs to its limit of 50 ticks, and the
  // mode must still be 2 then.
  TickToEnd();
  EXPECT_EQ(GetCurrentMode(), 2);
  EXPECT_EQ(LoadedMovieIndex(), 1);
  EXPECT_TRUE(fatals_.empty());
}

TEST_P(Movies, APausedMovieKeepsItsFrameAndGoesOnAtTheNextPaint) {
  At(4);
  RepaintScreen(false);
  ASSERT_EQ(MovieTick(), 1);
  EXPECT_EQ(ShownMovieFrame(), 0);
  PauseMovie();
  EXPECT_FALSE(IsMovieRunning());
  // The clock moves on while the movie is paused. A tick still returns 1 but must neither change
  // the frame nor leave mode 4, and the next paint resumes at frame 1 without skipping any.
  plat::headless::Advance(5000);
  EXPECT_EQ(MovieTick(), 1);
  EXPECT_EQ(ShownMovieFrame(), 0);
  EXPECT_EQ(GetCurrentMode(), 4);
  RepaintScreen(false);
  EXPECT_TRUE(IsMovieRunning());
  ASSERT_EQ(MovieTick(), 1);
  EXPECT_EQ(ShownMovieFrame(), 1);
}

TEST_P(Movies, AFrameIsCentredAndTheRestKeepsTheClearedDisplay) {
  At(1);
  RepaintScreen(false);
  SurfaceWrapper& primary = *GetPrimarySurfaceWrapper();
  ASSERT_EQ(LockSurface(primary), 1);
  // The corner pixel lies outside the centred clip, so its value after the paint stands for the
  // cleared background in the comparison below.
  const uint16_t cleared = primary.pixels[0];
  ASSERT_EQ(UnlockSurface(primary), 1);
  ASSERT_EQ(MovieTick(), 1);
  ASSERT_EQ(MovieTick(), 1);  // frame 1
  const plat::Rect d = MovieDestination();
  // For the 48 by 32 clip this is left 376, top 284, right 424, bottom 316, with right and bottom
  // exclusive.
  EXPECT_EQ(d, (plat::Rect{(800 - kClipWidth) / 2, (600 - kClipHeight) / 2, (800 + kClipWidth) / 2,
                           (600 + kClipHeight) / 2}));
  const auto picture = demo::Hf4MoviePicture(2, 1, kClipWidth, kClipHeight);
  const bool is555 = GetParam();
  ASSERT_EQ(LockSurface(primary), 1);
  size_t wrong = 0;
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) {
      // The pitch counts bytes and the pixels are 16 bits wide, hence the division by two.
      const uint16_t got = primary.pixels[y * (primary.pitch / 2) + x];
      uint16_t want = cleared;
      if (x >= d.left && x < d.right && y >= d.top && y < d.bottom) {
        const uint8_t* p = &picture[(static_cast<size_t>(y - d.top) * kClipWidth + (x - d.left)) * 3];
        // The expected value drops the low bits of the 8-bit channels. For (200, 100, 50), 555
        // gives 25, 12, 6 and packs to 25990; 565 keeps six green bits, giving 25, 25, 6 and
        // 52006.
        want = is555 ? static_cast<uint16_t>(((p[0] >> 3) << 10) | ((p[1] >> 3) << 5) | (p[2] >> 3))
                     : static_cast<uint16_t>(((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[2] >> 3));
      }
      // Mismatches are counted so that a wrong picture gives one failure, not up to 480000.
      wrong += got != want;
    }
  ASSERT_EQ(UnlockSurface(primary), 1);
  EXPECT_EQ(wrong, 0u);
}

TEST_P(Movies, EachFailingOpeningStepShowsItsText) {
  const struct {
    plat::MovieOpenStep step;
    bool surface;
    int text;
  } cases[] = {
      {plat::MovieOpenStep::Player, false, 30249},        {plat::MovieOpenStep::SetUp, false, 30250},
      {plat::MovieOpenStep::PictureStream, false, 30251}, {plat::MovieOpenStep::SoundStream, false, 30252},
      {plat::MovieOpenStep::File, false, 30253},          {plat::MovieOpenStep::Decoder, false, 30254},
      {plat::MovieOpenStep::None, true, 30255},           {plat::MovieOpenStep::Converter, false, 30256},
  };
  for (const auto& c : cases) {
    // OpenMovie keeps a movie that is already loaded, so a leftover one would hide the failure
    // under test.
    CloseMovie();
    fatals_.clear();
    SetMovieFailureForTest(c.step, c.surface, [this](std::string_view t) { fatals_.emplace_back(t); });
    OpenMovie(7);
    EXPECT_FALSE(IsMovieLoaded());
    // Comparing the whole list also proves that a failed opening reports exactly one text.
    EXPECT_EQ(fatals_, (std::vector<std::string>{GetResString(c.text)})) << c.text;
  }
  // A missing clip, and one whose path is longer than the program builds.
  SetMovieFailureForTest(plat::MovieOpenStep::None, false, [this](std::string_view t) { fatals_.emplace_back(t); });
  fatals_.clear();
  CloseMovie();
  // The folder is made writable just long enough to delete the clip. No failure is injected now,
  // so text 30253 has to come from the file really being absent.
  plat::SetReadOnly(temp_ / "demo/Media", false);
  fs::remove(temp_ / "demo/Media/Data/Videos/night-turn.avi");
  plat::SetReadOnly(temp_ / "demo/Media", true);
  OpenMovie(8);
  EXPECT_FALSE(IsMovieLoaded());
  EXPECT_EQ(fatals_, (std::vector<std::string>{GetResString(30253)}));
}

// The parameter is true for 555 and false for 565, so the tests above run once with either.
INSTANTIATE_TEST_SUITE_P(Formats, Movies, ::testing::Bool(), testing::FormatName);

}  // namespace
}  // namespace hf4
