// Tokenizer and definition files, plain, keyed, in archives and as loose text.
#include "shooter/system/def.h"

#include <string>
#include <vector>

#include "shooter/system/sysmgr.h"
#include "shooter/system/tests/files_fixture.h"
#include "tools/lib/text_writers.h"

namespace ks2 {
namespace {

using testing::Bytes;
using testing::FilesTest;

std::vector<std::string> Tokens(const char* line) {
  TokenList list;
  def_Tokenize(&list, line);
  return {list.tokens, list.tokens + list.count};
}

// Leading separators are skipped, but a separator that ends the line leaves an empty last token,
// so "a b " has three. Commas and spaces inside quotes belong to the token. Null and empty lines
// have no tokens, while a single space has one empty token.
TEST(TokenizeTest, SeparatorsQuotesAndTheTrailingEmptyToken) {
  using V = std::vector<std::string>;
  struct Case {
    const char* line;
    V tokens;
  } cases[] = {
      {"a,b,\"c d\" e", V{"a", "b", "c d", "e"}},
      {"a b ", V{"a", "b", ""}},
      {"\"x,y\",z", V{"x,y", "z"}},
      {"\tkey\t=\t12,", V{"key", "=", "12", ""}},
      {"", V{}},
      {nullptr, V{}},
      {" ", V{""}},
  };
  for (const Case& c : cases) EXPECT_EQ(Tokens(c.line), c.tokens) << (c.line ? c.line : "null");
}

TEST(TokenizeTest, ThirtyTokensAndAThousandCharacters) {
  std::string words;
  for (int i = 0; i < 40; ++i) words += "w" + std::to_string(i) + " ";
  std::vector<std::string> got = Tokens(words.c_str());
  ASSERT_EQ(got.size(), 30u);
  // The walk stops at the 30th token, which keeps the rest of the line.
  EXPECT_EQ(got[29].substr(0, 8), "w29 w30 ");
  // Only the first 1000 characters of a line are looked at.
  std::string longLine = std::string(995, 'x') + " tail end";
  // 995 letters, a space and "tail" make exactly 1000 characters, so " end" falls off. The space
  // after "tail" is gone too, which is why no empty last token follows.
  got = Tokens(longLine.c_str());
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1], "tail");
}

TEST(UnscrambleTest, ReversesThenRunsTheGeneratorStream) {
  // One byte: nothing to reverse, XOR with the first state's low byte.
  uint8_t one = 0x00;
  def_Unscramble(&one, 1, 0);
  EXPECT_EQ(one, 0x01);  // the generator from 0 gives 1 first
  uint8_t two[2] = {0x00, 0x10};
  // Reversal gives 0x10, 0x00. The states after 0 are 1 and 32785 (0x8011), so the results are
  // 0x10 ^ 0x01 = 0x11 and 0x00 ^ 0x11 = 0x11.
  const uint32_t state = def_Unscramble(two, 2, 0);
  EXPECT_EQ(two[0], 0x10 ^ 0x01);
  EXPECT_EQ(two[1], uint8_t(32785 & 0xFF));
  EXPECT_EQ(state & 0xFFFF, 32785u);
  // With no data the given state comes back unchanged.
  EXPECT_EQ(def_Unscramble(nullptr, 5, 7), 7u);
}

struct Call {
  int line;
  std::vector<std::string> tokens;
  bool operator==(const Call&) const = default;
};
// Globals, because the routine handed to the reader is a plain function that receives a token list
// and a line number and nothing else.
std::vector<Call> g_calls;
int g_stopAt = 0;

int Record(TokenList* tokens, int line) {
  Call c{line, {}};
  // A null list is the reader's call after the last line; it is stored as "<end>" so that tests
  // can check it came.
  if (tokens) {
    c.tokens.assign(tokens->tokens, tokens->tokens + tokens->count);
  } else {
    c.tokens = {"<end>"};
  }
  g_calls.push_back(c);
  // Line numbers start at 1, so a g_stopAt of 0 does not stop the reading.
  return line == g_stopAt ? 77 : 0;
}

class DefFileTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    g_calls.clear();
    g_stopAt = 0;
  }
  const std::vector<std::string> lines_ = {"first a b", "", "/comment", "//x y", "second \"q r\""};
  const std::string text_ = "first a b\r\n\r\n/comment\r\n//x y\r\nsecond \"q r\"\r\nlast line, kept";
  const std::vector<Call> expected_ = {{1, {"first", "a", "b"}},
                                       {5, {"second", "q r", ""}},
                                       {6, {"last", "line", "kept"}},
                                       {7, {"<end>"}}};
};

TEST_F(DefFileTest, LinesCommentsAndALastLineWithoutCrLf) {
  WriteLoose("plain.def", text_);
  EXPECT_EQ(def_ReadFile("plain.def", Record, 0), 0);
  EXPECT_EQ(g_calls, expected_);
}

TEST_F(DefFileTest, KeyedFilesRoundTripThroughAnArchive) {
  const uint32_t key = kDefinitionFileKey;
  WriteArchive("ks2.pff", {{"items.def", demo::ScrambleDef(Bytes(text_), key)},
                           {"tiny.def", {'a', 'b', 'c'}}});
  ASSERT_NE(Mount("ks2.pff"), nullptr);
  EXPECT_EQ(def_ReadFile("Items.Def", Record, key), 0);
  EXPECT_EQ(g_calls, expected_);
  // Under four bytes a keyed file holds no text at all.
  g_calls.clear();
  EXPECT_EQ(def_ReadFile("tiny.def", Record, key), 0);
  EXPECT_EQ(g_calls, (std::vector<Call>{{1, {"<end>"}}}));
  // The writer's tool-side inverse agrees.
  std::vector<uint8_t> back;
  ASSERT_TRUE(demo::UnscrambleDef(demo::ScrambleDef(Bytes(text_), key), key, &back));
  EXPECT_EQ(back, Bytes(text_));
}

TEST_F(DefFileTest, ARoutineResultStopsTheReading) {
  WriteLoose("plain.def", text_);
  g_stopAt = 5;
  EXPECT_EQ(def_ReadFile("plain.def", Record, 0), 77);
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls.back().line, 5);
  EXPECT_EQ(def_ReadFile("missing.def", Record, 0), 1);
}

TEST_F(DefFileTest, NoMemoryForTheTextGivesTwo) {
  WriteLoose("plain.def", text_);
  testing::ExhaustPool(false);
  EXPECT_EQ(def_ReadFile("plain.def", Record, 0), 2);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(file_CloseDisk(), -1);  // the file was closed again
}

TEST_F(DefFileTest, TextFilesLineByLine) {
  const std::string longLine(1500, 'z');
  WriteLoose("ks2.cfg", "one 1\nTWO \"2 2\"\r\n\n/skip\n" + longLine + "\nlast");
  EXPECT_EQ(def_ReadTextFile("KS2.CFG", Record), 0);
  // The long line arrives in pieces of 699 characters, each counted.
  std::vector<Call> want = {{1, {"one", "1"}},
                            {2, {"TWO", "2 2", ""}},
                            {5, {std::string(699, 'z')}},
                            {6, {std::string(699, 'z')}},
                            {7, {std::string(102, 'z')}},
                            {8, {"last"}},
                            {9, {"<end>"}}};
  EXPECT_EQ(g_calls, want);
  EXPECT_EQ(def_ReadTextFile("none.cfg", Record), 1);
}

}  // namespace
}  // namespace ks2
