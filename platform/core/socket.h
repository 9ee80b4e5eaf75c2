// Non-blocking sockets over IPv4. UDP with broadcast now; a stream socket
// joins this file beside UdpSocket, sharing the address type, the result
// codes and the descriptor handling.
//
// Nothing here blocks: a send the kernel cannot take now and a receive with
// nothing waiting answer WouldBlock, so callers poll from their own loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace plat {

// An IPv4 address and port, both in host byte order.
struct SocketAddress {
  uint32_t ip = 0;
  uint16_t port = 0;
  bool operator==(const SocketAddress&) const = default;
};

inline constexpr uint32_t kLoopbackIp = 0x7F000001;   // 127.0.0.1
inline constexpr uint32_t kBroadcastIp = 0xFFFFFFFF;  // 255.255.255.255

// "a.b.c.d" (each part 0..255, nothing else around it); nullopt otherwise.
std::optional<uint32_t> ParseIpv4(std::string_view text);
std::string FormatIpv4(uint32_t ip);

enum class IoResult { Done, WouldBlock, Failed };

class UdpSocket {
 public:
  UdpSocket() = default;
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;
  UdpSocket(UdpSocket&& other) noexcept;
  UdpSocket& operator=(UdpSocket&& other) noexcept;
  ~UdpSocket() { Close(); }

  // Binds to `local` (port 0: a free port the system picks). With
  // `broadcast` sends to broadcast addresses are allowed. False on failure,
  // with LastErrorText saying why; a socket already open is closed first.
  bool Open(SocketAddress local, bool broadcast = false);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // The address and port actually bound.
  SocketAddress LocalAddress() const;

  // One datagram. WouldBlock when the socket buffer is full; Failed for
  // anything else (too large, no route, closed).
  IoResult SendTo(SocketAddress to, std::span<const uint8_t> bytes);
  // One datagram into `buffer`; `size` gets its length. A datagram longer
  // than the buffer is dropped whole and reported Failed, never cut short.
  IoResult ReceiveFrom(std::span<uint8_t> buffer, size_t& size, SocketAddress& from);

 private:
  int fd_ = -1;
};

}  // namespace plat
