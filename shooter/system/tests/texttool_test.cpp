// Texttool string tables: lookups, the empty-text fallbacks and the checks.
#include "shooter/system/texttool.h"

#include <string>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "shooter/system/tests/files_fixture.h"
#include "tools/lib/text_writers.h"

namespace ks2 {
namespace {

using testing::FilesTest;

const std::vector<demo::StringSection> kSections = {
    {"Menu", {{"TITLE", "Main menu"}, {"QUIT", "Quit"}}},
    {"Item Names", {{"STR_ITM0001", "Rifle"}, {"STR_ITM0002", ""}}},
    {"menu", {{"EXTRA", "hidden"}, {"TITLE", "second title"}}},
};

class TexttoolTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    table_ = demo::BuildStringTable(kSections);
    ASSERT_TRUE(plat::WriteFileAtomic("ks2game.bin", table_));
  }
  void TearDown() override {
    texttool_GameTable = texttool_WeaponTable = texttool_MissionTable = nullptr;
    texttool_ShowKeys = 0;
    FilesTest::TearDown();
  }
  std::vector<uint8_t> table_;
};

std::string Text(const TexttoolEntry* e) { return e ? e->text : "<null>"; }

TEST_F(TexttoolTest, LookupsBySectionAndKey) {
  TexttoolTable* t = texttool_Load("KS2GAME.BIN");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->entryCount, 6u);
  EXPECT_EQ(Text(texttool_FindString(t, "MENU", "title")), "Main menu");
  EXPECT_EQ(Text(texttool_FindString(t, "item names", "STR_ITM0001")), "Rifle");
  EXPECT_EQ(Text(texttool_FindString(t, "Item Names", "STR_ITM0002")), "");
  // Only the first of two sections with one name is searched.
  EXPECT_EQ(Text(texttool_FindString(t, "Menu", "EXTRA")), "<null>");
  EXPECT_EQ(Text(texttool_FindString(t, "Nowhere", "TITLE")), "<null>");
  // Entries are numbered across sections in order.
  EXPECT_EQ(Text(texttool_GetEntry(t, 4)), "hidden");
  EXPECT_EQ(texttool_GetEntry(t, 6), nullptr);
  EXPECT_EQ(texttool_GetEntry(nullptr, 0), nullptr);
  EXPECT_EQ(texttool_FindString(nullptr, "Menu", "TITLE"), nullptr);
}

TEST_F(TexttoolTest, TheGettersNeverFail) {
  for (auto get : {texttool_GetGameString, texttool_GetWeaponString, texttool_GetMissionString})
    EXPECT_STREQ(get("Menu", "TITLE"), "");
  texttool_GameTable = texttool_Load("ks2game.bin");
  ASSERT_NE(texttool_GameTable, nullptr);
  EXPECT_STREQ(texttool_GetGameString("Menu", "QUIT"), "Quit");
  EXPECT_STREQ(texttool_GetGameString("Menu", "NOPE"), "");
  EXPECT_STREQ(texttool_GetWeaponString("Menu", "QUIT"), "");
  texttool_ShowKeys = 1;
  EXPECT_STREQ(texttool_GetGameString("Menu", "QUIT"), "&");
}

TEST_F(TexttoolTest, OwnerNumbersGoIntoTheBlock) {
  TexttoolTable* t = texttool_LoadOwned("ks2game.bin", 9);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(mem_HeaderOf(t)->serial, 9u);
  EXPECT_EQ(texttool_Load("missing.bin"), nullptr);
}

TEST_F(TexttoolTest, NoPoolMemoryMeansNotLoaded) {
  testing::ExhaustPool(false);
  EXPECT_EQ(texttool_Load("ks2game.bin"), nullptr);
}

TEST_F(TexttoolTest, TablesThatDoNotHoldTogetherAreNotLoaded) {
  const uint32_t count = 6;
  const uint32_t index = testing::GetU32(table_, 4);
  using testing::PutU32;
  const testing::Spoil spoils[] = {
      {"entry count past the end", [&](auto& b) { PutU32(b, 12, 0x01000000); }},
      {"index past the end", [&](auto& b) { PutU32(b, 4, uint32_t(b.size())); }},
      {"text offset past the end", [&](auto& b) { PutU32(b, 16 + 16 * 2, 0x7FFFFFF0); }},
      {"section count past the end", [&](auto& b) { PutU32(b, index, 0x10000000); }},
      {"key list past the end", [&](auto& b) { PutU32(b, index + 4, 0xFFFFFFF0u); }},
      {"more keys than entries", [&](auto& b) { PutU32(b, index + 8, count + 1); }},
      {"unterminated last key", [&](auto& b) { b.back() = 'X'; }},
      {"too short for a header", [&](auto& b) { b.resize(15); }},
      // Sections read from the entries' unread fields, which here happen to
      // form one section of as many empty keys as there are entries.
      {"index in the entries",
       [&](auto& b) {
         PutU32(b, 4, 16 + 16 + 4);
         PutU32(b, 16 + 16 + 12, count);
       }},
      // The last text taken to run on into the index.
      {"text running into the index", [&](auto& b) { b[index - 1] = 'X'; }},
      // A key count or a section lost: later keys would find their
      // neighbours' texts.
      {"fewer keys than entries", [&](auto& b) { PutU32(b, index + 8, 1); }},
      {"a section lost", [&](auto& b) { PutU32(b, index, 2); }},
  };
  testing::ExpectAllRefused(table_, spoils, "bad.bin",
                            [](const char* name) { return texttool_Load(name) != nullptr; });
  // With the layer's error boxes on, a damaged table is named in a box, as a
  // missing one is; its texts read as empty.
  plat::headless::Reset();
  file_SetErrorBoxes(1);
  texttool_GameTable = texttool_Load("bad.bin");
  EXPECT_EQ(texttool_GameTable, nullptr);
  EXPECT_STREQ(texttool_GetGameString("Menu", "TITLE"), "");
  ASSERT_EQ(plat::headless::Recorded().messageBoxes.size(), 1u);
  EXPECT_EQ(plat::headless::Recorded().messageBoxes[0].caption, "texttool_Load");
  EXPECT_EQ(plat::headless::Recorded().messageBoxes[0].text, "Damaged string table bad.bin");
  file_SetErrorBoxes(0);
  // No cut-off table crashes; the only whole one is the full file.
  for (size_t size = 0; size < table_.size(); ++size) {
    std::vector<uint8_t> cut(table_.begin(), table_.begin() + size);
    ASSERT_TRUE(plat::WriteFileAtomic("cut.bin", cut));
    EXPECT_EQ(texttool_Load("cut.bin"), nullptr) << size;
  }
}

TEST(StringSourceTest, ParsesSectionsKeysAndEscapes) {
  std::vector<demo::StringSection> sections;
  std::string error;
  ASSERT_TRUE(demo::ParseStringSource("; comment\n[Item Names]\nSTR_ITM0001 = Rifle \n\n"
                                      "[Menu]\r\nHELP=two\\nlines and a \\\\ \r\n",
                                      &sections, &error))
      << error;
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0].name, "Item Names");
  EXPECT_EQ(sections[0].keys[0], (std::pair<std::string, std::string>{"STR_ITM0001", "Rifle"}));
  EXPECT_EQ(sections[1].keys[0].second, "two\nlines and a \\");
  EXPECT_FALSE(demo::ParseStringSource("KEY=outside\n", &sections, &error));
  EXPECT_FALSE(demo::ParseStringSource("[Open\n", &sections, &error));
  EXPECT_NE(error.find("line 1"), std::string::npos);
}

}  // namespace
}  // namespace ks2
