/*
 * Holds the memory check made at start-up, the battle's random generator, the millisecond clock
 * and small rectangle and cursor helpers. The battle generator is a single program-wide state that
 * each draw replaces with its successor, so setting the state and repeating the same draws repeats
 * the numbers. ProgramRandom is kept apart from it, so its draws do not disturb that sequence.
 */
#include "wargame/shell/utilities.h"

#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/core/sysinfo.h"
#include "wargame/Tools/TBX_Resource.h"
#include "wargame/Tools/qdPenBrush.h"
#include "wargame/shell/errors.h"
#include "wargame/shell/system_glue.h"
#include "wargame/shell/window.h"

namespace hf4 {

namespace {

// What the start-up check needs of the machine.
struct SystemInfo {
  uint64_t totalPhysicalBytes = 0;
};
std::unique_ptr<SystemInfo> g_systemInfo;
uint16_t g_language = 9;

int32_t g_randomState = 0;

constexpr uint64_t kMinimumMemory = 15728640;  // 15 MB

uint64_t ReadTotalPhysicalMemory() { return plat::Memory().totalPhysical; }

}  // namespace

int AllocateSystemInfo() {
  g_systemInfo = std::make_unique<SystemInfo>();
  g_systemInfo->totalPhysicalBytes = ReadTotalPhysicalMemory();
  return 1;
}

void FreeSystemInfo() { g_systemInfo.reset(); }

bool HasEnoughMemory(uint64_t totalPhysicalBytes) { return totalPhysicalBytes >= kMinimumMemory; }

int CheckSystemRequirements() {
  // Every system this program builds for is one it runs on; only the memory
  // floor remains to be checked.
  if (!g_systemInfo) AllocateSystemInfo();
  g_systemInfo->totalPhysicalBytes = ReadTotalPhysicalMemory();
  if (!HasEnoughMemory(g_systemInfo->totalPhysicalBytes)) {
    ShowMessageBox(GetAppWindow(), GetResString(30002), GetResString(30628), kMbIconHand);
    return 0;
  }
  g_language = 9;  // English: the texts and fonts are single-byte
  return 1;
}

int TuneGdiBatching() { return 1; }

uint16_t SystemLanguage() { return g_language; }

int32_t NextRandomState(int32_t state) {
  // state = (state x 31415621 mod 100000000) + 1, formed from 4-digit halves
  // so that nothing overflows 32 bits.
  const int32_t a = state % 10000;
  const int32_t b = state / 10000;
  // State 0 gives 1, and state 1 gives 10000 * 3141 + 5621 + 1 = 31415622. With both halves at
  // 9999 the sum before the last remainder is at most 156194379, well inside 32 bits.
  return ((10000 * ((5621 * b + 3141 * a) % 10000) + 5621 * a) % 100000000) + 1;
}

int32_t RandomState() { return g_randomState; }
void SetRandomState(int32_t state) { g_randomState = state; }

int RandomNumber() {
  g_randomState = NextRandomState(g_randomState);
  return static_cast<int16_t>(std::abs(g_randomState % 32767));
}

int RandomUpTo(int n) {
  g_randomState = NextRandomState(g_randomState);
  // From state 1 with n = 9 the new state is 31415622, its remainder by 32767 is 24836, and the
  // result is 6. An n of -1 would divide by zero.
  return std::abs(g_randomState % 32767) % (n + 1);
}

uint32_t ClockMsFromCounter(uint64_t counter, uint64_t frequency) {
  // Whole ticks per millisecond, at least 1 so that a frequency below 1000 does not divide by
  // zero. At 10000000 ticks per second a counter of 25000 gives 2 ms.
  const uint64_t ticksPerMs = frequency / 1000 ? frequency / 1000 : 1;
  return static_cast<uint32_t>(counter / ticksPerMs);
}

uint32_t ClockMs() {
  const PerformanceCounter now = ReadPerformanceCounter();
  return ClockMsFromCounter(now.counter, now.frequency);
}

void CenterRectInRect(Rect* rect, const Rect& frame) {
  const int16_t width = static_cast<int16_t>(rect->right - rect->left);
  const int16_t height = static_cast<int16_t>(rect->bottom - rect->top);
  const int16_t frameWidth = static_cast<int16_t>(frame.right - frame.left);
  const int16_t frameHeight = static_cast<int16_t>(frame.bottom - frame.top);
  // Each width is halved on its own and rounded down: a width of 101 in a frame of 640 starts 320
  // - 50 = 270 from the left. A rectangle wider than the frame starts to the left of it.
  const int32_t x = frame.left + (frameWidth / 2 - width / 2);
  const int32_t y = frame.top + (frameHeight / 2 - height / 2);
  rect->left = x;
  rect->top = y;
  rect->right = x + width;
  rect->bottom = y + height;
}

void CenterRectInPort(Rect* rect, const DrawPort& port) { CenterRectInRect(rect, port.portRect); }

void ResetCursorCount() {
  // The first call is there to learn the count; the loop then steps up while it is negative and
  // down while it is positive, until it reaches 0.
  int count = ShowCursorCount(true);
  while (count != 0) count = ShowCursorCount(count < 0);
}

void DebugLog(const char* /*format*/, ...) {}

CRandom& ProgramRandom() {
  // Built on first use with seed 1, which stays in force until InitInputState seeds it.
  static CRandom random;
  return random;
}

}  // namespace hf4
