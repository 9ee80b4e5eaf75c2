// What the shell's tests share: the resource library as built, the headless
// back end, a temporary folder and a settings store of its own.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/core/settings_store.h"
#include "platform/video/backend.h"
#include "wargame/Tools/TBX_Resource.h"

namespace hf4::testing {

inline std::string BuiltResource(const char* name) {
  return std::string(HFKS_BINARY_DIR) + "/wargame/resources/" + name;
}

// A temporary folder removed (made writable first) at the end.
class TempFolder {
 public:
  TempFolder() {
    std::random_device random;
    for (;;) {
      path_ = (std::filesystem::temp_directory_path() / ("hf4shell-" + std::to_string(random()))).string();
      if (std::filesystem::create_directory(path_)) break;
    }
  }
  ~TempFolder() {
    std::error_code ec;
    for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ec))
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Headless back end, the built resource library and a settings store in a
// folder of the test's own.
class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::UseBackend(plat::BackendKind::Headless);
    plat::headless::Reset();
    plat::SetConfigFolderForTests(temp_ / "config");
    LoadResourceLibraryFrom(BuiltResource("HFResourceDLL"));
  }
  void TearDown() override {
    FreeStringCache();
    plat::SetConfigFolderForTests("");
  }
  TempFolder temp_;
};

}  // namespace hf4::testing
