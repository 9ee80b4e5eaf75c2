// The front end's sounds and music: a cache of up to 30 samples loaded by
// file name (a file is loaded once per menu session; a failed load is tried
// again next time) and the streamed menu score, whose script variable 1
// follows the current screen.
#pragma once

#include <cstdint>
#include <string>

#include "shooter/system/mixer.h"

namespace ks2 {

inline constexpr int kMenuSampleSlots = 30;

struct MenuSampleSlot {
  std::string fileName;  // whole, however long; compared case-insensitively
  MixSample* sample;     // owned
};
struct MenuSampleCache {
  int32_t count;
  MenuSampleSlot slots[kMenuSampleSlots];
};
extern MenuSampleCache menusnd_Cache;

void menusnd_ClearCache();
MixSample* menusnd_GetSample(const char* fileName);
uint32_t menusnd_PlayFile(const char* fileName, int32_t volume);
void menusnd_Shutdown();

void menumusic_Start();
void menumusic_Stop();
void menumusic_SelectCue();
int32_t menumusic_IsPlaying();
// The cue (script variable 1) of a state name.
int32_t menumusic_CueOf(const char* stateName);

}  // namespace ks2
