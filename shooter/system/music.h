// Streamed music: a stream file (".SBF") of numbered segments of 8-bit
// stereo audio at 22050 Hz, fed to the mixer's stream queue a chunk per
// call, with the music script (musvm.h) choosing the next segment and its
// level whenever one is used up. The state runner calls `music_Tick` on
// every pass while menu music is on.
//
// Stream file, little-endian: 16 bytes not read, the segment table's offset,
// the segment count (at most 500); segment records of 32 bytes {16 not read,
// first chunk's offset, length in bytes, chunk size (8..16384; 65536 or more:
// empty), -}; a chunk is {audio byte count (at most chunk size - 8), left
// shift, right shift, 2 not read, the audio}. A file whose header or table
// does not fit is not opened; a segment whose chunk size is neither valid
// nor empty, or whose chunks reach past the file, plays as empty; a chunk
// whose byte count does not fit its chunk is not queued.
#pragma once

#include <cstdint>

#include "platform/core/file.h"

namespace ks2 {

inline constexpr int kMusicMaxSegments = 500;
inline constexpr int kMusicRingSlots = 16;
inline constexpr int32_t kMusicSlotBytes = 16384;
inline constexpr int32_t kMusicEmptyChunk = 65536;
inline constexpr int kMusicMaxWaiting = 12;
inline constexpr int32_t kMusicFullLevel = 0xff0000;

struct MusicSegment {
  uint32_t offset = 0;
  int32_t length = 0;
  int32_t chunkSize = 0;
  bool bad = false;  // plays as empty
};

struct MusicStream {
  int32_t running = 0;
  plat::File file;
  uint32_t fileSize = 0;
  uint32_t segmentCount = 0;
  MusicSegment segments[kMusicMaxSegments];
  int32_t current = 0;  // segment number
  int32_t chunkSize = 0;
  int32_t remaining = 0;
  int32_t master = 0;     // 8.16, 0..0xff0000
  int32_t level = 0;      // 8.16
  int32_t target = 0;     // 8.16
  int32_t levelStep = 0;  // per chunk
  int32_t fadeStep = 0;   // per chunk; 0 = no fade
  int32_t slot = -1;
  uint8_t ring[kMusicRingSlots][kMusicSlotBytes];
};

int music_OpenStream(const char* streamFile, const char* scriptFile, const char* scriptName);
int music_CloseStream();
int music_Tick();
int32_t music_SetVolume(int32_t volume);
void music_SetFadeOut(int32_t step);
bool music_IsSilent();
void music_SetVar(int32_t index, int32_t value);

// Run by the script.
void music_PlaySegment(int32_t n);
void music_SetLevel(int32_t v);
void music_SetTargetLevel(int32_t v);

// The player (for tests).
const MusicStream& music_Stream();

}  // namespace ks2
