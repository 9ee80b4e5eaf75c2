// The command map's pictures: the two panel textures ("ctile.pcx",
// "ctile2.pcx"), the button strip, panel frame and scroll arrow pieces, the
// four cursors (coverage bytes) and the page buttons' icons, each picture
// of four frames stacked (normal, highlighted, pressed or on, on and
// highlighted).
#pragma once

#include <vector>

#include "tools/lib/pff_writer.h"

namespace demo {

std::vector<PffFile> Ks2CommandMapFiles();

}  // namespace demo
