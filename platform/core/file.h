// An open file, RAII. Read/write/seek in the manner the programs expect of
// their system: short reads at the end, seeks past the end allowed for
// writing, failures reported by result, never by exception.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

class File {
 public:
  enum class Mode {
    Read,          // existing file, read only
    ReadWrite,     // existing file, read and write
    Create,        // create or truncate, read and write
    OpenOrCreate,  // keep contents if present, read and write
    Append,        // create if missing, every write at the end
  };
  enum class Origin { Begin, Current, End };

  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  ~File();

  // Opens a program name (see paths.h). False on failure; LastErrorText()
  // in paths.h tells why.
  bool Open(std::string_view name, Mode mode);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // Bytes read (0 at the end), or -1 on an error.
  int64_t Read(void* buffer, size_t count);
  int64_t Write(const void* buffer, size_t count);
  // New position, or -1.
  int64_t Seek(int64_t offset, Origin origin);
  int64_t Tell() const;
  int64_t Size() const;
  bool Flush();  // fsync
  bool Truncate(int64_t size);
  // Tells the system the file will be read from start to end (a hint; the
  // reads behave the same without it).
  void AdviseSequential();

 private:
  int fd_ = -1;
};

}  // namespace plat
