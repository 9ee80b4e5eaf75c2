// Demo files: the next free name, the header and blocks as Python's struct
// reads them, playback of what was recorded, recording and playback at once
// beside a screenshot, and malformed files refused or skipped.
#include "shooter/render/demo.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "platform/core/tests/run_command.h"
#include "shooter/render/vscreen.h"
#include "shooter/system/sysmgr.h"
#include "shooter/system/tests/files_fixture.h"
#include "shooter/world/game.h"
#include "tools/lib/ksr_writer.h"

namespace ks2 {
namespace {

using plat::testing::RunCommand;

// Shared by the tests and the service lambdas in SetUp, which capture nothing and so can only
// reach variables of static storage. g_executed holds one text line for each block played, in
// order; the other two stand for the values a recording reads into its header and a playback sets.
std::vector<std::string> g_executed;
int32_t g_profile, g_gps;

class DemoTest : public testing::FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    g_executed.clear();
    g_profile = 7;
    g_gps = 2;
    // With these services in place a recording stores profile 7 and gps 2, and a header played
    // back shows up in g_profile and g_gps.
    DemoServices s{};
    s.profileValue = [] { return g_profile; };
    s.gpsIcon = [] { return g_gps; };
    s.setProfileValue = [](int32_t v) { g_profile = v; };
    s.setGpsIcon = [](int32_t v) { g_gps = v; };
    demo_Services = s;
    game_Setup = GameSetup{};
    std::snprintf(game_Setup.playerName, sizeof game_Setup.playerName, "%s", "Ghost");
    std::snprintf(game_Setup.missionFile, sizeof game_Setup.missionFile, "%s", "D01M01.BMS");
    game_Setup.appearance = 3;
    game_Setup.altModel = 1;
    for (int i = 0; i < 5; ++i) game_Setup.loadout[i] = 10 + i;
    // Starts at 0 because stopping a playback that did open sets it to 2; the tests tell the two
    // endings apart by it.
    game_MissionResult = 0;
    step_ = 0;
  }
  void TearDown() override {
    // Both streams are stopped while the test's services and folder still stand. The results are
    // cleared afterwards, since stopping an open playback writes game_MissionResult.
    demo_StopRecording();
    demo_StopPlayback();
    demo_Services = demo_DefaultServices();
    game_Setup = GameSetup{};
    game_MissionResult = 0;
    app_Switches.playDemo = 0;
    FilesTest::TearDown();
  }
  // The same wording as the reader script prints for a block, so one format serves for what was
  // played and for what lies in the file.
  static std::string Block(int32_t id, int32_t step, int32_t p1, int32_t p2, int32_t p3) {
    return "block " + std::to_string(id) + " " + std::to_string(step) + " " + std::to_string(p1) + " " +
           std::to_string(p2) + " " + std::to_string(p3);
  }
  // Python's reading of a demo file, one line each.
  static std::vector<std::string> PythonRead(const std::string& name) {
    const auto out = RunCommand("python3 '" HFKS_SOURCE_DIR "/tools/lib/tests/ksr_read.py' " + name);
    std::vector<std::string> lines;
    // A failed run comes back as a line of its own, so a comparison fails with a readable cause
    // instead of an empty list.
    if (!out) return {"python3 failed"};
    size_t at = 0;
    // Only text ended by a newline counts as a line; a remainder without one is dropped.
    for (size_t end; (end = out->find('\n', at)) != std::string::npos; at = end + 1)
      lines.push_back(out->substr(at, end - at));
    return lines;
  }
  // The command queue's step after its live commands: every due block is
  // recorded again when a recording runs, and carried out.
  static void PlayDue(int32_t step) {
    DemoBlock b;
    // Loops because several blocks can be due at one step; demo_TakeDue gives 0 once none is left
    // for it.
    while (demo_IsPlaying() && demo_TakeDue(step, &b)) {
      if (demo_IsRecording()) demo_WriteBlock(b);
      // Notes the step being run, not b.step, so that a block handed out late or early differs
      // from the expected text.
      g_executed.push_back(Block(b.command, step, b.p1, b.p2, b.p3));
    }
  }
  static void PlaySteps(int32_t last) {
    // Steps count from 1. step_ ends at last + 1.
    for (step_ = 1; step_ <= last; ++step_) PlayDue(step_);
  }
  static void WriteDemo(const char* name, const demo::KsrFile& file) {
    // A failed ASSERT here leaves only this helper; the calling test carries on.
    ASSERT_TRUE(plat::WriteFileAtomic(name, demo::BuildKsr(file)));
  }
  // Every value set here differs from what SetUp puts in place, so a test can tell a header that
  // was taken over from a set-up left alone. It has no blocks; tests add their own.
  static demo::KsrFile SoundFile() {
    demo::KsrFile f;
    f.handle = "Rook";
    f.appearance = 5;
    f.missionFile = "D01M02.BMS";
    f.loadout = {1, 2, 3, 4, 5};
    f.profileValue = 9;
    f.gpsIcon = 0;
    return f;
  }
  static inline int32_t step_ = 0;
};

