// The BMP reader against the writer and against ImageMagick's reading of the
// same files, and its refusals of files it must not read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/tests/run_command.h"
#include "platform/video/bmp.h"
#include "tools/lib/hf4_credits.h"
#include "tools/lib/image_writers.h"

namespace {

using plat::testing::HaveCommand;
using plat::testing::RunCommand;

struct Picture {
  int width, height, depth;
  std::vector<uint8_t> pixels;   // as the writer takes them
  std::vector<uint8_t> palette;  // 8 bits only
  std::vector<uint32_t> expected;
};

// Widths 1 to 5 cover every row padding of both depths.
Picture MakePicture(int width, int height, int depth) {
  Picture p{width, height, depth, {}, {}, {}};
  if (depth == 8) {
    for (int i = 0; i < 7; ++i) {
      p.palette.push_back(uint8_t(i * 37));
      p.palette.push_back(uint8_t(200 - i * 11));
      p.palette.push_back(uint8_t(i * 5 + 1));
    }
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (depth == 8) {
        const uint8_t i = uint8_t((x * 3 + y) % 7);
        p.pixels.push_back(i);
        p.expected.push_back(0xFF000000u | uint32_t(p.palette[i * 3]) << 16 | uint32_t(p.palette[i * 3 + 1]) << 8 |
                             p.palette[i * 3 + 2]);
      } else {
        const uint8_t r = uint8_t(x * 40 + 3), g = uint8_t(y * 50 + 7), b = uint8_t(x * y + 11);
        p.pixels.insert(p.pixels.end(), {r, g, b});
        p.expected.push_back(0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b);
      }
    }
  }
  return p;
}

std::vector<uint8_t> Write(const Picture& p, bool topDown) {
  return demo::BmpFile(p.width, p.height, p.depth, topDown, p.pixels, p.palette);
}

// ImageMagick's pixels of the file as 0xFFRRGGBB, or nothing without it.
std::optional<std::vector<uint32_t>> MagickPixels(const std::vector<uint8_t>& file) {
  if (!HaveCommand("convert")) return std::nullopt;
  char name[] = "/tmp/bmp_test_XXXXXX.bmp";
  const int fd = mkstemps(name, 4);
  if (fd < 0) return std::nullopt;
  FILE* f = fdopen(fd, "wb");
  fwrite(file.data(), 1, file.size(), f);
  fclose(f);
  const auto out = RunCommand(std::string("convert ") + name + " -depth 8 rgb:-");
  std::remove(name);
  if (!out) return std::nullopt;
  std::vector<uint32_t> px;
  for (size_t i = 0; i + 2 < out->size(); i += 3)
    px.push_back(0xFF000000u | uint32_t(uint8_t((*out)[i])) << 16 | uint32_t(uint8_t((*out)[i + 1])) << 8 |
                 uint8_t((*out)[i + 2]));
  return px;
}

TEST(Bmp, ReadsBothDepthsAndRowOrdersAsImageMagickDoes) {
  for (int depth : {8, 24}) {
    for (bool topDown : {false, true}) {
      for (int width = 1; width <= 5; ++width) {
        SCOPED_TRACE(::testing::Message() << depth << " bits, top-down " << topDown << ", width " << width);
        const Picture p = MakePicture(width, 3, depth);
        const auto file = Write(p, topDown);
        std::string error;
        const auto image = plat::DecodeBmp(file, &error);
        ASSERT_TRUE(image) << error;
        EXPECT_EQ(image->width, width);
        EXPECT_EQ(image->height, 3);
        EXPECT_EQ(image->depth, depth);
        EXPECT_EQ(image->pixels, p.expected);
        if (const auto magick = MagickPixels(file)) {
          EXPECT_EQ(*magick, p.expected);
        }
      }
    }
  }
}

// The share of a roll's first line of text that its letters cover, within
// the box around their ink. Each row's ground is its first pixel (the text
// is centred).
double FirstLineInk(const plat::BmpImage& image) {
  auto ink = [&](int x, int y) {
    const size_t row = static_cast<size_t>(y) * static_cast<size_t>(image.width);
    return image.pixels[row + static_cast<size_t>(x)] != image.pixels[row];
  };
  int top = -1, bottom = -1, left = image.width, right = -1, count = 0;
  for (int y = 0; y < image.height; ++y) {
    bool any = false;
    for (int x = 0; x < image.width; ++x)
      if (ink(x, y)) {
        any = true;
        ++count;
        left = std::min(left, x);
        right = std::max(right, x);
      }
    if (any && top < 0) top = y;
    if (any) bottom = y;
    if (!any && top >= 0) break;
  }
  if (top < 0) return 0;
  return double(count) / double((right - left + 1) * (bottom - top + 1));
}

