// The shooter shell's part of the demo data set.
#pragma once
#include <string>

namespace demo {
// The loose "earlyerr.txt" and, where no other writer made them yet, the
// two archives start-up opens ("ks2.pff" with empty error, game and weapon
// string tables, and "terrains.pff"), in the program folder. False with a message on failure.
bool WriteKs2ShellFiles(const std::string& programFolder);

// The lines of "earlyerr.txt", line 0 first.
extern const char* const kKs2EarlyErrorLines[5];
}  // namespace demo
