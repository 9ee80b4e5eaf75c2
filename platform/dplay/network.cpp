/*
 * Provides the network interface twice: over the machine's sockets, and over queues in memory for
 * use within one process. The socket classes pass calls on to the socket they own. The in-memory
 * ones share one hub state: connecting queues a link at a listening port, accepting takes it off,
 * and the two streams then exchange bytes through that link. The hub can delay, split, lose or
 * break this traffic. The shared state has no locking, so its users must stay on one thread.
 */
#include "platform/dplay/network.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <thread>
#include <utility>

namespace plat::dplay {
namespace {

// ---- the machine's sockets ----

class SocketStream final : public Stream {
 public:
  explicit SocketStream(TcpStream s) : s_(std::move(s)) {}
  IoResult FinishConnect() override { return s_.FinishConnect(); }
  IoResult Send(std::span<const uint8_t> bytes, size_t& sent) override { return s_.Send(bytes, sent); }
  IoResult Receive(std::span<uint8_t> buffer, size_t& got) override { return s_.Receive(buffer, got); }

 private:
  TcpStream s_;
};

class SocketListener final : public Listener {
 public:
  SocketListener(TcpListener l, int bufferBytes) : l_(std::move(l)), bufferBytes_(bufferBytes) {}
  // Sets out only when the result is Done; otherwise the caller's pointer stays as it was.
  IoResult Accept(std::unique_ptr<Stream>& out) override {
    TcpStream s;
    const IoResult r = l_.Accept(s);
    if (r != IoResult::Done) return r;
    if (bufferBytes_ > 0) s.SetBufferSizes(bufferBytes_, bufferBytes_);
    out = std::make_unique<SocketStream>(std::move(s));
    return r;
  }
  uint16_t Port() const override { return l_.LocalAddress().port; }

 private:
  TcpListener l_;
  int bufferBytes_;
};

class SocketDatagrams final : public Datagrams {
 public:
  explicit SocketDatagrams(UdpSocket s) : s_(std::move(s)) {}
  IoResult SendTo(SocketAddress to, std::span<const uint8_t> bytes) override { return s_.SendTo(to, bytes); }
  IoResult ReceiveFrom(std::span<uint8_t> buffer, size_t& size, SocketAddress& from) override {
    return s_.ReceiveFrom(buffer, size, from);
  }

 private:
  UdpSocket s_;
};

class SocketNetwork final : public Network {
 public:
  SocketNetwork(int bufferBytes, std::function<void()> idle) : bufferBytes_(bufferBytes), idle_(std::move(idle)) {}
  std::unique_ptr<Stream> Connect(SocketAddress to) override {
    TcpStream s;
    if (!s.Connect(to)) return nullptr;
    // Zero or less leaves the system's own buffer sizes in place.
    if (bufferBytes_ > 0) s.SetBufferSizes(bufferBytes_, bufferBytes_);
    return std::make_unique<SocketStream>(std::move(s));
  }
  std::unique_ptr<Listener> Listen(uint16_t port) override {
    TcpListener l;
    // Address 0 binds to all of the machine's interfaces.
    if (!l.Open({0, port})) return nullptr;
    return std::make_unique<SocketListener>(std::move(l), bufferBytes_);
  }
  std::unique_ptr<Datagrams> OpenDatagrams(uint16_t port, bool broadcast) override {
    UdpSocket s;
    if (!s.Open({0, port}, broadcast)) return nullptr;
    return std::make_unique<SocketDatagrams>(std::move(s));
  }
  std::optional<uint32_t> Resolve(std::string_view host) override { return ResolveIpv4(host); }
  std::vector<uint32_t> LocalAddresses() override { return LocalIpv4Addresses(); }
  void Idle() override {
    // Gives up the processor for a moment, so a caller that polls in a loop does not spin.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (idle_) idle_();
  }

 private:
  int bufferBytes_;
  std::function<void()> idle_;
};

}  // namespace

std::unique_ptr<Network> MakeSocketNetwork(int streamBufferBytes, std::function<void()> idle) {
  return std::make_unique<SocketNetwork>(streamBufferBytes, std::move(idle));
}

// ---- the in-process loopback ----

struct Link {
  std::deque<uint8_t> toSide[2];  // bytes waiting for side 0 / side 1
  // Bytes sent while the hub holds delivery, indexed by the receiving side like toSide.
  std::deque<uint8_t> held[2];
  bool closed[2] = {false, false};  // side k closed its end
  // Makes Send and Receive fail on both sides, even if bytes are still waiting.
  bool broken = false;
  // Sends still report success but their bytes vanish, as with a peer that is gone without
  // closing.
  bool silent = false;
};

// Owned jointly by the hub and the networks, streams, listeners and datagram sockets made from it,
// so these may outlive the hub.
struct LoopbackHub::State {
  // A port counts as listened on when it has an entry here, even with an empty queue.
  std::map<uint16_t, std::deque<std::shared_ptr<Link>>> listeners;  // pending connections
  struct Packet {
    SocketAddress from;
    std::vector<uint8_t> bytes;
  };
  std::map<uint16_t, std::deque<Packet>> ports;
  // Weak, so that a link ends with its streams and the hub's controls skip it from then on.
  std::vector<std::weak_ptr<Link>> links;
  std::function<void()> idle;
  bool hold = false;
  size_t chunk = 0;
  uint16_t nextPort = 50000;

