// The image archive "HFImages.pix" on any bytes: the index is checked
// against the file, then every picture number from -1 to one past the count
// is loaded into a surface (in both pixel formats); refusals through the
// fatal or picture error path are fine, reads outside the bytes are not.
#include <cstdint>
#include <vector>

#include "wargame/shell/display_glue.h"
#include "wargame/shell/image_archive.h"
#include "wargame/shell/pixel_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hf4::UseTextIdsForTest(true);
  hf4::SetDisplayFatalHook([](std::string_view) {});
  hf4::SetDisplayReportHook([](std::string_view, std::string_view, int) {});
  const bool is555 = size > 0 && (data[size - 1] & 1);
  hf4::SetDisplayPixelFormatForTest(is555 ? plat::PixelFormat::RGB555 : plat::PixelFormat::RGB565);
  hf4::SetDisplay555(is555);
  try {
    hf4::OpenImageArchiveFile(hf4::GraphicsFileFromBytes(std::vector<uint8_t>(data, data + size)), size);
  } catch (const hf4::DisplayFatalExit&) {
    return 0;
  }
  const int count = static_cast<int>(std::min<uint32_t>(hf4::ImageArchiveCount(), 64));
  for (int n = -1; n <= count; ++n) {
    if (hf4::PicHandle h = hf4::GetPicture(hf4::kPictureKind, static_cast<int16_t>(n))) hf4::ReleasePicture(h);
  }
  hf4::FreeImageArchive();
  return 0;
}
