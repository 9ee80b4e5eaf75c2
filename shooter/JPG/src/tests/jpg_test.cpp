// The decoder against libjpeg-turbo's command-line tools: pictures made here,
// encoded with cjpeg, must decode to djpeg's pixels (accurate integer DCT,
// no fancy upsampling) bit for bit; refusals as the decoder promises.
#include "shooter/JPG/src/jpg.h"

#include <gtest/gtest.h>

#include "platform/backends/headless/headless.h"
#include "platform/video/backend.h"
#include "shooter/system/tests/image_tools.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ks2 {
namespace {

using testing::HaveTool;
using testing::Quote;
using testing::ReadBytes;
using testing::ReadPpm;
using testing::Rgb;
using testing::RunTool;
using testing::WriteBytes;

class JpgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTool("cjpeg") || !HaveTool("djpeg")) GTEST_SKIP() << "cjpeg/djpeg not installed";
  }
  // Encodes a generated picture with the given cjpeg options.
  std::vector<uint8_t> Encode(int w, int h, const std::string& options, uint32_t seed = 1) {
    WriteBytes(tmp_ / "in.ppm", testing::TestPicturePpm(w, h, seed));
    EXPECT_TRUE(RunTool("cjpeg " + options + " -outfile " + Quote(tmp_ / "out.jpg") + " " + Quote(tmp_ / "in.ppm")))
        << options;
    return ReadBytes(tmp_ / "out.jpg");
  }
  Rgb Reference(const std::vector<uint8_t>& jpeg) {
    WriteBytes(tmp_ / "ref.jpg", jpeg);
    EXPECT_TRUE(RunTool("djpeg -dct int -nosmooth -ppm -outfile " + Quote(tmp_ / "ref.ppm") + " " +
                        Quote(tmp_ / "ref.jpg")));
    return ReadPpm(tmp_ / "ref.ppm");
  }
  plat::testing::TempFolder tmp_;
};

struct Shape {
  int width, height;
  const char* options;
};

