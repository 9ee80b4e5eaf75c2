// Program-wide utilities of the wargame: the system check, the one
// pseudo-random generator every battle rule draws from (so a battle replays
// from its seed), the millisecond clock that paces everything, and small
// helpers.
#pragma once

#include <cstdint>

#include "platform/video/pixels.h"

namespace hf4 {

struct DrawPort;
using Rect = plat::Rect;

// System information taken at start-up (memory, processor, system version).
int AllocateSystemInfo();
void FreeSystemInfo();
// 1 when the program may run on this machine; 0 after showing the reason.
int CheckSystemRequirements();
// The memory part of the check on its own (the 15 MB floor).
bool HasEnoughMemory(uint64_t totalPhysicalBytes);
int TuneGdiBatching();
// Primary language of the system default language (9 until checked).
uint16_t SystemLanguage();

// 0..32766; advances the generator one step.
int RandomNumber();
// 0..n, for n of 0 or more; advances the generator one step.
int RandomUpTo(int n);
// The generator's state (what a battle stores to replay from it).
int32_t RandomState();
void SetRandomState(int32_t state);
// One step of the generator from `state` (exposed for replays and checks).
int32_t NextRandomState(int32_t state);

// A generator of the program's own for what is merely varied (sound
// delays, ambient sounds), apart from the battle's RandomNumber: 0..32767
// per draw. Each thread that draws keeps an instance of its own.
class CRandom {
 public:
  explicit CRandom(uint32_t seed = 1) : state_(seed) {}
  void Seed(uint32_t seed) { state_ = seed; }
  int Next() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7FFF);
  }

 private:
  uint32_t state_;
};
// The window thread's instance, seeded with the time by InitInputState.
CRandom& ProgramRandom();

// Milliseconds of the high-resolution counter, monotonic, wrapping only at
// 2^32 ms.
uint32_t ClockMs();
// The same computation from a counter value and its frequency (ticks per
// second): milliseconds as the 64-bit counter gives them, cut to 32 bits.
uint32_t ClockMsFromCounter(uint64_t counter, uint64_t frequency);

void CenterRectInRect(Rect* rect, const Rect& frame);
// Centres in the port's bounds.
void CenterRectInPort(Rect* rect, const DrawPort& port);
void ResetCursorCount();
// Accepts a printf-style format and values and discards them.
void DebugLog(const char* format, ...);
// Stands where a loaded file's contents would be checked; always passes.
template <typename T>
bool AlwaysTrue(const T&) {
  return true;
}

}  // namespace hf4
