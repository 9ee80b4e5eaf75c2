// Shared by the shooter's file-format fuzz targets: the program's pools, and
// the input written to a file of this process's own, since every loader
// reads through the file layer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "platform/core/file.h"
#include "shooter/system/file.h"
#include "shooter/system/mem.h"

namespace ks2fuzz {

// The input's file name, or "" when the pools or the file cannot be had.
inline std::string WriteInput(const uint8_t* data, size_t size) {
  static const bool pools = ks2::mem_Init() == 0 && ks2::mem_InitSysPool() == 0;
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("ks2_fuzz_" + std::to_string(std::random_device{}()))).string();
  if (!pools) return "";
  plat::File f;
  if (!f.Open(path, plat::File::Mode::Create) || (size && f.Write(data, size) != int64_t(size))) return "";
  ks2::file_Init();
  return path;
}

inline void RemoveInput(const std::string& path) {
  ks2::file_Init();
  std::remove(path.c_str());
}

// A new folder of this process's own under the system's temporary folder,
// removed with everything in it when the process ends normally (a run that
// stops on a finding leaves it for a look). Held in a function's static.
struct OwnFolder {
  std::filesystem::path path;
  explicit OwnFolder(const std::string& prefix)
      : path(std::filesystem::temp_directory_path() / (prefix + std::to_string(std::random_device{}()))) {
    std::filesystem::create_directories(path);
  }
  ~OwnFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  OwnFolder(const OwnFolder&) = delete;
  OwnFolder& operator=(const OwnFolder&) = delete;
};

}  // namespace ks2fuzz
