// The wargame's palette resource ("clut" 1000), our own colours: 768 bytes
// of red, green, blue.
#pragma once
#include <cstdint>
#include <vector>

namespace demo {
// Entry 0 white, a grey ramp 0-15, twelve hue ramps of 16 entries from 16 to
// 207 (red, orange, yellow, yellow-green, green, green-cyan, cyan,
// cyan-blue, blue, violet, magenta, pink; the pure hue eighth in each, light
// before it and dark after), pure red at 24 and 224, pure green at 88 and
// 233, olive greys at 219-222 and black at 255.
std::vector<uint8_t> Hf4Palette();
}  // namespace demo
