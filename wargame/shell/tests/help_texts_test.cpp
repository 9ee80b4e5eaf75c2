// Help files read into hot-spot records, with the fixed font measuring (6
// pixels a byte at size 12, 7 at the help lines' size 14), and the file-open
// warning through the recorded boxes.
#include "wargame/shell/help_texts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "wargame/Tools/qdText.h"
#include "wargame/battle_data/game_files.h"
#include "wargame/shell/offscreen_ports.h"
#include "wargame/shell/tests/display_fixture.h"
#include "wargame/shell/tests/shell_fixture.h"
#include "wargame/shell/text_primitives.h"

namespace hf4 {
namespace {

// The lambda in kTestNeighbours reads this pointer at each call, so the constant table follows
// whichever surface SetUp has just allocated.
DrawPort* g_screenPort = nullptr;
const TextNeighbours kTestNeighbours{[] { return g_screenPort; }, [] { return 12; }};

class HelpTexts : public testing::DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    // Set before InitFonts, so that fonts made there get the fixed face the pixel counts below
    // rely on. A LogFont height may be negative, hence the abs.
    SetFontMakerForTest([](const LogFont& lf) {
      return plat::OpenFont({plat::kFixedFontFace, std::abs(lf.height), lf.weight, lf.italic != 0, lf.underline != 0});
    });
    InitFonts();
    g_screenPort = AllocOffscreenSurface({0, 0, 800, 600});
    qd_SetGWorld(g_screenPort);
    SetTextNeighboursForTest(&kTestNeighbours);
  }
  void TearDown() override {
    // The neighbours go first, so nothing can ask them for the screen port once it is null.
    SetTextNeighboursForTest(nullptr);
    SetFontMakerForTest({});
    g_screenPort = nullptr;
    DisplayTest::TearDown();
  }
  // Binary mode keeps "\r\n" as written on any platform. The temporary stream is destroyed at the
  // end of its statement, which flushes and closes the file before Open reads it. A failed open is
  // only an EXPECT, since ASSERT cannot be used in a function that returns a value.
  HelpText Parse(const std::string& bytes) {
    const std::string path = temp_ / "help.txt";
    std::ofstream(path, std::ios::binary) << bytes;
    GameFile file;
    EXPECT_TRUE(file.Open(path, "r"));
    HelpText help;
    ParseHelpText(file, help);
    return help;
  }
  plat::testing::TempFolder temp_;
};

TEST_P(HelpTexts, RecordsFromTheirLines) {
  const std::string wide(100, 'w');  // 600 pixels at size 12
  const std::string words = "aa bbb cc dddd ee ffffff gg hhh ii jjjj kk llll mm nnnn oo pppp qq rrrrr ss tttt uu vv ww xx";
  // With the space and seven w's added below, the text is exactly 100 bytes, the figure the
  // wrapping width is worked out from.
  ASSERT_EQ(words.size(), 92u);
  const std::string unbreakable(40, '\x01');  // 240 pixels, nothing printable
  const HelpText help = Parse(
      "10 20 110 60 \"Quit\" \"Ends the game.\"\r\n"            // CR LF
      "1 2 3 4  \"not read\"\n"                                  // two spaces: bare
      "5 6 7 8 \"Say \"\"hi\"\"\" \"He said \"\"go\"\".\"\n"     // doubled quotes
      "9 9 9\n"                                                  // three numbers: skipped
      "0 0 800 600 \"Wide\" \"" + words + " " + wide.substr(0, 7) + "\"\n"
      "0 0 1 1 \"Kept\" \"" + unbreakable + "\"\n"
      "0 0 1 1 \"\" \"x\"\n");
  // Seven lines go in and "9 9 9" leaves no record, so the indices after it move down: "Wide" is
  // spots[3].
  ASSERT_EQ(help.spots.size(), 6u);
  const HelpHotSpot& quit = help.spots[0];
  EXPECT_EQ(quit.rect, (plat::Rect{10, 20, 110, 60}));
  EXPECT_EQ(quit.status, "Quit");
  EXPECT_FALSE(quit.noStatus);
  EXPECT_EQ(quit.lines, (std::vector<std::string>{"Ends the game."}));

  EXPECT_EQ(help.spots[1].rect, (plat::Rect{1, 2, 3, 4}));
  // noStatus tells a line without quoted texts from one whose status is quoted but empty, as in
  // spots[5].
  EXPECT_TRUE(help.spots[1].noStatus);
  EXPECT_TRUE(help.spots[1].lines.empty());

  // Doubled quotes do not end the text, and they stay doubled in the record.
  EXPECT_EQ(help.spots[2].status, "Say \"\"hi\"\"");
  EXPECT_EQ(help.spots[2].lines, (std::vector<std::string>{"He said \"\"go\"\"."}));

  // 100 bytes, 600 pixels: n = 30, then 20, root 4, lines of at most 150
  // pixels, measured in the help lines' font.
  const HelpHotSpot& wrapped = help.spots[3];
  ASSERT_GT(wrapped.lines.size(), 3u);
  std::string joined;
  for (const std::string& line : wrapped.lines) {
    // At 7 pixels a byte, 146 pixels hold at most 20 bytes: 140 fit, 147 do not.
    EXPECT_LE(7 * static_cast<int>(line.size()), 150 - 4) << line;
    // A break uses up the space it falls on, so joining with single spaces must give back the
    // whole text, with no word lost or split.
    joined += (joined.empty() ? "" : " ") + line;
  }
  EXPECT_EQ(joined, words + " " + wide.substr(0, 7));

  EXPECT_EQ(help.spots[4].status, "Kept");
  EXPECT_TRUE(help.spots[4].lines.empty());
  EXPECT_EQ(help.spots[5].status, "");
  EXPECT_FALSE(help.spots[5].noStatus);
  EXPECT_EQ(help.spots[5].lines, (std::vector<std::string>{"x"}));
}

