// A vehicle texture on any bytes, read in both header forms as the battle
// view reads one from its archives, in both pixel formats, and what loaded
// drawn at a few angles into a small target: sizes past the bytes load
// nothing; a read or write outside the entry or the target is a fault.
#include <cstdint>
#include <vector>

#include "wargame/battle_view/vehicle_textures.h"
#include "wargame/shell/pixel_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const bool is555 = size > 0 && (data[size - 1] & 1);
  hf4::SetDisplay555(is555);
  const std::span<const uint8_t> bytes(data, size);
  std::vector<uint16_t> target(64 * 48, 0);
  const hf4::RasterTarget dest{target.data(), 64, 64, 48};
  if (auto image = hf4::DecodeTextureFormA(bytes, is555)) {
    hf4::VehicleTextureSlot slot;
    slot.width = image->width, slot.height = image->height;
    slot.pixels = std::move(image->pixels);
    hf4::TexturedPolygon polygon;
    polygon.texture = &slot;
    const int w = slot.width, h = slot.height;
    const int corners[4][2] = {{0, 0}, {w - 1, 0}, {w - 1, h - 1}, {0, h - 1}};
    for (int i = 0; i < 4; ++i) {
      polygon.vertices[static_cast<size_t>(i)].modelX = static_cast<float>(corners[i][0] - w / 2);
      polygon.vertices[static_cast<size_t>(i)].modelY = static_cast<float>(corners[i][1] - h / 2);
    }
    for (float angle : {0.0f, 1.3f, 4.0f}) {
      polygon.angle = angle;
      hf4::RasteriseTexturedPolygon(polygon, 20, 30, angle > 3 ? 1 : 0, dest, is555);
    }
  }
  if (auto texture = hf4::DecodeTextureFormB(bytes, is555, hf4::kTiltVariants)) {
    hf4::TiltTextureRecord record;
    record.texture = std::move(*texture);
    hf4::TexturedPolygon polygon;
    polygon.tilt = std::make_unique<hf4::TiltPolygon>();
    polygon.tilt->record = &record;
    for (int variant = 0; variant < hf4::kTiltVariants; ++variant) {
      polygon.tilt->variant = variant;
      polygon.tilt->angle = 0.4f * static_cast<float>(variant);
      hf4::RasteriseTexturedPolygon(polygon, 30, 20, variant & 1, dest, is555);
    }
  }
  return 0;
}
