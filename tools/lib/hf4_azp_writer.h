// Writer of the wargame's ".azp" archives: a 32-bit entry count, 264-byte
// directory entries (256-byte NUL-terminated name, data offset, data size),
// then the entries' data.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace demo {

struct AzpEntry {
  std::string name;  // at most 255 characters
  std::vector<uint8_t> data;
};
std::vector<uint8_t> WriteAzpArchive(const std::vector<AzpEntry>& entries);

}  // namespace demo
