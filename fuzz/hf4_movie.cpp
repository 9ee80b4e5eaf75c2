// The movie player opens clips from the install medium; a damaged clip must
// end early or play on, in either display format, without reading or writing
// outside a buffer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/media/movie_player.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (plat::PixelFormat format : {plat::PixelFormat::RGB555, plat::PixelFormat::RGB565}) {
    plat::MoviePlayer player;
    if (player.OpenBytes(std::vector<uint8_t>(data, data + size), {.format = format}) != plat::MovieOpenStep::None)
      return 0;
    const plat::MovieInfo& info = player.info();
    if (info.width <= 0 || info.height <= 0 || info.rateNum <= 0 || info.rateDen <= 0) __builtin_trap();
    for (int n = 0; n < 2000 && player.Step() == plat::MovieStep::Frame; ++n) {
      // Every frame fills exactly the opened size.
      if (player.Frame().size() != static_cast<size_t>(info.width) * static_cast<size_t>(info.height)) __builtin_trap();
    }
    player.TakeSound();
  }
  return 0;
}
