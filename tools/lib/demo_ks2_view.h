// The mission view's demo picture: "ks2_wait.pcx", the wait screen shown
// while a mission loads, scaled to fill the frame.
#pragma once

#include "tools/lib/pff_writer.h"

namespace demo {

inline constexpr int kKs2WaitWidth = 320, kKs2WaitHeight = 240;

// A dusk sky over dark hills with a pale ring in the middle, in 8 bits with
// its palette.
PffFile Ks2WaitPicture();

}  // namespace demo
