/*
 * Maps a whole file or throws from the constructor, so any finished AutoMemoryMap has its file
 * open and a size that fits 32 bits.
 */
#include "wargame/shell/memory_map.h"

#include <cerrno>
#include <cstdio>

namespace hf4 {

HFWinException::HFWinException(int code, std::string_view systemText) : code_(code) {
  // The view need not end in a zero, so its length is given as the precision; longer texts are cut
  // to the buffer.
  std::snprintf(text_, sizeof text_, "%.*s", static_cast<int>(systemText.size()), systemText.data());
}

AutoMemoryMap::AutoMemoryMap(std::string_view fileName, int mode) {
  plat::MappedFile::Access access;
  switch (mode) {
    case kReadOnly: access = plat::MappedFile::Access::ReadOnly; break;
    case kPrivateCopy: access = plat::MappedFile::Access::CopyOnWrite; break;
    case kReadWrite: access = plat::MappedFile::Access::ReadWrite; break;
    default: throw HFWinException(EINVAL, "The parameter is incorrect.");
  }
  if (!map_.Open(fileName, access)) throw HFWinException(map_.error(), map_.errorText());
  // GetSize returns 32 bits, so a larger file is refused, not reported with a truncated size.
  if (map_.size() > UINT32_MAX) {
    map_.Close();
    throw HFWinException(EFBIG, "The file is too large.");
  }
  size_ = static_cast<uint32_t>(map_.size());
}

uint8_t* AutoMemoryMap::GetBase() {
  // A read-only mapping is handed out for reading only, as its users do.
  return const_cast<uint8_t*>(map_.data());
}

uint32_t AutoMemoryMap::GetSize() { return size_; }

}  // namespace hf4
