// The BMP reader takes the credit rolls from the data folders; it must refuse
// damaged pictures without reading outside its input.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/video/bmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  auto image = plat::DecodeBmp(std::span<const uint8_t>(data, size), &error);
  // A picture that is accepted has exactly the pixels its size promises.
  if (image && image->pixels.size() != size_t(image->width) * size_t(image->height)) __builtin_trap();
  if (!image && error.empty()) __builtin_trap();
  return 0;
}
