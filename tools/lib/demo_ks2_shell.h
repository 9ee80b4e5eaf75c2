// The shooter shell's part of the demo data set.
#pragma once
#include <string>

namespace demo {
// The loose "earlyerr.txt" in the program folder. False with a message on
// failure.
bool WriteKs2ShellFiles(const std::string& programFolder);

// The lines of "earlyerr.txt", line 0 first.
extern const char* const kKs2EarlyErrorLines[5];
}  // namespace demo
