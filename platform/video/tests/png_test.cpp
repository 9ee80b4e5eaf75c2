/*
 * Checks PNG writing and reading against references that do not depend on each other: the source
 * pixels, other programs run on a saved file, and stored pictures whose colours follow a formula.
 * Pattern makes padded surfaces for the round-trip and outside-reader tests, which keep them
 * locked while the view is in use, and ExpectedRgb flattens such a view into the bytes an outside
 * reader must report. PngBuilder assembles small files in which a refusal case alters one
 * property. Checks that need an outside command are left out where it is not installed.
 */
#include "platform/video/png.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/core/bytes.h"
#include "platform/core/paths.h"
#include "platform/core/tests/run_command.h"
#include "platform/core/tests/temp_folder.h"
#include "platform/video/surface.h"

namespace {

using plat::PixelFormat;
using plat::PixelView;

using plat::testing::TempFolder;
using plat::testing::HaveCommand;
using plat::testing::RunCommand;

// A picture with every channel varying, in the given format, in a surface
// whose rows are padded.
plat::Surface Pattern(PixelFormat f, int w, int h) {
  // Three spare pixels per row: 37 pixels of 16 bits take 74 bytes in a pitch of 80, so code that
  // took rows as contiguous would read padding. Counting the spare in whole pixels keeps the pitch
  // a multiple of the pixel size, without which the surface would be empty.
  plat::Surface s(w, h, f, plat::BytesPerPixel(f) * (w + 3));
  plat::SurfaceLock lock(s);
  // The casts wrap modulo 256: at x = 36, y = 22 red is 346, stored as 90.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      lock.view().Set(x, y, plat::PackRGB(f, uint8_t(x * 9 + y), uint8_t(y * 13 + 40), uint8_t(x * y * 3 + 7)));
  return s;
}

// What the writer must store: 8-bit RGB of each pixel, row by row.
std::string ExpectedRgb(const PixelView& v) {
  // A string, so that it compares directly with a command's captured output; bytes may be zero.
  std::string rgb;
  for (int y = 0; y < v.height; ++y)
    for (int x = 0; x < v.width; ++x) {
      const plat::RGB8 c = plat::UnpackRGB(v.format, v.Get(x, y));
      rgb += char(c.r);
      rgb += char(c.g);
      rgb += char(c.b);
    }
  return rgb;
}

// Each TEST_P below runs once per pixel format listed here.
class PngFormats : public ::testing::TestWithParam<PixelFormat> {};
INSTANTIATE_TEST_SUITE_P(AllFormats, PngFormats,
                         ::testing::Values(PixelFormat::RGB555, PixelFormat::RGB565, PixelFormat::XRGB8888));

TEST_P(PngFormats, WrittenPictureReadsBackAsItsColours) {
  plat::Surface s = Pattern(GetParam(), 37, 23);
  plat::SurfaceLock lock(s);
  // A sub-view checks that the writer follows the pitch, not the width.
  const PixelView v = lock.view().Sub({3, 2, 33, 21});
  const std::vector<uint8_t> png = plat::EncodePng(v);
  std::string error;
  std::optional<plat::PngImage> img = plat::DecodePng(png, &error);
  ASSERT_TRUE(img) << error;
  // The sub-view's rectangle is left, top, right, bottom: 33 - 3 = 30 wide and 21 - 2 = 19 high.
  EXPECT_EQ(img->width, 30);
  EXPECT_EQ(img->height, 19);
  EXPECT_FALSE(img->alpha);
  for (int y = 0; y < v.height; ++y)
    for (int x = 0; x < v.width; ++x) {
      // Expected colours are unpacked from the stored pixel, not taken from Pattern's formula,
      // because packing to 16 bits has already dropped low bits.
      const plat::RGB8 c = plat::UnpackRGB(v.format, v.Get(x, y));
      ASSERT_EQ(img->pixels[size_t(y) * 30 + x], 0xFF000000u | uint32_t(c.r) << 16 | c.g << 8 | c.b)
          << x << "," << y;
    }
}

TEST_P(PngFormats, IndependentReadersAgreeWithTheWriter) {
  plat::Surface s = Pattern(GetParam(), 19, 11);
  plat::SurfaceLock lock(s);
  TempFolder tmp;
  const std::string file = tmp / "frame.png";
  ASSERT_TRUE(plat::SavePng(lock.view(), file));
  const std::string expected = ExpectedRgb(lock.view());

  // Python's zlib checks every chunk's CRC and inflates the image data; the
  // rows (filter byte 0, then RGB) must be exactly the picture.
  if (HaveCommand("python3")) {
    // A chunk is a 4-byte length, 4-byte type, n data bytes and a 4-byte CRC over type and data,
    // hence the step of 12 + n. For 19 by 11 pixels the inflated data must be 11 rows of 19 * 3 +
    // 1 = 58 bytes. The script insists on filter 0, so a writer that chose other filters would
    // fail here even with correct pixels.
    const std::string script =
        "import sys,zlib,struct\n"
        "d=open(sys.argv[1],'rb').read();assert d[:8]==b'\\x89PNG\\r\\n\\x1a\\n';p=8;idat=b''\n"
        "while p<len(d):\n"
        " n,t=struct.unpack('>I4s',d[p:p+8]);body=d[p+4:p+8+n]\n"
        " assert zlib.crc32(body)==struct.unpack('>I',d[p+8+n:p+12+n])[0],t\n"
        " if t==b'IHDR':w,h,bd,ct,cm,fm,il=struct.unpack('>IIBBBBB',body[4:])\n"
        " if t==b'IDAT':idat+=body[4:]\n"
        " p+=12+n\n"
        "assert (bd,ct,il)==(8,2,0)\n"
        "raw=zlib.decompress(idat);s=w*3+1;assert len(raw)==s*h\n"
        "assert all(raw[y*s]==0 for y in range(h))\n"
        "sys.stdout.write(''.join(raw[y*s+1:(y+1)*s].hex() for y in range(h)))\n";
    // Run from a file because the script contains single quotes, which would end the quoting used
    // on the command line.
    const std::string scriptFile = tmp / "check.py";
    ASSERT_TRUE(plat::WriteFileAtomic(scriptFile, std::span(reinterpret_cast<const uint8_t*>(script.data()),
                                                            script.size())));
    std::optional<std::string> hex = RunCommand("python3 '" + scriptFile + "' '" + file + "'");
    ASSERT_TRUE(hex) << "python3 refused the file";
    std::string want;
    char two[3];
    // Unsigned, since a negative char would be sign-extended and print as more than two digits.
    for (unsigned char c : expected) {
      std::snprintf(two, sizeof two, "%02x", c);
      want += two;
    }
    EXPECT_EQ(*hex, want);
  }

  // Skipping returns from the test, so this stands after the Python check, which needs no
  // ImageMagick.
  if (!HaveCommand("convert")) GTEST_SKIP() << "ImageMagick's convert is not installed";
  std::optional<std::string> rgb = RunCommand("convert '" + file + "' -depth 8 rgb:-");
  ASSERT_TRUE(rgb) << "convert refused the file";
  EXPECT_EQ(*rgb, expected);
  std::optional<std::string> size = RunCommand("identify -format '%w %h' '" + file + "'");
  ASSERT_TRUE(size);
  EXPECT_EQ(*size, "19 11");
}

// Pictures written by another encoder, whose rows use each of the five
// filters in turn (row y uses filter y % 5), with and without alpha.
TEST(PngReader, DecodesEveryRowFilterOfForeignFiles) {
  for (bool alpha : {false, true}) {
    const std::string name = std::string(HFKS_SOURCE_DIR "/platform/video/tests/golden/") +
                             (alpha ? "filters_rgba.png" : "filters_rgb.png");
    std::string error;
    std::optional<plat::PngImage> img = plat::LoadPng(name, &error);
    ASSERT_TRUE(img) << name << ": " << error;
    EXPECT_EQ(img->alpha, alpha);
    // The sizes differ so that each file is told apart; five rows use each filter once, and the
    // sixth row of the RGB file returns to filter 0.
    EXPECT_EQ(img->width, alpha ? 7 : 8);
    EXPECT_EQ(img->height, alpha ? 5 : 6);
    for (int y = 0; y < img->height; ++y)
      for (int x = 0; x < img->width; ++x) {
        // The stored pictures hold exactly these values, so formula and files can only change
        // together.
        const uint32_t r = (x * 37 + y * 11) & 255, g = (x * 5 + y * 71) & 255, b = (x * x + y * y * 3) & 255;
        const uint32_t a = alpha ? (x * 29 + y * 17 + 100) & 255 : 255;
        ASSERT_EQ(img->pixels[size_t(y) * img->width + x], a << 24 | r << 16 | g << 8 | b) << x << "," << y;
      }
    // The view of a decoded picture copies like any 32-bit pixels.
    const PixelView v = img->View();
    // By the formula, pixel (1, 0) has r = 37, g = 5, b = 1, which is 0x250501; the mask drops the
    // alpha, which differs between the two files.
    EXPECT_EQ(v.Get(1, 0) & 0xFFFFFF, 0x250501u);
  }
}

// A PNG built chunk by chunk, so each test can damage one thing.
struct PngBuilder {
  uint32_t width = 4, height = 3;
  uint8_t depth = 8, colour = 2, interlace = 0;
  std::vector<uint8_t> raw;  // filter byte and RGB per row; default: zeros
  std::vector<std::pair<std::string, std::vector<uint8_t>>> extra;  // before IDAT

