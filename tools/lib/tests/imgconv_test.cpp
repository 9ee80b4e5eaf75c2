// imgconv end to end: a JPEG made by cjpeg comes out as djpeg's pixels, a
// PCX through the mission reader as ImageMagick's, a refused file exits 1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/core/tests/temp_folder.h"
#include "shooter/system/tests/image_tools.h"

namespace {

using namespace ks2::testing;  // the picture tools

const std::string kImgconv = std::string(HFKS_BINARY_DIR) + "/tools/imgconv";

// The shell's wait status is unpacked here: a normal exit gives its code, while a run killed by a
// signal or a shell that could not start gives -1, which matches none of the codes the test
// expects. The caller quotes the paths inside args; only the errors path is quoted here.
int Imgconv(const std::string& args, const std::string& errors = "/dev/null") {
  int status = std::system((kImgconv + " " + args + " 2>" + Quote(errors)).c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Imgconv, WritesTheLoadersPixelsAndRefusesWithExitCode1) {
  if (!HaveTool("cjpeg") || !HaveTool("djpeg") || !HaveTool("convert")) GTEST_SKIP() << "tools not installed";
  plat::testing::TempFolder tmp;
  // At 2x2 sampling a JPEG is coded in blocks of 16 x 16 pixels, and 23 x 14 is a multiple in
  // neither direction. The right column of blocks holds 7 real pixels across and the only row 14
  // down, so the cropping at both edges is checked too.
  WriteBytes(tmp / "in.ppm", TestPicturePpm(23, 14, 9));
  ASSERT_TRUE(RunTool("cjpeg -sample 2x2 -outfile " + Quote(tmp / "a.jpg") + " " + Quote(tmp / "in.ppm")));
  // The comparison below is byte for byte, so djpeg is pinned to the integer transform and to
  // plain repetition of the chroma samples. Its default smoothing would give other pixels.
  ASSERT_TRUE(RunTool("djpeg -dct int -nosmooth -ppm -outfile " + Quote(tmp / "ref.ppm") + " " + Quote(tmp / "a.jpg")));
  for (const char* loader : {"", "--loader jpg "}) {
    SCOPED_TRACE(loader);
    ASSERT_EQ(Imgconv(std::string(loader) + Quote(tmp / "a.jpg") + " " + Quote(tmp / "out.ppm")), 0);
    // Whole files are compared, so the PPM header has to match djpeg's as well as the pixels.
    EXPECT_EQ(ReadBytes(tmp / "out.ppm"), ReadBytes(tmp / "ref.ppm"));
  }

  ASSERT_TRUE(RunTool("convert " + Quote(tmp / "in.ppm") + " -type Palette " + Quote(tmp / "a.pcx")));
  ASSERT_EQ(Imgconv("--loader pcx " + Quote(tmp / "a.pcx") + " " + Quote(tmp / "pcx.pam")), 0);
  auto pam = ReadBytes(tmp / "pcx.pam");
  auto ref = MagickRgba(tmp, tmp / "a.pcx");
  const std::string header = "P7\nWIDTH 23\nHEIGHT 14\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  ASSERT_EQ(std::string(pam.begin(), pam.begin() + static_cast<std::ptrdiff_t>(header.size())), header);
  // After the header come 23 * 14 * 4 = 1288 bytes of RGBA, and a short or overlong body fails as
  // surely as a wrong pixel.
  EXPECT_EQ(std::vector<uint8_t>(pam.begin() + static_cast<std::ptrdiff_t>(header.size()), pam.end()), ref);

  // A TGA through the mission reader and through the 2D loader over it.
  ASSERT_TRUE(RunTool("convert " + Quote(tmp / "in.ppm") + " -type TrueColorAlpha " + Quote(tmp / "a.tga")));
  auto tgaRef = MagickRgba(tmp, tmp / "a.tga");
  for (const char* loader : {"--loader tga ", ""}) {
    SCOPED_TRACE(loader);
    ASSERT_EQ(Imgconv(std::string(loader) + Quote(tmp / "a.tga") + " " + Quote(tmp / "tga.pam")), 0);
    auto tga = ReadBytes(tmp / "tga.pam");
    ASSERT_EQ(std::string(tga.begin(), tga.begin() + static_cast<std::ptrdiff_t>(header.size())), header);
    EXPECT_EQ(std::vector<uint8_t>(tga.begin() + static_cast<std::ptrdiff_t>(header.size()), tga.end()), tgaRef);
  }

  // Coding processes the decoder leaves alone are refused, naming the frame.
  ASSERT_TRUE(RunTool("cjpeg -progressive -outfile " + Quote(tmp / "p.jpg") + " " + Quote(tmp / "in.ppm")));
  ASSERT_TRUE(RunTool("cjpeg -arithmetic -outfile " + Quote(tmp / "r.jpg") + " " + Quote(tmp / "in.ppm")));
  auto extended = ReadBytes(tmp / "a.jpg");
  // Turns the baseline frame marker FF C0 into FF C1 and leaves the rest alone. Inside the coded
  // picture data an FF is followed by 00 or a restart marker, so the loop does not change pixels
  // there.
  for (size_t i = 0; i + 1 < extended.size(); ++i)
    if (extended[i] == 0xFF && extended[i + 1] == 0xC0) extended[i + 1] = 0xC1;
  WriteBytes(tmp / "e.jpg", extended);
  // Each message is matched against the end of the error output, so an entry may leave out the
  // loader's name and give just the frame.
  const struct {
    const char* file;
    const char* loader;
    const char* message;
  } refusals[] = {{"p.jpg", "", "the vblit loader refuses this file: its frame is progressive (SOF2)\n"},
                  {"p.jpg", "--loader jpg ", "the jpg loader refuses this file: its frame is progressive (SOF2)\n"},
                  {"r.jpg", "", "its frame is arithmetic-coded extended sequential (SOF9)\n"},
                  {"e.jpg", "--loader jpg ", "its frame is extended sequential (SOF1)\n"}};
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.file);
    // The shell empties errors.txt on each run, so the check sees this file's message alone.
    EXPECT_EQ(Imgconv(r.loader + Quote(tmp / r.file) + " " + Quote(tmp / "p.ppm"), tmp / "errors.txt"), 1);
    const auto errors = ReadBytes(tmp / "errors.txt");
    EXPECT_TRUE(std::string(errors.begin(), errors.end()).ends_with(r.message))
        << std::string(errors.begin(), errors.end());
  }
  EXPECT_EQ(Imgconv(Quote(tmp / "missing.tga") + " " + Quote(tmp / "m.ppm")), 1);
  // The input exists and converts above, so the code 2 comes from the unknown loader name; a file
  // that cannot be read gives 1.
  EXPECT_EQ(Imgconv("--loader nope " + Quote(tmp / "a.jpg") + " " + Quote(tmp / "n.ppm")), 2);
}

}  // namespace
