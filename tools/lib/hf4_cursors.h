// The wargame's cursors (resources 128-159 of the program's resource file),
// drawn here as our own simple shapes.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace demo {

// Encodes a cursor: uint16 width, height, hot spot x, y, then one byte per
// pixel (0 transparent, 1 black, 2 white), rows top-down.
std::vector<uint8_t> CursorBytes(int width, int height, int hotX, int hotY,
                                 const std::vector<uint8_t>& cells);
// (id, bytes) for the ids the program carries: 128, 129, 130, 132, 133, 135,
// 136, 137 (the plain arrow), 138, 152, 157, 158 and 159.
std::vector<std::pair<uint32_t, std::vector<uint8_t>>> Hf4Cursors();

}  // namespace demo
