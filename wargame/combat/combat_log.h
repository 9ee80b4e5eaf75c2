// The combat module's shared services: its text buffers, the "Combat.dbg"
// trace (record or verify), the fatal data-error report, and the conversions
// between the 0..511 scale, the 0..127 scale and the 0..10 band.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hf4 {

inline constexpr int kTraceLineSize = 240;

// Trace kinds of CombatTrace.
inline constexpr int kTraceBegin = 0;
inline constexpr int kTraceMiddle = 1;
inline constexpr int kTraceEnd = 2;
inline constexpr int kTraceShut = 3;

int CombatTrace(std::string_view sourcePath, int line, uint32_t category, int kind);
int32_t CombatLogWrite();
[[noreturn]] void COM_ReportError(std::string_view text);
int COM_AttributeToScale128(int32_t a);
int COM_Scale128ToAttribute(int32_t a);
int COM_ValueToBand10(int32_t a);
int COM_OtherSide(int side);

// The module's buffers: the last trace or log line, and the error text that
// loaders and checks format before reporting (never shown by itself).
const char* TraceLine();
void SetTraceLine(std::string_view text);
const char* ErrorText();
void SetErrorText(std::string_view text);

// Trace state that the battle start and tests set.
struct CombatTraceState {
  uint8_t logOn = 0;
  uint8_t openedOnce = 0;
  uint32_t enabledMask = 0xFFFFFFFFu;
  int32_t startTime = 0;
  uint8_t recordMode = 1;  // 1 record, 0 verify
  std::string fileName = "Combat.dbg";
};
CombatTraceState& TraceState();
// Marks the clock of the last log write (the battle start does it).
void ResetCombatLogClock();

}  // namespace hf4
