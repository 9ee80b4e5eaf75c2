#include "wargame/shell/trace.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace hf4 {

void TraceStep(std::string_view step) {
  const char* target = std::getenv("HF4_TRACE");
  if (!target || !*target) return;
  const bool toStderr = std::string_view(target) == "-";
  std::FILE* out = toStderr ? stderr : std::fopen(target, "a");
  if (!out) return;
  std::fprintf(out, "%.*s\n", static_cast<int>(step.size()), step.data());
  if (toStderr)
    std::fflush(out);
  else
    std::fclose(out);
}

}  // namespace hf4
