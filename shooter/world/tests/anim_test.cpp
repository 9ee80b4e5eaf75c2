// The animation cache, the players and the PlayAnim maps.
#include "shooter/world/anim.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "shooter/system/diag.h"
#include "shooter/system/sysmgr.h"
#include "shooter/system/tests/files_fixture.h"
#include "shooter/world/itemdef.h"
#include "shooter/world/world.h"
#include "tools/lib/demo_ks2_anims.h"
#include "tools/lib/ks2_ksa_writer.h"
#include "tools/lib/text_writers.h"

namespace ks2::testing {
namespace {

// The motion is built from dx alone: dy is its negative and dz stays 3, so a test can predict all
// three axes from one argument. Frame(20, 2, 200) moves by 20, -20 and 3.
demo::KsaFrame Frame(int16_t dx, int8_t event, int32_t value) {
  demo::KsaFrame f;
  f.dx = dx;
  f.dy = static_cast<int16_t>(-dx);
  f.dz = 3;
  f.event = event;
  f.value = value;
  return f;
}

// Sequence 0: three frames, then sequence 1 at frame 1; sequence 1: two
// frames, then itself at 0.
std::vector<demo::KsaSequence> TwoSequences() {
  demo::KsaSequence a{{Frame(10, 1, 100), Frame(20, 2, 200), Frame(30, 3, 300)}, 1, 1};
  demo::KsaSequence b{{Frame(40, 4, 400), Frame(50, 5, 500)}, 1, 0};
  return {a, b};
}

// The file fixture is set up first and torn down last, so the animation cache lives wholly inside
// its lifetime. A new test that overrides these must keep that nesting, or cached files from one
// test would answer lookups in the next.
class AnimTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    anim_Reset();
  }
  void TearDown() override {
    anim_FreeAll();
    FilesTest::TearDown();
  }
  // ASSERT_TRUE leaves only this helper, not the calling test. A failed write is reported here,
  // and the test then goes on and usually fails again at its first lookup.
  static void WriteKsa(const std::string& name, const std::vector<demo::KsaSequence>& s) {
    ASSERT_TRUE(plat::WriteFileAtomic(name, demo::WriteKsa(s)));
  }
  // The text is scrambled with the same key that the tests hand to playanim_Find. The two must
  // agree, or the map cannot be read back.
  static void WriteMap(const std::string& name, const std::vector<std::string>& lines) {
    ASSERT_TRUE(plat::WriteFileAtomic(name, demo::ScrambleDef(demo::DefText(lines), kDefinitionFileKey)));
  }
};

TEST_F(AnimTest, StepsThroughFramesAndOnToTheNextSequence) {
  WriteKsa("soldier.ksa", TwoSequences());
  AnimFile* file = anim_FindFile("SOLDIER.ksa");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(anim_FindFile("soldier"), file);  // cached, without regard to case
  EXPECT_EQ(anim_FileCount(), 1);
  DCB dcb{};
  dcb.animator = anim_NewPlayer(file);
  ASSERT_NE(dcb.animator, nullptr);
  EXPECT_EQ(anim_ReadFrame(dcb.animator->current).event, 1);
  // A step returns the event of the frame it arrives at, so leaving frame 0 gives 2, the event of
  // frame 1. The frame's offsets come out multiplied by 16: 20 becomes 320, -20 becomes -320 and 3
  // becomes 48.
  EXPECT_EQ(anim_Step(&dcb), 2);
  EXPECT_EQ(dcb.animator->dx, 20 * 16);
  EXPECT_EQ(dcb.animator->dy, -20 * 16);
  EXPECT_EQ(dcb.animator->dz, 3 * 16);
  EXPECT_EQ(dcb.animator->value, 200);
  EXPECT_EQ(anim_Step(&dcb), 3);
  // Past the end: the next sequence's start frame, with no motion.
  EXPECT_EQ(anim_Step(&dcb), 5);
  // Sequence 0 links to sequence 1 at frame 1, hence event 5. That frame stores a dx of 50 and a
  // value of 500, yet both read 0, because a jump between sequences reports no motion and no
  // value.
  EXPECT_EQ(dcb.animator->sequence, 1);
  EXPECT_EQ(dcb.animator->frame, 1);
  EXPECT_EQ(dcb.animator->dx, 0);
  EXPECT_EQ(dcb.animator->value, 0);
  // Sequence 1 links back to itself at frame 0, whose event is 4.
  EXPECT_EQ(anim_Step(&dcb), 4);
  EXPECT_EQ(dcb.animator->frame, 0);
}

