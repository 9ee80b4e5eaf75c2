// Font sheets as ImageMagick reads them: size, separator rows, start marks,
// bridges, and ink whose grey level is the glyph's coverage.
#include "tools/lib/font_sheet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "platform/core/tests/run_command.h"
#include "platform/core/tests/temp_folder.h"

namespace {

using plat::testing::HaveCommand;
using plat::testing::RunCommand;

TEST(FontSheet, LayoutAsImageMagickReadsIt) {
  if (!HaveCommand("convert") || !HaveCommand("identify")) GTEST_SKIP() << "ImageMagick is not installed";
  const std::vector<demo::SheetGlyph> glyphs = {
      {3, 2, 0, {255, 0, 128, 64, 0, 255}},  // its middle column is empty
      {2, 1, 0, {0, 0}},                     // a space
      {2, 3, 1, std::vector<uint8_t>(6, 200)},
  };
  const std::vector<uint8_t> sheet = demo::FontSheetPcx(glyphs, 12);
  ASSERT_FALSE(sheet.empty());
  plat::testing::TempFolder dir;
  const std::string file = dir / "sheet.pcx";
  ASSERT_TRUE(plat::WriteFileAtomic(file, sheet));
  EXPECT_EQ(RunCommand("identify -format '%w %h' '" + file + "'"), std::optional<std::string>("12 14"));
  EXPECT_TRUE(RunCommand("convert '" + file + "' '" + (dir / "sheet.png") + "'"));
  const std::optional<std::string> rgb = RunCommand("convert '" + file + "' -depth 8 rgb:-");
  ASSERT_TRUE(rgb);
  ASSERT_EQ(rgb->size(), 12u * 14 * 3);

  // What each pixel must be: 'S' separator, 'M' start mark, 'B' bridge,
  // a coverage value for ink, black elsewhere.
  struct Want {
    char kind = 0;
    int coverage = 0;
  };
  std::vector<Want> want(12 * 14);
  auto set = [&](int x, int y, Want w) { want[y * 12 + x] = w; };
  for (int x = 0; x < 12; ++x) set(x, 5, {'S'}), set(x, 13, {'S'});
  set(1, 0, {'M'});
  set(1, 6, {'M'});
  // Band 1 (rows 0..4): the first glyph from column 3 at row 3, the space
  // from column 8. Band 2 (rows 6..12): the third glyph one row lower.
  set(3, 3, {'I', 255}), set(4, 3, {'B'}), set(5, 3, {'I', 128});
  set(3, 4, {'I', 64}), set(5, 4, {'I', 255});
  set(8, 3, {'B'}), set(9, 3, {'B'});
  for (int y = 10; y < 13; ++y) set(3, y, {'I', 200}), set(4, y, {'I', 200});

  for (int y = 0; y < 14; ++y)
    for (int x = 0; x < 12; ++x) {
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      const auto* p = reinterpret_cast<const unsigned char*>(rgb->data()) + 3 * (y * 12 + x);
      const Want w = want[y * 12 + x];
      switch (w.kind) {
        case 'S': EXPECT_EQ(std::vector<int>(p, p + 3), (std::vector<int>{40, 40, 160})); break;
        case 'M': EXPECT_EQ(std::vector<int>(p, p + 3), (std::vector<int>{40, 160, 40})); break;
        case 'B': EXPECT_EQ(std::vector<int>(p, p + 3), (std::vector<int>{160, 40, 160})); break;
        case 'I':
          EXPECT_LE(std::abs(p[0] - w.coverage), 1);  // the red channel carries the coverage
          EXPECT_EQ(p[0], p[1]);
          EXPECT_EQ(p[0], p[2]);
          break;
        default: EXPECT_EQ(std::vector<int>(p, p + 3), (std::vector<int>{0, 0, 0}));
      }
    }
  // A glyph wider than the sheet cannot be laid out.
  EXPECT_TRUE(demo::FontSheetPcx(std::vector<demo::SheetGlyph>{{20, 1, 0, std::vector<uint8_t>(20, 9)}}, 12).empty());
}

}  // namespace
