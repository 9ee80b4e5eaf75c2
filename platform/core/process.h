// A child program started with arguments, RAII. The arguments go to the
// program as they stand, never through a shell, so no argument can change
// what is run.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace plat {

class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  // A child still running is left to run, as closing a process handle does.
  ~ChildProcess();

  // Starts `program`: a name with a folder part is that file (a program
  // name, see paths.h); a bare name is taken from the current folder when it
  // is there, else found on PATH. With `outputFile` the child's standard
  // output goes to that file, created or emptied first. False on failure,
  // with errorText() (and LastErrorText()) saying why.
  bool Start(std::string_view program, std::span<const std::string> arguments,
             std::string_view outputFile = {});

  // The exit code once the child has ended, nullopt while it runs (or when
  // none was started). A child ended by a signal reports 128 + the signal.
  std::optional<int> Poll();
  // Waits for the end; the exit code, or nullopt when none was started.
  std::optional<int> Wait();
  // Asks a running child to end (SIGTERM), or ends it outright (SIGKILL).
  // False when no child runs; Wait() then collects its end (128 + signal).
  bool Terminate();
  bool Kill();

  pid_t pid() const { return pid_; }
  const std::string& errorText() const { return errorText_; }

 private:
  std::optional<int> Reap(bool block);
  bool Signal(int signal);

  pid_t pid_ = -1;
  std::optional<int> exitCode_;
  std::string errorText_;
};

}  // namespace plat
