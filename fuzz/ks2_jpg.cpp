// The shooter's JPEG decoder on any bytes: both entry points, both output
// forms; refusals are fine, reads and writes outside the buffers are not.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/video/backend.h"
#include "shooter/JPG/src/jpg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The decoder's error boxes are recorded and dropped with each input: the
  // headless desktop ends a run that shows many in a row unanswered.
  plat::UseBackend(plat::BackendKind::Headless);
  plat::headless::Reset();
  std::span<const uint8_t> bytes(data, size);
  int w = 0, h = 0;
  if (ks2::jpg_GetDimensions(bytes, &w, &h)) {
    std::vector<uint32_t> exact(static_cast<size_t>(w) * static_cast<size_t>(h));
    ks2::jpg_JPGToRGB(bytes, &w, &h, std::span<uint32_t>(exact));
  }
  std::vector<uint32_t> own;
  ks2::jpg_JPGToRGB(bytes, &w, &h, &own);
  return 0;
}
