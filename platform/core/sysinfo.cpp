/*
 * Each function asks the processor or the system anew and keeps nothing between calls; a failed
 * query gives zeros, empty text or one processor instead of an error.
 */
#include "platform/core/sysinfo.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace plat {

bool Cpuid(uint32_t leaf, uint32_t subleaf, uint32_t out[4]) {
  out[0] = out[1] = out[2] = out[3] = 0;
#if defined(__x86_64__) || defined(__i386__)
  unsigned a, b, c, d;
  __cpuid_count(leaf, subleaf, a, b, c, d);
  out[0] = a;
  out[1] = b;
  out[2] = c;
  out[3] = d;
  return true;
#else
  (void)leaf;
  (void)subleaf;
  return false;
#endif
}

MemoryFacts Memory() {
  MemoryFacts m;
  struct sysinfo si {};
  if (sysinfo(&si) == 0) {
    // Sizes come in units of mem_unit bytes: 1000 units of 4096 make 4096000 bytes. The 64-bit
    // unit also keeps the products below in 64 bits.
    const uint64_t unit = si.mem_unit ? si.mem_unit : 1;
    m.totalPhysical = si.totalram * unit;
    m.availablePhysical = (si.freeram + si.bufferram) * unit;
    m.totalSwap = si.totalswap * unit;
    m.availableSwap = si.freeswap * unit;
  }
  return m;
}

int ProcessorCount() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

OsFacts Os() {
  OsFacts os;
  struct utsname u {};
  if (uname(&u) == 0) {
    os.name = u.sysname;
    os.release = u.release;
    // "6.8.0-45-generic" gives 6, 8 and 0; a number the scan doesn't reach stays 0.
    std::sscanf(u.release, "%d.%d.%d", &os.major, &os.minor, &os.build);
  }
  return os;
}

}  // namespace plat
