// The options sheet's two credit rolls of the demo data set: "ACredits.bmp"
// (8 bits with a palette) and "MCredits.bmp" (24 bits), both 415 pixels
// wide as the About page copies them, their text drawn with the dialogs'
// sans face ("DejaVu Sans", which the install script brings).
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
