/*
 * Wraps IPv4 UDP and TCP sockets in movable objects that each own one descriptor, with -1 for
 * closed. The sockets are non-blocking: a transfer reports Done, WouldBlock or Failed, and on
 * WouldBlock the caller waits and tries again. Opening and connecting build the descriptor in a
 * local detail::Fd and store it after the required steps have worked, so a failure leaves the
 * object closed. A client calls Connect and then FinishConnect until that reports Done, while a
 * server gets its streams from TcpListener::Accept. Addresses and ports are in host byte order
 * except in the system's own structures.
 */
#include "platform/core/socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

#include "platform/core/posix_util.h"

namespace plat {
namespace {

sockaddr_in ToNative(SocketAddress a) {
  sockaddr_in s{};
  s.sin_family = AF_INET;
  s.sin_addr.s_addr = htonl(a.ip);
  s.sin_port = htons(a.port);
  return s;
}

}  // namespace

std::optional<uint32_t> ParseIpv4(std::string_view text) {
  uint32_t ip = 0;
  size_t pos = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (pos >= text.size() || text[pos] != '.') return std::nullopt;
      ++pos;
    }
    size_t digits = 0;
    uint32_t value = 0;
    // Reads up to four digits so that a fourth can be refused below; the limit also keeps value at
    // 9999 or less, so it cannot overflow.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 4) {
      value = value * 10 + uint32_t(text[pos] - '0');
      ++pos;
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255) return std::nullopt;
    ip = (ip << 8) | value;
  }
  if (pos != text.size()) return std::nullopt;
  return ip;
}

std::string FormatIpv4(uint32_t ip) {
  return std::to_string(ip >> 24) + "." + std::to_string((ip >> 16) & 255) + "." +
         std::to_string((ip >> 8) & 255) + "." + std::to_string(ip & 255);
}

// The source is left at -1, so the descriptor is not closed twice.
UdpSocket::UdpSocket(UdpSocket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
  // A self-move would otherwise close the descriptor it has to keep.
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

// The old socket is closed first, so a failed Open does not bring it back.
bool UdpSocket::Open(SocketAddress local, bool broadcast) {
  Close();
  detail::Fd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return detail::Failed(errno);
  const int on = 1;
  if (broadcast && ::setsockopt(fd.get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
    return detail::Failed(errno);
  const sockaddr_in addr = ToNative(local);
  // On failure errno is read before fd's destructor closes the socket, which could change it.
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
    return detail::Failed(errno);
  fd_ = fd.Release();
  return true;
}

void UdpSocket::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// After an Open with port 0, this tells which port the system chose. A closed socket gives a
// default address.
SocketAddress UdpSocket::LocalAddress() const {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return {};
  return {ntohl(addr.sin_addr.s_addr), ntohs(addr.sin_port)};
}

// On Linux, success does not promise the full size: a request above the system's limit is cut to
// it.
bool UdpSocket::SetReceiveBuffer(int bytes) {
  if (fd_ < 0 || ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) != 0) return detail::Failed(errno);
  return true;
}

IoResult UdpSocket::SendTo(SocketAddress to, std::span<const uint8_t> bytes) {
  if (fd_ < 0) {
    detail::Failed(EBADF);
    return IoResult::Failed;
  }
  const sockaddr_in addr = ToNative(to);
  ssize_t sent;
  do {
    sent = ::sendto(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL,
                    reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } while (sent < 0 && errno == EINTR);
  // A datagram goes out whole or not at all, so there is no count to report.
  if (sent >= 0) return IoResult::Done;
  // ENOBUFS means a full queue further down, which passes like a full socket buffer.
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS) return IoResult::WouldBlock;
  detail::Failed(errno);
  return IoResult::Failed;
}

IoResult UdpSocket::ReceiveFrom(std::span<uint8_t> buffer, size_t& size, SocketAddress& from) {
  size = 0;
  if (fd_ < 0) {
    detail::Failed(EBADF);
    return IoResult::Failed;
  }
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  iovec io{buffer.data(), buffer.size()};
  // recvmsg is used for its msg_flags, which tell whether the datagram was longer than the buffer.
  msghdr msg{};
  msg.msg_name = &addr;
  msg.msg_namelen = len;
  msg.msg_iov = &io;
  msg.msg_iovlen = 1;
  ssize_t got;
  do {
    got = ::recvmsg(fd_, &msg, 0);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    // A refused earlier send (ICMP port unreachable) surfaces here on
    // Linux; it says nothing about the next datagram, so it is not fatal.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNREFUSED) return IoResult::WouldBlock;
    detail::Failed(errno);
    return IoResult::Failed;
  }
  from = {ntohl(addr.sin_addr.s_addr), ntohs(addr.sin_port)};
  // The cut datagram has already left the queue, so the next call goes on with the one after it.
  // size stays 0, but from names the sender.
  if (msg.msg_flags & MSG_TRUNC) {
    detail::Failed(EMSGSIZE);
    return IoResult::Failed;
  }
  // An empty datagram is valid and gives Done with size 0.
  size = size_t(got);
  return IoResult::Done;
}

TcpStream::TcpStream(TcpStream&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

TcpStream& TcpStream::operator=(TcpStream&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void TcpStream::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// True means the connection is made or under way; FinishConnect tells how it ended.
bool TcpStream::Connect(SocketAddress to) {
  Close();
  detail::Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return detail::Failed(errno);
  // TCP_NODELAY sends small writes at once instead of gathering them. The connection works without
  // it, so the result is not checked.
  const int on = 1;
  ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  const sockaddr_in addr = ToNative(to);
  int rc;
  do {
    rc = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } while (rc != 0 && errno == EINTR);
  // EINPROGRESS is the usual answer of a non-blocking connect, not a failure.
  if (rc != 0 && errno != EINPROGRESS) return detail::Failed(errno);
  fd_ = fd.Release();
  return true;
}

IoResult TcpStream::FinishConnect() {
  if (fd_ < 0) {
    detail::Failed(EBADF);
    return IoResult::Failed;
  }
  int err = 0;
  socklen_t len = sizeof err;
  // Reading SO_ERROR also clears it, so a failed attempt is reported once and the caller has to
  // act on that answer.
  if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
  if (err != 0) {
    detail::Failed(err);
    return IoResult::Failed;
  }
  sockaddr_in addr{};
  len = sizeof addr;
  // No error may also mean that the attempt is still running; getpeername succeeds once there is a
  // peer.
  if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) return IoResult::Done;
  if (errno == ENOTCONN) return IoResult::WouldBlock;
  detail::Failed(errno);
  return IoResult::Failed;
}

// Done may cover only part of the bytes: if 400 of 1000 fit, sent is 400 and the caller has to
// send the other 600 later.
IoResult TcpStream::Send(std::span<const uint8_t> bytes, size_t& sent) {
  sent = 0;
  if (fd_ < 0) {
    detail::Failed(EBADF);
    return IoResult::Failed;
  }
  if (bytes.empty()) return IoResult::Done;
  ssize_t n;
  do {
    n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n >= 0) {
    sent = size_t(n);
    return IoResult::Done;
  }
  // ENOTCONN counts as waiting, so a caller may try to send before the connection is made.
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOTCONN) return IoResult::WouldBlock;
  detail::Failed(errno);
  return IoResult::Failed;
}

IoResult TcpStream::Receive(std::span<uint8_t> buffer, size_t& got) {
  got = 0;
  if (fd_ < 0) {
    detail::Failed(EBADF);
    return IoResult::Failed;
  }
  // recv with no room would return 0, which looks like the peer's end of stream.
  if (buffer.empty()) return IoResult::WouldBlock;
  ssize_t n;
  do {
    n = ::recv(fd_, buffer.data(), buffer.size(), 0);
  } while (n < 0 && errno == EINTR);
  if (n >= 0) {
    // Done with got at 0 means that the peer has finished sending.
    got = size_t(n);
    return IoResult::Done;
  }
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOTCONN) return IoResult::WouldBlock;
  detail::Failed(errno);
  return IoResult::Failed;
}

bool TcpStream::SetBufferSizes(int sendBytes, int receiveBytes) {
  if (fd_ < 0) return detail::Failed(EBADF);
  if (::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &sendBytes, sizeof sendBytes) != 0 ||
      ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBytes, sizeof receiveBytes) != 0)
    return detail::Failed(errno);
  return true;
}

