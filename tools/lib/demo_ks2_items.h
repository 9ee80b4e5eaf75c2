// The demo data set's item definitions "items.def" (scrambled with the
// program's definition-file key).
#pragma once

#include <vector>

#include "tools/lib/pff_writer.h"

namespace demo {

// The plain text lines of the demo "items.def".
std::vector<std::string> Ks2ItemDefLines();
// "items.def" as the archive stores it.
PffFile Ks2ItemDefs();

}  // namespace demo
