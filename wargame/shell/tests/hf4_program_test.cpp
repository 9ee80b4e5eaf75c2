// The whole program on the headless back end: built demo data, the HF4
// executable and its resource files in a fresh installation, a script of
// events and frame snapshots, the trace of the modes it went through.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/paths.h"
#include "platform/core/process.h"
#include "platform/core/tests/run_command.h"
#include "platform/core/tests/temp_folder.h"
#include "platform/video/png.h"
#include "platform/core/settings_store.h"
#include "tools/lib/demo_hf4.h"
#include "tools/lib/hf4_images.h"
#include "tools/lib/hf4_map_visibility.h"
#include "tools/lib/hf4_movies.h"
#include "tools/lib/hf4_palette.h"
#include "tools/lib/hf4_resources.h"
#include "wargame/Tools/resource_file.h"
#include "wargame/shell/settings.h"

namespace {

namespace fs = std::filesystem;

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Palette colour 255 (what the screens are cleared to) made a colour no
// undrawn surface shows.
constexpr uint8_t kRed = 0x28, kGreen = 0x90, kBlue = 0xC8;

bool Near(uint32_t pixel, uint8_t r, uint8_t g, uint8_t b) {
  auto near = [](uint32_t p, int shift, int want) { return std::abs(int(p >> shift & 0xFF) - want) < 8; };
  return near(pixel, 16, r) && near(pixel, 8, g) && near(pixel, 0, b);
}
bool IsCleared(uint32_t pixel) { return Near(pixel, kRed, kGreen, kBlue); }

class Hf4Program : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.path().empty());
    // The data set records where it was installed from in the settings.
    plat::SetConfigFolderForTests(root_ / "config");
    ASSERT_TRUE(demo::WriteHf4DataSet(root_ / "hf4"));
    home_ = root_ / "hf4/Program";
    const fs::path build = HFKS_BINARY_DIR;
    std::error_code ec;
    fs::copy_file(build / "wargame/HF4", home_ / "HF4", ec);
    ASSERT_FALSE(ec) << ec.message();
    fs::copy_file(build / "wargame/resources/HFResourceDLL", home_ / "HFResourceDLL", ec);
    ASSERT_FALSE(ec) << ec.message();
    palette_ = demo::Hf4Palette();
    ASSERT_EQ(palette_.size(), 768u);
    palette_[255 * 3] = kRed;
    palette_[255 * 3 + 1] = kGreen;
    palette_[255 * 3 + 2] = kBlue;
    demo::ResourceWriter resources = demo::ProgramResources();
    resources.Add(hf4::kResPalette, 1000, palette_);
    ASSERT_TRUE(plat::WriteFileAtomic((home_ / "HF4.rsrc").string(), resources.Bytes()));
  }

  void TearDown() override { plat::SetConfigFolderForTests(""); }

  void SetVideos(bool on) {
    plat::SettingsStore store(hf4::kSettingsApp, hf4::kSettingsKeyPath);
    ASSERT_TRUE(store.Open());
    ASSERT_TRUE(store.SetBinary("PlayVideos", std::vector<uint8_t>{on ? uint8_t{1} : uint8_t{0}, 0, 0, 0}));
  }

  // Runs HF4 with the script; its exit code. The trace lands in trace_.
  int Run(const std::string& script) {
    std::ofstream(root_ / "script.txt") << script;
    const std::string trace = root_ / "trace.txt";
    ScopedEnv config("HFKS_CONFIG_DIR", root_ / "config");
    ScopedEnv backend("HFKS_BACKEND", "headless");
    ScopedEnv scriptEnv("HFKS_SCRIPT", root_ / "script.txt");
    ScopedEnv traceEnv("HF4_TRACE", trace);
    ScopedEnv runtimeEnv("HFKS_RUNTIME_DIR", root_.path());
    // The program's home folder is the folder it starts in.
    const fs::path before = fs::current_path();
    fs::current_path(home_);
    plat::ChildProcess child;
    const bool started = child.Start((home_ / "HF4").string(), {});
    fs::current_path(before);
    EXPECT_TRUE(started) << child.errorText();
    const int code = child.Wait().value_or(-1);
    trace_ = ReadAll(trace);
    return code;
  }

  // The modes the trace shows, in order.
  std::vector<int> Modes() const {
    std::vector<int> modes;
    std::istringstream lines(trace_);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("mode ", 0) == 0) modes.push_back(std::stoi(line.substr(5)));
    return modes;
  }

  std::optional<plat::PngImage> Frame(const std::string& name) {
    std::string error;
    auto png = plat::LoadPng(root_ / name, &error);
    EXPECT_TRUE(png) << name << ": " << error;
    if (png) {
      EXPECT_EQ(png->width, 800);
      EXPECT_EQ(png->height, 600);
    }
    return png;
  }
  size_t CountNotCleared(const plat::PngImage& png) const {
    size_t other = 0;
    for (uint32_t p : png.pixels) other += !IsCleared(p);
    return other;
  }

  plat::testing::TempFolder root_;
  fs::path home_;
  std::vector<uint8_t> palette_;
  std::string trace_;
};

