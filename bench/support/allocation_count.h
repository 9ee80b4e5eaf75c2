// Every benchmark program counts its heap allocations (the counting
// allocator of allocation_count.cpp), so a case can check that its loop
// allocates nothing.
#pragma once

#include <cstdint>

#include <benchmark/benchmark.h>

namespace bench {

// Allocations through operator new since the program started.
uint64_t AllocationCount();

// Reports the allocations per iteration of the loop just run (counter
// "allocs_per_frame") from the count taken before it; any is an error.
void ReportAllocations(benchmark::State& state, long before);

}  // namespace bench
