// The demo image archive as Python's struct module reads its documented
// layout: header, 48-byte entries, pixel rows where the entries point.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/tests/run_command.h"
#include "platform/core/tests/temp_folder.h"
#include "tools/lib/hf4_images.h"

// The file's own namespace: its script and helpers share names with its
// neighbours' in the unity build.
namespace hf4_images_checks {
namespace {

// Prints the count, then per picture its size and whether its offset follows
// the previous picture's pixels; then two of picture 11's pixels.
constexpr const char* kScript = R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
_, _, count = struct.unpack_from('<III', data, 0)
print(count)
expected = 12 + 48 * count
entries = []
for i in range(count):
    name = data[12 + 48 * i:12 + 48 * i + 32].rstrip(b'\0').decode()
    w, h, _, off = struct.unpack_from('<IIII', data, 12 + 48 * i + 32)
    entries.append((w, h, off))
    print(i, name, w, h, off == expected)
    expected = off + w * h * 2
print(expected == len(data))
w, h, off = entries[11]
px = lambda x, y: struct.unpack_from('<H', data, off + 2 * (y * w + x))[0]
print(hex(px(0, 0)), hex(px(60, h // 2)))
)";

TEST(Hf4ImagesTest, ArchiveLayoutAsPythonReadsIt) {
  plat::testing::TempFolder dir;
  const std::string archive = dir / "HFImages.pix";
  ASSERT_TRUE(demo::WriteImageArchive(archive, demo::Hf4DemoPictures()));
  const std::string script = dir / "pix.py";
  std::ofstream(script) << kScript;
  if (!plat::testing::HaveCommand("python3")) GTEST_SKIP() << "python3 not available";
  const auto out = plat::testing::RunCommand("python3 '" + script + "' '" + archive + "'");
  ASSERT_TRUE(out);
  std::istringstream in(*out);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 1u + 23u + 2u);
  EXPECT_EQ(lines[0], "23");
  EXPECT_EQ(lines[1 + 10], "10 Main menu 800 600 True");
  EXPECT_EQ(lines[1 + 11], "11 Title 640 480 True");
  EXPECT_EQ(lines[1 + 3], "3 Game set-up 800 600 True");
  EXPECT_EQ(lines[1 + 4], "4 Debrief 800 600 True");
  EXPECT_EQ(lines[1 + 20], "20 Details after a battle 800 600 True");
  EXPECT_EQ(lines[1 + 21], "21 Unit details 800 600 True");
  EXPECT_EQ(lines[1 + 22], "22 Strategic map 800 600 True");
  EXPECT_EQ(lines[24], "True");  // the pixels end the file
  // The title's light frame (232, 224, 200) and its dark band (40, 40, 32),
  // as 5-5-5 pixels.
  std::ostringstream want;
  want << std::hex << "0x" << ((232 >> 3) << 10 | (224 >> 3) << 5 | (200 >> 3)) << " 0x"
       << ((40 >> 3) << 10 | (40 >> 3) << 5 | (32 >> 3));
  EXPECT_EQ(lines[25], want.str());
}

// The unit icons as ImageMagick reads them: 43 cells of 33 x 29 side by
// side, each a coloured badge inside a white (transparent) border.
TEST(Hf4ImagesTest, UnitIconsAsImageMagickReadsThem) {
  if (!plat::testing::HaveCommand("identify") || !plat::testing::HaveCommand("convert"))
    GTEST_SKIP() << "ImageMagick is not installed";
  plat::testing::TempFolder dir;
  std::filesystem::create_directories(dir / "Program/Graphics");
  ASSERT_TRUE(demo::WriteHf4Images(dir.path()));
  const std::string file = dir / "Program/Graphics/uniticons.bmp";
  EXPECT_EQ(plat::testing::RunCommand("identify -format \"%w %h\\n\" '" + file + "'"),
            std::optional<std::string>("1419 29\n"));
  const std::optional<std::string> rgb = plat::testing::RunCommand("convert '" + file + "' -depth 8 rgb:-");
  ASSERT_TRUE(rgb);
  ASSERT_EQ(rgb->size(), 1419u * 29 * 3);
  auto pixel = [&](int x, int y) {
    const size_t at = (size_t(y) * 1419 + size_t(x)) * 3;
    return std::string{char((*rgb)[at]), char((*rgb)[at + 1]), char((*rgb)[at + 2])};
  };
  for (int cell : {0, 7, 42}) {
    SCOPED_TRACE(cell);
    EXPECT_EQ(pixel(33 * cell + 1, 1), std::string(3, char(255)));
    EXPECT_EQ(pixel(33 * cell + 16, 14), (std::string{char(40 + cell * 5), char(cell % 2 ? 140 : 90), char(200 - cell * 4)}));
  }
  // The battle groups' icons of the strategic map: one cell per definition.
  EXPECT_EQ(plat::testing::RunCommand("identify -format \"%w %h\\n\" '" + (dir / "Program/Graphics/uniticons2.bmp") + "'"),
            std::optional<std::string>("1386 29\n"));
}

}  // namespace
}  // namespace hf4_images_checks