TEST_F(Hf4Program, WithoutVideosTheWaitTextThenTheTitleForThreeSecondsThenTheMainMenu) {
  SetVideos(false);
  // Inactive from the start to 1000 ms: start-up stands in the wait mode.
  const std::string script = "0 deactivate\n1000 activate\n"
                             "500 frame " + (root_ / "wait.png") + "\n"
                             "2500 frame " + (root_ / "title.png") + "\n"
                             "3900 frame " + (root_ / "still.png") + "\n"
                             "4500 frame " + (root_ / "menu.png") + "\n"
                             "5000 close\n";
  EXPECT_EQ(Run(script), 0);
  EXPECT_EQ(Modes(), (std::vector<int>{9, 3, 5})) << trace_;
  EXPECT_NE(trace_.find("close confirmed"), std::string::npos) << trace_;

  // The wait text: the status bar (its inside filled with one colour)
  // centred, the rest cleared.
  auto wait = Frame("wait.png");
  ASSERT_TRUE(wait);
  auto at = [](const plat::PngImage& png, int x, int y) { return png.pixels[static_cast<size_t>(y * png.width + x)]; };
  EXPECT_FALSE(IsCleared(at(*wait, 205, 290)));
  EXPECT_EQ(at(*wait, 205, 290), at(*wait, 594, 310));
  EXPECT_TRUE(IsCleared(at(*wait, 195, 300)));
  EXPECT_TRUE(IsCleared(at(*wait, 400, 280)));
  EXPECT_GT(CountNotCleared(*wait), 10000u);
  EXPECT_LE(CountNotCleared(*wait), 400u * 30u);

  // Picture 11 centred, still there just before three seconds have passed.
  const auto pictures = demo::Hf4DemoPictures();
  ASSERT_GT(pictures.size(), 11u);
  const demo::Hf4Picture& title = pictures[11];
  ASSERT_EQ(title.width, 640u);
  ASSERT_EQ(title.height, 480u);
  for (const char* name : {"title.png", "still.png"}) {
    SCOPED_TRACE(name);
    auto shown = Frame(name);
    ASSERT_TRUE(shown);
    size_t wrong = 0;
    for (int y = 0; y < 480; y += 7)
      for (int x = 0; x < 640; x += 5) {
        const uint16_t p = title.pixels[static_cast<size_t>(y * 640 + x)];
        const auto c = [](int five) { return static_cast<uint8_t>(five * 255 / 31); };
        wrong += !Near(at(*shown, 80 + x, 60 + y), c(p >> 10 & 31), c(p >> 5 & 31), c(p & 31));
      }
    EXPECT_EQ(wrong, 0u);
    size_t outside = 0;  // drawn pixels outside the picture's place
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 800; ++x)
        outside += (x < 80 || x >= 720 || y < 60 || y >= 540) && !IsCleared(at(*shown, x, y));
    EXPECT_EQ(outside, 0u);
  }

  // Mode 5's placeholder: a cleared screen.
  auto menu = Frame("menu.png");
  ASSERT_TRUE(menu);
  // Picture 10 covers the whole screen.
  EXPECT_EQ(CountNotCleared(*menu), 800u * 600u);
}

