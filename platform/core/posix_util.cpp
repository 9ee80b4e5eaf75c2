/*
 * Retries interrupted opens, reads and writes, keeps the error code of a failure per thread, and
 * replaces files in one step. A failing path hands errno to Failed, and LastErrorText later turns
 * the stored code into text. WriteNativeAtomic builds on both: OpenFd creates a temporary file
 * beside the target, the caller's fill writes it, and a rename puts it in place. Success does not
 * clear the stored code, so it means something only after a reported failure.
 */
#include "platform/core/posix_util.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/paths.h"

namespace plat::detail {
namespace {

thread_local int lastError = 0;
thread_local bool crashBeforeRename = false;

// strerror_r comes in two shapes; both are handled without a cast.
[[maybe_unused]] const char* PickText(int result, const char* buffer) { return result == 0 ? buffer : "Unknown error"; }
// The GNU form returns the text itself, which need not lie in the buffer; the type of strerror_r's
// result picks the overload.
[[maybe_unused]] const char* PickText(const char* result, const char*) { return result; }

std::string ParentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

bool Failed(int err) {
  lastError = err;
  return false;
}

int LastErrorCode() { return lastError; }

std::string ErrorText(int err) {
  char buffer[256] = {};
  return PickText(strerror_r(err, buffer, sizeof buffer), buffer);
}

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) Reset(other.Release());
  return *this;
}

void Fd::Reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

// The invalid Fd returned on failure never calls close, so errno still holds open's error for a
// caller that tests it, as WriteNativeAtomic does.
Fd OpenFd(const std::string& nativePath, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(nativePath.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) Failed(errno);
  return Fd(fd);
}

Fd OpenRegularFd(const std::string& nativePath, int flags, mode_t mode) {
  // Without O_NONBLOCK the open itself of a pipe waits for its other end.
  Fd fd = OpenFd(nativePath, flags | O_NONBLOCK, mode);
  if (!fd.valid()) return fd;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    Failed(errno);
    return Fd();
  }
  if (!S_ISREG(st.st_mode)) {
    Failed(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    return Fd();
  }
  // Non-blocking mode was wanted only for the open, so it is taken off again before the caller
  // gets the descriptor.
  const int status = ::fcntl(fd.get(), F_GETFL);
  if (status < 0 || ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0) {
    Failed(errno);
    return Fd();
  }
  return fd;
}

ssize_t WriteAll(int fd, const void* data, size_t count) {
  auto p = static_cast<const char*>(data);
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::write(fd, p + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      Failed(errno);
      return -1;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

ssize_t ReadAll(int fd, void* data, size_t count) {
  auto p = static_cast<char*>(data);
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::read(fd, p + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      Failed(errno);
      return -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

bool WriteNativeAtomic(const std::string& nativePath, const std::function<bool(int fd)>& fill,
                       bool keepMode) {
  static std::atomic<unsigned> counter{0};
  std::string folder = ParentOf(nativePath);
  // Without a slash, npos + 1 wraps to 0 and the whole name is the base; a name ending in a slash
  // leaves it empty.
  std::string base = nativePath.substr(nativePath.find_last_of('/') + 1);
  if (base.empty()) return Failed(EISDIR);

  // A name of our own in the same folder, so the rename stays on one
  // filesystem; created exclusively, under the umask.
  Fd fd;
  std::string temp;
  for (int attempt = 0; attempt < 100 && !fd.valid(); ++attempt) {
    // For "saves/a.dat", process 42 and count 0 this is "saves/.a.dat.tmp42-0"; a leftover of that
    // name gives EEXIST and the next count is tried.
    temp = (folder == "/" ? "" : folder) + "/." + base + ".tmp" + std::to_string(::getpid()) + "-" +
           std::to_string(counter.fetch_add(1));
    fd = OpenFd(temp, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (!fd.valid() && errno != EEXIST) return false;
  }
  if (!fd.valid()) return false;

  struct stat old {};
  if (keepMode && ::stat(nativePath.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    if (::fchmod(fd.get(), old.st_mode & 07777) != 0) {
      // Not fatal: the file still holds the right bytes.
    }
  }
  // fill must record its own failure through Failed, or the error reported below is an older one.
  // Syncing before the rename keeps the target name from pointing at data not yet on disk after a
  // crash.
  bool ok = fill(fd.get()) && (::fsync(fd.get()) == 0 || Failed(errno));
  int closeResult = ::close(fd.Release());
  if (ok && closeResult != 0) ok = Failed(errno);
  if (ok && crashBeforeRename) {
    // Leave the temporary file behind, as a crash here would.
    crashBeforeRename = false;
    return Failed(EIO);
  }
  if (ok && ::rename(temp.c_str(), nativePath.c_str()) != 0) ok = Failed(errno);
  if (!ok) {
    int err = LastErrorCode();
    ::unlink(temp.c_str());
    return Failed(err);
  }
  Fd dir = OpenFd(folder, O_RDONLY | O_DIRECTORY);
  if (dir.valid()) ::fsync(dir.get());  // some filesystems refuse; the rename stands
  return true;
}

}  // namespace plat::detail

namespace plat {

std::string LastErrorText() { return detail::ErrorText(detail::LastErrorCode()); }

// Sets the flag for this thread only; a write that fails before its rename does not use it up.
void SimulateCrashBeforeNextRename() { detail::crashBeforeRename = true; }

}  // namespace plat