// Gives a default address when closed and also while the connection is not yet made.
SocketAddress TcpStream::PeerAddress() const {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (fd_ < 0 || ::getpeername(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return {};
  return {ntohl(addr.sin_addr.s_addr), ntohs(addr.sin_port)};
}

TcpListener::TcpListener(TcpListener&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

TcpListener& TcpListener::operator=(TcpListener&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

bool TcpListener::Open(SocketAddress local, int backlog) {
  Close();
  detail::Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return detail::Failed(errno);
  // SO_REUSEADDR lets a restarted server bind its port while old connections still linger in
  // TIME_WAIT.
  const int on = 1;
  ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const sockaddr_in addr = ToNative(local);
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(fd.get(), backlog) != 0)
    return detail::Failed(errno);
  fd_ = fd.Release();
  return true;
}

void TcpListener::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

SocketAddress TcpListener::LocalAddress() const {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return {};
  return {ntohl(addr.sin_addr.s_addr), ntohs(addr.sin_port)};
}

IoResult TcpListener::Accept(TcpStream& out) {
  if (fd_ < 0) {
    detail::Failed(EBADF);
    return IoResult::Failed;
  }
  int fd;
  do {
    // On Linux an accepted socket does not inherit the listener's non-blocking mode, so it is
    // asked for here.
    fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // A connection that broke before it was taken says nothing about the
    // next one.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED) return IoResult::WouldBlock;
    detail::Failed(errno);
    return IoResult::Failed;
  }
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  // The assignment closes any stream that out held before; on the other results out is left as it
  // was.
  out = TcpStream(fd);
  return IoResult::Done;
}

std::optional<uint32_t> ResolveIpv4(std::string_view host) {
  if (auto ip = ParseIpv4(host)) return ip;
  // A NUL inside the name would cut c_str() short and look up a different host.
  if (host.empty() || host.size() > 255 || host.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string name(host);
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Naming one socket type keeps the list from repeating an address for each type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  // This may block while the resolver asks the network, unlike the socket calls above.
  if (::getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0 || !list) return std::nullopt;
  std::optional<uint32_t> ip;
  for (addrinfo* a = list; a && !ip; a = a->ai_next)
    if (a->ai_family == AF_INET && a->ai_addrlen >= sizeof(sockaddr_in))
      ip = ntohl(reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr);
  ::freeaddrinfo(list);
  return ip;
}

// Lists interfaces that are up, with loopback addresses last, so the first entry is a non-loopback
// one whenever there is one. An empty result can also mean that the query failed.
std::vector<uint32_t> LocalIpv4Addresses() {
  std::vector<uint32_t> outside, loopback;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return {};
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    // ifa_addr is null for an interface without an address, so it is tested before the family is
    // read.
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_UP)) continue;
    const uint32_t ip = ntohl(reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr);
    ((a->ifa_flags & IFF_LOOPBACK) ? loopback : outside).push_back(ip);
  }
  ::freeifaddrs(list);
  outside.insert(outside.end(), loopback.begin(), loopback.end());
  return outside;
}

}  // namespace plat
