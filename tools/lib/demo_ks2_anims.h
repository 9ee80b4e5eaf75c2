// The demo data set's person animations: "soldier.ksa" and its PlayAnim map
// "soldier.anm" (scrambled with the program's definition-file key).
#pragma once

#include <string>
#include <vector>

#include "tools/lib/ks2_ksa_writer.h"
#include "tools/lib/pff_writer.h"

namespace demo {

// The sequences of "soldier.ksa" and the plain lines of "soldier.anm".
std::vector<KsaSequence> Ks2SoldierSequences();
std::vector<std::string> Ks2SoldierMapLines();
// Both as the archive stores them.
std::vector<PffFile> Ks2Animations();

}  // namespace demo