// When the trace says the movie of list index `index` started running and
// ended (-1 when it did not).
std::pair<int, int> MovieTimes(const std::string& trace, int index) {
  auto at = [&](const std::string& what) {
    const std::string key = "movie " + std::to_string(index) + " " + what + " at ";
    const size_t p = trace.find(key);
    return p == std::string::npos ? -1 : std::atoi(trace.c_str() + p + key.size());
  };
  return {at("runs"), at("ends")};
}

// The best peak signal-to-noise ratio of the centred part of a snapshot
// against the clip's pictures, and the frame it belongs to; and how many
// pixels outside that part are not cleared.
struct ClipMatch {
  int frame = -1;
  double psnr = 0;
  size_t outside = 0;
};
ClipMatch MatchClip(const plat::PngImage& png, const demo::Hf4DemoMovie& movie) {
  const int w = movie.clip.width, h = movie.clip.height;
  const int left = (800 - w) / 2, top = (600 - h) / 2;
  ClipMatch best;
  for (size_t n = 0; n < movie.clip.frames.size(); ++n) {
    const auto& rgb = movie.clip.frames[n];
    double sum = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t p = png.pixels[static_cast<size_t>((top + y) * png.width + left + x)];
        const uint8_t* want = &rgb[(static_cast<size_t>(y) * w + x) * 3];
        for (int c = 0; c < 3; ++c) {
          const double d = static_cast<double>(p >> (16 - 8 * c) & 0xFF) - want[c];
          sum += d * d;
        }
      }
    const double mse = sum / (static_cast<double>(w) * h * 3);
    const double psnr = mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
    if (psnr > best.psnr) best = {static_cast<int>(n), psnr, 0};
  }
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x)
      if (x < left || x >= left + w || y < top || y >= top + h)
        best.outside += !IsCleared(png.pixels[static_cast<size_t>(y * png.width + x)]);
  return best;
}

const demo::Hf4DemoMovie& DemoMovie(int index) {
  static const std::vector<demo::Hf4DemoMovie> movies = demo::Hf4DemoMovies();
  for (const auto& m : movies)
    if (m.index == index) return m;
  return movies.front();
}

TEST_F(Hf4Program, WithVideosTheIntroRunsThroughItsFourModesEachMovieAsLongAsItsClip) {
  SetVideos(true);
  // Start-up ends within the first tenth of a second; mode 1 shows movie 2
  // (two seconds), mode 2 movie 1 (two seconds), the title three seconds,
  // mode 4 the intro (three seconds).
  const std::string script = "1000 frame " + (root_ / "logo.png") + "\n"
                             "8800 frame " + (root_ / "intro.png") + "\n"
                             "12000 close\n";
  EXPECT_EQ(Run(script), 0);
  EXPECT_EQ(Modes(), (std::vector<int>{9, 1, 2, 3, 4, 5})) << trace_;
  for (auto [index, ms] : {std::pair{2, 2000}, std::pair{1, 2000}, std::pair{3, 3000}}) {
    const auto [runs, ends] = MovieTimes(trace_, index);
    EXPECT_GE(runs, 0) << index;
    EXPECT_EQ(ends - runs, ms) << index << "\n" << trace_;
  }
  const int logoStart = MovieTimes(trace_, 2).first;
  const int introStart = MovieTimes(trace_, 3).first;
  ASSERT_LT(logoStart, 1000);
  ASSERT_LT(introStart, 8800);
  ASSERT_GT(introStart + 3000, 8800);
  const struct {
    const char* file;
    int index, frame;
  } shots[] = {{"logo.png", 2, (1000 - logoStart) / 100}, {"intro.png", 3, (8800 - introStart) * 15 / 1000}};
  for (const auto& shot : shots) {
    SCOPED_TRACE(shot.file);
    auto png = Frame(shot.file);
    ASSERT_TRUE(png);
    const ClipMatch match = MatchClip(*png, DemoMovie(shot.index));
    EXPECT_GE(match.psnr, 30.0);
    EXPECT_NEAR(match.frame, shot.frame, 1);
    EXPECT_EQ(match.outside, 0u);
  }
}

