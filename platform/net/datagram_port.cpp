/*
 * Supplies two kinds of port: real UDP sockets, and ports joined by an in-process Hub. A hub
 * port's send runs through the hub's faults and, unless lost or refused, ends in the receiver's
 * inbox, the held list when a delay is set, or the single reorder slot. Delayed datagrams leave
 * the held list only when some port receives, so a test moves the clock with SetTime and then
 * reads. Ports and their factory refer to the hub, which must outlive them.
 */
#include "platform/net/datagram_port.h"

#include <algorithm>
#include <cstring>

namespace plat::net {

PortFactory UdpPorts() {
  return [](SocketAddress local, bool broadcast) -> std::unique_ptr<DatagramPort> {
    auto port = std::make_unique<UdpPort>();
    if (!port->Open(local, broadcast)) return nullptr;
    return port;
  };
}

namespace {

uint64_t Key(SocketAddress a) { return (uint64_t(a.ip) << 16) | a.port; }

}  // namespace

class HubPort final : public DatagramPort {
 public:
  HubPort(Hub& hub, SocketAddress address) : hub_(hub), address_(address) {}
  ~HubPort() override { hub_.ports_.erase(Key(address_)); }
  IoResult SendTo(SocketAddress to, std::span<const uint8_t> bytes) override {
    return hub_.Send(address_, to, bytes);
  }
  IoResult ReceiveFrom(std::span<uint8_t> buffer, size_t& size, SocketAddress& from) override {
    size = 0;
    Hub::Sent d;
    // Take has already removed the datagram, so one too big for the buffer is gone after the
    // Failed below, with size left at 0.
    if (!hub_.Take(address_, d)) return IoResult::WouldBlock;
    from = d.from;
    if (d.bytes.size() > buffer.size()) return IoResult::Failed;  // dropped whole, as a socket does
    // An empty datagram is legal and its vector may hold no storage at all.
    if (!d.bytes.empty()) std::memcpy(buffer.data(), d.bytes.data(), d.bytes.size());
    size = d.bytes.size();
    return IoResult::Done;
  }
  SocketAddress LocalAddress() const override { return address_; }

 private:
  Hub& hub_;
  SocketAddress address_;
};

PortFactory Hub::Ports() {
  return [this](SocketAddress local, bool) -> std::unique_ptr<DatagramPort> {
    if (local.ip == 0) local.ip = kLoopbackIp;
    if (local.port == 0) {
      while (ports_.count(Key({local.ip, nextPort_}))) ++nextPort_;
      local.port = nextPort_++;
    }
    if (ports_.count(Key(local))) return nullptr;  // in use
    // The empty inbox made here is what claims the address; the port's destructor erases it and so
    // frees the address.
    ports_[Key(local)];
    return std::make_unique<HubPort>(*this, local);
  };
}

// A state of zero would stay zero, hence the constructor's swap of seed 0 for 1.
uint32_t Hub::Next() {
  // xorshift32: small, seeded, the same on every run.
  random_ ^= random_ << 13;
  random_ ^= random_ >> 17;
  random_ ^= random_ << 5;
  return random_;
}

IoResult Hub::Send(SocketAddress from, SocketAddress to, std::span<const uint8_t> bytes) {
  if (faults.busySends > 0) {
    --faults.busySends;
    return IoResult::WouldBlock;
  }
  Sent d{from, to, {bytes.begin(), bytes.end()}};
  if (keepLog) log.push_back(d);
  if (int(Next() % 100) < faults.lossPercent) return IoResult::Done;
  const bool twice = int(Next() % 100) < faults.duplicatePercent;
  if (faults.delayMs) {
    held_.push_back({now_ + faults.delayMs, d});
    if (twice) held_.push_back({now_ + faults.delayMs, d});
    return IoResult::Done;
  }
  // The number is drawn even when the slot is taken, so a waiting datagram does not shift the
  // random sequence. The slot empties after the next direct delivery.
  if (int(Next() % 100) < faults.reorderPercent && !reordered_) {
    reordered_ = std::make_unique<Sent>(d);
    return IoResult::Done;
  }
  Deliver(d);
  if (twice) Deliver(d);
  if (reordered_) {
    Deliver(std::move(*reordered_));
    reordered_.reset();
  }
  return IoResult::Done;
}

void Hub::Deliver(Sent d) {
  if (d.to.ip == kBroadcastIp) {
    for (auto& [key, inbox] : ports_)
      if (uint16_t(key & 0xffff) == d.to.port) inbox.queue.push_back(d);
    return;
  }
  auto it = ports_.find(Key(d.to));
  if (it != ports_.end()) it->second.queue.push_back(std::move(d));
}

void Hub::Release() {
  // The signed difference survives the clock's wrap: due 5 at now 0xFFFFFFFE gives -7, not yet
  // due. The stable partition keeps the send order among those due.
  auto due = std::stable_partition(held_.begin(), held_.end(),
                                   [&](const Held& h) { return int32_t(now_ - h.due) >= 0; });
  std::vector<Held> ready(std::make_move_iterator(held_.begin()), std::make_move_iterator(due));
  held_.erase(held_.begin(), due);
  for (auto& h : ready) Deliver(std::move(h.datagram));
}

bool Hub::Take(SocketAddress at, Sent& out) {
  Release();
  auto it = ports_.find(Key(at));
  if (it == ports_.end() || it->second.queue.empty()) return false;
  out = std::move(it->second.queue.front());
  it->second.queue.pop_front();
  return true;
}

}  // namespace plat::net
