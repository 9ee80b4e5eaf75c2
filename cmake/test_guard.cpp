// Linked into every test program: a test that ends the process while it runs
// (the programs' fatal paths end the process by design) must not pass just
// because the process exited with code 0. The guard turns any exit during a
// test into a failure that names the test.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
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

const bool gInstalled = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ExitGuard);
  std::atexit(ExitDuringTest);
  return true;
}();

}  // namespace
