// The benchmarks' own folder: the wargame's demo installation written while
// it lives records its install medium inside it, not in the settings of the
// user who runs them, and all of it goes at the end, as an ordinary user
// too, although the medium is sealed without write bits.
#include "tools/lib/scratch_folder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/core/settings_store.h"
#include "platform/core/tests/run_command.h"
#include "platform/core/tests/temp_folder.h"
#include "tools/lib/demo_hf4_install.h"
#include "wargame/shell/settings.h"

namespace {

namespace fs = std::filesystem;

bool Inside(const std::string& path, const std::string& folder) {
  return path.compare(0, folder.size() + 1, folder + "/") == 0;
}

TEST(ScratchFolder, KeepsTheInstallationAndItsSettingsInsideAndRemovesThem) {
  const std::string configBefore = plat::ConfigFolder();
  const fs::path tempBefore = fs::temp_directory_path();
  std::string made, settingsFile;
  {
    demo::ScratchFolder scratch("hfks-scratch-test-");
    made = scratch.Path();
    ASSERT_FALSE(made.empty());
    EXPECT_TRUE(Inside(made, tempBefore.string()));
    EXPECT_TRUE(Inside(fs::temp_directory_path().string(), made));
    const std::string root = (fs::temp_directory_path() / "demo").string();
    ASSERT_TRUE(demo::WriteHf4Installation(root));
    ASSERT_TRUE(demo::SealHf4Media(root));
    const plat::SettingsStore store(hf4::kSettingsApp, hf4::kSettingsKeyPath);
    settingsFile = store.FilePath();
    EXPECT_TRUE(Inside(settingsFile, made)) << settingsFile;
    EXPECT_TRUE(fs::exists(settingsFile));
    EXPECT_EQ(store.GetText("InstalledFrom").value_or(""), root + "/Media");
  }
  EXPECT_FALSE(fs::exists(made));
  EXPECT_EQ(plat::ConfigFolder(), configBefore);
  EXPECT_EQ(fs::temp_directory_path(), tempBefore);
  EXPECT_NE(plat::SettingsStore(hf4::kSettingsApp, hf4::kSettingsKeyPath).FilePath(), settingsFile);
}

TEST(ScratchFolder, RemovesASealedMediumAsAnOrdinaryUser) {
  plat::testing::TempFolder top;
  const std::string root = top / "demo";
  plat::SetConfigFolderForTests(top / "config");
  const bool written = demo::WriteHf4Installation(root) && demo::SealHf4Media(root);
  plat::SetConfigFolderForTests("");
  ASSERT_TRUE(written);
  ASSERT_EQ(fs::status(root + "/Media").permissions() & fs::perms::owner_write, fs::perms::none);
  // Root may remove anything: the removal runs as an ordinary user owning it.
  const bool asRoot = ::geteuid() == 0;
  if (asRoot) {
    ASSERT_TRUE(plat::testing::RunCommand("chown -R 65534:65534 '" + top.path() + "'"));
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (asRoot && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    ::_exit(demo::RemoveTree(root) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(fs::exists(root));
}

}  // namespace
