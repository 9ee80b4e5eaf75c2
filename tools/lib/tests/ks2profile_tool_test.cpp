// The profile writer and the ks2profile tool: a written file as the tool
// prints it and as Python's struct module reads it, and damaged files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "platform/core/tests/run_command.h"
#include "platform/core/tests/temp_folder.h"
#include "tools/lib/ks2_profile_writer.h"

namespace {

using plat::testing::RunCommand;

// Builds a profile save with the writer, runs the built ks2profile tool on it through a shell, and
// checks the text that comes back. The same file then goes through a Python script whose output
// must equal the tool's, so the layout is confirmed by a second reader. The other tests cover
// input the tool must refuse, a file with no records, and a stored fuzz seed that must match the
// writer's current output.
std::string Tool() { return std::string(HFKS_BINARY_DIR) + "/tools/ks2profile "; }

TEST(Ks2ProfileTool, TheToolAndPythonReadTheWritersFileAlike) {
  plat::testing::TempFolder tmp;
  std::vector<demo::Ks2ProfileRecord> records(5, demo::Ks2DefaultProfile());
  records[0] = demo::Ks2EmptyProfile();
  ASSERT_TRUE(demo::SetKs2ProfileText(records[1], "name", 0, "Ada"));
  ASSERT_TRUE(demo::SetKs2ProfileText(records[1], "chatMacros", 9, "Say \"go\" \\ now\t!"));
  ASSERT_TRUE(demo::SetKs2ProfileText(records[2], "name", 0, "SixteenLetters!!"));
  ASSERT_TRUE(demo::SetKs2ProfileInt(records[2], "face", 0, 14));
  // Written as a subtraction because 2147483648 does not fit an int. Element 0 stays unset, so the
  // dump shows "0 -2147483648".
  ASSERT_TRUE(demo::SetKs2ProfileInt(records[3], "kept652", 1, -2147483647 - 1));
  ASSERT_TRUE(demo::SetKs2ProfileInt(records[4], "bindings", 173, 7));
  // Index 173 is the last binding, so 174 is refused; the integer setter also refuses a text field
  // such as name.
  EXPECT_FALSE(demo::SetKs2ProfileInt(records[4], "bindings", 174, 7));
  EXPECT_FALSE(demo::SetKs2ProfileInt(records[4], "name", 0, 7));
  // Marks the record's last byte, so the dump must end its record bytes with "ab" just before the
  // trailing count.
  records[4][1767] = 0xAB;
  std::vector<uint8_t> file = demo::BuildKs2Profiles(12, records);
  ASSERT_EQ(file.size(), 8u + 5 * 1768);
  // Five bytes are less than a record and must be reported as trailing, not read as a sixth
  // profile.
  file.resize(file.size() + 5, 0xEE);
  ASSERT_TRUE(plat::WriteFileAtomic(tmp / "ks2plyrs.sav", file));

  const auto dump = RunCommand(Tool() + "dump " + (tmp / "ks2plyrs.sav"));
  ASSERT_TRUE(dump);
  for (const char* line :
       {"magic 0x43425046\nversion 12\n", "\np1.name \"Ada\"\n", "\"Say \\x22go\\x22 \\x5c now\\x09!\"\n",
        "\np2.name \"SixteenLetters!!\"\n", "\np2.face 14\n", "\np3.kept652 0 -2147483648\n",
        "\np1.loadout 5 10 21 1 26\n", "ab\ntrailing 5\n"})
    EXPECT_NE(dump->find(line), std::string::npos) << line;
  // Skipping this late keeps the checks on the tool's own output running where Python is absent.
  if (!plat::testing::HaveCommand("python3")) GTEST_SKIP() << "python3 not installed";
  const auto python = RunCommand("python3 '" HFKS_SOURCE_DIR "/tools/lib/tests/ks2profile.py' dump " +
                                 (tmp / "ks2plyrs.sav"));
  ASSERT_TRUE(python);
  EXPECT_EQ(*python, *dump);
}

TEST(Ks2ProfileTool, AFileWithoutAHeaderIsRefused) {
  plat::testing::TempFolder tmp;
  // Five bytes hold the magic but one byte of the version, short of the 8-byte header.
  ASSERT_TRUE(plat::WriteFileAtomic(tmp / "short.sav", std::vector<uint8_t>{'F', 'P', 'B', 'C', 12}));
  EXPECT_FALSE(RunCommand(Tool() + "dump " + (tmp / "short.sav") + " 2>/dev/null"));
  EXPECT_FALSE(RunCommand(Tool() + "dump " + (tmp / "none.sav") + " 2>/dev/null"));
  EXPECT_FALSE(RunCommand(Tool() + "list 2>/dev/null"));
  // A bare header is a valid file with no profiles, and version 13 is printed as stored.
  ASSERT_TRUE(plat::WriteFileAtomic(tmp / "empty.sav", demo::BuildKs2Profiles(13, {})));
  EXPECT_EQ(RunCommand(Tool() + "dump " + (tmp / "empty.sav")), "magic 0x43425046\nversion 13\n");
}

TEST(Ks2ProfileTool, TheFuzzSeedIsTheWritersNewProfiles) {
  // A change to the default profile or the record layout fails here until the stored seed is
  // written anew.
  const auto seed = plat::ReadWholeFile(HFKS_SOURCE_DIR "/fuzz/corpus/ks2_profiles/defaults.sav");
  ASSERT_TRUE(seed);
  const std::vector<demo::Ks2ProfileRecord> records(5, demo::Ks2DefaultProfile());
  EXPECT_EQ(*seed, demo::BuildKs2Profiles(12, records));
}

}  // namespace
