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
#include <vector>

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
  // Asks for a kernel receive buffer of `bytes` (the system may give less).
  bool SetReceiveBuffer(int bytes);

  // One datagram. WouldBlock when the socket buffer is full; Failed for
  // anything else (too large, no route, closed).
  IoResult SendTo(SocketAddress to, std::span<const uint8_t> bytes);
  // One datagram into `buffer`; `size` gets its length. A datagram longer
  // than the buffer is dropped whole and reported Failed, never cut short.
  IoResult ReceiveFrom(std::span<uint8_t> buffer, size_t& size, SocketAddress& from);

 private:
  int fd_ = -1;
};

// A TCP connection, non-blocking. Sends and receives move what the kernel
// takes or holds now, so callers keep their own queues and framing.
class TcpStream {
 public:
  TcpStream() = default;
  TcpStream(const TcpStream&) = delete;
  TcpStream& operator=(const TcpStream&) = delete;
  TcpStream(TcpStream&& other) noexcept;
  TcpStream& operator=(TcpStream&& other) noexcept;
  ~TcpStream() { Close(); }

  // Starts connecting to `to`; false when that fails at once. Whether it
  // succeeded shows in FinishConnect.
  bool Connect(SocketAddress to);
  // Done once connected, WouldBlock while the connection is being made,
  // Failed when it was refused or broke.
  IoResult FinishConnect();
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // Moves up to bytes.size() bytes; `sent` gets how many (maybe fewer).
  IoResult Send(std::span<const uint8_t> bytes, size_t& sent);
  // Done with `got` > 0: bytes arrived; Done with `got` == 0: the other side
  // closed the connection; WouldBlock: nothing waits; Failed: the
  // connection broke.
  IoResult Receive(std::span<uint8_t> buffer, size_t& got);
  // The kernel's buffers for this connection (tests make them tiny to force
  // partial transfers); false when refused.
  bool SetBufferSizes(int sendBytes, int receiveBytes);
  SocketAddress PeerAddress() const;

 private:
  friend class TcpListener;
  explicit TcpStream(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// A listening TCP socket, non-blocking.
class TcpListener {
 public:
  TcpListener() = default;
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;
  TcpListener(TcpListener&& other) noexcept;
  TcpListener& operator=(TcpListener&& other) noexcept;
  ~TcpListener() { Close(); }

  // Listens on `local` (port 0: one the system picks; the address may be
  // reused at once after an earlier listener closed).
  bool Open(SocketAddress local, int backlog = 4);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  SocketAddress LocalAddress() const;
  // Done with a new connection in `out`; WouldBlock when none waits.
  IoResult Accept(TcpStream& out);

 private:
  int fd_ = -1;
};

// A host name or dotted address through the system resolver, IPv4 only;
// nullopt when it does not resolve.
std::optional<uint32_t> ResolveIpv4(std::string_view host);
// This machine's IPv4 addresses of interfaces that are up, loopback last.
std::vector<uint32_t> LocalIpv4Addresses();

}  // namespace plat
