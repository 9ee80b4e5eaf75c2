// Font objects of the drawing ports: a font description in the classic
// LOGFONT shape and the font made from it over the platform's fonts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/text/font.h"

namespace hf4 {

// Length of a font description's face field, terminator included.
inline constexpr int kLogFontFaceSize = 32;

struct LogFont {
  int32_t height = -12;  // negative: the character height in pixels
  int32_t width = 0;
  int32_t escapement = 0;
  int32_t orientation = 0;
  int32_t weight = 400;
  uint8_t italic = 0;
  uint8_t underline = 0;
  uint8_t strikeOut = 0;
  uint8_t charSet = 0;
  uint8_t outPrecision = 0;
  uint8_t clipPrecision = 0;
  uint8_t quality = 1;
  uint8_t pitchAndFamily = 0;
  char faceName[kLogFontFaceSize] = {};

  bool operator==(const LogFont&) const = default;
};

// Copies a face into the description, cut to the field.
void SetLogFontFace(LogFont& logFont, const char* face);

// A font made from a description. Counted, so tests see every font freed.
struct Font {
  explicit Font(const LogFont& description);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  LogFont logFont;
  std::shared_ptr<const plat::Font> face;  // null when no face could be had
};
int LiveFontCount();

// Makes a font of a description (through the platform's fonts: the pixel
// size is the magnitude of the height, the family of the pitch-and-family
// byte chooses the fallback of a face the system lacks).
std::unique_ptr<Font> CreateFontFrom(const LogFont& description);
// The platform font of a description, as CreateFontFrom makes it.
std::shared_ptr<const plat::Font> OpenPlatformFont(const LogFont& description);

// Tests put a fake in place of the platform's fonts; empty restores them.
using FontMaker = std::function<std::shared_ptr<const plat::Font>(const LogFont&)>;
void SetFontMakerForTest(FontMaker maker);

}  // namespace hf4
