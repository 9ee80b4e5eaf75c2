/*
 * Checks the resource library from both sides: that the built one holds the texts, dialogs and
 * accelerators the shell asks for, and that the loader and string cache behave with small
 * libraries written to a temporary folder. Those tests write a library, load it and then ask for
 * texts by id; the cache is global and is freed after each fixture test. Failures that end the
 * program run in child processes and are matched against their trace. The remaining tests cover
 * the format check, the crash box text and the C-style string helpers.
 */
#include "wargame/Tools/TBX_Resource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tools/lib/hf4_resources.h"
#include "wargame/shell/crash_handler.h"
#include "wargame/shell/errors.h"
#include "wargame/shell/tests/shell_fixture.h"
#include "wargame/shell/trace.h"
#include "wargame/shell/window.h"

namespace hf4 {
namespace {

using testing::BuiltResource;
using testing::TempFolder;

// A library holding the three fixed texts and the given ones.
std::string WriteLibrary(const TempFolder& temp, const std::vector<std::pair<uint32_t, std::string>>& texts) {
  demo::ResourceWriter writer;
  // Every library needs these: without 30026 the load itself ends the program. The second is the
  // caption and the third the message of the box shown for a missing text.
  writer.AddText(30025, "Resources");
  writer.AddText(30026, "Caption");
  writer.AddText(30027, "A text is missing.");
  for (const auto& [id, text] : texts) writer.AddText(id, text);
  const std::string path = temp / "HFResourceDLL";
  testing::WriteFile(path, writer.Bytes());
  return path;
}

class ResourceLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::UseBackend(plat::BackendKind::Headless);
    plat::headless::Reset();
  }
  // Cached texts outlive a test, so the next one could otherwise be given strings from an earlier
  // library.
  void TearDown() override { FreeStringCache(); }
  TempFolder temp_;
};

TEST_F(ResourceLibrary, EveryTextTheShellAsksForIsThereAndNotEmpty) {
  ResourceFile library;
  ASSERT_TRUE(library.Load(BuiltResource("HFResourceDLL"))) << library.error();
  const uint32_t ids[] = {6,     2052,  2053,  2054,  2062,  2101,  30000, 30001, 30002, 30003, 30004, 30005,
                          30008, 30009, 30010, 30014, 30023, 30025, 30026, 30027, 30227, 30239, 30288, 30289,
                          30389, 30405, 30452, 30453, 30454, 30550, 30551, 30592, 30593, 30594, 30595, 30597,
                          30598, 30599, 30600, 30622, 30625, 30626, 30628, 30650, 30651, 30652, 30653, 30654,
                          30655, 30656, 30657, 30658, 30723, 30724, 30725, 30726, 30727, 30728, 30729, 30730,
                          30752, 30753, 30919, 31003, 31009, 31012, 31013, 31125};
  for (uint32_t id : ids) {
    auto text = library.Find(kResString, id);
    ASSERT_TRUE(text) << id;
    EXPECT_FALSE(text->empty()) << id;
  }
  // The fixed texts have a tighter limit than the 511 characters that other texts are cut at.
  for (uint32_t id : {30025u, 30026u, 30027u}) EXPECT_LE(library.Find(kResString, id)->size(), 63u) << id;
  // Resource data is bytes with a length, so the string is built from both instead of relying on a
  // terminator.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(library.Find(kResString, 31009)->data()),
                        library.Find(kResString, 31009)->size()),
            "InstalledFrom");
  // The window class is found by the name it is registered under.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(library.Find(kResString, 30550)->data()),
                        library.Find(kResString, 30550)->size()),
            kMainWindowClassName);
  for (uint32_t id : {105u, 106u, 251u, 274u, 294u, 10000u, 10026u, 10038u, 10041u})
    EXPECT_TRUE(library.Find(kResDialog, id)) << id;
  auto accelerators = library.Find(kResAccelerators, 247);
  ASSERT_TRUE(accelerators);
  auto table = DecodeAccelerators(*accelerators);
  ASSERT_TRUE(table);
  EXPECT_FALSE(table->empty());
}

// The conversions of a printf-style text without flags, width and precision:
// "s" for "%s", "lX" for "%08lX"; "%%" is none.
std::vector<std::string> Conversions(std::string_view text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    // For "%08lX", j skips "08", start stays at the length modifier, j moves on to X, and "lX" is
    // stored.
    size_t j = i + 1;
    while (j < text.size() && std::strchr("-+ #0123456789.", text[j])) ++j;
    const size_t start = j;
    while (j < text.size() && std::strchr("hlLqjzt", text[j])) ++j;
    // Counts as a literal percent only when nothing stands between the two signs. Moving i to the
    // second one keeps it from being read as the start of another conversion.
    if (j < text.size() && text[j] == '%' && j == i + 1) {
      i = j;
      continue;
    }
    // In a text that ends inside a conversion, substr stops at the end and yields an incomplete
    // entry, which then fails to match the expected list.
    out.emplace_back(text.substr(start, j + 1 - start));
    i = j;
  }
  return out;
}