  // Looks for a number unused by both listeners and datagram sockets. The first call gives 50000
  // if that is free, the next goes on from 50001.
  uint16_t FreePort() {
    while (listeners.count(nextPort) || ports.count(nextPort)) ++nextPort;
    return nextPort++;
  }
  // Caps one transfer at the chunk size, with 0 for no cap: with a chunk of 4, 10 bytes become 4
  // and 3 stay 3.
  size_t Limit(size_t n) const { return chunk ? std::min(n, chunk) : n; }
};

namespace {

class LoopStream final : public Stream {
 public:
  LoopStream(std::shared_ptr<LoopbackHub::State> hub, std::shared_ptr<Link> link, int side)
      : hub_(std::move(hub)), link_(std::move(link)), side_(side) {}
  ~LoopStream() override {
    // The link is null when nothing listened at the port, and then there is no peer to tell.
    if (link_) link_->closed[side_] = true;
  }
  IoResult FinishConnect() override { return link_ ? IoResult::Done : IoResult::Failed; }
  IoResult Send(std::span<const uint8_t> bytes, size_t& sent) override {
    sent = 0;
    if (!link_ || link_->broken || link_->closed[1 - side_]) return IoResult::Failed;
    // May be less than was offered when a chunk size is set; the caller has to send the rest
    // again.
    sent = hub_->Limit(bytes.size());
    if (link_->silent) return IoResult::Done;
    auto& to = hub_->hold ? link_->held[1 - side_] : link_->toSide[1 - side_];
    to.insert(to.end(), bytes.begin(), bytes.begin() + ptrdiff_t(sent));
    return IoResult::Done;
  }
  IoResult Receive(std::span<uint8_t> buffer, size_t& got) override {
    got = 0;
    if (!link_ || link_->broken) return IoResult::Failed;
    auto& in = link_->toSide[side_];
    // Done with 0 bytes means the end of the stream. It is reported only when the other side has
    // closed and no held bytes remain; until then the reader is told to wait, so data sent before
    // the close is not lost.
    if (in.empty()) return link_->closed[1 - side_] && link_->held[side_].empty() ? IoResult::Done
                                                                                  : IoResult::WouldBlock;
    got = hub_->Limit(std::min(buffer.size(), in.size()));
    std::copy_n(in.begin(), got, buffer.begin());
    in.erase(in.begin(), in.begin() + ptrdiff_t(got));
    return IoResult::Done;
  }

 private:
  std::shared_ptr<LoopbackHub::State> hub_;
  std::shared_ptr<Link> link_;
  int side_;
};

class LoopListener final : public Listener {
 public:
  LoopListener(std::shared_ptr<LoopbackHub::State> hub, uint16_t port) : hub_(std::move(hub)), port_(port) {
    // The lookup itself creates the entry that marks the port as taken.
    hub_->listeners[port_];
  }
  ~LoopListener() override {
    // Connections never accepted have no other side, so their clients must see a failure instead
    // of waiting forever.
    for (auto& link : hub_->listeners[port_]) link->broken = true;
    hub_->listeners.erase(port_);
  }
  IoResult Accept(std::unique_ptr<Stream>& out) override {
    auto& pending = hub_->listeners[port_];
    if (pending.empty()) return IoResult::WouldBlock;
    // The accepting end is side 1, the connecting end side 0. Bytes the client sent before this
    // call already wait in the link.
    out = std::make_unique<LoopStream>(hub_, pending.front(), 1);
    pending.pop_front();
    return IoResult::Done;
  }
  uint16_t Port() const override { return port_; }

