// Facts about the machine for the programs' system checks and information
// boxes: processor identification, memory sizes, processor count and the
// operating system's release.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

// Runs the processor identification instruction for `leaf` (EAX) and
// `subleaf` (ECX): EAX, EBX, ECX, EDX into `out`. False on processors that
// have none (out is then zero).
bool Cpuid(uint32_t leaf, uint32_t subleaf, uint32_t out[4]);

struct MemoryFacts {
  uint64_t totalPhysical = 0;
  uint64_t availablePhysical = 0;
  uint64_t totalSwap = 0;
  uint64_t availableSwap = 0;
};
MemoryFacts Memory();

int ProcessorCount();

struct OsFacts {
  std::string name;     // e.g. "Linux"
  int major = 0, minor = 0, build = 0;
  std::string release;  // the full release text
};
OsFacts Os();

}  // namespace plat
