/*
 * Wraps dlopen, dlsym and dlclose around one owned handle. Open picks a path, loads it and records
 * the loader's message on failure; Find looks entries up in that handle, and addresses it returned
 * must not be used after Close.
 */
#include "platform/core/dynlib.h"

#include <dlfcn.h>

#include <utility>

#include "platform/core/paths.h"

namespace plat {

// The source is left with a null handle, so its destructor does not unload the library that moved
// here.
DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), errorText_(std::move(other.errorText_)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, nullptr);
    errorText_ = std::move(other.errorText_);
  }
  return *this;
}

DynamicLibrary::~DynamicLibrary() { Close(); }

void DynamicLibrary::Close() {
  if (handle_) ::dlclose(handle_);
  handle_ = nullptr;
}

bool DynamicLibrary::Open(std::string_view name) {
  // The old library goes first, so a failed Open leaves nothing loaded.
  Close();
  errorText_.clear();
  std::string path;
  if (name.find_first_of("\\/") != std::string_view::npos) {
    path = NativePath(name);
    // dlopen searches the system's folders for a name without a slash. NativePath drops a "."
    // part, so ".\x.so" comes back as "x.so" and needs "./" to stay that very file.
    if (path.find('/') == std::string::npos) path = "./" + path;
  } else if (auto beside = JoinGuarded(ProgramFolder(), name); beside && Exists(*beside)) {
    path = NativePath(*beside);
  } else {
    path = std::string(name);  // the system's search
  }
  // RTLD_NOW resolves the library's undefined functions here, so a missing one fails the load
  // instead of a later call.
  handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = ::dlerror();
    errorText_ = why ? why : "cannot load " + path;
  }
  return handle_ != nullptr;
}

void* DynamicLibrary::Find(std::string_view entry) {
  if (!handle_) {
    errorText_ = "no library is loaded";
    return nullptr;
  }
  ::dlerror();  // clear an old failure
  // dlsym needs a terminated string, which a string_view does not promise.
  void* address = ::dlsym(handle_, std::string(entry).c_str());
  if (!address) {
    const char* why = ::dlerror();
    errorText_ = why ? why : "no entry " + std::string(entry);
  }
  return address;
}

}  // namespace plat
