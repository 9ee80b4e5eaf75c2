// The wargame's ".adb" container and record decoders on any bytes, with both
// count widths and the one- and two-block layouts; refusals are fine, reads
// outside the input or the tables are not.
#include <cstdint>
#include <span>

#include "wargame/battle_data/adb_format.h"

namespace {

// Parses the bytes as one database layout and decodes the records of its
// first table (at most 200, so a wide count stays quick).
template <typename Decode>
void ParseAndDecode(std::span<const uint8_t> bytes, hf4::AdbCountWidth width, std::span<const int> sizes,
                    Decode decode) {
  hf4::AdbTables tables;
  if (!hf4::ParseAdb(bytes, width, sizes, tables)) return;
  const size_t size = static_cast<size_t>(sizes[0]);
  for (int i = 0; i < tables.count && i < 200; ++i)
    decode(std::span<const uint8_t>(tables.tables[0]).subspan(static_cast<size_t>(i) * size, size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  const int elements[] = {hf4::kElementTypeSize};
  ParseAndDecode(bytes, hf4::AdbCountWidth::Word, elements, hf4::DecodeElementType);
  const int teams[] = {hf4::kTeamTypeSize, hf4::kTeamTypeExtraSize};
  ParseAndDecode(bytes, hf4::AdbCountWidth::Word, teams, hf4::DecodeTeamType);
  const int weapons[] = {hf4::kWeaponTypeSize};
  ParseAndDecode(bytes, hf4::AdbCountWidth::Byte, weapons, hf4::DecodeWeaponType);
  const int vehicles[] = {hf4::kVehicleTypeSize};
  ParseAndDecode(bytes, hf4::AdbCountWidth::Byte, vehicles, hf4::DecodeVehicleType);
  const int soldiers[] = {hf4::kSoldierTypeSize};
  ParseAndDecode(bytes, hf4::AdbCountWidth::Byte, soldiers, hf4::DecodeSoldierType);
  return 0;
}
