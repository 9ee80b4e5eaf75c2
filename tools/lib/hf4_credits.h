// The options sheet's two credit rolls of the demo data set: "ACredits.bmp"
// (8 bits with a palette, 415 pixels wide) and "MCredits.bmp" (24 bits,
// narrower), drawn with the built-in fixed-metric font so that the files
// come out the same on every machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace demo {

// The files' bytes.
std::vector<uint8_t> Hf4FirstCreditsBmp();
std::vector<uint8_t> Hf4SecondCreditsBmp();

// Writes both into the graphics folder; false with a message on failure.
bool WriteHf4Credits(const std::string& graphicsFolder);

}  // namespace demo
