// Shared by the wargame's fuzz targets whose loaders read through the
// data-file layer: the input written to a file of this process's own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace hf4fuzz {

// The input's file name, or "" when it cannot be written.
inline std::string WriteInput(const uint8_t* data, size_t size) {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("hf4_fuzz_" + std::to_string(std::random_device{}()))).string();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return out ? path : "";
}

inline void RemoveInput(const std::string& path) { std::remove(path.c_str()); }

}  // namespace hf4fuzz
