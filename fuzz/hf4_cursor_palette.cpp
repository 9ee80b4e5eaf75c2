// The wargame's cursor and palette resources on any bytes: the input as one
// cursor resource, and as a program resource file whose cursors 128-159 and
// palette "clut" 1000 are decoded as start-up decodes them; refusals are
// fine, reads outside the resources are not.
#include <cstdint>
#include <vector>

#include "wargame/Tools/resource_file.h"
#include "wargame/shell/cursors.h"
#include "wargame/shell/palette.h"

namespace {

void Decode(std::span<const uint8_t> bytes) {
  if (auto shape = hf4::DecodeCursor(bytes)) {
    if (shape->pixels.size() != size_t(shape->width) * shape->height) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Decode(std::span<const uint8_t>(data, size));
  hf4::ResourceFile file;
  if (!file.Parse(std::vector<uint8_t>(data, data + size))) return 0;
  for (uint32_t id = 128; id < 160; ++id)
    if (auto bytes = file.Find(hf4::kResCursor, id)) Decode(*bytes);
  if (auto clut = file.Find(hf4::kResPalette, 1000); clut && hf4::BuildPaletteFrom(*clut)) {
    for (int index = 0; index < 256; ++index) hf4::RGBToPalette(hf4::PaletteToRGB(index));
  }
  return 0;
}
