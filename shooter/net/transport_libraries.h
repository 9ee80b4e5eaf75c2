// The two session libraries under the network transport, as the transport
// sees them: the session library (UDP sessions with its own result numbers)
// and the LAN session service (DirectPlay-style operations and result words).
// The records crossing here are typed; no pointer lives in a 32-bit field.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ks2 {

using SessionGuid = std::array<uint8_t, 16>;

inline constexpr size_t kSessionNameMax = 127;
inline constexpr size_t kSessionPasswordMax = 63;
inline constexpr size_t kPlayerNameMax = 127;

// The 256-byte session descriptor's fields.
struct SessionDescriptor {
  int32_t flags = 0;  // 7 when hosting; bit 8 in enumerated entries: password required
  int32_t maxPlayers = 0;
  int32_t currentPlayers = 0;
  std::string name;      // at most kSessionNameMax characters
  std::string password;  // at most kSessionPasswordMax characters; empty when none
  SessionGuid instanceId{};
  SessionGuid applicationId{};
  int32_t user[4] = {};
};

// The 152-byte player descriptor's fields.
struct PlayerDescriptor {
  std::string name;  // at most kPlayerNameMax characters
  std::vector<uint8_t> data;
};

// Answers of the session library.
enum : int {
  kLanwickOk = 0,
  kLanwickFull = 5,
  kLanwickConnecting = 9,
  kLanwickNoAddress = 11,
  kLanwickWrongPassword = 15,
  kLanwickBusy = 16,
};
// System message types of the session library (sender 0).
enum : uint16_t {
  kLanwickPlayerJoined = 4176,
  kLanwickPlayerLeft = 4177,
  kLanwickServerGone = 4178,
  kLanwickNotice = 4179,
};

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

// Result words of the LAN session service.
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
// System message types of the LAN session service.
enum : uint16_t {
  kDpSysCreatePlayer = 3,
  kDpSysDestroyPlayer = 5,
  kDpSysSessionLost = 49,
};
// The host's notice to a new player naming the server player: {0x4001, id}.
inline constexpr uint16_t kServerIdNotice = 0x4001;

enum class LanConnection { Ipx, TcpIp, Modem, Serial };

// The serial port settings: port, baud rate, stop bits, parity, flow control.
struct SerialSettings {
  uint32_t port = 0, baudRate = 0, stopBits = 0, parity = 0, flowControl = 0;
};

class LanSessionLibrary {
 public:
  virtual ~LanSessionLibrary() = default;
  virtual uint32_t Create() = 0;   // the library's objects
  virtual void Release() = 0;
  // `address`: the host text (TCP/IP), the phone number (modem), unused otherwise.
  virtual uint32_t InitializeConnection(LanConnection kind, std::string_view address,
                                        const SerialSettings& serial) = 0;
  virtual uint32_t Recreate() = 0;  // a fresh object without a connection
  virtual uint32_t EnumSessions(const SessionGuid& application,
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

// The libraries the transport's two tables call; null restores the built-in ones.
void transport_UseLibraries(SessionLibrary* sessions, LanSessionLibrary* lan);

}  // namespace ks2