TEST_F(AnimTest, The257thPlayerIsNullAndAClearedOneIsFreeAgain) {
  WriteKsa("soldier.ksa", TwoSequences());
  AnimFile* file = anim_FindFile("soldier");
  ASSERT_NE(file, nullptr);
  std::vector<Animator*> players;
  for (int i = 0; i < kAnimPlayerMax; ++i) players.push_back(anim_NewPlayer(file));
  for (Animator* p : players) ASSERT_NE(p, nullptr);
  EXPECT_EQ(anim_NewPlayer(file), nullptr);
  // With the pool full, slot 7 is the only free one, so the next request must return that very
  // pointer. Clearing null has to do nothing, and asking for a player without a file has to give
  // null even though other calls succeed.
  anim_ClearPlayer(players[7]);
  anim_ClearPlayer(nullptr);
  EXPECT_EQ(anim_NewPlayer(file), players[7]);
  EXPECT_EQ(anim_NewPlayer(nullptr), nullptr);
}

TEST_F(AnimTest, MissingOrMalformedFilesGiveNoFileAndTakeNoEntry) {
  EXPECT_EQ(anim_FindFile("absent"), nullptr);
  const std::vector<uint8_t> good = demo::WriteKsa(TwoSequences());
  const size_t firstSequence = demo::kKsaHeaderSize;
  const size_t secondSequence = firstSequence + demo::kKsaSequenceSize;
  // In a sequence record the frame count stands at offset 0, the next sequence at 8 and its start
  // frame at 12. The file has sequences 0 and 1, so 2 is the first next sequence out of range.
  // Sequence 1 has two frames, so 2 is also the first start frame beyond it.
  const Spoil spoils[] = {
      {"bad magic", [](std::vector<uint8_t>& b) { b[1] = 'X'; }},
      {"version 2", [](std::vector<uint8_t>& b) { PutU32(b, 4, 2); }},
      {"data size beyond the file", [](std::vector<uint8_t>& b) { PutU32(b, 44, 100000); }},
      {"no sequences", [](std::vector<uint8_t>& b) { PutU32(b, 52, 0); }},
      {"more sequences than the data holds", [](std::vector<uint8_t>& b) { PutU32(b, 52, 1000); }},
      {"negative sequence count", [](std::vector<uint8_t>& b) { PutU32(b, 52, 0xFFFFFFFF); }},
      {"frames beyond the data", [=](std::vector<uint8_t>& b) { PutU32(b, secondSequence, 9); }},
      {"huge frame count", [=](std::vector<uint8_t>& b) { PutU32(b, firstSequence, 0x7FFFFFFF); }},
      {"next sequence out of range", [=](std::vector<uint8_t>& b) { PutU32(b, firstSequence + 8, 2); }},
      {"negative next sequence", [=](std::vector<uint8_t>& b) { PutU32(b, firstSequence + 8, 0xFFFFFFFF); }},
      {"start frame beyond the next sequence", [=](std::vector<uint8_t>& b) { PutU32(b, firstSequence + 12, 2); }},
      {"truncated", [](std::vector<uint8_t>& b) { b.resize(b.size() - 1); }},
      {"header only", [](std::vector<uint8_t>& b) { b.resize(40); }},
  };
  ExpectAllRefused(good, spoils, "bad.ksa", [](const char* name) {
    const bool loaded = anim_FindFile(name) != nullptr;
    return loaded;
  });
  // The count covers the absent file as well as the damaged ones: a failed load must not use up
  // one of the cache's entries.
  EXPECT_EQ(anim_FileCount(), 0);
}

