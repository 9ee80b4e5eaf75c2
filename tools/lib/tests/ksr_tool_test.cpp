// The demo-file writer and the ksr tool: a written file as the tool prints
// it and as Python's struct module reads it, and damaged files.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "platform/core/tests/run_command.h"
#include "platform/core/tests/temp_folder.h"
#include "tools/lib/ksr_writer.h"

namespace {

using plat::testing::RunCommand;

// Writes demo files from one sample description and checks what the ksr tool prints for them, with
// a Python script as a second reader of the layout. The sample holds a block with an unknown id
// and one with extreme integers, so skipping and sign handling show in the output. A damaged copy
// of it must still be dumped with the reasons named, while a file shorter than its header is
// refused. Each test has its own temporary folder.
class KsrToolTest : public ::testing::Test {
 protected:
  static demo::KsrFile Sample() {
    demo::KsrFile f;
    f.handle = "Ghost";
    f.appearance = 3;
    f.altModel = 1;
    f.missionFile = "D01M01.BMS";
    f.loadout = {10, 11, 12, 13, -1};
    f.profileValue = 7;
    f.gpsIcon = 2;
    f.blocks = {{143, 1, 0, 0, 0}, {18, 5, 40, 0, 0}, {600, 6, 1, 2, 3}, {53, 7, INT_MIN, -1, INT_MAX}};
    return f;
  }
  std::string Tool() const { return std::string(HFKS_BINARY_DIR) + "/tools/ksr "; }
  plat::testing::TempFolder tmp_;
};

TEST_F(KsrToolTest, TheToolAndPythonReadTheWritersFileAlike) {
  ASSERT_TRUE(plat::WriteFileAtomic(tmp_ / "a.ksr", demo::BuildKsr(Sample())));
  // The header takes 88 bytes and each of the four blocks 20, so 168 in all.
  EXPECT_EQ(plat::FileSize(tmp_ / "a.ksr"), 88u + 4 * 20u);
  auto dump = RunCommand(Tool() + "dump " + (tmp_ / "a.ksr"));
  ASSERT_TRUE(dump);
  // The whole output is compared, so a changed word, order or extra line in the dump fails here.
  EXPECT_EQ(*dump,
            "handle \"Ghost\"\nappearance 3\naltModel 1\nmission \"D01M01.BMS\"\nloadout 10 11 12 13 -1\n"
            "profile 7\ngpsicon 2\nheader ok\n"
            "block 0 id 143 step 1 values 0 0 0\n"
            "block 1 id 18 step 5 values 40 0 0\n"
            "block 2 id 600 step 6 values 1 2 3 (skipped: no such command)\n"
            "block 3 id 53 step 7 values -2147483648 -1 2147483647\n"
            "blocks 4\n");
  if (!RunCommand("command -v python3 >/dev/null 2>&1")) GTEST_SKIP() << "python3 not installed";
  // The script prints in a format of its own, hence a second expected text instead of a comparison
  // with the dump.
  auto py = RunCommand("python3 '" HFKS_SOURCE_DIR "/tools/lib/tests/ksr_read.py' " + (tmp_ / "a.ksr"));
  ASSERT_TRUE(py);
  EXPECT_EQ(*py,
            "handle Ghost appearance 3 alt 1 mission D01M01.BMS\n"
            "loadout 10 11 12 13 -1 profile 7 gps 2\n"
            "block 143 1 0 0 0\nblock 18 5 40 0 0\nblock 600 6 1 2 3\nblock 53 7 -2147483648 -1 2147483647\n");
}

TEST_F(KsrToolTest, DamagedFilesAreNamedForWhatIsWrong) {
  demo::KsrFile f = Sample();
  // Sixteen letters are still printed whole, but the header check finds that they do not fit.
  f.handle = std::string(16, 'h');
  f.missionFile = "../x.BMS";
  std::vector<uint8_t> bytes = demo::BuildKsr(f);
  // 168 - 3 leaves 165 bytes; less the 88-byte header that is 77, or three whole blocks and 17
  // bytes over.
  bytes.resize(bytes.size() - 3);
  ASSERT_TRUE(plat::WriteFileAtomic(tmp_ / "b.ksr", bytes));
  auto dump = RunCommand(Tool() + "dump " + (tmp_ / "b.ksr"));
  // A refused header and a cut block are reported in the text; the command itself still succeeds.
  ASSERT_TRUE(dump);
  EXPECT_NE(dump->find("handle \"hhhhhhhhhhhhhhhh\"\n"), std::string::npos) << *dump;
  EXPECT_NE(dump->find("header refused: the player handle does not fit\n"), std::string::npos) << *dump;
  EXPECT_NE(dump->find("blocks 3\ntrailing 17 bytes (not a whole block)\n"), std::string::npos) << *dump;
  // One byte short of the header, where the dump fails instead of describing the damage.
  bytes.resize(87);
  ASSERT_TRUE(plat::WriteFileAtomic(tmp_ / "c.ksr", bytes));
  EXPECT_FALSE(RunCommand(Tool() + "dump " + (tmp_ / "c.ksr") + " 2>/dev/null"));
  EXPECT_FALSE(RunCommand(Tool() + "dump " + (tmp_ / "none.ksr") + " 2>/dev/null"));
  EXPECT_FALSE(RunCommand(Tool() + "list 2>/dev/null"));
}

}  // namespace
