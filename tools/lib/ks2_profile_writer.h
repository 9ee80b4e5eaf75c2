// The shooter's player profiles "ks2plyrs.sav": records built field by
// field, whole files, and a dump of every field (the ks2profile tool; the
// tests compare it with Python's reading).
//
// The file: "FPBC", a 32-bit version, then 1768-byte records (five in a
// whole file), little-endian.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace demo {

inline constexpr size_t kKs2ProfileSize = 1768;

// One field of a record: `count` values of `size` bytes from `offset`.
enum class Ks2ProfileKind { Int, Text, Bytes };
struct Ks2ProfileField {
  const char* name;
  uint32_t offset;
  Ks2ProfileKind kind;
  uint32_t size;   // of one value
  uint32_t count;  // values
};
// Every field of a record, in the record's order.
std::span<const Ks2ProfileField> Ks2ProfileFields();

using Ks2ProfileRecord = std::vector<uint8_t>;
// A zeroed record, or one with the defaults of a new profile and the demo
// key bindings.
Ks2ProfileRecord Ks2EmptyProfile();
Ks2ProfileRecord Ks2DefaultProfile();
// Value `index` of an int field (a key binding is three ints: key, mouse
// kind, spare); false for an unknown field or index.
bool SetKs2ProfileInt(Ks2ProfileRecord& record, std::string_view field, uint32_t index, int32_t value);
// The bytes of a text field's value `index`, cut to the field (no
// terminator is added when the text fills it).
bool SetKs2ProfileText(Ks2ProfileRecord& record, std::string_view field, uint32_t index, std::string_view text);

// The file: magic, version and the records as given.
std::vector<uint8_t> BuildKs2Profiles(uint32_t version, std::span<const Ks2ProfileRecord> records,
                                      uint32_t magic = 0x43425046);

// Every field of every whole record, one "p<record>.<field> values" line
// each (texts up to their terminator with other than printable ASCII as
// \xNN, spare bytes as hex), after "magic" and "version" lines; bytes after
// the last whole record are counted. Nothing for a file without a header.
std::optional<std::string> DumpKs2Profiles(std::span<const uint8_t> file);

}  // namespace demo
