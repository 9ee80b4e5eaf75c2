// What the session service needs of a network: stream connections, a
// listener, datagrams with broadcast, name resolution and this machine's
// addresses. Two kinds: the machine's sockets, and an in-process loopback
// for tests that can drop links, lose a peer silently, hold back delivery
// and cut every transfer into small pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/core/socket.h"

namespace plat::dplay {

class Stream {
 public:
  virtual ~Stream() = default;
  // Done once connected, WouldBlock while connecting, Failed when refused.
  virtual IoResult FinishConnect() = 0;
  virtual IoResult Send(std::span<const uint8_t> bytes, size_t& sent) = 0;
  // Done with got 0: the other side closed.
  virtual IoResult Receive(std::span<uint8_t> buffer, size_t& got) = 0;
};

class Listener {
 public:
  virtual ~Listener() = default;
  virtual IoResult Accept(std::unique_ptr<Stream>& out) = 0;
  virtual uint16_t Port() const = 0;
};

class Datagrams {
 public:
  virtual ~Datagrams() = default;
  virtual IoResult SendTo(SocketAddress to, std::span<const uint8_t> bytes) = 0;
  virtual IoResult ReceiveFrom(std::span<uint8_t> buffer, size_t& size, SocketAddress& from) = 0;
};

class Network {
 public:
  virtual ~Network() = default;
  virtual std::unique_ptr<Stream> Connect(SocketAddress to) = 0;
  // Port 0: any free port; null when the port cannot be had.
  virtual std::unique_ptr<Listener> Listen(uint16_t port) = 0;
  virtual std::unique_ptr<Datagrams> OpenDatagrams(uint16_t port, bool broadcast) = 0;
  virtual std::optional<uint32_t> Resolve(std::string_view host) = 0;
  virtual std::vector<uint32_t> LocalAddresses() = 0;
  // One short wait inside a step that must finish before it returns (a
  // join waiting for the host's answer).
  virtual void Idle() = 0;
};

// The machine's sockets. `streamBufferBytes` > 0 shrinks each connection's
// kernel buffers (tests force partial reads and writes with it). `idle`, when
// given, runs in each Idle after the short sleep (a test serving both ends
// from one thread pumps the other end there).
std::unique_ptr<Network> MakeSocketNetwork(int streamBufferBytes = 0, std::function<void()> idle = {});

// In-process network: every endpoint made from one hub reaches the others
// by port (addresses are not looked at; every datagram reaches the port it
// names, so broadcasts do too).
class LoopbackHub {
 public:
  LoopbackHub();
  ~LoopbackHub();
  LoopbackHub(const LoopbackHub&) = delete;
  LoopbackHub& operator=(const LoopbackHub&) = delete;

  // An endpoint whose own address is `ip`. The hub must outlive it.
  std::unique_ptr<Network> Endpoint(uint32_t ip);
  // Each Idle of any endpoint calls this (a test pumps the other side).
  void SetIdle(std::function<void()> idle);

  // Every open connection breaks: both ends read Failed.
  void DropLinks();
  // Every open connection goes silent in both directions: sends seem to
  // succeed, nothing arrives, nothing is reported.
  void LosePeers();
  // While held, bytes sent wait inside the hub; releasing delivers them.
  void HoldDelivery(bool hold);
  // At most `bytes` per send and per receive call (0: no limit).
  void SetChunk(size_t bytes);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace plat::dplay
