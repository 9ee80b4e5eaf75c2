// Linked into every test program: a test that ends the process while it runs
// (the programs' fatal paths end the process by design) must not pass just
// because the process exited with code 0. The guard turns any exit during a
// test into a failure that names the test. It also gives the test program a
// settings folder of its own, so a run of the suite never changes the
// settings of the user who runs it (where the installed programs look for
// their data, say).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

std::string gRunning;
pid_t gTestProcess = 0;

void ExitDuringTest() {
  // A death test's child (forked, or started again to run one statement) is
  // meant to end; only the process running the test is watched.
  if (gRunning.empty() || getpid() != gTestProcess ||
      !GTEST_FLAG_GET(internal_run_death_test).empty())
    return;
  std::fprintf(stderr, "\n*** the process ended during %s\n", gRunning.c_str());
  std::fflush(stderr);
  _exit(1);
}

class ExitGuard : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo& info) override {
    gRunning = std::string(info.test_suite_name()) + "." + info.name();
    gTestProcess = getpid();
  }
  void OnTestEnd(const ::testing::TestInfo&) override { gRunning.clear(); }
};

// Unless the run names one, a fresh settings folder, removed at the end by
// the process that made it (not by a death test's child).
class PrivateSettings {
 public:
  PrivateSettings() {
    if (const char* set = std::getenv("HFKS_CONFIG_DIR"); set && *set) return;
    char name[] = "/tmp/hfks-settings-XXXXXX";
    if (!mkdtemp(name)) return;
    folder_ = name;
    owner_ = getpid();
    setenv("HFKS_CONFIG_DIR", name, 1);
  }
  ~PrivateSettings() {
    if (folder_.empty() || getpid() != owner_) return;
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  PrivateSettings(const PrivateSettings&) = delete;
  PrivateSettings& operator=(const PrivateSettings&) = delete;

 private:
  std::string folder_;
  pid_t owner_ = 0;
};
const PrivateSettings gSettings;

const bool gInstalled = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ExitGuard);
  std::atexit(ExitDuringTest);
  return true;
}();

}  // namespace
