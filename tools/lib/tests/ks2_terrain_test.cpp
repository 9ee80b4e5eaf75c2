// The ks2terrain tool: a generated set, read back through the program's
// own load by "info", its height CRC checked with Pillow and crcmod and its
// JPEG colour map with djpeg.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/core/paths.h"
#include "platform/core/tests/run_command.h"
#include "platform/core/tests/temp_folder.h"

namespace {

using plat::testing::RunCommand;

// Makes one terrain set with the ks2terrain tool and checks the text of its "info" command, first
// against fixed values, then against what outside programs read from the same images. Field()
// finds a key only after a newline, so the test puts one in front of the text for the first line's
// sake. The checks that need Python or djpeg come last, because GTEST_SKIP leaves the test where
// it stands.
std::string Python() {
  // An interpreter counts only if it can import both modules; one without them is passed over for
  // the next.
  for (const char* candidate : {"/usr/bin/python3", "python3"})
    if (RunCommand(std::string(candidate) + " -c 'import PIL, crcmod' 2>/dev/null")) return candidate;
  return "";
}

// The value after "KEY " on its own line of the info output.
std::string Field(const std::string& text, const std::string& key) {
  const size_t at = text.find("\n" + key + " ");
  if (at == std::string::npos) return "";
  // Skips the newline, the key and the space: in "\nfog_level 14" the value starts at 0 + 9 + 2 =
  // 11.
  const size_t start = at + key.size() + 2;
  return text.substr(start, text.find('\n', start) - start);
}

TEST(Ks2TerrainTool, MakeThenInfoThroughTheProgramsLoad) {
  plat::testing::TempFolder tmp;
  const std::string tool = std::string(HFKS_BINARY_DIR) + "/tools/ks2terrain";
  const std::string dir = tmp / "set";
  ASSERT_TRUE(RunCommand(tool + " make " + dir + " --seed 3 --water 30 --fog 20 --name lake"));
  const auto info = RunCommand(tool + " info " + dir + "/lake.trn");
  ASSERT_TRUE(info);
  const std::string text = "\n" + *info;
  EXPECT_EQ(Field(text, "terrain_name"), "lake");
  // 30 * 0x8000, which is 15 * 65536.
  EXPECT_EQ(Field(text, "water_height"), "0xF0000");
  EXPECT_EQ(Field(text, "fog_level"), "14");  // clamped
  EXPECT_EQ(Field(text, "sky_height"), "1236");
  EXPECT_EQ(Field(text, "classes"), "4");
  // Just the first 25 characters, name and size; the CRC after them is compared further down.
  EXPECT_EQ(Field(text, "elev_map").substr(0, 25), "lake_elev.pcx 1024 x 1024");
  EXPECT_NE(text.find("\nclass 0 value 1 cells "), std::string::npos) << text;
  EXPECT_NE(text.find(" code GS1 kind 2\n"), std::string::npos) << text;
  // No sky CRC is 0: every map was read.
  EXPECT_EQ(text.find("crc 0x00000000"), std::string::npos) << text;

  const std::string python = Python();
  if (python.empty()) GTEST_SKIP() << "python3-pil or python3-crcmod not installed";
  const auto crc = RunCommand("cd " + dir + " && " + python +
                              " -c \"from PIL import Image; import crcmod.predefined as c; "
                              "print('0x%08X' % c.mkCrcFun('crc-32-mpeg')(Image.open('lake_elev.pcx').tobytes()))\"");
  ASSERT_TRUE(crc);
  // Ten characters are "0x" and eight digits, without the newline that print adds.
  EXPECT_EQ(Field(text, "elev_map"), "lake_elev.pcx 1024 x 1024 crc " + crc->substr(0, 10));
  if (!RunCommand("command -v djpeg >/dev/null 2>&1")) GTEST_SKIP() << "djpeg not installed";
  const auto header = RunCommand("djpeg -pnm " + dir + "/lake_col.jpg | head -c 15");
  ASSERT_TRUE(header);
  // "P6" is the colour form of PNM; a grey JPEG would give "P5".
  EXPECT_EQ(header->substr(0, 13), "P6\n1024 1024\n");
}

TEST(Ks2TerrainTool, RefusesBadArguments) {
  const std::string tool = std::string(HFKS_BINARY_DIR) + "/tools/ks2terrain";
  EXPECT_FALSE(RunCommand(tool + " make /tmp/x --name toolong 2>/dev/null"));
  EXPECT_FALSE(RunCommand(tool + " info /nonexistent/none.trn 2>/dev/null"));
  EXPECT_FALSE(RunCommand(tool + " 2>/dev/null"));
}

}  // namespace
