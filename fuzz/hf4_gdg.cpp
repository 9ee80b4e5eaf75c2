// Gadget image files (".gdg") on any bytes, in both pixel formats: the table
// walk and the in-place 5-6-5 conversion run on an exact-size copy, then every
// set and image the file declares (up to a bound) is looked up; sets and
// images that do not fit are absent, and nothing outside the bytes is touched.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "wargame/shell/gadgets.h"
#include "wargame/shell/pixel_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const bool is555 = size > 0 && (data[size - 1] & 1);
  hf4::SetDisplay555(is555);
  std::vector<uint8_t> file(data, data + size);
  if (!is555) hf4::ConvertGadgetFile555To565(file);
  const int sets = static_cast<int>(std::min<uint32_t>(hf4::GadgetSetEntriesInFile(file), 64));
  for (int set = -1; set <= sets; ++set) {
    const auto count = hf4::GadgetSetImageCount(file, set);
    const int images = count ? static_cast<int>(std::min<uint32_t>(*count, 16)) : 1;
    for (int image = -1; image <= images; ++image) {
      const auto info = hf4::FindGadgetImage(file, set, image);
      const uint64_t bytes = info ? uint64_t{info->width} * info->height * 2 : 0;
      if (bytes > 0) {
        // The whole pixel range is inside the copy.
        volatile uint8_t last = file[info->pixelOffset + bytes - 1];
        (void)last;
      }
    }
  }
  return 0;
}
