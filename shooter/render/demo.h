// Demos: the command stream of one mission. Started with the record switch,
// the program writes the next free "ksrecNNN.ksr" while the player plays;
// with the play switch and a file name it takes the header's set-up and
// feeds the recorded commands back through the command executor at their
// steps. The recording and the playback file each stay open through the
// mission beside the file layer's one current file.
//
// File layout (little-endian): the 88-byte header, then 20-byte command
// blocks to the end of the file (there is no count).
//   +0 char[16] player handle, NUL-terminated   +16 i32 appearance
//   +20 i32 alternate-model flag                +24 char[36] mission file name
//   +60 i32 x5 loadout choices                  +80 i32 the profile value
//   +84 i32 GPS icon setting
// Block: i32 command id (without the reverse bit), i32 game step, i32 p1,
// p2, p3.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace ks2 {

inline constexpr size_t kDemoHeaderSize = 88;
inline constexpr size_t kDemoBlockSize = 20;
inline constexpr int kDemoHandleField = 16;
inline constexpr int kDemoMissionField = 36;
inline constexpr int kDemoFileNumbers = 1000;
// Command ids a block may carry: the rows of the command table.
inline constexpr int32_t kDemoCommandIds = 512;

struct DemoHeader {
  char handle[kDemoHandleField];
  int32_t appearance;
  int32_t altModel;
  char missionFile[kDemoMissionField];
  int32_t loadout[5];
  int32_t profileValue;
  int32_t gpsIcon;
};

// One recorded command: the id without the reverse bit, the step at which it
// was carried out and its three values.
struct DemoBlock {
  int32_t command, step, p1, p2, p3;
};

// The layouts field by field. Decoding fails on a short input.
void demo_EncodeHeader(const DemoHeader& header, uint8_t out[kDemoHeaderSize]);
bool demo_DecodeHeader(std::span<const uint8_t> bytes, DemoHeader* header);
void demo_EncodeBlock(const DemoBlock& block, uint8_t out[kDemoBlockSize]);
bool demo_DecodeBlock(std::span<const uint8_t> bytes, DemoBlock* block);
// Null when the header's names fit the game set-up (a terminated handle of
// at most 15 characters, a mission name of at most 31 that is a plain file
// name), else why not.
const char* demo_CheckHeader(const DemoHeader& header);

// Mission load, when recording was requested: the first of "ksrec000.ksr"
// .. "ksrec999.ksr" that is not a loose file on disk is created with the
// current set-up as its header; with all 1000 there nothing is recorded.
void demo_StartRecording();
// Mission load, before the mission is read, when playback was requested:
// a file that opens and whose header is sound becomes the current set-up
// and plays; a missing, short or refused file plays nothing.
void demo_OpenPlayback(const char* name);
// Game Loop leave: closes the files; stopping a playback ends the program
// (result 2) and clears the play request, so the next mission does not
// replay.
void demo_StopRecording();
void demo_StopPlayback();

int demo_IsRecording();
// Every command carried out while recording is written as a block.
void demo_WriteBlock(const DemoBlock& block);
// 1 while a playback is open, also once its blocks have run out (the mouse
// stays unsampled until the mission is left).
int demo_IsPlaying();
// 1 when the playback's current block is due by `step`: it is handed out
// and the next one read (a short read ends the blocks). Blocks whose id is
// outside the command table are passed over.
int demo_TakeDue(int32_t step, DemoBlock* block);

// The name of the file being recorded ("" when none).
const char* demo_RecordingName();

// What demos reach of the rest of the program; tests put recording fakes in
// its place.
struct DemoServices {
  int32_t (*profileValue)();
  int32_t (*gpsIcon)();
  void (*setProfileValue)(int32_t value);
  void (*setGpsIcon)(int32_t value);
};
const DemoServices& demo_DefaultServices();
extern DemoServices demo_Services;

}  // namespace ks2
