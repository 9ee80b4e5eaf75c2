// The PNG reader takes pictures that anyone may hand the tools and tests; it
// must refuse damaged ones without reading outside its input.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/video/png.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  auto image = plat::DecodePng(std::span<const uint8_t>(data, size), &error);
  // A picture that is accepted has exactly the pixels its size promises.
  if (image && image->pixels.size() != size_t(image->width) * size_t(image->height)) __builtin_trap();
  return 0;
}
