/*
 * Offers a session library's calls, with their kDp result codes, on top of a net::SessionCore.
 * InitializeConnection has to come first; after it a program either hosts through Open, or calls
 * EnumSessions, which fills hosts_, and then joins one of those by Open. The port is opened when
 * first needed. Incoming events are moved from the core into inbox_ by TakeEvents, and Receive
 * hands them out one at a time. Recreate drops the port and this state, after which the connection
 * must be initialised again.
 */
#include "platform/ks2dplay/ks2dplay.h"

#include <algorithm>
#include <cstring>

#include "platform/core/bytes.h"
#include "platform/net/session_core.h"

namespace plat::ks2dplay {
namespace {

// Messages taken from the core ahead of the program; the rest wait there,
// within the core's bounds.
constexpr size_t kInboxMax = 64;
// Sender id for a host that sends as 0 while it has no server player.
constexpr uint32_t kHostSender = 0xffffffff;

// Builds the 8-byte body of a system message, type then player. TakeEvents queues these with
// sender 0.
std::vector<uint8_t> SystemRecord(uint32_t type, uint32_t player) {
  ByteWriter w;
  w.u32(type);
  w.u32(player);
  return w.Take();
}

}  // namespace

Ks2DPlay::Ks2DPlay(net::PortFactory ports, std::function<uint32_t()> clock)
    : ports_(std::move(ports)), core_(std::make_unique<net::SessionCore>(std::move(clock))) {}

Ks2DPlay::~Ks2DPlay() = default;

void Ks2DPlay::SetBroadcastAddress(uint32_t ip) { core_->broadcastIp = ip; }

// A hosting port also serves for joining, but not the reverse: only hosting asks for lanPort_, so
// a port opened for joining is replaced. If the new one cannot be had, the old one stays in use.
bool Ks2DPlay::OpenPort(bool hosting) {
  if (core_->port() && (!hosting || portHosts_)) return true;
  auto port = ports_({0, uint16_t(hosting ? lanPort_ : 0)}, true);
  if (!port) return false;
  core_->UsePort(std::move(port));
  portHosts_ = hosting;
  return true;
}

uint32_t Ks2DPlay::Create() { return kDpOk; }

void Ks2DPlay::Release() { Recreate(); }

uint32_t Ks2DPlay::InitializeConnection(LanConnection kind, std::string_view address, const SerialSettings&) {
  switch (kind) {
    case LanConnection::Ipx:
      ip_ = 0;
      break;
    case LanConnection::TcpIp: {
      if (address.empty()) {
        ip_ = 0;
        break;
      }
      const auto ip = ParseIpv4(address);
      // Returns before anything is stored, so an earlier address and connection remain.
      if (!ip) return kDpErrInvalidParams;
      ip_ = *ip;
      break;
    }
    default:
      return kDpErrUnavailable;  // no modem or serial line here
  }
  connected_ = true;
  return kDpOk;
}

// The core object and ip_ are kept; InitializeConnection sets ip_ anew before it can be used
// again.
uint32_t Ks2DPlay::Recreate() {
  core_->UsePort(nullptr);
  portHosts_ = joining_ = connected_ = false;
  hosts_.clear();
  found_ = nullptr;
  inbox_.clear();
  return kDpOk;
}

uint32_t Ks2DPlay::EnumSessions(const net::Guid& application, std::function<void(const SessionDescriptor&)> found) {
  if (!connected_ || !OpenPort(false)) return kDpErrGeneric;
  found_ = std::move(found);
  // Reports a session only when RememberHost returns true. The address kept in hosts_ is what Open
  // needs later to join by instance.
  core_->found = [this](const net::SessionInfo& s, SocketAddress host) {
    if (!net::RememberHost(hosts_, s.instance, host)) return;
    // The core keeps this callback after StopEnumSessions, so found_ may be null by now.
    if (found_) found_(net::DescribeSession(s, kDpPasswordFlag));
  };
  // Takes in answers that have arrived since the last call before asking again.
  core_->Poll();
  core_->Enumerate({ip_, lanPort_}, application);
  return kDpOk;
}

uint32_t Ks2DPlay::StopEnumSessions() {
  found_ = nullptr;
  return kDpOk;
}

uint32_t Ks2DPlay::Open(const SessionDescriptor& session, bool create) {
  if (!connected_) return kDpErrGeneric;
  if (create) {
    if (session.password.size() > net::kSessionPasswordMax || !OpenPort(true)) return kDpErrGeneric;
    return core_->Host(net::HostedSession(session), session.password) ? kDpOk : kDpErrGeneric;
  }
  // Only a session seen by EnumSessions has an address here. For any other no port is opened and
  // the core gets a null host.
  auto it = hosts_.find(session.instanceId);
  const bool known = it != hosts_.end() && OpenPort(false);
  // Joining does not block: each call takes one step, and after kDpErrConnecting the program calls
  // Open again.
  switch (core_->JoinStep(joining_, known ? &it->second : nullptr, session)) {
    case net::JoinState::Connecting: return kDpErrConnecting;
    case net::JoinState::Joined: return kDpOk;
    case net::JoinState::WrongPassword: return kDpErrInvalidPassword;
    case net::JoinState::Full: return kDpErrNoNewPlayers;
    default: return kDpErrGeneric;
  }
}

// The port, hosts_ and inbox_ are kept, so messages already taken can still be received.
uint32_t Ks2DPlay::CloseSession() {
  core_->Close();
  joining_ = false;
  return kDpOk;
}

uint32_t Ks2DPlay::CreatePlayer(uint32_t& id, std::string_view name, std::span<const uint8_t> data,
                                bool serverPlayer) {
  // The name is cut to the core's limit, not refused. An id of 0 means failure.
  id = core_->CreatePlayer(name.substr(0, std::min(name.size(), net::kPlayerNameMax)), data, serverPlayer);
  return id ? kDpOk : kDpErrGeneric;
}

uint32_t Ks2DPlay::DestroyPlayer(uint32_t id) {
  core_->DestroyPlayer(id);
  return kDpOk;
}

void Ks2DPlay::TakeEvents() {
  core_->Poll();
  net::CoreEvent e;
  // Room is tested first, so no event leaves the core without a place for it. ServerGone adds two
  // entries, so from 63 the inbox can reach 65.
  while (inbox_.size() < kInboxMax && core_->NextEvent(e)) {
    switch (e.kind) {
      case net::CoreEvent::Data: inbox_.push_back({e.from, std::move(e.bytes)}); break;
      case net::CoreEvent::PlayerJoined: inbox_.push_back({0, SystemRecord(kDpSysCreatePlayer, e.from)}); break;
      case net::CoreEvent::PlayerLeft: inbox_.push_back({0, SystemRecord(kDpSysDestroyPlayer, e.from)}); break;
      case net::CoreEvent::ServerGone:
        // The server player is gone, and with it the session.
        inbox_.push_back({0, SystemRecord(kDpSysDestroyPlayer, e.from)});
        inbox_.push_back({0, SystemRecord(kDpSysSessionLost, 0)});
        break;
    }
  }
}

uint32_t Ks2DPlay::GetMessageCount(uint32_t, uint32_t& count) {
  TakeEvents();
  // Counts what has been taken into the inbox; events beyond its limit still wait in the core.
  count = uint32_t(inbox_.size());
  return kDpOk;
}

uint32_t Ks2DPlay::Receive(uint32_t& from, uint32_t, std::span<uint8_t> buffer, size_t& size) {
  size = 0;
  // The core is asked only when the inbox is empty, so messages keep their order. On failure
  // `size` is 0 and `from` is left alone.
  if (inbox_.empty()) TakeEvents();
  if (inbox_.empty()) return kDpErrGeneric;
  Message m = std::move(inbox_.front());
  inbox_.pop_front();
  if (m.bytes.size() > buffer.size()) return kDpErrGeneric;  // cannot be held: dropped whole
  std::memcpy(buffer.data(), m.bytes.data(), m.bytes.size());
  size = m.bytes.size();
  from = m.from;
  return kDpOk;
}

uint32_t Ks2DPlay::Send(uint32_t from, uint32_t to, bool guaranteed, std::span<const uint8_t> data) {
  // A host's sender 0 becomes its server player, or kHostSender if it has none. A client's 0 goes
  // on unchanged.
  if (core_->hosting() && from == 0) from = core_->serverPlayer() ? core_->serverPlayer() : kHostSender;
  switch (core_->Send(from, to, data, guaranteed)) {
    case net::SendResult::Sent: return kDpOk;
    case net::SendResult::Busy: return kDpErrBusy;
    default: return kDpErrGeneric;
  }
}

uint32_t Ks2DPlay::GetPlayerData(uint32_t id, std::vector<uint8_t>& data) {
  const net::Player* p = core_->FindPlayer(id);
  // For an unknown id the caller's `data` is left as it was.
  if (!p) return kDpErrGeneric;
  data = p->data;
  return kDpOk;
}

uint32_t Ks2DPlay::GetPlayerName(uint32_t id, std::string& name) {
  const net::Player* p = core_->FindPlayer(id);
  if (!p) return kDpErrGeneric;
  name = p->name;
  return kDpOk;
}

uint32_t Ks2DPlay::SetPlayerName(uint32_t id, std::string_view name) {
  return core_->SetPlayerName(id, name) ? kDpOk : kDpErrGeneric;
}

Ks2DPlay& DefaultKs2DPlay() {
  // Built on the first call and shared by all callers until the process ends.
  static Ks2DPlay library;
  return library;
}

}  // namespace plat::ks2dplay
