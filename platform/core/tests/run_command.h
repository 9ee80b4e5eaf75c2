// Test helper: runs a shell command line of the test's own (an outside
// reference program such as python3, convert or djpeg) and takes its output.
#pragma once

#include <cstdio>
#include <optional>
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

// Whether a program is on PATH (tests skip their outside checks without it).
inline bool HaveCommand(const std::string& name) {
  return RunCommand("command -v " + name + " >/dev/null 2>&1").has_value();
}

}  // namespace plat::testing
