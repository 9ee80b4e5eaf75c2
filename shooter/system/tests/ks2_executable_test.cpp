// The KS2 executable itself, started in a fresh demo installation on the
// headless back end with a script in the environment.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "platform/core/process.h"
#include "platform/core/tests/temp_folder.h"
#include "platform/video/png.h"
#include "tools/lib/demo_ks2.h"

namespace {

namespace fs = std::filesystem;

struct Ks2Run {
  std::optional<int> exitCode;
  std::string frame;  // where the last frame was written
};

// Runs KS2 in root/Program with a script; `prepare` may change the
// installation first.
Ks2Run RunKs2(const plat::testing::TempFolder& root, const std::string& scriptSteps,
           const std::function<void(const fs::path& home)>& prepare = {}) {
  Ks2Run run;
  EXPECT_TRUE(demo::WriteKs2DataSet(root.path()));
  const fs::path home = root / "Program";
  if (prepare) prepare(home);
  std::error_code ec;
  fs::copy_file(fs::path(HFKS_BINARY_DIR) / "shooter/KS2", home / "KS2", fs::copy_options::overwrite_existing,
                ec);
  EXPECT_FALSE(ec) << ec.message();
  run.frame = root / "frame.png";
  std::ofstream(root / "script.txt") << "frames " << run.frame << "\n" << scriptSteps;
  setenv("HFKS_BACKEND", "headless", 1);
  setenv("HFKS_SCRIPT", (root / "script.txt").c_str(), 1);
  const fs::path before = fs::current_path();
  fs::current_path(home);
  plat::ChildProcess child;
  const bool started = child.Start((home / "KS2").string(), {});
  fs::current_path(before);
  unsetenv("HFKS_SCRIPT");
  EXPECT_TRUE(started) << child.errorText();
  if (started) run.exitCode = child.Wait();
  return run;
}

TEST(Ks2Executable, RunsTheMainMenuAndEndsWithExitCode0WhenClosed) {
  plat::testing::TempFolder root;
  const Ks2Run run = RunKs2(root, "300 key-down 27\n310 key-up 27\n600 close\n");
  EXPECT_EQ(run.exitCode, 0);
  std::string error;
  const auto png = plat::LoadPng(run.frame, &error);
  ASSERT_TRUE(png) << error;
  EXPECT_EQ(png->width, 640);
  EXPECT_EQ(png->height, 480);
}

TEST(Ks2Executable, MissingArchiveEndsWithExitCodeMinus1) {
  plat::testing::TempFolder root;
  const Ks2Run run = RunKs2(root, "600 close\n", [](const fs::path& home) {
    // Neither beside the program nor on the medium.
    std::ofstream(home / "ks2.cd") << "/nonexistent-medium\n";
    ASSERT_TRUE(fs::remove(home / "terrains.pff"));
  });
  EXPECT_EQ(run.exitCode, 255);
}

}  // namespace
