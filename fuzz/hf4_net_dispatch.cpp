// The wargame's message layer on a received buffer: the client's dispatch
// (the Bundle walk included) and the host's, with handlers that read every
// byte they are given. A message is refused or handled; a handler never sees
// bytes outside the buffer, and the Bundle walk always ends.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "wargame/net/messages.h"

namespace {

volatile uint8_t g_sink;

int TouchClient(hf4::Message m) {
  uint8_t sum = 0;
  for (uint8_t b : m) sum = uint8_t(sum + b);
  g_sink = sum;
  return 0;
}

int TouchHost(hf4::PeerSlot*, hf4::Message m) { return TouchClient(m); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool once = [] {
    for (int t = 1; t <= hf4::kClientBoundTypes; ++t)
      if (t != hf4::kBundleType) hf4::ClientBoundTable[size_t(t)].handler = &TouchClient;
    for (int t = 1; t <= hf4::kHostBoundTypes; ++t) hf4::HostBoundTable[size_t(t)].handler = &TouchHost;
    return true;
  }();
  (void)once;
  const std::span<const uint8_t> bytes(data, size);
  hf4::net_ClientDispatch(bytes);
  hf4::net_HostDispatch(&hf4::net_PeerSlot(0), bytes);
  return 0;
}
