// The start-up and shutdown trace: one line per step, written only when the
// environment names a trace file in HF4_TRACE ("-" for standard error). Tests
// read it to see that the steps run in their order.
#pragma once

#include <string_view>

namespace hf4 {
void TraceStep(std::string_view step);
// Whether lines go anywhere: callers on busy paths build their line only then.
bool Tracing();
// Where the trace goes instead of HF4_TRACE (tests; "" for nowhere).
void SetTraceTarget(std::string_view target);
}  // namespace hf4
