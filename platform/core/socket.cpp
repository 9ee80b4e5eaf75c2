#include "platform/core/socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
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

UdpSocket::UdpSocket(UdpSocket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

bool UdpSocket::Open(SocketAddress local, bool broadcast) {
  Close();
  detail::Fd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return detail::Failed(errno);
  const int on = 1;
  if (broadcast && ::setsockopt(fd.get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
    return detail::Failed(errno);
  const sockaddr_in addr = ToNative(local);
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
    return detail::Failed(errno);
  fd_ = fd.Release();
  return true;
}

void UdpSocket::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

SocketAddress UdpSocket::LocalAddress() const {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return {};
  return {ntohl(addr.sin_addr.s_addr), ntohs(addr.sin_port)};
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
  if (sent >= 0) return IoResult::Done;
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
  if (msg.msg_flags & MSG_TRUNC) {
    detail::Failed(EMSGSIZE);
    return IoResult::Failed;
  }
  size = size_t(got);
  return IoResult::Done;
}

}  // namespace plat
