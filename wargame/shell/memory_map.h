// Files used in place: AutoMemoryMap maps a whole file for as long as the
// object lives. It is the one part of the wargame that reports failure by
// throwing HFWinException, which carries the system's own text.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/core/mapped_file.h"

namespace hf4 {

class HFException {
 public:
  HFException() { text_[0] = '\0'; }
  virtual ~HFException() = default;
  const char* Text() const { return text_; }

 protected:
  char text_[1024];
};

class HFWinException : public HFException {
 public:
  // Takes the system's message for `code`.
  HFWinException(int code, std::string_view systemText);
  int Code() const { return code_; }

 private:
  int code_ = 0;
};

class AutoMemoryMap {
 public:
  enum Mode : int { kReadOnly = 0, kPrivateCopy = 1, kReadWrite = 2 };
  // Maps the whole existing file; throws HFWinException on any failure and
  // leaves nothing open.
  AutoMemoryMap(std::string_view fileName, int mode);
  virtual ~AutoMemoryMap() = default;
  AutoMemoryMap(const AutoMemoryMap&) = delete;
  AutoMemoryMap& operator=(const AutoMemoryMap&) = delete;

  virtual uint8_t* GetBase();
  virtual uint32_t GetSize();

 private:
  plat::MappedFile map_;
  uint32_t size_ = 0;
};

}  // namespace hf4
