// A shared library loaded at run time, RAII: the programs load some of their
// companion libraries by name and take their entries by name.
#pragma once

#include <string>
#include <string_view>

namespace plat {

class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;
  DynamicLibrary(DynamicLibrary&& other) noexcept;
  DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
  ~DynamicLibrary();

  // A name with a folder part is that file (a program name, see paths.h). A
  // bare name is looked for in the program's folder first, as the programs'
  // own libraries sit beside them, then by the system's search. False on
  // failure, with errorText() saying why.
  bool Open(std::string_view name);
  void Close();
  bool IsOpen() const { return handle_ != nullptr; }

  // The address of an exported entry, or null (errorText() says why).
  void* Find(std::string_view entry);
  template <class Function>
  Function* FindFunction(std::string_view entry) {
    return reinterpret_cast<Function*>(Find(entry));
  }

  const std::string& errorText() const { return errorText_; }

 private:
  void* handle_ = nullptr;
  std::string errorText_;
};

}  // namespace plat
