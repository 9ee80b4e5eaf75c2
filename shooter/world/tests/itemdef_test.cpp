// Reading "items.def": the keys and their conversions, the stops, the names.
#include "shooter/world/itemdef.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "shooter/system/sysmgr.h"
#include "shooter/system/tests/files_fixture.h"
#include "shooter/system/texttool.h"
#include "tools/lib/text_writers.h"

namespace ks2::testing {
namespace {

// Runs every test on a real file in the base fixture's folder, so scrambling, reading and parsing
// are exercised together.
class ItemDefTest : public FilesTest {
 protected:
  void TearDown() override {
    // The table is freed before the base fixture takes down what it set up.
    itemdef_Free();
    FilesTest::TearDown();
  }
  // Writes the lines as a scrambled "items.def" and loads it.
  static int Load(const std::vector<std::string>& lines) {
    const std::vector<uint8_t> plain = demo::DefText(lines);
    // The same key has to scramble and load the file. EXPECT is used because the ASSERT macros
    // return without a value and so cannot stand in a function that returns int.
    EXPECT_TRUE(plat::WriteFileAtomic("items.def", demo::ScrambleDef(plain, kDefinitionFileKey)));
    return itemdef_Load("items.def", kDefinitionFileKey);
  }
};

TEST_F(ItemDefTest, EveryKeyWithItsConversion) {
  // The lines mix upper and lower case keys, doubled spaces, a comment and an empty line, all of
  // which the reader has to accept.
  ASSERT_EQ(Load({"// a comment line", "begin placeholder", "id 100000", "end", "", "begin  Rifleman_of_the_northern_company_x",
                  "id 105300", "type person", "graphic soldier_body_long_name", "husk soldier_dead", "chr_file soldier",
                  "anim_def soldier", "ai_function HUMANOID", "move_function WALK", "hp 120 -1 40",
                  "attrib: good NoAK 4Team unknownword", "turn_rate 90", "acceleration 3", "axle_dist 2.5",
                  "phrase_set 4", "face_set 2", "interrupt_sound_id 7", "ambient engine_loop_long 30",
                  "ambient rain", "ambient wind 5", "ambient birds 6", "ambient fifth 9", "end",
                  "BEGIN truck", "ID 102001", "TYPE vehicle", "type spaceship", "hp 500 20", "end"}),
            1);
  ASSERT_EQ(itemdef_Count(), 3);
  const ItemDef* t = itemdef_Table();
  EXPECT_STREQ(t[0].name, "placeholder");
  // The file's ids carry an offset of 100000 that loading takes off: 100000 becomes 0, 105300
  // becomes 5300 and 102001 becomes 2001.
  EXPECT_EQ(t[0].id, 0);
  const ItemDef& p = t[1];
  EXPECT_STREQ(p.name, "Rifleman_of_the_northern_compa");  // cut at 30
  EXPECT_EQ(std::string(p.name).size(), 30u);
  EXPECT_EQ(p.id, 5300);
  EXPECT_EQ(p.type, 3);
  // Text fields are cut to their own lengths: 15 characters here, 7 for the function names and 11
  // for the ambient names.
  EXPECT_STREQ(p.graphicName, "soldier_body_lo");
  EXPECT_STREQ(p.huskName, "soldier_dead");
  EXPECT_STREQ(p.animFileName, "soldier");
  EXPECT_STREQ(p.animDefName, "soldier");
  EXPECT_STREQ(p.aiFunction, "HUMANOI");
  EXPECT_STREQ(p.moveFunction, "WALK");
  EXPECT_EQ(p.hitPoints[0], 120);
  EXPECT_EQ(p.hitPoints[1], -1);
  EXPECT_EQ(p.hitPoints[2], 40);
  // Three known words give three bits, 0x4000 + 0x80 + 0x1; the unknown word adds none and does
  // not stop the reading.
  EXPECT_EQ(p.attribBits, 0x4081u);
  // 90 * 1024 / 360 = 256.
  EXPECT_EQ(p.turnRate, 256);
  // Scaled by 1024, so 3 becomes 3072.
  EXPECT_EQ(p.acceleration, 3072);
  // Fixed point with 16 fraction bits: 2.5 * 65536 = 163840.
  EXPECT_EQ(p.axleDistance, 163840);
  EXPECT_EQ(p.phraseSet, 4);
  EXPECT_EQ(p.faceSet, 2);
  EXPECT_EQ(p.soundSet, 7);
  EXPECT_STREQ(p.ambientNames[0], "engine_loop");
  EXPECT_EQ(p.ambientValues[0], 30);
  EXPECT_STREQ(p.ambientNames[1], "rain");
  // An ambient line without a number leaves the value at 0.
  EXPECT_EQ(p.ambientValues[1], 0);
  EXPECT_STREQ(p.ambientNames[3], "birds");
  EXPECT_EQ(p.ambientValues[3], 6);  // the fifth line is ignored
  const ItemDef& v = t[2];
  EXPECT_EQ(v.id, 2001);
  EXPECT_EQ(v.type, 1);  // an unknown type word leaves it
  EXPECT_EQ(v.hitPoints[0], 500);
  EXPECT_EQ(v.hitPoints[1], 20);
  EXPECT_EQ(v.hitPoints[2], 0);
  EXPECT_EQ(itemdef_FindById(5300), 1);
  EXPECT_EQ(itemdef_FindById(2001), 2);
  // An id that is not found gives index 0, the same answer as a match on the first entry, so a
  // caller cannot tell the two apart by the result.
  EXPECT_EQ(itemdef_FindById(4242), 0);
}

TEST_F(ItemDefTest, NumbersPastSixtyFourBitsAreHeldAtTheThirtyTwoBitEnds) {
  const struct {
    const char* line;
    // A pointer to member lets one loop check id, acceleration and phraseSet alike.
    int32_t ItemDef::*field;
    int32_t value;
  } cases[] = {
      {"id -9223372036854775808", &ItemDef::id, INT32_MIN},
      {"id -9223372036854775807", &ItemDef::id, INT32_MIN},
      {"id -99999999999999999999", &ItemDef::id, INT32_MIN},
      {"id 99999999999999999999", &ItemDef::id, INT32_MAX},
      {"id -2147383648", &ItemDef::id, INT32_MIN},
      {"id -2147383649", &ItemDef::id, INT32_MIN},
      {"id 2147583647", &ItemDef::id, INT32_MAX},
      {"id 2147583646", &ItemDef::id, INT32_MAX - 1},
      {"acceleration 9223372036854775807", &ItemDef::acceleration, INT32_MAX},
      {"acceleration -9223372036854775808", &ItemDef::acceleration, INT32_MIN},
      {"acceleration -2097152", &ItemDef::acceleration, INT32_MIN},
      {"phrase_set -9223372036854775808", &ItemDef::phraseSet, INT32_MIN},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Load({"begin a", c.line, "end"}), 1) << c.line;
    ASSERT_EQ(itemdef_Count(), 1);
    EXPECT_EQ(itemdef_Table()[0].*c.field, c.value) << c.line;
    itemdef_Free();
  }
}

TEST_F(ItemDefTest, UnknownKeyStopsTheFileThere) {
  // The load still returns 1, so the result does not tell that the file was read only in part.
  // What came before the unknown key is kept: b has its id but not its hp, and c stays zeroed.
  ASSERT_EQ(Load({"begin a", "id 100001", "end", "begin b", "id 100002", "hitpoints 5", "hp 9", "end", "begin c",
                  "id 100003", "end"}),
            1);
  ASSERT_EQ(itemdef_Count(), 3);  // the first pass counted every "begin"
  EXPECT_EQ(itemdef_Table()[1].id, 2);
  EXPECT_EQ(itemdef_Table()[1].hitPoints[0], 0);
  EXPECT_EQ(itemdef_Table()[2].id, 0);
  EXPECT_EQ(itemdef_Table()[2].name[0], '\0');
}

TEST_F(ItemDefTest, SurplusEndLinesWriteNothingOutsideTheTable) {
  // The table has room for the two "begin" lines, but each "end" steps one entry on, so after
  // three of them the keys of b belong to entry 3 and must be dropped.
  std::vector<std::string> lines = {"begin a", "id 100001", "end", "end", "end", "begin b", "id 100002", "hp 1 2 3",
                                    "attrib: good", "ambient x", "graphic y", "end"};
  // The table goes into the gap before a block of known bytes (first fit),
  // which keys past the table's end would overwrite.
  void* gap = mem_GetMem(2 * sizeof(ItemDef), 16, 0);
  auto* after = static_cast<uint8_t*>(mem_GetMem(8 * sizeof(ItemDef), 16, 0));
  ASSERT_TRUE(gap && after);
  std::memset(after, 0xAB, 8 * sizeof(ItemDef));
  mem_FreeMem(gap);
  ASSERT_EQ(Load(lines), 1);
  // If the table lay anywhere else, the untouched bytes behind the gap would prove nothing.
  ASSERT_EQ(static_cast<void*>(itemdef_Table()), gap);
  for (size_t i = 0; i < 8 * sizeof(ItemDef); ++i) ASSERT_EQ(after[i], 0xAB) << i;
  ASSERT_EQ(itemdef_Count(), 2);
  EXPECT_EQ(itemdef_Table()[0].id, 1);
  EXPECT_EQ(itemdef_Table()[1].id, 0);  // its keys came after the table's end
}

TEST_F(ItemDefTest, DisplayNamesComeFromTheGameTable) {
  ASSERT_EQ(Load({"begin a", "id 105300", "end", "begin b", "id 104001", "end", "begin c", "id 106005", "end"}), 1);
  std::vector<demo::StringSection> sections;
  std::string error;
  // The keys use the id without its offset, so 105300 in the definitions is looked up as
  // STR_ITM5300.
  ASSERT_TRUE(demo::ParseStringSource(
      "[Item Names]\nSTR_ITM5300 = Squad leader\nSTR_ITM4001 = A name far longer than thirty-one characters\n",
      &sections, &error))
      << error;
  ASSERT_TRUE(plat::WriteFileAtomic("names.bin", demo::BuildStringTable(sections)));
  TexttoolTable* table = texttool_Load("names.bin");
  ASSERT_NE(table, nullptr);
  itemdef_LoadNames(table);
  EXPECT_STREQ(itemdef_Table()[0].name, "Squad leader");
  // Display names may hold 31 characters, one more than the 30 kept from a "begin" line.
  EXPECT_STREQ(itemdef_Table()[1].name, "A name far longer than thirty-o");
  // No string exists for 6005, so the name from the "begin" line stays.
  EXPECT_STREQ(itemdef_Table()[2].name, "c");
}

TEST_F(ItemDefTest, MissingFileGivesAnEmptyTableAndNoMemoryGivesNone) {
  // A file that is not there counts as success with no entries; only lack of memory returns 0.
  EXPECT_EQ(itemdef_Load("nothere.def", kDefinitionFileKey), 1);
  EXPECT_EQ(itemdef_Count(), 0);
  EXPECT_EQ(itemdef_FindById(5300), 0);
  // Room for the file's text, none for 2000 definitions.
  std::vector<std::string> lines;
  for (int i = 0; i < 2000; ++i) lines.insert(lines.end(), {"begin a", "end"});
  // Large blocks first, then smaller ones, until neither size can be had. The holes left are under
  // 256 KB: enough for some 20000 characters of text, too little for the table.
  for (size_t size : {size_t{1} << 20, size_t{1} << 18})
    while (mem_GetMem(size, 16, 0)) {
    }
  EXPECT_EQ(Load(lines), 0);
  EXPECT_EQ(itemdef_Count(), 0);
  EXPECT_EQ(itemdef_Table(), nullptr);
}

TEST_F(ItemDefTest, ClearLoadedForgetsTheMissionsModelsAndAnimations) {
  ASSERT_EQ(Load({"begin a", "end", "begin b", "end"}), 1);
  int dummy = 0;
  for (int i = 0; i < 2; ++i) {
    ItemDef& d = itemdef_Table()[i];
    // Any address that is not null will do, as the test only compares these pointers and never
    // reads through them.
    d.model = d.huskModel = reinterpret_cast<Model*>(&dummy);
    d.animFile = d.playAnim = &dummy;
  }
  itemdef_ClearLoaded();
  for (int i = 0; i < 2; ++i) {
    const ItemDef& d = itemdef_Table()[i];
    EXPECT_EQ(d.model, nullptr);
    EXPECT_EQ(d.huskModel, nullptr);
    EXPECT_EQ(d.animFile, nullptr);
    EXPECT_EQ(d.playAnim, nullptr);
  }
}

}  // namespace
}  // namespace ks2::testing
