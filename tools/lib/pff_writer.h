// Writer of the shooter's PFF archives (used by the pff tool, the demo data
// set and the tests' fixtures).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace demo {

struct PffFile {
  std::string name;           // at most 15 characters, stored as given
  std::vector<uint8_t> data;  // plain bytes
  bool scramble = false;      // stored scrambled, flag bit 0 set
};

// The archive's bytes: 20-byte header, the data of every entry, then the
// directory. False (with `error` set) for a name that does not fit or that
// another entry has already (names compare without regard to case).
bool BuildPff(std::span<const PffFile> files, std::vector<uint8_t>* out, std::string* error);
bool WritePff(const std::string& path, std::span<const PffFile> files, std::string* error);

// The entry scrambling stream; applying it twice gives the bytes back.
void PffScramble(std::span<uint8_t> bytes);

}  // namespace demo
