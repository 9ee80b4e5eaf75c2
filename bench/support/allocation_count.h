// Every benchmark program counts its heap allocations (the counting
// allocator of allocation_count.cpp), so a case can check that its loop
// allocates nothing.
#pragma once

#include <cstdint>

namespace bench {

// Allocations through operator new since the program started.
uint64_t AllocationCount();

}  // namespace bench
