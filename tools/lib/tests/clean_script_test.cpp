// scripts/clean removes a build holding the demo data set, whose install
// medium has no write bits, as the normal user who built it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/core/settings_store.h"
#include "platform/core/tests/run_command.h"
#include "platform/core/tests/temp_folder.h"
#include "tools/lib/demo_hf4.h"

namespace {

namespace fs = std::filesystem;

TEST(CleanScript, RemovesABuildWhoseDemoMediumHasNoWriteBits) {
  plat::testing::TempFolder root;
  plat::SetConfigFolderForTests(root / "config");
  const std::string build = root / "build";
  const bool written = demo::WriteHf4DataSet(build + "/demo/hf4");
  plat::SetConfigFolderForTests("");
  ASSERT_TRUE(written);
  const fs::perms media = fs::status(build + "/demo/hf4/Media").permissions();
  ASSERT_EQ(media & fs::perms::owner_write, fs::perms::none);

  std::string command = "'" HFKS_SOURCE_DIR "/scripts/clean' '" + build + "' 2>&1";
  if (::geteuid() == 0) {
    // Root may remove anything: run it as an ordinary user that owns the build.
    ASSERT_TRUE(plat::testing::RunCommand("chown -R 65534:65534 '" + root.path() + "'"));
    command = "setpriv --reuid=65534 --regid=65534 --clear-groups " + command;
  }
  const auto said = plat::testing::RunCommand(command);
  EXPECT_TRUE(said.has_value());
  EXPECT_FALSE(fs::exists(build)) << said.value_or("");
}

}  // namespace
