// The ".ksa" writer and the ksa tool, read back by the file's own layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "platform/core/tests/run_command.h"
#include "platform/core/tests/temp_folder.h"
#include "tools/lib/ks2_ksa_writer.h"

// The file's own namespace: its script and helpers share names with its
// neighbours' in the unity build.
namespace ks2_ksa_checks {
namespace {

using plat::testing::RunCommand;

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Prints the header, each sequence and each frame's fields by offset.
constexpr const char* kKsaScript = R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
assert data[0:3] == b'KSA'
version, = struct.unpack_from('<i', data, 4)
size, = struct.unpack_from('<i', data, 44)
count, = struct.unpack_from('<i', data, 52)
assert len(data) == 100 + size
print(version, size, count)
at = 100 + 28 * count
for s in range(count):
    frames, _, nxt, start = struct.unpack_from('<4i', data, 100 + 28 * s)
    print('seq', frames, nxt, start)
    for f in range(frames):
        h, p, r = struct.unpack_from('<3B', data, at + 4 * 2)
        foot, = struct.unpack_from('<h', data, at + 68)
        dx, dy, dz, event = struct.unpack_from('<3hb', data, at + 72)
        value, = struct.unpack_from('<i', data, at + 84)
        print(' ', h, p, r, foot, dx, dy, dz, event, value)
        at += 88
)";

class KsaToolsTest : public ::testing::Test {
 protected:
  plat::testing::TempFolder tmp_;
};

TEST_F(KsaToolsTest, LayoutAsPythonReadsItThroughTheTool) {
  if (!RunCommand("command -v python3 >/dev/null 2>&1")) GTEST_SKIP() << "python3 not installed";
  const std::string bin = std::string(HFKS_BINARY_DIR) + "/tools/";
  ASSERT_TRUE(plat::WriteFileAtomic(tmp_ / "d.txt", Bytes("# two sequences\nsequence 1 0\nframe 1 -2 3 4 -5 256\n"
                                                           "pose 2 64 128 255\nsequence 0 1\nframe 0 0 0 0 0 0\n"
                                                           "frame -4096 32767 -32768 -1 70000 -256\n")));
  ASSERT_TRUE(RunCommand(bin + "ksa build " + (tmp_ / "d.txt") + " " + (tmp_ / "a.ksa")));
  ASSERT_TRUE(plat::WriteFileAtomic(tmp_ / "ksa.py", Bytes(kKsaScript)));
  auto out = RunCommand("python3 " + (tmp_ / "ksa.py") + " " + (tmp_ / "a.ksa"));
  ASSERT_TRUE(out);
  EXPECT_EQ(*out,
            "1 320 2\nseq 1 1 0\n  64 128 255 256 1 -2 3 4 -5\nseq 2 0 1\n  0 0 0 0 0 0 0 0 0\n"
            "  0 0 0 -256 -4096 32767 -32768 -1 70000\n");
  auto dump = RunCommand(bin + "ksa dump " + (tmp_ / "a.ksa"));
  ASSERT_TRUE(dump);
  EXPECT_NE(dump->find("sequence 1: frames 2 next 0 start 1"), std::string::npos) << *dump;
  EXPECT_NE(dump->find("foot -256 motion -4096 32767 -32768 event -1 value 70000"), std::string::npos) << *dump;
  // Bad descriptions and short files are refused.
  ASSERT_TRUE(plat::WriteFileAtomic(tmp_ / "bad.txt", Bytes("frame 1 2 3 4 5 6\n")));
  EXPECT_FALSE(RunCommand(bin + "ksa build " + (tmp_ / "bad.txt") + " " + (tmp_ / "b.ksa") + " 2>/dev/null"));
  ASSERT_TRUE(plat::WriteFileAtomic(tmp_ / "short.ksa", Bytes("KSA")));
  EXPECT_FALSE(RunCommand(bin + "ksa dump " + (tmp_ / "short.ksa") + " 2>/dev/null"));
}

// A file cut anywhere after its header is refused with the one reason, and
// no byte past the cut is read (the sanitizer would report it instead).
TEST_F(KsaToolsTest, ACutFileIsRefusedWithoutReadingPastItsEnd) {
  const std::string bin = std::string(HFKS_BINARY_DIR) + "/tools/";
  ASSERT_TRUE(plat::WriteFileAtomic(tmp_ / "d.txt", Bytes("sequence 0 0\nframe 1 2 3 4 5 6\npose 14 1 2 3\n"
                                                           "frame 0 0 0 0 0 0\n")));
  ASSERT_TRUE(RunCommand(bin + "ksa build " + (tmp_ / "d.txt") + " " + (tmp_ / "a.ksa")));
  const auto whole = plat::ReadWholeFile(tmp_ / "a.ksa");
  ASSERT_TRUE(whole);
  ASSERT_EQ(whole->size(), 100u + 28 + 2 * 88);
  // Inside the sequence table, inside the first frame's pose, before its
  // motion, and one byte short of the last frame.
  for (const size_t size : {110, 128 + 10, 128 + 70, 128 + 2 * 88 - 1}) {
    SCOPED_TRACE(size);
    ASSERT_TRUE(plat::WriteFileAtomic(tmp_ / "cut.ksa", std::vector<uint8_t>(whole->begin(), whole->begin() + size)));
    const auto run = plat::testing::RunTool(bin + "ksa dump " + (tmp_ / "cut.ksa"), tmp_.path());
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "ksa: the file ends inside its data\n");
  }
}

}  // namespace
}  // namespace ks2_ksa_checks
