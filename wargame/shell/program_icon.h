// The program's own pictures, built into it rather than read from the data
// folders: the main window's icon.
#pragma once

#include "platform/video/window.h"

namespace hf4 {

constexpr int kProgramIconId = 101;

// The program's icon of that number (32 x 32, ARGB, alpha not premultiplied), or
// null for a number it has none of.
const plat::IconImage* ProgramIcon(int id);

}  // namespace hf4
