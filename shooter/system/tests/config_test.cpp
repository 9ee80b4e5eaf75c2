// Config files: labels, key lines, repeated keys and the CR LF rule.
#include "shooter/system/config.h"

#include <string>

#include "shooter/system/tests/files_fixture.h"

namespace ks2 {
namespace {

using testing::FilesTest;

class ConfigTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    WriteLoose("ks2.mnu",
               "[SOUNDS\r\n"
               "SOUND=one\r\n"
               "SOUND = two ; note\r\n"
               "  SOUND=indented\r\n"
               "OTHER=5\r\n"
               "SOUND=three\r\n"
               "[sounds]\r\n"
               "SOUND=after\r\n"
               "[MENU_2]\r\n"
               "NAME = x ; note\r\n"
               "Tabbed\t=\tvalue\t\r\n"
               "COUNT=42\r\n"
               "EMPTY=\r\n"
               "LONG=abcdef\r\n"
               "[lower]\r\n"
               "TAIL=never");
    ASSERT_EQ(cfg_LoadFile("KS2.MNU"), 1);
  }
  void TearDown() override {
    cfg_Free();
    FilesTest::TearDown();
  }
  std::string Value(const char* key) {
    char buffer[64] = "untouched";
    return cfg_ReadValue(key, buffer, sizeof buffer, nullptr) ? buffer : "<none>";
  }
};

TEST_F(ConfigTest, RepeatedKeysIterateUntilTheNextLabelLine) {
  ASSERT_NE(cfg_FindLabel("sounds"), 0);
  // The indented line does not match; "[sounds]" is no label but ends this one.
  EXPECT_EQ(Value("SOUND"), "one");
  EXPECT_EQ(Value("sound"), "two");
  EXPECT_EQ(Value("SOUND"), "three");
  EXPECT_EQ(Value("SOUND"), "<none>");
  // Reading goes on from where it stopped; an earlier key needs the label again.
  ASSERT_NE(cfg_FindLabel("Sounds"), 0);
  int32_t number = -1;
  EXPECT_EQ(cfg_ReadValue("OTHER", nullptr, 0, &number), 1);
  EXPECT_EQ(number, 5);
  EXPECT_EQ(Value("SOUND"), "three");
}

TEST_F(ConfigTest, LabelsAreUpperCaseNamesAfterABracket) {
  EXPECT_NE(cfg_FindLabel("MENU_2"), 0);
  EXPECT_EQ(cfg_FindLabel("nothing"), 0);
  EXPECT_EQ(cfg_FindLabel("lower"), 0);
  // "[sounds]" is not a label: only "[SOUNDS" is, and it holds no "after".
  ASSERT_NE(cfg_FindLabel("SOUNDS"), 0);
  for (int i = 0; i < 3; ++i) EXPECT_NE(Value("SOUND"), "after");
}

TEST_F(ConfigTest, ValuesAreTrimmedCutAndConverted) {
  ASSERT_NE(cfg_FindLabel("menu_2"), 0);
  EXPECT_EQ(Value("NAME"), "x");
  EXPECT_EQ(Value("TABBED"), "value");
  int32_t number = -1;
  char buffer[8];
  EXPECT_EQ(cfg_ReadValue("COUNT", buffer, sizeof buffer, &number), 1);
  EXPECT_EQ(number, 42);
  EXPECT_STREQ(buffer, "42");
  EXPECT_EQ(cfg_ReadValue("EMPTY", buffer, sizeof buffer, &number), 1);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(number, 0);
  char small[3];
  EXPECT_EQ(cfg_ReadValue("LONG", small, sizeof small, nullptr), 1);
  EXPECT_STREQ(small, "ab");
  // The text after the last CR LF is never read.
  EXPECT_EQ(Value("TAIL"), "<none>");
}

TEST_F(ConfigTest, TextAfterTheLastCrLfIsNeverRead) {
  cfg_Free();
  WriteLoose("credits.scr", "[CREDITS]\r\nLINE=first\r\nLINE=second");
  ASSERT_EQ(cfg_LoadFile("credits.scr"), 1);
  ASSERT_NE(cfg_FindLabel("CREDITS"), 0);
  EXPECT_EQ(Value("LINE"), "first");
  EXPECT_EQ(Value("LINE"), "<none>");
  cfg_Free();
  // Nor is a label there a label.
  WriteLoose("tail.scr", "[FIRST]\r\nKEY=1\r\n[LAST]");
  ASSERT_EQ(cfg_LoadFile("tail.scr"), 1);
  EXPECT_NE(cfg_FindLabel("FIRST"), 0);
  EXPECT_EQ(cfg_FindLabel("LAST"), 0);
}

TEST_F(ConfigTest, NoSystemPoolMemoryMeansNotLoaded) {
  cfg_Free();
  testing::ExhaustPool(true);
  EXPECT_EQ(cfg_LoadFile("ks2.mnu"), 0);
  EXPECT_EQ(cfg_FindLabel("SOUNDS"), 0);
  EXPECT_EQ(Value("SOUND"), "<none>");
}

TEST_F(ConfigTest, MissingFilesAndReloading) {
  cfg_Free();
  EXPECT_EQ(cfg_LoadFile("none.mnu"), 0);
  EXPECT_EQ(cfg_FindLabel("SOUNDS"), 0);
  EXPECT_EQ(Value("SOUND"), "<none>");
  std::string label = "[" + std::string(100, 'L') + "]\r\nKEY=long label\r\n";
  WriteLoose("long.mnu", label);
  ASSERT_EQ(cfg_LoadFile("long.mnu"), 1);
  // Label names are kept to 63 characters.
  EXPECT_NE(cfg_FindLabel(std::string(63, 'l').c_str()), 0);
  EXPECT_EQ(Value("KEY"), "long label");
}

}  // namespace
}  // namespace ks2
