// Stand-in: music and ambient sound; the program plays no music and no
// ambient loops until they land.
#include "shooter/system/standins_sound.h"

namespace ks2 {

int music_CloseStream() { return 0; }               // Stand-in: no stream is ever open.
void music_Tick() {}                                // Stand-in: no stream is ever open.
int ambient_LoadDefinitions(const char*) { return 1; }  // Stand-in: no definitions.
int32_t ambient_FindSound(const char*) { return 0; }    // Stand-in: no sound matches.

}  // namespace ks2
