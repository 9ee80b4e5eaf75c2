// The shooter's demo sound trigger banks: "ks2.pwf" (the common bank) and
// "new.pwf" (a mission bank overriding two of its sets), made of generated
// tones, noise bursts and chirps in all three WAVE forms and the stored
// sample form.
#pragma once

#include <vector>

#include "tools/lib/pff_writer.h"

namespace demo {
std::vector<PffFile> Ks2SoundBanks();
}  // namespace demo
