/*
 * Uses a file lock to decide which start of a program is the first for its user, and a Unix socket
 * beside it to carry requests to come forward. Claim takes the lock before it replaces the socket
 * file, so the socket belongs to the lock's holder. A start that gets null calls
 * AskInstanceToRaise with the same name, and the holder learns of it when it next calls
 * TakeRaiseRequest.
 */
#include "platform/core/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/core/paths.h"
#include "platform/core/posix_util.h"

namespace plat {

namespace {

// sizeof counts the terminating NUL, so the message sent is sizeof kRaise - 1, or six bytes.
constexpr char kRaise[] = "raise\n";

// A folder of this user's alone, or empty.
std::string OwnFolder(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a symbolic link under this name fails the directory test
  // below.
  if (::lstat(path.c_str(), &st) != 0) {
    // EEXIST is accepted because another start may have made the folder just now; the second lstat
    // examines whatever is there.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return {};
    if (::lstat(path.c_str(), &st) != 0) return {};
  }
  // Mode 0755 leaves 055 under the mask and is refused; 0700 leaves 0.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) return {};
  return path;
}

bool SocketAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // The terminating NUL has to fit too, so a path as long as sun_path is already too long.
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

std::optional<std::string> PathFor(std::string_view name, const char* suffix) {
  const std::string folder = RuntimeFolder();
  if (folder.empty()) return std::nullopt;
  const auto joined = JoinGuarded(folder, std::string(name) + suffix);
  if (!joined) return std::nullopt;
  return NativePath(*joined);
}

}  // namespace

std::string RuntimeFolder() {
  if (const char* tests = std::getenv("HFKS_RUNTIME_DIR"); tests && *tests) return tests;
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) return xdg;
  const char* tmp = std::getenv("TMPDIR");
  return OwnFolder(std::string(tmp && *tmp ? tmp : "/tmp") + "/hfks-" + std::to_string(::getuid()));
}

InstanceLock::~InstanceLock() {
  // The socket file goes before the lock does. The other way round, a new instance could have
  // bound its own socket there, and this would remove it.
  if (listenFd_ >= 0) {
    ::close(listenFd_);
    ::unlink(socketPath_.c_str());
  }
  if (lockFd_ >= 0) ::close(lockFd_);  // releases the lock
}

std::unique_ptr<InstanceLock> InstanceLock::Claim(std::string_view name) {
  std::unique_ptr<InstanceLock> lock(new InstanceLock);
  const auto lockPath = PathFor(name, ".lock");
  const auto socketPath = PathFor(name, ".sock");
  if (!lockPath || !socketPath) return lock;  // no runtime folder: run unguarded
  // An flock belongs to the open file, so without O_CLOEXEC a child program could keep the lock
  // after this process ended.
  lock->lockFd_ = ::open(lockPath->c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock->lockFd_ < 0) return lock;
  // On this return the destructor closes lockFd_, and since listenFd_ is still -1 it leaves the
  // holder's socket file alone.
  if (::flock(lock->lockFd_, LOCK_EX | LOCK_NB) != 0) return nullptr;  // held by another instance

  // The lock is ours, so any socket file left is a previous run's.
  ::unlink(socketPath->c_str());
  sockaddr_un addr;
  // From here on a failure still returns the held lock; the instance just cannot be asked to come
  // forward.
  if (!SocketAddress(*socketPath, addr)) return lock;
  detail::Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd.valid() || ::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(fd.get(), 4) != 0)
    return lock;
  ::chmod(socketPath->c_str(), 0600);
  lock->listenFd_ = fd.Release();
  lock->socketPath_ = *socketPath;
  return lock;
}

bool InstanceLock::TakeRaiseRequest() {
  if (listenFd_ < 0) return false;
  bool raise = false;
  // Empties the queue of waiting connections, so several requests give one true. The listening
  // socket is non-blocking, and accept4 fails once the queue is empty.
  for (;;) {
    const detail::Fd peer(::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC));
    if (!peer.valid()) break;
    ucred cred{};
    socklen_t len = sizeof cred;
    char buffer[sizeof kRaise] = {};
    // Only this user's own later starts may bring the window forward; the
    // request is waited for briefly, so a silent peer cannot stall us.
    pollfd pfd{peer.get(), POLLIN, 0};
    if (::getsockopt(peer.get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid() &&
        ::poll(&pfd, 1, 100) == 1) {
      const ssize_t n = ::recv(peer.get(), buffer, sizeof buffer - 1, MSG_DONTWAIT);
      if (n == static_cast<ssize_t>(sizeof kRaise - 1) && std::memcmp(buffer, kRaise, n) == 0) raise = true;
    }
  }
  return raise;
}

bool AskInstanceToRaise(std::string_view name) {
  const auto socketPath = PathFor(name, ".sock");
  sockaddr_un addr;
  if (!socketPath || !SocketAddress(*socketPath, addr)) return false;
  const detail::Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // True means the socket took the whole message, not that the instance has read it. MSG_NOSIGNAL
  // turns a closed peer into an error instead of a SIGPIPE.
  return fd.valid() && ::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
         ::send(fd.get(), kRaise, sizeof kRaise - 1, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof kRaise - 1);
}

}  // namespace plat
