/*
 * Checks small helpers with fixed numbers: the random generator, the millisecond clock, rectangle
 * centring, the cursor count and the memory floor. The generator's state is shared and moves on
 * with every draw, so a test sets it first to get a repeatable sequence. The clock conversion
 * takes counter and frequency as arguments, which lets the tests reach a wrap without waiting for
 * it.
 */
#include "wargame/shell/utilities.h"

#include <gtest/gtest.h>

#include "wargame/Tools/qdPenBrush.h"
#include "wargame/shell/system_glue.h"

namespace hf4 {
namespace {

TEST(RandomNumber, FollowsTheGeneratorFormulaFromSeedZero) {
  SetRandomState(0);
  // State 0 steps to 1, then to 31415622; the number returned is the state modulo 32767, and
  // 31415622 leaves 24836.
  const int expected[] = {1, 24836, 14008, 20239, 7475};
  for (int value : expected) EXPECT_EQ(RandomNumber(), value);
  SetRandomState(0);
  RandomNumber();
  EXPECT_EQ(RandomState(), 1);
  RandomNumber();
  EXPECT_EQ(RandomState(), 31415622);
}

TEST(RandomNumber, StatesAtTheEdgesOfTheRange) {
  // (state x 31415621 mod 10^8) + 1 computed in 64 bits, against the
  // generator's overflow-free form.
  for (int64_t state : {3599219LL, 99999999LL, 12345678LL, 1LL, 50000000LL}) {
    const int64_t exact = (state * 31415621LL) % 100000000LL + 1;
    EXPECT_EQ(NextRandomState(static_cast<int32_t>(state)), exact) << state;
  }
  // The product's remainder here is 99999999, the largest possible, so the added 1 gives the top
  // state of 100000000.
  EXPECT_EQ(NextRandomState(3599219), 100000000);
  SetRandomState(3599219);
  EXPECT_EQ(RandomNumber(), 100000000 % 32767);
}

TEST(RandomNumber, UpToStaysInItsRange) {
  SetRandomState(42);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(RandomUpTo(0), 0);
  for (int n : {1, 6, 99, 32766}) {
    for (int i = 0; i < 200; ++i) {
      const int value = RandomUpTo(n);
      EXPECT_GE(value, 0);
      // The bound itself is a possible result.
      EXPECT_LE(value, n);
    }
  }
  // RandomUpTo draws the same step as RandomNumber.
  SetRandomState(7);
  const int number = RandomNumber();
  SetRandomState(7);
  // RandomNumber never exceeds 32766, so this bound changes nothing.
  EXPECT_EQ(RandomUpTo(32766), number);
}

TEST(ClockMs, NeverStepsBackWhenTheCounterCrossesAHighWord) {
  // A 3.579545 MHz counter around 2^32 ticks: the milliseconds follow the
  // 64-bit counter without a step back.
  const uint64_t frequency = 3579545;
  uint32_t last = ClockMsFromCounter((1ULL << 32) - 100000, frequency);
  for (uint64_t counter = (1ULL << 32) - 100000; counter < (1ULL << 32) + 100000; counter += 997) {
    const uint32_t now = ClockMsFromCounter(counter, frequency);
    // A step of 997 ticks is about 0.28 ms, so equal neighbours are normal.
    EXPECT_GE(now, last) << counter;
    last = now;
  }
  EXPECT_EQ(ClockMsFromCounter(uint64_t(1) << 32, 1000000), 4294967u);
}

TEST(ClockMs, WrapsOnlyAtTwoToTheThirtyTwoMilliseconds) {
  const uint64_t frequency = 1000000;  // 1000 ticks per millisecond
  EXPECT_EQ(ClockMsFromCounter(uint64_t(0xFFFFFFFF) * 1000, frequency), 0xFFFFFFFFu);
  EXPECT_EQ(ClockMsFromCounter(uint64_t(0x100000000) * 1000, frequency), 0u);
  // The 999 spare ticks are cut off, not rounded up.
  EXPECT_EQ(ClockMsFromCounter(uint64_t(0x100000005) * 1000 + 999, frequency), 5u);
  const uint32_t a = ClockMs(), b = ClockMs();
  EXPECT_LE(a, b);
}

TEST(CenterRectInRect, CentresWithTruncatedHalves) {
  Rect rect{5, 5, 15, 12};  // 10 x 7
  CenterRectInRect(&rect, Rect{100, 200, 201, 300});  // 101 x 100
  EXPECT_EQ(rect.left, 100 + (50 - 5));
  // Each size is halved separately: 50 - 3 is 47, whereas half the difference, 93 / 2, would give
  // 46.
  EXPECT_EQ(rect.top, 200 + (50 - 3));
  EXPECT_EQ(rect.right - rect.left, 10);
  EXPECT_EQ(rect.bottom - rect.top, 7);
}

TEST(CenterRectInRect, InAPortTakesThePortBounds) {
  DrawPort port;
  port.portRect = Rect{0, 0, 800, 600};
  Rect rect{0, 0, 200, 100};
  CenterRectInPort(&rect, port);
  EXPECT_EQ(rect.left, 300);
  EXPECT_EQ(rect.top, 250);
}

TEST(ResetCursorCount, EndsShownWithACountOfZero) {
  for (int i = 0; i < 3; ++i) ShowCursorCount(false);
  ResetCursorCount();
  // The call returns the count after its change, so -1 proves that it stood at 0.
  EXPECT_EQ(ShowCursorCount(false), -1);
  for (int i = 0; i < 2; ++i) ShowCursorCount(true);
  ResetCursorCount();
  EXPECT_EQ(ShowCursorCount(true), 1);
}

TEST(SystemCheck, FifteenMegabytesIsTheFloor) {
  // 15 x 1024 x 1024 bytes; the limit itself is enough.
  EXPECT_TRUE(HasEnoughMemory(15728640));
  EXPECT_FALSE(HasEnoughMemory(15728639));
}

}  // namespace
}  // namespace hf4