TEST_F(AnimTest, TheCacheHoldsSixtyFourFiles) {
  const std::vector<uint8_t> bytes = demo::WriteKsa(TwoSequences());
  // One file more than the cache holds is written, p0 to p64. The last lookup therefore fails
  // because the cache is full, not because its file is absent.
  for (int i = 0; i <= kAnimFileMax; ++i)
    ASSERT_TRUE(plat::WriteFileAtomic("p" + std::to_string(i) + ".ksa", bytes));
  for (int i = 0; i < kAnimFileMax; ++i) ASSERT_NE(anim_FindFile(("p" + std::to_string(i)).c_str()), nullptr) << i;
  EXPECT_EQ(anim_FindFile("p64"), nullptr);
  EXPECT_EQ(anim_FileCount(), kAnimFileMax);
}

TEST_F(AnimTest, BuiltInNamesKeepTheirNumbersAndFactors) {
  const AnimName* names = anim_Names();
  int used = 0;
  // The table is sparse and indexed by animation number. An empty name marks an unused number, and
  // a used entry must repeat its own index.
  for (int i = 0; i < kAnimNumbers; ++i)
    if (names[i].name[0]) {
      ++used;
      EXPECT_EQ(names[i].number, i);
    }
  EXPECT_EQ(used, 195);
  struct Case {
    int number;
    const char* name;
    int direction, flags;
  } cases[] = {{0, "Null", 0, 0},           {10, "Standing_S_1HW", 0, 2}, {17, "Ladder_Down", 4, 0},
               {23, "Walking3", 3, 0},      {99, "Running7_S_2HW", 7, 0}, {116, "Prone_KNIFE", 0, 0},
               {127, "Crawling_CR7", 7, 0}, {173, "Death_B_P01DR", 0, 0}, {229, "Death_B_P15DR", 0, 0},
               {230, "Death_G_DF", 0, 1},   {235, "Death_Fire", 0, 1},    {237, "Death_Splat", 0, 0}};
  for (const Case& c : cases) {
    EXPECT_STREQ(names[c.number].name, c.name);
    EXPECT_EQ(names[c.number].direction, c.direction) << c.name;
    EXPECT_EQ(names[c.number].flags, c.flags) << c.name;
  }
}

TEST_F(AnimTest, PlayAnimMapLinesAndTheirConversions) {
  // Parse errors reach errorlog.txt only while logging is on, and this test reads them back from
  // there.
  log_Enable(1);
  WriteMap("soldier.anm", {"// map of the soldier", "Walking3 12 1.5", "prone_knife 1 0.3 override",
                           "Crawling_CR2 2 / a comment", "Crouched_1HW 3 2 /override", "Walkin3 4 1", "Running0"});
  PlayAnimMap* map = playanim_Find("soldier.chr", kDefinitionFileKey);
  ASSERT_NE(map, nullptr);
  EXPECT_STREQ(map->name, "soldier");
  EXPECT_EQ(playanim_Find("SOLDIER", kDefinitionFileKey), map);
  const PlayAnimEntry& walk = map->entries[23];
  EXPECT_EQ(walk.sequence, 12);
  // Direction 3 is in eighths of a full turn of 2^32: 3 x 0x20000000 = 0x60000000. The speed is a
  // 16.16 value divided by 30: 1.5 x 65536 = 98304, and 98304 / 30 truncates to 3276.
  EXPECT_EQ(static_cast<uint32_t>(walk.direction), 0x60000000u);
  EXPECT_EQ(walk.speed, 3276);
  EXPECT_EQ(walk.factor1, 2 * 65536);
  EXPECT_EQ(walk.override, 0);
  const PlayAnimEntry& prone = map->entries[116];
  EXPECT_EQ(prone.override, 1);
  EXPECT_EQ(prone.factor1, 5242);  // 0.08 as a float, truncated
  // Truncated twice: 0.3 x 65536 gives 19660, and 19660 / 30 gives 655.
  EXPECT_EQ(prone.speed, static_cast<int32_t>(0.3 * 65536) / 30);
  EXPECT_EQ(map->entries[122].factor2, 78643);  // 1.2
  // A line without a speed leaves it at 0.
  EXPECT_EQ(map->entries[122].speed, 0);
  // The slash turns the rest of the line into a comment, so the word behind it must not set the
  // flag.
  EXPECT_EQ(map->entries[100].override, 0);
  // A missing log becomes empty text, so the searches below fail with a message instead of reading
  // an absent value.
  const std::vector<uint8_t> log = plat::ReadWholeFile("errorlog.txt").value_or(std::vector<uint8_t>{});
  log_Enable(0);
  const std::string text(log.begin(), log.end());
  EXPECT_NE(text.find("PlayAnim.Def - Error on line 6"), std::string::npos) << text;
  EXPECT_NE(text.find("PlayAnim.Def - Error on line 7"), std::string::npos) << text;
}