TEST_F(DemoTest, RecordingTakesTheFirstFreeNumberAndNothingWhenAllAreThere) {
  // Numbers 0 to 4 are taken, which leaves 005 as the first free name.
  for (int i = 0; i < 5; ++i) WriteLoose("ksrec00" + std::to_string(i) + ".ksr", "x");
  demo_StartRecording();
  ASSERT_EQ(demo_IsRecording(), 1);
  EXPECT_STREQ(demo_RecordingName(), "ksrec005.ksr");
  demo_WriteBlock({143, 4, 0, 0, 0});
  // Negative parameters, down to the smallest 32-bit value, must come back with their sign.
  demo_WriteBlock({18, 9, 40, -1, INT_MIN});
  demo_StopRecording();
  EXPECT_EQ(demo_IsRecording(), 0);
  // A skip ends the test at this point, so without python3 the check of the full number range
  // below does not run either.
  if (!RunCommand("command -v python3 >/dev/null 2>&1")) GTEST_SKIP() << "python3 not installed";
  EXPECT_EQ(PythonRead("ksrec005.ksr"),
            (std::vector<std::string>{"handle Ghost appearance 3 alt 1 mission D01M01.BMS",
                                      "loadout 10 11 12 13 14 profile 7 gps 2", "block 143 4 0 0 0",
                                      "block 18 9 40 -1 -2147483648"}));
  char name[16];
  // Starts at 6 because the recording above already made 005. With every number taken, no file may
  // be opened, nor a four-digit name made up.
  for (int i = 6; i < kDemoFileNumbers; ++i) {
    std::snprintf(name, sizeof name, "ksrec%03d.ksr", i);
    WriteLoose(name, "x");
  }
  demo_StartRecording();
  EXPECT_EQ(demo_IsRecording(), 0);
  EXPECT_FALSE(plat::Exists("ksrec1000.ksr"));
}

TEST_F(DemoTest, AHeaderAndOneBlockPlayThatCommandAndStop) {
  demo::KsrFile f = SoundFile();
  f.blocks = {{191, 3, 7, 8, 9}};
  WriteDemo("one.ksr", f);
  // Both switches are raised so that stopping can be seen to clear them.
  game_Setup.demoPlayback = app_Switches.playDemo = 1;
  demo_OpenPlayback("one.ksr");
  ASSERT_EQ(demo_IsPlaying(), 1);
  // The header is the set-up now.
  EXPECT_STREQ(game_Setup.playerName, "Rook");
  EXPECT_STREQ(game_Setup.missionFile, "D01M02.BMS");
  EXPECT_EQ(game_Setup.appearance, 5);
  EXPECT_EQ(game_Setup.altModel, 0);
  EXPECT_EQ(game_Setup.loadout[4], 5);
  EXPECT_EQ(g_profile, 9);
  EXPECT_EQ(g_gps, 0);
  PlaySteps(10);
  // Played forward: a block carries no reverse bit. The playback stays open
  // with nothing more to hand out.
  EXPECT_EQ(g_executed, std::vector<std::string>{"block 191 3 7 8 9"});
  EXPECT_EQ(demo_IsPlaying(), 1);
  DemoBlock more;
  // Even a step far past the last block yields nothing once the blocks are used up.
  EXPECT_EQ(demo_TakeDue(1000, &more), 0);
  demo_StopPlayback();
  EXPECT_EQ(game_MissionResult, 2);
  EXPECT_EQ(game_Setup.demoPlayback, 0);
  EXPECT_EQ(app_Switches.playDemo, 0);
  // No file: no playback, and leaving does not end the program.
  game_MissionResult = 0;
  demo_OpenPlayback("none.ksr");
  EXPECT_EQ(demo_IsPlaying(), 0);
  demo_StopPlayback();
  EXPECT_EQ(game_MissionResult, 0);
}

