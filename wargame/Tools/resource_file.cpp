/*
 * Loads a resource container into memory, checks its directory once, and then serves single
 * resources as views that the decoders turn into accelerator tables and dialog layouts. Find
 * relies on the checks made by Parse. Its spans point into the loaded bytes and end with the next
 * Parse or with the object. The error text and number are not cleared on success, so they mean
 * something only after a false result.
 */
#include "wargame/Tools/resource_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/core/bytes.h"

namespace hf4 {

bool ResourceFile::Load(const std::string& path) {
  // Cleared so that an older error is not reported; if the library sets none, a fixed code stands
  // in.
  errno = 0;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) {
    errno_ = errno ? errno : ENOENT;
    error_ = "cannot open " + path;
    return false;
  }
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  if (std::ferror(file.get())) {
    errno_ = errno ? errno : EIO;
    error_ = "cannot read " + path;
    return false;
  }
  return Parse(std::move(bytes));
}

bool ResourceFile::Parse(std::vector<uint8_t> bytes) {
  // The old contents go before the new ones are checked, so a failed parse leaves no entries from
  // either.
  bytes_ = std::move(bytes);
  entries_.clear();
  plat::ByteReader in(bytes_);
  char magic[8];
  in.Bytes(magic, sizeof magic);
  const uint32_t version = in.u32();
  const uint32_t count = in.u32();
  if (in.failed() || std::memcmp(magic, kResourceMagic, sizeof magic) != 0) {
    error_ = "not a resource file";
    errno_ = EINVAL;
    return false;
  }
  if (version != kResourceVersion) {
    error_ = "unknown resource file version";
    errno_ = EINVAL;
    return false;
  }
  // Each entry takes four 32-bit values. The 64-bit product matters: 0x10000000 entries times 16
  // would wrap to 0 in 32 bits. Checking first also bounds the reserve below.
  if (uint64_t(count) * 16 > in.remaining()) {
    error_ = "resource directory larger than the file";
    errno_ = EINVAL;
    return false;
  }
  entries_.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    // Braces guarantee left-to-right evaluation, so the reads fill type, id, offset and size in
    // file order.
    Entry e{in.u32(), in.u32(), in.u32(), in.u32()};
    // Offsets count from the start of the file, not from the end of the directory.
    if (uint64_t(e.offset) + e.size > bytes_.size()) {
      error_ = "resource data outside the file";
      errno_ = EINVAL;
      entries_.clear();
      return false;
    }
    entries_.push_back(e);
  }
  return true;
}

std::optional<std::span<const uint8_t>> ResourceFile::Find(uint32_t type, uint32_t id) const {
  // With duplicate entries the first in the directory wins.
  for (const Entry& e : entries_)
    if (e.type == type && e.id == id) return std::span<const uint8_t>(bytes_).subspan(e.offset, e.size);
  return std::nullopt;
}

std::vector<uint32_t> ResourceFile::Ids(uint32_t type) const {
  std::vector<uint32_t> ids;
  for (const Entry& e : entries_)
    if (e.type == type) ids.push_back(e.id);
  return ids;
}

std::optional<std::vector<Accelerator>> DecodeAccelerators(std::span<const uint8_t> bytes) {
  plat::ByteReader in(bytes);
  const uint32_t count = in.u32();
  // Six bytes per accelerator; bytes after the table are accepted, unlike in a dialog layout.
  if (in.failed() || uint64_t(count) * 6 > in.remaining()) return std::nullopt;
  std::vector<Accelerator> table(count);
  for (Accelerator& a : table) {
    a.modifiers = in.u16();
    a.key = in.u16();
    a.command = in.u16();
  }
  if (in.failed()) return std::nullopt;
  return table;
}

namespace {
// A u16 length and that many bytes.
std::string ReadCountedText(plat::ByteReader& in) {
  const uint16_t n = in.u16();
  if (in.failed() || n > in.remaining()) {
    // An empty string is also a valid text, so the failure is marked on the reader for the caller
    // to test.
    in.Fail();
    return {};
  }
  const auto bytes = in.Span(n);
  return std::string(bytes.begin(), bytes.end());
}
}  // namespace

std::optional<plat::DialogLayout> DecodeDialogLayout(std::span<const uint8_t> bytes) {
  plat::ByteReader in(bytes);
  plat::DialogLayout layout;
  layout.width = in.u16();
  layout.height = in.u16();
  layout.title = ReadCountedText(in);
  const uint16_t count = in.u16();
  // Every control takes at least 16 bytes.
  if (in.failed() || uint64_t(count) * 16 > in.remaining()) return std::nullopt;
  // The minimum of 16 is seven 2-byte fields plus the 2-byte length of the text.
  layout.controls.resize(count);
  for (plat::DialogControl& c : layout.controls) {
    const uint16_t kind = in.u16();
    // Picture is the highest kind accepted, tested before the cast to the enum.
    if (kind > static_cast<uint16_t>(plat::DialogControlKind::Picture)) return std::nullopt;
    c.kind = static_cast<plat::DialogControlKind>(kind);
    c.id = in.i16();
    c.x = in.i16();
    c.y = in.i16();
    c.width = in.i16();
    c.height = in.i16();
    c.limit = in.u16();
    c.text = ReadCountedText(in);
    if (in.failed()) return std::nullopt;
  }
  if (in.failed() || !in.AtEnd() || !plat::DialogLayoutValid(layout)) return std::nullopt;
  return layout;
}

}  // namespace hf4