TEST_F(Hf4Program, SpaceDuringTheFirstLogoMovieGoesToTheSecond) {
  SetVideos(true);
  EXPECT_EQ(Run("1000 char 32\n2000 close\n"), 0);
  EXPECT_EQ(Modes(), (std::vector<int>{9, 1, 2})) << trace_;
  EXPECT_EQ(MovieTimes(trace_, 2).second, -1) << trace_;
}

TEST_F(Hf4Program, ADeactivationPausesTheMovieAndItGoesOnWhenActiveAgain) {
  SetVideos(true);
  EXPECT_EQ(Run("1000 deactivate\n2500 activate\n2500 paint\n5000 close\n"), 0);
  EXPECT_EQ(Modes(), (std::vector<int>{9, 1, 2})) << trace_;
  // Two seconds of the clip and the second and a half it was paused.
  const auto [runs, ends] = MovieTimes(trace_, 2);
  EXPECT_NEAR(ends - runs, 3500, 100) << trace_;
  // It ran again: the paint after the activation.
  EXPECT_NE(trace_.find("movie 2 runs at", trace_.find("movie 2 runs at") + 1), std::string::npos) << trace_;
}

TEST_F(Hf4Program, AMissingMovieEndsTheProgramWithItsText) {
  SetVideos(true);
  const std::string media = root_ / "hf4/Media";
  ASSERT_TRUE(plat::SetReadOnly(media, false));
  fs::remove(root_ / "hf4/Media/Data/Videos/Larkmoor_Logo_320b.avi");
  ASSERT_TRUE(plat::SetReadOnly(media, true));
  EXPECT_EQ(Run("3000 close\n"), 1);
  EXPECT_NE(trace_.find("A movie of Hedgefire is missing or cannot be read."), std::string::npos) << trace_;
}

TEST_F(Hf4Program, EscapeDuringTheFirstLogoMovieGoesToTheMainMenu) {
  SetVideos(true);
  // Escape every millisecond: those that come during start-up find the
  // wait mode, which takes no keys; the first one in mode 1 ends the intro.
  std::string script;
  for (int ms = 0; ms <= 200; ++ms) script += std::to_string(ms) + " char 27\n";
  script += "1000 close\n";
  EXPECT_EQ(Run(script), 0);
  EXPECT_EQ(Modes(), (std::vector<int>{9, 1, 5})) << trace_;
}

TEST_F(Hf4Program, SpaceDuringTheTitleWithoutVideosGoesToTheMainMenuAtOnce) {
  SetVideos(false);
  EXPECT_EQ(Run("1000 char 32\n1100 frame " + (root_ / "menu.png") + "\n1200 close\n"), 0);
  EXPECT_EQ(Modes(), (std::vector<int>{9, 3, 5})) << trace_;
  auto menu = Frame("menu.png");
  ASSERT_TRUE(menu);
  // Picture 10 covers the whole screen.
  EXPECT_EQ(CountNotCleared(*menu), 800u * 600u);
}

