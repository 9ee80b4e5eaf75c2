/*
 * Appends one line per step to the chosen target. An override set by a test wins even when it is
 * empty; otherwise HF4_TRACE decides.
 */
#include "wargame/shell/trace.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace hf4 {

namespace {
std::optional<std::string> g_target;  // set by tests; else HF4_TRACE

std::string Target() {
  const char* env = std::getenv("HF4_TRACE");
  return g_target ? *g_target : env ? env : "";
}
}  // namespace

void SetTraceTarget(std::string_view target) { g_target = std::string(target); }

bool Tracing() {
  if (g_target) return !g_target->empty();
  const char* env = std::getenv("HF4_TRACE");
  return env != nullptr && env[0] != '\0';
}

void TraceStep(std::string_view step) {
  const std::string target = Target();
  if (target.empty()) return;
  const bool toStderr = target == "-";
  // Opened for append and closed again for each step, so earlier lines are kept and a reader finds
  // finished steps while the program still runs.
  std::FILE* out = toStderr ? stderr : std::fopen(target.c_str(), "a");
  if (!out) return;
  std::fprintf(out, "%.*s\n", static_cast<int>(step.size()), step.data());
  if (toStderr)
    std::fflush(out);
  else
    std::fclose(out);
}

}  // namespace hf4