TEST_F(DemoTest, ARecordedStreamPlaysBackTheSameCommandsAtTheirSteps) {
  // The commands a scripted mission carries out, with the steps they ran at.
  const std::vector<DemoBlock> stream = {{143, 1, 0, 0, 0},    {143, 2, 0, 0, 0}, {158, 2, 1500, 0, 0},
                                         {18, 5, 40, 0, 0},    {53, 6, 9, 0, 0},  {56, 6, 3, 0, 0},
                                         {50, 9, 1, 2, 3},     {21, 12, 0, 0, 0}, {3, 12, 0, 0, 0}};
  demo_StartRecording();
  ASSERT_EQ(demo_IsRecording(), 1);
  for (const DemoBlock& b : stream) demo_WriteBlock(b);
  demo_StopRecording();
  demo_OpenPlayback("ksrec000.ksr");
  ASSERT_EQ(demo_IsPlaying(), 1);
  EXPECT_STREQ(game_Setup.playerName, "Ghost");
  PlaySteps(20);
  std::vector<std::string> expected;
  for (const DemoBlock& b : stream) expected.push_back(Block(b.command, b.step, b.p1, b.p2, b.p3));
  EXPECT_EQ(g_executed, expected);
}

TEST_F(DemoTest, RecordingAndPlaybackAtOnceBesideAScreenshotKeepBothFilesWhole) {
  demo::KsrFile f = SoundFile();
  // One block a step for steps 1 to 40; the first is id 141 with parameters 1, -1 and 1000.
  for (int i = 1; i <= 40; ++i) f.blocks.push_back({140 + i % 20, i, i, -i, i * 1000});
  WriteDemo("play.ksr", f);
  demo_OpenPlayback("play.ksr");
  demo_StartRecording();
  ASSERT_EQ(demo_IsPlaying(), 1);
  ASSERT_EQ(demo_IsRecording(), 1);
  std::vector<uint32_t> pixels(32 * 24, 0x00336699);
  VirtualScreen screen{};
  VScreenFrame frame{32, 24, 0, pixels.data(), nullptr};
  vscreen_Attach(&screen, &frame);
  // Runs five steps past the last played block, so the recording ends on live commands alone: 45
  // live and 40 played make 85 blocks.
  for (step_ = 1; step_ <= 45; ++step_) {
    // Written before PlayDue, so in the recording each step's live block comes ahead of the played
    // one.
    demo_WriteBlock({143, step_, 0, 0, 0});  // a live command of the step
    PlayDue(step_);
    // Taken midway, while both demo files are open and have blocks still to come.
    if (step_ == 20) vscreen_WriteScreenshot(&screen);
  }
  demo_StopRecording();
  demo_StopPlayback();
  EXPECT_EQ(g_executed.size(), 40u);
  const auto recorded = plat::ReadWholeFile("ksrec000.ksr");
  ASSERT_TRUE(recorded);
  EXPECT_EQ(recorded->size(), kDemoHeaderSize + (45 + 40) * kDemoBlockSize);
  // The screenshot is whole: 128-byte header, then its coded lines.
  const auto shot = plat::ReadWholeFile("SS0000.pcx");
  ASSERT_TRUE(shot);
  EXPECT_GT(shot->size(), 128u);
  if (!RunCommand("command -v python3 >/dev/null 2>&1")) GTEST_SKIP() << "python3 not installed";
  const std::vector<std::string> lines = PythonRead("ksrec000.ksr");
  ASSERT_EQ(lines.size(), 2u + 85u);
  // The played blocks are recorded again at the step they ran.
  EXPECT_EQ(lines[2], "block 143 1 0 0 0");
  EXPECT_EQ(lines[3], "block 141 1 1 -1 1000");
  EXPECT_EQ(lines.back(), "block 143 45 0 0 0");
  EXPECT_EQ(PythonRead("play.ksr")[0], "handle Rook appearance 5 alt 0 mission D01M02.BMS");
}

