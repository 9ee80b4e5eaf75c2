// Stand-in: ambient sound; the program plays no ambient loops until it lands.
#include "shooter/system/standins_sound.h"

namespace ks2 {

int ambient_LoadDefinitions(const char*) { return 1; }  // Stand-in: no definitions.
int32_t ambient_FindSound(const char*) { return 0; }    // Stand-in: no sound matches.
void sound_InitMission(const char*, const char*) {}  // Stand-in: no mission sound banks yet.
void sound_ShutdownMission() {}                     // Stand-in: no mission sound banks yet.
void ambient_Update() {}                            // Stand-in: no ambient emitters yet.
void ambient_StopAll() {}                           // Stand-in: no ambient emitters yet.
void sound3d_TickQueue() {}                         // Stand-in: no delayed sounds yet.
void dlg_Update(int) {}                             // Stand-in: no radio dialogue yet.
void dlg_PlayNumber(int32_t) {}                     // Stand-in: no radio dialogue yet.
void sound_Play(int32_t) {}                         // Stand-in: no sound effects yet.
void sound3d_PlayNow(int32_t, int32_t, int32_t, int32_t) {}  // Stand-in: no positional sound yet.
void dlg_PlayLine(const char*, int32_t) {}          // Stand-in: no radio dialogue yet.

}  // namespace ks2
