/*
 * Builds the archive in memory in two passes, directory then data, whose matching entry order
 * keeps the offsets right.
 */
#include "tools/lib/hf4_azp_writer.h"

#include "platform/core/bytes.h"

namespace demo {

std::vector<uint8_t> WriteAzpArchive(const std::vector<AzpEntry>& entries) {
  plat::ByteWriter w;
  w.u32(static_cast<uint32_t>(entries.size()));
  // Offsets count from the archive's start: with two entries the first data lies at 4 + 528 = 532.
  uint32_t offset = static_cast<uint32_t>(4 + 264 * entries.size());
  for (const AzpEntry& entry : entries) {
    // Longer names are cut so that byte 255 stays zero.
    for (size_t i = 0; i < 256; ++i) w.u8(i < entry.name.size() && i < 255 ? uint8_t(entry.name[i]) : 0);
    w.u32(offset);
    w.u32(static_cast<uint32_t>(entry.data.size()));
    offset += static_cast<uint32_t>(entry.data.size());
  }
  std::vector<uint8_t> out = w.bytes();
  for (const AzpEntry& entry : entries) out.insert(out.end(), entry.data.begin(), entry.data.end());
  return out;
}

}  // namespace demo
