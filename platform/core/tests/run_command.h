// Test helper: runs a shell command line of the test's own (an outside
// reference program such as python3, convert or djpeg) and takes its output.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace plat::testing {

// Standard output of the command, or nullopt when it could not run or
// exited with a non-zero code.
inline std::optional<std::string> RunCommand(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
  if (pclose(pipe) != 0) return std::nullopt;
  return out;
}

// A tool of ours run with its output and errors kept apart, for tests of
// its exit codes: the exit code (-1 when it did not exit), standard output
// and standard error. The two go through files in `scratch`.
struct ToolRun {
  int code;
  std::string out, err;
};
inline ToolRun RunTool(const std::string& command, const std::string& scratch) {
  const std::string out = scratch + "/out.txt", err = scratch + "/err.txt";
  const int status = std::system((command + " >" + out + " 2>" + err).c_str());
  auto read = [](const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read(out), read(err)};
}

// Whether a program is on PATH (tests skip their outside checks without it).
inline bool HaveCommand(const std::string& name) {
  return RunCommand("command -v " + name + " >/dev/null 2>&1").has_value();
}

}  // namespace plat::testing
