// Entry points of the sound engine and music that the shell calls.
// Stand-in: the sound engine replaces this file with its own modules.
#pragma once

#include <cstdint>

namespace ks2 {

void snd_Init();
void snd_SetEffect(int effect, int level);
void snd_StopAll();
void snd_Shutdown();
int music_CloseStream();
void music_Tick();
int ambient_LoadDefinitions(const char* fileName);
int32_t ambient_FindSound(const char* name);

}  // namespace ks2
