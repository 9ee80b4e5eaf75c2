// Datagrams into the voice packet parser. Nothing may crash or read past the
// datagram, and whatever parses writes back to exactly the same bytes, so no
// two readings of one datagram can differ.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "platform/voxline/voice_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  const auto packet = plat::voice::Parse(bytes);
  if (!packet) return 0;
  const std::vector<uint8_t> again = plat::voice::Write(*packet);
  if (again.size() != size || !std::equal(again.begin(), again.end(), bytes.begin())) std::abort();
  for (uint16_t slot : packet->slots)
    if (slot >= plat::voice::kSlots) std::abort();
  return 0;
}
