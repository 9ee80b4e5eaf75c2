// The wargame's ".adb" container and record decoders on any bytes, with both
// count widths and the one- and two-block layouts; refusals are fine, reads
// outside the input or the tables are not.
#include <cstdint>
#include <span>

#include "wargame/battle_data/adb_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  hf4::AdbTables tables;
  const int elements[] = {hf4::kElementTypeSize};
  if (hf4::ParseAdb(bytes, hf4::AdbCountWidth::Word, elements, tables)) {
    for (int i = 0; i < tables.count && i < 200; ++i)
      hf4::DecodeElementType(std::span<const uint8_t>(tables.tables[0]).subspan(
          static_cast<size_t>(i) * hf4::kElementTypeSize, hf4::kElementTypeSize));
  }
  const int teams[] = {hf4::kTeamTypeSize, hf4::kTeamTypeExtraSize};
  if (hf4::ParseAdb(bytes, hf4::AdbCountWidth::Word, teams, tables)) {
    for (int i = 0; i < tables.count && i < 200; ++i)
      hf4::DecodeTeamType(std::span<const uint8_t>(tables.tables[0]).subspan(
          static_cast<size_t>(i) * hf4::kTeamTypeSize, hf4::kTeamTypeSize));
  }
  const int weapons[] = {hf4::kWeaponTypeSize};
  if (hf4::ParseAdb(bytes, hf4::AdbCountWidth::Byte, weapons, tables)) {
    for (int i = 0; i < tables.count; ++i)
      hf4::DecodeWeaponType(std::span<const uint8_t>(tables.tables[0]).subspan(
          static_cast<size_t>(i) * hf4::kWeaponTypeSize, hf4::kWeaponTypeSize));
  }
  const int vehicles[] = {hf4::kVehicleTypeSize};
  if (hf4::ParseAdb(bytes, hf4::AdbCountWidth::Byte, vehicles, tables)) {
    for (int i = 0; i < tables.count; ++i)
      hf4::DecodeVehicleType(std::span<const uint8_t>(tables.tables[0]).subspan(
          static_cast<size_t>(i) * hf4::kVehicleTypeSize, hf4::kVehicleTypeSize));
  }
  const int soldiers[] = {hf4::kSoldierTypeSize};
  if (hf4::ParseAdb(bytes, hf4::AdbCountWidth::Byte, soldiers, tables)) {
    for (int i = 0; i < tables.count; ++i)
      hf4::DecodeSoldierType(std::span<const uint8_t>(tables.tables[0]).subspan(
          static_cast<size_t>(i) * hf4::kSoldierTypeSize, hf4::kSoldierTypeSize));
  }
  return 0;
}
