// The ".adb" container: a 38-byte text header (skipped), a record count (8 or
// 16 bits, signed), then one or more blocks, each a 32-bit packed length and
// a zlib stream that unpacks to count x record size bytes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "wargame/battle_data/unit_types.h"

namespace hf4 {

inline constexpr int kAdbHeaderSize = 38;

enum class AdbCountWidth { Byte, Word };

struct AdbTables {
  int count = 0;
  // One table of count x record size bytes per block; a block that unpacks
  // to fewer bytes leaves the rest zero.
  std::vector<std::vector<uint8_t>> tables;
};

// Reads the container. False when the count is negative, a packed length
// reaches past the end of the file, or a block does not unpack into its room.
bool ParseAdb(std::span<const uint8_t> bytes, AdbCountWidth width,
              std::span<const int> recordSizes, AdbTables& out);

// Record decoders: each takes one record's bytes (exactly its size).
SoldierType DecodeSoldierType(std::span<const uint8_t> record);
TeamType DecodeTeamType(std::span<const uint8_t> record);
ElementType DecodeElementType(std::span<const uint8_t> record);
VehicleType DecodeVehicleType(std::span<const uint8_t> record);
WeaponType DecodeWeaponType(std::span<const uint8_t> record);

}  // namespace hf4
