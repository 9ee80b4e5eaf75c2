// A map overlay (".rfm") on any bytes, as on a 200 x 150 map: the table is
// checked against the file and the map, and every chunk of an accepted table
// has both pictures read and copied into the map (form 2 skipping white).
// Refusals are fine; a read outside the file or a write outside the map is
// not.
#include <cstdint>
#include <span>
#include <vector>

#include "wargame/battle_view/map_overlay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr int kW = 200, kH = 150;
  const std::span<const uint8_t> file(data, size);
  const auto table = hf4::DecodeOverlayTable(file, size, kW, kH);
  if (!table) return 0;
  std::vector<uint16_t> map(kW * kH, 0);
  std::vector<uint16_t> picture;
  for (size_t i = 0; i < table->chunks.size() && i < 64; ++i)
    for (bool open : {false, true}) {
      if (!hf4::ReadOverlayPicture(file, *table, static_cast<int>(i), open, picture)) continue;
      const plat::Rect& r = table->chunks[i].rect;
      for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
          const uint16_t p = picture.at(static_cast<size_t>((y - r.top) * r.width() + (x - r.left)));
          if (table->form != 2 || p != hf4::kOverlayWhite) map.at(static_cast<size_t>(y * kW + x)) = p;
        }
    }
  return 0;
}
