// The wargame's ".azp" archive directory on any bytes: a count and the
// entries after it, checked against the input's size; refusals are fine,
// reads outside the input or entries pointing outside it are not.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/core/bytes.h"
#include "wargame/shell/archives.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  plat::ByteReader in(bytes);
  const uint32_t count = in.u32();
  if (in.failed() || uint64_t(count) * hf4::kArchiveEntrySize > in.remaining()) return 0;
  auto entries = hf4::DecodeArchiveDirectory(bytes.subspan(4, size_t(count) * hf4::kArchiveEntrySize), count, size);
  if (entries) {
    for (const hf4::ArchiveEntry& entry : *entries)
      if (uint64_t(entry.offset) + entry.size > size || entry.name.size() >= hf4::kArchiveNameSize) std::abort();
  }
  return 0;
}
