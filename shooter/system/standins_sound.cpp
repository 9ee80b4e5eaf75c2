// Stand-in: a silent sound engine; the program runs without sound until the
// sound engine lands.
#include "shooter/system/standins_sound.h"

namespace ks2 {

void snd_Init() {}                                  // Stand-in: no output opened.
void snd_SetEffect(int, int) {}                     // Stand-in: no mixer.
void snd_StopAll() {}                               // Stand-in: no mixer.
void snd_Shutdown() {}                              // Stand-in: no output opened.
int music_CloseStream() { return 0; }               // Stand-in: no stream is ever open.
void music_Tick() {}                                // Stand-in: no stream is ever open.
int ambient_LoadDefinitions(const char*) { return 1; }  // Stand-in: no definitions.
int32_t ambient_FindSound(const char*) { return 0; }    // Stand-in: no sound matches.

}  // namespace ks2
