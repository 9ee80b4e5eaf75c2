// One running instance of a program per user.
//
// The first start claims a lock file in the user's runtime folder and listens
// on a local socket beside it; a later start finds the lock taken, asks the
// first instance over that socket to come forward, and ends.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

// The user's runtime folder: $HFKS_RUNTIME_DIR (tests), else $XDG_RUNTIME_DIR,
// else a folder of the user's own under the system's temporary folder
// (created with access for the user alone). Empty when none can be had.
std::string RuntimeFolder();

class InstanceLock {
 public:
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Claims the lock `name` (a plain name: no separators). Null when another
  // process holds it. When the runtime folder cannot be used at all the
  // claim succeeds without a lock, so the program still runs.
  static std::unique_ptr<InstanceLock> Claim(std::string_view name);

  // True once for each later start that asked this instance to come forward
  // since the last call. Never blocks. Requests from other users are ignored.
  bool TakeRaiseRequest();

 private:
  InstanceLock() = default;
  int lockFd_ = -1;
  int listenFd_ = -1;
  std::string socketPath_;
};

// A later start: asks the instance holding `name` to come forward. True when
// the request was delivered.
bool AskInstanceToRaise(std::string_view name);

}  // namespace plat