 private:
  std::shared_ptr<LoopbackHub::State> hub_;
  uint16_t port_;
};

class LoopDatagrams final : public Datagrams {
 public:
  LoopDatagrams(std::shared_ptr<LoopbackHub::State> hub, SocketAddress self) : hub_(std::move(hub)), self_(self) {
    hub_->ports[self_.port];
  }
  ~LoopDatagrams() override { hub_->ports.erase(self_.port); }
  IoResult SendTo(SocketAddress to, std::span<const uint8_t> bytes) override {
    // Only the port selects the receiver, not the address. A datagram to an unused port is dropped
    // and still reported as sent, since UDP promises no delivery.
    auto it = hub_->ports.find(to.port);
    if (it != hub_->ports.end()) it->second.push_back({self_, {bytes.begin(), bytes.end()}});
    return IoResult::Done;
  }
  IoResult ReceiveFrom(std::span<uint8_t> buffer, size_t& size, SocketAddress& from) override {
    size = 0;
    auto& queue = hub_->ports[self_.port];
    if (queue.empty()) return IoResult::WouldBlock;
    auto packet = std::move(queue.front());
    // Taken off the queue before the size check, so a datagram too long for the buffer is lost
    // whole and cannot block those behind it.
    queue.pop_front();
    from = packet.from;
    if (packet.bytes.size() > buffer.size()) return IoResult::Failed;
    std::copy(packet.bytes.begin(), packet.bytes.end(), buffer.begin());
    size = packet.bytes.size();
    return IoResult::Done;
  }

 private:
  std::shared_ptr<LoopbackHub::State> hub_;
  SocketAddress self_;
};

class LoopNetwork final : public Network {
 public:
  LoopNetwork(std::shared_ptr<LoopbackHub::State> hub, uint32_t ip) : hub_(std::move(hub)), ip_(ip) {}
  std::unique_ptr<Stream> Connect(SocketAddress to) override {
    auto it = hub_->listeners.find(to.port);
    // A refused connection still yields a stream; the caller learns of it when FinishConnect
    // fails, as with a real non-blocking connect.
    if (it == hub_->listeners.end()) return std::make_unique<LoopStream>(hub_, nullptr, 0);
    auto link = std::make_shared<Link>();
    hub_->links.push_back(link);
    it->second.push_back(link);
    return std::make_unique<LoopStream>(hub_, link, 0);
  }
  std::unique_ptr<Listener> Listen(uint16_t port) override {
    if (port == 0) port = hub_->FreePort();
    if (hub_->listeners.count(port)) return nullptr;
    return std::make_unique<LoopListener>(hub_, port);
  }
  std::unique_ptr<Datagrams> OpenDatagrams(uint16_t port, bool) override {
    if (port == 0) port = hub_->FreePort();
    if (hub_->ports.count(port)) return nullptr;
    return std::make_unique<LoopDatagrams>(hub_, SocketAddress{ip_, port});
  }
  std::optional<uint32_t> Resolve(std::string_view host) override {
    if (host == "localhost") return kLoopbackIp;
    return ParseIpv4(host);
  }
  std::vector<uint32_t> LocalAddresses() override { return {ip_}; }
  void Idle() override {
    if (hub_->idle) hub_->idle();
  }

 private:
  std::shared_ptr<LoopbackHub::State> hub_;
  uint32_t ip_;
};

}  // namespace

LoopbackHub::LoopbackHub() : state_(std::make_shared<State>()) {}
LoopbackHub::~LoopbackHub() = default;

std::unique_ptr<Network> LoopbackHub::Endpoint(uint32_t ip) { return std::make_unique<LoopNetwork>(state_, ip); }
void LoopbackHub::SetIdle(std::function<void()> idle) { state_->idle = std::move(idle); }

// Breaks the connections that exist now; listeners stay, so new ones can be made.
void LoopbackHub::DropLinks() {
  for (auto& weak : state_->links)
    if (auto link = weak.lock()) link->broken = true;
}

// Unlike DropLinks this shows no error: bytes under way are discarded and later sends seem to
// succeed, so a program can notice only by the silence.
void LoopbackHub::LosePeers() {
  for (auto& weak : state_->links)
    if (auto link = weak.lock()) {
      link->silent = true;
      for (int side = 0; side < 2; ++side) {
        link->toSide[side].clear();
        link->held[side].clear();
      }
    }
}

void LoopbackHub::HoldDelivery(bool hold) {
  state_->hold = hold;
  if (hold) return;
  for (auto& weak : state_->links)
    if (auto link = weak.lock())
      for (int side = 0; side < 2; ++side) {
        // Bytes already in toSide were sent before the hold began, so appending the held ones
        // keeps the order of sending.
        link->toSide[side].insert(link->toSide[side].end(), link->held[side].begin(), link->held[side].end());
        link->held[side].clear();
      }
}

// Applies from the next Send or Receive on streams that are already open too; datagrams are not
// split.
void LoopbackHub::SetChunk(size_t bytes) { state_->chunk = bytes; }

}  // namespace plat::dplay
