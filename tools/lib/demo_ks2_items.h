// The demo data set's item definitions "items.def" (scrambled with the
// program's definition-file key).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/lib/pff_writer.h"

namespace demo {

// The plain text lines of the demo "items.def".
std::vector<std::string> Ks2ItemDefLines();
// The display names of the demo items by id, and them as the "Item Names"
// section of the game string table's source.
std::vector<std::pair<int, std::string>> Ks2ItemNames();
std::string Ks2ItemNamesSource();
// "items.def" as the archive stores it.
PffFile Ks2ItemDefs();

}  // namespace demo
