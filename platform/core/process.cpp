/*
 * Starts a child program through posix_spawn and keeps track of its end. Start works out which
 * file to run, sets up the output file, signal state and argument list, and stores the new pid.
 * Poll, Wait, the signal calls, the destructor and move assignment go through Reap, which calls
 * waitpid and keeps the exit code once the child has ended. That kept code marks the pid as
 * finished, so it is neither waited for nor signalled again.
 */
#include "platform/core/process.h"

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <utility>
#include <vector>

#include "platform/core/paths.h"
#include "platform/core/posix_util.h"

extern char** environ;

namespace plat {
namespace {

// posix_spawn's file actions, freed at the end of the scope.
class FileActions {
 public:
  FileActions() { ::posix_spawn_file_actions_init(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  ~FileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// The child starts with every signal at its default and none blocked,
// whatever the program has set up for itself.
class SpawnAttributes {
 public:
  // Ignored signals and the blocked mask survive an exec, so a program that ignores SIGPIPE would
  // otherwise pass that on. The two sets take effect only because their flags are set.
  SpawnAttributes() {
    ::posix_spawnattr_init(&attr_);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    ::posix_spawnattr_setsigdefault(&attr_, &all);
    ::posix_spawnattr_setsigmask(&attr_, &none);
    ::posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  ~SpawnAttributes() { ::posix_spawnattr_destroy(&attr_); }
  posix_spawnattr_t* get() { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

}  // namespace

// The source is left with pid -1 and no exit code, so its destructor does not touch the child that
// moved.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      exitCode_(std::exchange(other.exitCode_, std::nullopt)),
      errorText_(std::move(other.errorText_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    if (pid_ > 0 && !exitCode_) Reap(false);
    pid_ = std::exchange(other.pid_, -1);
    exitCode_ = std::exchange(other.exitCode_, std::nullopt);
    errorText_ = std::move(other.errorText_);
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  // Collects a child that has already ended, so it does not stay a zombie; one still running is
  // not waited for.
  if (pid_ > 0 && !exitCode_) Reap(false);
}

bool ChildProcess::Start(std::string_view program, std::span<const std::string> arguments,
                         std::string_view outputFile) {
  // An ended child still counts as running here until Poll, Wait or a signal call has collected
  // it.
  if (pid_ > 0 && !exitCode_) {
    errorText_ = detail::ErrorText(EBUSY);
    return detail::Failed(EBUSY);
  }
  pid_ = -1;
  exitCode_.reset();
  errorText_.clear();

  std::string path;
  bool search = false;
  if (program.find_first_of("\\/") != std::string_view::npos) {
    path = NativePath(program);
  } else if (const FileAttributes here = GetAttributes(program); here.exists && !here.folder) {
    path = "./" + NativePath(program);
  } else {
    path = std::string(program);
    search = true;
  }

  FileActions actions;
  detail::Fd output;
  if (!outputFile.empty()) {
    output = detail::OpenFd(NativePath(outputFile), O_WRONLY | O_CREAT | O_TRUNC);
    if (!output.valid()) {
      errorText_ = LastErrorText();
      return false;
    }
    // dup2 in the child drops the close-on-exec flag of the copy only.
    ::posix_spawn_file_actions_adddup2(actions.get(), output.get(), STDOUT_FILENO);
  }

  std::string argv0(program);
  // argv needs writable strings that outlive the spawn call; the pointers are taken once the
  // copies are complete, since growing the vector could move them.
  std::vector<std::string> copies(arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.push_back(argv0.data());
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  SpawnAttributes attributes;
  pid_t pid = -1;
  int err = search ? ::posix_spawnp(&pid, path.c_str(), actions.get(), attributes.get(), argv.data(), environ)
                   : ::posix_spawn(&pid, path.c_str(), actions.get(), attributes.get(), argv.data(), environ);
  if (err != 0) {
    errorText_ = detail::ErrorText(err);
    return detail::Failed(err);
  }
  pid_ = pid;
  return true;
}

std::optional<int> ChildProcess::Reap(bool block) {
  if (exitCode_ || pid_ <= 0) return exitCode_;
  int status = 0;
  pid_t done;
  do {
    // With WNOHANG a running child gives 0, which matches neither branch below and leaves the exit
    // code empty.
    done = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (done < 0 && errno == EINTR);
  if (done == pid_) {
    // SIGTERM is 15, so a child ended by it reports 128 + 15 = 143.
    if (WIFEXITED(status)) exitCode_ = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) exitCode_ = 128 + WTERMSIG(status);
  } else if (done < 0) {
    detail::Failed(errno);
    errorText_ = LastErrorText();
    exitCode_ = -1;  // already reaped elsewhere: it has ended, its code is lost
  }
  return exitCode_;
}

std::optional<int> ChildProcess::Poll() { return Reap(false); }

std::optional<int> ChildProcess::Wait() { return Reap(true); }

bool ChildProcess::Signal(int signal) {
  // An ended but unreaped child keeps its pid, so the signal never reaches a
  // stranger; once reaped (exitCode_ set) nothing is sent.
  if (pid_ <= 0 || Reap(false)) return detail::Failed(ESRCH);
  if (::kill(pid_, signal) != 0) return detail::Failed(errno);
  return true;
}

// The child began with SIGTERM unblocked and at its default, so this ends it unless it has since
// changed that.
bool ChildProcess::Terminate() { return Signal(SIGTERM); }

bool ChildProcess::Kill() { return Signal(SIGKILL); }

}  // namespace plat