TEST_F(DemoTest, MalformedFilesAreRefusedOrTheirBadBlocksSkipped) {
  // Headers that are refused: nothing plays and the set-up stays.
  struct Bad {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Bad> bad;
  const std::vector<uint8_t> good = demo::BuildKsr(SoundFile());
  for (size_t n : {size_t{0}, size_t{1}, size_t{60}, kDemoHeaderSize - 1})
    bad.push_back({"short header", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n))});
  // Builds a file that is sound but for the one change, with a block at step 1 that would land in
  // g_executed if the header were accepted.
  auto with = [&](auto change) {
    demo::KsrFile f = SoundFile();
    f.blocks = {{3, 1, 0, 0, 0}};
    change(f);
    return demo::BuildKsr(f);
  };
  bad.push_back({"16-byte handle", with([](demo::KsrFile& f) { f.handle = std::string(16, 'h'); })});
  // 28 characters and the ending make 32, one more than the longest name that plays, tried below.
  bad.push_back({"32-character mission", with([](demo::KsrFile& f) { f.missionFile = std::string(28, 'm') + ".BMS"; })});
  bad.push_back({"36-byte mission", with([](demo::KsrFile& f) { f.missionFile = std::string(36, 'm'); })});
  bad.push_back({"mission up a folder", with([](demo::KsrFile& f) { f.missionFile = "../D01M01.BMS"; })});
  bad.push_back({"mission in a folder", with([](demo::KsrFile& f) { f.missionFile = "x/D01M01.BMS"; })});
  bad.push_back({"mission with a drive", with([](demo::KsrFile& f) { f.missionFile = "C:D01M01.BMS"; })});
  bad.push_back({"no mission", with([](demo::KsrFile& f) { f.missionFile = ""; })});
  for (const Bad& b : bad) {
    ASSERT_TRUE(plat::WriteFileAtomic("bad.ksr", b.bytes));
    demo_OpenPlayback("bad.ksr");
    EXPECT_EQ(demo_IsPlaying(), 0) << b.what;
    EXPECT_STREQ(game_Setup.playerName, "Ghost") << b.what;
    EXPECT_STREQ(game_Setup.missionFile, "D01M01.BMS") << b.what;
    PlaySteps(3);
    demo_StopPlayback();
    // Stopping after a refused file must not end the mission, as it does after a playback that
    // opened.
    EXPECT_EQ(game_MissionResult, 0) << b.what;
  }
  EXPECT_TRUE(g_executed.empty());
  // The longest names that fit play.
  demo::KsrFile f = SoundFile();
  f.handle = std::string(15, 'h');
  f.missionFile = std::string(27, 'm') + ".BMS";
  // Ids outside the table are skipped; a cut last block ends the file.
  f.blocks = {{-1, 1, 0, 0, 0}, {512, 1, 0, 0, 0}, {INT_MIN, 1, 0, 0, 0}, {511, 2, 1, 0, 0}, {0, 2, 2, 0, 0}};
  std::vector<uint8_t> bytes = demo::BuildKsr(f);
  // Takes one byte off the last block, the one with id 0. Its id is valid, so only the cut keeps
  // it from playing.
  bytes.resize(bytes.size() - 1);
  ASSERT_TRUE(plat::WriteFileAtomic("edge.ksr", bytes));
  demo_OpenPlayback("edge.ksr");
  ASSERT_EQ(demo_IsPlaying(), 1);
  EXPECT_EQ(std::string(game_Setup.missionFile), std::string(27, 'm') + ".BMS");
  PlaySteps(5);
  EXPECT_EQ(g_executed, std::vector<std::string>{"block 511 2 1 0 0"});
}

}  // namespace
}  // namespace ks2
