// The KS2 executable itself, started in a fresh demo installation on the
// headless back end with a script in the environment.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/process.h"
#include "platform/core/tests/real_window.h"
#include "platform/core/tests/run_command.h"
#include "platform/core/tests/temp_folder.h"
#include "platform/video/png.h"
#include "tools/lib/demo_ks2.h"
#include "tools/lib/demo_ks2_missions.h"

namespace {

namespace fs = std::filesystem;

struct Ks2Run {
  std::optional<int> exitCode;
  std::string frame;   // where the last frame was written
  std::string output;  // what it wrote to standard output and error
  std::string sound;   // what the sound device played
};

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Runs KS2 in root/Program with a script; `prepare` may change the
// installation first. `environment` holds env's arguments that choose the
// back end.
Ks2Run RunKs2(const plat::testing::TempFolder& root, const std::string& scriptSteps,
              const std::function<void(const fs::path& home)>& prepare = {},
              const std::vector<std::string>& environment = {"HFKS_BACKEND=headless"}) {
  Ks2Run run;
  EXPECT_TRUE(demo::CopyKs2DataSet(root.path()));
  const fs::path home = root / "Program";
  if (prepare) prepare(home);
  std::error_code ec;
  fs::copy_file(fs::path(HFKS_BINARY_DIR) / "shooter/KS2", home / "KS2", fs::copy_options::overwrite_existing,
                ec);
  EXPECT_FALSE(ec) << ec.message();
  run.frame = root / "frame.png";
  run.sound = root / "sound.raw";
  std::ofstream(root / "script.txt") << "frames " << run.frame << "\naudio " << run.sound << "\n"
                                     << scriptSteps;
  std::vector<std::string> args = {"-c", "exec env \"$@\" 2>&1", "sh"};
  args.insert(args.end(), environment.begin(), environment.end());
  args.insert(args.end(), {"HFKS_SCRIPT=" + (root / "script.txt"), (home / "KS2").string()});
  const fs::path before = fs::current_path();
  fs::current_path(home);
  plat::ChildProcess child;
  const bool started = child.Start("sh", args, root / "output.txt");
  fs::current_path(before);
  EXPECT_TRUE(started) << child.errorText();
  if (started) run.exitCode = child.Wait();
  run.output = ReadText(root / "output.txt");
  return run;
}

TEST(Ks2Executable, RunsTheMainMenuAndEndsWithExitCode0WhenClosed) {
  plat::testing::TempFolder root;
  const Ks2Run run = RunKs2(root, "300 key-down 27\n310 key-up 27\n600 close\n");
  EXPECT_EQ(run.exitCode, 0);
  std::string error;
  const auto png = plat::LoadPng(run.frame, &error);
  ASSERT_TRUE(png) << error;
  EXPECT_EQ(png->width, 640);
  EXPECT_EQ(png->height, 480);
  // The output opened at start-up and the device played with the clock:
  // the main screen's score after the first passes, so not only silence.
  std::error_code ec;
  const auto bytes = fs::file_size(run.sound, ec);
  ASSERT_FALSE(ec) << ec.message();
  EXPECT_GE(bytes, 600u * 22050 * 4 / 1000);
  EXPECT_EQ(bytes % 4, 0u);
  std::ifstream in(run.sound, std::ios::binary);
  EXPECT_LT(std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\0'),
            static_cast<std::ptrdiff_t>(bytes));
}

TEST(Ks2Executable, MissingArchiveEndsWithExitCodeMinus1) {
  plat::testing::TempFolder root;
  const Ks2Run run = RunKs2(root, "600 close\n", [](const fs::path& home) {
    // Neither beside the program nor on the medium.
    std::ofstream(home / "ks2.cd") << "/nonexistent-medium\n";
    ASSERT_TRUE(fs::remove(home / "terrains.pff"));
  });
  EXPECT_EQ(run.exitCode, 255);
  // The box's caption and text reach the terminal too.
  EXPECT_NE(run.output.find("Kestrane 2: A data archive of Kestrane 2"), std::string::npos) << run.output;
}

TEST(Ks2Executable, WithoutADisplayItEndsAtOnceAndSaysWhatToDo) {
  if (fs::exists("/dev/dri")) GTEST_SKIP() << "a console display may be there";
  plat::testing::TempFolder root;
  const Ks2Run run = RunKs2(root, "600 close\n", {},
                            {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER", "-u", "HFKS_BACKEND"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.output.find("KS2: no display could be opened"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("HFKS_BACKEND=headless"), std::string::npos) << run.output;
}

}  // namespace

namespace {

// The profile screen: a click on the first slot, a name typed, the main
// menu; then the window is closed through the window manager (KS2 asks no
// question).
constexpr const char* kSession = R"SH(# The real desktop back end, on the virtual display.
unset HFKS_BACKEND SDL_VIDEODRIVER
# The desktop's own libraries keep memory to the end: no leak report.
ASAN_OPTIONS=detect_leaks=0 SDL_AUDIODRIVER=dummy ./KS2 > ks2.out 2>&1 &
pid=$!
win=$(window "Kestrane 2")
until_drawn cs.png
sleep 1
shot cs.png
xdotool mousemove --window "$win" 160 116 click 1
sleep 0.5
press A
press d
press a
press Return
sleep 0.5
press Escape
sleep 2
shot mm.png
close_through_manager
wait_exit $pid exit.txt
)SH";

// Runs a session on the virtual desktop with KS2 in a fresh demo
// installation in root/Program; the session and the program end with 0.
// Without `windowed` the program takes the whole screen, as it does the
// first time it starts; `prepare` may change the installation first.
void RunOnDesktop(const plat::testing::TempFolder& root, const char* session, bool windowed = true,
                  const std::function<void(const fs::path& home)>& prepare = {}, int programExit = 0) {
  ASSERT_TRUE(demo::CopyKs2DataSet(root.path()));
  const fs::path home = root / "Program";
  if (prepare) prepare(home);
  std::error_code ec;
  fs::copy_file(fs::path(HFKS_BINARY_DIR) / "shooter/KS2", home / "KS2", fs::copy_options::overwrite_existing, ec);
  ASSERT_FALSE(ec) << ec.message();
  // A window of the program's size, not the whole screen.
  if (windowed) std::ofstream(home / "ks2.cfg") << "video_type = 0\r\n";
  const auto run = plat::testing::RunOnVirtualDesktop(home.string(), session, {});
  EXPECT_EQ(run.exitCode, 0) << run.log;
  EXPECT_EQ(ReadText(home / "exit.txt"), std::to_string(programExit) + "\n") << ReadText(home / "ks2.out");
}

}  // namespace

TEST(Ks2Executable, ARealWindowNamesAProfileAndEndsWithExitCode0WhenClosedThroughTheWindowManager) {
  HFKS_NEED_REAL_WINDOW_TOOLS();
  plat::testing::TempFolder root;
  const fs::path home = root / "Program";
  RunOnDesktop(root, kSession);
  // The profile screen, then the main menu.
  std::string error;
  const auto profiles = plat::LoadPng((home / "cs.png").string(), &error);
  ASSERT_TRUE(profiles) << error;
  const auto menu = plat::LoadPng((home / "mm.png").string(), &error);
  ASSERT_TRUE(menu) << error;
  EXPECT_EQ(profiles->width, 1024);
  EXPECT_NE(profiles->pixels, menu->pixels);
  // The first slot, named by a click and the typing.
  const std::string saved = ReadText(home / "ks2plyrs.sav");
  ASSERT_GE(saved.size(), 8u + 1768);
  EXPECT_EQ(std::string(saved.c_str() + 12), "Ada");
}

namespace {

// A profile named with the keys, Quick Mission and its first row chosen with
// clicks, the briefing with its map, then the mission started and the
// window closed.
// KS2 started on the desktop, a profile named "A" with the keys, then the
// main menu. A session may set SWITCHES for the program and the first
// slot's place on the screen (SLOT_X, SLOT_Y) before it.
constexpr const char* kToMainMenu = R"SH(unset HFKS_BACKEND SDL_VIDEODRIVER
ASAN_OPTIONS=detect_leaks=0 SDL_AUDIODRIVER=dummy ./KS2 $SWITCHES > ks2.out 2>&1 &
pid=$!
win=$(window "Kestrane 2")
until_drawn cs.png
sleep 1
xdotool mousemove --window "$win" ${SLOT_X:-160} ${SLOT_Y:-116} click 1
sleep 0.5
press A
press Return
sleep 0.5
press Escape
sleep 2
)SH";

// Each step waits for the screen to answer the last (a loaded machine may
// take seconds): the briefing for its map's many colours, the mission for
// a picture other than the briefing's.
const std::string kQuickMissionSession = std::string(kToMainMenu) + R"SH(shot menu.png
xdotool mousemove --window "$win" 290 100 click 1
until_changed menu.png list.png
sleep 2
xdotool mousemove --window "$win" 140 86 click 1
sleep 0.5
xdotool mousemove --window "$win" 570 452 click 1
until_drawn mb.png 500
sleep 2
shot mb.png
press Return
until_changed mb.png game.png
sleep 5
shot game.png
close_through_manager
wait_exit $pid exit.txt
)SH";

