// The benchmarks' counting allocator stands in for every form of new that
// the library may pair with its deletes: a block taken by one allocator and
// given back to another is a fault the sanitizer build reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <vector>

#include "bench/support/allocation_count.h"

TEST(CountingAllocator, EveryFormOfNewIsCountedAndGivenBackToItsOwnAllocator) {
  const uint64_t before = bench::AllocationCount();
  delete new int(1);
  delete[] new int[4];
  delete new (std::nothrow) int(2);
  delete[] new (std::nothrow) int[3];
  EXPECT_EQ(bench::AllocationCount() - before, 4u);
  // A stable sort takes its buffer with the nothrow form and frees it with
  // the sized delete.
  std::vector<int> values(4096);
  for (size_t i = 0; i < values.size(); ++i) values[i] = int((i * 7919) % 4096);
  const uint64_t beforeSort = bench::AllocationCount();
  std::stable_sort(values.begin(), values.end());
  EXPECT_GT(bench::AllocationCount(), beforeSort);
  EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
}
