/*
 * Maps a regular file whole and unmaps it on Close, move assignment or destruction. Open checks
 * and if need be extends the file before mapping it, and sets the base and size only once the
 * mapping has succeeded, so base_ being null means closed. Failures inside Open and Flush go
 * through Fail, which fills this object's error fields and also passes the code to detail::Failed.
 */
#include "platform/core/mapped_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "platform/core/paths.h"
#include "platform/core/posix_util.h"

namespace plat {

MappedFile::MappedFile(MappedFile&& other) noexcept
    : base_(std::exchange(other.base_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      access_(other.access_),
      error_(other.error_),
      errorText_(std::move(other.errorText_)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    // The old mapping must go before base_ and size_ are overwritten, since munmap needs both.
    Close();
    base_ = std::exchange(other.base_, nullptr);
    size_ = std::exchange(other.size_, 0);
    access_ = other.access_;
    error_ = other.error_;
    errorText_ = std::move(other.errorText_);
  }
  return *this;
}

MappedFile::~MappedFile() { Close(); }

void MappedFile::Close() {
  if (base_) ::munmap(base_, size_);
  base_ = nullptr;
  size_ = 0;
}

bool MappedFile::Fail(int err) {
  error_ = err;
  errorText_ = detail::ErrorText(err);
  return detail::Failed(err);
}

bool MappedFile::Open(std::string_view name, Access access, uint64_t minimumSize) {
  Close();
  error_ = 0;
  errorText_.clear();
  access_ = access;
  bool write = access == Access::ReadWrite;
  // A missing file is created only when a minimum size is given, as a new empty file could not be
  // mapped.
  int flags = write ? O_RDWR | (minimumSize > 0 ? O_CREAT : 0) : O_RDONLY;
  detail::Fd fd = detail::OpenRegularFd(NativePath(name), flags);
  if (!fd.valid()) return Fail(detail::LastErrorCode());
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return Fail(errno);
  if (!S_ISREG(st.st_mode)) return Fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  uint64_t size = static_cast<uint64_t>(st.st_size);
  // Extended before mapping, because touching pages past the end of a file raises SIGBUS. With a
  // minimum of 4096, a 1000-byte file grows to 4096 and one of 8192 keeps its size.
  if (write && minimumSize > size) {
    if (::ftruncate(fd.get(), static_cast<off_t>(minimumSize)) != 0) return Fail(errno);
    size = minimumSize;
  }
  if (size == 0) return Fail(EINVAL);  // nothing to map
  // Matters where size_t is narrower than 64 bits; the cast below would otherwise cut the length.
  if (size > SIZE_MAX) return Fail(EFBIG);
  int prot = write || access == Access::CopyOnWrite ? PROT_READ | PROT_WRITE : PROT_READ;
  // A private mapping may be writable over a read-only descriptor, so copy-on-write needs no write
  // permission on the file.
  int share = access == Access::ReadWrite ? MAP_SHARED : MAP_PRIVATE;
  void* base = ::mmap(nullptr, static_cast<size_t>(size), prot, share, fd.get(), 0);
  if (base == MAP_FAILED) return Fail(errno);
  // The mapping keeps the file; the descriptor is no longer needed.
  base_ = static_cast<uint8_t*>(base);
  size_ = static_cast<size_t>(size);
  return true;
}

bool MappedFile::Flush() {
  // A closed, read-only or copy-on-write mapping has nothing to send to the file, which counts as
  // success.
  if (!base_ || access_ != Access::ReadWrite) return true;
  return ::msync(base_, size_, MS_SYNC) == 0 || Fail(errno);
}

}  // namespace plat
