// The screens and services of the front end that later work brings, each the
// least that keeps the program going.
// Stand-in: each screen's own module replaces its entry here.
#pragma once

#include <cstdint>

namespace ks2 {

struct StateRecord;


}  // namespace ks2
