// The combat trace's verify mode on any recording: every line the battle
// would compare is read back from the input until it runs out; mismatches
// are fine, reads outside the line buffers are not.
#include <cstdint>
#include <string>

#include "fuzz/hf4_fuzz_input.h"
#include "wargame/combat/combat_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = hf4fuzz::WriteInput(data, size);
  if (path.empty()) return 0;
  hf4::CombatTraceState& trace = hf4::TraceState();
  trace = hf4::CombatTraceState{};
  trace.recordMode = 0;
  trace.fileName = path;
  // Begin, middle and end lines in turn, as a battle's checks write them;
  // the middle line carries the one before it.
  static const int kKinds[] = {hf4::kTraceBegin, hf4::kTraceMiddle, hf4::kTraceEnd};
  for (int i = 0; i < 96; ++i) hf4::CombatTrace("wargame/combat/fire_resolution.cpp", 100 + i, 0, kKinds[i % 3]);
  hf4::CombatTrace("", 0, 0, hf4::kTraceShut);
  hf4fuzz::RemoveInput(path);
  return 0;
}
