// A whole file mapped into memory for as long as the object lives.
//
// Failures are reported by result with the system's own text for the error
// (no exceptions here: the programs wrap this into their own error types).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace plat {

class MappedFile {
 public:
  enum class Access {
    ReadOnly,     // others may read the file too; the bytes cannot be changed
    CopyOnWrite,  // the holder may change the bytes; the file never changes
    ReadWrite,    // changes reach the file
  };

  MappedFile() = default;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  ~MappedFile();

  // Maps the whole existing file (a program name, see paths.h). For
  // ReadWrite a `minimumSize` above the file's size creates the file when it
  // is missing and extends it with zeros first. An empty file cannot be
  // mapped and fails. On failure nothing stays open, and error() and
  // errorText() (also LastErrorText()) say why.
  bool Open(std::string_view name, Access access, uint64_t minimumSize = 0);
  void Close();
  bool IsOpen() const { return base_ != nullptr; }

  const uint8_t* data() const { return base_; }
  // The bytes for changing: empty for a read-only mapping.
  std::span<uint8_t> writable() { return access_ == Access::ReadOnly ? std::span<uint8_t>() : std::span(base_, size_); }
  std::span<const uint8_t> bytes() const { return {base_, size_}; }
  size_t size() const { return size_; }
  // Writes the changes of a read-write mapping to the file now.
  bool Flush();

  int error() const { return error_; }
  const std::string& errorText() const { return errorText_; }

 private:
  bool Fail(int err);

  uint8_t* base_ = nullptr;
  size_t size_ = 0;
  Access access_ = Access::ReadOnly;
  int error_ = 0;
  std::string errorText_;
};

}  // namespace plat
