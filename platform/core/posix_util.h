// Internal to the platform layer: descriptors, error capture and the atomic
// write shared by the file, mapping and settings code. Not for the programs.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

namespace plat::detail {

// Keeps `err` as the calling thread's last failure (LastErrorText) and
// returns false, so failure paths read `return Failed(errno);`.
bool Failed(int err);
int LastErrorCode();
std::string ErrorText(int err);

// A POSIX descriptor closed at the end of its scope.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : fd_(other.Release()) {}
  Fd& operator=(Fd&& other) noexcept;
  ~Fd() { Reset(); }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd = -1);

 private:
  int fd_ = -1;
};

// open() with O_CLOEXEC, retried on EINTR.
Fd OpenFd(const std::string& nativePath, int flags, mode_t mode = 0666);
// Opens what must be an ordinary file (reading, writing or creating it).
// A named pipe or a device under a file's name is refused at once instead of
// waiting for a writer or reading without end; a folder fails with EISDIR.
Fd OpenRegularFd(const std::string& nativePath, int flags, mode_t mode = 0666);
// Whole-buffer write and read, retried on EINTR and short transfers; read
// stops early only at the end of the file. -1 on an error.
ssize_t WriteAll(int fd, const void* data, size_t count);
ssize_t ReadAll(int fd, void* data, size_t count);

// Replaces `nativePath` as one step: `fill` writes the new contents into a
// temporary file in the same folder, which is synced and renamed over the
// target; the folder is synced after the rename. A failure at any step
// leaves the previous file untouched and removes the temporary file.
// With `keepMode` an existing target's permission bits carry over to the new
// file; otherwise (and for a new file) it gets 0666 under the umask.
bool WriteNativeAtomic(const std::string& nativePath, const std::function<bool(int fd)>& fill,
                       bool keepMode = true);

}  // namespace plat::detail
