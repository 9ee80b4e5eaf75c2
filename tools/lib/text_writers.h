// Writers of the shooter's text formats: definition files (plain or
// scrambled with a key) and Texttool string tables, for the tools, the demo
// data set and the tests' fixtures.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace demo {

// The lines joined with CR LF, the last one ended too.
std::vector<uint8_t> DefText(std::span<const std::string> lines);

// The first four bytes of a scrambled definition file (not read back).
inline constexpr char kScrambledDefTag[4] = {'K', 'S', 'D', 'F'};
// A scrambled definition file: the tag, then the text XORed with the
// generator stream run from `key` and reversed as a whole.
std::vector<uint8_t> ScrambleDef(std::span<const uint8_t> plain, uint32_t key);
// The inverse, for the scrambler tool (false when shorter than the tag).
bool UnscrambleDef(std::span<const uint8_t> scrambled, uint32_t key, std::vector<uint8_t>* plain);

struct StringSection {
  std::string name;
  std::vector<std::pair<std::string, std::string>> keys;  // key, text
};

// A Texttool string table of the sections in order.
std::vector<uint8_t> BuildStringTable(std::span<const StringSection> sections);

// The string-table source: "[Section name]" lines open a section, "KEY =
// text" lines add a text (blanks around both trimmed; "\n" in a text is a
// line break, "\\" a backslash), empty lines and lines starting with ";"
// are skipped. False with `error` naming the line otherwise.
bool ParseStringSource(std::string_view source, std::vector<StringSection>* out, std::string* error);

}  // namespace demo