TEST_F(Hf4Program, ARightClickOnAHotSpotOfTheMainMenuShowsItsHelpBoxUntilTheNextClick) {
  SetVideos(false);
  // The game set-up button's hot spot; its help text is wrapped into
  // several lines.
  const std::string script = "1000 char 32\n"
                             "1200 mouse-down right 795 20\n1210 mouse-up right 795 20\n"
                             "1300 frame " + (root_ / "outside.png") + "\n"
                             "1400 mouse-down right 100 210\n1410 mouse-up right 100 210\n"
                             "1500 frame " + (root_ / "help.png") + "\n"
                             "1600 mouse-down left 795 20\n1610 mouse-up left 795 20\n"
                             "1700 frame " + (root_ / "closed.png") + "\n"
                             "1800 close\n";
  EXPECT_EQ(Run(script), 0);
  EXPECT_EQ(Modes(), (std::vector<int>{9, 3, 5})) << trace_;
  auto outside = Frame("outside.png");
  auto help = Frame("help.png");
  auto closed = Frame("closed.png");
  ASSERT_TRUE(outside && help && closed);
  EXPECT_EQ(outside->pixels, closed->pixels);
  // The box: framed and lettered, centred on the screen.
  auto at = [](const plat::PngImage& png, int x, int y) { return png.pixels[static_cast<size_t>(y * png.width + x)]; };
  int top = 600, bottom = 0, left = 800, right = 0;
  size_t changed = 0;
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x)
      if (at(*help, x, y) != at(*closed, x, y)) {
        ++changed;
        top = std::min(top, y), bottom = std::max(bottom, y);
        left = std::min(left, x), right = std::max(right, x);
      }
  EXPECT_GT(changed, 500u);
  EXPECT_NEAR((top + bottom) / 2, 300, 16);
  EXPECT_NEAR((left + right) / 2, 400, 16);
  EXPECT_GT(bottom - top, 60);  // several lines
}

TEST_F(Hf4Program, WithoutItsHelpFileTheMainMenuEndsTheProgramWithText7) {
  SetVideos(false);
  fs::remove(home_ / "Data/HELP/mainhlp.txt");
  EXPECT_EQ(Run("1000 char 32\n3000 close\n"), 1);
  EXPECT_NE(trace_.find("A picture or data file of the installation is missing or damaged."), std::string::npos)
      << trace_;
}

// ---------------------------------------------------------------- main menu and game set-up

// A left click at a point of the 800 x 600 screen.
std::string Click(int ms, int x, int y) {
  return std::to_string(ms) + " mouse-down left " + std::to_string(x) + " " + std::to_string(y) + "\n" +
         std::to_string(ms + 20) + " mouse-up left " + std::to_string(x) + " " + std::to_string(y) + "\n";
}

