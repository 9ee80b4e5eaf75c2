// The wargame's session service on bytes from the other machine: the frame
// assembler, the frame and datagram decoders, and a host session fed the
// bytes as what its client sends after a proper Hello and Player (split
// into pieces of varying size). Refusals and closed connections are fine;
// reads outside the input, hangs and a host that stops serving are not.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "platform/core/socket.h"
#include "platform/dplay/session.h"
#include "platform/dplay/wire.h"
#include "platform/video/backend.h"

namespace dp = plat::dplay;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool once = [] {
    plat::UseBackend(plat::BackendKind::Headless);
    return true;
  }();
  (void)once;
  const std::span<const uint8_t> bytes(data, size);
  dp::DecodeDatagram(bytes);
  dp::DecodeFrame(bytes);
  dp::FrameAssembler assembler;
  assembler.Append(bytes);
  std::vector<uint8_t> payload;
  while (assembler.Pop(payload) == dp::FrameAssembler::Next::Frame) dp::DecodeFrame(payload);

  dp::LoopbackHub hub;
  auto hostNet = hub.Endpoint(plat::kLoopbackIp);
  auto clientNet = hub.Endpoint(plat::kLoopbackIp);
  dp::Session host(*hostNet, {});
  host.InitializeConnection("");
  dp::SessionDesc desc;
  desc.flags = dp::kSessionClientServer | dp::kSessionKeepAlive;
  desc.application[0] = 7;
  if (host.Create(desc) != dp::Result::Ok) std::abort();
  uint32_t id = 0;
  host.CreatePlayer("Host", dp::kPlayerServer, id);
  auto stream = clientNet->Connect({plat::kLoopbackIp, host.listeningPort()});
  size_t sent = 0;
  const auto hello = dp::EncodeHello(desc.application, desc.instance);
  stream->Send(hello, sent);
  host.Pump();
  stream->Send(dp::EncodePlayer({2, 0, "Peer"}), sent);
  size_t pos = 0;
  std::vector<uint8_t> buffer(70000);
  dp::Incoming in;
  for (size_t piece = 1; pos < size; piece = piece * 3 % 1021 + 1) {
    const size_t n = std::min(piece, size - pos);
    stream->Send(bytes.subspan(pos, n), sent);
    pos += n;
    while (host.Receive(in, buffer) == dp::Result::Ok) {}
  }
  while (host.Receive(in, buffer) == dp::Result::Ok) {}
  // The host still serves: its session is open whatever the client did.
  if (!host.isOpen()) std::abort();
  return 0;
}