size_t DistinctColours(const std::vector<uint32_t>& pixels) {
  std::vector<uint32_t> sorted(pixels);
  std::sort(sorted.begin(), sorted.end());
  return static_cast<size_t>(std::unique(sorted.begin(), sorted.end()) - sorted.begin());
}

}  // namespace

TEST(Ks2Executable, ARealWindowChoosesAQuickMissionShowsItsBriefingMapAndStartsIt) {
  HFKS_NEED_REAL_WINDOW_TOOLS();
  plat::testing::TempFolder root;
  const fs::path home = root / "Program";
  RunOnDesktop(root, kQuickMissionSession.c_str());
  std::string error;
  const auto briefing = plat::LoadPng((home / "mb.png").string(), &error);
  ASSERT_TRUE(briefing) << error;
  const auto mission = plat::LoadPng((home / "game.png").string(), &error);
  ASSERT_TRUE(mission) << error;
  // The briefing's map is a photograph-like picture of hundreds of colours
  // among the menu's few; the mission replaced it.
  EXPECT_GT(DistinctColours(briefing->pixels), 500u);
  EXPECT_NE(briefing->pixels, mission->pixels);
}

namespace {

// A profile, then the campaign: the first region's map with its missions, the
// second mission chosen by a click, then on to its briefing.
const std::string kCampaignSession = std::string(kToMainMenu) + R"SH(xdotool mousemove --window "$win" 290 139 click 1
# The region map's ground colour shows once the screen is up.
tries=0
until shot ca1.png && convert ca1.png -format %c histogram:info:- | grep -q 5C6876; do
  tries=$((tries + 1)); [ $tries -gt 240 ] && break; sleep 0.5
done
sleep 1
shot ca1.png
xdotool mousemove --window "$win" 220 148 click 1
sleep 1
shot ca2.png
xdotool mousemove --window "$win" 570 452 click 1
sleep 3
shot mb.png
close_through_manager
wait_exit $pid exit.txt
)SH";

}  // namespace

