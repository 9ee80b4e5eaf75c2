/*
 * Checks how a port's font number, style, size and text mode turn into a logical font and then
 * into an opened one. The first suite swaps in a fixed font and counts the fonts made, so that
 * needless or missing remakes show up. Further tests feed damaged face and style texts to the
 * parsers and compare the files opened for real faces with fontconfig's answer. The last group
 * picks the default face in child processes, because one outcome ends the program.
 */
#include "wargame/Tools/qdText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/backends/headless/headless.h"
#include "platform/core/tests/run_command.h"
#include "platform/core/tests/temp_folder.h"
#include "platform/video/backend.h"
#include "wargame/shell/errors.h"
#include "wargame/shell/offscreen_ports.h"
#include "wargame/shell/tests/display_fixture.h"

namespace hf4 {
namespace {

using testing::DisplayTest;

// The fixed font in place of the platform's faces, counting the fonts made.
class TextState : public DisplayTest {
 protected:
  // The font maker has to be in place before the port is allocated, because a new port gets its
  // font at once. The counter is cleared last so that this first font is not charged to a test.
  void SetUp() override {
    DisplayTest::SetUp();
    SetFontMakerForTest([this](const LogFont& lf) {
      ++made;
      // The logical height is the size negated, -12 for size 12, so the sign is dropped for the
      // opener.
      return plat::OpenFont({plat::kFixedFontFace, std::abs(lf.height), lf.weight, lf.italic != 0, lf.underline != 0});
    });
    InitFonts();
    SetDefaultFontFaceForTest("Default Face");
    port = AllocOffscreenSurface({0, 0, 32, 16});
    ASSERT_NE(port, nullptr);
    qd_SetGWorld(port);
    made = 0;
  }
  // The font maker captures this fixture, so it must be removed before the fixture is destroyed; a
  // later font would otherwise call into a dead object.
  void TearDown() override {
    SetFontMakerForTest({});
    SetDefaultFontFaceForTest("");
    DisplayTest::TearDown();
  }
  int made = 0;
  DrawPort* port = nullptr;
};

// Each case starts from font 0, plain, size 12, and `fonts` is the number made by its calls alone.
// For example, qd_SetFont(5, 20, 3) changes number, size and style, with 3 being bold plus italic,
// but makes one font of weight 700. Going through 1001 first costs one more, hence 2. A null face
// is not compared.
TEST_P(TextState, ChangesAndTheFontsTheyMake) {
  const struct {
    const char* name;
    std::function<void()> calls;
    int number, style, weight, italic, size, fonts;
    const char* face;
  } cases[] = {
      {"1001 keeps its bold through a plain style", [] { qd_TextFont(1001); qd_TextFace(0); }, 1001, 1, 700, 0, 12, 1,
       "Default Face"},
      {"italic after plain is of weight 400", [] { qd_TextFace(0); qd_TextFace(2); }, 0, 2, 400, 1, 12, 1, nullptr},
      {"a style without bold resets the weight", [] { qd_TextFace(1); qd_TextFace(2); }, 0, 2, 400, 1, 12, 2,
       nullptr},
      {"a style equal to the port's state makes no font", [] { qd_SetTextStyle(10); }, 0, 0, 400, 0, 12, 0,
       nullptr},
      {"an unchanged size makes no font", [] { qd_TextSize(12); qd_TextMode(1); }, 0, 0, 400, 0, 12, 0, nullptr},
      {"a new size", [] { qd_TextSize(14); }, 0, 0, 400, 0, 14, 1, nullptr},
      {"SetFont makes one font for three changes", [] { qd_SetFont(5, 20, 3); }, 5, 3, 700, 1, 20, 1,
       "Liberation Mono"},
      {"SetFont from 1001 keeps a requested bold", [] { qd_TextFont(1001); qd_SetFont(3, 12, 1); }, 3, 1, 700, 0, 12,
       2, "Liberation Sans"},
      {"SetFont from 1001 without bold is plain", [] { qd_TextFont(1001); qd_SetFont(3, 12, 0); }, 3, 0, 400, 0, 12,
       2, "Liberation Sans"},
      {"a style table entry", [] { qd_SetTextStyle(5); }, 1001, 1, 700, 0, 16, 1, "Default Face"},
      {"font 0 is the serif face", [] { qd_TextFont(1); qd_TextFont(0); }, 0, 0, 400, 0, 12, 2, "Liberation Serif"},
      {"font 1 is the fixed-pitch face", [] { qd_TextFont(1); }, 1, 0, 400, 0, 12, 1, "Liberation Mono"},
      {"a number outside the table takes the default face", [] { qd_TextFont(99); }, 99, 0, 400, 0, 12, 1,
       "Default Face"},
      {"a style number outside the table is ignored", [] { qd_SetTextStyle(27); qd_SetTextStyle(-1); }, 0, 0, 400, 0,
       12, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Undoes the previous case on the shared port; the counter is cleared afterwards so that this
    // reset does not count.
    InitPortFont(port);
    made = 0;
    c.calls();
    EXPECT_EQ(port->fontNumber, c.number);
    EXPECT_EQ(port->textStyle, c.style);
    EXPECT_EQ(port->logFont.weight, c.weight);
    EXPECT_EQ(port->logFont.italic, c.italic);
    EXPECT_EQ(port->textSize, c.size);
    EXPECT_EQ(port->logFont.height, -c.size);
    EXPECT_EQ(made, c.fonts);
    // The opened font must match the logical one, or a change was recorded without remaking the
    // font.
    EXPECT_EQ(port->font->logFont, port->logFont);
    if (c.face) {
      EXPECT_STREQ(port->logFont.faceName, c.face);
    }
  }
  // The last case leaves font 0, so each of these three calls really changes the number.
  qd_TextFont(1000);
  EXPECT_EQ(port->logFont.pitchAndFamily, 34);
  qd_TextFont(0);
  EXPECT_EQ(port->logFont.pitchAndFamily, 18);
  qd_TextFont(1);
  EXPECT_EQ(port->logFont.pitchAndFamily, 50);
}

TEST_P(TextState, StyleSizesAndWidths) {
  EXPECT_EQ(GetTextStyleTable()[4].size, 10);
  EXPECT_EQ(StyleSizeForValue(99), 10);
  EXPECT_EQ(StyleSizeForValue(100), 14);
  EXPECT_EQ(StyleSizeForValue(200), 18);
  qd_TextSize(10);  // the fixed font advances 5 a byte
  EXPECT_EQ(qd_TextWidth("abcdef", 3, 0), 0);
  // The arguments are text, first byte and count: 2 bytes at 5 give 10. From byte 4 only 2 of the
  // 9 asked for remain, which is 10 again, and a start past the end gives 0.
  EXPECT_EQ(qd_TextWidth("abcdef", 3, 2), 10);
  EXPECT_EQ(qd_TextWidth("abcdef", 4, 9), 10);  // never past the text's end
  EXPECT_EQ(qd_TextWidth("abcdef", 9, 1), 0);
  EXPECT_EQ(qd_StringWidth("abcdef"), 30);
  EXPECT_EQ(qd_StringWidth(nullptr), 0);
}

TEST_P(TextState, PortsHaveTheirFontAppliedAtEveryOpenAndFreeItWhenDisposed) {
  const int live = LiveFontCount();
  DrawPort* other = AllocOffscreenSurface({0, 0, 8, 8});
  EXPECT_EQ(made, 1);  // a new port has its font
  ASSERT_NE(other->font, nullptr);
  EXPECT_EQ(LiveFontCount(), live + 1);
  qd_SetGWorld(other);
  // Mode and size are set while no context is open, so the port has to remember them until the
  // first open below.
  qd_TextMode(0);
  qd_TextSize(8);
  for (int open = 0; open < 2; ++open) {
    ASSERT_EQ(qd_OpenPortDC(), 1);
    plat::DrawContext* dc = qd_GetDC();
    EXPECT_EQ(dc->bkMode(), plat::BkMode::Opaque);
    EXPECT_EQ(dc->font(), other->font->face);
    EXPECT_EQ(dc->textAlign(), plat::kAlignBaseline | plat::kAlignUpdateCP);
    qd_TextMode(1);  // changes on an open context reach it at once
    EXPECT_EQ(dc->bkMode(), plat::BkMode::Transparent);
    // The first round goes from 8 to 9 and the second back to 8, so both calls are real changes
    // that replace the font under an open context.
    qd_TextSize(open ? 8 : 9);
    EXPECT_EQ(dc->font(), other->font->face);
    qd_TextMode(0);
    qd_ClosePortDC();
    EXPECT_EQ(other->savedFont, nullptr);
  }
  qd_DisposePort(other);
  EXPECT_EQ(LiveFontCount(), live);
  // This also disposes the fixture's own port, whose font was still counted in `live`.
  qd_DisposeAllPorts();
  EXPECT_EQ(LiveFontCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(BothFormats, TextState, ::testing::Values(false, true), testing::FormatName);

// --- The library's face and style texts --------------------------------------------

TEST(FontTexts, DamagedTextsKeepTheirDefaults) {
  // Semicolons and line ends both separate fields, and a run of them counts as one, so
  // "\r\n;;7\n;Face\r" gives 7 and "Face". A number that is malformed or out of range becomes 0
  // without losing the face after it.
  const struct {
    const char* text;
    int number;
    const char* face;
  } faces[] = {
      {"3;Liberation Sans", 3, "Liberation Sans"},
      {"\r\n;;7\n;Face\r", 7, "Face"},
      {"x3;Face", 0, "Face"},
      {"99999;Face", 0, "Face"},
      {"-2;Face", 0, "Face"},
      {"4", 4, ""},
      {"", 0, ""},
  };
  for (const auto& c : faces) {
    FontFaceEntry entry;
    ParseFontFaceText(c.text, entry);
    EXPECT_EQ(entry.number, c.number) << c.text;
    EXPECT_STREQ(entry.face, c.face) << c.text;
  }
  // An over-long face is cut to its field.
  FontFaceEntry entry;
  ParseFontFaceText("5;" + std::string(200, 'F'), entry);
  EXPECT_EQ(std::string(entry.face), std::string(sizeof entry.face - 1, 'F'));

  // The first field is a label and is not stored. Each later field is judged alone: in
  // "Label;12a;1;1x" the number falls back to 1000 and the size to 12, while style 1 is kept.
  const struct {
    const char* text;
    int number, style, size;
  } styles[] = {
      {"Label;1001;1;16", 1001, 1, 16},
      {"Label;3", 3, 0, 12},
      {"Label;3;8;0", 3, 0, 12},  // style and size out of range
      {"Label;3;7;200", 3, 7, 200},
      {"Label;;;", 1000, 0, 12},
      {"Label;12a;1;1x", 1000, 1, 12},
  };
  for (const auto& c : styles) {
    TextStyleEntry style;
    ParseTextStyleText(c.text, style);
    EXPECT_EQ(style.fontNumber, c.number) << c.text;
    EXPECT_EQ(style.style, c.style) << c.text;
    EXPECT_EQ(style.size, c.size) << c.text;
  }
}

// --- Installed faces ------------------------------------------------------------------

std::string FcMatchFile(const std::string& pattern) {
  // The pattern is put between single quotes for the shell, so it must not contain one. Only the
  // first line of output is used, and a command that fails gives an empty string.
  auto out = plat::testing::RunCommand("fc-match -f '%{file}\\n' '" + pattern + "'");
  return out ? out->substr(0, out->find('\n')) : "";
}

class InstalledFaces : public DisplayTest {};

TEST_P(InstalledFaces, EveryFontNumberWeightAndSlantOpensTheFileFontconfigNames) {
  if (!plat::testing::HaveCommand("fc-match")) GTEST_SKIP() << "no fc-match";
  InitFonts();
  SetDefaultFontFaceForTest("Liberation Sans");
  DrawPort* port = AllocOffscreenSurface({0, 0, 8, 8});
  qd_SetGWorld(port);
  for (int number : {0, 1, 2, 3, 4, 5, 6, 7, 1000, 1001}) {
    for (int style : {0, kStyleBold, kStyleItalic, kStyleBold | kStyleItalic}) {
      qd_SetFont(number, 13, style);
      // Weight and slant are read back from the port and not from `style`, because font 1001 stays
      // bold even when a plain style is asked for.
      const bool bold = port->logFont.weight == 700, italic = port->logFont.italic != 0;
      const std::string pattern = std::string(port->logFont.faceName) + (bold ? ":weight=bold" : ":weight=regular") +
                                  (italic ? ":slant=italic" : ":slant=roman");
      ASSERT_NE(port->font->face, nullptr) << pattern;
      EXPECT_EQ(port->font->face->file(), FcMatchFile(pattern)) << number << " " << style;
    }
  }
  SetDefaultFontFaceForTest("");
}

INSTANTIATE_TEST_SUITE_P(OneFormat, InstalledFaces, ::testing::Values(false), testing::FormatName);

// --- The default face ---------------------------------------------------------------------

// ChooseDefaultFontFace under a fontconfig configuration of its own, in a
// child process (the last case shuts the program down); every box it shows
// goes to standard error as "caption: text", and then the face it chose.
class DefaultFace : public ::testing::Test {
 protected:
  // Never returns: the child ends with 7 once a face is chosen, or earlier inside
  // ChooseDefaultFontFace. An empty directory keeps the system's font configuration.
  void Choose(const std::string& fontDirectory) {
    plat::UseBackend(plat::BackendKind::Headless);
    plat::headless::Reset();
    testing::UseResourceLibrary();
    if (!fontDirectory.empty()) {
      // Only faces below the given directory are visible to this configuration, and the cache goes
      // to the temporary folder.
      std::ofstream(temp_ / "fonts.conf") << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << fontDirectory
                                          << "</dir><cachedir>" << temp_.path() << "</cachedir></fontconfig>\n";
      // An exit code no case expects, so a failed setup cannot pass for a result.
      if (!plat::UseFontConfigFile(temp_ / "fonts.conf")) std::_Exit(90);
    }
    InitFonts();
    ChooseDefaultFontFace();
    std::fprintf(stderr, "chose [%s]\n", GetDefaultFontFace());
    std::exit(7);
  }
  plat::testing::TempFolder temp_;
};

TEST_F(DefaultFace, TheFirstFacePresentIsChosen) {
  EXPECT_EXIT(Choose(""), ::testing::ExitedWithCode(7), "^chose \\[Liberation Sans\\]\n$");
}

TEST_F(DefaultFace, AMissingFirstFaceWarnsAndTakesTheFallback) {
  // The folder that holds DejaVu Sans serves as the whole font directory, which leaves the first
  // choice out and the fallback in.
  const std::string dejavu = FcMatchFile("DejaVu Sans");
  ASSERT_FALSE(dejavu.empty());
  EXPECT_EXIT(Choose(std::filesystem::path(dejavu).parent_path()), ::testing::ExitedWithCode(7),
              "^Hedgefire: The typeface \"Liberation Sans\" is not installed[^\n]*\nchose \\[DejaVu Sans\\]\n$");
}

TEST_F(DefaultFace, WithoutBothFacesTheProgramWarnsTwiceAndShutsDown) {
  std::filesystem::create_directory(temp_ / "none");
  // The pattern is anchored at both ends and has no "chose" line, so the program must end before
  // the choice returns.
  EXPECT_EXIT(Choose(temp_ / "none"), ::testing::ExitedWithCode(kFailureExitCode),
              "^Hedgefire: The typeface \"Liberation Sans\" is not installed[^\n]*\n"
              "Hedgefire: No typeface Hedgefire can use is installed[^\n]*\n$");
}

}  // namespace
}  // namespace hf4
