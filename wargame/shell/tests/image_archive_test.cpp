/*
 * Tests for opening an image archive, turning its pictures into surfaces and tracking those
 * surfaces for restore and release. Archives are built in memory from solid-colour pictures and
 * opened through the fixture's helpers; the last test writes one to a temporary folder instead.
 * Pictures are then requested by number, and the tests inspect their pixels, the tracking count
 * and the fatals and reports lists that the display fixture supplies. An archive has to be open
 * before a picture is requested.
 */
#include "wargame/shell/image_archive.h"

#include <gtest/gtest.h>

#include "platform/core/tests/temp_folder.h"
#include "tools/lib/hf4_images.h"
#include "wargame/shell/offscreen_ports.h"
#include "wargame/shell/tests/display_fixture.h"

namespace hf4 {
namespace {

using testing::DisplayTest;
using testing::PixelAt;

demo::Hf4Picture Solid(uint32_t w, uint32_t h, uint16_t colour) {
  demo::Hf4Picture p;
  p.width = w;
  p.height = h;
  // Widening to size_t before multiplying keeps the pixel count from wrapping in 32 bits.
  p.pixels.assign(size_t(w) * h, colour);
  return p;
}

class ImageArchive : public DisplayTest {
 protected:
  void Open(const std::vector<demo::Hf4Picture>& pictures) {
    std::vector<uint8_t> bytes = demo::ImageArchiveBytes(pictures);
    // The size is read before the call because argument evaluation order is unspecified, and the
    // vector may already have been moved from.
    const uint64_t size = bytes.size();
    ASSERT_EQ(OpenImageArchiveFile(GraphicsFileFromBytes(std::move(bytes)), size), 1);
  }
  // Opening a damaged archive ends start-up with text 7.
  void ExpectRefused(std::vector<uint8_t> bytes) {
    const uint64_t size = bytes.size();
    EXPECT_THROW(OpenImageArchiveFile(GraphicsFileFromBytes(std::move(bytes)), size), DisplayFatalExit);
    // Guards the back() call below, which is undefined on an empty vector. The last entry is
    // compared because one test calls this helper several times and the list keeps growing.
    ASSERT_FALSE(fatals.empty());
    EXPECT_EQ(fatals.back(), DisplayResourceText(7));
    EXPECT_FALSE(IsImageArchiveOpen());
  }
};

TEST_P(ImageArchive, PicturesAreConvertedRowByRowIntoWiderSurfaces) {
  // 641 pixels make 1282-byte rows; the surface pads its rows further.
  demo::Hf4Picture p = Solid(641, 3, 0x03E0);
  // With a width of 641, index 640 is the last pixel of row 0 and index 641 the first of row 1. A
  // copy that ignored the surface's row padding would put the second one in the wrong place.
  p.pixels[640] = 0x7FFF;
  p.pixels[641] = 0x001F;
  Open({Solid(2, 2, 0), p});
  PicHandle h = RequirePicture(1);
  Picture* picture = PictureOf(h);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->frame, (plat::Rect{0, 0, 641, 3}));
  EXPECT_EQ(picture->pictureSize, 0);
  EXPECT_GT(picture->surface.pitch, 1282);
  // Full green is 0x03E0 with five green bits and 0x07E0 with six. Blue occupies the low five bits
  // in both layouts, so 0x001F is expected unchanged.
  EXPECT_EQ(PixelAt(picture->surface, 0, 0), is555() ? 0x03E0 : 0x07E0);
  EXPECT_EQ(PixelAt(picture->surface, 640, 0), is555() ? 0x7FFF : 0xFFFF);
  EXPECT_EQ(PixelAt(picture->surface, 0, 1), 0x001F);
  EXPECT_EQ(PixelAt(picture->surface, 640, 2), is555() ? 0x03E0 : 0x07E0);