TEST(Ks2Executable, ARealWindowChoosesACampaignMissionOnItsRegionMapAndGoesToItsBriefing) {
  HFKS_NEED_REAL_WINDOW_TOOLS();
  plat::testing::TempFolder root;
  const fs::path home = root / "Program";
  RunOnDesktop(root, kCampaignSession.c_str());
  std::string error;
  std::vector<std::vector<uint32_t>> shots;
  for (const char* name : {"ca1.png", "ca2.png", "mb.png"}) {
    const auto shot = plat::LoadPng((home / name).string(), &error);
    ASSERT_TRUE(shot) << name << ": " << error;
    shots.push_back(shot->pixels);
  }
  // The first region's map (its ground colour #5C6876): a good part of the screen.
  const auto ground = std::count_if(shots[0].begin(), shots[0].end(),
                                    [](uint32_t p) { return (p & 0xFFFFFF) == 0x5C6876; });
  EXPECT_GT(ground, 360 * 260 / 4);
  // The chosen mission changes the brief; the briefing replaces the map.
  EXPECT_NE(shots[0], shots[1]);
  EXPECT_NE(shots[1], shots[2]);
}

namespace {

// A profile, then the options: the pages switched with clicks, the first
// action's key bound by pressing K, Accept; then the window is closed.
// Each step waits for the screen to answer the last (a loaded machine may
// take seconds), then for it to settle.
const std::string kOptionsSession = std::string(kToMainMenu) + R"SH(shot menu.png
xdotool mousemove --window "$win" 290 295 click 1
until_changed menu.png opt1.png
sleep 2
shot opt1.png
xdotool mousemove --window "$win" 590 415 click 1
until_changed opt1.png opt2.png
sleep 2
shot opt2.png
xdotool mousemove --window "$win" 300 90 click 1
sleep 1
press k
until_changed opt2.png bound.png
sleep 2
shot bound.png
xdotool mousemove --window "$win" 590 452 click 1
sleep 2
close_through_manager
wait_exit $pid exit.txt
)SH";

}  // namespace

