// PFF archives: header {header size, format version, entry count, entry
// size, directory offset}, the entries' data, then the 32-byte directory.
#include "tools/lib/pff_writer.h"

#include <set>

#include "platform/core/bytes.h"
#include "platform/core/paths.h"
#include "shooter/system/file.h"

namespace demo {

namespace {
constexpr uint32_t kFormatVersion = 1;
}

void PffScramble(std::span<uint8_t> bytes) {
  uint32_t state = ks2::kPffScrambleStart;
  constexpr int r = ks2::kPffScrambleRotation;
  for (uint8_t& b : bytes) {
    state = (state << r) | (state >> (32 - r));
    b = static_cast<uint8_t>(b ^ (state & 0xFF));
  }
}

bool BuildPff(std::span<const PffFile> files, std::vector<uint8_t>* out, std::string* error) {
  std::set<std::string> names;
  for (const PffFile& f : files) {
    // Names end with a zero inside their field.
    if (f.name.empty() || f.name.size() >= ks2::kPffNameSize) {
      if (error) *error = "entry name must have 1 to 15 characters: " + f.name;
      return false;
    }
    // The program finds entries by their upper-cased names: a second entry
    // of the same name could never be told apart.
    std::string upper = f.name;
    for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (!names.insert(upper).second) {
      if (error) *error = "two entries named " + f.name;
      return false;
    }
  }
  plat::ByteWriter w;
  w.u32(ks2::kPffHeaderSize);
  w.u32(kFormatVersion);
  w.u32(static_cast<uint32_t>(files.size()));
  w.u32(ks2::kPffEntrySize);
  const size_t directoryField = w.size();
  w.u32(0);
  std::vector<uint32_t> offsets;
  for (const PffFile& f : files) {
    offsets.push_back(static_cast<uint32_t>(w.size()));
    std::vector<uint8_t> data = f.data;
    if (f.scramble) PffScramble(data);
    w.Bytes(data.data(), data.size());
  }
  const auto directory = static_cast<uint32_t>(w.size());
  for (size_t i = 0; i < files.size(); ++i) {
    const PffFile& f = files[i];
    w.u16(0);
    w.u8(f.scramble ? 1 : 0);
    w.u8(0);
    w.u32(offsets[i]);
    w.u32(static_cast<uint32_t>(f.data.size()));
    w.u32(0);
    w.Bytes(f.name.data(), f.name.size());
    w.Zeros(ks2::kPffNameSize - f.name.size());
  }
  w.PatchU32(directoryField, directory);
  *out = w.Take();
  return true;
}

bool WritePff(const std::string& path, std::span<const PffFile> files, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!BuildPff(files, &bytes, error)) return false;
  if (!plat::WriteFileAtomic(path, bytes)) {
    if (error) *error = "cannot write " + path + ": " + plat::LastErrorText();
    return false;
  }
  return true;
}

}  // namespace demo
