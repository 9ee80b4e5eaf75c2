/*
 * Owns one POSIX descriptor and turns its system calls into results, with -1 or false for failure
 * and the error passed to detail::Failed. Open resolves the program name and takes over the
 * descriptor; reads, writes and seeks then share the kernel's file position, which Size leaves
 * alone.
 */
#include "platform/core/file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/paths.h"
#include "platform/core/posix_util.h"

namespace plat {

// Setting the source to -1 leaves one owner, so the descriptor is not closed twice.
File::File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

File::~File() { Close(); }

bool File::Open(std::string_view name, Mode mode) {
  // Closing first means a failed Open leaves the object closed, not on its former file.
  Close();
  int flags = O_RDWR;
  switch (mode) {
    case Mode::Read: flags = O_RDONLY; break;
    case Mode::ReadWrite: flags = O_RDWR; break;
    case Mode::Create: flags = O_RDWR | O_CREAT | O_TRUNC; break;
    case Mode::OpenOrCreate: flags = O_RDWR | O_CREAT; break;
    // Opened write-only, so Read fails in this mode.
    case Mode::Append: flags = O_WRONLY | O_CREAT | O_APPEND; break;
  }
  std::string native = NativePath(name);
  detail::Fd fd = detail::OpenRegularFd(native, flags);
  if (!fd.valid()) return false;
  // Ownership passes from the local guard to this object, whose Close now ends it.
  fd_ = fd.Release();
  return true;
}

void File::AdviseSequential() {
  if (fd_ >= 0) ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

void File::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int64_t File::Read(void* buffer, size_t count) {
  // The comma passes the error to detail::Failed and then yields -1.
  if (fd_ < 0) return detail::Failed(EBADF), -1;
  return detail::ReadAll(fd_, buffer, count);
}

int64_t File::Write(const void* buffer, size_t count) {
  if (fd_ < 0) return detail::Failed(EBADF), -1;
  return detail::WriteAll(fd_, buffer, count);
}

int64_t File::Seek(int64_t offset, Origin origin) {
  int whence = origin == Origin::Begin ? SEEK_SET : origin == Origin::Current ? SEEK_CUR : SEEK_END;
  // No check for a closed file is needed: lseek on -1 fails with EBADF by itself.
  off_t pos = ::lseek(fd_, static_cast<off_t>(offset), whence);
  if (pos < 0) return detail::Failed(errno), -1;
  return pos;
}

int64_t File::Tell() const {
  off_t pos = ::lseek(fd_, 0, SEEK_CUR);
  if (pos < 0) return detail::Failed(errno), -1;
  return pos;
}

int64_t File::Size() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return detail::Failed(errno), -1;
  return st.st_size;
}

bool File::Flush() { return ::fsync(fd_) == 0 || detail::Failed(errno); }

bool File::Truncate(int64_t size) {
  if (size < 0) return detail::Failed(EINVAL);
  // The file position does not move; growing the file fills the new part with zeros.
  return ::ftruncate(fd_, static_cast<off_t>(size)) == 0 || detail::Failed(errno);
}

}  // namespace plat
