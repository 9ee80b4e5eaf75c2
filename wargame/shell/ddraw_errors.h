// Texts for the results of the display device's calls, shown on the fatal
// path when a display call fails.
#pragma once

#include <cstdint>
#include <string>

namespace hf4 {

// Results of surface and device calls.
constexpr uint32_t kDDOk = 0x00000000;
constexpr uint32_t kDDErrGeneric = 0x80004005;        // unspecified failure
constexpr uint32_t kDDErrNoInterface = 0x80004002;    // device too old
constexpr uint32_t kDDErrOutOfMemory = 0x8007000E;
constexpr uint32_t kDDErrInvalidParams = 0x80070057;
constexpr uint32_t kDDErrInvalidRect = 0x88760096;
constexpr uint32_t kDDErrSurfaceBusy = 0x887601AE;
constexpr uint32_t kDDErrNoColorKey = 0x887600D7;
constexpr uint32_t kDDErrSurfaceLost = 0x887601C2;
constexpr uint32_t kDDErrUnsupportedMode = 0x88760078;
constexpr uint32_t kDDErrNotLocked = 0x88760248;
constexpr uint32_t kDDErrWasStillDrawing = 0x8876021C;

// The fixed text of a result; the unspecified failure takes the resource
// library's text 30546 and unknown results "Unrecognized error value.".
std::string DirectDrawErrorText(uint32_t result);
// The fixed texts alone (null for the unspecified failure and unknown results).
const char* DirectDrawFixedErrorText(uint32_t result);

}  // namespace hf4
