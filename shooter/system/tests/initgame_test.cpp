// The start-up sequence: its failure paths and its choices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shooter/system/input.h"
#include "shooter/system/tests/shell_fixture.h"
#include "tools/lib/demo_ks2_files.h"
#include "tools/lib/demo_ks2_shell.h"

namespace ks2::testing {
namespace {

// Runs the start-up sequence on the headless platform with the heap replaced by one that records
// request sizes and can refuse a chosen one. The fixture does the pre-start step, installs the
// heap and box hooks, and leaves InitGame to the test. Fatal paths run in a child process and are
// matched by exit code and by the box text printed to its error stream; the others look at the
// state left behind. Shutdown, the shade ramps and the media root file are tested on the same
// fixture.
std::vector<size_t> g_requests;  // app_Malloc's requests (the pools ask for 64-byte alignment)
size_t g_refuse = 0;  // a request of exactly this many bytes fails

void* RecordingHeap(size_t bytes, size_t alignment) {
  if (alignment <= alignof(std::max_align_t)) g_requests.push_back(bytes);
  // Refusal applies to the pools' aligned requests too, although they are not recorded; the main
  // pool test relies on that.
  if (bytes == g_refuse) return nullptr;
  // aligned_alloc wants a size that is a multiple of the alignment, so it is rounded up: 100 bytes
  // at 64 become 128.
  const size_t a = std::max(alignment, sizeof(void*));
  return std::aligned_alloc(a, (bytes + a - 1) / a * a);
}

// What the child shows before it ends, for the parent to match.
void PrintBox(const char* caption, const char* text) { std::fprintf(stderr, "BOX[%s] %s\n", caption, text); }

class InitGameTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_EQ(app_PreInit("KS2.EXE"), 1);
    g_requests.clear();
    g_refuse = 0;
    sys_SetHeapAlloc(RecordingHeap);
    // Boxes recorded inside a death test's child are lost to the parent, so they are printed for
    // it to match.
    sys_SetBoxObserver(PrintBox);
  }
  static std::string Line(int n) { return demo::kKs2EarlyErrorLines[n]; }
};

using InitGameDeathTest = InitGameTest;

TEST_F(InitGameDeathTest, MainPoolThatCannotBeHadEndsWithEarlyError2) {
  // Has to equal the main pool's request exactly, 52 MB. If the pool's size changes, nothing is
  // refused and InitGame does not exit here.
  g_refuse = 0x3400000;
  EXPECT_EXIT(InitGame(), ::testing::ExitedWithCode(255), "BOX\\[Kestrane 2\\] There is not enough memory");
}

TEST_F(InitGameDeathTest, TerrainCachesThatCannotBeHadEndWithEarlyError2) {
  // Enough memory for the larger caches; with less than 90 MB the refused size would not be asked
  // for.
  app_PhysicalMemoryMB = 128;
  g_refuse = (size_t{1} << 18) * 8;  // one band cache block of order 9
  EXPECT_EXIT(InitGame(), ::testing::ExitedWithCode(255), "BOX\\[Kestrane 2\\] There is not enough memory");
}

TEST_F(InitGameDeathTest, MissingArchiveEndsWithEarlyError3) {
  ASSERT_EQ(std::remove("terrains.pff"), 0);
  EXPECT_EXIT(InitGame(), ::testing::ExitedWithCode(255), "BOX\\[Kestrane 2\\] A data archive of Kestrane 2");
}

