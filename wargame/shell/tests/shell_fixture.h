// What the shell's tests share: the resource library as built, the headless
// back end, a temporary folder and a settings store of its own.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/core/tests/temp_folder.h"
#include "platform/core/settings_store.h"
#include "platform/video/backend.h"
#include "wargame/Tools/TBX_Resource.h"

namespace hf4::testing {

inline std::string BuiltResource(const char* name) {
  return std::string(HFKS_BINARY_DIR) + "/wargame/resources/" + name;
}

using plat::testing::TempFolder;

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