TEST_F(JpgTest, PixelsEqualTheReferenceDecoderBitForBit) {
  const Shape shapes[] = {
      {17, 9, "-sample 1x1"},   {17, 9, "-sample 2x1"},   {17, 9, "-sample 2x2"},
      {64, 48, "-sample 2x2 -quality 95"},                {33, 70, "-sample 1x2 -quality 30"},
      {1, 1, "-sample 2x2"},    {100, 37, "-sample 2x2 -optimize"},
      {41, 23, "-sample 1x1 -restart 2B"},                {57, 31, "-sample 2x2 -restart 1"},
      {50, 50, "-sample 2x1 -restart 1B"},                {40, 40, "-sample 4x1"},                          {29, 35, "-sample 3x2 -restart 3B"},
      {24, 30, "-sample 2x2 -quality 100"},
  };
  uint32_t seed = 7;
  for (const Shape& s : shapes) {
    SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height) + " " + s.options);
    auto jpeg = Encode(s.width, s.height, s.options, seed++);
    Rgb ref = Reference(jpeg);
    ASSERT_EQ(ref.width, s.width);
    ASSERT_EQ(ref.height, s.height);

    int w = 0, h = 0;
    ASSERT_EQ(jpg_GetDimensions(jpeg, &w, &h), 1);
    EXPECT_EQ(w, s.width);
    EXPECT_EQ(h, s.height);
    // The caller's buffer is exactly the picture: the pixels of the MCUs
    // beyond its edges must not be written (the sanitizer sees any).
    auto exact = std::make_unique<uint32_t[]>(static_cast<size_t>(w) * h);
    ASSERT_EQ(jpg_JPGToRGB(jpeg, &w, &h, std::span<uint32_t>(exact.get(), static_cast<size_t>(w) * h)), 1)
        << jpg_LastError();
    std::vector<uint32_t> own;
    int ow = 0, oh = 0;
    ASSERT_EQ(jpg_JPGToRGB(jpeg, &ow, &oh, &own), 1);
    ASSERT_EQ(ow, s.width);
    ASSERT_EQ(oh, s.height);
    int mismatches = 0;
    for (size_t i = 0; i < own.size(); ++i) {
      uint32_t want = uint32_t{ref.bytes[3 * i]} << 16 | uint32_t{ref.bytes[3 * i + 1]} << 8 | ref.bytes[3 * i + 2];
      if (own[i] != want || exact[i] != want) {
        if (++mismatches <= 3)
          ADD_FAILURE() << "pixel " << i % w << "," << i / w << ": " << std::hex << own[i] << " want " << want;
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
}

TEST_F(JpgTest, BlackDecodesToZeroPixels) {
  std::string header = "P6\n16 16\n255\n";
  std::vector<uint8_t> ppm(header.begin(), header.end());
  ppm.resize(ppm.size() + 16 * 16 * 3, 0);
  WriteBytes(tmp_ / "black.ppm", ppm);
  ASSERT_TRUE(RunTool("cjpeg -quality 100 -outfile " + Quote(tmp_ / "black.jpg") + " " + Quote(tmp_ / "black.ppm")));
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  ASSERT_EQ(jpg_JPGToRGB(ReadBytes(tmp_ / "black.jpg"), &w, &h, &px), 1);
  for (uint32_t p : px) ASSERT_EQ(p, 0u);
}

// Refusals: the coding processes and shapes the decoder does not take, and
// files without their JFIF header.
TEST_F(JpgTest, RefusesWhatItDoesNotDecode) {
  int w = 0, h = 0;
  std::vector<uint32_t> px;

  auto progressive = Encode(20, 20, "-progressive");
  EXPECT_EQ(jpg_GetDimensions(progressive, &w, &h), 0);  // no baseline frame
  EXPECT_EQ(jpg_JPGToRGB(progressive, &w, &h, &px), 0);
  EXPECT_EQ(jpg_LastError(), "");  // silently
  EXPECT_TRUE(px.empty());

  auto grey = Encode(20, 20, "-grayscale");
  EXPECT_EQ(jpg_JPGToRGB(grey, &w, &h, &px), 0);
  EXPECT_EQ(jpg_LastError(), "Invalid or insufficient information in JFIF M_SOF0");

  // Chroma with more than one block per MCU.
  auto wideChroma = Encode(20, 20, "-sample 2x2,2x1,1x1");
  EXPECT_EQ(jpg_JPGToRGB(wideChroma, &w, &h, &px), 0);
  EXPECT_EQ(jpg_LastError(), "Invalid or insufficient information in JFIF M_SOF0");

  // Exif only: the JFIF APP0 segment replaced by an APP1 one.
  auto jfif = Encode(20, 20, "");
  ASSERT_EQ(jfif[2], 0xFF);
  ASSERT_EQ(jfif[3], 0xE0);
  std::vector<uint8_t> exif = jfif;
  exif[3] = 0xE1;
  std::memcpy(&exif[6], "Exif\0", 5);
  EXPECT_EQ(jpg_GetDimensions(exif, &w, &h), 0);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);

  // The caller's size must be the frame's.
  std::vector<uint32_t> buf(21 * 20);
  w = 21;
  h = 20;
  EXPECT_EQ(jpg_JPGToRGB(jfif, &w, &h, std::span<uint32_t>(buf)), 0);
  EXPECT_EQ(jpg_LastError(), "Invalid or insufficient information in JFIF M_SOF0");
  w = 20;
  h = 20;
  EXPECT_EQ(jpg_JPGToRGB(jfif, &w, &h, std::span<uint32_t>(buf.data(), 20 * 19)), 0);
}

// Finds the first marker `m` in a file.
size_t FindMarker(const std::vector<uint8_t>& f, uint8_t m) {
  for (size_t i = 0; i + 1 < f.size(); ++i)
    if (f[i] == 0xFF && f[i + 1] == m) return i;
  return std::string::npos;
}

