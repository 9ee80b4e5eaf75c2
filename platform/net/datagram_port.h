// Where the session core sends and receives its datagrams: a UDP socket, or
// for tests an in-process hub that can lose, duplicate, reorder, delay and
// refuse datagrams as a crowded network would.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "platform/core/socket.h"

namespace plat::net {

class DatagramPort {
 public:
  virtual ~DatagramPort() = default;
  virtual IoResult SendTo(SocketAddress to, std::span<const uint8_t> bytes) = 0;
  // One datagram, as UdpSocket::ReceiveFrom.
  virtual IoResult ReceiveFrom(std::span<uint8_t> buffer, size_t& size, SocketAddress& from) = 0;
  virtual SocketAddress LocalAddress() const = 0;
};

// Opens a port bound to `local` (port 0: any free one); null on failure.
using PortFactory = std::function<std::unique_ptr<DatagramPort>(SocketAddress local, bool broadcast)>;

class UdpPort final : public DatagramPort {
 public:
  // A host hears every joined machine on one socket: it asks for room for
  // a burst of their datagrams.
  bool Open(SocketAddress local, bool broadcast) {
    if (!socket_.Open(local, broadcast)) return false;
    socket_.SetReceiveBuffer(1 << 20);
    return true;
  }
  IoResult SendTo(SocketAddress to, std::span<const uint8_t> bytes) override { return socket_.SendTo(to, bytes); }
  IoResult ReceiveFrom(std::span<uint8_t> buffer, size_t& size, SocketAddress& from) override {
    return socket_.ReceiveFrom(buffer, size, from);
  }
  SocketAddress LocalAddress() const override { return socket_.LocalAddress(); }

 private:
  UdpSocket socket_;
};

// Real UDP sockets.
PortFactory UdpPorts();

// Ports that exchange datagrams inside the process. Faults are drawn from a
// seeded generator, so a test run is the same every time. A datagram to the
// broadcast address reaches every port of that port number.
class Hub {
 public:
  struct Faults {
    int lossPercent = 0;
    int duplicatePercent = 0;
    int reorderPercent = 0;  // a datagram is delivered after the next one
    uint32_t delayMs = 0;    // held until the hub's clock has moved on this far
    int busySends = 0;       // the next this many sends answer WouldBlock
  };
  struct Sent {
    SocketAddress from, to;
    std::vector<uint8_t> bytes;
  };

  explicit Hub(uint32_t seed = 1) : random_(seed ? seed : 1) {}
  Faults faults;
  // Every datagram sent through the hub, for tests that look at the wire.
  std::vector<Sent> log;
  bool keepLog = false;

  void SetTime(uint32_t ms) { now_ = ms; }
  PortFactory Ports();

 private:
  friend class HubPort;
  struct Inbox {
    std::deque<Sent> queue;
  };
  struct Held {
    uint32_t due;
    Sent datagram;
  };
  uint32_t Next();
  IoResult Send(SocketAddress from, SocketAddress to, std::span<const uint8_t> bytes);
  void Deliver(Sent datagram);
  void Release();
  bool Take(SocketAddress at, Sent& out);

  uint32_t random_;
  uint32_t now_ = 0;
  uint16_t nextPort_ = 40000;
  std::map<uint64_t, Inbox> ports_;  // by address << 16 | port
  std::vector<Held> held_;
  std::unique_ptr<Sent> reordered_;
};

}  // namespace plat::net
