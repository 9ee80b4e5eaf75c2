// Entry points of the music and ambient sound that the shell calls.
// Stand-in: music and ambient sound replace this file with their own modules.
#pragma once

#include <cstdint>

namespace ks2 {

int music_CloseStream();
void music_Tick();
int ambient_LoadDefinitions(const char* fileName);
int32_t ambient_FindSound(const char* name);

}  // namespace ks2