TEST_F(Hf4Program, TheMainMenuQuitAsksAndEndsOnlyWhenAccepted) {
  SetVideos(false);
  const std::string question = "box [Hedgefire] Do you want to quit Hedgefire?";
  // A later step keeps the back end from asking to close while the press is
  // followed; with the script used up it closes the window.
  const std::string kLater = "3000 mouse-move 795 20\n";
  struct Case {
    const char* what;
    std::string script;
    size_t questions;  // before the run's end
    bool closeAsked;   // the program ended through the window's close
    std::vector<int> modes = {9, 3, 5};
  };
  const Case cases[] = {
      {"accepted", "1000 char 32\n" + Click(1200, 650, 560) + kLater + "answer yes\n", 1, false},
      {"declined, then accepted", "1000 char 32\n" + Click(1200, 650, 560) + Click(1600, 650, 560) +
           kLater + "answer no\nanswer yes\n", 2, false},
      {"released outside the button",
       "1000 char 32\n1200 mouse-down left 650 560\n1210 mouse-move 400 100\n1300 mouse-up left 400 100\n" +
       kLater + "answer yes\n", 1, true},
      {"on a second visit, after game set-up and Back",
       "1000 char 32\n" + Click(1200, 60, 210) + Click(1600, 640, 560) + Click(2000, 650, 560) + kLater +
           "answer yes\n",
       1, false, {9, 3, 5, 8, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(root_ / "trace.txt");
    EXPECT_EQ(Run(c.script), 0);
    EXPECT_EQ(Modes(), c.modes) << trace_;
    size_t asked = 0;
    for (size_t at = trace_.find(question); at != std::string::npos; at = trace_.find(question, at + 1)) ++asked;
    EXPECT_EQ(asked, c.questions) << trace_;
    EXPECT_EQ(trace_.find("close confirmed") != std::string::npos, c.closeAsked) << trace_;
  }
}

TEST_F(Hf4Program, GameSetUpStartsTheSingleBattleOrTheOperation) {
  SetVideos(false);
  // Game set-up, then Start on the first single battle.
  EXPECT_EQ(Run("1000 char 32\n" + Click(1200, 60, 210) + "1600 frame " + (root_ / "setup.png") + "\n" +
                Click(1800, 740, 560) + "3000 close\nanswer yes\n"),
            0);
  EXPECT_EQ(Modes(), (std::vector<int>{9, 3, 5, 8, 18})) << trace_;
  auto setup = Frame("setup.png");
  ASSERT_TRUE(setup);
  EXPECT_GT(CountNotCleared(*setup), 470000u);

  // The operations, Start, and the save name as offered.
  fs::remove(root_ / "trace.txt");
  EXPECT_EQ(Run("1000 char 32\n" + Click(1200, 60, 210) + Click(1600, 230, 58) + Click(2000, 740, 560) +
                "2600 key-down 13\n2610 key-up 13\n4000 close\nanswer yes\n"),
            0);
  EXPECT_EQ(Modes(), (std::vector<int>{9, 3, 5, 8, 17})) << trace_;
  size_t saves = 0;
  for (const auto& entry : fs::directory_iterator(home_ / "Games/Save")) saves += entry.is_regular_file();
  EXPECT_GE(saves, 1u);
}

TEST_F(Hf4Program, TheBattleGroupScreenShowsTheMapAndFightLoadsTheBattle) {
  SetVideos(false);
  // Set-up, Start on the first single battle, Map, Back, Fight.
  EXPECT_EQ(Run("1000 char 32\n" + Click(1200, 60, 210) + Click(1800, 740, 560) + "2400 frame " +
                (root_ / "group.png") + "\n" + Click(2600, 430, 560) + "3200 frame " + (root_ / "map.png") + "\n" +
                Click(3400, 640, 560) + Click(4000, 740, 560) + "6000 close\nanswer yes\n"),
            0);
  const std::vector<int> modes = Modes();
  const std::vector<int> walk{9, 3, 5, 8, 18, 21, 18, 13};
  ASSERT_GE(modes.size(), walk.size()) << trace_;
  EXPECT_EQ(std::vector<int>(modes.begin(), modes.begin() + long(walk.size())), walk) << trace_;
  for (const char* name : {"group.png", "map.png"}) {
    auto frame = Frame(name);
    ASSERT_TRUE(frame);
    EXPECT_GT(CountNotCleared(*frame), 470000u) << name;
  }
}

TEST_F(Hf4Program, SetUpKnobsDraggedPastTheTrackEndsStoreTheEndStrengths) {
  SetVideos(false);
  // The left knob dragged far left, the right one far right.
  EXPECT_EQ(Run("1000 char 32\n" + Click(1200, 60, 210) +
                "1600 mouse-down left 560 270\n1610 mouse-move 300 270\n1650 mouse-move 100 270\n"
                "2000 mouse-up left 100 270\n"
                "2500 mouse-down left 712 270\n2510 mouse-move 799 270\n2900 mouse-up left 799 270\n"
                "3500 close\nanswer yes\n"),
            0);
  EXPECT_EQ(Modes(), (std::vector<int>{9, 3, 5, 8})) << trace_;
  plat::SettingsStore store(hf4::kSettingsApp, hf4::kSettingsKeyPath);
  ASSERT_TRUE(store.Open());
  EXPECT_EQ(store.GetBinary("StrengthO"), (std::vector<uint8_t>{4, 0, 0, 0}));
  EXPECT_EQ(store.GetBinary("StrengthP"), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST_F(Hf4Program, ABootCampLessonGoesIntoBattleLoadingAndTheLeaveButtonsBackToTheMainMenu) {
  SetVideos(false);
  // The lesson's battle starts at once: its map needs its visibility file.
  std::string why;
  ASSERT_TRUE(demo::WriteMapVisibility(root_ / "hf4/Program", "Hamlet", [](const char*) {}, why)) << why;
  // Boot camp, then the fourth lesson button (lesson 3).
  EXPECT_EQ(Run("1000 char 32\n" + Click(1200, 60, 250) + "1600 frame " + (root_ / "bootcamp.png") + "\n" +
                Click(1800, 130, 424) + "4000 close\nanswer yes\n"),
            0);
  const std::vector<int> modes = Modes();
  const std::vector<int> walk{9, 3, 5, 20, 13, 10};
  ASSERT_GE(modes.size(), walk.size()) << trace_;
  EXPECT_EQ(std::vector<int>(modes.begin(), modes.begin() + long(walk.size())), walk) << trace_;
  auto frame = Frame("bootcamp.png");
  ASSERT_TRUE(frame);
  EXPECT_GT(CountNotCleared(*frame), 470000u);
  // Either leave button goes back to the main menu.
  for (const int x : {740, 650}) {
    fs::remove(root_ / "trace.txt");
    EXPECT_EQ(Run("1000 char 32\n" + Click(1200, 60, 250) + Click(1600, x, 560) + "2400 close\nanswer yes\n"), 0);
    EXPECT_EQ(Modes(), (std::vector<int>{9, 3, 5, 20, 5})) << trace_;
  }
}

TEST_F(Hf4Program, AScenarioMadeInTheEditorIsSavedAmongTheUserBattles) {
  SetVideos(false);
  // The editor; an Axis group from the right palette and an Allied group
  // from the left one dragged onto the first map's symbol; Save with the
  // name and description offered; Exit, confirmed; game set-up.
  const std::string drags =
      "1600 mouse-down left 710 203\n1700 mouse-move 400 150\n1900 mouse-move 202 119\n2100 mouse-up left 202 119\n"
      "2400 mouse-down left 21 203\n2500 mouse-move 150 150\n2700 mouse-move 202 119\n2900 mouse-up left 202 119\n";
  EXPECT_EQ(Run("1000 char 32\n" + Click(1200, 60, 295) + drags + "3200 frame " + (root_ / "editor.png") + "\n" +
                Click(3400, 60, 560) + "3800 key-down 13\n3810 key-up 13\n" + Click(4400, 650, 560) +
                Click(5000, 60, 210) + "5600 close\nanswer ok\nanswer yes\n"),
            0);
  EXPECT_EQ(Modes(), (std::vector<int>{9, 3, 5, 7, 5, 8})) << trace_;
  auto frame = Frame("editor.png");
  ASSERT_TRUE(frame);
  EXPECT_GT(CountNotCleared(*frame), 470000u);
  const std::string saved = (home_ / "Games/Battles/Default").string();
  ASSERT_TRUE(fs::exists(saved)) << trace_;
  const auto dumped = plat::testing::RunCommand(std::string(HFKS_BINARY_DIR) + "/tools/hf4camp dump " + saved);
  ASSERT_TRUE(dumped);
  for (const char* line : {"kind = 1\n", "map[0].state = 1\n", "placement[0][0].definition = 21\n",
                           "placement[0][0].map = 0\n", "placement[1][0].definition = 0\n", "resupplyLevel[0] = 3\n"})
    EXPECT_NE(dumped->find(line), std::string::npos) << line << *dumped;
}

// The demo operation played with the mouse as a player would: Start, the
// first morning resolved and ended, the group on map 0 dragged onto map 1,
// then Resolve and Continue (one place) until the first battle reaches the
// battle-group screen, whose Fight (under the same place) loads it. The
// program's seed is its clock, so two runs of one script go alike.
TEST_F(Hf4Program, AnOperationIsOrderedWithDragsAndClicksUntilItsFirstBattle) {
  SetVideos(false);
  // The battle starts at once: its map needs its visibility file.
  std::string why;
  ASSERT_TRUE(demo::WriteMapVisibility(root_ / "hf4/Program", "Valley", [](const char*) {}, why)) << why;
  auto script = [this](const std::string& tag) {
    const std::string frame = root_ / tag;
    // Set-up, the operations, Start, the save name as offered.
    std::string s = "1000 char 32\n" + Click(1200, 60, 210) + Click(1600, 230, 58) + Click(2000, 740, 560) +
                    "2600 key-down 13\n2610 key-up 13\n";
    // Resolve and Continue: the first morning ends at once.
    s += Click(3200, 751, 560) + Click(3600, 751, 560) + "3900 frame " + frame + "-orders.png\n";
    // The group's icon (on map 0's anchor) held, moved and dropped on map 1.
    s += "4000 mouse-down left 123 117\n4100 mouse-move 200 100\n4300 mouse-move 314 47\n"
         "4600 frame " + frame + "-drag.png\n4700 mouse-up left 314 47\n4900 frame " + frame + "-order.png\n";
    for (int i = 0; i < 12; ++i) s += Click(5000 + 400 * i, 751, 560);
    return s + "10000 close\nanswer yes\n";
  };
  std::vector<std::string> boxes[2];
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    fs::remove(root_ / "trace.txt");
    EXPECT_EQ(Run(script("run" + std::to_string(run))), 0);
    // The strategic map, the battle-group screen, battle loading, the battle.
    EXPECT_EQ(Modes(), (std::vector<int>{9, 3, 5, 8, 17, 18, 13, 10})) << trace_;
    std::istringstream lines(trace_);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("box [", 0) == 0 && line.find("File Exists") == std::string::npos) boxes[run].push_back(line);
  }
  // Each phase that ended showed its date box, captioned with its weather.
  ASSERT_GE(boxes[0].size(), 2u);
  EXPECT_EQ(boxes[0][0], "box [Overcast] June 16th   4:00 pm");
  EXPECT_EQ(boxes[0], boxes[1]);
  for (const char* name : {"-orders.png", "-drag.png", "-order.png"}) {
    auto first = Frame(std::string("run0") + name), second = Frame(std::string("run1") + name);
    ASSERT_TRUE(first && second) << name;
    EXPECT_GT(CountNotCleared(*first), 470000u) << name;
    EXPECT_TRUE(first->pixels == second->pixels) << name;
  }
  // The drag image follows the pointer, and the order's arrow (border slot
  // 0, joining maps 0 and 1, at (142, 51) 173 x 49) shows once dropped.
  auto orders = Frame("run0-orders.png"), drag = Frame("run0-drag.png"), order = Frame("run0-order.png");
  ASSERT_TRUE(orders && drag && order);
  auto differ = [](const plat::PngImage& a, const plat::PngImage& b, int left, int top, int right, int bottom) {
    size_t n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) n += a.pixels[size_t(y * 800 + x)] != b.pixels[size_t(y * 800 + x)];
    return n;
  };
  EXPECT_GT(differ(*orders, *drag, 314 - 16, 47 - 14, 314 + 17, 47 + 15), 100u);
  EXPECT_GT(differ(*orders, *order, 142, 51, 142 + 173, 51 + 49), 100u);
}

}  // namespace