// The demo's two credit rolls: 415 wide, as the About page copies them, 8
// and 24 bits, at most 420 x 4000, read as ImageMagick reads them; their
// letters are drawn with a real face, not as the solid blocks of the
// built-in test font, which would cover nearly all of the box around them.
TEST(Bmp, TheDemoCreditRollsReadAsImageMagickReadsThem) {
  struct Roll {
    std::vector<uint8_t> file;
    int depth;
  };
  for (const Roll& roll : {Roll{demo::Hf4FirstCreditsBmp(), 8}, Roll{demo::Hf4SecondCreditsBmp(), 24}}) {
    std::string error;
    const auto image = plat::DecodeBmp(roll.file, &error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->depth, roll.depth);
    EXPECT_LE(image->width, 420);
    EXPECT_LE(image->height, 4000);
    EXPECT_EQ(image->width, 415);
    const double ink = FirstLineInk(*image);
    EXPECT_GT(ink, 0.1) << roll.depth;
    EXPECT_LT(ink, 0.6) << roll.depth;
    if (const auto magick = MagickPixels(roll.file)) {
      EXPECT_EQ(*magick, image->pixels) << roll.depth;
    }
  }
}

// Offsets into the 40-byte header of the writer's files.
constexpr size_t kWidth = 18, kHeight = 22, kDepth = 28, kCompression = 30, kColors = 46, kDataOffset = 10;

void Put32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) f[at + i] = uint8_t(v >> (8 * i));
}

TEST(Bmp, RefusesDamagedAndUnsupportedFiles) {
  const auto good8 = Write(MakePicture(5, 4, 8), false);
  const auto good24 = Write(MakePicture(5, 4, 24), true);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  };
  std::vector<Case> cases;
  auto edit = [&](const char* what, const std::vector<uint8_t>& base, auto change) {
    auto f = base;
    change(f);
    cases.push_back({what, std::move(f)});
  };
  edit("empty", good8, [](auto& f) { f.clear(); });
  edit("not BM", good8, [](auto& f) { f[0] = 'X'; });
  edit("header cut", good8, [](auto& f) { f.resize(40); });
  edit("last row cut", good8, [](auto& f) { f.pop_back(); });
  edit("24-bit last row cut", good24, [](auto& f) { f.resize(f.size() - 3); });
  edit("palette cut", good8, [](auto& f) { f.resize(60); });
  edit("height the file cannot hold", good8, [](auto& f) { Put32(f, kHeight, 4000); });
  edit("width the file cannot hold", good24, [](auto& f) { Put32(f, kWidth, 0x10000); });
  edit("huge side", good24, [](auto& f) { Put32(f, kWidth, 0x7FFFFFFF); });
  edit("most negative height", good24, [](auto& f) { Put32(f, kHeight, 0x80000000u); });
  edit("zero width", good24, [](auto& f) { Put32(f, kWidth, 0); });
  edit("run-length coded", good8, [](auto& f) { Put32(f, kCompression, 1); });
  edit("bit fields", good24, [](auto& f) { Put32(f, kCompression, 3); });
  edit("16 bits", good24, [](auto& f) { f[kDepth] = 16; });
  edit("palette over 256", good8, [](auto& f) { Put32(f, kColors, 257); });
  edit("pixels inside the palette", good8, [](auto& f) { Put32(f, kDataOffset, 60); });
  edit("data offset past the end", good24, [](auto& f) { Put32(f, kDataOffset, 0xFFFFFFF0u); });
  // The writer's palette has 7 colours and the pixels use index 0-6.
  edit("index outside the palette", good8, [](auto& f) { f[f.size() - 4] = 7; });
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(plat::DecodeBmp(c.file, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  EXPECT_TRUE(plat::DecodeBmp(good8));
  EXPECT_TRUE(plat::DecodeBmp(good24));
}

}  // namespace
