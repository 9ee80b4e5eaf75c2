#include "wargame/Tools/resource_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/core/bytes.h"

namespace hf4 {

bool ResourceFile::Load(const std::string& path) {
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
  if (uint64_t(count) * 16 > in.remaining()) {
    error_ = "resource directory larger than the file";
    errno_ = EINVAL;
    return false;
  }
  entries_.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    Entry e{in.u32(), in.u32(), in.u32(), in.u32()};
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
  for (const Entry& e : entries_)
    if (e.type == type && e.id == id) return std::span<const uint8_t>(bytes_).subspan(e.offset, e.size);
  return std::nullopt;
}

std::optional<std::vector<Accelerator>> DecodeAccelerators(std::span<const uint8_t> bytes) {
  plat::ByteReader in(bytes);
  const uint32_t count = in.u32();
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

}  // namespace hf4
