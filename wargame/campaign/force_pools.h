// Force pools: the reserves battle groups draw their teams from.
#pragma once

#include <cstdint>

namespace hf4 {

// Stand-in: no pool exists until the pools are built.
struct ForcePoolList {
  int32_t count = 0;
  bool operator==(const ForcePoolList&) const = default;
};

}  // namespace hf4