// Finds the next restart marker at or after `from`.
size_t FindRestartFrom(const std::vector<uint8_t>& f, size_t from) {
  for (size_t i = from; i + 1 < f.size(); ++i)
    if (f[i] == 0xFF && f[i + 1] >= 0xD0 && f[i + 1] <= 0xD7) return i;
  return std::string::npos;
}

TEST_F(JpgTest, StreamErrorsGiveTheirMessages) {
  auto good = Encode(32, 32, "-sample 2x2");
  struct Case {
    const char* what;
    uint8_t marker;
    size_t offset;  // from the marker
    uint8_t value;
    const char* message;
  };
  const Case cases[] = {
      {"sampling factor 5", 0xC0, 11, 0x51, "Got invalid H/V Sample Factor in JFIF M_SOF0"},
      {"zero width", 0xC0, 8, 0, "Invalid or insufficient information in JFIF M_SOF0"},
      {"zero components", 0xC0, 9, 0, "Invalid or insufficient information in JFIF M_SOF0"},
      {"quant table 4", 0xC0, 12, 4, "Invalid or insufficient information in JFIF M_SOF0"},
      {"huffman index 4", 0xC4, 4, 0x04, "Got bad Huffman Table index in JFIF DHT segment"},
      {"huffman counts over 256", 0xC4, 6, 0xFF, "Got invalid Huffman Table bit count in JFIF M_DHT"},
      {"quant index 5", 0xDB, 4, 0x05, "Got invalid Quantization Table count in JFIF M_DQT"},
      {"scan count 0", 0xDA, 4, 0, "Got invalid scan component count in JFIF M_SOS"},
      {"scan count 2", 0xDA, 4, 2, "Got invalid scan component count in JFIF M_SOS"},
      {"scan selector", 0xDA, 5, 9, "Got out-of-order AC/DC Table Number in JFIF SOS"},
      {"undefined table", 0xDA, 6, 0x33, "Got out-of-order AC/DC Table Number in JFIF SOS"},
      {"APP0 not JFIF", 0xE0, 4, 'X', "Could not find \"JFIF\" marker in JFIF M_APP0"},
      {"JFIF version 2", 0xE0, 9, 2, "Got invalid version number in JFIF M_APP0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto bad = good;
    size_t at = FindMarker(bad, c.marker);
    ASSERT_NE(at, std::string::npos);
    bad[at + c.offset] = c.value;
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    EXPECT_EQ(jpg_JPGToRGB(bad, &w, &h, &px), 0);
    EXPECT_EQ(jpg_LastError(), c.message);
    EXPECT_TRUE(px.empty());
    EXPECT_EQ(w, 0);
  }
}

TEST_F(JpgTest, RestartIntervals) {
  auto jpeg = Encode(64, 32, "-sample 2x2 -restart 1B");
  Rgb ref = Reference(jpeg);
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  ASSERT_EQ(jpg_JPGToRGB(jpeg, &w, &h, &px), 1);
  EXPECT_EQ(px[5], uint32_t{ref.bytes[15]} << 16 | uint32_t{ref.bytes[16]} << 8 | ref.bytes[17]);

  // A wrong interval length is reported, read and decoding goes on.
  auto longDri = jpeg;
  size_t dri = FindMarker(longDri, 0xDD);
  ASSERT_NE(dri, std::string::npos);
  // FF DD 00 04 00 01 -> FF DD 00 05 00 01 xx: one byte more in the segment.
  longDri.insert(longDri.begin() + static_cast<std::ptrdiff_t>(dri + 6), 0x00);
  longDri[dri + 3] = 5;
  EXPECT_EQ(jpg_JPGToRGB(longDri, &w, &h, &px), 1);
  EXPECT_EQ(jpg_LastError(), "Got bad M_DRI length in JFIF header");
  // Forty such segments in a row: the picture still decodes, and its first
  // wrong length is the one shown.
  auto manyDri = longDri;
  const std::vector<uint8_t> segment(longDri.begin() + static_cast<std::ptrdiff_t>(dri),
                                     longDri.begin() + static_cast<std::ptrdiff_t>(dri + 7));
  for (int i = 0; i < 40; ++i)
    manyDri.insert(manyDri.begin() + static_cast<std::ptrdiff_t>(dri), segment.begin(), segment.end());
  plat::UseBackend(plat::BackendKind::Headless);
  plat::headless::Reset();
  EXPECT_EQ(jpg_JPGToRGB(manyDri, &w, &h, &px), 1);
  EXPECT_EQ(plat::headless::Recorded().messageBoxes.size(), 1u);

  // Interval of 2 while the markers come after every MCU: a marker with MCUs left.
  auto shortInterval = jpeg;
  shortInterval[dri + 5] = 2;
  EXPECT_EQ(jpg_JPGToRGB(shortInterval, &w, &h, &px), 0);
  EXPECT_EQ(jpg_LastError(), "Got M_RST with MCUs left");

  // Markers without an interval.
  auto noDri = jpeg;
  noDri[dri + 4] = 0;
  noDri[dri + 5] = 0;
  EXPECT_EQ(jpg_JPGToRGB(noDri, &w, &h, &px), 0);
  EXPECT_EQ(jpg_LastError(), "Got M_RST in non-DRI image?");

  // An interval whose marker is missing where one is due.
  auto noMarker = jpeg;
  size_t rst = FindMarker(noMarker, 0xD0);
  ASSERT_NE(rst, std::string::npos);
  noMarker[rst + 1] = 0xC8;  // a reserved marker in its place
  EXPECT_EQ(jpg_JPGToRGB(noMarker, &w, &h, &px), 0);
  EXPECT_EQ(jpg_LastError(), "Unhandled marker in JPG data stream");

  // A marker left out: the next interval's data where the marker is due is
  // not skipped to the marker after it; the picture is not complete.
  for (size_t at = 0; (at = FindRestartFrom(jpeg, at)) != std::string::npos; at += 2) {
    SCOPED_TRACE(at);
    auto dropped = jpeg;
    dropped.erase(dropped.begin() + static_cast<std::ptrdiff_t>(at), dropped.begin() + static_cast<std::ptrdiff_t>(at + 2));
    EXPECT_EQ(jpg_JPGToRGB(dropped, &w, &h, &px), 0);
    EXPECT_TRUE(px.empty());
  }
}

TEST_F(JpgTest, TruncatedAndDamagedFilesEndWithoutSuccess) {
  auto jpeg = Encode(40, 24, "-sample 2x2 -restart 1B");
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  // Every prefix: no read outside the buffer, and no success before the
  // end-of-image marker.
  for (size_t n = 1; n < jpeg.size() - 2; n += 3) {
    std::vector<uint8_t> cut(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_EQ(jpg_JPGToRGB(cut, &w, &h, &px), 0) << n;
    // Data that ends early is no stream error: no box, and the pixels of
    // the decoder's own allocation are released again.
    EXPECT_EQ(jpg_LastError(), "") << n;
    EXPECT_TRUE(px.empty()) << n;
    jpg_GetDimensions(cut, &w, &h);
  }
  // Without any scan the end-of-image marker is no success.
  size_t sos = FindMarker(jpeg, 0xDA);
  std::vector<uint8_t> noScan(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(sos));
  noScan.push_back(0xFF);
  noScan.push_back(0xD9);
  EXPECT_EQ(jpg_JPGToRGB(noScan, &w, &h, &px), 0);
  // The end-of-image marker a third into the scan, inside the data or where
  // a restart marker is due: the rest of the picture is missing.
  const auto plain = Encode(48, 48, "-sample 2x2");
  const auto restarts = Encode(48, 48, "-sample 2x2 -restart 1B");
  auto aThirdIn = [](const std::vector<uint8_t>& f) {
    const size_t scan = FindMarker(f, 0xDA);
    return scan + (f.size() - scan) / 3;
  };
  const struct {
    const std::vector<uint8_t>* file;
    size_t at;
  } ends[] = {{&plain, aThirdIn(plain)},
              {&restarts, aThirdIn(restarts)},
              {&restarts, FindRestartFrom(restarts, aThirdIn(restarts))}};
  for (const auto& e : ends) {
    SCOPED_TRACE(e.at);
    std::vector<uint8_t> early(e.file->begin(), e.file->begin() + static_cast<std::ptrdiff_t>(e.at));
    early.push_back(0xFF);
    early.push_back(0xD9);
    EXPECT_EQ(jpg_JPGToRGB(early, &w, &h, &px), 0);
    EXPECT_EQ(jpg_LastError(), "");
    EXPECT_TRUE(px.empty());
    std::vector<uint32_t> mine(48 * 48);
    int mw = 48, mh = 48;
    EXPECT_EQ(jpg_JPGToRGB(early, &mw, &mh, std::span<uint32_t>(mine)), 0);
  }
  // Flipped bytes anywhere: any result, but within the buffer.
  uint32_t state = 99;
  for (int i = 0; i < 300; ++i) {
    auto bad = jpeg;
    for (int k = 0; k < 4; ++k) {
      state = state * 1664525u + 1013904223u;
      bad[(state >> 8) % bad.size()] = static_cast<uint8_t>(state >> 24);
    }
    jpg_JPGToRGB(bad, &w, &h, &px);
  }
}

TEST(JpgArguments, BadArgumentsAreRefusedWithTheirTexts) {
  plat::UseBackend(plat::BackendKind::Headless);
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  const uint8_t one = 0xFF;
  EXPECT_EQ(jpg_GetDimensions({}, &w, &h), 0);
  EXPECT_EQ(jpg_LastError(), "Cannot pass NULL source buffer to jpg_GetDimensions");
  // The text goes to an error box without owner, with the default caption.
  auto boxes = plat::headless::Recorded().messageBoxes;
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Cannot pass NULL source buffer to jpg_GetDimensions");
  EXPECT_EQ(boxes[0].caption, "Error");
  EXPECT_EQ(boxes[0].icon, plat::MessageIcon::Error);
  EXPECT_FALSE(boxes[0].owned);
  EXPECT_EQ(jpg_GetDimensions(std::span<const uint8_t>(&one, 0), &w, &h), 0);
  EXPECT_EQ(jpg_LastError(), "Cannot pass <= 0 source buflen to jpg_GetDimensions");
  EXPECT_EQ(jpg_GetDimensions(std::span<const uint8_t>(&one, 1), nullptr, &h), 0);
  EXPECT_EQ(jpg_LastError(), "Cannot pass NULL source width  to jpg_GetDimensions");
  EXPECT_EQ(jpg_JPGToRGB(std::span<const uint8_t>(&one, 1), &w, nullptr, &px), 0);
  EXPECT_EQ(jpg_LastError(), "Cannot pass NULL source height to jpg_JPGToRGB");
  EXPECT_EQ(jpg_JPGToRGB(std::span<const uint8_t>(&one, 1), &w, &h, static_cast<std::vector<uint32_t>*>(nullptr)), 0);
  EXPECT_EQ(jpg_LastError(), "Cannot pass NULL dest   buffer to jpg_JPGToRGB");
}

TEST(JpgLimits, FramesAboveTheLargestSideAreRefused) {
  // A minimal JFIF header and a frame header of 4097 x 16.
  std::vector<uint8_t> f = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0,
                            0xFF, 0xC0, 0, 17, 8, 0, 16, 0x10, 0x01, 3, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0};
  int w = 0, h = 0;
  EXPECT_EQ(jpg_GetDimensions(f, &w, &h), 0);
  std::vector<uint32_t> px;
  EXPECT_EQ(jpg_JPGToRGB(f, &w, &h, &px), 0);
  EXPECT_EQ(jpg_LastError(), "Invalid or insufficient information in JFIF M_SOF0");
  f[27] = 0x10;
  f[28] = 0x00;  // 4096 wide: within the limit
  EXPECT_EQ(jpg_GetDimensions(f, &w, &h), 1);
  EXPECT_EQ(w, 4096);
  EXPECT_EQ(h, 16);
}

}  // namespace
}  // namespace ks2
