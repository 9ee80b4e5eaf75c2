// The LAN session service the shooter uses for LAN games, over the session
// core (platform/net): the operations and result words of the shooter's
// second transport table. LAN (IPX) games find their sessions by a query to
// the network's broadcast address on the LAN port; a TCP/IP connection with
// an address asks that host alone. Modem and serial connections cannot be
// initialised here. Sessions are client-server: the host's machine carries
// the server player, and "guaranteed" sends take the reliable channel.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/datagram_port.h"
#include "platform/net/descriptors.h"

namespace plat::net {
class SessionCore;
}

namespace plat::ks2dplay {

using net::SessionDescriptor;

// Result words.
enum : uint32_t {
  kDpOk = 0,
  kDpErrInvalidParams = 0x80070057,
  kDpErrAccessDenied = 0x8877000a,
  kDpErrBusy = 0x8877010e,
  kDpErrNoNewPlayers = 0x8877014a,
  kDpErrInvalidPassword = 0x88770154,
  kDpErrConnecting = 0x8877015e,
  kDpErrUnavailable = 0x88770118,
  kDpErrGeneric = 0x80004005,
};
// System message types (sender 0): the type as a 32-bit word, then the player.
enum : uint16_t {
  kDpSysCreatePlayer = 3,
  kDpSysDestroyPlayer = 5,
  kDpSysSessionLost = 49,
};
// Bit of an enumerated session's flags: a password is required.
inline constexpr int32_t kDpPasswordFlag = 0x400;

enum class LanConnection { Ipx, TcpIp, Modem, Serial };

// The serial port settings: port, baud rate, stop bits, parity, flow control.
struct SerialSettings {
  uint32_t port = 0, baudRate = 0, stopBits = 0, parity = 0, flowControl = 0;
};

class LanSessionLibrary {
 public:
  virtual ~LanSessionLibrary() = default;
  virtual uint32_t Create() = 0;  // the library's objects
  virtual void Release() = 0;
  // `address`: the host text (TCP/IP), the phone number (modem), unused otherwise.
  virtual uint32_t InitializeConnection(LanConnection kind, std::string_view address,
                                        const SerialSettings& serial) = 0;
  virtual uint32_t Recreate() = 0;  // a fresh object without a connection
  virtual uint32_t EnumSessions(const net::Guid& application,
                                std::function<void(const SessionDescriptor&)> found) = 0;
  virtual uint32_t StopEnumSessions() = 0;
  virtual uint32_t Open(const SessionDescriptor& session, bool create) = 0;
  virtual uint32_t CloseSession() = 0;
  virtual uint32_t CreatePlayer(uint32_t& id, std::string_view name, std::span<const uint8_t> data,
                                bool serverPlayer) = 0;
  virtual uint32_t DestroyPlayer(uint32_t id) = 0;
  virtual uint32_t GetMessageCount(uint32_t id, uint32_t& count) = 0;
  virtual uint32_t Receive(uint32_t& from, uint32_t to, std::span<uint8_t> buffer, size_t& size) = 0;
  // `to` 0: every player.
  virtual uint32_t Send(uint32_t from, uint32_t to, bool guaranteed, std::span<const uint8_t> data) = 0;
  virtual uint32_t GetPlayerData(uint32_t id, std::vector<uint8_t>& data) = 0;
  virtual uint32_t GetPlayerName(uint32_t id, std::string& name) = 0;
  virtual uint32_t SetPlayerName(uint32_t id, std::string_view name) = 0;
};

class Ks2DPlay final : public LanSessionLibrary {
 public:
  explicit Ks2DPlay(net::PortFactory ports = net::UdpPorts(), std::function<uint32_t()> clock = nullptr);
  ~Ks2DPlay() override;

  net::SessionCore& core() { return *core_; }
  // Where LAN queries go and the port hosts receive on (3568 unless set).
  void SetBroadcastAddress(uint32_t ip);
  void SetLanPort(uint16_t port) { lanPort_ = port ? port : 3568; }
  uint16_t lanPort() const { return lanPort_; }

  uint32_t Create() override;
  void Release() override;
  uint32_t InitializeConnection(LanConnection kind, std::string_view address, const SerialSettings& serial) override;
  uint32_t Recreate() override;
  uint32_t EnumSessions(const net::Guid& application, std::function<void(const SessionDescriptor&)> found) override;
  uint32_t StopEnumSessions() override;
  uint32_t Open(const SessionDescriptor& session, bool create) override;
  uint32_t CloseSession() override;
  uint32_t CreatePlayer(uint32_t& id, std::string_view name, std::span<const uint8_t> data, bool serverPlayer) override;
  uint32_t DestroyPlayer(uint32_t id) override;
  uint32_t GetMessageCount(uint32_t id, uint32_t& count) override;
  uint32_t Receive(uint32_t& from, uint32_t to, std::span<uint8_t> buffer, size_t& size) override;
  uint32_t Send(uint32_t from, uint32_t to, bool guaranteed, std::span<const uint8_t> data) override;
  uint32_t GetPlayerData(uint32_t id, std::vector<uint8_t>& data) override;
  uint32_t GetPlayerName(uint32_t id, std::string& name) override;
  uint32_t SetPlayerName(uint32_t id, std::string_view name) override;

 private:
  struct Message {
    uint32_t from;
    std::vector<uint8_t> bytes;
  };
  bool OpenPort(bool hosting);
  void TakeEvents();

  net::PortFactory ports_;
  std::unique_ptr<net::SessionCore> core_;
  bool connected_ = false;
  uint32_t ip_ = 0;  // 0: the broadcast address
  uint16_t lanPort_ = 3568;
  bool portHosts_ = false;
  bool joining_ = false;
  std::map<net::Guid, SocketAddress> hosts_;
  std::function<void(const SessionDescriptor&)> found_;
  std::deque<Message> inbox_;
};

// The one service the program uses.
Ks2DPlay& DefaultKs2DPlay();

}  // namespace plat::ks2dplay
