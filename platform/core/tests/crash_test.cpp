#include "platform/core/crash.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>

namespace {

void ReportKind(const plat::CrashInfo& info) {
  std::fprintf(stderr, "handled kind %d signal %d\n", static_cast<int>(info.kind), info.signal);
}

#if defined(__x86_64__) || defined(__i386__)
// A breakpoint instruction: the trap is reported after it, so returning from
// the handler would carry on with the program.
void HitBreakpoint() {
  ASSERT_TRUE(plat::InstallCrashHandler(ReportKind));
  asm volatile("int3");
  std::fprintf(stderr, "carried on after the breakpoint\n");
}

TEST(CrashHandlerDeathTest, BreakpointIsReportedAndStillEndsTheProcess) {
  char expected[64];
  std::snprintf(expected, sizeof expected, "handled kind %d signal %d",
                static_cast<int>(plat::FaultKind::Breakpoint), SIGTRAP);
  EXPECT_EXIT(HitBreakpoint(), ::testing::KilledBySignal(SIGTRAP), expected);
}
#endif

}  // namespace
