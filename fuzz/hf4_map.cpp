// The wargame's battle map text on any bytes: parsing and, for a map that
// parses, installing it with every derived tile value and a walk of line of
// sight across it; refusals are fine, reads and writes outside the tile and
// megatile arrays are not.
#include <cstdint>
#include <string_view>

#include "tools/lib/hf4_adb_writer.h"
#include "wargame/battle_data/battle_map.h"
#include "wargame/battle_data/geometry.h"
#include "wargame/battle_data/line_of_sight.h"
#include "wargame/battle_data/unit_types.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (hf4::ElementTypes.empty()) {
    hf4::ElementTypes = demo::DemoElementTypes();
    hf4::Map.elementCount = static_cast<int16_t>(hf4::ElementTypes.size());
  }
  std::string_view text(reinterpret_cast<const char*>(data), size);
  hf4::ParsedMap map;
  int error = 0;
  if (!hf4::ParseMapText(text, hf4::Map.elementCount, map, error)) return 0;
  hf4::InstallMap(std::move(map));
  const int last = hf4::Map.tileCount - 1;
  int32_t obscuration;
  int16_t firstTile, endTile;
  int8_t firstSub, endSub;
  int16_t tiles[hf4::kTileListLength];
  hf4::LineOfSight(0, 0, 2, 0, 0, last, 15, 2, 0, 0, obscuration, firstTile, firstSub, endTile, endSub, tiles);
  hf4::OccupySubCell(last, 15, 3, 1);
  hf4::VacateSubCell(last, 15, 3);
  for (int t = 0; t <= last; ++t) hf4::MegatileOfTile(t);
  hf4::FreeMapArrays();
  return 0;
}