TEST_P(HelpTexts, LimitsOfRecordsLinesAndLineLength) {
  std::string many;
  for (int i = 0; i < 151; ++i) many += std::to_string(i) + " 0 1 1 \"s" + std::to_string(i) + "\" \"h\"\n";
  const HelpText records = Parse(many);
  ASSERT_EQ(records.spots.size(), 150u);
  // The first 150 records are kept, s0 to s149; s150 is dropped.
  EXPECT_EQ(records.spots.back().status, "s149");

  // A line past 59 999 characters is cut and its rest dropped (it would
  // read as a record of its own).
  std::string longLine = "1 1 2 2 \"long\" \"" + std::string(kHelpLineMax, 'a') + "\" 3 3 4 4 \"rest\" \"r\"\n";
  longLine += "5 5 6 6 \"next\" \"n\"\n";
  const HelpText cut = Parse(longLine);
  // The "rest" record would make three if the tail of the cut line were read on as a new line.
  ASSERT_EQ(cut.spots.size(), 2u);
  EXPECT_EQ(cut.spots[1].status, "next");
  size_t total = 0;
  for (const std::string& line : cut.spots[0].lines) total += line.size();
  EXPECT_LT(total, static_cast<size_t>(kHelpLineMax));

  // A text that breaks into more than 49 lines keeps 49.
  std::string words;
  // These 15 000 bytes stay well below the line length limit, so only the limit on the number of
  // lines applies.
  for (int i = 0; i < 5000; ++i) words += "ab ";
  const HelpText lines = Parse("0 0 1 1 \"s\" \"" + words + "\"\n");
  ASSERT_EQ(lines.spots.size(), 1u);
  EXPECT_EQ(lines.spots[0].lines.size(), static_cast<size_t>(kHelpLinesMax));
}

TEST_P(HelpTexts, HotSpotRectangles) {
  const struct {
    const char* line;
    // Index of the space after the fourth number: 12 in the first case. Without that space the
    // result is -1, and a word that is no number counts as 0.
    int position;
    plat::Rect rect;
  } cases[] = {
      {"10 20 110 60 \"a\"", 12, {10, 20, 110, 60}},
      {"1 2 3 4 ", 7, {1, 2, 3, 4}},
      {"x 2 -3 4 ", 8, {0, 2, -3, 4}},
      {"1 2 3 4", -1, {}},
      {"", -1, {}},
  };
  for (const auto& c : cases) {
    plat::Rect rect;
    EXPECT_EQ(ParseHotSpotRect(c.line, rect), c.position) << c.line;
    // After a failure the rectangle's contents are left unchecked.
    if (c.position >= 0) {
      EXPECT_EQ(rect, c.rect) << c.line;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothFormats, HelpTexts, ::testing::Values(false, true), testing::FormatName);

class FileOpenWarning : public testing::ShellTest {};

TEST_F(FileOpenWarning, ShowsTheTextWithThePathUnderItsCaption) {
  // Code 2 must leave the record empty, so the single box counted later can only come from code 1.
  ReportFileOpenFailure("C:\\HF4\\Maps\\Hamlet.txt", 2);
  EXPECT_TRUE(plat::headless::Recorded().messageBoxes.empty());
  ReportFileOpenFailure("C:\\HF4\\Maps\\Hamlet.txt", 1);
  const auto boxes = plat::headless::Recorded().messageBoxes;
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, GetResString(30935));
  // The path as this system spells it, "/" between the names.
  EXPECT_NE(boxes[0].text.find("C:/HF4/Maps/Hamlet.txt could not be opened"), std::string::npos) << boxes[0].text;
  EXPECT_EQ(boxes[0].icon, plat::MessageIcon::Warning);
}

}  // namespace
}  // namespace hf4
