/*
 * Keeps one recording and one playback of a mission's commands in a single shared state. Starting
 * a recording writes the current set-up as a header, and each later block is appended while the
 * file is open. Opening a playback runs the other way: the header is checked first, then copied
 * over the set-up, and one block is read ahead. demo_TakeDue compares that block's step with the
 * caller's, so a caller repeats it until it returns 0 to drain everything due in a step.
 */
#include "shooter/render/demo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/core/bytes.h"
#include "platform/core/file.h"
#include "shooter/system/diag.h"
#include "shooter/system/file.h"
#include "shooter/system/sysmgr.h"
#include "shooter/world/game.h"

namespace ks2 {

// A copy of the default table, so replacing entries here leaves the defaults as they are. S()
// reads it at each call, so a replacement takes effect at once.
DemoServices demo_Services = demo_DefaultServices();

namespace {

struct DemoState {
  plat::File recording;
  char recordingName[16];
  plat::File playback;
  // Kept apart from the file being open: once the blocks run out this is true, yet the file stays
  // open and demo_IsPlaying still answers 1.
  bool playbackEnded = true;
  DemoBlock next{};  // the playback's current block
};

// Built on first use, so no other static's construction order matters.
DemoState& D() {
  static DemoState state;
  return state;
}

const DemoServices& S() { return demo_Services; }

// The length of a NUL-terminated text inside a field, or -1 without its
// terminator.
int TerminatedLength(const char* field, size_t size) {
  // The search stops at the field's end, so a field filled without a terminator is not read past.
  const void* end = std::memchr(field, 0, size);
  return end ? static_cast<int>(static_cast<const char*>(end) - field) : -1;
}

// A name field into another, cut to leave room for its terminator; the
// rest of the field is zeros.
void CopyName(char* out, size_t outSize, const char* in, size_t inSize) {
  // strnlen bounds the read of an unterminated input. outSize must be at least 1, since 0 - 1
  // would wrap to a huge length.
  const size_t n = std::min(strnlen(in, inSize), outSize - 1);
  std::memset(out, 0, outSize);
  std::memcpy(out, in, n);
}

// Reads the next block; a short read ends the playback.
void ReadNextBlock() {
  DemoState& d = D();
  uint8_t bytes[kDemoBlockSize];
  const int64_t got = d.playback.Read(bytes, sizeof bytes);
  // d.next is only meaningful while playbackEnded is false; after a failed read it still holds the
  // previous block.
  if (got != static_cast<int64_t>(sizeof bytes) || !demo_DecodeBlock(bytes, &d.next)) d.playbackEnded = true;
}

void WriteBlock(const DemoBlock& block) {
  uint8_t bytes[kDemoBlockSize];
  demo_EncodeBlock(block, bytes);
  if (D().recording.Write(bytes, sizeof bytes) != static_cast<int64_t>(sizeof bytes)) {
    log_Error("Demo recording: a command could not be written; the recording stops");
    // Closing the file here makes later demo_WriteBlock calls do nothing, so the error is logged
    // once for each recording.
    demo_StopRecording();
  }
}

}  // namespace

// --- Layouts.

void demo_EncodeHeader(const DemoHeader& header, uint8_t out[kDemoHeaderSize]) {
  // Written field by field, so struct padding stays out of the file: 16 + 4 + 4 + 36 + 20 + 4 + 4
  // = 88 bytes. The final copy relies on that sum being kDemoHeaderSize.
  plat::ByteWriter w;
  w.Bytes(header.handle, sizeof header.handle);
  w.i32(header.appearance);
  w.i32(header.altModel);
  w.Bytes(header.missionFile, sizeof header.missionFile);
  for (int32_t v : header.loadout) w.i32(v);
  w.i32(header.profileValue);
  w.i32(header.gpsIcon);
  std::memcpy(out, w.bytes().data(), kDemoHeaderSize);
}

bool demo_DecodeHeader(std::span<const uint8_t> bytes, DemoHeader* header) {
  plat::ByteReader r(bytes);
  // Decoded into a local first, so the caller's header is untouched when the input is short.
  DemoHeader h{};
  r.Bytes(h.handle, sizeof h.handle);
  h.appearance = r.i32();
  h.altModel = r.i32();
  r.Bytes(h.missionFile, sizeof h.missionFile);
  for (int32_t& v : h.loadout) v = r.i32();
  h.profileValue = r.i32();
  h.gpsIcon = r.i32();
  if (!r.ok()) return false;
  *header = h;
  return true;
}

void demo_EncodeBlock(const DemoBlock& block, uint8_t out[kDemoBlockSize]) {
  plat::ByteWriter w;
  for (int32_t v : {block.command, block.step, block.p1, block.p2, block.p3}) w.i32(v);
  std::memcpy(out, w.bytes().data(), kDemoBlockSize);
}

bool demo_DecodeBlock(std::span<const uint8_t> bytes, DemoBlock* block) {
  plat::ByteReader r(bytes);
  DemoBlock b{};
  for (int32_t* v : {&b.command, &b.step, &b.p1, &b.p2, &b.p3}) *v = r.i32();
  if (!r.ok()) return false;
  *block = b;
  return true;
}

const char* demo_CheckHeader(const DemoHeader& header) {
  const int handle = TerminatedLength(header.handle, sizeof header.handle);
  if (handle < 0 || handle >= static_cast<int>(sizeof game_Setup.playerName)) return "the player handle does not fit";
  const int mission = TerminatedLength(header.missionFile, sizeof header.missionFile);
  if (mission < 0 || mission >= static_cast<int>(sizeof game_Setup.missionFile))
    return "the mission name does not fit";
  if (!file_IsPlainName(header.missionFile)) return "the mission name is not a plain file name";
  return nullptr;
}

// --- Recording.

void demo_StartRecording() {
  DemoState& d = D();
  if (d.recording.IsOpen()) return;
  char name[sizeof d.recordingName];
  int number = 0;
  for (; number < kDemoFileNumbers; ++number) {
    std::snprintf(name, sizeof name, "ksrec%03d.ksr", number);
    // The first gap is taken: with 000 and 002 on disk, the loop stops at 1.
    if (!file_ExistsOnDisk(name)) break;
  }
  if (number == kDemoFileNumbers) return;
  if (!d.recording.Open(name, plat::File::Mode::Create)) {
    log_Error("Demo recording: the file could not be created");
    return;
  }
  // Set only after the file opened, so a failed start leaves the recording name empty.
  std::snprintf(d.recordingName, sizeof d.recordingName, "%s", name);
  const GameSetup& g = game_Setup;
  DemoHeader h{};
  CopyName(h.handle, sizeof h.handle, g.playerName, sizeof g.playerName);
  h.appearance = g.appearance;
  h.altModel = g.altModel;
  CopyName(h.missionFile, sizeof h.missionFile, g.missionFile, sizeof g.missionFile);
  std::memcpy(h.loadout, g.loadout, sizeof h.loadout);
  h.profileValue = S().profileValue();
  h.gpsIcon = S().gpsIcon();
  uint8_t bytes[kDemoHeaderSize];
  demo_EncodeHeader(h, bytes);
  if (d.recording.Write(bytes, sizeof bytes) != static_cast<int64_t>(sizeof bytes)) {
    log_Error("Demo recording: the header could not be written; nothing is recorded");
    demo_StopRecording();
  }
}

void demo_StopRecording() {
  D().recording.Close();
  D().recordingName[0] = '\0';
}

int demo_IsRecording() { return D().recording.IsOpen() ? 1 : 0; }
const char* demo_RecordingName() { return D().recordingName; }

void demo_WriteBlock(const DemoBlock& block) {
  if (D().recording.IsOpen()) WriteBlock(block);
}

// --- Playback.

void demo_OpenPlayback(const char* name) {
  DemoState& d = D();
  d.playback.Close();
  // Reset before any check, so each early return leaves nothing playing, not even an earlier
  // playback.
  d.playbackEnded = true;
  if (!name || !name[0] || !d.playback.Open(name, plat::File::Mode::Read)) return;
  uint8_t bytes[kDemoHeaderSize];
  DemoHeader h{};
  const char* problem = nullptr;
  if (d.playback.Read(bytes, sizeof bytes) != static_cast<int64_t>(sizeof bytes) || !demo_DecodeHeader(bytes, &h))
    problem = "the header is short";
  else
    problem = demo_CheckHeader(h);
  // A refusal comes before the first write to game_Setup, so a bad file leaves the set-up
  // unchanged.
  if (problem) {
    char line[160];
    std::snprintf(line, sizeof line, "Demo playback refused: %s", problem);
    log_Error(line);
    d.playback.Close();
    return;
  }
  GameSetup& g = game_Setup;
  // The checked header's names fit the set-up with their terminators.
  std::memcpy(g.playerName, h.handle, sizeof g.playerName);
  g.appearance = h.appearance;
  g.altModel = h.altModel;
  std::memcpy(g.missionFile, h.missionFile, sizeof g.missionFile);
  std::memcpy(g.loadout, h.loadout, sizeof g.loadout);
  S().setProfileValue(h.profileValue);
  S().setGpsIcon(h.gpsIcon);
  // Must be cleared before the read below, which sets it again when the file holds a header and no
  // blocks.
  d.playbackEnded = false;
  ReadNextBlock();
}

void demo_StopPlayback() {
  DemoState& d = D();
  // Without an open playback the mission result and the switches must stay as they are.
  if (!d.playback.IsOpen()) return;
  d.playback.Close();
  d.playbackEnded = true;
  game_MissionResult = 2;
  game_Setup.demoPlayback = 0;
  app_Switches.playDemo = 0;
}

int demo_IsPlaying() { return D().playback.IsOpen() ? 1 : 0; }

int demo_TakeDue(int32_t step, DemoBlock* block) {
  DemoState& d = D();
  // Blocks from earlier steps count as due too. With step 10 and blocks at step 8 (id 600) and
  // step 9 (id 3), the first is skipped and the second returned.
  while (d.playback.IsOpen() && !d.playbackEnded && d.next.step <= step) {
    // Copied first, because ReadNextBlock overwrites d.next.
    const DemoBlock due = d.next;
    ReadNextBlock();
    // A block's id is the row it names in the command table; one outside
    // the table is passed over.
    if (due.command < 0 || due.command >= kDemoCommandIds) continue;
    *block = due;
    return 1;
  }
  return 0;
}

}  // namespace ks2
