// Golden pictures of the shooter's tests (shooter/system/tests/golden/):
// a drawn picture is compared pixel by pixel (RGB, the top byte dropped)
// with the stored PNG. On a difference, or when the golden picture is
// missing, the drawn picture is saved in the build folder as NAME.actual.png
// for a look (and, once checked by eye, to be copied over the golden one).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/video/png.h"

namespace ks2::testing {

inline void ExpectGolden(const plat::PixelView& drawn, const std::string& name) {
  const std::string golden = std::string(HFKS_SOURCE_DIR "/shooter/system/tests/golden/") + name + ".png";
  std::string error;
  const std::optional<plat::PngImage> want = plat::LoadPng(golden, &error);
  bool same = want && want->width == drawn.width && want->height == drawn.height;
  int differ = 0;
  for (int y = 0; same && y < drawn.height; ++y)
    for (int x = 0; x < drawn.width; ++x)
      if ((drawn.Get(x, y) & 0xFFFFFF) != (want->pixels[size_t(y) * want->width + x] & 0xFFFFFF)) ++differ;
  if (same && differ == 0) return;
  const std::string actual = std::string(HFKS_BINARY_DIR "/") + name + ".actual.png";
  plat::SavePng(drawn, actual);
  const std::string why = !want ? error
                          : !same ? "the size differs"
                                  : std::to_string(differ) + " pixels differ";
  ADD_FAILURE() << name << ": " << why
                << "; the drawn picture is in " << actual;
}

}  // namespace ks2::testing