  // Drawn onto a port through the picture's frame.
  DrawPort* port = AllocOffscreenSurface({0, 0, 641, 3});
  qd_SetGWorld(port);
  qd_DrawPicture(h, {0, 0, 641, 3});
  EXPECT_EQ(PixelAt(port->surface, 640, 0), is555() ? 0x7FFF : 0xFFFF);
  EXPECT_TRUE(fatals.empty());
  EXPECT_TRUE(reports.empty());
}

TEST_P(ImageArchive, SeventeenthPictureIsDrawnButNotTracked) {
  Open({Solid(4, 4, 0x7C00)});
  std::vector<PicHandle> handles;
  // Asks for the same number one time more than there are slots. The count still reaches the
  // limit, so repeated requests each take a slot of their own.
  for (int i = 0; i < kTrackedPictureSlots + 1; ++i) handles.push_back(RequirePicture(0));
  EXPECT_EQ(TrackedPictureCount(), kTrackedPictureSlots);
  PicHandle extra = handles.back();
  EXPECT_FALSE(IsPictureTracked(extra));
  EXPECT_TRUE(IsPictureTracked(handles[0]));

  // The untracked picture draws like any other.
  DrawPort* port = AllocOffscreenSurface({0, 0, 8, 8});
  ASSERT_NE(port, nullptr);
  qd_SetGWorld(port);
  // The right and bottom edges are exclusive: the 4 by 4 picture covers 2 to 5 on both axes, and
  // the checks sample its first and last pixels.
  qd_DrawPicture(extra, {2, 2, 6, 6});
  const uint16_t red = is555() ? 0x7C00 : 0xF800;
  EXPECT_EQ(PixelAt(port->surface, 2, 2), red);
  EXPECT_EQ(PixelAt(port->surface, 5, 5), red);

  // After a loss the tracked pictures and every port come back; the
  // untracked picture does not.
  PictureOf(handles[0])->surface.surface->MarkLost();
  PictureOf(extra)->surface.surface->MarkLost();
  port->surface.surface->MarkLost();
  RestoreAllSurfaces();
  EXPECT_FALSE(PictureOf(handles[0])->surface.surface->lost());
  EXPECT_TRUE(PictureOf(extra)->surface.surface->lost());
  EXPECT_FALSE(port->surface.surface->lost());

  FreeImageArchive();
  EXPECT_EQ(TrackedPictureCount(), 0);
  EXPECT_EQ(PictureOf(handles[0]), nullptr);
  ASSERT_NE(PictureOf(extra), nullptr);  // not released by the archive
  EXPECT_TRUE(ReleasePicture(extra));
  EXPECT_EQ(PictureOf(extra), nullptr);
}

TEST_P(ImageArchive, ReleasingATrackedPictureFreesItsSlot) {
  Open({Solid(4, 4, 0x7C00)});
  PicHandle a = RequirePicture(0);
  EXPECT_EQ(TrackedPictureCount(), 1);
  DisposePictureOrHandle(a);
  EXPECT_EQ(TrackedPictureCount(), 0);
  // A false result shows that the disposal above removed the table entry as well as the tracking
  // slot.
  EXPECT_FALSE(ReleasePicture(a));  // gone from the picture table
}

TEST_P(ImageArchive, NumbersOutsideTheArchiveTakeThePictureErrorPath) {
  Open({Solid(4, 4, 0), Solid(4, 4, 0)});
  // Two pictures make 0 and 1 the valid numbers, so 2 is the first one past the end.
  for (int16_t number : {int16_t(2), int16_t(100), int16_t(-1)}) {
    reports.clear();
    EXPECT_EQ(GetPicture(kPictureKind, number), nullptr) << number;
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], DisplayResourceText(30241));
  }
  reports.clear();
  // Number 0 does exist in this archive, so only the kind can cause the null result.
  EXPECT_EQ(GetPicture(0x424D5020, 0), nullptr);  // another kind: nothing touched
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(TrackedPictureCount(), 0);
}

TEST_P(ImageArchive, MissingRequiredPictureIsFatal) {
  // Entry 12 claims pixels past the end of the file.
  std::vector<demo::Hf4Picture> pictures(13, Solid(2, 2, 0));
  std::vector<uint8_t> bytes = demo::ImageArchiveBytes(pictures);
  // Two bytes are one 16-bit pixel. The archive still opens and picture 11 still loads, so the
  // shortfall only shows when picture 12 itself is requested.
  bytes.resize(bytes.size() - 2);
  const uint64_t size = bytes.size();
  ASSERT_EQ(OpenImageArchiveFile(GraphicsFileFromBytes(std::move(bytes)), size), 1);
  EXPECT_NE(GetPicture(kPictureKind, 11), nullptr);
  EXPECT_THROW(RequirePicture(12), DisplayFatalExit);
  ASSERT_EQ(fatals.size(), 1u);
  std::string expected = DisplayResourceText(30012);
  // Without this check, replace() would throw out_of_range when the text holds no "%s".
  ASSERT_NE(expected.find("%s"), std::string::npos);
  EXPECT_EQ(fatals[0], expected.replace(expected.find("%s"), 2, "Picture:  12"));
  // A text that is not a one-argument format is shown with the line after it.
  UseTextIdsForTest(true);
  EXPECT_THROW(RequirePicture(12), DisplayFatalExit);
  UseTextIdsForTest(false);
  ASSERT_EQ(fatals.size(), 2u);
  EXPECT_EQ(fatals[1], "Text 30012 Picture:  12");
}

TEST_P(ImageArchive, IndexThatDoesNotFitEndsStartUp) {
  std::vector<uint8_t> bytes = demo::ImageArchiveBytes(std::vector<demo::Hf4Picture>{Solid(2, 2, 0)});
  std::vector<uint8_t> truncated(bytes.begin(), bytes.begin() + 40);  // half an entry
  ExpectRefused(truncated);
  std::vector<uint8_t> huge = bytes;
  // With all four bytes 0xFF the count is 4294967295 in either byte order, and multiplying it by
  // an entry size in 32 bits would wrap.
  huge[8] = huge[9] = huge[10] = huge[11] = 0xFF;  // 4 billion entries
  ExpectRefused(huge);
  ExpectRefused({1, 2, 3});  // not even a header
  ExpectRefused({});
}

TEST_P(ImageArchive, OpensTheGraphicsFolderFile) {
  plat::testing::TempFolder folder;
  ASSERT_TRUE(demo::WriteImageArchive(folder / "HFImages.pix", demo::Hf4DemoPictures()));
  SetGraphicsFolderForTest(folder.path());
  ASSERT_EQ(OpenImageArchive(), 1);
  // The folder setting is cleared before any picture is requested, so the requests below depend on
  // the archive already opened, not on the path.
  SetGraphicsFolderForTest("");
  EXPECT_GE(ImageArchiveCount(), 12u);
  Picture* title = PictureOf(RequirePicture(11));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->frame, (plat::Rect{0, 0, 640, 480}));
  SetGraphicsFolderForTest(folder / "missing");
  EXPECT_THROW(OpenImageArchive(), DisplayFatalExit);
  SetGraphicsFolderForTest("");
}

// Runs every test above once for each of the two parameter values, which is why expected colours
// are chosen through is555().
INSTANTIATE_TEST_SUITE_P(BothFormats, ImageArchive, ::testing::Values(false, true), testing::FormatName);

}  // namespace
}  // namespace hf4
