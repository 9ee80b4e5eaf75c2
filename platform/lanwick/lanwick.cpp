/*
 * Turns the session core's calls and events into the library's numbered answers. EnumSessions
 * starts a search, and polls of the core fill a table of hosts by instance; JoinSession looks its
 * target up there, so a session has to be found before an address for it can be handed to the
 * core. GetMessage polls too, and packs the core's events into the caller's buffer one per call.
 * Calls that need a socket get it through OpenPort, which keeps a suitable open one.
 */
#include "platform/lanwick/lanwick.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/core/bytes.h"
#include "platform/net/session_core.h"

namespace plat::lanwick {

using net::SendResult;

// StopEnumSessions drops only the callback. The hosts stay until CloseTcpIp, so a session can
// still be joined after its search has ended.
struct Lanwick::Found {
  std::map<net::Guid, SocketAddress> hosts;  // instance -> where it answered from
  std::function<void(const SessionDescriptor&)> callback;
};

namespace {

// The sender of a host's messages while it has no server player.
constexpr uint32_t kHostSender = 0xffffffff;

int Answer(SendResult r) {
  return r == SendResult::Sent ? kLanwickOk : r == SendResult::Busy ? kLanwickBusy : kLanwickFailed;
}

std::string Cut(const std::string& text, size_t max) { return text.substr(0, std::min(text.size(), max)); }

}  // namespace

Lanwick::Lanwick(net::PortFactory ports, std::function<uint32_t()> clock)
    : ports_(std::move(ports)), core_(std::make_unique<net::SessionCore>(std::move(clock))),
      found_(std::make_unique<Found>()) {}

Lanwick::~Lanwick() = default;

void Lanwick::SetBroadcastAddress(uint32_t ip) { core_->broadcastIp = ip; }

// Any open port serves a client, but hosting needs one opened as the host's, so a client port is
// replaced then. A host port also serves client calls.
bool Lanwick::OpenPort(bool hostPort) {
  if (core_->port() && (!hostPort || portHosts_)) return true;
  // Settings outside 1 to 65535 fall back to the default: 0 and 70000 both give kDefaultPort.
  const uint16_t receive = uint16_t(receivePort_ > 0 && receivePort_ < 65536 ? receivePort_ : net::kDefaultPort);
  std::unique_ptr<net::DatagramPort> port;
  if (hostPort) {
    // A host opened with an address of this machine is reached there only
    // ("" and "0.0.0.0": every address).
    const uint32_t ip = ParseIpv4(address_).value_or(0);
    port = ports_({ip, receive}, true);
    // Port 0 lets the system pick a free one. Without dynamicPorts_ a taken receive port makes the
    // call fail.
    if (!port && dynamicPorts_) port = ports_({ip, 0}, true);
  } else {
    port = ports_({0, 0}, true);
  }
  // Returning here leaves the core's earlier port and portHosts_ as they were.
  if (!port) return false;
  core_->UsePort(std::move(port));
  portHosts_ = hostPort;
  return true;
}

uint16_t Lanwick::SendPort() const {
  return uint16_t(sendPort_ > 0 && sendPort_ < 65536 ? sendPort_ : net::kDefaultPort);
}

int Lanwick::Init() { return kLanwickOk; }

int Lanwick::Close() {
  CloseTcpIp();
  return kLanwickOk;
}

int Lanwick::InitTcpIp(std::string_view address) {
  address_ = std::string(address);
  // Port settings are read when a socket is opened, so SetPorts and SetDynamicPortUsage must come
  // before this call to shape it.
  return OpenPort(dynamicPorts_) ? kLanwickOk : kLanwickFailed;
}

int Lanwick::CloseTcpIp() {
  core_->UsePort(nullptr);
  portHosts_ = false;
  joining_ = false;
  // The address and port settings survive, but sessions must be searched for again before a join.
  found_->hosts.clear();
  found_->callback = nullptr;
  return kLanwickOk;
}

int Lanwick::EnumSessions(const SessionDescriptor& filter, std::function<void(const SessionDescriptor&)> found) {
  // "" and "0.0.0.0" ask every host on the network; else one address.
  uint32_t ip = 0;
  if (!address_.empty()) {
    const auto parsed = ParseIpv4(address_);
    // Text that is no IPv4 address fails before the port or a running search's callback is
    // touched.
    if (!parsed) return kLanwickFailed;
    ip = *parsed;
  }
  if (!OpenPort(false)) return kLanwickFailed;
  found_->callback = std::move(found);
  // Runs inside a later poll. The host is remembered before the callback is tested, so answers
  // arriving after StopEnumSessions still count for a join.
  core_->found = [this](const net::SessionInfo& s, SocketAddress host) {
    if (!net::RememberHost(found_->hosts, s.instance, host)) return;
    if (found_->callback) found_->callback(net::DescribeSession(s, kLanwickPasswordFlag));
  };
  core_->Poll();
  core_->Enumerate({ip, SendPort()}, filter.applicationId);
  return kLanwickOk;
}

int Lanwick::StopEnumSessions() {
  found_->callback = nullptr;
  return kLanwickOk;
}

int Lanwick::JoinSession(const SessionDescriptor& session) {
  auto it = found_->hosts.find(session.instanceId);
  // An unknown instance opens no port; the core then gets a null address.
  const bool known = it != found_->hosts.end() && OpenPort(false);
  switch (core_->JoinStep(joining_, known ? &it->second : nullptr, session)) {
    case net::JoinState::Connecting: return kLanwickConnecting;
    case net::JoinState::Joined: return kLanwickOk;
    case net::JoinState::WrongPassword: return kLanwickWrongPassword;
    case net::JoinState::Full: return kLanwickFull;
    default: return kLanwickFailed;
  }
}

int Lanwick::HostSession(const SessionDescriptor& session) {
  // An overlong password is refused, while CreatePlayer cuts an overlong name.
  if (session.password.size() > net::kSessionPasswordMax || !OpenPort(true)) return kLanwickFailed;
  return core_->Host(net::HostedSession(session), session.password) ? kLanwickOk : kLanwickFailed;
}

int Lanwick::CloseSession() {
  // The socket and the found hosts are kept, unlike in CloseTcpIp.
  core_->Close();
  joining_ = false;
  return kLanwickOk;
}

int Lanwick::CancelJoin() {
  core_->CancelJoin();
  joining_ = false;
  return kLanwickOk;
}

int Lanwick::CreatePlayer(uint32_t& id, const PlayerDescriptor& player, bool isServer) {
  id = core_->CreatePlayer(Cut(player.name, net::kPlayerNameMax), player.data, isServer);
  return id ? kLanwickOk : kLanwickFailed;
}

int Lanwick::DestroyPlayer(uint32_t id) {
  core_->DestroyPlayer(id);
  return kLanwickOk;
}

int Lanwick::GetMessage(std::span<uint8_t> buffer, size_t& size, uint32_t& sender) {
  size = 0;
  sender = 0;
  core_->Poll();
  net::CoreEvent e;
  // An event too big for the buffer is lost and the loop tries the next, so the caller's buffer
  // must hold the largest message expected.
  while (core_->NextEvent(e)) {
    if (e.kind == net::CoreEvent::Data) {
      if (e.bytes.size() > buffer.size()) continue;  // cannot be held: dropped whole
      std::memcpy(buffer.data(), e.bytes.data(), e.bytes.size());
      size = e.bytes.size();
      sender = e.from;
      return kLanwickOk;
    }
    const uint16_t type = e.kind == net::CoreEvent::PlayerJoined ? kLanwickPlayerJoined
                          : e.kind == net::CoreEvent::PlayerLeft ? kLanwickPlayerLeft
                                                                 : kLanwickServerGone;
    ByteWriter w;
    // Two words and the id make 2 + 2 + 4 = 8 bytes; a 7-byte buffer loses the event.
    w.u16(type);
    w.u16(0);
    w.u32(e.from);
    if (w.size() > buffer.size()) continue;
    std::memcpy(buffer.data(), w.bytes().data(), w.size());
    size = w.size();
    return kLanwickOk;
  }
  return kLanwickFailed;
}

int Lanwick::Send(uint32_t to, std::span<const uint8_t> data) {
  // A host sends as its server player, or as kHostSender without one; a client passes 0.
  const uint32_t from = core_->hosting() ? (core_->serverPlayer() ? core_->serverPlayer() : kHostSender) : 0;
  return Answer(core_->Send(from, to, data, false));
}

int Lanwick::SendToServer(std::span<const uint8_t> data) {
  if (core_->hosting()) return kLanwickFailed;
  return Send(core_->serverPlayer(), data);
}

int Lanwick::SendToClient(std::span<const uint8_t> data, uint32_t id) {
  if (!core_->hosting() || id == 0) return kLanwickFailed;
  return Send(id, data);
}

int Lanwick::GetPlayerName(uint32_t id, PlayerDescriptor& out) {
  const net::Player* p = core_->FindPlayer(id);
  if (!p) return kLanwickFailed;
  out.name = p->name;
  out.data = p->data;
  return kLanwickOk;
}

int Lanwick::GetServerId(uint32_t& id) {
  id = core_->serverPlayer();
  return id ? kLanwickOk : kLanwickFailed;
}

int Lanwick::SetPorts(int send, int receive) {
  sendPort_ = send;
  // Stored unchecked, as the range is tested on use. An open socket keeps its port, but the next
  // search uses the new send port.
  receivePort_ = receive;
  return kLanwickOk;
}

int Lanwick::SetDynamicPortUsage(int flag) {
  dynamicPorts_ = flag != 0;
  return kLanwickOk;
}

int Lanwick::GetRecvPort(int& port) {
  port = core_->port() ? core_->port()->LocalAddress().port : 0;
  return core_->port() ? kLanwickOk : kLanwickFailed;
}

int Lanwick::EnableServerCompression(int flag) {
  core_->compress = flag != 0;
  return kLanwickOk;
}

int Lanwick::GetPlayerIPAddress(uint32_t id, uint32_t& address) {
  const auto where = core_->PlayerAddress(id);
  address = where ? where->ip : 0;
  return where ? kLanwickOk : kLanwickNoAddress;
}

int Lanwick::SendPacket(uint32_t address, int port, std::span<const uint8_t> data) {
  // The range is checked before the cast, which would turn 65537 into port 1. No InitTcpIp is
  // needed first, since OpenPort opens a socket if there is none.
  if (port <= 0 || port > 65535 || !OpenPort(false)) return kLanwickFailed;
  return Answer(core_->SendRaw({address, uint16_t(port)}, data));
}

Lanwick& DefaultLanwick() {
  static Lanwick library;
  return library;
}

}  // namespace plat::lanwick