TEST_F(InitGameTest, MissingErrorTableShowsEarlyError4AndStartUpGoesOn) {
  std::vector<demo::PffFile> tables = demo::Ks2StringTables();
  tables.erase(std::remove_if(tables.begin(), tables.end(),
                              [](const demo::PffFile& f) { return f.name == "ks2error.bin"; }),
               tables.end());
  ASSERT_TRUE(demo::WriteKs2Archives(".", tables, {}));
  InitGame();
  const auto boxes = plat::headless::Recorded().messageBoxes;
  ASSERT_FALSE(boxes.empty());
  // Looks for the box among all that were shown, so others beside it do not matter.
  EXPECT_TRUE(std::any_of(boxes.begin(), boxes.end(), [](const auto& b) {
    return b.caption == "Kestrane 2" && b.text == Line(4) + "\n";
  }));
  // Start-up went on to its end: the first display mode is in use.
  EXPECT_EQ(ModeTable.currentDriver, 0);
  EXPECT_EQ(ModeTable.currentSize, 4);
  EXPECT_NE(disp_GetFrameBuffer(), nullptr);
  EXPECT_EQ(SysMgr.blockScreenSaver, 1);
  EXPECT_EQ(SysMgr.shutdownHook, &app_Shutdown);
}

TEST_F(InitGameTest, TerrainCacheOrderFollowsPhysicalMemory) {
  struct Case {
    int memoryMB;
    // The limit lies between 89 and 90 MB: below it a block is 524288 bytes, from it on 2097152.
    size_t blockBytes;
  } cases[] = {{89, (size_t{1} << 16) * 8}, {90, (size_t{1} << 18) * 8}};
  for (const Case& c : cases) {
    // InitGame ran in the case before, so the shell is set up again, and the heap hook and the
    // empty list with it.
    ResetShell();
    ASSERT_EQ(app_PreInit("KS2.EXE"), 1);
    sys_SetHeapAlloc(RecordingHeap);
    g_requests.clear();
    app_PhysicalMemoryMB = c.memoryMB;
    InitGame();
    // Exactly six blocks of the expected size, so a cache built with the wrong order fails the
    // count.
    EXPECT_EQ(std::count(g_requests.begin(), g_requests.end(), c.blockBytes), 6) << c.memoryMB;
    EXPECT_TRUE(plat::headless::Recorded().messageBoxes.empty()) << c.memoryMB;
  }
}

TEST_F(InitGameTest, ShutdownRunsTwiceHarmlessly) {
  InitGame();
  app_Shutdown();
  EXPECT_EQ(app_ShutDownFlag, 1);
  EXPECT_EQ(disp_State.windowed, 1);
  app_Shutdown();
  EXPECT_EQ(app_ShutDownFlag, 1);
}

// Both ramps keep the ends 0 and 255 in place; between them the dark one lies below the input and
// the bright one above it, as 128 gives 108 and 147.
TEST_F(InitGameTest, ShadeRampsFollowTheirCurves) {
  app_InitColourCurves();
  const struct {
    int i;
    int dark, bright;
  } cases[] = {{0, 0, 0}, {1, 0, 3}, {128, 108, 147}, {255, 255, 255}};
  for (const auto& c : cases) {
    EXPECT_EQ(app_DarkRamp[c.i], c.dark) << c.i;
    EXPECT_EQ(app_BrightRamp[c.i], c.bright) << c.i;
  }
}

TEST_F(InitGameTest, MediaRootIsTheFirstLineOfTheMediaFile) {
  // The root ends at the line break, with the carriage return dropped, or at the end of the file.
  // 400 characters are cut to leave room for the terminator. The empty file comes after the long
  // one, so it also shows that the old root is cleared.
  struct Case {
    std::string content;
    std::string root;
  } cases[] = {
      {"/media/cdrom\r\nrest\n", "/media/cdrom"},
      {"D:", "D:"},
      {std::string(400, 'r'), std::string(kMediaRootSize - 1, 'r')},
      {"", ""},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(plat::WriteFileAtomic("ks2.cd", std::vector<uint8_t>(c.content.begin(), c.content.end())));
    app_ReadMediaRoot();
    EXPECT_EQ(std::string(app_MediaRoot), c.root) << c.content.substr(0, 20);
  }
  std::remove("ks2.cd");
  app_ReadMediaRoot();
  EXPECT_EQ(std::string(app_MediaRoot), "");
}

}  // namespace
}  // namespace ks2::testing
