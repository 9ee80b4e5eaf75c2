// The shooter's demo score: the loose stream file "KS2MUSIC.SBF" and the
// script file "KS2MUSIC.BIN" (an entry of "ks2.pff") with the menu script
// "KS2MENU". Each of the stream's first eleven segments is a bar of four
// notes and a rest (segment 3 one short blip), the twelfth is empty.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace demo {
std::vector<uint8_t> Ks2MusicStream();
// The assembler source of "KS2MUSIC.BIN".
extern const char* const kKs2MusicScript;
std::vector<uint8_t> Ks2MusicScripts();
}  // namespace demo
