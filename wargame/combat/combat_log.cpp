/*
 * Keeps the current trace line and error text, and writes trace lines to a file or checks them
 * against a recorded one. CombatTrace formats a line from source, line number and random seed,
 * then writes it in record mode or compares it with the file's next line otherwise. CombatLogWrite
 * writes whatever line was last set, but only while the log is on. All of them share one trace
 * state, one file and one line buffer, so each new line replaces the last. The rest are table
 * lookups between value scales.
 */
#include "wargame/combat/combat_log.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "wargame/battle_data/game_files.h"
#include "wargame/battle_data/shell_links.h"
#include "wargame/combat/battle_tick.h"
#include "wargame/shell/services_battle.h"

namespace hf4 {

namespace {

char TraceBuffer[kTraceLineSize] = {};
char ErrorBuffer[kTraceLineSize] = {};
CombatTraceState Trace;
GameFile TraceFile;

struct LogTiming {
  int32_t lastWrite = 0;
  int32_t betweenWrites = 0;
  int32_t total = 0;
  int32_t lastDuration = 0;
};
LogTiming Timing;

int32_t NowMs() {
  using namespace std::chrono;
  return static_cast<int32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The target must hold kTraceLineSize characters; longer text is cut to leave room for the
// terminator.
void CopyBounded(char* into, std::string_view text) {
  const size_t n = text.size() < kTraceLineSize - 1 ? text.size() : kTraceLineSize - 1;
  std::memcpy(into, text.data(), n);
  into[n] = '\0';
}

// The file part of a source path (behind its last slash or backslash, as
// either kind of path may name the source), cut to 6 characters.
std::string SourceName(std::string_view path) {
  const size_t slash = path.find_last_of("\\/");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return std::string(name.substr(0, 6));
}

void WriteTraceLine() {
  const int32_t before = NowMs();
  // Measured from the start of one write to the start of the next, and this gap is what the total
  // adds up.
  Timing.betweenWrites = before - Timing.lastWrite;
  Timing.lastWrite = before;
  TraceFile.Write(TraceBuffer, std::strlen(TraceBuffer));
  TraceFile.Write("\n", 1);
  // Flushed line by line, so the file is up to date before the battle goes on.
  TraceFile.Flush();
  Timing.lastDuration = NowMs() - before;
  Timing.total += Timing.betweenWrites;
}

}  // namespace

const char* TraceLine() { return TraceBuffer; }
void SetTraceLine(std::string_view text) { CopyBounded(TraceBuffer, text); }
const char* ErrorText() { return ErrorBuffer; }
void SetErrorText(std::string_view text) { CopyBounded(ErrorBuffer, text); }
CombatTraceState& TraceState() { return Trace; }
// Without this the first gap would be counted from the clock's zero.
void ResetCombatLogClock() { Timing.lastWrite = NowMs(); }

int32_t CombatLogWrite() {
  if (Trace.logOn != 1 || !TraceFile.IsOpen()) return 0;
  WriteTraceLine();
  return Timing.lastDuration;
}

// The result depends on the path taken: a masked category returns itself, record mode returns the
// earlier log switch, and compare mode returns 0 for a match.
int CombatTrace(std::string_view sourcePath, int line, uint32_t category, int kind) {
  if (kind == kTraceShut) {
    if (TraceFile.IsOpen()) {
      TraceFile.Close();
      Trace.logOn = 0;
    }
    // Lets the next trace call open the file again.
    Trace.openedOnce = 0;
    return 0;
  }
  // Category 0 passes whatever the mask; category 4 with mask 3 is turned away and returns 4.
  if (category != 0 && (category & Trace.enabledMask) == 0) return static_cast<int>(category);
  if (Trace.startTime != 0 && Trace.startTime > BattleTime) return 0;
  const std::string source = SourceName(sourcePath);
  // With the seed in the line, a run that has drawn its random numbers differently stops matching
  // the recording.
  const long seed = static_cast<long>(GetRandomSeed());
  // The middle line carries the previous line, so it is formatted into its
  // own buffer and then cut to the line buffer's size.
  char formatted[kTraceLineSize * 2];
  switch (kind) {
    case kTraceBegin:
      std::snprintf(formatted, sizeof formatted, "B: %s, %d, %ld", source.c_str(), line, seed);
      break;
    case kTraceMiddle:
      std::snprintf(formatted, sizeof formatted, "M: %s, %d, %ld, %s", source.c_str(), line, seed, TraceBuffer);
      break;
    case kTraceEnd:
      std::snprintf(formatted, sizeof formatted, "E: %s, %d, %ld", source.c_str(), line, seed);
      break;
    default:
      return 0;
  }
  SetTraceLine(formatted);

  if (Trace.recordMode == 1) {
    // The log is switched on for this one line and then put back, so CombatLogWrite stays silent
    // if it was off.
    const uint8_t wasOn = Trace.logOn;
    if (!Trace.logOn) {
      if (!Trace.openedOnce) {
        Trace.openedOnce = 1;
        if (TraceFile.Open(Trace.fileName, "w+")) {
          Trace.logOn = 1;
          TraceFile.Rewind();
        }
      } else {
        Trace.logOn = 1;
      }
    }
    if (Trace.logOn && TraceFile.IsOpen()) WriteTraceLine();
    Trace.logOn = wasOn;
    return wasOn;
  }

  if (!Trace.logOn && !Trace.openedOnce) {
    // Set before the open, so a file that fails to open is not tried again until the trace is
    // shut.
    Trace.openedOnce = 1;
    TraceFile.Open(Trace.fileName, "r");
  }
  // A recording that cannot be read, or has no further line, never matches.
  if (!TraceFile.IsOpen()) return 1;
  char recorded[kTraceLineSize];
  if (ReadTextLine(recorded, kTraceLineSize - 1, TraceFile) == 0) return 1;
  const size_t n = std::strlen(recorded);
  // Drops the newline that WriteTraceLine put behind the line, since the trace buffer holds none.
  if (n > 0) recorded[n - 1] = '\0';
  return std::strcmp(recorded, TraceBuffer);
}

void COM_ReportError(std::string_view text) { FatalErrorExit(text); }

namespace {
// The result of the first bound that `a` does not exceed, or `above`.
template <size_t N>
int BandLookup(int32_t a, const int32_t (&bounds)[N], const int (&results)[N], int above) {
  for (size_t i = 0; i < N; ++i)
    if (a <= bounds[i]) return results[i];
  return above;
}
}  // namespace

// Maps onto 0..127 by bands: 100 lies in the band up to 114 and gives 13.
int COM_AttributeToScale128(int32_t a) {
  static constexpr int32_t kBound[] = {36, 81, 114, 140, 162, 181, 198, 214, 229, 243, 256,
                                       269, 283, 298, 314, 331, 350, 372, 398, 431};
  static constexpr int kResult[] = {0, 7, 13, 20, 26, 33, 39, 45, 52, 58, 64,
                                    71, 77, 84, 90, 97, 103, 110, 116, 122};
  return BandLookup(a, kBound, kResult, 127);
}

// Goes back to the upper bound of a band, so a round trip is not exact: 100 becomes 13 and returns
// as 114.
int COM_Scale128ToAttribute(int32_t a) {
  static constexpr int32_t kBound[] = {1, 7, 13, 20, 26, 33, 39, 45, 52, 58, 64,
                                       71, 77, 84, 90, 97, 103, 110, 116, 122};
  static constexpr int kResult[] = {0, 81, 114, 140, 162, 181, 198, 214, 229, 243, 256,
                                    269, 283, 298, 314, 331, 350, 372, 398, 431};
  return BandLookup(a, kBound, kResult, 476);
}

int COM_ValueToBand10(int32_t a) {
  // Tested apart, because the first band would turn 0 into 1.
  if (a == 0) return 0;
  static constexpr int32_t kBound[] = {10, 20, 40, 70, 160, 220, 290, 370, 460};
  static constexpr int kResult[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  return BandLookup(a, kBound, kResult, 10);
}

// A side other than 0 or 1 gives -1, which must not be used as an index.
int COM_OtherSide(int side) {
  if (side == 0) return 1;
  if (side == 1) return 0;
  return -1;
}

}  // namespace hf4
