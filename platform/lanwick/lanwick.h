// The session library the shooter uses for TCP/IP games: UDP sessions with
// their own result numbers, over the session core (platform/net).
//
// Ports: InitTcpIp opens the socket. With dynamic port usage on (a server)
// it binds the receive port set by SetPorts (0: 3568), or a free port when
// that one is taken, on the address given to InitTcpIp ("" or "0.0.0.0":
// every address of the machine); GetRecvPort tells which port. With it off (a client) it binds
// a free port, and the host learns it from the join. HostSession binds the
// receive port if the socket open is not already one. Queries and joins go
// to the send port. Sends, "guaranteed" ones included, are plain datagrams;
// a full socket buffer answers busy (16).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/net/datagram_port.h"
#include "platform/net/descriptors.h"

namespace plat::net {
class SessionCore;
}

namespace plat::lanwick {

using net::PlayerDescriptor;
using net::SessionDescriptor;

// Answers of the session library.
enum : int {
  kLanwickOk = 0,
  kLanwickFailed = 1,
  kLanwickFull = 5,
  kLanwickConnecting = 9,
  kLanwickNoAddress = 11,
  kLanwickWrongPassword = 15,
  kLanwickBusy = 16,
};
// System message types (sender 0): the type word, a zero word, the player id.
enum : uint16_t {
  kLanwickPlayerJoined = 4176,
  kLanwickPlayerLeft = 4177,
  kLanwickServerGone = 4178,
  kLanwickNotice = 4179,
};
// Bit of an enumerated session's flags: a password is required.
inline constexpr int32_t kLanwickPasswordFlag = 8;

class SessionLibrary {
 public:
  virtual ~SessionLibrary() = default;
  virtual int Init() = 0;
  virtual int Close() = 0;
  virtual int InitTcpIp(std::string_view address) = 0;
  virtual int CloseTcpIp() = 0;
  // Found sessions reach `found` from inside later calls (the poll).
  virtual int EnumSessions(const SessionDescriptor& filter,
                           std::function<void(const SessionDescriptor&)> found) = 0;
  virtual int StopEnumSessions() = 0;
  virtual int JoinSession(const SessionDescriptor& session) = 0;
  virtual int HostSession(const SessionDescriptor& session) = 0;
  virtual int CloseSession() = 0;
  virtual int CancelJoin() = 0;
  virtual int CreatePlayer(uint32_t& id, const PlayerDescriptor& player, bool isServer) = 0;
  virtual int DestroyPlayer(uint32_t id) = 0;
  // One message into `buffer`; `size` its length, `sender` 0 for a system message.
  virtual int GetMessage(std::span<uint8_t> buffer, size_t& size, uint32_t& sender) = 0;
  virtual int SendToServer(std::span<const uint8_t> data) = 0;
  virtual int SendToClient(std::span<const uint8_t> data, uint32_t id) = 0;
  virtual int GetPlayerName(uint32_t id, PlayerDescriptor& out) = 0;
  virtual int GetServerId(uint32_t& id) = 0;
  virtual int SetPorts(int send, int receive) = 0;
  virtual int SetDynamicPortUsage(int flag) = 0;
  virtual int GetRecvPort(int& port) = 0;
  virtual int EnableServerCompression(int flag) = 0;
  virtual int GetPlayerIPAddress(uint32_t id, uint32_t& address) = 0;
  virtual int SendPacket(uint32_t address, int port, std::span<const uint8_t> data) = 0;
};

class Lanwick final : public SessionLibrary {
 public:
  // `ports` opens the sockets (tests pass a hub's); `clock` as SessionCore's.
  explicit Lanwick(net::PortFactory ports = net::UdpPorts(), std::function<uint32_t()> clock = nullptr);
  ~Lanwick() override;

  net::SessionCore& core() { return *core_; }
  // Where searches for "any host" go (tests: a loopback address).
  void SetBroadcastAddress(uint32_t ip);

  int Init() override;
  int Close() override;
  int InitTcpIp(std::string_view address) override;
  int CloseTcpIp() override;
  int EnumSessions(const SessionDescriptor& filter, std::function<void(const SessionDescriptor&)> found) override;
  int StopEnumSessions() override;
  int JoinSession(const SessionDescriptor& session) override;
  int HostSession(const SessionDescriptor& session) override;
  int CloseSession() override;
  int CancelJoin() override;
  int CreatePlayer(uint32_t& id, const PlayerDescriptor& player, bool isServer) override;
  int DestroyPlayer(uint32_t id) override;
  int GetMessage(std::span<uint8_t> buffer, size_t& size, uint32_t& sender) override;
  int SendToServer(std::span<const uint8_t> data) override;
  int SendToClient(std::span<const uint8_t> data, uint32_t id) override;
  int GetPlayerName(uint32_t id, PlayerDescriptor& out) override;
  int GetServerId(uint32_t& id) override;
  int SetPorts(int send, int receive) override;
  int SetDynamicPortUsage(int flag) override;
  int GetRecvPort(int& port) override;
  int EnableServerCompression(int flag) override;
  int GetPlayerIPAddress(uint32_t id, uint32_t& address) override;
  int SendPacket(uint32_t address, int port, std::span<const uint8_t> data) override;

 private:
  struct Found;
  bool OpenPort(bool hosting);
  uint16_t SendPort() const;
  int Send(uint32_t to, std::span<const uint8_t> data);

  net::PortFactory ports_;
  std::unique_ptr<net::SessionCore> core_;
  std::unique_ptr<Found> found_;
  std::string address_;
  int sendPort_ = 0, receivePort_ = 0;
  bool dynamicPorts_ = false;
  bool portHosts_ = false;  // the open port is the host's receive port
  bool joining_ = false;
};

// The one library the program uses.
Lanwick& DefaultLanwick();

}  // namespace plat::lanwick
