// The face and style texts of the resource library on any bytes: the input
// is one text for each parser; refusals keep defaults, and nothing may be
// read or written outside the entry.
#include <cstdint>
#include <string_view>

#include "wargame/Tools/qdText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  hf4::FontFaceEntry face;
  hf4::ParseFontFaceText(text, face);
  volatile size_t sink = 0;
  for (char c : face.face) sink = sink + static_cast<uint8_t>(c);
  if (face.face[sizeof face.face - 1] != '\0' || face.number < 0) __builtin_trap();
  hf4::TextStyleEntry style;
  hf4::ParseTextStyleText(text, style);
  if (style.style < 0 || style.style > 7 || style.size < 1 || style.size > 200 || style.fontNumber < 0)
    __builtin_trap();
  return 0;
}
