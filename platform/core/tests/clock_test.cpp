// The clock on the headless back end's virtual time.
#include "platform/core/clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/video/backend.h"

namespace {

namespace headless = plat::headless;

// Selects the headless back end before each test; the tests count on virtual time starting from 0
// there.
class VirtualClock : public ::testing::Test {
 protected:
  void SetUp() override { plat::UseBackend(plat::BackendKind::Headless); }
};

TEST_F(VirtualClock, MovesOnlyWhenAdvancedOrSlept) {
  EXPECT_EQ(plat::ClockMs(), 0u);
  EXPECT_EQ(plat::ClockMs(), 0u);
  headless::Advance(25);
  plat::SleepMs(15);
  EXPECT_EQ(plat::ClockMs(), 40u);
  // Ticks over ticks per millisecond must agree with ClockMs: 25 advanced plus 15 slept.
  EXPECT_EQ(plat::CounterTicks() / (plat::CounterFrequency() / 1000), 40u);
}

TEST_F(VirtualClock, TimersFireInDeadlineOrderWithTheClockAtEachDeadline) {
  std::vector<std::string> log;
  plat::PeriodicTimer fast(30, [&] { log.push_back("fast@" + std::to_string(plat::ClockMs())); });
  plat::PeriodicTimer slow(50, [&] { log.push_back("slow@" + std::to_string(plat::ClockMs())); });
  headless::Advance(100);
  // One advance stops at the deadlines in turn, and a callback reads its own deadline, not 100.
  // The one at exactly 100 still fires.
  EXPECT_EQ(log, (std::vector<std::string>{"fast@30", "slow@50", "fast@60", "fast@90", "slow@100"}));
  EXPECT_EQ(plat::ClockMs(), 100u);
}

TEST_F(VirtualClock, SleepingInsideATimerAndStoppingFromItAreSafe) {
  int ticks = 0;
  plat::PeriodicTimer timer;
  // Assigned to a timer that already exists, so that the callback can refer to it and stop it.
  timer = plat::PeriodicTimer(10, [&] {
    if (++ticks == 3) timer.Stop();
  });
  int inner = 0;
  plat::PeriodicTimer sleeper(25, [&] {
    ++inner;
    plat::SleepMs(1);  // moves the clock from inside a callback
  });
  headless::Advance(100);
  EXPECT_EQ(ticks, 3);
  EXPECT_FALSE(timer.running());
  // Deadlines 25, 50, 75 and 100 give four calls. Their sleeps move the clock too, so it may end
  // past 100.
  EXPECT_EQ(inner, 4);
  EXPECT_GE(plat::ClockMs(), 100u);
}

TEST_F(VirtualClock, AStoppedOrDestroyedTimerNeverFiresAgain) {
  int a = 0, b = 0;
  {
    plat::PeriodicTimer gone(10, [&] { ++a; });
    headless::Advance(20);
  }
  plat::PeriodicTimer stopped(10, [&] { ++b; });
  stopped.Stop();
  stopped.Stop();  // twice is harmless
  headless::Advance(100);
  // Fired at 10 and 20, then destroyed with its scope before the next 100 ms.
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 0);
}

}  // namespace