TEST_F(ResourceLibrary, PrintfTextsTakeTheArgumentsTheShellPasses) {
  ResourceFile library;
  ASSERT_TRUE(library.Load(BuiltResource("HFResourceDLL"))) << library.error();
  const std::pair<uint32_t, std::vector<std::string>> texts[] = {
      {31125, {"s"}},   // the folder's relative path
      {30753, {"lX"}},  // the fault's address, an unsigned long
  };
  for (const auto& [id, conversions] : texts) {
    auto bytes = library.Find(kResString, id);
    ASSERT_TRUE(bytes) << id;
    const std::string text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    // The whole list is compared, so an extra conversion, which would read an argument nobody
    // passed, fails as well as a wrong one.
    EXPECT_EQ(Conversions(text), conversions) << id << ": " << text;
  }
}

TEST_F(ResourceLibrary, TheSameIdGivesTheSamePointerAndGrowthKeepsOldPointers) {
  std::vector<std::pair<uint32_t, std::string>> texts;
  for (uint32_t id = 1; id <= 200; ++id) texts.push_back({id, "text " + std::to_string(id)});
  LoadResourceLibraryFrom(WriteLibrary(temp_, texts));
  const char* first = GetResString(1);
  EXPECT_STREQ(first, "text 1");
  EXPECT_EQ(GetResString(1), first);
  std::vector<const char*> pointers;
  // Entry 129 is the first past 128, and the capacity is then 256. Id 1 was already asked for
  // twice but is counted once, and the three fixed texts are not counted.
  for (uint32_t id = 1; id <= 129; ++id) pointers.push_back(GetResString(id));
  EXPECT_EQ(GetStringCache()->capacity(), 256u);
  EXPECT_EQ(GetStringCache()->used(), 129u);
  // Callers keep these pointers, so growing the cache must not move the texts it already holds.
  for (uint32_t id = 1; id <= 129; ++id) {
    EXPECT_EQ(GetResString(id), pointers[id - 1]);
    EXPECT_EQ(std::string(pointers[id - 1]), "text " + std::to_string(id));
  }
  auto copy = LoadStringCopy(5);
  EXPECT_STREQ(copy.get(), "text 5");
  // The copy has storage of its own, which the caller owns and frees.
  EXPECT_NE(copy.get(), GetResString(5));
}

TEST_F(ResourceLibrary, TwoThreadsFillTheCacheTogether) {
  // The sound thread asks for its error texts while the window thread asks
  // for its own (a race ThreadSanitizer reports without the cache's lock).
  std::vector<std::pair<uint32_t, std::string>> texts;
  for (uint32_t id = 1; id <= 400; ++id) texts.push_back({id, "text " + std::to_string(id)});
  LoadResourceLibraryFrom(WriteLibrary(temp_, texts));
  // Sized before the thread starts, so the thread only writes to existing elements and the vector
  // never reallocates. This thread reads them after the join.
  std::vector<const char*> other(200);
  std::thread sound([&] {
    for (uint32_t id = 201; id <= 400; ++id) other[id - 201] = GetResString(id);
  });
  // The two id ranges do not overlap, so both threads keep adding new entries instead of finding
  // each other's.
  for (uint32_t id = 1; id <= 200; ++id) EXPECT_EQ(std::string(GetResString(id)), "text " + std::to_string(id));
  sound.join();
  for (uint32_t id = 201; id <= 400; ++id) {
    EXPECT_EQ(std::string(other[id - 201]), "text " + std::to_string(id));
    EXPECT_EQ(GetResString(id), other[id - 201]);
  }
}

TEST_F(ResourceLibrary, TextsAreCutAtFiveHundredElevenCharacters) {
  LoadResourceLibraryFrom(WriteLibrary(temp_, {{1, std::string(511, 'a')}, {2, std::string(600, 'b')}}));
  EXPECT_EQ(std::strlen(GetResString(1)), 511u);
  EXPECT_EQ(std::string(GetResString(2)), std::string(511, 'b'));
}

TEST_F(ResourceLibrary, AMissingLibraryEndsWithItsReason) {
  // The trace goes to standard error, where EXPECT_EXIT looks for the box text.
  SetTraceTarget("-");
  EXPECT_EXIT(LoadResourceLibraryFrom(temp_ / "HFResourceDLL"), ::testing::ExitedWithCode(kFailureExitCode),
              "box \\[HF Error\\] Unable to access HFResourceDLL Reason: 2");
}

TEST_F(ResourceLibrary, ADamagedLibraryIsRefusedLikeAMissingOne) {
  demo::ResourceWriter writer;
  writer.AddText(30025, "x");
  std::vector<uint8_t> bytes = writer.Bytes();
  bytes[24] = 0xFF;  // the entry's data offset now points past the end
  testing::WriteFile(temp_ / "HFResourceDLL", bytes);
  ResourceFile file;
  EXPECT_FALSE(file.Load(temp_ / "HFResourceDLL"));
  // Starts again from undamaged bytes so that the count is the only fault. The file on disk still
  // has the bad offset, and that is what the load below meets.
  bytes = writer.Bytes();
  bytes[12] = 0xFF;  // a count whose directory cannot fit
  EXPECT_FALSE(file.Parse(bytes));
  SetTraceTarget("-");
  EXPECT_EXIT(LoadResourceLibraryFrom(temp_ / "HFResourceDLL"), ::testing::ExitedWithCode(kFailureExitCode),
              "Unable to access HFResourceDLL Reason: [0-9]+");
}