TEST_F(AnimTest, MissingMapsAndTheThirtyThirdMapGiveNull) {
  EXPECT_EQ(playanim_Find("absent", kDefinitionFileKey), nullptr);
  // As with the files, one map too many is written, so m32 exists on disk and is refused only for
  // want of room.
  for (int i = 0; i <= kPlayAnimMapMax; ++i) WriteMap("m" + std::to_string(i) + ".anm", {"Walking0 1"});
  for (int i = 0; i < kPlayAnimMapMax; ++i)
    ASSERT_NE(playanim_Find(("m" + std::to_string(i)).c_str(), kDefinitionFileKey), nullptr) << i;
  EXPECT_EQ(playanim_Find("m32", kDefinitionFileKey), nullptr);
}

TEST_F(AnimTest, SetAnimationFollowsTheMapAndIgnoresSequencesTheFileLacks) {
  WriteKsa("soldier.ksa", TwoSequences());
  WriteMap("soldier.anm", {"Walking0 1", "Walking1 2", "Walking2 -1"});
  ItemDef def{};
  def.animFile = anim_FindFile("soldier");
  def.playAnim = playanim_Find("soldier", kDefinitionFileKey);
  ASSERT_NE(def.playAnim, nullptr);
  DCB dcb{};
  dcb.itemDef = &def;
  dcb.animator = anim_NewPlayer(static_cast<AnimFile*>(def.animFile));
  ASSERT_NE(dcb.animator, nullptr);
  // Number 20 is Walking0, which the map sends to sequence 1. Start frame 1 of that sequence
  // carries event 5.
  dcb_SetAnimation(&dcb, 20, 1);
  EXPECT_EQ(dcb.animator->sequence, 1);
  EXPECT_EQ(dcb.animator->frame, 1);
  EXPECT_EQ(anim_ReadFrame(dcb.animator->current).event, 5);
  // Each pair must leave the animator as the good call above left it. 21 maps to sequence 2, which
  // the file lacks, and 22 to -1. For 20, start frames 2 and -1 lie outside its two frames. 300
  // has no line in the map.
  for (auto [number, start] : {std::pair{21, 0}, {22, 0}, {20, 2}, {20, -1}, {300, 0}}) {
    dcb_SetAnimation(&dcb, number, start);
    EXPECT_EQ(dcb.animator->sequence, 1) << number;
    EXPECT_EQ(dcb.animator->frame, 1) << number;
  }
}

TEST_F(AnimTest, TheDemoSoldierLoadsAndItsMapNamesEveryAnimation) {
  for (const demo::PffFile& f : demo::Ks2Animations()) ASSERT_TRUE(plat::WriteFileAtomic(f.name, f.data));
  log_Enable(1);
  AnimFile* file = anim_FindFile("soldier");
  PlayAnimMap* map = playanim_Find("soldier", kDefinitionFileKey);
  // The existence of the log is the result here: a clean parse writes nothing, so no file appears.
  // It is noted before the assertions, which could leave the test early with logging still on.
  const bool logged = plat::Exists("errorlog.txt");
  log_Enable(0);
  ASSERT_NE(file, nullptr);
  ASSERT_NE(map, nullptr);
  EXPECT_FALSE(logged);
  const AnimName* names = anim_Names();
  // Number 0, the entry named Null, is left out, since it needs no line in the map.
  for (int i = 1; i < kAnimNumbers; ++i) {
    if (!names[i].name[0]) continue;
    EXPECT_NE(map->entries[i].factor1, 0) << names[i].name;  // the map has a line for it
    EXPECT_LT(map->entries[i].sequence, file->sequenceCount) << names[i].name;
  }
  EXPECT_GT(map->entries[23].speed, 0);
}

}  // namespace
}  // namespace ks2::testing