TEST(Ks2Executable, ARealWindowBindsAKeyOnTheOptionsPagesAndSavesIt) {
  HFKS_NEED_REAL_WINDOW_TOOLS();
  plat::testing::TempFolder root;
  const fs::path home = root / "Program";
  RunOnDesktop(root, kOptionsSession.c_str());
  std::string error;
  const auto page1 = plat::LoadPng((home / "opt1.png").string(), &error);
  ASSERT_TRUE(page1) << error;
  const auto page2 = plat::LoadPng((home / "opt2.png").string(), &error);
  ASSERT_TRUE(page2) << error;
  const auto bound = plat::LoadPng((home / "bound.png").string(), &error);
  ASSERT_TRUE(bound) << error;
  EXPECT_NE(page1->pixels, page2->pixels);
  EXPECT_NE(page2->pixels, bound->pixels);
  // The saved profiles, read by the tools' own reader: the first action
  // (strafe left) now has K.
  const auto dump = plat::testing::RunCommand("python3 '" HFKS_SOURCE_DIR "/tools/lib/tests/ks2profile.py' dump '" +
                                              (home / "ks2plyrs.sav").string() + "'");
  ASSERT_TRUE(dump);
  EXPECT_NE(dump->find("p0.bindings 75 0 0 39 0 0"), std::string::npos) << *dump;
}

namespace {

// A profile, then Multiplayer and Host: the game type buttons, the map
// list's arrows, Host Options and its three pages, each page's picture
// kept; then back to the map list and the window closed.
// The profile's steps wait longer than the other sessions' for a loaded
// machine.
const std::string kHostScreensSession = R"SH(unset HFKS_BACKEND SDL_VIDEODRIVER
ASAN_OPTIONS=detect_leaks=0 SDL_AUDIODRIVER=dummy ./KS2 > ks2.out 2>&1 &
pid=$!
win=$(window "Kestrane 2")
until_drawn cs.png
sleep 3
xdotool mousemove --window "$win" 160 116 click 1
sleep 1
press A
sleep 0.5
press Return
sleep 1
press Escape
sleep 3
xdotool mousemove --window "$win" 290 217 click 1
sleep 2
shot mp.png
xdotool mousemove --window "$win" 320 196 click 1
sleep 2
shot hm0.png
xdotool mousemove --window "$win" 120 116 click 1
sleep 1
xdotool mousemove --window "$win" 541 388 click 1
sleep 1
shot hm1.png
xdotool mousemove --window "$win" 120 152 click 1
sleep 1
xdotool mousemove --window "$win" 541 204 click 1
sleep 1
shot hm2.png
press Return
sleep 2
shot ho1.png
xdotool mousemove --window "$win" 590 415 click 1
sleep 2
shot ho2.png
xdotool mousemove --window "$win" 590 415 click 1
sleep 2
shot ho3.png
press Escape
sleep 2
shot back.png
close_through_manager
wait_exit $pid exit.txt
)SH";

}  // namespace

TEST(Ks2Executable, ARealWindowGoesThroughTheHostScreensAndTheirOptionPages) {
  HFKS_NEED_REAL_WINDOW_TOOLS();
  plat::testing::TempFolder root;
  const fs::path home = root / "Program";
  RunOnDesktop(root, kHostScreensSession.c_str());
  std::string error;
  std::vector<std::vector<uint32_t>> shots;
  for (const char* name : {"mp.png", "hm0.png", "hm1.png", "hm2.png", "ho1.png", "ho2.png", "ho3.png", "back.png"}) {
    const auto shot = plat::LoadPng((home / name).string(), &error);
    ASSERT_TRUE(shot) << name << ": " << error;
    shots.push_back(shot->pixels);
  }
  // Every step shows something new: the host screen, another game type
  // with its connector line and the map list's arrows, the three pages;
  // Escape goes back to the maps.
  for (size_t i = 1; i < shots.size(); ++i) EXPECT_NE(shots[i - 1], shots[i]) << "step " << i;
  EXPECT_NE(shots[4], shots[6]);
}