TEST_F(ResourceLibrary, AMissingTextShowsTheStringErrorAndShutsDown) {
  // Id 77 is absent and id 2 is present but empty; both must end in the same box.
  LoadResourceLibraryFrom(WriteLibrary(temp_, {{1, "one"}, {2, ""}}));
  SetTraceTarget("-");
  // The middle of the pattern also matches line breaks, so the box may be followed by other trace
  // lines, but the shutdown has to run to its end.
  EXPECT_EXIT(GetResString(77), ::testing::ExitedWithCode(kFailureExitCode), "box \\[Caption\\] A text is missing\\.(.|\n)*shutdown: end");
  EXPECT_EXIT(GetResString(2), ::testing::ExitedWithCode(kFailureExitCode), "box \\[Caption\\] A text is missing\\.");
}

TEST_F(ResourceLibrary, AMissingFixedTextShowsTheReinstallBox) {
  // The caption 30026 is left out, so the box has to use wording that does not come from the
  // library.
  demo::ResourceWriter writer;
  writer.AddText(30025, "Resources");
  writer.AddText(30027, "A text is missing.");
  testing::WriteFile(temp_ / "HFResourceDLL", writer.Bytes());
  SetTraceTarget("-");
  EXPECT_EXIT(LoadResourceLibraryFrom(temp_ / "HFResourceDLL"), ::testing::ExitedWithCode(kFailureExitCode),
              "box \\[Hedgefire Error\\] String Error /rPlease reinstall\\.");
}

TEST(TextHelpers, OnlyTextsWithTheOneExpectedConversionAreFormats) {
  // `length` is the exact length modifier required and `conversions` the letters accepted. "%*s"
  // is refused because the star takes an argument of its own, and "%08llX" because ll is not l,
  // while "%%" does not count as a conversion.
  const struct {
    const char* text;
    const char* length;
    const char* conversions;
    bool format;
  } cases[] = {
      {"The folder \"%s\" is missing.", "", "s", true},
      {"100%% sure: %s", "", "s", true},
      {"at 0x%08lX.", "l", "xXu", true},
      {"at %-12.4lu", "l", "xXu", true},
      {"no conversion at all", "", "s", false},
      {"%s and %s", "", "s", false},
      {"%d", "", "s", false},
      {"%n", "", "s", false},
      {"%*s", "", "s", false},
      {"at %08X", "l", "xXu", false},  // an int where an unsigned long is passed
      {"at %08llX", "l", "xXu", false},
      {"cut at the end %", "", "s", false},
      {"cut at the end %08l", "l", "xXu", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsSingleArgumentFormat(c.text, c.length, c.conversions), c.format) << c.text;
}

TEST_F(ResourceLibrary, TheCrashBoxKeepsItsOwnTextWhenTheLibrarysTakesOtherArguments) {
  LoadResourceLibraryFrom(WriteLibrary(temp_, {{30752, "Crash"}, {30753, "Fault at %lX."}}));
  // Has to follow the load, because the box takes its text from the library that is loaded at this
  // moment.
  PrepareCrashBox();
  // Twelve characters are exactly "Fault at 2A."; whatever follows is not compared.
  EXPECT_EQ(CrashBoxText(0x2A).substr(0, 12), "Fault at 2A.");
  FreeStringCache();
  LoadResourceLibraryFrom(WriteLibrary(temp_, {{30752, "Crash"}, {30753, "Fault %s at %n"}}));
  PrepareCrashBox();
  EXPECT_EQ(CrashBoxText(0x2A).substr(0, 12), "Fault at 2A.");
}

TEST(TextHelpers, TokensAndSearchesAsTheCRoutines) {
  // A writable array, because the tokenizer, like strtok, ends each token inside the text. A null
  // first argument goes on from the previous position.
  char text[] = "Move;M;m";
  EXPECT_STREQ(StrToken(text, ";"), "Move");
  EXPECT_STREQ(StrToken(nullptr, ";"), "M");
  EXPECT_STREQ(StrToken(nullptr, ";"), "m");
  EXPECT_EQ(StrToken(nullptr, ";"), nullptr);
  // Filled with x so that bytes touched beyond the count would show.
  char dest[8] = "xxxxxxx";
  StrCopyN(dest, "abcdef", 3);
  EXPECT_EQ(std::string(dest, 7), "abcxxxx");  // no terminator at n
  EXPECT_EQ(StrCompareNoCase("Tanks.AZP", "tanks.azp"), 0);
  EXPECT_LT(StrCompare("a", "b"), 0);
  EXPECT_STREQ(StrFindLastChar("a\\b\\c", '\\'), "\\c");
  EXPECT_STREQ(StrFindAny("name?x", "?*"), "?x");
}

}  // namespace
}  // namespace hf4