  // The CRC covers type and data but not the length, and is computed after any change a test
  // makes, so an altered field is not refused merely for its checksum.
  static void Chunk(plat::ByteWriter& w, const std::string& type, const std::vector<uint8_t>& data) {
    w.u32be(uint32_t(data.size()));
    std::vector<uint8_t> body(type.begin(), type.end());
    body.insert(body.end(), data.begin(), data.end());
    w.Bytes(body);
    w.u32be(uint32_t(crc32(0, body.data(), uInt(body.size()))));
  }
  std::vector<uint8_t> Build(bool withEnd = true) const {
    plat::ByteWriter w;
    const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    w.Bytes(sig, 8);
    plat::ByteWriter h;
    h.u32be(width);
    h.u32be(height);
    // The two fixed zeros are the compression and filter methods, the only values PNG defines.
    for (uint8_t b : {depth, colour, uint8_t(0), uint8_t(0), interlace}) h.u8(b);
    Chunk(w, "IHDR", h.bytes());
    for (const auto& [type, data] : extra) Chunk(w, type, data);
    std::vector<uint8_t> rows = raw;
    // The default 4 by 3 picture gives 3 * (4 * 3 + 1) = 39 zero bytes: filter 0 and black pixels.
    if (rows.empty()) rows.assign(size_t(height) * (width * 3 + 1), 0);
    uLongf n = compressBound(uLong(rows.size()));
    std::vector<uint8_t> packed(n);
    compress(packed.data(), &n, rows.data(), uLong(rows.size()));
    // compress() sets n to the size used; without the cut, the unused tail of the worst-case
    // buffer would go into IDAT.
    packed.resize(n);
    Chunk(w, "IDAT", packed);
    if (withEnd) Chunk(w, "IEND", {});
    return w.Take();
  }
};

TEST(PngReader, RefusesWhatItDoesNotHandleAndDamagedFiles) {
  // The unaltered file must decode, or the refusals below would prove nothing about the change
  // each one makes.
  ASSERT_TRUE(plat::DecodePng(PngBuilder{}.Build()));
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  auto with = [](auto change) {
    PngBuilder b;
    change(b);
    return b.Build();
  };
  cases.push_back({"palette picture", with([](PngBuilder& b) { b.colour = 3; })});
  cases.push_back({"grey picture", with([](PngBuilder& b) { b.colour = 0; })});
  cases.push_back({"16-bit channels", with([](PngBuilder& b) { b.depth = 16; })});
  cases.push_back({"interlaced", with([](PngBuilder& b) { b.interlace = 1; })});
  cases.push_back({"zero width", with([](PngBuilder& b) { b.width = 0; })});
  cases.push_back({"huge", with([](PngBuilder& b) {
                     b.width = b.height = 0x7FFFFFFF;
                     // One byte of data stops Build() from allocating rows for the claimed size.
                     b.raw = {0};
                   })});
  cases.push_back({"too many pixels", with([](PngBuilder& b) {
                     // Each side is exactly kPngMaxSide, but the product is 2^28 pixels against a
                     // limit of 2^24.
                     b.width = b.height = 16384;
                     b.raw = {0};
                   })});
  // Three rows of 13 bytes make 39; this case and the next miss that by one byte either way.
  cases.push_back({"short data", with([](PngBuilder& b) { b.raw.assign(3 * 13 - 1, 0); })});
  cases.push_back({"long data", with([](PngBuilder& b) { b.raw.assign(3 * 13 + 1, 0); })});
  cases.push_back({"bad row filter", with([](PngBuilder& b) {
                     b.raw.assign(3 * 13, 0);
                     // Byte 13 starts the second row, and 5 is one past the last filter type, 4.
                     b.raw[13] = 5;
                   })});
  // A capital first letter marks a chunk as critical, so a reader may not skip it.
  cases.push_back({"unknown critical chunk", with([](PngBuilder& b) { b.extra.push_back({"XXXX", {1}}); })});
  cases.push_back({"no end", PngBuilder{}.Build(false)});
  cases.push_back({"not a PNG", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}});
  {
    std::vector<uint8_t> bad = PngBuilder{}.Build();
    // Offset 20 follows 8 signature, 4 length, 4 type and 4 width bytes, so the flip lands in the
    // height.
    bad[20] ^= 1;  // inside the header: its checksum no longer matches
    cases.push_back({"checksum", bad});
    std::vector<uint8_t> longChunk = PngBuilder{}.Build();
    // Top byte of the big-endian length: 13 becomes 0x8000000D, above the limit of 2^31 - 1.
    longChunk[8] = 0x80;  // header length beyond the format's limit
    cases.push_back({"chunk length", longChunk});
  }
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(plat::DecodePng(c.bytes, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  // Ancillary chunks and an RGB picture's suggested palette are skipped.
  EXPECT_TRUE(plat::DecodePng(with([](PngBuilder& b) {
    b.extra.push_back({"gAMA", {0, 0, 0, 1}});
    b.extra.push_back({"PLTE", {1, 2, 3}});
  })));

  // Every cut of a real file fails cleanly.
  plat::Surface s(9, 7, PixelFormat::RGB565);
  plat::SurfaceLock lock(s);
  const std::vector<uint8_t> png = plat::EncodePng(lock.view());
  ASSERT_FALSE(png.empty());
  // Stops one byte short of the whole file, so even a cut inside the closing IEND chunk must be
  // refused. No error string is passed, which also exercises the null default.
  for (size_t n = 0; n < png.size(); ++n)
    EXPECT_FALSE(plat::DecodePng(std::span(png).first(n))) << "cut at " << n;
  EXPECT_FALSE(plat::LoadPng("/nonexistent/folder/x.png"));
}

TEST(PngWriter, RefusesViewsItCannotRead) {
  uint16_t px[4] = {};
  EXPECT_TRUE(plat::EncodePng(PixelView{}).empty());
  // A row of two 16-bit pixels needs 4 bytes, so a pitch of 2 is refused; the next line differs
  // only in its pitch of 4 and must succeed.
  EXPECT_TRUE(plat::EncodePng(PixelView{reinterpret_cast<uint8_t*>(px), 2, 2, 2, PixelFormat::RGB555}).empty());
  EXPECT_FALSE(plat::EncodePng(PixelView{reinterpret_cast<uint8_t*>(px), 4, 2, 2, PixelFormat::RGB555}).empty());
}

}  // namespace