namespace {

// Full screen, as a first start is: a profile, Quick Mission's first row
// and its briefing, whose map is a loose picture the decoder reports as
// damaged (/D reads loose files before the archive's). The box is answered
// with Return; then the program's window state and the screen are kept and
// the window manager asks the focused window to close. The picture, and
// so every place clicked, is 1.6 times as large as in a window.
const std::string kToBriefingBoxSession = "SWITCHES=/D SLOT_X=256 SLOT_Y=186\n" + std::string(kToMainMenu) + R"SH(shot menu.png
xdotool mousemove --window "$win" 464 160 click 1
until_changed menu.png list.png
sleep 2
xdotool mousemove --window "$win" 224 138 click 1
sleep 0.5
xdotool mousemove --window "$win" 912 723 click 1
# The box takes the focus (the desktop finds it by no name).
tries=0
until active=$(xdotool getactivewindow 2>/dev/null) && [ -n "$active" ] && [ "$active" != "$win" ]; do
  tries=$((tries + 1)); [ $tries -gt 300 ] && break; sleep 0.2
done
sleep 1
)SH";

const std::string kBoxInFullScreenSession = kToBriefingBoxSession + R"SH(press Return
sleep 3
xprop -id "$win" WM_STATE > state.txt
shot after.png
close_through_manager
wait_exit $pid exit.txt
)SH";

// The program is killed while its box is up: the box's own process (the
// desktop's box runs in a child of the program) goes with it.
const std::string kKilledUnderItsBoxSession = kToBriefingBoxSession + R"SH(ps -o pid= --ppid $pid > children.txt
kill -9 $pid
wait_exit $pid exit.txt
sleep 2
for child in $(cat children.txt); do ps -o stat= -p $child || true; done > left.txt
)SH";

// The briefing map with a restart-interval segment one byte too long,
// loose in the program's folder.
void PutDamagedBriefingMap(const fs::path& home) {
  std::vector<uint8_t> map;
  for (const demo::PffFile& file : demo::Ks2BriefingPictures())
    if (file.name == "demo.JPG") map = file.data;
  ASSERT_GT(map.size(), 2u);
  const uint8_t badInterval[] = {0xFF, 0xDD, 0x00, 0x05, 0x00, 0x00, 0x00};
  map.insert(map.begin() + 2, std::begin(badInterval), std::end(badInterval));
  std::ofstream(home / "demo.JPG", std::ios::binary)
      .write(reinterpret_cast<const char*>(map.data()), static_cast<std::streamsize>(map.size()));
}

}  // namespace

TEST(Ks2Executable, AFullScreenProgramComesBackWhenItsOwnErrorBoxCloses) {
  HFKS_NEED_REAL_WINDOW_TOOLS();
  plat::testing::TempFolder root;
  const fs::path home = root / "Program";
  RunOnDesktop(root, kBoxInFullScreenSession.c_str(), false, PutDamagedBriefingMap);
  EXPECT_NE(ReadText(home / "ks2.out").find("Got bad M_DRI length"), std::string::npos) << ReadText(home / "ks2.out");
  // The box's focus was the program's own: the window was not minimised,
  // and the briefing with its map is on the screen.
  EXPECT_NE(ReadText(home / "state.txt").find("Normal"), std::string::npos) << ReadText(home / "state.txt");
  std::string error;
  const auto after = plat::LoadPng((home / "after.png").string(), &error);
  ASSERT_TRUE(after) << error;
  EXPECT_GT(DistinctColours(after->pixels), 500u);
}

TEST(Ks2Executable, AProgramKilledUnderItsErrorBoxTakesTheBoxWithIt) {
  HFKS_NEED_REAL_WINDOW_TOOLS();
  plat::testing::TempFolder root;
  const fs::path home = root / "Program";
  RunOnDesktop(root, kKilledUnderItsBoxSession.c_str(), false, PutDamagedBriefingMap, 137);
  EXPECT_NE(ReadText(home / "ks2.out").find("Got bad M_DRI length"), std::string::npos) << ReadText(home / "ks2.out");
  // The box had a process of its own, and none is left running (at most
  // ended and not yet collected).
  EXPECT_FALSE(ReadText(home / "children.txt").empty());
  const std::string left = ReadText(home / "left.txt");
  std::istringstream states(left);
  for (std::string state; states >> state;) EXPECT_EQ(state[0], 'Z') << left;
}
